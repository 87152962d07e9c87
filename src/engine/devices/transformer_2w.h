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
#include "utils/logger.h"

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
    Transformer2W(uint64_t nt, std::string name = "Branch", const std::string& idtag = "", std::string code = "",
                  std::shared_ptr<Bus> bus_from = nullptr, std::shared_ptr<Bus> bus_to = nullptr, double HV = 0.0,
                  double LV = 0.0, double nominal_power = 0.001, double copper_losses = 0.0,
                  double iron_losses = 0.0, double no_load_current = 0.0, double short_circuit_voltage = 0.0,
                  bool active = true, double rate = 9999.0, double r = 1e-20, double x = 1e-05, double g = 1e-20,
                  double b = 1e-20, double tap_module = 1.0, double tap_module_max = 1.2,
                  double tap_module_min = 0.5, double tap_phase = 0.0, double tap_phase_max = 6.28,
                  double tap_phase_min = -6.28, double tolerance = 0.0, double cost = 100.0, double mttf = 0.0,
                  double mttr = 0.0, double vset = 1.0, double Pset = 0.0, double Qset = 0.0,
                  double temp_base = 20.0, double temp_oper = 20.0, double alpha = 0.0033,
                  TapModuleControl tap_module_control_mode = TapModuleControl::fixed,
                  TapPhaseControl tap_phase_control_mode = TapPhaseControl::fixed, double contingency_factor = 1.0,
                  double protection_rating_factor = 1.4, bool monitor_loading = true, double r0 = 1e-20,
                  double x0 = 1e-20, double g0 = 1e-20, double b0 = 1e-20, double r2 = 1e-20, double x2 = 1e-20,
                  double g2 = 1e-20, double b2 = 1e-20, WindingsConnection conn = WindingsConnection::GG,
                  double capex = 0.0, double opex = 0.0, BuildStatus build_status = BuildStatus::Commissioned,
                  int32_t tc_total_positions = 5, int32_t tc_neutral_position = 2, int32_t tc_normal_position = 2,
                  double tc_dV = 0.01, double tc_asymmetry_angle = 90.0,
                  TapChangerTypes tc_type = TapChangerTypes::NoRegulation,
                  std::shared_ptr<TransformerType> template_ = nullptr, double design_rate = 0.0,
                  bool contingency_enabled = true);
    Transformer2W(const Transformer2W&) = default;
    Transformer2W& operator=(const Transformer2W&) = default;
    ~Transformer2W() override = default;

    double HV;                     // kV
    double LV;                     // kV
    double nominal_power;          // MVA
    double copper_losses;          // kW
    double iron_losses;            // kW
    double no_load_current;        // percent
    double short_circuit_voltage;  // percent
    WindingsConnection conn;
    WindingType conn_f;
    WindingType conn_t;
    std::shared_ptr<TransformerType> template_;  // "template" in the Python API
    Associations possible_transformer_types;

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
    TransformerType(double hv_nominal_voltage = 0.0, double lv_nominal_voltage = 0.0, double nominal_power = 0.001,
                    double copper_losses = 0.0, double iron_losses = 0.0, double no_load_current = 0.0,
                    double short_circuit_voltage = 0.0, double gr_hv1 = 0.5, double gx_hv1 = 0.5,
                    int32_t total_positions = 5, int32_t neutral_position = 2, int32_t normal_position = 0,
                    double dV = 0.01, double asymmetry_angle = 90.0,
                    TapChangerTypes tc_type = TapChangerTypes::NoRegulation, std::string name = "TransformerType",
                    const std::string& idtag = "");
    TransformerType(const TransformerType&) = default;
    TransformerType& operator=(const TransformerType&) = default;
    ~TransformerType() override = default;

    double hv;      // kV
    double lv;      // kV
    double sn;      // MVA
    double pcu;     // kW
    double pfe;     // kW
    double i0;      // percent
    double vsc;     // percent
    double gr_hv1;  // share of R on the HV side
    double gx_hv1;  // share of X on the HV side
    TapChanger tap_changer;
};

}  // namespace mivo
