// Solving LP models with HiGHS: the status mapping, the copied solution and
// its dual signs, the matrix rules and the refusals.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/optimization/highs_interface.h"
#include "engine/optimization/lp_atom.h"
#include "engine/optimization/lp_model.h"
#include "test_support.h"
#include "utils/cancellation.h"
#include "utils/parallel.h"

using namespace mivo;
using mivo::testing_support::error_text;

namespace {

struct Solved {
    LpResult result;
    std::string out;  // what the solve printed on standard output
};

Solved solve_quietly(const LpModel& m, MIPSolvers solver = MIPSolvers::HIGHS) {
    testing::internal::CaptureStdout();
    LpResult r = m.solve(solver, false);
    return {std::move(r), testing::internal::GetCapturedStdout()};
}

void expect_failed_with_zeros(const LpResult& r, size_t n_cols, size_t n_rows) {
    EXPECT_FALSE(r.acceptable);
    EXPECT_FALSE(r.optimal);
    EXPECT_EQ(r.objective, 0.0);
    EXPECT_EQ(r.col_primal, std::vector<double>(n_cols, 0.0));
    EXPECT_EQ(r.col_dual, std::vector<double>(n_cols, 0.0));
    EXPECT_EQ(r.row_primal, std::vector<double>(n_rows, 0.0));
    EXPECT_EQ(r.row_dual, std::vector<double>(n_rows, 0.0));
}

}  // namespace

TEST(HighsInterface, StatusMapping) {
    struct Case {
        std::string label;
        std::function<LpModel()> build;
        int status;
        std::string name;
        std::string printed;
    };
    const Case cases[] = {
        {"optimal",
         [] {
             LpModel m("m");
             auto x = m.add_var("x", 0.0, 10.0);
             m.add_cst(LpExp(x) >= 2.0, "c");
             m.minimize(LpExp(x));
             return m;
         },
         0, "Optimal", ""},
        {"infeasible",
         [] {
             LpModel m;
             auto x = m.add_var("x", 0.0, 1.0);
             m.add_cst(LpExp(x) >= 2.0, "c");
             m.minimize(LpExp(x));
             return m;
         },
         1, "Infeasible", ""},
        {"unbounded",
         [] {
             LpModel m;
             auto x = m.add_var("x", 0.0, 1e20);
             m.add_cst(LpExp(x) >= 2.0, "c");
             m.maximize(LpExp(x));
             return m;
         },
         2, "Unbounded", ""},
        {"empty", [] { return LpModel("e"); }, 5, "Empty", ""},
        {"coefficient 2e15 refused",
         [] {
             LpModel m;
             auto x = m.add_var("x", 0.0, 1.0);
             m.add_cst(LpExp(x.get()->column(), 2e15, 0.0) <= 1.0, "big");
             m.minimize(LpExp(x));
             return m;
         },
         3, "Model error", "Model error: LP matrix packed vector contains greater than 1e+15 in big\n"},
        {"coefficient -2e15 refused",
         [] {
             LpModel m;
             auto x = m.add_var("x", 0.0, 1.0);
             m.add_cst(LpExp(x->column(), -2e15, 0.0) <= 1.0, "big");
             m.minimize(LpExp(x));
             return m;
         },
         3, "Model error", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const LpModel m = c.build();
        const Solved s = solve_quietly(m);
        EXPECT_EQ(s.result.status, c.status);
        EXPECT_EQ(s.result.status_name, c.name);
        EXPECT_EQ(s.out, c.printed);  // nothing else when not verbose
        if (c.status == 0) {
            EXPECT_TRUE(s.result.acceptable);
            EXPECT_TRUE(s.result.optimal);
            EXPECT_DOUBLE_EQ(s.result.objective, 2.0);
            EXPECT_DOUBLE_EQ(s.result.col_primal.at(0), 2.0);
        } else {
            expect_failed_with_zeros(s.result, m.n_cols(), m.n_rows());
        }
    }
}

TEST(HighsInterface, DualSignsFollowTheModelsSense) {
    // Row and column duals: d objective / d (active bound), in the model's own
    // sense. min x, x >= 1 gives +1; max -x, x >= 1 gives -1.
    const struct {
        LpSense sense;
        double objective, dual;
    } cases[] = {{LpSense::MINIMIZE, 1.0, 1.0}, {LpSense::MAXIMIZE, -1.0, -1.0}};
    for (const auto& c : cases) {
        const double coefficient = c.sense == LpSense::MINIMIZE ? 1.0 : -1.0;
        LpModel rows;
        auto x = rows.add_var("x", -1e20, 1e20);
        rows.add_cst(LpExp(x) >= 1.0, "lower");
        LpModel bounds;
        auto y = bounds.add_var("y", 1.0, 1e20);
        for (LpModel* m : {&rows, &bounds}) {
            const LpExp obj(0, coefficient, 0.0);
            if (c.sense == LpSense::MINIMIZE)
                m->minimize(obj);
            else
                m->maximize(obj);
        }
        const LpResult r = rows.solve(MIPSolvers::HIGHS, false);
        ASSERT_EQ(r.status, 0);
        EXPECT_NEAR(r.objective, c.objective, 1e-12);
        EXPECT_NEAR(r.row_dual.at(0), c.dual, 1e-12);
        EXPECT_NEAR(r.col_dual.at(0), 0.0, 1e-12);
        const LpResult b = bounds.solve(MIPSolvers::HIGHS, false);
        ASSERT_EQ(b.status, 0);
        EXPECT_NEAR(b.col_dual.at(0), c.dual, 1e-12);
    }
}

TEST(HighsInterface, RowBoundsOffsetsAndSmallCoefficients) {
    // x + 5 <= 10 is the row x <= 5; the objective offset is in the objective.
    LpModel m;
    auto x = m.add_var("x", 0.0, 100.0);
    const LpCst& row = m.add_cst(LpExp(x->column(), 5.0) <= 10.0, "r");
    LpExp obj(x->column(), 2.0, 3.0);
    m.maximize(obj);
    LpResult r = m.solve(MIPSolvers::HIGHS, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_DOUBLE_EQ(r.getPrimal(x), 5.0);
    EXPECT_DOUBLE_EQ(r.objective, 13.0);
    EXPECT_DOUBLE_EQ(r.getCstPrimal(row), 5.0);  // row activity, offset not included
    EXPECT_DOUBLE_EQ(r.getCstDual(row), 2.0);
    EXPECT_DOUBLE_EQ(r.getExpValue(row.expr), 10.0);
    EXPECT_DOUBLE_EQ(r.getCstValue(row), 10.0);

    // A coefficient of 1e-13 stays out of the matrix: with x fixed at 1e12,
    // y <= 1 - 1e-13 x would allow only 0.9.
    LpModel s;
    auto fx = s.add_var("x", 1e12, 1e12);
    auto y = s.add_var("y", 0.0, 10.0);
    LpExp e(fx->column(), 1e-13, 0.0);
    e.add_term(y->column(), 1.0);
    s.add_cst(std::move(e) <= 1.0, "small");
    s.maximize(LpExp(y));
    EXPECT_DOUBLE_EQ(s.solve(MIPSolvers::HIGHS, false).getPrimal(y), 1.0);

    // getCstValue of x <= 10 at x = 3 is 13, the expression's value 3.
    LpModel t;
    auto z = t.add_var("z", 3.0, 3.0);
    const LpCst& c = t.add_cst(LpExp(z) <= 10.0, "c");
    t.minimize(LpExp(z));
    const LpResult tr = t.solve(MIPSolvers::HIGHS, false);
    EXPECT_DOUBLE_EQ(tr.getCstValue(c), 13.0);
    EXPECT_DOUBLE_EQ(tr.getExpValue(c.expr), 3.0);
}

TEST(HighsInterface, KnapsackMipHasZeroDualsOfTheModelsSizes) {
    // Values 10, 13, 7; weights 5, 6, 4; capacity 10: take items 2 and 3 (20).
    LpModel m("knapsack");
    const double value[] = {10.0, 13.0, 7.0}, weight[] = {5.0, 6.0, 4.0};
    LpExp obj, used;
    for (int i = 0; i < 3; ++i) {
        auto b = m.add_bin("take" + std::to_string(i));
        obj.add_term(b->column(), value[i]);
        used.add_term(b->column(), weight[i]);
    }
    m.add_cst(std::move(used) <= 10.0, "capacity");
    m.maximize(obj);
    const LpResult r = m.solve(MIPSolvers::HIGHS, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_DOUBLE_EQ(r.objective, 20.0);
    EXPECT_NEAR(r.col_primal.at(0), 0.0, 1e-9);
    EXPECT_NEAR(r.col_primal.at(1), 1.0, 1e-9);
    EXPECT_NEAR(r.col_primal.at(2), 1.0, 1e-9);
    EXPECT_NEAR(r.row_primal.at(0), 10.0, 1e-9);
    EXPECT_EQ(r.col_dual, std::vector<double>(3, 0.0));
    EXPECT_EQ(r.row_dual, std::vector<double>(1, 0.0));
}

TEST(HighsInterface, OtherSolversAnnounceHighsAndGiveTheSameResult) {
    LpModel m;
    auto x = m.add_var("x", 0.0, 4.0);
    m.maximize(LpExp(x));
    const Solved scip = solve_quietly(m, MIPSolvers::SCIP);
    EXPECT_EQ(scip.out, "Unrecognized solver, running with Highs...\n");
    const Solved highs = solve_quietly(m);
    EXPECT_EQ(highs.out, "");
    EXPECT_EQ(scip.result.status, highs.result.status);
    EXPECT_EQ(scip.result.objective, highs.result.objective);
    EXPECT_EQ(scip.result.col_primal, highs.result.col_primal);
}

TEST(HighsInterface, VerboseLinesFrameTheSolve) {
    LpModel m;
    auto x = m.add_var("x", 1.0, 4.0);
    m.minimize(LpExp(x));
    testing::internal::CaptureStdout();
    (void)m.solve(MIPSolvers::HIGHS, true);
    const std::string out = testing::internal::GetCapturedStdout();
    size_t at = 0;
    for (const char* line : {"initializing highs...\n", "creating model...\n", "loading model...\n", "Solving...\n",
                             "Collecting results...\n", "status: ok...\n", "status: optimal...\n", "Done!\n"}) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
}

TEST(HighsInterface, ColumnsOutsideTheModelAreRefusedBeforeSolving) {
    LpModel m;
    m.add_var("x", 0.0, 1.0);
    m.add_var("y", 0.0, 1.0);
    m.add_cst(LpExp(100, 1.0) <= 1.0, "bad");
    EXPECT_EQ(error_text([&] { (void)m.solve(MIPSolvers::HIGHS, false); }),
              "column 100 is outside a model of 2 columns");
    LpModel o;
    o.add_var("x", 0.0, 1.0);
    o.minimize(LpExp(1, 1.0));
    EXPECT_THROW((void)o.solve(MIPSolvers::HIGHS, false), std::out_of_range);
}

TEST(HighsInterface, SolvesInsideParallelWorkers) {
    // Each worker solves its own model with one HiGHS thread.
    std::atomic<int> optimal{0};
    ParallelFor(
        0, 16,
        [&](int k) {
            LpModel m;
            auto x = m.add_var("x", 0.0, 100.0);
            auto y = m.add_var("y", 0.0, 100.0);
            m.add_cst(LpExp(x) + LpExp(y) <= double(k), "cap");
            LpExp obj(x->column(), 2.0, 0.0);
            obj.add_term(y->column(), 1.0);
            m.maximize(obj);
            const LpResult r = m.solve(MIPSolvers::HIGHS, false);
            if (r.status == 0 && std::abs(r.objective - 2.0 * k) < 1e-9) ++optimal;
        },
        4);
    EXPECT_EQ(optimal.load(), 16);
}

namespace {

// A covering LP of 12,000 matrix entries (above the size a study's solve
// hands to a thread of its own): 2,000 columns in [0, 1], 400 rows of 30
// columns each.
LpModel covering_lp() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coefficient(1.0, 2.0), cost(1.0, 10.0);
    std::uniform_int_distribution<size_t> column(0, 1999);
    LpModel m;
    std::vector<LpVarPtr> x;
    LpExp objective;
    for (int j = 0; j < 2000; ++j) {
        x.push_back(m.add_var("x" + std::to_string(j), 0.0, 1.0));
        objective.add_term(x.back()->column(), cost(rng));
    }
    for (int i = 0; i < 400; ++i) {
        LpExp row;
        for (int k = 0; k < 30; ++k) row.add_term(x[column(rng)]->column(), coefficient(rng));
        m.add_cst(row >= 3.0, "cover" + std::to_string(i));
    }
    m.minimize(objective);
    return m;
}

}  // namespace

// Under a study's stop scope a large LP runs on a thread of its own while the
// study's thread polls: it solves as without a scope, and a stop at any poll
// point of the solve (while the LP is built, handed over or solved) ends it
// with StudyInterrupted, a run left behind included, after which the next
// solve is whole.
TEST(HighsInterface, ALargeSolveUnderAStopScopeEndsAtEveryPollPoint) {
    const LpModel m = covering_lp();
    const LpResult plain = m.solve(MIPSolvers::HIGHS, false);
    ASSERT_EQ(plain.status, 0);
    struct Poll {
        int calls = 0;
        int stop_at = 0;  // 0: never
        static bool ask(void* self) {
            auto* p = static_cast<Poll*>(self);
            return ++p->calls == p->stop_at || (p->stop_at > 0 && p->calls > p->stop_at);
        }
    };
    Poll counted;
    {
        StopScope scope(&Poll::ask, &counted);
        const LpResult scoped = m.solve(MIPSolvers::HIGHS, false);
        ASSERT_EQ(scoped.status, 0);
        EXPECT_NEAR(scoped.objective, plain.objective, 1e-9 * std::abs(plain.objective));
    }
    ASSERT_GT(counted.calls, 2);
    // The polls of the run itself come as time passes: a stop asked after the
    // last one a run sees ends it whole.
    int interrupted = 0;
    for (int k = 1; k <= counted.calls; ++k) {
        Poll poll;
        poll.stop_at = k;
        StopScope scope(&Poll::ask, &poll);
        try {
            const LpResult r = m.solve(MIPSolvers::HIGHS, false);
            EXPECT_EQ(r.status, 0) << k;
            EXPECT_NEAR(r.objective, plain.objective, 1e-9 * std::abs(plain.objective)) << k;
        } catch (const StudyInterrupted&) {
            ++interrupted;
        }
    }
    EXPECT_GE(interrupted, 2);  // at least the polls while the LP is built
    const LpResult after = m.solve(MIPSolvers::HIGHS, false);
    EXPECT_NEAR(after.objective, plain.objective, 1e-9 * std::abs(plain.objective));
}

// The large solves of studies run on runner threads that outlive them, so
// HiGHS makes its worker team once per runner and not once per solve: one
// study after another reuses one runner, a run left on a stop included, and
// the workers of a parallel study start no more runners than run at once.
TEST(HighsInterface, LargeSolvesOfStudiesReuseTheirRunnerThreads) {
    const LpModel m = covering_lp();
    const LpResult plain = m.solve(MIPSolvers::HIGHS, false);
    ASSERT_EQ(plain.status, 0);
    auto solve_whole = [&] {
        const LpResult r = m.solve(MIPSolvers::HIGHS, false);
        return r.status == 0 && std::abs(r.objective - plain.objective) <= 1e-9 * std::abs(plain.objective);
    };
    const uint64_t before = highs_runner_threads_started();
    for (int k = 0; k < 3; ++k) {
        StopScope scope;
        EXPECT_TRUE(solve_whole()) << k;
    }
    EXPECT_LE(highs_runner_threads_started() - before, 1u);

    // A stop asked while the run is under way (at the first poll after the
    // four of building and handing over, when the run lasts that long) may
    // leave it on its runner: the next solve waits for it and takes that
    // runner again.
    const uint64_t sequential = highs_runner_threads_started();
    {
        struct StopAfterHandOver {
            int calls = 0;
            static bool ask(void* self) { return ++static_cast<StopAfterHandOver*>(self)->calls > 4; }
        } poll;
        StopScope scope(&StopAfterHandOver::ask, &poll);
        try {
            EXPECT_TRUE(solve_whole());
        } catch (const StudyInterrupted&) {
        }
    }
    {
        StopScope scope;
        EXPECT_TRUE(solve_whole());
    }
    EXPECT_EQ(highs_runner_threads_started(), sequential);

    const uint64_t parallel = highs_runner_threads_started();
    std::atomic<int> whole{0};
    for (int round = 0; round < 3; ++round) {
        StopScope scope;
        ParallelFor(0, 2, [&](int) { whole += solve_whole() ? 1 : 0; }, 2);
    }
    EXPECT_EQ(whole.load(), 6);
    EXPECT_LE(highs_runner_threads_started() - parallel, 2u);
}
