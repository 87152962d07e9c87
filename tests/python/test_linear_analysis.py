"""Linear analysis classes: options, contingency indices, multi-contingency
factors (built from arrays and computed for a grid) and the factors of a
compiled circuit."""

import numpy as np
import pytest
import scipy.sparse as sp

import pymivo
from pymivo import (
    Bus,
    Contingency,
    ContingencyGroup,
    ContingencyIndices,
    ContingencyOperationTypes,
    DeviceType,
    LinearAnalysisOptions,
    LinearMultiContingencies,
    LinearMultiContingency,
    Line,
    Load,
    MultiCircuit,
)


def test_options_defaults_order_and_types():
    o = LinearAnalysisOptions()
    assert (o.distribute_slack, o.correct_values, o.ptdf_threshold, o.lodf_threshold) == (False, True, 0.001, 0.001)
    o = LinearAnalysisOptions(True, False, 0.01, 0.02)
    assert (o.distribute_slack, o.correct_values, o.ptdf_threshold, o.lodf_threshold) == (True, False, 0.01, 0.02)
    o.ptdf_threshold = 1
    assert o.ptdf_threshold == 1.0 and isinstance(o.ptdf_threshold, float)
    with pytest.raises(TypeError):
        LinearAnalysisOptions("yes")


def test_contingency_indices_columns():
    ci = ContingencyIndices()
    assert ci.branch_contingency_indices.dtype == np.uint64 and ci.branch_contingency_indices.size == 0
    assert ci.bus_contingency_indices.dtype == np.uint64
    assert ci.injections_factors.dtype == np.float64
    ci.branch_contingency_indices = [3, 1]
    assert ci.branch_contingency_indices.tolist() == [3, 1]
    ci.bus_contingency_indices = np.array([4, 5, 6], dtype=np.int64)
    ci.injections_factors = [0.5, 1.0]
    assert ci.bus_contingency_indices.tolist() == [4, 5, 6] and ci.injections_factors.size == 2
    with pytest.raises(TypeError):
        ci.bus_contingency_indices = {"a": 1}
    assert ci.bus_contingency_indices.tolist() == [4, 5, 6]
    ci.injections_factors[0] = 9.0
    assert ci.injections_factors.tolist() == [0.5, 1.0]


def test_contingency_indices_from_contingencies(capfd):
    c1 = Contingency(device_idtag="L1", tpe=DeviceType.LineDevice)
    c2 = Contingency(device_idtag="G1", prop=ContingencyOperationTypes.PowerPercentage, value=30.0,
                     tpe=DeviceType.GeneratorDevice)
    c3 = Contingency(device_idtag="missing", tpe=DeviceType.VscDevice)
    ci = ContingencyIndices([c1, c2, c3], {"L1": 4}, {}, {}, {"G1": 2})
    assert ci.branch_contingency_indices.tolist() == [4]
    assert ci.bus_contingency_indices.tolist() == [2]
    assert ci.injections_factors == pytest.approx([0.3])
    assert capfd.readouterr().err == "Contingency HVDLine idtag not found missing\n"


def flow_group():
    # Line 0 out with factor column (-1, 0.5); 30 % of the injection at bus 1
    # lost, with compensated PTDF column (0.2, -0.4).
    return LinearMultiContingency(
        np.array([0], dtype=np.uint64), np.array([], dtype=np.uint64), np.array([], dtype=np.uint64),
        np.array([1], dtype=np.uint64), sp.csc_matrix(np.array([[-1.0], [0.5]])),
        sp.csc_matrix(np.array([[0.2], [-0.4]])), sp.csc_matrix((2, 0)), sp.csc_matrix((2, 0)), np.array([0.3]))


def test_multi_contingency_from_arrays_by_hand():
    m = flow_group()
    base = np.array([100.0, 20.0])
    inj = np.array([0.0, 50.0])
    assert m.get_contingency_flows(base) == pytest.approx([0.0, 70.0])
    assert m.get_contingency_flows2(base, inj) == pytest.approx([3.0, 64.0])
    # Two positional arrays reach the injections overload.
    assert m.get_contingency_flows(base, inj) == pytest.approx([3.0, 64.0])
    assert m.get_contingency_flows(base, hvdc_flow=None) == pytest.approx([0.0, 70.0])
    assert m.get_alpha_n1(np.array([0.0, 10.0]), 2.0) == pytest.approx([-1.0, 0.5])
    assert m.has_injection_contingencies()
    assert m.compensated_vsc_df.shape == (0, 0) and isinstance(m.compensated_hvdc_df, sp.csc_matrix)
    assert m.branch_indices.dtype == np.uint64
    with pytest.raises(IndexError, match="Mat::operator\\(\\): index out of bounds"):
        m.get_contingency_flows2(base, np.array([1.0]))
    with pytest.raises(RuntimeError, match="addition: incompatible matrix dimensions"):
        m.get_contingency_flows(np.array([1.0, 2.0, 3.0]))


def triangle_grid():
    g = MultiCircuit()
    buses = [Bus(1, name=f"B{i}") for i in range(3)]
    for b in buses:
        g.add_bus(b)
    lines = [Line(1, name=f"L{k}", bus_from=buses[f], bus_to=buses[t], x=0.1) for k, (f, t) in
             enumerate([(0, 1), (1, 2), (0, 2)])]
    for ln in lines:
        g.add_line(ln)
    load = Load(1, bus=buses[2], name="Ld", P=10.0)
    g.add_load(load)
    return g, lines, load


def test_multi_contingencies_of_a_grid():
    g, lines, load = triangle_grid()
    g1 = ContingencyGroup("one line")
    g2 = ContingencyGroup("two lines and a load")
    off = ContingencyGroup("off", active=False)
    for grp in (g1, g2, off):
        g.add_contingency_group(grp)
    g.add_contingency(Contingency(device_idtag=lines[2].idtag, group=g1, tpe=DeviceType.LineDevice))
    g.add_contingency(Contingency(device_idtag=lines[0].idtag, group=g2, tpe=DeviceType.LineDevice))
    g.add_contingency(Contingency(device_idtag=lines[1].idtag, group=g2, tpe=DeviceType.LineDevice))
    g.add_contingency(Contingency(device_idtag=load.idtag, group=g2, tpe=DeviceType.LoadDevice))
    mc = LinearMultiContingencies(g, [g1, None, off, g2])
    assert mc.get_contingency_group_names() == ["one line", "two lines and a load"]
    branch, group = mc.get_single_con_branch_idx()
    assert branch.tolist() == [2] and group.tolist() == [0] and branch.dtype == np.uint64
    assert [c.device_idtag for c in mc.query_group(g2)] == [lines[0].idtag, lines[1].idtag, load.idtag]
    assert [c.idtag for c in mc.queryGroup(g2)] == [c.idtag for c in mc.query_group(g2)]
    assert mc.contingency_groups_used[1] is g2
    assert sorted(mc.contingency_group_dict) == sorted([g1.idtag, g2.idtag])
    # contingency_indices_list hands out views of the stored indices.
    view = mc.contingency_indices_list[1]
    assert view.branch_contingency_indices.tolist() == [0, 1]
    assert view.bus_contingency_indices.tolist() == [2]
    view.injections_factors = [0.25]
    assert mc.contingency_indices_list[1].injections_factors.tolist() == [0.25]
    del mc
    assert view.injections_factors.tolist() == [0.25]  # the view keeps its owner alive
    assert LinearMultiContingencies(g, []).multi_contingencies == []


def test_none_arguments_are_type_errors():
    g, _, _ = triangle_grid()
    with pytest.raises(TypeError):
        LinearMultiContingencies(None, [])
    mc = LinearMultiContingencies(g, [])
    with pytest.raises(TypeError):
        mc.compute(None, 0.0, 0.0)
    with pytest.raises(TypeError):
        mc.query_group(None)
    with pytest.raises(TypeError):
        pymivo.LinearAnalysis(None)


needs_compile = pytest.mark.skipif(not hasattr(pymivo, "compile") or not hasattr(pymivo, "NumericalCircuit"),
                                   reason="compile and NumericalCircuit are not bound on this branch yet")


@needs_compile
def test_triangle_factors_and_flows_by_hand():
    g, lines, load = triangle_grid()
    g.buses[0].is_slack.fill(True)
    nc = pymivo.compile(g, pymivo.Logger())
    la = pymivo.LinearAnalysis(nc)
    t = 1.0 / 3.0
    np.testing.assert_allclose(la.PTDF, [[0, -2 * t, -t], [0, t, -t], [0, -t, -2 * t]], atol=1e-12)
    np.testing.assert_allclose(la.LODF, [[-1, -1, 1], [-1, -1, 1], [1, 1, -1]], atol=1e-12)
    S = np.array([0.0, 0.0, -10.0])
    np.testing.assert_allclose(la.get_flows(S), [10 * t, 10 * t, 20 * t], atol=1e-12)
    np.testing.assert_array_equal(la.get_flows(S), la.get_flows_vec(S, None, None))
    a = la.PTDF
    a[:] = 5.0
    assert la.PTDF[0, 0] == 0.0
    with pytest.raises(AttributeError):
        la.PTDF = a


def test_linear_analysis_ts_groups_and_rows():
    g = MultiCircuit(nt=10)
    buses = [Bus(10, name=f"B{i}") for i in range(3)]
    for b in buses:
        g.add_bus(b)
    lines = [Line(10, name=f"L{k}", bus_from=buses[f], bus_to=buses[t], x=0.1) for k, (f, t) in
             enumerate([(0, 1), (1, 2), (0, 2)])]
    for ln in lines:
        g.add_line(ln)
    g.add_generator(pymivo.Generator(10, bus=buses[0], name="G"))
    prof = lines[2].active
    prof.set(3, False)
    prof.set(7, False)
    lines[2].active = prof
    ts = pymivo.LinearAnalysisTs(g)
    assert ts.nt == 10 and ts.time_indices == list(range(10))
    assert ts.representative_time_indices == [0, 3]
    assert ts.mapping == [0, 0, 0, 3, 0, 0, 0, 3, 0, 0]
    assert ts.groups == {0: [0, 1, 2, 4, 5, 6, 8, 9], 3: [3, 7]}
    P = np.zeros((10, 3), dtype=complex)
    P[:, 2] = -np.arange(1.0, 11.0)
    F = ts.get_flows_ts(P)
    for t in range(10):
        np.testing.assert_allclose(F[t], ts.get_flows_at(t, P[t]), atol=1e-12)
    la = ts.get_linear_analysis_at(7)
    assert np.all(la.PTDF[2] == 0.0)
    del ts
    assert la.PTDF.shape == (3, 3)  # the view keeps its owner alive
    with pytest.raises(TypeError):
        pymivo.LinearAnalysisTs(g).get_linear_analysis_at(-1)
    with pytest.raises(IndexError, match="LinearAnalysisTs time index not found"):
        pymivo.LinearAnalysisTs(g, time_indices=[1, 2]).get_linear_analysis_at(5)
    with pytest.raises(RuntimeError, match="LinearAnalysisTs multi-contingencies were not computed"):
        pymivo.LinearAnalysisTs(g, compute_multi_contingencies=False).get_multiple_contingencies_at(0)
    with pytest.raises(ValueError, match="LinearAnalysisTs flows input has wrong shape"):
        pymivo.LinearAnalysisTs(g).get_flows_ts(np.zeros((3, 10), dtype=complex))
    with pytest.raises(RuntimeError, match="No time indices found for LinearAnalysisTs"):
        pymivo.LinearAnalysisTs(MultiCircuit(nt=0))
    with pytest.raises(TypeError):
        pymivo.LinearAnalysisTs(None)


def test_multi_contingencies_are_copies_that_survive_a_new_compute():
    g, lines, _ = triangle_grid()
    g.add_generator(pymivo.Generator(1, bus=g.buses[0], name="G"))
    grp = ContingencyGroup("L2")
    g.add_contingency_group(grp)
    g.add_contingency(Contingency(device_idtag=lines[2].idtag, group=grp, tpe=DeviceType.LineDevice))
    la = pymivo.LinearAnalysisTs(g, compute_multi_contingencies=False).get_linear_analysis_at(0)
    mc = LinearMultiContingencies(g, [grp])
    assert mc.multi_contingencies == []
    mc.compute(la, 0.0, 0.0)
    first = mc.multi_contingencies[0]
    np.testing.assert_allclose(first.mlodf_factors.toarray().ravel(), la.LODF[:, 2], atol=1e-12)
    assert first.compensated_vsc_df.shape == (0, 0)
    mc.compute(la, 0.0, 2.0)  # drops every factor
    assert mc.multi_contingencies[0].mlodf_factors.nnz == 0
    np.testing.assert_allclose(first.mlodf_factors.toarray().ravel(), la.LODF[:, 2], atol=1e-12)
    # Post-contingency flows: line 2 carries nothing, the rest by hand.
    base = la.get_flows(np.array([0.0, 0.0, -10.0]))
    np.testing.assert_allclose(first.get_contingency_flows(base), [10.0, 10.0, 0.0], atol=1e-9)
