/*
 * Defines the controller through one table of rows, from which both the constructor and the
 * class's own members are generated. A VAL row pairs an argument with the member that stores it,
 * often under another name, such as rp with Rsh or Pset with Pfset. ARG rows are arguments alone,
 * which the constructor hands on to BranchParent. Row order is parameter order, and since long
 * runs of rows are doubles, swapping two of them still compiles but sends positional values to the
 * wrong quantity.
 */
#pragma once
// Unified power-flow controller: series and shunt converter impedances of the
// three sequences, with its voltage and power set-points.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/branch_parent.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h): the
// series (R, X) and shunt (Rsh, Xsh) impedances of each sequence in p.u., the
// shunt-converter voltage set-point Vsh in p.u., Pfset in MW, Qfset in MVAr.
// clang-format off
#define MIVO_UPFC_FIELDS(F) \
    F(ARG, uint64_t, nt, 1, "Number of simulation timesteps.") \
    F(ARG, std::shared_ptr<Bus>, bus_from, nullptr, "Pointer to the *from* AC bus.") \
    F(ARG, std::shared_ptr<Bus>, bus_to, nullptr, "Pointer to the *to* AC bus.") \
    F(ARG, std::string, name, "Upfc", "Human-readable device name.") \
    F(ARG, std::string, code, "", "Engineering code or label.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier tag.") \
    F(ARG, bool, active, true, "Whether the UPFC is energised in the base case.") \
    F(DOC, "rs/xs", "Series transformer resistance / reactance (pu).") \
    F(VAL, double, rs, R, 0.0, "", PUB, "Series resistance (p.u.).") \
    F(VAL, double, xs, X, 1e-05, "", PUB, "Series reactance (p.u.).") \
    F(DOC, "rp/xp", "Shunt transformer resistance / reactance (pu).") \
    F(VAL, double, rp, Rsh, 0.0, "", PUB, "Shunt resistance (p.u.).") \
    F(VAL, double, xp, Xsh, 0.0, "", PUB, "Shunt reactance (p.u.).") \
    F(VAL, double, vp, Vsh, 1.0, "Shunt-converter voltage magnitude set-point (pu).", PUB, "Shunt voltage magnitude (p.u.).") \
    F(DOC, "Pset, Qset", "Active and reactive power set-points on the series side (MW / MVAr).") \
    F(VAL, double, Pset, Pfset, 0.0, "", PUB, "Active power setpoint (MW).") \
    F(VAL, double, Qset, Qfset, 0.0, "", PUB, "Reactive power setpoint (MVAr).") \
    F(ARG, double, rate, 9999, "Continuous apparent-power rating of converters (MVA).") \
    F(DOC, "mttf/mttr", "Mean time to failure / repair (h).") \
    F(ARG, double, mttf, 0.0, "") \
    F(ARG, double, mttr, 0.0, "") \
    F(ARG, double, cost, 100.0, "Operating cost per unit energy or time.") \
    F(ARG, double, contingency_factor, 1.0, "Multiplicative contingency rating factor.") \
    F(ARG, double, protection_rating_factor, 1.4, "Protection-based rating factor.") \
    F(ARG, bool, monitor_loading, true, "Enable automatic loading alarms: only a monitored branch is held to its rate by the optimal power flows and reported by the contingency analysis.") \
    F(DOC, "rs0/xs0, rp0/xp0", "Zero-sequence series / shunt impedances (pu).") \
    F(VAL, double, rs0, R0, 0.0, "", PUB, "Zero-sequence series resistance (p.u.).") \
    F(VAL, double, xs0, X0, 1e-05, "", PUB, "Zero-sequence series reactance (p.u.).") \
    F(VAL, double, rp0, Rsh0, 0.0, "", PUB, "Zero-sequence shunt resistance (p.u.).") \
    F(VAL, double, xp0, Xsh0, 0.0, "", PUB, "Zero-sequence shunt reactance (p.u.).") \
    F(DOC, "rs2/xs2, rp2/xp2", "Negative-sequence series / shunt impedances (pu).") \
    F(VAL, double, rs2, R2, 0.0, "", PUB, "Negative-sequence series resistance (p.u.).") \
    F(VAL, double, xs2, X2, 1e-05, "", PUB, "Negative-sequence series reactance (p.u.).") \
    F(VAL, double, rp2, Rsh2, 0.0, "", PUB, "Negative-sequence shunt resistance (p.u.).") \
    F(VAL, double, xp2, Xsh2, 0.0, "", PUB, "Negative-sequence shunt reactance (p.u.).") \
    F(DOC, "capex/opex", "Capital and annual operating expenditure (currency units).") \
    F(ARG, double, capex, 0.0, "") \
    F(ARG, double, opex, 0.0, "") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.")
// clang-format on

namespace mivo {

// The series reactance defaults to 1e-05 in all three sequences, which leaves the default series
// impedance non-zero, so that its admittance 1/(R + jX) exists; the shunt impedances default to 0.
// The table has no PROF rows, so the quantities added here are single numbers and not series over
// time.
class Upfc : public BranchParent {
public:
    // The definition in upfc.cpp uses the argument names with a trailing underscore, so renaming
    // an ARG row means changing its initialiser list too.
    Upfc(MIVO_CONSTRUCTOR_DECLARATION(MIVO_UPFC_FIELDS));
    // The values added here are doubles, so a copy can be changed without touching the original's.
    // With the copy operations and the destructor declared, the class gets no implicit move
    // operations, and moving an Upfc copies it.
    Upfc(const Upfc&) = default;
    Upfc& operator=(const Upfc&) = default;
    ~Upfc() override = default;

    MIVO_FIELD_MEMBERS(MIVO_UPFC_FIELDS)
};

}  // namespace mivo
