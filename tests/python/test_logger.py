"""LogEntry and Logger from Python."""
import datetime
import re

import pytest

from pymivo import LogEntry, Logger, LogSeverity

TIME_FORMAT = "%Y-%m-%d %H:%M:%S"


def test_log_entry_defaults_and_time_stamp():
    # The stamp is the local time of the construction, to the second: between the clock read before it (cut
    # to its second) and the clock read after it, however long a busy machine holds the test up.
    before = datetime.datetime.now().replace(microsecond=0)
    entry = LogEntry()
    after = datetime.datetime.now()
    assert entry.severity == LogSeverity.Information
    assert [entry.msg, entry.device, entry.value, entry.expected_value, entry.device_class,
            entry.device_property] == [""] * 6
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", entry.time)
    assert before <= datetime.datetime.strptime(entry.time, TIME_FORMAT) <= after
    assert LogEntry(time="yesterday").time == "yesterday"


def test_log_entry_positional_order_and_forms():
    entry = LogEntry("t0", "m", LogSeverity.Warning, "dev", "val", "exp", "cls", "prop")
    assert (entry.msg, entry.device, entry.value, entry.expected_value, entry.device_class,
            entry.device_property) == ("m", "dev", "val", "exp", "cls", "prop")
    assert entry.to_list() == ["t0", "Warning", "m", "cls", "prop", "dev", "val", "exp"]
    assert entry.to_list_reduced() == ["t0", "cls", "prop", "dev", "val", "exp"]
    assert entry.toString() == "t0 Warning: m dev val exp"


def test_log_entry_properties_and_bad_severity():
    entry = LogEntry("t0", "m")
    entry.device_class = "Bus"
    entry.severity = LogSeverity.Error
    assert entry.device_class == "Bus" and entry.severity == LogSeverity.Error
    with pytest.raises(TypeError):
        entry.severity = None
    with pytest.raises(TypeError):
        LogEntry("t0", "m", None)
    with pytest.raises(TypeError):
        entry.severity = 2
    assert entry.severity == LogSeverity.Error

    entry.severity = LogSeverity(7)
    with pytest.raises(RuntimeError, match="^Unrecognized LogSeverity value$"):
        entry.toString()
    with pytest.raises(RuntimeError, match="Unrecognized LogSeverity value"):
        entry.to_list()
    assert entry.to_list_reduced() == ["t0", "Bus", "", "", "", ""]


def test_new_logger_is_empty():
    logger = Logger()
    assert not logger.has_logs()
    assert logger.entries == [] and logger.debug_entries == [] and logger.to_dict() == {}
    logger.append("hello")
    assert logger.has_logs()
    (entry,) = logger.entries
    assert entry.msg == "hello" and entry.severity == LogSeverity.Information and entry.device == ""


@pytest.mark.parametrize(
    "method,severity",
    [("add_info", LogSeverity.Information), ("add_warning", LogSeverity.Warning), ("add_error", LogSeverity.Error)],
)
def test_add_methods(method, severity):
    logger = Logger()
    getattr(logger, method)("msg", "dev", "1", "2", "Bus", "a comment", "Vnom")
    getattr(logger, method)(msg="msg", device="dev", value="1", expected_value="2", device_class="Bus",
                            device_property="Vnom")
    first, second = logger.entries
    assert first.severity == severity
    assert first.to_list_reduced()[1:] == second.to_list_reduced()[1:] == ["Bus", "Vnom", "dev", "1", "2"]
    assert first.to_list()[2] == "msg"


def test_add_divergence():
    logger = Logger()
    logger.add_divergence("same", value=1.0, expected_value=1.0)
    logger.add_divergence("at tol", value=1.0, expected_value=1.5, tol=0.5)
    logger.add_divergence("nan", value=float("nan"), expected_value=1.0)
    assert not logger.has_logs()
    logger.add_divergence("off", "dev", 1, 1.1)
    (entry,) = logger.entries
    assert entry.severity == LogSeverity.Divergence
    assert (entry.msg, entry.device, entry.value, entry.expected_value) == ("off", "dev", "1.000000", "1.100000")
    assert entry.device_class == "" and entry.device_property == ""


def test_to_dict_groups_by_severity_and_message():
    logger = Logger()
    logger.add_warning("b", "d1", device_class="Bus", device_property="P")
    logger.add_error("z", "d0")
    logger.add_warning("a", "d2")
    logger.add_warning("b", "d3")
    result = logger.to_dict()
    assert list(result) == ["Error", "Warning"]
    assert list(result["Warning"]) == ["a", "b"]
    times = [e.time for e in logger.entries]
    assert result["Warning"]["b"] == [(times[0], "Bus", "P", "d1"), (times[3], "", "", "d3")]
    assert result["Error"]["z"] == [(times[1], "", "", "d0")]


def test_entries_are_private_copies():
    logger = Logger()
    logger.add_info("one")
    taken = logger.entries[0]
    taken.msg = "changed"
    assert logger.entries[0].msg == "one"
    logger.add_info("two")
    assert taken.msg == "changed" and len(logger.entries) == 2
    assert logger.entries is not logger.entries


def test_print_goes_to_the_process_stdout(capfd):
    logger = Logger()
    logger.print()
    assert capfd.readouterr().out == "--------------- Logger -----------------------\n"
    logger.add_warning("careful", "bus 1", "2", "3")
    logger.print()
    out = capfd.readouterr().out.splitlines()
    assert out[1] == f"{logger.entries[0].time} Warning: careful bus 1 2 3"


def test_wrong_arguments():
    logger = Logger()
    with pytest.raises(TypeError):
        logger.append()
    with pytest.raises(TypeError):
        logger.append(LogEntry())
    with pytest.raises(TypeError):
        logger.add_info(None)
    assert not logger.has_logs()



def test_texts_that_are_not_utf8_never_lock_the_logger():
    # bytes reach the engine as they are; they are stored as valid UTF-8, stray bytes read as Latin-1
    logger = Logger()
    logger.add_info(b"bad \xff\xfe msg", device=b"\xc3")
    logger.add_warning("fine")
    logger.append(b"\x80tail")
    for _ in range(2):  # every later call works as well
        d = logger.to_dict()
        assert d["Information"]["bad \xff\xfe msg"][0][3] == "\xc3"
        assert "\x80tail" in d["Information"] and "fine" in d["Warning"]
    assert [e.msg for e in logger.entries] == ["bad \xff\xfe msg", "fine", "\x80tail"]
    entry = LogEntry(msg=b"\xe9t\xe9", device_class=b"ok")
    entry.value = b"\xff"
    assert (entry.msg, entry.device_class, entry.value) == ("\xe9t\xe9", "ok", "\xff")
    assert entry.to_list()[2] == "\xe9t\xe9" and "\xe9t\xe9" in entry.toString()
    # valid UTF-8 passes unchanged
    logger.add_error("caf\u00e9 \u2713".encode())
    assert "caf\u00e9 \u2713" in logger.to_dict()["Error"]
