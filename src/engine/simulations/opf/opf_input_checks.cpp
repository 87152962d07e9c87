/*
 * Screens a compiled circuit before an optimal power flow reads it. Each check lists the values of
 * one row as Readings, and the first unusable one decides what happens. Injections go through
 * keep_injection, which logs the value and clears the row's active flag, while buses, branches and
 * DC links go through require_usable, which throws. The scope selects which values are looked at,
 * so a bad value that the study does not read changes nothing. check_opf_inputs runs the injection
 * checks first, then the throwing ones, and repairs starting voltages last.
 */
#include "engine/simulations/opf/opf_input_checks.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/assets/multi_circuit.h"
#include "engine/simulations/opf/opf_block_helpers.h"

namespace mivo {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// How a value may be: a finite number (a cost, or any other value), or a
// limit that may also be open.
enum class Kind { Cost, Value, Upper, Lower };

// One value under test with the name it is reported by. Kind defaults to Value, so an entry
// written with two fields must be finite, and a limit that may be open has to say so with Upper or
// Lower.
struct Reading {
    const char* property;
    double value;
    Kind kind = Kind::Value;
};

// NaN fails for every kind, because it is not finite and compares unequal to both infinities. An
// infinity passes only on the open side: an Upper of +inf is usable, an Upper of -inf is not.
bool usable(const Reading& r) {
    if (std::isfinite(r.value)) return true;
    return (r.kind == Kind::Upper && r.value == kInf) || (r.kind == Kind::Lower && r.value == -kInf);
}

// Cost and Value share the default text, since both must be finite; Kind::Cost differs only in the
// message that keep_injection picks.
const char* expected(Kind kind) {
    switch (kind) {
        case Kind::Upper: return opf_messages::kUpperLimit;
        case Kind::Lower: return opf_messages::kLowerLimit;
        default: return opf_messages::kFiniteNumber;
    }
}

// Scans in list order, so the order of the readings decides which property is reported when
// several are bad. The pointer refers into the caller's braced list, which lives only until the
// end of the calling expression, so it must not be stored.
const Reading* first_unusable(std::initializer_list<Reading> readings) {
    for (const Reading& r : readings)
        if (!usable(r)) return &r;
    return nullptr;
}

// Injection k of a block: logs its first unusable value and takes it out of
// service. True when it stays in.
bool keep_injection(arma::Col<int>& active, uint64_t k, const std::string& name, const char* device_class,
                    std::initializer_list<Reading> readings, Logger& logger) {
    const Reading* bad = first_unusable(readings);
    if (bad == nullptr) return true;
    logger.add_error(bad->kind == Kind::Cost ? opf_messages::kNonFiniteCost : opf_messages::kNonFiniteValue, name,
                     format_fixed(bad->value), expected(bad->kind), device_class, bad->property);
    // Only the flag changes: the bad value stays in its row, so code that runs later has to test
    // active before it reads the other columns.
    active(k) = 0;
    return false;
}

// A bus or branch element: std::invalid_argument at its first unusable value.
void require_usable(const std::string& name, const char* device_class, std::initializer_list<Reading> readings) {
    // Nothing is switched off here. The exception ends the whole check, so at most one bad bus or
    // branch element is named per run.
    const Reading* bad = first_unusable(readings);
    if (bad == nullptr) return;
    throw std::invalid_argument(std::string(device_class) + " '" + name + "': " + bad->property + " is " +
                                format_fixed(bad->value) + ", " + expected(bad->kind) + opf_messages::kNeededForOpf);
}

// The class of row k of the load-like block, compiled in the grid's order.
const char* load_like_class(const MultiCircuit& grid, uint64_t k) {
    // end grows inside the conditions and holds the first row after the class being tested. With 3
    // loads, 2 static generators and 1 external grid, row 4 fails 4 < 3 and passes 4 < 5, so it is
    // a StaticGenerator; row 6 passes none and is a CurrentInjection. A change in the order in
    // which the rows are compiled must be repeated here.
    uint64_t end = grid.loads.size();
    if (k < end) return "Load";
    if (k < (end += grid.static_generators.size())) return "StaticGenerator";
    if (k < (end += grid.external_grids.size())) return "ExternalGrid";
    return "CurrentInjection";
}

void check_loads(LoadData& ld, const MultiCircuit& grid, const OpfInputScope& scope, Logger& logger) {
    for (uint64_t k = 0; k < ld.active.n_elem; ++k) {
        // Rows already out of service are skipped, so their values may be anything without
        // producing a log entry.
        if (ld.active(k) == 0) continue;
        const char* device_class = load_like_class(grid, k);
        const std::string& name = name_at(ld.names, k);
        // The active parts are needed in both scopes and come first. A load that fails here skips
        // the scope's own check, so it is logged once even if its reactive part or cost is bad as
        // well.
        if (!keep_injection(ld.active, k, name, device_class,
                            {{"P", ld.S(k).real()}, {"Ir", ld.I(k).real()}, {"G", ld.Y(k).real()}}, logger))
            continue;
        if (scope.ac) {
            keep_injection(ld.active, k, name, device_class,
                           {{"Q", ld.S(k).imag()}, {"Ii", ld.I(k).imag()}, {"B", ld.Y(k).imag()}}, logger);
        } else {
            keep_injection(ld.active, k, name, device_class, {{"Cost", ld.cost(k), Kind::Cost}}, logger);
        }
    }
}

// The values of a generator or battery row both studies read, then those of
// the scope. False when it was left out.
bool keep_generator_row(GeneratorData& gd, uint64_t k, const char* device_class, const OpfInputScope& scope,
                        Logger& logger) {
    const std::string& name = name_at(gd.names, k);
    // The groups run from the common values to the optional ones, and each failure returns at
    // once. A unit therefore gets at most one entry for an unusable value, and later groups see
    // only units still in service.
    if (!keep_injection(gd.active, k, name, device_class,
                        {{"Cost", gd.cost_1(k), Kind::Cost},
                         {"Cost2", gd.cost_2(k), Kind::Cost},
                         {"Cost0", gd.cost_0(k), Kind::Cost},
                         {"P", gd.p(k)},
                         {"Pmin", gd.pmin(k), Kind::Lower},
                         {"Pmax", gd.pmax(k), Kind::Upper}},
                        logger))
        return false;
    // The scope flag stands before the call on purpose: keep_injection has side effects, and
    // short-circuiting keeps it from removing a unit over values that this study does not use. The
    // groups below follow the same pattern.
    if (scope.ac && !keep_injection(gd.active, k, name, device_class,
                                    {{"Q", gd.q(k)},
                                     {"Qmin", gd.qmin(k), Kind::Lower},
                                     {"Qmax", gd.qmax(k), Kind::Upper},
                                     {"Vset", gd.v(k)},
                                     {"Snom", gd.snom(k), Kind::Upper}},
                                    logger))
        return false;
    if (scope.ramps && !keep_injection(gd.active, k, name, device_class,
                                       {{"ramp_up", gd.ramp_up(k), Kind::Upper},
                                        {"ramp_down", gd.ramp_down(k), Kind::Upper}},
                                       logger))
        return false;
    if (scope.unit_commitment && !keep_injection(gd.active, k, name, device_class,
                                                 {{"startup_cost", gd.startup_cost(k), Kind::Cost},
                                                  {"shutdown_cost", gd.shutdown_cost(k), Kind::Cost}},
                                                 logger))
        return false;
    if (scope.glsk_costs &&
        !keep_injection(gd.active, k, name, device_class, {{"shift_key", gd.shift_key(k), Kind::Cost}}, logger))
        return false;
    // Units that are not expansion candidates are passed over, so their capex and expansion rate
    // may be left unusable.
    if (scope.expansion && gd.expansion_candidate(k) != 0 &&
        !keep_injection(gd.active, k, name, device_class,
                        {{"capex", gd.capex(k), Kind::Cost}, {"expansion_rate", gd.expansion_rate(k)}}, logger))
        return false;
    // Crossed limits are reported but the unit stays in service and the function still returns
    // true. A Pmin of 20 with a Pmax of 10 is logged, while an open limit such as -inf below 10 is
    // not.
    if (scope.generation_limits && gd.dispatchable(k) != 0 && gd.pmin(k) > gd.pmax(k))
        logger.add_error(opf_messages::kPminAbovePmax, name, gd.pmin(k), gd.pmax(k), device_class, "Pmin");
    return true;
}

void check_generators(GeneratorData& gd, const OpfInputScope& scope, Logger& logger) {
    for (uint64_t k = 0; k < gd.active.n_elem; ++k)
        if (gd.active(k) != 0) keep_generator_row(gd, k, "Generator", scope, logger);
}

void check_batteries(BatteryData& bd, const OpfInputScope& scope, Logger& logger) {
    for (uint64_t k = 0; k < bd.active.n_elem; ++k) {
        // The order of the two tests matters: keep_generator_row does not look at active itself,
        // and its false result means the row has just been taken out, so the storage values need
        // no second entry.
        if (bd.active(k) == 0 || !keep_generator_row(bd, k, "Battery", scope, logger)) continue;
        // The discharge efficiency has a check of its own in the battery block.
        keep_injection(bd.active, k, name_at(bd.names, k), "Battery",
                       {{"Enom", bd.enom(k)},
                        {"min_soc", bd.min_soc(k)},
                        {"max_soc", bd.max_soc(k)},
                        {"soc_0", bd.soc_0(k)},
                        {"charge_efficiency", bd.charge_efficiency(k)}},
                       logger);
    }
}

void check_shunts(ShuntData& sd, const MultiCircuit& grid, const OpfInputScope& scope, Logger& logger) {
    for (uint64_t k = 0; k < sd.active.n_elem; ++k) {
        if (sd.active(k) == 0) continue;
        const std::string& name = name_at(sd.names, k);
        // Fixed shunts fill the first grid.shunts.size() rows and the controllable ones follow, so
        // with 4 fixed shunts row 4 is the first controllable one. The class name and the choice
        // of values below both rest on this order.
        const bool controllable_shunt = k >= grid.shunts.size();
        const char* device_class = controllable_shunt ? "ControllableShunt" : "Shunt";
        if (!scope.ac) {
            // The linear OPF reads the conductance only (drawn at 1 p.u.).
            keep_injection(sd.active, k, name, device_class, {{"G", sd.Y(k).real()}}, logger);
        } else if (controllable_shunt && sd.controllable(k) != 0) {
            // Its admittance is the variable: the limits and set point are read.
            keep_injection(sd.active, k, name, device_class,
                           {{"bmin", sd.qmin(k), Kind::Lower}, {"bmax", sd.qmax(k), Kind::Upper}, {"Vset", sd.vset(k)}},
                           logger);
        } else {
            keep_injection(sd.active, k, name, device_class, {{"G", sd.Y(k).real()}, {"B", sd.Y(k).imag()}}, logger);
        }
    }
}

void check_buses(const BusData& bd, const OpfInputScope& scope) {
    for (uint64_t b = 0; b < bd.nbus; ++b) {
        if (bd.active(b) == 0) continue;
        const std::string& name = name_at(bd.names, b);
        // The linear OPF has voltage magnitudes at DC buses only.
        if (scope.ac || bd.is_dc(b) != 0)
            require_usable(name, "Bus", {{"vmin", bd.Vmin(b), Kind::Lower}, {"vmax", bd.Vmax(b), Kind::Upper}});
        // Angle limits are checked in the linear scope for every active bus, DC buses included.
        // Infinite limits pass on their open side.
        if (!scope.ac)
            require_usable(name, "Bus",
                           {{"angle_min", bd.angle_min(b), Kind::Lower}, {"angle_max", bd.angle_max(b), Kind::Upper}});
    }
}

void check_branches(const PassiveBranchData& br, const ActiveBranchData& abr, const OpfInputScope& scope,
                    Logger& logger) {
    for (uint64_t k = 0; k < br.active.n_elem; ++k) {
        if (br.active(k) == 0) continue;
        const std::string& name = name_at(br.names, k);
        // The rate and the overload cost are looked at only when loading is monitored, so an
        // unmonitored branch may carry any value in both.
        const bool monitored = br.monitor_loading(k) != 0;
        require_usable(name, "Branch",
                       {{"R", br.R(k)},
                        {"X", br.X(k)},
                        {"tap_module", abr.tap_module(k)},
                        {"tap_phase", abr.tap_angle(k)}});
        if (monitored) {
            require_usable(name, "Branch", {{"rate", br.rates(k), Kind::Upper}});
            // A negative but finite rate does not throw; it is logged and the study goes on. NaN
            // and -inf never get this far, because the line above has already thrown for them.
            if (br.rates(k) < 0.0)
                logger.add_error(opf_messages::kNegativeRate, name, br.rates(k), 0.0, "Branch", "rate");
            if (!scope.ac || scope.slack_costs) require_usable(name, "Branch", {{"Cost", br.overload_cost(k)}});
        }
        // The size test guards the index and makes a branch beyond the end of the mode list count
        // as fixed. Phase limits are needed only where the phase is controlled, since a fixed tap
        // is described by tap_phase alone.
        const bool phase_controlled = k < abr.tap_phase_control_mode.size() &&
                                      abr.tap_phase_control_mode[k] != TapPhaseControl::fixed;
        if (phase_controlled)
            require_usable(name, "Branch",
                           {{"tap_phase_min", abr.tap_angle_min(k)}, {"tap_phase_max", abr.tap_angle_max(k)}});
        // From here on the values matter to the AC scope only; a linear study accepts a branch
        // with unusable G, B or tap module limits.
        if (!scope.ac) continue;
        require_usable(name, "Branch", {{"G", br.G(k)}, {"B", br.B(k)}});
        const bool module_controlled = k < abr.tap_module_control_mode.size() &&
                                       abr.tap_module_control_mode[k] != TapModuleControl::fixed;
        if (module_controlled)
            require_usable(name, "Branch",
                           {{"tap_module_min", abr.tap_module_min(k)}, {"tap_module_max", abr.tap_module_max(k)}});
    }
}

void check_dc_links(const HvdcData& hv, const VscData& vsc, const OpfInputScope& scope) {
    for (uint64_t k = 0; k < hv.active.n_elem; ++k) {
        if (hv.active(k) == 0) continue;
        const std::string& name = name_at(hv.names, k);
        // The rate is read as a plain Value, so an infinite rating stops the study here, whereas a
        // branch rate of +inf is accepted. The converter rate below follows the same rule.
        require_usable(name, "HvdcLine", {{"rate", hv.rates(k)}, {"Pset", hv.Pset(k)}});
        // The droop matters only to a free link in the linear scope. A link beyond the end of
        // control_mode is not taken as free, and the size test keeps the index in range.
        if (!scope.ac && k < hv.control_mode.size() && hv.control_mode[k] == HvdcControlType::type_0_free)
            require_usable(name, "HvdcLine", {{"angle_droop", hv.angle_droop(k)}});
    }
    for (uint64_t k = 0; k < vsc.active.n_elem; ++k) {
        if (vsc.active(k) == 0) continue;
        const std::string& name = name_at(vsc.names, k);
        require_usable(name, "Vsc", {{"rate", vsc.rates(k)}});
        if (scope.ac)
            require_usable(name, "Vsc",
                           {{"alpha1", vsc.alpha1(k)}, {"alpha2", vsc.alpha2(k)}, {"alpha3", vsc.alpha3(k)}});
    }
}

}  // namespace

void check_opf_inputs(NumericalCircuit& nc, const MultiCircuit& grid, const OpfInputScope& scope, Logger& logger) {
    // Injections come before the checks that may throw, so their log entries are already written
    // when a bus or branch stops the study.
    check_loads(nc.load_data, grid, scope, logger);
    check_generators(nc.generator_data, scope, logger);
    check_shunts(nc.shunt_data, grid, scope, logger);
    // Batteries are checked in the linear scope only; with scope.ac their rows keep their active
    // flags whatever they hold.
    if (!scope.ac) check_batteries(nc.battery_data, scope, logger);
    check_buses(nc.bus_data, scope);
    if (scope.network) {
        check_branches(nc.passive_branch_data, nc.active_branch_data, scope, logger);
        check_dc_links(nc.hvdc_data, nc.vsc_data, scope);
    }
    BusData& bd = nc.bus_data;
    // Covers every bus, in service or not, and is reached only if nothing above has thrown. One
    // bad part is enough: a voltage with a finite real part and a NaN imaginary part is replaced
    // as a whole by 1 with angle 0.
    for (uint64_t b = 0; b < bd.Vbus.n_elem; ++b) {
        if (std::isfinite(bd.Vbus(b).real()) && std::isfinite(bd.Vbus(b).imag())) continue;
        logger.add_warning(opf_messages::kNonFiniteStartVoltage, name_at(bd.names, b),
                           format_fixed(std::abs(bd.Vbus(b))), opf_messages::kFiniteNumber, "Bus", "voltage");
        bd.Vbus(b) = 1.0;
    }
}

}  // namespace mivo
