#pragma once
// Reservoir or junction of a fluid (hydro) system: level limits, a storage
// window, inflow and spillage cost per time step, optionally tied to a bus.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"
#include "utils/profile.h"

// Constructor arguments and fields (engine/devices/field_table.h). The fill
// of each profile is an overload of its setter taking one value.
// clang-format off
#define MIVO_FLUID_NODE_FIELDS(F) \
    F(ARG, uint64_t, nt, 1, "") \
    F(ARG, std::string, name, "", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::string, code, "", "") \
    F(VAL, double, min_level, min_level, 0.0, "", RW, "") \
    F(VAL, double, max_level, max_level, 0.0, "", RW, "") \
    F(PROF, double, min_soc, min_soc, 0.0, "", VIEW, "") \
    F(FILL, min_soc, set_min_soc, "") \
    F(PROF, double, max_soc, max_soc, 1.0, "", VIEW, "") \
    F(FILL, max_soc, set_max_soc, "") \
    F(VAL, double, current_level, initial_level, 0.0, "", RW, "") \
    F(PROF, double, spillage_cost, spillage_cost, 1000.0, "", VIEW, "") \
    F(FILL, spillage_cost, set_spillage_cost, "") \
    F(PROF, double, inflow, inflow, 0.0, "", VIEW, "") \
    F(FILL, inflow, set_inflow, "") \
    F(VAL, std::shared_ptr<Bus>, bus, bus, nullptr, "", RW, "") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "") \
    F(VAL, std::string, color, color, "#00aad4", "", RW, "")
// clang-format on

namespace mivo {

class FluidNode : public PhysicalDevice {
public:
    // initial_level is the level at the start of the horizon.
    FluidNode(MIVO_CONSTRUCTOR_DECLARATION(MIVO_FLUID_NODE_FIELDS));
    FluidNode(const FluidNode&) = default;
    FluidNode& operator=(const FluidNode&) = default;
    ~FluidNode() override = default;

    MIVO_FIELD_MEMBERS(MIVO_FLUID_NODE_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(PhysicalDevice, MIVO_FLUID_NODE_FIELDS)
};

}  // namespace mivo
