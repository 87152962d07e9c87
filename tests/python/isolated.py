"""Runs hostile calls in a fresh interpreter, so that a crash fails one test instead of the whole run."""
import os
import subprocess
import sys
import textwrap

# PYMIVO_BUILD names another build's module directory (for instance a sanitizer build).
BUILD = os.environ.get("PYMIVO_BUILD") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", "..", "build", "python"))

# Seconds a fresh interpreter gets before its test fails as hung. Only a guard against a hang: on a machine
# whose cores and memory other work keeps busy, starting an interpreter and importing the module has taken
# close to ten minutes.
HANG_GUARD = 1800


def run(code, timeout=HANG_GUARD):
    """Runs `code` (after `import pymivo`) in a new interpreter and returns what it printed. A crash,
    a non-zero exit or a hang fails the calling test."""
    script = f"import sys\nsys.path.insert(0, {BUILD!r})\nimport pymivo\n" + textwrap.dedent(code)
    proc = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=timeout)
    assert proc.returncode == 0, f"exit status {proc.returncode}\n{proc.stderr[-2000:]}"
    return proc.stdout


def raised_by(call, timeout=HANG_GUARD):
    """Evaluates the expression `call` in a new interpreter; returns the (exception type name, text)
    it raised, or ("", repr(result)) when it returned."""
    out = run(f"""
try:
    result = {call}
except BaseException as e:
    print(type(e).__name__)
    print(str(e))
else:
    print()
    print(repr(result))
""", timeout)
    kind, _, text = out.partition("\n")
    return kind, text.rstrip("\n")
