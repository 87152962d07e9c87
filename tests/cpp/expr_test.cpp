/*
 * Builds symbolic expression trees from constants, variables, operators and functions, then checks
 * their text, value, derivatives and simplified form. Values can be bound by variable name or by
 * uid, and many cases turn on that difference. Derivatives come back as raw trees, and a separate
 * simplify step removes the ones and zeros. The variables x and y are shared by the tests, and the
 * last test repeats the main operations on trees up to 100000 levels deep.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/optimization/expr.h"

using namespace mivo;

namespace {

// One node serves all the tests, so x in two expressions is the same variable by uid as well as by
// name.
const ExprPtr x = make_var("x");
const ExprPtr y = make_var("y");

ExprPtr c(double v) { return make_const(v); }
// The first argument of make_binop picks the operator: 0 adds, 1 subtracts, 2 multiplies and 3
// divides. A wrong code here would still build a valid tree, but with another meaning.
ExprPtr add(const ExprPtr& a, const ExprPtr& b) { return make_binop(0, a, b); }
ExprPtr sub(const ExprPtr& a, const ExprPtr& b) { return make_binop(1, a, b); }
ExprPtr mul(const ExprPtr& a, const ExprPtr& b) { return make_binop(2, a, b); }
ExprPtr div(const ExprPtr& a, const ExprPtr& b) { return make_binop(3, a, b); }
ExprPtr neg(const ExprPtr& a) { return std::make_shared<UnOp>(0, a); }

// Both names are bound even if the expression uses one of them, since surplus entries do no harm.
double at(const ExprPtr& e, double xv, double yv = 0.0) { return e->eval({{"x", xv}, {"y", yv}}); }

// The text for the case without an exception matches no expected message, so a missing throw fails
// the comparison instead of passing unseen. Exceptions not derived from std::exception are not
// caught.
std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

}  // namespace

TEST(Expr, TextForms) {
    // Operands of a binary operator are wrapped in parentheses, even single names, so the text
    // needs no precedence rules. Numbers show six significant digits: 1234567 becomes 1.23457e+06,
    // and the text therefore cannot restore a constant exactly.
    const struct {
        ExprPtr e;
        const char* text;
    } cases[] = {
        {add(x, c(1)), "(x) + (1)"},
        {pow(x, 2.0), "(x) ** (2)"},
        {pow(x, y), "(x) ** (y)"},
        {mivo::sin(x), "sin(x)"},
        {neg(x), "-(x)"},
        {div(sub(x, y), mul(x, y)), "((x) - (y)) / ((x) * (y))"},
        {c(0.5), "0.5"},
        {c(3.0), "3"},
        {c(1.0 / 3.0), "0.333333"},
        {c(1e6), "1e+06"},
        {c(1e-5), "1e-05"},
        {c(1234567), "1.23457e+06"},
        {c(-0.0), "-0"},
        {c(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {c(std::numeric_limits<double>::infinity()), "inf"},
        {make_var(""), ""},
        {mul(x, x), "(x) * (x)"},
    };
    for (const auto& k : cases) EXPECT_EQ(k.e->to_string(), k.text);
}

TEST(Expr, EvaluationEdgeCases) {
    // The node keeps the full number; the rounding seen in the text does not reach the value.
    EXPECT_EQ(c(1234567)->eval({}), 1234567.0);
    // Division by zero follows floating-point rules and does not throw: 1/0 is infinite and 0/0 is
    // NaN.
    EXPECT_TRUE(std::isinf(at(div(x, c(0)), 1.0)));
    EXPECT_TRUE(std::isnan(at(div(x, c(0)), 0.0)));
    EXPECT_DOUBLE_EQ(at(mul(x, x), 3.0), 9.0);  // one shared node, visited twice
    EXPECT_DOUBLE_EQ(make_var("")->eval({{"", 4.5}}), 4.5);

    // The right operand is evaluated first.
    EXPECT_EQ(message_of([] { add(x, y)->eval({}); }), "No value for variable 'y'.");
    EXPECT_EQ(message_of([] { add(x, y)->eval({{"y", 1.0}}); }), "No value for variable 'x'.");
    EXPECT_THROW(x->eval({}), std::runtime_error);

    // By uid: two variables named x are two variables; a copy is the same one.
    const ExprPtr x2 = make_var("x");
    const ExprPtr sum = add(x, x2);
    // By name, both variables read the one entry and give 2 + 2 = 4. By uid each needs its own
    // entry, as in 1 + 5 = 6 below.
    EXPECT_DOUBLE_EQ(sum->eval({{"x", 2.0}}), 4.0);
    EXPECT_EQ(message_of([&] { sum->eval_uid({{x->uid, 1.0}}); }), "No value for uid '" + std::to_string(x2->uid) + "'.");
    EXPECT_DOUBLE_EQ(sum->eval_uid({{x->uid, 1.0}, {x2->uid, 5.0}}), 6.0);
    EXPECT_NE(x->uid, x2->uid);
    EXPECT_EQ(x->simplify()->uid, x->uid);
    // The uid is the address of the node made first, so it changes between runs and expected
    // messages must be put together from the live value.
    EXPECT_EQ(x->uid, reinterpret_cast<std::uintptr_t>(x.get()));
}

TEST(Expr, DerivativeTextsAndOrders) {
    // These are unsimplified trees, so factors of 1 and terms with 0 stay visible. A constant
    // exponent takes the power rule, while any other exponent is differentiated through exp and
    // log. For asin and acos the denominator prints as sqrt(x) but evaluates as sqrt(1 - x^2),
    // which the value tests confirm.
    const struct {
        ExprPtr e;
        const char* var;
        int order;
        const char* text;
    } cases[] = {
        {c(5), "x", 1, "0"},
        {c(5), "x", 2, "0"},
        {c(5), "x", 0, "0"},
        {x, "x", 1, "1"},
        {x, "x", 0, "1"},
        {x, "x", 2, "0"},
        {x, "y", 1, "0"},
        {make_var(""), "", 1, "1"},
        {neg(x), "x", 1, "-(1)"},
        {add(x, y), "x", 1, "(1) + (0)"},
        {sub(x, y), "x", 1, "(1) - (0)"},
        {mul(x, y), "x", 1, "((1) * (y)) + ((x) * (0))"},
        {div(x, y), "x", 1, "(((1) * (y)) - ((x) * (0))) / ((y) ** (2))"},
        {pow(x, 3.0), "x", 1, "((3) * ((x) ** (2))) * (1)"},
        {pow(x, y), "x", 1, "(exp((y) * (log(x)))) * (((0) * (log(x))) + ((y) * ((1) / (x))))"},
        {mivo::sin(x), "x", 1, "(cos(x)) * (1)"},
        {mivo::cos(x), "x", 1, "(-(sin(x))) * (1)"},
        {mivo::tan(x), "x", 1, "((sec(x)) ** (2)) * (1)"},
        {mivo::exp(x), "x", 1, "(exp(x)) * (1)"},
        {mivo::log(x), "x", 1, "(1) / (x)"},
        {mivo::sqrt(x), "x", 1, "(1) / ((2) * (sqrt(x)))"},
        {mivo::asin(x), "x", 1, "(1) / (sqrt(x))"},
        {mivo::acos(x), "x", 1, "(-1) * ((1) / (sqrt(x)))"},
        {mivo::atan(x), "x", 1, "(1) / ((1) + ((x) ** (2)))"},
        {mivo::sinh(x), "x", 1, "(cosh(x)) * (1)"},
        {mivo::cosh(x), "x", 1, "(sinh(x)) * (1)"},
        {mivo::sin(y), "x", 1, "(cos(y)) * (0)"},
        {std::make_shared<Func>("sec", [](double v) { return 1 / std::cos(v); }, x), "x", 1,
         "((sec(x)) * (tan(x))) * (1)"},
        {std::make_shared<Func>("cube", [](double v) { return v * v * v; }, x), "x", 1, "0"},
    };
    for (const auto& k : cases) EXPECT_EQ(k.e->diff(k.var, k.order)->to_string(), k.text) << k.e->to_string();
}

TEST(Expr, DerivativeValues) {
    // For x^3 at 2 the three orders give 3·4 = 12, 6·2 = 12 and 6. The third derivative of asin is
    // (1 + 2x^2) / (1 - x^2)^(5/2), hence 1.5 / 0.75^2.5 at x = 0.5.
    const struct {
        ExprPtr e;
        int order;
        double xv;
        double expected;
    } cases[] = {
        {pow(x, 3.0), 1, 2.0, 12.0},
        {pow(x, 3.0), 2, 2.0, 12.0},
        {pow(x, 3.0), 3, 2.0, 6.0},
        {pow(x, add(c(1), c(1))), 1, 2.0, 4.0},
        {pow(x, 2.0), 1, -1.0, -2.0},
        {mivo::tan(x), 1, 0.3, 1.0 / std::pow(std::cos(0.3), 2)},
        // sec'(u) = sec(u) tan(u): tan'' = 2 sec^2 tan
        {mivo::tan(x), 2, 0.3, 2.0 * std::tan(0.3) / std::pow(std::cos(0.3), 2)},
        {mivo::asin(x), 1, 0.5, 1.0 / std::sqrt(0.75)},
        {mivo::acos(x), 1, 0.5, -1.0 / std::sqrt(0.75)},
        // d/dx (1 - x^2)^(-1/2) = x (1 - x^2)^(-3/2)
        {mivo::asin(x), 2, 0.5, 0.5 / std::pow(0.75, 1.5)},
        {mivo::acos(x), 2, 0.5, -0.5 / std::pow(0.75, 1.5)},
        {mivo::asin(x), 3, 0.5, (1 + 2 * 0.25) / std::pow(0.75, 2.5)},
        {mivo::exp(mul(c(2), x)), 3, 0.4, 8.0 * std::exp(0.8)},
        {mul(x, y), 1, 2.0, 3.0},
    };
    for (const auto& k : cases) {
        // The last argument binds y to 3 in each case, which is why the derivative of x·y by x is
        // expected to be 3.
        const double got = at(k.e->diff("x", k.order), k.xv, 3.0);
        // The tolerance is relative for results above one and absolute below: 1.2e-11 for an
        // expected 12, and 1e-12 for 0.3.
        EXPECT_NEAR(got, k.expected, 1e-12 * std::max(1.0, std::abs(k.expected))) << k.e->to_string() << " order " << k.order;
    }
    // The exponent 1 + 1 is a sum, not a constant, so the derivative contains log(x) and is NaN at
    // -1. The same power written with the constant 2 gives -2 in the table above.
    EXPECT_TRUE(std::isnan(at(pow(x, add(c(1), c(1)))->diff("x", 1), -1.0)));
    EXPECT_DOUBLE_EQ(at(mul(x, y)->diff("y", 1), 2.0, 3.0), 2.0);
    EXPECT_EQ(at(mivo::sin(y)->diff("x", 1), 1.0, 0.7), 0.0);

    // The tag survives simplification: the simplified first derivative of
    // asin differentiates like the raw one.
    const ExprPtr d1 = mivo::asin(x)->diff("x", 1)->simplify();
    EXPECT_EQ(d1->to_string(), "(1) / (sqrt(x))");
    EXPECT_NEAR(at(d1->diff("x", 1), 0.5), 0.5 / std::pow(0.75, 1.5), 1e-12);
}

TEST(Expr, OrderRefusals) {
    for (int order : {0, -1}) {
        // The two node kinds have separate messages for the same refusal, so they cannot be
        // swapped.
        EXPECT_EQ(message_of([&] { add(x, y)->diff("x", order); }), kBinOpOrderError);
        EXPECT_EQ(message_of([&] { mivo::sin(x)->diff("x", order); }), kFuncOrderError);
        EXPECT_THROW(mivo::sin(x)->diff("x", order), std::invalid_argument);
        EXPECT_NO_THROW(neg(x)->diff("x", order));
    }
    EXPECT_EQ(std::string(kBinOpOrderError), "order must be >= 1");
    EXPECT_EQ(std::string(kFuncOrderError), "order>=1");
}

TEST(Expr, SimplificationRules) {
    // Operands are simplified before the node above them: (x + 0)·1 first becomes x·1 and then x.
    // Operations on constants are folded by evaluating them, even 1/0. Forms such as x - 0, x/1, x
    // - x and (2·x)·3 stay as they are, so a new rule has to change these expectations.
    const struct {
        ExprPtr e;
        const char* text;
    } cases[] = {
        {mivo::sin(x)->diff("x", 1), "cos(x)"},
        {mivo::cos(x)->diff("x", 1), "-(sin(x))"},
        {mul(x, y)->diff("x", 1), "y"},
        {pow(x, 3.0)->diff("x", 1), "(3) * ((x) ** (2))"},
        {add(c(2), c(3)), "5"},
        {pow(c(2), c(10)), "1024"},
        {div(c(1), c(0)), "inf"},
        {add(x, c(0)), "x"},
        {add(c(0), x), "x"},
        {mul(x, c(1)), "x"},
        {mul(c(1), x), "x"},
        {mul(x, c(0)), "0"},
        {mul(c(0), x), "0"},
        {mul(x, c(-0.0)), "0"},
        {pow(x, c(1)), "x"},
        {pow(x, c(0)), "1"},
        {sub(x, c(0)), "(x) - (0)"},
        {div(x, c(1)), "(x) / (1)"},
        {pow(c(0), x), "(0) ** (x)"},
        {pow(c(1), x), "(1) ** (x)"},
        {sub(x, x), "(x) - (x)"},
        {mul(mul(c(2), x), c(3)), "((2) * (x)) * (3)"},
        {mul(add(x, c(0)), c(1)), "x"},
        {mivo::sin(c(0)), "0"},
        {neg(c(2)), "-2"},
        {mul(c(std::nan("")), x), "(nan) * (x)"},
        // the asin derivative node folds by what it evaluates: sqrt(1 - 0.25)
        {mivo::asin(x)->diff("x", 1), "(1) / (sqrt(x))"},
    };
    for (const auto& k : cases) EXPECT_EQ(k.e->simplify()->to_string(), k.text) << k.e->to_string();

    // The right side of the quotient prints as sqrt(0.5) but has to fold to sqrt(1 - 0.25) =
    // 0.866025; folding by the printed function would give 0.707107. The cast relies on the
    // derivative having a division at its root.
    const ExprPtr folded = std::dynamic_pointer_cast<const BinOp>(mivo::asin(c(0.5))->diff("x", 1))->rhs->simplify();
    EXPECT_EQ(folded->to_string(), "0.866025");

    // Rebuilt nodes are new; constants and variables keep their uids.
    const ExprPtr e = sub(x, c(0));
    EXPECT_NE(e->simplify()->uid, e->uid);
    // The sum collapses to x with its old uid, so a binding made for x still reaches the result.
    const ExprPtr s = add(x, c(0))->simplify();
    EXPECT_DOUBLE_EQ(s->eval_uid({{x->uid, 7.0}}), 7.0);

    // At x = 1 the raw tree computes infinity times 0, which is NaN. Simplification applies the
    // rule for a zero factor without looking at the other operand, so it can change the value
    // where that operand is not finite.
    const ExprPtr nan_times_zero = mul(div(x, c(0)), c(0));
    EXPECT_TRUE(std::isnan(at(nan_times_zero, 1.0)));
    EXPECT_EQ(at(nan_times_zero->simplify(), 1.0), 0.0);
}

TEST(Expr, BuildersSymEvalAndSymDiff) {
    EXPECT_EQ(make_var("")->to_string(), "");
    EXPECT_EQ(make_const(std::nan(""))->to_string(), "nan");
    EXPECT_TRUE(std::isnan(mivo::sqrt(c(-1))->eval({})));
    EXPECT_EQ(mivo::sin(c(0))->to_string(), "sin(0)");  // builders do not fold

    ExprBindings b;
    b[x] = 1.0;
    b[y] = 2.0;
    EXPECT_DOUBLE_EQ(sym_eval(add(x, y), b), 3.0);
    EXPECT_DOUBLE_EQ(sym_eval(add(x, c(0))->simplify(), b), 1.0);
    EXPECT_DOUBLE_EQ(sym_eval(c(4), {}), 4.0);

    // One entry per uid: the copy of x is the same key.
    ExprBindings one;
    one.emplace(x, 1.0);
    one.emplace(x->simplify(), 2.0);
    EXPECT_EQ(one.size(), 1u);

    const ExprPtr other_x = make_var("x");
    // The map takes keys that are not variables, but they supply no value for x. Neither does the
    // other variable named x, because the lookup goes by uid.
    ExprBindings with_other{{other_x, 1.0}, {c(3), 9.0}, {add(x, y), 9.0}};
    EXPECT_EQ(message_of([&] { sym_eval(x, with_other); }), "No value for uid '" + std::to_string(x->uid) + "'.");

    // A constant, a sum and a null pointer are refused alike: the second argument must be a
    // variable.
    for (const ExprPtr& bad : {c(1), add(x, c(1)), ExprPtr()}) {
        EXPECT_EQ(message_of([&] { sym_diff(x, bad, 1); }), kDiffNeedsVar);
        EXPECT_THROW(sym_diff(x, bad, 1), std::invalid_argument);
    }
    // Unlike sym_eval, sym_diff goes by name: another variable called x gives the same derivative
    // as x itself.
    EXPECT_EQ(sym_diff(mivo::sin(x), other_x, 1)->to_string(), "(cos(x)) * (1)");
    EXPECT_EQ(sym_diff(pow(x, 3.0), x, 2)->to_string(), pow(x, 3.0)->diff("x", 2)->to_string());
}

TEST(Expr, EmptyOperandsAndDepth) {
    // A null operand is refused while the node is being built, so a finished tree has none.
    // sym_eval and sym_diff make the same check on the expression they receive.
    for (const auto& build : std::vector<std::function<void()>>{
             [] { std::make_shared<UnOp>(0, nullptr); },
             [] { make_binop(0, x, ExprPtr()); },
             [] { make_binop(2, ExprPtr(), x); },
             [] { mivo::sin(nullptr); },
             [] { pow(ExprPtr(), 2.0); },
             [] { sym_eval(nullptr, {}); },
             [] { sym_diff(nullptr, x, 1); },
         }) {
        EXPECT_EQ(message_of(build), kEmptyOperand);
    }

    EXPECT_EQ(x->depth(), 1u);
    EXPECT_EQ(mivo::sin(add(x, c(1)))->depth(), 3u);
}

// Sums as s = s + v and s = v + s build them, products and nested functions,
// far deeper than any stack would take by recursion: every walk and the
// release of the trees work through explicit stacks.
TEST(Expr, LongChainsAndDeepNesting) {
    constexpr int n = 100000;
    std::vector<ExprPtr> v;
    NameValues values;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        names.push_back(std::string("x").append(std::to_string(i)));
        v.push_back(make_var(names.back()));
        values[names.back()] = i;
    }
    // The sum of 0 to n - 1 is 4999950000. It and all the partial sums are whole numbers far below
    // 2^53, so both orders of adding are exact and can be compared without a tolerance.
    const double sum = 0.5 * n * (n - 1.0);
    ExprPtr left = v[0];
    size_t left_text = 2;  // "x0"
    for (int i = 1; i < n; ++i) {
        left = add(left, v[i]);
        // The fixed part is eight characters. Adding x1 to "x0" gives "(x0) + (x1)", which is 2 +
        // 8 + 1 = 11 long.
        left_text += 8 + std::to_string(i).size();  // "(" ... ") + (x" digits ")"
    }
    ExprPtr right = v[n - 1];
    // Working down from the last variable puts x0 at the outside, so this tree is deep on its
    // right where the first is deep on its left.
    for (int i = n - 2; i >= 0; --i) right = add(v[i], right);
    EXPECT_EQ(left->depth(), static_cast<size_t>(n));

    for (const ExprPtr& s : {left, right}) {
        EXPECT_EQ(s->eval(values), sum);
        ExprBindings bound;
        for (int i = 0; i < n; ++i) bound[v[i]] = i;
        EXPECT_EQ(sym_eval(s, bound), sum);
        // One term depends on x7, so the derivative is a tree of zeros and a single one. It has no
        // variables left and can be evaluated without bindings.
        const ExprPtr d = s->diff("x7", 1);
        EXPECT_EQ(d->eval({}), 1.0);
        EXPECT_EQ(d->simplify()->to_string(), "1");
        EXPECT_EQ(s->diff("x7", 2)->simplify()->to_string(), "0");
        EXPECT_EQ(s->simplify()->eval(values), sum);
    }
    const std::string text = left->to_string();
    EXPECT_EQ(text.size(), left_text);
    EXPECT_EQ(text.substr(0, 4), "((((");
    EXPECT_EQ(text.substr(text.size() - 12), ") + (x99999)");
    EXPECT_EQ(right->to_string().substr(0, 16), "(x0) + ((x1) + (");

    // A product of m factors: 1 everywhere but 2 at x3; its derivative by x3
    // is the product of the others. A derivative evaluates each shared factor
    // once per reference, so m stays moderate.
    constexpr int m = 2100;
    NameValues ones;
    ExprPtr product = v[0];
    ones["x0"] = 1.0;
    for (int i = 1; i < m; ++i) {
        product = mul(product, v[i]);
        ones[names[i]] = i == 3 ? 2.0 : 1.0;
    }
    EXPECT_EQ(product->eval(ones), 2.0);
    // Dropping x3 removes the only factor of 2 and leaves 1, while dropping x5 keeps it and leaves
    // 2.
    EXPECT_EQ(product->diff("x3", 1)->eval(ones), 1.0);
    EXPECT_EQ(product->diff("x5", 1)->eval(ones), 2.0);

    // sin nested m times: value and chain-rule derivative against a loop.
    ExprPtr nested = x;
    for (int i = 0; i < m; ++i) nested = mivo::sin(nested);
    double value = 0.3;
    double slope = 1.0;
    for (int i = 0; i < m; ++i) {
        // The slope must be updated first, because it needs the cosine of the value entering this
        // level, not of the sine leaving it.
        slope *= std::cos(value);
        value = std::sin(value);
    }
    EXPECT_DOUBLE_EQ(nested->eval({{"x", 0.3}}), value);
    // The slope is a product of 2100 cosines below one, so the tolerance is scaled by it; a fixed
    // one could hide a large relative error.
    EXPECT_NEAR(nested->diff("x", 1)->eval({{"x", 0.3}}), slope, 1e-12 * std::abs(slope));
    // Each level adds "sin(" and ")", five characters, around the single x in the middle.
    EXPECT_EQ(nested->to_string().size(), 4u * m + 1 + m);
}
