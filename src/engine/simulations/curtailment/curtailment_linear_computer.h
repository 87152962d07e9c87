#pragma once
// What every time index of a curtailment over many time indices shares: the
// options, the grid, the linear factors and the topology, computed once from
// time index 0; and the time-series driver that runs the snapshot core for
// every requested time index on worker threads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/assets/multi_circuit.h"
#include "engine/simulations/contingencies/linear_analysis.h"
#include "engine/simulations/contingencies/linear_multi_contingencies.h"
#include "engine/simulations/curtailment/curtailment_options.h"
#include "engine/simulations/curtailment/curtailment_results.h"
#include "utils/logger.h"

namespace mivo {

class CurtailmentLinearComputer {
public:
    // The grid must outlive the computer and stay unchanged while it is
    // used. std::invalid_argument for the options' checks, then for
    // distributed slack.
    CurtailmentLinearComputer(const MultiCircuit& grid, double ptdf_threshold, uint64_t max_iter,
                              bool distributed_slack, bool bag_buses, double bag_pct,
                              std::vector<std::string> non_curtailed_techs, std::vector<std::string> renewable_techs,
                              std::vector<std::string> solar_thermal_techs,
                              std::vector<std::string> last_resort_techs, std::vector<std::string> assisting_techs,
                              int32_t verbose, bool limit_subir, bool base_first, std::string rank_by,
                              bool balance_dispatch, std::string within_band, bool revert_blocked, bool use_srap,
                              double security_margin, const std::optional<Logger>& logger, int32_t srap_top_n,
                              std::optional<double> line_contingency_factor);

    // Curtails time index t with the shared factors; safe to call from
    // several threads at once. std::out_of_range when t is past the grid's
    // time array; std::runtime_error when anything the factors depend on
    // (the network, its slack buses, what the contingencies name) is no
    // longer what they were computed from. Injections and bus types other
    // than the slack (a generator switched off, its bus now PQ) may change.
    CurtailmentResults solve_at(uint64_t t, const std::optional<arma::vec>& subir) const;

    const CurtailmentOptions& get_options() const { return options_; }

    // Values that compare exactly, NaN included: what the factors were
    // computed from.
    struct Signature {
        std::vector<double> numbers;
        std::vector<std::string> texts;
        bool operator==(const Signature& other) const;
    };

private:
    friend CurtailmentTimeSeriesResults timeseries_curtailment(
        const MultiCircuit& grid, double ptdf_threshold, uint64_t max_iter, bool distributed_slack, bool bag_buses,
        double bag_pct, std::vector<std::string> non_curtailed_techs, std::vector<std::string> renewable_techs,
        std::vector<std::string> solar_thermal_techs, std::vector<std::string> last_resort_techs,
        std::vector<std::string> assisting_techs, int32_t verbose, bool limit_subir, bool base_first,
        std::string rank_by, bool balance_dispatch, std::string within_band, bool revert_blocked, bool use_srap,
        double security_margin, int32_t n_threads, const std::optional<std::vector<uint64_t>>& time_indices,
        const std::optional<arma::vec>& subir, const std::optional<Logger>& logger, int32_t srap_top_n,
        std::optional<double> line_contingency_factor);

    // solve_at, checking the inputs of the factors only with check_inputs.
    CurtailmentResults solve(uint64_t t, const std::optional<arma::vec>& subir, bool check_inputs) const;
    // What the factors read of circuit (see network_signature and
    // island_slacks in the source).
    Signature factor_signature(const NumericalCircuit& circuit) const;
    // std::runtime_error when the grid no longer gives the factor inputs of
    // construction; circuit is the grid compiled at t.
    void check_factor_inputs(const NumericalCircuit& circuit, uint64_t t) const;

    const MultiCircuit& grid_;
    CurtailmentOptions options_;
    std::optional<LinearAnalysis> linear_analysis_;
    std::optional<LinearMultiContingencies> multi_contingencies_;
    BranchAreaInfo topology_;
    std::optional<Logger> logger_;
    // Whether an island of the circuit compiled at time index 0 picked its
    // own slack bus (then the signature holds every island's slack).
    bool automatic_slack_ = false;
    // What the linear factors read of the circuit compiled at time index 0,
    // and the contingency definitions the contingency factors were built on.
    Signature factor_signature_, contingency_signature_;
};

// Curtails every listed time index (all when time_indices is absent) and
// gathers the rows. Every index is checked (std::out_of_range past the time
// array, std::invalid_argument when listed twice) before any work; the
// first error of a worker is raised after all workers are joined.
CurtailmentTimeSeriesResults timeseries_curtailment(
    const MultiCircuit& grid, double ptdf_threshold, uint64_t max_iter, bool distributed_slack, bool bag_buses,
    double bag_pct, std::vector<std::string> non_curtailed_techs, std::vector<std::string> renewable_techs,
    std::vector<std::string> solar_thermal_techs, std::vector<std::string> last_resort_techs,
    std::vector<std::string> assisting_techs, int32_t verbose, bool limit_subir, bool base_first, std::string rank_by,
    bool balance_dispatch, std::string within_band, bool revert_blocked, bool use_srap, double security_margin,
    int32_t n_threads, const std::optional<std::vector<uint64_t>>& time_indices,
    const std::optional<arma::vec>& subir, const std::optional<Logger>& logger, int32_t srap_top_n,
    std::optional<double> line_contingency_factor);

}  // namespace mivo
