"""Ordinary point kriging of a PointFile onto the benchmark's 500 x 500 nodes with a SciPy
k-d tree (the 16 nearest points of each node) and NumPy's solver on stacked systems.

    scipy_kriging.py POINTS GRIDS_OUT   prints the milliseconds taken and writes the estimate
                                        and variance rows (f32, first row at the largest y)
"""
import sys
import time

import numpy as np
from scipy.spatial import cKDTree

HEADER = 698
NUGGET, SILL, RANGE = 0.5, 4.0, 150.0
CMAX = 1.1 * (NUGGET + SILL)
CELL, SIDE, K = 2.0, 1000.0, 16


def gamma(h):
    x = h / RANGE
    g = NUGGET + np.where(x < 1, SILL * x * (1.5 - 0.5 * x * x), SILL)
    return np.where(h * h < 1e-5, 0.0, g)


def main():
    raw = open(sys.argv[1], "rb").read()
    count = int(np.frombuffer(raw, dtype="<i4", count=1, offset=49)[0])
    rec = np.frombuffer(raw, dtype=np.dtype([("x", "<f8"), ("y", "<f8"), ("z", "<f4")]),
                        count=count, offset=HEADER)
    px, py, pz = rec["x"].copy(), rec["y"].copy(), rec["z"].astype(np.float64)
    start = time.perf_counter()
    n = int(SIDE / CELL)
    gx, gy = np.meshgrid(np.arange(n) * CELL, np.arange(n) * CELL)
    nodes = np.column_stack([gx.ravel(), gy.ravel()])
    tree = cKDTree(np.column_stack([px, py]))
    _, idx = tree.query(nodes, k=K)
    est = np.empty(len(nodes))
    var = np.empty(len(nodes))
    for a in range(0, len(nodes), 20000):
        b = min(a + 20000, len(nodes))
        ii = idx[a:b]
        xs, ys = px[ii], py[ii]
        dxx = xs[:, :, None] - xs[:, None, :]
        dyy = ys[:, :, None] - ys[:, None, :]
        m = np.empty((b - a, K + 1, K + 1))
        m[:, :K, :K] = CMAX - gamma(np.sqrt(dxx * dxx + dyy * dyy))
        m[:, K, :K] = CMAX
        m[:, :K, K] = CMAX
        m[:, K, K] = 0.0
        rhs = np.empty((b - a, K + 1))
        ex = xs - nodes[a:b, 0:1]
        ey = ys - nodes[a:b, 1:2]
        rhs[:, :K] = CMAX - gamma(np.sqrt(ex * ex + ey * ey))
        rhs[:, K] = CMAX
        sol = np.linalg.solve(m, rhs[:, :, None])[:, :, 0]
        est[a:b] = np.sum(sol[:, :K] * pz[ii], axis=1)
        var[a:b] = CMAX - np.sum(sol * rhs, axis=1)
    est = np.clip(est, pz.min(), pz.max())
    elapsed = (time.perf_counter() - start) * 1000
    grids = np.concatenate([est.reshape(n, n)[::-1].ravel(), var.reshape(n, n)[::-1].ravel()])
    grids.astype("<f4").tofile(sys.argv[2])
    print("%.1f" % elapsed)


main()
