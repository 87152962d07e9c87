"""The real case files of the `matpower` package read by read_file and solved by Newton-Raphson, bus by bus against
PYPOWER's runpf on the case that MATPOWER's script builds: every case of its data folder up to 3,000 buses (and
three larger ones), and every PSS/E RAW file of its test folder, against its MATPOWER twin where it has one."""
import glob
import os

import numpy as np
import pytest

import pymivo
from matpower_case_files import (T_DIR, assert_same_voltages, case_path, data_cases, pypower_voltages,
                                 script_ppc)

pytest.importorskip("pypower.api")
pytestmark = [pytest.mark.filterwarnings("ignore::RuntimeWarning:pypower"),
              pytest.mark.filterwarnings("ignore:Mixed cost models:UserWarning")]

CASES = data_cases(3000) + ["case9241pegase", "case13659pegase", "case_ACTIVSg10k"]
RAW_FILES = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(T_DIR, "*.raw")))
# The RAW files compared with their MATPOWER twin of the same name. t_psse_case3.m lacks the two VSC DC lines and the
# multi-terminal DC line of t_psse_case3.raw (MATPOWER's conversion drops them): that file is read and solved only.
RAW_TWINS = ["t_case9_save2psse", "t_psse_case2"]


def _solve(path, tolerance=1e-10, **options):
    logger = pymivo.Logger()
    grid = pymivo.read_file(path, logger)
    return pymivo.multi_island_pf(grid, pymivo.PowerFlowOptions(tolerance=tolerance, **options)), logger


def _first_slack(ppc):
    return int(np.flatnonzero(ppc["bus"][:, 1] == 3)[0])


def _matches_pypower(path, tolerance=1e-10):
    # Newton-Raphson from the case's own start, as MATPOWER.
    ppc = script_ppc(path)
    reference = pypower_voltages(ppc, tolerance)
    assert reference is not None, "the reference does not solve this case"
    results, logger = _solve(path, tolerance, use_stored_guess=True)
    assert results.converged
    assert_same_voltages(results.voltage[0][: len(reference)], reference, _first_slack(ppc))
    return logger


# ---------------------------------------------------------------------------
# The few files that are not compared as the others are: the reason, and the check that shows it.

def _loose_tolerance(path):
    for tolerance in (1e-8, 1e-6):
        solved = pypower_voltages(script_ppc(path), tolerance) is not None
        assert solved == _solve(path, tolerance, use_stored_guess=True)[0].converged == (tolerance == 1e-6)
    _matches_pypower(path, 1e-6)


def _statements_not_run(path):
    logger = _matches_pypower(path)
    assert sorted(e.value for e in logger.entries if e.msg == "MATPOWER statement not run") == [
        "mpc.bus(:, PD) = mpc.bus(:, PD) * pf", "mpc.bus(:, QD) = mpc.bus(:, PD) * sin(acos(pf))"]


def _expressions(path):
    with pytest.raises(ValueError, match="could not convert string to float: '50/3'"):
        script_ppc(path)
    with pytest.raises(ValueError):
        pymivo.read_file(path)


def _text_layout_fixture(path):
    logger = pymivo.Logger()
    grid = pymivo.read_file(path, logger)
    assert (len(grid.buses), len(grid.lines), len(grid.transformers)) == (4, 0, 0)
    assert ("Section not read", "test2") in [(e.msg, e.device) for e in logger.entries]


EXCEPTIONS = {
    "case16am": ("its branch of 1e-8 ohm (6e-10 p.u.) leaves a mismatch floor near 2e-8 p.u.: neither PYPOWER nor "
                 "pymivo reaches 1e-8, both reach 1e-6 and agree", _loose_tolerance),
    "case141": ("its script turns the loads into MW and MVAr at a power factor of 0.85 in two statements that the "
                "reader does not run (each logged); the case as its tables are written matches", _statements_not_run),
    "case533mt_hi": ("its tables hold script expressions (50/3, 135/sqrt(3)) that neither the reader nor "
                     "matpowercaseframes evaluates; the reader refuses the file", _expressions),
    "case533mt_lo": ("its tables hold script expressions (50/3, 135/sqrt(3)) that neither the reader nor "
                     "matpowercaseframes evaluates; the reader refuses the file", _expressions),
    "t_psse_case": ("MATPOWER's fixture of the RAW text layout, not a grid: four lines read as buses, nothing to "
                    "solve", _text_layout_fixture),
}


@pytest.mark.parametrize("name", CASES)
def test_case_matches_pypower(name):
    if name in EXCEPTIONS:
        EXCEPTIONS[name][1](case_path(name))
    else:
        _matches_pypower(case_path(name))


def _pypower_solution(ppc):
    from pypower.api import ppoption, runpf

    result, ok = runpf(ppc, ppoption(VERBOSE=0, OUT_ALL=0, PF_TOL=1e-10, PF_MAX_IT=30))
    assert ok
    return result


def _branch_flows_per_bus(result):
    """The powers leaving each bus over its branches in service (MVA), from PYPOWER's branch flows."""
    position = {int(b): k for k, b in enumerate(result["bus"][:, 0])}
    S = np.zeros(len(position), complex)
    for row in result["branch"][result["branch"][:, 10] > 0]:
        S[position[int(row[0])]] += row[13] + 1j * row[14]
        S[position[int(row[1])]] += row[15] + 1j * row[16]
    return S


@pytest.mark.parametrize("name", ["case14", "case118", "case300"])
def test_generator_reactive_and_bus_powers_match_pypower(name):
    # PYPOWER shares a bus's reactive injection among its units in proportion to their ranges, beyond them where the
    # flow put them (case118's unit at bus 103, Qmax 40, gives 75.4 MVAr); a bus's power is what it gives to its
    # branches, its shunts included (case14's bus 9: a 19 MVAr capacitor and a 16.6 MVAr load give +4.58 MVAr).
    ppc = script_ppc(case_path(name))
    reference = _pypower_solution(ppc)
    results, _ = _solve(case_path(name), use_stored_guess=True)
    gen = reference["gen"]
    np.testing.assert_allclose(results.gen_q[0], np.where(gen[:, 7] > 0, gen[:, 2], 0.0), rtol=0, atol=1e-4)
    np.testing.assert_allclose(results.S[0], _branch_flows_per_bus(reference), rtol=0, atol=1e-4)
    # With the limits enforced the units off the slack buses stay within them.
    limited, _ = _solve(case_path(name), use_stored_guess=True, control_q=True)
    assert limited.converged
    off_slack = (gen[:, 7] > 0) & ~np.isin(gen[:, 0], ppc["bus"][ppc["bus"][:, 1] == 3, 0])
    q = limited.gen_q[0][off_slack]
    assert np.all(q <= gen[off_slack, 3]) and np.all(q >= gen[off_slack, 4])


@pytest.mark.parametrize("method", ["NR", "LM", "PowellDogLeg", "HELM", "FASTDECOUPLED", "GAUSS"])
def test_bus_powers_are_the_branch_flows_under_every_method(method):
    reference = _pypower_solution(script_ppc(case_path("case14")))
    results, _ = _solve(case_path("case14"), 1e-10, solver_type=getattr(pymivo.SolverType, method), max_iter=500,
                        retry_with_other_methods=False)
    assert results.converged
    np.testing.assert_allclose(results.S[0], _branch_flows_per_bus(reference), rtol=0, atol=1e-4)
    # The generators' powers come out as before: those of PYPOWER.
    np.testing.assert_allclose(results.gen_q[0], reference["gen"][:, 2], rtol=0, atol=1e-4)
    np.testing.assert_allclose(results.gen_p[0], reference["gen"][:, 1], rtol=0, atol=1e-4)


# case118's reference bus 69 stands at 30 degrees in the file, as MATPOWER and PYPOWER keep it: every start (the
# flat one and the stored one) and every method keep it, so each angle is PYPOWER's, not 30 degrees lower.
@pytest.mark.parametrize("stored", [False, True], ids=["flat start", "stored start"])
@pytest.mark.parametrize("method", ["NR", "LM", "PowellDogLeg", "HELM", "FASTDECOUPLED"])
def test_the_reference_angle_of_the_case_stands(method, stored):
    reference = _pypower_solution(script_ppc(case_path("case118")))
    results, _ = _solve(case_path("case118"), 1e-10, solver_type=getattr(pymivo.SolverType, method), max_iter=100,
                        retry_with_other_methods=False, use_stored_guess=stored)
    assert results.converged
    np.testing.assert_allclose(np.angle(results.voltage[0]), np.deg2rad(reference["bus"][:, 8]), rtol=0, atol=1e-8)


def _two_islands():
    """Two islands of three buses over two steps, each island with its own slack bus and angles (0.4 and 1.1 rad, -0.7
    and 0.2 rad), a unit holding its bus, loads and lines with charging; a stored start away from the solution."""
    nt = 2
    grid = pymivo.MultiCircuit(nt, "two islands")
    buses = [pymivo.Bus(nt, f"B{i}", Vnom=110.0, is_slack=(i % 3 == 0)) for i in range(6)]
    for bus in buses:
        grid.add_bus(bus)
    for f, t in ((0, 1), (1, 2), (0, 2), (3, 4), (4, 5)):
        grid.add_line(pymivo.Line(nt, f"L{f}{t}", bus_from=buses[f], bus_to=buses[t], r=0.02, x=0.08, b=0.05))
    for k, p, vset in ((0, 0.0, 1.01), (1, 30.0, 1.02), (3, 0.0, 0.99)):
        grid.add_generator(pymivo.Generator(nt, buses[k], f"G{k}", P=p, vset=vset))
    for k, p, q in ((2, 60.0, 20.0), (4, 10.0, 5.0), (5, 40.0, 15.0)):
        grid.add_load(pymivo.Load(nt, buses[k], f"L{k}", P=p, Q=q))
    for k, va in enumerate(([0.4, 1.1], [0.38, 1.07], [0.35, 1.02], [-0.7, 0.2], [-0.75, 0.16], [-0.8, 0.1])):
        buses[k].Va0.init_dense(np.array(va))
        buses[k].Vm0.init_dense(np.array([1.0 - 0.01 * (k % 3), 0.99]))
    return grid, [(0, [0, 1, 2]), (3, [3, 4, 5])]


TURNED_CASES = {  # each grid with its islands: (slack bus, the island's buses)
    "case118": lambda: (pymivo.read_file(case_path("case118")), [(68, list(range(118)))]),
    "t_case3p_c": lambda: (pymivo.read_file(os.path.join(T_DIR, "t_case3p_c.m")), [(0, [0, 1])]),
    "two islands": _two_islands,
}


def _lowered_to_slack_zero(grid, islands, stored):
    """The grid with each island's slack at angle 0 in every step, and the turn of each bus per step back to the given
    angles. A stored start is lowered as a whole, unless its other buses all stand at 0: such a start is a flat one and
    turns with the slack (t_case3p_c's file)."""
    turn = np.zeros((len(grid.buses[0].Va0.to_list()), len(grid.buses)), complex)
    for slack, members in islands:
        va = np.array(grid.buses[slack].Va0.to_list())
        assert grid.buses[slack].is_slack.get(0) and np.all(va != 0.0)
        others = [b for b in members if b != slack]
        flat = not stored or all(v == 0.0 for b in others for v in grid.buses[b].Va0.to_list())
        for b in [slack] if flat else members:
            grid.buses[b].Va0.init_dense(np.array(grid.buses[b].Va0.to_list()) - va)
        turn[:, members] = np.exp(1j * va)[:, None]
    return turn


# Every method gives the result of the same grid with each slack at 0, turned by hand by the slack's angle: the flat
# start turns with the reference (every bus starts at the slack's 30 degrees on case118, so each iterative method takes
# the steps it takes with the slack at 0; the slack alone at 30 degrees left Newton-Raphson six times the mismatch on
# case_ACTIVSg10k's first failed attempt), the linear AC flow measures its angles from the slack's and the holomorphic
# embedding solves from its own start at the slack's angle; in each island, each step, from either start.
@pytest.mark.parametrize("stored", [False, True], ids=["flat start", "stored start"])
@pytest.mark.parametrize("case", list(TURNED_CASES))
@pytest.mark.parametrize("method", ["NR", "LM", "PowellDogLeg", "FASTDECOUPLED", "GAUSS", "HELM", "LACPF", "DC"])
def test_the_result_turns_with_the_reference_angle(method, case, stored):
    (grid, islands), (plain_grid, _) = TURNED_CASES[case](), TURNED_CASES[case]()
    if case == "case118":
        assert grid.buses[68].Va0.get(0) == pytest.approx(np.deg2rad(30.0))
    turn = _lowered_to_slack_zero(plain_grid, islands, stored)
    options = pymivo.PowerFlowOptions(solver_type=getattr(pymivo.SolverType, method), tolerance=1e-10,
                                      max_iter=5000 if method == "GAUSS" else 100, retry_with_other_methods=False,
                                      use_stored_guess=stored)
    turned, plain = (pymivo.multi_island_pf(g, options, n_threads=2) for g in (grid, plain_grid))
    # The linear AC flow, an approximation, leaves case118 2.56 p.u. from balance and the two islands off balance too
    # (results, not converged ones); t_case3p_c's lossless line it solves exactly.
    assert np.all(plain.converged_values) == (method != "LACPF" or case == "t_case3p_c")
    np.testing.assert_array_equal(turned.converged_values, plain.converged_values)
    np.testing.assert_allclose(turned.error_values, plain.error_values, rtol=1e-6, atol=1e-11)
    assert ([[list(r.iterations) for r in step] for step in turned.reports] ==
            [[list(r.iterations) for r in step] for step in plain.reports])
    np.testing.assert_allclose(turned.voltage, plain.voltage * turn, rtol=0, atol=1e-9)
    for powers in ("gen_p", "gen_q", "S", "Sf"):
        np.testing.assert_allclose(getattr(turned, powers), getattr(plain, powers), rtol=0, atol=1e-7, err_msg=powers)


@pytest.mark.parametrize("name", RAW_FILES)
def test_raw_file_solves_as_its_twin(name):
    path = os.path.join(T_DIR, name + ".raw")
    if name in EXCEPTIONS:
        EXCEPTIONS[name][1](path)
        return
    results, _ = _solve(path)
    assert results.converged
    if name in RAW_TWINS:
        # The RAW file and its MATPOWER twin (DC lines included) give MATPOWER's power flow.
        twin = os.path.join(T_DIR, name + ".m")
        ppc = script_ppc(twin)
        reference = pypower_voltages(ppc)
        assert_same_voltages(results.voltage[0], reference, _first_slack(ppc))
        _matches_pypower(twin)


def test_dc_lines_with_losses_match_pypower():
    # t_case9_dcline.m: four DC lines, two with losses (1 MW and 1 % of the flow; 5 %), one without, one out of service;
    # its DC line cost table is named as not read.
    logger = _matches_pypower(os.path.join(T_DIR, "t_case9_dcline.m"))
    made = [e.device for e in logger.entries if e.msg == "DC line as HVDC link"]
    assert made == ["30_4_1", "7_9_1", "5_8_1", "5_9_1"]
    assert [e.device for e in logger.entries if e.msg == "MATPOWER table not read"] == ["dclinecost"]


def test_lossless_dc_lines_on_buses_without_a_base_voltage_match_pypower(tmp_path):
    # t_case9_dcline.m with every BASE_KV 0 and its DC lines lossless: a link without resistance loses nothing,
    # whatever the nominal voltage of its buses (power over a voltage of 0 made its losses 0 times infinity).
    with open(os.path.join(T_DIR, "t_case9_dcline.m")) as f:
        text = f.read().replace("\t345\t1\t1.1\t0.9;", "\t0\t1\t1.1\t0.9;")
    text = text.replace("10\t1\t0.01;", "10\t0\t0;").replace("10\t0\t0.05;", "10\t0\t0;")
    path = tmp_path / "t_case9_dcline_no_kv.m"
    path.write_text(text)
    assert not np.any(script_ppc(str(path))["bus"][:, 9])
    logger = _matches_pypower(str(path))
    assert [e.device for e in logger.entries if e.msg == "DC line as HVDC link"] == ["30_4_1", "7_9_1", "5_8_1", "5_9_1"]
    results, _ = _solve(str(path), use_stored_guess=True)
    np.testing.assert_array_equal(results.losses_hvdc, 0.0)


def test_five_line_example():
    # The README's example, line for line.
    import pymivo, matpower, os
    grid = pymivo.read_file(os.path.join(os.path.dirname(matpower.__file__), "data", "case14.m"))
    results = pymivo.multi_island_pf(grid, pymivo.PowerFlowOptions(tolerance=1e-8))
    print(abs(results.voltage[0]))  # |V| of every bus, p.u.
    print(results.converged)
    assert results.converged and results.voltage.shape == (1, 14)


# ---------------------------------------------------------------------------
# Text outside the code: comments, block comments, quoted texts and continuations hold no tables or statements.

_GEN = "mpc.gen = [1 0 0 300 -300 1 100 1 250 10];"
OUTSIDE_THE_CODE = {
    "line comment": "mpc.baseMVA = 100; % was mpc.baseMVA = 10;\n",
    "commented row": "% mpc.bus = [10 1 50 0 0 0 1 1 0 345 1 1.1 0.9];\n",
    "block comment": "%{\n" + _GEN + "\nmpc.bus(:, [PD, QD]) = mpc.bus(:, [PD, QD]) / 1e3;\n%}\n",
    "quoted text": "note = 'it''s; " + _GEN + "';\n",
    "continuation": "x = 1 + ... " + _GEN + "\n  2;\n",
}


@pytest.mark.parametrize("where", sorted(OUTSIDE_THE_CODE))
def test_text_outside_the_code_changes_nothing(tmp_path, where):
    # case9.m with the text added after its baseMVA: the same grid and power flow as case9.m.
    with open(case_path("case9")) as f:
        text = f.read()
    path = tmp_path / "case9_noted.m"
    path.write_text(text.replace("mpc.baseMVA = 100;\n", "mpc.baseMVA = 100;\n" + OUTSIDE_THE_CODE[where], 1))
    (solved, logger), (reference, reference_log) = _solve(str(path)), _solve(case_path("case9"))
    assert solved.converged and reference.converged
    np.testing.assert_allclose(solved.voltage, reference.voltage, rtol=0, atol=1e-12)
    entries = [[(e.msg, e.device, e.value) for e in log.entries] for log in (logger, reference_log)]
    assert entries[0] == entries[1]
    grid, plain = pymivo.read_file(str(path)), pymivo.read_file(case_path("case9"))
    assert [(len(g.buses), len(g.generators)) for g in (grid, plain)] == [(9, 3)] * 2
    assert [(l.name, l.P.get(0)) for l in grid.loads] == [(l.name, l.P.get(0)) for l in plain.loads]


def test_a_value_not_utf8_is_named(tmp_path):
    # A no-break space between two numbers of a bus row, in Latin-1 and in UTF-8: the same named refusal.
    with open(case_path("case9")) as f:
        text = f.read()
    row = "\t1\t3\t0\t0\t0\t0\t1\t1\t0\t345\t1\t1.1\t0.9;"
    assert row in text
    errors = []
    for name, space in (("latin1.m", b"\xa0"), ("utf8.m", "\u00a0".encode())):
        path = tmp_path / name
        path.write_bytes(text.replace(row, row.replace("\t0\t345", "\t0" + "\u00a0" + "345"), 1)
                         .encode().replace("\u00a0".encode(), space))
        with pytest.raises(ValueError) as error:
            pymivo.read_file(str(path))
        errors.append(str(error.value))
    assert errors[0] == errors[1] == "MATPOWER bus row 1 column 9 holds 0\u00a0345, which is not a number"


def _block(text, key, close):
    """The assignment of `key` in a case file, from its first line to its closing line."""
    start = text.index(f"mpc.{key} = ")
    return text[start:text.index(close, start) + len(close) + 1]


def _costs_and_names_first(text):
    costs, names = _block(text, "gencost", "];"), _block(text, "bus_name", "};")
    text = text.replace(costs, "").replace(names, "")
    return text.replace("mpc.baseMVA = 100;\n", "mpc.baseMVA = 100;\n" + costs + names, 1)


WRITTEN_OTHERWISE = {
    "line ends CR": lambda text: text.replace("\n", "\r"),
    "line ends CRLF": lambda text: text.replace("\n", "\r\n"),
    "byte-order mark": lambda text: "\ufeff" + text,
    "costs and names before their tables": _costs_and_names_first,
    # an earlier bus table, which the later one replaces
    "bus table assigned twice": lambda text: text.replace(
        "mpc.baseMVA = 100;\n", "mpc.baseMVA = 100;\nmpc.bus = [1 3 0 0 0 0 1 1 0 0 1 1.1 0.9];\n", 1),
}


@pytest.mark.parametrize("how", sorted(WRITTEN_OTHERWISE))
def test_case_written_otherwise_reads_the_same(tmp_path, how):
    # case14.m as other editors and authors may write it: the same grid, costs and names, and the same power flow.
    with open(case_path("case14"), newline="") as f:
        text = f.read()
    path = tmp_path / "case14_otherwise.m"
    path.write_bytes(WRITTEN_OTHERWISE[how](text).encode())
    grid, plain = pymivo.read_file(str(path)), pymivo.read_file(case_path("case14"))

    def summary(g):
        return ([b.name for b in g.buses], [(l.name, l.P.get(0), l.Q.get(0)) for l in g.loads],
                [(x.P.get(0), x.Cost2.get(0), x.cost.get(0), x.Cost0.get(0)) for x in g.generators], len(g.lines),
                len(g.transformers))

    assert summary(grid) == summary(plain)
    assert summary(plain)[0][0] == "Bus 1     HV" and summary(plain)[2][0][1:] == (0.0430292599, 20, 0)  # as written
    solved, reference = (pymivo.multi_island_pf(g, pymivo.PowerFlowOptions(tolerance=1e-10)) for g in (grid, plain))
    assert solved.converged
    np.testing.assert_allclose(solved.voltage, reference.voltage, rtol=0, atol=1e-12)
