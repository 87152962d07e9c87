#!/usr/bin/env python3
"""Numerical circuit from Python on a grid of about 10,000 buses built through the Python API.

Prints, measured in this run:
- reading and assigning block columns (complex Vbus, float R, int64 F) divided by numpy.array(x, copy=True) of
  the array read (targets: at most 1.5 for a read, 2 for a write);
- compile(grid) from Python divided by the engine's compile of the same grid timed inside the module
  (target: at most 1.1).
"""
import time

import numpy as np

import pymivo as pm

N_BUS = 10_000


def build_grid(n):
    grid = pm.MultiCircuit(1, "bench")
    buses = [pm.Bus(1, f"B{i}", Vnom=20.0, is_slack=(i == 0)) for i in range(n)]
    for b in buses:
        grid.add_bus(b)
    rng = np.random.default_rng(7)
    # A ring with chords: about 1.2 branches per bus.
    pairs = [(i, (i + 1) % n) for i in range(n)] + [(int(a), int(b)) for a, b in rng.integers(0, n, (n // 5, 2))
                                                    if a != b]
    use_lines = hasattr(pm, "OverheadLineType")
    for k, (f, t) in enumerate(pairs):
        if use_lines:
            grid.add_line(pm.Line(1, f"L{k}", bus_from=buses[f], bus_to=buses[t], r=0.01, x=0.1, b=0.01))
        else:
            grid.add_series_reactance(pm.SeriesReactance(1, f"L{k}", bus_from=buses[f], bus_to=buses[t], r=0.01,
                                                         x=0.1))
    for i in range(1, n, 2):
        grid.add_load(pm.Load(1, buses[i], f"D{i}", P=1.0, Q=0.3))
    return grid


def best(fn, repeats=50, number=20):
    out = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        for _ in range(number):
            fn()
        out = min(out, (time.perf_counter() - start) / number)
    return out


def main():
    start = time.perf_counter()
    grid = build_grid(N_BUS)
    print(f"grid: {N_BUS} buses built from Python in {time.perf_counter() - start:.2f} s")

    logger = pm.Logger()
    nc = pm.compile(grid, logger)
    columns = [("Vbus (complex128)", nc.bus_data, "Vbus"), ("R (float64)", nc.passive_branch_data, "R"),
               ("F (int64)", nc.passive_branch_data, "F")]
    for label, block, name in columns:
        x = getattr(block, name)
        t_copy = best(lambda: np.array(x, copy=True))
        t_read = best(lambda: getattr(block, name))
        t_write = best(lambda: setattr(block, name, x))
        print(f"{label:20s} n={len(x):6d}  read/copy {t_read / t_copy:5.2f} (target <= 1.5)  "
              f"write/copy {t_write / t_copy:5.2f} (target <= 2)")

    # Interleaved, best of each; both leave out the freeing of the circuit (after the clock stops).
    t_py = t_engine = float("inf")
    for _ in range(9):
        start = time.perf_counter()
        compiled = pm.compile(grid, logger)
        t_py = min(t_py, time.perf_counter() - start)
        del compiled
        t_engine = min(t_engine, pm._testing.compile_seconds(grid, 1))
    print(f"compile from Python {t_py * 1e3:.1f} ms / engine {t_engine * 1e3:.1f} ms = {t_py / t_engine:.3f} "
          f"(target <= 1.1)")


if __name__ == "__main__":
    main()
