#include "engine/devices/underground_line_type.h"

#include <cmath>
#include <stdexcept>

#include "engine/devices/device_errors.h"

namespace mivo {

UndergroundLineType::UndergroundLineType(std::string name, const std::string& idtag, double Imax_, double Vnom_,
                                         double R_, double X_, double B_, double R0_, double X0_, double B0_)
    : EditableDevice(std::move(name), idtag, "", DeviceType::UnderGroundLineDevice),
      Imax(Imax_),
      Vnom(Vnom_),
      R(R_),
      X(X_),
      B(B_),
      R0(R0_),
      X0(X0_),
      B0(B0_) {}

PerUnitValues UndergroundLineType::get_values(double Sbase, double length) const {
    return line_per_unit_values(Vnom, Imax, R, X, B, R0, X0, B0, Sbase, length);
}

void UndergroundLineType::change_base(double Sbase_old, double Sbase_new) {
    auto usable = [](double s) { return std::isfinite(s) && s != 0.0; };
    if (!usable(Sbase_old) || !usable(Sbase_new)) throw std::invalid_argument(device_errors::kInvalidBasePower);
    // z_pu = Z·Sbase/V², y_pu = Y·V²/Sbase.
    const double fz = Sbase_new / Sbase_old;
    const double fy = Sbase_old / Sbase_new;
    R *= fz;
    X *= fz;
    R0 *= fz;
    X0 *= fz;
    B *= fy;
    B0 *= fy;
}

}  // namespace mivo
