/*
 * Checks the evaluation of investment candidates from the candidate matrices to the ranked
 * results. A driver builds or searches rows of decisions, one column per investment group, and
 * each row gets a vector of objectives from an optimal power flow or a power flow. The rows are
 * appended to a results object of fixed capacity, and a final step trims it, ranks the rows and
 * picks the best compromise. The tests feed these stages by hand with small matrices, so each
 * expected order and figure can be recomputed on paper.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/assets/multi_circuit.h"
#include "engine/simulations/investments/investment_objectives.h"
#include "engine/simulations/investments/investments_evaluation.h"
#include "engine/simulations/investments/investments_evaluation_results.h"
#include "test_support.h"

using namespace mivo;
using mivo::testing_support::error_text;

namespace {

// The capacity is the number of rows that can be added before finalize; the group and objective
// names fix the column counts of x and f, which add_evaluation checks against.
InvestmentsEvaluationResults empty_results(uint64_t capacity, size_t groups, size_t objectives = 2) {
    std::vector<std::string> xn, fn;
    for (size_t i = 0; i < groups; ++i) xn.push_back("g" + std::to_string(i));
    for (size_t j = 0; j < objectives; ++j) fn.push_back("f" + std::to_string(j));
    return InvestmentsEvaluationResults(capacity, xn, fn, 4, 5);
}

// A plain vector lets EXPECT_EQ compare order and length in one go and print both on failure.
std::vector<uint64_t> indices(const InvestmentsEvaluationResults& r) {
    return arma::conv_to<std::vector<uint64_t>>::from(r.sorting_indices);
}

}  // namespace

TEST(InvestmentsResults, AddEvaluationChecksAndCapacity) {
    InvestmentsEvaluationResults r = empty_results(4, 2);
    // Two decision rows against one objective row are refused; the next call has matching rows but
    // three columns for two groups. Neither stores anything, as the count of 4 further down shows.
    EXPECT_EQ(error_text([&] { add_evaluation(r, arma::mat(2, 2), arma::mat(1, 2)); }), kInvestmentRowCountsDiffer);
    EXPECT_EQ(error_text([&] { add_evaluation(r, arma::mat(1, 3), arma::mat(1, 2)); }), kInvestmentRowDimensions);
    add_evaluation(r, arma::mat{{1, 0}}, arma::mat{{3, 4}});
    add_evaluation(r, arma::mat{{1, 1}}, arma::mat{{5, 6}});
    // three rows with two left: two are stored, then the capacity error
    EXPECT_THROW(add_evaluation(r, arma::mat(3, 2, arma::fill::ones), arma::mat(3, 2, arma::fill::ones)),
                 std::out_of_range);
    // Two single rows plus the two that still fitted from the batch of three; the row that did not
    // fit is not counted.
    EXPECT_EQ(r.eval_count, 4u);
    EXPECT_EQ(r.x(3, 0), 1.0);
    finalize(r);  // full: nothing trimmed
    EXPECT_EQ(r.x.n_rows, 4u);
}

// Each case adds its rows, finalizes, and states the expected ranking and the row chosen as best.
// A repeated decision stays in x and is only missing from the ranking, so the order can be shorter
// than the matrix.
TEST(InvestmentsResults, FinalizeRankingAndBestCompromise) {
    struct Case {
        const char* what;
        arma::mat x, f;
        std::vector<uint64_t> order;
        uint64_t best;
    };
    // Marks a row whose evaluation failed. Such a row must rank last and must not stretch the
    // scale: with it left out, both objectives run from 0 to 10 and (4, 4) is the nearest to the
    // ideal (0, 0).
    const double fail = kInvestmentFailureValue;
    const std::vector<Case> cases = {
        {"single row", {{1, 0}}, {{3, 4}}, {0}, 0},
        // rows 0 and 1 are one decision (0.7 and 1.0 both built): only the first is ranked
        {"repeated decision", {{0.7, 0}, {1, 0}, {0, 1}}, {{1, 5}, {0, 0}, {2, 2}}, {0, 2}, 2},
        // equal objectives of different decisions are both non-dominated; the dominated row comes last
        {"ties and dominated", {{0, 0}, {1, 0}, {0, 1}}, {{4, 4}, {1, 3}, {1, 3}}, {1, 2, 0}, 1},
        // constant second objective does not count; best is the one with the lowest first
        {"constant objective", {{0, 0}, {1, 0}, {0, 1}}, {{2, 7}, {1, 7}, {3, 7}}, {1, 0, 2}, 1},
        // one failed row: the compromise is the row nearest the ideal of the others
        {"failed row", {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {{fail, fail}, {0, 10}, {10, 0}, {4, 4}}, {1, 2, 3, 0}, 3},
        {"all failed", {{0, 0}, {1, 0}}, {{fail, fail}, {fail, fail}}, {0, 1}, 0},
    };
    for (const Case& c : cases) {
        InvestmentsEvaluationResults r = empty_results(10, 2);
        add_evaluation(r, c.x, c.f);
        finalize(r);
        EXPECT_EQ(r.x.n_rows, c.x.n_rows) << c.what;
        EXPECT_EQ(indices(r), c.order) << c.what;
        // The best row is kept as a column vector, hence the transpose of the case's row.
        EXPECT_TRUE(arma::approx_equal(r.best_combination, c.x.row(c.best).t(), "absdiff", 0.0)) << c.what;
        EXPECT_TRUE(arma::approx_equal(r.best_objectives, c.f.row(c.best).t(), "absdiff", 0.0)) << c.what;
    }
    InvestmentsEvaluationResults none = empty_results(3, 2, 6);
    // Finalizing without any evaluation trims to zero rows but keeps the column counts, so readers
    // can still rely on the shape.
    finalize(none);
    EXPECT_EQ(none.x.n_rows, 0u);
    EXPECT_EQ(none.x.n_cols, 2u);
    EXPECT_EQ(none.f.n_cols, 6u);
    EXPECT_TRUE(none.sorting_indices.empty() && none.best_combination.empty() && none.best_objectives.empty());
}

// The deterministic list holds no investment, all of them, each group alone and all but that
// group; the flag adds growing prefixes. For n groups that is 2 + 2n rows, or 2 + 3n with the
// flag: 8 rows for two groups with it and 8 for three without.
TEST(InvestmentsDriver, CandidateMatrices) {
    const arma::mat two = build_one_at_a_time_candidates(2, true);
    const arma::mat expected = {{0, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 0}, {1, 1}};
    EXPECT_TRUE(arma::approx_equal(two, expected, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(build_one_at_a_time_candidates(1, true), arma::mat(arma::vec{0, 1, 1, 0, 1}),
                                   "absdiff", 0.0));
    EXPECT_EQ(build_one_at_a_time_candidates(3, false).n_rows, 8u);

    // The same sizes and seed must give the same matrix, so a run can be repeated.
    const arma::mat a = build_random_candidates(5, 30, 42), b = build_random_candidates(5, 30, 42);
    EXPECT_TRUE(arma::approx_equal(a, b, "absdiff", 0.0));
    // Row 0 is the case without investments, kept as the baseline; it is present even when zero
    // random rows are asked for.
    EXPECT_TRUE(arma::all(a.row(0) == 0.0));
    EXPECT_EQ(build_random_candidates(3, 0, 1).n_rows, 1u);
    // the first draw of MT19937-64 seeded 42 decides entry (1, 0)
    Nsga3Random rng(42);
    // The 64-bit draw is scaled by 2^-64 into a fraction, and below 0.5 means built. Row 0 uses no
    // draw, so the first one belongs to entry (1, 0).
    EXPECT_EQ(a(1, 0), static_cast<double>(rng()) * 0x1p-64 < 0.5 ? 1.0 : 0.0);
    // Row 0 is left out of the share since it is zero by construction; the other 29 rows of 5
    // entries give 145 draws.
    const double share = arma::accu(a.rows(1, 29)) / (29.0 * 5.0);
    EXPECT_GT(share, 0.3);
    EXPECT_LT(share, 0.7);
}

TEST(InvestmentsDriver, NoGroupsAndRefusals) {
    MultiCircuit grid(1, "empty");
    InvestmentsEvaluationOptions o;
    o.solver = InvestmentEvaluationMethod::FromPlugin;  // not checked without groups
    o.max_eval = 7;
    const InvestmentsEvaluationResults r = investments_evaluation(grid, o);
    EXPECT_EQ(r.x.n_rows, 0u);
    EXPECT_EQ(r.f.n_cols, 6u);
    EXPECT_EQ(r.max_eval, 11u);
    EXPECT_EQ(r.f_names[2], "voltage module_score");
    EXPECT_EQ(r.name, "Investments evaluation");
    o.objective_type = InvestmentsEvaluationObjectives::FromPlugin;
    // The objective type is refused even without groups, whereas the equally unsupported solver
    // passed a few lines above.
    EXPECT_EQ(error_text([&] { investments_evaluation(grid, o); }), kUnsupportedInvestmentObjective);
    o.objective_type = InvestmentsEvaluationObjectives::OptimalPowerFlow;
    EXPECT_EQ(investment_objective_names(o.objective_type)[0], "Average nodal price");

    auto group = std::make_shared<InvestmentGroup>("G");
    grid.investment_groups.push_back(group);
    // With one group in the grid the solver is checked, and the same options that ran before are
    // now refused.
    EXPECT_EQ(error_text([&] { investments_evaluation(grid, o); }), kUnsupportedInvestmentMethod);
    // a budget below the population: the search evaluates and records that
    // many candidates (at least one) and stops
    o.solver = InvestmentEvaluationMethod::NSGA3;
    o.nsga3_options.population_size = 50;
    // Pairs of budget and expected rows: a budget of 0 still evaluates one candidate, a budget of
    // 3 evaluates three.
    for (const auto& [max_eval, rows] : {std::pair<uint64_t, uint64_t>{0, 1}, {3, 3}}) {
        o.max_eval = max_eval;
        const InvestmentsEvaluationResults small = investments_evaluation(grid, o);
        EXPECT_EQ(small.eval_count, rows);
        EXPECT_EQ(small.moo.n_eval, rows);
        // The search stops inside its initial population of 50, so no generation is counted, yet
        // the run is marked completed.
        EXPECT_EQ(small.moo.n_gen, 0u);
        EXPECT_TRUE(small.moo.completed);
    }
}

// Works out the six figures for three time steps of which the last did not converge. The energy
// cost adds up to 100 + 200 and the fuel to 3 + 4 over the chosen steps, while the third argument
// is passed through unchanged as the second figure.
TEST(InvestmentObjectives, OpfFigures) {
    OptimalPowerFlowResults res(2, 1, 1, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, arma::vec{0, 1, 2});
    res.converged = arma::ucolvec{1, 1, 0};
    res.bus_shadow_prices = arma::mat{{10, 20}, {30, 50}, {0, 0}};
    res.load_power = arma::mat{{1, 1}, {2, 0}, {0, 0}};
    res.load_shedding = arma::mat{{0, 0}, {1, 0}, {0, 0}};
    res.load_shedding_cost = arma::mat{{0, 0}, {20, 0}, {0, 0}};
    res.system_total_energy_cost = arma::vec{100, 200, 0};
    res.generator_shedding = arma::mat(arma::vec{0.5, 0, 0});
    res.system_fuel = arma::mat(arma::vec{3, 4, 0});
    // index 1: mean price 40, capped by the shedding cost 20 per MW; load-weighted (2*15 + 2*20) / 4
    const InvestmentObjectives f = opf_candidate_objectives(res, {0, 1}, 9.0);
    EXPECT_DOUBLE_EQ(f[0], 17.5);
    EXPECT_EQ(f[1], 9.0);
    EXPECT_EQ(f[2], 300.0);
    EXPECT_EQ(f[3], 1.0);
    EXPECT_EQ(f[4], 0.5);
    EXPECT_EQ(f[5], 7.0);
    // One unconverged step spoils the whole candidate, and so do an index past the three steps and
    // an empty index list. All get the same failure vector, not a partial sum.
    EXPECT_EQ(opf_candidate_objectives(res, {0, 2}, 9.0), failed_investment_objectives());
    EXPECT_EQ(opf_candidate_objectives(res, {5}, 9.0), failed_investment_objectives());
    EXPECT_EQ(opf_candidate_objectives(res, {}, 9.0), failed_investment_objectives());
    res.load_power.zeros();  // no load: plain mean of the per-index prices
    // The shedding data is still there, so the prices stay 15 and 20 and their plain mean is again
    // 17.5.
    EXPECT_DOUBLE_EQ(opf_candidate_objectives(res, {0, 1}, 0.0)[0], 17.5);
}

// Scores two buses and two branches against their limits, first for overload and high voltage,
// then for low voltage and a wide angle.
TEST(InvestmentObjectives, PowerFlowScores) {
    NumericalCircuit nc(2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100.0, 0);
    nc.bus_data.Vmin = {0.9, 0.9};
    nc.bus_data.Vmax = {1.1, 1.1};
    nc.bus_data.cost_v = {100.0, 100.0};
    nc.bus_data.angle_min = {-0.5, -0.5};
    nc.bus_data.angle_max = {0.5, 0.5};
    nc.bus_data.cost_a = {3.0, 3.0};
    nc.passive_branch_data.overload_cost = {10.0, 10.0};
    NumericPowerFlowResults pf(2, 2);
    pf.converged = true;
    pf.V = {std::complex<double>(1.0, 0.0), std::polar(1.12, 0.25)};
    pf.loading = {std::complex<double>(1.0, 0.0), std::complex<double>(0.0, 1.2)};  // exactly 100 % and 120 %
    pf.losses = {std::complex<double>(0.5, 2.0), std::complex<double>(0.25, -1.0)};
    auto s = power_flow_scores(nc, pf);
    // Only the real parts of the losses count: 0.5 + 0.25.
    EXPECT_DOUBLE_EQ(s[0], 0.75);
    // The magnitude of the complex loading is used. The branch at exactly 1.0 costs nothing, the
    // other costs 10 * (1.2 - 1.0).
    EXPECT_NEAR(s[1], 2.0, 1e-12);
    EXPECT_NEAR(s[2], 2.0, 1e-9);  // 100 * (1.12 - 1.1)
    EXPECT_EQ(s[3], 0.0);
    InvestmentObjectives f = power_flow_step_objectives(nc, pf, 42.0);
    EXPECT_EQ(f[4], 42.0);
    // The last figure is the plain sum of the four scores, here 0.75 + 2 + 2 + 0.
    EXPECT_DOUBLE_EQ(f[5], s[0] + s[1] + s[2] + s[3]);
    // an angle of 0.7 rad against a limit of 0.5 with cost 3; low voltage counts too
    pf.V[1] = std::polar(0.85, 0.7);
    s = power_flow_scores(nc, pf);
    EXPECT_NEAR(s[3], 3.0 * 0.2, 1e-12);
    // The shortfall under the lower limit is charged at the same cost: 0.9 - 0.85 = 0.05.
    EXPECT_NEAR(s[2], 100.0 * 0.05, 1e-9);
    pf.converged = false;
    EXPECT_EQ(power_flow_step_objectives(nc, pf, 42.0), failed_investment_objectives());
}
