#pragma once
// Underground-cable types of the line catalogue.

#include <complex>
#include <string>

#include "engine/devices/device_accessors.h"
#include "engine/devices/editable_device.h"
#include "engine/devices/sequence_line_type.h"

namespace mivo {

class UndergroundLineType : public EditableDevice {
public:
    UndergroundLineType(std::string name = "UndergroundLine", const std::string& idtag = "", double Imax = 1.0,
                        double Vnom = 1.0, double R = 0.0, double X = 0.0, double B = 0.0, double R0 = 0.0,
                        double X0 = 0.0, double B0 = 0.0);

    double Imax;  // kA
    double Vnom;  // kV
    double R;     // ohm/km
    double X;     // ohm/km
    double B;     // µS/km
    double R0;    // ohm/km
    double X0;    // ohm/km
    double B0;    // µS/km

    MIVO_VALUE_ACCESSORS(double, Imax)
    MIVO_VALUE_ACCESSORS(double, Vnom)
    MIVO_VALUE_ACCESSORS(double, R)
    MIVO_VALUE_ACCESSORS(double, X)
    MIVO_VALUE_ACCESSORS(double, B)
    MIVO_VALUE_ACCESSORS(double, R0)
    MIVO_VALUE_ACCESSORS(double, X0)
    MIVO_VALUE_ACCESSORS(double, B0)

    // Per-unit values for a cable of `length` km on `Sbase` MVA.
    PerUnitValues get_values(double Sbase, double length) const;

    std::complex<double> z_series() const { return {R, X}; }
    std::complex<double> y_shunt() const { return {0.0, B}; }

    // Rescales the stored values taken as per unit of Sbase_old to Sbase_new:
    // impedances by Sbase_new/Sbase_old, susceptances by Sbase_old/Sbase_new.
    // A base of 0 (or not finite) is refused with std::invalid_argument and
    // nothing changes.
    void change_base(double Sbase_old, double Sbase_new);
};

}  // namespace mivo
