#include "engine/devices/fluid_path.h"

#include <utility>

#include "engine/devices/line_locations.h"

namespace mivo {

FluidPath::FluidPath(std::string name_, const std::string& idtag_, std::string code_,
                     std::shared_ptr<FluidNode> source_, std::shared_ptr<FluidNode> target_, double min_flow_,
                     double max_flow_, std::string color_, BuildStatus build_status_)
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), DeviceType::FluidPathDevice, "", build_status_),
      source(std::move(source_)),
      target(std::move(target_)),
      min_flow(min_flow_),
      max_flow(max_flow_),
      color(std::move(color_)),
      locations(std::make_shared<LineLocations>("", "", "")) {}

}  // namespace mivo
