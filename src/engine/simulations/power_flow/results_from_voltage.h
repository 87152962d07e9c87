#pragma once
// Bus powers of the slack and PV buses, shunt power and branch currents,
// flows, losses and loadings from a solved bus voltage.

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"

namespace mivo {

// Completes r (sized for the island; the caller has stored r.V = V and
// r.Scalc = V∘conj(Ybus·V), per unit): r.Scalc of the slack buses from their
// rows of Ybus, of the PV buses as the active power of Sbus (the specified
// injection at the modules Vm, current and admittance loads included) and
// the computed reactive power, less the power conj(Yshunt_bus)·Vm² the
// shunts draw at every bus (r.Scalc is then what each bus gives to its
// branches);
// r.If = Yf·V and r.It = Yt·V (per unit); r.Sf, r.St and r.losses in MVA;
// r.loading = Sf / (rates + 1e-9). r.Scalc stays per unit. A branch end
// outside the island (negative position) has zero voltage. Ibus, when
// given, is Ybus·V as sp_times_cx_vec computes it.
void results_from_voltage(NumericPowerFlowResults& r, const NumericalCircuit& nc, const arma::cx_vec& Sbus,
                          const arma::cx_vec& Yshunt_bus, const arma::cx_vec& V, const arma::vec& Vm,
                          const arma::uvec& vd, const arma::uvec& pv, const arma::sp_cx_mat& Ybus,
                          const arma::sp_cx_mat& Yf, const arma::sp_cx_mat& Yt,
                          const arma::cx_vec* Ibus = nullptr);

}  // namespace mivo
