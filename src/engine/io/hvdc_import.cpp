/*
 * Builds an HvdcLine from the caller's buses, name and rate and a fixed set of other values.
 */
#include "engine/io/hvdc_import.h"

#include "engine/assets/all_devices.h"

namespace mivo {

std::shared_ptr<HvdcLine> make_set_point_hvdc(uint64_t nt, const std::shared_ptr<Bus>& from,
                                              const std::shared_ptr<Bus>& to, const std::string& name, double rate) {
    // Arguments go by position and many are doubles, so reordering HvdcLine's parameters could
    // still compile here.
    return std::make_shared<HvdcLine>(nt, from, to, name, "", true, name, rate, 0.0, 1e-20, 0.0, 1.0, 1.0, 1.0, 0.0,
                                      0.0, 1000.0, -1.0, 1.0, -1.0, 1.0, 1.0, 1.4, HvdcControlType::type_1_Pset, true,
                                      0.0, 0.0, 0.0, BuildStatus::Commissioned, 200.0, 0.0);
}

}  // namespace mivo
