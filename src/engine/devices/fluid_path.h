#pragma once
// Conduit of a fluid system, with flow limits, from one node to another.

#include <memory>
#include <string>

#include "engine/devices/editable_device.h"

namespace mivo {

class FluidPath : public PhysicalDevice {
public:
    // Every path gets a route of its own (a new, empty LineLocations).
    FluidPath(std::string name = "", const std::string& idtag = "", std::string code = "",
              std::shared_ptr<FluidNode> source = nullptr, std::shared_ptr<FluidNode> target = nullptr,
              double min_flow = 0.0, double max_flow = 0.0, std::string color = "#00aad4",
              BuildStatus build_status = BuildStatus::Commissioned);
    FluidPath(const FluidPath&) = default;
    FluidPath& operator=(const FluidPath&) = default;
    ~FluidPath() override = default;

    std::shared_ptr<FluidNode> source;  // may be empty
    std::shared_ptr<FluidNode> target;  // may be empty
    double min_flow;
    double max_flow;
    std::string color;
    std::shared_ptr<LineLocations> locations;

    const std::shared_ptr<FluidNode>& get_source() const { return source; }
    void set_source(const std::shared_ptr<FluidNode>& value) { source = value; }
    const std::shared_ptr<FluidNode>& get_target() const { return target; }
    void set_target(const std::shared_ptr<FluidNode>& value) { target = value; }
    double get_min_flow() const { return min_flow; }
    void set_min_flow(double value) { min_flow = value; }
    double get_max_flow() const { return max_flow; }
    void set_max_flow(double value) { max_flow = value; }
    const std::string& get_color() const { return color; }
    void set_color(const std::string& value) { color = value; }
    const std::shared_ptr<LineLocations>& get_locations() const { return locations; }
    void set_locations(const std::shared_ptr<LineLocations>& value) { locations = value; }
};

}  // namespace mivo
