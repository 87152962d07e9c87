/*
 * Passes a node's name, codes and build status to PhysicalDevice, then initialises its other
 * fields from MIVO_FLUID_NODE_FIELDS.
 */
#include "engine/devices/fluid_node.h"

#include <utility>

namespace mivo {

FluidNode::FluidNode(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_FLUID_NODE_FIELDS))
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), DeviceType::FluidNodeDevice, "", build_status_)
          MIVO_MEMBER_INITIALISERS(MIVO_FLUID_NODE_FIELDS) {}

}  // namespace mivo
