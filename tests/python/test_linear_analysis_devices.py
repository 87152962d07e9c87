"""Linear analysis of grids with phase shifters, HVDC links and VSC converters, built in Python,
against factors and flows worked out by hand."""
import numpy as np
import pytest

import pymivo as pm

CCT = pm.ConverterControlType


def _grid(n, name, dc=()):
    grid = pm.MultiCircuit(1, name)
    buses = [pm.Bus(1, f"B{k}", is_slack=(k == 0), is_dc=(k in dc)) for k in range(n)]
    for b in buses:
        grid.add_bus(b)
    return grid, buses


def _analysis(grid, **flags):
    nc = pm.compile(grid, pm.Logger())
    return nc, pm.LinearAnalysis(nc, **flags)


def test_phase_shifter_loop_flow_by_hand():
    # Lines 0-1 and 1-2 and a transformer 0-2 shifting 0.1 rad, all x = 0.1 p.u., Sbase 100 MVA.
    # The shifter alone: Pf_shift = −0.1 / 0.1 · 100 = −100 MW on the transformer, taken at bus 0 and
    # given at bus 2. With no injections the loop flow is θs / (3x) = 1/3 p.u. round 0 → 1 → 2 → 0,
    # so 100/3 MW on the lines and −100/3 MW on the transformer. 30 MW of load at bus 2 adds 10 MW
    # over the two lines and 20 MW over the transformer.
    grid, b = _grid(3, "shifter")
    grid.add_line(pm.Line(1, "L01", bus_from=b[0], bus_to=b[1], x=0.1))
    grid.add_line(pm.Line(1, "L12", bus_from=b[1], bus_to=b[2], x=0.1))
    grid.add_transformer(pm.Transformer2W(1, "T02", bus_from=b[0], bus_to=b[2], x=0.1, tap_phase=0.1))
    grid.add_load(pm.Load(1, b[2], "D", P=30.0))
    nc, la = _analysis(grid)
    np.testing.assert_allclose(la.Pf_shift, [0.0, 0.0, -100.0], atol=1e-9)
    np.testing.assert_allclose(la.Pbus_shift, [-100.0, 0.0, 100.0], atol=1e-9)
    third = 100.0 / 3.0
    np.testing.assert_allclose(la.get_flows(np.zeros(3)), [third, third, -third], atol=1e-9)
    np.testing.assert_allclose(la.get_flows(nc.get_power_injections()), [third + 10, third + 10, -third + 20],
                               atol=1e-9)
    # The same transformer without its shift: no offsets, and the plain 10/10/20 MW split.
    grid.transformers[0].tap_phase.fill(0.0)
    nc, la = _analysis(grid)
    np.testing.assert_array_equal(la.Pf_shift, np.zeros(3))
    np.testing.assert_allclose(la.get_flows(nc.get_power_injections()), [10.0, 10.0, 20.0], atol=1e-9)


def test_hvdc_factors_by_hand():
    # Triangle of equal lines L0 (0-1), L1 (0-2), L2 (1-2), slack 0, and a link from bus 1 to bus 2:
    # 1 MW sent over the link leaves bus 1 and enters bus 2, and the AC grid carries it back from 2
    # to 1: 2/3 over L2 against its direction, 1/3 round 2 → 0 → 1. A second link joins bus 2 to an
    # island of its own (buses 3, 4 with the PV bus 3 as its slack, line 3-4): 1 MW sent from 2 to 4
    # leaves bus 2 (+2/3 on L1, +1/3 on L2, +1/3 on L0) and flows back 4 → 3 (−1 on line 3-4).
    grid, b = _grid(5, "hvdc")
    lines = [pm.Line(1, f"L{k}", bus_from=b[f], bus_to=b[t], x=0.1)
             for k, (f, t) in enumerate([(0, 1), (0, 2), (1, 2), (3, 4)])]
    for line in lines:
        grid.add_line(line)
    grid.add_generator(pm.Generator(1, b[3], "G3", P=0.0))
    links = [pm.HvdcLine(1, bus_from=b[1], bus_to=b[2], name="H12", pset=30.0),
             pm.HvdcLine(1, bus_from=b[2], bus_to=b[4], name="H24", pset=0.0)]
    for link in links:
        grid.add_hvdc_line(link)
    grid.add_load(pm.Load(1, b[2], "D", P=60.0))
    nc, la = _analysis(grid)
    t = 1.0 / 3.0
    df = np.array([[t, t], [-t, 2 * t], [-2 * t, t], [0.0, -1.0]])
    np.testing.assert_allclose(la.HvdcDF, df, atol=1e-12)
    np.testing.assert_array_equal(la.HvdcODF, -la.HvdcDF)
    # The links take no part in the AC factors: the triangle's PTDF and the island's own.
    np.testing.assert_allclose(la.PTDF, [[0, -2 * t, -t, 0, 0], [0, -t, -2 * t, 0, 0], [0, t, -t, 0, 0],
                                         [0, 0, 0, 0, -1]], atol=1e-12)
    # 60 MW of load at bus 2 and 30 MW over the first link: 20/40/20 MW minus the link's 10/−10/−20.
    S = np.array([0.0, 0.0, -60.0, 0.0, 0.0])
    flows = la.get_flows(S, np.array([30.0, 0.0]))
    np.testing.assert_allclose(flows, [20 + 10, 40 - 10, 20 - 20, 0.0], atol=1e-9)
    # Losing the first link: its flow returns to the AC grid, the flows without it.
    group = pm.ContingencyGroup("H12 out")
    grid.add_contingency_group(group)
    grid.add_contingency(pm.Contingency(device_idtag=links[0].idtag, group=group, tpe=pm.DeviceType.HVDCLineDevice))
    mc = pm.LinearMultiContingencies(grid, [group])
    mc.compute(la, 0.0, 0.0)
    m = mc.multi_contingencies[0]
    assert m.hvdc_indices.tolist() == [0] and m.branch_indices.size == 0
    np.testing.assert_allclose(m.hvdc_odf.toarray(), -df[:, :1], atol=1e-12)
    np.testing.assert_allclose(m.get_contingency_flows(flows, hvdc_flow=np.array([30.0, 0.0])), la.get_flows(S), atol=1e-9)


def _acdc(control1=CCT.P_dc, control1_val=10.0):
    # AC buses 0 (slack) and 1 joined by a 0.1 p.u. line; DC buses 2 and 3 joined by a 0.05 p.u. DC
    # line; converter A (DC 2 to AC 0) holds the DC voltage at bus 2, converter B (DC 3 to AC 1) the
    # given control.
    grid, b = _grid(4, "acdc", dc=(2, 3))
    grid.add_line(pm.Line(1, "L01", bus_from=b[0], bus_to=b[1], x=0.1))
    grid.add_dc_line(pm.DcLine(1, "D23", bus_from=b[2], bus_to=b[3], r=0.05))
    grid.add_vsc(pm.Vsc(1, bus_from=b[2], bus_to=b[0], name="A", control1=CCT.Vm_dc, control1_val=1.0,
                        control2=CCT.P_ac, control2_val=0.0))
    grid.add_vsc(pm.Vsc(1, bus_from=b[3], bus_to=b[1], name="B", control1=control1, control1_val=control1_val,
                        control2=CCT.Q_ac, control2_val=0.0))
    return grid


@pytest.mark.parametrize("droop, setpoint, coupling", [
    (False, False, 0.01),  # not in angle droop: the weak coupling
    (True, False, 1.0),    # angle droop of 100/57.2957... MW per degree: 1 p.u. per radian on 100 MVA
    (True, True, 0.01),    # converters as set points
])
def test_vsc_factors_by_hand(droop, setpoint, coupling):
    # Buses 0 (AC slack) and 2 (DC voltage held) are the references; buses 1 and 3 are solved with
    # B = [[10 + c, −c], [−c, 20 + c]] (line 1/0.1, DC line 1/0.05, converter B's coupling c), so
    # B⁻¹ = [[20 + c, c], [c, 10 + c]] / det, det = (10 + c)(20 + c) − c². The line's flow is
    # −10·θ1 and the DC line's −20·θ3 per unit of injection.
    grid = _acdc(CCT.P_dc_angle_droop, 100.0 / 57.295779513) if droop else _acdc()
    nc, la = _analysis(grid, converters_as_setpoint=setpoint)
    c = coupling
    det = (10 + c) * (20 + c) - c * c
    ptdf = np.array([[0, -10 * (20 + c), 0, -10 * c], [0, -20 * c, 0, -20 * (10 + c)]]) / det
    np.testing.assert_allclose(la.PTDF, ptdf, atol=1e-12)
    # Converter A joins two reference buses: no factor. Converter B sends from DC bus 3 to AC bus 1.
    df = np.column_stack([np.zeros(2), ptdf[:, 1] - ptdf[:, 3]])
    np.testing.assert_allclose(la.VscDF, df, atol=1e-12)
    np.testing.assert_allclose(la.VscDF[:, 1], [-200 / det, 200 / det], atol=1e-12)
    np.testing.assert_array_equal(la.VscODF, -la.VscDF)
    assert la.HvdcDF.shape == (2, 0)
    # Losing converter B removes its transfer: the outage column is the negative distribution column.
    group = pm.ContingencyGroup("B out")
    grid.add_contingency_group(group)
    grid.add_contingency(pm.Contingency(device_idtag=grid.vscs[1].idtag, group=group, tpe=pm.DeviceType.VscDevice))
    mc = pm.LinearMultiContingencies(grid, [group])
    mc.compute(la, 0.0, 0.0)
    m = mc.multi_contingencies[0]
    assert m.vsc_indices.tolist() == [1]
    np.testing.assert_allclose(m.vsc_odf.toarray()[:, 0], -df[:, 1], atol=1e-12)
    base = np.array([5.0, -7.0])
    np.testing.assert_allclose(m.get_contingency_flows(base, vsc_flow=np.array([0.0, 50.0])),
                               base - 50.0 * df[:, 1], atol=1e-9)
