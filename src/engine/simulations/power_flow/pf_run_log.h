#pragma once
// The caller's log of one power-flow run and the names its entries give.
// Island solves and the compilation of each step log into loggers of their
// own; what they say about the result (warnings and errors: a refused
// method, a control not applied, a failed solve, conflicting set points)
// reaches the caller's logger, each distinct entry once per run, however
// many fallback attempts or time steps repeat it. A compile entry whose
// values change from step to step (a set-point conflict) is one entry per
// run too: with the values of its first step and, in a run of several
// steps, how many steps give it. At its end a run warns of each slack bus
// that no unit in service holds, and, when steps or islands did not
// converge, says so in one warning. The driver's information entries (which
// path, which attempt was kept) stay out: the convergence reports carry
// them; what a run is told once (the bus held as the slack of an island
// without one) comes through inform.

#include <complex>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <armadillo>

#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/device_names.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/simulation_indices.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "utils/logger.h"

namespace mivo {

// The islands of one circuit's solve that did not converge: how many of
// those solved, and the first of them.
struct NotConverged {
    uint64_t islands = 0;   // islands solved
    uint64_t failed = 0;    // of them, not converged
    std::string first;      // the first that did not, by the name of its first bus
    std::string methods;    // the methods tried on it, in order ("" when none ran)
    double mismatch = 0.0;  // the error it was left with
    std::vector<arma::uword> buses;  // the circuit positions of the buses of those islands
};

class PfRunLog {
public:
    // target: the caller's logger (entries appended as they come); grid: the
    // grid the solved circuits were compiled from, for names, or null;
    // steps: the time steps of the run (0: the run of one circuit).
    explicit PfRunLog(Logger& target, const MultiCircuit* grid = nullptr, uint64_t steps = 0)
        : target_(target), names_(grid), steps_(steps) {}

    // Appends the warnings and errors of local that this run has not
    // appended before (same severity and texts); safe from several threads.
    void forward(const Logger& local);

    // The compile entries of time step t, as forward, except in a run of
    // several steps those whose values change from step to step: each is
    // kept by its other fields, with the values of the first step (by time
    // index) that gives it and the number of steps that do, and appended at
    // the run's end; safe from several threads.
    void forward_compile(uint64_t t, const Logger& local);

    // Appends an Information entry (message, device, device class) that this
    // run has not appended before; safe from several threads.
    void inform(const std::string& msg, const std::string& device, const std::string& device_class);

    const DeviceNames& names() const { return names_; }

    // Notes the circuit of time index t whose islands did not all converge
    // (what.failed > 0); safe from several threads.
    void note_not_converged(uint64_t t, NotConverged&& what);

    // Notes that the slack bus at circuit position `bus` (named `name`) of
    // time index t gives s (MW + j MVAr) while no unit in service holds it;
    // safe from several threads.
    void note_slack_without_unit(uint64_t t, arma::uword bus, const std::string& name, std::complex<double> s);

    // What the run says at its end, in this order: the compile entries kept
    // by forward_compile; a warning per slack bus noted without a unit (the
    // active and reactive power of the first step that gives it, by time
    // index, as "P MW, Q MVAr" with property "P, Q"); with several
    // steps, each of these says in how many. Then the one warning about what
    // did not converge, when something did not: over the run's steps, how
    // many did not and the first (by time index), or for a run of one
    // circuit how many of its islands; with the first one's methods and the
    // mismatch it was left with (none when no method ran; the tolerance as
    // expected value).
    void finish(double tolerance);

private:
    // An entry said once for the steps that give it.
    struct StepEntry {
        LogEntry entry;      // as the first step gave it
        uint64_t first = 0;  // that step
        uint64_t order = 0;  // its place among that step's entries
        uint64_t steps = 0;  // the steps that gave it
    };
    struct SlackWithoutUnit {
        std::string name;
        std::complex<double> s;  // MW + j MVAr, of the first step
        uint64_t first = 0;
        uint64_t steps = 0;
    };

    // Whether the entry of these fields is new to the run (then it is noted);
    // called under mutex_.
    bool first_time(LogSeverity severity, std::initializer_list<const std::string*> fields);
    // Appends e when new to the run; called under mutex_.
    void forward_entry(const LogEntry& e);
    // The text of an entry said once for the `steps` steps that give it, with
    // the values of `first`, the first of them.
    std::string over_steps(const std::string& msg, uint64_t steps, uint64_t first) const;
    void report_not_converged(double tolerance);

    Logger& target_;
    DeviceNames names_;
    uint64_t steps_;
    std::mutex mutex_;
    std::unordered_set<std::string> seen_;
    std::unordered_map<std::string, StepEntry> step_entries_;
    std::map<arma::uword, SlackWithoutUnit> slack_without_unit_;  // by bus
    uint64_t steps_not_converged_ = 0;
    uint64_t first_step_ = 0;
    std::optional<NotConverged> first_;
};

// The display texts of methods, in order, comma separated.
std::string method_list_text(const std::deque<SolverType>& methods);

// A warning per branch control in effect in c (tap module or angle control
// of an in-service row) that the result of `method` leaves out, naming the
// branch and the control, with the set point as expected value.
void warn_branch_controls_not_applied(const NumericalCircuit& c, const std::string& method,
                                      const DeviceNames& names, Logger& logger);

// With the distributed slack: a warning per active unit of the island whose
// nominal power cannot weigh its share (usable_slack_weight), saying that it
// takes none, or, when no unit of the island has a usable one, that the
// island's units share the slack equally.
void warn_unusable_slack_weights(const NumericalCircuit& island, const DeviceNames& names, Logger& logger);

// When the flow of the island holds a bus as slack that the island does not
// mark (indices.slack_chosen): its circuit position is added to flow_slack
// (when given) and an Information entry naming it to log (when given).
void note_flow_chosen_slack(const NumericalCircuit& island, const SimulationIndices& indices,
                            std::vector<arma::uword>* flow_slack, PfRunLog* log);

// Notes to log each bus that c marks slack, in service and solved (its
// voltage not 0) by an island that converged, at which no unit in service
// stands (an active generator or battery, or an active external grid its
// slack stands for), with the power the results give it. failed_buses: the
// buses (positions in c) of the islands that did not converge; when results
// did not converge and none is named, nothing is noted.
void note_slacks_without_unit(const NumericalCircuit& c, const NumericPowerFlowResults& results, PfRunLog& log,
                              const std::vector<arma::uword>& failed_buses);

// An error per in-service branch row of c that joins two buses without any
// series impedance: its admittance is infinite, and no method solves the
// island. Returns whether there was one.
bool log_branches_without_impedance(const NumericalCircuit& c, const DeviceNames& names, Logger& logger);

}  // namespace mivo
