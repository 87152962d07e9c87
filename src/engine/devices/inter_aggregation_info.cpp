/*
 * Builds and moves exchange descriptions; both move operations copy the base part, flag and
 * logger, then let take_containers() hand over the queues and sets.
 */
#include "engine/devices/inter_aggregation_info.h"

#include <utility>

namespace mivo {

InterAggregationInfo::InterAggregationInfo(std::string name, const std::string& idtag, std::string code)
    : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::InterAggregationInfo) {}

InterAggregationInfo::InterAggregationInfo(InterAggregationInfo&& other)
    : EditableDevice(other), status_flag(other.status_flag), logger(other.logger) {
    take_containers(other);
}

InterAggregationInfo& InterAggregationInfo::operator=(InterAggregationInfo&& other) {
    // Without this check a self-move would swap each container with itself and then clear it,
    // losing the contents.
    if (this == &other) return *this;
    // The copies that may throw come first, while the source's containers are still intact.
    EditableDevice::operator=(other);
    status_flag = other.status_flag;
    logger = other.logger;
    take_containers(other);
    return *this;
}

// A container added to the class must be listed here too, or a move leaves its contents behind in
// the source.
void InterAggregationInfo::take_containers(InterAggregationInfo& other) noexcept {
    // Swap, then clear what came back: the source ends empty (a moved-from
    // standard container would only be "valid but unspecified").
    auto take = [](auto& mine, auto& theirs) {
        // With 3 entries here and 5 there, the swap gives 5 and 3, and the clear then drops the
        // old 3.
        mine.swap(theirs);
        theirs.clear();
    };
    take(pairs_1, other.pairs_1);
    take(pairs_2, other.pairs_2);
    take(raise_bus_indices, other.raise_bus_indices);
    take(lower_bus_indices, other.lower_bus_indices);
    take(triples_1, other.triples_1);
    take(triples_2, other.triples_2);
    take(devices_1, other.devices_1);
    take(devices_2, other.devices_2);
}

}  // namespace mivo
