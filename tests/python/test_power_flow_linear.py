"""The linear power flows (DC, linear AC and the AC/DC linear flow): the bus powers are the flows' own, the units
serve them as PYPOWER's DC power flow has it, voltage-dependent loads draw their 1 p.u. power, and every bus but the
slack keeps its active balance whatever device holds its voltage."""
import numpy as np
import pytest

import pymivo
from pymivo import PowerFlowOptions, SolverType

pytestmark = [pytest.mark.filterwarnings("ignore::RuntimeWarning:pypower"),
              pytest.mark.filterwarnings("ignore:the matrix subclass:PendingDeprecationWarning")]


def _solve(grid, method, **options):
    return pymivo.multi_island_pf(grid, PowerFlowOptions(solver_type=method, retry_with_other_methods=False,
                                                         **options))


# ---------------------------------------------------------------- against PYPOWER's DC power flow

def _dc_flows_per_bus(result):
    """The active power leaving each bus over its branches in service (MW), from PYPOWER's branch flows."""
    position = {int(b): k for k, b in enumerate(result["bus"][:, 0])}
    P = np.zeros(len(position))
    for row in result["branch"][result["branch"][:, 10] > 0]:
        P[position[int(row[0])]] += row[13]
        P[position[int(row[1])]] += row[15]
    return P


# case145: its slack bus holds a -999 MW shunt conductance at 1.052 p.u.; case89pegase has phase shifters; case300
# shunt conductances.
@pytest.mark.parametrize("name", ["case14", "case57", "case118", "case300", "case145", "case89pegase"])
def test_dc_flow_matches_pypower(name):
    from matpower_case_files import case_path, script_ppc
    from pypower.api import ppoption, rundcpf

    ppc = script_ppc(case_path(name))
    reference, ok = rundcpf(ppc, ppoption(VERBOSE=0, OUT_ALL=0))
    assert ok
    results = _solve(pymivo.read_file(case_path(name)), SolverType.DC)
    assert results.converged
    # The angles from the case's own reference angle (case118's bus 69 at 30 degrees), as PYPOWER keeps it.
    np.testing.assert_allclose(np.angle(results.voltage[0]), np.deg2rad(reference["bus"][:, 8]), rtol=0, atol=1e-8)
    # The error is the residual of the DC balance solved, not the AC mismatch that the DC angles leave (0.6 p.u. on
    # case14).
    assert results.error_values[0] < 1e-9
    assert [report.error for report in results.reports[0]] == [[results.error_values[0]]]
    gen = reference["gen"]
    on = gen[:, 7] > 0
    np.testing.assert_allclose(results.gen_p[0], np.where(on, gen[:, 1], 0.0), rtol=0, atol=1e-4)
    # The DC flow has no reactive power: the units give what they are set to.
    np.testing.assert_allclose(results.gen_q[0], np.where(on, gen[:, 2], 0.0), rtol=0, atol=1e-4)
    np.testing.assert_allclose(results.S[0].real, _dc_flows_per_bus(reference), rtol=0, atol=1e-4)


# ---------------------------------------------------------------- current and impedance loads

@pytest.mark.parametrize("method", [SolverType.DC, SolverType.LACPF])
@pytest.mark.parametrize("kind", ["G", "Ir"])
def test_current_and_impedance_loads_draw_their_power_at_1pu(method, kind):
    # case14 with 30 MW more at bus 9 as a constant-impedance or constant-current load: the linear flows see the
    # 30 MW constant-power load, not the grid without it.
    from matpower_case_files import case_path

    def voltages(extra):
        grid = pymivo.read_file(case_path("case14"))
        if extra:
            grid.add_load(pymivo.Load(1, grid.buses[8], "extra", **{extra: 30.0}))
        return np.asarray(_solve(grid, method).voltage)[0]

    V = voltages(kind)
    np.testing.assert_allclose(V, voltages("P"), rtol=0, atol=1e-9)
    assert np.abs(V - voltages(None)).max() > 1e-3


# ---------------------------------------------------------------- whoever holds the voltage

VSET = 1.05


def _grid(units, phase_shifter):
    """S (slack unit US) - line - H (150 + j60 MW) - transformer 220/20 kV - G. units: (bus, P, holding) with holding
    "remote" (regulating H from its bus), "local" (its own bus) or "fixed" (not regulating). With phase_shifter a
    bus X (20 MW) hangs on S and feeds H through a phase shifter holding 40 MW: the AC/DC path."""
    grid = pymivo.MultiCircuit(1, "linear")
    s = pymivo.Bus(1, "S", Vnom=220.0, is_slack=True)
    h = pymivo.Bus(1, "H", Vnom=220.0)
    g = pymivo.Bus(1, "G", Vnom=20.0)
    for b in (s, h, g):
        grid.add_bus(b)
    grid.add_generator(pymivo.Generator(1, s, "US", P=0.0, vset=1.0))
    grid.add_line(pymivo.Line(1, "SH", bus_from=s, bus_to=h, r=0.01, x=0.1, b=0.02))
    grid.add_load(pymivo.Load(1, h, "load", P=150.0, Q=60.0))
    grid.add_transformer(pymivo.Transformer2W(1, "T", bus_from=h, bus_to=g, HV=220.0, LV=20.0, nominal_power=200.0,
                                              r=0.002, x=0.1))
    for k, (at, P, holding) in enumerate(units):
        bus = {"H": h, "G": g}[at]
        unit = pymivo.Generator(1, bus, f"U{k}", P=P, vset=VSET, Qmin=-100.0, Qmax=100.0,
                                is_controlled=holding != "fixed")
        if holding == "remote":
            unit.set_control_bus_val(h)
        grid.add_generator(unit)
    if phase_shifter:
        x = pymivo.Bus(1, "X", Vnom=220.0)
        grid.add_bus(x)
        grid.add_line(pymivo.Line(1, "SX", bus_from=s, bus_to=x, r=0.01, x=0.1, b=0.02))
        grid.add_load(pymivo.Load(1, x, "load X", P=20.0))
        grid.add_transformer(pymivo.Transformer2W(1, "PST", bus_from=x, bus_to=h, HV=220.0, LV=220.0,
                                                  nominal_power=200.0, r=0.002, x=0.1, Pset=40.0,
                                                  tap_phase_control_mode=pymivo.TapPhaseControl.Pf))
    return grid


# Each group: the same units held in different ways and orders (the second group with a unit at H as well).
HOLDERS = {
    "one unit": [[("G", 100.0, "remote")], [("G", 100.0, "local")], [("G", 100.0, "fixed")]],
    "two units": [[("H", 30.0, "local"), ("G", 100.0, "remote")], [("G", 100.0, "remote"), ("H", 30.0, "local")],
                  [("H", 30.0, "fixed"), ("G", 100.0, "fixed")]],
}


@pytest.mark.parametrize("phase_shifter", [False, True], ids=["basic", "acdc"])
@pytest.mark.parametrize("group", list(HOLDERS))
def test_the_dc_flow_does_not_depend_on_who_holds_a_voltage(group, phase_shifter):
    first = None
    for units in HOLDERS[group]:
        r = _solve(_grid(units, phase_shifter), SolverType.DC)
        assert r.converged
        V, Sf, S, gen_p = (np.asarray(a)[0] for a in (r.voltage, r.Sf, r.S, r.gen_p))
        # Lossless: the slack unit serves the loads the other units leave; what leaves S is what its lines carry.
        unit_p = sum(P for _, P, _ in units)
        served = 150.0 + (20.0 if phase_shifter else 0.0) - unit_p
        assert gen_p[0] == pytest.approx(served, abs=1e-9)
        n_lines = 2 if phase_shifter else 1
        assert S[0].real == pytest.approx(Sf[:n_lines].real.sum(), abs=1e-9)
        assert S[0].real == pytest.approx(served, abs=1e-9)
        assert abs(Sf[n_lines].real) == pytest.approx(100.0, abs=1e-9)  # the transformer to G
        if not phase_shifter:
            assert Sf[0].real == pytest.approx(served, abs=1e-9)
        # The units are listed in the order of the variant: compare them by name.
        by_name = dict(zip((u.name for u in _grid(units, phase_shifter).generators), gen_p))
        current = (np.angle(V), Sf.real, S.real, by_name)
        if first is None:
            first = current
            continue
        for a, b in zip(current[:3], first[:3]):
            np.testing.assert_allclose(a, b, rtol=0, atol=1e-9)
        assert by_name["US"] == pytest.approx(first[3]["US"], abs=1e-9)


def test_the_linear_ac_flow_balances_a_bus_held_from_afar():
    # H held by the unit at G: the linear AC flow carries the power (within the linearisation, a few MW of
    # Newton-Raphson's answer) instead of leaving every angle at 0.
    grid = _grid([("G", 100.0, "remote")], False)
    linear = _solve(grid, SolverType.LACPF)
    exact = _solve(grid, SolverType.NR, tolerance=1e-10)
    assert exact.converged
    Sf, Sf_exact = np.asarray(linear.Sf)[0].real, np.asarray(exact.Sf)[0].real
    np.testing.assert_allclose(Sf, Sf_exact, rtol=0, atol=5.0)
    assert abs(np.asarray(linear.voltage)[0][1]) == pytest.approx(VSET, abs=1e-12)
