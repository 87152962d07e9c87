#pragma once
// Machines that convert between fluid flow and electric power at a fluid
// node, each driving or driven by a generator: turbines (fluid to power),
// pumps (power to fluid) and power-to-X units.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"
#include "utils/profile.h"

// Constructor arguments and fields (engine/devices/field_table.h). plant is
// the node drawn from or fed, generator the electrical unit. The fill of
// active is an overload of its setter taking one value.
// clang-format off
#define MIVO_FLUID_INJECTION_TEMPLATE_FIELDS(F) \
    F(ARG, uint64_t, nt, , "") \
    F(ARG, std::string, name, , "") \
    F(ARG, const std::string&, idtag, , "") \
    F(ARG, std::string, code, , "") \
    F(FIELD, Profile<bool>, active, (nt_, true), VIEW, "") \
    F(FILL, active, set_active, "") \
    F(VAL, std::shared_ptr<FluidNode>, plant, plant, , "", RW, "") \
    F(VAL, double, efficiency, efficiency, , "", RW, "") \
    F(VAL, double, max_flow_rate, max_flow_rate, , "", RW, "") \
    F(VAL, std::shared_ptr<Generator>, generator, generator, , "", RW, "") \
    F(ARG, DeviceType, device_type, , "") \
    F(FIELD, std::shared_ptr<Facility>, facility, (), RW, "")

// The machines: the node argument is named after what the node is to the
// machine (the pump's node is its reservoir).
#define MIVO_FLUID_MACHINE_FIELDS(F, node) \
    F(ARG, uint64_t, nt, 1, "") \
    F(ARG, std::string, name, "", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::string, code, "", "") \
    F(ARG, double, efficiency, 1.0, "") \
    F(ARG, double, max_flow_rate, 0.0, "") \
    F(ARG, std::shared_ptr<FluidNode>, node, nullptr, "") \
    F(ARG, std::shared_ptr<Generator>, generator, nullptr, "")
#define MIVO_FLUID_TURBINE_FIELDS(F) MIVO_FLUID_MACHINE_FIELDS(F, plant)
#define MIVO_FLUID_PUMP_FIELDS(F) MIVO_FLUID_MACHINE_FIELDS(F, reservoir)
#define MIVO_FLUID_P2X_FIELDS(F) MIVO_FLUID_MACHINE_FIELDS(F, plant)
// clang-format on

namespace mivo {

class FluidInjectionTemplate : public PhysicalDevice {
public:
    FluidInjectionTemplate(MIVO_CONSTRUCTOR_DECLARATION(MIVO_FLUID_INJECTION_TEMPLATE_FIELDS));
    FluidInjectionTemplate(const FluidInjectionTemplate&) = default;
    FluidInjectionTemplate& operator=(const FluidInjectionTemplate&) = default;
    ~FluidInjectionTemplate() override = default;

    MIVO_FIELD_MEMBERS(MIVO_FLUID_INJECTION_TEMPLATE_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(PhysicalDevice, MIVO_FLUID_INJECTION_TEMPLATE_FIELDS)
};

class FluidTurbine : public FluidInjectionTemplate {
public:
    FluidTurbine(MIVO_CONSTRUCTOR_DECLARATION(MIVO_FLUID_TURBINE_FIELDS));
    FluidTurbine(const FluidTurbine&) = default;
    FluidTurbine& operator=(const FluidTurbine&) = default;
    ~FluidTurbine() override = default;
};

class FluidPump : public FluidInjectionTemplate {
public:
    FluidPump(MIVO_CONSTRUCTOR_DECLARATION(MIVO_FLUID_PUMP_FIELDS));
    FluidPump(const FluidPump&) = default;
    FluidPump& operator=(const FluidPump&) = default;
    ~FluidPump() override = default;
};

class FluidP2x : public FluidInjectionTemplate {
public:
    FluidP2x(MIVO_CONSTRUCTOR_DECLARATION(MIVO_FLUID_P2X_FIELDS));
    FluidP2x(const FluidP2x&) = default;
    FluidP2x& operator=(const FluidP2x&) = default;
    ~FluidP2x() override = default;
};

}  // namespace mivo
