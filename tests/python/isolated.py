"""Runs hostile calls in a fresh interpreter, so that a crash fails one test instead of the whole run."""
import os
import subprocess
import sys
import textwrap

_BUILD = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "build", "python"))


def raised_by(call, setup="", timeout=120):
    """Runs `setup`, then evaluates the expression `call` in a new interpreter; returns the
    (exception type name, text) it raised, or ("", repr(result)) when it returned. A crash or a
    hang fails the calling test."""
    code = textwrap.dedent(f"""
        import sys
        sys.path.insert(0, {_BUILD!r})
        import pymivo
        {textwrap.indent(textwrap.dedent(setup), "        ").strip()}
        try:
            result = {call}
        except BaseException as e:
            print(type(e).__name__)
            print(str(e))
        else:
            print()
            print(repr(result))
    """)
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout)
    assert proc.returncode == 0, f"{call}: exit status {proc.returncode}\n{proc.stderr[-2000:]}"
    kind, _, text = proc.stdout.partition("\n")
    return kind, text.rstrip("\n")
