#include "engine/devices/static_generator.h"

#include <utility>

namespace mivo {

StaticGenerator::StaticGenerator(uint64_t nt_, std::shared_ptr<Bus> bus_, std::string name_, const std::string& idtag_,
                                 std::string code_, double P_, double Q_, double Cost_, bool active_, double mttf_,
                                 double mttr_, double capex_, double opex_, BuildStatus build_status_)
    : LoadParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, P_, Q_, Cost_, mttf_,
                 mttr_, capex_, opex_, build_status_, DeviceType::StaticGeneratorDevice) {}

}  // namespace mivo
