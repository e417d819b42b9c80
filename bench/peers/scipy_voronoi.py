#!/usr/bin/env python3
"""SciPy's Voronoi (Qhull) on the benchmark's points: the time of the diagram and of the
region areas, five runs, and the largest relative difference to ovVoronoi's areas for the
points at least 50 units inside the points' box.
    scipy_voronoi.py points.bin areas.bin
"""
import statistics
import sys
import time

import numpy as np
from scipy.spatial import Voronoi

points = np.fromfile(sys.argv[1], dtype=np.float64).reshape(-1, 2)
ours = np.fromfile(sys.argv[2], dtype=np.float64)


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


times, diagram = [], []
for _ in range(5):
    start = time.perf_counter()
    vor = Voronoi(points)
    diagram.append((time.perf_counter() - start) * 1000)
    theirs = areas(vor)
    times.append((time.perf_counter() - start) * 1000)

lo, hi = points.min(axis=0) + 50, points.max(axis=0) - 50
inner = np.all((points >= lo) & (points <= hi), axis=1)
rel = np.abs(ours[inner] - theirs[inner]) / theirs[inner]
print(f"scipy Voronoi median {statistics.median(diagram):.1f} ms "
      f"spread {min(diagram):.1f}-{max(diagram):.1f} ms")
print(f"scipy Voronoi and region areas median {statistics.median(times):.1f} ms "
      f"spread {min(times):.1f}-{max(times):.1f} ms")
print(f"inner points {int(inner.sum())}, largest relative area difference {rel.max():.3g}, "
      f"above 1e-4: {int((rel > 1e-4).sum())}")
