"""Dispatch modes and device families of the linear optimal power flow, on small grids solved by hand."""

import itertools

import numpy as np
import pytest
from scipy.optimize import linprog

import pymivo as pm


def dense(values, kind=pm.Profiledouble):
    p = kind(len(values), values[0], False)
    p.init_dense(list(values))
    return p


def one_bus_grid(nt, load, gen_cost=100.0, gen_pmax=500.0):
    grid = pm.MultiCircuit(nt, "one bus")
    bus = pm.Bus(nt, "B0", is_slack=True)
    grid.add_bus(bus)
    grid.add_generator(pm.Generator(nt, bus, "G0", Pmax=gen_pmax, Cost=gen_cost))
    ld = pm.Load(nt, bus, "L", P=0.0)
    ld.P = dense(load)
    grid.add_load(ld)
    return grid, bus


def add_battery(grid, bus, nt, e0=50.0, enom=100.0, eta_c=1.0, eta_d=1.0, cost=0.0):
    bat = pm.Battery(nt, bus, "BAT", Enom=enom, Pmin=-100.0, Pmax=100.0, Cost=cost)
    bat.soc_0 = e0 / enom
    bat.min_soc, bat.max_soc = 0.0, 1.0
    bat.charge_efficiency, bat.discharge_efficiency = eta_c, eta_d
    grid.add_battery(bat)
    return bat


def test_battery_discharge_draws_power_over_efficiency():
    # 50 MWh stored, discharge efficiency 0.5: over the three hours the battery delivers
    # at most 25 MWh; the generator the rest.
    grid, bus = one_bus_grid(3, [40.0, 40.0, 40.0])
    add_battery(grid, bus, 3, eta_d=0.5)
    r = pm.optimal_power_flow(grid, pm.OptimalPowerFlowOptions())
    assert list(r.converged) == [1, 1, 1]
    assert r.battery_power[:, 0].sum() == pytest.approx(25.0)
    assert r.generator_power[:, 0].sum() == pytest.approx(95.0)
    # the energy after each hour
    assert r.battery_energy[:, 0] == pytest.approx(50.0 - 2 * np.cumsum(r.battery_power[:, 0]))
    assert r.battery_energy[2, 0] == pytest.approx(0.0, abs=1e-9)


# Two hours of 40 MW at one bus, a generator at 100 per MWh and a battery whose
# energy costs nothing: the battery delivers what it holds (never more), the
# generator the rest. The hourly grouping makes every hour a group of its own.
@pytest.mark.parametrize("e0, grouping, threads, battery", [
    (0.0, pm.TimeGrouping.NoGrouping, 1, 0.0),
    (30.0, pm.TimeGrouping.NoGrouping, 1, 30.0),
    (0.0, pm.TimeGrouping.Hourly, 1, 0.0),
    (0.0, pm.TimeGrouping.Hourly, 2, 0.0),
    (30.0, pm.TimeGrouping.Hourly, 1, 30.0),  # each hour starts from the energy the last one left
])
def test_battery_delivers_only_the_energy_it_holds(e0, grouping, threads, battery):
    grid, bus = one_bus_grid(2, [40.0, 40.0])
    add_battery(grid, bus, 2, e0=e0)
    r = pm.optimal_power_flow(grid, pm.OptimalPowerFlowOptions(time_grouping=grouping), n_threads=threads)
    assert list(r.converged) == [1, 1]
    assert r.battery_power[:, 0].sum() == pytest.approx(battery)
    assert r.generator_power[:, 0].sum() == pytest.approx(80.0 - battery)
    assert r.battery_energy[:, 0] == pytest.approx(e0 - np.cumsum(r.battery_power[:, 0]), abs=1e-9)


# One hour at one bus with a 100 MWh battery (free energy) that starts outside its energy band
# [20, 90] MWh and can move back into it only by more than one hour at its power limit. Solved by
# hand, the battery may move towards the band and not away:
# - empty, 10 MW to charge, a generator that must run at 50 MW and 40 MW of load: the battery takes
#   the 10 MW the load leaves over and holds 10 MWh;
# - 10 MWh, 5 MW to charge, 60 MW of load and a 50 MW generator: the battery may not discharge, so
#   10 MW of load are shed;
# - full, 5 MW to discharge, 40 MW of load and a generator at 100 per MWh: the battery delivers
#   5 MW (95 MWh left), the generator the other 35 MW.
@pytest.mark.parametrize("e0, charge, discharge, load, gen_pmin, gen_pmax, battery, generator, shed", [
    (0.0, 10.0, 100.0, 40.0, 50.0, 500.0, -10.0, 50.0, 0.0),
    (10.0, 5.0, 100.0, 60.0, 0.0, 50.0, 0.0, 50.0, 10.0),
    (100.0, 100.0, 5.0, 40.0, 0.0, 500.0, 5.0, 35.0, 0.0),
])
def test_battery_outside_its_energy_band_may_only_move_towards_it(e0, charge, discharge, load, gen_pmin,
                                                                 gen_pmax, battery, generator, shed):
    grid, bus = one_bus_grid(1, [load], gen_pmax=gen_pmax)
    grid.generators[0].set_Pmin_val(gen_pmin)
    bat = add_battery(grid, bus, 1, e0=e0)
    bat.min_soc, bat.max_soc = 0.2, 0.9
    bat.set_Pmin_val(-charge)
    bat.set_Pmax_val(discharge)
    r = pm.optimal_power_flow(grid, pm.OptimalPowerFlowOptions())
    assert list(r.converged) == [1]
    assert r.battery_power[0, 0] == pytest.approx(battery, abs=1e-9)
    assert r.battery_energy[0, 0] == pytest.approx(e0 - battery, abs=1e-9)
    assert r.generator_power[0, 0] == pytest.approx(generator, abs=1e-9)
    assert r.load_shedding[0, 0] == pytest.approx(shed, abs=1e-9)


def test_battery_out_of_service_keeps_its_energy():
    grid, bus = one_bus_grid(4, [40.0] * 4)
    bat = add_battery(grid, bus, 4)
    bat.active = dense([True, False, True, True], pm.Profilebool)
    r = pm.optimal_power_flow(grid, pm.OptimalPowerFlowOptions())
    assert list(r.converged) == [1] * 4
    assert r.battery_power[1, 0] == 0.0 and r.battery_energy[1, 0] == pytest.approx(r.battery_energy[0, 0])
    # the 50 MWh are delivered over indices 0, 2 and 3
    assert r.battery_power[:, 0].sum() == pytest.approx(50.0)
    assert r.generator_power[:, 0].sum() == pytest.approx(160.0 - 50.0)


def test_monthly_groups_carry_the_stored_energy_only_sequentially():
    # Default stamps are hourly from 1970-01-01: 744 January steps, then 4 in February.
    # The last two January steps inject 20 MW that only the battery can absorb
    # (50 -> 90 MWh); February needs 40 MW per step from the battery or the generator.
    nt = 748
    load = [0.0] * 742 + [-20.0, -20.0] + [40.0] * 4
    grid, bus = one_bus_grid(nt, load)
    add_battery(grid, bus, nt)
    opts = pm.OptimalPowerFlowOptions(time_grouping=pm.TimeGrouping.Monthly)
    seq = pm.optimal_power_flow(grid, opts, n_threads=1)
    par = pm.optimal_power_flow(grid, opts, n_threads=2)
    for r in (seq, par):
        assert r.converged.sum() == nt
        assert r.battery_energy[743, 0] == pytest.approx(90.0)
        assert r.battery_energy[747, 0] == pytest.approx(0.0, abs=1e-9)
    # February starts from January's end sequentially, from Enom * soc_0 in parallel.
    assert seq.generator_power[744:, 0].sum() == pytest.approx(160.0 - 90.0)
    assert par.generator_power[744:, 0].sum() == pytest.approx(160.0 - 50.0)


UNITS = [dict(Pmin=50.0, Pmax=150.0, c1=10.0, c0=200.0, su=500.0, sd=100.0),
         dict(Pmin=30.0, Pmax=100.0, c1=20.0, c0=100.0, su=300.0, sd=50.0),
         dict(Pmin=10.0, Pmax=60.0, c1=35.0, c0=20.0, su=50.0, sd=10.0)]
UC_LOAD = [120.0, 200.0, 260.0, 90.0]
SHED_COST = 5000.0


def uc_grid():
    nt = len(UC_LOAD)
    grid = pm.MultiCircuit(nt, "uc")
    bus = pm.Bus(nt, "B0", is_slack=True)
    grid.add_bus(bus)
    for k, u in enumerate(UNITS):
        g = pm.Generator(nt, bus, f"G{k}", Pmin=u["Pmin"], Pmax=u["Pmax"], Cost=u["c1"], Cost0=u["c0"])
        g.startup_cost, g.shutdown_cost = u["su"], u["sd"]
        grid.add_generator(g)
    ld = pm.Load(nt, bus, "L", P=0.0, Cost=SHED_COST)
    ld.P = dense(UC_LOAD)
    grid.add_load(ld)
    return grid


def brute_force_unit_commitment():
    """Cost of every one of the 2^(3*4) schedules; each step's dispatch by linprog."""
    step = {}
    for t, on in itertools.product(range(len(UC_LOAD)), itertools.product([0, 1], repeat=3)):
        c = [u["c1"] for u in UNITS] + [SHED_COST]
        bounds = [(u["Pmin"], u["Pmax"]) if s else (0.0, 0.0) for u, s in zip(UNITS, on)] + [(0.0, UC_LOAD[t])]
        res = linprog(c, A_eq=[[1.0] * 4], b_eq=[UC_LOAD[t]], bounds=bounds, method="highs")
        step[t, on] = res.fun + sum(u["c0"] for u, s in zip(UNITS, on) if s) if res.status == 0 else np.inf
    costs = {}
    for schedule in itertools.product(itertools.product([0, 1], repeat=3), repeat=len(UC_LOAD)):
        total, before = 0.0, (1, 1, 1)  # every unit counts as on before the group
        for t, on in enumerate(schedule):
            total += step[t, on]
            for u, b, s in zip(UNITS, before, on):
                total += u["su"] * (s and not b) + u["sd"] * (b and not s)
            before = on
        costs[schedule] = total
    return costs


def test_unit_commitment_matches_the_cheapest_of_all_schedules():
    costs = brute_force_unit_commitment()
    assert len(costs) == 4096
    best = min(costs, key=costs.get)
    assert sum(1 for v in costs.values() if v <= costs[best] * (1 + 1e-9)) == 1  # a unique optimum
    r = pm.optimal_power_flow(uc_grid(), pm.OptimalPowerFlowOptions(dispatch_mode=pm.OpfDispatchMode.UnitCommitment))
    assert list(r.converged) == [1] * 4
    total = r.generator_cost.sum() + r.load_shedding_cost.sum()
    assert total == pytest.approx(costs[best], rel=1e-6)
    assert [tuple(int(x) for x in row) for row in r.generator_producing] == list(best)
    before = np.ones(3, dtype=np.uint64)
    for t in range(4):  # start-up and shut-down flags follow the schedule
        on = r.generator_producing[t]
        assert list(r.generator_starting_up[t]) == list((on > before).astype(np.uint64))
        assert list(r.generator_shutting_down[t]) == list((on < before).astype(np.uint64))
        before = on


def test_unit_commitment_costs_by_hand():
    # One unit, one step, on before the group: 40 MW at 10 plus no-load 100 = 500;
    # a second step at 0 MW below Pmin 20 shuts it down for 30.
    grid, bus = one_bus_grid(2, [40.0, 0.0])
    g = grid.generators[0]
    g.Pmin = dense([20.0, 20.0])
    g.cost = dense([10.0, 10.0])
    g.Cost0 = dense([100.0, 100.0])
    g.startup_cost, g.shutdown_cost = 70.0, 30.0
    r = pm.optimal_power_flow(grid, pm.OptimalPowerFlowOptions(dispatch_mode=pm.OpfDispatchMode.UnitCommitment))
    assert list(r.converged) == [1, 1]
    assert r.generator_cost[:, 0] == pytest.approx([500.0, 30.0])
    assert list(r.generator_producing[:, 0]) == [1, 0]
    assert list(r.generator_shutting_down[:, 0]) == [0, 1]
    assert r.bus_shadow_prices.max() == 0.0 == r.bus_shadow_prices.min()  # a MIP gives no prices


def reserve_grid(requirement, empty_area_requirement=0.0, nt=1):
    grid = pm.MultiCircuit(nt, "reserve")
    area = pm.Area("A", spinning_reserve_requirement=requirement)
    other = pm.Area("B", spinning_reserve_requirement=empty_area_requirement)
    grid.add_area(area)
    grid.add_area(other)
    b0, b1 = pm.Bus(nt, "B0", is_slack=True), pm.Bus(nt, "B1")
    b0.area, b1.area = area, other
    grid.add_bus(b0)
    grid.add_bus(b1)
    grid.add_line(pm.Line(nt, "L01", bus_from=b0, bus_to=b1, r=0.0, x=0.1, rate=1000.0))
    grid.add_generator(pm.Generator(nt, b0, "G0", Pmax=100.0, Cost=10.0))
    grid.add_generator(pm.Generator(nt, b0, "G1", Pmax=50.0, Cost=20.0, Cost0=1000.0))
    grid.add_load(pm.Load(nt, b0, "L", P=80.0))
    return grid


@pytest.mark.parametrize("requirement, g1_on, cost", [(0.0, 0, 800.0), (40.0, 1, 1800.0)])
@pytest.mark.parametrize("set_later", [False, True])
def test_area_reserve_keeps_a_unit_committed(requirement, g1_on, cost, set_later):
    # The requirement is the same whether the area is built with it or given it later.
    grid = reserve_grid(0.0 if set_later else requirement)
    if set_later:
        grid.areas[0].spinning_reserve_requirement = requirement
    opts = pm.OptimalPowerFlowOptions(dispatch_mode=pm.OpfDispatchMode.UnitCommitment, area_spinning_reserve=True)
    r = pm.optimal_power_flow(grid, opts)
    assert list(r.converged) == [1]
    assert r.generator_producing[0, 1] == g1_on
    assert r.generator_cost.sum() == pytest.approx(cost)
    assert r.generator_reserve.sum() >= requirement - 1e-6
    assert np.all(r.generator_reserve[0] <= np.array([100.0, 50.0 * g1_on]) - r.generator_power[0] + 1e-6)


def test_area_reserve_over_time_reads_the_area_as_it_is_at_the_run():
    # Built with 40 MW, lowered to 0 before the run: no step holds G1 (no-load cost 1000) on.
    opts = pm.OptimalPowerFlowOptions(dispatch_mode=pm.OpfDispatchMode.UnitCommitment, area_spinning_reserve=True)
    grid = reserve_grid(40.0, nt=2)
    grid.areas[0].spinning_reserve_requirement = 0.0
    r = pm.optimal_power_flow(grid, opts)
    assert list(r.converged) == [1, 1]
    assert list(r.generator_producing[:, 1]) == [0, 0]
    # A profile given to the area is read step by step: the reserve binds at the second step only.
    grid = reserve_grid(0.0, nt=2)
    grid.areas[0].spinning_reserve_requirement_prof = dense([0.0, 40.0])
    r = pm.optimal_power_flow(grid, opts)
    assert list(r.converged) == [1, 1]
    assert list(r.generator_producing[:, 1]) == [0, 1]
    assert r.generator_cost.sum(axis=1) == pytest.approx([800.0, 1800.0])


def test_area_reserve_without_generators_is_infeasible():
    r = pm.optimal_power_flow(reserve_grid(0.0, empty_area_requirement=10.0),
                              pm.OptimalPowerFlowOptions(area_spinning_reserve=True))
    assert list(r.converged) == [0]


def hvdc_grid(mode, rate, pset=0.0, droop=0.0, dispatchable=False):
    # 100 MW from the cheap unit at bus 0 to the load at bus 1 over a 0.1 p.u. line
    # and the link in parallel.
    grid = pm.MultiCircuit(1, "hvdc")
    b0, b1 = pm.Bus(1, "B0", is_slack=True), pm.Bus(1, "B1")
    grid.add_bus(b0)
    grid.add_bus(b1)
    grid.add_line(pm.Line(1, "L01", bus_from=b0, bus_to=b1, r=0.0, x=0.1, rate=1000.0))
    grid.add_generator(pm.Generator(1, b0, "G0", Pmax=500.0, Cost=10.0))
    grid.add_generator(pm.Generator(1, b1, "G1", Pmax=500.0, Cost=50.0))
    grid.add_load(pm.Load(1, b1, "L1", P=100.0))
    h = pm.HvdcLine(1, bus_from=b0, bus_to=b1, name="H", rate=1.0, pset=pset)
    h.rate.fill(rate)  # the constructor refuses a zero rating
    h.control_mode, h.dispatchable = mode, dispatchable
    h.angle_droop.fill(droop)
    grid.add_hvdc_line(h)
    r = pm.optimal_power_flow(grid, pm.OptimalPowerFlowOptions())
    assert list(r.converged) == [1]
    dtheta = np.angle(r.voltage[0, 0]) - np.angle(r.voltage[0, 1])
    return r, dtheta


FREE, PSET = pm.HvdcControlType.type_0_free, pm.HvdcControlType.type_1_Pset


def test_free_hvdc_link_follows_its_droop_inside_the_rating():
    r, dtheta = hvdc_grid(FREE, 200.0, pset=10.0, droop=1.0)
    droop = 57.295779513 * 1.0 / 100.0  # p.u. per radian
    # line 10 * dtheta + link (0.1 + droop * dtheta) = 1 p.u.
    assert dtheta == pytest.approx(0.9 / (10.0 + droop))
    assert r.hvdc_Pf[0, 0] == pytest.approx(100.0 * (0.1 + droop * dtheta))
    assert r.Sf[0, 0].real + r.hvdc_Pf[0, 0] == pytest.approx(100.0)
    assert r.hvdc_loading[0, 0] == pytest.approx(r.hvdc_Pf[0, 0] / 200.0)


@pytest.mark.parametrize("mode, rate, pset, dispatchable, flow", [
    (FREE, 10.0, 10.0, False, 10.0),  # droop flow 15.2 MW saturates at the rating
    (FREE, 0.0, 10.0, False, 0.0),  # zero rating: no flow, and the angles are not pinned
    (PSET, 30.0, 50.0, False, 30.0),  # set point above the rating
    (PSET, 30.0, -50.0, False, -30.0),
    (PSET, 30.0, 20.0, False, 20.0),
])
def test_hvdc_link_saturation_and_set_points(mode, rate, pset, dispatchable, flow):
    r, dtheta = hvdc_grid(mode, rate, pset=pset, droop=1.0, dispatchable=dispatchable)
    assert r.hvdc_Pf[0, 0] == pytest.approx(flow)
    assert dtheta == pytest.approx((100.0 - flow) / 1000.0)  # the line carries the rest


def test_dispatchable_hvdc_link_stays_within_its_rating():
    r, _ = hvdc_grid(PSET, 30.0, pset=500.0, dispatchable=True)
    assert abs(r.hvdc_Pf[0, 0]) <= 30.0 + 1e-9
    assert r.generator_power[0, 0] == pytest.approx(100.0)


def vsc_grid(dc_voltage_control):
    # AC bus 0 (cheap unit) -> converter -> DC bus 2 -> 0.05 p.u. DC line -> DC bus 3 ->
    # converter -> AC bus 1 with 60 MW of load and an expensive unit.
    grid = pm.MultiCircuit(1, "vsc")
    a0, a1 = pm.Bus(1, "A0", is_slack=True), pm.Bus(1, "A1")
    d0, d1 = pm.Bus(1, "D0", is_dc=True), pm.Bus(1, "D1", is_dc=True)
    for b in (a0, a1, d0, d1):
        grid.add_bus(b)
    grid.add_generator(pm.Generator(1, a0, "G0", Pmax=500.0, Cost=10.0))
    grid.add_generator(pm.Generator(1, a1, "G1", Pmax=500.0, Cost=50.0))
    grid.add_load(pm.Load(1, a1, "L1", P=60.0))
    grid.add_dc_line(pm.DcLine(1, "DC", bus_from=d0, bus_to=d1, r=0.05, rate=1000.0))
    P_ac = pm.ConverterControlType.P_ac
    control = pm.ConverterControlType.Vm_dc if dc_voltage_control else P_ac
    grid.add_vsc(pm.Vsc(1, d0, a0, "C0", rate=100.0, control1=P_ac, control2=control))
    grid.add_vsc(pm.Vsc(1, d1, a1, "C1", rate=100.0, control1=P_ac, control2=P_ac))
    return grid


def test_converters_carry_power_over_the_dc_line_and_fix_the_dc_voltage():
    r = pm.optimal_power_flow(vsc_grid(True), pm.OptimalPowerFlowOptions())
    assert list(r.converged) == [1]
    assert r.vsc_Pf[0] == pytest.approx([-60.0, 60.0])  # from the DC bus to the AC bus
    assert r.Sf[0, 0].real == pytest.approx(60.0)
    assert r.generator_power[0] == pytest.approx([60.0, 0.0])
    assert r.vsc_loading[0] == pytest.approx([-0.6, 0.6])
    # the controlling converter holds its DC bus at 1 p.u.; 0.6 p.u. over R = 0.05 drops 0.03
    assert abs(r.voltage[0, 2]) == pytest.approx(1.0)
    assert abs(r.voltage[0, 3]) == pytest.approx(0.97)


def test_redispatch_needs_aggregation_info_and_expansion_runs_from_python():
    grid, _ = one_bus_grid(2, [40.0, 60.0], gen_cost=10.0)
    with pytest.raises(RuntimeError, match="^inter_aggregation_info has to be provided$"):
        pm.optimal_power_flow(grid, pm.OptimalPowerFlowOptions(dispatch_mode=pm.OpfDispatchMode.InterAreaRedispatch))
    r = pm.optimal_power_flow(grid, pm.OptimalPowerFlowOptions(
        dispatch_mode=pm.OpfDispatchMode.GenerationExpansionPlanning))
    assert list(r.converged) == [1, 1]
    assert r.generator_power[:, 0] == pytest.approx([40.0, 60.0])
    assert list(r.generator_invested[:, 0]) == [1, 1]  # not a candidate: counts as built
    assert r.generator_cost[:, 0] == pytest.approx([400.0, 600.0])
