"""Peer timing: SciPy's cKDTree built on the benchmark's points and asked for every pair closer
than the aggregation distance, which is the neighbour search forward stepping rests on.
Prints the time of one run in milliseconds."""
import sys
import time

import numpy as np
from scipy.spatial import cKDTree

xy = np.fromfile(sys.argv[1], dtype=np.float64).reshape(-1, 2)
distance = float(sys.argv[2])
start = time.perf_counter()
tree = cKDTree(xy)
pairs = tree.query_pairs(distance, output_type='ndarray')
stop = time.perf_counter()
print("%.1f ms %d pairs" % ((stop - start) * 1e3, len(pairs)))
