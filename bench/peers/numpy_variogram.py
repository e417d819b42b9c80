"""The semivariogram classes of lag_bench's request computed with NumPy over all ordered pairs
of points in blocks: f32 displacements from the f64 coordinates, class trunc(|d|/lag + 0.5)
(0 for |d| <= 1e-5, every direction), the first of the three directions (azimuths 0, 60, 120,
tolerance 30) that takes a pair, np.bincount per direction. Prints the time and writes the
counts, one line per direction.

    numpy_variogram.py POINTS COUNTS_OUT
"""
import sys
import time

import numpy as np

path, out = sys.argv[1], sys.argv[2]
count = int(np.fromfile(path, dtype="<i4", count=1, offset=49)[0])
rec = np.fromfile(path, dtype=np.dtype([("x", "<f8"), ("y", "<f8"), ("z", "<f4")]),
                  count=count, offset=698)

start = time.perf_counter()
x, y, z = rec["x"], rec["y"], rec["z"].astype(np.float64)
diagonal = np.hypot(x.max() - x.min(), y.max() - y.min())
lag = np.float32(diagonal / 50)
classes = int(diagonal * 0.5 / lag + 1)
cutoff = np.float32((classes - 1) * lag)
azimuth = np.array([0.0, 60.0, 120.0])
phi = np.pi / 2 - azimuth * np.pi / 180
axis_x, axis_y = np.cos(phi), np.sin(phi)
min_cos = np.cos(np.full(3, 30.0) * np.pi / 180)

counts = np.zeros((3, classes), dtype=np.int64)
sums = np.zeros((3, classes))
block = 250
for first in range(0, count, block):
    i = slice(first, min(first + block, count))
    dx = (x[None, :] - x[i, None]).astype(np.float32)
    dy = (y[None, :] - y[i, None]).astype(np.float32)
    d2 = dx * dx + dy * dy
    keep = d2 <= cutoff * cutoff
    dist = np.sqrt(d2[keep])
    dxk, dyk = dx[keep].astype(np.float64), dy[keep].astype(np.float64)
    term = ((z[i, None] - z[None, :]) ** 2)[keep]
    k = np.where(dist > 1e-5, (dist / lag + np.float32(0.5)).astype(np.int64), 0)
    safe = np.where(dist > 1e-5, dist, 1.0)
    taken = np.zeros(k.shape, dtype=bool)
    for a in range(3):
        c = (dxk * axis_x[a] + dyk * axis_y[a]) / safe
        mine = (k == 0) | (~taken & (c >= min_cos[a]))
        taken |= mine & (k > 0)
        counts[a] += np.bincount(k[mine], minlength=classes)[:classes]
        sums[a] += np.bincount(k[mine], weights=term[mine], minlength=classes)[:classes]
values = np.where(counts > 0, sums / np.maximum(counts, 1) / 2, 0)
elapsed = time.perf_counter() - start
np.savetxt(out, counts, fmt="%d")
print("%.1f" % (elapsed * 1000))
