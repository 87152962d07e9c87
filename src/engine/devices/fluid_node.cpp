#include "engine/devices/fluid_node.h"

#include <utility>

namespace mivo {

FluidNode::FluidNode(uint64_t nt_, std::string name_, const std::string& idtag_, std::string code_,
                     double min_level_, double max_level_, double min_soc_, double max_soc_, double current_level_,
                     double spillage_cost_, double inflow_, std::shared_ptr<Bus> bus_, BuildStatus build_status_,
                     std::string color_)
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), DeviceType::FluidNodeDevice, "", build_status_),
      min_level(min_level_),
      max_level(max_level_),
      min_soc(nt_, min_soc_),
      max_soc(nt_, max_soc_),
      initial_level(current_level_),
      spillage_cost(nt_, spillage_cost_),
      inflow(nt_, inflow_),
      bus(std::move(bus_)),
      color(std::move(color_)) {}

}  // namespace mivo
