#pragma once
// The buses of a circuit or island sorted into index sets by bus type, as
// the power-flow formulations and methods pick their unknowns and
// equations. A circuit with PV buses but no slack gets one: the PV bus with
// the largest active power injection.

#include <cstdint>
#include <vector>

#include <armadillo>

#include "utils/enumerations.h"

namespace mivo {

class SimulationIndices {
public:
    // Every set and types empty.
    SimulationIndices() = default;

    // P: active power injection per bus (it only picks the automatic slack);
    // bus_types: one type per bus. A type outside 1 to 5 writes
    // "SimulationIndices::SimulationIndices -> Trying to set an unknown Bus
    // type..." and the value to standard error and throws std::runtime_error
    // "BusMode to string failed". Reading P at a PV bus past its end throws
    // std::out_of_range "Mat::operator(): index out of bounds".
    SimulationIndices(const arma::vec& P, const std::vector<BusMode>& bus_types);

    // Replaces pq, pv, pqv and p; vd, no_slack and types stay.
    void update_bus_types(const arma::uvec& pq, const arma::uvec& pv, const arma::uvec& pqv, const arma::uvec& p);
    // Replaces pq and pv only.
    void update_bus_types(const arma::uvec& pq, const arma::uvec& pv);

    // Reactive power limits of the PV buses (defined with the power-flow
    // controls): PV buses whose computed reactive power leaves [Qmin, Qmax]
    // become PQ with Im(S) at the limit; returns how many switched.
    uint64_t apply_reactive_limits(const arma::cx_vec& Scalc, arma::cx_vec& S, const arma::vec& Qmin,
                                   const arma::vec& Qmax);

    arma::uvec pq;
    arma::uvec pv;
    arma::uvec pqv;
    arma::uvec p;
    arma::uvec vd;
    arma::uvec no_slack;  // pv, pq, p and pqv, ascending
    std::vector<BusMode> types;  // with the automatic slack marked Slack
};

}  // namespace mivo
