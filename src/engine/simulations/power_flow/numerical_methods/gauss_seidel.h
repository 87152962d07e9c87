#pragma once
// Gauss-Seidel power flow of one island: sweeps of the PQ and then the PV
// buses with the Gauss-Seidel voltage update, with the reactive limits and
// the distributed slack applied once the mismatch is small.

#include <armadillo>

#include "engine/numerical_circuit/admittance_matrices.h"
#include "engine/numerical_circuit/device_names.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/simulation_indices.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "engine/simulations/power_flow/power_flow_options.h"
#include "utils/logger.h"

namespace mivo {

// Solves the island from V_start with the specified power S, current I and
// admittance Y injections (per unit) and the per-bus reactive limits. The
// PQ buses of a sweep use the voltages from before the sweep; the PV buses
// then take their reactive power from the network and keep their start
// modules. Reads tolerance, max_iter (negative counts as 0), control_Q,
// distributed_slack and verbose from options; the given indices and S are
// not changed (the controls work on copies). With verbose > 1 a non-finite
// mismatch is logged; it never stops the iterations. An island with P or
// PQV buses (remote voltage control) is not solved: an Error entry per PQV
// bus (per P bus when there is none), named by names, and the start voltage
// as a non-converged result (norm_f 1e20).
NumericPowerFlowResults gauss_seidel_power_flow(const NumericalCircuit& nc, const arma::cx_vec& V_start,
                                                const arma::cx_vec& S, const arma::cx_vec& I, const arma::cx_vec& Y,
                                                const arma::vec& Qmin, const arma::vec& Qmax,
                                                const SimulationIndices& indices, const AdmittanceMatrices& adm,
                                                const PowerFlowOptions& options, Logger& logger,
                                                const DeviceNames& names = DeviceNames());

}  // namespace mivo
