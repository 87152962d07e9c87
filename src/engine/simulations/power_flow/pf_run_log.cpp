#include "engine/simulations/power_flow/pf_run_log.h"

#include <algorithm>
#include <string_view>

#include "engine/assets/all_devices.h"
#include "engine/simulations/power_flow/pf_driver_messages.h"

namespace mivo {

namespace {

// The position in the compiled circuit of row k of c (an island keeps it).
uint64_t circuit_position(const arma::uvec& original_idx, arma::uword k) {
    return k < original_idx.n_elem ? original_idx[k] : k;
}

// Calls f(device) for the branch device at compiled row `row` of grid (the
// compiled order: lines, DC lines, transformers, windings, UPFCs, series
// reactances, switches); false when there is none.
template <typename F>
bool with_branch_device(const MultiCircuit& grid, uint64_t row, F&& f) {
    bool done = false;
    bool found = false;
    auto visit = [&](const auto& list) {
        if (done) return;
        if (row >= list.size()) {
            row -= list.size();
            return;
        }
        done = true;
        if (!list[row]) return;
        f(*list[row]);
        found = true;
    };
    visit(grid.lines);
    visit(grid.dc_lines);
    visit(grid.transformers);
    visit(grid.windings);
    visit(grid.upfcs);
    visit(grid.series_reactances);
    visit(grid.switches);
    return found;
}

void append_field(std::string& key, std::string_view field) {
    key.append(std::to_string(field.size())).push_back(':');
    key.append(field);
}

}  // namespace

std::string PfDeviceNames::bus(const NumericalCircuit& c, arma::uword b) const {
    const BusData& bd = c.bus_data;
    if (b < bd.names.size() && !bd.names[b].empty()) return bd.names[b];
    const uint64_t pos = circuit_position(bd.original_idx, b);
    if (grid_ && pos < grid_->buses.size() && grid_->buses[pos]) return grid_->buses[pos]->name;
    return std::to_string(pos);
}

std::string PfDeviceNames::branch(const NumericalCircuit& c, arma::uword k) const {
    const PassiveBranchData& br = c.passive_branch_data;
    if (k < br.names.size() && !br.names[k].empty()) return br.names[k];
    const uint64_t pos = circuit_position(br.original_idx, k);
    std::string name;
    if (grid_ && with_branch_device(*grid_, pos, [&](const auto& d) { name = d.name; })) return name;
    return std::to_string(pos);
}

std::string PfDeviceNames::branch_class(const NumericalCircuit& c, arma::uword k) const {
    std::string kind = "Branch";
    if (grid_)
        with_branch_device(*grid_, circuit_position(c.passive_branch_data.original_idx, k),
                           [&](const auto& d) { kind = device_type_to_text(d.device_type); });
    return kind;
}

void warn_branch_controls_not_applied(const NumericalCircuit& c, const std::string& method,
                                      const PfDeviceNames& names, Logger& logger) {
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

bool log_branches_without_impedance(const NumericalCircuit& c, const PfDeviceNames& names, Logger& logger) {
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
