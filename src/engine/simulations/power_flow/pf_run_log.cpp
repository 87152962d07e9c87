#include "engine/simulations/power_flow/pf_run_log.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "engine/simulations/power_flow/pf_controls.h"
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

void warn_unusable_slack_weights(const NumericalCircuit& island, const DeviceNames& names, Logger& logger) {
    const GeneratorData* blocks[] = {&island.generator_data, &island.battery_data};
    auto rows = [](const GeneratorData& b) {
        return std::min<uint64_t>({b.nelm, b.active.n_elem, b.snom.n_elem});
    };
    bool any_usable = false;
    bool any_unusable = false;
    for (const GeneratorData* b : blocks)
        for (uint64_t k = 0; k < rows(*b); ++k) {
            if (b->active[k] == 0) continue;
            (usable_slack_weight(b->snom[k]) ? any_usable : any_unusable) = true;
        }
    if (!any_unusable) return;
    const char* msg = any_usable ? pf_driver_messages::kUnusableSlackWeight : pf_driver_messages::kNoUsableSlackWeight;
    for (int block = 0; block < 2; ++block) {
        const GeneratorData& b = *blocks[block];
        for (uint64_t k = 0; k < rows(b); ++k)
            if (b.active[k] != 0 && !usable_slack_weight(b.snom[k]))
                logger.add_warning(msg, names.voltage_controller(island, block, k), format_fixed(b.snom[k]), "",
                                   block == 0 ? "Generator" : "Battery", "Snom");
    }
}

void note_flow_chosen_slack(const NumericalCircuit& island, const SimulationIndices& indices,
                            std::vector<arma::uword>* flow_slack, PfRunLog* log) {
    if (!indices.slack_chosen || indices.vd.is_empty()) return;
    const arma::uword b = indices.vd[0];
    const arma::uvec& buses = island.bus_data.original_idx;
    if (flow_slack) flow_slack->push_back(b < buses.n_elem ? buses[b] : b);
    if (log) log->inform(pf_driver_messages::kFlowChosenSlack, log->names().bus(island, b), "Bus");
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

bool PfRunLog::first_time(LogSeverity severity, std::initializer_list<const std::string*> fields) {
    std::string key = std::to_string(static_cast<int>(severity));
    for (const std::string* field : fields) append_field(key, *field);
    return seen_.insert(std::move(key)).second;
}

void PfRunLog::inform(const std::string& msg, const std::string& device, const std::string& device_class) {
    const std::string none;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!first_time(LogSeverity::Information, {&msg, &device, &none, &none, &device_class, &none})) return;
    target_.add_info(msg, device, "", "", device_class);
}

void PfRunLog::forward(const Logger& local) {
    const std::vector<LogEntry> entries = local.entries_snapshot();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const LogEntry& e : entries) {
        if (e.severity != LogSeverity::Warning && e.severity != LogSeverity::Error) continue;
        if (!first_time(e.severity,
                        {&e.msg, &e.device, &e.value, &e.expected_value, &e.device_class, &e.device_property}))
            continue;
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
