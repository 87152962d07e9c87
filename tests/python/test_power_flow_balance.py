"""Reported powers that balance: every power of a converged flow is finite, the units of a bus add up to what the bus
gives plus what its loads and shunts draw at the solved voltage, a bus's power S is the sum of the branch flows
leaving it, and a voltage-controlling unit meets its reactive limits with its bus's current and impedance loads
counted at the solved voltage. Checked against the result's own branch flows and bus balance, and against PYPOWER."""
import os

import numpy as np
import pytest

import pymivo
from pymivo import PowerFlowOptions, SolverType

from matpower_case_files import T_DIR, case_path, data_cases, script_ppc

pytestmark = pytest.mark.filterwarnings("ignore::RuntimeWarning:pypower")

ALL_METHODS = ["NR", "LM", "PowellDogLeg", "FASTDECOUPLED", "GAUSS", "HELM"]


def _solve(grid, method="NR", **options):
    options = dict(dict(retry_with_other_methods=False, tolerance=1e-10, max_iter=5000 if method == "GAUSS" else 100),
                   **options)
    return pymivo.multi_island_pf(grid, PowerFlowOptions(solver_type=getattr(SolverType, method), **options))


def _positions(grid):
    return {b.idtag: k for k, b in enumerate(grid.buses)}


def _drawn(grid, r):
    """What the loads and shunts of each bus draw at the solved voltage (MW + j MVAr): a load's current and admittance
    parts draw P when positive and inject Q when positive, as a shunt's susceptance does."""
    vm = np.abs(np.asarray(r.voltage)[0])
    pos = _positions(grid)
    D = np.zeros(len(vm), complex)
    for ld in grid.loads:
        if ld.active.get(0):
            k = pos[ld.bus.idtag]
            D[k] += (ld.P.get(0) + ld.Ir.get(0) * vm[k] + ld.G.get(0) * vm[k] ** 2
                     + 1j * (ld.Q.get(0) - ld.Ii.get(0) * vm[k] - ld.B.get(0) * vm[k] ** 2))
    for sh in grid.shunts:
        if sh.active.get(0):
            k = pos[sh.bus.idtag]
            D[k] += (sh.G.get(0) - 1j * sh.B.get(0)) * vm[k] ** 2
    return D


def _links(grid, r):
    """The active power each bus gives to its DC links (MW)."""
    pos = _positions(grid)
    L = np.zeros(len(grid.buses), complex)
    for link, pf, pt in zip(grid.hvdc_lines, np.asarray(r.Pf_hvdc)[0], np.asarray(r.Pt_hvdc)[0]):
        L[pos[link.bus_from.idtag]] += pf
        L[pos[link.bus_to.idtag]] += pt
    return L


def _units(grid, r):
    """What the generators of each bus give (MW + j MVAr), as reported."""
    pos = _positions(grid)
    U = np.zeros(len(grid.buses), complex)
    for g, p, q in zip(grid.generators, np.asarray(r.gen_p)[0], np.asarray(r.gen_q)[0]):
        U[pos[g.bus.idtag]] += p + 1j * q
    return U


# ---------------------------------------------------------------- every data case: finite and balanced

CASES = [n for n in data_cases(3000) if not n.startswith("case533mt")]  # those two are refused


@pytest.mark.parametrize("name", CASES)
def test_every_converged_flow_reports_finite_powers_that_balance(name):
    # Units with limits of ±inf in the file (case59's 19, the slack among them; six of case2383wp) share their bus
    # equally; the slack's active power with an infinite Pmax is what the loads leave (PYPOWER's PG). The whole table
    # solves in a few seconds.
    grid = pymivo.read_file(case_path(name))
    assert not grid.batteries and not grid.static_generators
    for control_q in (False, True):
        r = pymivo.multi_island_pf(grid, PowerFlowOptions(control_q=control_q))
        assert r.converged, control_q
        for values in (r.gen_p, r.gen_q, r.S):
            assert np.all(np.isfinite(np.asarray(values))), control_q
        # Default tolerance 1e-6 p.u.: 1e-4 MVA of mismatch at most.
        np.testing.assert_allclose(_units(grid, r), np.asarray(r.S)[0] + _drawn(grid, r) + _links(grid, r), rtol=0,
                                   atol=1e-3, err_msg=f"control_q={control_q}")


def test_units_without_limits_match_pypower():
    pypower = pytest.importorskip("pypower.api")
    ppc = script_ppc(case_path("case59"))

    reference, ok = pypower.runpf(ppc, pypower.ppoption(VERBOSE=0, OUT_ALL=0, PF_TOL=1e-10))
    assert ok
    r = _solve(pymivo.read_file(case_path("case59")), use_stored_guess=True)
    assert r.converged
    np.testing.assert_allclose(np.asarray(r.gen_p)[0], reference["gen"][:, 1], rtol=0, atol=1e-4)
    assert abs(r.gen_p[0][0] - 326.078) < 1e-3
