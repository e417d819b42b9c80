"""Peer timing: SciPy's LinearNDInterpolator from the benchmark's points onto the 2000 x 2000
nodes that ovCellTriLinearRun fills (its frame: two spare cells round the points)."""
import math
import sys
import time

import numpy as np
from scipy.interpolate import LinearNDInterpolator

data = np.fromfile(sys.argv[1], dtype=np.float64).reshape(-1, 3)
cell = float(sys.argv[2])
xy, z = data[:, :2], data[:, 2]
x0 = (math.floor(xy[:, 0].min() / cell) - 2) * cell
x1 = (math.ceil(xy[:, 0].max() / cell) + 2) * cell
y0 = (math.floor(xy[:, 1].min() / cell) - 2) * cell
y1 = (math.ceil(xy[:, 1].max() / cell) + 2) * cell
nx = int(round((x1 - x0) / cell)) + 1
ny = int(round((y1 - y0) / cell)) + 1
gx, gy = np.meshgrid(x0 + cell * np.arange(nx), y0 + cell * np.arange(ny))
best_total = best_eval = 1e30
for run in range(3):
    start = time.perf_counter()
    interpolate = LinearNDInterpolator(xy, z)
    built = time.perf_counter()
    values = interpolate(gx, gy)
    stop = time.perf_counter()
    best_total = min(best_total, stop - start)
    best_eval = min(best_eval, stop - built)
print("scipy %d points %d x %d nodes total %.1f ms, evaluation %.1f ms, %d values"
      % (len(z), nx, ny, best_total * 1e3, best_eval * 1e3, np.count_nonzero(~np.isnan(values))))
