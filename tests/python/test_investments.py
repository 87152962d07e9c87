"""Investments evaluation from Python: options, every method, objectives worked out by hand or by a direct run,
ranking, the archive, repeatability on any thread count, and NSGA-III on known Pareto fronts."""

import io
import math
import zipfile

import numpy as np
import pytest

import pymivo as pm

M = pm.InvestmentEvaluationMethod
OBJ = pm.InvestmentsEvaluationObjectives


def three_bus_grid(nt=2, groups=True, capex=(5.0, 7.0), rate02=100.0):
    """A slack generator, a load at B2 fed by L02 and by L01 + L12, and a second generator at B1."""
    grid = pm.MultiCircuit(nt, "three buses")
    buses = [pm.Bus(nt, f"B{i}", is_slack=(i == 0)) for i in range(3)]
    for b in buses:
        grid.add_bus(b)
    lines = {}
    for name, f, t in (("L01", 0, 1), ("L12", 1, 2), ("L02", 0, 2)):
        lines[name] = pm.Line(nt, name, bus_from=buses[f], bus_to=buses[t], r=0.02, x=0.1,
                              rate=rate02 if name == "L02" else 100.0)
        grid.add_line(lines[name])
    grid.add_generator(pm.Generator(nt, buses[0], "G0", P=0.0, Pmax=200.0, Cost=10.0))
    g1 = pm.Generator(nt, buses[1], "G1", P=20.0, Pmax=50.0, Cost=30.0)
    grid.add_generator(g1)
    grid.add_load(pm.Load(nt, buses[2], "LD", P=60.0, Q=10.0))
    if groups:
        a, b = pm.InvestmentGroup("open L02"), pm.InvestmentGroup("G1 off, and more")
        grid.add_investment_group(a)
        grid.add_investment_group(b)
        grid.add_investment(pm.Investment(device_idtag=lines["L02"].idtag, name="i1", CAPEX=capex[0], OPEX=0.1,
                                          status=False, group=a))
        grid.add_investment(pm.Investment(device_idtag=g1.idtag, name="i2", CAPEX=capex[1], status=False, group=b))
    return grid, lines, g1


def options(**kw):
    o = pm.InvestmentsEvaluationOptions(**kw)
    o.nsga3_options.population_size = 8
    o.nsga3_options.n_offsprings = 8
    return o


# ---------------------------------------------------------------- options

def test_options_defaults_views_and_copies():
    n = pm.Nsga3Options()
    assert (n.population_size, n.n_offsprings, n.normalization_epsilon, n.crossover_probability, n.crossover_eta,
            n.mutation_probability, n.mutation_eta, n.verbose, n.seed) == (92, 92, 1e-12, 1.0, 30.0, 0.0, 20.0, 0, 1)
    o = pm.InvestmentsEvaluationOptions()
    assert (o.max_eval, o.solver, o.objective_type, o.time_indices, o.n_threads, o.verbose, o.seed) == (
        100, M.NSGA3, OBJ.PowerFlow, [], 0, 0, 1)
    assert o.nsga3_options.population_size == 92 and o.nsga3_options.seed == 1
    assert o.opf_options.ips_trust_radius == 0.9 and pm.OptimalPowerFlowOptions().ips_trust_radius == 1.0
    assert o.pf_options.tolerance == 1e-6 and o.pf_options.max_iter == 25

    view = o.nsga3_options  # a view of the member: later changes reach the options
    view.seed = 77
    assert o.nsga3_options.seed == 77
    pf = o.pf_options
    del o
    pf.max_iter = 3  # the view keeps its owner alive

    o = pm.InvestmentsEvaluationOptions()
    mine = pm.Nsga3Options(population_size=10)
    o.nsga3_options = mine  # a copy
    mine.population_size = 20
    assert o.nsga3_options.population_size == 10
    given = pm.PowerFlowOptions(max_iter=7)
    o2 = pm.InvestmentsEvaluationOptions(pf_options=given)
    given.max_iter = 9
    assert o2.pf_options.max_iter == 7
    o.time_indices = (3, 1, 2)
    assert o.time_indices == [3, 1, 2]
    o.n_threads = -1
    with pytest.raises(TypeError):
        o.time_indices = [1, -2]
    with pytest.raises(TypeError):
        mine.population_size = -1
    for name in ("pf_options", "opf_options", "nsga3_options"):
        with pytest.raises(TypeError):
            setattr(o, name, None)
        with pytest.raises(TypeError):
            pm.InvestmentsEvaluationOptions(**{name: None})
    with pytest.raises(TypeError):
        pm.investments_evaluation(None)
    with pytest.raises(TypeError):
        pm.investments_evaluation(three_bus_grid()[0], None)
    assert pm.investments_evaluation.__doc__.rstrip("\n").endswith(
        "\nEvaluate investment-group portfolios.\n\nThe returned :class:`InvestmentsEvaluationResults` exposes the "
        "evaluated\ndecision matrix ``x``, objective matrix ``f``, sorted Pareto indices, and the\nbest compromise "
        "selected from the normalized objective space.")


# ---------------------------------------------------------------- methods

@pytest.mark.parametrize("objective", [OBJ.PowerFlow, OBJ.OptimalPowerFlow])
def test_every_method(objective):
    grid, _, _ = three_bus_grid()
    rows = {}
    for method in M.__members__.values():
        o = options(solver=method, objective_type=objective, max_eval=12, seed=3)
        if method == M.FromPlugin:
            with pytest.raises(RuntimeError, match="Unsupported investment evaluation method"):
                pm.investments_evaluation(grid, o)
            continue
        r = pm.investments_evaluation(grid, o)
        assert r.x.shape == (r.eval_count, 2) and r.f.shape == (r.eval_count, 6)
        assert r.max_eval == 12 + 3 * 2 + 4
        assert set(r.sorting_indices) <= set(range(r.eval_count))
        assert r.x_names == ["open L02", "G1 off, and more"]
        assert (r.plot_x_idx, r.plot_y_idx) == ((4, 5) if objective == OBJ.PowerFlow else (1, 0))
        genetic = method in (M.NSGA3, M.MixedVariableGA, M.PINT_TOOT_NSGA3)
        assert r.moo_completed == genetic and (r.moo_n_eval > 0) == genetic
        if genetic:
            assert r.moo_message == "NSGA-III optimization completed." and r.moo_population_X.shape == (8, 2)
            assert r.moo_n_eval == 16 and r.moo_n_gen == 1
        else:
            assert r.moo_message == "" and r.moo_population_X.size == 0 and r.moo_n_gen == 0
        rows[method] = r
    assert rows[M.Independent].eval_count == rows[M.CBA_PINT_TOOT].eval_count == 8
    ind = rows[M.Independent]  # rows 1 and 7 build both groups, 2 and 6 the first: same values in any order
    np.testing.assert_array_equal(ind.f[1], ind.f[7])
    np.testing.assert_array_equal(ind.f[2], ind.f[6])
    assert all(line.active.get(0) for line in grid.lines) and all(g.active.get(0) for g in grid.generators)
    assert rows[M.PINT_TOOT_NSGA3].eval_count == 6 + 8
    assert rows[M.NSGA3].eval_count == 8
    for m in (M.Hyperopt, M.MVRSM):  # the random methods sample the same rows for one seed
        np.testing.assert_array_equal(rows[m].x, rows[M.Random].x)
        np.testing.assert_array_equal(rows[m].f, rows[M.Random].f)
    assert rows[M.Random].eval_count == 12 and not rows[M.Random].x[0].any()
    assert set(np.unique(rows[M.NSGA3].x)) <= {0.0, 1.0}
    assert rows[M.NSGA3].x is not rows[M.NSGA3].x
    np.testing.assert_array_equal(rows[M.NSGA3].x, rows[M.NSGA3].x)


@pytest.mark.parametrize("method,extra", [(M.NSGA3, 0), (M.MixedVariableGA, 0), (M.PINT_TOOT_NSGA3, 6)])
def test_a_budget_below_the_population_stops_there(method, extra):
    # The default population is 92: a budget of 20 evaluates and returns 20 candidates (after the 2n + 2
    # one-at-a-time rows of PINT_TOOT_NSGA3), and their best compromise is one of them.
    grid, _, _ = three_bus_grid()
    for max_eval, rows in ((0, 1), (1, 1), (20, 20)):
        r = pm.investments_evaluation(grid, pm.InvestmentsEvaluationOptions(solver=method, max_eval=max_eval, seed=5))
        assert r.eval_count == rows + extra and r.x.shape == (rows + extra, 2) and r.f.shape == (rows + extra, 6)
        assert (r.moo_completed, r.moo_n_eval, r.moo_n_gen) == (True, rows, 0)
        assert r.moo_population_X.shape == (rows, 2)
    # the best compromise of the 20: a row of the first front (pymoo's sorting) with the smallest normalised
    # distance to the ideal point over the distinct decisions
    ndsort = pytest.importorskip("pymoo.util.nds.non_dominated_sorting")
    keys = [tuple(row >= 0.5) for row in r.x]
    distinct = [keys.index(k) for k in dict.fromkeys(keys)]
    front = {distinct[i] for i in ndsort.NonDominatedSorting().do(r.f[distinct], only_non_dominated_front=True)}
    best = keys.index(tuple(r.best_combination >= 0.5))
    assert best in front and set(r.sorting_indices) == set(distinct)
    np.testing.assert_array_equal(r.best_objectives, r.f[best])
    span = r.f.max(axis=0) - r.f.min(axis=0)
    used = span > 1e-12
    score = (((r.f[:, used] - r.f.min(axis=0)[used]) / span[used]) ** 2).sum(axis=1)
    assert score[best] == min(score[i] for i in distinct)


def test_grid_without_groups_and_the_callers_logger(tmp_path):
    grid, _, _ = three_bus_grid(groups=False)
    r = pm.investments_evaluation(grid, options(solver=M.FromPlugin, max_eval=5))
    assert r.x.shape == (0, 0) and r.f.shape == (0, 6) and r.eval_count == 0 and r.max_eval == 9
    assert r.name == "Investments evaluation" and r.study_results_type == pm.StudyResultsType.InvestmentEvaluations
    assert r.time_array.size == 0 and r.clustering_results is None
    with pytest.raises(RuntimeError, match="Unsupported investment objective type"):
        pm.investments_evaluation(grid, options(objective_type=OBJ.FromPlugin))

    grid, _, _ = three_bus_grid()
    log = pm.Logger()
    log.add_warning("before the study", "dev")
    r = pm.investments_evaluation(grid, options(solver=M.Independent), log)
    assert len(log.entries) == 1
    path = tmp_path / "deep" / "er" / "inv.zip"
    r.export_csv_zip(str(path), grid)
    logs = zipfile.ZipFile(path).read("reports/logs.csv").decode()
    assert logs.startswith("time,severity,message,device_class,device_property,device,value,expected_value\n")
    assert ",Warning,before the study,,,dev,," in logs


# ---------------------------------------------------------------- objectives

def pf_scores(grid):
    """Losses and overload score (line cost 100 per unit overload) of the grid's power flow at index 0."""
    res = pm.multi_island_pf(grid, pm.PowerFlowOptions(), time_indices=[0])
    return res.losses[0].real.sum(), sum(100.0 * max(abs(l) - 1.0, 0.0) for l in res.loading[0])


def test_power_flow_objectives_against_direct_runs():
    grid, lines, g1 = three_bus_grid(capex=(5.0, 7.0))
    r = pm.investments_evaluation(grid, options(solver=M.Independent, objective_type=OBJ.TimeSeriesPowerFlow))
    x, f = r.x, r.f
    base_losses, _ = pf_scores(grid)
    for row, built in zip(f, x):
        # CAPEX counted once over the two time indices; the technical score sums the four scores
        assert row[4] == 5.0 * built[0] + 7.0 * built[1]
        assert row[5] == pytest.approx(row[0] + row[1] + row[2] + row[3])
    none = np.where((x == 0).all(axis=1))[0][0]
    assert f[none, 0] == pytest.approx(2 * base_losses, rel=1e-9)  # two equal time steps, summed
    # switching G1 off changes the scores as the power flow of the grid without it says
    g1.set_active_val(False)
    off_losses, _ = pf_scores(grid)
    only_g1 = np.where((x == [0, 1]).all(axis=1))[0][0]
    assert f[only_g1, 0] == pytest.approx(2 * off_losses, rel=1e-9)
    assert off_losses != pytest.approx(base_losses)


def test_targets_that_change_nothing_and_overloads():
    grid, lines, _ = three_bus_grid(rate02=20.0)  # L02 overloaded in every row
    for inv in grid.investments:
        inv.status = True  # every target is in service already
    r = pm.investments_evaluation(grid, options(solver=M.Independent, objective_type=OBJ.PowerFlow))
    assert np.all(r.f[:, 0] == r.f[0, 0])
    losses, overload = pf_scores(grid)
    assert overload > 1.0
    np.testing.assert_allclose(r.f[:, 1], overload, rtol=1e-9)
    np.testing.assert_allclose(r.f[:, 0], losses, rtol=1e-9)
    np.testing.assert_array_equal(r.f[:, 4], 5.0 * r.x[:, 0] + 7.0 * r.x[:, 1])


def test_failed_power_flow_rows_and_the_best_compromise():
    grid, lines, _ = three_bus_grid()
    o = options(solver=M.Independent)
    o.pf_options.max_iter = 0  # no power flow converges
    o.pf_options.retry_with_other_methods = False
    r = pm.investments_evaluation(grid, o)
    assert np.all(r.f == 1e12)


def test_opf_objectives_against_a_direct_run():
    grid, lines, g1 = three_bus_grid(nt=1)
    r = pm.investments_evaluation(grid, options(solver=M.Independent, objective_type=OBJ.OptimalPowerFlow))
    for built, row in zip(r.x, r.f):
        changed, lines_, g = three_bus_grid(nt=1)
        if built[0]:
            lines_["L02"].active.fill(False)
        if built[1]:
            g.set_active_val(False)
        ref = pm.optimal_power_flow(changed, pm.OptimalPowerFlowOptions(ips_trust_radius=0.9))
        assert ref.load_shedding.sum() == 0 and ref.load_power[0].sum() > 0
        # one index with load and no shedding: the average nodal price is the mean shadow price
        assert row[0] == pytest.approx(ref.bus_shadow_prices[0].mean(), rel=1e-9)
        assert row[2] == pytest.approx(ref.system_total_energy_cost.sum(), rel=1e-9)
        assert row[1] == 5.0 * built[0] + 7.0 * built[1]
        assert row[3] == pytest.approx(ref.load_shedding.sum()) and row[5] == pytest.approx(ref.system_fuel.sum())


# ---------------------------------------------------------------- archive

def test_archive_entries_headers_quoting_and_numbers(tmp_path):
    grid, _, _ = three_bus_grid(capex=(0.1, float("nan")))
    r = pm.investments_evaluation(grid, options(solver=M.Independent))
    path = tmp_path / "a.zip"
    r.export_csv_zip(str(path), grid)
    z = zipfile.ZipFile(path)
    assert z.namelist() == ["results/x.csv", "results/f.csv", "results/sorting_indices.csv",
                            "results/best_combination.csv", "results/best_objectives.csv",
                            "metadata/investment_groups.csv", "metadata/investments.csv", "reports/logs.csv"]
    text = {n: z.read(n).decode() for n in z.namelist()}
    ids = [g.idtag for g in grid.investment_groups]
    assert text["results/x.csv"].splitlines()[0] == "evaluation," + ",".join(ids)
    assert text["results/x.csv"].splitlines()[2] == "1,1,1"
    assert text["results/f.csv"].splitlines()[0] == ("evaluation,losses score,overload score,voltage module_score,"
                                                     "voltage angle score,financial score,Technical score")
    assert ",nan," in text["results/f.csv"]  # a NaN CAPEX reaches the financial score
    assert text["results/sorting_indices.csv"].splitlines()[:2] == ["order,evaluation_index",
                                                                    f"0,{r.sorting_indices[0]}"]
    assert text["results/best_combination.csv"].startswith("result," + ",".join(ids) + "\n0,")
    groups = text["metadata/investment_groups.csv"].splitlines()
    assert groups[0] == "idtag,name,device_type" and groups[2].split(",", 1)[1].startswith('"G1 off, and more",')
    inv = text["metadata/investments.csv"].splitlines()
    assert inv[0] == "idtag,name,device_type,device_idtag,group_idtag,group_name,capex,opex,status"
    assert inv[1].endswith(",open L02,0.10000000000000001,0.10000000000000001,0")
    assert ",nan,0,0" in inv[2]
    with pytest.raises(RuntimeError, match="Result column count does not match the metadata headers"):
        r.export_csv_zip(str(tmp_path / "b.zip"), three_bus_grid(groups=False)[0])
    assert not (tmp_path / "b.zip").exists()


# ---------------------------------------------------------------- repeatability

def archive_texts(r, grid, path):
    r.export_csv_zip(str(path), grid)
    z = zipfile.ZipFile(path)
    out = {}
    for n in z.namelist():
        t = z.read(n).decode()
        if n == "reports/logs.csv":  # the time column is the clock's
            t = "\n".join(line.split(",", 1)[-1] for line in t.splitlines())
        out[n] = t
    return out


@pytest.mark.parametrize("objective", [OBJ.TimeSeriesPowerFlow, OBJ.OptimalPowerFlow])
def test_same_seed_same_results_on_one_and_eight_threads(objective, tmp_path):
    grid, _, _ = three_bus_grid()
    got = []
    for threads in (1, 8):
        o = options(solver=M.NSGA3, objective_type=objective, max_eval=40, seed=11, n_threads=threads)
        o.nsga3_options.population_size = 12
        o.nsga3_options.n_offsprings = 12
        log = pm.Logger()
        log.add_info("start")
        r = pm.investments_evaluation(grid, o, log)
        got.append((r, archive_texts(r, grid, tmp_path / f"{threads}.zip")))
    (a, za), (b, zb) = got
    np.testing.assert_array_equal(a.x, b.x)
    np.testing.assert_array_equal(a.f, b.f)
    np.testing.assert_array_equal(a.moo_population_X, b.moo_population_X)
    assert za == zb


# ---------------------------------------------------------------- NSGA-III on known fronts

LATTICE = np.array([(i / 12, j / 12, (12 - i - j) / 12) for i in range(13) for j in range(13 - i)])


def targets(name):
    """The 91 Pareto-optimal points on the directions of 12 divisions."""
    return 0.5 * LATTICE if name == "dtlz1" else LATTICE / np.linalg.norm(LATTICE, axis=1)[:, None]


def igd(t, F):
    return np.sqrt(((t[:, None, :] - F[None, :, :]) ** 2).sum(-1)).min(axis=1).mean()


@pytest.mark.parametrize("name, n_var, gens, limit", [("dtlz2", 12, 250, 0.01), ("dtlz1", 7, 400, 0.02)])
def test_nsga3_reaches_known_fronts(name, n_var, gens, limit):
    t = targets(name)
    assert len(t) == 91
    values = []
    for seed in range(1, 6):
        d = pm._testing.nsga3_dtlz(name, n_var, 3, 91, 91 * (gens + 1), seed)
        assert d["n_gen"] == gens and d["F"].shape == (91, 3)
        values.append(igd(t, d["F"]))
    ours = float(np.median(values))
    line = f"{name}: IGD median {ours:.5f} over 5 seeds"
    try:
        from pymoo.algorithms.moo.nsga3 import NSGA3
        from pymoo.operators.crossover.sbx import SBX
        from pymoo.operators.mutation.pm import PM
        from pymoo.optimize import minimize
        from pymoo.problems import get_problem
        from pymoo.util.ref_dirs import get_reference_directions

        rd = get_reference_directions("das-dennis", 3, n_partitions=12)
        assert {tuple(np.round(r, 12)) for r in rd} == {tuple(np.round(r, 12)) for r in LATTICE}
        res = minimize(get_problem(name, n_var=n_var, n_obj=3),
                       NSGA3(pop_size=91, ref_dirs=rd, crossover=SBX(eta=30, prob=1.0), mutation=PM(eta=20)),
                       ("n_gen", gens + 1), seed=1, verbose=False)
        line += f"; pymoo NSGA3 IGD {igd(t, res.pop.get('F')):.5f} (seed 1)"
    except ImportError:
        line += "; pymoo not installed"
    print(line)
    assert ours <= limit


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("objective", [OBJ.PowerFlow, OBJ.OptimalPowerFlow])
def test_worker_errors_reach_the_caller(threads, objective):
    grid, _, _ = three_bus_grid()
    log = pm.Logger()
    with pytest.raises(IndexError):  # a time index past the grid's two steps
        pm.investments_evaluation(grid, options(solver=M.Independent, time_indices=[5], n_threads=threads,
                                                objective_type=objective), log)
    assert len(log.entries) == 0
