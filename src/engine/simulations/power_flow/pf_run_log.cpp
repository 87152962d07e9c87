#include "engine/simulations/power_flow/pf_run_log.h"

#include <algorithm>
#include <string_view>

#include "engine/simulations/power_flow/pf_driver_messages.h"

namespace mivo {

namespace {

void append_field(std::string& key, std::string_view field) {
    key.append(std::to_string(field.size())).push_back(':');
    key.append(field);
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

}  // namespace mivo
