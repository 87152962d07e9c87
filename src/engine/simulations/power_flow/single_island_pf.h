#pragma once
// Power flow of one island with the basic formulation ("limited features":
// HVDC links enter as fixed active injections, converters are not
// modelled), trying the numerical methods of a fallback list in turn and
// keeping the best result; plus the rules of that fallback, shared with the
// complete-features path of the compiled-circuit power flow.

#include <deque>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/simulation_indices.h"
#include "engine/simulations/power_flow/convergence_report.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "engine/simulations/power_flow/power_flow_options.h"
#include "utils/logger.h"

namespace mivo {

class DeviceNames;
class PfFormulationTemplate;
class PfIslandCache;

// Every entry has finite real and imaginary parts and a modulus below 1e6
// (true for an empty vector).
bool is_valid_voltage(const arma::cx_vec& V);

// Methods of the limited path: solver_type alone without retrying;
// otherwise NR, PowellDogLeg, HELM, LM, LACPF, FASTDECOUPLED, GAUSS
// with solver_type moved (or added) to the front.
std::deque<SolverType> limited_features_methods(const PowerFlowOptions& options);

// Methods of the complete path: the same rule over NR, PowellDogLeg, LM.
std::deque<SolverType> complete_features_methods(const PowerFlowOptions& options);

// The start of an island's best result: V = V0 when valid, else the
// island's stored voltages; Scalc = S in MVA; the island's taps; norm_f 1e20.
NumericPowerFlowResults initial_best_result(const NumericalCircuit& island, const arma::cx_vec& V0,
                                           const arma::cx_vec& S);

// Judges one attempt r of method m against the best result so far: sets
// r.converged when its error is within the tolerance (a linear method
// reached as a fallback for an AC request counts as converged only then),
// records an improving attempt in the report and copies it into best when
// it is acceptable (linear method, error below 0.1, or no retrying); logs
// the rejections.
void judge_attempt(NumericPowerFlowResults& r, SolverType m, NumericPowerFlowResults& best,
                   const PowerFlowOptions& options, ConvergenceReport& report, Logger& logger);
// The same for an attempt that is not read afterwards: moved into best
// when kept.
void judge_attempt(NumericPowerFlowResults&& r, SolverType m, NumericPowerFlowResults& best,
                   const PowerFlowOptions& options, ConvergenceReport& report, Logger& logger);

// For a best result that is still the start because no attempt entered the
// report (no method ran, or none improved on it): its error becomes the
// mismatch that f, a formulation at the start voltage, finds there (within
// the tolerance it is converged), recorded as an attempt of NoSolver, so that
// the reported error is the real one and not the start's marker.
void settle_unimproved_start(NumericPowerFlowResults& best, PfFormulationTemplate& f,
                             const PowerFlowOptions& options, ConvergenceReport& report);

// The result of an island that has nothing to solve (f, a formulation at the
// start voltage, has no unknowns, as when every bus is slack): the state at
// the start voltage, that is the set points with their slack powers and
// flows, converged with error 0 and method NoSolver, recorded in the report
// as one NoSolver entry.
NumericPowerFlowResults result_without_unknowns(PfFormulationTemplate& f, ConvergenceReport& report);

// The island's power flow with fallback. V0, Sbus (per unit) and P_hvdc
// (per unit) have one entry per island bus. The returned result carries one
// convergence report and the elapsed time of the whole call. With
// without_inactive_branches the out-of-service branch rows are solved as
// absent, as an island copy without them would be, and their results are
// zero. The admittances come from cache when given (built from the island
// with the same without_inactive_branches), else from the thread's cache of
// the island. A method that refuses the island (fast-decoupled and HELM with
// a bus shared by several remote regulators, Gauss-Seidel with remote
// control) logs an error per bus it cannot hold; a result that leaves out
// the island's branch controls (no method here applies them) logs a warning
// per control. Devices are named through names (by default the island's
// names, else their positions).
NumericPowerFlowResults limited_features_power_flow(const NumericalCircuit& island, const SimulationIndices& indices,
                                                    const PowerFlowOptions& options, const arma::cx_vec& V0,
                                                    const arma::cx_vec& Sbus, const arma::vec& P_hvdc,
                                                    Logger& logger, bool without_inactive_branches = false,
                                                    PfIslandCache* cache = nullptr,
                                                    const DeviceNames* names = nullptr);

}  // namespace mivo
