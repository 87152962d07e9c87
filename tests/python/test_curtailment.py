"""Curtailment from Python: the settings record, the results classes, the two
study functions and the reusable computer, with snapshots worked out by hand
from the grid's PTDF (lossless lines, every bus voltage-controlled at 1 p.u.,
so the active branch flows are sin(angle difference)/x, solved independently
with scipy)."""

import gc
import math

import numpy as np
import pytest
from scipy.optimize import fsolve

import pymivo
from pymivo import (
    Bus,
    Contingency,
    ContingencyGroup,
    ContingencyOperationTypes,
    Country,
    CurtailmentLinearComputer,
    CurtailmentOptions,
    CurtailmentResults,
    CurtailmentTimeSeriesResults,
    DeviceType,
    Generator,
    Line,
    Load,
    Logger,
    MultiCircuit,
    Substation,
    single_snapshot_curtailment,
    timeseries_curtailment,
)

SBASE = 100.0
NON_CURTAILED = ["Nuclear", "Other", "International Exchange", "Hydro", "Pumping"]
RENEWABLE = ["Solar", "Solar Thermal", "Wind", "Aggregator generator (renewable)"]
SNAPSHOT_DOC = (
    "\nRun the Pmin-aware single-snapshot curtailment algorithm with the same argument layout\n"
    "used by the Q-project Python reference.\n\n"
    "`distributed_slack=True` is currently not supported by the translated MIVO implementation.\n"
    "`t_idx=None` is only supported for true single-snapshot grids; on imported multi-timestep\n"
    "models MIVO cannot reconstruct Quenlo's separate base snapshot state.\n"
)
T_IDX_NONE = (
    "single_snapshot_curtailment_pmin_implementation does not support t_idx=None on multi-timestep grids in MIVO. "
    "The Quenlo base snapshot is stored separately from the time-series profiles, but MIVO collapses that state "
    "during import. Use an explicit t_idx or a true single-snapshot grid."
)


# ---------------------------------------------------------------- grids

class Grid:
    """n buses in one Spanish substation, bus 0 the slack with a nuclear unit."""

    def __init__(self, n, nt=1):
        self.nt = nt
        self.grid = MultiCircuit(nt=nt)
        sub = Substation(nt, name="S")
        sub.country = Country(name="España")
        self.buses = []
        for i in range(n):
            b = Bus(nt, name=f"B{i}")
            b.substation = sub
            self.grid.add_bus(b)
            self.buses.append(b)
        self.buses[0].is_slack.fill(True)
        self.lines = []
        self.x = []
        self.generator(0, 0.0, "Nuclear", name="Slack")

    def line(self, f, t, x, rate=9999.0):
        ln = Line(self.nt, name=f"L{len(self.lines)}", bus_from=self.buses[f], bus_to=self.buses[t], x=x, rate=rate)
        self.grid.add_line(ln)
        self.lines.append(ln)
        self.x.append((f, t, x))
        return ln

    def generator(self, b, p, tech, pmin=0.0, pmax=9999.0, name=None):
        g = Generator(self.nt, bus=self.buses[b], name=name or f"G{len(self.grid.generators)}", P=p, Pmin=pmin,
                      Pmax=pmax, tpe=tech)
        self.grid.add_generator(g)
        return g

    def load(self, b, p):
        ld = Load(self.nt, bus=self.buses[b], name=f"Ld{len(self.grid.loads)}", P=p)
        self.grid.add_load(ld)
        return ld

    def group(self, name, *changes):
        grp = ContingencyGroup(name=name)
        self.grid.add_contingency_group(grp)
        for device, tpe, prop, value in changes:
            self.grid.add_contingency(Contingency(device_idtag=device.idtag, group=grp, tpe=tpe, prop=prop,
                                                  value=value))
        return grp

    # independent references
    def ptdf(self, active=None):
        """Branch-by-bus PTDF of the active lines (slack 0), from the reactances."""
        n = len(self.buses)
        active = active if active is not None else [True] * len(self.x)
        B = np.zeros((n, n))
        Bf = np.zeros((len(self.x), n))
        for k, (f, t, x) in enumerate(self.x):
            if not active[k]:
                continue
            B[f, f] += 1 / x
            B[t, t] += 1 / x
            B[f, t] -= 1 / x
            B[t, f] -= 1 / x
            Bf[k, f] = 1 / x
            Bf[k, t] = -1 / x
        theta = np.zeros((n, n))
        theta[1:, 1:] = np.linalg.inv(B[1:, 1:])
        return Bf @ theta

    def ac_flows(self, injections_mw):
        """Exact lossless flows with |V| = 1 everywhere: P_ft = sin(th_f - th_t) / x."""
        n = len(self.buses)
        p = np.asarray(injections_mw, dtype=float) / SBASE

        def mismatch(th_rest):
            th = np.concatenate([[0.0], th_rest])
            calc = np.zeros(n)
            for f, t, x in self.x:
                flow = math.sin(th[f] - th[t]) / x
                calc[f] += flow
                calc[t] -= flow
            return calc[1:] - p[1:]

        th = np.concatenate([[0.0], fsolve(mismatch, np.zeros(n - 1), xtol=1e-14)])
        return np.array([math.sin(th[f] - th[t]) / x * SBASE for f, t, x in self.x])


def congestion_lines(out, iteration=0):
    """The congestion lines printed under "Iteration <iteration>."."""
    lines = out.splitlines()
    start = lines.index(next(s for s in lines if s.startswith(f"Iteration {iteration}.")))
    count = int(lines[start].split()[2])
    return [s.split() for s in lines[start + 1:start + 1 + count]]


# ---------------------------------------------------------------- CurtailmentOptions

def test_options_defaults_and_order():
    o = CurtailmentOptions()
    assert (o.ptdf_threshold, o.max_iter, o.bag_buses, o.bag_pct) == (0.05, 50, True, 0.2)
    assert o.non_curtailed_techs == NON_CURTAILED and o.renewable_techs == RENEWABLE
    assert o.solar_thermal_techs == ["Solar Thermal"] and o.last_resort_techs == []
    assert o.assisting_techs == ["Natural Gas", "Nuclear"] and o.country_name == "España"
    assert (o.assisting_generator_min_pmax, o.limit_subir, o.base_first, o.rank_by) == (100.0, True, False, "absolute")
    assert (o.balance_dispatch, o.within_band, o.revert_blocked, o.use_srap) == (True, "proportional", False, True)
    assert (o.security_margin, o.verbose, o.srap_top_n, o.line_contingency_factor) == (1.0, 1, 50, 1.15)
    assert (o.linear_factor_ptdf_threshold, o.linear_factor_lodf_threshold) == (0.001, 0.001)
    assert not isinstance(o, pymivo.OptionsTemplate)
    o = CurtailmentOptions(0.1, 3, False, 0.5, [], ["W"], [], ["X"], ["G"], "Francia", 50.0, False, True, "relative",
                           False, "reduce_first", True, False, 1.1, 0, 0.01, 0.02, 7, None)
    assert (o.max_iter, o.country_name, o.rank_by, o.srap_top_n, o.line_contingency_factor) == (3, "Francia",
                                                                                                "relative", 7, None)


def test_options_checks_and_setters():
    with pytest.raises(ValueError, match="^srap_top_n must be positive$"):
        CurtailmentOptions(srap_top_n=0, line_contingency_factor=-1.0)
    for bad in (math.inf, -math.inf, math.nan, 0.0, -2.0):
        with pytest.raises(ValueError, match="^line_contingency_factor must be finite and positive$"):
            CurtailmentOptions(line_contingency_factor=bad)
    o = CurtailmentOptions(line_contingency_factor=None)
    assert o.line_contingency_factor is None
    o.line_contingency_factor = 2.0
    for bad in (math.inf, math.nan, 0.0, -2.0):
        with pytest.raises(ValueError, match="line_contingency_factor must be finite and positive"):
            o.line_contingency_factor = bad
        assert o.line_contingency_factor == 2.0
    o.line_contingency_factor = 1e-9
    o.line_contingency_factor = None
    assert o.line_contingency_factor is None
    for bad in (-5, 0):
        with pytest.raises(ValueError, match="srap_top_n must be positive"):
            o.srap_top_n = bad
    o.srap_top_n = 1
    assert o.srap_top_n == 1
    with pytest.raises(TypeError):
        o.max_iter = -1
    o.max_iter = 0
    with pytest.raises(TypeError):
        o.verbose = 2147483648
    o.verbose = 2147483647
    with pytest.raises(TypeError):
        o.verbose = 1.5
    taken = o.renewable_techs
    taken.append("Hydro")
    assert "Hydro" not in o.renewable_techs
    o.renewable_techs = taken
    assert o.renewable_techs[-1] == "Hydro"
    o.assisting_techs = ("A", "B")
    assert o.assisting_techs == ["A", "B"]
    with pytest.raises(TypeError):
        o.assisting_techs = "Nuclear"
    with pytest.raises(TypeError):
        o.assisting_techs = ["a", 1]
    assert o.assisting_techs == ["A", "B"]
    o.rank_by = "anything"
    assert o.rank_by == "anything"
    o.security_margin = 2
    assert o.security_margin == 2.0 and isinstance(o.security_margin, float)


# ---------------------------------------------------------------- results classes

def two_bus(load=150.0, rate=100.0, pmin=0.0, x=0.01, nt=1):
    """Bus 1 draws `load` over a line rated `rate`; a gas unit at bus 1 is offline."""
    g = Grid(2, nt)
    g.line(0, 1, x, rate)
    g.generator(1, 0.0, "Natural Gas", pmin=pmin, pmax=300.0, name="Gas")
    ld = g.load(1, load)
    return g, ld


def test_results_classes_are_read_only_without_constructor(capfd):
    for cls in (CurtailmentResults, CurtailmentTimeSeriesResults):
        with pytest.raises(TypeError, match=f"^pymivo.{cls.__name__}: No constructor defined!$"):
            cls()
    g, _ = two_bus()
    r = single_snapshot_curtailment(g.grid, verbose=0)
    with pytest.raises(AttributeError):
        r.solved = True
    a = r.redispatched_p
    a[:] = -1.0
    assert r.redispatched_p is not a and r.redispatched_p[1] != -1.0
    codes = r.generator_codes
    codes.append("x")
    assert len(r.generator_codes) == 2
    assert r.generator_p_profiles.shape == (2, 0)
    assert (r.time_index, r.time_value) == (0, 0.0)
    ts = timeseries_curtailment(g.grid, verbose=0, time_indices=[])
    assert ts.initial_dispatched_p.shape == (1, 2) and ts.solved_values.dtype == np.int32
    assert ts.iterations_performed.dtype == np.uint64 and ts.time_array.dtype == np.float64
    with pytest.raises(AttributeError):
        ts.solved_values = None
    capfd.readouterr()


# ---------------------------------------------------------------- the functions' arguments

def test_function_arguments_and_messages(capfd):
    assert ") -> pymivo.CurtailmentResults\n\n" + SNAPSHOT_DOC in single_snapshot_curtailment.__doc__
    assert "Run the Pmin-aware curtailment for multiple explicit time indices." in timeseries_curtailment.__doc__
    g, _ = two_bus(load=50.0)
    with pytest.raises(ValueError, match="^single_snapshot_curtailment_pmin_implementation only supports "
                                         "distributed_slack=false$"):
        single_snapshot_curtailment(g.grid, distributed_slack=True)
    multi, _ = two_bus(load=50.0, nt=3)
    with pytest.raises(ValueError) as err:
        single_snapshot_curtailment(multi.grid, distributed_slack=True)  # checked before t_idx
    assert "distributed_slack" in str(err.value)
    with pytest.raises(ValueError) as err:
        single_snapshot_curtailment(multi.grid)
    assert str(err.value) == T_IDX_NONE
    with pytest.raises(IndexError):
        single_snapshot_curtailment(multi.grid, t_idx=3)
    with pytest.raises(TypeError):
        single_snapshot_curtailment(g.grid, t_idx=-1)
    with pytest.raises(TypeError):
        single_snapshot_curtailment(g.grid, max_iter=1.5)
    with pytest.raises(TypeError):
        single_snapshot_curtailment(g.grid, renewable_techs="Wind")
    with pytest.raises(TypeError):
        single_snapshot_curtailment(None)
    with pytest.raises(ValueError, match="srap_top_n must be positive"):
        single_snapshot_curtailment(g.grid, srap_top_n=0)
    with pytest.raises(ValueError, match="^timeseries_curtailment_pmin_implementation only supports "
                                         "distributed_slack=false$"):
        timeseries_curtailment(g.grid, distributed_slack=True)
    empty = timeseries_curtailment(g.grid, distributed_slack=True, time_indices=[])  # nothing checked
    assert not empty.displacements.any() and capfd.readouterr().out == ""

    # An unloaded snapshot without contingencies finishes at once.
    r = single_snapshot_curtailment(g.grid)
    assert (r.solved, r.iterations_performed) == (True, 1) and not r.displacements.any()
    assert capfd.readouterr().out == ("Iteration 0. 0 congestions remaining.\nNo more congestions to be resolved!\n"
                                      "Total of 0 MW down and 0 MW up\n")
    r = single_snapshot_curtailment(g.grid, max_iter=0)
    assert (r.solved, r.iterations_performed) == (False, 0)
    capfd.readouterr()


def test_subir_and_the_callers_logger(capfd):
    g, _ = two_bus(load=50.0)
    g.generator(1, 10.0, "Coal", name="Coal")
    logger = Logger()
    logger.add_info("mine")
    before = [(e.msg, e.device) for e in logger.entries]
    r = single_snapshot_curtailment(g.grid, subir=[1.0, 2.0], logger_=logger, verbose=0)  # wrong length: ignored
    assert r.initial_dispatched_p.tolist() == [0.0, 0.0, 10.0]
    assert [(e.msg, e.device) for e in logger.entries] == before
    r = single_snapshot_curtailment(g.grid, subir=[0.0, 5.0, -2.5], logger_=logger, verbose=0)
    assert r.initial_dispatched_p.tolist() == [0.0, 5.0, 7.5]
    assert r.redispatched_p.tolist() == [0.0, 5.0, 7.5] and r.solved
    r = single_snapshot_curtailment(g.grid, subir=np.array([0.0, 5.0, -2.5]), verbose=0)
    assert r.initial_dispatched_p.tolist() == [0.0, 5.0, 7.5]
    assert [(e.msg, e.device) for e in logger.entries] == before
    capfd.readouterr()


# ---------------------------------------------------------------- hand-worked snapshots

def test_base_case_overload_without_groups_is_relieved_by_an_assisting_unit(capfd):
    g, _ = two_bus(load=150.0, rate=100.0)
    sens = g.ptdf()[0, 1]  # -1: an injection at bus 1 eases the line
    overload = 150.0 - 100.0 * 0.9
    r = single_snapshot_curtailment(g.grid, limit_subir=False, security_margin=0.9)
    out = capfd.readouterr().out
    assert (r.solved, r.iterations_performed) == (True, 2)
    assert r.displacements == pytest.approx([0.0, overload / abs(sens)], abs=1e-6)
    assert congestion_lines(out, 0) == [["L0", "Base", "0", "0", f"{overload:g}"]]
    assert "Iteration 1. 0 congestions remaining." in out


def triangle(coal_pmin=100.0, rate=100.0):
    """Triangle 0-1, 1-2, 0-2; coal 150 MW at bus 1, an offline gas unit and 200 MW of load at bus 2. Line L1
    (1 -> 2) is congested; bus 1 worsens it, bus 2 eases it."""
    g = Grid(3)
    g.line(0, 1, 0.01)
    g.line(1, 2, 0.01, rate)
    g.line(0, 2, 0.01)
    g.generator(1, 150.0, "Coal", pmin=coal_pmin, pmax=300.0, name="Coal")
    g.generator(2, 0.0, "Natural Gas", pmax=400.0, name="Gas")
    g.load(2, 200.0)
    return g


@pytest.mark.parametrize("bag_buses,within_band", [(False, "proportional"), (True, "alleviate_first"),
                                                    (True, "reduce_first"), (True, "proportional")])
def test_three_bus_lowering_and_raising(capfd, bag_buses, within_band):
    g = triangle()
    s = g.ptdf()[1]  # row of L1: 0, 1/3, -1/3
    flow = g.ac_flows([-150.0, 150.0, -200.0])[1]
    rem = flow - 0.9 * 100.0
    coal_relief = s[1] * (150.0 - 100.0)  # full lowering to pmin
    if not bag_buses or within_band == "reduce_first":
        coal, gas = -(150.0 - 100.0), (rem - coal_relief) / -s[2]
    elif within_band == "alleviate_first":
        coal, gas = 0.0, rem / -s[2]  # raise capacity 400/3 covers everything
    else:
        # proportional: A = s1 * 150 MW online, D = what lowering could give of it, T = capacity + D.
        cap, a = -s[2] * 400.0, s[1] * 150.0
        d = min(a, coal_relief)
        m = d / (cap + d) * rem
        coal, gas = -m / s[1], (rem - m) / -s[2]
    r = single_snapshot_curtailment(g.grid, bag_buses=bag_buses, within_band=within_band, limit_subir=False,
                                    security_margin=0.9)
    out = capfd.readouterr().out
    assert (r.solved, r.iterations_performed) == (True, 2)
    assert r.displacements == pytest.approx([0.0, coal, gas], abs=1e-5)
    (line,) = congestion_lines(out, 0)
    assert line[:4] == ["L1", "Base", "1", "0"] and float(line[4]) == pytest.approx(rem, abs=1e-4)


def test_invalid_texts_fail_only_when_used(capfd):
    g = triangle()
    with pytest.raises(ValueError, match="^rank_by must be 'absolute' or 'relative'$"):
        single_snapshot_curtailment(g.grid, rank_by="size", verbose=0)
    with pytest.raises(ValueError, match="^within_band must be 'proportional', 'reduce_first' or "
                                         "'alleviate_first'$"):
        single_snapshot_curtailment(g.grid, bag_buses=True, within_band="x", verbose=0)
    single_snapshot_curtailment(g.grid, within_band="x", verbose=0, security_margin=0.9, limit_subir=False)
    capfd.readouterr()


def parallel_lines(coal=200.0):
    """A coal unit at bus 1 feeds the slack bus over two equal lines rated 150 MW; group "N-1" trips L1."""
    g = Grid(2)
    g.line(1, 0, 0.01, 150.0)
    l1 = g.line(1, 0, 0.01, 150.0)
    g.generator(1, coal, "Coal", name="Coal")
    g.load(0, coal)
    g.group("N-1", (l1, DeviceType.LineDevice, ContingencyOperationTypes.Active, 0.0))
    return g


@pytest.mark.parametrize("factor", [1.15, None])
def test_contingency_congestion_of_an_n_minus_1_outage(capfd, factor):
    g = parallel_lines()
    base = g.ptdf()
    after = g.ptdf(active=[True, False])
    assert base[0, 1] == pytest.approx(0.5) and after[0, 1] == pytest.approx(1.0)
    post = 200.0 * after[0, 1]  # L0 carries the whole output after the outage
    rating = 150.0 * (factor if factor is not None else 1.0)
    overload = post - 0.95 * rating
    r = single_snapshot_curtailment(g.grid, use_srap=False, security_margin=0.95, line_contingency_factor=factor)
    out = capfd.readouterr().out
    lines = congestion_lines(out, 0)
    assert [ln[:4] for ln in lines] == [["L0", "N-1", "0", "0"]]
    assert float(lines[0][4]) == pytest.approx(overload, abs=1e-5)
    assert (r.solved, r.iterations_performed) == (True, 2)
    assert r.displacements == pytest.approx([0.0, -overload / after[0, 1]], abs=1e-5)


def test_srap_covers_the_same_contingency_overload(capfd):
    # Loading 200/150 lies between the contingency rating (1.15) and the SRAP rating (1.4); tripping up to 200 MW
    # at bus 1 (sensitivity 1 after the outage) relieves the 27.5 MW needed.
    g = parallel_lines()
    r = single_snapshot_curtailment(g.grid, use_srap=True)
    out = capfd.readouterr().out
    assert out.startswith("Iteration 0. 0 congestions remaining.\nNo more congestions to be resolved!\n")
    assert (r.solved, r.iterations_performed) == (True, 1) and not r.displacements.any()


def test_diverged_base_power_flow_is_not_solved(capfd):
    g, _ = two_bus(load=500.0, rate=100.0, x=1.0)  # beyond the line's 100 MW transfer limit
    r = single_snapshot_curtailment(g.grid, limit_subir=False)
    out = capfd.readouterr().out
    assert "Base-case power flow did not converge.\n" in out
    assert (r.solved, r.iterations_performed) == (False, 1) and not r.displacements.any()


def test_balance_check(capfd):
    g, ld = two_bus(load=100.0, rate=200.0)
    g.grid.generators[0].P.fill(105.0)
    r = single_snapshot_curtailment(g.grid, balance_dispatch=True, verbose=1)
    assert r.solved
    assert capfd.readouterr().out.startswith("Initial imbalance 5 MW corrected\n")
    g.grid.generators[0].P.fill(111.0)
    single_snapshot_curtailment(g.grid, balance_dispatch=True, verbose=1)
    out = capfd.readouterr().out
    assert out.startswith("Balance refused: imbalance 11 MW exceeds 10% of load (100 MW).\n")
    assert "BALANCE_REFUSED count=1\n" in out
    for quiet in (lambda: single_snapshot_curtailment(g.grid, balance_dispatch=True, verbose=0),
                  lambda: CurtailmentLinearComputer(g.grid, verbose=0).solve_at(0),
                  lambda: timeseries_curtailment(g.grid, verbose=0)):
        quiet()
        assert "BALANCE_REFUSED" not in capfd.readouterr().out  # verbose 0 prints no count


# ---------------------------------------------------------------- time series and the computer

def ten_steps():
    g, ld = two_bus(load=150.0, rate=100.0, nt=10)
    ld.P.init_dense(np.array([80.0, 150.0, 160.0, 90.0, 170.0, 140.0, 95.0, 130.0, 120.0, 110.0]))
    return g


def test_time_series_rows(capfd):
    g = ten_steps()
    ts = timeseries_curtailment(g.grid, time_indices=[2, 5], verbose=0, limit_subir=False, security_margin=0.9)
    assert ts.displacements.shape == (10, 2) and ts.time_array.tolist() == g.grid.time_array.tolist()
    assert ts.solved_values.tolist() == [0, 0, 1, 0, 0, 1, 0, 0, 0, 0]
    assert ts.iterations_performed.tolist() == [0, 0, 2, 0, 0, 2, 0, 0, 0, 0]
    assert ts.displacements[:, 1].tolist() == pytest.approx([0, 0, 70.0, 0, 0, 50.0, 0, 0, 0, 0], abs=1e-6)
    one = timeseries_curtailment(g.grid, n_threads=1, verbose=0, limit_subir=False, security_margin=0.9)
    four = timeseries_curtailment(g.grid, n_threads=4, verbose=0, limit_subir=False, security_margin=0.9)
    for name in ("initial_dispatched_p", "redispatched_p", "displacements", "solved_values", "iterations_performed"):
        assert np.array_equal(getattr(one, name), getattr(four, name)), name
    assert one.solved_values.all()
    capfd.readouterr()


def test_time_series_refusals_before_any_work(capfd):
    g = ten_steps()
    with pytest.raises(ValueError, match="^time index 3 is selected more than once$"):
        timeseries_curtailment(g.grid, time_indices=[3, 1, 3], verbose=0)
    with pytest.raises(IndexError):
        timeseries_curtailment(g.grid, time_indices=[1, 10], verbose=0)
    assert capfd.readouterr().out == ""  # no progress bar: nothing ran
    with pytest.raises(ValueError, match="^rank_by must be 'absolute' or 'relative'$"):
        timeseries_curtailment(g.grid, rank_by="size", n_threads=4, verbose=0)
    capfd.readouterr()


def test_linear_computer(capfd):
    g = ten_steps()
    with pytest.raises(ValueError, match="^CurtailmentLinearComputer only supports distributed_slack=false$"):
        CurtailmentLinearComputer(g.grid, distributed_slack=True)
    with pytest.raises(ValueError, match="srap_top_n must be positive"):
        CurtailmentLinearComputer(g.grid, srap_top_n=0)
    with pytest.raises(TypeError):
        CurtailmentLinearComputer(g.grid, time_indices=[-1])
    c = CurtailmentLinearComputer(g.grid, time_indices=[5, 7], line_contingency_factor=None, verbose=0,
                                  limit_subir=False, security_margin=0.9)
    grid = g.grid
    del g, grid
    gc.collect()
    a = c.solve_at(4)
    b = c.solve_at(4, None)
    assert a.solved and a.displacements.tolist() == b.displacements.tolist()
    assert a.displacements[1] == pytest.approx(170.0 - 90.0, abs=1e-6)
    assert c.solve_at(4, [0.0, 5.0]).initial_dispatched_p.tolist() == [0.0, 5.0]
    with pytest.raises(IndexError):
        c.solve_at(10)
    capfd.readouterr()


def _rewire(g):
    # Same counts, other ends: the line now runs the other way.
    old = g.grid.lines[0]
    g.grid.delete_line(old)
    g.grid.add_line(Line(g.nt, name="back", bus_from=g.buses[1], bus_to=g.buses[0], x=0.01, rate=100.0))


def _outage_group(g):
    g.group("N-1", (g.lines[0], DeviceType.LineDevice, ContingencyOperationTypes.Active, 0.0))


GRID_CHANGES = {  # every change at time index 0 of something the linear factors depend on
    "line added": lambda g: g.line(0, 1, 0.02),
    "bus added": lambda g: g.grid.add_bus(Bus(g.nt, "extra")),
    "line rewired": _rewire,
    "reactance": lambda g: setattr(g.lines[0], "X", 0.02),
    "line out of service": lambda g: g.lines[0].active.set(0, False),
    "tap module": lambda g: g.grid.transformers[0].tap_module.fill(1.05),
    "tap angle": lambda g: g.grid.transformers[0].tap_phase.fill(0.1),
    "contingency added": _outage_group,
    "slack bus moved": lambda g: (g.buses[0].is_slack.fill(False), g.buses[1].is_slack.fill(True)),
}


@pytest.mark.parametrize("change", GRID_CHANGES.values(), ids=GRID_CHANGES.keys())
def test_linear_computer_refuses_a_grid_changed_since_it_was_built(capfd, change):
    g = ten_steps()
    g.grid.add_transformer(pymivo.Transformer2W(g.nt, "T", bus_from=g.buses[0], bus_to=g.buses[1], x=0.02))
    c = CurtailmentLinearComputer(g.grid, verbose=0, limit_subir=False, security_margin=0.9)
    g.load(1, 1.0)  # injections may change between calls
    g.lines[0].active.set(4, False)  # and so may the profiles of other time indices: the factors of 0 serve them
    assert c.solve_at(4).solved
    change(g)
    for t in (0, 4):
        with pytest.raises(RuntimeError, match="^the grid's buses, branches or contingencies changed since the "
                                               "CurtailmentLinearComputer was built$"):
            c.solve_at(t)
    capfd.readouterr()


def test_linear_computer_after_a_reactance_change_against_a_fresh_one(capfd):
    # The triangle of test_three_bus_lowering_and_raising with L0's reactance raised from 0.01 to 0.05: the
    # computer built before refuses, one built after gives the hand-solved redispatch of the changed grid.
    g = triangle()
    kw = dict(verbose=0, bag_buses=False, limit_subir=False, security_margin=0.9)
    before = CurtailmentLinearComputer(g.grid, **kw)
    g.lines[0].X = 0.05
    g.x[0] = (0, 1, 0.05)
    s = g.ptdf()[1]
    rem = g.ac_flows([-150.0, 150.0, -200.0])[1] - 0.9 * 100.0
    expected = [0.0, -50.0, (rem - s[1] * 50.0) / -s[2]]  # coal down to pmin, the gas unit covers the rest
    r = CurtailmentLinearComputer(g.grid, **kw).solve_at(0)
    assert r.solved and r.displacements == pytest.approx(expected, abs=1e-5)
    with pytest.raises(RuntimeError, match="CurtailmentLinearComputer was built"):
        before.solve_at(0)
    assert capfd.readouterr().out == ""


RESULT_FIELDS = ("solved", "iterations_performed", "initial_dispatched_p", "redispatched_p", "displacements")
COMPUTER = dict(verbose=0, bag_buses=False, limit_subir=False, security_margin=0.9)


def _same_results(a, b):
    for name in RESULT_FIELDS:
        np.testing.assert_array_equal(getattr(a, name), getattr(b, name), err_msg=name)


@pytest.mark.parametrize("explicit_slack, unit, refused", [
    (True, "Coal", False), (False, "Gas", False),
    (False, "Slack", False),  # the nuclear unit of bus 0, which is no slack bus here
    (False, "Coal", True),  # without a slack bus the islands' slack is the PV bus of largest injection: the coal's
])
def test_linear_computer_after_a_unit_is_switched_off_against_a_fresh_one(capfd, explicit_slack, unit, refused):
    # Each unit of the triangle is alone at its bus. Switched off, it turns its bus PQ and leaves the network and,
    # but for the automatic slack of the coal unit's bus, the slack as they were: the computer built before gives
    # what one built after gives; where the slack moves, it refuses.
    g = triangle()
    g.buses[0].is_slack.fill(explicit_slack)
    before = CurtailmentLinearComputer(g.grid, **COMPUTER)
    on = before.solve_at(0)
    next(u for u in g.grid.generators if u.name == unit).active.fill(False)
    fresh = CurtailmentLinearComputer(g.grid, **COMPUTER).solve_at(0)
    assert fresh.solved and not np.array_equal(fresh.redispatched_p, on.redispatched_p)
    if refused:
        with pytest.raises(RuntimeError, match="CurtailmentLinearComputer was built"):
            before.solve_at(0)
    else:
        _same_results(before.solve_at(0), fresh)
    capfd.readouterr()


def test_linear_computer_refuses_a_load_named_by_a_contingency_moved(capfd):
    # The contingency factors place the load that group "A" scales at its bus: moved, they no longer hold.
    g = triangle()
    load = g.grid.loads[0]
    g.group("A", (g.lines[2], DeviceType.LineDevice, ContingencyOperationTypes.Active, 0.0),
            (load, DeviceType.LoadDevice, ContingencyOperationTypes.PowerPercentage, 50.0))
    before = CurtailmentLinearComputer(g.grid, **COMPUTER)
    before.solve_at(0)
    load.bus = g.buses[1]
    with pytest.raises(RuntimeError, match="CurtailmentLinearComputer was built"):
        before.solve_at(0)
    capfd.readouterr()


def test_congestion_of_an_injection_only_group_is_refused(capfd):
    # The gas unit's outage leaves its 100 MW to come over the line: 150 MW on a 100 MW line, beyond the SRAP
    # rating. A group without branch outages cannot be redispatched.
    g, _ = two_bus(load=150.0, rate=100.0)
    gas = g.grid.generators[1]
    gas.P.fill(100.0)
    g.group("gas out", (gas, DeviceType.GeneratorDevice, ContingencyOperationTypes.Active, 0.0))
    with pytest.raises(RuntimeError, match="^Only N-1 or N-2 contingencies are supported$"):
        single_snapshot_curtailment(g.grid, verbose=0)
    g.grid.contingency_groups[0].active = False  # inactive groups are not studied
    r = single_snapshot_curtailment(g.grid, verbose=0)
    assert (r.solved, r.iterations_performed) == (True, 1)
    capfd.readouterr()


def test_groups_with_injection_changes_see_the_unchanged_grid(capfd):
    # Triangle, coal 150 MW at bus 1, gas 100 MW and 200 MW of load at bus 2; L1 (1 -> 2) rated 100 MW.
    def grid(groups):
        g = Grid(3)
        g.line(0, 1, 0.01)
        g.line(1, 2, 0.01, 100.0)
        g.line(0, 2, 0.01)
        g.generator(1, 150.0, "Coal", name="Coal")
        gas = g.generator(2, 100.0, "Natural Gas", name="Gas")
        g.load(2, 200.0)
        pct = (gas, DeviceType.GeneratorDevice, ContingencyOperationTypes.PowerPercentage, 30.0)
        out = {k: (g.lines[k], DeviceType.LineDevice, ContingencyOperationTypes.Active, 0.0) for k in (0, 2)}
        for name in groups:
            g.group(name, *({"A": [pct, out[2]], "B": [out[0]], "C": [pct, out[2]]}[name]))
        return g

    def ranking(groups):
        g = grid(groups)
        single_snapshot_curtailment(g.grid, max_iter=1, use_srap=False)
        return g, congestion_lines(capfd.readouterr().out, 0)

    g, abc = ranking("ABC")
    _, b_alone = ranking("B")
    by_group = {ln[1]: ln for ln in abc}
    assert sorted(by_group) == ["A", "B", "C"]
    # The gas unit at 30 % with L2 out: the flow from the PTDF of the grid without L2, against 1.15 * 100 MW.
    expected_a = (g.ptdf(active=[True, True, False]) @ np.array([0.0, 150.0, 30.0 - 200.0]))[1] - 115.0
    assert float(by_group["A"][4]) == pytest.approx(expected_a, abs=0.01)
    assert by_group["C"][2:] == by_group["A"][2:3] + ["2"] + by_group["A"][4:]  # group C sees what group A saw
    assert by_group["B"][0:3] + by_group["B"][4:] == b_alone[0][0:3] + b_alone[0][4:]
