#pragma once
// Settings of a contingency study: the method, the power-flow and
// linear-factor settings, the SRAP remedial action, the report and the
// groups to analyse.

#include <deque>
#include <memory>
#include <optional>

#include "engine/devices/contingency.h"
#include "engine/simulations/contingencies/linear_analysis_options.h"
#include "engine/simulations/options_template.h"
#include "engine/simulations/power_flow/power_flow_options.h"
#include "utils/enumerations.h"

namespace mivo {

// The power-flow settings of a contingency study by default: the linear DC
// power flow.
inline PowerFlowOptions default_contingency_pf_options() { return PowerFlowOptions(SolverType::DC); }

class ContingencyAnalysisOptions : public OptionsTemplate {
public:
    ContingencyAnalysisOptions(
        const PowerFlowOptions& pf_options = default_contingency_pf_options(),
        const LinearAnalysisOptions& lin_options = LinearAnalysisOptions(), bool use_srap = false,
        double srap_max_power = 1400.0, int32_t srap_top_n = 5, double srap_dead_band = 10.0,
        bool srap_rever_to_nominal_rating = false, bool detailed_massive_report = false,
        double contingency_dead_band = 0.0, ContingencyMethod contingency_method = ContingencyMethod::PowerFlow,
        const std::optional<std::deque<std::shared_ptr<ContingencyGroup>>>& contingency_groups_used = std::nullopt)
        : OptionsTemplate("ContingencyAnalysisOptions"),
          contingency_method(contingency_method),
          pf_options(pf_options),
          lin_options(lin_options),
          use_srap(use_srap),
          srap_max_power(srap_max_power),
          srap_top_n(srap_top_n),
          srap_dead_band(srap_dead_band),
          srap_rever_to_nominal_rating(srap_rever_to_nominal_rating),
          detailed_massive_report(detailed_massive_report),
          contingency_dead_band(contingency_dead_band),
          contingency_groups_used(contingency_groups_used) {}
    ContingencyAnalysisOptions(const ContingencyAnalysisOptions&) = default;
    ContingencyAnalysisOptions& operator=(const ContingencyAnalysisOptions&) = default;
    ~ContingencyAnalysisOptions() override = default;

    ContingencyMethod contingency_method;
    PowerFlowOptions pf_options;
    LinearAnalysisOptions lin_options;
    bool use_srap;
    double srap_max_power;          // MW
    int32_t srap_top_n;
    double srap_dead_band;          // percent
    bool srap_rever_to_nominal_rating;
    bool detailed_massive_report;   // fill the report
    double contingency_dead_band;
    // The groups to analyse instead of the grid's.
    std::optional<std::deque<std::shared_ptr<ContingencyGroup>>> contingency_groups_used;
};

}  // namespace mivo
