#!/usr/bin/env python3
"""Runs the benchmarks one at a time and ends with the peer table.

Every executable in build/bench/, then every bench/*_bench.py (with the
interpreter running this script, on the built module), then
bench/pf_peers.py. Each runs in a process of its own, started from the
repository root whatever folder this script is called from; its output is
printed as it comes, followed by its time and peak memory. A benchmark that
fails is reported and the run goes on; one that exits with status 77 was
skipped (a peer it needs is missing). The exit status is 1 when any
benchmark failed, else 0.

    bench/run.py [name ...]    only the benchmarks whose file name contains a given text
"""

import os
import signal
import subprocess
import sys
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
BUILD = os.environ.get("MIVO_BUILD_DIR", os.path.join(ROOT, "build"))
PEERS = os.path.join(BENCH, "pf_peers.py")
SKIPPED = 77


def executables(folder):
    if not os.path.isdir(folder):
        return []
    found = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and os.access(path, os.X_OK) and not name.endswith((".cmake", ".py")):
            found.append([path])
    return found


def python_benchmarks():
    return [[sys.executable, os.path.join(BENCH, n)] for n in sorted(os.listdir(BENCH)) if n.endswith("_bench.py")]


def run(command, env):
    """Runs one benchmark with its output passed through: (exit status, seconds, peak resident MB)."""
    start = time.perf_counter()
    process = subprocess.Popen(command, cwd=ROOT, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    for line in iter(process.stdout.readline, b""):
        sys.stdout.write(line.decode("utf-8", "replace"))
        sys.stdout.flush()
    process.stdout.close()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, time.perf_counter() - start, usage.ru_maxrss / 1024.0


def describe(code):
    if code < 0:
        try:
            return f"killed by {signal.Signals(-code).name}"
        except ValueError:
            return f"killed by signal {-code}"
    return f"exit status {code}"


def main(argv):
    programs = executables(os.path.join(BUILD, "bench"))
    if not programs:
        print(f"no benchmark executables in {os.path.join(BUILD, 'bench')} (`make bench` builds them)", flush=True)
    programs += python_benchmarks() + [[sys.executable, PEERS]]
    if argv:
        programs = [p for p in programs if any(a in os.path.basename(p[-1]) for a in argv)]
    env = dict(os.environ, PYTHONPATH=os.path.join(BUILD, "python"), MIVO_BENCH_PYTHON=sys.executable)
    summary = []
    for command in programs:
        name = os.path.basename(command[-1])
        print(f"==> {name}", flush=True)
        try:
            code, seconds, peak = run(command, env)
        except OSError as exc:
            code, seconds, peak = 1, 0.0, 0.0
            print(f"{name} could not be started: {exc}", flush=True)
        state = "ok" if code == 0 else "skipped" if code == SKIPPED else f"FAILED ({describe(code)})"
        print(f"<== {name}: {state}, {seconds:.1f} s, peak {peak:.0f} MB\n", flush=True)
        summary.append((name, state, seconds, peak))
    print("Benchmarks (one at a time; peak = resident memory of the benchmark's process)")
    for name, state, seconds, peak in summary:
        print(f"  {name:32s} {state:28s} {seconds:8.1f} s {peak:8.0f} MB")
    failed = [name for name, state, _, _ in summary if state.startswith("FAILED")]
    if failed:
        print(f"{len(failed)} benchmark(s) failed: {', '.join(failed)}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
