/*
 * Gathers the log entries of a power-flow run, which may span many time steps, and writes them to
 * one target logger without repeats. Entries that do not change with the step go out at once, the
 * first time their key is seen; those whose values change are counted per key and written by
 * finish(), with the values of their earliest step. Steps that did not converge are reduced to one
 * warning in the same way. The sets and maps behind this are shared between callers and guarded by
 * mutex_, which the public entry points take and their helpers expect to be held. The free
 * functions before them examine a circuit or its results and report what they find.
 */
#include "engine/simulations/power_flow/pf_run_log.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "engine/numerical_circuit/compile_messages.h"
#include "engine/simulations/power_flow/pf_controls.h"
#include "engine/simulations/power_flow/pf_driver_messages.h"

namespace mivo {

namespace msg = pf_driver_messages;

namespace {

// The key of an entry of this severity and these fields.
std::string entry_key(LogSeverity severity, std::initializer_list<const std::string*> fields) {
    // The length before each field keeps different splits apart: "ab", "c" gives 2:ab1:c and "a",
    // "bc" gives 1:a2:bc, where plain joining would give abc for both.
    std::string key = std::to_string(static_cast<int>(severity));
    for (const std::string* field : fields) key.append(std::to_string(field->size())).append(":").append(*field);
    return key;
}

// Six significant digits, whatever the size (a tolerance of 1e-10 reads as
// itself, not as 0.000000), independent of the locale.
std::string short_number(double value) {
    // Six digits with sign, point and exponent fit well within 64 characters, so the error code is
    // not looked at. to_chars writes no closing zero, hence the length from result.ptr. For
    // example 0.000123456789 becomes 0.000123457.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// The compile entries whose values change from step to step, and which of
// their fields carry them (the value of an out-of-bounds branch set point
// is the branch's name).
struct StepValued {
    // A flag that is true keeps its field out of the key in forward_compile(), so that steps
    // differing only there count as one entry.
    const char* msg;
    bool value;
    bool expected_value;
};
constexpr StepValued kStepValued[] = {
    {compile_messages::kDifferentSetPoints, true, true},
    {compile_messages::kBranchVoltageOutOfBounds, false, true},
    {compile_messages::kFluidNodeSoc, true, true},
};

// Finds the table row by the message's full text. Null means the entry is treated as an ordinary
// one, which forward_entry() then writes or drops by severity.
const StepValued* step_valued(const LogEntry& e) {
    if (e.severity != LogSeverity::Warning && e.severity != LogSeverity::Error) return nullptr;
    for (const StepValued& s : kStepValued)
        if (e.msg == s.msg) return &s;
    return nullptr;
}

// Counts one more step that gives `what` (of its step `first`, `steps` 0)
// under key, keeping what the first of them by time index gave.
template <typename Map, typename Key, typename Kept>
void count_step(Map& kept_by_key, Key&& key, Kept what) {
    // The value is passed as an lvalue and therefore copied, so it can still be moved into place
    // below when the key existed already.
    auto [it, added] = kept_by_key.try_emplace(std::forward<Key>(key), what);
    Kept& kept = it->second;
    if (!added && what.first < kept.first) {
        // The count belongs to the key, not to the step, so it moves to the new holder. Steps
        // arriving as 7, 3, 5 end with first 3 and count 3, the same as in any other order.
        what.steps = kept.steps;
        kept = std::move(what);
    }
    ++kept.steps;
}

// Whatever is not an error is written as a warning, so callers must have filtered out the other
// severities.
void add_entry(Logger& target, const LogEntry& e, const std::string& msg) {
    if (e.severity == LogSeverity::Error)
        target.add_error(msg, e.device, e.value, e.expected_value, e.device_class, e.device_property);
    else
        target.add_warning(msg, e.device, e.value, e.expected_value, e.device_class, e.device_property);
}

}  // namespace

// Reports each control mode that an active branch asks for and the given method does not apply.
// Module and phase are looked at separately, so one branch can give two warnings.
void warn_branch_controls_not_applied(const NumericalCircuit& c, const std::string& method,
                                      const DeviceNames& names, Logger& logger) {
    const ActiveBranchData& ad = c.active_branch_data;
    const PassiveBranchData& br = c.passive_branch_data;
    const std::string msg = method + pf_driver_messages::kControlNotApplied;
    // The shortest of the arrays read below sets the range, so incomplete data shortens the check
    // instead of reading past an end.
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
            // Power set points are stored per unit and shown multiplied by Sbase: 0.5 with a base
            // of 100 reads as 50. The voltage set point above is shown as stored.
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

// Needs two passes, because the message depends on whether any active unit, generator or battery,
// has a usable weight, and that is known only after all have been seen.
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
    // The number also tells names.voltage_controller() which kind of unit is meant, so it must
    // follow the order of blocks: 0 generators, 1 batteries.
    for (int block = 0; block < 2; ++block) {
        const GeneratorData& b = *blocks[block];
        for (uint64_t k = 0; k < rows(b); ++k)
            if (b.active[k] != 0 && !usable_slack_weight(b.snom[k]))
                logger.add_warning(msg, names.voltage_controller(island, block, k), format_fixed(b.snom[k]), "",
                                   block == 0 ? "Generator" : "Battery", "Snom");
    }
}

// Does nothing unless the slack was chosen by the indices' own logic and a slack bus exists. Both
// outputs are optional and may be null.
void note_flow_chosen_slack(const NumericalCircuit& island, const SimulationIndices& indices,
                            std::vector<arma::uword>* flow_slack, PfRunLog* log) {
    if (!indices.slack_chosen || indices.vd.is_empty()) return;
    const arma::uword b = indices.vd[0];
    const arma::uvec& buses = island.bus_data.original_idx;
    // The island's row is translated to its original position: with original_idx {4, 7, 9}, b = 1
    // is stored as 7. Without a mapping the row itself is stored.
    if (flow_slack) flow_slack->push_back(b < buses.n_elem ? buses[b] : b);
    if (log) log->inform(pf_driver_messages::kFlowChosenSlack, log->names().bus(island, b), "Bus");
}

// Marks the buses that have an active generator, battery or slack-source load, then notes each
// active slack bus left unmarked. Buses of failed islands are passed over, so a partly converged
// result still reports its good islands.
void note_slacks_without_unit(const NumericalCircuit& c, const NumericPowerFlowResults& results, PfRunLog& log,
                              const std::vector<arma::uword>& failed_buses) {
    // The power of a result that is no solution says nothing: only the
    // islands that converged are looked at.
    if (!results.converged && failed_buses.empty()) return;
    const BusData& bd = c.bus_data;
    const uint64_t nbus = std::min<uint64_t>({bd.nbus, bd.bus_types.size(), bd.active.n_elem, results.V.n_elem,
                                              results.Scalc.n_elem});
    std::vector<char> failed(nbus, 0);
    for (const arma::uword b : failed_buses)
        if (b < nbus) failed[b] = 1;
    std::vector<char> held(nbus, 0);
    // With a null source any active unit holds its bus; loads pass slack_source and hold it only
    // where that is set. The sign of the bus is tested before the cast, so unconnected units at −1
    // are ignored.
    auto hold = [&](const arma::ivec& bus, const arma::Col<int>& active, const arma::Col<int>* source) {
        const uint64_t n = std::min<uint64_t>({bus.n_elem, active.n_elem, source ? source->n_elem : bus.n_elem});
        for (uint64_t k = 0; k < n; ++k)
            if (active[k] != 0 && (!source || (*source)[k] != 0) && bus[k] >= 0 &&
                static_cast<uint64_t>(bus[k]) < nbus)
                held[static_cast<uint64_t>(bus[k])] = 1;
    };
    hold(c.generator_data.bus_idx, c.generator_data.active, nullptr);
    hold(c.battery_data.bus_idx, c.battery_data.active, nullptr);
    hold(c.load_data.bus_idx, c.load_data.active, &c.load_data.slack_source);
    const arma::uvec& positions = bd.original_idx;
    for (uint64_t b = 0; b < nbus; ++b) {
        if (bd.bus_types[b] != BusMode::Slack || bd.active[b] == 0 || held[b] || failed[b] ||
            std::abs(results.V[b]) == 0.0)
            continue;
        // The original position serves as the key, so the steps of one bus are counted together.
        log.note_slack_without_unit(c.t_idx, b < positions.n_elem ? positions[b] : b, log.names().bus(c, b),
                                    results.Scalc[b]);
    }
}

// Returns whether any error was logged. Branches out of service, with a missing end, with both
// ends on one bus or marked dc are left out.
bool log_branches_without_impedance(const NumericalCircuit& c, const DeviceNames& names, Logger& logger) {
    const PassiveBranchData& br = c.passive_branch_data;
    const uint64_t n = std::min<uint64_t>({br.nelm, br.active.n_elem, br.F.n_elem, br.T.n_elem, br.R.n_elem,
                                           br.X.n_elem});
    bool any = false;
    for (uint64_t k = 0; k < n; ++k) {
        if (br.active[k] == 0 || br.F[k] < 0 || br.T[k] < 0 || br.F[k] == br.T[k]) continue;
        // A dc array shorter than the branches counts the rest as not dc.
        if (k < br.dc.n_elem && br.dc[k] != 0) continue;
        // Only exact zeros in both parts count: R = 0 with X = 1e-9 is not reported.
        if (br.R[k] != 0.0 || br.X[k] != 0.0) continue;
        logger.add_error(pf_driver_messages::kNoImpedance, names.branch(c, k), "", "", names.branch_class(c, k));
        any = true;
    }
    return any;
}

// Tests and records in one step, since insert() says whether the key was new. It changes seen_, so
// the caller must hold mutex_.
bool PfRunLog::first_time(LogSeverity severity, std::initializer_list<const std::string*> fields) {
    return seen_.insert(entry_key(severity, fields)).second;
}

void PfRunLog::inform(const std::string& msg, const std::string& device, const std::string& device_class) {
    const std::string none;
    std::lock_guard<std::mutex> lock(mutex_);
    // The empty fields keep the key in the same six-field order as in forward_entry().
    if (!first_time(LogSeverity::Information, {&msg, &device, &none, &none, &device_class, &none})) return;
    target_.add_info(msg, device, "", "", device_class);
}

// Expects mutex_ to be held, and passes on warnings and errors only.
void PfRunLog::forward_entry(const LogEntry& e) {
    if (e.severity != LogSeverity::Warning && e.severity != LogSeverity::Error) return;
    if (!first_time(e.severity, {&e.msg, &e.device, &e.value, &e.expected_value, &e.device_class, &e.device_property}))
        return;
    add_entry(target_, e, e.msg);
}

void PfRunLog::forward(const Logger& local) {
    // The copy is made before locking, so other threads do not wait for it.
    const std::vector<LogEntry> entries = local.entries_snapshot();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const LogEntry& e : entries) forward_entry(e);
}

void PfRunLog::forward_compile(uint64_t t, const Logger& local) {
    // With fewer than two steps there is nothing to sum up. forward() takes mutex_ itself, and a
    // std::mutex cannot be locked twice by one thread, so this must come before the lock below.
    if (steps_ < 2) {
        forward(local);
        return;
    }
    const std::vector<LogEntry> entries = local.entries_snapshot();
    const std::string none;
    std::unordered_set<std::string> this_step;
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint64_t i = 0; i < entries.size(); ++i) {
        const LogEntry& e = entries[i];
        const StepValued* valued = step_valued(e);
        if (!valued) {
            forward_entry(e);
            continue;
        }
        // Fields that change with the step are replaced by an empty text, which gives all steps of
        // the same entry one key.
        std::string key = entry_key(e.severity, {&e.msg, &e.device, valued->value ? &none : &e.value,
                                                 valued->expected_value ? &none : &e.expected_value, &e.device_class,
                                                 &e.device_property});
        if (!this_step.insert(key).second) continue;  // a step counts once
        // The index i records the entry's place within its step, by which finish() orders entries
        // that share a first step.
        count_step(step_entries_, std::move(key), StepEntry{e, t, i, 0});
    }
}

void PfRunLog::note_slack_without_unit(uint64_t t, arma::uword bus, const std::string& name,
                                       std::complex<double> s) {
    std::lock_guard<std::mutex> lock(mutex_);
    count_step(slack_without_unit_, bus, SlackWithoutUnit{name, s, t, 0});
}

std::string PfRunLog::over_steps(const std::string& msg, uint64_t steps, uint64_t first) const {
    if (steps_ < 2) return msg;
    // Before :: only namespaces and types are looked up, so msg::kInSteps still finds the
    // namespace alias although a parameter is also called msg.
    return msg + msg::kInSteps + std::to_string(steps) + " of " + std::to_string(steps_) + msg::kNotConvergedSteps +
           msg::kValuesOfStep + std::to_string(first) + ")";
}

// Writes what was held back, and belongs after the last step has been noted. It empties nothing,
// so a second call would write the same entries again.
void PfRunLog::finish(double tolerance) {
    std::lock_guard<std::mutex> lock(mutex_);
    // By their first step, and within it in the order the step gave them.
    std::vector<const StepEntry*> kept;
    // Pointers into the map are enough, as the lock keeps others from changing it until the
    // entries are written.
    for (const auto& [key, e] : step_entries_) kept.push_back(&e);
    std::sort(kept.begin(), kept.end(), [](const StepEntry* a, const StepEntry* b) {
        return a->first != b->first ? a->first < b->first : a->order < b->order;
    });
    for (const StepEntry* e : kept) add_entry(target_, e->entry, over_steps(e->entry.msg, e->steps, e->first));
    // By their first step, then by bus.
    std::vector<const SlackWithoutUnit*> slacks;
    for (const auto& [bus, s] : slack_without_unit_) slacks.push_back(&s);
    // A stable sort keeps the map's own order among buses with the same first step.
    std::stable_sort(slacks.begin(), slacks.end(),
                     [](const SlackWithoutUnit* a, const SlackWithoutUnit* b) { return a->first < b->first; });
    for (const SlackWithoutUnit* s : slacks)
        target_.add_warning(over_steps(msg::kSlackWithoutUnit, s->steps, s->first), s->name,
                            format_fixed(s->s.real()) + " MW, " + format_fixed(s->s.imag()) + " MVAr", "", "Bus",
                            "P, Q");
    report_not_converged(tolerance);
}

// Joins the names with ", " in the order tried; an empty list gives an empty text.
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
    // Every call counts, but only the smallest step's details are kept: steps 5, 2, 9 leave a
    // count of 3 and the details of step 2.
    if (first_ && t >= first_step_) return;
    first_step_ = t;
    first_ = std::move(what);
}

// Takes no lock of its own, as finish() calls it with mutex_ held. It writes nothing when no
// failure was noted.
void PfRunLog::report_not_converged(double tolerance) {
    if (!first_) return;
    const NotConverged& f = *first_;
    const bool series = steps_ > 0;
    // A series counts steps, a single run counts islands: 3 failures in 24 steps read as 3 of 24,
    // and one failed island of four as 1 of 4.
    const uint64_t count = series ? steps_not_converged_ : f.failed;
    const uint64_t total = series ? steps_ : f.islands;
    const std::string text = std::string(msg::kNotConvergedHead) + std::to_string(count) + " of " +
                             std::to_string(total) + (series ? msg::kNotConvergedSteps : msg::kNotConvergedIslands);
    std::string where = f.first;
    std::string device_class = "Bus";
    if (series) {
        where = msg::kTimeStep + std::to_string(first_step_);
        // The bus is added only when there are several islands to tell apart. The device is then a
        // time step, no longer a bus, so its class is cleared.
        if (f.islands > 1) where += msg::kIslandOfBus + f.first;
        device_class.clear();
    }
    // Without a method run there is no mismatch to give.
    const bool tried = !f.methods.empty();
    target_.add_warning(text, where, tried ? short_number(f.mismatch) : "", short_number(tolerance), device_class,
                        tried ? f.methods : msg::kNoMethodTried);
}

}  // namespace mivo
