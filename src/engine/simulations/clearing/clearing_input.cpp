/*
 * Gathers the arrays of an order book into one ClearingInput and refuses it with
 * std::invalid_argument unless its lengths, numbers and indices fit together. make_clearing_input
 * fills the struct and hands it to validate_clearing_input, which stops at the first failure and
 * changes nothing. The checks run from lengths to numbers to the size bound to index ranges,
 * because the range limits are 32-bit counts that the size bound has to vouch for first.
 */
#include "engine/simulations/clearing/clearing_input.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/simulations/clearing/clearing_messages.h"

namespace mivo::clearing {

namespace {

namespace msg = clearing_messages;

// A template because the arrays differ in element type. Three zones for four prices give "zone has
// 3 entries but price has 4".
template <typename T>
void check_length(const std::vector<T>& v, const char* field, size_t expected, const char* counted_by) {
    if (v.size() != expected)
        throw std::invalid_argument(std::string(field) + " has " + std::to_string(v.size()) + " entries but " +
                                    counted_by + " has " + std::to_string(expected));
}

// Every entry of field must lie below limit; a negative entry is "none" when
// the reference is optional and an error otherwise.
void check_range(const std::vector<int32_t>& v, const char* field, bool optional, int32_t limit,
                 const char* limit_name) {
    for (size_t i = 0; i < v.size(); ++i) {
        // The sign picks the rule: a negative entry passes only if optional, any other must be
        // below limit. With limit 3 and optional set, -1 and 2 pass and 3 throws; with limit 0
        // just negative entries can pass.
        if (v[i] < 0 ? optional : v[i] < limit) continue;
        std::string text = std::string(field) + "[" + std::to_string(i) + "] = " + std::to_string(v[i]);
        if (v[i] < 0)
            text += " is negative";
        else
            text += " must be below " + std::string(limit_name) + " (" + std::to_string(limit) + ")";
        throw std::invalid_argument(text);
    }
}

// Every entry of field must be a finite number; with infinities_allowed an
// infinite entry passes too (a bound without limit), NaN never does.
void check_numbers(const std::vector<double>& v, const char* field, bool infinities_allowed = false) {
    for (size_t i = 0; i < v.size(); ++i) {
        if (std::isfinite(v[i]) || (infinities_allowed && std::isinf(v[i]))) continue;
        throw std::invalid_argument(std::string(field) + "[" + std::to_string(i) + "]" + msg::kNotFinite);
    }
}

}  // namespace

void validate_clearing_input(const ClearingInput& in) {
    // The price array sets the number of orders, block_mar that of blocks and periods that of
    // periods; sco_mic defines its own count, so it has no length to compare with.
    const size_t n_orders = in.price.size();
    check_length(in.period_idx, "period_idx", n_orders, "price");
    check_length(in.zone, "zone", n_orders, "price");
    check_length(in.is_sell, "is_sell", n_orders, "price");
    check_length(in.power, "power", n_orders, "price");
    check_length(in.mav, "mav", n_orders, "price");
    check_length(in.block_idx, "block_idx", n_orders, "price");
    check_length(in.sco_idx, "sco_idx", n_orders, "price");
    check_length(in.block_excl_group, "block_excl_group", in.block_mar.size(), "block_mar");
    check_length(in.import_cap, "import_cap", in.periods.size(), "periods");
    check_length(in.export_cap, "export_cap", in.periods.size(), "periods");
    check_length(in.france_fixed, "france_fixed", in.periods.size(), "periods");
    // The count sizes the group table in build_clearing_program, where a negative value would turn
    // into a huge size.
    if (in.n_excl_groups < 0) throw std::invalid_argument(msg::kNegativeExclGroups);
    // dt divides sco_mic in the objective, so zero must not pass. NaN and infinity fail the
    // isfinite part.
    if (!(std::isfinite(in.dt) && in.dt > 0.0)) throw std::invalid_argument(msg::kBadDt);
    check_numbers(in.price, "price");
    check_numbers(in.power, "power");
    check_numbers(in.mav, "mav");
    check_numbers(in.block_mar, "block_mar");
    check_numbers(in.sco_mic, "sco_mic");
    check_numbers(in.import_cap, "import_cap", true);
    check_numbers(in.export_cap, "export_cap", true);
    check_numbers(in.france_fixed, "france_fixed");

    // Columns, rows and matrix terms are counted in HiGHS's 32-bit indices:
    // a bound on the term count (the largest of the three) must fit.
    const uint64_t terms = 6 * uint64_t(n_orders) + 7 * uint64_t(in.block_mar.size()) +
                           3 * uint64_t(in.sco_mic.size()) + 3 * uint64_t(in.periods.size());
    // An order adds at most 6 terms: one in a balance row, two in D1, one in D2 and up to two in
    // D3. A block adds 6 in B and 1 in C. For 1000 orders, 100 blocks, 10 complex orders and 24
    // periods the bound is 6000 + 700 + 30 + 72 = 6802. Passing it also means that the int32_t
    // counts used as limits below do not overflow.
    if (terms > uint64_t(std::numeric_limits<int32_t>::max())) throw std::invalid_argument(msg::kBookTooLarge);

    check_range(in.period_idx, "period_idx", false, in.n_periods(), "the number of periods");
    check_range(in.block_idx, "block_idx", true, in.n_blocks(), "the number of blocks");
    check_range(in.sco_idx, "sco_idx", true, in.n_sco(), "the number of complex orders");
    check_range(in.block_excl_group, "block_excl_group", true, in.n_excl_groups, "n_excl_groups");
}

ClearingInput make_clearing_input(std::vector<int32_t> period_idx, std::vector<int32_t> zone,
                                  std::vector<uint8_t> is_sell, std::vector<double> price,
                                  std::vector<double> power, std::vector<double> mav,
                                  std::vector<int32_t> block_idx, std::vector<int32_t> sco_idx,
                                  std::vector<double> block_mar, std::vector<int32_t> block_excl_group,
                                  std::vector<double> sco_mic, std::vector<int32_t> periods,
                                  std::vector<double> import_cap, std::vector<double> export_cap,
                                  std::vector<double> france_fixed, double dt, int32_t n_excl_groups) {
    // The arrays are moved, not copied, and the book is checked while still local, so a refused
    // one does not reach the caller.
    ClearingInput in;
    in.period_idx = std::move(period_idx);
    in.zone = std::move(zone);
    in.is_sell = std::move(is_sell);
    in.price = std::move(price);
    in.power = std::move(power);
    in.mav = std::move(mav);
    in.block_idx = std::move(block_idx);
    in.sco_idx = std::move(sco_idx);
    in.block_mar = std::move(block_mar);
    in.block_excl_group = std::move(block_excl_group);
    in.sco_mic = std::move(sco_mic);
    in.periods = std::move(periods);
    in.import_cap = std::move(import_cap);
    in.export_cap = std::move(export_cap);
    in.france_fixed = std::move(france_fixed);
    in.dt = dt;
    in.n_excl_groups = n_excl_groups;
    validate_clearing_input(in);
    return in;
}

}  // namespace mivo::clearing
