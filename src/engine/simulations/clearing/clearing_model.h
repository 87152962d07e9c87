#pragma once
// The welfare-maximising mixed-integer program of an order book, built once
// on its own HiGHS instance and cleared per candidate by changing only column
// bounds and integrality. HiGHS's types stay inside clearing_model.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/simulations/clearing/clearing_input.h"

namespace mivo::clearing {

// Where each part of the book sits in the program. -1 marks a missing
// column or row.
struct ClearingLayout {
    int32_t n_cols = 0;
    std::vector<int32_t> order_col;        // per order: its own column or its block's x
    std::vector<int32_t> block_ratio_col;  // per block: x_b
    std::vector<int32_t> block_on_col;     // per block: y_b (integer)
    std::vector<int32_t> sco_on_col;       // per complex order: z_c (integer)
    std::vector<int32_t> flow_col;         // per period: f_p
    int32_t first_int_col = 0;             // the integer columns are contiguous
    int32_t n_int_cols = 0;
    std::vector<int32_t> balance_row;      // 2p: zone 0 of period p, 2p + 1: zone 1
    std::vector<std::vector<int32_t>> sco_orders;  // per complex order: its orders, ascending
};

// The program as built: columns, and rows as a row-wise matrix.
struct ClearingProgram {
    ClearingLayout layout;
    std::vector<double> col_cost, col_lower, col_upper;
    std::vector<uint8_t> col_integer;
    std::vector<double> row_lower, row_upper;
    std::vector<int32_t> row_start{0};  // row r's terms are [row_start[r], row_start[r + 1])
    std::vector<int32_t> row_index;
    std::vector<double> row_value;

    int32_t n_rows() const { return static_cast<int32_t>(row_lower.size()); }
};

// Builds the program of a checked book (objective maximised).
ClearingProgram build_clearing_program(const ClearingInput& input);

// One clearing. Paradox entries: complex orders first, then blocks.
struct CandidateResult {
    bool optimal = false;
    std::string status;
    double welfare = 0.0;
    std::vector<double> prices_es;  // per period; NaN where the zone has no row
    std::vector<double> prices_pt;
    std::vector<double> flow;
    std::vector<double> ratio;  // per order
    std::vector<double> paradox_net;
    std::vector<double> paradox_ratio;
    std::vector<double> paradox_energy;
    std::vector<uint8_t> paradox_cleared;
    bool income_ok = false;
    int32_t n_losers = 0;
    double t_milp_s = 0.0;
    double t_lp_s = 0.0;
};

// The paradox entry an order's sell energy counts for: its complex order
// when that has an income condition, else its block; -1 for none.
int32_t paradox_entry(const ClearingInput& input, int32_t order);

// The price an order meets: its zone's price in its period, NaN read as 0, and
// 0 outside the two zones.
double market_price(const std::vector<double>& prices_es, const std::vector<double>& prices_pt,
                    const ClearingInput& input, int32_t order);

// The columns as HiGHS holds them at the moment.
struct ColumnState {
    std::vector<double> lower, upper;
    std::vector<uint8_t> integer;
};

class ClearingModel {
public:
    // Checks and builds; std::runtime_error "HiGHS rejected the clearing
    // model" when HiGHS does not accept it cleanly.
    ClearingModel(ClearingInput input, bool verbose, double mip_rel_gap, double time_limit_s);
    ~ClearingModel();
    ClearingModel(const ClearingModel&) = delete;
    ClearingModel& operator=(const ClearingModel&) = delete;

    int32_t n_cols() const { return layout_.n_cols; }
    const ClearingInput& input() const { return input_; }
    const ClearingLayout& layout() const { return layout_; }
    // Column values of the last mixed-integer solve that ended optimal.
    const std::vector<double>& last_solution() const { return last_solution_; }
    // HiGHS's mip_rel_gap right after the build.
    double configured_mip_rel_gap() const { return configured_mip_rel_gap_; }
    // HiGHS's mip_rel_gap now.
    double mip_rel_gap() const;
    ColumnState column_state() const;

    // gap >= 0 sets it; a negative gap or NaN restores the built one.
    void set_mip_rel_gap(double gap);

    // Clears one candidate: masks of n_sco and n_blocks bytes (non-zero:
    // allowed); hint: column values to start from, used when it has n_cols
    // entries. std::invalid_argument for masks of other lengths.
    CandidateResult solve_candidate(const std::vector<uint8_t>& sco_allowed, const std::vector<uint8_t>& block_allowed,
                                    const std::vector<double>* hint = nullptr);

private:
    struct Solver;
    ClearingInput input_;
    ClearingLayout layout_;
    std::unique_ptr<Solver> solver_;
    std::vector<double> last_solution_;
    double configured_mip_rel_gap_ = -1.0;
};

}  // namespace mivo::clearing
