"""The LP modelling layer from Python: LpResult, LpVar, LpExp, LpCst, LpModel and their operators."""
import gc

import numpy as np
import pytest
from scipy.optimize import linprog

import pymivo
from pymivo import (EQ, GEQ, LEQ, MAXIMIZE, MINIMIZE, LpConstraintType, LpCst, LpExp, LpModel, LpResult, LpSense,
                    LpVar, MIPSolvers)


def text(e, vars_):
    return e.__str__(vars_, True)


def model_xy():
    m = LpModel("m")
    return m, m.add_var("x", 0.0), m.add_var("y", 0.0)


# ---------------------------------------------------------------- LpResult and the enumerations

def test_result_construction_and_fields():
    r = LpResult(0, 0)
    assert (r.col_primal, r.col_dual, r.row_primal, r.row_dual) == ([], [], [], [])
    assert not r.acceptable and not r.optimal and r.objective == 0.0 and r.status_name == ""
    r = LpResult(3, 2)
    assert r.col_primal == [0.0] * 3 and r.col_dual == [0.0] * 3
    assert r.row_primal == [0.0] * 2 and r.row_dual == [0.0] * 2
    assert LpResult(2, 3).getRowDual() == [0.0, 0.0, 0.0]

    r.col_primal = [1.0, 2.0, 3.0, 4.0]  # any length
    assert r.getColPrimal() == [1.0, 2.0, 3.0, 4.0]
    got = r.col_primal
    got.append(5.0)
    got[0] = 9.0
    assert r.col_primal == [1.0, 2.0, 3.0, 4.0]
    r.col_dual = (1, 2.5)
    assert r.col_dual == [1.0, 2.5]
    r.setRowPrimal(x / 2 for x in range(3))
    assert r.row_primal == [0.0, 0.5, 1.0]
    r.row_dual = {2.0}
    assert r.getRowDual() == [2.0]
    for bad in ("ab", [1.0, "a"], None):
        with pytest.raises(TypeError):
            r.col_dual = bad
    assert r.col_dual == [1.0, 2.5]

    r.acceptable = True
    assert r.isAcceptable()
    r.setOptimal(True)
    assert r.optimal
    r.setObjective(4.5)
    assert r.objective == 4.5 and r.getObjective() == 4.5
    with pytest.raises(AttributeError):
        r.status_name = "x"

    for args in ((-1, 0), (2.0, 1), (-1, 1)):
        with pytest.raises(TypeError):
            LpResult(*args)
    with pytest.raises(ValueError, match="cannot create std::vector larger than max_size()"):
        LpResult(2 ** 60, 0)


def test_enumerations():
    assert LEQ == LpConstraintType.LEQ and pymivo.GEQ == LpConstraintType.GEQ
    assert LpConstraintType.EQ == 2 and int(LpSense.MAXIMIZE) == 1
    assert pymivo.MINIMIZE == LpSense.MINIMIZE and LpSense(1) == MAXIMIZE
    assert [int(v) for v in (MINIMIZE, MAXIMIZE, LEQ, GEQ, EQ)] == [0, 1, 0, 1, 2]
    assert 1 == LpConstraintType.GEQ and LEQ != GEQ and LEQ != 1 and LEQ != None  # noqa: E711
    assert LpConstraintType.EQ != "EQ" and len({LEQ, LpConstraintType(0), GEQ}) == 2
    import pickle
    assert pickle.loads(pickle.dumps(MAXIMIZE)) == MAXIMIZE


# ---------------------------------------------------------------- LpVar, LpExp, LpCst

def test_variable_defaults_names_and_copies():
    v = LpVar(0, "")
    assert v.name == "x0" and v.idx == 0
    w = LpVar(1, "v")
    assert (w.lb, w.ub, w.is_int) == (1e-20, 1e20, True)
    assert str(w) == "v" and repr(w) == "v"
    c = w.copy()
    assert (c.idx, c.name, c.lb, c.ub, c.is_int) == (1, "v", 1e-20, 1e20, True)
    c.ub = 5.0
    assert w.ub == 1e20
    with pytest.raises(AttributeError):
        w.idx = 3
    assert LpVar(2 ** 31 - 1, "big").idx == 2 ** 31 - 1
    with pytest.raises(OverflowError, match="LpVar index must be at most 2147483647"):
        LpVar(2 ** 31, "x")
    for bad in (-1, 2 ** 64, 1.0):
        with pytest.raises(TypeError):
            LpVar(bad, "x")
    b = LpVar(0, b"\xff")
    with pytest.raises(UnicodeDecodeError):
        b.name


def test_unhashable_and_equality_builds_constraints():
    m, x, y = model_xy()
    for obj in (x, LpExp(), x + 1.0):
        with pytest.raises(TypeError):
            hash(obj)
    assert isinstance(x == y, LpCst)
    assert x in [y]  # a constraint is true in a boolean context
    c = x <= 1.0
    assert hash(c) == hash(c)


def test_expression_text_view_and_constraint_view():
    m, x, y = model_xy()
    e = LpExp()
    assert e.offset == 0.0
    with pytest.raises(TypeError):
        str(e)
    with pytest.raises(TypeError):
        repr(e)
    assert type(e.coefficients).__name__ == "HashMapsize_t_double"
    e += x
    assert e.__str__(m.vars, False) == " x"

    c = x <= 3
    assert c.sense == LpConstraintType.LEQ and c.idx == 0 and c.val == 3.0 and c.val_total == 3.0
    c.expr.offset = 1.0
    assert c.val_total == 2.0 and c.val == 3.0
    with pytest.raises(TypeError):
        str(c)
    assert c.__str__(m.vars) == ":  x <= 2.000000"
    with pytest.raises(TypeError, match="No constructor defined"):
        LpCst()

    # A view can be read and used as an operand, not changed in place.
    assert text(c.expr - 1.0, m.vars) == " x" and (c.expr - 1.0).offset == 0.0
    assert (1.0 + c.expr).offset == 2.0
    with pytest.raises(RuntimeError):
        c.expr + 1.0
    view = c.expr
    with pytest.raises(RuntimeError):
        view += 1.0
    assert c.val_total == 2.0
    del c
    gc.collect()
    assert view.offset == 1.0  # the view keeps its constraint alive


def test_prune_zeros():
    m, x, y = model_xy()
    e = x * 0.0
    e += y
    assert text(e, m.vars) == " 0.000000 x + y"
    e.prune_zeros(0.0)
    assert text(e, m.vars) == " y"
    e.prune_zeros(-1.0)
    assert text(e, m.vars) == " y"


# ---------------------------------------------------------------- operators

def test_variable_operators():
    m, v, w = model_xy()
    vs = m.vars
    cases = [
        (v + v, " 2.000000 x", 0.0),
        (v - v, "", 0.0),
        (v * 0, " 0.000000 x", 0.0),
        (v + w, " x + y", 0.0),
        (v + (w + 2.0), " x + y", 2.0),
        (v + 2, " x", 2.0),
        (2.5 + v, " x", 2.5),
        (v - w, " x - y", 0.0),
        (v - (w + 2.0), " x - y", -2.0),
        (v - 2, " x", -2.0),
        (2 - v, " - x", 2.0),
        (3 * v, " 3.000000 x", 0.0),
        (v / 4, " 0.250000 x", 0.0),
        (-v, " - x", 0.0),
    ]
    for e, t, offset in cases:
        assert isinstance(e, LpExp)
        assert (text(e, vs), e.offset) == (t, offset)
    assert v.lb == 0.0 and isinstance(v, LpVar)  # nothing changed the variable

    comparisons = [
        (v <= w, " x - y", LEQ, 0.0), (v <= w + 1.0, " x - y", LEQ, 0.0), (v <= 3, " x", LEQ, 3.0),
        (v >= w, " x - y", GEQ, 0.0), (v >= 3, " x", GEQ, 3.0), (3 <= v, " x", GEQ, 3.0),
        (v.__rle__(3), " x", GEQ, 3.0), (v.__rge__(3), " x", LEQ, 3.0), (3 >= v, " x", LEQ, 3.0),
        (v == w, " x - y", EQ, 0.0), (v == 3, " x", EQ, 3.0), (v.__req__(3), " x", EQ, 3.0),
    ]
    for c, t, sense, val in comparisons:
        assert isinstance(c, LpCst)
        assert (text(c.expr, vs), c.sense, c.val) == (t, sense, val)
    assert (v <= w + 1.0).val_total == 1.0

    with pytest.raises(ValueError, match="Division by zero in Var /"):
        v / 0
    x = v
    with pytest.raises(ValueError, match="Division by zero in LpExp /="):
        x /= 0
    assert x is v
    x += 1.0
    assert isinstance(x, LpExp) and isinstance(v, LpVar) and m.vars[0].lb == 0.0
    x = v
    x *= 2.0
    assert text(x, vs) == " 2.000000 x"
    with pytest.raises(TypeError):
        v * w
    with pytest.raises(TypeError):
        v + "a"


def test_expression_operators_in_place_and_new():
    m, v, w = model_xy()
    vs = m.vars
    e = v + 1
    f = e + w
    assert f is e and text(e, vs) == " x + y" and e.offset == 1.0
    g = e - w
    assert g is not e and text(g, vs) == " x" and text(e, vs) == " x + y"
    h = 2 - e
    assert text(h, vs) == " - x - y" and h.offset == 1.0 and e.offset == 1.0

    e = LpExp()
    ident = id(e)
    e += v
    assert id(e) == ident
    f = e + 1.0
    assert f is e and e.offset == 1.0
    g = e - 1.0
    assert g is not e and e.offset == 1.0 and g.offset == 0.0
    e -= w
    e *= 2
    assert id(e) == ident and text(e, vs) == " 2.000000 x -2.000000 y" and e.offset == 2.0
    e /= 4
    assert text(e, vs) == " 0.500000 x -0.500000 y" and e.offset == 0.5
    with pytest.raises(ValueError, match="Division by zero in LpExp /="):
        e /= 0
    assert text(e, vs) == " 0.500000 x -0.500000 y"
    with pytest.raises(ValueError, match="Division by zero in LpExp /"):
        e / 0.0
    e -= 0.5
    assert e.offset == 0.0 and id(e) == ident
    e += e  # the pass reaches every term of the map it changes
    assert text(e, vs) == " x - y"
    e -= e
    assert text(e, vs) == "" and e.offset == 0.0

    e = v + w
    assert text(e * 0, vs) == " 0.000000 x 0.000000 y" and text(3 * e, vs) == " 3.000000 x + 3.000000 y"
    assert text(-e, vs) == " - x - y" and text(e / 2, vs) == " 0.500000 x + 0.500000 y"
    assert text(e - v, vs) == " y" and text(e - e, vs) == ""
    assert (e + 0).offset == 0.0 and (1 + e).offset == 1.0
    cases = [(e <= v + 2.0, " y", LEQ, 2.0), (e <= v, " y", LEQ, 0.0), (e <= 4, " x + y", LEQ, 4.0),
             (e >= 4, " x + y", GEQ, 4.0), (4 >= e, " x + y", LEQ, 4.0), (e.__rle__(4), " x + y", GEQ, 4.0),
             (e == 4, " x + y", EQ, 4.0), (e == w, " x", EQ, 0.0), (e.__req__(1), " x + y", EQ, 1.0)]
    for c, t, sense, val_total in cases:
        assert (text(c.expr, vs), c.sense, c.val_total) == (t, sense, val_total)
    with pytest.raises(ValueError, match="NaN in constraint RHS"):
        e <= float("nan")
    with pytest.raises(ValueError, match="NaN coefficient in constraint expression"):
        e * float("nan") <= 1
    with pytest.raises(TypeError):
        e * e


def test_none_is_refused():
    m, x, y = model_xy()
    e = x + y
    r = LpResult(2, 1)
    calls = [
        lambda: e + None, lambda: x + None, lambda: r.getPrimal(None), lambda: r.getCstDual(None),
        lambda: r.getExpValue(None), lambda: m.set_var_bounds(None, 0.0, 1.0), lambda: m.col(None),
        lambda: LpModel.col(None), lambda: m.minimize(None), lambda: m.maximize(None), lambda: m.objective(None),
        lambda: m.add_cst(None), lambda: e.__str__([None], True), lambda: (x <= 1).__str__([x, None]),
        lambda: e <= None, lambda: x >= None, lambda: e - None,
    ]
    for call in calls:
        with pytest.raises(TypeError):
            call()
    with pytest.raises(TypeError):
        m.constraints = [x <= 1, None]
    assert m.constraints == []
    assert (e == None) is False  # noqa: E711
    assert x.__eq__(None) is NotImplemented


# ---------------------------------------------------------------- LpModel

def test_model_variables_and_names():
    m = LpModel()
    assert m.name == "" and repr(m) == ""
    m.name = "plan"
    assert repr(m) == "plan"
    x = m.add_var("x")
    assert (x.idx, x.lb, x.ub, x.is_int) == (0, -1e20, 1e20, False)
    y = m.add_var("y", 0.0, 5.0)
    assert y.idx == 1 and LpModel.col(y) == 1 and m.col(x) == 0
    n = m.add_int("n", 0, 9)
    assert n.is_int and (n.lb, n.ub) == (0.0, 9.0)
    b = m.add_bin("b")
    assert (b.idx, b.lb, b.ub, b.is_int) == (3, 0.0, 1.0, True)
    assert m.add_var("").name == "x4"

    assert m.vars[0] is x
    x.lb = 0.0
    assert m.vars[0].lb == 0.0
    y.ub = 7.0
    assert m.vars[1].ub == 7.0
    del x
    gc.collect()
    assert m.vars[0].lb == 0.0
    m.set_var_bounds(m.vars[1], -1.0, 1.0)
    assert (y.lb, y.ub) == (-1.0, 1.0)
    with pytest.raises(IndexError, match="column 100 is outside a model of 5 columns"):
        m.set_var_bounds(LpVar(100, "z"), 0.0, 1.0)

    c = m.copy()
    assert [v.name for v in c.vars] == [v.name for v in m.vars]
    assert all(a is not b for a, b in zip(c.vars, m.vars))
    c.vars[1].ub = 99.0
    assert y.ub == 1.0


def test_add_cst_moves_terms_and_returns_a_copy():
    m, x, y = model_xy()
    c = x + 2 * y <= 10
    stored = m.add_cst(c, "c1")
    assert stored.idx == 0 and stored.__str__(m.vars) == "c1:  x + 2.000000 y <= 10.000000"
    assert c.__str__(m.vars) == ":  <= 10.000000" and c.val == 10.0 and c.sense == LEQ
    again = m.add_cst(c, "c2")
    assert again.idx == 1 and again.__str__(m.vars) == "c2:  <= 10.000000"
    assert stored is not m.constraints[0]
    stored.expr.offset = 5.0  # a copy: the model's row is unchanged
    assert m.constraints[0].val_total == 10.0
    assert [k.idx for k in m.constraints] == [0, 1]


def test_constraints_property_views_and_replacement():
    m, x, y = model_xy()
    for k in range(5):
        m.add_cst(x + y <= k, f"r{k}")
    cs = m.constraints
    assert [c.idx for c in cs] == list(range(5))
    assert cs[0] is m.constraints[0]  # one record, one Python object
    a, b = x <= 1, y >= 2
    m.constraints = [a, b]
    assert [c.idx for c in m.constraints] == [0, 1]
    assert a.idx == 0 and b.idx == 0 and a.__str__(m.vars) == ":  x <= 1.000000"  # unchanged objects
    c3 = x + y == 7
    old1 = cs[1].__str__(m.vars)
    m.constraints = [c3]
    assert cs[0].val == 7.0 and cs[0].idx == 0 and cs[0].sense == EQ  # rewritten in place
    assert cs[1].__str__(m.vars) == old1  # dropped from the model, kept alive by its view
    assert len(m.constraints) == 1
    m.constraints = (c for c in [a, b, c3])
    assert [c.idx for c in m.constraints] == [0, 1, 2]
    # The views stay valid after the model is gone.
    view = m.constraints[2]
    del m
    gc.collect()
    assert view.val == 7.0


def test_objective_text_print_and_file(tmp_path, capfd):
    m, x, y = model_xy()
    m.add_cst(x + y >= 1, "c1")
    m.minimize(x)
    one = str(m)
    m.minimize(1.0 * x)
    assert str(m) == one
    m.minimize(x + y)
    assert str(m) == ("\\* m made with MIVO *\\ \n\nMinimize\n obj: x + y\nSubject To\n c1:  x + y >= 1.000000\n"
                      "Bounds\n 0 <= x <= 1e+20\n 0 <= y <= 1e+20\nEnd\n")
    m.print()
    assert capfd.readouterr().out == str(m).split("\n", 2)[2]
    path = tmp_path / "m.lp"
    assert m.writeLP(str(path)) is True
    assert path.read_text() == str(m)
    assert m.writeLP(str(tmp_path / "missing" / "m.lp")) is False
    assert not (tmp_path / "missing").exists()

    with pytest.raises(ValueError, match="NaN coefficient in constraint expression"):
        m.maximize(x * float("nan"))
    with pytest.raises(ValueError, match="NaN offset in constraint expression"):
        m.maximize(x + float("nan"))
    assert "Minimize\n obj: x + y\n" in str(m)
    m.objective(x * 2)
    assert "Minimize\n obj: 2.000000 x\n" in str(m)
    m.maximize(y)
    assert "Maximize\n obj: y\n" in str(m)
    with pytest.raises(TypeError):
        m.minimize(3.0)


def test_columns_outside_the_model_raise_index_error():
    m, x, y = model_xy()
    m.add_cst(LpVar(100, "z") <= 1.0)  # accepted: nothing is checked on adding
    with pytest.raises(IndexError, match="column 100 is outside a model of 2 columns"):
        m.solve()
    with pytest.raises(IndexError, match="column 100 is outside a list of 2 variables"):
        str(m)
    with pytest.raises(IndexError):
        m.writeLP("/dev/null")
    r = LpResult(2, 0)
    with pytest.raises(IndexError, match="column 100 is outside a result of 2 columns"):
        r.getPrimal(LpVar(100, "z"))
    with pytest.raises(IndexError, match="row 0 is outside a result of 0 rows"):
        r.getCstDual(x <= 1)
    with pytest.raises(IndexError):
        r.getExpValue(LpVar(2, "z") + 1.0)


# ---------------------------------------------------------------- solving

def test_solve_small_lp_and_result_accessors(capfd):
    m, x, y = model_xy()
    c = m.add_cst(x + 2 * y >= 4 + 0 * x, "c")
    m.add_cst(x - y <= 1)
    m.minimize(3 * x + 2 * y + 1.0)
    r = m.solve()
    assert capfd.readouterr().out == ""
    assert (r.status_name, r.acceptable, r.optimal) == ("Optimal", True, True)
    # min 3x + 2y + 1 on x + 2y >= 4: y = 2, x = 0.
    assert r.objective == pytest.approx(5.0)
    assert r.getPrimal(y) == pytest.approx(2.0) and r.getPrimal(x) == pytest.approx(0.0)
    assert r.getCstPrimal(c) == pytest.approx(4.0) and r.getCstDual(c) == pytest.approx(1.0)
    assert r.getDual(x) == pytest.approx(2.0)  # reduced cost 3 - 1
    assert r.getExpValue(x + 2 * y) == pytest.approx(4.0)
    assert r.getCstValue(c) == pytest.approx(8.0)  # val_total + activity
    assert len(r.row_dual) == 2 and len(r.col_dual) == 2

    r2 = m.solve(MIPSolvers.SCIP, False)
    assert capfd.readouterr().out == "Unrecognized solver, running with Highs...\n"
    assert r2.objective == r.objective
    m.solve(verbose=None)
    assert capfd.readouterr().out == ""
    m.solve(verbose=1)
    out = capfd.readouterr().out
    assert out.startswith("initializing highs...\n") and out.endswith("status: optimal...\nDone!\n")
    with pytest.raises(TypeError):
        m.solve(0)


def test_duals_of_a_maximisation_and_failed_solves():
    # max -x with x >= 1: the objective falls by 1 per unit of the bound.
    m = LpModel("max")
    x = m.add_var("x")
    c = m.add_cst(x >= 1)
    m.maximize(-x)
    r = m.solve()
    assert r.objective == pytest.approx(-1.0) and r.getCstDual(c) == pytest.approx(-1.0)
    m.minimize(x)
    assert m.solve().getCstDual(c) == pytest.approx(1.0)

    inf = LpModel()
    z = inf.add_var("z", 0.0, 1.0)
    inf.add_cst(z >= 2)
    inf.minimize(z)
    r = inf.solve()
    assert (r.status_name, r.acceptable, r.optimal, r.objective) == ("Infeasible", False, False, 0.0)
    assert r.col_primal == [0.0] and r.row_dual == [0.0]

    unb = LpModel()
    u = unb.add_var("u", 0.0)
    unb.maximize(u)
    assert unb.solve().status_name == "Unbounded"
    empty = LpModel().solve()
    assert empty.status_name == "Empty" and not empty.acceptable and empty.col_primal == []


def test_refused_model(capfd):
    for coefficient, line in ((2e15, "Model error: LP matrix packed vector contains greater than 1e+15 in big\n"),
                              (-2e15, "")):
        m = LpModel()
        x = m.add_var("x", 0.0, 1.0)
        m.add_cst(coefficient * x <= 1, "big")
        m.minimize(x)
        r = m.solve()
        assert (r.status_name, r.acceptable, r.col_primal) == ("Model error", False, [0.0])
        assert capfd.readouterr().out == line


def test_knapsack_mip():
    values, weights, capacity = [10, 13, 7], [5, 6, 4], 10
    m = LpModel("knapsack")
    take = [m.add_bin(f"take{i}") for i in range(3)]
    m.add_cst(sum((w * t for w, t in zip(weights, take)), LpExp()) <= capacity, "capacity")
    m.maximize(sum((v * t for v, t in zip(values, take)), LpExp()))
    r = m.solve()
    assert r.optimal and r.objective == pytest.approx(20.0)
    assert [round(v) for v in r.col_primal] == [0, 1, 1]
    assert r.col_dual == [0.0] * 3 and r.row_dual == [0.0]


def _random_lp(rng):
    n, k = int(rng.integers(2, 9)), int(rng.integers(1, 7))
    lb = rng.uniform(-5.0, 0.0, n)
    ub = lb + rng.uniform(0.5, 6.0, n)
    x0 = rng.uniform(lb, ub)
    a = rng.uniform(-3.0, 3.0, (k, n)) * (rng.random((k, n)) < 0.7)
    senses = rng.integers(0, 3, k)
    slack = rng.uniform(0.0, 2.0, k)
    row_offset = rng.uniform(-2.0, 2.0, k)
    rhs = a @ x0 + row_offset + np.where(senses == 0, slack, np.where(senses == 1, -slack, 0.0))
    cost = rng.uniform(-4.0, 4.0, n)
    return dict(n=n, k=k, lb=lb, ub=ub, a=a, senses=senses, rhs=rhs, row_offset=row_offset, cost=cost,
                offset=float(rng.uniform(-10.0, 10.0)), maximize=bool(rng.integers(0, 2)))


def test_random_lps_against_scipy_with_strong_duality():
    rng = np.random.default_rng(20240611)
    for case in range(50):
        d = _random_lp(rng)
        m = LpModel(f"random{case}")
        xs = [m.add_var(f"x{j}", float(d["lb"][j]), float(d["ub"][j])) for j in range(d["n"])]
        rows = []
        for i in range(d["k"]):
            e = LpExp()
            for j in range(d["n"]):
                if d["a"][i, j] != 0.0:
                    e += float(d["a"][i, j]) * xs[j]
            e += float(d["row_offset"][i])
            build = (e.__le__, e.__ge__, e.__eq__)[d["senses"][i]]
            rows.append(m.add_cst(build(float(d["rhs"][i])), f"r{i}"))
        obj = LpExp()
        for j in range(d["n"]):
            obj += float(d["cost"][j]) * xs[j]
        obj += d["offset"]
        (m.maximize if d["maximize"] else m.minimize)(obj)
        r = m.solve()
        assert r.optimal, case

        # The same problem for scipy: minimise, offsets moved to the right.
        sign = -1.0 if d["maximize"] else 1.0
        b = d["rhs"] - d["row_offset"]
        le = d["senses"] == 0
        ge = d["senses"] == 1
        eq = d["senses"] == 2
        a_ub = np.vstack([d["a"][le], -d["a"][ge]])
        b_ub = np.concatenate([b[le], -b[ge]])
        ref = linprog(sign * d["cost"], A_ub=a_ub if len(b_ub) else None, b_ub=b_ub if len(b_ub) else None,
                      A_eq=d["a"][eq] if eq.any() else None, b_eq=b[eq] if eq.any() else None,
                      bounds=list(zip(d["lb"], d["ub"])), method="highs")
        assert ref.status == 0, case
        expected = sign * ref.fun + d["offset"]
        assert r.objective == pytest.approx(expected, rel=1e-9, abs=1e-9), case

        # Strong duality: offset + row duals x row bounds + column duals x active column bounds.
        x = np.array(r.col_primal)
        col_bound = np.where(np.abs(x - d["lb"]) <= np.abs(x - d["ub"]), d["lb"], d["ub"])
        dual_objective = (d["offset"] + sum(r.getCstDual(c) * c.val_total for c in rows)
                          + float(np.dot(r.col_dual, col_bound)))
        assert dual_objective == pytest.approx(r.objective, rel=1e-8, abs=1e-8), case
