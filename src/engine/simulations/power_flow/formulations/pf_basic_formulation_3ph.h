#pragma once
// Unbalanced three-phase power-flow formulation. Every bus carries four
// conductor nodes (global node 4·b + c; c = 0 neutral, 1..3 phases a..c).
// The unknowns are the angles and magnitudes of the selected nodes of the
// non-slack buses; phase nodes balance complex power, neutral nodes complex
// current. Loads are constant power or constant current in star (grounded
// or with neutral return), delta or floating star, and constant admittance
// through their 4x4 block; generators, batteries and HVDC links (at their
// set points, as in the single-phase flow's limited path) inject a third of
// their power on each phase. A slack bus that nothing reaches holds its
// set-point voltage on its phases. Unknowns and equations follow the bus
// types as in the single-phase formulation: the phases of a
// voltage-controlled (PV) bus keep their magnitude at its set point and
// balance only active power. The Jacobian is built by forward differences,
// perturbing together the unknowns that no equation shares: one evaluation
// per group, not per unknown, restricted to the equations the group's steps
// reach.
//
// Per-unit system: each conductor is measured on the per-phase base Sbase/3,
// so that a balanced circuit reproduces the single-phase solution. Branch
// blocks are per unit as compiled; device powers and admittances (MVA) are
// divided by Sbase/3; result powers are MVA per conductor.

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/bus_injections.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/formulations/pf_formulation_template.h"
#include "utils/column_colouring.h"

namespace mivo {

class PfBasicFormulation3Ph : public PfFormulationTemplate {
public:
    // Builds the conductor admittance matrix, selects the nodes and sets the
    // start voltages from the circuit's bus voltages. Device and branch bus
    // positions and the sizes of the three-phase blocks are checked first
    // (std::out_of_range).
    PfBasicFormulation3Ph(const NumericalCircuit& nc, const PowerFlowOptions& options);

    void set_x(const arma::vec& x) override;
    arma::vec get_x() override;
    // Error of a trial state; the state is restored afterwards.
    PfCheckResult check_error(const arma::vec& x) override;
    // No control is ever applied; converged when error ≤ tolerance.
    PfUpdateResult update(const arma::vec& x, double ref_error) override;
    uint64_t size() override;
    arma::vec get_fx() override;
    // Forward differences with step 1e-6 at the state set_x(get_x()), equal
    // to the column-by-column ones: the unknowns that no equation shares
    // take their steps together, and each group's evaluation covers only
    // the equations its steps reach. Only non-zero differences are stored;
    // the state and fx are left as they were.
    arma::sp_mat get_J() override;
    // The same Jacobian, refilled in place while its number of entries stays.
    const arma::sp_mat& jacobian() override;
    // The thread's factorisation of J laid on the structural pattern
    // (explicit zeros where a difference came out zero), so that every
    // Jacobian of the circuit refactorises one analysis. A J outside that
    // pattern is factorised as it is.
    SparseLuReal& factorize_jacobian(const arma::sp_mat& J, SparseLuStatus& status) override;
    // Number of groups of unknowns the Jacobian perturbs together.
    arma::uword jacobian_groups() const { return jac_groups_.size(); }
    // Results per conductor: 4·nbus bus entries and 4·nbr branch entries
    // (out-of-service branches carry nothing); the bus power of a conductor
    // is the sum of the flows leaving it over its branches. The HVDC entries
    // are per link, three-phase totals in MW.
    NumericPowerFlowResults get_solution(int64_t iterations) override;
    // The unknowns and equations have no names: blank labels, one per entry,
    // so that the verbose prints of the methods list the values unnamed.
    std::vector<std::string> get_x_names() override;
    std::vector<std::string> get_fx_names() override;

    NumericalCircuit nc;
    arma::sp_cx_mat Ybus_3ph;  // 4·nbus square, per unit
    std::vector<arma::cx_mat44> Yff_3ph;
    std::vector<arma::cx_mat44> Yft_3ph;
    std::vector<arma::cx_mat44> Ytf_3ph;
    std::vector<arma::cx_mat44> Ytt_3ph;
    arma::uvec node_idx;  // selected global nodes, ascending
    arma::uvec idx_dVa;   // local positions of the unknown angles
    arma::uvec idx_dVm;   // local positions of the unknown magnitudes
    arma::uvec idx_dP;
    arma::uvec idx_dQ;

    // The voltage of every global node (0 at unselected nodes).
    arma::cx_vec full_voltage() const;
    // Device currents injected at every global node (MVA at 1 p.u.) for the
    // full voltage Vf, written into Id (resized).
    void device_currents(const arma::cx_vec& Vf, arma::cx_vec& Id) const;

private:
    // Adds the currents of the devices at `bus` (grouped by bus at
    // construction) into Id, in device order.
    void add_device_currents(arma::uword b, const arma::cx_vec& Vf, arma::cx_vec& Id) const;
    // Complex mismatch of global node g from Vf_, Ibus_ and Id_.
    std::complex<double> node_mismatch(arma::uword g) const;
    // The mismatch of the current V into f; Scalc is updated on request.
    void evaluate_mismatch(arma::vec& f, bool store_power);
    // The dependency pattern of the mismatch and its column groups.
    void build_jacobian_structure();
    // The Jacobian of get_J into J, in place when it has as many entries.
    void fill_jacobian(arma::sp_mat& J);
    // Writes the values of J into jac_structure_; false when J has an entry
    // outside the pattern or other dimensions.
    bool lay_on_structure(const arma::sp_mat& J);

    uint64_t nbus_ = 0;
    double phase_base_ = 1.0;  // Sbase / 3
    // Generators, batteries and loads of each bus b: entries
    // bus_gen_start_[b] .. bus_gen_start_[b + 1] - 1 of bus_gens_, likewise
    // for the batteries and the loads.
    std::vector<arma::uword> bus_gen_start_, bus_gens_, bus_bat_start_, bus_bats_, bus_load_start_, bus_loads_;
    // HVDC links at their set points (flows per link, p.u.) and the active
    // power they inject into each bus, MW (a third per phase).
    HvdcFlows hvdc_;
    arma::vec hvdc_p_;
    // Work vectors of the mismatch: full voltage (0 at unselected nodes),
    // network and device currents; of the Jacobian: mismatch, state
    // voltage, device currents and products of the entries of Ybus_rows_,
    // difference of every structural entry, buses marked by group.
    arma::cx_vec Vf_, Ibus_, Id_;
    arma::vec f_work_;
    arma::cx_vec V_work_, Id_work_, prod_work_;
    std::vector<double> diff_work_;
    std::vector<arma::uword> bus_work_;
    // A node with equations reached by a node h: its global position, the
    // rows of its active and reactive balances and the entry (g, h) of
    // Ybus_rows_ (none: the largest uword).
    struct EquationNode {
        arma::uword g, p, q, y;
    };
    // Jacobian structure, fixed at construction: Ybus_3ph by rows (its
    // transpose); the equation rows of each local node (as in EquationNode);
    // the nodes with equations whose mismatch depends on the voltage of
    // local node h, entries reach_start_[h] .. reach_start_[h + 1] - 1 of
    // reach_; the Jacobian pattern (rows: equations, columns: unknowns, rows
    // ascending) and its independent column groups; the pattern as a matrix,
    // for the factorisation.
    arma::sp_cx_mat Ybus_rows_;
    std::vector<arma::uword> p_row_, q_row_;
    std::vector<arma::uword> reach_start_;
    std::vector<EquationNode> reach_;
    std::vector<arma::uword> jac_col_ptrs_, jac_row_indices_;
    ColumnGroups jac_groups_;
    arma::sp_mat jac_structure_;
};

}  // namespace mivo
