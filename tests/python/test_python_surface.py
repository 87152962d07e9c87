"""The module's Python surface (signatures, docstrings, properties, what each constructor argument sets,
which properties are live views) stays as recorded in tests/data/python_surface.json."""
import json
import subprocess
import sys

from surface_record import HERE, WRITE_COMMAND, differences, load_record


def test_surface_matches_record():
    # A fresh interpreter, so that nothing earlier tests changed enters the record.
    code = f"import json, sys\nsys.path.insert(0, {HERE!r})\nimport surface_record\n" \
           "print(json.dumps(surface_record.surface()))"
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr[-2000:]
    diff = differences(load_record(), json.loads(proc.stdout.splitlines()[-1]))
    shown = "\n".join(diff[:40]) + (f"\n... and {len(diff) - 40} more" if len(diff) > 40 else "")
    assert not diff, (f"{len(diff)} differences from the recorded Python surface:\n{shown}\n\n"
                      f"If the change is intended, store the new surface with: {WRITE_COMMAND}")
