/*
 * Resolves idtag texts to registered devices. The single-kind finders fix the device class and
 * hand over to the find template, which searches that class's map and logs a miss. The two finders
 * that return a base class instead try several maps in a fixed order through a silent helper and
 * log one entry at the end. All of them are const and leave the maps as they are, so an idtag
 * resolves only once its device has been registered.
 */
#include "engine/assets/assets_lookup.h"

namespace mivo {

std::shared_ptr<Area> AssetsLookup::find_area(const std::string& idtag, Logger& logger) const {
    return find<Area>(idtag, logger);
}

std::shared_ptr<Zone> AssetsLookup::find_zone(const std::string& idtag, Logger& logger) const {
    return find<Zone>(idtag, logger);
}

std::shared_ptr<Country> AssetsLookup::find_country(const std::string& idtag, Logger& logger) const {
    return find<Country>(idtag, logger);
}

std::shared_ptr<Facility> AssetsLookup::find_facility(const std::string& idtag, Logger& logger) const {
    return find<Facility>(idtag, logger);
}

std::shared_ptr<ModellingAuthority> AssetsLookup::find_modelling_authority(const std::string& idtag,
                                                                           Logger& logger) const {
    return find<ModellingAuthority>(idtag, logger);
}

std::shared_ptr<Technology> AssetsLookup::find_technology(const std::string& idtag, Logger& logger) const {
    return find<Technology>(idtag, logger);
}

std::shared_ptr<Bus> AssetsLookup::find_bus(const std::string& idtag, Logger& logger) const {
    // Stops an empty text before find, which takes only "None" as no reference and would otherwise
    // search for the empty key and log its absence as an error.
    if (idtag.empty()) return nullptr;
    return find<Bus>(idtag, logger);
}

std::shared_ptr<VoltageLevel> AssetsLookup::find_voltage_level(const std::string& idtag, Logger& logger) const {
    return find<VoltageLevel>(idtag, logger);
}

std::shared_ptr<Substation> AssetsLookup::find_substation(const std::string& idtag, Logger& logger) const {
    return find<Substation>(idtag, logger);
}

std::shared_ptr<Winding> AssetsLookup::find_winding(const std::string& idtag, Logger& logger) const {
    return find<Winding>(idtag, logger);
}

std::shared_ptr<FluidNode> AssetsLookup::find_fluid_node(const std::string& idtag, Logger& logger) const {
    return find<FluidNode>(idtag, logger);
}

std::shared_ptr<Line> AssetsLookup::find_line(const std::string& idtag, Logger& logger) const {
    return find<Line>(idtag, logger);
}

std::shared_ptr<Transformer2W> AssetsLookup::find_transformer(const std::string& idtag, Logger& logger) const {
    return find<Transformer2W>(idtag, logger);
}

std::shared_ptr<SeriesReactance> AssetsLookup::find_series_reactance(const std::string& idtag,
                                                                     Logger& logger) const {
    return find<SeriesReactance>(idtag, logger);
}

namespace {

// The device under the idtag, or an empty pointer, without logging.
template <typename T>
std::shared_ptr<T> probe(const AssetsLookup::Map<T>& map, const std::string& idtag) {
    const auto it = map.find(idtag);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

std::shared_ptr<BranchParent> AssetsLookup::find_branch_parent(const std::string& idtag, Logger& logger) const {
    // Tested ahead of the probes, since "None" would otherwise run through the maps and end as an
    // error entry.
    if (idtag == lookup_errors::kNoReference) return nullptr;
    // The order settles which device wins when kinds share an idtag, because registration detects
    // a repeat only within one map: with a line and a winding both under "x", the line is
    // returned.
    if (auto d = probe(lines, idtag)) return d;
    if (auto d = probe(transformers, idtag)) return d;
    if (auto d = probe(windings, idtag)) return d;
    if (auto d = probe(dc_lines, idtag)) return d;
    if (auto d = probe(series_reactances, idtag)) return d;
    if (auto d = probe(hvdc_lines, idtag)) return d;
    if (auto d = probe(vscs, idtag)) return d;
    if (auto d = probe(upfcs, idtag)) return d;
    logger.add_error(lookup_errors::kUuidNotFound, "BranchParent", idtag);
    return nullptr;
}

std::shared_ptr<PhysicalDevice> AssetsLookup::find_physical_device(const std::string& idtag, Logger& logger) const {
    if (idtag == lookup_errors::kNoReference) return nullptr;
    // Only a miss in every kind is logged.
    if (auto d = probe(buses, idtag)) return d;
    if (auto d = probe(lines, idtag)) return d;
    if (auto d = probe(transformers, idtag)) return d;
    if (auto d = probe(windings, idtag)) return d;
    if (auto d = probe(series_reactances, idtag)) return d;
    // Reached also for an idtag held only by a DC line, HVDC line, VSC or UPFC: find_branch_parent
    // searches those maps, this method does not.
    logger.add_error(lookup_errors::kUuidNotFound, "physical_device", idtag);
    return nullptr;
}

}  // namespace mivo
