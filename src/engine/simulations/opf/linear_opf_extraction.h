#pragma once
// Turns a solved group LP into numbers in physical units: powers in MW
// (per-unit values times Sbase), angles in radians, costs in money per hour,
// status decisions as integers, loadings as flow over rating.

#include <armadillo>

#include "engine/optimization/lp_result.h"
#include "engine/simulations/opf/linear_opf_vars.h"

namespace mivo {

// A status or investment primal as an integer: rounded to the nearest one,
// since solvers accept integrality within a tolerance; negative and NaN give 0.
uint64_t status_value(double x);

GenerationOpfArrays extract_generator_results(const GenerationOpfVars& gen_vars, const LpResult& result,
                                              double Sbase);
BranchOpfArrays extract_branch_results(const BranchOpfVars& branch_vars, const LpResult& result, double Sbase);

// The association matrices map generators (batteries) to fuels, emission
// gases and technologies (rows) and may be empty when the grid has none.
LinearOpfGroupResults extract_linear_opf_results(const LinearOpfVars& vars, const LpResult& result,
                                                 const arma::sp_mat& A_emission, const arma::sp_mat& A_fuel,
                                                 const arma::sp_mat& A_gen_tech, double Sbase,
                                                 const arma::sp_mat& A_batt_tech);

}  // namespace mivo
