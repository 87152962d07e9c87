#pragma once
// Underground-cable types of the line catalogue.

#include <complex>
#include <string>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"
#include "engine/devices/sequence_line_type.h"

// Constructor arguments and fields (engine/devices/field_table.h): R, X,
// R0, X0 in ohm/km, B and B0 in µS/km, Vnom in kV, Imax in kA.
// clang-format off
#define MIVO_UNDERGROUND_LINE_TYPE_FIELDS(F) \
    F(ARG, std::string, name, "UndergroundLine", "Readable type name.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier tag.") \
    F(VAL, double, Imax, Imax, 1.0, "Continuous current rating **I<sub>max</sub>** (kA).", RW, "Current rating **I<sub>max</sub>** (kA).") \
    F(VAL, double, Vnom, Vnom, 1.0, "Nominal voltage **V<sub>nom</sub>** (kV).", RW, "Nominal voltage **V<sub>nom</sub>** (kV).") \
    F(VAL, double, R, R, 0.0, "Positive-sequence series resistance **R** (Ω/km).", RW, "Positive-sequence resistance **R** (Ω/km).") \
    F(VAL, double, X, X, 0.0, "Positive-sequence series reactance **X** (Ω/km).", RW, "Positive-sequence reactance **X** (Ω/km).") \
    F(VAL, double, B, B, 0.0, "Positive-sequence shunt susceptance **B/2** (µS/km).", RW, "Positive-sequence susceptance **B/2** (µS/km).") \
    F(VAL, double, R0, R0, 0.0, "Zero-sequence resistance **R₀** (Ω/km).", RW, "Zero-sequence resistance **R₀** (Ω/km).") \
    F(VAL, double, X0, X0, 0.0, "Zero-sequence reactance **X₀** (Ω/km).", RW, "Zero-sequence reactance **X₀** (Ω/km).") \
    F(VAL, double, B0, B0, 0.0, "Zero-sequence susceptance **B₀/2** (µS/km).", RW, "Zero-sequence susceptance **B₀/2** (µS/km).")
// clang-format on

namespace mivo {

class UndergroundLineType : public EditableDevice {
public:
    UndergroundLineType(MIVO_CONSTRUCTOR_DECLARATION(MIVO_UNDERGROUND_LINE_TYPE_FIELDS));

    MIVO_FIELD_MEMBERS(MIVO_UNDERGROUND_LINE_TYPE_FIELDS)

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
