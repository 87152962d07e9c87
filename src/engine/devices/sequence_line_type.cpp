/*
 * Turns line data per kilometre into per-unit values; the line type only forwards its stored
 * fields to a free function.
 */
#include "engine/devices/sequence_line_type.h"

#include <cmath>

namespace mivo {

namespace {

// Magnitudes below 5e-7 become 0.
double round6(double value) { return std::round(value * 1e6) / 1e6; }

constexpr double kSqrt3 = 1.7320508075688772;

}  // namespace

PerUnitValues line_per_unit_values(double Vnom, double Imax, double R, double X, double B, double R0, double X0,
                                   double B0, double Sbase, double length) {
    // With Vnom = 100 and Sbase = 100, Zbase is 100 ohm; over 50 km, R = 0.1 gives 0.05 and B = 3
    // gives 0.015.
    const double Zbase = Vnom * Vnom / Sbase;
    // Susceptances are stored in µS/km; per unit they are multiplied by Zbase.
    const double Bfactor = 1e-6 * length * Zbase;
    PerUnitValues pu;
    pu.R = round6(R * length / Zbase);
    pu.X = round6(X * length / Zbase);
    pu.B = round6(B * Bfactor);
    pu.R0 = round6(R0 * length / Zbase);
    pu.X0 = round6(X0 * length / Zbase);
    pu.B0 = round6(B0 * Bfactor);
    // Independent of length and Sbase, and not rounded.
    pu.rate = Vnom * Imax * kSqrt3;
    return pu;
}

// name_ is copied into the base, not moved, because the given_name initialiser reads it
// afterwards.
SequenceLineType::SequenceLineType(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_SEQUENCE_LINE_TYPE_FIELDS))
    : EditableDevice(name_, idtag_, "", DeviceType::SequenceLineDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_SEQUENCE_LINE_TYPE_FIELDS) {}

PerUnitValues SequenceLineType::get_values(double Sbase, double length) const {
    return line_per_unit_values(Vnom, Imax, R, X, B, R0, X0, B0, Sbase, length);
}

}  // namespace mivo
