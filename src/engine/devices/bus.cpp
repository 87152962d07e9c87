/*
 * Builds buses and bus bars from their field tables, and turns a bus's stored polar voltage into a
 * complex starting value.
 */
#include "engine/devices/bus.h"

#include <cmath>

#include "engine/devices/device_errors.h"

namespace mivo {

Bus::Bus(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_BUS_FIELDS))
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), DeviceType::BusDevice, "",
                     BuildStatus::Commissioned) MIVO_MEMBER_INITIALISERS(MIVO_BUS_FIELDS) {}

std::complex<double> Bus::get_voltage_guess(bool use_stored_guess, int64_t t_idx) const {
    if (!use_stored_guess) return {1.0, 0.0};
    // A negative index becomes a huge unsigned one here, far past the end of a profile.
    const auto t = static_cast<size_t>(t_idx);
    const double a = Va0.get(t);
    const double m = Vm0.get(t);
    // Magnitude 1.05 and angle 0.1 rad give about 1.0448 + 0.1048j.
    return {m * std::cos(a), m * std::sin(a)};
}

BusBar::BusBar(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_BUS_BAR_FIELDS))
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), DeviceType::BusBarDevice, "",
                     BuildStatus::Commissioned) MIVO_MEMBER_INITIALISERS(MIVO_BUS_BAR_FIELDS) {}

}  // namespace mivo
