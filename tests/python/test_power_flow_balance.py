"""Reported powers that balance: every power of a converged flow is finite, the units of a bus add up to what the bus
gives plus what its loads and shunts draw at the solved voltage, a bus's power S is the sum of the branch flows
leaving it, and a voltage-controlling unit meets its reactive limits with its bus's current and impedance loads
counted at the solved voltage (a hand grid of it in test_power_flow.py). Checked against the result's own branch
flows and bus balance, and against PYPOWER."""
import functools
import os

import numpy as np
import pytest

import pymivo
from pymivo import PowerFlowOptions, SolverType

from matpower_case_files import T_DIR, case_path, case_ppc, data_cases, script_ppc

pytestmark = pytest.mark.filterwarnings("ignore::RuntimeWarning:pypower")

ALL_METHODS = ["NR", "LM", "PowellDogLeg", "FASTDECOUPLED", "GAUSS", "HELM"]


def _solve(grid, method="NR", **options):
    options = dict(dict(retry_with_other_methods=False, tolerance=1e-10, max_iter=5000 if method == "GAUSS" else 100),
                   **options)
    return pymivo.multi_island_pf(grid, PowerFlowOptions(solver_type=getattr(SolverType, method), **options))


def _positions(grid):
    return {b.idtag: k for k, b in enumerate(grid.buses)}


def _branch_flows(grid, r):
    """The power leaving each bus over its branches (MVA), from the result's branch flows."""
    nc = pymivo.compile(grid, pymivo.Logger())
    S = np.zeros(len(grid.buses), complex)
    np.add.at(S, np.asarray(nc.passive_branch_data.F), np.asarray(r.Sf)[0])
    np.add.at(S, np.asarray(nc.passive_branch_data.T), np.asarray(r.St)[0])
    return S


def _drawn(grid, r):
    """What the loads and shunts of each bus draw at the solved voltage (MW + j MVAr): a load's current and admittance
    parts draw P when positive and inject Q when positive, as a shunt's susceptance does."""
    vm = np.abs(np.asarray(r.voltage)[0])
    pos = _positions(grid)
    D = np.zeros(len(vm), complex)
    for ld in grid.loads:
        if ld.active.get(0):
            k = pos[ld.bus.idtag]
            D[k] += (ld.P.get(0) + ld.Ir.get(0) * vm[k] + ld.G.get(0) * vm[k] ** 2
                     + 1j * (ld.Q.get(0) - ld.Ii.get(0) * vm[k] - ld.B.get(0) * vm[k] ** 2))
    for sh in grid.shunts:
        if sh.active.get(0):
            k = pos[sh.bus.idtag]
            D[k] += (sh.G.get(0) - 1j * sh.B.get(0)) * vm[k] ** 2
    return D


def _links(grid, r):
    """The active power each bus gives to its DC links (MW)."""
    pos = _positions(grid)
    L = np.zeros(len(grid.buses), complex)
    for link, pf, pt in zip(grid.hvdc_lines, np.asarray(r.Pf_hvdc)[0], np.asarray(r.Pt_hvdc)[0]):
        L[pos[link.bus_from.idtag]] += pf
        L[pos[link.bus_to.idtag]] += pt
    return L


def _units(grid, r):
    """What the generators of each bus give (MW + j MVAr), as reported."""
    pos = _positions(grid)
    U = np.zeros(len(grid.buses), complex)
    for g, p, q in zip(grid.generators, np.asarray(r.gen_p)[0], np.asarray(r.gen_q)[0]):
        U[pos[g.bus.idtag]] += p + 1j * q
    return U


# ---------------------------------------------------------------- every data case: finite and balanced

CASES = [n for n in data_cases(3000) if not n.startswith("case533mt")]  # those two are refused

# The flows of the table: the grid's slack as marked, or none marked (the flow then holds the PV bus of largest injection
# as the slack of each island, and its units share what it gives), with and without the distributed slack.
VARIANTS = {"plain": (False, False, False), "control_q": (True, False, False), "distributed": (False, True, False),
            "unmarked": (False, False, True), "unmarked distributed": (False, True, True)}
# case9target's load is beyond what its units reach with their shares of it (pandapower's distributed slack does not
# converge on it either), and beyond a flow from another slack than its own.
DIVERGING = {("case9target", "distributed"), ("case9target", "unmarked"), ("case9target", "unmarked distributed")}


@pytest.mark.parametrize("name", CASES)
def test_every_converged_flow_reports_finite_powers_that_balance(name):
    # Units with limits of ±inf in the file (case59's 19, the slack among them; six of case2383wp) share their bus
    # equally; the slack's active power with an infinite Pmax is what the loads leave (PYPOWER's PG). The whole table
    # solves in a few seconds.
    grid = pymivo.read_file(case_path(name))
    assert not grid.batteries and not grid.static_generators
    for variant, (control_q, distributed, unmarked) in VARIANTS.items():
        if unmarked:
            for bus in grid.buses:
                bus.set_is_slack_val(False)
        r = pymivo.multi_island_pf(grid, PowerFlowOptions(control_q=control_q, distributed_slack=distributed))
        assert r.converged != ((name, variant) in DIVERGING), variant
        if not r.converged:
            continue
        for values in (r.gen_p, r.gen_q, r.S):
            assert np.all(np.isfinite(np.asarray(values))), variant
        # Default tolerance 1e-6 p.u.: 1e-4 MVA of mismatch at most.
        np.testing.assert_allclose(_units(grid, r), np.asarray(r.S)[0] + _drawn(grid, r) + _links(grid, r), rtol=0,
                                   atol=1e-3, err_msg=variant)


def test_units_without_limits_match_pypower():
    pypower = pytest.importorskip("pypower.api")
    ppc = script_ppc(case_path("case59"))

    reference, ok = pypower.runpf(ppc, pypower.ppoption(VERBOSE=0, OUT_ALL=0, PF_TOL=1e-10))
    assert ok
    r = _solve(pymivo.read_file(case_path("case59")), use_stored_guess=True)
    assert r.converged
    np.testing.assert_allclose(np.asarray(r.gen_p)[0], reference["gen"][:, 1], rtol=0, atol=1e-4)
    assert abs(r.gen_p[0][0] - 326.078) < 1e-3


# ---------------------------------------------------------------- S is the sum of the branch flows

def _all_bus_types_grid(remote=True):
    """S (slack) - H (PV, unit at 1.02) - L (PQ); with remote, also R (PQV) held at 1.01 by a unit at G (P) behind a
    transformer. Every bus holds a load with constant-power, constant-current and constant-impedance parts."""
    grid = pymivo.MultiCircuit(1, "bus types")
    names = ("S", "H", "L", "R", "G") if remote else ("S", "H", "L")
    buses = {n: pymivo.Bus(1, n, Vnom=20.0, is_slack=(n == "S")) for n in names}
    for b in buses.values():
        grid.add_bus(b)
    for f, t in [("S", "H"), ("H", "L"), ("S", "L")] + ([("L", "R"), ("S", "R")] if remote else []):
        grid.add_line(pymivo.Line(1, f + t, bus_from=buses[f], bus_to=buses[t], r=0.01, x=0.1, b=0.02))
    grid.add_generator(pymivo.Generator(1, buses["S"], "slack"))
    grid.add_generator(pymivo.Generator(1, buses["H"], "H unit", P=60.0, vset=1.02, Qmin=-100.0, Qmax=100.0))
    if remote:
        grid.add_transformer(pymivo.Transformer2W(1, "RG", bus_from=buses["R"], bus_to=buses["G"], HV=20.0, LV=20.0,
                                                  nominal_power=200.0, r=0.002, x=0.05))
        unit = pymivo.Generator(1, buses["G"], "G unit", P=40.0, vset=1.01, Qmin=-100.0, Qmax=100.0)
        unit.set_control_bus_val(buses["R"])
        grid.add_generator(unit)
    for n, b in buses.items():
        grid.add_load(pymivo.Load(1, b, "load " + n, P=20.0, Q=5.0, Ir=15.0, Ii=-4.0, G=10.0, B=-3.0))
    return grid


def _reference_118():
    """case118 with a 30 MW constant-impedance load at bus 4: its bus 4 gives -68.880 MW to its branches."""
    grid = pymivo.read_file(case_path("case118"))
    grid.add_load(pymivo.Load(1, grid.buses[3], "Z", G=30.0))
    return grid


def _reference_raw():
    """t_psse_case3.raw: SUB230 holds 155 MW of constant current and 55 MW of constant impedance."""
    return pymivo.read_file(os.path.join(T_DIR, "t_psse_case3.raw"))


@pytest.mark.parametrize("method", ALL_METHODS)
def test_bus_power_is_the_sum_of_the_branch_flows(method):
    # Gauss-Seidel holds no remote regulation: its grid has the slack, PV and PQ buses only.
    grid = _all_bus_types_grid(remote=method != "GAUSS")
    r = _solve(grid, method)
    assert r.converged
    types = {pymivo.BusMode(int(t)).name for t in pymivo.compile(grid, pymivo.Logger()).bus_data.bus_types}
    assert types == ({"Slack", "PV", "PQ"} | (set() if method == "GAUSS" else {"PQV", "P"}))
    np.testing.assert_allclose(np.asarray(r.S)[0], _branch_flows(grid, r), rtol=0, atol=1e-4)
    # The units give what their buses give plus what the loads draw at the solved voltage.
    np.testing.assert_allclose(_units(grid, r), np.asarray(r.S)[0] + _drawn(grid, r), rtol=0, atol=1e-4)
    if method == "GAUSS":
        return  # case118 takes more sweeps than a unit test should, and the RAW case holds remote regulators
    for make, bus, P in [(_reference_118, 3, -68.880), (_reference_raw, 11, -2062.846)]:
        grid = make()
        r = _solve(grid, method, tolerance=1e-8)
        assert r.converged
        S = np.asarray(r.S)[0]
        np.testing.assert_allclose(S, _branch_flows(grid, r), rtol=0, atol=1e-4)
        assert abs(S[bus].real - P) < 1e-3


# ---------------------------------------------------------------- reactive limits with voltage-dependent loads

def test_case300_unit_meets_its_limit_with_voltage_dependent_loads():
    # case300 with every load split into equal constant-power, constant-current and constant-impedance parts: the unit
    # at bus 10 would give 31.5 MVAr; it holds its Qmax of 20 MVAr in every method that enforces limits (it gave 31.5
    # while reported at 20).
    grid = pymivo.read_file(case_path("case300"))
    for ld in grid.loads:
        P, Q = ld.P.get(0), ld.Q.get(0)
        for name, value in zip(("P", "Q", "Ir", "Ii", "G", "B"), (P / 3, Q / 3, P / 3, -Q / 3, P / 3, -Q / 3)):
            getattr(ld, f"set_{name}_val")(value)
    unit = next(k for k, g in enumerate(grid.generators) if g.bus.name == "10")
    bus = _positions(grid)[grid.generators[unit].bus.idtag]
    for method in ["NR", "LM", "PowellDogLeg", "FASTDECOUPLED", "HELM"]:
        r = _solve(grid, method, control_q=True, tolerance=1e-8)
        assert r.converged, method
        given = (np.asarray(r.S)[0] + _drawn(grid, r))[bus].imag
        assert abs(given - 20.0) < 1e-4, method
        assert abs(r.gen_q[0][unit] - given) < 1e-4, method


# ---------------------------------------------------------------- admittance loads

def _load_or_shunt_grid(as_shunt, phase_shifter):
    """S (slack) feeds H and X; H holds 50 + j10 MVA of constant power and 30 MW, 20 MVAr drawn by an admittance,
    as a load's admittance part or as a shunt. With phase_shifter the transformer X-H holds 10 MW, which sends the
    flow down the generalized AC/DC path."""
    grid = pymivo.MultiCircuit(1, "admittance")
    s, h, x = (pymivo.Bus(1, n, Vnom=220.0, is_slack=(n == "S")) for n in ("S", "H", "X"))
    for b in (s, h, x):
        grid.add_bus(b)
    grid.add_line(pymivo.Line(1, "SH", bus_from=s, bus_to=h, r=0.01, x=0.1, b=0.02))
    grid.add_line(pymivo.Line(1, "SX", bus_from=s, bus_to=x, r=0.01, x=0.1, b=0.02))
    grid.add_generator(pymivo.Generator(1, s, "slack"))
    grid.add_load(pymivo.Load(1, h, "L", P=50.0, Q=10.0))
    if as_shunt:
        grid.add_shunt(pymivo.Shunt(1, h, "Z", G=30.0, B=-20.0))
    else:
        grid.add_load(pymivo.Load(1, h, "Z", G=30.0, B=-20.0))
    control = dict(Pset=10.0, tap_phase_control_mode=pymivo.TapPhaseControl.Pf) if phase_shifter else {}
    grid.add_transformer(pymivo.Transformer2W(1, "XH", bus_from=x, bus_to=h, HV=220.0, LV=220.0, nominal_power=200.0,
                                              r=0.002, x=0.1, **control))
    return grid


@pytest.mark.parametrize("phase_shifter", [False, True], ids=["basic", "acdc"])
def test_an_admittance_load_draws_as_a_shunt(phase_shifter):
    # The generalized formulation took a load's admittance with the sign of an injection: the load above gave 30 MW
    # instead of drawing them.
    load, shunt = (_solve(_load_or_shunt_grid(s, phase_shifter)) for s in (False, True))
    assert load.converged and shunt.converged
    np.testing.assert_allclose(np.asarray(load.voltage), np.asarray(shunt.voltage), rtol=0, atol=1e-9)
    np.testing.assert_allclose(np.asarray(load.S), np.asarray(shunt.S), rtol=0, atol=1e-6)


# ---------------------------------------------------------------- distributed slack

@pytest.mark.parametrize("method", ["NR", "FASTDECOUPLED", "GAUSS", "HELM", "DC"])
def test_the_distributed_slack_shares_reach_the_units(method):
    # case14 with the unit of bus 3 out of service: the slack's power goes to the buses of the units in service in
    # proportion to their nominal power, and each unit reports its part, so the units of a bus add up to what it
    # gives; bus 3 gives only what its load draws.
    grid = pymivo.read_file(case_path("case14"))
    grid.generators[2].set_active_val(False)
    r = _solve(grid, method, distributed_slack=True, tolerance=1e-9, max_iter=5000 if method == "GAUSS" else 60)
    assert r.converged
    gen_p = np.asarray(r.gen_p)[0]
    assert gen_p[2] == 0.0
    S = np.asarray(r.S)[0]
    if method == "DC":  # every module at 1 p.u.
        drawn = np.zeros(len(grid.buses), complex)
        for ld in grid.loads:
            drawn[_positions(grid)[ld.bus.idtag]] += ld.P.get(0)
    else:
        drawn = _drawn(grid, r)
    np.testing.assert_allclose(_units(grid, r).real, (S + drawn).real, rtol=0, atol=1e-4)
    shares = gen_p[[1, 3, 4]] - np.array([g.P.get(0) for g in np.asarray(grid.generators)[[1, 3, 4]]])
    snom = np.array([g.Snom for g in np.asarray(grid.generators)[[1, 3, 4]]])
    assert np.all(shares > 1.0)
    np.testing.assert_allclose(shares / snom, shares[0] / snom[0], rtol=1e-9)


@functools.lru_cache(maxsize=None)
def _pandapower_solution(name):
    """pandapower's runpp(distributed_slack=True) on the case, every unit weighted by its nominal power as read here:
    the active power of each unit (MW, in the grid's order; one unit per bus in these cases) and the active power
    entering each transformer at its first bus, keyed by the two bus numbers."""
    grid = pymivo.read_file(case_path(name))
    pp = pytest.importorskip("pandapower")
    from_ppc = pytest.importorskip("pandapower.converter.pypower.from_ppc").from_ppc
    ppc = case_ppc(name)
    ppc["bus"][ppc["bus"][:, 9] == 0, 9] = 1.0  # case14 gives no base voltages; any one serves a per-unit case
    net = from_ppc(ppc, f_hz=60, validate_conversion=False)
    position = _positions(grid)
    unit_of_bus = {position[g.bus.idtag]: k for k, g in enumerate(grid.generators)}
    assert len(unit_of_bus) == len(grid.generators)
    snom = np.array([g.Snom for g in grid.generators])
    for table in (net.ext_grid, net.gen):
        table["slack_weight"] = [snom[unit_of_bus[net.bus.index.get_loc(b)]] for b in table.bus]
    pp.runpp(net, distributed_slack=True, init="flat", tolerance_mva=1e-10, numba=False, lightsim2grid=False)
    shares = np.full(len(grid.generators), np.nan)
    for table, result in ((net.ext_grid, net.res_ext_grid), (net.gen, net.res_gen)):
        for b, p in zip(table.bus, result.p_mw):
            shares[unit_of_bus[net.bus.index.get_loc(b)]] = p
    flows = {(int(f), int(t)): p for f, t, p in zip(net.trafo.hv_bus, net.trafo.lv_bus, net.res_trafo.p_hv_mw)}
    return shares, flows


@pytest.mark.parametrize("method", ALL_METHODS)
@pytest.mark.parametrize("name", ["case14", "case118"])
def test_the_distributed_slack_gives_pandapowers_shares(name, method):
    # Every unit, the slack's included (its set point counting as 0), gives its set point plus its share of the load and
    # losses less the set points, in proportion to its nominal power. case14 (Snom 332.4, 140, 100, 100, 100): pandapower
    # gives 96.223, 80.527 and 28.948 MW; the slack's unit got 0 in NR, fast-decoupled and Gauss-Seidel, 91.0 in HELM.
    grid = pymivo.read_file(case_path(name))
    reference, _ = _pandapower_solution(name)
    r = _solve(grid, method, distributed_slack=True, max_iter=20000 if method == "GAUSS" else 100)
    assert r.converged
    np.testing.assert_allclose(np.asarray(r.gen_p)[0], reference, rtol=0, atol=1e-3)


@pytest.mark.parametrize("method", ["NR", "LM", "PowellDogLeg"])
def test_the_generalized_formulation_gives_pandapowers_shares(method):
    # case14's transformer 4-7 holds, by its phase angle, the active power it carries in pandapower's distributed-slack
    # solution: the flow takes the generalized AC/DC path (no warning that the control is not applied), its angle stays
    # at 0 and its units get pandapower's shares.
    reference, flows = _pandapower_solution("case14")
    grid = pymivo.read_file(case_path("case14"))
    transformer = grid.transformers[0]
    number = {b.idtag: k + 1 for k, b in enumerate(grid.buses)}
    ends = (number[transformer.bus_from.idtag], number[transformer.bus_to.idtag])
    transformer.Pset.set(0, flows[ends])
    transformer.tap_phase_control_mode.set(0, pymivo.TapPhaseControl.Pf)
    logger = pymivo.Logger()
    options = PowerFlowOptions(solver_type=getattr(SolverType, method), retry_with_other_methods=False,
                               tolerance=1e-10, distributed_slack=True)
    r = pymivo.multi_island_pf(grid, options, logger=logger)
    assert r.converged
    assert not [e for e in logger.entries if "does not apply the branch control" in e.msg]
    assert abs(r.tap_angle[0][len(grid.lines)]) < 1e-6
    np.testing.assert_allclose(np.asarray(r.gen_p)[0], reference, rtol=0, atol=1e-3)


def _lossless_shares(grid):
    """The DC flow's distributed slack: share_i = w_i / Σw × (Σ load − Σ set points of the units off the slack buses),
    w_i the unit's Snom when it is a finite positive number, else 0 (all 1 when no unit has one); a unit at a slack bus
    gives its share alone. The loads' and shunts' conductances draw at 1 p.u. One island, every unit in service."""
    load = sum(ld.P.get(0) + ld.Ir.get(0) + ld.G.get(0) for ld in grid.loads if ld.active.get(0))
    load += sum(sh.G.get(0) for sh in grid.shunts if sh.active.get(0))
    units = list(grid.generators)
    assert all(g.active.get(0) for g in units)
    set_points = np.array([0.0 if g.bus.is_slack.get(0) else g.P.get(0) for g in units])
    w = np.array([g.Snom if np.isfinite(g.Snom) and g.Snom > 0 else 0.0 for g in units])
    if not w.any():
        w[:] = 1.0
    return set_points + w / w.sum() * (load - set_points.sum())


@pytest.mark.parametrize("name", ["case14", "case118"])
def test_the_dc_distributed_slack_gives_the_lossless_shares(name):
    # case14: 94.246, 79.694 and 28.353 MW (the DC flow gave the same numbers, its slack's unit from its set point on).
    grid = pymivo.read_file(case_path(name))
    r = _solve(grid, "DC", distributed_slack=True)
    assert r.converged
    np.testing.assert_allclose(np.asarray(r.gen_p)[0], _lossless_shares(grid), rtol=0, atol=1e-6)


UNUSABLE_WEIGHT = "Nominal power not usable as a weight of the distributed slack"


@pytest.mark.parametrize("name", ["case59", "case1354pegase", "case2383wp"])
def test_units_without_a_usable_weight_take_no_share(name):
    # Infinite nominal powers (case59: all 19 units, case1354pegase: 2, case2383wp: 6) made the weights infinite: no
    # method converged. Such a unit takes no share (its set point stays, a slack's unit gives 0) and a warning names
    # it; an island without any usable weight shares equally. Each flow converges as it does without the slack
    # distributed (case59 defeats HELM and Gauss-Seidel either way).
    grid = pymivo.read_file(case_path(name))
    units = list(grid.generators)
    usable = np.array([np.isfinite(g.Snom) and g.Snom > 0 for g in units])
    set_points = np.array([0.0 if g.bus.is_slack.get(0) else g.P.get(0) for g in units])
    for method in ALL_METHODS + ["DC"]:
        if method == "GAUSS" and name != "case59":
            continue  # thousands of sweeps on the large cases
        plain = _solve(grid, method, tolerance=1e-8)
        logger = pymivo.Logger()
        options = PowerFlowOptions(solver_type=getattr(SolverType, method), retry_with_other_methods=False,
                                   tolerance=1e-8, max_iter=5000 if method == "GAUSS" else 100, distributed_slack=True)
        r = pymivo.multi_island_pf(grid, options, logger=logger)
        assert r.converged == plain.converged, method
        warned = [e for e in logger.entries if e.msg.startswith(UNUSABLE_WEIGHT)]
        assert warned and all(e.severity == pymivo.LogSeverity.Warning and e.device_property == "Snom"
                              for e in warned), method
        assert {e.device for e in warned} == {g.name for g, u in zip(units, usable) if not u}, method
        if not r.converged:
            continue
        shares = np.asarray(r.gen_p)[0] - set_points
        if usable.any():
            np.testing.assert_allclose(shares[~usable], 0.0, rtol=0, atol=1e-4, err_msg=method)
            ratio = shares[usable] / np.array([g.Snom for g, u in zip(units, usable) if u])
            np.testing.assert_allclose(ratio, ratio[0], rtol=0, atol=1e-7, err_msg=method)
        else:
            np.testing.assert_allclose(shares, shares[0], rtol=0, atol=1e-4, err_msg=method)
        if method == "DC":
            np.testing.assert_allclose(np.asarray(r.gen_p)[0], _lossless_shares(grid), rtol=0, atol=1e-6)


def test_an_unusable_weight_is_named_once_per_run():
    # Three time steps, one unit of zero nominal power: one warning for the run.
    grid = pymivo.MultiCircuit(3, "weights")
    s, h, l = (pymivo.Bus(3, n, Vnom=20.0, is_slack=(n == "S")) for n in "SHL")
    for b in (s, h, l):
        grid.add_bus(b)
    for f, t in ((s, h), (h, l), (s, l)):
        grid.add_line(pymivo.Line(3, f.name + t.name, bus_from=f, bus_to=t, r=0.01, x=0.1))
    grid.add_generator(pymivo.Generator(3, s, "slack unit", Snom=200.0))
    grid.add_generator(pymivo.Generator(3, h, "no weight", P=20.0, Snom=0.0))
    grid.add_load(pymivo.Load(3, l, "L", P=60.0, Q=10.0))
    logger = pymivo.Logger()
    r = pymivo.multi_island_pf(grid, PowerFlowOptions(distributed_slack=True, tolerance=1e-10), logger=logger)
    assert all(r.converged_values)
    warned = [e for e in logger.entries if e.msg.startswith(UNUSABLE_WEIGHT)]
    assert [(e.device, e.device_class, e.value) for e in warned] == [("no weight", "Generator", "0.000000")]
    # The unit without weight keeps its set point; the slack's unit gives the rest.
    np.testing.assert_allclose(np.asarray(r.gen_p)[:, 1], 20.0, rtol=0, atol=1e-6)


# ---------------------------------------------------------------- the slack the flow chooses

def _case14_islanded():
    """case14 with branches 4-7, 4-9 and 5-6 out of service: buses 6-14 form an island with units at buses 6 and 8 and
    no slack; the flow holds bus 6 (the first PV bus, both units at 0 MW) as its slack."""
    grid = pymivo.read_file(case_path("case14"))
    number = {b.idtag: k + 1 for k, b in enumerate(grid.buses)}
    for branch in list(grid.lines) + list(grid.transformers):
        if (number[branch.bus_from.idtag], number[branch.bus_to.idtag]) in {(4, 7), (4, 9), (5, 6)}:
            branch.active.set(0, False)
    return grid


def _two_buses(nt=1):
    """A unit at A, 10 MW of load at B, no bus marked slack; nt time steps alike."""
    grid = pymivo.MultiCircuit(nt, "two buses")
    a, b = pymivo.Bus(nt, "A", Vnom=20.0), pymivo.Bus(nt, "B", Vnom=20.0)
    grid.add_bus(a)
    grid.add_bus(b)
    grid.add_line(pymivo.Line(nt, "AB", bus_from=a, bus_to=b, r=0.01, x=0.1))
    grid.add_generator(pymivo.Generator(nt, a, "G"))
    grid.add_load(pymivo.Load(nt, b, "L", P=10.0))
    return grid


def _two_buses_ppc():
    """_two_buses for PYPOWER, bus A made the reference."""
    bus = np.array([[1, 3, 0, 0, 0, 0, 1, 1.0, 0, 20, 1, 1.1, 0.9], [2, 1, 10, 0, 0, 0, 1, 1.0, 0, 20, 1, 1.1, 0.9]],
                   float)
    gen = np.array([[1, 0, 0, 9999, -9999, 1.0, 100, 1, 9999, 0]], float)
    branch = np.array([[1, 2, 0.01, 0.1, 0, 0, 0, 0, 0, 0, 1, -360, 360]], float)
    return {"version": "2", "baseMVA": 100.0, "bus": bus, "gen": gen, "branch": branch}


FLOW_CHOSEN_SLACK = "No bus of the island is marked slack: the power flow holds this one as its slack"


@pytest.mark.filterwarnings("ignore::PendingDeprecationWarning")  # PYPOWER's DC flow
@pytest.mark.parametrize("method", ALL_METHODS + ["DC"])
def test_the_slack_the_flow_chooses_shares_what_its_bus_gives(method):
    # MATPOWER 8.1 runpf and rundcpf on case14 as _case14_islanded leaves it, bus 6 made the reference: the units give
    # 137.216609, 40, 0, 91.690870, 0 MW (AC) and 131.3, 40, 0, 87.7, 0 MW (DC). The unit at bus 6 reported its set
    # point of 0, converged and nothing logged.
    reference = {"AC": [137.216609, 40.0, 0.0, 91.690870, 0.0], "DC": [131.3, 40.0, 0.0, 87.7, 0.0]}
    grid = _case14_islanded()
    logger = pymivo.Logger()
    options = PowerFlowOptions(solver_type=getattr(SolverType, method), retry_with_other_methods=False,
                               tolerance=1e-10, max_iter=5000 if method == "GAUSS" else 100)
    r = pymivo.multi_island_pf(grid, options, logger=logger)
    assert r.converged
    np.testing.assert_allclose(np.asarray(r.gen_p)[0], reference["DC" if method == "DC" else "AC"], rtol=0, atol=1e-4)
    informed = [e for e in logger.entries if e.msg.startswith(FLOW_CHOSEN_SLACK)]
    assert [(e.severity, e.device, e.device_class) for e in informed] == [
        (pymivo.LogSeverity.Information, grid.buses[5].name, "Bus")]

    # Two buses, none marked slack, three time steps: the unit gives what PYPOWER's reference bus gives, and the run
    # names the bus once.
    pypower = pytest.importorskip("pypower.api")
    run = pypower.rundcpf if method == "DC" else pypower.runpf
    expected, ok = run(_two_buses_ppc(), pypower.ppoption(VERBOSE=0, OUT_ALL=0, PF_TOL=1e-12))
    assert ok
    logger = pymivo.Logger()
    r = pymivo.multi_island_pf(_two_buses(3), options, n_threads=2, logger=logger)
    assert all(r.converged_values)
    np.testing.assert_allclose(np.asarray(r.gen_p)[:, 0], expected["gen"][0, 1], rtol=0, atol=1e-6)
    np.testing.assert_allclose(np.asarray(r.S)[:, 0].real, expected["gen"][0, 1], rtol=0, atol=1e-6)
    assert [e.device for e in logger.entries if e.msg.startswith(FLOW_CHOSEN_SLACK)] == ["A"]


# ---------------------------------------------------------------- HVDC links at the slack bus

def _link_grid(link):
    """A slack bus feeding two buses, with a 10 MW HVDC link from the slack bus to the first of them, or, in its
    place, what a lossless link does there: it takes 10 MW at the slack bus and gives 10 MW at the other end, whose
    converter holds the voltage (a 10 MW unit at 1 p.u.). A tap-controlled transformer lets the generalized
    formulation solve the grid when its control is on."""
    g = pymivo.MultiCircuit()
    b = [pymivo.Bus(1, f"b{k}", is_slack=(k == 0), Vnom=220.0) for k in range(3)]
    for x in b:
        g.add_bus(x)
    g.add_line(pymivo.Line(1, bus_from=b[0], bus_to=b[1], name="L", r=0.01, x=0.1, rate=50.0))
    t = pymivo.Transformer2W(1, bus_from=b[1], bus_to=b[2], name="T", r=0.001, x=0.05, rate=100.0)
    t.tap_module_control_mode.fill(pymivo.TapModuleControl.Vm)
    t.vset.fill(1.0)
    t.regulation_bus = b[2]
    g.add_transformer(t)
    g.add_generator(pymivo.Generator(1, b[0], "G", vset=1.0))
    g.add_load(pymivo.Load(1, b[1], "D1", P=30.0, Q=5.0))
    g.add_load(pymivo.Load(1, b[2], "D2", P=1.0))
    if link:
        g.add_hvdc_line(pymivo.HvdcLine(1, bus_from=b[0], bus_to=b[1], name="H", pset=10.0, rate=100.0))
    else:
        g.add_load(pymivo.Load(1, b[0], "H from", P=10.0))
        g.add_generator(pymivo.Generator(1, b[1], "H to", P=10.0, vset=1.0))
    return g


@pytest.mark.parametrize("generalized", [False, True])
def test_the_slack_unit_supplies_what_enters_a_link_at_its_bus(generalized):
    # The slack's unit gives its line the flow the line takes and the link the 10 MW it takes: as much as in the
    # grid where the link's two ends are a load and a unit. Both formulations report the link's loading as the power
    # entering it at its from end over its rate.
    options = dict(control_taps_modules=generalized, tolerance=1e-10)
    r, ref = (_solve(_link_grid(link), **options) for link in (True, False))
    assert r.converged and ref.converged
    np.testing.assert_allclose(np.asarray(r.voltage), np.asarray(ref.voltage), rtol=0, atol=1e-8)
    assert np.asarray(r.gen_p)[0, 0] == pytest.approx(np.asarray(ref.gen_p)[0, 0], abs=1e-6)
    losses = np.asarray(r.losses).real.sum() + np.asarray(r.losses_hvdc).sum()
    assert np.asarray(r.gen_p).sum() - 31.0 == pytest.approx(losses, abs=1e-6)
    assert np.asarray(r.Pf_hvdc)[0, 0] == pytest.approx(10.0)
    assert np.asarray(r.loading_hvdc)[0, 0] == pytest.approx(0.1)
