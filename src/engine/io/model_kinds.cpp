/*
 * Fills groupings, buses, branch groups and injections from their JSON records. Each parser first
 * calls that of its parent kind, so idtag and name are set before the kind's own keys are read; a
 * battery goes through generator, injection parent, physical device and editable device.
 * References are resolved by idtag in ctx.lookup, so a device must be there before a record that
 * names it is read. Within a generator the order of reads also decides the result, as Q can come
 * from the power factor or from its own key.
 */
#include "engine/io/model_kinds.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/assets/all_devices.h"

namespace mivo::model_io {

namespace msg = io_messages;

namespace {

// Profile readers of one double or bool member, with the plain setters: the
// profile replaces the member, a value fills it.
void number_profile(const Value& o, const char* key, Profile<double>& member, RecordContext& ctx) {
    parseJsonProfile<double>(
        key, o, [&](Profile<double>&& p) { member = std::move(p); }, [&](const double& v) { member.fill(v); }, ctx);
}

// A limit's profile: an infinity stands for no limit.
void limit_profile(const Value& o, const char* key, Profile<double>& member, RecordContext& ctx) {
    parseJsonProfile<double, LimitElement>(
        key, o, [&](Profile<double>&& p) { member = std::move(p); }, [&](const double& v) { member.fill(v); }, ctx);
}

void bool_profile(const Value& o, const char* key, Profile<bool>& member, RecordContext& ctx) {
    parseJsonProfile<bool>(
        key, o, [&](Profile<bool>&& p) { member = std::move(p); }, [&](const bool& v) { member.fill(v); }, ctx);
}

// The profile holds shared pointers, so a single bus filled into it is one Bus object referred to
// from the steps, not a copy for each.
void bus_profile(const Value& o, const char* key, Profile<std::shared_ptr<Bus>>& member, RecordContext& ctx) {
    parseJsonBusProfile(
        key, o, [&](Profile<std::shared_ptr<Bus>>&& p) { member = std::move(p); },
        [&](const std::shared_ptr<Bus>& v) { member.fill(v); }, ctx);
}

// Makes the search function that read_reference expects. T can't be deduced from the argument and
// has to be named at the call. The result refers to the lookup without copying it, so it must not
// outlive the context.
template <typename T>
auto finder(const AssetsLookup& lookup) {
    return [&lookup](const std::string& idtag, Logger& logger) { return lookup.find<T>(idtag, logger); };
}

}  // namespace

// ------------------------------------------------------------------ groupings

void parse_modelling_authority(const Value& o, const std::shared_ptr<ModellingAuthority>& d, RecordContext& ctx) {
    parseJsonEditableDevice(o, *d, ctx);
}

// Serves groupings that have no keys beyond the common ones and the coordinates. A shared pointer
// to a kind derived from GenericAreaGroup converts to the parameter type, so such kinds can be
// passed directly.
void parse_area_group(const Value& o, const std::shared_ptr<GenericAreaGroup>& d, RecordContext& ctx) {
    parseJsonGenericAreaGroup(o, *d, ctx);
}

void parse_area(const Value& o, const std::shared_ptr<Area>& d, RecordContext& ctx) {
    parseJsonGenericAreaGroup(o, *d, ctx);
    // A profile is moved straight into the member, while a single value goes through the setter of
    // Area instead of a plain fill.
    parseJsonProfile<double>(
        "spinning_reserve_requirement", o,
        [&](Profile<double>&& p) { d->spinning_reserve_requirement_prof = std::move(p); },
        [&](const double& v) { d->set_spinning_reserve_requirement_val(v); }, ctx);
}

// The name read here is what parse_generator_common later copies into a generator's tpe, so
// technologies have to be complete before the generators are read.
void parse_technology(const Value& o, const std::shared_ptr<Technology>& d, RecordContext& ctx) {
    parseJsonEditableDevice(o, *d, ctx);
    read_text(o, "name2", d->name2, ctx);
    read_text(o, "name3", d->name3, ctx);
    read_text(o, "name4", d->name4, ctx);
    read_text(o, "color", d->color, ctx);
}

void parse_fuel(const Value& o, const std::shared_ptr<Fuel>& d, RecordContext& ctx) {
    parseJsonEditableDevice(o, *d, ctx);
    read_text(o, "color", d->color, ctx);
    read_number(o, "cost", d->cost, ctx);
}

void parse_emission_gas(const Value& o, const std::shared_ptr<EmissionGas>& d, RecordContext& ctx) {
    parseJsonEditableDevice(o, *d, ctx);
    read_text(o, "color", d->color, ctx);
    read_number(o, "cost", d->cost, ctx);
}

// The groupings named here must already be in the lookup. Substations in turn are looked up by
// voltage levels and buses, which gives the reading order: groupings, substations, voltage levels,
// buses, and then the injections that name a bus.
void parse_substation(const Value& o, const std::shared_ptr<Substation>& d, RecordContext& ctx) {
    parseJsonGenericAreaGroup(o, *d, ctx);
    read_reference(o, "country", d->country, ctx, finder<Country>(ctx.lookup));
    read_reference(o, "community", d->community, ctx, finder<Community>(ctx.lookup));
    read_reference(o, "area", d->area, ctx, finder<Area>(ctx.lookup));
    read_reference(o, "zone", d->zone, ctx, finder<Zone>(ctx.lookup));
    read_reference(o, "region", d->region, ctx, finder<Region>(ctx.lookup));
    read_reference(o, "municipality", d->municipality, ctx, finder<Municipality>(ctx.lookup));
}

void parse_voltage_level(const Value& o, const std::shared_ptr<VoltageLevel>& d, RecordContext& ctx) {
    parseJsonPhysicalDevice(o, *d, ctx);
    // read_flexible also takes a text that starts with a number, so "132 kV" gives 132. The Vnom
    // of a bus goes through read_number instead, which has no such text branch.
    read_flexible(o, "Vnom", d->Vnom, ctx);
    read_reference(o, "substation", d->substation, ctx, finder<Substation>(ctx.lookup));
}

// The state and start voltages (active, is_slack, Vm0, Va0) are profiles that may change over
// time; the other numbers are single values for the whole study. Keys that are absent leave what
// the bus was created with.
void parse_bus(const Value& o, const std::shared_ptr<Bus>& d, RecordContext& ctx) {
    Bus& bus = *d;
    parseJsonPhysicalDevice(o, bus, ctx);
    bool_profile(o, "active", bus.active, ctx);
    bool_profile(o, "is_slack", bus.is_slack, ctx);
    number_profile(o, "Vm0", bus.Vm0, ctx);
    number_profile(o, "Va0", bus.Va0, ctx);
    read_bool(o, "is_dc", bus.is_dc, ctx);
    read_bool(o, "is_internal", bus.is_internal, ctx);
    read_number(o, "Vnom", bus.Vnom, ctx);
    // The JSON keys are capitalised while the members are vmin and vmax. The keys are the file
    // format and must keep their spelling if the members are renamed.
    read_number(o, "Vmin", bus.vmin, ctx);
    read_number(o, "Vmax", bus.vmax, ctx);
    read_number(o, "Vm_cost", bus.Vm_cost, ctx);
    read_number(o, "angle_min", bus.angle_min, ctx);
    read_number(o, "angle_max", bus.angle_max, ctx);
    read_number(o, "angle_cost", bus.angle_cost, ctx);
    read_number(o, "r_fault", bus.r_fault, ctx);
    read_number(o, "x_fault", bus.x_fault, ctx);
    read_number(o, "x", bus.x, ctx);
    read_number(o, "y", bus.y, ctx);
    read_number(o, "h", bus.h, ctx);
    read_number(o, "w", bus.w, ctx);
    read_reference(o, "country", bus.country, ctx, finder<Country>(ctx.lookup));
    read_reference(o, "area", bus.area, ctx, finder<Area>(ctx.lookup));
    read_reference(o, "zone", bus.zone, ctx, finder<Zone>(ctx.lookup));
    read_reference(o, "substation", bus.substation, ctx, finder<Substation>(ctx.lookup));
    read_reference(o, "voltage_level", bus.voltage_level, ctx, finder<VoltageLevel>(ctx.lookup));
    read_number(o, "longitude", bus.longitude, ctx);
    read_number(o, "latitude", bus.latitude, ctx);
}

void parse_bus_bar(const Value& o, const std::shared_ptr<BusBar>& d, RecordContext& ctx) {
    parseJsonPhysicalDevice(o, *d, ctx);
    read_reference(o, "voltage_level", d->voltage_level, ctx, finder<VoltageLevel>(ctx.lookup));
}

// The type texts are matched exactly, including case and spaces. An absent key keeps the current
// type, but an unknown text throws, so a new enum value needs its branch here before files may
// contain it.
void parse_branch_group(const Value& o, const std::shared_ptr<BranchGroup>& d, RecordContext& ctx) {
    parseJsonEditableDevice(o, *d, ctx);
    if (const auto text = read_enum_text(o, "group_type", ctx)) {
        if (*text == "Line segments group")
            d->group_type = BranchGroupTypes::LineSegmentsGroup;
        else if (*text == "Transformer group")
            d->group_type = BranchGroupTypes::TransformerGroup;
        else if (*text == "Generic group")
            d->group_type = BranchGroupTypes::GenericGroup;
        else
            throw std::runtime_error("Unrecognized BranchGroupTypes " + *text);
    }
}

// ----------------------------------------------------------------- injections

void parseJsonInjectionParent(const Value& o, InjectionParent& d, RecordContext& ctx) {
    // Must come first: it sets d.name, which is passed to read_associations at the end of this
    // function.
    parseJsonPhysicalDevice(o, d, ctx);
    read_reference(o, "bus", d.bus, ctx,
                   [&](const std::string& idtag, Logger& logger) { return ctx.lookup.find_bus(idtag, logger); });
    bool_profile(o, "active", d.active, ctx);
    read_number(o, "mttf", d.mttf, ctx);
    read_number(o, "mttr", d.mttr, ctx);
    read_number(o, "capex", d.capex, ctx);
    read_number(o, "opex", d.opex, ctx);
    // A build_status that is absent or not a text leaves the member as it is, whereas a text goes
    // to parse_build_status.
    if (const Value* status = json::member(o, "build_status"); status && json::is_text(*status))
        d.build_status = parse_build_status(json::text_of(*status));
    number_profile(o, "Cost", d.cost, ctx);
    read_reference(o, "facility", d.facility, ctx, finder<Facility>(ctx.lookup));
    read_bool(o, "use_kw", d.use_kw, ctx);
    number_profile(o, "shift_key", d.shift_key, ctx);
    // The result is assigned without testing for the key, so it replaces associations the device
    // held before. parse_generator_common relies on this member being filled when it picks the
    // technology name.
    d.technologies = read_associations(o, "technologies", DeviceType::Technology, ctx.lookup.technologies,
                                       "technologies", msg::kInvalidAssociation, d.name, ctx);
}

void parseJsonLoadParent(const Value& o, LoadParent& d, RecordContext& ctx) {
    parseJsonInjectionParent(o, d, ctx);
    number_profile(o, "P", d.P, ctx);
    number_profile(o, "Q", d.Q, ctx);
}

// Reads the four admittance members through one local helper, so that no write can miss the
// refresh of the derived phase admittance. A new member that feeds the phase admittance should be
// read through the same helper.
void parseJsonShuntParent(const Value& o, ShuntParent& d, RecordContext& ctx) {
    parseJsonInjectionParent(o, d, ctx);
    // Every write refreshes the phase admittance from the values read so far.
    auto admittance = [&](const char* key, Profile<double>& member) {
        parseJsonProfile<double>(
            key, o,
            [&](const Profile<double>& p) {
                member = p;
                d.update_phase_admittance();
            },
            [&](const double& v) {
                member.fill(v);
                d.update_phase_admittance();
            },
            ctx);
    };
    // The order of these four doesn't change the final state, since the refresh after the last key
    // present sees all the values. A record with only G and B refreshes twice, and the second time
    // covers both. With none of the keys, no refresh happens here.
    admittance("G", d.G);
    admittance("G0", d.G0);
    admittance("B", d.B);
    admittance("B0", d.B0);
}

namespace {

// Reads the part of a generator that must be known before the power factor is applied, P above
// all, and derives tpe from the technologies that the injection parent has just read.
void parse_generator_common(const Value& o, Generator& d, RecordContext& ctx) {
    parseJsonInjectionParent(o, d, ctx);
    bus_profile(o, "control_bus", d.control_bus, ctx);
    number_profile(o, "P", d.P, ctx);
    // Pmin and Pmax go through the limit reader because a limit may be infinite, which the plain
    // number reader isn't set up to take as "no limit".
    limit_profile(o, "Pmin", d.Pmin, ctx);
    limit_profile(o, "Pmax", d.Pmax, ctx);
    bool_profile(o, "srap_enabled", d.srap_enabled, ctx);
    d.fuels = read_associations(o, "fuels", DeviceType::FuelDevice, ctx.lookup.fuels, "fuels",
                                msg::kInvalidAssociation, d.name, ctx);
    d.emissions = read_associations(o, "emissions", DeviceType::EmissionGasDevice, ctx.lookup.emission_gases,
                                    "emission_gases", msg::kInvalidAssociation, d.name, ctx);
    // The technology of the largest weight, the first in idtag order on a tie.
    d.tpe = "Other";
    // Starting below zero lets a technology of weight 0 be chosen. The strict comparison keeps the
    // earlier one on a tie: with weights 0.2, 0.4 and 0.4 the second wins. If none qualifies, tpe
    // stays "Other".
    double best = -1.0;
    for (const auto& [idtag, association] : d.technologies.data) {
        // get_if gives null when the association holds another kind of object, and the shared
        // pointer inside may be empty as well. Both tests are needed before the name is read.
        const auto* technology = std::get_if<std::shared_ptr<Technology>>(&association.api_object);
        if (technology && *technology && association.value > best) {
            best = association.value;
            d.tpe = (*technology)->name;
        }
    }
}

}  // namespace

void apply_power_factor_value(Generator& generator, double pf, Logger& logger) {
    // A factor of 0 would mean a division by zero in the formula for Q. It is stored and logged,
    // and Q is left untouched; other values are handed to the generator's own method.
    if (pf == 0.0) {
        generator.power_factor.fill(pf);
        logger.add_warning(msg::kPowerFactorZero, generator.name);
        return;
    }
    generator.apply_power_factor(pf);
}

// Computes Q step by step from P and the factor. The new values are collected in a local vector
// and the generator is changed only after the loop, because steps with a factor of 0 still need
// the old Q.
void apply_power_factor_profile(Generator& generator, const Profile<double>& pf, Logger& logger) {
    // Tested before anything is written, so a profile of the wrong length leaves the generator
    // unchanged. The comparison is with the Q profile, not with P.
    if (pf.size() != generator.Q.size()) throw std::length_error(msg::kQProfileSize);
    // Sized by P and preset to 0. The loop stops at the shorter of the two lengths, so steps of P
    // beyond the end of pf get a Q of 0.
    std::vector<double> q(generator.P.size(), 0.0);
    bool zero = false;
    for (size_t t = 0; t < pf.size() && t < q.size(); ++t) {
        const double f = pf.get(t);
        // No Q can be derived here, so the step keeps its old value. The flag gathers such steps
        // into a single warning after the loop.
        if (f == 0.0) {
            q[t] = generator.Q.get(t);
            zero = true;
            continue;
        }
        // The sign of the factor carries over to Q, so a negative factor turns the sign of Q
        // relative to P.
        const double sign = (f >= 0.0) ? 1.0 : -1.0;
        const double p = generator.P.get(t);
        // For P = 80 and f = 0.8 the root is sqrt(1 / 0.64 - 1) = 0.75 and Q is 60; with f = -0.8
        // it is -60, and with f = 1 it is 0. Outside -1 to 1 the root would be of a negative
        // number, so Q takes the size of P: f = 1.2 gives 80.
        q[t] = (f >= -1.0 && f <= 1.0) ? sign * p * std::sqrt(1.0 / (f * f) - 1.0) : sign * p;
    }
    generator.power_factor = pf;
    generator.Q = Profile<double>(q);
    if (zero) logger.add_warning(msg::kPowerFactorZero, generator.name);
}

// The order matters: P is read in the common part, then Pf derives Q from it, and then the key Q
// is read. Moving Pf before P would compute Q from the default P.
void parse_generator(const Value& o, Generator& d, RecordContext& ctx) {
    parse_generator_common(o, d, ctx);
    d.technologies = read_associations(o, "technologies", DeviceType::Technology, ctx.lookup.technologies,
                                       "technologies", msg::kMalformedTechnology, "technologies", ctx);
    // control_mode has priority. The boolean is_controlled is consulted only when the record has
    // no control_mode at all; an unknown mode throws instead of falling back to it.
    if (const auto mode = read_enum_text(o, "control_mode", ctx)) {
        if (*mode == "Q")
            d.control_mode = GeneratorControlMode::Q;
        else if (*mode == "V")
            d.control_mode = GeneratorControlMode::V;
        else if (*mode == "QVDroop")
            d.control_mode = GeneratorControlMode::QVDroop;
        else
            throw std::runtime_error("Unrecognized GeneratorControlMode " + *mode);
    } else if (const Value* controlled = json::member(o, "is_controlled")) {
        d.set_is_controlled(json::as_bool(*controlled, ctx.where, "is_controlled"));
    }
    // The Q key hasn't been read yet, so the length test and the steps with a factor of 0 work on
    // the Q the generator was created with.
    parseJsonProfile<double>(
        "Pf", o, [&](const Profile<double>& p) { apply_power_factor_profile(d, p, ctx.logger); },
        [&](const double& v) { apply_power_factor_value(d, v, ctx.logger); }, ctx);
    // Read after Pf so that an explicit Q in the record replaces the one derived from the power
    // factor.
    number_profile(o, "Q", d.Q, ctx);
    number_profile(o, "Vset", d.Vset, ctx);
    read_number(o, "k_droop", d.k_droop, ctx);
    read_number(o, "dead_band", d.dead_band, ctx);
    read_number(o, "Snom", d.Snom, ctx);
    // The keys Qmin and Qmax fill qmin_set and qmax_set, and may be infinite like the active power
    // limits.
    limit_profile(o, "Qmin", d.qmin_set, ctx);
    limit_profile(o, "Qmax", d.qmax_set, ctx);
    read_bool(o, "use_reactive_power_curve", d.use_reactive_power_curve, ctx);
    read_number(o, "R1", d.R1, ctx);
    read_number(o, "X1", d.X1, ctx);
    read_number(o, "R0", d.R0, ctx);
    read_number(o, "X0", d.X0, ctx);
    read_number(o, "R2", d.R2, ctx);
    read_number(o, "X2", d.X2, ctx);
    number_profile(o, "Cost0", d.Cost0, ctx);
    number_profile(o, "Cost2", d.Cost2, ctx);
    read_number(o, "StartupCost", d.startup_cost, ctx);
    read_number(o, "ShutdownCost", d.shutdown_cost, ctx);
    read_number(o, "MinTimeUp", d.min_time_up, ctx);
    read_number(o, "MinTimeDown", d.min_time_down, ctx);
    read_number(o, "RampUp", d.ramp_up, ctx);
    read_number(o, "RampDown", d.ramp_down, ctx);
}

// A battery is read as a full generator first, power factor handling and control mode included,
// and then gets its storage values. A change to parse_generator therefore affects batteries too.
void parse_battery(const Value& o, Battery& d, RecordContext& ctx) {
    parse_generator(o, d, ctx);
    read_number(o, "Enom", d.Enom, ctx);
    read_number(o, "max_soc", d.max_soc, ctx);
    read_number(o, "min_soc", d.min_soc, ctx);
    read_number(o, "soc_0", d.soc_0, ctx);
    read_number(o, "charge_efficiency", d.charge_efficiency, ctx);
    read_number(o, "discharge_efficiency", d.discharge_efficiency, ctx);
    read_number(o, "discharge_per_cycle", d.discharge_per_cycle, ctx);
}

// Adds the admittance and current parts to the P and Q of the load parent. G and B are plain
// profiles here, without the refresh that shunts need.
void parse_load(const Value& o, Load& d, RecordContext& ctx) {
    parseJsonLoadParent(o, d, ctx);
    number_profile(o, "G", d.G, ctx);
    number_profile(o, "B", d.B, ctx);
    number_profile(o, "Ir", d.Ir, ctx);
    number_profile(o, "Ii", d.Ii, ctx);
}

// Has no keys of its own: P, Q and the injection keys are the whole record.
void parse_static_generator(const Value& o, StaticGenerator& d, RecordContext& ctx) { parseJsonLoadParent(o, d, ctx); }

void parse_shunt(const Value& o, Shunt& d, RecordContext& ctx) { parseJsonShuntParent(o, d, ctx); }

// An absent mode keeps the default, while a text other than PQ, PV or VD throws.
void parse_external_grid(const Value& o, ExternalGrid& d, RecordContext& ctx) {
    parseJsonLoadParent(o, d, ctx);
    if (const auto mode = read_enum_text(o, "mode", ctx)) {
        if (*mode == "PQ")
            d.mode = ExternalGridMode::PQ;
        else if (*mode == "PV")
            d.mode = ExternalGridMode::PV;
        else if (*mode == "VD")
            d.mode = ExternalGridMode::VD;
        else
            throw std::runtime_error("ExternalGridMode from string failed");
    }
    // Kept as plain text and not resolved in the lookup, so the named device needn't have been
    // read.
    read_text(o, "substituted_device_id", d.substituted_device_id, ctx);
    number_profile(o, "Vm", d.Vm, ctx);
    number_profile(o, "Va", d.Va, ctx);
}

// Builds on the injection parent and not on the load parent, so P and Q keys in such a record
// aren't read; Ir and Ii carry its values.
void parse_current_injection(const Value& o, CurrentInjection& d, RecordContext& ctx) {
    parseJsonInjectionParent(o, d, ctx);
    number_profile(o, "Ir", d.Ir, ctx);
    number_profile(o, "Ii", d.Ii, ctx);
}

void parse_controllable_shunt(const Value& o, ControllableShunt& d, RecordContext& ctx) {
    parseJsonShuntParent(o, d, ctx);
    // The boolean can express two of the three modes only. It is applied first, so that a
    // control_mode further down overrides it: is_controlled true with control_mode "Discrete" ends
    // as Discrete.
    if (const Value* controlled = json::member(o, "is_controlled"))
        d.control_mode = json::as_bool(*controlled, ctx.where, "is_controlled") ? ShuntControlMode::Continuous
                                                                                 : ShuntControlMode::Locked;
    // A present key replaces the whole list, and a value that isn't an array of numbers throws. An
    // absent key keeps the current steps.
    if (const Value* steps = json::member(o, "g_steps")) d.g_steps = read_json_double_array(*steps, ctx.where, "g_steps");
    if (const Value* steps = json::member(o, "b_steps")) d.b_steps = read_json_double_array(*steps, ctx.where, "b_steps");
    parseJsonProfile<int64_t>(
        "step", o, [&](Profile<int64_t>&& p) { d.step = std::move(p); }, [&](const int64_t& v) { d.step.fill(v); },
        ctx);
    number_profile(o, "Vset", d.Vset, ctx);
    read_number(o, "Vmin", d.Vmin, ctx);
    read_number(o, "Vmax", d.Vmax, ctx);
    // Must stay after is_controlled, since the later write wins. An absent key leaves the mode set
    // from the boolean or the default.
    if (const auto mode = read_enum_text(o, "control_mode", ctx)) {
        if (*mode == "Locked")
            d.control_mode = ShuntControlMode::Locked;
        else if (*mode == "Continuous")
            d.control_mode = ShuntControlMode::Continuous;
        else if (*mode == "Discrete")
            d.control_mode = ShuntControlMode::Discrete;
        else
            throw std::runtime_error("Unrecognized ShuntControlMode " + *mode);
    }
    bus_profile(o, "control_bus", d.control_bus, ctx);
}

}  // namespace mivo::model_io
