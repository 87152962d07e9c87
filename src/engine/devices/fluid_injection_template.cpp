/*
 * Builds the turbine, pump and P2x devices through one shared base constructor. Each subclass only
 * forwards its arguments and adds its own DeviceType.
 */
#include "engine/devices/fluid_injection_template.h"

#include <utility>

namespace mivo {

// The comment and build status are not arguments: each device starts with an empty comment and as
// Commissioned.
FluidInjectionTemplate::FluidInjectionTemplate(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_FLUID_INJECTION_TEMPLATE_FIELDS))
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), device_type_, "", BuildStatus::Commissioned)
          MIVO_MEMBER_INITIALISERS(MIVO_FLUID_INJECTION_TEMPLATE_FIELDS) {}

FluidTurbine::FluidTurbine(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_FLUID_TURBINE_FIELDS))
    : FluidInjectionTemplate(nt_, std::move(name_), idtag_, std::move(code_), std::move(plant_), efficiency_,
                             max_flow_rate_, std::move(generator_), DeviceType::FluidTurbineDevice) {}

// The pump's reservoir_ goes into the same base argument as the plant_ of the other two classes,
// so the argument order must match the template's table.
FluidPump::FluidPump(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_FLUID_PUMP_FIELDS))
    : FluidInjectionTemplate(nt_, std::move(name_), idtag_, std::move(code_), std::move(reservoir_), efficiency_,
                             max_flow_rate_, std::move(generator_), DeviceType::FluidPumpDevice) {}

FluidP2x::FluidP2x(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_FLUID_P2X_FIELDS))
    : FluidInjectionTemplate(nt_, std::move(name_), idtag_, std::move(code_), std::move(plant_), efficiency_,
                             max_flow_rate_, std::move(generator_), DeviceType::FluidP2XDevice) {}

}  // namespace mivo
