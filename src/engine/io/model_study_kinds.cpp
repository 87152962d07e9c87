/*
 * Fills contingencies, investments, remedial actions and their groups from JSON records. Each
 * parser reads the editable-device keys first and then its own. Members find their group in the
 * lookup map of their own kind, so the groups must be entered there before the members are read.
 * Absent keys leave the defaults in place.
 */
#include "engine/io/model_study_kinds.h"

#include "engine/assets/all_devices.h"

namespace mivo::model_io {

namespace {

// The group under "group", searched among the groups of its own kind only.
template <typename G>
void read_group(const Value& o, std::shared_ptr<G>& group, const AssetsLookup::Map<G>& map, const char* kind,
                RecordContext& ctx) {
    // A missing, null or empty reference leaves the group alone. Once an idtag is given, the
    // member takes whatever the search returns, so a failed search also overwrites it.
    if (const auto idtag = get_json_reference(o, "group", &ctx.logger))
        group = AssetsLookup::find_in(map, *idtag, kind, ctx.logger);
}

// Shared by contingencies and remedial actions, which use the same set of operation texts.
void read_prop(const Value& o, ContingencyOperationTypes& prop, RecordContext& ctx) {
    if (const auto text = read_enum_text(o, "prop", ctx)) prop = parse_contingency_operation_type(*text);
}

}  // namespace

void parse_contingency_group(const Value& o, ContingencyGroup& d, RecordContext& ctx) {
    parseJsonEditableDevice(o, d, ctx);
    read_text(o, "category", d.category, ctx);
}

void parse_contingency(const Value& o, Contingency& d, RecordContext& ctx) {
    // The editable-device reader doesn't touch the key "group", unlike the physical-device one,
    // which would try it as a modelling authority.
    parseJsonEditableDevice(o, d, ctx);
    read_text(o, "device_idtag", d.device_idtag, ctx);
    read_prop(o, d.prop, ctx);
    read_number(o, "value", d.value, ctx);
    read_group(o, d.group, ctx.lookup.contingency_groups, "contingency_groups", ctx);
    // tpe is separate from device_type, which the common reader has already set for the record
    // itself; both use the same text conversion.
    if (const auto text = read_enum_text(o, "tpe", ctx)) d.tpe = parse_device_type(*text);
}

void parse_investment_group(const Value& o, InvestmentGroup& d, RecordContext& ctx) {
    parseJsonEditableDevice(o, d, ctx);
    read_text(o, "category", d.category, ctx);
}

void parse_investment(const Value& o, Investment& d, RecordContext& ctx) {
    parseJsonEditableDevice(o, d, ctx);
    read_text(o, "device_idtag", d.device_idtag, ctx);
    // The keys are upper case here, while injections use capex and opex.
    read_number(o, "CAPEX", d.CAPEX, ctx);
    read_number(o, "OPEX", d.OPEX, ctx);
    read_bool(o, "status", d.status, ctx);
    read_group(o, d.group, ctx.lookup.investment_groups, "investment_groups", ctx);
}

void parse_remedial_action_group(const Value& o, RemedialActionGroup& d, RecordContext& ctx) {
    parseJsonEditableDevice(o, d, ctx);
    read_text(o, "category", d.category, ctx);
}

// Same layout as a contingency, except that no tpe key is read.
void parse_remedial_action(const Value& o, RemedialAction& d, RecordContext& ctx) {
    parseJsonEditableDevice(o, d, ctx);
    read_text(o, "device_idtag", d.device_idtag, ctx);
    read_prop(o, d.prop, ctx);
    read_number(o, "value", d.value, ctx);
    read_group(o, d.group, ctx.lookup.remedial_action_groups, "remedial_action_groups", ctx);
}

}  // namespace mivo::model_io
