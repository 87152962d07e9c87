#pragma once
// Power flows of circuits that differ from one solved base circuit by a few
// changes (the contingencies of a base case). When the base is one island
// solved in place and a circuit differs from it only by branches taken out
// of service that keep the island connected, and by injections, the solve
// keeps the base's admittances, Jacobian pattern and symbolic analysis: the
// outaged branches are patched out of the admittances in place (and put
// back after), and every factorisation starts from the base Jacobian's
// pivot order, so a contingency costs refactorisations and solves only and
// its result depends on nothing solved before it. Any other circuit (an
// island split, a bus or branch brought into service, changed shunts, a base
// that is not one island) is solved by multi_island_pf_nc as it is.

#include <memory>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "engine/simulations/power_flow/power_flow_options.h"

namespace mivo {

class PfIslandCache;

// What the solves of one base circuit share, read only: whether the quick
// path applies, and the base's graph of in-service branches.
class OutageBase {
public:
    OutageBase(const NumericalCircuit& base, const PowerFlowOptions& options);

    const NumericalCircuit& circuit() const { return base_; }
    const PowerFlowOptions& options() const { return options_; }
    // Whether the base is one island that the power flow solves in place.
    bool in_place() const { return in_place_; }
    // Whether the base's in-service branches other than the given ones still
    // join all its buses.
    bool connected_without(const std::vector<arma::uword>& branches) const;

private:
    const NumericalCircuit& base_;
    PowerFlowOptions options_;
    bool in_place_ = false;
    // The graph: per bus, its (neighbour, branch) pairs in compressed rows.
    std::vector<arma::uword> adj_ptr_;
    std::vector<std::pair<arma::uword, arma::uword>> adj_;
    std::vector<char> bridge_;  // per branch: its outage alone splits the graph
};

// One worker's solver of circuits derived from a base (never shared
// between threads). Its first quick solve builds the base's admittances,
// pattern and reference factorisation (the Jacobian at the base voltages).
class OutagePowerFlow {
public:
    // base and V_base (the base case's voltages) must outlive the solver.
    OutagePowerFlow(const OutageBase& base, const arma::cx_vec& V_base);
    ~OutagePowerFlow();
    OutagePowerFlow(const OutagePowerFlow&) = delete;
    OutagePowerFlow& operator=(const OutagePowerFlow&) = delete;

    // The power flow of nc (the base with some changes) from V_guess:
    // multi_island_pf_nc(nc, options, V_guess) but for the rounding of a
    // different elimination order on the quick path, where without
    // device_powers the generator, battery and shunt powers are left empty.
    NumericPowerFlowResults solve(const NumericalCircuit& nc, const arma::cx_vec& V_guess, bool device_powers = true);

    // Whether the last solve took the quick path.
    bool last_was_quick() const { return quick_; }

private:
    bool prepare();

    const OutageBase& base_;
    const arma::cx_vec& V_base_;
    std::unique_ptr<PfIslandCache> cache_;
    std::vector<arma::uword> outages_;
    bool quick_ = false;
};

}  // namespace mivo
