"""read_file: the reader chosen by the file ending, the logger, and MATPOWER files."""
import numpy as np
import pytest

import pymivo
from pymivo import Logger, LogSeverity


CASE = """function mpc = small
mpc.baseMVA = 100;
mpc.bus = [
\t1\t3\t0\t0\t0\t0\t1\t1.0\t0\t345\t1\t1.1\t0.9;
\t2\t1\t90\t30\t0\t0\t1\t1.0\t0\t345\t1\t1.1\t0.9;
];
mpc.gen = [1 0 0 300 -300 1.02 100 1 250 10];
mpc.branch = [1 2 0.01 0.085 0.176 250 250 250 0 0 1 -360 360];
"""


@pytest.mark.parametrize("path, outcome", [
    ("/nonexistent/a.M", "matpower"),
    ("/nonexistent/a.MATPOWER", "matpower"),
    (".m", "matpower"),
    ("/nonexistent/a.raw.ostrel", "archive"),
    ("/nonexistent/a.Quenlo", "archive"),
    ("/nonexistent/a.m.raw", "raw"),
    ("/nonexistent/A.RAW", "raw"),
    ("/nonexistent/a.json", "unrecognized"),
    ("/nonexistent/a.mat", "unrecognized"),
    ("noending", "unrecognized"),
    ("", "unrecognized"),
])
def test_reader_choice_by_ending(path, outcome, capfd):
    logger = Logger()
    if outcome.endswith("not built yet"):
        with pytest.raises(RuntimeError, match=outcome):
            pymivo.read_file(path, logger)
        return
    assert pymivo.read_file(path, logger) is None
    assert len(logger.entries) == 1
    entry = logger.entries[0]
    assert entry.severity == LogSeverity.Error
    if outcome in ("archive", "raw"):  # a missing model archive (also on standard error) or RAW file
        assert (entry.msg, entry.device) == ("File not found", path)
        assert capfd.readouterr().err == (f"File not found! {path}\n" if outcome == "archive" else "")
    elif outcome == "matpower":
        assert entry.msg == "Unable to open MATPOWER file" and entry.device == path
    else:
        assert entry.msg == "Unrecognized file format :( ->" + path
        assert (entry.device, entry.value, entry.expected_value) == ("", "", "")


def test_default_logger_and_none():
    assert pymivo.read_file("x.json") is None
    assert pymivo.read_file("x.json", verbose=1) is None
    with pytest.raises(TypeError):
        pymivo.read_file("x.json", None)
    # The signature line, then the summary and what the call does with each kind of file.
    assert pymivo.read_file.__doc__.splitlines()[2] == "Reads a file and returns a MultiCircuit object"


def test_matpower_file_without_buses_logs_into_the_callers_logger(tmp_path):
    path = tmp_path / "empty.m"
    path.write_text("mpc.baseMVA = 100;\nmpc.bus(:, [PD, QD]) = mpc.bus(:, [PD, QD]) / 1e3;\n")
    logger = Logger()
    assert pymivo.read_file(str(path), logger) is None
    assert [e.msg for e in logger.entries] == ["Converted kW to MW", "No bus data"]


def test_matpower_refusals_reach_python(tmp_path):
    cases = [
        ("mpc.baseMVA = abc;\nmpc.bus = [];", ValueError,
         "MATPOWER baseMVA must be a finite number above 0, the file gives abc"),
        ("mpc.baseMVA = 1e999;\nmpc.bus = [];", IndexError,
         "MATPOWER baseMVA must be a finite number above 0, the file gives 1e999"),
        # a text that is not a number ends its row: named when the row is then too short
        (CASE.replace("1.0\t0\t345", "1.0\t0\t12/sqrt(3)", 1), ValueError,
         "MATPOWER bus row 1 column 10 holds 12/sqrt(3), which is not a number"),
        (CASE.replace("250 10]", "250 10; x 2 3]"), ValueError, "MATPOWER gen row 2 column 1 holds x, which is not a number"),
        ("mpc.bus = [1 3 0 0 0 0 1 1 0 345 1 1.1];",
         ValueError, "MATPOWER bus row 1 has 12 values, at least 13 are needed"),
        ("mpc.bus = [1 6 0 0 0 0 1 1 0 345 1 1.1 0.9];", ValueError,
         "MATPOWER bus row 1 column 2 holds 6, a bus type of 1 to 4 is needed"),
        # a base of 0 would divide every per-unit value (the converters' loss coefficients among them) by 0
        (CASE.replace("mpc.baseMVA = 100;", "mpc.baseMVA = 0;"), ValueError,
         "MATPOWER baseMVA must be a finite number above 0, the file gives 0"),
        (CASE.replace("0.01 0.085", "0.01 NaN"), ValueError,
         "MATPOWER branch row 1 column 4 holds nan, a finite number is needed"),
        # the whole message, a NUL byte in the text written as an escape
        (CASE.replace("1.1\t0.9;", "1.1\t0.9\0x;", 1), ValueError,
         "MATPOWER bus row 1 column 13 holds 0.9\\x00x, which is not a number"),
        (CASE + "error('not a case');\n", ValueError,
         "MATPOWER case stops with an error on line 9: error('not a case')"),
        (CASE.replace("250 10]", "250 0x10]"), ValueError,
         "MATPOWER gen row 1 column 10 holds 0x10, which is not a number"),
        (CASE.replace("250 250 250 0 0 1", "250 250 250 -1 0 1"), ValueError,
         "MATPOWER branch row 1 column 9 holds -1, a tap ratio of 0 (none) or above is needed"),
        (CASE.replace("\t2\t1\t90", "\t2.5\t1\t90"), ValueError,
         "MATPOWER bus row 2 column 1 holds 2.5, a 32-bit integer is needed"),
    ]
    for i, (text, error, message) in enumerate(cases):
        path = tmp_path / f"bad{i}.m"
        path.write_text(text)
        with pytest.raises(error) as info:
            pymivo.read_file(str(path), Logger())
        assert str(info.value) == message


COSTED = CASE.replace("mpc.gen = [1 0 0 300 -300 1.02 100 1 250 10];", """mpc.gen = [
\t1 0 0 300 -300 1.02 100 1 250 10;
\t2 20 0 300 -300 1.0 100 1 250 10;
\t2 30 0 300 -300 1.0 100 1 250 10;
];
mpc.gencost = [
{costs}
];""")
# The costs of the three generators, then reactive-power cost rows that apply to none (the rows of a table are of
# one length: a polynomial of fewer terms is padded).
COST_ROWS = ["2 0 0 3 0.01 40 5;", "2 0 0 2 25 7 0;", "2 0 0 3 0.03 10 1;", "2 0 0 2 1 0 0;", "2 0 0 2 2 0 0;",
             "2 0 0 2 3 0 0;"]


@pytest.mark.parametrize("rows, costs", [
    (COST_ROWS, [(0.01, 40, 5), (0, 25, 7), (0.03, 10, 1)]),
    (COST_ROWS[:3], [(0.01, 40, 5), (0, 25, 7), (0.03, 10, 1)]),
    # fewer rows than generators: the last generator has none
    (COST_ROWS[:2], [(0.01, 40, 5), (0, 25, 7), (0, 0, 0)]),
    # a blank line and a comment line are not rows
    (COST_ROWS[:1] + ["", "% the second generator", COST_ROWS[1], COST_ROWS[2]],
     [(0.01, 40, 5), (0, 25, 7), (0.03, 10, 1)]),
])
def test_matpower_costs_go_to_their_generators_by_position(tmp_path, rows, costs):
    path = tmp_path / "costed.m"
    path.write_text(COSTED.format(costs="\n".join(rows)))
    grid = pymivo.read_file(str(path), Logger())
    assert [(g.Cost2.get(0), g.cost.get(0), g.Cost0.get(0)) for g in grid.generators] == costs


@pytest.mark.parametrize("row, message", [
    # a row emptied by a text would move the later costs onto the wrong generators
    ("x 0 0 2 25 7;", "MATPOWER gencost row 2 column 1 holds x, which is not a number"),
    ("2 0 0 3 0.01 4O 5;", "MATPOWER gencost row 2 column 6 holds 4O, which is not a number"),
    ("2 0 0 two 25 7;", "MATPOWER gencost row 2 column 4 holds two, which is not a number"),
])
def test_matpower_cost_row_cut_by_a_text_is_named(tmp_path, row, message):
    path = tmp_path / "costed.m"
    path.write_text(COSTED.format(costs="\n".join([COST_ROWS[0], row, COST_ROWS[2]])))
    with pytest.raises(ValueError) as info:
        pymivo.read_file(str(path), Logger())
    assert str(info.value) == message


def test_matpower_number_that_does_not_parse_names_its_place():
    # case533mt_hi of the matpower package writes its base power and its base voltages as MATLAB expressions: the
    # first of them is named.
    from matpower_case_files import case_path
    with pytest.raises(ValueError, match=r"^MATPOWER baseMVA must be a finite number above 0, the file gives 50/3$"):
        pymivo.read_file(case_path("case533mt_hi"))


def test_matpower_file_solves(tmp_path):
    path = tmp_path / "small.m"
    path.write_text(CASE)
    r = pymivo.multi_island_pf(pymivo.read_file(str(path)), pymivo.PowerFlowOptions(tolerance=1e-10))
    assert r.converged
    assert abs(abs(r.voltage[0, 0]) - 1.02) < 1e-12  # the generator's set point, not the bus row's VM


# Three buses, two generators, two lines: the case that the texts below are written against.
PROBE = """function mpc = probe
mpc.baseMVA = 100;
mpc.bus = [
1 3 0 0 0 0 1 1.0 0 345 1 1.1 0.9;
2 2 0 0 0 0 1 1.0 0 345 1 1.1 0.9;
3 1 90 30 0 0 1 1.0 0 345 1 1.1 0.9;
];
mpc.gen = [
1 0 0 300 -300 1.02 100 1 250 10;
2 150 0 300 -300 1.0 100 1 300 10;
];
mpc.branch = [
1 2 0.01 0.1 0 250 250 250 0 0 1 -360 360;
2 3 0.01 0.1 0 250 250 250 0 0 1 -360 360;
];
"""
UNIT_2 = "2 150 0 300 -300 1.0 100 1 300 10;"
LINE_23 = "2 3 0.01 0.1 0 250 250 250 0 0 1 -360 360;"
SELF_LOOPS = (LINE_23 + "\n3 3 0.02 0.2 0.6 250 250 250 0 0 1 -360 360;"
              "\n3 3 0.02 0.2 0.4 250 250 250 0.95 10 1 -360 360;")


def _with_status(text, unit, line):
    return text.replace(UNIT_2, UNIT_2.replace("100 1 300", f"100 {unit} 300")).replace(
        LINE_23, LINE_23.replace("0 0 1 -360", f"0 0 {line} -360"))


TWINS = [
    # statuses as MATPOWER reads them: a unit above 0 in service, a branch at any status but 0
    ("fractional statuses", _with_status(PROBE, "0.5", "0.5"), PROBE),
    ("negative statuses", _with_status(PROBE, "-1", "-1"), _with_status(PROBE, "0", "1")),
    # what follows a return is not read, as MATLAB does not run it
    ("return", PROBE + "return;\nmpc.baseMVA = 10;\nmpc.branch(:, BR_STATUS) = 0;\n", PROBE),
    # (a return before a table the case needs leaves no case: test_matpower_case_without_a_table_is_refused)
    ("return before a table assigned again", PROBE + "return\nmpc.gen = [1 0 0 300 -300 1.05 100 1 250 10];\n", PROBE),
]


@pytest.mark.parametrize("what, text, twin", TWINS, ids=[t[0] for t in TWINS])
def test_matpower_texts_solve_as_their_plain_twins(tmp_path, what, text, twin):
    options = pymivo.PowerFlowOptions(tolerance=1e-10)
    solved = []
    for name, t in (("text.m", text), ("twin.m", twin)):
        (tmp_path / name).write_text(t)
        solved.append(pymivo.multi_island_pf(pymivo.read_file(str(tmp_path / name)), options))
    assert solved[0].converged == solved[1].converged
    assert np.array_equal(solved[0].voltage, solved[1].voltage)


_GEN = PROBE[PROBE.index("mpc.gen = ["):PROBE.index("mpc.branch = [")]
_BRANCH = PROBE[PROBE.index("mpc.branch = ["):]
_BUS = PROBE[PROBE.index("mpc.bus = ["):PROBE.index("mpc.gen = [")]
_AFTER_RETURN = "MATPOWER statements after return not run"
_VERSION_2 = PROBE.replace("mpc.baseMVA", "mpc.version = '2';\nmpc.baseMVA")

# The probe case without a table that every case holds. Reference: MATPOWER 8.1's loadcase in Octave on each text
# refuses every case of this table but the last two with "loadcase: syntax error or undefined data matrix(ices) in
# the file / missing data", and loads the last two (version 2 cases with an empty table) with 0 generators and 0
# branches.
MISSING_TABLES = {
    "no gen table": (PROBE.replace(_GEN, ""), ["No generator data"]),
    "no branch table": (PROBE.replace(_BRANCH, ""), ["No branch data"]),
    "neither table": (PROBE.replace(_GEN, "").replace(_BRANCH, ""), ["No generator data", "No branch data"]),
    "no bus table": (PROBE.replace(_BUS, ""), ["No bus data"]),
    "return before the gen table": (PROBE.replace(_GEN, "return\n" + _GEN),
                                    [_AFTER_RETURN, "No generator data", "No branch data"]),
    "return before the branch table": (PROBE.replace(_BRANCH, "return\n" + _BRANCH), [_AFTER_RETURN, "No branch data"]),
    "gen table in a comment": (PROBE.replace(_GEN, "".join("% " + line + "\n" for line in _GEN.splitlines())),
                               ["No generator data"]),
    "empty gen table": (_VERSION_2.replace(_GEN, "mpc.gen = [];\n"), (0, 2)),
    "empty branch table": (_VERSION_2.replace(_BRANCH, "mpc.branch = [];\n"), (2, 0)),
}


@pytest.mark.parametrize("what", MISSING_TABLES)
def test_matpower_case_without_a_table_is_refused(tmp_path, what):
    text, outcome = MISSING_TABLES[what]
    path = tmp_path / "case.m"
    path.write_text(text)
    logger = Logger()
    grid = pymivo.read_file(str(path), logger)
    if isinstance(outcome, tuple):  # an empty table is a table
        assert (len(grid.generators), len(grid.lines)) == outcome and len(grid.buses) == 3
        assert all(e.severity != LogSeverity.Error for e in logger.entries)
        return
    assert grid is None
    assert [e.msg for e in logger.entries] == outcome
    refusals = [e for e in logger.entries if e.severity == LogSeverity.Error]
    assert len(refusals) == len([m for m in outcome if m != _AFTER_RETURN])
    assert all(e.device == str(path) for e in refusals)


def test_matpower_branch_from_a_bus_to_itself_solves_as_matpower_solves_it(tmp_path):
    # MATPOWER 8.1 runpf (pf.tol 1e-12) of the probe case with two branches from bus 3 to itself, one of them with a
    # tap of 0.95 and a shift of 10 degrees.
    vm = [1.02, 1.0, 1.047127435736479]
    va = [0.0, 3.337209284277256, -2.044009371142952]
    path = tmp_path / "loops.m"
    path.write_text(PROBE.replace(LINE_23, SELF_LOOPS))
    logger = Logger()
    grid = pymivo.read_file(str(path), logger)
    assert [(s.name, s.bus.name) for s in grid.shunts] == [("3_3_1", "3"), ("3_3_1", "3")]
    assert [e.msg for e in logger.entries if e.device == "3_3_1"] == ["Branch from a bus to itself as shunt"] * 2
    r = pymivo.multi_island_pf(grid, pymivo.PowerFlowOptions(tolerance=1e-12))
    assert r.converged
    np.testing.assert_allclose(np.abs(r.voltage[0]), vm, rtol=0, atol=1e-10)
    np.testing.assert_allclose(np.degrees(np.angle(r.voltage[0])), va, rtol=0, atol=1e-8)


def test_matpower_grid_from_python(tmp_path):
    path = tmp_path / "Small.M"
    path.write_text(CASE)
    logger = Logger()
    grid = pymivo.read_file(str(path), logger)
    assert len(grid.buses) == 2 and len(grid.lines) == 1 and len(grid.generators) == 1
    assert [b.name for b in grid.buses] == ["1", "2"] and grid.loads[0].name == "Load@2"
    assert [e.msg for e in logger.entries] == ["Branch as line"]


def test_matpower_numbers_read_as_correctly_rounded_doubles(tmp_path):
    # Bus positions (the last two columns) reach the grid unchanged: every way
    # of writing a decimal number must give the double Python's float() gives.
    import math
    import random

    rng = random.Random(7)
    texts = ["0.1", "-0.0", "1.", ".5", "-.25", "007", "123456789012345", "1234567890123456789",
             "9007199254740993", "0.30000000000000004", "2.2250738585072011e-308", "4.9e-324",
             "1.7976931348623157e308", "1e22", "1e23", "8.98846567431158e307", "1E-5", "3e+2", "0e999",
             "1.000000000000000000000000001", "123.456e-25", "0.000000000000000000000000123"]
    for _ in range(400):
        whole = "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 12)))
        fraction = "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 12)))
        text = (rng.choice(["", "-"]) + (whole or "0") + ("." + fraction if fraction else "")
                + (f"e{rng.randint(-40, 40)}" if rng.random() < 0.4 else ""))
        texts.append(text)
    if len(texts) % 2:
        texts.append("1")
    rows = [f"{i + 1} 1 0 0 0 0 1 1.0 0 345 1 1.1 0.9 0 0 0 0 {x} {y};"
            for i, (x, y) in enumerate(zip(texts[::2], texts[1::2]))]
    path = tmp_path / "numbers.m"
    path.write_text("mpc.baseMVA = 100;\nmpc.bus = [\n" + "\n".join(rows) + "\n];\nmpc.gen = [];\nmpc.branch = [];\n")
    grid = pymivo.read_file(str(path), Logger())
    read = [v for bus in grid.buses for v in (bus.x, bus.y)]
    assert len(read) == len(texts)
    for text, value in zip(texts, read):
        expected = float(text)
        assert value == expected and math.copysign(1.0, value) == math.copysign(1.0, expected), text


def test_calls_without_a_logger_keep_no_log(tmp_path):
    # Each call without a logger logs into a Logger of its own: 400 reads of a 300-bus file (one entry per branch)
    # leave the process as large as it was, where one Logger shared by the calls grew by about 30 MB.
    def rss():
        with open("/proc/self/status") as status:
            return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmRSS"))

    rows = [f"{i} {3 if i == 1 else 1} 0 0 0 0 1 1 0 345 1 1.1 0.9;" for i in range(1, 301)]
    branches = [f"{i} {i + 1} 0.01 0.1 0 0 0 0 0 0 1 -360 360;" for i in range(1, 300)]
    path = tmp_path / "chain.m"
    path.write_text("mpc.baseMVA = 100;\nmpc.bus = [\n" + "\n".join(rows) + "\n];\nmpc.gen = [];\nmpc.branch = [\n"
                    + "\n".join(branches) + "\n];\n")
    for _ in range(20):
        pymivo.read_file(str(path))
    before = rss()
    for _ in range(400):
        pymivo.read_file(str(path))
    assert rss() - before < 5e6
    logger = Logger()
    pymivo.read_file(str(path), logger=logger)
    assert len(logger.entries) == 299  # "Branch as line", one per branch
