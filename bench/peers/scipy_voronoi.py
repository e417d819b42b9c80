#!/usr/bin/env python3
"""SciPy's Voronoi (Qhull) on the Voronoi benchmark's points.
    scipy_voronoi.py time points.bin
        one run: prints the time of the diagram and of the diagram with the region areas (ms)
    scipy_voronoi.py compare points.bin areas.bin
        compares SciPy's region areas with ovVoronoi's (f64 per point, -1 without a region) for
        the points at least 50 units inside the points' box; exits 1 when any differs by more
        than 1e-4 relative
"""
import sys
import time

import numpy as np
from scipy.spatial import Voronoi


def areas(vor):
    out = np.full(len(vor.points), -1.0)
    v = vor.vertices
    for i, r in enumerate(vor.point_region):
        region = vor.regions[r]
        if not region or -1 in region:
            continue
        x, y = v[region, 0], v[region, 1]
        out[i] = 0.5 * abs(np.dot(x, np.roll(y, 1)) - np.dot(y, np.roll(x, 1)))
    return out


points = np.fromfile(sys.argv[2], dtype=np.float64).reshape(-1, 2)
if sys.argv[1] == "time":
    start = time.perf_counter()
    vor = Voronoi(points)
    diagram = (time.perf_counter() - start) * 1000
    areas(vor)
    print(diagram, (time.perf_counter() - start) * 1000)
    sys.exit(0)

ours = np.fromfile(sys.argv[3], dtype=np.float64)
theirs = areas(Voronoi(points))
lo, hi = points.min(axis=0) + 50, points.max(axis=0) - 50
inner = np.all((points >= lo) & (points <= hi), axis=1)
rel = np.abs(ours[inner] - theirs[inner]) / theirs[inner]
above = int((rel > 1e-4).sum())
print(f"inner points {int(inner.sum())}, largest relative area difference {rel.max():.3g}, "
      f"above 1e-4: {above}")
sys.exit(1 if above else 0)
