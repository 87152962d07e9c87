#pragma once
// The "limited features" power flow of a whole compiled circuit: HVDC links
// become fixed active injections (at their set-points), the circuit is split
// into electrical islands, each island is solved with fallback and the
// island results are merged into one result of the circuit's sizes.

#include <optional>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "engine/simulations/power_flow/power_flow_options.h"

namespace mivo {

class PfIslandCache;
class PfRunLog;
struct NotConverged;

// The start of an island whose buses but the slack ones (vd) all stand at
// angle 0, a flat start, turned as a whole to the angle of its first slack
// bus: the flow then starts as near its solution as with the slack at 0.
// Any other start is returned as it is.
arma::cx_vec turned_flat_start(arma::cx_vec V0, const arma::uvec& vd);

// V_guess and Sbus_input (per unit), when given, are indexed by the
// circuit's buses; each is read at the buses of every island (a vector too
// short raises std::out_of_range before any island is solved). Islands left
// out by ignore_single_node_islands keep zero voltages. The warnings and
// errors of the splitting and of the island solves go to log when given
// (else they are discarded). With cache, the
// circuit is known to be one island that islands_to_solve would give as it
// is (the search is left out), solved with the cache's admittances (built
// from the circuit without its out-of-service branches, maybe with branches
// taken out since). The buses the flow holds as slack of islands that have
// none marked are added to flow_slack when given (circuit positions). With
// not_converged (and log), the islands solved and the first that did not
// converge are counted into it.
NumericPowerFlowResults island_power_flow(const NumericalCircuit& nc, const PowerFlowOptions& options,
                                          const std::optional<arma::cx_vec>& V_guess = std::nullopt,
                                          const std::optional<arma::cx_vec>& Sbus_input = std::nullopt,
                                          PfIslandCache* cache = nullptr, PfRunLog* log = nullptr,
                                          std::vector<arma::uword>* flow_slack = nullptr,
                                          NotConverged* not_converged = nullptr);

}  // namespace mivo
