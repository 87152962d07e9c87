#pragma once
// Switched shunt: a table of cumulative admittance steps, the step position
// per time step, a control mode and a regulated bus with its voltage band.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/field_table.h"
#include "engine/devices/shunt_parent.h"

// Constructor arguments and fields (engine/devices/field_table.h). g_steps
// and b_steps are cumulative: entry k is the admittance with k + 1 steps in;
// step counts from 1; bmin and bmax at 0 are taken from the step table; Vmin
// and Vmax are the band of the discrete mode. The per-phase series G1 ... B3
// are independent of the base's Ga ... Bc.
// clang-format off
#define MIVO_CONTROLLABLE_SHUNT_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::shared_ptr<Bus>, bus, nullptr, "Pointer to the connected AC bus (may be *None*).") \
    F(DOC, "name/idtag/code", "Readable name and identifiers.") \
    F(ARG, std::string, name, "Controllable Shunt", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::string, code, "", "") \
    F(ARG, int, number_of_steps, 1, "Total discrete tap/step positions.") \
    F(FIELD, std::vector<double>, g_steps, (cumulative_steps(number_of_steps_, g_per_step_)), RW, "Conductance steps.") \
    F(FIELD, std::vector<double>, b_steps, (cumulative_steps(number_of_steps_, b_per_step_)), RW, "Susceptance steps.") \
    F(ARG, int, step, 1, "Initial step index (1-based).") \
    F(FIELD, Profile<int64_t>, step, (nt_, step_), VIEW, "Current step.") \
    F(DOC, "g_per_step / b_per_step", "Conductance / susceptance added **per step** (MW / MVAr at v = 1 p.u.).") \
    F(ARG, double, g_per_step, 0.0, "") \
    F(ARG, double, b_per_step, 0.0, "") \
    F(ARG, double, Cost, 1200.0, "Linear cost coefficient for reactive-power support.") \
    F(ARG, bool, active, true, "Whether the device is energised in the base case.") \
    F(DOC, "G/B", "Initial positive-sequence shunt conductance / susceptance (MW / MVAr at v = 1 p.u.).") \
    F(ARG, double, G, 1e-20, "") \
    F(ARG, double, B, 1e-20, "") \
    F(DOC, "G0/B0", "Zero-sequence conductance / susceptance (MW / MVAr at v = 1 p.u.).") \
    F(ARG, double, G0, 1e-20, "") \
    F(ARG, double, B0, 1e-20, "") \
    F(PROF, double, vset, Vset, 1.0, "Voltage set-point for control (pu).", VIEW, "Voltage setpoint (p.u.).") \
    F(FILL, Vset, set_vset_val, "Set voltage setpoint value (p.u.).") \
    F(VAL, double, vmin, Vmin, 0.9, "", RW, "minimum voltage to control when in discrete mode.") \
    F(VAL, double, vmax, Vmax, 1.1, "", RW, "Maximum voltage to control when in discrete mode.") \
    F(DOC, "mttf/mttr", "Mean time to failure / repair (h).") \
    F(ARG, double, mttf, 0.0, "") \
    F(ARG, double, mttr, 0.0, "") \
    F(DOC, "capex/opex", "Capital and annual operating expenditure.") \
    F(ARG, double, capex, 0.0, "") \
    F(ARG, double, opex, 0.0, "") \
    F(PROF, std::shared_ptr<Bus>, control_bus, control_bus, nullptr, "Bus whose voltage is regulated (may equal *bus*).", VIEW, "Control bus.") \
    F(FILL, control_bus, set_control_bus_val, "Set control bus value.") \
    F(VAL, ShuntControlMode, control_mode, control_mode, ShuntControlMode::Continuous, "", RW, "Shunt control mode.") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.") \
    F(PROF, double, g1, G1, 0.0, "", VIEW, "") \
    F(PROF, double, g2, G2, 0.0, "", VIEW, "") \
    F(PROF, double, g3, G3, 0.0, "", VIEW, "") \
    F(PROF, double, b1, B1, 0.0, "", VIEW, "") \
    F(PROF, double, b2, B2, 0.0, "", VIEW, "") \
    F(PROF, double, b3, B3, 0.0, "", VIEW, "") \
    F(VAL, double, gmin, gmin, 0.0, "", RW, "") \
    F(VAL, double, gmax, gmax, 0.0, "", RW, "") \
    F(VAL, double, bmin, bmin, 0.0, "", HAND, "") \
    F(VAL, double, bmax, bmax, 0.0, "", HAND, "")
// clang-format on

namespace mivo {

class ControllableShunt : public ShuntParent {
public:
    // One step of zero admittance, step 1, continuous control; the form the
    // model readers start from before they fill the device.
    ControllableShunt(uint64_t nt, std::shared_ptr<Bus> bus, std::string name, const std::string& idtag,
                      std::string code, std::shared_ptr<Bus> control_bus);

    // Steps k = 0 .. number_of_steps - 1 reach (k + 1)·g_per_step and
    // (k + 1)·b_per_step. A negative number of steps throws std::length_error.
    ControllableShunt(MIVO_CONSTRUCTOR_DECLARATION(MIVO_CONTROLLABLE_SHUNT_FIELDS));
    ControllableShunt(const ControllableShunt&) = default;
    ControllableShunt& operator=(const ControllableShunt&) = default;
    ~ControllableShunt() override = default;

    MIVO_FIELD_MEMBERS(MIVO_CONTROLLABLE_SHUNT_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(ShuntParent, MIVO_CONTROLLABLE_SHUNT_FIELDS)

    // bmin when set (not 0), else the smallest step value, else -9999.
    double get_bmin() const;
    // bmax when set (not 0), else the largest step value, else 9999.
    double get_bmax() const;
    void set_bmin(double value) { bmin = value; }
    void set_bmax(double value) { bmax = value; }

    void set_step_val(int64_t value) { step.fill(value); }
};

}  // namespace mivo
