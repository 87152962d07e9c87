#!/usr/bin/env python3
"""Runs every benchmark executable in build/bench/ and prints its output."""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH_DIR = os.path.join(ROOT, "build", "bench")


def executables(folder):
    if not os.path.isdir(folder):
        return []
    found = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and os.access(path, os.X_OK) and not name.endswith((".cmake", ".py")):
            found.append(path)
    return found


def python_benchmarks(folder):
    return [os.path.join(folder, n) for n in sorted(os.listdir(folder)) if n.endswith("_bench.py")]


def main():
    programs = executables(BENCH_DIR)
    if not programs:
        print(f"no benchmark executables in {BENCH_DIR}", file=sys.stderr)
        return 1
    # The Python benchmarks beside this script run with the interpreter running it, on the built module.
    programs += [[sys.executable, p] for p in python_benchmarks(os.path.dirname(os.path.abspath(__file__)))]
    env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "build", "python"))
    status = 0
    for program in programs:
        command = program if isinstance(program, list) else [program]
        path = command[-1]
        print(f"==> {os.path.basename(path)}", flush=True)
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        print(result.stdout, end="" if result.stdout.endswith("\n") else "\n", flush=True)
        if result.returncode != 0:
            print(f"{os.path.basename(path)} exited with {result.returncode}", file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
