"""What a power flow tells the caller's logger: the methods that refuse a grid and why, the controls a result leaves
out, the branches no method can solve; each distinct entry once per run."""
import numpy as np
import pytest

import pymivo
from pymivo import LogSeverity, PowerFlowOptions, SolverType
from test_voltage_control import held_twice_grid, remote_grid, two_units

SHARED = "does not solve a bus regulated by several devices, remote ones among them"
GS_REMOTE = "Gauss-Seidel power flow does not solve remote voltage control (P and PQV buses)"
NOT_APPLIED = " does not apply the branch control: its set point is not held"
NO_IMPEDANCE = "Branch without series impedance: its admittance is infinite, so no power flow method solves its island"


def _entries(logger, severity=None):
    return [(e.msg, e.device, e.device_class) for e in logger.entries if severity in (None, e.severity)]


def _alone(method):
    return PowerFlowOptions(solver_type=method, retry_with_other_methods=False)


def _shared_grid():
    return remote_grid(two_units(((-100.0, 100.0), (-300.0, 300.0))))


def _held_twice_grid():
    """H held by its own unit and by a remote one."""
    return held_twice_grid((-100.0, 100.0), (-100.0, 100.0), uloc_first=True)


def _one_remote_unit():
    return remote_grid([(100.0, -100.0, 100.0, None)])


# A method that cannot solve the grid names the bus it cannot hold, through both entry points; the fallback list
# goes on to a method that solves it.
@pytest.mark.parametrize("grid, method, msg", [
    (_shared_grid, SolverType.FASTDECOUPLED, "Fast-decoupled power flow " + SHARED),
    (_shared_grid, SolverType.HELM, "Holomorphic embedding " + SHARED),
    (_held_twice_grid, SolverType.FASTDECOUPLED, "Fast-decoupled power flow " + SHARED),
    (_held_twice_grid, SolverType.HELM, "Holomorphic embedding " + SHARED),
    (_shared_grid, SolverType.GAUSS, GS_REMOTE),
    (_one_remote_unit, SolverType.GAUSS, GS_REMOTE),
], ids=["fast-decoupled", "helm", "fast-decoupled held twice", "helm held twice", "gauss-seidel shared",
        "gauss-seidel one unit"])
def test_a_refusal_reaches_the_callers_logger(grid, method, msg):
    g = grid()
    expected = [(msg, "H", "Bus")]
    for solve in (lambda lg: pymivo.multi_island_pf(g, _alone(method), logger=lg),
                  lambda lg: pymivo.multi_island_pf_nc(pymivo.compile(g), _alone(method), logger=lg)):
        logger = pymivo.Logger()
        assert not solve(logger).converged
        assert _entries(logger) == expected
    logger = pymivo.Logger()
    assert pymivo.multi_island_pf(g, PowerFlowOptions(solver_type=method), logger=logger).converged
    assert expected[0] in _entries(logger, LogSeverity.Error)


@pytest.mark.parametrize("grid", [_shared_grid, _held_twice_grid], ids=["two remote units", "held twice"])
def test_the_three_phase_flow_names_a_bus_it_cannot_share(grid):
    logger = pymivo.Logger()
    r = pymivo.power_flow_3ph(grid(), logger=logger)
    assert not r.converged
    assert _entries(logger) == [("Three-phase power flow " + SHARED, "H", "Bus")]


# The phase shifter holds 40 MW. The methods that do not apply it say so, naming the branch, the control, what it
# carries and its set point; the default options solve it with the generalized formulation and say nothing.
@pytest.mark.parametrize("method, retry, text", [
    (SolverType.FASTDECOUPLED, False, "Fast decoupled"),
    (SolverType.HELM, False, "Holomorphic Embedding"),
    (SolverType.HELM, True, "Holomorphic Embedding"),
    (SolverType.LACPF, False, "Linear AC"),
    (SolverType.NR, True, None),
])
def test_a_result_without_the_phase_shifters_set_point_says_so(method, retry, text):
    grid = remote_grid([(100.0, -100.0, 100.0, 0.0)], phase_shifter=True)
    logger = pymivo.Logger()
    r = pymivo.multi_island_pf(grid, PowerFlowOptions(solver_type=method, retry_with_other_methods=retry),
                               logger=logger)
    carried = np.asarray(r.Sf)[0][-1].real
    warnings = [e for e in logger.entries if e.severity == LogSeverity.Warning]
    if text is None:
        assert r.converged and abs(carried - 40.0) < 1e-4 and warnings == []
        return
    assert abs(carried - 40.0) > 10.0
    (w,) = warnings
    assert (w.msg, w.device, w.device_class, w.device_property) == (text + NOT_APPLIED, "PST", "Transformer", "Pf")
    assert float(w.expected_value) == 40.0 and w.value == ""


def _phase_shifter_series(nt):
    # S (slack) - line - H (load changing with the step) <- phase shifter holding 40 MW <- X - line - S.
    grid = pymivo.MultiCircuit(nt, "series")
    s, h, x = (pymivo.Bus(nt, "S", Vnom=220.0, is_slack=True), pymivo.Bus(nt, "H", Vnom=220.0),
               pymivo.Bus(nt, "X", Vnom=220.0))
    for bus in (s, h, x):
        grid.add_bus(bus)
    grid.add_line(pymivo.Line(nt, "SH", bus_from=s, bus_to=h, r=0.01, x=0.1, b=0.02))
    grid.add_line(pymivo.Line(nt, "SX", bus_from=s, bus_to=x, r=0.01, x=0.1, b=0.02))
    grid.add_transformer(pymivo.Transformer2W(nt, "PST", bus_from=x, bus_to=h, HV=220.0, LV=220.0,
                                              nominal_power=200.0, r=0.002, x=0.1, Pset=40.0,
                                              tap_phase_control_mode=pymivo.TapPhaseControl.Pf))
    grid.add_generator(pymivo.Generator(nt, s, "slack"))
    load = pymivo.Load(nt, h, "load", P=100.0, Q=30.0)
    load.P.init_dense(np.linspace(100.0, 160.0, nt))
    grid.add_load(load)
    return grid


# Every step of a time series gives the same warning: the caller reads it once.
def test_a_time_series_logs_an_entry_once():
    nt = 4
    logger = pymivo.Logger()
    r = pymivo.multi_island_pf(_phase_shifter_series(nt), _alone(SolverType.HELM), n_threads=2, logger=logger)
    assert r.converged_values.tolist() == [1] * nt
    assert _entries(logger) == [("Holomorphic Embedding" + NOT_APPLIED, "PST", "Transformer")]


def _upfc_grid():
    grid = pymivo.MultiCircuit(1, "upfc")
    s, a, b = (pymivo.Bus(1, "S", Vnom=20.0, is_slack=True), pymivo.Bus(1, "A", Vnom=20.0),
               pymivo.Bus(1, "B", Vnom=20.0))
    for bus in (s, a, b):
        grid.add_bus(bus)
    grid.add_line(pymivo.Line(1, "SA", bus_from=s, bus_to=a, r=0.01, x=0.1))
    grid.add_line(pymivo.Line(1, "SB", bus_from=s, bus_to=b, r=0.01, x=0.1))
    grid.add_upfc(pymivo.Upfc(1, a, b, "U", rs=0.001, xs=0.05, Pset=20.0))
    grid.add_generator(pymivo.Generator(1, s, "slack"))
    grid.add_load(pymivo.Load(1, b, "L", P=50.0, Q=10.0))
    return grid


# A UPFC compiles as a branch without impedance, which no method solves: said once, naming it, whatever the method.
@pytest.mark.parametrize("method", [SolverType.NR, SolverType.HELM, SolverType.DC])
def test_a_upfc_that_no_method_solves_is_named(method):
    grid = _upfc_grid()
    logger = pymivo.Logger()
    assert not pymivo.multi_island_pf(grid, PowerFlowOptions(solver_type=method), logger=logger).converged
    assert _entries(logger).count((NO_IMPEDANCE, "U", "UPFC")) == 1
    logger = pymivo.Logger()
    assert not pymivo.multi_island_pf_nc(pymivo.compile(grid), PowerFlowOptions(solver_type=method),
                                         logger=logger).converged
    assert _entries(logger).count((NO_IMPEDANCE, "U", "Branch")) == 1


# A unit holding the slack bus from afar: whatever the flow makes of it, the caller reads why.
def test_a_unit_regulating_the_slack_bus_is_reported():
    grid = _one_remote_unit()
    grid.generators[-1].set_control_bus_val(grid.buses[0])
    logger = pymivo.Logger()
    r = pymivo.multi_island_pf(grid, _alone(SolverType.NR), logger=logger)
    assert _entries(logger, LogSeverity.Warning if r.converged else LogSeverity.Error)
