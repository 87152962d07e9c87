// The LP modelling layer: variables, expressions, constraints, atoms, the
// model and its CPLEX-LP text.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "engine/optimization/lp_atom.h"
#include "engine/optimization/lp_model.h"
#include "test_support.h"

using namespace mivo;
using mivo::testing_support::error_text;
using mivo::testing_support::TempDir;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a continuous variable that belongs to no model. The caller picks the index, so tests can
// also pass one that is negative or beyond a result's columns.
LpVarPtr var(int32_t idx, const std::string& name = "") { return std::make_shared<LpVar>(idx, name, 0.0, 1e20, false); }

// at() throws on a missing column, so a dropped term fails the test instead of reading as 0.
double coef(const LpExp& e, size_t column) { return e.coefficients.at(column); }
}  // namespace

TEST(LpVar, EmptyNamesFollowTheIndexAndCopiesKeepThem) {
    const struct {
        int32_t idx;
        std::string name;
        std::string expected;
    } cases[] = {{3, "", "x3"}, {-2, "", "x-2"}, {0, "p", "p"}};
    for (const auto& c : cases) {
        LpVar v(c.idx, c.name, 1.0, 2.0, true);
        EXPECT_EQ(v.name, c.expected);
        const auto w = v.copy();
        EXPECT_EQ(w->name, c.expected);
        EXPECT_EQ(w->idx, c.idx);
        EXPECT_EQ(w->lb, 1.0);
        EXPECT_EQ(w->ub, 2.0);
        EXPECT_TRUE(w->is_int);
        w->ub = 9.0;
        EXPECT_EQ(v.ub, 2.0);
    }
}

TEST(LpExp, AddTermKeepsZeroOnInsertRemovesExactCancellationKeepsNaN) {
    LpExp e;
    EXPECT_EQ(e.add_term(4, 0.0), 0.0);  // absent column: stored even with 0
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(coef(e, 4), 0.0);
    e.add_term(1, 2.5);
    // The return value is the coefficient after the addition, here 2.5 - 2.5 = 0, which also
    // erases the column. Column 4 keeps its 0 because it was inserted, not summed.
    EXPECT_EQ(e.add_term(1, -2.5), 0.0);  // exact cancellation removes
    EXPECT_EQ(e.coefficients.count(1), 0u);
    e.add_term(2, kNaN);
    EXPECT_TRUE(std::isnan(e.add_term(2, 1.0)));  // NaN sum is kept
    EXPECT_EQ(e.coefficients.count(2), 1u);
    // (x + y) - y keeps one term; offsets follow the operators.
    LpExp a(0, 1.0, 3.0), b(1, 1.0, 1.0);
    // a is x + 3 and b is y + 1. The sum is x + y + 4, and subtracting b cancels y exactly and
    // takes the offset back to 3.
    a += b;
    a -= b;
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(a.offset, 3.0);
}

TEST(LpExp, SelfAdditionAndSubtractionReachEveryTerm) {
    LpExp e;
    // Every third column holds 0, so adding the expression to itself erases terms from the very
    // map being read. An iteration upset by such an erase could skip a term or double it twice.
    for (size_t c = 0; c < 200; ++c) e.add_term(c, c % 3 == 0 ? 0.0 : double(c));
    e.offset = 1.5;
    LpExp twice = e;
    twice += twice;
    EXPECT_EQ(twice.offset, 3.0);
    for (size_t c = 0; c < 200; ++c) {
        if (c % 3 == 0)
            EXPECT_EQ(twice.coefficients.count(c), 0u) << c;  // 0 + 0 is exactly 0
        else
            EXPECT_EQ(coef(twice, c), 2.0 * double(c));
    }
    LpExp none = e;
    none -= none;
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.offset, 0.0);
}

TEST(LpExp, MultiplicationNegationAndPruning) {
    LpExp e(0, 2.0, 4.0);
    e.add_term(1, -3.0);
    // Scaling by 0 does not erase terms the way a cancelling add_term does; it takes
    // prune_zeros(0.0) to drop coefficients that are exactly 0.
    e *= 0.0;
    EXPECT_EQ(e.size(), 2u);  // terms stay with 0
    EXPECT_EQ(e.offset, 0.0);
    e.prune_zeros(0.0);
    EXPECT_EQ(e.size(), 0u);

    // With two arguments the second one is the offset and the coefficient is 1; the three-argument
    // form takes column, coefficient and offset.
    LpExp z(5, 0.0);
    EXPECT_TRUE(std::signbit(LpExp::negated(z).offset));  // 0 becomes -0
    EXPECT_EQ(coef(LpExp::negated(z), 5), -1.0);

    // eps < 0 removes nothing; 1e-9 removes +-1e-9 alike; NaN never goes.
    LpExp p;
    p.add_term(0, 1e-9);
    p.add_term(1, -1e-9);
    p.add_term(2, 1e-8);
    p.add_term(3, kNaN);
    // A term goes when its magnitude is at most eps. No magnitude is at most -1, and NaN fails the
    // comparison, so the second call leaves columns 2 and 3.
    p.prune_zeros(-1.0);
    EXPECT_EQ(p.size(), 4u);
    p.prune_zeros(1e-9);
    EXPECT_EQ(p.size(), 2u);
    EXPECT_EQ(p.coefficients.count(2), 1u);
    EXPECT_EQ(p.coefficients.count(3), 1u);

    // Many removals in one pass: no small term survives.
    LpExp big;
    // Odd c get 1e-10 and even c get 1.0, so 2500 of the 5000 terms must go. Multiplying by 7919
    // spreads the column numbers out.
    for (size_t c = 0; c < 5000; ++c) big.add_term(c * 7919, c % 2 ? 1e-10 : 1.0);
    big.prune_zeros(1e-9);
    EXPECT_EQ(big.size(), 2500u);
    for (const auto& [c, x] : big.coefficients) EXPECT_EQ(x, 1.0);
}

TEST(LpExp, CheckFiniteRejectsOnlyNaNCoefficientFirst) {
    LpExp inf(0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity());
    EXPECT_NO_THROW(inf.check_finite());
    LpExp both(0, kNaN, kNaN);
    EXPECT_EQ(error_text([&] { both.check_finite(); }), "NaN coefficient in constraint expression");
    LpExp offset(0, 1.0, kNaN);
    EXPECT_EQ(error_text([&] { offset.check_finite(); }), "NaN offset in constraint expression");
}

TEST(LpCst, ComparisonBuildersAndValidation) {
    const auto x = var(0, "x"), y = var(1, "y");
    const LpExp ex(x), ey(y);

    // The right side is subtracted from the left, so x <= x loses its term and becomes 0 <= 0.
    const LpCst same = ex <= ex;
    EXPECT_EQ(same.expr.size(), 0u);
    EXPECT_EQ(same.expr.offset, 0.0);
    EXPECT_EQ(same.sense, LpConstraintType::LEQ);
    EXPECT_EQ(same.val, 0.0);
    EXPECT_EQ(same.idx, 0u);
    EXPECT_EQ(same.name, "");

    // A numeric right side stays in val and the offset stays in the expression. val_total moves
    // the offset across: 10 - 5 = 5.
    const LpCst plus = LpExp(0, 5.0) <= 10.0;
    EXPECT_EQ(plus.val, 10.0);
    EXPECT_EQ(plus.val_total(), 5.0);

    // (x + 5) - (y + 2) gives x - y + 3 >= 0, so val is 0 and val_total is 0 - 3 = -3.
    const LpCst two = LpExp(0, 5.0) >= LpExp(1, 2.0);
    EXPECT_EQ(two.sense, LpConstraintType::GEQ);
    EXPECT_EQ(coef(two.expr, 0), 1.0);
    EXPECT_EQ(coef(two.expr, 1), -1.0);
    EXPECT_EQ(two.expr.offset, 3.0);
    EXPECT_EQ(two.val, 0.0);
    EXPECT_EQ(two.val_total(), -3.0);

    const LpCst v = (x == ey);
    EXPECT_EQ(v.sense, LpConstraintType::EQ);
    EXPECT_EQ(coef(v.expr, 0), 1.0);
    EXPECT_EQ(coef(v.expr, 1), -1.0);

    // The right side is checked first: the coefficient is NaN here too, yet the message names the
    // RHS.
    EXPECT_EQ(error_text([&] { (void)(LpExp(0, kNaN, 0.0) <= kNaN); }), "NaN in constraint RHS");
    EXPECT_EQ(error_text([&] { (void)(LpExp(0, kNaN, 0.0) >= 1.0); }), "NaN coefficient in constraint expression");
    EXPECT_EQ(error_text([&] { (void)(LpExp(0, kNaN) == 1.0); }), "NaN offset in constraint expression");
}

TEST(LpAtom, SharingConversionsAndMisuse) {
    LpAtom a(LpExp(0, 2.0, 1.0));
    LpAtom b = a;  // shares the expression
    // The term goes into the shared expression, so b sees columns 0 and 1. assign_exp then gives a
    // an expression of its own, and b keeps the old one.
    a.add_exp(LpExp(1, 1.0, 0.0));
    EXPECT_EQ(b.toExp().size(), 2u);
    a.assign_exp(LpExp());
    EXPECT_EQ(a.toExp().size(), 0u);
    EXPECT_EQ(b.toExp().size(), 2u);  // no longer shared

    LpAtom n(3.5);
    LpExp& e1 = n.ensureMutableExp();
    EXPECT_EQ(e1.offset, 3.5);
    EXPECT_EQ(e1.size(), 0u);
    // The first call replaced the number by an expression with offset 3.5. A second call must
    // return that same object, or e1 would no longer refer to the atom's content.
    EXPECT_EQ(&n.ensureMutableExp(), &e1);

    LpAtom v(var(2));
    v.ensureMutableExp();
    EXPECT_TRUE(v.isExp());
    EXPECT_EQ(coef(v.toExp(), 2), 1.0);

    const LpAtom c(std::make_shared<LpCst>(LpExp(0, 0.0) <= 1.0));
    // The texts name the function that refused the atom, which depends on the path: building an
    // LpExp from it reports addAtomToExp, while add_atom reports toExp.
    const struct {
        std::function<void()> f;
        std::string text;
    } misuse[] = {
        {[&] { LpExp e(c); }, "LpAtom::addAtomToExp: constraint cannot be converted to expression"},
        {[&] { (void)c.toExp(); }, "LpAtom::toExp: constraint cannot be converted to expression"},
        {[&] { LpAtom d = c; d.ensureMutableExp(); },
         "LpAtom::ensureMutableExp: constraint cannot be converted to expression"},
        {[&] { LpExp e; e.add_atom(c); }, "LpAtom::toExp: constraint cannot be converted to expression"},
        {[&] { (void)c.asVar(); }, "LpAtom::asVar(): atom does not contain an LpVarPtr"},
        {[&] { (void)(c <= LpAtom(1.0)); }, "LpAtom::addAtomToExp: constraint cannot be converted to expression"},
        {[&] { (void)LpAtom(LpExp()).evalDual(LpResult(1, 1)); }, "LpAtom::eval: cannot evaluate expression dual!"},
    };
    for (const auto& m : misuse) EXPECT_EQ(error_text(m.f), m.text);
}

TEST(LpAtom, ArithmeticAndEvaluation) {
    const auto x = var(0), y = var(1);
    const LpExp s = LpAtom(x) + LpAtom(2.0);
    EXPECT_EQ(coef(s, 0), 1.0);
    EXPECT_EQ(s.offset, 2.0);
    EXPECT_EQ((LpAtom(x) - LpAtom(x)).size(), 0u);
    const LpExp r = 5.0 - LpAtom(LpExp(1, 2.0, 1.0));
    EXPECT_EQ(coef(r, 1), -2.0);
    EXPECT_EQ(r.offset, 4.0);
    const LpExp z = LpAtom(x) * 0.0;
    EXPECT_EQ(z.size(), 1u);
    // y - (3x + 1) leaves offset -1, so val_total is 0 - (-1) = 1.
    const LpCst eq = (LpAtom(y) == LpExp(0, 3.0, 1.0));
    EXPECT_EQ(coef(eq.expr, 0), -3.0);
    EXPECT_EQ(coef(eq.expr, 1), 1.0);
    EXPECT_EQ(eq.val_total(), 1.0);

    LpResult res(2, 1);
    res.col_primal = {2.0, 5.0};
    res.col_dual = {0.5, 0.25};
    res.row_primal = {7.0};
    res.row_dual = {-1.0};
    // The constraint keeps its default index 0, so evaluating it reads row 0: 7.0 from row_primal,
    // not the 5.0 that y itself would give.
    auto cst = std::make_shared<LpCst>(LpExp(y) <= 10.0);
    EXPECT_EQ(LpAtom(2.0).eval(res), 2.0);
    EXPECT_EQ(LpAtom(2.0).evalDual(res), 2.0);
    EXPECT_EQ(LpAtom(y).eval(res), 5.0);
    EXPECT_EQ(LpAtom(y).evalDual(res), 0.25);
    EXPECT_EQ(LpAtom(LpExp(0, 3.0, 1.0)).eval(res), 7.0);
    EXPECT_EQ(LpAtom(cst).eval(res), 7.0);
    EXPECT_EQ(LpAtom(cst).evalDual(res), -1.0);
    // Indices outside the result are refused, never read.
    EXPECT_EQ(error_text([&] { (void)LpAtom(var(2)).eval(res); }), "column 2 is outside a result of 2 columns");
    // An index of -1 becomes the largest 64-bit unsigned value as a column number, so the upper
    // bound check catches it as well.
    EXPECT_EQ(error_text([&] { (void)LpAtom(var(-1)).evalDual(res); }),
              "column 18446744073709551615 is outside a result of 2 columns");
    cst->idx = 1;
    EXPECT_EQ(error_text([&] { (void)LpAtom(cst).eval(res); }), "row 1 is outside a result of 1 rows");
    // Row 0 exists in the result, so the refusal comes from the expression's column 5.
    EXPECT_THROW((void)res.getCstValue(LpExp(5, 1.0) <= 1.0), std::out_of_range);
}

TEST(LpMat, ColumnMajorCellsAndRowOperations) {
    LpMat m(2, 3);
    // Cell (r, c) sits at c * 2 + r: (1, 2) at 5, the last of six, and (1, 0) at 1, where a
    // row-major layout would have it at 3.
    EXPECT_EQ(&m.at(1, 2), &m.cells().back());
    EXPECT_EQ(&m.at(1, 0), &m.cells()[1]);
    EXPECT_EQ(error_text([&] { m.at(2, 0); }), "LpMat: index out of range");
    EXPECT_EQ(error_text([&] { m.at(0, 3); }), "LpMat: index out of range");
    EXPECT_EQ(error_text([&] { (void)m.rowSum(2); }), "LpMat::rowSum: row out of range");
    EXPECT_EQ(error_text([&] { (void)atoms_to_exps(m, 2); }), "row 2 is outside a matrix of 2 rows");
    const LpExp zero = m.rowSum(0);
    EXPECT_EQ(zero.size(), 0u);
    EXPECT_EQ(zero.offset, 0.0);

    // Row 0 mixes a variable, a number and an expression: x4 + 2 + (x4 + 1) = 2 x4 + 3.
    m.at(0, 0) = var(4);
    m.at(0, 1) = 2.0;
    m.at(0, 2) = LpAtom(LpExp(4, 1.0, 1.0));
    const LpExp sum = m.rowSum(0);
    EXPECT_EQ(coef(sum, 4), 2.0);
    EXPECT_EQ(sum.offset, 3.0);
    const auto exps = atoms_to_exps(m, 0);
    ASSERT_EQ(exps.size(), 3u);
    EXPECT_EQ(coef(exps[0], 4), 1.0);
    EXPECT_EQ(exps[1].offset, 2.0);
    m.at(1, 1) = std::make_shared<LpCst>(LpExp() <= 1.0);
    EXPECT_EQ(error_text([&] { (void)m.rowSum(1); }), "LpAtom::toExp: constraint cannot be converted to expression");
}

TEST(LpModel, VariablesConstraintsAndCounters) {
    LpModel m("m");
    const auto x0 = m.add_var("", -1.0, 1.0);
    m.add_var("", 0.0, 1.0);
    m.add_int("", 0.0, 5.0);
    const auto b = m.add_bin("");
    EXPECT_EQ(m.vars()[1]->name, "x1");
    EXPECT_EQ(m.vars()[2]->name, "x2");
    EXPECT_TRUE(m.vars()[2]->is_int);
    EXPECT_FALSE(x0->is_int);
    EXPECT_EQ(b->idx, 3);
    EXPECT_EQ(b->lb, 0.0);
    EXPECT_EQ(b->ub, 1.0);
    EXPECT_TRUE(b->is_int);
    EXPECT_EQ(LpModel::col(b), 3u);

    LpCst named = LpExp(x0) <= 1.0;
    named.name = "own";
    // An empty name argument keeps the name the constraint brought along, while a given one, as
    // for c1 below, is taken over.
    const LpCst& kept = m.add_cst(std::move(named), "");
    EXPECT_EQ(kept.name, "own");
    LpCst& first = m.add_cst(LpExp(x0) + LpExp(b) >= 0.0, "c1");
    EXPECT_EQ(first.name, "c1");
    EXPECT_EQ(first.idx, 1u);
    for (int k = 0; k < 1000; ++k) m.add_cst(LpExp(b) <= 1.0);  // copying form, no name
    EXPECT_EQ(&first, m.constraints()[1].get());  // stored records never move
    EXPECT_EQ(m.constraints()[500]->name, "");
    EXPECT_EQ(m.constraints()[500]->idx, 500u);
    // Row 0 has one term, row 1 has two, and the 1000 copies have one each: 1003.
    EXPECT_EQ(m.n_nonzeros(), 1u + 2u + 1000u);

    // set_constraints rewrites records in place and drops the rest.
    const auto held = m.constraints()[1];
    LpCst c3 = LpExp(x0) + LpExp(b) + LpExp(m.vars()[1]) == 4.0;
    c3.idx = 77;
    m.set_constraints({c3});
    EXPECT_EQ(m.n_rows(), 1u);
    EXPECT_EQ(m.constraints()[0]->idx, 0u);
    EXPECT_EQ(m.constraints()[0]->val, 4.0);
    EXPECT_EQ(m.n_nonzeros(), 3u);
    EXPECT_EQ(held->name, "c1");  // a dropped record lives on with whoever holds it
    // Repeating one constraint makes three rows with separate indices, and its 3 terms count for
    // each: 9.
    m.set_constraints({c3, c3, c3});
    EXPECT_EQ(m.constraints()[2]->idx, 2u);
    EXPECT_EQ(m.n_nonzeros(), 9u);

    // Copies are independent and keep the counter.
    LpModel c = m.copy();
    c.set_var_bounds(c.vars()[0], 7.0, 8.0);
    EXPECT_EQ(m.vars()[0]->lb, -1.0);
    EXPECT_EQ(c.to_string(), [&] {
        LpModel d = m;
        d.set_var_bounds(d.vars()[0], 7.0, 8.0);
        return d.to_string();
    }());
    EXPECT_EQ(c.n_nonzeros(), 9u);
    c.constraints()[0]->val = -1.0;
    EXPECT_EQ(m.constraints()[0]->val, 4.0);

    EXPECT_EQ(error_text([&] { m.set_var_bounds(var(4), 0.0, 1.0); }), "column 4 is outside a model of 4 columns");
}

// A stored row moved into another model takes its terms, and their count,
// along: the first model's record is left without terms.
TEST(LpModel, MovedRowCountsInTheModelThatTookIt) {
    LpModel a, b;
    const auto x = a.add_var("x", 0.0, 1.0);
    const auto y = a.add_var("y", 0.0, 1.0);
    a.add_cst(LpExp(x) + LpExp(y) <= 1.0, "c");
    a.add_cst(LpExp(x) >= 0.0, "d");
    ASSERT_EQ(a.n_nonzeros(), 3u);
    // a's count falls from 3 to 1 and b's rises to 2. b has no variables: terms carry plain column
    // numbers, which add_cst does not look up.
    b.add_cst(std::move(*a.constraints()[0]), "moved");
    EXPECT_EQ(a.constraints()[0]->expr.size(), 0u);
    EXPECT_EQ(a.n_nonzeros(), 1u);
    EXPECT_EQ(b.n_nonzeros(), 2u);
    EXPECT_EQ(b.constraints()[0]->name, "moved");
}

TEST(LpModel, ObjectiveRefusesNaNAndKeepsTheOldOne) {
    LpModel m;
    const auto x = m.add_var("x", 0.0, 1.0);
    m.maximize(LpExp(x));
    // The check runs before anything is stored, so a failed minimize changes neither the sense nor
    // the objective.
    EXPECT_EQ(error_text([&] { m.minimize(LpExp(0, kNaN, 0.0)); }), "NaN coefficient in constraint expression");
    EXPECT_EQ(error_text([&] { m.minimize(LpExp(0, 1.0, kNaN)); }), "NaN offset in constraint expression");
    EXPECT_EQ(m.sense(), LpSense::MAXIMIZE);
    EXPECT_EQ(m.get_objective().coefficients.at(0), 1.0);
    m.objective(LpExp(0, kNaN, 0.0));  // no check
    EXPECT_EQ(m.sense(), LpSense::MAXIMIZE);
    EXPECT_TRUE(std::isnan(m.get_objective().coefficients.at(0)));
}

TEST(LpText, TermFormats) {
    std::deque<LpVarPtr> vars = {var(0, "a"), var(1, "b"), var(2, "c"), var(3, "d")};
    auto text = [&](std::initializer_list<std::pair<size_t, double>> terms) {
        LpExp e;
        for (const auto& [c, x] : terms) e.add_term(c, x);
        e.offset = 42.0;  // never written
        return LpExp::to_string(e, vars, true);
    };
    // A first positive term has no plus sign, and a coefficient of 1 or -1 is left out.
    // 1.000000005 is near enough to 1 to be left out, while 1.00000002 is written although it
    // rounds to 1.000000. Negative numbers bring their own sign, and a 0 gets no plus. Terms come
    // out by column, not by insertion.
    const struct {
        std::string got, expected;
    } cases[] = {
        {text({{0, 2.0}, {1, 1.0}, {2, -1.0}, {3, -0.5}}), " 2.000000 a + b - c -0.500000 d"},
        {text({{1, 1.000000005}, {0, 1.0}}), " a + b"},
        {text({{1, 1.00000002}, {0, 1.0}}), " a + 1.000000 b"},
        {text({{0, -1.0}, {1, 1.0}}), " - a + b"},
        {text({{0, 3.0}, {1, -2.0}}), " 3.000000 a -2.000000 b"},
        {text({{1, 0.0}, {0, 1.0}}), " a 0.000000 b"},
        {text({}), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
    // Unsorted: the same term texts, in map order.
    LpExp one(1, -2.0, 0.0);
    EXPECT_EQ(LpExp::to_string(one, vars, false), " -2.000000 b");
    EXPECT_EQ(error_text([&] { (void)LpExp::to_string(LpExp(4, 1.0), vars, false); }),
              "column 4 is outside a list of 4 variables");
    EXPECT_EQ(error_text([&] { (void)LpExp::to_string(LpExp(9, 1.0), vars, true); }),
              "column 9 is outside a list of 4 variables");

    // a + 1 == 4 is written with the offset moved across, 4 - 1 = 3. Without a name the line
    // starts at the colon.
    LpCst eq = LpExp(0, 1.0) == 4.0;
    EXPECT_EQ(LpCst::to_string(eq, vars), ":  a = 3.000000");
    LpCst le = LpExp(0, 1.0, 0.0) + LpExp(1, 2.0, 0.0) <= 10.0;
    le.name = "c1";
    EXPECT_EQ(LpCst::to_string(le, vars), "c1:  a + 2.000000 b <= 10.000000");
}

TEST(LpText, ModelTextPrintAndFile) {
    LpModel m("m");
    const auto x = m.add_var("x", 0.0, 1e20);
    const auto y = m.add_var("y", 0.0, 1e20);
    LpExp obj(x);
    obj += LpExp(y);
    m.minimize(obj);
    m.add_cst(LpExp(x) + LpExp(y) >= 1.0, "c1");
    // Kept without the title line because print writes just this part, while to_string and the
    // file put the title in front.
    const std::string body =
        "Minimize\n obj: x + y\nSubject To\n c1:  x + y >= 1.000000\nBounds\n 0 <= x <= 1e+20\n 0 <= y <= 1e+20\nEnd\n";
    EXPECT_EQ(m.to_string(), "\\* m made with MIVO *\\ \n\n" + body);

    testing::internal::CaptureStdout();
    m.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), body);

    LpModel n("n");
    n.add_var("z", -1e20, 0.5);
    LpExp off;
    // An objective made of an offset alone leaves obj: empty, since offsets are not written.
    off.offset = 5.0;
    n.maximize(off);
    EXPECT_EQ(n.to_string(), "\\* n made with MIVO *\\ \n\nMaximize\n obj:\nSubject To\nBounds\n -1e+20 <= z <= 0.5\nEnd\n");

    const TempDir dir;
    // A missing directory is reported by the return value, not by an exception, and is not
    // created.
    EXPECT_FALSE(m.writeLP((dir.path / "missing" / "m.lp").string()));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "missing"));
    const auto path = (dir.path / "m.lp").string();
    ASSERT_TRUE(m.writeLP(path));
    std::ifstream in(path);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, m.to_string());

    // A term outside the variable list: refused, the file is not touched.
    m.add_cst(LpExp(100, 1.0) <= 1.0, "bad");
    // add_cst accepted column 100; the check comes when the text needs the variable's name.
    EXPECT_EQ(error_text([&] { (void)m.to_string(); }), "column 100 is outside a list of 2 variables");
}
