#pragma once
// Two-winding transformer: a controllable branch with its nameplate data,
// vector group and catalogue type; the conversion of short-circuit test data
// into per-unit impedances; and its three-phase admittance blocks.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include <armadillo>

#include "engine/devices/association.h"
#include "engine/devices/branch_parent.h"
#include "engine/devices/field_table.h"
#include "utils/logger.h"

// Constructor arguments and fields (engine/devices/field_table.h). HV and LV
// are in kV, nominal_power in MVA, the losses in kW, no_load_current and
// short_circuit_voltage in percent. conn_f and conn_t follow conn by the
// table of sides_of (transformer_2w.cpp); set_conn keeps them in step.
// template_ is "template" in Python. bus_from is the HV side by convention
// only: nothing enforces it.
// clang-format off
#define MIVO_TRANSFORMER_2W_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::string, name, "Branch", "Human-readable device name.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier tag.") \
    F(ARG, std::string, code, "", "Engineering code or label.") \
    F(ARG, std::shared_ptr<Bus>, bus_from, nullptr, "Pointer to the high-voltage (HV) bus.") \
    F(ARG, std::shared_ptr<Bus>, bus_to, nullptr, "Pointer to the low-voltage (LV) bus.") \
    F(VAL, double, HV, HV, 0.0, "Rated HV winding voltage (kV).", PUB, "High-voltage winding rating (kV).") \
    F(VAL, double, LV, LV, 0.0, "Rated LV winding voltage (kV).", PUB, "Low-voltage winding rating (kV).") \
    F(VAL, double, nominal_power, nominal_power, 0.001, "Rated apparent power **S<sub>n</sub>** (MVA).", PUB, "Rated apparent power **S<sub>n</sub>** (MVA).") \
    F(VAL, double, copper_losses, copper_losses, 0.0, "Full-load copper losses **P<sub>cu</sub>** (kW).", PUB, "Full-load copper losses **P<sub>cu</sub>** (kW).") \
    F(VAL, double, iron_losses, iron_losses, 0.0, "No-load iron/core losses **P<sub>fe</sub>** (kW).", PUB, "No-load iron/core losses **P<sub>fe</sub>** (kW).") \
    F(VAL, double, no_load_current, no_load_current, 0.0, "Exciting current at no-load (**%** of rated).", PUB, "Exciting current at no-load ( %  of rated).") \
    F(VAL, double, short_circuit_voltage, short_circuit_voltage, 0.0, "Short-circuit voltage **V<sub>sc</sub>** ( % ).", PUB, "Short-circuit voltage **V<sub>sc</sub>** ( % ).") \
    F(ARG, bool, active, true, "Initial active state profile.") \
    F(ARG, double, rate, 9999.0, "Continuous thermal rating **S<sub>max</sub>** (MVA).") \
    F(DOC, "r/x/g/b", "Positive-sequence series impedance and total shunt admittance, half at each end (p.u.).") \
    F(ARG, double, r, 1e-20, "") \
    F(ARG, double, x, 1e-05, "") \
    F(ARG, double, g, 1e-20, "") \
    F(ARG, double, b, 1e-20, "") \
    F(ARG, double, tap_module, 1.0, "Initial tap magnitude (pu).") \
    F(DOC, "tap_module_max|min", "Tap magnitude limits (pu).") \
    F(ARG, double, tap_module_max, 1.2, "") \
    F(ARG, double, tap_module_min, 0.5, "") \
    F(ARG, double, tap_phase, 0.0, "Initial tap phase shift (rad).") \
    F(DOC, "tap_phase_max|min", "Phase-shift limits (rad).") \
    F(ARG, double, tap_phase_max, 6.28, "") \
    F(ARG, double, tap_phase_min, -6.28, "") \
    F(ARG, double, tolerance, 0.0, "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.") \
    F(ARG, double, cost, 100.0, "Operating cost per unit energy or time.") \
    F(DOC, "mttf/mttr", "Mean time to failure / repair (h).") \
    F(ARG, double, mttf, 0.0, "") \
    F(ARG, double, mttr, 0.0, "") \
    F(DOC, "vset, Pset, Qset", "Voltage (p.u.), active (MW) and reactive (MVAr) power set-points.") \
    F(ARG, double, vset, 1.0, "") \
    F(ARG, double, Pset, 0.0, "") \
    F(ARG, double, Qset, 0.0, "") \
    F(DOC, "temp_base/temp_oper", "Reference and operating temperatures (°C).") \
    F(ARG, double, temp_base, 20.0, "") \
    F(ARG, double, temp_oper, 20.0, "") \
    F(ARG, double, alpha, 0.0033, "Temperature coefficient of resistance (1/°C).") \
    F(ARG, TapModuleControl, tap_module_control_mode, TapModuleControl::fixed, "Control strategy for tap magnitude.") \
    F(ARG, TapPhaseControl, tap_phase_control_mode, TapPhaseControl::fixed, "Control strategy for tap phase.") \
    F(ARG, double, contingency_factor, 1.0, "Multiplicative contingency rating factor.") \
    F(ARG, double, protection_rating_factor, 1.4, "Protection-based rating factor.") \
    F(ARG, bool, monitor_loading, true, "Enable automatic loading alarms: only a monitored branch is held to its rate by the optimal power flows and reported by the contingency analysis.") \
    F(DOC, "r0/x0/g0/b0", "Zero-sequence impedance/admittance components (pu).") \
    F(ARG, double, r0, 1e-20, "") \
    F(ARG, double, x0, 1e-20, "") \
    F(ARG, double, g0, 1e-20, "") \
    F(ARG, double, b0, 1e-20, "") \
    F(DOC, "r2/x2/g2/b2", "Negative-sequence impedance/admittance components (pu).") \
    F(ARG, double, r2, 1e-20, "") \
    F(ARG, double, x2, 1e-20, "") \
    F(ARG, double, g2, 1e-20, "") \
    F(ARG, double, b2, 1e-20, "") \
    F(VAL, WindingsConnection, conn, conn, WindingsConnection::GG, "Winding connection enumeration (e.g. *YNd* ⇒ GG).", PUB_SET, "Winding connection enumeration.") \
    F(FIELD, WindingType, conn_f, (sides_of(conn_).first), PUB, "From-side three-phase winding type.") \
    F(FIELD, WindingType, conn_t, (sides_of(conn_).second), PUB, "To-side three-phase winding type.") \
    F(DOC, "capex/opex", "Capital and annual operating expenditure (currency units).") \
    F(ARG, double, capex, 0.0, "") \
    F(ARG, double, opex, 0.0, "") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.") \
    F(ARG, int32_t, tc_total_positions, 5, "Total discrete tap-changer positions.") \
    F(ARG, int32_t, tc_neutral_position, 2, "Neutral (0 pu) tap index.") \
    F(ARG, int32_t, tc_normal_position, 2, "Normal operating tap index.") \
    F(ARG, double, tc_dV, 0.01, "Voltage increment per tap step (pu).") \
    F(ARG, double, tc_asymmetry_angle, 90.0, "Phase-asymmetry angle between tap limbs (deg).") \
    F(ARG, TapChangerTypes, tc_type, TapChangerTypes::NoRegulation, "Tap-changer type (on-load, off-load, etc.).") \
    F(ARG_KW, std::shared_ptr<TransformerType>, template_in, "template", nullptr, "") \
    F(FIELD, std::shared_ptr<TransformerType>, template_, (std::move(template_in_)), NONE, "") \
    F(FIELD, Associations, possible_transformer_types, (DeviceType::TransformerTypeDevice), PUB_HELD, "Possible transformer-type templates that may be assigned.") \
    F(ARG, double, design_rate, 0.0, "") \
    F(ARG, bool, contingency_enabled, true, "")

// hv ... vsc hold the nameplate data (kV, MVA, kW, percent), gr_hv1 and
// gx_hv1 the shares (0 to 1) of R and X on the HV side. The tap changer is
// built from the six tap-changer arguments, with its checks.
#define MIVO_TRANSFORMER_TYPE_FIELDS(F) \
    F(VAL, double, hv_nominal_voltage, hv, 0.0, "High-voltage (HV) nominal voltage **kV**.", PUB, "High-voltage nominal voltage (kV).") \
    F(VAL, double, lv_nominal_voltage, lv, 0.0, "Low-voltage (LV) nominal voltage **kV**.", PUB, "Low-voltage nominal voltage (kV).") \
    F(VAL, double, nominal_power, sn, 0.001, "Apparent power rating **S<sub>n</sub>** in **MVA**.", PUB, "Nominal apparent power **S<sub>n</sub>** (MVA).") \
    F(VAL, double, copper_losses, pcu, 0.0, "Full-load copper losses **P<sub>cu</sub>** in **kW**.", PUB, "Full-load copper losses **P<sub>cu</sub>** (kW).") \
    F(VAL, double, iron_losses, pfe, 0.0, "No-load iron/core losses **P<sub>fe</sub>** in **kW**.", PUB, "No-load iron/core losses **P<sub>fe</sub>** (kW).") \
    F(VAL, double, no_load_current, i0, 0.0, "No-load exciting current **I₀** in percent of rated current.", PUB, "No-load exciting current **I₀** ( %  of rated current).") \
    F(VAL, double, short_circuit_voltage, vsc, 0.0, "Short-circuit voltage **V<sub>sc</sub>** in percent.", PUB, "Short-circuit voltage **V<sub>sc</sub>** ( % ).") \
    F(VAL, double, gr_hv1, gr_hv1, 0.5, "Fraction of series resistance allocated to the HV side (0 – 1).", PUB, "Fraction of series resistance on the HV side.") \
    F(VAL, double, gx_hv1, gx_hv1, 0.5, "Fraction of series reactance allocated to the HV side (0 – 1).", PUB, "Fraction of series reactance on the HV side.") \
    F(ARG, int32_t, total_positions, 5, "Total discrete tap positions available.") \
    F(ARG, int32_t, neutral_position, 2, "Index of the neutral (0 pu) tap position.") \
    F(ARG, int32_t, normal_position, 0, "Index of the normal operating tap position.") \
    F(ARG, double, dV, 0.01, "Voltage increment per tap step (pu).") \
    F(ARG, double, asymmetry_angle, 90.0, "Phase-asymmetry angle between tap limbs (deg).") \
    F(ARG, TapChangerTypes, tc_type, TapChangerTypes::NoRegulation, "Tap-changer type (on-load, off-load, etc.).") \
    F(FIELD, TapChanger, tap_changer, (total_positions_, neutral_position_, normal_position_, tc_type_, dV_, asymmetry_angle_), PUB_HELD, "Embedded tap-changer settings.") \
    F(ARG, std::string, name, "TransformerType", "Readable name for this transformer type.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier tag.")
// clang-format on

namespace mivo {

// Per-unit (R, X, G, B) on the system base from nameplate data. Vf and Vt
// are the base voltages (kV) at the HV and LV sides, Sn and Sbase in MVA, HV
// and LV in kV, Pcu and Pfe in kW, I0 and Vsc in percent. B is inductive
// (negative). A rated power of 0 or below gives four zeros.
std::tuple<double, double, double, double> impedances_from_short_circuit_test(double Vf, double Vt, double Sn,
                                                                              double HV, double LV, double Pcu,
                                                                              double Pfe, double I0, double Vsc,
                                                                              double Sbase);

// The same data referred to the transformer's own rated voltages at both
// sides (Vf = HV, Vt = LV), where the voltages cancel: R = rsc·Sbase/Sn and
// X = xsc·Sbase/Sn. Also defined when a rated voltage is 0.
std::tuple<double, double, double, double> impedances_at_rated_voltages(double Sn, double Pcu, double Pfe,
                                                                        double I0, double Vsc, double Sbase);

// The four 4x4 primitive blocks of a three-phase transformer.
struct ThreePhaseBlocks {
    arma::cx_mat Yff;
    arma::cx_mat Yft;
    arma::cx_mat Ytf;
    arma::cx_mat Ytt;
};

class Transformer2W : public ControllableBranchParent {
public:
    Transformer2W(MIVO_CONSTRUCTOR_DECLARATION(MIVO_TRANSFORMER_2W_FIELDS));
    Transformer2W(const Transformer2W&) = default;
    Transformer2W& operator=(const Transformer2W&) = default;
    ~Transformer2W() override = default;

    MIVO_FIELD_MEMBERS(MIVO_TRANSFORMER_2W_FIELDS)

    // Stores the vector group and derives conn_f and conn_t from it.
    void set_conn(WindingsConnection value);

    // HV = HV_val and LV = LV_val, where a value of exactly 0 takes the
    // higher (for LV the lower) bus nominal voltage, or 1.0 when a bus is
    // missing.
    void set_hv_and_lv(double HV_val, double LV_val);

    // (from-side rating, to-side rating): HV goes to the side whose bus
    // voltage is strictly nearer; equal bus voltages give (HV, LV), other
    // ties (LV, HV). Both buses must be set (std::invalid_argument otherwise).
    std::pair<double, double> get_from_to_nominal_voltages() const;

    // Ratings over bus nominal voltages, side by side; 1.0 for a side whose
    // bus voltage is not positive or whose tap comes out 0, and (1, 1) when a
    // bus is missing.
    std::pair<double, double> get_virtual_taps() const override;

    // Yff, Yft, Ytf, Ytt over the conductors N, A, B, C for the tap module
    // and phase of time step t_idx. Unsupported vector groups fall back to
    // grounded star with a warning in the logger.
    ThreePhaseBlocks get_3ph_admittance(Logger& logger, double vtap_f, double vtap_t, uint64_t t_idx) const;

    // Connection flags (N, A, B, C), always (0, 1, 1, 1); warns for zig-zag.
    std::array<int32_t, 4> get_3ph_phases(Logger& logger) const;
};

// Catalogue object holding the nameplate data and tap changer of a kind of
// two-winding transformer.
class TransformerType : public EditableDevice {
public:
    TransformerType(MIVO_CONSTRUCTOR_DECLARATION(MIVO_TRANSFORMER_TYPE_FIELDS));
    TransformerType(const TransformerType&) = default;
    TransformerType& operator=(const TransformerType&) = default;
    ~TransformerType() override = default;

    MIVO_FIELD_MEMBERS(MIVO_TRANSFORMER_TYPE_FIELDS)
};

}  // namespace mivo
