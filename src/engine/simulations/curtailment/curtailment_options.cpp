/*
 * Builds the option set and guards the two settings that have a restricted range. The constructor
 * and the two setters defined here go through the same two check functions, so a value refused at
 * construction is also refused later with the same text. Both checks throw std::invalid_argument
 * and change nothing themselves.
 */
#include "engine/simulations/curtailment/curtailment_options.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "engine/simulations/curtailment/curtailment_messages.h"

namespace mivo {

namespace msg = curtailment_messages;

namespace {

// The value is an integer, so 1 is the smallest one that passes.
void check_srap_top_n(int32_t v) {
    if (v <= 0) throw std::invalid_argument(msg::kSrapTopN);
}

// An empty optional passes, as the factor may be absent. For a present value both tests must hold:
// 0.5 passes, 0.0 is finite but fails the second test, and NaN already fails the first.
void check_line_contingency_factor(const std::optional<double>& v) {
    if (!v) return;
    // |v| <= max is false for NaN and both infinities.
    if (!(std::fabs(*v) <= std::numeric_limits<double>::max()) || !(*v > 0.0))
        throw std::invalid_argument(msg::kLineContingencyFactor);
}

}  // namespace

// Texts and lists are taken by value and moved into the fields, so a caller passing temporaries
// pays for no extra copy. The initialisers follow the declaration order, which is the order in
// which C++ runs them. rank_by and within_band are stored here without a look at their content.
CurtailmentOptions::CurtailmentOptions(double ptdf_threshold_, uint64_t max_iter_, bool bag_buses_, double bag_pct_,
                                       std::vector<std::string> non_curtailed_techs_,
                                       std::vector<std::string> renewable_techs_,
                                       std::vector<std::string> solar_thermal_techs_,
                                       std::vector<std::string> last_resort_techs_,
                                       std::vector<std::string> assisting_techs_, std::string country_name_,
                                       double assisting_generator_min_pmax_, bool limit_subir_, bool base_first_,
                                       std::string rank_by_, bool balance_dispatch_, std::string within_band_,
                                       bool revert_blocked_, bool use_srap_, double security_margin_,
                                       int32_t verbose_, double linear_factor_ptdf_threshold_,
                                       double linear_factor_lodf_threshold_, int32_t srap_top_n_,
                                       std::optional<double> line_contingency_factor_)
    : OptionsTemplate("CurtailmentOptions"),
      ptdf_threshold(ptdf_threshold_),
      max_iter(max_iter_),
      bag_buses(bag_buses_),
      bag_pct(bag_pct_),
      non_curtailed_techs(std::move(non_curtailed_techs_)),
      renewable_techs(std::move(renewable_techs_)),
      solar_thermal_techs(std::move(solar_thermal_techs_)),
      last_resort_techs(std::move(last_resort_techs_)),
      assisting_techs(std::move(assisting_techs_)),
      country_name(std::move(country_name_)),
      assisting_generator_min_pmax(assisting_generator_min_pmax_),
      limit_subir(limit_subir_),
      base_first(base_first_),
      rank_by(std::move(rank_by_)),
      balance_dispatch(balance_dispatch_),
      within_band(std::move(within_band_)),
      revert_blocked(revert_blocked_),
      use_srap(use_srap_),
      security_margin(security_margin_),
      verbose(verbose_),
      linear_factor_ptdf_threshold(linear_factor_ptdf_threshold_),
      linear_factor_lodf_threshold(linear_factor_lodf_threshold_),
      srap_top_n(srap_top_n_),
      line_contingency_factor(line_contingency_factor_) {
    // With both values bad, for example 0 and NaN, the caller sees the srap_top_n text. A throw
    // here means the object never comes into being.
    check_srap_top_n(srap_top_n);
    check_line_contingency_factor(line_contingency_factor);
}

// The check must precede the assignment, or a refused value would stay in the field.
void CurtailmentOptions::set_srap_top_n(int32_t v) {
    check_srap_top_n(v);
    srap_top_n = v;
}

// Passing std::nullopt removes a factor set earlier.
void CurtailmentOptions::set_line_contingency_factor(std::optional<double> v) {
    check_line_contingency_factor(v);
    line_contingency_factor = v;
}

}  // namespace mivo
