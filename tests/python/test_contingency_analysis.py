"""Contingency analysis from Python: options, results, the report and its
SRAP classification, both entry points with both methods, checked against
PYPOWER's AC and DC power flows of the grid with the contingency applied, and
the same arrays and report rows for every thread count (also beside a
concurrent study)."""
import os
import threading

import numpy as np
import pytest

import pymivo
from matpower_case_files import case_path as _path, case_ppc as _ppc

pypower_api = pytest.importorskip("pypower.api")

pytestmark = [pytest.mark.filterwarnings("ignore::RuntimeWarning"),
              pytest.mark.filterwarnings("ignore::PendingDeprecationWarning")]
Op = pymivo.ContingencyOperationTypes
HW = os.cpu_count() or 1


def _branch_order(nc, ppc):
    """Compiled branch index of each file branch row, matched on buses and impedance."""
    row = {int(b): i for i, b in enumerate(ppc["bus"][:, 0])}
    pb = nc.passive_branch_data
    F, T, R, X = (np.asarray(a) for a in (pb.F, pb.T, pb.R, pb.X))
    free = {}
    for k in range(pb.nelm):
        free.setdefault((int(F[k]), int(T[k]), float(R[k]), float(X[k])), []).append(k)
    order = [free[(row[int(r[0])], row[int(r[1])], float(r[2]), float(r[3]))].pop(0) for r in ppc["branch"]]
    assert sorted(order) == list(range(pb.nelm))
    return np.array(order)


def _connected_without(ppc, out):
    row = {int(b): i for i, b in enumerate(ppc["bus"][:, 0])}
    parent = list(range(len(row)))

    def find(a):
        while parent[a] != a:
            parent[a] = parent[parent[a]]
            a = parent[a]
        return a
    for k, r in enumerate(ppc["branch"]):
        if k not in out:
            parent[find(row[int(r[0])])] = find(row[int(r[1])])
    return len({find(a) for a in range(len(row))}) == 1


def _group(grid, name, changes):
    """A contingency group of (device, operation, value, device type) changes."""
    cg = pymivo.ContingencyGroup(name)
    grid.add_contingency_group(cg)
    for k, (device, prop, value, tpe) in enumerate(changes):
        tag = device if isinstance(device, str) else device.idtag
        grid.add_contingency(pymivo.Contingency(device_idtag=tag, name=f"{name}.{k}", prop=prop,
                                                value=value, group=cg, tpe=tpe))


def _branch_devices(grid):
    """Branches are named by their idtag."""
    return {tag: tag for tag in pymivo.compile(grid, pymivo.Logger()).passive_branch_data.idtag}


# ---------------------------------------------------------------- options and containers

def test_options_defaults_views_and_copies():
    o = pymivo.ContingencyAnalysisOptions()
    assert o.pf_options.solver_type == pymivo.SolverType.DC
    assert pymivo.PowerFlowOptions().solver_type == pymivo.SolverType.NR
    assert o.contingency_method == pymivo.ContingencyMethod.PowerFlow
    lin = o.lin_options
    assert (lin.distribute_slack, lin.correct_values, lin.ptdf_threshold, lin.lodf_threshold) == (False, True, 0.001,
                                                                                                  0.001)
    assert (o.use_srap, o.srap_max_power, o.srap_top_n, o.srap_dead_band) == (False, 1400.0, 5, 10.0)
    assert (o.srap_rever_to_nominal_rating, o.detailed_massive_report, o.contingency_dead_band) == (False, False, 0.0)
    view = o.pf_options
    view.max_iter = 77
    assert o.pf_options.max_iter == 77
    other = pymivo.ContingencyAnalysisOptions()
    assert other.pf_options.max_iter == 25  # defaults are not shared
    given = pymivo.LinearAnalysisOptions(True, False, 0.01, 0.02)
    o.lin_options = given
    given.ptdf_threshold = 0.5
    assert (o.lin_options.distribute_slack, o.lin_options.ptdf_threshold, o.lin_options.lodf_threshold) == (
        True, 0.01, 0.02)
    pf = pymivo.PowerFlowOptions(pymivo.SolverType.NR)
    o2 = pymivo.ContingencyAnalysisOptions(pf_options=pf, srap_top_n=3,
                                           contingency_method=pymivo.ContingencyMethod.PTDF)
    pf.max_iter = 5
    assert o2.pf_options.max_iter == 25 and o2.srap_top_n == 3
    for bad in ({"pf_options": None}, {"lin_options": None}):
        with pytest.raises(TypeError):
            pymivo.ContingencyAnalysisOptions(**bad)
    with pytest.raises(TypeError):
        o.pf_options = None


def test_results_containers():
    r = pymivo.ContingencyAnalysisResults(3, 4, 0, 0, 0, 0, 0, np.zeros(5), None)
    assert r.max_loading.shape == (5, 4) and r.S.shape == (5, 3) and r.srap_used_power.shape == (5, 3)
    assert not r.max_loading.any() and r.study_results_type == pymivo.StudyResultsType.ContingencyAnalysis
    with pytest.raises(TypeError):
        pymivo.ContingencyAnalysisResults(3, 4, 0, 0, 0, 0, 0, np.zeros(5))
    r.setContingency(np.array([10.0, 20.0]), np.array([0.5, 1.2]), 0)
    assert r.max_flows[0, :2].tolist() == [10 + 0j, 20 + 0j] and r.overload_count[0, :2].tolist() == [1, 1]
    r.setContingency(np.array([11.0, 21.0]), np.array([-0.5, 1.1]), 0)  # equal or smaller modulus: kept
    assert r.max_flows[0, :2].tolist() == [10 + 0j, 20 + 0j] and r.overload_count[0, :2].tolist() == [1, 1]
    with pytest.raises(IndexError, match="Mat::operator\\(\\): index out of bounds"):
        r.setContingency(np.array([10.0, 20.0]), np.array([0.5, 1.2]), 5)
    with pytest.raises(ValueError, match="setContingency"):
        r.setContingency(np.array([10.0]), np.array([0.5, 1.2]), 1)
    with pytest.raises(ValueError):
        r.setContingency(np.ones(5), np.ones(5), 1)
    with pytest.raises(TypeError):
        r.setContingency(None, 0)
    assert not r.max_loading[1].any()
    a, b = r.report, r.report
    a.add(0, 1.0, 0, 0, "", "", "L", "G", 1.0, 1.0, 1.0, 0, 0, 0, 0.0, 0.0, 0.0, "o", "s", 0.0)
    assert b.size() == 1 and r.report.size() == 1

    s = pymivo.ContingencySnapshotResults(2, 2, 1, 1, 3)
    assert repr(s) == "<ContingencySnapshotResults elapsed=0.000000>"
    assert s.converged_values.dtype == np.int32 and s.converged_values.tolist() == [0, 0, 0]
    s.set_contingency(np.array([10.0, -5.0]), np.array([0.1, 0.2]), 1)
    assert s.Sf[1].tolist() == [10, -5] and s.St[1].tolist() == [-10, 5] and not s.voltage.any()
    with pytest.raises(IndexError):
        s.set_contingency(np.array([1.0, 1.0]), np.array([1.0, 1.0]), 3)
    with pytest.raises(ValueError):
        s.set_contingency(pymivo.NumericPowerFlowResults(1, 2, 1, 1), 0)
    with pytest.raises(TypeError):
        s.set_contingency(None, 0)
    rep = s.report
    rep.add(0, 1.0, 0, 0, "", "", "L", "G", 1.0, 1.0, 1.0, 0, 0, 0, 0.0, 0.0, 0.0, "o", "s", 0.0)
    assert s.report.size() == 0
    with pytest.raises(AttributeError):
        s.Sf = np.zeros((3, 2))


def _entry(**kw):
    args = dict(time_index=1, t_prob=1.0, mon_idx=2, con_group_idx=3, area_from="A", area_to="B", base_name="L1",
                contingency_name="G1", base_rating=100, contingency_rating=110.0, srap_rating=150.0,
                base_flow=120, post_contingency_flow=1.5 - 2j, post_srap_flow=3.0, base_loading=1.2,
                post_contingency_loading=1.3, post_srap_loading=0.9, msg_ov="Overload not acceptable",
                msg_srap="SRAP applicable", srap_power=30.0)
    args.update(kw)
    return pymivo.ContingencyTableEntry(**args)


def test_entries_and_reports():
    e = _entry()
    assert e.solved_by_srap is False and e.base_flow == 120 + 0j and e.base_rating == 100.0
    with pytest.raises(TypeError):
        _entry(time_index=-1)
    e.time_index = -1
    assert e.time_index == 2 ** 64 - 1
    with pytest.raises(TypeError):
        e.time_index = 2 ** 31
    e.base_flow = 3
    assert e.base_flow == 3 + 0j

    rep = pymivo.ContingencyResultsReport()
    assert rep.size() == 0 and rep.entries == [] and rep.get_index() == [] and rep.nCols() == 20
    headers = pymivo.ContingencyResultsReport.get_headers()
    assert len(headers) == 20 and headers[0] == "Time idx" and headers[-1] == "Solved with SRAP"
    rep.add_entry(e)
    e.msg_ov = "changed"
    assert rep.entries[0].msg_ov == "Overload not acceptable"
    got = rep.entries[0]
    got.msg_ov = "changed"
    assert rep.entries[0].msg_ov == "Overload not acceptable"
    other = pymivo.ContingencyResultsReport()
    other.add_entry(_entry(base_name="x"))
    other.add(**{**{k: getattr(_entry(), k) for k in (
        "time_index", "t_prob", "mon_idx", "con_group_idx", "area_from", "area_to", "base_name", "contingency_name",
        "base_rating", "contingency_rating", "srap_rating", "base_flow", "post_contingency_flow", "post_srap_flow",
        "base_loading", "post_contingency_loading", "post_srap_loading", "msg_ov", "msg_srap", "srap_power")},
        "base_name": "y", "solved_by_srap": True})
    rep.merge(other)
    assert [x.base_name for x in rep.entries] == ["L1", "x", "y"] and other.size() == 2
    assert rep.get_index() == [0, 1, 2]
    with pytest.raises(TypeError):
        rep.add_entry(None)
    with pytest.raises(TypeError):
        rep.merge(None)
    with pytest.raises(AttributeError):
        rep.entries = []

    text = rep.to_string(3)
    lines = text.splitlines()
    assert lines[0].startswith("+-") and lines[-1].startswith("+-") and lines[1].startswith("| time_index")
    assert " 1.000 " in text and " 100.000 " in text and " 120.000000 + 0.000000j " in text
    assert " 1.500000 - 2.000000j " in text and " true " in lines[-2] and "mon_idx" not in text
    assert len({len(line) for line in lines}) == 1
    empty = pymivo.ContingencyResultsReport().to_string(2)
    assert len(empty.splitlines()) == 3
    with pytest.raises(TypeError):
        rep.to_string(2.5)
    with pytest.raises(TypeError):
        rep.to_string(d=2)


def _srap_circuit():
    """Four buses, two monitored lines of rate 100 and contingency rate 100."""
    nt = 1
    grid = pymivo.MultiCircuit(nt)
    buses = [pymivo.Bus(nt, f"B{i}", is_slack=(i == 0)) for i in range(4)]
    for b in buses:
        grid.add_bus(b)
    for k in range(2):
        grid.add_line(pymivo.Line(nt, f"L{k}", bus_from=buses[k], bus_to=buses[k + 1], x=0.1, rate=100.0))
    grid.add_generator(pymivo.Generator(nt, buses[0], "G"))
    return pymivo.compile(grid, pymivo.Logger())


def _analyze(rep, nc, Pc=130.0, srate=150.0, max_power=1400.0, top_n=5, mc="empty", used=None,
             area_names=("North", "South"), group=None):
    if isinstance(mc, str):
        sp = pytest.importorskip("scipy.sparse")
        empty = np.zeros(0, dtype=np.uint64)
        z = sp.csc_matrix((2, 0))
        mc = pymivo.LinearMultiContingency(empty, empty, empty, empty, z, z, z, z, np.zeros(0))
    used = np.zeros((2, 4)) if used is None else used
    rep.analyze(t=3, t_prob=1.0, mon_idx=np.array([0], dtype=np.uint64), nc=nc, base_flow=np.array([90.0, 0.0]),
                base_loading=np.array([0.9, 0.0]), contingency_flows=np.array([Pc, 0.0]),
                contingency_loadings=np.array([abs(Pc) / 100.0, 0.0]), contingency_idx=1,
                contingency_group=group or pymivo.ContingencyGroup("G"), contingency_dead_band=0.0,
                F=np.array([0, 1]), T=np.array([1, 2]), bus_area_indices=np.array([0, 1, 1, 0], dtype=np.uint64),
                area_names=area_names, detailed_massive_report=True, top_n=top_n, using_srap=True,
                srap_ratings=np.array([srate, 150.0]), srap_dead_band=10.0, srap_max_power=max_power,
                srap_rever_to_nominal_rating=False, multi_contingency=mc,
                PTDF=np.array([[0.5, 0.2, -0.3, 0.0005], [0.1, 0.1, 0.1, 0.1]]),
                available_power=np.array([40.0, 100.0, 50.0, 10.0]), srap_used_power=used)
    return rep.entries[-1]


def test_analyze_srap_worked_example_and_variants():
    nc = _srap_circuit()
    cases = [  # (kwargs, msg_ov, msg_srap, srap_power, post-SRAP flow, solved)
        ({}, "Overload acceptable", "SRAP applicable", 30.0, 100.0, True),
        ({"max_power": 30.0}, "Overload not acceptable", "SRAP applicable", 0.0, 130.0, False),
        ({"top_n": 1}, "Overload not acceptable", "SRAP applicable", 0.0, 130.0, False),
        ({"Pc": -130.0}, "Overload not acceptable", "SRAP applicable", 0.0, 130.0, False),
        ({"srate": 125.0}, "Overload not acceptable", "SRAP not applicable", 30.0, 100.0, True),
        ({"srate": 110.0}, "Overload not acceptable", "SRAP not applicable", 0.0, 130.0, False),
        ({"mc": None}, "Overload not acceptable", "SRAP applicable", 0.0, 130.0, False),
    ]
    for kw, msg_ov, msg_srap, power, post, solved in cases:
        rep = pymivo.ContingencyResultsReport()
        used = np.zeros((2, 4))
        row = _analyze(rep, nc, used=used, **kw)
        assert (row.msg_ov, row.msg_srap, row.solved_by_srap) == (msg_ov, msg_srap, solved), kw
        assert row.srap_power == pytest.approx(power) and row.post_srap_flow.real == pytest.approx(post), kw
        assert (row.time_index, row.mon_idx, row.con_group_idx, row.contingency_name) == (3, 0, 1, "G")
        assert (row.area_from, row.area_to) == ("North", "South") and row.base_flow == 90 + 0j
        assert not used.any()  # the caller's array is not written
    # Area names from a generator; a single text is refused.
    rep = pymivo.ContingencyResultsReport()
    assert _analyze(rep, nc, area_names=(n for n in ["X", "Y"])).area_to == "Y"
    with pytest.raises(TypeError):
        _analyze(rep, nc, area_names="NS")
    with pytest.raises(TypeError):
        rep.analyze(*([None] * 26))
    size = rep.size()
    with pytest.raises(TypeError):
        rep.analyze(
            3, 1.0, np.array([0], dtype=np.uint64), nc, np.zeros(2), np.zeros(2), np.zeros(2), np.zeros(2), 1, None,
            0.0, np.array([0, 1]), np.array([1, 2]), np.zeros(4, dtype=np.uint64), [], True, 5, True, np.zeros(2),
            10.0, 1400.0, False, None, np.zeros((2, 4)), np.zeros(4), np.zeros((2, 4)))
    with pytest.raises(IndexError, match="Mat::operator"):
        rep.analyze(3, 1.0, np.array([5], dtype=np.uint64), nc, np.zeros(2), np.zeros(2), np.zeros(2), np.zeros(2),
                    1, pymivo.ContingencyGroup("G"), 0.0, np.array([0, 1]), np.array([1, 2]),
                    np.zeros(4, dtype=np.uint64), [], True, 5, True, np.zeros(2), 10.0, 1400.0, False, None,
                    np.zeros((2, 4)), np.zeros(4), np.zeros((2, 4)))
    assert rep.size() == size


# ---------------------------------------------------------------- AC against PYPOWER

def _n1_grid(name):
    grid = pymivo.read_file(_path(name))
    nc = pymivo.compile(grid, pymivo.Logger())
    devices = _branch_devices(grid)
    for k, tag in enumerate(nc.passive_branch_data.idtag):
        _group(grid, f"N-1 {k}", [(devices[tag], Op.Active, 0.0, pymivo.DeviceType.NoDevice)])
    return grid, nc


@pytest.mark.parametrize("name", ["case14", "case30"])
def test_ac_n1_matches_pypower_with_the_branch_removed(name):
    ppc = _ppc(name)
    grid, nc = _n1_grid(name)
    order = _branch_order(nc, ppc)
    pf = pymivo.PowerFlowOptions(pymivo.SolverType.NR, tolerance=1e-10, max_iter=30)
    opts = pymivo.ContingencyAnalysisOptions(pf_options=pf)
    snap = pymivo.run_contingencies_at(grid, opts, 1)
    assert snap.Sf.shape == (nc.passive_branch_data.nelm, nc.passive_branch_data.nelm)
    ppopt = pypower_api.ppoption(VERBOSE=0, OUT_ALL=0, PF_TOL=1e-10, PF_MAX_IT=30)
    checked = 0
    for row, k in enumerate(order):  # file branch `row` is compiled branch k and group k
        if not _connected_without(ppc, {row}):
            continue
        case = {key: (v.copy() if isinstance(v, np.ndarray) else v) for key, v in ppc.items()}
        case["branch"][row, 10] = 0
        res, ok = pypower_api.runpf(case, ppopt)
        assert ok
        Sf = res["branch"][:, 13] + 1j * res["branch"][:, 14]
        Sf[row] = 0.0
        assert snap.converged_values[k] == 1
        np.testing.assert_allclose(snap.Sf[k][order], Sf, rtol=0, atol=1e-6)
        checked += 1
    assert checked >= 15

    # The folded maxima: per branch, the loading of largest modulus over the groups.
    series = pymivo.run_contingencies(grid, opts, 2)
    L = snap.loading
    pick = np.argmax(np.abs(L), axis=0)
    cols = np.arange(L.shape[1])
    np.testing.assert_array_equal(series.max_loading[0], L[pick, cols])
    np.testing.assert_array_equal(series.max_flows[0], snap.Sf[pick, cols])


# ---------------------------------------------------------------- linear against PYPOWER's DC power flow

def test_linear_matches_pypower_dc_power_flow_of_each_changed_grid():
    ppc = _ppc("case118")
    grid = pymivo.read_file(_path("case118"))
    nc = pymivo.compile(grid, pymivo.Logger())
    order = _branch_order(nc, ppc)
    devices = _branch_devices(grid)
    tags = list(nc.passive_branch_data.idtag)
    bus_row = {b.idtag: i for i, b in enumerate(grid.buses)}
    base_mva = ppc["baseMVA"]

    # A second generator beside an existing one, in both models.
    g_row = next(i for i, g in enumerate(ppc["gen"]) if g[1] > 50 and ppc["bus"][bus_row[grid.generators[i].bus.idtag], 1] != 3)
    host = grid.generators[g_row]
    extra = pymivo.Generator(1, host.bus, "extra", P=25.0, vset=float(ppc["gen"][g_row, 5]))
    grid.add_generator(extra)
    gen_rows = np.vstack([ppc["gen"], ppc["gen"][g_row]])
    gen_rows[-1, 1] = 25.0
    ppc["gen"] = gen_rows
    other = next(i for i, g in enumerate(ppc["gen"][:-1]) if g[1] > 20 and i != g_row
                 and ppc["bus"][bus_row[grid.generators[i].bus.idtag], 1] != 3)
    load = next(ld for ld in grid.loads if ld.P.get(0) > 10)
    load_bus = bus_row[load.bus.idtag]

    pairs = [(r1, r2) for r1 in range(len(order)) for r2 in range(r1 + 1, len(order))
             if _connected_without(ppc, {r1, r2})]
    single = next(r for r in range(len(order)) if _connected_without(ppc, {r}))
    two = pairs[7]
    line_row = pairs[30][0]
    Gen, Ld = pymivo.DeviceType.GeneratorDevice, pymivo.DeviceType.LoadDevice
    br = lambda r: (devices[tags[order[r]]], Op.Active, 0.0, pymivo.DeviceType.NoDevice)
    groups = [  # (changes, file-branch outages, {gen row: factor}, {bus: PD})
        ([br(single)], {single}, {}, {}),
        ([br(two[0]), br(two[1])], set(two), {}, {}),
        ([(host, Op.PowerPercentage, 30.0, Gen), br(line_row)], {line_row}, {g_row: 0.3}, {}),
        ([(grid.generators[other], Op.PowerPercentage, 0.0, Gen)], set(), {other: 0.0}, {}),
        ([(load, Op.Active, 0.0, Ld)], set(), {}, {load_bus: 0.0}),
        ([(host, Op.PowerPercentage, 50.0, Gen), (extra, Op.Active, 0.0, Gen)], set(), {g_row: 0.5, len(ppc["gen"]) - 1: 0.0}, {}),
    ]
    for k, (changes, _, _, _) in enumerate(groups):
        _group(grid, f"G{k}", changes)
    lin = pymivo.LinearAnalysisOptions(ptdf_threshold=0.0, lodf_threshold=0.0)
    opts = pymivo.ContingencyAnalysisOptions(lin_options=lin, contingency_method=pymivo.ContingencyMethod.PTDF)
    snap = pymivo.run_contingencies_at(grid, opts, 1)
    ppopt = pypower_api.ppoption(VERBOSE=0, OUT_ALL=0)
    for k, (_, outs, gens, loads) in enumerate(groups):
        case = {key: (v.copy() if isinstance(v, np.ndarray) else v) for key, v in ppc.items()}
        for r in outs:
            case["branch"][r, 10] = 0
        for r, f in gens.items():
            case["gen"][r, 1] *= f
        for b, pd in loads.items():
            case["bus"][b, 2] = pd
        res, ok = pypower_api.rundcpf(case, ppopt)
        assert ok
        Pf = res["branch"][:, 13].copy()
        Pf[list(outs)] = 0.0
        np.testing.assert_allclose(snap.Sf[k].real[order], Pf, rtol=0, atol=1e-6, err_msg=f"group {k}")
    assert base_mva == 100.0


# ---------------------------------------------------------------- threads

def _ring_grid(nt=8, n=12, rate=30.0, dc_bus=False):
    grid = pymivo.MultiCircuit(nt, "ring")
    buses = [pymivo.Bus(nt, f"B{i}", Vnom=100.0, is_slack=(i == 0)) for i in range(n)]
    if dc_bus:
        buses[5].is_dc = True
    for b in buses:
        grid.add_bus(b)
    edges = [(i, (i + 1) % n) for i in range(n)] + [(0, 6), (3, 9), (2, 8)]
    for k, (f, t) in enumerate(edges):
        line = pymivo.Line(nt, f"L{k}", bus_from=buses[f], bus_to=buses[t], r=0.01, x=0.05 + 0.01 * (k % 4),
                           rate=rate)
        line.protection_rating_factor.fill(2.0)
        grid.add_line(line)
    grid.add_generator(pymivo.Generator(nt, buses[0], "G0"))
    for b, P in [(3, 40.0), (6, 35.0), (9, 30.0)]:
        g = pymivo.Generator(nt, buses[b], f"G{b}", P=P)
        g.set_srap_enabled_val(True)
        grid.add_generator(g)
    for b in range(1, n):
        if b not in (3, 6, 9):
            load = pymivo.Load(nt, buses[b], f"D{b}", P=18.0, Q=3.0)
            load.P.init_dense(18.0 * (1.0 + 0.05 * np.arange(nt)))
            grid.add_load(load)
    for line in grid.lines:
        _group(grid, f"N-1 {line.name}", [(line, Op.Active, 0.0, pymivo.DeviceType.NoDevice)])
    return grid


def _rows(report):
    return [(e.time_index, e.mon_idx, e.con_group_idx, e.contingency_name, e.base_flow, e.post_contingency_flow,
             e.post_srap_flow, e.post_contingency_loading, e.msg_ov, e.msg_srap, e.srap_power, e.solved_by_srap)
            for e in report.entries]


@pytest.mark.parametrize("method", [pymivo.ContingencyMethod.PTDF, pymivo.ContingencyMethod.PowerFlow])
def test_same_results_for_every_thread_count(method):
    grid = _ring_grid()
    pf = pymivo.PowerFlowOptions(pymivo.SolverType.NR if method == pymivo.ContingencyMethod.PowerFlow
                                 else pymivo.SolverType.DC)
    opts = pymivo.ContingencyAnalysisOptions(pf_options=pf, contingency_method=method, use_srap=True,
                                             detailed_massive_report=True)
    runs = [pymivo.run_contingencies(grid, opts, n) for n in (1, 2, HW)]
    first = runs[0]
    rows = _rows(first.report)
    assert len(rows) > 20 and any(e.srap_power > 0 and e.mon_idx >= 8 for e in first.report.entries)
    # SRAP power lands in the rows of the analysed time indices.
    used = first.srap_used_power
    assert used.shape == (8, 12) and used[3:].sum() > 0
    times = {e.time_index for e in first.report.entries if e.solved_by_srap}
    assert {t for t in range(8) if used[t].any()} == times
    for r in runs[1:]:
        for attr in ("max_flows", "max_loading", "overload_count", "srap_used_power"):
            np.testing.assert_array_equal(getattr(r, attr), getattr(first, attr))
        assert _rows(r.report) == rows
    # Listed indices: rows follow the list, a repeated index is reported twice and folded once.
    some = [pymivo.run_contingencies(grid, opts, n, [5, 2, 5]) for n in (1, 3)]
    np.testing.assert_array_equal(some[0].max_loading, some[1].max_loading)
    assert _rows(some[0].report) == _rows(some[1].report)
    np.testing.assert_array_equal(some[0].max_loading[[2, 5]], first.max_loading[[2, 5]])
    np.testing.assert_array_equal(some[0].overload_count[[2, 5]], first.overload_count[[2, 5]])
    np.testing.assert_allclose(some[0].srap_used_power[5], 2 * first.srap_used_power[5], rtol=1e-12)
    assert not some[0].max_loading[[0, 1, 3, 4, 6, 7]].any()
    n5 = sum(1 for e in first.report.entries if e.time_index == 5)
    assert [r[0] for r in _rows(some[0].report)] == [5] * n5 + [2] * (len(_rows(some[0].report)) - 2 * n5) + [5] * n5

    snaps = [pymivo.run_contingencies_at(grid, opts, n, 6) for n in (1, 2, HW)]
    assert snaps[0].report.size() > 0
    for s in snaps[1:]:
        for attr in ("Sf", "St", "loading", "voltage", "converged_values"):
            np.testing.assert_array_equal(getattr(s, attr), getattr(snaps[0], attr))
        assert _rows(s.report) == _rows(snaps[0].report)


def test_ac_n1_bits_ignore_thread_count_and_a_concurrent_study():
    # Every branch of case300 by Newton-Raphson: the same bits on one worker and on all, also while an optimal
    # power flow (which leaves the interpreter free) runs over and over on another Python thread.
    grid, nc = _n1_grid("case300")
    opts = pymivo.ContingencyAnalysisOptions(pf_options=pymivo.PowerFlowOptions(pymivo.SolverType.NR))
    alone = pymivo.run_contingencies_at(grid, opts, 1)
    assert alone.voltage.shape == (nc.passive_branch_data.nelm, 300) and alone.converged_values.sum() > 300
    other = pymivo.read_file(_path("case118"))
    stop, rounds = threading.Event(), []

    def study():
        while not stop.is_set():
            pymivo.optimal_power_flow(other, pymivo.OptimalPowerFlowOptions(), n_threads=HW)
            rounds.append(1)

    runner = threading.Thread(target=study)
    runner.start()
    try:
        runs = [pymivo.run_contingencies_at(grid, opts, n) for n in (HW, 1, 3)]
    finally:
        stop.set()
        runner.join()
    assert rounds
    for r in [pymivo.run_contingencies_at(grid, opts, HW)] + runs:
        for attr in ("voltage", "Sf", "St", "loading", "error_values", "converged_values"):
            np.testing.assert_array_equal(getattr(r, attr), getattr(alone, attr), err_msg=attr)


def _ring_with_radial_pair(nt=1):
    """The ring grid plus a bridge from bus 5 to a bus X with a 30 MW generator, which feeds a 30 MW load
    at a bus Y behind it: the bridge carries nothing and its outage splits X and Y off as an island that
    balances itself."""
    grid = _ring_grid(nt=nt)
    ring = list(grid.buses)
    x, y = pymivo.Bus(nt, "X", Vnom=100.0), pymivo.Bus(nt, "Y", Vnom=100.0)
    grid.add_bus(x)
    grid.add_bus(y)
    bridge = pymivo.Line(nt, "bridge", bus_from=ring[5], bus_to=x, r=0.01, x=0.07, rate=30.0)
    inner = pymivo.Line(nt, "XY", bus_from=x, bus_to=y, r=0.01, x=0.04, rate=40.0)
    grid.add_line(bridge)
    grid.add_line(inner)
    grid.add_generator(pymivo.Generator(nt, x, "GX", P=30.0))
    grid.add_load(pymivo.Load(nt, y, "DY", P=30.0, Q=0.0))
    _group(grid, "N-1 bridge", [(bridge, Op.Active, 0.0, pymivo.DeviceType.NoDevice)])
    return grid, bridge


def test_linear_n1_equals_a_dc_power_flow_of_each_grid_islands_included():
    grid, bridge = _ring_with_radial_pair()
    groups = list(grid.contingency_groups)
    lines = list(grid.lines)
    ring_lines = lines[:15]
    # One group per ring line (the ring stays connected) and the bridge's (the pair is split off).
    assert [g.name for g in groups] == [f"N-1 {line.name}" for line in ring_lines] + ["N-1 bridge"]
    outaged = ring_lines + [bridge]
    lin = pymivo.LinearAnalysisOptions(ptdf_threshold=0.0, lodf_threshold=0.0, correct_values=False)
    opts = pymivo.ContingencyAnalysisOptions(lin_options=lin, contingency_method=pymivo.ContingencyMethod.PTDF)
    snaps = [pymivo.run_contingencies_at(grid, opts, n) for n in (1, 3, HW)]
    series = [pymivo.run_contingencies(grid, opts, n) for n in (1, 3, HW)]
    dc = pymivo.PowerFlowOptions(pymivo.SolverType.DC)
    nbr = len(lines)
    rates = np.asarray(pymivo.compile(grid, pymivo.Logger()).passive_branch_data.contingency_rates) + 1e-9
    expected_max = np.zeros(nbr)
    for k, line in enumerate(outaged):
        line.active.fill(False)
        pf = pymivo.multi_island_pf(grid, dc, 1)
        line.active.fill(True)
        flows = pf.Sf[0].real
        assert np.isfinite(flows).all()
        np.testing.assert_allclose(snaps[0].Sf[k].real, flows, rtol=0, atol=1e-9, err_msg=line.name)
        np.testing.assert_array_equal(snaps[0].St[k], -snaps[0].Sf[k])
        expected_max = np.maximum(expected_max, np.abs(flows) / rates)
    # The split-off pair keeps its own flow, 30 MW from X to Y, and the bridge carries nothing.
    assert abs(snaps[0].Sf[-1, nbr - 1].real - 30.0) < 1e-9 and snaps[0].Sf[-1, nbr - 2] == 0
    for s in snaps[1:]:
        for attr in ("Sf", "St", "loading", "voltage"):
            np.testing.assert_array_equal(getattr(s, attr), getattr(snaps[0], attr))
    assert not snaps[0].voltage.any() and not snaps[0].losses.any()
    for r in series[1:]:
        for attr in ("max_flows", "max_loading", "overload_count"):
            np.testing.assert_array_equal(getattr(r, attr), getattr(series[0], attr))
    np.testing.assert_allclose(np.abs(series[0].max_loading[0]), expected_max, rtol=1e-9, atol=1e-12)


def _fold(snap):
    """The worst loading per branch over the groups in order, as the series form keeps it."""
    loading, flows = snap.loading.real, snap.Sf.real
    best, flow, count = np.zeros(loading.shape[1]), np.zeros(loading.shape[1]), np.zeros(loading.shape[1])
    kept = np.zeros(loading.shape[1])
    for k in range(loading.shape[0]):
        raise_ = np.abs(loading[k]) > best
        best[raise_] = np.abs(loading[k][raise_])
        kept[raise_] = loading[k][raise_]
        flow[raise_] = flows[k][raise_]
        count += raise_
    return kept, flow, count


def test_linear_n1_forms_agree_on_a_large_case():
    grid, nc = _n1_grid("case1354pegase")
    g = pymivo.ContingencyGroup("N-2")  # two outages and an injection change take the factors' road
    grid.add_contingency_group(g)
    tags = list(nc.passive_branch_data.idtag)
    for tag in tags[10:12]:
        grid.add_contingency(pymivo.Contingency(device_idtag=tag, name="two", group=g))
    grid.add_contingency(pymivo.Contingency(device_idtag=grid.generators[3].idtag, name="gen",
                                            prop=Op.PowerPercentage, value=40.0, group=g,
                                            tpe=pymivo.DeviceType.GeneratorDevice))
    opts = pymivo.ContingencyAnalysisOptions(contingency_method=pymivo.ContingencyMethod.PTDF)
    snaps = [pymivo.run_contingencies_at(grid, opts, n) for n in (1, HW)]
    np.testing.assert_array_equal(snaps[0].Sf, snaps[1].Sf)
    np.testing.assert_array_equal(snaps[0].loading, snaps[1].loading)
    assert snaps[0].Sf.shape == (len(tags) + 1, len(tags)) and not snaps[0].If_.any()
    kept, flow, count = _fold(snaps[0])
    for n in (1, HW):
        r = pymivo.run_contingencies(grid, opts, n)
        np.testing.assert_array_equal(r.max_loading[0].real, kept)
        np.testing.assert_array_equal(r.max_flows[0].real, flow)
        np.testing.assert_array_equal(r.overload_count[0], count)


def _meshed_series_grid(nt=4, n=160):
    """A meshed grid of n buses over nt time steps, one N-1 group per line: large enough for the product of
    the PTDF with the injections to be one the matrix library would spread over its threads."""
    grid = pymivo.MultiCircuit(nt, "mesh")
    buses = [pymivo.Bus(nt, f"B{i}", Vnom=100.0, is_slack=(i == 0)) for i in range(n)]
    for b in buses:
        grid.add_bus(b)
    edges = [(i, (i + 1) % n) for i in range(n)] + [(i, (i * 7 + 3) % n) for i in range(0, n, 3)]
    for k, (f, t) in enumerate(edges):
        if f != t:
            grid.add_line(pymivo.Line(nt, f"L{k}", bus_from=buses[f], bus_to=buses[t], r=0.01,
                                      x=0.03 + 0.01 * (k % 5), rate=40.0))
    for b in range(0, n, 10):
        grid.add_generator(pymivo.Generator(nt, buses[b], f"G{b}", P=0.0 if b == 0 else 30.0 + b % 7))
    for b in range(1, n):
        if b % 10:
            load = pymivo.Load(nt, buses[b], f"D{b}", P=3.0 + b % 4, Q=1.0)
            load.P.init_dense((3.0 + b % 4) * (1.0 + 0.1 * np.arange(nt)))
            grid.add_load(load)
    for line in grid.lines:
        _group(grid, f"N-1 {line.name}", [(line, Op.Active, 0.0, pymivo.DeviceType.NoDevice)])
    return grid


def test_linear_series_identical_on_one_worker_many_and_beside_another_study():
    # One worker runs its time steps on the calling thread, several hold the matrix library at one thread,
    # and an optimal power flow on another thread switches that process-wide state while it runs.
    import threading

    grid = _meshed_series_grid()
    opts = pymivo.ContingencyAnalysisOptions(contingency_method=pymivo.ContingencyMethod.PTDF)
    runs = [pymivo.run_contingencies(grid, opts, n) for n in (1, HW)]
    stop = threading.Event()
    opf_grid = pymivo.read_file(_path("case30"))

    def other_study():
        while not stop.is_set():
            pymivo.nonlinear_optimal_power_flow(opf_grid, pymivo.OptimalPowerFlowOptions())

    beside = threading.Thread(target=other_study)
    beside.start()
    try:
        runs += [pymivo.run_contingencies(grid, opts, 1) for _ in range(3)]
    finally:
        stop.set()
        beside.join()
    for r in runs[1:]:
        for attr in ("max_flows", "max_loading", "overload_count"):
            np.testing.assert_array_equal(getattr(r, attr), getattr(runs[0], attr), err_msg=attr)


# ---------------------------------------------------------------- errors

def test_errors_and_none():
    grid = _ring_grid(nt=2)
    for method, text in [(pymivo.ContingencyMethod.HELM, "HELM contingency analysis not implemented"),
                         (pymivo.ContingencyMethod.OptimalPowerFlow,
                          "Optimal power contingency analysis not implemented"),
                         (pymivo.ContingencyMethod(7), "Contingency method analysis not implemented")]:
        opts = pymivo.ContingencyAnalysisOptions(contingency_method=method)
        for run in (pymivo.run_contingencies, pymivo.run_contingencies_at):
            with pytest.raises(RuntimeError, match=text):
                run(grid, opts)
    opts = pymivo.ContingencyAnalysisOptions(contingency_method=pymivo.ContingencyMethod.PTDF)
    with pytest.raises(IndexError, match="time index out of range"):
        pymivo.run_contingencies(grid, opts, time_indices=[0, 2])
    with pytest.raises(IndexError, match="time index out of range"):
        pymivo.run_contingencies_at(grid, opts, t_idx=2)
    with pytest.raises(TypeError):
        pymivo.run_contingencies_at(grid, opts, logger=pymivo.Logger())
    with pytest.raises(TypeError):
        pymivo.run_contingencies(grid, opts, time_indices=[-1])
    for args in ((None, opts), (grid, None)):
        for run in (pymivo.run_contingencies, pymivo.run_contingencies_at):
            with pytest.raises(TypeError):
                run(*args)
    empty = pymivo.run_contingencies(grid, opts, time_indices=[])
    assert not empty.max_loading.any() and empty.report.size() == 0 and empty.elapsed >= 0
    log = pymivo.Logger()
    pymivo.run_contingencies(grid, opts, logger=log)
    pymivo.run_contingencies_at(grid, opts, logger_=log)
    assert not log.has_logs()
    assert pymivo.run_contingencies.__doc__.splitlines()[3] == "Evaluate the declared contingency groups in parallel"
    assert "*0* ⇒ auto-detect number of CPU cores." in pymivo.run_contingencies.__doc__


def test_failing_workers_fail_the_call():
    grid = _ring_grid(nt=8, dc_bus=True)
    opts = pymivo.ContingencyAnalysisOptions(contingency_method=pymivo.ContingencyMethod.PTDF)
    with pytest.raises(RuntimeError, match="is nether fully AC not fully DC"):
        pymivo.run_contingencies(grid, opts, 4)
    assert pymivo.run_contingencies(_ring_grid(nt=2), opts, 4).max_loading.shape == (2, 15)


def test_linear_n1_matches_pandapower_lodf():
    makePTDF = pytest.importorskip("pandapower.pypower.makePTDF").makePTDF
    makeLODF = pytest.importorskip("pandapower.pypower.makeLODF").makeLODF
    ppc = _ppc("case118")
    grid, nc = _n1_grid("case118")
    order = _branch_order(nc, ppc)
    bus, branch = ppc["bus"].copy(), ppc["branch"].copy()
    row = {int(b): i for i, b in enumerate(bus[:, 0])}
    bus[:, 0] = np.arange(bus.shape[0])
    for c in (0, 1):
        branch[:, c] = [row[int(b)] for b in branch[:, c]]
    H = makePTDF(ppc["baseMVA"], bus, branch, slack=int(np.flatnonzero(bus[:, 1] == 3)[0]))
    L = np.asarray(makeLODF(branch, H))
    res, ok = pypower_api.rundcpf(ppc, pypower_api.ppoption(VERBOSE=0, OUT_ALL=0))
    assert ok
    F = res["branch"][:, 13]
    lin = pymivo.LinearAnalysisOptions(ptdf_threshold=0.0, lodf_threshold=0.0, correct_values=False)
    opts = pymivo.ContingencyAnalysisOptions(lin_options=lin, contingency_method=pymivo.ContingencyMethod.PTDF)
    snaps = [pymivo.run_contingencies_at(grid, opts, n) for n in (1, 4)]
    np.testing.assert_array_equal(snaps[0].Sf, snaps[1].Sf)
    checked = 0
    for r, k in enumerate(order):
        if not _connected_without(ppc, {r}):
            continue
        expected = F + L[:, r] * F[r]
        expected[r] = 0.0
        np.testing.assert_allclose(snaps[0].Sf[k].real[order], expected, rtol=0, atol=1e-6)
        checked += 1
    assert checked > 150
