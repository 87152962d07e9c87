/*
 * Turns an order book into a mixed-integer program that maximises the value of accepted demand
 * less supply, and solves it for chosen sets of allowed blocks and complex orders.
 * build_clearing_program lays out columns and rows; the ClearingModel constructor passes them to
 * HiGHS once and keeps the layout to find them again. solve_candidate then changes only bounds and
 * integrality: a first run picks the integer decisions, a second run with these fixed gives prices
 * as duals of the balance rows. Solver state carries over between calls, so each call first undoes
 * the fixing of the last, and one model must not solve two candidates at once.
 */
#include "engine/simulations/clearing/clearing_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "Highs.h"
#include "engine/optimization/highs_interface.h"
#include "engine/simulations/clearing/clearing_messages.h"
#include "utils/cancellation.h"
#include "utils/parallel.h"

namespace mivo::clearing {

namespace {

namespace msg = clearing_messages;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMinOnRatio = 1e-6;  // an accepted block or complex order accepts at least this much

// Demand counts positive and supply negative, in the objective and in the balance rows alike. A
// buy of 10 at 50 matched with a sell of 10 at 30 is worth 500 - 300 = 200.
double sign_of(const ClearingInput& in, size_t j) { return in.is_sell[j] ? -1.0 : 1.0; }

// A steady clock is not moved by changes of the system time. Its start is arbitrary, so only
// differences of two readings mean something.
double now_s() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count()) /
           1e9;
}

// Appends rows to the program. A column named twice in one row (orders of a
// complex order that share their block's column) gets one summed term, which
// is the same row; HiGHS refuses repeated indices.
class RowWriter {
public:
    // Both helper arrays are sized from col_cost, so the columns must be complete before the
    // writer is made. The start value -1 matches no row number.
    explicit RowWriter(ClearingProgram& p) : p_(p), seen_in_row_(p.col_cost.size(), -1), position_(p.col_cost.size()) {}

    void term(int32_t col, double value) {
        const auto row = static_cast<int32_t>(p_.row_lower.size());
        // The mark is the number of the row being built, not a flag, so nothing has to be cleared
        // when a row ends. Two orders on column 4, each with 1.0, leave one entry of 2.0.
        if (seen_in_row_[col] == row) {
            p_.row_value[position_[col]] += value;
            return;
        }
        seen_in_row_[col] = row;
        position_[col] = p_.row_index.size();
        p_.row_index.push_back(col);
        p_.row_value.push_back(value);
    }

    // Closes the row of the terms given since the last call.
    int32_t end_row(double lower, double upper) {
        const auto row = static_cast<int32_t>(p_.row_lower.size());
        p_.row_lower.push_back(lower);
        p_.row_upper.push_back(upper);
        // The position after this row's last term is also where the next row starts.
        p_.row_start.push_back(static_cast<int32_t>(p_.row_index.size()));
        return row;
    }

private:
    ClearingProgram& p_;
    std::vector<int32_t> seen_in_row_;
    std::vector<size_t> position_;
};

}  // namespace

// Uses the indices of the book without checking them, so the input must have passed
// validate_clearing_input.
ClearingProgram build_clearing_program(const ClearingInput& in) {
    const int32_t n_orders = in.n_orders();
    const int32_t n_blocks = in.n_blocks();
    const int32_t n_sco = in.n_sco();
    const int32_t n_periods = in.n_periods();

    ClearingProgram p;
    ClearingLayout& l = p.layout;
    // The value -1 stands for "no column" or "no row". Later steps fill the column entries, while
    // a balance_row entry keeps -1 if its zone has no orders in that period.
    l.order_col.assign(n_orders, -1);
    l.block_ratio_col.assign(n_blocks, -1);
    l.block_on_col.assign(n_blocks, -1);
    l.sco_on_col.assign(n_sco, -1);
    l.flow_col.assign(n_periods, -1);
    l.balance_row.assign(2 * static_cast<size_t>(n_periods), -1);
    l.sco_orders.assign(n_sco, {});

    // Columns: own columns of the orders outside blocks, x_b, y_b, z_c, f_p.
    int32_t col = 0;
    // An order inside a block gets no column of its own and later shares the block's ratio. With
    // three orders, the second in the only block, one complex order and two periods, the orders
    // outside take columns 0 and 1, x is 2, y is 3, z is 4 and the flows are 5 and 6.
    for (int32_t j = 0; j < n_orders; ++j) {
        if (in.block_idx[j] < 0) l.order_col[j] = col++;
        if (in.sco_idx[j] >= 0) l.sco_orders[in.sco_idx[j]].push_back(j);
    }
    for (int32_t b = 0; b < n_blocks; ++b) l.block_ratio_col[b] = col++;
    for (int32_t j = 0; j < n_orders; ++j)
        if (in.block_idx[j] >= 0) l.order_col[j] = l.block_ratio_col[in.block_idx[j]];
    // The on/off columns of blocks and complex orders lie side by side, because solve_candidate
    // switches their type and fixes their bounds as one range. A new continuous column must not be
    // put between them.
    l.first_int_col = col;
    for (int32_t b = 0; b < n_blocks; ++b) l.block_on_col[b] = col++;
    for (int32_t c = 0; c < n_sco; ++c) l.sco_on_col[c] = col++;
    l.n_int_cols = col - l.first_int_col;
    for (int32_t t = 0; t < n_periods; ++t) l.flow_col[t] = col++;
    l.n_cols = col;

    p.col_lower.assign(col, 0.0);
    p.col_upper.assign(col, 1.0);
    p.col_cost.assign(col, 0.0);
    p.col_integer.assign(col, 0);
    // The caps become the bounds of a signed flow just as given, so room for import is a negative
    // import_cap. Positive flow runs from zone 0 to zone 1, as the signs in the balance rows show.
    for (int32_t t = 0; t < n_periods; ++t) {
        p.col_lower[l.flow_col[t]] = in.import_cap[t];
        p.col_upper[l.flow_col[t]] = in.export_cap[t];
    }
    for (int32_t k = 0; k < l.n_int_cols; ++k) p.col_integer[l.first_int_col + k] = 1;

    // Added up rather than assigned, since the orders of one block share a column and its cost is
    // their sum.
    for (int32_t j = 0; j < n_orders; ++j) p.col_cost[l.order_col[j]] += sign_of(in, j) * in.price[j] * in.power[j];
    // The order terms are price times power, without the period length, so the fixed term is
    // divided by dt to match. An sco_mic of 100 with dt 0.25 weighs 400 here.
    for (int32_t c = 0; c < n_sco; ++c) p.col_cost[l.sco_on_col[c]] -= in.sco_mic[c] / in.dt;

    RowWriter rows(p);

    // A: balance rows per period and zone that has orders.
    std::vector<std::map<int32_t, double>> balance(2 * static_cast<size_t>(n_periods));
    std::vector<uint8_t> has_orders(balance.size(), 0);
    for (int32_t j = 0; j < n_orders; ++j) {
        if (in.zone[j] != 0 && in.zone[j] != 1) continue;
        // The two zones of a period are neighbours: period 3, zone 1 is slot 7. balance_row uses
        // the same numbering, and solve_candidate reads the prices by it.
        const size_t slot = 2 * static_cast<size_t>(in.period_idx[j]) + static_cast<size_t>(in.zone[j]);
        balance[slot][l.order_col[j]] += sign_of(in, j) * in.power[j];
        has_orders[slot] = 1;
    }
    for (int32_t t = 0; t < n_periods; ++t) {
        for (int zone = 0; zone < 2; ++zone) {
            const size_t slot = 2 * static_cast<size_t>(t) + zone;
            // A slot without orders gets no row, so it puts no limit on the flow and its price
            // stays NaN.
            if (!has_orders[slot]) continue;
            for (const auto& [c, v] : balance[slot]) rows.term(c, v);
            // In zone 0 demand less supply plus flow equals -france_fixed, so local supply covers
            // local demand, the flow and the fixed export. In zone 1 the flow counts as extra
            // supply, hence the minus.
            rows.term(l.flow_col[t], zone == 0 ? 1.0 : -1.0);
            const double bound = zone == 0 ? -in.france_fixed[t] : 0.0;
            l.balance_row[slot] = rows.end_row(bound, bound);
        }
    }

    // B: a block is off with ratio 0, or on with a ratio in [max(mar, 1e-6), 1].
    for (int32_t b = 0; b < n_blocks; ++b) {
        const int32_t x = l.block_ratio_col[b];
        const int32_t y = l.block_on_col[b];
        // With y at 0 this row holds x at 0, as x cannot be negative.
        rows.term(y, 1.0);
        rows.term(x, -1.0);
        rows.end_row(0.0, kInf);
        // With block_mar 0.4 and y at 1 the ratio lies between 0.4 and 1; with y at 0 the row asks
        // for nothing.
        rows.term(x, 1.0);
        rows.term(y, -in.block_mar[b]);
        rows.end_row(0.0, kInf);
        // Needed when block_mar is 0 or less: without this row the block could count as on with a
        // ratio of 0.
        rows.term(x, 1.0);
        rows.term(y, -kMinOnRatio);
        rows.end_row(0.0, kInf);
    }

    // C: at most one whole block of each exclusive group.
    std::vector<std::vector<int32_t>> members(in.n_excl_groups);
    for (int32_t b = 0; b < n_blocks; ++b)
        if (in.block_excl_group[b] >= 0) members[in.block_excl_group[b]].push_back(b);
    for (const auto& group : members) {
        if (group.empty()) continue;
        // The ratios are added, not the on/off columns, so blocks accepted in part can share a
        // group: 0.6 and 0.4 fit together, 0.6 and 0.5 do not.
        for (int32_t b : group) rows.term(l.block_ratio_col[b], 1.0);
        rows.end_row(-kInf, 1.0);
    }

    // D: complex orders.
    for (int32_t c = 0; c < n_sco; ++c) {
        const int32_t z = l.sco_on_col[c];
        const auto& orders = l.sco_orders[c];
        // No member may be accepted beyond z, so a rejected complex order holds its members at 0.
        // For a member in a block this limits the ratio of the whole block.
        for (int32_t e : orders) {  // D1
            rows.term(z, 1.0);
            rows.term(l.order_col[e], -1.0);
            rows.end_row(0.0, kInf);
        }
        // An accepted complex order must accept something from at least one member, so z cannot be
        // 1 with nothing behind it.
        for (int32_t e : orders) rows.term(l.order_col[e], 1.0);  // D2
        rows.term(z, -kMinOnRatio);
        rows.end_row(0.0, kInf);

        std::map<int32_t, std::pair<double, std::vector<std::pair<int32_t, double>>>> by_period;  // D3
        for (int32_t e : orders) {
            auto& [m, terms] = by_period[in.period_idx[e]];
            // The largest mav among the members in a period sets the minimum for their joint
            // volume. Members with powers 10 and 20 and mav 5 and 8 give 10 x1 + 20 x2 >= 8 z.
            m = std::max(m, in.mav[e]);
            terms.emplace_back(l.order_col[e], in.power[e]);
        }
        for (const auto& [period, entry] : by_period) {
            const auto& [m, terms] = entry;
            // The minimum starts at 0, so a period without a positive mav needs no row.
            if (!(m > 0.0)) continue;
            for (const auto& [cc, v] : terms) rows.term(cc, v);
            rows.term(z, -m);
            rows.end_row(0.0, kInf);
        }
    }
    return p;
}

// Complex orders take the first n_sco entries and blocks follow: with two complex orders, block 3
// is entry 5. An order that is in both counts for the complex order if that has an income
// condition, otherwise for its block, so its energy is not counted twice.
int32_t paradox_entry(const ClearingInput& in, int32_t order) {
    const int32_t c = in.sco_idx[order];
    if (c >= 0 && in.sco_mic[c] > 0) return c;
    if (in.block_idx[order] >= 0) return in.n_sco() + in.block_idx[order];
    return -1;
}

double market_price(const std::vector<double>& prices_es, const std::vector<double>& prices_pt,
                    const ClearingInput& in, int32_t order) {
    const int32_t t = in.period_idx[order];
    double p = 0.0;
    if (in.zone[order] == 0)
        p = prices_es[t];
    else if (in.zone[order] == 1)
        p = prices_pt[t];
    // A NaN price marks a slot without a balance row; as 0 it cannot spread into the income sums.
    return std::isnan(p) ? 0.0 : p;
}

// ---------------------------------------------------------------- the model

struct ClearingModel::Solver {
    Highs highs;
};

ClearingModel::ClearingModel(ClearingInput input, bool verbose, double mip_rel_gap, double time_limit_s)
    : input_(std::move(input)), solver_(std::make_unique<Solver>()) {
    // Must come before the build, which indexes with the book's values unchecked. It throws on a
    // bad book, so no model object comes to exist.
    validate_clearing_input(input_);
    ClearingProgram program = build_clearing_program(input_);
    layout_ = std::move(program.layout);

    Highs& highs = solver_->highs;
    highs.setOptionValue("output_flag", verbose);
    highs.setOptionValue("log_to_console", verbose);
    highs.setOptionValue("mip_detect_symmetry", false);
    // A negative gap or a time limit of 0 or less leaves the setting of HiGHS alone. The gap in
    // force is then read back, so that set_mip_rel_gap can return to it.
    if (mip_rel_gap >= 0) highs.setOptionValue("mip_rel_gap", mip_rel_gap);
    if (time_limit_s > 0) highs.setOptionValue("time_limit", time_limit_s);
    highs.getOptionValue("mip_rel_gap", configured_mip_rel_gap_);

    HighsLp lp;
    lp.num_col_ = layout_.n_cols;
    lp.num_row_ = program.n_rows();
    lp.col_cost_ = std::move(program.col_cost);
    lp.col_lower_ = std::move(program.col_lower);
    lp.col_upper_ = std::move(program.col_upper);
    lp.row_lower_ = std::move(program.row_lower);
    lp.row_upper_ = std::move(program.row_upper);
    lp.sense_ = ObjSense::kMaximize;
    lp.integrality_.resize(layout_.n_cols);
    for (int32_t j = 0; j < layout_.n_cols; ++j)
        lp.integrality_[j] = program.col_integer[j] ? HighsVarType::kInteger : HighsVarType::kContinuous;

    HighsSparseMatrix& a = lp.a_matrix_;
    a.format_ = MatrixFormat::kRowwise;
    a.num_col_ = lp.num_col_;
    a.num_row_ = lp.num_row_;
    a.start_.assign(program.row_start.begin(), program.row_start.end());
    a.index_.assign(program.row_index.begin(), program.row_index.end());
    a.value_ = std::move(program.row_value);

    // Anything but kOk is refused, a warning included.
    if (highs.passModel(std::move(lp)) != HighsStatus::kOk) throw std::runtime_error(msg::kModelRejected);
}

// Defined here because the unique_ptr needs the complete Solver type to destroy it.
ClearingModel::~ClearingModel() = default;

double ClearingModel::mip_rel_gap() const {
    double gap = 0.0;
    solver_->highs.getOptionValue("mip_rel_gap", gap);
    return gap;
}

// Shows the columns as the last solve left them: after its second stage the on/off columns are
// continuous, with equal bounds. An integrality list shorter than the columns leaves the rest at
// 0.
ColumnState ClearingModel::column_state() const {
    const HighsLp& lp = solver_->highs.getLp();
    ColumnState s;
    s.lower = lp.col_lower_;
    s.upper = lp.col_upper_;
    s.integer.assign(lp.num_col_, 0);
    for (size_t j = 0; j < lp.integrality_.size(); ++j)
        s.integer[j] = lp.integrality_[j] == HighsVarType::kInteger ? 1 : 0;
    return s;
}

void ClearingModel::set_mip_rel_gap(double gap) {
    // A negative gap brings back the value read at construction.
    solver_->highs.setOptionValue("mip_rel_gap", gap >= 0 ? gap : configured_mip_rel_gap_);
}

// The masks only permit: an allowed block or complex order may still end up rejected. The result
// is marked optimal only after both runs succeed; if just the second fails, welfare and
// last_solution_ already come from the first.
CandidateResult ClearingModel::solve_candidate(const std::vector<uint8_t>& sco_allowed,
                                               const std::vector<uint8_t>& block_allowed,
                                               const std::vector<double>* hint) {
    CandidateResult r;
    const ClearingInput& in = input_;
    const ClearingLayout& l = layout_;
    const int32_t n_sco = in.n_sco();
    const int32_t n_blocks = in.n_blocks();
    if (sco_allowed.size() != static_cast<size_t>(n_sco) || block_allowed.size() != static_cast<size_t>(n_blocks))
        throw std::invalid_argument(msg::kMaskSizes);

    Highs& highs = solver_->highs;
    const int32_t first = l.first_int_col;
    const int32_t n_int = l.n_int_cols;
    // The previous call left these columns continuous, so they are made integer again before the
    // first run.
    if (n_int > 0) {
        const std::vector<HighsVarType> integer(n_int, HighsVarType::kInteger);
        highs.changeColsIntegrality(first, first + n_int - 1, integer.data());
    }

    // The candidate's bounds, written in the listed order; where a column is
    // written twice (a block order inside a complex order) the later value
    // holds, and HiGHS gets each column once, in ascending order.
    std::vector<double> upper(l.n_cols, 0.0);
    std::vector<uint8_t> touched(l.n_cols, 0);
    auto set_upper = [&](int32_t c, double u) {
        upper[c] = u;
        touched[c] = 1;
    };
    for (int32_t b = 0; b < n_blocks; ++b) {
        const double u = block_allowed[b] ? 1.0 : 0.0;
        set_upper(l.block_ratio_col[b], u);
        set_upper(l.block_on_col[b], u);
    }
    for (int32_t c = 0; c < n_sco; ++c) {
        // A complex order without an income condition stays allowed whatever its mask says.
        const double u = (sco_allowed[c] || in.sco_mic[c] <= 0) ? 1.0 : 0.0;
        set_upper(l.sco_on_col[c], u);
        // This may lift the ratio bound of a forbidden block back to 1. The block still stays off,
        // because its on/off column keeps the upper bound 0 and row B holds the ratio below it.
        for (int32_t e : l.sco_orders[c]) set_upper(l.order_col[e], u);
    }
    std::vector<HighsInt> set;
    std::vector<double> set_lower, set_upper_values;
    for (int32_t c = 0; c < l.n_cols; ++c) {
        // Flows and orders outside both blocks and complex orders keep the bounds from
        // construction. The touched columns include the on/off ones, so the bounds fixed by the
        // previous call are replaced here.
        if (!touched[c]) continue;
        set.push_back(c);
        set_lower.push_back(0.0);
        set_upper_values.push_back(upper[c]);
    }
    if (!set.empty())
        highs.changeColsBounds(static_cast<HighsInt>(set.size()), set.data(), set_lower.data(),
                               set_upper_values.data());

    // A hint of another length is ignored without an error; it is only a starting point, so the
    // solve works without it.
    if (hint && hint->size() == static_cast<size_t>(l.n_cols)) {
        HighsSolution start;
        start.col_value = *hint;
        start.value_valid = true;
        highs.setSolution(start);
    }

    highs.setOptionValue("threads", highs_thread_count());

    // Lives to the end of the function and so spans both runs.
    const HighsStopGuard stop_guard(highs);
    auto run = [&highs](double& seconds) {
        const double t0 = now_s();
        const HighsStatus status = highs.run();
        check_stop();
        seconds = now_s() - t0;
        // A warning is accepted if the model is optimal. A run ended by the time limit counts as
        // failed, even if it found a feasible point.
        return status != HighsStatus::kError && highs.getModelStatus() == HighsModelStatus::kOptimal;
    };

    const bool mip_optimal = run(r.t_milp_s);
    r.status = highs.modelStatusToString(highs.getModelStatus());
    const HighsSolution& mip = highs.getSolution();
    if (!mip_optimal || !mip.value_valid || mip.col_value.size() != static_cast<size_t>(l.n_cols)) return r;
    r.welfare = highs.getInfo().objective_function_value;
    // Copied now, because mip refers to the solver's own solution, which the second run
    // overwrites.
    last_solution_ = mip.col_value;

    // Fix the integer decisions (rounded half away from zero) and solve the
    // remaining linear program for the prices.
    if (n_int > 0) {
        std::vector<double> fixed(n_int);
        // The solver returns integers within a tolerance, such as 0.9999999; rounding gives exact
        // bounds of 0 or 1.
        for (int32_t k = 0; k < n_int; ++k) fixed[k] = std::round(last_solution_[first + k]);
        const std::vector<HighsVarType> continuous(n_int, HighsVarType::kContinuous);
        // A program with integer columns has no dual values, so the type has to change as well as
        // the bounds.
        highs.changeColsIntegrality(first, first + n_int - 1, continuous.data());
        highs.changeColsBounds(first, first + n_int - 1, fixed.data(), fixed.data());
    }
    const bool lp_optimal = run(r.t_lp_s);
    if (!lp_optimal) {
        // The prefix tells a failure of the second run from one of the first, whose status is
        // reported bare.
        r.status = std::string(msg::kLpStatusPrefix) + highs.modelStatusToString(highs.getModelStatus());
        return r;
    }
    const HighsSolution& s = highs.getSolution();
    const auto n_rows = static_cast<size_t>(highs.getNumRow());
    if (!s.dual_valid || s.row_dual.size() != n_rows || !s.value_valid ||
        s.col_value.size() != static_cast<size_t>(l.n_cols)) {
        r.status = std::string(msg::kLpStatusPrefix) + msg::kNoDuals;
        return r;
    }

    r.optimal = true;
    const int32_t n_periods = in.n_periods();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    r.prices_es.assign(n_periods, nan);
    r.prices_pt.assign(n_periods, nan);
    r.flow.assign(n_periods, 0.0);
    for (int32_t t = 0; t < n_periods; ++t) {
        const int32_t row_es = l.balance_row[2 * static_cast<size_t>(t)];
        const int32_t row_pt = l.balance_row[2 * static_cast<size_t>(t) + 1];
        // Raising the bound of a balance row by one lets one more unit of demand be met without
        // supply, so its dual is the value of one unit there.
        if (row_es >= 0) r.prices_es[t] = s.row_dual[row_es];
        if (row_pt >= 0) r.prices_pt[t] = s.row_dual[row_pt];
        r.flow[t] = s.col_value[l.flow_col[t]];
    }
    const int32_t n_orders = in.n_orders();
    r.ratio.resize(n_orders);
    // Orders of one block read the same column and so get the same ratio.
    for (int32_t j = 0; j < n_orders; ++j) r.ratio[j] = s.col_value[l.order_col[j]];

    // Paradox measures of the accepted sell energy of each complex order with
    // an income condition and each block.
    const size_t n_entries = static_cast<size_t>(n_sco) + n_blocks;
    r.paradox_net.assign(n_entries, 0.0);
    r.paradox_ratio.assign(n_entries, 0.0);
    r.paradox_energy.assign(n_entries, 0.0);
    r.paradox_cleared.assign(n_entries, 0);
    std::vector<double> income(n_entries, 0.0), cost(n_entries, 0.0);
    for (int32_t j = 0; j < n_orders; ++j) {
        if (!in.is_sell[j]) continue;
        const int32_t entry = paradox_entry(in, j);
        if (entry < 0) continue;
        const double energy = r.ratio[j] * in.power[j] * in.dt;
        // Skipping tiny amounts leaves every cleared entry with positive energy, which the
        // division for paradox_ratio depends on.
        if (energy <= 1e-9) continue;
        const double price = market_price(r.prices_es, r.prices_pt, in, j);
        r.paradox_energy[entry] += energy;
        income[entry] += price * energy;
        cost[entry] += in.price[j] * energy;
        r.paradox_cleared[entry] = 1;
    }
    r.income_ok = true;
    for (size_t e = 0; e < n_entries; ++e) {
        if (!r.paradox_cleared[e]) continue;
        // With energy 5 sold at 60, asked at 50 and a fixed term of 80, net is 300 - 250 - 80 =
        // -30 and the ratio -30 / 5 = -6. Blocks have no fixed term.
        const double net = income[e] - cost[e] - (e < static_cast<size_t>(n_sco) ? in.sco_mic[e] : 0.0);
        r.paradox_net[e] = net;
        r.paradox_ratio[e] = net / r.paradox_energy[e];
        if (net < 0) ++r.n_losers;
        // A small loss is tolerated here but not in the count: a net of -0.5 adds a loser and
        // leaves income_ok true, while -30 does both.
        if (net < -1) r.income_ok = false;
    }
    return r;
}

}  // namespace mivo::clearing
