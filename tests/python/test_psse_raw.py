"""PSS/E RAW files read by read_file: one small case per revision 29 to 36 checked device by device,
and MATPOWER cases written as RAW texts whose power flow matches that of the .m file."""
import math
import os

import numpy as np
import pytest

import pymivo
from pymivo import Logger, LogSeverity

HAS_INJECTIONS = hasattr(pymivo, "Generator")
DEG = math.pi / 180.0


def at(profile):
    return profile.get(0)


# ---------------------------------------------------------------------------
# One small case per revision, written in that revision's layout.

ORDER_29 = ["bus", "load", "generator", "branch", "transformer", "area", "two-terminal dc", "vsc dc line",
            "switched shunt", "impedance correction", "multi-terminal dc", "multi-section line", "zone",
            "inter-area transfer", "owner", "facts device"]
ORDER_31 = ["bus", "load", "fixed shunt", "generator", "branch", "transformer", "area", "two-terminal dc",
            "vsc dc line", "impedance correction", "multi-terminal dc", "multi-section line", "zone",
            "inter-area transfer", "owner", "facts device", "switched shunt"]
ORDER_34 = ["system-wide", "bus", "load", "fixed shunt", "generator", "branch", "system switching device",
            "transformer", "area", "two-terminal dc", "vsc dc line", "impedance correction", "multi-terminal dc",
            "multi-section line", "zone", "inter-area transfer", "owner", "facts device", "switched shunt", "gne",
            "induction machine", "substation"]


def section_order(rev):
    if rev <= 30:
        return ORDER_29
    if rev == 31:
        return ORDER_31
    if rev in (32, 33):
        return ORDER_31 + ["gne"] + (["induction machine"] if rev == 33 else [])
    return ORDER_34


# The section names that real files announce, where they differ from the names of their sections.
MARKER_NAMES = {"vsc dc line": "VOLTAGE SOURCE CONVERTER"}


def small_case_sections(rev):
    s = {}
    if rev >= 34:
        s["system-wide"] = ["GENERAL, THRSHZ=0.0001, PQBRAK=0.7, BLOWUP=5.0"]
    buses = [(1, "NORTH", 138.0, 3, 1.02, 0.0), (2, "SOUTH", 138.0, 2, 1.01, -2.0), (3, "LOAD", 69.0, 1, 0.99, -5.0),
             (4, "TERT", 13.8, 1, 1.0, 0.0), (5, "DC", 138.0, 1, 1.0, 0.0), (6, "OFF", 138.0, 4, 1.0, 0.0)]
    lines = []
    for i, name, kv, ide, vm, va in buses:
        if rev <= 30:
            gl, bl = (1.0, 20.0) if i == 3 else (0.0, 0.0)
            lines.append(f"{i},'{name:<12}',{kv},{ide},{gl},{bl},1,1,{vm},{va},1")
        else:
            lines.append(f"{i}, '{name}', {kv}, {ide}, 1, 1, 1, {vm}, {va}, 1.1, 0.9, 1.15, 0.85")
    s["bus"] = lines
    load = "3, '1', 1, 1, 1, 40.0, 15.0, 2.0, 1.0, 3.0, -1.0, 1"
    s["load"] = [load + (", 1.0, 0" if rev >= 33 else "")]
    if rev >= 31:
        s["fixed shunt"] = ["3, '1', 1, 1.0, 20.0"]
    nreg = ", 0" if rev >= 35 else ""
    s["generator"] = [
        f"1, '1', 50.0, -10.0, 100.0, -50.0, 1.02, 0{nreg}, 120.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1, 100.0, 80.0, 5.0, 1, 1.0",
        f"2, 'G2', 30.0, 40.0, 60.0, -30.0, 1.01, 3{nreg}, 90.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1, 100.0, 70.0, 0.0, 1, 1.0",
    ]
    if rev >= 34:
        s["branch"] = ["1, 2, '1', 0.01, 0.1, 0.02, 'LINE 1-2', 100.0, 120.0, 150.0, 0,0,0,0,0,0,0,0,0, "
                       "0.0, 0.05, 0.0, 0.0, 1, 1, 10.0, 1, 1.0"]
        rates = lambda a: f"{a}, 0,0,0,0,0,0,0,0,0,0,0"
        ctrl = "0, 0, 0, 1.1, 0.9, 1.1, 0.9, 33, 0, 0.0, 0.0, 0.0"
    else:
        s["branch"] = ["1, 2, '1', 0.01, 0.1, 0.02, 100.0, 120.0, 150.0, 0.0, 0.05, 0.0, 0.0, 1, 1, 10.0, 1, 1.0"]
        rates = lambda a: f"{a}, 0.0, 0.0"
        ctrl = "0, 0, 1.1, 0.9, 1.1, 0.9, 33, 0, 0.0, 0.0, 0.0"
    vec = ", 'YNd1', 0" if rev >= 33 else ""
    s["transformer"] = [
        f"2, 3, 0, '1', 1, 1, 1, 0.0, -0.01, 2, 'TR23', 1, 1, 1.0, 0, 0.0, 0, 0.0, 0, 0.0{vec}",
        "0.005, 0.08, 100.0",
        f"1.05, 0.0, 30.0, {rates(100.0)}, {ctrl}",
        "1.0, 0.0",
        f"1, 3, 4, '1', 2, 2, 1, 0.0, 0.0, 2, 'T3W', 1, 1, 1.0, 0, 0.0, 0, 0.0, 0, 0.0{vec}",
        "0.01, 0.1, 50.0, 0.02, 0.2, 50.0, 0.03, 0.3, 50.0, 1.01, -3.0",
        f"140.76, 0.0, 0.0, {rates(200.0)}, {ctrl}",
        f"69.0, 0.0, 0.0, {rates(150.0)}, {ctrl}",
        f"13.8, 0.0, 0.0, {rates(50.0)}, {ctrl}",
    ]
    s["area"] = ["1, 1, 0.0, 10.0, 'NORTH AREA'"]
    s["zone"] = ["1, 'Z1'"]
    first = "1" if rev <= 30 else "'DC1'"
    s["two-terminal dc"] = [
        f"{first}, 1, 5.0, 100.0, 500.0, 0.0, 0.0, 0.0, 'I', 0.0, 20, 1.0",
        "1, 2, 20.0, 5.0, 0.0, 10.0, 138.0, 1.0, 1.0, 1.5, 0.51, 0.00625, 0, 0, 0, '1', 0.0",
        "5, 2, 25.0, 15.0, 0.0, 10.0, 138.0, 1.0, 1.0, 1.5, 0.51, 0.00625, 0, 0, 0, '1', 0.0",
    ]
    s["vsc dc line"] = [
        "'VSC1', 1, 0.5, 1, 1.0",
        f"2, 1, 1, 150.0, 1.0, 0.0, 0.0, 0.0, 200.0, 1000.0, 1.0, 100.0, -100.0, 0{nreg}, 100.0",
        f"5, 2, 1, 50.0, 1.01, 0.0, 0.0, 0.0, 180.0, 1000.0, 1.0, 100.0, -100.0, 0{nreg}, 100.0",
    ]
    if rev >= 35:
        s["impedance correction"] = ["1, -30.0, 1.1, 0.0, 0.0, 1.0, 0.0,", "30.0, 1.1, 0.0, 0.0, 0.0, 0.0"]
    else:
        s["impedance correction"] = ["1, -30.0, 1.1, 0.0, 1.0, 30.0, 1.1"]
    s["facts device"] = [f"{first}, 1, 5, 3, 0.0, 0.0, 1.0, 9999.0, 9999.0, 0.9, 1.1, 1.0, 0.0, 0.05, 100.0, 1, "
                         "0.01, 0.1, 0, 0, ''"]
    blocks = "2, 10.0" + ", 0, 0.0" * 7
    if rev == 29:
        sw = f"3, 1, 1.05, 0.95, 0, '', 25.0, {blocks}"
    elif rev <= 31:
        sw = f"3, 1, 1.05, 0.95, 0, 80.0, '', 25.0, {blocks}"
    elif rev <= 34:
        sw = f"3, 1, 0, 1, 1.05, 0.95, 0, 80.0, '', 25.0, {blocks}" + (", 0" if rev == 34 else "")
    else:
        name = " 'SS1'," if rev == 36 else ""
        sw = f"3, '1', 1, 0, 1, 1.05, 0.95, 0, 0, 80.0, '', 25.0,{name} 1, 2, 10.0"
    s["switched shunt"] = [sw]
    if rev >= 34:
        s["system switching device"] = ["2, 5, '1', 'BRK', 2, 0, 1, 0.0001, 100.0, 120.0, 150.0"]
        s["substation"] = ["1, 'SUB A', 40.1, -3.2, 0.5", "1, 'NODE 1', 1, 1, 1.0, 0.0",
                           "0 / END OF SUBSTATION NODE DATA, BEGIN SUBSTATION SWITCHING DEVICE DATA",
                           "0 / END OF SUBSTATION SWITCHING DEVICE DATA, BEGIN SUBSTATION TERMINAL DATA",
                           "0 / END OF SUBSTATION TERMINAL DATA"]
    return s


def small_case_text(rev):
    """Revisions 29 and 30 end their sections with bare closing records, the others name the next section."""
    s = small_case_sections(rev)
    head = f"0, 100.0, {rev}" + (", 0, 1, 60.0" if rev >= 31 else "") + f" / PSS(R)E-{rev} RAW created today"
    out = [head, "SMALL CASE", f"REVISION {rev}"]
    order = section_order(rev)
    marker = lambda name: MARKER_NAMES.get(name, name.upper())
    for k, name in enumerate(order):
        out.extend(s.get(name, []))
        nxt = order[k + 1] if k + 1 < len(order) else None
        if rev <= 30 or nxt is None:
            out.append(f"0 / END OF {marker(name)} DATA")
        else:
            out.append(f"0 / END OF {marker(name)} DATA, BEGIN {marker(nxt)} DATA")
    out.append("Q")
    return "\n".join(out) + "\n"


def read_text(tmp_path, text, name="case.raw"):
    path = tmp_path / name
    path.write_text(text)
    logger = Logger()
    return pymivo.read_file(str(path), logger), logger


@pytest.mark.skipif(not HAS_INJECTIONS, reason="the injection classes are not bound to Python yet")
@pytest.mark.parametrize("rev", range(29, 37))
def test_small_case_per_revision(tmp_path, rev):
    grid, logger = read_text(tmp_path, small_case_text(rev), f"Small_{rev}.RAW")

    # buses (and the star bus of the three-winding transformer, last)
    assert len(grid.buses) == 7
    names = [b.name for b in grid.buses[:6]]
    assert names == ["NORTH", "SOUTH", "LOAD", "TERT", "DC", "OFF"]
    b1, b2, b3 = grid.buses[:3]
    assert [b.Vnom for b in grid.buses[:6]] == [138.0, 138.0, 69.0, 13.8, 138.0, 138.0]
    assert at(b1.is_slack) and not at(b2.is_slack)
    assert not at(grid.buses[5].active) and at(b3.active)
    assert at(b1.Vm0) == 1.02 and at(b2.Va0) == pytest.approx(-2.0 * DEG, abs=1e-15)
    assert b1.area.name == "NORTH AREA" and b1.zone.name == "Z1"
    if rev >= 31:
        assert (b1.vmin, b1.vmax) == (0.85, 1.15)

    # load
    (load,) = grid.loads
    assert load.name == "3_1" and load.bus is b3
    assert [at(load.P), at(load.Q), at(load.Ir), at(load.Ii), at(load.G), at(load.B)] == [40, 15, 2, -1, 3, -1]
    assert at(load.active)

    # shunts: the bus or fixed shunt, then the line's shunt at its from end
    assert [(s.name, s.bus.name, at(s.G), at(s.B)) for s in grid.shunts] == [
        ("3_1", "LOAD", 1.0, 20.0), ("1_2_1", "NORTH", 0.0, 0.05)]

    # generators: QG keeps its sign, the power factor follows PG and QG
    g1, g2 = grid.generators
    assert (g1.name, at(g1.P), at(g1.Q), at(g1.Pmax), at(g1.Pmin), g1.Snom) == ("1_1", 50, -10, 80, 5, 120)
    assert at(g1.power_factor) == pytest.approx(50 / math.hypot(50, 10), rel=1e-15)
    assert at(g2.Q) == 40 and g2.Snom == 90 and at(g2.control_bus) is b3

    # line with its ratings
    (line,) = grid.lines
    assert (line.name, line.R, line.X, line.B) == ("1_2_1", 0.01, 0.1, 0.02)
    assert at(line.rate) == 100 and at(line.contingency_factor) == pytest.approx(1.2)
    assert at(line.protection_rating_factor) == pytest.approx(1.5)

    # two-winding transformer
    (tr,) = grid.transformers
    assert (tr.name, tr.R, tr.X, tr.B, tr.HV, tr.LV) == ("2_3_1", 0.005, 0.08, -0.01, 138.0, 69.0)
    assert at(tr.tap_module) == 1.05 and at(tr.tap_phase) == pytest.approx(30 * DEG, abs=1e-15)
    assert at(tr.rate) == 100

    # three-winding transformer: impedances on the system base, winding ratios in kV (CW 2)
    (t3,) = grid.transformer_3ws
    assert t3.name == "T3W"
    assert (t3.R12, t3.X12) == pytest.approx((0.02, 0.2))
    assert t3.rate12 == 200
    assert at(t3.winding1.tap_module) == pytest.approx(1.02, rel=1e-14)
    assert at(t3.winding3.tap_module) == pytest.approx(1.0, rel=1e-14)
    assert grid.buses[6] is t3.bus0 and at(t3.bus0.Vm0) == 1.01

    # switched shunt: B is BINIT whatever RMPCT says
    (sw,) = grid.controllable_shunts
    assert sw.name == "CtrlShunt_3" and at(sw.B) == 25.0 and at(sw.active)

    # dc links: the two-terminal line and the vsc line
    dc, vsc = grid.hvdc_lines
    assert (dc.name, at(dc.Pset), dc.r, dc.min_firing_angle_f, at(dc.active)) == ("1_5_1", 100.0, 5.0, 5.0, True)
    assert (vsc.name, at(vsc.Pset), at(vsc.rate), at(vsc.Vset_t)) == ("2_5_1", 50.0, 200.0, 1.01)

    (upfc,) = grid.upfcs
    assert (upfc.R, upfc.X) == pytest.approx((0.01, 0.15))

    if rev >= 34:
        (switch,) = grid.switches
        assert (switch.name, switch.X, at(switch.rate), switch.normal_open) == ("BRK", 0.0001, 100.0, True)
        assert not at(switch.active) and at(switch.contingency_factor) == pytest.approx(1.2)
        (sub,) = grid.substations
        assert (sub.name, sub.latitude, sub.longitude) == ("SUB A", 40.1, -3.2)
    else:
        assert len(grid.switches) == 0 and len(grid.substations) == 0
    # The system-wide data of revisions 34 to 36 are named as a section that no reader reads.
    entries = []
    if rev >= 34:
        entries = [("PSSE 34+ substation node/switch/terminal records were skipped", ""),
                   ("Section not read", "system-wide")]
    assert [(e.msg, e.device) for e in logger.entries] == entries


def test_small_cases_solve(tmp_path):
    # Every revision's case is the same grid to the power flow. As read, LOAD is regulated by the unit at SOUTH
    # while SOUTH's voltage is held by a DC converter: LOAD is then an ordinary load bus, and no method finds a
    # solution of that grid (Gauss-Seidel used to report one by leaving LOAD at its set point, unbalanced).
    results = []
    for rev in range(29, 37):
        path = tmp_path / f"s{rev}.raw"
        path.write_text(small_case_text(rev))
        results.append(pymivo._testing.read_and_solve(str(path), pymivo.PowerFlowOptions(tolerance=1e-8)))
    for rev, r in zip(range(29, 37), results):
        assert r.converged == results[-1].converged, rev
        np.testing.assert_allclose(r.voltage[0], results[-1].voltage[0], rtol=0, atol=1e-12, err_msg=str(rev))


BREAKER_CASE = """0, 100.0, 35, 0, 1, 60.0
BREAKER CASE

0 / END OF SYSTEM-WIDE DATA, BEGIN BUS DATA
1, 'ONE', 138.0, 3
2, 'TWO', 138.0, 2
3, 'THREE', 138.0, 1
{bus4}0 / END OF BUS DATA, BEGIN LOAD DATA
3, '1', 1, 1, 1, 60.0, 20.0
{load4}0 / END OF LOAD DATA, BEGIN FIXED SHUNT DATA
0 / END OF FIXED SHUNT DATA, BEGIN GENERATOR DATA
1, '1', 0.0, 0.0, 500, -500, 1.0, 0, 0, 100, 0, 0.1, 0, 0, 1, 1, 100, 500, 0
2, '1', 50.0, 0.0, 500, -500, 1.02, 3, 0, 100, 0, 0.1, 0, 0, 1, 1, 100, 500, 0
0 / END OF GENERATOR DATA, BEGIN BRANCH DATA
1, 2, '1', 0.01, 0.1, 0.02, 'L12', 0,0,0,0,0,0,0,0,0,0,0,0, 0, 0, 0, 0, 1
2, 3, '1', 0.02, 0.15, 0.03, 'L23', 0,0,0,0,0,0,0,0,0,0,0,0, 0, 0, 0, 0, 1
0 / END OF BRANCH DATA, BEGIN SYSTEM SWITCHING DEVICE DATA
{breaker}0 / END OF SYSTEM SWITCHING DEVICE DATA
Q
"""


def test_closed_breaker_solves(tmp_path):
    # The generator of bus TWO regulates bus THREE; a closed breaker joins bus FOUR, with a load, to TWO. The
    # breaker's two buses become one: the voltages are those of the grid with FOUR's load on TWO.
    options = pymivo.PowerFlowOptions(tolerance=1e-10)
    with_breaker = BREAKER_CASE.format(bus4="4, 'FOUR', 138.0, 1\n", load4="4, '1', 1, 1, 1, 30.0, 10.0\n",
                                       breaker="2, 4, '1', 'BRK', 2, 1, 0, 0.0001, 100, 100, 100\n")
    merged = BREAKER_CASE.format(bus4="", load4="2, '1', 1, 1, 1, 30.0, 10.0\n", breaker="")
    results = []
    for name, text in (("breaker.raw", with_breaker), ("merged.raw", merged)):
        path = tmp_path / name
        path.write_text(text)
        results.append(pymivo._testing.read_and_solve(str(path), options))
    closed, reference = results
    assert closed.converged and reference.converged
    V = closed.voltage[0]
    np.testing.assert_allclose(V[:3], reference.voltage[0], rtol=0, atol=1e-9)
    assert V[3] == V[1]
    assert abs(V[2]) == pytest.approx(1.02, abs=1e-9) and abs(V[1]) > 1.03


def test_missing_file_and_errors(tmp_path):
    # A missing file and an empty one give None, with an entry naming the file.
    logger = Logger()
    empty = tmp_path / "empty.raw"
    empty.write_text("")
    assert pymivo.read_file(str(tmp_path / "absent.raw"), logger) is None
    assert pymivo.read_file(str(empty), logger) is None
    assert [(e.severity, e.msg, e.device) for e in logger.entries] == [
        (LogSeverity.Error, "File not found", str(tmp_path / "absent.raw")),
        (LogSeverity.Error, "No case identification data in the .raw file", str(empty))]
    logger = Logger()
    # A branch to a bus that no bus record defines is left out, as a load is; the rest of the file reads.
    text = small_case_text(33).replace("1, 2, '1', 0.01", "1, 99, '1', 0.01")
    text = text.replace("3, '1', 1, 1, 1, 40.0", "77, '1', 1, 1, 1, 40.0")
    path = tmp_path / "bad.raw"
    path.write_text(text)
    grid = pymivo.read_file(str(path), logger)
    assert len(grid.lines) == 0 and len(grid.loads) == 0 and len(grid.transformers) == 1
    # The branch's entry names its kind and its line, so that the bad record can be found.
    line = text.splitlines().index(next(l for l in text.splitlines() if l.startswith("1, 99, '1'"))) + 1
    assert [(e.msg, e.device, e.value, e.device_class, e.device_property) for e in logger.entries] == [
        ("Load bus is missing! ", "77_1", "", "", ""),
        ("Record names a bus that no bus record defines", "1_99_1", "99", "branch", f"line {line}")]
    # An unsupported revision is read as the nearest one, with a warning.
    path.write_text(small_case_text(33).replace("0, 100.0, 33,", "0, 100.0, 27,", 1))
    logger = Logger()
    assert pymivo.read_file(str(path), logger) is not None
    (entry,) = logger.entries
    assert (entry.msg, entry.value, entry.expected_value) == ("PSSE version normalized to supported range", "27", "33")


def test_records_naming_a_missing_bus_are_left_out(tmp_path):
    # One record of every branch-like kind that names a bus no bus record defines, added to the small case: each
    # is logged with its kind, label, line and the missing number, and left out; the rest of the file reads, and
    # solves as the small case does. A regulated bus that is missing is named too; the generator keeps its own.
    clean = small_case_sections(33)
    sections = small_case_sections(33)
    ctrl = "0, 0, 1.1, 0.9, 1.1, 0.9, 33, 0, 0.0, 0.0, 0.0"
    bad = {
        "branch": ["1, 99, '2', 0.01, 0.1, 0.02, 100.0, 120.0, 150.0, 0.0, 0.0, 0.0, 0.0, 1, 1, 10.0, 1, 1.0"],
        "transformer": [
            "99, 3, 0, '2', 1, 1, 1, 0.0, 0.0, 2, 'TRX', 1, 1, 1.0, 0, 0.0, 0, 0.0, 0, 0.0, 'YNd1', 0",
            "0.005, 0.08, 100.0", f"1.05, 0.0, 0.0, 100.0, 0.0, 0.0, {ctrl}", "1.0, 0.0",
            "1, 3, 98, '2', 2, 2, 1, 0.0, 0.0, 2, 'T3X', 1, 1, 1.0, 0, 0.0, 0, 0.0, 0, 0.0, 'YNd1', 0",
            "0.01, 0.1, 50.0, 0.02, 0.2, 50.0, 0.03, 0.3, 50.0, 1.0, 0.0",
            f"138.0, 0.0, 0.0, 200.0, 0.0, 0.0, {ctrl}", f"69.0, 0.0, 0.0, 150.0, 0.0, 0.0, {ctrl}",
            f"13.8, 0.0, 0.0, 50.0, 0.0, 0.0, {ctrl}"],
        "two-terminal dc": [
            "'DC2', 1, 5.0, 100.0, 500.0, 0.0, 0.0, 0.0, 'I', 0.0, 20, 1.0",
            "97, 2, 20.0, 5.0, 0.0, 10.0, 138.0, 1.0, 1.0, 1.5, 0.51, 0.00625, 0, 0, 0, '1', 0.0",
            "2, 2, 25.0, 15.0, 0.0, 10.0, 138.0, 1.0, 1.0, 1.5, 0.51, 0.00625, 0, 0, 0, '1', 0.0"],
        "vsc dc line": [
            "'VSC2', 1, 0.5, 1, 1.0",
            "2, 1, 1, 150.0, 1.0, 0.0, 0.0, 0.0, 200.0, 1000.0, 1.0, 100.0, -100.0, 0, 100.0",
            "96, 2, 1, 50.0, 1.01, 0.0, 0.0, 0.0, 180.0, 1000.0, 1.0, 100.0, -100.0, 0, 100.0"],
        "facts device": ["'F2', 1, 95, 3, 0.0, 0.0, 1.0, 9999.0, 9999.0, 0.9, 1.1, 1.0, 0.0, 0.05, 100.0, 1, "
                         "0.01, 0.1, 0, 0, ''"],
    }
    for name, records in bad.items():
        sections[name] = sections[name] + records
    sections["generator"][0] = sections["generator"][0].replace("1.02, 0, 120.0", "1.02, 94, 120.0")
    text = small_case_text(33)
    for name in bad:
        text = text.replace("\n".join(clean[name]), "\n".join(sections[name]))
    text = text.replace(clean["generator"][0], sections["generator"][0])
    grid, logger = read_text(tmp_path, text, "bad.raw")
    lines = text.splitlines()
    line = lambda record: f"line {lines.index(record) + 1}"
    missing = "Record names a bus that no bus record defines"
    assert [(e.severity, e.msg, e.device, e.value, e.device_class, e.device_property) for e in logger.entries] == [
        (LogSeverity.Warning, missing, "1_1", "94", "generator", "IREG"),
        (LogSeverity.Error, missing, "99_3_2", "99", "transformer", line(bad["transformer"][0])),
        (LogSeverity.Error, missing, "1_3_2", "98", "transformer", line(bad["transformer"][4])),
        (LogSeverity.Error, missing, "1_99_2", "99", "branch", line(bad["branch"][0])),
        (LogSeverity.Error, missing, "97_2_1", "97", "two-terminal dc line", line(bad["two-terminal dc"][0])),
        (LogSeverity.Error, missing, "2_96_1", "96", "vsc dc line", line(bad["vsc dc line"][0])),
        (LogSeverity.Error, missing, "1_95_1", "95", "facts device", line(bad["facts device"][0]))]
    reference, _ = read_text(tmp_path, small_case_text(33), "clean.raw")
    kinds = ("buses", "loads", "generators", "shunts", "controllable_shunts", "lines", "transformers",
             "transformer_3ws", "windings", "hvdc_lines", "upfcs")
    assert [len(getattr(grid, k)) for k in kinds] == [len(getattr(reference, k)) for k in kinds]
    options = pymivo.PowerFlowOptions(tolerance=1e-10)
    solved, expected = (pymivo._testing.read_and_solve(str(tmp_path / n), options) for n in ("bad.raw", "clean.raw"))
    assert solved.converged == expected.converged  # the small case has no solution (see test_small_cases_solve)
    np.testing.assert_allclose(solved.voltage[0], expected.voltage[0], rtol=0, atol=1e-12)


@pytest.mark.skipif(not HAS_INJECTIONS, reason="the injection classes are not bound to Python yet")
def test_revision_35_columns(tmp_path):
    # Generators and switched shunts of revision 35 take their values from their own columns.
    text = small_case_text(35)
    text = text.replace("3, '1', 1, 0, 1, 1.05, 0.95, 0, 0, 80.0, '', 25.0,", "3, '1', 1, 0, 0, 1.05, 0.95, 0, 0, 80.0, '', 25.0,")
    grid, _ = read_text(tmp_path, text)
    g1 = grid.generators[0]
    assert (g1.Snom, at(g1.active), at(g1.Pmax), at(g1.Pmin)) == (120.0, True, 80.0, 5.0)
    (sw,) = grid.controllable_shunts
    assert at(sw.B) == 25.0 and not at(sw.active)


# ---------------------------------------------------------------------------
# The text layer through read_file: separators, section ends, markers, leading points, tables, cut records.

H33 = "0, 100.0, 33, 0, 1, 60.0 / header\nA\nB\n"
H35 = "0, 100.0, 35, 0, 1, 60.0 / header\nA\nB\n"
TWO_BUSES = "1,'ONE',110.0,3\n2,'TWO',110.0,1\n"


def _loads(grid):
    return [(l.name, at(l.P)) for l in grid.loads]


TEXT_CASES = [
    ("blank separators", H33 + "1 'ONE' 110.0 3\n2   'TWO'   110.0   1\n0 / END OF BUS DATA, BEGIN LOAD DATA\n"
     "2 '1' 1 1 1 12.5 3.0\n", lambda g: _loads(g) == [("2_1", 12.5)]),
    ("bare zero records", H33 + TWO_BUSES + "0\n2,'1',1,1,1,7.0,1.0\n0\n0 / END OF FIXED SHUNT DATA\n"
     "1,'G',10.0,0.0,10,-10,1.0,0,100,0,1,0,0,1,1\n", lambda g: _loads(g) == [("2_1", 7.0)] and len(g.generators) == 1),
    ("older markers", H33 + TWO_BUSES + "0 / end of bus cards\n2,'1',1,1,1,5.0\n0 / end of load cards\n",
     lambda g: _loads(g) == [("2_1", 5.0)]),
    ("leading points", H33 + "1,'.NORTH',110.0,3,1,1,1,.98\n", lambda g: g.buses[0].name == ".NORTH"
     and at(g.buses[0].Vm0) == 0.98),
    ("impedance correction tables", H35 + "0\n" + TWO_BUSES
     + "0 / END OF BUS DATA, BEGIN IMPEDANCE CORRECTION DATA\n1, -30.0, 1.1, 0.0, / comment\n30.0, 1.1, 0.0, 0, -0.0, 0.000\n",
     lambda g: len(g.buses) == 2),
    ("incomplete transformer", H33 + TWO_BUSES + "0 / END OF BUS DATA, BEGIN TRANSFORMER DATA\n1,2,0,'1',1,1,1\n0.01,0.1,100\n",
     "Raw transformer data is incomplete"),
    ("unterminated impedance table", H35 + "0\n" + TWO_BUSES
     + "0 / END OF BUS DATA, BEGIN IMPEDANCE CORRECTION DATA\n1, -30.0, 1.1, 0.0\n",
     "Impedance correction table termination not found"),
    ("three-line vsc record cut short", H33 + TWO_BUSES + "0 / END OF BUS DATA, BEGIN VSC DC LINE DATA\n'V',1,0.5\n1\n",
     "Raw files must contain exactly 3 rows per vsc dc line object, the file contains 2"),
    ("no bus section", "0, 100.0, 33\nA\nprogram\n1,'ONE',110.0,3\n", "No buses in the .raw file! :("),
]


@pytest.mark.skipif(not HAS_INJECTIONS, reason="the injection classes are not bound to Python yet")
@pytest.mark.parametrize("what, text, outcome", TEXT_CASES, ids=[c[0] for c in TEXT_CASES])
def test_text_layer(tmp_path, what, text, outcome):
    if isinstance(outcome, str):
        with pytest.raises(RuntimeError, match=outcome.replace("(", r"\(").replace(")", r"\)")):
            read_text(tmp_path, text)
        return
    grid, _ = read_text(tmp_path, text)
    assert outcome(grid)


def test_sections_of_real_files_are_read_or_named(tmp_path):
    # Real files announce VSC DC lines as "VOLTAGE SOURCE CONVERTER DATA" and GNE devices as "GNE DEVICE DATA". A
    # section of lines that no reader reads is named with its line count and first line; an empty one is not.
    text = (H33 + TWO_BUSES + "0 / END OF BUS DATA, BEGIN VOLTAGE SOURCE CONVERTER DATA\n"
            "'V1', 1, 0.5\n1, 2, 1, 40.0, 1.0\n2, 1, 1, 0.0, 1.02\n"
            "0 / END OF VOLTAGE SOURCE CONVERTER DATA, BEGIN MULTI-TERMINAL DC DATA\n1, 2, 1, 1, 500.0, 0\n1, 2\n"
            "0 / END OF MULTI-TERMINAL DC DATA, BEGIN GNE DEVICE DATA\n'G1', 'MODEL', 1\n"
            "0 / END OF GNE DEVICE DATA, BEGIN INDUCTION MACHINE DATA\n0 / END OF INDUCTION MACHINE DATA\n")
    grid, logger = read_text(tmp_path, text)
    (link,) = grid.hvdc_lines
    assert (link.name, at(link.Pset), link.r, at(link.Vset_t)) == ("1_2_1", -40.0, 0.5, 1.02)
    assert [(e.msg, e.device, e.value, e.device_property) for e in logger.entries] == [
        ("GNE data is parsed but not converted", "", "", ""), ("Section not read", "multi-terminal dc", "2", "line 11")]


def test_number_fields(tmp_path):
    # Only decimal numbers are numbers: other texts read as 0 (or as the decimal number they start with), each
    # with a warning naming its line; a number beyond the range of a double and a base power of 0 are refused.
    load_section = "0 / END OF BUS DATA, BEGIN LOAD DATA\n"
    grid, logger = read_text(tmp_path, H33 + TWO_BUSES + load_section + "2, '1', 1, 1, 1, nan, 0x10, inf, 5MW\n")
    (load,) = grid.loads
    assert (at(load.P), at(load.Q), at(load.Ir)) == (0.0, 0.0, 0.0)
    assert [(e.msg, e.device, e.value, e.expected_value, e.device_class) for e in logger.entries] == [
        ("Number field is not a decimal number", "line 7", token, stored, "load")
        for token, stored in (("nan", "0"), ("0x10", "0"), ("inf", "0"), ("5MW", "5"))]
    with pytest.raises(ValueError, match=r"1e999 \(line 7\)"):
        read_text(tmp_path, H33 + TWO_BUSES + load_section + "2, '1', 1, 1, 1, 1e999\n")
    # Its text is named whatever its bytes: a Latin-1 no-break space as the same character in UTF-8.
    for space in (b"\xa0", "\u00a0".encode()):
        path = tmp_path / "latin.raw"
        path.write_bytes((H33 + TWO_BUSES + load_section + "2, '1', 1, 1, 1, 1e999").encode() + space + b"\n")
        with pytest.raises(ValueError) as error:
            pymivo.read_file(str(path))
        assert str(error.value) == "Number out of the range of a double in a RAW record: 1e999\u00a0 (line 7)"
    for base in ("0.0", "-100", "nan"):
        with pytest.raises(ValueError, match="base power SBASE must be above 0"):
            read_text(tmp_path, f"0, {base}, 33\nA\nB\n" + TWO_BUSES)


# ---------------------------------------------------------------------------
# Round trips: MATPOWER cases written as RAW texts solve as the .m files do.

from matpower_case_files import DATA, T_DIR  # noqa: E402
from psse_raw_writer import case_to_raw  # noqa: E402

VARIANTS = [(33, 1, 1, 1), (35, 1, 1, 1), (33, 2, 2, 2), (35, 3, 3, 2), (35, 2, 3, 1), (33, 3, 2, 1)]


@pytest.mark.parametrize("case", ["case14", "case118"])
@pytest.mark.parametrize("rev, cw, cz, cm", VARIANTS)
def test_round_trip(tmp_path, case, rev, cw, cz, cm):
    options = pymivo.PowerFlowOptions(tolerance=1e-10)
    m_path = os.path.join(DATA, case + ".m")
    reference = pymivo._testing.read_and_solve(m_path, options)
    raw_path = tmp_path / f"{case}.raw"
    raw_path.write_text(case_to_raw(m_path, rev, cw, cz, cm, switched_shunt=True))
    logger = Logger()
    results = pymivo._testing.read_and_solve(str(raw_path), options)
    assert results.converged and reference.converged
    V0 = reference.voltage[0]
    V1 = results.voltage[0]
    assert V1.shape == V0.shape
    np.testing.assert_allclose(np.abs(V1), np.abs(V0), rtol=0, atol=1e-8)
    np.testing.assert_allclose(np.angle(V1), np.angle(V0), rtol=0, atol=1e-8)


# ---------------------------------------------------------------------------
# The RAW files of MATPOWER's test folder (test_matpower_cases.py solves them).

# Per file: buses, lines, two- and three-winding transformers, HVDC links, and the log entries (message, device).
# t_psse_case3.raw announces its VSC DC lines as "VOLTAGE SOURCE CONVERTER DATA" and its multi-terminal DC line,
# which no reader reads; its buses 301, 401 and 402 are slack buses reached only over DC links.
RAW_CONTENTS = {
    "t_case9_save2psse": ((9, 10, 2, 0, 2), [("Transformer winding ratio not positive, 1 used", "9_4_1")]),
    "t_psse_case2": ((10, 7, 3, 0, 0), [("PSSE revision read from the header text", "")]),
    "t_psse_case3": ((46, 30, 14, 4, 4), [("Section not read", "multi-terminal dc"),
                                          ("Number field is not a decimal number", "line 215"),
                                          ("Invalid upfc ", "153_0_1")]),
}


@pytest.mark.parametrize("name", sorted(RAW_CONTENTS))
def test_matpower_raw_file_contents(name):
    # t_case9_save2psse.raw has blank title lines and a transformer whose winding ratio is written as 0 (MATPOWER's
    # "nominal"); t_psse_case2.raw separates its fields by blanks; t_psse_case3.raw marks metered ends by negative bus
    # numbers (26 of its 30 branches).
    logger = Logger()
    grid = pymivo.read_file(os.path.join(T_DIR, name + ".raw"), logger)
    counts, entries = RAW_CONTENTS[name]
    assert (len(grid.buses), len(grid.lines), len(grid.transformers), len(grid.transformer_3ws),
            len(grid.hvdc_lines)) == counts
    assert [(e.msg, e.device) for e in logger.entries] == entries
    if name == "t_psse_case3":
        assert [l.name for l in grid.lines[:3]] == ["151_152_1", "151_152_2", "151_201_1"]
        assert grid.lines[0].bus_to.name == "MID500"
        # The VSC DC lines as the file gives them: MW set point of the power-controlling converter, the resistance
        # in ohm, the larger MVA rating and the AC voltage set points of the two converters.
        assert [(h.name, at(h.Pset), h.r, at(h.rate), at(h.Vset_f), at(h.Vset_t)) for h in grid.hvdc_lines[2:]] == [
            ("3005_3008_1", 209.0, 0.71, 400.0, 0.95, 0.99), ("203_205_1", 100.0, 0.35, 250.0, 1.0, 1.0)]


def _solve_texts(tmp_path, texts, options):
    voltages = []
    for k, text in enumerate(texts):
        path = tmp_path / f"case{k}.raw"
        path.write_text(text)
        results = pymivo._testing.read_and_solve(str(path), options)
        assert results.converged
        voltages.append(results.voltage[0])
    return voltages


# ---------------------------------------------------------------------------
# A switched shunt holds its initial susceptance: it regulates nothing, with or without reactive limits.

SHUNT_CASE = """0, 100.0, 33, 0, 1, 60.0 / PSS(R)E-33
SHUNT CASE

1, 'ONE', 138.0, 3
2, 'TWO', 138.0, 2
3, 'THREE', 138.0, 1
0 / END OF BUS DATA, BEGIN LOAD DATA
3, '1', 1, 1, 1, 80.0, 30.0
0 / END OF LOAD DATA, BEGIN FIXED SHUNT DATA
{fixed}0 / END OF FIXED SHUNT DATA, BEGIN GENERATOR DATA
1, '1', 0.0, 0.0, 500, -500, 1.0, 0, 100, 0, 0.1, 0, 0, 1, 1, 100, 500, 0
2, '1', 50.0, 0.0, 500, -500, 1.02, 0, 100, 0, 0.1, 0, 0, 1, 1, 100, 500, 0
0 / END OF GENERATOR DATA, BEGIN BRANCH DATA
1, 2, '1', 0.01, 0.1, 0.02, 100.0, 100.0, 100.0, 0, 0, 0, 0, 1
2, 3, '1', 0.02, 0.15, 0.03, 100.0, 100.0, 100.0, 0, 0, 0, 0, 1
0 / END OF BRANCH DATA, BEGIN SWITCHED SHUNT DATA
{switched}0 / END OF SWITCHED SHUNT DATA
Q
"""


@pytest.mark.parametrize("control_q", [False, True])
@pytest.mark.parametrize("modsw", [0, 1])
def test_switched_shunt_solves_as_a_fixed_shunt(tmp_path, modsw, control_q):
    # A switched shunt of 40 MVAr (four blocks of 10, a band of 0.95 to 1.05, RMPCT 80) on the load bus, and the same
    # case with a fixed shunt of 40 MVAr in its place: the same power flow, with or without reactive limits.
    switched = SHUNT_CASE.format(fixed="", switched=f"3, {modsw}, 0, 1, 1.05, 0.95, 0, 80.0, '', 40.0, 4, 10.0\n")
    fixed = SHUNT_CASE.format(fixed="3, '1', 1, 0.0, 40.0\n", switched="")
    options = pymivo.PowerFlowOptions(tolerance=1e-10, control_q=control_q)
    solved, reference = _solve_texts(tmp_path, [switched, fixed], options)
    np.testing.assert_allclose(solved, reference, rtol=0, atol=1e-9)
    assert abs(abs(solved[2]) - 1.0) > 0.01


def test_switched_shunts_of_a_real_file_solve_as_fixed_shunts(tmp_path):
    # t_psse_case3.raw (revision 30: shunts of fixed susceptance are the buses' BL) and the same file with every
    # switched shunt's BINIT added to its bus's BL in place of the switched shunt record: six of its buses (MID500,
    # DOWNTN, WEST, WDUM, EDUM, WINDBUS3) are held at 1.0 p.u. by no device.
    with open(os.path.join(T_DIR, "t_psse_case3.raw")) as f:
        lines = f.read().splitlines()
    begin = next(k for k, line in enumerate(lines) if "BEGIN SWITCHED SHUNT DATA" in line)
    end = next(k for k, line in enumerate(lines) if "END OF SWITCHED SHUNT DATA" in line)
    binit = {int(r.split(",")[0]): float(r.split(",")[7]) for r in lines[begin + 1:end]}
    assert len(binit) == 6
    bus_end = next(k for k, line in enumerate(lines) if "END OF BUS DATA" in line)
    moved = list(lines)
    for k in range(3, bus_end):
        fields = moved[k].split(",")
        assert len(fields) == 11
        if int(fields[0]) in binit:
            fields[5] = repr(float(fields[5]) + binit.pop(int(fields[0])))
            moved[k] = ",".join(fields)
    assert not binit
    del moved[begin + 1:end]
    options = pymivo.PowerFlowOptions(tolerance=1e-10)
    solved, reference = _solve_texts(tmp_path, ["\n".join(lines) + "\n", "\n".join(moved) + "\n"], options)
    np.testing.assert_allclose(solved, reference, rtol=0, atol=1e-8)


# ---------------------------------------------------------------------------
# A header without a REV field: the revision that its text names.

def _grid_contents(grid):
    return ([(b.name, at(b.Vm0), at(b.Va0), b.Vnom) for b in grid.buses],
            [(s.name, at(s.G), at(s.B)) for s in grid.shunts],
            [(l.name, at(l.P), at(l.Q)) for l in grid.loads],
            [(g.name, at(g.P), at(g.Vset)) for g in grid.generators],
            [(l.name, l.R, l.X) for l in grid.lines], [(t.name, t.R, t.X) for t in grid.transformers])


@pytest.mark.parametrize("name, rev", [("small 29", 29), ("small 30", 30), ("t_psse_case2", 29)])
def test_header_without_revision_reads_as_with_it(tmp_path, name, rev):
    # The file as written, its header naming the revision only in its text ("PSS(R)E-29 RAW ...", "PSS/E-29.0"),
    # reads as the same file with the REV field in its header.
    if name == "t_psse_case2":
        with open(os.path.join(T_DIR, "t_psse_case2.raw")) as f:
            without = f.read()
        with_rev = without.replace("100.00 ", "100.00, 29 ", 1)
    else:
        with_rev = small_case_text(rev)
        without = with_rev.replace(f"0, 100.0, {rev} /", "0, 100.0 /", 1)
    assert without != with_rev
    grid, logger = read_text(tmp_path, without, "without.raw")
    reference, reference_log = read_text(tmp_path, with_rev, "with.raw")
    assert _grid_contents(grid) == _grid_contents(reference)
    assert [(e.severity, e.msg, e.value) for e in logger.entries] == (
        [(LogSeverity.Information, "PSSE revision read from the header text", str(rev))] +
        [(e.severity, e.msg, e.value) for e in reference_log.entries])
    if name == "t_psse_case2":
        bus = grid.buses[1]
        assert (at(bus.Vm0), at(bus.Va0)) == (1.025, pytest.approx(8.7082 * DEG, rel=1e-15))
    else:
        # Bus 3's GL and BL of the revision 29 and 30 layout.
        assert ("3_1", 1.0, 20.0) in [(s.name, at(s.G), at(s.B)) for s in grid.shunts]


def test_header_without_any_revision_reads_as_33(tmp_path):
    grid, logger = read_text(tmp_path, small_case_text(33).replace("0, 100.0, 33, 0, 1, 60.0 / PSS(R)E-33", "0, 100.0 /"))
    reference, _ = read_text(tmp_path, small_case_text(33), "with.raw")
    assert _grid_contents(grid) == _grid_contents(reference)
    assert [(e.severity, e.msg, e.expected_value) for e in logger.entries] == [
        (LogSeverity.Warning, "PSSE revision not given in the header", "33")]


@pytest.mark.parametrize("named", ["PSS/E-99", "PSS/E-3O", "PSS/E-26.0"])
def test_header_text_naming_no_supported_revision_is_not_trusted(tmp_path, named):
    # A revision 33 body whose header names a revision outside 29 to 36, or no number (a letter O for a zero), in its
    # text alone: read with the default layout, as the same file with its REV field, and the text named in a warning.
    text = small_case_text(33)
    grid, logger = read_text(tmp_path, text.replace("0, 100.0, 33, 0, 1, 60.0 / PSS(R)E-33", "0, 100.0 / " + named))
    reference, reference_log = read_text(tmp_path, text, "with.raw")
    assert _grid_contents(grid) == _grid_contents(reference)
    assert [(e.severity, e.msg, e.value, e.expected_value) for e in logger.entries] == (
        [(LogSeverity.Warning, "PSSE revision in the header text not supported, the default used", named[6:], "33")] +
        [(e.severity, e.msg, e.value, e.expected_value) for e in reference_log.entries])
    assert [g.Pmax.get(0) for g in grid.generators] == [g.Pmax.get(0) for g in reference.generators]


def test_structure_error_names_the_revision_assumed(tmp_path):
    # A revision 35 file whose header gives no revision is read with the default layout of revision 33: its
    # substation data, which that revision has not, fail naming the revision assumed.
    text = small_case_text(35).replace("0, 100.0, 35, 0, 1, 60.0 / PSS(R)E-35", "0, 100.0 /")
    text = text.replace("0 / END OF INDUCTION MACHINE DATA, BEGIN SUBSTATION DATA",
                        "0 / END OF INDUCTION MACHINE DATA, BEGIN SUBSTATION DATA\n1, 'SUB', 0.0, 0.0, 0\n0\n0\n0")
    assert "1, 'SUB'" in text
    with pytest.raises(RuntimeError, match=r"^Unsupported PSSE substation version \(read as revision 33\)$"):
        read_text(tmp_path, text)
    grid, _ = read_text(tmp_path, text.replace("0, 100.0 /", "0, 100.0, 35 /", 1), "with.raw")
    assert len(grid.buses) > 0


# ---------------------------------------------------------------------------
# Texts that read as their plain twins, as psse2mpc reads them.

def _t_file(name):
    with open(os.path.join(T_DIR, name + ".raw"), newline="") as f:
        return f.read()


def _double_quoted(text):
    return text.replace("'SOUTH       '", '"TWO A"').replace("'SOUTH'", '"TWO A"')


def _single_quoted(text):
    return text.replace("'SOUTH       '", "'TWO A'").replace("'SOUTH'", "'TWO A'")


TWINS = [
    # a double-quoted text is one field: the name whole, the fields after it in their places
    ("double-quoted name 29", lambda: _double_quoted(small_case_text(29)), lambda: _single_quoted(small_case_text(29))),
    ("double-quoted name 33", lambda: _double_quoted(small_case_text(33)), lambda: _single_quoted(small_case_text(33))),
    ("double-quoted name with a slash", lambda: small_case_text(33).replace("'SOUTH'", '"S/W"'),
     lambda: small_case_text(33).replace("'SOUTH'", "'S/W'")),
    # a carriage return alone ends a line
    ("carriage returns 33", lambda: small_case_text(33).replace("\n", "\r"), lambda: small_case_text(33)),
    ("carriage returns t_psse_case2", lambda: _t_file("t_psse_case2").replace("\n", "\r"),
     lambda: _t_file("t_psse_case2")),
    # a byte-order mark is no part of the header
    ("byte-order mark 29", lambda: "\ufeff" + small_case_text(29), lambda: small_case_text(29)),
    ("byte-order mark t_psse_case2", lambda: "\ufeff" + _t_file("t_psse_case2"), lambda: _t_file("t_psse_case2")),
]


@pytest.mark.parametrize("what, text, twin", TWINS, ids=[t[0] for t in TWINS])
def test_texts_read_as_their_plain_twins(tmp_path, what, text, twin):
    written, plain = text(), twin()
    assert written != plain
    for name, t in (("text.raw", written), ("twin.raw", plain)):
        (tmp_path / name).write_bytes(t.encode())
    logger, reference_logger = Logger(), Logger()
    grid = pymivo.read_file(str(tmp_path / "text.raw"), logger)
    reference = pymivo.read_file(str(tmp_path / "twin.raw"), reference_logger)
    assert _grid_contents(grid) == _grid_contents(reference)
    assert [(e.msg, e.value) for e in logger.entries] == [(e.msg, e.value) for e in reference_logger.entries]
    if what.startswith("double-quoted name 2"):
        # psse2mpc (MATPOWER 8.1) reads bus 2 of both as named TWO A, of 138 kV
        assert (grid.buses[1].name, grid.buses[1].Vnom) == ("TWO A", 138.0)


def test_text_fields_of_matpowers_layout_fixture():
    # t_psse_case.raw holds MATPOWER's own test of the field layout; its expected fields (t_psse.m) for columns 2 and
    # 3, the name (here without its trailing blanks) and the real read as base voltage: a double-quoted name keeps
    # its single quotes, a single-quoted one its double quotes.
    grid = pymivo.read_file(os.path.join(T_DIR, "t_psse_case.raw"), Logger())
    assert [(b.name, b.Vnom) for b in grid.buses] == [
        ("Line 1", 1.1), ('Line, "2"', 2.2), ("Line, '3'", 3.3), ("Line\t4", 4.4)]


@pytest.mark.parametrize("number", ["4294967297", "2147483648", "-2147483649", "99999999999999999999"])
def test_bus_numbers_past_32_bits_are_refused(tmp_path, number):
    text = small_case_text(33).replace("\n2, 'SOUTH'", f"\n{number}, 'SOUTH'", 1)
    assert text != small_case_text(33)
    line = text.splitlines().index(next(l for l in text.splitlines() if l.startswith(number))) + 1
    with pytest.raises(ValueError) as error:
        read_text(tmp_path, text)
    assert str(error.value) == f"Number out of the range of a 32-bit integer in a RAW record: {number} (line {line})"
