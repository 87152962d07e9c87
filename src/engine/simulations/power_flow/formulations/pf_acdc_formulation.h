#pragma once
// The generalized AC/DC power-flow formulation of one island. Besides the
// bus voltage angles and magnitudes that no control fixes, its unknowns are
// the converter powers that no control fixes (DC positive pole, DC negative
// pole, AC active and reactive power), the powers at both terminals of every
// HVDC link in service, and the tap modules and angles of the branches whose
// taps are controlled. Its equations are the bus power balances, the
// converter loss and pole-balance equations, the converter current-limit and
// droop equations, the HVDC loss and injection equations and the branch
// power-flow controls.
//
// Layout of x:  Va at i_u_va, Vm at i_u_vm, Pfp_vsc at i_u_pfp_vsc,
//               Pfn_vsc at i_u_pfn_vsc, Pt_vsc at i_u_pt_vsc, Qt_vsc at
//               i_u_qt_vsc, then Pf_hvdc, Pt_hvdc, Qf_hvdc, Qt_hvdc at
//               i_hvdc, then m and tau, then the reactive shares λ of the
//               buses held by several holders (ReactiveSharing).
// Layout of f:  dP at i_k_p, dQ at i_k_q (the sharing buses last),
//               converter losses at i_vsc_loss,
//               pole balances at i_vsc_neg, current limits at i_vsc_imax,
//               droops at i_vsc_droop, HVDC losses and injections at i_hvdc,
//               branch flows at i_k_pf, i_k_pt, i_k_qf, i_k_qt.
// The bus rows and columns are ordered so that each row faces a column it
// depends on (build_bus_sets): ascending on a plain AC grid; the reactive
// row of a bus held from afar faces its regulator's module, and the P rows
// of DC buses come last, facing their modules first in i_u_vm.
// The formulation keeps its own copy of the island; the caller's circuit is
// never changed. All quantities are per unit on Sbase inside; results are in
// MW, MVAr and MVA.

#include <cstdint>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/admittance_matrices.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/simulation_indices.h"
#include "engine/simulations/power_flow/formulations/pf_formulation_template.h"
#include "engine/simulations/power_flow/pf_controls.h"

namespace mivo {

class PfAcDcWithNegativePoles : public PfFormulationTemplate {
public:
    // V0, S0, I0, Y0 and the reactive limits per bus (per unit); nc the
    // island. The constant-admittance injections Y0 go into the admittance
    // matrices. Vectors of other lengths than the bus count throw
    // std::logic_error ("addition: incompatible matrix dimensions ...")
    // before anything is built.
    PfAcDcWithNegativePoles(const arma::cx_vec& V0, const arma::cx_vec& S0, const arma::cx_vec& I0,
                            const arma::cx_vec& Y0, const arma::vec& Qmin, const arma::vec& Qmax,
                            const NumericalCircuit& nc, const PowerFlowOptions& options);

    PfAcDcWithNegativePoles(const PfAcDcWithNegativePoles&) = default;
    PfAcDcWithNegativePoles& operator=(const PfAcDcWithNegativePoles&) = default;
    ~PfAcDcWithNegativePoles() override = default;

    // ---- Interface (state, update and controls).
    void set_x(const arma::vec& x) override;
    arma::vec get_x() override;
    PfCheckResult check_error(const arma::vec& x) override;
    PfUpdateResult update(const arma::vec& x, double ref_error) override;
    uint64_t size() override;
    arma::vec get_fx() override;
    // Analytic, or by forward differences when options.use_autodiff_jacobian.
    arma::sp_mat get_J() override;
    NumericPowerFlowResults get_solution(int64_t iterations) override;
    std::vector<std::string> get_x_names() override;
    std::vector<std::string> get_fx_names() override;

    // The mismatch at x (laid out as get_x). With commit the evaluated state
    // (voltages, converter, link and tap unknowns, converter reactive set
    // points, bus powers and tap-dependent admittances) becomes the
    // formulation's; without it nothing changes. f has one row per equation
    // (n_equations()). x shorter than size() throws std::out_of_range.
    arma::vec compute_f(const arma::vec& x, bool commit);

    // The Jacobian of compute_f at the committed state, from its blocks.
    arma::sp_mat get_J_analytic();
    // The Jacobian by forward differences of compute_f at get_x(), built
    // column by column as a sparse matrix.
    arma::sp_mat get_J_forward_difference();

    // Number of equations (rows of f).
    uint64_t n_equations() const;

    // Per i_vsc_droop entry, the DC power set point (per unit) of the droop
    // law at the converter's DC-bus voltage |V[F]|.
    arma::vec compute_vsc_droop_setpoints(const arma::cx_vec& V) const;

    // Discrete taps: every controlled tap module or angle whose tap changer
    // has a table of at least two distinct steps is rounded to its nearest
    // step and fixed there for the rest of the solve (the control sets are
    // rebuilt). Called on a converged state; a tap without such a table
    // stays continuous. False when no tap was rounded.
    bool fix_taps_at_table_steps();

    // After taps were fixed (their branches listed) or a converter switched:
    // the working taps and bus flags are refreshed and the four builders run.
    void rebuild_control_sets(const std::vector<arma::uword>& fixed_taps);

    // The four builders of the index and control sets, in the order they run.
    void build_tap_control_sets();
    void build_vsc_control_sets();
    void build_hvdc_sets();
    void build_bus_sets();

    arma::cx_vec S0;  // specified power injections per bus (controls change it)
    arma::cx_vec I0;  // specified current injections per bus
    arma::cx_vec Y0;  // zeros: the admittance injections live in the matrices
    arma::vec Qmin;
    arma::vec Qmax;
    NumericalCircuit nc;  // own copy of the island
    SimulationIndices indices;
    ShuntStepControlState shunt_control;
    QvDroopControlState generator_q_control;
    DistributedSlack slack_control;  // with the distributed slack
    std::vector<BusMode> bus_types;
    std::vector<bool> is_vm_controlled;
    std::vector<bool> is_va_controlled;
    std::vector<bool> is_p_controlled;
    std::vector<bool> is_q_controlled;

    arma::uvec i_u_vm;
    arma::uvec i_u_va;
    arma::uvec i_k_p;
    arma::uvec i_k_q;
    arma::uvec i_u_m;
    arma::uvec i_u_tau;
    arma::uvec i_u_tap;  // i_u_m followed by i_u_tau
    arma::uvec i_k_pf;
    arma::uvec i_k_pt;
    arma::uvec i_k_qf;
    arma::uvec i_k_qt;
    arma::vec Pf_set;  // per unit, one per entry of i_k_pf
    arma::vec Pt_set;
    arma::vec Qf_set;
    arma::vec Qt_set;
    arma::uvec i_u_pfp_vsc;
    arma::uvec i_u_pfn_vsc;
    arma::uvec i_u_pt_vsc;
    arma::uvec i_u_qt_vsc;
    arma::uvec i_vsc_pdc;
    arma::uvec i_vsc_pfn;
    arma::uvec i_vsc_pac;
    arma::uvec i_vsc_q;
    arma::uvec i_vsc_imax;
    arma::uvec i_vsc_neg;
    arma::uvec i_vsc_droop;
    arma::uvec vsc_droop_control;  // 1 or 2: the control slot holding the droop
    arma::vec vsc_pdc_set;         // MW
    arma::vec vsc_pfn_init;
    arma::vec vsc_pac_set;   // MW
    arma::vec vsc_q_set;     // MVAr
    arma::vec vsc_imax_set;  // per unit current
    // Converters in service with an accepted control pair: one loss row each.
    arma::uvec i_vsc_loss;
    arma::uvec i_hvdc_free;
    // HVDC links in service with two distinct ends: four unknowns and two
    // rows each.
    arma::uvec i_hvdc;
    std::vector<TapModuleControl> tap_module_control_mode;
    std::vector<TapPhaseControl> tap_phase_control_mode;
    arma::vec tap_module;  // per branch
    arma::vec tap_angle;   // per branch, rad
    arma::SpMat<int> Cf;
    arma::SpMat<int> Ct;
    AdmittanceMatrices admittances;
    arma::vec m;    // per i_u_m entry
    arma::vec tau;  // per i_u_tau entry
    arma::vec Pfp_vsc;
    arma::vec Pfn_vsc;
    arma::vec Pt_vsc;
    arma::vec Qt_vsc;
    arma::vec Pf_hvdc;
    arma::vec Qf_hvdc;
    arma::vec Pt_hvdc;
    arma::vec Qt_hvdc;
    arma::vec hvdc_angle_droop;  // MW/deg at the free links, 0 elsewhere
    arma::cx_vec ys;
    arma::cx_vec yshunt_bus;
    // Buses switched to their reactive limit (flag per bus, and the buses in
    // switching order): they keep a reactive balance and a free magnitude for
    // the rest of the solve.
    std::vector<bool> q_limited;
    arma::uvec q_limited_buses;
    // Regulated buses solved as PV: held by their own devices only, their
    // regulators gone (a reactive balance again once they reach a limit).
    arma::uvec held_pv_buses;
    // The P buses regulating one PQV bus together, with the bus's own devices
    // when they hold it too, share its reactive power: reactive rows at the
    // end of i_k_q and one unknown per group, last in x.
    ReactiveSharing sharing;
    arma::vec lambda;

private:
    // Working copies of one evaluation, kept to reuse their storage.
    struct Work {
        arma::vec Va, Vm, Pfp, Pfn, Pt, Qt, Pf_h, Pt_h, Qf_h, Qt_h, m, tau, lambda;
        arma::vec tap_module, tap_angle;
        AdmittanceMatrices admittances;
        arma::cx_vec V;
        arma::cx_vec Scalc;
    };
    Work work_;

    double vsc_q_setpoint(arma::uword n, double vm) const;
    double vsc_q_setpoint_slope(arma::uword n, double vm) const;
    // Slope of the j-th DC droop set point at DC voltage v (0 outside its
    // voltage band or power band).
    double vsc_dc_droop_slope(arma::uword j, double v) const;
    void apply_initial_values();
    // Reactive limits of the PV and P buses; true when a bus switched.
    bool apply_reactive_limits();
};

}  // namespace mivo
