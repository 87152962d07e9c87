#pragma once
// The buses of a circuit or island sorted into index sets by bus type, as
// the power-flow formulations and methods pick their unknowns and
// equations. A circuit with PV buses but no slack gets one: the PV bus with
// the largest active power injection.

#include <cstdint>
#include <limits>
#include <vector>

#include <armadillo>

#include "utils/enumerations.h"

namespace mivo {

class NumericalCircuit;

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

    // Fills p_regulated from the voltage-controlling devices of nc (active
    // generators, batteries and continuous shunts whose bus is in p and
    // whose regulated bus is in pqv; the first such device of a bus stands;
    // positions outside nc are skipped), and held_locally. A PQV bus that no
    // P bus regulates (its regulating device sits at a bus held by another,
    // local control) has one equation more than unknowns: when every P bus
    // has a known regulated bus, it moves to pv when devices of its own hold
    // its voltage, else to pq (its module free). Returns the buses moved to
    // pq. Nothing is read when p and pqv are empty.
    arma::uvec link_remote_controls(const NumericalCircuit& nc);
    // Whether p_regulated belongs to the present p.
    bool remote_controls_linked() const { return p_regulated.n_elem == p.n_elem; }
    // Whether some PQV bus has two or more holders: regulating buses in p,
    // and its own devices when it is held_locally.
    bool shared_regulation() const { return !shared_regulated_buses().empty(); }
    // Those PQV buses, ascending (none until the remote controls are linked).
    std::vector<arma::uword> shared_regulated_buses() const;

    // Reactive power limits (defined with the power-flow controls): PV buses,
    // and once the remote controls are linked the P buses of a known
    // regulated bus, whose computed reactive power, less the reactive
    // injection of their current (I) and admittance (Y) loads at the modules
    // Vm, leaves [Qmin, Qmax] become PQ with Im(S) at the limit; a
    // held_locally bus whose own devices leave it (judged the same way) gets
    // Im(S) at the limit and leaves held_locally. A PQV bus left without a
    // regulating bus in p becomes PV while its own devices hold it, else PQ
    // (its module free from then on). Returns how many buses switched.
    uint64_t apply_reactive_limits(const arma::cx_vec& Scalc, arma::cx_vec& S, const arma::vec& Qmin,
                                   const arma::vec& Qmax, const arma::cx_vec& I, const arma::cx_vec& Y,
                                   const arma::vec& Vm);

    // Entry of p_regulated of a P bus whose regulated bus is not known.
    static constexpr arma::uword kNoRegulatedBus = std::numeric_limits<arma::uword>::max();

    arma::uvec pq;
    arma::uvec pv;
    arma::uvec pqv;
    arma::uvec p;
    arma::uvec p_regulated;  // per entry of p: the PQV bus it regulates (see link_remote_controls)
    arma::uvec held_locally;  // PQV buses regulated from P buses and held by devices of their own too, ascending
    arma::uvec vd;
    arma::uvec no_slack;  // pv, pq, p and pqv, ascending
    std::vector<BusMode> types;  // with the automatic slack marked Slack
    bool slack_chosen = false;   // vd holds the automatic slack: no bus was marked Slack
};

}  // namespace mivo
