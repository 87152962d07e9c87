#pragma once
// The AC optimal power flow of one island at one time index, posed as a
// nonlinear program: minimise f(x) subject to g(x) = 0 and h(x) <= 0 over
// one decision vector x that concatenates the voltage angles and magnitudes,
// the controllable injections, the slacks of the slack mode, the tap
// variables, the dispatchable HVDC powers and the converter quantities.
// Everything is per unit on the island's base power, angles in radians.

#include <complex>
#include <cstdint>
#include <optional>

#include <armadillo>

#include "engine/numerical_circuit/admittance_matrices.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/opf/optimal_power_flow_options.h"
#include "utils/logger.h"

namespace mivo {

class OptimalPowerFlowResults;

// Factor on the generation cost (money per hour) in the objective, which
// keeps its gradient of the order of the constraints'.
inline constexpr double kAcOpfCostScale = 1e-4;
struct IpsResult;

// Offsets of the decision blocks in x (an empty block takes no room).
struct AcOpfLayout {
    arma::uword va = 0, vm = 0, pg = 0, qg = 0, sl_sf = 0, sl_st = 0, sl_vmax = 0, sl_vmin = 0, m = 0, tau = 0,
                hvdc = 0, pt = 0, qt = 0, pf = 0, vi = 0, sl_vsc = 0, n_x = 0;
};

// Offsets of the row blocks of g and h.
struct AcOpfRows {
    arma::uword p = 0, q = 0, ref = 0, fvm = 0, loss = 0, cur = 0, n_eq = 0;
    arma::uword sf = 0, st = 0, vmax = 0, pmax = 0, qmax = 0, vmin = 0, pmin = 0, qmin = 0, sl_sf = 0, sl_st = 0,
                sl_vmax = 0, sl_vmin = 0, m_up = 0, m_lo = 0, tau_up = 0, tau_lo = 0, cap = 0, hvdc_up = 0,
                hvdc_lo = 0, vi_sign = 0, vi_max = 0, sl_vsc = 0, n_ineq = 0;
};

class AcOpfProblem {
public:
    AcOpfProblem(const OptimalPowerFlowOptions& options, const NumericalCircuit& island, const Logger& logger);

    bool slack_mode() const { return options.acopf_mode == AcOpfMode::ACOPFslacks; }
    AcOpfLayout layout() const;
    AcOpfRows rows() const;

    // x -> decision blocks (slack blocks emptied outside the slack mode).
    void unpack_decision_vector(const arma::vec& x);
    // What the loads of bus b draw at the current magnitude vm(b).
    std::complex<double> load_power(arma::uword b) const {
        const double u = vm(b);
        return s_load(b) + (i_load(b) + y_load(b) * u) * u;
    }
    // Replaces unusable voltage magnitudes (non-finite, <= 1e-6, > 1e6).
    void repair_vm();
    // Slack mode: raises the slacks to the current violations plus 0.001.
    void fit_slacks();
    // Writes the island's solution into row 0 of the results.
    void write_results(const IpsResult& solution, OptimalPowerFlowResults& results);

    OptimalPowerFlowOptions options;
    NumericalCircuit nc;
    Logger logger;
    double sbase = 100.0;

    arma::uvec slack_buses, fixed_vm_buses, free_vm_buses, dc_buses, rated_vscs, monitored_branches,
        dispatchable_gens, ctrl_injections, fixed_gens, ctrl_shunts, k_m, k_tau, dispatchable_hvdcs, fixed_hvdcs;
    arma::ivec br_f, br_t, inj_bus, hvdc_f, hvdc_t, fixed_hvdc_f, fixed_hvdc_t, vsc_f, vsc_t;
    arma::vec p_max, p_min, q_max, q_min, vm_max, vm_min;
    // Per bus, the power its loads draw (p.u., consumption positive): s_load
    // at any voltage, i_load times |V| and y_load times |V|², as the power
    // flow takes the constant-power, constant-current and constant-impedance
    // parts.
    arma::cx_vec s_load, i_load, y_load;
    arma::vec rates, rate2, hvdc_p_max, fixed_hvdc_p;
    arma::cx_vec s_fixed_gen;
    arma::vec c0, c1, c2, p_set, q_set, s_max, c_branch_slack, c_vm_slack, c_vsc_slack;
    arma::vec m_max, m_min, tau_max, tau_min, vsc_alpha1, vsc_alpha2, vsc_alpha3, vsc_i_max;
    arma::uword n_bus = 0, n_gen = 0, n_fixed_vm = 0, n_free_vm = 0, n_slack = 0, n_m = 0, n_tau = 0,
                n_ctrl_shunt = 0, n_ctrl = 0, n_hvdc = 0, n_vsc = 0, n_vsc_rated = 0, n_vsc_slack = 0, n_eq = 0,
                n_ineq = 0, n_x = 0;

    // Decision blocks.
    arma::vec va, vm, pg, qg, sl_sf, sl_st, sl_vmax, sl_vmin, m, tau, p_hvdc, vsc_pt, vsc_qt, vsc_pf, vsc_i, sl_vsc;

    // Derived state of the last evaluated point.
    arma::cx_vec v, s_calc, sf_all, st_all, sf_mon, st_mon;

    // Per branch: position in k_m / k_tau, -1 when not a variable.
    arma::ivec m_pos, tau_pos;
    // Admittances of an island without tap variables (computed once).
    std::optional<AdmittanceMatrices> fixed_admittances;
};

// Decision blocks -> x.
arma::vec pack_decision_vector(const AcOpfProblem& problem);

// The island's admittances at the current tap variables.
AdmittanceMatrices compute_acopf_admittances(const AcOpfProblem& problem);
// The same without a copy: the island's own matrices when it has no tap
// variables, else the ones computed into storage.
const AdmittanceMatrices& acopf_admittances(const AcOpfProblem& problem, AdmittanceMatrices& storage);

struct AcOpfValues {
    double f = 0.0;
    arma::vec g;
    arma::vec h;
};

AcOpfValues evaluate_acopf_values(AcOpfProblem& problem, const AdmittanceMatrices& adm, bool all_branches);
AcOpfValues evaluate_acopf_point(AcOpfProblem& problem, const arma::vec& x);

struct AcOpfDerivatives {
    arma::vec fx;
    arma::sp_mat Gx;
    arma::sp_mat Hx;
    arma::sp_mat fxx;
    arma::sp_mat Gxx;
    arma::sp_mat Hxx;
};

// Gradient, Jacobians and (on request) the multiplier-weighted Hessians at x.
AcOpfDerivatives evaluate_acopf_problem(AcOpfProblem& problem, const arma::vec& x, const arma::vec& mu,
                                        const arma::vec& lam, bool want_hessian);

// Start point: the decision blocks, the constant set-up and the slacks.
void initialise_acopf_point(AcOpfProblem& problem, const NumericalCircuit& island, const arma::cx_vec& V0,
                            const arma::cx_vec& S0);

// With a converged power flow of the island (started from V0, S0, then from
// the compiled voltages): its voltages and converter powers replace the start
// point's. Nothing changes when neither power flow converges.
void initialise_acopf_point_from_power_flow(AcOpfProblem& problem, const NumericalCircuit& island,
                                            const arma::cx_vec& V0, const arma::cx_vec& S0);

}  // namespace mivo
