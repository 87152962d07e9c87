#include "engine/simulations/power_flow/pf_run_log.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "engine/simulations/power_flow/pf_driver_messages.h"

namespace mivo {

namespace msg = pf_driver_messages;

namespace {

void append_field(std::string& key, std::string_view field) {
    key.append(std::to_string(field.size())).push_back(':');
    key.append(field);
}

// Six significant digits, whatever the size (a tolerance of 1e-10 reads as
// itself, not as 0.000000), independent of the locale.
std::string short_number(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

}  // namespace

void warn_branch_controls_not_applied(const NumericalCircuit& c, const std::string& method,
                                      const DeviceNames& names, Logger& logger) {
    const ActiveBranchData& ad = c.active_branch_data;
    const PassiveBranchData& br = c.passive_branch_data;
    const std::string msg = method + pf_driver_messages::kControlNotApplied;
    const uint64_t n = std::min<uint64_t>({ad.nelm, br.active.n_elem, ad.tap_module_control_mode.size(),
                                           ad.tap_phase_control_mode.size(), ad.Pset.n_elem, ad.Qset.n_elem,
                                           ad.vset.n_elem});
    auto warn = [&](arma::uword k, const char* control, double set_point) {
        logger.add_warning(msg, names.branch(c, k), "", format_fixed(set_point), names.branch_class(c, k), control);
    };
    for (uint64_t k = 0; k < n; ++k) {
        if (br.active[k] == 0) continue;
        switch (ad.tap_module_control_mode[k]) {
            case TapModuleControl::Vm: warn(k, "Vm", ad.vset[k]); break;
            case TapModuleControl::Qf: warn(k, "Qf", ad.Qset[k] * c.Sbase); break;
            case TapModuleControl::Qt: warn(k, "Qt", ad.Qset[k] * c.Sbase); break;
            default: break;
        }
        switch (ad.tap_phase_control_mode[k]) {
            case TapPhaseControl::Pf: warn(k, "Pf", ad.Pset[k] * c.Sbase); break;
            case TapPhaseControl::Pt: warn(k, "Pt", ad.Pset[k] * c.Sbase); break;
            default: break;
        }
    }
}

bool log_branches_without_impedance(const NumericalCircuit& c, const DeviceNames& names, Logger& logger) {
    const PassiveBranchData& br = c.passive_branch_data;
    const uint64_t n = std::min<uint64_t>({br.nelm, br.active.n_elem, br.F.n_elem, br.T.n_elem, br.R.n_elem,
                                           br.X.n_elem});
    bool any = false;
    for (uint64_t k = 0; k < n; ++k) {
        if (br.active[k] == 0 || br.F[k] < 0 || br.T[k] < 0 || br.F[k] == br.T[k]) continue;
        if (k < br.dc.n_elem && br.dc[k] != 0) continue;
        if (br.R[k] != 0.0 || br.X[k] != 0.0) continue;
        logger.add_error(pf_driver_messages::kNoImpedance, names.branch(c, k), "", "", names.branch_class(c, k));
        any = true;
    }
    return any;
}

void PfRunLog::forward(const Logger& local) {
    const std::vector<LogEntry> entries = local.entries_snapshot();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const LogEntry& e : entries) {
        if (e.severity != LogSeverity::Warning && e.severity != LogSeverity::Error) continue;
        std::string key = std::to_string(static_cast<int>(e.severity));
        for (const std::string* field : {&e.msg, &e.device, &e.value, &e.expected_value, &e.device_class,
                                         &e.device_property})
            append_field(key, *field);
        if (!seen_.insert(std::move(key)).second) continue;
        if (e.severity == LogSeverity::Error)
            target_.add_error(e.msg, e.device, e.value, e.expected_value, e.device_class, e.device_property);
        else
            target_.add_warning(e.msg, e.device, e.value, e.expected_value, e.device_class, e.device_property);
    }
}

std::string method_list_text(const std::deque<SolverType>& methods) {
    std::string text;
    for (const SolverType m : methods) {
        if (!text.empty()) text += ", ";
        text += solver_type_to_text(m);
    }
    return text;
}

void PfRunLog::note_not_converged(uint64_t t, NotConverged&& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++steps_not_converged_;
    if (first_ && t >= first_step_) return;
    first_step_ = t;
    first_ = std::move(what);
}

void PfRunLog::report_not_converged(uint64_t steps, double tolerance) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!first_) return;
    const NotConverged& f = *first_;
    const bool series = steps > 0;
    const uint64_t count = series ? steps_not_converged_ : f.failed;
    const uint64_t total = series ? steps : f.islands;
    const std::string text = std::string(msg::kNotConvergedHead) + std::to_string(count) + " of " +
                             std::to_string(total) + (series ? msg::kNotConvergedSteps : msg::kNotConvergedIslands);
    std::string where = f.first;
    std::string device_class = "Bus";
    if (series) {
        where = msg::kTimeStep + std::to_string(first_step_);
        if (f.islands > 1) where += msg::kIslandOfBus + f.first;
        device_class.clear();
    }
    // Without a method run there is no mismatch to give.
    const bool tried = !f.methods.empty();
    target_.add_warning(text, where, tried ? short_number(f.mismatch) : "", short_number(tolerance), device_class,
                        tried ? f.methods : msg::kNoMethodTried);
}

}  // namespace mivo
