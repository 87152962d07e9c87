/*
 * Fills branch and transformer devices that already exist from one JSON record per call. Each
 * branch parser first runs the parser of the keys its kind shares, down to the physical device,
 * and then reads its own keys; the three- and N-winding transformers start straight from the
 * physical device. The RecordContext passed along supplies the lookup tables, the logger, the step
 * count and the place named in error messages. References are resolved at once against those
 * tables, so buses, groups, templates and windings must be registered before the records that name
 * them. An unknown enumeration text raises an exception, while an unknown template is only logged.
 */
#include "engine/io/model_branch_kinds.h"

#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "engine/assets/all_devices.h"

namespace mivo::model_io {

namespace {

// Gives parseJsonProfile two ways to deliver: a whole series replaces the member by move, a single
// value is spread over it with fill. Fit only for fields that may be written directly; a value
// that needs a setter calls parseJsonProfile itself, as the rate does.
void number_profile(const Value& o, const char* key, Profile<double>& member, RecordContext& ctx) {
    parseJsonProfile<double>(
        key, o, [&](Profile<double>&& p) { member = std::move(p); }, [&](const double& v) { member.fill(v); }, ctx);
}

void bool_profile(const Value& o, const char* key, Profile<bool>& member, RecordContext& ctx) {
    parseJsonProfile<bool>(
        key, o, [&](Profile<bool>&& p) { member = std::move(p); }, [&](const bool& v) { member.fill(v); }, ctx);
}

std::shared_ptr<Bus> find_bus(const RecordContext& ctx, const std::string& idtag, Logger& logger) {
    return ctx.lookup.find_bus(idtag, logger);
}

// Enumeration profile of key: the "_prof" record when its "size" is set and
// not 0 (a negative size counts as set), else the plain text (a record
// without a usable size is refused when there is no plain text); parse
// converts each text (and raises on an unknown one).
template <typename E, typename Parse>
void enum_profile(const Value& o, const char* key, Profile<E>& member, RecordContext& ctx, Parse&& parse) {
    // A string_view does not own its characters, so profile_key stays a named local for as long as
    // prof_key is used.
    const detail::ProfileKey profile_key(key);
    const std::string_view prof_key = profile_key.view();
    if (const Value* record = json::member(o, prof_key)) {
        // A copy, so that errors inside the record can name the "_prof" member while ctx.where
        // stays unchanged for the keys read after this one.
        json::Where where = ctx.where;
        where.member = prof_key;
        // Called for its check alone, the result is dropped. It reports with ctx.where because the
        // record is itself a member of the device's object, whereas "size" and "default" are
        // members of the record.
        json::as_object(*record, ctx.where, prof_key);
        const Value* size = json::member(*record, "size");
        // Here the size is only a switch between the record and the plain text; the step count
        // handed to build_profile is ctx.nt.
        if (size && json::as_integer(*size, where, "size") != 0) {
            const bool is_sparse = detail::profile_is_sparse(*record, where, key);
            // One converter for the default and for the entries that build_profile reads, so both
            // accept the same texts. parse is called repeatedly and is therefore captured by
            // reference, not forwarded.
            auto read = [&](const Value& v, const json::Where& w, std::string_view k) {
                return parse(json::as_text(v, w, k));
            };
            // The default is required for sparse and dense records alike. fail_form must not
            // return, since the next statement dereferences def.
            const Value* def = json::member(*record, "default");
            if (!def) json::fail_form(where, "default", json::kText);
            const E default_value = read(*def, where, "default");
            member = detail::build_profile<E>(*record, where, key, is_sparse, default_value, ctx.nt, ctx.logger, read);
            // A usable record ends the reading here, so a plain text given beside it is not looked
            // at.
            return;
        }
        if (!json::has(o, key)) detail::fail_size_unusable(where, key, "an integer other than 0");
    }
    // When the object has neither key, the member keeps the value it came with.
    if (const Value* plain = json::member(o, key)) member.fill(parse(json::as_text(*plain, ctx.where, key)));
}

}  // namespace

// Runs before the own keys of every branch kind here, so a kind's parser may overwrite what this
// one has set, but never the reverse.
void parseJsonBranchParent(const Value& o, BranchParent& d, RecordContext& ctx) {
    parseJsonPhysicalDevice(o, d, ctx);
    auto bus = [&](const std::string& idtag, Logger& logger) { return find_bus(ctx, idtag, logger); };
    read_reference(o, "bus_from", d.bus_from, ctx, bus);
    read_reference(o, "bus_to", d.bus_to, ctx, bus);
    read_number(o, "mttf", d.mttf, ctx);
    read_number(o, "mttr", d.mttr, ctx);
    read_number(o, "capex", d.capex, ctx);
    read_number(o, "opex", d.opex, ctx);
    // A status of another form than a text is ignored, as for the common keys.
    if (const Value* status = json::member(o, "build_status"); status && json::is_text(*status))
        d.build_status = parse_build_status(json::text_of(*status));
    // Without a reference the group stays as it was; with one, the result of the search is stored
    // whatever it is.
    if (const auto idtag = get_json_reference(o, "group", &ctx.logger))
        d.group = AssetsLookup::find_in(ctx.lookup.branch_groups, *idtag, "branch_groups", ctx.logger);
    read_bool(o, "reducible", d.reducible, ctx);
    bool_profile(o, "active", d.active, ctx);
    // Spelled out instead of using number_profile because a single value has to go through its
    // setter; a series is moved into the field as read.
    parseJsonProfile<double>(
        "contingency_factor", o, [&](Profile<double>&& p) { d.contingency_factor = std::move(p); },
        [&](const double& v) { d.set_contingency_factor_val(v); }, ctx);
    number_profile(o, "protection_rating_factor", d.protection_rating_factor, ctx);
    bool_profile(o, "monitor_loading", d.monitor_loading, ctx);
    number_profile(o, "Cost", d.cost, ctx);
    // Both a series and a single value go through the branch's rate setters, unlike the cost
    // above, which is written straight to its field.
    parseJsonProfile<double, LimitElement>(
        "rate", o, [&](const Profile<double>& p) { d.set_rate(p); }, [&](const double& v) { d.set_rate_val(v); },
        ctx);
}

void parseJsonControllableBranchParent(const Value& o, ControllableBranchParent& d, RecordContext& ctx) {
    parseJsonBranchParent(o, d, ctx);
    // Pairs each key with the address of the field it fills, so a new plain number needs just one
    // more pair. The first pair spells out its type because a bare {"R", &d.R} has none to deduce
    // from; the rest take theirs from it.
    for (const auto& [key, field] : {
             std::pair<const char*, double*>{"tolerance", &d.tolerance}, {"R", &d.R}, {"X", &d.X}, {"G", &d.G},
             {"B", &d.B}, {"R0", &d.R0}, {"X0", &d.X0}, {"G0", &d.G0}, {"B0", &d.B0}, {"R2", &d.R2}, {"X2", &d.X2},
             {"G2", &d.G2}, {"B2", &d.B2}, {"temp_base", &d.temp_base}, {"alpha", &d.alpha},
             {"tap_module_max", &d.tap_module_max}, {"tap_module_min", &d.tap_module_min},
             {"tap_phase_max", &d.tap_phase_max}, {"tap_phase_min", &d.tap_phase_min}})
        read_number(o, key, *field, ctx);
    number_profile(o, "temp_oper", d.temp_oper, ctx);
    number_profile(o, "tap_module", d.tap_module, ctx);
    enum_profile(o, "tap_phase_control_mode", d.tap_phase_control_mode, ctx, parse_tap_phase_control);
    number_profile(o, "Pset", d.Pset, ctx);
    number_profile(o, "Qset", d.Qset, ctx);
    number_profile(o, "Vset", d.vset, ctx);
    number_profile(o, "tap_phase", d.tap_phase, ctx);
    enum_profile(o, "tap_module_control_mode", d.tap_module_control_mode, ctx, parse_tap_module_control);
    read_reference(o, "regulation_bus", d.regulation_bus, ctx,
                   [&](const std::string& idtag, Logger& logger) { return find_bus(ctx, idtag, logger); });
    // The search sees only branches already in the lookup when this record is read, so the
    // regulated branch has to come from an earlier entry.
    read_reference(o, "regulation_branch", d.regulation_branch, ctx, [&](const std::string& idtag, Logger& logger) {
        return ctx.lookup.find_branch_parent(idtag, logger);
    });
}

// Design values and R, X, G, B are read independently from their own keys; neither set is derived
// from the other here.
void parseJsonTransformerDesign(const Value& o, Transformer2W& d, RecordContext& ctx) {
    parseJsonControllableBranchParent(o, d, ctx);
    read_number(o, "HV", d.HV, ctx);
    read_number(o, "LV", d.LV, ctx);
    read_number(o, "Sn", d.nominal_power, ctx);
    read_number(o, "Pcu", d.copper_losses, ctx);
    read_number(o, "Pfe", d.iron_losses, ctx);
    read_number(o, "I0", d.no_load_current, ctx);
    read_number(o, "Vsc", d.short_circuit_voltage, ctx);
    if (const auto conn = read_enum_text(o, "conn", ctx)) {
        // The comparison is exact: "GD" is found, but "DG" and "gd" are not in the table and end
        // in the exception below. A new connection needs a row here.
        static constexpr std::pair<const char*, WindingsConnection> kGroups[] = {
            {"GG", WindingsConnection::GG}, {"GS", WindingsConnection::GS}, {"GD", WindingsConnection::GD},
            {"SS", WindingsConnection::SS}, {"SD", WindingsConnection::SD}, {"DD", WindingsConnection::DD}};
        bool known = false;
        for (const auto& [text, value] : kGroups) {
            if (*conn == text) {
                d.set_conn(value);
                known = true;
                break;
            }
        }
        // Raised only after the whole table has been tried. The fields read so far stay set, so
        // the device is left partly filled when this leaves the parser.
        if (!known) throw std::runtime_error("Unrecognized WindingsConnection " + *conn);
    }
    if (const auto idtag = get_json_reference(o, "template", &ctx.logger)) {
        // find, not operator[], so that an unknown identifier does not add an empty entry to the
        // catalogue. A miss is logged and template_ keeps its value; the record goes on, unlike
        // with an unknown "conn".
        const auto it = ctx.lookup.transformer_types.find(*idtag);
        if (it != ctx.lookup.transformer_types.end())
            d.template_ = it->second;
        else
            ctx.logger.add_error(lookup_errors::kUuidNotFound, "transformer_types", *idtag);
    }
}

// The electrical values come from the record's own keys, and the template is looked up last, once
// they are all in place.
void parse_line(const Value& o, Line& d, RecordContext& ctx) {
    parseJsonBranchParent(o, d, ctx);
    read_number(o, "R", d.R, ctx);
    read_number(o, "X", d.X, ctx);
    read_number(o, "B", d.B, ctx);
    read_number(o, "R0", d.R0, ctx);
    read_number(o, "X0", d.X0, ctx);
    read_number(o, "B0", d.B0, ctx);
    read_number(o, "R2", d.R2, ctx);
    read_number(o, "X2", d.X2, ctx);
    read_number(o, "B2", d.B2, ctx);
    read_number(o, "tolerance", d.tolerance, ctx);
    read_number(o, "length", d.length, ctx);
    read_number(o, "r_fault", d.r_fault, ctx);
    read_number(o, "x_fault", d.x_fault, ctx);
    read_number(o, "fault_pos", d.fault_pos, ctx);
    read_number(o, "temp_base", d.temp_base, ctx);
    read_number(o, "alpha", d.alpha, ctx);
    number_profile(o, "temp_oper", d.temp_oper, ctx);
    // The template links a catalogue type without copying its values.
    if (const auto idtag = get_json_reference(o, "template", &ctx.logger)) {
        // One "template" key serves three catalogues, tried in the order overhead, sequence,
        // underground. The first hit sets the pointer of its own kind and leaves the other two
        // alone, so an identifier present in two catalogues goes to the earlier one; the error is
        // logged only after three misses.
        const auto& lookup = ctx.lookup;
        if (const auto it = lookup.overhead_line_types.find(*idtag); it != lookup.overhead_line_types.end())
            d.overhead_template = it->second;
        else if (const auto its = lookup.sequence_line_types.find(*idtag); its != lookup.sequence_line_types.end())
            d.sequence_template = its->second;
        else if (const auto itu = lookup.underground_line_types.find(*idtag);
                 itu != lookup.underground_line_types.end())
            d.underground_template = itu->second;
        else
            ctx.logger.add_error(lookup_errors::kUuidNotFound, "line_template", *idtag);
    }
}

// Beyond the shared branch keys only resistance, length and fault data are read; an "X" or "B" in
// the record has no effect.
void parse_dc_line(const Value& o, DcLine& d, RecordContext& ctx) {
    parseJsonBranchParent(o, d, ctx);
    read_number(o, "R", d.R, ctx);
    read_number(o, "length", d.length, ctx);
    read_number(o, "r_fault", d.r_fault, ctx);
    read_number(o, "fault_pos", d.fault_pos, ctx);
}

// Takes the sequence values, fault and thermal data as a line does, but neither susceptances, a
// length nor a template.
void parse_series_reactance(const Value& o, SeriesReactance& d, RecordContext& ctx) {
    parseJsonBranchParent(o, d, ctx);
    read_number(o, "R", d.R, ctx);
    read_number(o, "X", d.X, ctx);
    read_number(o, "R0", d.R0, ctx);
    read_number(o, "X0", d.X0, ctx);
    read_number(o, "R2", d.R2, ctx);
    read_number(o, "X2", d.X2, ctx);
    read_number(o, "tolerance", d.tolerance, ctx);
    read_number(o, "r_fault", d.r_fault, ctx);
    read_number(o, "x_fault", d.x_fault, ctx);
    read_number(o, "fault_pos", d.fault_pos, ctx);
    read_number(o, "temp_base", d.temp_base, ctx);
    read_number(o, "alpha", d.alpha, ctx);
    number_profile(o, "temp_oper", d.temp_oper, ctx);
}

// "normal_open" is a single boolean, separate from the per-step "active" that the shared parser
// has read; neither is derived from the other.
void parse_switch(const Value& o, Switch& d, RecordContext& ctx) {
    parseJsonBranchParent(o, d, ctx);
    read_number(o, "R", d.R, ctx);
    read_number(o, "X", d.X, ctx);
    read_bool(o, "retained", d.retained, ctx);
    read_bool(o, "normal_open", d.normal_open, ctx);
    read_number(o, "rated_current", d.rated_current, ctx);
}

void parse_hvdc_line(const Value& o, HvdcLine& d, RecordContext& ctx) {
    // The file's mttf, mttr, capex, opex and build status fill the branch
    // base; the link's own fields of those names keep their defaults.
    parseJsonBranchParent(o, d, ctx);
    read_bool(o, "dispatchable", d.dispatchable, ctx);
    // The whole text must match, digit included: "1:Pdc" is accepted, "Pdc" alone raises. Without
    // the key the mode keeps its default.
    if (const auto mode = read_enum_text(o, "control_mode", ctx)) {
        if (*mode == "0:Free")
            d.control_mode = HvdcControlType::type_0_free;
        else if (*mode == "1:Pdc")
            d.control_mode = HvdcControlType::type_1_Pset;
        else
            throw std::runtime_error("Unrecognized HvdcControlType " + *mode);
    }
    number_profile(o, "Pset", d.Pset, ctx);
    read_number(o, "r", d.r, ctx);
    read_number(o, "dc_link_voltage", d.dc_link_voltage, ctx);
    number_profile(o, "angle_droop", d.angle_droop, ctx);
    number_profile(o, "Vset_f", d.Vset_f, ctx);
    number_profile(o, "Vset_t", d.Vset_t, ctx);
    read_number(o, "min_firing_angle_f", d.min_firing_angle_f, ctx);
    read_number(o, "max_firing_angle_f", d.max_firing_angle_f, ctx);
    read_number(o, "min_firing_angle_t", d.min_firing_angle_t, ctx);
    read_number(o, "max_firing_angle_t", d.max_firing_angle_t, ctx);
    read_number(o, "length", d.length, ctx);
}

void parse_vsc(const Value& o, Vsc& d, RecordContext& ctx) {
    parseJsonBranchParent(o, d, ctx);
    read_number(o, "alpha1", d.alpha1, ctx);
    read_number(o, "alpha2", d.alpha2, ctx);
    read_number(o, "alpha3", d.alpha3, ctx);
    read_number(o, "kdp", d.kdp, ctx);
    // A negative DC bus of another form than a text is ignored.
    if (const Value* bus = json::member(o, "bus_dc_n"); bus && json::is_text(*bus)) {
        // Unlike "bus_from" and "bus_to", which go through read_reference, this bus is looked up
        // directly and the result is stored whatever it is.
        const std::string idtag = json::text_of(*bus);
        d.bus_dc_n = ctx.lookup.find_bus(idtag, ctx.logger);
    }
    for (const auto& [key, field] : {std::pair<const char*, double*>{"control1_val_min", &d.control1_val_min},
                                     {"control1_val_max", &d.control1_val_max},
                                     {"control1_droop_val_min", &d.control1_droop_val_min},
                                     {"control1_droop_val_max", &d.control1_droop_val_max},
                                     {"control2_val_min", &d.control2_val_min},
                                     {"control2_val_max", &d.control2_val_max},
                                     {"control2_droop_val_min", &d.control2_droop_val_min},
                                     {"control2_droop_val_max", &d.control2_droop_val_max},
                                     {"min_ac_voltage", &d.min_ac_voltage}, {"ysvs", &d.ysvs}})
        read_number(o, key, *field, ctx);
    enum_profile(o, "control1", d.control1, ctx, parse_converter_control_type);
    enum_profile(o, "control2", d.control2, ctx, parse_converter_control_type);
    // "control1_val_droop" and "control1_droop_val" are two different keys with two different
    // fields, and the same holds for control 2; swapping them would still compile.
    number_profile(o, "control1_val", d.control1_val, ctx);
    number_profile(o, "control2_val", d.control2_val, ctx);
    number_profile(o, "control1_val_droop", d.control1_val_droop, ctx);
    number_profile(o, "control1_droop_val", d.control1_droop_val, ctx);
    number_profile(o, "control2_val_droop", d.control2_val_droop, ctx);
    number_profile(o, "control2_droop_val", d.control2_droop_val, ctx);
    using DevicePtr = std::shared_ptr<PhysicalDevice>;
    // The controlled device may be of any physical kind, so the search returns the base type
    // rather than a bus or a branch.
    auto device = [&](const std::string& idtag, Logger& logger) { return ctx.lookup.find_physical_device(idtag, logger); };
    // Runs the same reading for both controls. The key is chosen by comparing addresses, so a
    // third member added to this list would also need its own key below. A single reference is
    // filled over the whole profile, a record can name a device per step.
    for (auto* member : {&d.control1_dev, &d.control2_dev}) {
        const char* key = member == &d.control1_dev ? "control1_dev" : "control2_dev";
        parse_reference_profile<DevicePtr>(
            key, o, [&](Profile<DevicePtr>&& p) { *member = std::move(p); },
            [&](const DevicePtr& v) { member->fill(v); }, ctx, device);
    }
}

// The order of the key table matters, since two keys may share a field: with "R" 0.01 and "Rs"
// 0.02, d.R is first 0.01 and ends as 0.02. Sorting or regrouping the pairs can change which one
// wins.
void parse_upfc(const Value& o, Upfc& d, RecordContext& ctx) {
    parseJsonBranchParent(o, d, ctx);
    // Alternative keys come later and win over the first ones.
    for (const auto& [key, field] : {std::pair<const char*, double*>{"R", &d.R}, {"Rs", &d.R}, {"X", &d.X},
                                     {"Xs", &d.X}, {"Rsh", &d.Rsh}, {"Xsh", &d.Xsh}, {"R0", &d.R0},
                                     {"Rs0", &d.R0}, {"X0", &d.X0}, {"Xs0", &d.X0}, {"Rsh0", &d.Rsh0},
                                     {"Xsh0", &d.Xsh0}, {"R2", &d.R2}, {"Rs2", &d.R2}, {"X2", &d.X2},
                                     {"Xs2", &d.X2}, {"Rsh2", &d.Rsh2}, {"Xsh2", &d.Xsh2}, {"Vsh", &d.Vsh},
                                     {"Pfset", &d.Pfset}, {"Qfset", &d.Qfset}})
        read_number(o, key, *field, ctx);
}

// Null windings and windings without a to-bus are left out, so readers of the map may dereference
// its windings unchecked. The keys are raw pointers that do not keep the buses alive, and the map
// is a snapshot: build it after the windings have their buses, and again if those change.
WindingsByBus windings_by_to_bus(const Assets::List<Winding>& windings) {
    WindingsByBus map;
    for (const auto& winding : windings)
        if (winding && winding->bus_to) map[winding->bus_to.get()].push_back(winding);
    return map;
}

namespace {

// "active" of a transformer: one boolean, a profile record giving its first
// step; set receives the value.
template <typename Set>
void read_single_active(const Value& o, bool current, RecordContext& ctx, Set&& set) {
    // A series false, true, true gives false. A series without steps hands current back, so set
    // still runs, with the value the device already had.
    parseJsonProfile<bool>(
        "active", o, [&](const Profile<bool>& p) { set(p.size() > 0 ? p.get(0) : current); },
        [&](const bool& v) { set(v); }, ctx);
}

}  // namespace

// Not built on the shared branch parser, so keys such as "mttf" or "group" are not read by it.
// Buses, windings, voltages, impedances and ratings go through setters; test values are written
// directly and need the recompute at the end.
void parse_transformer_3w(const Value& o, Transformer3W& d, RecordContext& ctx, double Sbase) {
    parseJsonPhysicalDevice(o, d, ctx);
    // The windings keep their own activity.
    read_single_active(o, d.active, ctx, [&](bool v) { d.active = v; });
    // Bus and winding members must be texts (not the reference reading).
    auto text_member = [&](const char* key) -> std::optional<std::string> {
        // A missing key gives nothing and leaves the link alone, whereas a member of another form
        // is refused, not skipped as a wrong "build_status" is.
        const Value* v = json::member(o, key);
        if (!v) return std::nullopt;
        return json::as_text(*v, ctx.where, key);
    };
    using BusSetter = void (Transformer3W::*)(const std::shared_ptr<Bus>&);
    for (const auto& [key, setter] : {std::pair<const char*, BusSetter>{"bus0", &Transformer3W::set_bus0},
                                      {"bus1", &Transformer3W::set_bus1},
                                      {"bus2", &Transformer3W::set_bus2},
                                      {"bus3", &Transformer3W::set_bus3}})
        if (const auto idtag = text_member(key)) (d.*setter)(ctx.lookup.find_bus(*idtag, ctx.logger));
    using WindingSetter = void (Transformer3W::*)(const std::shared_ptr<Winding>&);
    for (const auto& [key, setter] :
         {std::pair<const char*, WindingSetter>{"winding1", &Transformer3W::set_winding1},
          {"winding2", &Transformer3W::set_winding2},
          {"winding3", &Transformer3W::set_winding3}})
        if (const auto idtag = text_member(key)) (d.*setter)(ctx.lookup.find_winding(*idtag, ctx.logger));
    using ValueSetter = void (Transformer3W::*)(double);
    // The setter runs only for a key that is there, because it may do more than store the number;
    // calling it for an absent key would disturb values already held.
    for (const auto& [key, setter] : {std::pair<const char*, ValueSetter>{"V1", &Transformer3W::set_V1},
                                      {"V2", &Transformer3W::set_V2},
                                      {"V3", &Transformer3W::set_V3},
                                      {"r12", &Transformer3W::set_R12},
                                      {"r23", &Transformer3W::set_R23},
                                      {"r31", &Transformer3W::set_R31},
                                      {"x12", &Transformer3W::set_X12},
                                      {"x23", &Transformer3W::set_X23},
                                      {"x31", &Transformer3W::set_X31}})
        if (json::has(o, key)) (d.*setter)(get_json_double(o, key, ctx.where));
    const std::tuple<const char*, const char*, ValueSetter> rates[] = {
        {"rate1", "rate12", &Transformer3W::set_rate1},
        {"rate2", "rate23", &Transformer3W::set_rate2},
        {"rate3", "rate31", &Transformer3W::set_rate3}};
    // The star key wins over the pair key: "rate1" 60 with "rate12" 50 sets 60, and "rate12" alone
    // sets 50. This is the opposite of the UPFC table, where the later key wins.
    for (const auto& [key, fallback, setter] : rates) {
        if (json::has(o, key))
            (d.*setter)(get_json_double(o, key, ctx.where));
        else if (json::has(o, fallback))
            (d.*setter)(get_json_double(o, fallback, ctx.where));
    }
    bool test_values = false;
    // read_flexible stands left of || on purpose: with the operands swapped, the first value found
    // would short-circuit the rest, and "Vsc12" would go unread once "Pcu12" was there.
    for (const auto& [key, field] : {std::pair<const char*, double*>{"Pcu12", &d.Pcu12}, {"Pcu23", &d.Pcu23},
                                     {"Pcu31", &d.Pcu31}, {"Vsc12", &d.Vsc12}, {"Vsc23", &d.Vsc23},
                                     {"Vsc31", &d.Vsc31}, {"Pfe", &d.Pfe}, {"I0", &d.I0}})
        test_values = read_flexible(o, key, *field, ctx) || test_values;
    // The results are dropped, so these two keys do not cause a recompute.
    read_flexible(o, "x", d.x, ctx);
    read_flexible(o, "y", d.y, ctx);
    // Comes last because it needs the voltages and all the test values in place.
    if (test_values) d.recompute(Sbase);
}

// The map must come from the same bus objects that the lookup returns, as windings are matched by
// bus address. The star bus and the count are settled first, then the windings are attached, then
// the values are recalculated.
void parse_transformer_nw(const Value& o, TransformerNW& d, RecordContext& ctx, double Sbase,
                          const WindingsByBus& windings) {
    parseJsonPhysicalDevice(o, d, ctx);
    // The transformer's activity also fills the active profile of each winding it has.
    read_single_active(o, d.active, ctx, [&](bool v) { d.set_active(v); });
    if (const auto idtag = get_json_reference(o, "bus0", &ctx.logger)) d.set_bus0(ctx.lookup.find_bus(*idtag, ctx.logger));
    // 1000 is accepted and 1001 raises, before any winding is made.
    if (const Value* count = json::member(o, "winding_count")) {
        const long long n = json::as_integer(*count, ctx.where, "winding_count");
        // A forged count would make as many windings as it says.
        if (n > kMaxWindingCount) throw std::invalid_argument(kWindingCountTooLarge);
        // A negative count becomes 0 before the cast; cast directly, -2 would turn into a huge
        // unsigned number.
        d.set_winding_count(static_cast<size_t>(n < 0 ? 0 : n));
    }
    // Both results are kept in variables so that both keys are read whatever the first one gives;
    // they are combined only in the last condition.
    const bool pfe = read_flexible(o, "Pfe", d.Pfe, ctx);
    const bool i0 = read_flexible(o, "I0", d.I0, ctx);
    read_flexible(o, "x", d.x, ctx);
    read_flexible(o, "y", d.y, ctx);
    // Gather the grid's windings that end at the star bus, in list order.
    const size_t n = d.get_winding_count();
    // An empty list that outlives the call, so that gathered can be a reference in both cases and
    // the windings' vector is not copied.
    static const std::vector<std::shared_ptr<Winding>> kNone;
    // Without a star bus nothing is gathered, and the transformer is left with the windings its
    // count asks for.
    const auto found = d.bus0 ? windings.find(d.bus0.get()) : windings.end();
    const auto& gathered = found != windings.end() ? found->second : kNone;
    // Clears the windings made for the count above, so that the gathered ones take their places
    // instead of following them. The wanted count was saved in n beforehand.
    d.set_winding_count(0);
    bool design_values = false;
    for (const auto& winding : gathered) {
        // The to-bus is the star, so the winding's from-bus is passed as its outer end. The
        // winding is shared with the grid, not copied.
        d.add_winding(winding->bus_from, winding);
        design_values = design_values || winding->copper_losses != 0.0 || winding->short_circuit_voltage != 0.0;
    }
    // Only tops up: a count of 3 with 2 gathered windings is brought to 3, while 4 gathered
    // windings stay 4.
    if (gathered.size() < n) d.set_winding_count(n);
    // Recalculates only when there is something to work from: "Pfe" or "I0" read from this record,
    // or a gathered winding with non-zero copper losses or short-circuit voltage. Otherwise the
    // windings keep the impedances of their own records.
    if ((pfe || i0 || design_values) && d.get_winding_count() > 0) d.recalculate_windings_from_definition(Sbase);
}

}  // namespace mivo::model_io
