#include "engine/simulations/curtailment/curtailment_linear_computer.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/curtailment/curtailment_messages.h"
#include "engine/simulations/curtailment/generator_tables.h"
#include "engine/simulations/curtailment/single_snapshot_curtailment.h"
#include "utils/cancellation.h"
#include "utils/parallel.h"
#include "utils/progress_bar.h"

namespace mivo {

namespace msg = curtailment_messages;

CurtailmentLinearComputer::CurtailmentLinearComputer(
    const MultiCircuit& grid, double ptdf_threshold, uint64_t max_iter, bool distributed_slack, bool bag_buses,
    double bag_pct, std::vector<std::string> non_curtailed_techs, std::vector<std::string> renewable_techs,
    std::vector<std::string> solar_thermal_techs, std::vector<std::string> last_resort_techs,
    std::vector<std::string> assisting_techs, int32_t verbose, bool limit_subir, bool base_first, std::string rank_by,
    bool balance_dispatch, std::string within_band, bool revert_blocked, bool use_srap, double security_margin,
    const std::optional<Logger>& logger, int32_t srap_top_n, std::optional<double> line_contingency_factor)
    : grid_(grid),
      options_(make_entry_curtailment_options(
          ptdf_threshold, max_iter, bag_buses, bag_pct, std::move(non_curtailed_techs), std::move(renewable_techs),
          std::move(solar_thermal_techs), std::move(last_resort_techs), std::move(assisting_techs), verbose,
          limit_subir, base_first, std::move(rank_by), balance_dispatch, std::move(within_band), revert_blocked,
          use_srap, security_margin, srap_top_n, line_contingency_factor)),
      topology_(grid.build_topology()),
      logger_(logger) {
    if (distributed_slack) throw std::invalid_argument(msg::kComputerDistributedSlack);
    Logger build_logger = logger ? *logger : Logger();
    const NumericalCircuit circuit = compile_basic(grid, build_logger, 0);
    factor_F_ = circuit.passive_branch_data.F;
    factor_T_ = circuit.passive_branch_data.T;
    factor_nbus_ = circuit.bus_data.nbus;
    factor_nhvdc_ = circuit.hvdc_data.nelm;
    linear_analysis_.emplace(circuit, false, true, false);
    multi_contingencies_.emplace(grid, active_contingency_groups(grid));
    multi_contingencies_->compute(*linear_analysis_, 0.001, 0.001, false);
}

CurtailmentResults CurtailmentLinearComputer::solve_at(uint64_t t, const std::optional<arma::vec>& subir) const {
    check_curtailment_time_index(grid_, t);
    Logger private_logger = logger_ ? *logger_ : Logger();
    NumericalCircuit circuit = compile_basic(grid_, private_logger, t);
    // A grid changed after construction would be read with factors of
    // another shape: refused.
    const PassiveBranchData& br = circuit.passive_branch_data;
    if (circuit.bus_data.nbus != factor_nbus_ || circuit.hvdc_data.nelm != factor_nhvdc_ ||
        br.F.n_elem != factor_F_.n_elem || arma::any(br.F != factor_F_) || arma::any(br.T != factor_T_))
        throw std::runtime_error(msg::kComputerGridChanged);
    return solve_curtailment_snapshot(grid_, circuit, options_, t, subir, logger_, &*linear_analysis_,
                                      &*multi_contingencies_, &topology_);
}

CurtailmentTimeSeriesResults timeseries_curtailment(
    const MultiCircuit& grid, double ptdf_threshold, uint64_t max_iter, bool distributed_slack, bool bag_buses,
    double bag_pct, std::vector<std::string> non_curtailed_techs, std::vector<std::string> renewable_techs,
    std::vector<std::string> solar_thermal_techs, std::vector<std::string> last_resort_techs,
    std::vector<std::string> assisting_techs, int32_t verbose, bool limit_subir, bool base_first, std::string rank_by,
    bool balance_dispatch, std::string within_band, bool revert_blocked, bool use_srap, double security_margin,
    int32_t n_threads, const std::optional<std::vector<uint64_t>>& time_indices,
    const std::optional<arma::vec>& subir, const std::optional<Logger>& logger, int32_t srap_top_n,
    std::optional<double> line_contingency_factor) {
    const std::deque<std::string> grid_codes = generator_codes(grid);
    std::vector<std::string> codes(grid_codes.begin(), grid_codes.end());
    CurtailmentTimeSeriesResults results(grid.time_array, std::move(codes));
    const uint64_t nt = grid.time_array.n_elem;

    std::vector<uint64_t> indices;
    if (time_indices) {
        indices = *time_indices;
    } else {
        for (uint64_t t = 0; t < nt; ++t) indices.push_back(t);
    }
    if (indices.empty()) return results;

    if (distributed_slack) throw std::invalid_argument(msg::kTimeSeriesDistributedSlack);
    // Every index is checked before any work: two workers must never write one row.
    std::vector<char> seen(nt, 0);
    for (const uint64_t t : indices) check_curtailment_time_index(grid, t);
    for (const uint64_t t : indices) {
        if (seen[t]) throw std::invalid_argument("time index " + std::to_string(t) + " is selected more than once");
        seen[t] = 1;
    }

    uint64_t threads = n_threads >= 1 ? static_cast<uint64_t>(n_threads) : hardware_threads();
    threads = std::min<uint64_t>(threads, indices.size());

    const CurtailmentLinearComputer computer(grid, ptdf_threshold, max_iter, false, bag_buses, bag_pct,
                                             std::move(non_curtailed_techs), std::move(renewable_techs),
                                             std::move(solar_thermal_techs), std::move(last_resort_techs),
                                             std::move(assisting_techs), verbose, limit_subir, base_first,
                                             std::move(rank_by), balance_dispatch, std::move(within_band),
                                             revert_blocked, use_srap, security_margin, logger, srap_top_n,
                                             line_contingency_factor);
    ProgressBar bar(indices.size(), "", false);

    const auto worker = [&](uint64_t t) {
        check_stop();
        const CurtailmentResults snapshot = computer.solve_at(t, subir);
        if (t < nt) results.set_row(t, snapshot);
        bar.tick();
    };

    if (threads <= 1 || indices.size() == 1) {
        for (const uint64_t t : indices) worker(t);
    } else {
        const std::deque<Batch> batches = split_into_batches(indices, static_cast<unsigned>(threads));
        ParallelFor<uint64_t>(
            0, batches.size(),
            [&](uint64_t b) {
                for (const uint64_t t : batches[b].indices) worker(t);
            },
            hardware_threads());
    }
    return results;
}

}  // namespace mivo
