// Market clearing: the program built from a book, the bound changes of a
// candidate, a hand-solved book with a paradoxically accepted block, the
// ranking of histories, the pass incumbent, candidate generation and the
// checks of the book.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/simulations/clearing/clearing_input.h"
#include "engine/simulations/clearing/clearing_model.h"
#include "engine/simulations/clearing/paradox_heuristic.h"
#include "test_support.h"

using namespace mivo::clearing;
using mivo::testing_support::error_text;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One order in the tests' own form, spread over the input arrays by make_book. A block or sco of
// -1 means none, so {0, 0, true, 38, 60, 0, 0, -1} sells 60 at 38 in period 0, zone 0, as part of
// block 0.
struct Order {
    int32_t period, zone;
    bool sell;
    double price, power, mav;
    int32_t block, sco;
};

// Pushes each order onto every per-order array, so index j means orders[j] in all of them. The
// block, complex-order and period vectors are stored as given, without a length check.
ClearingInput make_book(const std::vector<Order>& orders, std::vector<double> block_mar,
                        std::vector<int32_t> block_excl_group, std::vector<double> sco_mic, int32_t n_periods,
                        std::vector<double> import_cap, std::vector<double> export_cap,
                        std::vector<double> france_fixed, double dt = 1.0, int32_t n_excl_groups = 0) {
    ClearingInput in;
    for (const Order& o : orders) {
        in.period_idx.push_back(o.period);
        in.zone.push_back(o.zone);
        in.is_sell.push_back(o.sell ? 1 : 0);
        in.price.push_back(o.price);
        in.power.push_back(o.power);
        in.mav.push_back(o.mav);
        in.block_idx.push_back(o.block);
        in.sco_idx.push_back(o.sco);
    }
    in.block_mar = std::move(block_mar);
    in.block_excl_group = std::move(block_excl_group);
    in.sco_mic = std::move(sco_mic);
    in.periods.assign(n_periods, 0);
    in.import_cap = std::move(import_cap);
    in.export_cap = std::move(export_cap);
    in.france_fixed = std::move(france_fixed);
    in.dt = dt;
    in.n_excl_groups = n_excl_groups;
    return in;
}

// Two periods in zone 0 without exchange; block 0 sells 60 MW at 38 in both.
ClearingInput paradox_book() {
    // The block's minimum ratio is 1, so it runs fully or not at all. In period 1 the seller of
    // 200 at 10 outlasts the buyer of 100 and holds the price at 10, below the block's 38; only
    // period 0 can earn that loss back.
    return make_book(
        {
            {0, 0, false, 100, 100, 0, -1, -1},
            {0, 0, false, 60, 100, 0, -1, -1},
            {0, 0, true, 30, 80, 0, -1, -1},
            {0, 0, true, 90, 100, 0, -1, -1},
            {1, 0, false, 100, 100, 0, -1, -1},
            {1, 0, true, 10, 200, 0, -1, -1},
            {0, 0, true, 38, 60, 0, 0, -1},
            {1, 0, true, 38, 60, 0, 0, -1},
        },
        {1.0}, {-1}, {}, 2, {0, 0}, {0, 0}, {0, 0});
}

// A book with the edge cases of the build: a block over two periods, a
// period without a zone-0 row, an order outside both zones, a complex order
// with minimum volumes, one without orders and an exclusive group with and
// two without blocks.
ClearingInput edge_book() {
    // The values of dt and france_fixed differ from 1 and 0, so their effect on the costs and
    // balance rows becomes visible.
    return make_book(
        {
            {0, 0, false, 50, 10, 0, -1, -1},
            {0, 1, true, 20, 5, 0, 0, -1},
            {1, 1, true, 20, 5, 0, 0, -1},
            {1, 2, true, 30, 7, 3, -1, 0},
            {1, 1, true, 10, 4, 2, -1, 0},
            {0, 1, false, 40, 6, 0, 1, -1},
        },
        {0.5, 1.0}, {1, -1}, {100.0, 0.0}, 2, {-5, -6}, {5, 6}, {1, 2}, 0.5, 3);
}

using Terms = std::vector<std::pair<int32_t, double>>;

// Reads row r from the compressed storage, between row_start[r] and row_start[r + 1]. The terms
// keep their stored order, so a comparison also pins the order in which a row was built.
Terms row_terms(const ClearingProgram& p, int32_t r) {
    Terms t;
    for (int32_t k = p.row_start[r]; k < p.row_start[r + 1]; ++k) t.emplace_back(p.row_index[k], p.row_value[k]);
    return t;
}

// Sets the four fields that rank an iteration; the candidate test fills in masks, prices and
// paradox figures itself.
HeuristicIteration entry(bool optimal, double welfare, bool income_ok, int32_t n_losers) {
    HeuristicIteration it;
    it.optimal = optimal;
    it.welfare = welfare;
    it.income_ok = income_ok;
    it.n_losers = n_losers;
    return it;
}

}  // namespace

// ---------------------------------------------------------------- building

TEST(ClearingProgram, EdgeBookColumnsAndRows) {
    const ClearingProgram p = build_clearing_program(edge_book());
    const ClearingLayout& l = p.layout;
    EXPECT_EQ(l.n_cols, 11);
    // Orders outside blocks take the first columns in input order: orders 0, 3 and 4 get 0, 1 and
    // 2. The block ratios follow, and orders 1 and 2 share column 3 because both belong to block
    // 0.
    EXPECT_EQ(l.order_col, (std::vector<int32_t>{0, 3, 3, 1, 2, 4}));
    EXPECT_EQ(l.block_ratio_col, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(l.block_on_col, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(l.sco_on_col, (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(l.flow_col, (std::vector<int32_t>{9, 10}));
    EXPECT_EQ(l.first_int_col, 5);
    EXPECT_EQ(l.n_int_cols, 4);
    // Two entries per period, one for each zone. Period 1 has no order in zone 0, so that entry is
    // -1 and row 2 goes to its zone 1.
    EXPECT_EQ(l.balance_row, (std::vector<int32_t>{0, 1, -1, 2}));
    EXPECT_EQ(l.sco_orders, (std::vector<std::vector<int32_t>>{{3, 4}, {}}));

    // Costs are price times power, positive for buyers and negative for sellers, summed over a
    // block: -(20 x 5) x 2 = -200 for block 0. They are not scaled by dt; instead the sco_mic of
    // 100 is divided by it, and 100 / 0.5 = 200 is charged on column 7.
    EXPECT_EQ(p.col_cost, (std::vector<double>{500, -210, -40, -200, 240, 0, 0, -200, 0, 0, 0}));
    // import_cap is the lower bound of a flow column and export_cap the upper one, so import
    // limits are given as negative numbers.
    EXPECT_EQ(p.col_lower, (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, -5, -6}));
    EXPECT_EQ(p.col_upper, (std::vector<double>{1, 1, 1, 1, 1, 1, 1, 1, 1, 5, 6}));
    EXPECT_EQ(p.col_integer, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0}));

    // In a balance row buyers are positive and sellers negative; the flow counts +1 in zone 0 and
    // -1 in zone 1, so a positive flow leaves zone 0. A block's ratio x and on-column y obey x <=
    // y, x >= mar * y and x >= 1e-6 * y, the last so that a block cannot be on with nothing
    // accepted. The volume row uses the larger of the minimum volumes 3 and 2, not their sum.
    const std::vector<std::tuple<Terms, double, double>> rows = {
        // balance rows: period 0 zones 0 and 1, period 1 zone 1 (the zone-2 order is in none)
        {{{0, 10}, {9, 1}}, -1, -1},
        {{{3, -5}, {4, 6}, {9, -1}}, 0, 0},
        {{{2, -4}, {3, -5}, {10, -1}}, 0, 0},
        // blocks
        {{{5, 1}, {3, -1}}, 0, kInf},
        {{{3, 1}, {5, -0.5}}, 0, kInf},
        {{{3, 1}, {5, -1e-6}}, 0, kInf},
        {{{6, 1}, {4, -1}}, 0, kInf},
        {{{4, 1}, {6, -1}}, 0, kInf},
        {{{4, 1}, {6, -1e-6}}, 0, kInf},
        // the one exclusive group with a block
        {{{3, 1}}, -kInf, 1},
        // complex order 0: members, acceptance, minimum volume of period 1
        {{{7, 1}, {1, -1}}, 0, kInf},
        {{{7, 1}, {2, -1}}, 0, kInf},
        {{{1, 1}, {2, 1}, {7, -1e-6}}, 0, kInf},
        {{{1, 7}, {2, 4}, {7, -3}}, 0, kInf},
        // complex order 1 without orders is forced off
        {{{8, -1e-6}}, 0, kInf},
    };
    ASSERT_EQ(p.n_rows(), static_cast<int32_t>(rows.size()));
    for (int32_t r = 0; r < p.n_rows(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(row_terms(p, r), std::get<0>(rows[r]));
        EXPECT_EQ(p.row_lower[r], std::get<1>(rows[r]));
        EXPECT_EQ(p.row_upper[r], std::get<2>(rows[r]));
    }
}

TEST(ClearingProgram, EmptyBookHasOnlyFlowColumns) {
    // Balance rows need an order in their period and zone, so this book has none, while each
    // period still gets its flow column with the caps as bounds.
    const ClearingProgram p = build_clearing_program(make_book({}, {}, {}, {}, 2, {-1, -2}, {3, 4}, {0, 0}));
    EXPECT_EQ(p.layout.n_cols, 2);
    EXPECT_EQ(p.n_rows(), 0);
    EXPECT_EQ(p.col_lower, (std::vector<double>{-1, -2}));
    EXPECT_EQ(p.col_upper, (std::vector<double>{3, 4}));
    EXPECT_EQ(p.layout.balance_row, (std::vector<int32_t>{-1, -1, -1, -1}));
}

TEST(ClearingProgram, SharedColumnsOfAComplexOrderAreOneTerm) {
    // Two orders of one complex order in one block: one summed term per row,
    // and a zero-power order keeps its (zero) share of the terms.
    const ClearingInput in = make_book({{0, 0, true, 10, 5, 1, 0, 0}, {0, 0, true, 12, 0, 1, 0, 0}}, {1.0}, {-1},
                                       {5.0}, 1, {0}, {0}, {0});
    const ClearingProgram p = build_clearing_program(in);
    // columns: x0 0, y0 1, z0 2, f0 3; rows: balance, 3 block rows, 2 D1, D2, D3
    ASSERT_EQ(p.n_rows(), 8);
    // Powers 5 and 0 merge into -5 on x0. The acceptance row counts orders, not power, and so
    // holds 1 + 1 = 2; the volume row sums the powers again, 5 + 0, against the minimum of 1.
    EXPECT_EQ(row_terms(p, 0), (Terms{{0, -5}, {3, 1}}));
    EXPECT_EQ(row_terms(p, 6), (Terms{{0, 2}, {2, -1e-6}}));
    EXPECT_EQ(row_terms(p, 7), (Terms{{0, 5}, {2, -1}}));
    // HiGHS does not accept a row that names a column twice, so a successful build confirms the
    // merging.
    EXPECT_NO_THROW(ClearingModel(in, false, -1, -1));
}

TEST(ClearingProgram, ComplexOrderWithoutMinimumVolumesHasNoVolumeRows) {
    const ClearingInput in = make_book({{0, 0, true, 10, 5, 0, -1, 0}, {0, 0, true, 12, 3, -2, -1, 0}}, {}, {}, {7.0},
                                       1, {0}, {0}, {0}, 2.0);
    const ClearingProgram p = build_clearing_program(in);
    // columns: orders 0 and 1, z0 2, f0 3; rows: balance, two D1, D2
    EXPECT_EQ(p.col_cost, (std::vector<double>{-50, -36, -3.5, 0}));
    ASSERT_EQ(p.n_rows(), 4);
    EXPECT_EQ(row_terms(p, 0), (Terms{{0, -5}, {1, -3}, {3, 1}}));
    EXPECT_EQ(row_terms(p, 1), (Terms{{2, 1}, {0, -1}}));
    EXPECT_EQ(row_terms(p, 2), (Terms{{2, 1}, {1, -1}}));
    EXPECT_EQ(row_terms(p, 3), (Terms{{0, 1}, {1, 1}, {2, -1e-6}}));
}

// ---------------------------------------------------------------- the model

TEST(ClearingModel, GapOptionsAndRestore) {
    // The constructor's gap is the configured one. set_mip_rel_gap overrides it, and a negative
    // number or NaN brings the configured gap back.
    ClearingModel loose(paradox_book(), false, 0.05, -1);
    EXPECT_DOUBLE_EQ(loose.configured_mip_rel_gap(), 0.05);
    loose.set_mip_rel_gap(0.2);
    EXPECT_DOUBLE_EQ(loose.mip_rel_gap(), 0.2);
    loose.set_mip_rel_gap(-1);
    EXPECT_DOUBLE_EQ(loose.mip_rel_gap(), 0.05);
    loose.set_mip_rel_gap(std::nan(""));
    EXPECT_DOUBLE_EQ(loose.mip_rel_gap(), 0.05);

    ClearingModel standard(paradox_book(), false, -1, 0);
    EXPECT_DOUBLE_EQ(standard.configured_mip_rel_gap(), 1e-4);  // HiGHS's default
}

TEST(ClearingModel, CandidateBoundsAndFixedIntegers) {
    ClearingModel m(edge_book(), false, -1, -1);
    EXPECT_EQ(m.n_cols(), 11);
    // The first mask is for complex orders and the second for blocks; the book has two of each, so
    // one entry is too few.
    EXPECT_EQ(error_text([&] { m.solve_candidate({1}, {1, 1}); }), "allowed-mask sizes do not match the input");

    // Complex order 0 (income condition) forbidden, block 1 forbidden;
    // complex order 1 (no condition) stays allowed whatever its mask.
    const CandidateResult r = m.solve_candidate({0, 0}, {1, 0});
    ASSERT_TRUE(r.optimal) << r.status;
    // What the solve leaves behind: a ban is an upper bound of 0 on the order or ratio column, and
    // with the integer columns fixed the program is linear, which it must be to have dual prices.
    const ColumnState s = m.column_state();
    EXPECT_EQ(s.upper[1], 0.0);  // members of complex order 0
    EXPECT_EQ(s.upper[2], 0.0);
    EXPECT_EQ(s.upper[3], 1.0);  // x of block 0
    EXPECT_EQ(s.upper[4], 0.0);  // x of block 1
    // the integer columns are continuous and fixed at their MIP values
    EXPECT_EQ(s.integer, std::vector<uint8_t>(11, 0));
    const std::vector<double> fixed = {1, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(s.lower[5 + k], fixed[k]);
        EXPECT_EQ(s.upper[5 + k], fixed[k]);
    }
    // Block 0 must run at least half: -5 x0 + 6 x1 = f0 = -1 - 10 x(buyer)
    EXPECT_GE(r.ratio[1], 0.5 - 1e-9);
    // Exact equality holds because both orders read the one ratio column of block 0.
    EXPECT_EQ(r.ratio[1], r.ratio[2]);

    // Everything allowed again: the bounds and the integrality come back.
    const CandidateResult all = m.solve_candidate({1, 1}, {1, 1});
    ASSERT_TRUE(all.optimal) << all.status;
    // Lifting the bans only enlarges the feasible set, so the best welfare cannot fall.
    EXPECT_GE(all.welfare, r.welfare - 1e-9);

    // Block 0 forbidden leaves zone 1 of period 0 without supply for its
    // export: infeasible, and nothing from it is kept.
    const std::vector<double> last = m.last_solution();
    // The zone-1 row of period 0 now asks for 6 x1 = f0 = -1 - 10 x(buyer), at most -1, while x1
    // cannot be negative.
    const CandidateResult none = m.solve_candidate({1, 1}, {0, 1});
    EXPECT_FALSE(none.optimal);
    EXPECT_EQ(none.status, "Infeasible");
    EXPECT_EQ(none.welfare, 0.0);
    EXPECT_TRUE(none.prices_es.empty());
    EXPECT_TRUE(none.paradox_net.empty());
    EXPECT_EQ(m.last_solution(), last);
}

TEST(ClearingModel, HandSolvedParadoxicallyAcceptedBlock) {
    ClearingModel m(paradox_book(), false, -1, -1);
    const CandidateResult r = m.solve_candidate({}, {1});
    ASSERT_TRUE(r.optimal) << r.status;
    EXPECT_EQ(r.status, "Optimal");
    // Period 0 takes 100 at 100 and 40 at 60 against 80 at 30 and the block's 60 at 38: 12,400 -
    // 4,680 = 7,720. Period 1 takes 100 at 100 against the block and 40 at 10: 10,000 - 2,680 =
    // 7,320.
    EXPECT_NEAR(r.welfare, 15040, 1e-6);
    ASSERT_EQ(r.prices_es.size(), 2u);
    EXPECT_NEAR(r.prices_es[0], 60, 1e-9);  // the partly accepted buyer
    EXPECT_NEAR(r.prices_es[1], 10, 1e-9);  // the partly accepted seller
    // No order lies in zone 1, so it has no balance row to take a price from; NaN marks that.
    EXPECT_TRUE(std::isnan(r.prices_pt[0]) && std::isnan(r.prices_pt[1]));
    EXPECT_EQ(r.flow, (std::vector<double>{0, 0}));
    // The block gains 60 x (60 - 38) = 1,320 in period 0 and loses 60 x (38 - 10) = 1,680 in
    // period 1. Spread over its energy of 120, the net of -360 gives the ratio -3.
    EXPECT_NEAR(r.paradox_net[0], -360, 1e-6);
    EXPECT_NEAR(r.paradox_energy[0], 120, 1e-9);
    EXPECT_NEAR(r.paradox_ratio[0], -3, 1e-9);
    EXPECT_EQ(r.paradox_cleared, (std::vector<uint8_t>{1}));
    EXPECT_EQ(r.n_losers, 1);
    EXPECT_FALSE(r.income_ok);

    // The start solution has the block on, which this mask forbids, and the solve must still reach
    // the optimum.
    const CandidateResult off = m.solve_candidate({}, {0}, &m.last_solution());
    ASSERT_TRUE(off.optimal);
    // The seller at 90 now covers the last 20 of period 0 and sets its price: 10,000 - 2,400 -
    // 1,800 = 5,800, plus 10,000 - 1,000 = 9,000 in period 1. That is 240 below the clearing with
    // the block, so welfare alone favours the losing block.
    EXPECT_NEAR(off.welfare, 14800, 1e-6);
    EXPECT_NEAR(off.prices_es[0], 90, 1e-9);
    EXPECT_NEAR(off.prices_es[1], 10, 1e-9);
    EXPECT_TRUE(off.income_ok);
    EXPECT_EQ(off.paradox_cleared, (std::vector<uint8_t>{0}));
}

TEST(ClearingModel, LossToleranceAndIgnoredHint) {
    // The block's price sets its loss at the prices 60 and 10: 4,200 - 120 q.
    struct Case {
        double q, net;
        bool income_ok;
    };
    // A loss of 0.6 passes the income check and one of 1.2 does not, so the tolerance lies between
    // them. n_losers counts the block in both cases.
    for (const Case& c : {Case{35.005, -0.6, true}, Case{35.01, -1.2, false}, Case{34.9, 12, true}}) {
        ClearingInput in = paradox_book();
        in.price[6] = in.price[7] = c.q;
        ClearingModel m(std::move(in), false, -1, -1);
        // The model has 10 columns: 6 single orders, the block's ratio and on-column, and 2 flows.
        // A hint of 3 values cannot fit.
        const std::vector<double> wrong_length(3, 0.0);  // ignored
        const CandidateResult r = m.solve_candidate({}, {1}, &wrong_length);
        ASSERT_TRUE(r.optimal);
        EXPECT_NEAR(r.paradox_net[0], c.net, 1e-6) << c.q;
        EXPECT_EQ(r.n_losers, c.net < 0 ? 1 : 0) << c.q;
        EXPECT_EQ(r.income_ok, c.income_ok) << c.q;
    }
}

TEST(ClearingModel, RefusedByHiGHS) {
    // HiGHS refuses matrix values of magnitude 1e15 or more.
    ClearingInput in = paradox_book();
    // The value is finite and so passes the input check; it becomes a balance-row coefficient, and
    // HiGHS's refusal has to surface as an error from the constructor.
    in.power[0] = 2e15;
    EXPECT_EQ(error_text([&] { ClearingModel(std::move(in), false, -1, -1); }), "HiGHS rejected the clearing model");
}

TEST(ClearingModel, PriceSignOfAMarginalSeller) {
    // Demand 100 at 50; sellers 60 at 20 and 100 at 30: the 30-seller is
    // partly accepted and sets the price.
    ClearingModel m(make_book({{0, 0, false, 50, 100, 0, -1, -1},
                               {0, 0, true, 20, 60, 0, -1, -1},
                               {0, 0, true, 30, 100, 0, -1, -1}},
                              {}, {}, {}, 1, {0}, {0}, {0}),
                    false, -1, -1);
    const CandidateResult r = m.solve_candidate({}, {});
    ASSERT_TRUE(r.optimal);
    EXPECT_NEAR(r.prices_es[0], 30, 1e-9);
    // The 30-seller supplies the 40 left after the first 60: 5,000 - 1,200 - 1,200 = 2,600.
    EXPECT_NEAR(r.welfare, 100 * 50 - 60 * 20 - 40 * 30, 1e-6);
}

// ---------------------------------------------------------------- the search

TEST(ClearingHeuristic, HandSolvedBookRejectsTheBlock) {
    for (int32_t threads : {1, 3}) {
        HeuristicOptions o;
        o.n_threads = threads;
        // The first iteration allows the block and finds it losing; the second forbids it and
        // leaves no loser, so the search ends there. The thread count must not change this.
        const HeuristicResult h = runHeuristic(paradox_book(), o);
        ASSERT_EQ(h.iterations.size(), 2u);
        EXPECT_EQ(h.best, 1);
        EXPECT_FALSE(h.iterations[0].income_ok);
        EXPECT_EQ(h.iterations[1].block_allowed, (std::vector<uint8_t>{0}));
        EXPECT_TRUE(h.best_result.income_ok);
        EXPECT_NEAR(h.best_result.welfare, 14800, 1e-6);
        EXPECT_NEAR(h.best_result.prices_es[0], 90, 1e-9);
        EXPECT_GE(h.t_total_s, 0.0);
    }
}

TEST(ClearingHeuristic, ParallelPassesGiveTheSameSearch) {
    // Three copies of the hand-solved book in periods 0-1, 2-3 and 4-5: every
    // pass after the first holds several candidates.
    std::vector<Order> orders;
    const ClearingInput one = paradox_book();
    // Each copy is shifted by two periods and gets its own block, so the copies do not interact
    // and the best welfare is three times that of one book.
    for (int32_t copy = 0; copy < 3; ++copy)
        for (int32_t j = 0; j < one.n_orders(); ++j)
            orders.push_back({one.period_idx[j] + 2 * copy, 0, one.is_sell[j] != 0, one.price[j], one.power[j], 0,
                              one.block_idx[j] < 0 ? -1 : copy, -1});
    const ClearingInput book =
        make_book(orders, {1, 1, 1}, {-1, -1, -1}, {}, 6, std::vector<double>(6, 0), std::vector<double>(6, 0),
                  std::vector<double>(6, 0));
    HeuristicOptions o;
    o.n_threads = 1;
    const HeuristicResult serial = runHeuristic(book, o);
    o.n_threads = 4;
    const HeuristicResult parallel = runHeuristic(book, o);
    ASSERT_GT(serial.iterations.size(), 2u);
    ASSERT_EQ(parallel.iterations.size(), serial.iterations.size());
    for (size_t i = 0; i < serial.iterations.size(); ++i) {
        // The histories are compared entry by entry, so the candidates must also come in the same
        // order, not just lead to the same best one.
        EXPECT_EQ(parallel.iterations[i].block_allowed, serial.iterations[i].block_allowed) << i;
        EXPECT_NEAR(parallel.iterations[i].welfare, serial.iterations[i].welfare, 1e-6) << i;
    }
    EXPECT_EQ(parallel.best, serial.best);
    EXPECT_EQ(serial.iterations[serial.best].block_allowed, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_TRUE(parallel.best_result.income_ok);
    EXPECT_NEAR(parallel.best_result.welfare, 3 * 14800, 1e-6);
}

TEST(ClearingHeuristic, RefusesMaxIterBelowOne) {
    HeuristicOptions o;
    o.max_iter = 0;
    EXPECT_EQ(error_text([&] { runHeuristic(paradox_book(), o); }), "max_iter must be at least 1");
}

TEST(ClearingHeuristic, BestIteration) {
    struct Case {
        const char* name;
        std::vector<HeuristicIteration> history;
        int32_t best;
    };
    // An entry with income_ok beats one without, even at lower welfare. Failing that, optimal
    // entries go before failed ones, then fewer losers, higher welfare and the lower index decide.
    // An empty history also gives 0, so a caller must not use the result as an index without
    // checking.
    const std::vector<Case> cases = {
        {"empty", {}, 0},
        {"one failed entry", {entry(false, 0, false, 0)}, 0},
        {"highest income_ok welfare, earliest on ties",
         {entry(true, 9, false, 0), entry(true, 5, true, 0), entry(true, 7, true, 0), entry(true, 7, true, 0)},
         2},
        {"a failed clearing does not beat a loser",
         {entry(true, 10, false, 1), entry(false, 0, false, 0), entry(true, 8, false, 2)},
         0},
        {"fewest losers, then welfare, then earliest",
         {entry(true, 10, false, 2), entry(true, 5, false, 1), entry(true, 6, false, 1), entry(true, 6, false, 1)},
         2},
        {"no optimal entry gives the first", {entry(false, 3, false, 0), entry(false, 4, false, 0)}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(best_iteration(c.history), c.best) << c.name;
}

TEST(ClearingHeuristic, PassIncumbentIndependentOfFinishingOrder) {
    struct Offer {
        double welfare;
        int32_t position;
    };
    // Three offers tie at welfare 10 and the lowest position among them, 1, must win; position 0
    // comes earlier but offers only 7.
    std::vector<Offer> offers = {{10, 3}, {10, 1}, {7, 0}, {10, 2}};
    // next_permutation returns false when it wraps round to ascending order, so the loop covers
    // all 24 orders only if it starts sorted.
    std::sort(offers.begin(), offers.end(), [](auto& a, auto& b) { return a.position < b.position; });
    do {
        // two workers take the offers alternately, in this finishing order
        PassIncumbent w0, w1, merged;
        for (size_t i = 0; i < offers.size(); ++i)
            (i % 2 ? w1 : w0).offer(offers[i].welfare, offers[i].position, {double(offers[i].position)});
        // Merging w1 before w0 shows that the tie rule also holds across workers, whichever is
        // merged first.
        merged.merge(std::move(w1));
        merged.merge(std::move(w0));
        EXPECT_EQ(merged.position, 1);
        EXPECT_EQ(merged.welfare, 10);
        EXPECT_EQ(merged.solution, (std::vector<double>{1.0}));
    } while (std::next_permutation(offers.begin(), offers.end(),
                                   [](auto& a, auto& b) { return a.position < b.position; }));
}

TEST(ClearingHeuristic, CandidatesFromMovesInLexicographicCombinations) {
    // Three blocks of one sell order each, all cleared by the parent; blocks
    // 0 and 1 lose money.
    const ClearingInput in = make_book({{0, 0, true, 10, 1, 0, 0, -1}, {0, 0, true, 10, 1, 0, 1, -1},
                                        {0, 0, true, 10, 1, 0, 2, -1}},
                                       {1, 1, 1}, {-1, -1, -1}, {}, 1, {0}, {0}, {0});
    // A hand-filled parent. The ratios -10 and -20 make blocks 0 and 1 worth forbidding; block 2
    // gains 30 and gives no move.
    HeuristicIteration p = entry(true, 50, false, 2);
    p.block_allowed = {1, 1, 1};
    p.prices_es = {0};
    p.prices_pt = {std::nan("")};
    p.paradox_cleared = {1, 1, 1};
    p.paradox_net = {-10, -20, 30};
    p.paradox_ratio = {-10, -20, 30};
    p.paradox_energy = {1, 1, 1};
    HeuristicOptions o;
    o.depth = 0;
    o.max_combo = 2;
    o.batch = 10;
    std::vector<Candidate> c = expand_candidates(in, {p}, {}, o);
    // moves: forbid 1, forbid 0 (by ratio); combinations {0}, {1}, {0, 1}
    std::vector<std::vector<uint8_t>> masks;
    for (const auto& x : c) masks.push_back(x.block_allowed);
    EXPECT_EQ(masks, (std::vector<std::vector<uint8_t>>{{1, 0, 1}, {0, 1, 1}, {0, 0, 1}}));

    o.batch = 2;  // the batch cuts, and visited keys are skipped
    // The visited key belongs to the first mask above. Skipping it uses up no place in the batch,
    // so both remaining candidates still come out.
    c = expand_candidates(in, {p}, {Candidate{{}, {1, 0, 1}}.key()}, o);
    masks.clear();
    for (const auto& x : c) masks.push_back(x.block_allowed);
    EXPECT_EQ(masks, (std::vector<std::vector<uint8_t>>{{0, 1, 1}, {0, 0, 1}}));

    o.max_combo = 0;
    EXPECT_TRUE(expand_candidates(in, {p}, {}, o).empty());
}

// ---------------------------------------------------------------- the book's checks

TEST(ClearingInput, LengthsAndRangesAreChecked) {
    struct Case {
        const char* text;
        void (*spoil)(ClearingInput&);
    };
    // Each case breaks one rule of a fresh paradox_book, with 8 orders, 1 block, 2 periods and
    // neither complex orders nor exclusive groups; index 0 is therefore already out of range for
    // the last two. An index of -1 means none for a block or complex order but is refused for a
    // period.
    const std::vector<Case> cases = {
        {"zone has 7 entries but price has 8", [](ClearingInput& in) { in.zone.pop_back(); }},
        {"mav has 9 entries but price has 8", [](ClearingInput& in) { in.mav.push_back(0); }},
        {"block_excl_group has 0 entries but block_mar has 1", [](ClearingInput& in) { in.block_excl_group.clear(); }},
        {"france_fixed has 1 entries but periods has 2", [](ClearingInput& in) { in.france_fixed.pop_back(); }},
        {"period_idx[3] = 2 must be below the number of periods (2)", [](ClearingInput& in) { in.period_idx[3] = 2; }},
        {"period_idx[0] = -1 is negative", [](ClearingInput& in) { in.period_idx[0] = -1; }},
        {"block_idx[6] = 1 must be below the number of blocks (1)", [](ClearingInput& in) { in.block_idx[6] = 1; }},
        {"sco_idx[2] = 0 must be below the number of complex orders (0)", [](ClearingInput& in) { in.sco_idx[2] = 0; }},
        {"block_excl_group[0] = 0 must be below n_excl_groups (0)",
         [](ClearingInput& in) { in.block_excl_group[0] = 0; }},
        {"n_excl_groups must not be negative", [](ClearingInput& in) { in.n_excl_groups = -1; }},
        {"price[3] is not a finite number", [](ClearingInput& in) { in.price[3] = std::nan(""); }},
        {"power[0] is not a finite number", [](ClearingInput& in) { in.power[0] = kInf; }},
        {"mav[7] is not a finite number", [](ClearingInput& in) { in.mav[7] = -kInf; }},
        {"block_mar[0] is not a finite number", [](ClearingInput& in) { in.block_mar[0] = std::nan(""); }},
        {"france_fixed[1] is not a finite number", [](ClearingInput& in) { in.france_fixed[1] = kInf; }},
        {"export_cap[0] is not a finite number", [](ClearingInput& in) { in.export_cap[0] = std::nan(""); }},
        {"dt must be a finite number above 0", [](ClearingInput& in) { in.dt = 0.0; }},
        {"dt must be a finite number above 0", [](ClearingInput& in) { in.dt = -1.0; }},
        {"dt must be a finite number above 0", [](ClearingInput& in) { in.dt = std::nan(""); }},
        {"dt must be a finite number above 0", [](ClearingInput& in) { in.dt = kInf; }},
    };
    for (const Case& c : cases) {
        ClearingInput in = paradox_book();
        c.spoil(in);
        EXPECT_EQ(error_text([&] { validate_clearing_input(in); }), c.text);
        EXPECT_THROW(ClearingModel(in, false, -1, -1), std::invalid_argument);
    }
    EXPECT_NO_THROW(validate_clearing_input(paradox_book()));
    // Flow caps may be open: an infinite cap is no limit.
    ClearingInput open = paradox_book();
    // The import cap is a lower bound, so its open value is -kInf. NaN is still refused for a cap,
    // as the export_cap case shows.
    open.import_cap.assign(2, -kInf);
    open.export_cap.assign(2, kInf);
    EXPECT_NO_THROW(validate_clearing_input(open));
}
