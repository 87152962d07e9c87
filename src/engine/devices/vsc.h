/*
 * Describes the converter by one table of rows, which supplies the constructor's arguments, the
 * members and the profile lengths. ARG rows are constructor arguments only: contingency_enabled,
 * cost and design_rate fill series in the constructor body, and the others go to BranchParent. VAL
 * rows hold a single value, while PROF rows hold a profile over the timesteps. Row order is
 * parameter order, and many neighbours are doubles, so a row inserted in the middle can shift
 * positional arguments without a compile error.
 */
#pragma once
// Voltage-source converter between the DC and the AC part of a grid:
// bus_from is the DC bus, bus_to the AC bus.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/branch_parent.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h). The
// engine's constructor has no monitor_loading argument: the Python one fills
// the series from it after construction. bus_dc_n is the negative-pole DC
// bus.
// clang-format off
#define MIVO_VSC_FIELDS(F) \
    F(ARG, uint64_t, nt, 1, "Number of simulation timesteps.") \
    F(ARG, std::shared_ptr<Bus>, bus_from, nullptr, "Pointer to the *from* AC bus.") \
    F(ARG, std::shared_ptr<Bus>, bus_to, nullptr, "Pointer to the *to* AC bus.") \
    F(ARG, std::string, name, "VSC", "Human-readable device name.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier tag.") \
    F(ARG, std::string, code, "", "Engineering code or label.") \
    F(ARG, bool, active, true, "Whether the converter is energised in the base case.") \
    F(ARG, double, rate, 9999.0, "Continuous apparent-power rating **S<sub>max</sub>** (MVA).") \
    F(VAL, double, kdp, kdp, -0.05, "Damping coefficient for DC voltage dynamics.", PUB, "Damping coefficient (kdp).") \
    F(DOC, "alpha1–alpha3", "Control-loop gains or filter coefficients.") \
    F(VAL, double, alpha1, alpha1, 0.0001, "", PUB, "Alpha1 parameter.") \
    F(VAL, double, alpha2, alpha2, 0.015, "", PUB, "Alpha2 parameter.") \
    F(VAL, double, alpha3, alpha3, 0.2, "", PUB, "Alpha3 parameter.") \
    F(DOC, "mttf/mttr", "Mean time to failure / repair (h).") \
    F(ARG, double, mttf, 0.0, "") \
    F(ARG, double, mttr, 0.0, "") \
    F(ARG, double, overload_cost, 100.0, "Penalty cost for exceeding the rating.") \
    F(ARG, double, contingency_factor, 1.0, "Multiplicative contingency rating factor.") \
    F(ARG, double, protection_rating_factor, 1.4, "Protection-based rating factor.") \
    F(ARG, bool, contingency_enabled, true, "Include the device in N-1 studies.") \
    F(PY_FILL, bool, monitor_loading, monitor_loading, true, "Enable automatic loading alarms: only a monitored branch is held to its rate by the optimal power flows and reported by the contingency analysis.") \
    F(DOC, "capex/opex", "Capital and annual operating expenditure.") \
    F(ARG, double, capex, 0.0, "") \
    F(ARG, double, opex, 0.0, "") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.") \
    F(DOC, "control1/control2", "Primary and secondary converter-control modes.") \
    F(PROF, ConverterControlType, control1, control1, ConverterControlType::Q_droop, "", PUB_VIEW, "Primary control type.") \
    F(PROF, ConverterControlType, control2, control2, ConverterControlType::Vm_dc, "", PUB_VIEW, "Secondary control type.") \
    F(DOC, "control1_val/control2_val", "Set-point values for each control mode.") \
    F(PROF, double, control1_val, control1_val, 1.0, "", PUB_VIEW, "Value of primary control.") \
    F(PROF, double, control2_val, control2_val, 0.0, "", PUB_VIEW, "Value of secondary control.") \
    F(DOC, "control1_dev/control2_dev", "External devices that provide the control signals.") \
    F(PROF, std::shared_ptr<PhysicalDevice>, control1_dev, control1_dev, nullptr, "", PUB_VIEW, "Primary control device.") \
    F(PROF, std::shared_ptr<PhysicalDevice>, control2_dev, control2_dev, nullptr, "", PUB_VIEW, "Secondary control device.") \
    F(VAL, std::shared_ptr<Bus>, bus_dc_n, bus_dc_n, nullptr, "", PUB, "Negative DC bus.") \
    F(VAL, double, control1_val_min, control1_val_min, -9999.0, "", NONE, "") \
    F(VAL, double, control1_val_max, control1_val_max, 9999.0, "", NONE, "") \
    F(PROF, double, control1_val_droop, control1_val_droop, 0.1, "", PUB_VIEW, "Droop slope profile for the primary control.") \
    F(PROF, double, control1_droop_val, control1_droop_val, 1.0, "", PUB_VIEW, "Droop voltage set-point profile for the primary control.") \
    F(VAL, double, control1_droop_val_min, control1_droop_val_min, 0.9, "", NONE, "") \
    F(VAL, double, control1_droop_val_max, control1_droop_val_max, 1.1, "", NONE, "") \
    F(VAL, double, control2_val_min, control2_val_min, -9999.0, "", NONE, "") \
    F(VAL, double, control2_val_max, control2_val_max, 9999.0, "", NONE, "") \
    F(PROF, double, control2_val_droop, control2_val_droop, 0.1, "", PUB_VIEW, "Droop slope profile for the secondary control.") \
    F(PROF, double, control2_droop_val, control2_droop_val, 1.0, "", PUB_VIEW, "Droop voltage set-point profile for the secondary control.") \
    F(VAL, double, control2_droop_val_min, control2_droop_val_min, 0.9, "", NONE, "") \
    F(VAL, double, control2_droop_val_max, control2_droop_val_max, 1.1, "", NONE, "") \
    F(VAL, double, min_ac_voltage, min_ac_voltage, 0.1, "", PUB, "Minimum AC voltage.") \
    F(VAL, double, ysvs, ysvs, 0.0, "", PUB, "Static var admittance.") \
    F(VAL, double, x, x, 0.0, "", PUB, "") \
    F(VAL, double, y, y, 0.0, "", PUB, "") \
    F(VAL, bool, fault_control, fault_control, false, "", PUB, "") \
    F(ARG, double, cost, 100.0, "") \
    F(ARG, double, design_rate, 0.0, "")
// clang-format on

namespace mivo {

// Control 1 and control 2 have matching rows: mode, value, device, droop slope and droop set-point
// are profiles, while the limits of the value and of the droop set-point are single numbers. By
// default the droop set-point is 1.0, between 0.9 and 1.1. The constructor settles the terminal
// order once, only when both buses are given, and does not look at bus_dc_n. Code that sets a
// terminal later has to keep the DC bus on the from side itself.
class Vsc : public BranchParent {
public:
    // When both terminals are given, a DC from-bus with an AC to-bus is kept,
    // the opposite is swapped (with a line on standard output), and two buses
    // of the same kind throw std::invalid_argument.
    Vsc(MIVO_CONSTRUCTOR_DECLARATION(MIVO_VSC_FIELDS));
    // The copy refers to the same bus_dc_n and control devices as the original, since shared
    // pointers are copied and not the objects behind them. The body of the main constructor does
    // not run, so no terminal check takes place here.
    Vsc(const Vsc&) = default;
    Vsc& operator=(const Vsc&) = default;
    // Like the copy operations, this declaration keeps the compiler from adding move operations,
    // so a moved Vsc is copied.
    ~Vsc() override = default;

    // Both macros read the same table, so a profile is declared by its PROF row alone; there are
    // ten such rows, five for each control. monitor_loading has a PY_FILL row instead, and the
    // constructor passes true to BranchParent in its place.
    MIVO_FIELD_MEMBERS(MIVO_VSC_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(BranchParent, MIVO_VSC_FIELDS)
};

}  // namespace mivo
