#pragma once
// Line types given by their sequence impedances per length, and their
// per-unit values for a system base and a line length.

#include <cstdint>
#include <string>

#include "engine/devices/device_accessors.h"
#include "engine/devices/editable_device.h"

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
    SequenceLineType(std::string name = "SequenceLine", const std::string& idtag = "", double Imax = 1.0,
                     double Vnom = 1.0, double R = 0.0, double X = 0.0, double B = 0.0, double R0 = 0.0,
                     double X0 = 0.0, double B0 = 0.0, double Cnf = 1e-20, double Cnf0 = 1e-20,
                     uint64_t n_circuits = 0, double capex = 0.0, double opex = 0.0);

    std::string given_name;   // the name as given to the constructor
    std::string given_idtag;  // the idtag as given, before normalisation
    double Imax;              // kA
    double Vnom;              // kV
    double R;                 // ohm/km
    double X;                 // ohm/km
    double B;                 // µS/km
    double R0;
    double X0;
    double B0;
    double Cnf;   // nF; stored only
    double Cnf0;  // nF; stored only
    uint64_t n_circuits;
    double capex;  // per length
    double opex;   // per length

    MIVO_VALUE_ACCESSORS(double, Imax)
    MIVO_VALUE_ACCESSORS(double, Vnom)
    MIVO_VALUE_ACCESSORS(double, R)
    MIVO_VALUE_ACCESSORS(double, X)
    MIVO_VALUE_ACCESSORS(double, B)
    MIVO_VALUE_ACCESSORS(double, R0)
    MIVO_VALUE_ACCESSORS(double, X0)
    MIVO_VALUE_ACCESSORS(double, B0)
    MIVO_VALUE_ACCESSORS(double, Cnf)
    MIVO_VALUE_ACCESSORS(double, Cnf0)
    MIVO_VALUE_ACCESSORS(uint64_t, n_circuits)
    MIVO_VALUE_ACCESSORS(double, capex)
    MIVO_VALUE_ACCESSORS(double, opex)

    // Per-unit values for a line of `length` km on `Sbase` MVA.
    PerUnitValues get_values(double Sbase, double length) const;
};

}  // namespace mivo
