#include "engine/devices/fluid_injection_template.h"

#include <utility>

namespace mivo {

FluidInjectionTemplate::FluidInjectionTemplate(uint64_t nt_, std::string name_, const std::string& idtag_,
                                               std::string code_, std::shared_ptr<FluidNode> plant_,
                                               double efficiency_, double max_flow_rate_,
                                               std::shared_ptr<Generator> generator_, DeviceType device_type_)
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), device_type_, "", BuildStatus::Commissioned),
      active(nt_, true),
      efficiency(efficiency_),
      max_flow_rate(max_flow_rate_),
      plant(std::move(plant_)),
      generator(std::move(generator_)) {}

FluidTurbine::FluidTurbine(uint64_t nt_, std::string name_, const std::string& idtag_, std::string code_,
                           double efficiency_, double max_flow_rate_, std::shared_ptr<FluidNode> plant_,
                           std::shared_ptr<Generator> generator_)
    : FluidInjectionTemplate(nt_, std::move(name_), idtag_, std::move(code_), std::move(plant_), efficiency_,
                             max_flow_rate_, std::move(generator_), DeviceType::FluidTurbineDevice) {}

FluidPump::FluidPump(uint64_t nt_, std::string name_, const std::string& idtag_, std::string code_,
                     double efficiency_, double max_flow_rate_, std::shared_ptr<FluidNode> reservoir_,
                     std::shared_ptr<Generator> generator_)
    : FluidInjectionTemplate(nt_, std::move(name_), idtag_, std::move(code_), std::move(reservoir_), efficiency_,
                             max_flow_rate_, std::move(generator_), DeviceType::FluidPumpDevice) {}

FluidP2x::FluidP2x(uint64_t nt_, std::string name_, const std::string& idtag_, std::string code_,
                   double efficiency_, double max_flow_rate_, std::shared_ptr<FluidNode> plant_,
                   std::shared_ptr<Generator> generator_)
    : FluidInjectionTemplate(nt_, std::move(name_), idtag_, std::move(code_), std::move(plant_), efficiency_,
                             max_flow_rate_, std::move(generator_), DeviceType::FluidP2XDevice) {}

}  // namespace mivo
