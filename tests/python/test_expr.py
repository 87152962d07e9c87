"""Symbolic expressions from Python: classes, operators, module functions,
derivatives against hand-written references, simplification and refusals."""
import math
import types
from fractions import Fraction

import numpy as np
import pytest

import pymivo as pm
from pymivo import Const, Expr, Var

DOUBLE_CAST = "Unable to cast Python instance of type <class '{}'> to C++ type 'double'"
EXPR_CAST = "Unable to cast Python instance of type <class '{}'> to C++ type 'std::shared_ptr<mivo::Expr const>'"
NEEDS_VAR = "diff: second argument must be a Var expression pointer"


@pytest.fixture
def x():
    return pm.make_var("x")


def close(got, ref):
    return math.isclose(got, ref, rel_tol=1e-12, abs_tol=1e-14)


# ---------------------------------------------------------------- derivatives against references

def sec(v):
    return 1.0 / math.cos(v)


# name: (build from x, [reference derivatives of order 1, 2, ...], three points inside the domain)
DERIVATIVE_CASES = {
    "sin": (lambda x: pm.sin(x), [math.cos, lambda v: -math.sin(v)], (0.3, 1.1, -2.0)),
    "cos": (lambda x: pm.cos(x), [lambda v: -math.sin(v), lambda v: -math.cos(v)], (0.3, 1.1, -2.0)),
    "tan": (lambda x: pm.tan(x), [lambda v: sec(v) ** 2, lambda v: 2 * sec(v) ** 2 * math.tan(v)], (0.3, -0.7, 1.2)),
    "asin": (lambda x: pm.asin(x),
             [lambda v: 1 / math.sqrt(1 - v * v), lambda v: v / (1 - v * v) ** 1.5], (0.5, -0.3, 0.8)),
    "acos": (lambda x: pm.acos(x),
             [lambda v: -1 / math.sqrt(1 - v * v), lambda v: -v / (1 - v * v) ** 1.5], (0.5, -0.3, 0.8)),
    "atan": (lambda x: pm.atan(x), [lambda v: 1 / (1 + v * v), lambda v: -2 * v / (1 + v * v) ** 2], (0.5, -1.3, 2.0)),
    "sinh": (lambda x: pm.sinh(x), [math.cosh, math.sinh], (0.5, -1.3, 2.0)),
    "cosh": (lambda x: pm.cosh(x), [math.sinh, math.cosh], (0.5, -1.3, 2.0)),
    "exp": (lambda x: pm.exp(x), [math.exp, math.exp, math.exp], (0.5, -1.3, 2.0)),
    "log": (lambda x: pm.log(x), [lambda v: 1 / v, lambda v: -1 / v ** 2], (0.5, 1.7, 3.0)),
    "sqrt": (lambda x: pm.sqrt(x), [lambda v: 0.5 / math.sqrt(v), lambda v: -0.25 * v ** -1.5], (0.5, 1.7, 3.0)),
    "add": (lambda x: pm.sin(x) + pm.exp(x),
            [lambda v: math.cos(v) + math.exp(v), lambda v: -math.sin(v) + math.exp(v)], (0.3, 1.1, -2.0)),
    "sub": (lambda x: pm.exp(x) - pm.sin(x),
            [lambda v: math.exp(v) - math.cos(v), lambda v: math.exp(v) + math.sin(v)], (0.3, 1.1, -2.0)),
    "mul": (lambda x: pm.sin(x) * pm.exp(x),
            [lambda v: math.exp(v) * (math.sin(v) + math.cos(v)), lambda v: 2 * math.exp(v) * math.cos(v)],
            (0.3, 1.1, -2.0)),
    "div": (lambda x: pm.sin(x) / pm.exp(x),
            [lambda v: math.exp(-v) * (math.cos(v) - math.sin(v)), lambda v: -2 * math.exp(-v) * math.cos(v)],
            (0.3, 1.1, -2.0)),
    "numbers": (lambda x: (3 - x) * 2.5 + 2 / x - x / 4 + 1,
                [lambda v: -2.5 - 2 / v ** 2 - 0.25, lambda v: 4 / v ** 3], (0.5, -1.3, 2.0)),
    "pow_const": (lambda x: x ** 3, [lambda v: 3 * v * v, lambda v: 6 * v, lambda v: 6.0], (0.5, -1.3, 2.0)),
    "pow_fraction": (lambda x: x ** 2.5, [lambda v: 2.5 * v ** 1.5, lambda v: 3.75 * v ** 0.5], (0.5, 1.3, 2.0)),
    "pow_expr": (lambda x: x ** x,
                 [lambda v: v ** v * (math.log(v) + 1), lambda v: v ** v * ((math.log(v) + 1) ** 2 + 1 / v)],
                 (0.5, 1.3, 2.2)),
    "rpow": (lambda x: 2 ** x, [lambda v: 2 ** v * math.log(2), lambda v: 2 ** v * math.log(2) ** 2],
             (0.5, -1.3, 2.0)),
    "pow_function": (lambda x: pm.pow(x, pm.make_const(2.0) * x),
                     [lambda v: v ** (2 * v) * (2 * math.log(v) + 2),
                      lambda v: v ** (2 * v) * ((2 * math.log(v) + 2) ** 2 + 2 / v)], (0.5, 1.3, 2.2)),
}


@pytest.mark.parametrize("case", sorted(DERIVATIVE_CASES))
def test_derivatives_match_references(case, x):
    build, refs, points = DERIVATIVE_CASES[case]
    f = build(x)
    for order, ref in enumerate(refs, start=1):
        d = f.diff(x, order)
        s = d.simplify()
        for v in points:
            got = d.eval(x=v)
            assert close(got, ref(v)), (case, order, v, got, ref(v))
            assert close(s.eval(x=v), got), (case, order, v, str(s))
            assert close(pm.sym_eval(d, {x: v}), got)


def test_mended_second_derivatives(x):
    # tan'' = 2 sec^2 tan, asin'' = x / (1 - x^2)^(3/2); the first-order texts stay
    assert str(pm.tan(x).diff(x)) == "((sec(x)) ** (2)) * (1)"
    assert str(pm.asin(x).diff(x)) == "(1) / (sqrt(x))"
    assert close(pm.tan(x).diff(x, 2).eval(x=0.3), 2 * sec(0.3) ** 2 * math.tan(0.3))
    assert close(pm.asin(x).diff(x, 2).eval(x=0.5), 0.5 / 0.75 ** 1.5)
    assert close(pm.asin(x).diff(x).simplify().diff(x).eval(x=0.5), 0.5 / 0.75 ** 1.5)


# ---------------------------------------------------------------- classes, texts and evaluation

def test_classes_and_texts(x):
    with pytest.raises(TypeError):
        Expr()
    assert Const(2.5).value == 2.5
    assert Const(3).value == 3.0 and isinstance(Const(3).value, float)
    assert Var("abc").name == "abc"
    assert Var("").name == "" and pm.make_var("").name == ""
    assert pm.make_var(b"x").name == "x"
    assert pm.make_var(name="v").name == "v" and pm.make_const(value=1.5).value == 1.5
    assert Const(2.5).eval() == 2.5 and Const(2.5).eval_ptr({}) == 2.5
    assert type(pm.make_const(1.0)) is Const and type(x) is Var and type(x + 1.0) is Expr
    assert isinstance(x, Expr) and isinstance(Const(1.0), Expr)
    for e, text in ((x, "x"), (Const(2.5), "2.5"), (x + 1.0, "(x) + (1)")):
        assert str(e) == text and repr(e) == "Expr(" + text + ")"
    with pytest.raises(AttributeError):
        x.name = "y"
    assert str(pm.make_const(float("nan"))) == "nan"


def test_operator_texts(x):
    y = pm.make_var("y")
    cases = [
        (x + 1, "(x) + (1)"), (1 + x, "(1) + (x)"), (x - 2, "(x) - (2)"), (2 - x, "(2) - (x)"),
        (x * 2.5, "(x) * (2.5)"), (3 * x, "(3) * (x)"), (x / 4, "(x) / (4)"), (4 / x, "(4) / (x)"),
        (2 ** x, "(2) ** (x)"), (x ** 2, "(x) ** (2)"), (x ** y, "(x) ** (y)"), (x + True, "(x) + (1)"),
        (x + y, "(x) + (y)"), (x - y, "(x) - (y)"), (x * y, "(x) * (y)"), (x / y, "(x) / (y)"),
        (x ** Fraction(1, 2), "(x) ** (0.5)"), (x ** np.int64(2), "(x) ** (2)"),
        (pm.pow(x, y), "(x) ** (y)"), (pm.sin(x), "sin(x)"), (pm.sqrt(pm.cos(x)), "sqrt(cos(x))"),
    ]
    for e, text in cases:
        assert str(e) == text
    z = x
    z += 1.0
    assert str(z) == "(x) + (1)" and str(x) == "x"
    assert math.isinf((x / 0).eval(x=1.0))
    # x + x shares one node: a single binding by node serves both operands
    assert (x + x).eval_ptr({x: 2.0}) == 4.0


def test_eval_by_name(x):
    assert x.eval(x=2) == 2.0 and isinstance(x.eval(x=2), float)
    assert x.eval(x=2, unused=5) == 2.0
    with pytest.raises(RuntimeError, match=r"^No value for variable 'x'\.$"):
        x.eval()
    with pytest.raises(RuntimeError, match=r"^No value for variable 'y'\.$"):
        (x + pm.make_var("y")).eval()
    with pytest.raises(RuntimeError) as err:
        x.eval(x="a")
    assert str(err.value) == DOUBLE_CAST.format("str")
    with pytest.raises(TypeError):
        x.eval(2.0)


def test_eval_by_node(x):
    y = pm.make_var("y")
    assert x.eval_ptr({x: 3.0}) == pm.sym_eval(x, {x: 3.0}) == 3.0
    assert pm.sym_eval(expr=x + y, bindings={x: 1, y: 2}) == 3.0
    with pytest.raises(TypeError):
        x.eval_ptr([(x, 3.0)])
    with pytest.raises(RuntimeError) as err:
        x.eval_ptr({"x": 3.0})
    assert str(err.value) == EXPR_CAST.format("str")
    with pytest.raises(TypeError):
        pm.sym_eval(x, {"x": 3.0})
    proxy = types.MappingProxyType({x: 4.0})
    assert pm.sym_eval(x, proxy) == 4.0
    with pytest.raises(TypeError):
        x.eval_ptr(proxy)
    with pytest.raises(RuntimeError) as err:
        x.eval_ptr({x: "a"})
    assert str(err.value) == DOUBLE_CAST.format("str")
    with pytest.raises(TypeError):
        pm.sym_eval(x, {x: "a"})

    # Two variables named x are two nodes; the missing one is named by its uid.
    other = pm.make_var("x")
    with pytest.raises(RuntimeError, match=r"^No value for uid '\d+'\.$"):
        (x + other).eval_ptr({x: 1.0})
    assert (x + other).eval(x=1.0) == 2.0

    # A simplified variable is a copy with the same uid: first key wins in
    # sym_eval, last key in eval_ptr.
    s = x.simplify()
    assert s is not x and type(s) is Var
    both = {x: 1.0, s: 2.0}
    assert len(both) == 2
    assert pm.sym_eval(x, both) == 1.0
    assert x.eval_ptr(both) == 2.0
    assert pm.sym_eval((x + 0.0).simplify(), {x: 7.0}) == 7.0


def test_diff_forms_and_refusals(x):
    assert str(x.diff(x)) == str(x.diff(x, 1)) == str(pm.sym_diff(x, x)) == "1"
    assert str(x.diff(var=x, order=2)) == "0"
    assert str(pm.sym_diff(expr=pm.sin(x), var=pm.make_var("x"), order=1)) == "(cos(x)) * (1)"
    for bad in (pm.make_const(1.0), x + 1.0):
        with pytest.raises(ValueError, match=NEEDS_VAR):
            x.diff(bad)
        with pytest.raises(ValueError, match=NEEDS_VAR):
            pm.sym_diff(x, bad)
    with pytest.raises(TypeError):
        x.diff(x, 2.0)
    with pytest.raises(TypeError):
        x.diff(x, 2 ** 31)
    with pytest.raises(ValueError, match=r"^order must be >= 1$"):
        (x + 1.0).diff(x, 0)
    with pytest.raises(ValueError, match=r"^order>=1$"):
        pm.sin(x).diff(x, -1)
    assert str(pm.sin(x).diff(x).simplify()) == "cos(x)"
    assert str((x ** 3).diff(x).simplify()) == "(3) * ((x) ** (2))"


def test_operand_refusals(x):
    for op in (lambda: x + "a", lambda: x - "a", lambda: x * "a", lambda: x / "a", lambda: -x, lambda: +x,
               lambda: "a" ** x, lambda: "a" + x, lambda: x < x):
        with pytest.raises(TypeError):
            op()
    with pytest.raises(RuntimeError) as err:
        x ** "a"
    assert str(err.value) == DOUBLE_CAST.format("str")
    for call in (lambda: pm.sin(x, x), lambda: pm.sin(arg0=x), lambda: Const("a"), lambda: Var(1.0),
                 lambda: pm.sin("x")):
        with pytest.raises(TypeError):
            call()


def test_none_is_never_an_expression(x):
    for op in (lambda: x + None, lambda: None + x, lambda: x * None, lambda: None ** x, lambda: pm.sin(None),
               lambda: pm.exp(None), lambda: pm.pow(x, None), lambda: pm.pow(None, x),
               lambda: pm.sym_eval(None, {}), lambda: pm.sym_eval(x, {None: 1.0}), lambda: x.diff(None),
               lambda: pm.sym_diff(x, None), lambda: pm.sym_diff(None, x), lambda: Const(None), lambda: Var(None)):
        with pytest.raises(TypeError):
            op()
    with pytest.raises(RuntimeError) as err:
        x ** None
    assert str(err.value) == DOUBLE_CAST.format("NoneType")
    with pytest.raises(RuntimeError) as err:
        x.eval_ptr({None: 1.0})
    assert str(err.value) == EXPR_CAST.format("NoneType")


def test_trees_keep_their_operands_alive():
    e = pm.sin(pm.make_var("t")) * 2.0
    import gc
    gc.collect()
    assert close(e.eval(t=0.5), 2 * math.sin(0.5))


def test_long_sums_and_deep_nesting():
    # A sum of 100,000 terms built as s = s + v (and as s = v + s), a product and a nested function far
    # deeper than the interpreter's thread stack would take by recursion: all evaluate, differentiate,
    # simplify, print and are freed, on a thread of its own.
    import threading
    results = {}

    def run():
        n = 100_000
        v = [pm.make_var(f"x{i}") for i in range(n)]
        left, right = v[0], v[-1]
        for x in v[1:]:
            left = left + x
        for x in reversed(v[:-1]):
            right = x + right
        values = {f"x{i}": float(i) for i in range(n)}
        for name, s in (("left", left), ("right", right)):
            results[name] = (s.eval(**values), s.eval_ptr(dict(zip(v, map(float, range(n))))),
                             s.diff(v[7]).eval(), str(s.diff(v[7]).simplify()), str(s.diff(v[7], 2).simplify()))
        results["text"] = str(left)
        m = 2100
        product = v[0]
        for x in v[1:m]:
            product = product * x
        ones = {f"x{i}": 1.0 for i in range(m)}
        ones["x3"] = 2.0
        results["product"] = (product.eval(**ones), product.diff(v[3]).eval(**ones))
        e = pm.make_var("t")
        for _ in range(m):
            e = pm.sin(e)
        results["nested"] = (e.eval(t=0.3), e.diff(pm.make_var("t")).eval(t=0.3))
        del v, left, right, product, e

    t = threading.Thread(target=run)
    t.start()
    t.join()
    total = 100_000 * 99_999 / 2
    assert results["left"] == results["right"] == (total, total, 1.0, "1", "0")
    text = results["text"]
    assert len(text) == 2 + sum(8 + len(str(i)) for i in range(1, 100_000))
    assert text.startswith("((((") and text.endswith("(x99998)) + (x99999)")
    assert results["product"] == (2.0, 1.0)
    value, slope = 0.3, 1.0
    for _ in range(2100):
        value, slope = math.sin(value), slope * math.cos(value)
    assert results["nested"][0] == value and close(results["nested"][1], slope)