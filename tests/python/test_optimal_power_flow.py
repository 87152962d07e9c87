"""The linear optimal power flow from Python on a two-bus grid (beside the AC one where both treat
unusable device data alike)."""

import re

import numpy as np
import pytest

import pymivo as pm


def dense(values):
    p = pm.Profiledouble(len(values), 0.0, False)
    p.init_dense(values)
    return p


def two_bus_grid(nt=1, Pmax=80.0, Cost2=0.0):
    grid = pm.MultiCircuit(nt, "two buses")
    b0, b1 = pm.Bus(nt, "B0", is_slack=True), pm.Bus(nt, "B1")
    grid.add_bus(b0)
    grid.add_bus(b1)
    grid.add_line(pm.Line(nt, "L01", bus_from=b0, bus_to=b1, r=0.01, x=0.1, rate=100.0))
    grid.add_generator(pm.Generator(nt, b0, "G0", P=0.0, Pmax=Pmax, Cost=10.0, Cost2=Cost2,
                                   Cost0=100.0))
    grid.add_load(pm.Load(nt, b1, "L1", P=50.0))
    return grid


def test_options_defaults_and_setters():
    o = pm.OptimalPowerFlowOptions()
    assert o.dispatch_mode == pm.OpfDispatchMode.Normal and o.time_grouping == pm.TimeGrouping.NoGrouping
    assert o.lodf_threshold == 0.01 and o.nodal_capacity_sign == 1.0 and o.ips_iterations == 100
    assert o.acopf_pf_converged and not o.quadratic_costs
    assert o.capacity_nodes_idx_in is None and o.acopf_v0 is None and o.inter_aggregation_info is None
    o.acopf_v0 = np.array([1.0 + 0j, 0.9 + 0j])
    o.acopf_v0 = None
    assert o.acopf_v0 is None
    q = pm.OptimalPowerFlowOptions(quadratic_costs=True, capacity_nodes_idx_in=[1])
    assert q.quadratic_costs and list(q.capacity_nodes_idx_in) == [1]


def test_inter_aggregation_info_assignable_only_as_none():
    # No Python object converts to the info: None unsets it, anything else is refused.
    o = pm.OptimalPowerFlowOptions(inter_aggregation_info=None)
    o.inter_aggregation_info = None
    assert o.inter_aggregation_info is None
    for bad in (5, "info", pm.ContingencyGroup("g")):
        with pytest.raises(TypeError):
            o.inter_aggregation_info = bad
        with pytest.raises(TypeError):
            pm.OptimalPowerFlowOptions(inter_aggregation_info=bad)
    # None keeps the other optional members unset, so the grid's contingency groups still apply.
    o.contingency_groups_used = None
    o.capacity_nodes_idx_in = None
    assert o.contingency_groups_used is None and o.capacity_nodes_idx_in is None


def test_results_contingency_lists():
    r = pm.OptimalPowerFlowResults(2, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, np.arange(2.0))
    assert r.contingency_flows_list == [] and r.contingency_indices_list == []
    assert r.contingency_flows_slacks_list == []
    r.contingency_indices_list = [[1, 2], (3,)]
    got = r.contingency_indices_list
    assert [a.dtype for a in got] == [np.uint64] * 2 and [a.tolist() for a in got] == [[1, 2], [3]]
    got[0][0] = 9  # a copy
    assert r.contingency_indices_list[0].tolist() == [1, 2]
    r.contingency_flows_list = (np.full(k, 0.5) for k in (1, 3))  # any iterable
    assert [a.tolist() for a in r.contingency_flows_list] == [[0.5], [0.5, 0.5, 0.5]]
    r.contingency_flows_slacks_list = map(float, [2, -3])
    assert [a.dtype for a in r.contingency_flows_slacks_list] == [np.float64] * 2
    with pytest.raises(TypeError):
        r.contingency_indices_list = "12"
    with pytest.raises(TypeError):
        r.contingency_flows_list = [[1.0], ["x"]]
    with pytest.raises(RuntimeError, match="^Incompatible buffer dimensions$"):
        r.contingency_flows_list = [np.zeros((2, 2))]
    assert [a.tolist() for a in r.contingency_flows_list] == [[0.5], [0.5, 0.5, 0.5]]  # unchanged


def test_results_record_shapes_and_setters():
    r = pm.OptimalPowerFlowResults(2, 5, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, np.arange(3.0))
    assert r.name == "Optimal power flow" and r.voltage.shape == (3, 2) and r.nodal_capacity.shape == (3, 0)
    assert list(r.converged) == [0, 0, 0]
    with pytest.raises(IndexError, match="Mat::row\\(\\): index out of bounds"):
        r.set_loading_row(3, np.ones(5))
    with pytest.raises(RuntimeError, match="1x5 and 1x4"):
        r.set_loading_row(0, np.ones(4))
    r.set_nodal_capacity_row(0, np.array([1.0, 2.0]))
    assert r.nodal_capacity.shape == (3, 2)
    r.loading = np.full((3, 5), 0.5)
    assert r.loading[2, 4] == 0.5


def test_results_arrays_all_assignable():
    r = pm.OptimalPowerFlowResults(2, 1, 2, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, np.arange(3.0))
    # The unsigned status matrices take any array numpy reads as integers; fractions are cut.
    for name in ("generator_producing", "generator_starting_up", "generator_shutting_down",
                 "generator_invested", "battery_invested"):
        setattr(r, name, np.array([[1.0, 0.0], [0.0, 1.9], [1, 1]]))
        value = getattr(r, name)
        assert value.dtype == np.uint64 and value.tolist() == [[1, 0], [0, 1], [1, 1]], name
    r.generator_producing = [1, 2]  # one dimension: a column
    assert r.generator_producing.shape == (2, 1)
    with pytest.raises(OverflowError):
        r.generator_invested = np.array([[-1, 0]])
    with pytest.raises(RuntimeError, match="Incompatible buffer dimensions"):
        r.battery_invested = np.zeros((1, 1, 1))
    assert r.battery_invested.shape == (3, 2)  # unchanged by the refusals

    r.converged = np.array([0.9, 1.7])
    assert r.converged.dtype == np.uint64 and list(r.converged) == [0, 1]
    r.rates = [100.0, 50.0]
    r.contingency_rates = np.array([120.0])
    r.system_energy_cost = [1.0, 2.0, 3.0]
    r.system_total_energy_cost = np.arange(3)
    r.nodal_capacity = np.ones((3, 2))
    assert list(r.rates) == [100.0, 50.0] and list(r.contingency_rates) == [120.0]
    assert list(r.system_energy_cost) == [1.0, 2.0, 3.0] and list(r.system_total_energy_cost) == [0.0, 1.0, 2.0]
    assert r.nodal_capacity.shape == (3, 2)
    r.set_generator_starting_up_row(2, [0, 7])
    assert r.generator_starting_up[2].tolist() == [0, 7]


def test_two_bus_dispatch_and_cost_units():
    res = pm.optimal_power_flow(two_bus_grid(), pm.OptimalPowerFlowOptions())
    assert list(res.converged) == [1]
    assert res.generator_power[0, 0] == pytest.approx(50.0)
    assert res.generator_cost[0, 0] == pytest.approx(600.0)  # 10 * 50 + 100
    assert res.Sf[0, 0].real == pytest.approx(50.0) and res.loading[0, 0] == pytest.approx(0.5)
    assert res.system_total_energy_cost[0] == pytest.approx(600.0)

    res = pm.optimal_power_flow(two_bus_grid(), pm.OptimalPowerFlowOptions(add_losses_approximation=True))
    assert res.losses[0, 0] == pytest.approx(0.01 * res.Sf[0, 0].real)

    with pytest.raises(TypeError):
        pm.optimal_power_flow(None, pm.OptimalPowerFlowOptions())


def test_time_indices_and_threads():
    # 0 threads by default: the hardware count.
    assert "n_threads: typing.SupportsInt | typing.SupportsIndex = 0," in pm.optimal_power_flow.__doc__
    grid = two_bus_grid(4)
    opts = pm.OptimalPowerFlowOptions()
    for idx in ([2, 0], np.array([2, 0], dtype=np.uint64)):
        res = pm.optimal_power_flow(grid, opts, time_indices=idx)
        assert list(res.converged) == [1, 0, 1, 0]
    with pytest.raises(IndexError, match=r"^time_indices 4 is out of range: the grid has 4 time steps \(0 to 3\)$"):
        pm.optimal_power_flow(grid, opts, time_indices=[0, 4])
    opts.time_grouping = pm.TimeGrouping.Hourly
    with pytest.raises(ValueError, match="time index 0 is selected more than once"):
        pm.optimal_power_flow(grid, opts, n_threads=4, time_indices=[0, 1, 0])


def test_lp_dump_names_and_monthly_groups(tmp_path, monkeypatch):
    dump = tmp_path / "opf.lp"
    monkeypatch.setenv("MIVO_DUMP_OPF_LP", str(dump))
    pm.optimal_power_flow(two_bus_grid(), pm.OptimalPowerFlowOptions())
    text = dump.read_text()
    for name in ("Va_0_0", "Va_0_1", "gen_p_0_0", "kirchhoff_0_0", "kirchhoff_0_1"):
        assert name in text, name

    # Hourly steps from 1 January 1970: 744 in January, 672 in February, 3 in March.
    nt = 24 * (31 + 28) + 3
    res = pm.optimal_power_flow(two_bus_grid(nt), pm.OptimalPowerFlowOptions(time_grouping=pm.TimeGrouping.Monthly),
                                n_threads=1)
    assert res.converged.sum() == nt
    text = dump.read_text()
    assert "gen_p_2_0" in text and "gen_p_3_0" not in text  # the last group written (one thread) is March's


@pytest.mark.parametrize("sign, capacity, generation", [(-1.0, -30.0, 80.0), (1.0, 50.0, 0.0)])
def test_nodal_capacity(sign, capacity, generation):
    # The capacity at bus 1 is worth more than generation costs: as extra load (sign -1) it takes the
    # generator's spare 30 MW; as extra generation (sign 1) it replaces the generator up to the 50 MW load.
    # The results store the capacity multiplied by the sign.
    opts = pm.OptimalPowerFlowOptions(dispatch_mode=pm.OpfDispatchMode.NodalCapacity,
                                      capacity_nodes_idx_in=[1], nodal_capacity_sign=sign)
    res = pm.optimal_power_flow(two_bus_grid(), opts)
    assert list(res.converged) == [1]
    assert res.nodal_capacity.shape == (1, 1)
    assert res.nodal_capacity[0, 0] == pytest.approx(capacity)
    assert res.generator_power[0, 0] == pytest.approx(generation)


def test_quadratic_cost_blocks(tmp_path, monkeypatch):
    dump = tmp_path / "opf.lp"
    monkeypatch.setenv("MIVO_DUMP_OPF_LP", str(dump))
    grid = two_bus_grid(Pmax=100.0, Cost2=0.1)
    res = pm.optimal_power_flow(grid, pm.OptimalPowerFlowOptions(quadratic_costs=True))
    text = dump.read_text()
    objective = text.split("Subject To")[0]
    for k, slope in enumerate((12.5, 17.5, 22.5, 27.5)):
        found = re.search(r"\+ ([0-9.]+) gen_quad_block_0_0_%d\b" % k, objective)
        assert found and float(found.group(1)) == slope, (k, found)
    assert "gen_quad_balance_0_0" in text
    # 50 MW fill the first two blocks: 25 * 12.5 + 25 * 17.5 + Cost0 100
    assert res.generator_cost[0, 0] == pytest.approx(850.0)


# A shunt draws its conductance at 1 p.u. as a fixed load where a power flow would solve its bus: a third bus
# B2 with a 10 MW load and a 5 MW shunt conductance is served through a line from B1; on its own, without a
# unit, its load is shed and its shunt draws nothing (the study still solves the rest).
@pytest.mark.parametrize("joined, generation, shed", [(True, 65.0, 0.0), (False, 50.0, 10.0)])
def test_shunt_conductance_drawn_where_the_bus_is_served(joined, generation, shed):
    grid = two_bus_grid()
    b2 = pm.Bus(1, "B2")
    grid.add_bus(b2)
    if joined:
        grid.add_line(pm.Line(1, "L12", bus_from=grid.buses[1], bus_to=b2, x=0.1, rate=100.0))
    grid.add_load(pm.Load(1, b2, "L2", P=10.0))
    grid.add_shunt(pm.Shunt(1, b2, "S2", G=5.0, B=3.0))
    res = pm.optimal_power_flow(grid, pm.OptimalPowerFlowOptions())
    assert list(res.converged) == [1]
    assert res.generator_power[0, 0] == pytest.approx(generation, abs=1e-6)
    assert res.load_shedding[0, 1] == pytest.approx(shed, abs=1e-6)
    assert res.Sbus[0, 2].real == pytest.approx(-15.0 if joined else 0.0, abs=1e-6)


QUADRATIC_LEFT_OUT = "Quadratic cost terms left out: the generators are priced by their linear terms only"
QUADRATIC_BLOCKS = ("Quadratic cost terms approximated by four linear blocks per generator: the dispatch and its "
                    "cost are those of the blocks")


# A study whose generator costs have quadratic terms says once, in the caller's Logger, how it priced them,
# whatever the number of groups and threads: left out, or approximated by the cost blocks (the modes that
# have them). The value is the number of such generators in service; shift keys as costs price no cost term.
@pytest.mark.parametrize("options, cost2, message", [
    ({}, 0.1, QUADRATIC_LEFT_OUT),
    ({"quadratic_costs": True}, 0.1, QUADRATIC_BLOCKS),
    ({"quadratic_costs": True, "dispatch_mode": pm.OpfDispatchMode.UnitCommitment}, 0.1, QUADRATIC_BLOCKS),
    ({"quadratic_costs": True, "dispatch_mode": pm.OpfDispatchMode.GenerationExpansionPlanning}, 0.1,
     QUADRATIC_LEFT_OUT),
    ({"quadratic_costs": True}, 0.0, None),
    ({"use_glsk_as_cost": True}, 0.1, None),
], ids=["left out", "blocks", "unit commitment", "expansion", "linear costs", "shift keys"])
@pytest.mark.parametrize("n_threads", [1, 2])
def test_quadratic_cost_terms_are_logged_once(options, cost2, message, n_threads):
    grid = two_bus_grid(48, Cost2=cost2)
    # A second unit with a quadratic cost, out of service: not counted.
    grid.add_generator(pm.Generator(48, grid.buses[1], "G1", Pmax=10.0, Cost=50.0, Cost2=1.0, active=False))
    logger = pm.Logger()
    opts = pm.OptimalPowerFlowOptions(time_grouping=pm.TimeGrouping.Daily, **options)
    res = pm.optimal_power_flow(grid, opts, n_threads=n_threads, logger_=logger)
    assert res.converged.sum() == 48
    entries = [(e.msg, e.value, e.device_class, e.device_property) for e in logger.entries
               if e.msg.startswith("Quadratic cost terms")]
    assert entries == ([(message, "1", "Generator", "Cost2")] if message else [])
    assert all(e.severity == pm.LogSeverity.Information for e in logger.entries if e.msg.startswith("Quadratic"))


def test_progress_bar_only_on_the_parallel_path(capfd):
    # Two daily groups on two threads run on one thread (chunk 2), with the bar over the groups.
    grid = two_bus_grid(48)
    opts = pm.OptimalPowerFlowOptions(time_grouping=pm.TimeGrouping.Daily)
    capfd.readouterr()
    res = pm.optimal_power_flow(grid, opts, n_threads=2)
    out = capfd.readouterr().out
    assert res.converged.sum() == 48
    assert "\r 50% [" + "." * 25 + " " * 25 + "] " in out and "\r100% [" + "." * 50 + "] " in out
    pm.optimal_power_flow(grid, opts, n_threads=1)
    assert "%" not in capfd.readouterr().out


def test_daily_groups_same_on_one_and_four_threads():
    nt = 96
    grid = two_bus_grid(nt)
    grid.loads[0].P = dense(list(30.0 + 40.0 * np.abs(np.sin(np.arange(nt) / 7.0))))
    opts = pm.OptimalPowerFlowOptions(time_grouping=pm.TimeGrouping.Daily)
    one = pm.optimal_power_flow(grid, opts, n_threads=1)
    four = pm.optimal_power_flow(grid, opts, n_threads=4)
    assert one.converged.sum() == nt
    for name in ("generator_power", "load_shedding", "Sf", "loading", "bus_shadow_prices", "voltage",
                 "generator_cost", "system_total_energy_cost", "converged"):
        assert np.array_equal(getattr(one, name), getattr(four, name)), name
    assert one.generator_power[:, 0] == pytest.approx(np.array(grid.loads[0].P.to_list()))


STUDIES = {
    "linear": lambda grid, logger: pm.optimal_power_flow(grid, pm.OptimalPowerFlowOptions(), logger_=logger),
    "AC": lambda grid, logger: pm.nonlinear_optimal_power_flow(grid, pm.OptimalPowerFlowOptions(), logger_=logger),
}
NOT_FINITE = "Cost is not a finite number: the device is left out of the OPF"


def add_g1(**costs):
    return lambda g: g.add_generator(pm.Generator(1, g.buses[0], "G1", Pmax=80.0, **costs))


# Device data neither study can use reaches the caller's Logger first, naming the device, its
# class, the property and the value (and what was expected). A generator whose cost is not a
# number is left out (0 MW, no cost) and the other one serves the 50 MW load (plus the losses in
# the AC study); limits that cannot be met (Pmin above Pmax, a negative rate) leave the study not
# converged.
@pytest.mark.parametrize("study", STUDIES)
@pytest.mark.parametrize("spoil, entry, converged", [
    pytest.param(add_g1(Cost=float("inf")),
                 (NOT_FINITE, "G1", "Generator", "Cost", "inf", "a finite number"), 1, id="Cost"),
    pytest.param(add_g1(Cost=1.0, Cost2=float("nan")),
                 (NOT_FINITE, "G1", "Generator", "Cost2", "nan", "a finite number"), 1, id="Cost2"),
    pytest.param(add_g1(Cost=1.0, Cost0=-float("inf")),
                 (NOT_FINITE, "G1", "Generator", "Cost0", "-inf", "a finite number"), 1, id="Cost0"),
    pytest.param(lambda g: g.generators[0].set_Pmin_val(90.0),
                 ("Pmin is above Pmax", "G0", "Generator", "Pmin", "90.000000", "80.000000"), 0, id="Pmin"),
    pytest.param(lambda g: g.lines[0].rate.set(0, -10.0),
                 ("Rate is negative", "L01", "Branch", "rate", "-10.000000", "0.000000"), 0, id="rate"),
])
def test_unusable_device_data_is_logged(study, spoil, entry, converged):
    grid = two_bus_grid()
    spoil(grid)
    logger = pm.Logger()
    res = STUDIES[study](grid, logger)
    errors = [(e.msg, e.device, e.device_class, e.device_property, e.value, e.expected_value)
              for e in logger.entries if e.severity == pm.LogSeverity.Error]
    assert errors[0] == entry and entry not in errors[1:]
    assert list(res.converged) == [converged]
    if converged:
        assert res.generator_power[0, 1] == 0.0 and res.generator_cost[0, 1] == 0.0
        losses = (res.Sf[0, 0] + res.St[0, 0]).real if study == "AC" else 0.0
        assert res.generator_power[0, 0] == pytest.approx(50.0 + losses, abs=1e-3)
        assert np.all(np.isfinite(res.generator_cost))


NAN, INF = float("nan"), float("inf")
LEFT_OUT = "Value is not a finite number: the device is left out of the OPF"
ADD = {pm.Load: "add_load", pm.StaticGenerator: "add_static_generator", pm.CurrentInjection: "add_current_injection",
       pm.Generator: "add_generator", pm.Battery: "add_battery", pm.Shunt: "add_shunt"}


def add_x(cls, **values):
    """A device "X" at bus B1 of the two-bus grid."""
    return lambda g: getattr(g, ADD[cls])(cls(1, g.buses[1], "X", **values))


# An injection with a value a study reads that is neither a finite number nor an infinity on the open
# side of a limit is named in the caller's Logger (device, class, property, value, what was expected)
# and left out: the study solves the grid without it. Values a study does not read are not named.
@pytest.mark.parametrize("study, spoil, entry", [
    ("linear", add_x(pm.Load, P=NAN), (LEFT_OUT, "Load", "P", "nan", "a finite number")),
    ("AC", add_x(pm.Load, P=-INF), (LEFT_OUT, "Load", "P", "-inf", "a finite number")),
    ("AC", add_x(pm.Load, P=5.0, Q=NAN), (LEFT_OUT, "Load", "Q", "nan", "a finite number")),
    ("linear", add_x(pm.Load, P=5.0, Cost=INF), (NOT_FINITE, "Load", "Cost", "inf", "a finite number")),
    ("linear", add_x(pm.StaticGenerator, P=INF), (LEFT_OUT, "StaticGenerator", "P", "inf", "a finite number")),
    ("AC", add_x(pm.CurrentInjection, Ir=NAN), (LEFT_OUT, "CurrentInjection", "Ir", "nan", "a finite number")),
    ("linear", add_x(pm.CurrentInjection, Ir=INF), (LEFT_OUT, "CurrentInjection", "Ir", "inf", "a finite number")),
    ("linear", add_x(pm.Load, P=5.0, G=NAN), (LEFT_OUT, "Load", "G", "nan", "a finite number")),
    ("linear", add_x(pm.Generator, Cost=1.0, P=NAN), (LEFT_OUT, "Generator", "P", "nan", "a finite number")),
    ("AC", add_x(pm.Generator, Cost=1.0, Pmax=NAN), (LEFT_OUT, "Generator", "Pmax", "nan", "a number or inf")),
    ("linear", add_x(pm.Generator, Cost=1.0, Pmax=-INF),
     (LEFT_OUT, "Generator", "Pmax", "-inf", "a number or inf")),
    ("AC", add_x(pm.Generator, Cost=1.0, Pmin=INF), (LEFT_OUT, "Generator", "Pmin", "inf", "a number or -inf")),
    ("AC", add_x(pm.Generator, Cost=1.0, Qmin=NAN), (LEFT_OUT, "Generator", "Qmin", "nan", "a number or -inf")),
    ("AC", add_x(pm.Generator, Cost=1.0, Qmax=-INF), (LEFT_OUT, "Generator", "Qmax", "-inf", "a number or inf")),
    ("AC", add_x(pm.Generator, Cost=1.0, vset=NAN), (LEFT_OUT, "Generator", "Vset", "nan", "a finite number")),
    ("AC", add_x(pm.Generator, Cost=1.0, Snom=NAN), (LEFT_OUT, "Generator", "Snom", "nan", "a number or inf")),
    ("linear", add_x(pm.Battery, Enom=NAN), (LEFT_OUT, "Battery", "Enom", "nan", "a finite number")),
    ("linear", add_x(pm.Battery, soc=INF), (LEFT_OUT, "Battery", "soc_0", "inf", "a finite number")),
    ("linear", add_x(pm.Battery, charge_efficiency=NAN),
     (LEFT_OUT, "Battery", "charge_efficiency", "nan", "a finite number")),
    ("linear", add_x(pm.Battery, Pmin=NAN), (LEFT_OUT, "Battery", "Pmin", "nan", "a number or -inf")),
    ("AC", add_x(pm.Shunt, G=NAN), (LEFT_OUT, "Shunt", "G", "nan", "a finite number")),
    ("linear", add_x(pm.Shunt, G=INF), (LEFT_OUT, "Shunt", "G", "inf", "a finite number")),
    ("AC", add_x(pm.Shunt, B=-INF), (LEFT_OUT, "Shunt", "B", "-inf", "a finite number")),
], ids=lambda v: v if isinstance(v, str) else "-".join(v[1:4]) if isinstance(v, tuple) else "")
def test_unusable_injection_is_named_and_left_out(study, spoil, entry):
    reference = STUDIES[study](two_bus_grid(), pm.Logger())
    grid = two_bus_grid()
    spoil(grid)
    logger = pm.Logger()
    res = STUDIES[study](grid, logger)
    errors = [(e.msg, e.device_class, e.device_property, e.value, e.expected_value)
              for e in logger.entries if e.severity == pm.LogSeverity.Error]
    assert errors == [entry]
    assert [e.device for e in logger.entries if e.severity == pm.LogSeverity.Error] == ["X"]
    assert list(res.converged) == list(reference.converged) == [1]
    np.testing.assert_allclose(res.generator_power[0, :1], reference.generator_power[0], atol=1e-6)
    np.testing.assert_allclose(res.Sf[0], reference.Sf[0], atol=1e-6)
    np.testing.assert_allclose(np.abs(res.voltage[0]), np.abs(reference.voltage[0]), atol=1e-6)
    assert np.all(np.isfinite(res.generator_power)) and np.all(np.isfinite(res.generator_cost))


def spoil_bus(**values):
    def spoil(g):
        for name, value in values.items():
            setattr(g.buses[1], name, value)
    return spoil


# A bus, branch, HVDC link or converter cannot be left out of the network model: a value the study reads
# that is not usable stops it with a ValueError naming the element, the property and the value.
@pytest.mark.parametrize("studies, spoil, message", [
    (STUDIES, lambda g: setattr(g.lines[0], "X", NAN), "Branch 'L01': X is nan, a finite number"),
    (STUDIES, lambda g: setattr(g.lines[0], "R", INF), "Branch 'L01': R is inf, a finite number"),
    (["AC"], lambda g: setattr(g.lines[0], "B", NAN), "Branch 'L01': B is nan, a finite number"),
    (STUDIES, lambda g: g.lines[0].rate.set(0, NAN), "Branch 'L01': rate is nan, a number or inf"),
    (STUDIES, lambda g: g.add_transformer(pm.Transformer2W(1, "T", bus_from=g.buses[0], bus_to=g.buses[1], x=0.1,
                                                           tap_module=NAN)),
     "Branch 'T': tap_module is nan, a finite number"),
    (STUDIES, lambda g: g.add_transformer(pm.Transformer2W(1, "T", bus_from=g.buses[0], bus_to=g.buses[1], x=0.1,
                                                           tap_phase=-INF)),
     "Branch 'T': tap_phase is -inf, a finite number"),
    (["AC"], spoil_bus(vmax=NAN), "Bus 'B1': vmax is nan, a number or inf"),
    (["AC"], spoil_bus(vmin=INF), "Bus 'B1': vmin is inf, a number or -inf"),
    (["linear"], spoil_bus(angle_max=-INF), "Bus 'B1': angle_max is -inf, a number or inf"),
    (STUDIES, lambda g: g.add_hvdc_line(pm.HvdcLine(1, g.buses[0], g.buses[1], "H", rate=NAN)),
     "HvdcLine 'H': rate is nan, a finite number"),
    (STUDIES, lambda g: g.add_hvdc_line(pm.HvdcLine(1, g.buses[0], g.buses[1], "H", pset=INF)),
     "HvdcLine 'H': Pset is inf, a finite number"),
], ids=["X", "R", "B", "rate", "tap_module", "tap_phase", "vmax", "vmin", "angle_max", "hvdc-rate", "hvdc-Pset"])
def test_unusable_network_value_stops_the_study(studies, spoil, message):
    for study in studies:
        grid = two_bus_grid()
        spoil(grid)
        with pytest.raises(ValueError, match="^" + re.escape(message + " is needed for the OPF") + "$"):
            STUDIES[study](grid, pm.Logger())


# An infinite limit on its open side means no limit (as MATPOWER files write it): the study solves the
# grid as with a limit that does not bind. The cheaper unit at the load's bus serves all of it.
@pytest.mark.parametrize("study", STUDIES)
def test_open_infinite_limits_mean_no_limit(study):
    def grid_with(limit, vmax):
        grid = two_bus_grid()
        grid.add_generator(pm.Generator(1, grid.buses[1], "G1", Pmax=limit, Pmin=-limit, Qmax=limit, Qmin=-limit,
                                        Snom=limit, Cost=5.0))
        grid.lines[0].rate.set(0, limit)
        grid.buses[1].vmax = vmax
        return grid

    logger = pm.Logger()
    opts = pm.OptimalPowerFlowOptions(ips_control_q_limits=True, ips_tolerance=1e-8)
    run = {"linear": pm.optimal_power_flow, "AC": pm.nonlinear_optimal_power_flow}[study]
    res = run(grid_with(INF, INF), opts, logger_=logger)
    ref = run(grid_with(1e4, 3.0), opts)  # 3 p.u.: far above the voltage reached, and a middle to start from
    assert [e.msg for e in logger.entries if e.severity == pm.LogSeverity.Error] == []
    assert list(res.converged) == list(ref.converged) == [1]
    np.testing.assert_allclose(res.generator_power, ref.generator_power, atol=1e-4)
    assert res.generator_power[0, 1] == pytest.approx(50.0, abs=1e-3)
