#pragma once
// The order book of the market clearing and the settings of its search.
//
// Orders are simple, or members of a block (accepted together with one
// ratio), of a complex order (accepted or rejected as a whole, with an income
// condition), or of both; blocks may belong to exclusive groups. Two zones
// share one exchange flow per period; the first zone also has a fixed net
// export to a third area.

#include <cstdint>
#include <vector>

namespace mivo::clearing {

struct ClearingInput {
    // one entry per order; price's length is the number of orders
    std::vector<int32_t> period_idx;
    std::vector<int32_t> zone;      // 0 or 1; any other value is in no balance row
    std::vector<uint8_t> is_sell;   // non-zero: supply order
    std::vector<double> price;
    std::vector<double> power;
    std::vector<double> mav;        // minimum volume inside its complex order
    std::vector<int32_t> block_idx; // negative: none
    std::vector<int32_t> sco_idx;   // negative: none
    // one entry per block; block_mar's length is the number of blocks
    std::vector<double> block_mar;
    std::vector<int32_t> block_excl_group;  // negative: none
    // one entry per complex order
    std::vector<double> sco_mic;  // fixed term of the income condition; <= 0: no condition
    // one entry per period; only the length of periods is used
    std::vector<int32_t> periods;
    std::vector<double> import_cap;
    std::vector<double> export_cap;
    std::vector<double> france_fixed;
    double dt = 1.0;
    int32_t n_excl_groups = 0;

    int32_t n_orders() const { return static_cast<int32_t>(price.size()); }
    int32_t n_blocks() const { return static_cast<int32_t>(block_mar.size()); }
    int32_t n_sco() const { return static_cast<int32_t>(sco_mic.size()); }
    int32_t n_periods() const { return static_cast<int32_t>(periods.size()); }
};

struct HeuristicOptions {
    int32_t max_iter = 100;
    int32_t batch = 4;
    int32_t patience = 3;
    int32_t depth = 6;
    int32_t max_combo = 3;
    int32_t n_threads = 1;
    bool use_hints = true;
    double mip_rel_gap = -1.0;
    double search_mip_rel_gap = -1.0;
    double time_limit_s = -1.0;
    bool verbose = false;
};

// Checks every length and index range of the book before it is used as an
// index, that its numbers are finite (the flow caps may be infinite, not NaN)
// and that dt is above 0: std::invalid_argument naming the field and the
// offending position or length.
void validate_clearing_input(const ClearingInput& input);

// The book from its arrays (moved in), checked by validate_clearing_input.
ClearingInput make_clearing_input(std::vector<int32_t> period_idx, std::vector<int32_t> zone,
                                  std::vector<uint8_t> is_sell, std::vector<double> price,
                                  std::vector<double> power, std::vector<double> mav,
                                  std::vector<int32_t> block_idx, std::vector<int32_t> sco_idx,
                                  std::vector<double> block_mar, std::vector<int32_t> block_excl_group,
                                  std::vector<double> sco_mic, std::vector<int32_t> periods,
                                  std::vector<double> import_cap, std::vector<double> export_cap,
                                  std::vector<double> france_fixed, double dt, int32_t n_excl_groups);

}  // namespace mivo::clearing
