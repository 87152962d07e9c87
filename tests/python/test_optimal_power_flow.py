"""The linear optimal power flow from Python on a two-bus grid."""

import numpy as np
import pytest

import pymivo as pm


def two_bus_grid(nt=1):
    grid = pm.MultiCircuit(nt, "two buses")
    b0, b1 = pm.Bus(nt, "B0", is_slack=True), pm.Bus(nt, "B1")
    grid.add_bus(b0)
    grid.add_bus(b1)
    grid.add_line(pm.Line(nt, "L01", bus_from=b0, bus_to=b1, r=0.01, x=0.1, rate=100.0))
    grid.add_generator(pm.Generator(nt, b0, "G0", P=0.0, Pmax=80.0, Cost=10.0, Cost0=100.0))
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


def test_two_bus_dispatch_and_cost_units():
    res = pm.optimal_power_flow(two_bus_grid(), pm.OptimalPowerFlowOptions())
    assert list(res.converged) == [1]
    assert res.generator_power[0, 0] == pytest.approx(50.0)
    assert res.generator_cost[0, 0] == pytest.approx(600.0)  # 10 * 50 + 100
    assert res.Sf[0, 0].real == pytest.approx(50.0) and res.loading[0, 0] == pytest.approx(0.5)
    assert res.system_total_energy_cost[0] == pytest.approx(600.0)

    res = pm.optimal_power_flow(two_bus_grid(), pm.OptimalPowerFlowOptions(add_losses_approximation=True))
    assert res.losses[0, 0] == pytest.approx(0.01 * res.Sf[0, 0].real)

    with pytest.raises(RuntimeError, match="UnitCommitment dispatch is not built yet"):
        pm.optimal_power_flow(two_bus_grid(),
                              pm.OptimalPowerFlowOptions(dispatch_mode=pm.OpfDispatchMode.UnitCommitment))
    with pytest.raises(TypeError):
        pm.optimal_power_flow(None, pm.OptimalPowerFlowOptions())


def test_time_indices_and_threads():
    grid = two_bus_grid(4)
    opts = pm.OptimalPowerFlowOptions()
    for idx in ([2, 0], np.array([2, 0], dtype=np.uint64)):
        res = pm.optimal_power_flow(grid, opts, time_indices=idx)
        assert list(res.converged) == [1, 0, 1, 0]
    opts.time_grouping = pm.TimeGrouping.Hourly
    with pytest.raises(ValueError, match="time index 0 is selected more than once"):
        pm.optimal_power_flow(grid, opts, n_threads=4, time_indices=[0, 1, 0])
