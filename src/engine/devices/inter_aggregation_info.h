#pragma once
// Description of an exchange between two aggregations of buses, carried by
// the optimal power flow's options for the inter-area redispatch.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>

#include "engine/devices/editable_device.h"
#include "utils/logger.h"

namespace mivo {

class InterAggregationInfo : public EditableDevice {
public:
    // A value tied to a device (for example a share or a sign).
    struct DeviceValue {
        double value = 0.0;
        std::shared_ptr<EditableDevice> device;
    };
    // A device with a value on either side of it.
    struct DeviceValueTriple {
        double value_1 = 0.0;
        std::shared_ptr<EditableDevice> device;
        double value_2 = 0.0;
    };

    InterAggregationInfo(std::string name = "", const std::string& idtag = "", std::string code = "");

    // Copies share the devices of the queues with their source.
    InterAggregationInfo(const InterAggregationInfo&) = default;
    InterAggregationInfo& operator=(const InterAggregationInfo&) = default;
    // A move copies the base part and the logger and takes over the queues
    // and sets, leaving the source's containers empty.
    InterAggregationInfo(InterAggregationInfo&& other);
    InterAggregationInfo& operator=(InterAggregationInfo&& other);
    ~InterAggregationInfo() override = default;

    bool status_flag = false;
    std::deque<DeviceValue> pairs_1;
    std::deque<DeviceValue> pairs_2;
    std::unordered_set<uint64_t> raise_bus_indices;  // buses whose generators may raise their output
    std::unordered_set<uint64_t> lower_bus_indices;  // buses whose generators may lower their output
    std::deque<DeviceValueTriple> triples_1;
    std::deque<DeviceValueTriple> triples_2;
    std::deque<std::shared_ptr<EditableDevice>> devices_1;
    std::deque<std::shared_ptr<EditableDevice>> devices_2;
    Logger logger;

private:
    void take_containers(InterAggregationInfo& other) noexcept;
};

}  // namespace mivo
