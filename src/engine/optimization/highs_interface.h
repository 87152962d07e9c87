#pragma once
// Solving an LP model with HiGHS. HiGHS's own types stay inside the source
// file of this function.

#include "engine/optimization/lp_model.h"
#include "engine/optimization/lp_result.h"

namespace mivo {

// Builds a fresh HiGHS problem from the model, runs it and maps every outcome
// to an LpResult (never an exception for a solver failure). Every term's
// column is checked against the model's columns first (std::out_of_range).
// verbose: progress lines and HiGHS's own log on standard output.
LpResult HighsInterface(const LpModel& model, bool verbose);

}  // namespace mivo
