#pragma once
// Conduit of a fluid system, with flow limits, from one node to another.

#include <memory>
#include <string>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h). Every
// path gets a route of its own (a new, empty LineLocations).
// clang-format off
#define MIVO_FLUID_PATH_FIELDS(F) \
    F(ARG, std::string, name, "", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::string, code, "", "") \
    F(VAL, std::shared_ptr<FluidNode>, source, source, nullptr, "", RW, "") \
    F(VAL, std::shared_ptr<FluidNode>, target, target, nullptr, "", RW, "") \
    F(VAL, double, min_flow, min_flow, 0.0, "", RW, "") \
    F(VAL, double, max_flow, max_flow, 0.0, "", RW, "") \
    F(VAL, std::string, color, color, "#00aad4", "", RW, "") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "") \
    F(FIELD, std::shared_ptr<LineLocations>, locations, (std::make_shared<LineLocations>("", "", "")), RW, "")
// clang-format on

namespace mivo {

class FluidPath : public PhysicalDevice {
public:
    FluidPath(MIVO_CONSTRUCTOR_DECLARATION(MIVO_FLUID_PATH_FIELDS));
    FluidPath(const FluidPath&) = default;
    FluidPath& operator=(const FluidPath&) = default;
    ~FluidPath() override = default;

    MIVO_FIELD_MEMBERS(MIVO_FLUID_PATH_FIELDS)
};

}  // namespace mivo
