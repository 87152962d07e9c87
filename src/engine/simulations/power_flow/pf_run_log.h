#pragma once
// The caller's log of one power-flow run and the names its entries give.
// Island solves log into loggers of their own; what they say about the
// result (warnings and errors: a refused method, a control not applied, a
// failed solve) reaches the caller's logger, each distinct entry once per
// run, however many fallback attempts or time steps repeat it. The driver's
// information entries (which path, which attempt was kept) stay out: the
// convergence reports carry them.

#include <mutex>
#include <string>
#include <unordered_set>

#include <armadillo>

#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/device_names.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "utils/logger.h"

namespace mivo {

class PfRunLog {
public:
    // target: the caller's logger (entries appended as they come); grid: the
    // grid the solved circuits were compiled from, for names, or null.
    explicit PfRunLog(Logger& target, const MultiCircuit* grid = nullptr) : target_(target), names_(grid) {}

    // Appends the warnings and errors of local that this run has not
    // appended before (same severity and texts); safe from several threads.
    void forward(const Logger& local);

    const DeviceNames& names() const { return names_; }

private:
    Logger& target_;
    DeviceNames names_;
    std::mutex mutex_;
    std::unordered_set<std::string> seen_;
};

// A warning per branch control in effect in c (tap module or angle control
// of an in-service row) that the result of `method` leaves out, naming the
// branch and the control, with the set point as expected value.
void warn_branch_controls_not_applied(const NumericalCircuit& c, const std::string& method,
                                      const DeviceNames& names, Logger& logger);

// An error per in-service branch row of c that joins two buses without any
// series impedance: its admittance is infinite, and no method solves the
// island. Returns whether there was one.
bool log_branches_without_impedance(const NumericalCircuit& c, const DeviceNames& names, Logger& logger);

}  // namespace mivo
