/*
 * Feeds a cable type's own constants into the shared per-unit calculation and rescales those
 * constants between power bases.
 */
#include "engine/devices/underground_line_type.h"

#include <cmath>
#include <stdexcept>

#include "engine/devices/device_errors.h"

namespace mivo {

UndergroundLineType::UndergroundLineType(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_UNDERGROUND_LINE_TYPE_FIELDS))
    : EditableDevice(std::move(name_), idtag_, "", DeviceType::UnderGroundLineDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_UNDERGROUND_LINE_TYPE_FIELDS) {}

PerUnitValues UndergroundLineType::get_values(double Sbase, double length) const {
    return line_per_unit_values(Vnom, Imax, R, X, B, R0, X0, B0, Sbase, length);
}

void UndergroundLineType::change_base(double Sbase_old, double Sbase_new) {
    auto usable = [](double s) { return std::isfinite(s) && s != 0.0; };
    // Each base is a divisor below, so a zero would turn stored constants into infinities or NaN.
    if (!usable(Sbase_old) || !usable(Sbase_new)) throw std::invalid_argument(device_errors::kInvalidBasePower);
    // z_pu = Z·Sbase/V², y_pu = Y·V²/Sbase.
    const double fz = Sbase_new / Sbase_old;
    // Going from 100 to 200, an impedance of 0.02 becomes 0.04 and a susceptance of 0.02 becomes
    // 0.01.
    const double fy = Sbase_old / Sbase_new;
    R *= fz;
    X *= fz;
    R0 *= fz;
    X0 *= fz;
    B *= fy;
    B0 *= fy;
}

}  // namespace mivo
