/*
 * Carries the settings that the curtailment steps read, such as the thresholds, the bag mode and
 * the technology lists. One macro list declares the fields, while the constructor, getters and
 * setters are written out by hand and must be kept in step with it. Most setters store what they
 * get; only srap_top_n and line_contingency_factor are range checked. The fields are public, so
 * code that writes them directly goes round those checks.
 */
#pragma once
// Settings of one curtailment study. Powers in MW.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/simulations/options_template.h"

namespace mivo {

// The fields in declaration order: X(type, name). Getters return numbers,
// flags and the optional factor by value and texts and lists by constant
// reference; setters copy.
#define MIVO_CURTAILMENT_OPTION_FIELDS(X)                 \
    X(double, ptdf_threshold)                             \
    X(uint64_t, max_iter)                                 \
    X(bool, bag_buses)                                    \
    X(double, bag_pct)                                    \
    X(std::vector<std::string>, non_curtailed_techs)      \
    X(std::vector<std::string>, renewable_techs)          \
    X(std::vector<std::string>, solar_thermal_techs)      \
    X(std::vector<std::string>, last_resort_techs)        \
    X(std::vector<std::string>, assisting_techs)          \
    X(std::string, country_name)                          \
    X(double, assisting_generator_min_pmax)               \
    X(bool, limit_subir)                                  \
    X(bool, base_first)                                   \
    X(std::string, rank_by)                               \
    X(bool, balance_dispatch)                             \
    X(std::string, within_band)                           \
    X(bool, revert_blocked)                               \
    X(bool, use_srap)                                     \
    X(double, security_margin)                            \
    X(int32_t, verbose)                                   \
    X(double, linear_factor_ptdf_threshold)               \
    X(double, linear_factor_lodf_threshold)               \
    X(int32_t, srap_top_n)                                \
    X(std::optional<double>, line_contingency_factor)

// A new setting needs an entry in the field list, a constructor parameter with its initialiser, a
// getter and a setter. A field left out of the initialisers would compile, but a number or flag
// would then start with an indeterminate value.
class CurtailmentOptions : public OptionsTemplate {
public:
    // No defaults of its own. std::invalid_argument when srap_top_n < 1
    // (checked first) or when the factor is present and not a finite
    // positive number.
    CurtailmentOptions(double ptdf_threshold, uint64_t max_iter, bool bag_buses, double bag_pct,
                       std::vector<std::string> non_curtailed_techs, std::vector<std::string> renewable_techs,
                       std::vector<std::string> solar_thermal_techs, std::vector<std::string> last_resort_techs,
                       std::vector<std::string> assisting_techs, std::string country_name,
                       double assisting_generator_min_pmax, bool limit_subir, bool base_first, std::string rank_by,
                       bool balance_dispatch, std::string within_band, bool revert_blocked, bool use_srap,
                       double security_margin, int32_t verbose, double linear_factor_ptdf_threshold,
                       double linear_factor_lodf_threshold, int32_t srap_top_n,
                       std::optional<double> line_contingency_factor);
    // Declaring the copy operations stops the compiler from adding move operations, so std::move
    // on an options object still copies its strings and lists.
    CurtailmentOptions(const CurtailmentOptions&) = default;
    CurtailmentOptions& operator=(const CurtailmentOptions&) = default;
    ~CurtailmentOptions() override = default;

// Turns a list entry into a member: X(double, bag_pct) becomes "double bag_pct;". The order of the
// list is therefore the order of construction. A type with a comma outside parentheses, such as
// std::map<int, int>, would be split into two macro arguments and cannot be listed directly.
#define MIVO_CURTAILMENT_OPTION_MEMBER_(type, name) type name;
    MIVO_CURTAILMENT_OPTION_FIELDS(MIVO_CURTAILMENT_OPTION_MEMBER_)
#undef MIVO_CURTAILMENT_OPTION_MEMBER_

    double get_ptdf_threshold() const { return ptdf_threshold; }
    uint64_t get_max_iter() const { return max_iter; }
    bool get_bag_buses() const { return bag_buses; }
    double get_bag_pct() const { return bag_pct; }
    // The list and text getters refer to the live field: the reference lasts as long as this
    // object and shows the effect of a later setter call.
    const std::vector<std::string>& get_non_curtailed_techs() const { return non_curtailed_techs; }
    const std::vector<std::string>& get_renewable_techs() const { return renewable_techs; }
    const std::vector<std::string>& get_solar_thermal_techs() const { return solar_thermal_techs; }
    const std::vector<std::string>& get_last_resort_techs() const { return last_resort_techs; }
    const std::vector<std::string>& get_assisting_techs() const { return assisting_techs; }
    const std::string& get_country_name() const { return country_name; }
    double get_assisting_generator_min_pmax() const { return assisting_generator_min_pmax; }
    bool get_limit_subir() const { return limit_subir; }
    bool get_base_first() const { return base_first; }
    const std::string& get_rank_by() const { return rank_by; }
    bool get_balance_dispatch() const { return balance_dispatch; }
    const std::string& get_within_band() const { return within_band; }
    bool get_revert_blocked() const { return revert_blocked; }
    bool get_use_srap() const { return use_srap; }
    double get_security_margin() const { return security_margin; }
    int32_t get_verbose() const { return verbose; }
    double get_linear_factor_ptdf_threshold() const { return linear_factor_ptdf_threshold; }
    double get_linear_factor_lodf_threshold() const { return linear_factor_lodf_threshold; }
    // At least 1 as long as the field is written through the constructor or its setter.
    int32_t get_srap_top_n() const { return srap_top_n; }
    // May be empty, so test it before reading the value.
    std::optional<double> get_line_contingency_factor() const { return line_contingency_factor; }

    // Smallest sensitivity at which the redispatch uses a bus. With 0.05, a bus at 0.04 is skipped
    // and one at exactly 0.05 is used; with 0, even a bus without influence meets the test.
    void set_ptdf_threshold(double v) { ptdf_threshold = v; }
    void set_max_iter(uint64_t v) { max_iter = v; }
    // Chooses the path in curtailment_reduce_overloads: true works through bags of buses with
    // similar sensitivity, false goes bus by bus.
    void set_bag_buses(bool v) { bag_buses = v; }
    // A fraction, not a percentage: 0.1 lets a bag reach down to 90 % of its first bus's
    // sensitivity. With 0 only equal magnitudes share a bag; with 1 or more, all buses above the
    // threshold fall into a single one.
    void set_bag_pct(double v) { bag_pct = v; }
    // Entries are compared exactly, case included, with the labels from
    // generator_technology_labels, so "Other" and the aggregator labels can be listed as well.
    void set_non_curtailed_techs(const std::vector<std::string>& v) { non_curtailed_techs = v; }
    void set_renewable_techs(const std::vector<std::string>& v) { renewable_techs = v; }
    void set_solar_thermal_techs(const std::vector<std::string>& v) { solar_thermal_techs = v; }
    void set_last_resort_techs(const std::vector<std::string>& v) { last_resort_techs = v; }
    void set_assisting_techs(const std::vector<std::string>& v) { assisting_techs = v; }
    void set_country_name(const std::string& v) { country_name = v; }
    void set_assisting_generator_min_pmax(double v) { assisting_generator_min_pmax = v; }
    void set_limit_subir(bool v) { limit_subir = v; }
    void set_base_first(bool v) { base_first = v; }
    // Accepts any text; nothing is compared at this point.
    void set_rank_by(const std::string& v) { rank_by = v; }
    void set_balance_dispatch(bool v) { balance_dispatch = v; }
    // Not checked here. A wrong word surfaces as std::invalid_argument from parse_band when a
    // redispatch runs with bag_buses set, and goes unnoticed by the bus-by-bus path.
    void set_within_band(const std::string& v) { within_band = v; }
    void set_revert_blocked(bool v) { revert_blocked = v; }
    void set_use_srap(bool v) { use_srap = v; }
    void set_security_margin(double v) { security_margin = v; }
    // Above 0, the redispatch reports its start and outcome, the balance check reports a refusal
    // for excessive imbalance, and print_totals lists the displacements when given this value.
    void set_verbose(int32_t v) { verbose = v; }
    // Independent of ptdf_threshold, which is the one the redispatch uses to select buses;
    // changing either leaves the other alone.
    void set_linear_factor_ptdf_threshold(double v) { linear_factor_ptdf_threshold = v; }
    void set_linear_factor_lodf_threshold(double v) { linear_factor_lodf_threshold = v; }
    // Checked: std::invalid_argument below 1, the value kept.
    void set_srap_top_n(int32_t v);
    // Checked: std::invalid_argument for NaN, an infinity, 0 or a negative
    // number, the value kept; empty is always accepted.
    void set_line_contingency_factor(std::optional<double> v);
};

}  // namespace mivo
