#pragma once
// Linear (DC) sensitivity factors of one compiled snapshot: PTDF, LODF, the
// HVDC and VSC distribution and outage factors and the phase-shifter flow
// offsets, computed island by island in the constructor, and the flows and
// injections derived from them. Powers are in MW.

#include <cstdint>
#include <optional>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "utils/logger.h"

namespace mivo {

class LinearAnalysis {
public:
    // Problems of an island (no slack, several slacks, no other bus, a
    // failed factorisation) go to logger and leave its factors zero.
    // Throws std::runtime_error for a branch joining an AC and a DC bus in
    // an island with DC buses. The factors are computed on n_threads threads
    // (0: the hardware count; one inside a worker of a parallel loop); they
    // are the same for any count.
    LinearAnalysis(const NumericalCircuit& nc, bool distributed_slack = false, bool correct_values = true,
                   bool converters_as_setpoint = false, unsigned n_threads = 0);

    LinearAnalysis(const LinearAnalysis&) = default;
    LinearAnalysis(LinearAnalysis&&) = default;
    LinearAnalysis& operator=(const LinearAnalysis&) = default;
    LinearAnalysis& operator=(LinearAnalysis&&) = default;
    ~LinearAnalysis() = default;

    arma::mat PTDF;  // nbr x nbus
    arma::mat LODF;  // nbr x nbr
    bool distributed_slack = false;
    arma::Col<int32_t> bus_types;
    arma::vec Pf_shift;    // nbr, MW
    arma::vec Pbus_shift;  // nbus, MW
    arma::mat HvdcDF;      // nbr x nhvdc
    arma::mat HvdcODF;
    arma::mat VscDF;  // nbr x nvsc
    arma::mat VscODF;
    Logger logger;

    // Branch flows of the bus injections (only their real part is used), on
    // n_threads threads (0: the hardware count); the same for any count.
    arma::vec get_flows(const arma::cx_vec& Sbus, const std::optional<arma::vec>& P_hvdc = std::nullopt,
                        const std::optional<arma::vec>& P_vsc = std::nullopt, unsigned n_threads = 0) const;
    // The same, one row per time step.
    arma::mat get_flows2d(const arma::cx_mat& Sbus, const std::optional<arma::mat>& P_hvdc = std::nullopt,
                          const std::optional<arma::mat>& P_vsc = std::nullopt) const;
    // Per branch, the largest single-bus injection change that brings the
    // branch from its flow to its rate.
    arma::vec get_transfer_limits(const arma::vec& flows, const arma::vec& rates) const;
    // Injections reproducing the flows (least squares, pseudo-inverse on
    // failure).
    arma::vec get_injections(const arma::vec& flows) const;
    arma::mat get_reverse_injections_2d(const arma::mat& flows) const;
    // Injections whose imbalance is taken in equal shares by the slack (or,
    // with distributed slack, the PV and slack) buses.
    arma::vec get_corrected_injections(const arma::vec& P) const;
    arma::mat get_corrected_injections2d(const arma::mat& P) const;
};

}  // namespace mivo
