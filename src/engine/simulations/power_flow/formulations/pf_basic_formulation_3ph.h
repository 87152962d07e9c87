#pragma once
// Unbalanced three-phase power-flow formulation. Every bus carries four
// conductor nodes (global node 4·b + c; c = 0 neutral, 1..3 phases a..c).
// The unknowns are the angles and magnitudes of the selected nodes of the
// non-slack buses; phase nodes balance complex power, neutral nodes complex
// current. Loads are constant power or constant current in star (grounded
// or with neutral return), delta or floating star, and constant admittance
// through their 4x4 block; generators inject a third of their power on each
// phase. Unknowns and equations follow the bus types as in the single-phase
// formulation: the phases of a voltage-controlled (PV) bus keep their
// magnitude at its set point and balance only active power. The Jacobian is
// built by forward differences.
//
// Per-unit system: each conductor is measured on the per-phase base Sbase/3,
// so that a balanced circuit reproduces the single-phase solution. Branch
// blocks are per unit as compiled; device powers and admittances (MVA) are
// divided by Sbase/3; result powers are MVA per conductor.

#include <cstdint>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/formulations/pf_formulation_template.h"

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
    // Forward differences with step 1e-6; the state is restored afterwards.
    arma::sp_mat get_J() override;
    // Results per conductor: 4·nbus bus entries and 4·nbr branch entries.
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
    // full voltage Vf.
    arma::cx_vec device_currents(const arma::cx_vec& Vf) const;

private:
    uint64_t nbus_ = 0;
    double phase_base_ = 1.0;  // Sbase / 3
};

}  // namespace mivo
