"""Linear analysis of real MATPOWER cases against independent references:
PTDF and LODF against pandapower's makePTDF/makeLODF, base flows against
PYPOWER's DC power flow, and N-1 and N-2 contingency flows against a fresh analysis
of the grid compiled with the branches out of service."""

import numpy as np
import pytest

import pymivo
from matpower_case_files import case_path as _path, case_ppc as _ppc

pypower_api = pytest.importorskip("pypower.api")
makePTDF = pytest.importorskip("pandapower.pypower.makePTDF").makePTDF
makeLODF = pytest.importorskip("pandapower.pypower.makeLODF").makeLODF

pytestmark = [pytest.mark.filterwarnings("ignore::RuntimeWarning"),
              pytest.mark.filterwarnings("ignore::PendingDeprecationWarning")]


def _internal(ppc):
    """Bus and branch tables with buses renumbered to their row (0-based), every branch kept."""
    bus = ppc["bus"].copy()
    branch = ppc["branch"].copy()
    row = {int(b): i for i, b in enumerate(bus[:, 0])}
    bus[:, 0] = np.arange(bus.shape[0])
    for c in (0, 1):
        branch[:, c] = [row[int(b)] for b in branch[:, c]]
    return bus, branch


def _compiled(name):
    return pymivo.compile(pymivo.read_file(_path(name)), pymivo.Logger())


def _branch_order(nc, branch):
    """Compiled branch index of each file branch row, matched on buses and impedance."""
    pb = nc.passive_branch_data
    F, T = np.asarray(pb.F), np.asarray(pb.T)
    R, X = np.asarray(pb.R), np.asarray(pb.X)
    free = {}
    for k in range(pb.nelm):
        free.setdefault((int(F[k]), int(T[k]), float(R[k]), float(X[k])), []).append(k)
    order = [free[(int(r[0]), int(r[1]), float(r[2]), float(r[3]))].pop(0) for r in branch]
    assert sorted(order) == list(range(pb.nelm))
    return np.array(order)


def _connected_without(nbus, branch, out):
    """Does the grid stay one island without the branches in `out` (union-find)."""
    parent = list(range(nbus))

    def find(a):
        while parent[a] != a:
            parent[a] = parent[parent[a]]
            a = parent[a]
        return a
    for k, r in enumerate(branch):
        if k not in out:
            parent[find(int(r[0]))] = find(int(r[1]))
    return len({find(a) for a in range(nbus)}) == 1


def _connected_after_outage(nbus, branch):
    """Per branch: does the grid stay connected without it."""
    return np.array([_connected_without(nbus, branch, {k}) for k in range(branch.shape[0])])


@pytest.mark.parametrize("name", ["case14", "case118", "case300"])
def test_ptdf_and_lodf_match_pandapower(name):
    ppc = _ppc(name)
    bus, branch = _internal(ppc)
    slack = int(np.flatnonzero(bus[:, 1] == 3)[0])
    H = makePTDF(ppc["baseMVA"], bus, branch, slack=slack)
    L = np.asarray(makeLODF(branch, H))

    nc = _compiled(name)
    order = _branch_order(nc, branch)
    la = pymivo.LinearAnalysis(nc, correct_values=False)
    ptdf = la.PTDF[order]  # rows in the file's branch order; buses are the file's rows already
    np.testing.assert_allclose(ptdf, H, rtol=0, atol=1e-8)

    lodf = la.LODF[np.ix_(order, order)]
    keep = _connected_after_outage(bus.shape[0], branch)
    np.testing.assert_allclose(lodf[:, keep], L[:, keep], rtol=0, atol=1e-8)
    # A branch whose outage splits the grid: zero column with -1 on the diagonal.
    for m in np.flatnonzero(~keep):
        expected = np.zeros(branch.shape[0])
        expected[m] = -1.0
        np.testing.assert_array_equal(lodf[:, m], expected)
    if name == "case118":
        assert (~keep).sum() > 0  # radial branches exist, so the check above ran


@pytest.mark.parametrize("name", ["case14", "case118"])
def test_base_flows_match_pypower_dc_power_flow(name):
    ppc = _ppc(name)
    result, ok = pypower_api.rundcpf(ppc, pypower_api.ppoption(VERBOSE=0, OUT_ALL=0))
    assert ok
    # Neither case has bus conductances or phase shifters, which the PTDF flows leave out.
    assert not ppc["bus"][:, 4].any() and not ppc["branch"][:, 9].any()
    nc = _compiled(name)
    order = _branch_order(nc, _internal(ppc)[1])
    la = pymivo.LinearAnalysis(nc)
    S = nc.get_power_injections()  # MW
    np.testing.assert_allclose(la.get_flows(S)[order], result["branch"][:, 13], rtol=0, atol=1e-6)


def _set_active(device, value):
    profile = device.active
    profile.set(0, value)
    device.active = profile


def test_n1_and_n2_contingency_flows_match_a_new_analysis_without_the_branches():
    grid = pymivo.read_file(_path("case118"))
    nc = pymivo.compile(grid, pymivo.Logger())
    idtags = list(nc.passive_branch_data.idtag)
    devices = [(ln, pymivo.DeviceType.LineDevice) for ln in grid.lines] + \
              [(tr, pymivo.DeviceType.Transformer2WDevice) for tr in grid.transformers]
    devices.sort(key=lambda d: idtags.index(d[0].idtag))  # compiled branch order
    assert [d.idtag for d, _ in devices] == idtags
    nbr = len(devices)

    F, T = np.asarray(nc.passive_branch_data.F), np.asarray(nc.passive_branch_data.T)
    keep = _connected_after_outage(len(grid.buses), np.c_[F, T])
    outages = [[int(k)] for k in np.flatnonzero(keep)]
    n1 = len(outages)
    assert n1 > 150
    rng = np.random.default_rng(7)
    while len(outages) < n1 + 100:  # random pairs whose joint outage keeps the grid connected
        pair = sorted(int(k) for k in rng.choice(nbr, 2, replace=False))
        if pair not in outages and _connected_without(len(grid.buses), np.c_[F, T], set(pair)):
            outages.append(pair)
    groups = []
    for ks in outages:
        group = pymivo.ContingencyGroup("N-%d %s" % (len(ks), ks))
        grid.add_contingency_group(group)
        for k in ks:
            device, tpe = devices[k]
            grid.add_contingency(pymivo.Contingency(device_idtag=device.idtag, group=group, tpe=tpe))
        groups.append((ks, group))

    la = pymivo.LinearAnalysis(nc)
    S = nc.get_power_injections()
    base = la.get_flows(S)
    mc = pymivo.LinearMultiContingencies(grid, [g for _, g in groups])
    mc.compute(la, ptdf_threshold=0.0, lodf_threshold=0.0)
    factors = mc.multi_contingencies
    assert len(factors) == len(groups)
    for (ks, _), mlc in zip(groups, factors):
        assert sorted(mlc.branch_indices.tolist()) == ks
        for k in ks:
            _set_active(devices[k][0], False)
        try:
            outaged = pymivo.compile(grid, pymivo.Logger())
        finally:
            for k in ks:
                _set_active(devices[k][0], True)
        expected = pymivo.LinearAnalysis(outaged).get_flows(outaged.get_power_injections())
        assert np.all(expected[ks] == 0.0) and np.all(base[ks] != 0.0)  # really out in the new compile
        np.testing.assert_allclose(mlc.get_contingency_flows(base), expected, rtol=0, atol=1e-8,
                                   err_msg=f"outage of branches {ks}")
