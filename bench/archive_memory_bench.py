#!/usr/bin/env python3
"""Memory of a model-archive read against its number of time steps.

Writes one archive of 200 loads and 20 generators on 10 buses, none with a
profile, at 1 and at 200,000 time steps, and reads each with read_file in a
process of its own. Prints each process's peak resident memory (and what its
imports took) and their ratio. A series that the file does not give stays a
constant, so the longer horizon may cost at most 1.5 times the memory of the
single step plus 50 MB (the time stamps themselves); above that the benchmark
fails.

    bench/archive_memory_bench.py [steps]    (default 200000)
"""

import json
import os
import subprocess
import sys
import tempfile
import zipfile

from read_file_bench import MARK, status_mb

LOADS = 200
GENERATORS = 20
BUSES = 10
STEPS = 200_000


def write_archive(path, steps):
    buses = [{"idtag": f"B{i}", "is_slack": i == 0} for i in range(BUSES)]
    loads = [{"idtag": f"L{i}", "bus": f"B{i % BUSES}"} for i in range(LOADS)]
    generators = [{"idtag": f"G{i}", "bus": f"B{i % BUSES}"} for i in range(GENERATORS)]
    entries = [("config.csv", "key,value\nVersion,5\n"),
               ("model_data/time.model", {"unix": [3600 * t for t in range(steps)]}),
               ("model_data/bus.model", buses), ("model_data/load.model", loads),
               ("model_data/generator.model", generators)]
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as z:
        for name, content in entries:
            z.writestr(name, content if isinstance(content, str) else json.dumps(content))


def worker(path):
    import pymivo

    imported = status_mb("VmRSS")
    grid = pymivo.read_file(path)
    assert grid is not None and len(grid.loads) == LOADS
    # The process's own high-water mark (getrusage's would start from the parent's at the fork).
    print(MARK + json.dumps({"import_mb": imported, "peak_mb": status_mb("VmHWM"), "nt": len(grid.time_array)}),
          flush=True)


def measure(path):
    out = subprocess.run([sys.executable, __file__, "--worker", path], check=True, capture_output=True, text=True)
    line = [line for line in out.stdout.splitlines() if line.startswith(MARK)][-1]
    return json.loads(line[len(MARK):])


def main(argv):
    steps = int(argv[0]) if argv else STEPS
    with tempfile.TemporaryDirectory() as folder:
        results = {}
        for nt in (1, steps):
            path = os.path.join(folder, f"loads_{nt}.quenlo")
            write_archive(path, nt)
            results[nt] = measure(path)
            assert results[nt]["nt"] == nt
    one, many = results[1], results[steps]
    bound = 1.5 * one["peak_mb"] + 50.0
    print(f"model archive of {LOADS} loads, {GENERATORS} generators and {BUSES} buses, no profiles given:")
    for nt in (1, steps):
        r = results[nt]
        print(f"  {nt:>9,} steps: peak {r['peak_mb']:8.1f} MB ({r['peak_mb'] - r['import_mb']:7.1f} MB above the "
              f"imports)")
    print(f"  ratio {steps:,} / 1 step: {many['peak_mb'] / one['peak_mb']:.3f} "
          f"(bound: 1.5 x {one['peak_mb']:.1f} MB + 50 MB = {bound:.1f} MB)")
    if many["peak_mb"] > bound:
        print("  the longer horizon costs more than the bound", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--worker":
        worker(sys.argv[2])
    else:
        sys.exit(main(sys.argv[1:]))
