#pragma once
// The idtag registry of a model reader: one map per device kind from the
// idtag text to the device, filled while one model file is read, through
// which the references between devices (stored as idtag texts) are resolved.
//
// Keys are compared byte for byte; the first device registered under an
// idtag keeps it. Misses and duplicates are logged as errors and reading
// goes on.

#include <memory>
#include <stdexcept>
#include <string>

#include <tsl/robin_map.h>

#include "engine/assets/all_devices.h"
#include "engine/assets/asset_lists.h"
#include "utils/logger.h"

namespace mivo {

namespace lookup_errors {
// A device registered under an idtag that its kind already holds.
inline constexpr const char* kUuidExistingAlready = "UUID existing already";
// A reference whose idtag no device of the expected kind was registered with.
inline constexpr const char* kUuidNotFound = "UUID not found";
// The text a model file writes where a device has no reference.
inline constexpr const char* kNoReference = "None";
// The refusal of an empty device pointer.
inline constexpr const char* kEmptyDevice = "Cannot register an empty device.";
}  // namespace lookup_errors

class AssetsLookup {
public:
    // Open addressing with the hashes stored: a lookup mostly touches one
    // slot of one array (short idtags are held in the slot itself).
    template <typename T>
    using Map = tsl::robin_map<std::string, std::shared_ptr<T>, std::hash<std::string>, std::equal_to<std::string>,
                               std::allocator<std::pair<std::string, std::shared_ptr<T>>>, true>;

    AssetsLookup() = default;
    AssetsLookup(const AssetsLookup&) = delete;
    AssetsLookup& operator=(const AssetsLookup&) = delete;

    // One map per device list, named as the list.
#define MIVO_LOOKUP_MAP_(Class, list, kind, label, mode) Map<Class> list;
    MIVO_ASSET_LISTS(MIVO_LOOKUP_MAP_)
#undef MIVO_LOOKUP_MAP_

    // Adds the device to the map of its (static) class under its idtag. An
    // idtag already there is logged ("UUID existing already", the device's
    // name and idtag) and the device registered first stays. An empty
    // pointer throws std::invalid_argument.
    template <typename T>
    void register_device(const std::shared_ptr<T>& device, Logger& logger) {
        if (!device) throw std::invalid_argument(lookup_errors::kEmptyDevice);
        auto& map = map_for(Tag<T>{});
        if (!map.try_emplace(device->idtag, device).second)
            logger.add_error(lookup_errors::kUuidExistingAlready, device->name, device->idtag);
    }
    template <typename T>
    void register_devices(const std::shared_ptr<T>& device, Logger& logger) {
        register_device(device, logger);
    }

    // Room for n more devices of class T, so that a long list is registered
    // without rehashing.
    template <typename T>
    void reserve(size_t n) {
        auto& map = map_for(Tag<T>{});
        map.reserve(map.size() + n);
    }

    // The device of class T registered under the idtag, searched in T's map
    // and logged under that map's name when missing; "None" gives an empty
    // pointer without a log entry.
    template <typename T>
    std::shared_ptr<T> find(const std::string& idtag, Logger& logger) const {
        return find_in(map_for(Tag<T>{}), idtag, map_name(Tag<T>{}), logger);
    }

    // The same over any map, with the kind text the miss is logged under.
    template <typename T>
    static std::shared_ptr<T> find_in(const Map<T>& map, const std::string& idtag, const std::string& kind,
                                      Logger& logger) {
        if (idtag == lookup_errors::kNoReference) return nullptr;
        const auto it = map.find(idtag);
        if (it != map.end()) return it->second;
        logger.add_error(lookup_errors::kUuidNotFound, kind, idtag);
        return nullptr;
    }

    std::shared_ptr<Area> find_area(const std::string& idtag, Logger& logger) const;
    std::shared_ptr<Zone> find_zone(const std::string& idtag, Logger& logger) const;
    std::shared_ptr<Country> find_country(const std::string& idtag, Logger& logger) const;
    std::shared_ptr<Facility> find_facility(const std::string& idtag, Logger& logger) const;
    std::shared_ptr<ModellingAuthority> find_modelling_authority(const std::string& idtag, Logger& logger) const;
    std::shared_ptr<Technology> find_technology(const std::string& idtag, Logger& logger) const;
    // An empty text counts as "no reference" here too.
    std::shared_ptr<Bus> find_bus(const std::string& idtag, Logger& logger) const;
    std::shared_ptr<VoltageLevel> find_voltage_level(const std::string& idtag, Logger& logger) const;
    std::shared_ptr<Substation> find_substation(const std::string& idtag, Logger& logger) const;
    std::shared_ptr<Winding> find_winding(const std::string& idtag, Logger& logger) const;
    std::shared_ptr<FluidNode> find_fluid_node(const std::string& idtag, Logger& logger) const;
    std::shared_ptr<Line> find_line(const std::string& idtag, Logger& logger) const;
    std::shared_ptr<Transformer2W> find_transformer(const std::string& idtag, Logger& logger) const;
    std::shared_ptr<SeriesReactance> find_series_reactance(const std::string& idtag, Logger& logger) const;

    // The first of lines, transformers, windings, DC lines, series
    // reactances, HVDC lines, VSCs and UPFCs holding the idtag; one
    // "BranchParent" entry when none does.
    std::shared_ptr<BranchParent> find_branch_parent(const std::string& idtag, Logger& logger) const;

    // The first of find_bus, find_line, find_transformer, find_winding and
    // find_series_reactance that finds the idtag (each miss logs its own
    // entry), then one "physical_device" entry when all of them miss.
    std::shared_ptr<PhysicalDevice> find_physical_device(const std::string& idtag, Logger& logger) const;

private:
    template <typename T>
    struct Tag {};

    // Map and map name per exact class (a Battery goes to batteries, a
    // Winding to windings).
#define MIVO_LOOKUP_SLOT_(Class, list, kind, label, mode)                   \
    Map<Class>& map_for(Tag<Class>) { return list; }                        \
    const Map<Class>& map_for(Tag<Class>) const { return list; }            \
    static constexpr const char* map_name(Tag<Class>) { return #list; }
    MIVO_ASSET_LISTS(MIVO_LOOKUP_SLOT_)
#undef MIVO_LOOKUP_SLOT_
};

}  // namespace mivo
