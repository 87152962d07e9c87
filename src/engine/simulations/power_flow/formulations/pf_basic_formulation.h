#pragma once
// The AC power flow of one island in polar coordinates for the Newton-type
// methods: unknowns are the angles of the non-slack buses and the modules of
// the PQ and P buses, equations the active power of the non-slack buses and
// the reactive power of the PQ and PQV buses. Where several P buses regulate
// one PQV bus, or P buses and the PQV bus's own units, they share its
// reactive power (ReactiveSharing): each of them has a reactive equation and
// each such group one unknown share λ, last in x. Applies the outer-loop
// controls once the error is small enough and builds the island's results.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/admittance_matrices.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/simulation_indices.h"
#include "engine/simulations/power_flow/formulations/pf_formulation_template.h"
#include "engine/simulations/power_flow/pf_controls.h"
#include "engine/simulations/power_flow/pf_island_cache.h"
#include "engine/simulations/power_flow/pf_kernels.h"

namespace mivo {

class PfBasicFormulation : public PfFormulationTemplate {
public:
    // The vectors are copied. S0, I0, Y0: specified power, current and
    // admittance injections per bus (p.u.); Qmin, Qmax: per-bus reactive
    // limits (p.u.); nc: the island, read in place (it is only read, and a
    // copy of a large circuit costs more than the whole set-up), so it must
    // outlive the formulation. Vectors whose length is not the island's bus
    // count raise std::invalid_argument.
    PfBasicFormulation(const arma::cx_vec& V0, const arma::cx_vec& S0, const arma::cx_vec& I0,
                       const arma::cx_vec& Y0, const arma::vec& Qmin, const arma::vec& Qmax,
                       const NumericalCircuit& nc, const PowerFlowOptions& options);
    PfBasicFormulation(const arma::cx_vec&, const arma::cx_vec&, const arma::cx_vec&, const arma::cx_vec&,
                       const arma::vec&, const arma::vec&, NumericalCircuit&&, const PowerFlowOptions&) = delete;
    // The same with the island's admittance matrices already computed (adm
    // must be nc.get_admittance_matrices(); the formulation keeps its own copy).
    PfBasicFormulation(const arma::cx_vec& V0, const arma::cx_vec& S0, const arma::cx_vec& I0,
                       const arma::cx_vec& Y0, const arma::vec& Qmin, const arma::vec& Qmax,
                       const NumericalCircuit& nc, AdmittanceMatrices adm, const PowerFlowOptions& options);
    PfBasicFormulation(const arma::cx_vec&, const arma::cx_vec&, const arma::cx_vec&, const arma::cx_vec&,
                       const arma::vec&, const arma::vec&, NumericalCircuit&&, AdmittanceMatrices,
                       const PowerFlowOptions&) = delete;
    // The same reading the admittances of cache (built from nc, which it
    // must outlive, like nc) in place, and taking the Jacobian pattern and
    // its factorisation of each bus layout from it.
    PfBasicFormulation(const arma::cx_vec& V0, const arma::cx_vec& S0, const arma::cx_vec& I0,
                       const arma::cx_vec& Y0, const arma::vec& Qmin, const arma::vec& Qmax,
                       const NumericalCircuit& nc, PfIslandCache& cache, const PowerFlowOptions& options);
    PfBasicFormulation(const arma::cx_vec&, const arma::cx_vec&, const arma::cx_vec&, const arma::cx_vec&,
                       const arma::vec&, const arma::vec&, NumericalCircuit&&, PfIslandCache&,
                       const PowerFlowOptions&) = delete;
    // It points into its own admittances or into a cache: not copied.
    PfBasicFormulation(const PfBasicFormulation&) = delete;
    PfBasicFormulation& operator=(const PfBasicFormulation&) = delete;

    void set_x(const arma::vec& x) override;
    arma::vec get_x() override;
    PfCheckResult check_error(const arma::vec& x) override;
    PfUpdateResult update(const arma::vec& x, double ref_error) override;
    uint64_t size() override;
    arma::vec get_fx() override;
    arma::sp_mat get_J() override;
    const arma::sp_mat& jacobian() override;
    SparseLuReal& factorize_jacobian(const arma::sp_mat& J, SparseLuStatus& status) override;
    NumericPowerFlowResults get_solution(int64_t iterations) override;
    std::vector<std::string> get_x_names() override;
    std::vector<std::string> get_fx_names() override;

    arma::cx_vec S0;  // changed by the controls
    arma::cx_vec I0;
    arma::cx_vec Y0;
    arma::vec Qmin;
    arma::vec Qmax;
    const NumericalCircuit& nc;
    // The admittances solved with: the cache's, or the formulation's own
    // (given, or copied from the cache when the shunt control changes them).
    const AdmittanceMatrices& adm() const { return *adm_; }
    SimulationIndices indices;  // changed by the reactive limits
    ShuntStepControlState shunt_control;
    QvDroopControlState droop_control;
    DistributedSlack slack_control;  // with the distributed slack
    arma::uvec idx_dVa;  // [pv; pq; pqv; p]
    arma::uvec idx_dVm;  // [pq; p]
    arma::uvec idx_dP;   // = idx_dVa
    arma::uvec idx_dQ;   // [pq; pqv less indices.held_locally; sharing.buses]
    ReactiveSharing sharing;  // rebuilt with the layout
    arma::vec lambda;         // per sharing group, after the modules in x

private:
    // The admittances the shunt control may change: the formulation's own.
    AdmittanceMatrices& own_admittances();
    // Index vectors from the bus lists; drops the Jacobian pattern.
    void build_layout();
    // The compressed-column pattern of the Jacobian for the current layout
    // and Ybus pattern, with the source of every entry.
    void build_jacobian_pattern();
    // Mismatch at the voltage (Vm_, V_) and shares lambda_, the computed
    // power left in Scalc_ and the bus currents Ybus·V_ in I_.
    arma::vec mismatch(const arma::vec& Vm_, const arma::cx_vec& V_, const arma::vec& lambda_, arma::cx_vec& Scalc_,
                       arma::cx_vec& I_) const;

    // A mismatch evaluation with the full state it was made at. update()
    // reuses it when it lands on that very state (bit for bit) with the same
    // injections, admittances and layout: Newton-Raphson accepts the state
    // its line search has just evaluated, and the trust-region methods
    // update twice with one state. S0, adm and the layout change only
    // through update() and the controls it runs.
    struct Evaluation {
        arma::vec Va;
        arma::vec Vm;
        arma::vec lambda;
        arma::cx_vec V;
        arma::cx_vec Scalc;
        arma::cx_vec I;
        arma::vec f;
        uint64_t inputs = 0;  // inputs_version_ at the evaluation
        bool valid = false;
    };
    bool evaluated_at(const Evaluation& e) const;

    // The shared body of the public constructors: its own admittances, or the cache's.
    PfBasicFormulation(const arma::cx_vec& V0, const arma::cx_vec& S0, const arma::cx_vec& I0,
                       const arma::cx_vec& Y0, const arma::vec& Qmin, const arma::vec& Qmax,
                       const NumericalCircuit& nc, std::optional<AdmittanceMatrices> own, PfIslandCache* cache,
                       const PowerFlowOptions& options);

    std::optional<AdmittanceMatrices> own_adm_;
    const AdmittanceMatrices* adm_ = nullptr;
    PfIslandCache* cache_ = nullptr;
    // The cache's layout of the current bus lists, when the admittances
    // have the cache's pattern; else the pattern is the formulation's own.
    PfIslandCache::Layout* layout_ = nullptr;
    bool pattern_ready_ = false;
    arma::uword pattern_ybus_nnz_ = 0;
    // Per stored entry of Ybus: the positions in the Jacobian's values of
    // Re/Im dS/dVa and Re/Im dS/dVm (-1: none).
    std::vector<int64_t> jac_targets_;
    BusPowerDerivativeWork derivative_work_;  // kept between iterations
    // The bus currents Ybus·V of the last evaluation at V, valid while V and
    // the admittances are those it was made with.
    arma::cx_vec Ibus_;
    bool ibus_current_ = false;
    Evaluation trial_;                 // the last check_error
    Evaluation current_;               // the state of V, Scalc and fx (Va, Vm and inputs only)
    uint64_t inputs_version_ = 0;      // changes with S0, adm or the layout
};

}  // namespace mivo
