"""Market clearing from Python: ClearingModel, run_heuristic, the result dicts and the checks of the book."""
import threading

import numpy as np
import pytest

import pymivo
from pymivo import ClearingModel, run_heuristic

CANDIDATE_KEYS = ["optimal", "status", "welfare", "prices_es", "prices_pt", "flow", "ratio", "paradox_net",
                  "paradox_ratio", "paradox_energy", "paradox_cleared", "income_ok", "n_losers", "t_milp_s", "t_lp_s"]
ENTRY_KEYS = ["sco_allowed", "block_allowed", "optimal", "welfare", "income_ok", "n_losers", "paradox_net",
              "paradox_cleared", "t_milp_s", "t_lp_s"]


def book(orders, block_mar=(), block_excl_group=(), sco_mic=(), n_periods=1, import_cap=None, export_cap=None,
         france_fixed=None, dt=1.0, n_excl_groups=0):
    """The 17 arguments of a book; orders as (period, zone, is_sell, price, power, mav, block, sco)."""
    cols = list(zip(*orders)) if orders else [()] * 8
    zeros = [0.0] * n_periods
    return dict(period_idx=np.array(cols[0], dtype=np.int32), zone=np.array(cols[1], dtype=np.int32),
                is_sell=np.array(cols[2], dtype=np.uint8), price=np.array(cols[3], dtype=float),
                power=np.array(cols[4], dtype=float), mav=np.array(cols[5], dtype=float),
                block_idx=np.array(cols[6], dtype=np.int32), sco_idx=np.array(cols[7], dtype=np.int32),
                block_mar=np.array(block_mar, dtype=float), block_excl_group=np.array(block_excl_group, dtype=np.int32),
                sco_mic=np.array(sco_mic, dtype=float), periods=np.arange(n_periods, dtype=np.int32),
                import_cap=np.array(import_cap if import_cap is not None else zeros, dtype=float),
                export_cap=np.array(export_cap if export_cap is not None else zeros, dtype=float),
                france_fixed=np.array(france_fixed if france_fixed is not None else zeros, dtype=float),
                dt=dt, n_excl_groups=n_excl_groups)


def paradox_book():
    """Two periods of zone 0 without exchange; block 0 sells 60 MW at 38 in each (solved by hand)."""
    return book([(0, 0, 0, 100, 100, 0, -1, -1), (0, 0, 0, 60, 100, 0, -1, -1), (0, 0, 1, 30, 80, 0, -1, -1),
                 (0, 0, 1, 90, 100, 0, -1, -1), (1, 0, 0, 100, 100, 0, -1, -1), (1, 0, 1, 10, 200, 0, -1, -1),
                 (0, 0, 1, 38, 60, 0, 0, -1), (1, 0, 1, 38, 60, 0, 0, -1)],
                block_mar=[1.0], block_excl_group=[-1], n_periods=2)


def check_candidate_dict(d, n_periods, n_orders, n_entries):
    assert list(d) == CANDIDATE_KEYS
    assert type(d["optimal"]) is bool and type(d["income_ok"]) is bool
    assert type(d["status"]) is str and type(d["n_losers"]) is int
    assert all(type(d[k]) is float for k in ("welfare", "t_milp_s", "t_lp_s"))
    for k, n in (("prices_es", n_periods), ("prices_pt", n_periods), ("flow", n_periods), ("ratio", n_orders),
                 ("paradox_net", n_entries), ("paradox_ratio", n_entries), ("paradox_energy", n_entries)):
        assert d[k].dtype == np.float64 and d[k].shape == (n,), k
    assert d["paradox_cleared"].dtype == np.uint8 and d["paradox_cleared"].shape == (n_entries,)


# ---------------------------------------------------------------- the hand-solved book

def test_paradoxically_accepted_block():
    m = ClearingModel(**paradox_book())
    assert m.n_cols == 2 * 1 + 6 + 2  # six own columns, x and y of the block, two flows
    r = m.solve_candidate([], [1])
    check_candidate_dict(r, 2, 8, 1)
    assert r["optimal"] and r["status"] == "Optimal"
    assert r["welfare"] == pytest.approx(15040)
    np.testing.assert_allclose(r["prices_es"], [60, 10])  # the partly accepted buyer and seller
    assert np.isnan(r["prices_pt"]).all()
    np.testing.assert_allclose(r["paradox_net"], [-360])  # 4,200 earned for a cost of 4,560
    np.testing.assert_allclose(r["paradox_energy"], [120])
    assert r["paradox_cleared"].tolist() == [1]
    assert r["n_losers"] == 1 and r["income_ok"] is False
    np.testing.assert_allclose(r["ratio"], [1, 0.4, 1, 0, 1, 0.2, 1, 1], atol=1e-9)


def test_search_rejects_the_block_paradoxically():
    h = run_heuristic(**paradox_book())
    assert list(h) == ["best", "best_result", "iterations", "t_total_s"]
    assert type(h["best"]) is int and type(h["t_total_s"]) is float
    assert h["best"] == 1 and len(h["iterations"]) == 2
    first, second = h["iterations"]
    for e in h["iterations"]:
        assert list(e) == ENTRY_KEYS
        assert e["sco_allowed"].dtype == np.uint8 and e["sco_allowed"].shape == (0,)
        assert e["block_allowed"].dtype == np.uint8 and e["paradox_cleared"].dtype == np.uint8
        assert e["paradox_net"].dtype == np.float64
    assert first["block_allowed"].tolist() == [1] and not first["income_ok"] and first["n_losers"] == 1
    assert first["welfare"] == pytest.approx(15040)
    assert second["block_allowed"].tolist() == [0] and second["income_ok"]
    best = h["best_result"]
    check_candidate_dict(best, 2, 8, 1)
    assert best["welfare"] == pytest.approx(14800) and best["income_ok"]
    np.testing.assert_allclose(best["prices_es"], [90, 10])
    # Rejected although it would earn 60*90 + 60*10 - 2*60*38 = +1,440 at these prices.
    assert best["ratio"][6] == 0 and best["paradox_cleared"].tolist() == [0]


def test_sign_of_the_price_of_a_marginal_seller():
    m = ClearingModel(**book([(0, 0, 0, 50, 100, 0, -1, -1), (0, 0, 1, 20, 60, 0, -1, -1),
                              (0, 0, 1, 30, 100, 0, -1, -1)]))
    r = m.solve_candidate([], [])
    assert r["prices_es"].tolist() == pytest.approx([30])
    assert r["welfare"] == pytest.approx(100 * 50 - 60 * 20 - 40 * 30)


# ---------------------------------------------------------------- ClearingModel as a user meets it

def test_defaults_hint_and_mask_errors():
    m = ClearingModel(**paradox_book())
    fresh = m.solve_candidate(np.zeros(0, np.uint8), np.array([True]), use_hint=True)  # no solution yet
    plain = m.solve_candidate([], [1])
    assert fresh["welfare"] == plain["welfare"] and fresh["prices_es"].tolist() == plain["prices_es"].tolist()
    with pytest.raises(ValueError, match="^allowed-mask sizes do not match the input$"):
        m.solve_candidate([1], [1])
    with pytest.raises(ValueError, match="allowed-mask sizes"):
        m.solve_candidate([], [1, 1])
    again = m.solve_candidate([], [0.0], True)  # float mask, with the last solution as hint
    assert again["welfare"] == pytest.approx(14800)
    again["prices_es"][:] = 0  # a returned array is the caller's own
    assert m.solve_candidate([], [0.0])["prices_es"].tolist() == pytest.approx([90, 10])
    with pytest.raises(AttributeError):
        m.n_cols = 3
    assert not hasattr(ClearingModel, "run_heuristic") and callable(pymivo.run_heuristic)
    assert ClearingModel.solve_candidate.__doc__.splitlines()[-1] == \
        "Clear one candidate subset of allowed paradoxical orders"


def test_inputs_are_copied_and_cast():
    b = paradox_book()
    b["price"] = b["price"].reshape(2, 4)  # flattened row by row
    b["period_idx"] = b["period_idx"].astype(float)  # cast to int32
    b["is_sell"] = b["is_sell"].astype(bool)
    b["block_mar"] = 1  # a scalar is one element
    m = ClearingModel(**b)
    b["price"][:] = 0  # the model holds its own copy
    assert m.solve_candidate([], [1])["welfare"] == pytest.approx(15040)


def test_empty_book():
    m = ClearingModel(**book([], n_periods=0))
    assert m.n_cols == 0
    r = m.solve_candidate([], [])
    assert list(r) == CANDIDATE_KEYS and isinstance(r["status"], str)
    assert all(r[k].shape == (0,) for k in ("prices_es", "ratio", "paradox_net", "paradox_cleared"))


@pytest.mark.parametrize("change, text", [
    (dict(zone=np.zeros(7, np.int32)), "zone has 7 entries but price has 8"),
    (dict(block_excl_group=np.zeros(0, np.int32)), "block_excl_group has 0 entries but block_mar has 1"),
    (dict(import_cap=np.zeros(3)), "import_cap has 3 entries but periods has 2"),
    (dict(period_idx=np.array([0, 0, 0, 0, 1, 2, 0, 1], np.int32)),
     r"period_idx\[5\] = 2 must be below the number of periods \(2\)"),
    (dict(block_idx=np.array([-1] * 6 + [0, 1], np.int32)),
     r"block_idx\[7\] = 1 must be below the number of blocks \(1\)"),
    (dict(sco_idx=np.array([0] + [-1] * 7, np.int32)),
     r"sco_idx\[0\] = 0 must be below the number of complex orders \(0\)"),
    (dict(block_excl_group=np.array([2], np.int32), n_excl_groups=2),
     r"block_excl_group\[0\] = 2 must be below n_excl_groups \(2\)"),
    (dict(n_excl_groups=-1), "n_excl_groups must not be negative"),
    (dict(price=np.array([100, 60, 30, np.nan, 100, 10, 38, 38.0])), r"^price\[3\] is not a finite number$"),
    (dict(power=np.array([100, 100, 80, 100, 100, 200, 60, np.inf])), r"^power\[7\] is not a finite number$"),
    (dict(sco_mic=np.array([np.nan])), r"^sco_mic\[0\] is not a finite number$"),
    (dict(import_cap=np.array([0.0, np.nan])), r"^import_cap\[1\] is not a finite number$"),
    (dict(dt=0.0), "^dt must be a finite number above 0$"),
    (dict(dt=-0.25), "^dt must be a finite number above 0$"),
    (dict(dt=float("nan")), "^dt must be a finite number above 0$"),
])
def test_book_is_checked(change, text):
    b = {**paradox_book(), **change}
    with pytest.raises(ValueError, match=text):
        ClearingModel(**b)
    with pytest.raises(ValueError, match=text):
        run_heuristic(**b)


def test_model_refused_by_highs():
    b = paradox_book()
    b["power"][0] = 2e15  # a matrix value HiGHS refuses
    with pytest.raises(RuntimeError, match="^HiGHS rejected the clearing model$"):
        ClearingModel(**b)


def test_argument_conversion_errors():
    b = paradox_book()
    with pytest.raises(TypeError):
        ClearingModel(**{**b, "n_excl_groups": 1.5})
    with pytest.raises(TypeError):
        ClearingModel(**{**b, "n_excl_groups": 2 ** 31})
    with pytest.raises(TypeError):
        ClearingModel(**{**b, "price": ["a"] * 8})
    with pytest.raises(ValueError, match="^max_iter must be at least 1$"):
        run_heuristic(**b, max_iter=0)


# ---------------------------------------------------------------- run_heuristic

def test_run_heuristic_verbose_lines(capfd):
    h = run_heuristic(**paradox_book(), verbose=True)
    out = capfd.readouterr().out
    assert out == ("  iter 1: welfare=1.504000e+04 income_ok=0 losers=1\n"
                   "  iter 2: welfare=1.480000e+04 income_ok=1 losers=0\n")
    assert h["best"] == 1


def test_run_heuristic_settings():
    b = paradox_book()
    # Without combinations nothing follows the first clearing, which is then the best.
    h = run_heuristic(**b, max_combo=0)
    assert len(h["iterations"]) == 1 and h["best"] == 0 and h["best_result"]["n_losers"] == 1
    h = run_heuristic(**b, max_iter=1)
    assert len(h["iterations"]) == 1
    # A search gap clears the best entry once more; threads give the same result.
    h = run_heuristic(**b, n_threads=4, batch=8, search_mip_rel_gap=0.0, use_hints=False)
    assert h["best"] == 1 and h["best_result"]["welfare"] == pytest.approx(14800)


def test_concurrent_solves_on_one_model():
    m = ClearingModel(**paradox_book())
    results = []

    def solve(allowed):
        for _ in range(5):
            results.append((allowed, m.solve_candidate([], [allowed])["welfare"]))

    threads = [threading.Thread(target=solve, args=(k % 2,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(results) == 20
    for allowed, welfare in results:
        assert welfare == pytest.approx(15040 if allowed else 14800)
