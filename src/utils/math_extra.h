#pragma once
// Small numeric routines shared by the engine.

#include <armadillo>

namespace mivo {

// Snaps value to the nearest of the increasing steps (a tie goes up); values
// outside the range go to the first or last step. Steps that are not
// increasing before the matching interval are reported on standard error and
// the value is returned unchanged.
double round_to_nearest_step(const arma::vec& steps, double value);

}  // namespace mivo
