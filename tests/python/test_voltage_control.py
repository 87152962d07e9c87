"""Remote voltage control: units behind their step-up transformers holding the voltage of the high-voltage bus, their
reactive limits, and several units holding one bus together. Every answer is checked against the same grid with the
units written as fixed injections of the reactive power they give, solved by PYPOWER (or, where the grid has a branch
power control PYPOWER lacks, by our own Newton-Raphson without any remote control)."""
import os

import numpy as np
import pytest

import pymivo
from matpower_case_files import T_DIR, assert_same_voltages, case_path, case_ppc, pypower_voltages
from pymivo import PowerFlowOptions, SolverType

pytest.importorskip("pypower.api")
pytestmark = pytest.mark.filterwarnings("ignore::RuntimeWarning:pypower")

VSET = 1.05
H = 1  # bus positions: S (slack) 0, H 1, the unit buses from 2, the phase shifter's bus last


def remote_grid(units, phase_shifter=False):
    """S (slack, 220 kV) - line - H (220 kV, 150 MW + 60 MVAr) - one 220/20 kV transformer per unit - its bus. units:
    (P, Qmin, Qmax, Q) in MW and MVAr; Q None for a unit regulating H at VSET, else a fixed injection. With
    phase_shifter an extra bus X (20 MW + 5 MVAr) hangs on S and feeds H through a transformer holding 40 MW, which
    sends the power flow down the generalized AC/DC path."""
    grid = pymivo.MultiCircuit(1, "remote")
    s = pymivo.Bus(1, "S", Vnom=220.0, is_slack=True)
    h = pymivo.Bus(1, "H", Vnom=220.0)
    for b in (s, h):
        grid.add_bus(b)
    grid.add_line(pymivo.Line(1, "SH", bus_from=s, bus_to=h, r=0.01, x=0.1, b=0.02))
    grid.add_load(pymivo.Load(1, h, "load", P=150.0, Q=60.0))
    for k, (P, qmin, qmax, Q) in enumerate(units):
        g = pymivo.Bus(1, f"G{k + 1}", Vnom=20.0)
        grid.add_bus(g)
        grid.add_transformer(pymivo.Transformer2W(1, f"T{k + 1}", bus_from=h, bus_to=g, HV=220.0, LV=20.0,
                                                  nominal_power=200.0, r=0.002, x=0.1))
        if Q is None:
            unit = pymivo.Generator(1, g, f"U{k + 1}", P=P, vset=VSET, Qmin=qmin, Qmax=qmax)
            unit.set_control_bus_val(h)
        else:
            unit = pymivo.Generator(1, g, f"U{k + 1}", P=P, Q=Q, is_controlled=False, Qmin=qmin, Qmax=qmax)
        grid.add_generator(unit)
    if phase_shifter:
        x = pymivo.Bus(1, "X", Vnom=220.0)
        grid.add_bus(x)
        grid.add_line(pymivo.Line(1, "SX", bus_from=s, bus_to=x, r=0.01, x=0.1, b=0.02))
        grid.add_load(pymivo.Load(1, x, "load X", P=20.0, Q=5.0))
        grid.add_transformer(pymivo.Transformer2W(1, "PST", bus_from=x, bus_to=h, HV=220.0, LV=220.0,
                                                  nominal_power=200.0, r=0.002, x=0.1, Pset=40.0,
                                                  tap_phase_control_mode=pymivo.TapPhaseControl.Pf))
    return grid


def fixed_ppc(units, Q):
    """The grid of remote_grid in PYPOWER, the units fixed at P + jQ (MW, MVAr)."""
    bus = [[1, 3, 0, 0, 0, 0, 1, 1.0, 0, 220, 1, 1.5, 0.5], [2, 1, 150, 60, 0, 0, 1, 1.0, 0, 220, 1, 1.5, 0.5]]
    branch = [[1, 2, 0.01, 0.1, 0.02, 0, 0, 0, 0, 0, 1, -360, 360]]
    for k, (u, q) in enumerate(zip(units, Q)):
        bus.append([k + 3, 1, -u[0], -q, 0, 0, 1, 1.0, 0, 20, 1, 1.5, 0.5])
        branch.append([2, k + 3, 0.002, 0.1, 0, 0, 0, 0, 0, 0, 1, -360, 360])
    gen = [[1, 0, 0, 9999, -9999, 1.0, 100, 1, 9999, -9999] + [0] * 11]
    return {"version": "2", "baseMVA": 100.0, "bus": np.array(bus, dtype=float),
            "gen": np.array(gen, dtype=float), "branch": np.array(branch, dtype=float)}


# (method, through the generalized AC/DC path)
NEWTON = [(SolverType.NR, False), (SolverType.LM, False), (SolverType.PowellDogLeg, False), (SolverType.NR, True),
          (SolverType.LM, True)]
METHODS = NEWTON + [(SolverType.FASTDECOUPLED, False), (SolverType.HELM, False), (SolverType.GAUSS, False)]


def _id(case):
    return f"{case[0].name}{'-acdc' if case[1] else ''}"


def solve(grid, method, control_q):
    return pymivo.multi_island_pf(grid, PowerFlowOptions(solver_type=method, retry_with_other_methods=False,
                                                         control_q=control_q, tolerance=1e-9, max_iter=100))


def voltages(results):
    return np.asarray(results.voltage)[0]


def unit_q(results, n_units):
    """The reactive power (MVAr) of the unit buses, which hold nothing but their unit."""
    return np.asarray(results.Sbus)[0].imag[2:2 + n_units]


def assert_same_as_fixed(results, units, Q, phase_shifter):
    """results equal to the grid with the units fixed at Q."""
    V = voltages(results)
    if phase_shifter:
        fixed = [(P, lo, hi, q) for (P, lo, hi, _), q in zip(units, Q)]
        reference_results = solve(remote_grid(fixed, True), SolverType.NR, False)
        for r in (results, reference_results):  # solved by the formulation that holds the phase shifter's flow
            assert abs(np.asarray(r.Sf)[0][-1].real - 40.0) < 1e-6
        reference = voltages(reference_results)
    else:
        reference = pypower_voltages(fixed_ppc(units, Q))
    assert_same_voltages(V, reference, 0)


ONE_UNIT = [(100.0, -15.0, 15.0, None)]


@pytest.mark.parametrize("method, acdc", METHODS, ids=[_id(c) for c in METHODS])
def test_a_remote_unit_past_its_limit_injects_the_limit(method, acdc):
    # Holding H at 1.05 takes 139.6 MVAr; the unit gives its 15 and H finds its own voltage (0.934 p.u.).
    r = solve(remote_grid(ONE_UNIT, acdc), method, True)
    if method == SolverType.GAUSS:
        assert not r.converged  # it has no sweep for a remote regulator
        return
    assert r.converged
    assert_same_as_fixed(r, ONE_UNIT, [15.0], acdc)
    if not acdc:
        np.testing.assert_allclose(np.abs(voltages(r))[1:], [0.93400, 0.94600], atol=1e-5)


@pytest.mark.parametrize("method, acdc", METHODS, ids=[_id(c) for c in METHODS])
def test_without_limits_a_remote_unit_holds_its_bus(method, acdc):
    r = solve(remote_grid(ONE_UNIT, acdc), method, False)
    if method == SolverType.GAUSS:
        assert not r.converged
        return
    assert r.converged
    assert abs(abs(voltages(r)[H]) - VSET) < 1e-8
    assert unit_q(r, 1)[0] > 100.0
    assert_same_as_fixed(r, ONE_UNIT, unit_q(r, 1), acdc)


# Two units regulating H: (ranges, control_q, what is expected). Each unit gives the same fraction of its own range;
# a range that cannot be shared by fractions (here empty) makes them give equal reactive powers; a unit at its limit
# drops out and the other holds H alone, or H is released once neither is free.
TWO_UNITS = [
    ("by range", ((-100.0, 100.0), (-300.0, 300.0)), False, "same fraction"),
    ("by range with limits", ((-100.0, 100.0), (-300.0, 300.0)), True, "same fraction"),
    ("both past their limits", ((-15.0, 15.0), (-45.0, 45.0)), True, "at limits"),
    ("equal shares", ((-200.0, 200.0), (0.0, 0.0)), False, "equal"),
    ("one at its limit", ((-200.0, 200.0), (0.0, 0.0)), True, "second at limit"),
]


def two_units(ranges):
    return [(100.0, *ranges[0], None), (50.0, *ranges[1], None)]


@pytest.mark.parametrize("method, acdc", NEWTON, ids=[_id(c) for c in NEWTON])
@pytest.mark.parametrize("name, ranges, control_q, expected", TWO_UNITS, ids=[c[0] for c in TWO_UNITS])
def test_two_units_regulating_one_bus_share_it(method, acdc, name, ranges, control_q, expected):
    units = two_units(ranges)
    r = solve(remote_grid(units, acdc), method, control_q)
    assert r.converged
    Q = unit_q(r, 2)
    (lo1, hi1), (lo2, hi2) = ranges
    if expected == "at limits":
        np.testing.assert_allclose(Q, [hi1, hi2], atol=1e-6)
        assert abs(voltages(r)[H]) < VSET - 0.01
    else:
        assert abs(abs(voltages(r)[H]) - VSET) < 1e-8
        if expected == "same fraction":
            assert abs((Q[0] - lo1) / (hi1 - lo1) - (Q[1] - lo2) / (hi2 - lo2)) < 1e-8
            assert lo1 < Q[0] < hi1 and lo2 < Q[1] < hi2
        elif expected == "equal":
            assert abs(Q[0] - Q[1]) < 1e-6 and Q[0] > 10.0
        else:
            assert abs(Q[1]) < 1e-6 and lo1 < Q[0] < hi1
    assert_same_as_fixed(r, units, Q, acdc)


@pytest.mark.parametrize("method", [SolverType.FASTDECOUPLED, SolverType.HELM, SolverType.GAUSS],
                         ids=lambda m: m.name)
def test_methods_without_shared_regulation_report_no_solution(method):
    r = solve(remote_grid(two_units(((-100.0, 100.0), (-300.0, 300.0)))), method, False)
    assert not r.converged
    # The fallback list goes on to a method that shares.
    o = PowerFlowOptions(solver_type=method, control_q=False, tolerance=1e-9)
    assert pymivo.multi_island_pf(remote_grid(two_units(((-100.0, 100.0), (-300.0, 300.0)))), o).converged


def test_a_raw_file_unit_holding_a_remote_bus_keeps_its_limits():
    # WINDBUS1's unit (+-2.193 MVAr) holds DOWNTN at 1.05 p.u.; without limits that takes 35,000 MVAr and 14.9 p.u. at
    # its own bus. With them it gives its limit and every bus stays in a sound range.
    grid = pymivo.read_file(os.path.join(T_DIR, "t_psse_case3.raw"))
    r = pymivo.multi_island_pf(grid, PowerFlowOptions(control_q=True, tolerance=1e-8))
    assert r.converged
    V = np.abs(voltages(r))
    names = [b.name for b in grid.buses]
    assert np.all((V > 0.85) & (V < 1.2)), [(n, v) for n, v in zip(names, V) if not 0.85 < v < 1.2]
    wind = names.index("WINDBUS1")
    assert [g.name for g in grid.generators if g.bus is grid.buses[wind]] == ["9154_W1"]
    loads = sum(ld.Q.to_list()[0] for ld in grid.loads if ld.bus is grid.buses[wind])
    assert abs(np.asarray(r.Sbus)[0][wind].imag + loads) <= 2.193 + 1e-6


@pytest.mark.parametrize("u2_first", [False, True], ids=["U1 first", "U2 first"])
def test_a_regulated_bus_whose_regulator_is_held_locally_is_a_load_bus(u2_first):
    # U1 at G regulates H, but U2 at G holds G itself at 1.0 p.u.: G's voltage is held, so nothing is left to hold H,
    # which takes the voltage the grid gives it, whichever unit was added first. PYPOWER: G a PV bus at 1.0 with both
    # units' power.
    grid = remote_grid([(100.0, -100.0, 100.0, None)])
    g = grid.buses[2]
    u1 = grid.generators[0]
    if u2_first:
        grid.delete_generator(u1)
    grid.add_generator(pymivo.Generator(1, g, "U2", P=50.0, vset=1.0, Qmin=-100.0, Qmax=100.0))
    if u2_first:
        grid.add_generator(u1)
    r = pymivo.multi_island_pf(grid, PowerFlowOptions(tolerance=1e-9))
    assert r.converged
    ppc = fixed_ppc([(150.0, 0.0, 0.0, None)], [0.0])
    ppc["bus"][2, 1] = 2
    ppc["bus"][2, 2] = 0.0
    ppc["gen"] = np.vstack([ppc["gen"], [3, 150.0, 0, 9999, -9999, 1.0, 100, 1, 9999, -9999] + [0] * 11])
    assert_same_voltages(voltages(r), pypower_voltages(ppc), 0)


# A bus held both by its own unit (Uloc, 50 MW, at H) and by a remote one (Urem, 100 MW, at G behind the step-up
# transformer): they share H's reactive power as any two holders do, whatever order they were added in.
def held_twice_grid(loc, rem, uloc_first, phase_shifter=False, vset_rem=VSET, fixed=None):
    """remote_grid with Uloc at H; loc, rem: (Qmin, Qmax) in MVAr. fixed: (Q of Uloc, Q of Urem) for the twin with
    both units at fixed reactive powers."""
    grid = remote_grid([(100.0, *rem, None if fixed is None else fixed[1])], phase_shifter)
    if fixed is None:
        uloc = pymivo.Generator(1, grid.buses[H], "Uloc", P=50.0, vset=VSET, Qmin=loc[0], Qmax=loc[1])
    else:
        uloc = pymivo.Generator(1, grid.buses[H], "Uloc", P=50.0, Q=fixed[0], is_controlled=False)
    urem = grid.generators[0]
    if fixed is None:
        urem.set_vset_val(vset_rem)
    if uloc_first:
        grid.delete_generator(urem)
        grid.add_generator(uloc)
        grid.add_generator(urem)
    else:
        grid.add_generator(uloc)
    return grid


def unit_qs(results, grid):
    """(Q of Uloc, Q of Urem) in MVAr, from the results' units."""
    q = dict(zip([g.name for g in grid.generators], np.asarray(results.gen_q)[0]))
    return np.array([q["Uloc"], q["U1"]])


def shared_reference(loc, rem):
    """PYPOWER: H a PV bus held by Uloc, Urem a fixed injection whose reactive power a secant search sets so that
    both units give the same fraction of their ranges. (voltages, (Q of Uloc, Q of Urem))."""
    from pypower.api import ppoption, runpf

    def solve_at(q_rem):
        ppc = fixed_ppc([(100.0, 0.0, 0.0, None)], [q_rem])
        ppc["bus"][1, 1] = 2
        ppc["gen"] = np.vstack([ppc["gen"], [2, 50.0, 0, 9999, -9999, VSET, 100, 1, 9999, -9999] + [0] * 11])
        result, ok = runpf(ppc, ppoption(VERBOSE=0, OUT_ALL=0, PF_TOL=1e-12))
        assert ok
        V = result["bus"][:, 7] * np.exp(1j * np.deg2rad(result["bus"][:, 8]))
        return V, result["gen"][1, 2]

    def gap(q_rem):
        q_loc = solve_at(q_rem)[1]
        return (q_rem - rem[0]) / (rem[1] - rem[0]) - (q_loc - loc[0]) / (loc[1] - loc[0])

    a, b = rem
    fa, fb = gap(a), gap(b)
    for _ in range(50):
        c = b - fb * (b - a) / (fb - fa)
        a, fa, b, fb = b, fb, c, gap(c)
        if abs(fb) < 1e-12:
            break
    V, q_loc = solve_at(b)
    return V, np.array([q_loc, b])


HELD_TWICE = [("equal ranges", (-100.0, 100.0), (-100.0, 100.0), False),
              ("limits on", (-200.0, 200.0), (-15.0, 15.0), True)]
ORDERS = [True, False]


@pytest.mark.parametrize("uloc_first", ORDERS, ids=["Uloc first", "Urem first"])
@pytest.mark.parametrize("name, loc, rem, control_q", HELD_TWICE, ids=[c[0] for c in HELD_TWICE])
@pytest.mark.parametrize("method", [SolverType.NR, SolverType.LM, SolverType.PowellDogLeg, None],
                         ids=["NR", "LM", "PowellDogLeg", "default"])
def test_a_bus_held_by_its_own_unit_and_a_remote_one_is_shared(method, name, loc, rem, control_q, uloc_first):
    grid = held_twice_grid(loc, rem, uloc_first)
    options = PowerFlowOptions(control_q=control_q, tolerance=1e-10)  # the default fallback list
    if method is not None:
        options = PowerFlowOptions(solver_type=method, retry_with_other_methods=False, control_q=control_q,
                                   tolerance=1e-10, max_iter=100)
    r = pymivo.multi_island_pf(grid, options)
    assert r.converged
    V, Q = shared_reference(loc, rem)
    assert_same_voltages(voltages(r), V, 0)
    np.testing.assert_allclose(unit_qs(r, grid), Q, rtol=0, atol=1e-4)
    if name == "equal ranges":  # the reference answer
        np.testing.assert_allclose(np.abs(voltages(r))[1:], [1.05, 1.103599], rtol=0, atol=1e-6)
        np.testing.assert_allclose(Q, [61.369, 61.369], rtol=0, atol=1e-3)


@pytest.mark.parametrize("uloc_first", ORDERS, ids=["Uloc first", "Urem first"])
@pytest.mark.parametrize("method", [SolverType.NR, SolverType.LM], ids=["NR", "LM"])
def test_a_bus_held_twice_is_shared_in_the_generalized_formulation(method, uloc_first):
    grid = held_twice_grid((-100.0, 100.0), (-300.0, 300.0), uloc_first, phase_shifter=True)
    r = solve(grid, method, False)
    assert r.converged
    assert abs(abs(voltages(r)[H]) - VSET) < 1e-8
    Q = unit_qs(r, grid)
    assert abs((Q[0] + 100.0) / 200.0 - (Q[1] + 300.0) / 600.0) < 1e-8
    twin = solve(held_twice_grid(None, (-300.0, 300.0), uloc_first, True, fixed=Q), SolverType.NR, False)
    assert abs(np.asarray(twin.Sf)[0][-1].real - 40.0) < 1e-6
    assert_same_voltages(voltages(r), voltages(twin), 0)


# With the limits enforced, a holder of H at its limit gives the limit and the other holds H alone; with both at
# their limits H finds its own voltage. (loc, rem, expected Q of Uloc and Urem: None where it holds H).
HELD_TWICE_LIMITS = [("own unit at its limit", (0.0, 0.0), (-300.0, 300.0), [0.0, None]),
                     ("remote unit at its limit", (-300.0, 300.0), (0.0, 0.0), [None, 0.0]),
                     ("both at their limits", (-30.0, 30.0), (-20.0, 20.0), [30.0, 20.0])]


@pytest.mark.parametrize("uloc_first", ORDERS, ids=["Uloc first", "Urem first"])
@pytest.mark.parametrize("phase_shifter", [False, True], ids=["basic", "acdc"])
@pytest.mark.parametrize("name, loc, rem, expected", HELD_TWICE_LIMITS, ids=[c[0] for c in HELD_TWICE_LIMITS])
def test_a_holder_of_a_bus_held_twice_at_its_limit_drops_out(name, loc, rem, expected, phase_shifter, uloc_first):
    grid = held_twice_grid(loc, rem, uloc_first, phase_shifter=phase_shifter)
    r = solve(grid, SolverType.NR, True)
    assert r.converged
    Q = unit_qs(r, grid)
    for q, e in zip(Q, expected):
        if e is not None:
            assert abs(q - e) < 1e-6
    if None in expected:
        assert abs(abs(voltages(r)[H]) - VSET) < 1e-8
    else:
        assert abs(voltages(r)[H]) < VSET - 0.01
    if phase_shifter:
        twin = voltages(solve(held_twice_grid(None, rem, uloc_first, True, fixed=Q), SolverType.NR, False))
    else:
        ppc = fixed_ppc([(100.0, 0.0, 0.0, None)], [Q[1]])
        ppc["bus"][1, 2:4] -= [50.0, Q[0]]  # Uloc at H
        twin = pypower_voltages(ppc)
    assert_same_voltages(voltages(r), twin, 0)


@pytest.mark.parametrize("method", [SolverType.FASTDECOUPLED, SolverType.HELM], ids=lambda m: m.name)
def test_methods_without_shared_regulation_refuse_a_bus_held_twice(method):
    grid = held_twice_grid((-100.0, 100.0), (-100.0, 100.0), True)
    assert not solve(grid, method, False).converged
    r = pymivo.multi_island_pf(grid, PowerFlowOptions(solver_type=method, tolerance=1e-10))
    assert r.converged
    np.testing.assert_allclose(unit_qs(r, grid), [61.369, 61.369], rtol=0, atol=1e-3)


def stepped_up_case(name, buses, units_first):
    """The case with the units of `buses` (MATPOWER numbers) split in two: one half stays, the other moves to a new
    bus behind a step-up transformer and regulates the old bus at its set point. units_first: the moved halves are
    added before the units that stay."""
    grid = pymivo.read_file(case_path(name))
    numbers = list(case_ppc(name)["bus"][:, 0].astype(int))
    moved = []
    for number in buses:
        old = grid.buses[numbers.index(number)]
        unit = next(g for g in grid.generators if g.bus is old)
        new = pymivo.Bus(1, f"{number}_lv", Vnom=old.Vnom)
        grid.add_bus(new)
        grid.add_transformer(pymivo.Transformer2W(1, f"step-up {number}", bus_from=old, bus_to=new, HV=old.Vnom,
                                                  LV=old.Vnom, nominal_power=100.0, r=0.001, x=0.05))
        half = unit.P.to_list()[0] / 2.0
        unit.P.fill(half)
        lo, hi = unit.qmin_set.to_list()[0] / 2.0, unit.qmax_set.to_list()[0] / 2.0
        unit.set_qmin_set_val(lo)
        unit.set_qmax_set_val(hi)
        remote = pymivo.Generator(1, new, f"{number}_remote", P=half, vset=unit.Vset.to_list()[0], Qmin=lo, Qmax=hi)
        remote.set_control_bus_val(old)
        moved.append((unit, remote))
    for unit, remote in moved:
        if units_first:
            grid.delete_generator(unit)
        grid.add_generator(remote)
        if units_first:
            grid.add_generator(unit)
    return grid, moved


@pytest.mark.parametrize("name, buses", [("case118", [10, 25, 49, 80]), ("case300", [84, 119, 143])],
                         ids=["case118", "case300"])
def test_units_behind_step_up_transformers_share_with_the_units_left(name, buses):
    solutions = []
    for units_first in (False, True):
        grid, moved = stepped_up_case(name, buses, units_first)
        r = pymivo.multi_island_pf(grid, PowerFlowOptions(solver_type=SolverType.NR, retry_with_other_methods=False,
                                                          tolerance=1e-9, max_iter=30))
        assert r.converged
        V = voltages(r)
        gen_q = np.asarray(r.gen_q)[0]
        for unit, remote in moved:
            bus = next(k for k, b in enumerate(grid.buses) if b is unit.bus)
            assert abs(abs(V[bus]) - unit.Vset.to_list()[0]) < 1e-8
            lo, hi = unit.qmin_set.to_list()[0], unit.qmax_set.to_list()[0]
            q = [gen_q[next(k for k, g in enumerate(grid.generators) if g is u)] for u in (unit, remote)]
            assert abs((q[0] - lo) / (hi - lo) - (q[1] - lo) / (hi - lo)) < 1e-8
        solutions.append(V)
    assert_same_voltages(solutions[0], solutions[1], 0, atol=1e-9)


# Two holders of H asking for different set points: the first one registered stands, whoever holds it (the units
# come in the grid's order: U1 before U2), and the conflict is logged naming H and both units.
SET_POINTS = [("two remote units", (1.05, 1.00), False), ("two remote units, other order", (1.00, 1.05), False),
              ("local then remote", (1.05, 1.00), True), ("local then remote, other order", (1.00, 1.05), True)]


@pytest.mark.parametrize("name, vsets, first_local", SET_POINTS, ids=[c[0] for c in SET_POINTS])
def test_the_first_set_point_of_a_regulated_bus_stands(name, vsets, first_local):
    grid = remote_grid([(100.0, -300.0, 300.0, None), (50.0, -300.0, 300.0, None)])
    first, second = grid.generators
    if first_local:
        grid.delete_generator(first)
        first = pymivo.Generator(1, grid.buses[H], "U1", P=100.0, vset=vsets[0], Qmin=-300.0, Qmax=300.0)
        grid.delete_generator(second)
        grid.add_generator(first)
        grid.add_generator(second)
    first.set_vset_val(vsets[0])
    second.set_vset_val(vsets[1])
    logger = pymivo.Logger()
    pymivo.compile(grid, logger)
    conflicts = [e for e in logger.entries if e.msg == "Different control voltage set points"]
    assert [(e.device, e.value, e.expected_value, e.device_property) for e in conflicts] == [
        ("H", f"{vsets[1]:f}", f"{vsets[0]:f}", "U1, U2")]
    assert str(conflicts[0].severity) == str(pymivo.LogSeverity.Error)
    r = pymivo.multi_island_pf(grid, PowerFlowOptions(tolerance=1e-10))
    assert r.converged
    assert abs(abs(voltages(r)[H]) - vsets[0]) < 1e-8


# A unit cannot hold the voltage of a slack bus or of a bus in another island: it gives its specified reactive power,
# as in the same grid with the unit not controlling any voltage.
def unheld_grid(target, controlled):
    """S (slack) - H (load) and, behind a step-up transformer, G with unit U (100 MW, Q 20 MVAr) regulating S; or, for
    target "island", G in an island of its own fed by a second slack S2, U regulating H."""
    grid = remote_grid([])
    g = pymivo.Bus(1, "G", Vnom=20.0)
    grid.add_bus(g)
    if target == "island":
        s2 = pymivo.Bus(1, "S2", Vnom=20.0, is_slack=True)
        grid.add_bus(s2)
        grid.add_line(pymivo.Line(1, "S2G", bus_from=s2, bus_to=g, r=0.01, x=0.1, b=0.0))
        grid.add_load(pymivo.Load(1, g, "load G", P=30.0, Q=10.0))
        regulated = grid.buses[H]
    else:
        grid.add_transformer(pymivo.Transformer2W(1, "T", bus_from=grid.buses[H], bus_to=g, HV=220.0, LV=20.0,
                                                  nominal_power=200.0, r=0.002, x=0.1))
        regulated = grid.buses[0]
    unit = pymivo.Generator(1, g, "U", P=100.0, Q=20.0, vset=1.08, Qmin=-100.0, Qmax=100.0,
                            is_controlled=controlled)
    if controlled:
        unit.set_control_bus_val(regulated)
    grid.add_generator(unit)
    return grid


UNHELD_METHODS = [SolverType.NR, SolverType.LM, SolverType.PowellDogLeg, SolverType.FASTDECOUPLED, SolverType.HELM,
                  SolverType.GAUSS, None]


@pytest.mark.parametrize("method", UNHELD_METHODS, ids=lambda m: m.name if m else "default")
@pytest.mark.parametrize("target", ["slack", "island"])
def test_a_unit_that_cannot_hold_its_regulated_bus_gives_its_reactive_power(target, method):
    options = PowerFlowOptions(tolerance=1e-10)
    if method is not None:
        options = PowerFlowOptions(solver_type=method, retry_with_other_methods=False, tolerance=1e-10, max_iter=100)
    r = pymivo.multi_island_pf(unheld_grid(target, True), options)
    assert r.converged
    twin = pymivo.multi_island_pf(unheld_grid(target, False), PowerFlowOptions(tolerance=1e-10))
    assert_same_voltages(voltages(r), voltages(twin), 0)
    np.testing.assert_allclose(np.asarray(r.gen_q)[0], [20.0], rtol=0, atol=1e-6)
    if target == "slack":
        logger = pymivo.Logger()
        pymivo.compile(unheld_grid(target, True), logger)
        assert [(e.msg, e.device, e.value) for e in logger.entries] == [
            ("Remote voltage control of a slack bus ignored", "U", "S")]
    else:  # the power flow names the unit and the bus, also from a circuit compiled without names
        logger = pymivo.Logger()
        pymivo.multi_island_pf(unheld_grid(target, True), options, logger=logger)
        entries = [(e.msg, e.device, e.value) for e in logger.entries]
        assert entries[0] == ("Remote voltage control of a bus in another island ignored", "U", "H")
        # the two slacks have no unit: the run names them last
        assert [(msg.split(":")[0], device) for msg, device, _ in entries[1:]] == [
            ("No unit in service holds this slack bus", "S"), ("No unit in service holds this slack bus", "S2")]
