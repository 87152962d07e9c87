#pragma once
// Line types given by their sequence impedances per length, and their
// per-unit values for a system base and a line length.

#include <cstdint>
#include <string>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h): R, X in
// ohm/km, B in µS/km, Vnom in kV, Imax in kA; Cnf and Cnf0 (nF) are stored
// only; capex and opex are per length. given_name and given_idtag keep the
// name and the idtag as given (before the idtag is normalised).
// clang-format off
#define MIVO_SEQUENCE_LINE_TYPE_FIELDS(F) \
    F(ARG, std::string, name, "SequenceLine", "Name of the sequence line type") \
    F(ARG, const std::string&, idtag, "", "ID tag for the sequence line type") \
    F(FIELD, std::string, given_name, (name_), NONE, "") \
    F(FIELD, std::string, given_idtag, (idtag_), NONE, "") \
    F(VAL, double, Imax, Imax, 1.0, "Line rating current in kA", RW, "Nominal current.") \
    F(VAL, double, Vnom, Vnom, 1.0, "Nominal voltage in kV", RW, "Nominal voltage.") \
    F(VAL, double, R, R, 0.0, "Positive-sequence resistance per unit length", RW, "Positive sequence resistance.") \
    F(VAL, double, X, X, 0.0, "Positive-sequence reactance per unit length", RW, "Positive sequence reactance.") \
    F(VAL, double, B, B, 0.0, "Positive-sequence susceptance per unit length", RW, "Positive sequence susceptance.") \
    F(VAL, double, R0, R0, 0.0, "Zero-sequence resistance per unit length", RW, "Zero sequence resistance.") \
    F(VAL, double, X0, X0, 0.0, "Zero-sequence reactance per unit length", RW, "Zero sequence reactance.") \
    F(VAL, double, B0, B0, 0.0, "Zero-sequence susceptance per unit length", RW, "Zero sequence susceptance.") \
    F(VAL, double, Cnf, Cnf, 1e-20, "Capacitance (nano Farads)", RW, ".") \
    F(VAL, double, Cnf0, Cnf0, 1e-20, "Zero-sequence Capacitance (nano Farads)", RW, "Name.") \
    F(VAL, uint64_t, n_circuits, n_circuits, 0, "Number of circuits", RW, "Name.") \
    F(VAL, double, capex, capex, 0.0, "CAPEX per unit length", RW, "Name.") \
    F(VAL, double, opex, opex, 0.0, "OPEX per unit length", RW, "Name.")
// clang-format on

namespace mivo {

// Per-unit series and shunt values of a line (on the given base) and its
// rating in MVA.
struct PerUnitValues {
    double R = 0.0;
    double X = 0.0;
    double B = 0.0;
    double R0 = 0.0;
    double X0 = 0.0;
    double B0 = 0.0;
    double rate = 0.0;
};

// Per-unit values of a line of `length` km from data per km: R, X in ohm/km,
// B in µS/km, Vnom in kV, Imax in kA, Sbase in MVA. With Zbase = Vnom²/Sbase,
// impedances are value·length/Zbase and susceptances value·1e-6·length·Zbase,
// each rounded to six decimals (halves away from zero); rate = √3·Vnom·Imax.
// Nothing is checked: Sbase or Vnom 0 give infinite or NaN values.
PerUnitValues line_per_unit_values(double Vnom, double Imax, double R, double X, double B, double R0, double X0,
                                   double B0, double Sbase, double length);

class SequenceLineType : public EditableDevice {
public:
    SequenceLineType(MIVO_CONSTRUCTOR_DECLARATION(MIVO_SEQUENCE_LINE_TYPE_FIELDS));

    MIVO_FIELD_MEMBERS(MIVO_SEQUENCE_LINE_TYPE_FIELDS)

    // Per-unit values for a line of `length` km on `Sbase` MVA.
    PerUnitValues get_values(double Sbase, double length) const;
};

}  // namespace mivo
