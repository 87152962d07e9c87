/*
 * Fills fluid nodes, fluid injections and fluid paths from their JSON records. Each parser reads
 * the keys shared by physical devices first and then the keys of its own kind into the device
 * passed in. References are resolved through ctx.lookup, so the buses, generators, facilities and
 * fluid nodes must be in it before a record that names them is read.
 */
#include "engine/io/model_fluid_kinds.h"

#include <utility>

#include "engine/assets/all_devices.h"

namespace mivo::model_io {

namespace {

void number_profile(const Value& o, const char* key, Profile<double>& member, RecordContext& ctx) {
    parseJsonProfile<double>(
        key, o, [&](Profile<double>&& p) { member = std::move(p); }, [&](const double& v) { member.fill(v); }, ctx);
}

// A colour of another form than a text is ignored.
void read_color(const Value& o, std::string& color) {
    if (const Value* v = json::member(o, "color"); v && json::is_text(*v)) color = json::text_of(*v);
}

// The returned function holds a reference to ctx, not a copy, so it must not outlive the record
// context. The parsers make a fresh one for each read_reference call.
auto fluid_node_finder(const RecordContext& ctx) {
    return [&ctx](const std::string& idtag, Logger& logger) { return ctx.lookup.find_fluid_node(idtag, logger); };
}

}  // namespace

void parse_fluid_node(const Value& o, FluidNode& d, RecordContext& ctx) {
    parseJsonPhysicalDevice(o, d, ctx);
    // The levels may be numbers or texts that start with one, so "500 m3" gives 500. An absent key
    // leaves the default.
    read_flexible(o, "min_level", d.min_level, ctx);
    read_flexible(o, "max_level", d.max_level, ctx);
    read_flexible(o, "initial_level", d.initial_level, ctx);
    // Writes the same field as initial_level and is read after it: with initial_level 40 and
    // current_level 55 in one record, 55 stays.
    read_flexible(o, "current_level", d.initial_level, ctx);
    read_color(o, d.color);
    read_reference(o, "bus", d.bus, ctx,
                   [&](const std::string& idtag, Logger& logger) { return ctx.lookup.find_bus(idtag, logger); });
    number_profile(o, "min_soc", d.min_soc, ctx);
    number_profile(o, "max_soc", d.max_soc, ctx);
    number_profile(o, "spillage_cost", d.spillage_cost, ctx);
    number_profile(o, "inflow", d.inflow, ctx);
}

void parseJsonFluidInjectionTemplate(const Value& o, FluidInjectionTemplate& d, RecordContext& ctx) {
    parseJsonPhysicalDevice(o, d, ctx);
    read_flexible(o, "efficiency", d.efficiency, ctx);
    read_flexible(o, "max_flow_rate", d.max_flow_rate, ctx);
    // plant and reservoir both name a fluid node and fill the same member, so the order of these
    // two reads matters when a record has both.
    read_reference(o, "plant", d.plant, ctx, fluid_node_finder(ctx));
    read_reference(o, "reservoir", d.plant, ctx, fluid_node_finder(ctx));
    // Only generators are searched, not the other injections.
    read_reference(o, "generator", d.generator, ctx, [&](const std::string& idtag, Logger& logger) {
        return AssetsLookup::find_in(ctx.lookup.generators, idtag, "generators", logger);
    });
    read_reference(o, "facility", d.facility, ctx,
                   [&](const std::string& idtag, Logger& logger) { return ctx.lookup.find_facility(idtag, logger); });
    parseJsonProfile<bool>(
        "active", o, [&](Profile<bool>&& p) { d.active = std::move(p); }, [&](const bool& v) { d.active.fill(v); },
        ctx);
}

void parse_fluid_path(const Value& o, FluidPath& d, RecordContext& ctx) {
    parseJsonPhysicalDevice(o, d, ctx);
    read_reference(o, "source", d.source, ctx, fluid_node_finder(ctx));
    read_reference(o, "target", d.target, ctx, fluid_node_finder(ctx));
    read_flexible(o, "min_flow", d.min_flow, ctx);
    read_flexible(o, "max_flow", d.max_flow, ctx);
    read_color(o, d.color);
}

}  // namespace mivo::model_io
