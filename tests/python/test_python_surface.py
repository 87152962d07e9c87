"""The module's Python surface (signatures, docstrings, properties, what each constructor argument sets,
which properties are live views) stays as recorded in tests/data/python_surface.json."""
import datetime
import itertools
import json
import subprocess
import sys

import pytest

import pymivo
import surface_record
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


def _log_entry_on_fake_clock(seconds_at):
    """LogEntry whose construction without a time reads a fake clock (in the engine's time-stamp format)
    that stands seconds_at(k) seconds on at the k-th such construction, as the real one moves on when the
    machine is slow; it starts just before a new year, so that every field of the stamp can turn over."""
    start = datetime.datetime(2024, 12, 31, 23, 59, 59)
    constructions = itertools.count()

    class LogEntryOnFakeClock(pymivo.LogEntry):
        def __init__(self, time="", **kwargs):
            if not time:
                stamp = start + datetime.timedelta(seconds=seconds_at(next(constructions)))
                time = stamp.strftime("%Y-%m-%d %H:%M:%S")
            super().__init__(time=time, **kwargs)

    # The recorder reads the constructor's arguments from the signature line of its docstring.
    LogEntryOnFakeClock.__init__.__doc__ = pymivo.LogEntry.__init__.__doc__
    return LogEntryOnFakeClock


# The recorder builds the class twice from nothing (the values it records and their check), then once per
# constructor argument (what that argument sets).
@pytest.mark.parametrize("seconds_at", [
    lambda k: 0,
    lambda k: k,
    lambda k: 0 if k < 2 else 1,  # a second passes after the first two: the argument check sees it
    lambda k: 86400 * k,
], ids=["still", "second-each", "second-once-after-two", "day-each"])
def test_record_of_a_clock_reading_does_not_depend_on_the_clock(seconds_at):
    cls = _log_entry_on_fake_clock(seconds_at)
    behaviour = surface_record._stable(surface_record._behaviour(cls, pymivo))
    diff = differences(load_record()["classes"]["pymivo.LogEntry"]["behaviour"], behaviour, "behaviour")
    assert not diff, "\n".join(diff)


def test_fake_clock_moves_between_constructions():
    cls = _log_entry_on_fake_clock(lambda k: k)
    assert [cls().time, cls().time, cls(time="x").time] == ["2024-12-31 23:59:59", "2025-01-01 00:00:00", "x"]
