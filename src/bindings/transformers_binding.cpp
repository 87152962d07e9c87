// The transformers: two-winding transformers, windings, and the three- and
// N-winding transformers built from windings around a star-point bus.

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/devices/transformer_2w.h"
#include "engine/devices/transformer_3w.h"
#include "engine/devices/transformer_nw.h"
#include "engine/devices/winding.h"

namespace mivo::bindings {

namespace {
using BusPtr = std::shared_ptr<Bus>;
constexpr const char* kWindingCountTooLarge = "The winding count is too large";
}  // namespace

void bind_transformer2w(py::module_& m) {
    using T = Transformer2W;
    py::class_<T, ControllableBranchParent, std::shared_ptr<T>> cls(m, "Transformer2W", py::module_local());
    cls.def(py::init<uint64_t, std::string, const std::string&, std::string, BusPtr, BusPtr, double, double, double,
                     double, double, double, double, bool, double, double, double, double, double, double, double,
                     double, double, double, double, double, double, double, double, double, double, double, double,
                     double, double, TapModuleControl, TapPhaseControl, double, double, bool, double, double, double,
                     double, double, double, double, double, WindingsConnection, double, double, BuildStatus, int32_t,
                     int32_t, int32_t, double, double, TapChangerTypes, std::shared_ptr<TransformerType>, double,
                     bool>(),
            py::arg("nt"), py::arg("name") = "Branch", py::arg("idtag") = "", py::arg("code") = "",
            py::arg("bus_from") = py::none(), py::arg("bus_to") = py::none(), py::arg("HV") = 0.0,
            py::arg("LV") = 0.0, py::arg("nominal_power") = 0.001, py::arg("copper_losses") = 0.0,
            py::arg("iron_losses") = 0.0, py::arg("no_load_current") = 0.0, py::arg("short_circuit_voltage") = 0.0,
            py::arg("active") = true, py::arg("rate") = 9999.0, py::arg("r") = 1e-20, py::arg("x") = 1e-05,
            py::arg("g") = 1e-20, py::arg("b") = 1e-20, py::arg("tap_module") = 1.0, py::arg("tap_module_max") = 1.2,
            py::arg("tap_module_min") = 0.5, py::arg("tap_phase") = 0.0, py::arg("tap_phase_max") = 6.28,
            py::arg("tap_phase_min") = -6.28, py::arg("tolerance") = 0.0, py::arg("cost") = 100.0,
            py::arg("mttf") = 0.0, py::arg("mttr") = 0.0, py::arg("vset") = 1.0, py::arg("Pset") = 0.0,
            py::arg("Qset") = 0.0, py::arg("temp_base") = 20.0, py::arg("temp_oper") = 20.0,
            py::arg("alpha") = 0.0033, py::arg("tap_module_control_mode") = TapModuleControl::fixed,
            py::arg("tap_phase_control_mode") = TapPhaseControl::fixed, py::arg("contingency_factor") = 1.0,
            py::arg("protection_rating_factor") = 1.4, py::arg("monitor_loading") = true, py::arg("r0") = 1e-20,
            py::arg("x0") = 1e-20, py::arg("g0") = 1e-20, py::arg("b0") = 1e-20, py::arg("r2") = 1e-20,
            py::arg("x2") = 1e-20, py::arg("g2") = 1e-20, py::arg("b2") = 1e-20,
            py::arg("conn") = WindingsConnection::GG, py::arg("capex") = 0.0, py::arg("opex") = 0.0,
            py::arg("build_status") = BuildStatus::Commissioned, py::arg("tc_total_positions") = 5,
            py::arg("tc_neutral_position") = 2, py::arg("tc_normal_position") = 2, py::arg("tc_dV") = 0.01,
            py::arg("tc_asymmetry_angle") = 90.0, py::arg("tc_type") = TapChangerTypes::NoRegulation,
            py::arg("template") = py::none(), py::arg("design_rate") = 0.0, py::arg("contingency_enabled") = true,
            "Constructor for Transformer2W.\n\n:param nt: Number of simulation timesteps.\n:param name: "
            "Human-readable device name.\n:param idtag: Stable unique identifier tag.\n:param code: Engineering "
            "code or label.\n:param bus_from: Pointer to the high-voltage (HV) bus.\n:param bus_to: Pointer to the "
            "low-voltage (LV) bus.\n:param HV: Rated HV winding voltage (kV).\n:param LV: Rated LV winding voltage "
            "(kV).\n:param nominal_power: Rated apparent power **S<sub>n</sub>** (MVA).\n:param copper_losses: "
            "Full-load copper losses **P<sub>cu</sub>** (kW).\n:param iron_losses: No-load iron/core losses "
            "**P<sub>fe</sub>** (kW).\n:param no_load_current: Exciting current at no-load (**%** of rated).\n"
            ":param short_circuit_voltage: Short-circuit voltage **V<sub>sc</sub>** ( % ).\n:param active: Initial "
            "active state profile.\n:param rate: Continuous thermal rating **S<sub>max</sub>** (MVA).\n:param "
            "r/x/g/b: Positive-sequence series impedance and total shunt admittance, half at each end "
            "(p.u.).\n:param tap_module: Initial tap magnitude (pu).\n:param tap_module_max|min: Tap magnitude "
            "limits (pu).\n:param tap_phase: Initial tap phase shift (rad).\n:param tap_phase_max|min: Phase-shift "
            "limits (rad).\n:param tolerance: Resistance tolerance (%), used when compiling with an Upper or Lower "
            "branch_tolerance_mode.\n:param cost: Operating cost per unit energy or time.\n:param mttf/mttr: Mean "
            "time to failure / repair (h).\n:param vset, Pset, Qset: Voltage (p.u.), active (MW) and reactive (MVAr) "
            "power set-points.\n:param temp_base/temp_oper: Reference and operating temperatures (°C).\n:param "
            "alpha: Temperature coefficient of resistance (1/°C).\n:param tap_module_control_mode: Control strategy "
            "for tap magnitude.\n:param tap_phase_control_mode: Control strategy for tap phase.\n:param "
            "contingency_factor: Multiplicative contingency rating factor.\n:param protection_rating_factor: "
            "Protection-based rating factor.\n:param monitor_loading: Enable automatic loading alarms.\n:param "
            "r0/x0/g0/b0: Zero-sequence impedance/admittance components (pu).\n:param r2/x2/g2/b2: Negative-sequence "
            "impedance/admittance components (pu).\n:param conn: Winding connection enumeration (e.g. *YNd* ⇒ "
            "GG).\n:param capex/opex: Capital and annual operating expenditure (currency units).\n:param "
            "build_status: Construction / service status enumeration.\n:param tc_total_positions: Total discrete "
            "tap-changer positions.\n:param tc_neutral_position: Neutral (0 pu) tap index.\n:param "
            "tc_normal_position: Normal operating tap index.\n:param tc_dV: Voltage increment per tap step "
            "(pu).\n:param tc_asymmetry_angle: Phase-asymmetry angle between tap limbs (deg).\n:param tc_type: "
            "Tap-changer type (on-load, off-load, etc.).");
    cls.def("set_hv_and_lv", &T::set_hv_and_lv, py::arg("HV_val"), py::arg("LV_val"),
            "Set both HV and LV nominal voltages (kV).");
    cls.def("get_from_to_nominal_voltages", &T::get_from_to_nominal_voltages,
            "Return a tuple *(HV, LV)* of rated voltages (kV).");
    cls.def("get_virtual_taps", &T::get_virtual_taps, "Return the vector of virtual tap positions (pu).");
    property(cls, "HV", &T::HV, "High-voltage winding rating (kV).");
    property(cls, "LV", &T::LV, "Low-voltage winding rating (kV).");
    property(cls, "nominal_power", &T::nominal_power, "Rated apparent power **S<sub>n</sub>** (MVA).");
    property(cls, "copper_losses", &T::copper_losses, "Full-load copper losses **P<sub>cu</sub>** (kW).");
    property(cls, "iron_losses", &T::iron_losses, "No-load iron/core losses **P<sub>fe</sub>** (kW).");
    property(cls, "no_load_current", &T::no_load_current, "Exciting current at no-load ( %  of rated).");
    property(cls, "short_circuit_voltage", &T::short_circuit_voltage,
             "Short-circuit voltage **V<sub>sc</sub>** ( % ).");
    // The vector group sets both sides' winding types.
    property_with_setter(cls, "conn", &T::conn, &T::set_conn, "Winding connection enumeration.");
    property(cls, "conn_f", &T::conn_f, "From-side three-phase winding type.");
    property(cls, "conn_t", &T::conn_t, "To-side three-phase winding type.");
    device_reference(cls, "template", &T::template_, "Associated transformer-type template (if any).");
    held_property(cls, "possible_transformer_types", &T::possible_transformer_types,
                  "Possible transformer-type templates that may be assigned.");
}

void bind_winding(py::module_& m) {
    py::class_<Winding, Transformer2W, std::shared_ptr<Winding>> cls(m, "Winding", py::module_local());
    cls.def(py::init<uint64_t, BusPtr, BusPtr, std::string, const std::string&, std::string, double, double, double,
                     double, double, double, double, double, double, double, double, double, double, double, double,
                     double, double, double, bool, double, double, double, double, double, double, double, double,
                     double, double, TapModuleControl, TapPhaseControl, double, double, bool, double, double, double,
                     double, double, double, double, double, WindingsConnection, double, double, BuildStatus>(),
            py::arg("nt"), py::arg("bus_from") = py::none(), py::arg("bus_to") = py::none(),
            py::arg("name") = "Winding", py::arg("idtag") = "", py::arg("code") = "", py::arg("HV") = 0.0,
            py::arg("LV") = 0.0, py::arg("nominal_power") = 0.001, py::arg("copper_losses") = 0.0,
            py::arg("iron_losses") = 0.0, py::arg("no_load_current") = 0.0, py::arg("short_circuit_voltage") = 0.0,
            py::arg("r") = 1e-20, py::arg("x") = 1e-20, py::arg("g") = 1e-20, py::arg("b") = 1e-20,
            py::arg("rate") = 1.0, py::arg("tap_module") = 1.0, py::arg("tap_module_max") = 1.2,
            py::arg("tap_module_min") = 0.5, py::arg("tap_phase") = 0.0, py::arg("tap_phase_max") = 6.28,
            py::arg("tap_phase_min") = -6.28, py::arg("active") = true, py::arg("tolerance") = 0.0,
            py::arg("cost") = 100.0, py::arg("mttf") = 0.0, py::arg("mttr") = 0.0, py::arg("vset") = 1.0,
            py::arg("Pset") = 0.0, py::arg("Qset") = 0.0, py::arg("temp_base") = 20.0, py::arg("temp_oper") = 20.0,
            py::arg("alpha") = 0.0033, py::arg("tap_module_control_mode") = TapModuleControl::fixed,
            py::arg("tap_phase_control_mode") = TapPhaseControl::fixed, py::arg("contingency_factor") = 1.0,
            py::arg("protection_rating_factor") = 1.4, py::arg("monitor_loading") = true, py::arg("r0") = 1e-20,
            py::arg("x0") = 1e-20, py::arg("g0") = 1e-20, py::arg("b0") = 1e-20, py::arg("r2") = 1e-20,
            py::arg("x2") = 1e-20, py::arg("g2") = 1e-20, py::arg("b2") = 1e-20,
            py::arg("conn") = WindingsConnection::GG, py::arg("capex") = 0.0, py::arg("opex") = 0.0,
            py::arg("build_status") = BuildStatus::Commissioned,
            "Constructor for Winding.\n\n:param nt: Number of simulation timesteps.\n:param bus_from/bus_to: AC "
            "buses at each side of the winding.\n:param name, idtag, code: Readable name and identifiers.\n:param "
            "HV/LV: Rated voltages of the high- and low-voltage sides (kV).\n:param nominal_power: Rated apparent "
            "power **S<sub>n</sub>** (MVA).\n:param copper_losses / iron_losses: Losses at rated load and no-load "
            "(kW).\n:param no_load_current: Exciting current at no load ( %  of rated).\n:param "
            "short_circuit_voltage: Short-circuit voltage **V<sub>sc</sub>** ( % ).\n:param r/x/g/b: "
            "Positive-sequence impedance/admittance components (pu).\n:param rate: Continuous thermal rating "
            "**S<sub>max</sub>** (MVA).\n:param tap_module & limits / tap_phase & limits: Initial tap settings and "
            "bounds (module in p.u., phase in rad).\n:param active: Whether the winding is energised in the base "
            "case.\n:param tolerance: Resistance tolerance (%), used when compiling with an Upper or Lower "
            "branch_tolerance_mode.\n:param cost, mttf, mttr: Economic and reliability parameters.\n:param vset, "
            "Pset, Qset: Voltage (p.u.), active (MW) and reactive (MVAr) power set-points.\n:param "
            "temp_base/temp_oper: Reference and operating temperatures (°C).\n:param alpha: Temperature coefficient "
            "of resistance (1/°C).\n:param tap_module_control_mode / tap_phase_control_mode: Tap-changer control "
            "strategies.\n:param contingency_factor / protection_rating_factor: Rating multipliers.\n:param "
            "monitor_loading: Enable automatic loading alarms.\n:param r0/x0/g0/b0 & r2/x2/g2/b2: Zero- and "
            "negative-sequence parameters (pu).\n:param conn: Winding connection enumeration.\n:param capex/opex: "
            "Capital and annual operating expenditure.\n:param build_status: Construction / service status "
            "enumeration.");
}

void bind_transformer3w(py::module_& m) {
    using T = Transformer3W;
    py::class_<T, PhysicalDevice, std::shared_ptr<T>> cls(m, "Transformer3W", py::module_local());
    cls.def(py::init<uint64_t, const std::string&, std::string, std::string, BusPtr, BusPtr, BusPtr, BusPtr,
                     const std::string&, const std::string&, const std::string&, double, double, double, bool, double,
                     double, double, double, double, double, double, double, double, double, double>(),
            py::arg("nt") = 1, py::arg("idtag") = "", py::arg("code") = "", py::arg("name") = "Branch",
            py::arg("bus0") = py::none(), py::arg("bus1") = py::none(), py::arg("bus2") = py::none(),
            py::arg("bus3") = py::none(), py::arg("w1_idtag") = "", py::arg("w2_idtag") = "",
            py::arg("w3_idtag") = "", py::arg("V1") = 10.0, py::arg("V2") = 10.0, py::arg("V3") = 10.0,
            py::arg("active") = true, py::arg("r12") = 0.0, py::arg("r23") = 0.0, py::arg("r31") = 0.0,
            py::arg("x12") = 0.0, py::arg("x23") = 0.0, py::arg("x31") = 0.0, py::arg("rate12") = 0.0,
            py::arg("rate23") = 0.0, py::arg("rate31") = 0.0, py::arg("x") = 0.0, py::arg("y") = 0.0,
            "Constructor for Transformer3W.\n\n:param nt: Number of simulation timesteps.\n:param idtag: Stable "
            "unique identifier for the transformer.\n:param code: Short engineering code or label.\n:param name: "
            "Human-readable transformer name.\n:param bus0: Pointer to the reference bus (*star point* or neutral).\n"
            ":param bus1: Pointer to the first connected bus (winding 1).\n:param bus2: Pointer to the second "
            "connected bus (winding 2).\n:param bus3: Pointer to the third connected bus (winding 3).\n:param "
            "w1_idtag: Identifier tag for winding 1 object.\n:param w2_idtag: Identifier tag for winding 2 object.\n"
            ":param w3_idtag: Identifier tag for winding 3 object.\n:param V1: Rated voltage of winding 1 (kV).\n"
            ":param V2: Rated voltage of winding 2 (kV).\n:param V3: Rated voltage of winding 3 (kV).\n:param "
            "active: Whether the transformer is enabled in the base case.\n:param r12/r23/r31: Series resistances "
            "between winding pairs 1-2, 2-3, 3-1 (pu).\n:param x12/x23/x31: Series reactances between winding pairs "
            "1-2, 2-3, 3-1 (pu).\n:param rate12/rate23/rate31: Apparent-power ratings of each winding pair (MVA).\n"
            ":param x, y: Optional graphical coordinates for single-line diagrams.");
    cls.def("recompute", &T::recompute, py::arg("Sbase") = 100.0,
            "Recompute pair impedances from the stored short-circuit test values.");
    readonly(cls, "nt", &T::nt, "Number of timesteps.");
    // Every bus, winding, voltage, pair value and rating goes through the engine setter, which keeps the
    // windings in step.
    property_with_setter(cls, "bus0", &T::bus0, &T::set_bus0, "Reference bus (bus0).");
    alias(cls, "central_node", "bus0", "Alias for Quenlo's central star-point bus.");
    property_with_setter(cls, "bus1", &T::bus1, &T::set_bus1, "First bus (bus1).");
    property_with_setter(cls, "bus2", &T::bus2, &T::set_bus2, "Second bus (bus2).");
    property_with_setter(cls, "bus3", &T::bus3, &T::set_bus3, "Third bus (bus3).");
    property_with_setter(cls, "winding1", &T::winding1, &T::set_winding1, "First winding object.");
    property_with_setter(cls, "winding2", &T::winding2, &T::set_winding2, "Second winding object.");
    property_with_setter(cls, "winding3", &T::winding3, &T::set_winding3, "Third winding object.");
    property(cls, "active", &T::active, "Whether the transformer is active.");
    property_with_setter(cls, "V1", &T::V1, &T::set_V1, "Nominal voltage of winding 1 (kV).");
    property_with_setter(cls, "V2", &T::V2, &T::set_V2, "Nominal voltage of winding 2 (kV).");
    property_with_setter(cls, "V3", &T::V3, &T::set_V3, "Nominal voltage of winding 3 (kV).");
    property_with_setter(cls, "R12", &T::R12, &T::set_R12, "Series resistance between windings 1 and 2 (pu).");
    alias(cls, "r12", "R12", "Alias for the series resistance between windings 1 and 2 (pu).");
    property_with_setter(cls, "R23", &T::R23, &T::set_R23, "Series resistance between windings 2 and 3 (pu).");
    alias(cls, "r23", "R23", "Alias for the series resistance between windings 2 and 3 (pu).");
    property_with_setter(cls, "R31", &T::R31, &T::set_R31, "Series resistance between windings 3 and 1 (pu).");
    alias(cls, "r31", "R31", "Alias for the series resistance between windings 3 and 1 (pu).");
    property_with_setter(cls, "X12", &T::X12, &T::set_X12, "Series reactance between windings 1 and 2 (pu).");
    alias(cls, "x12", "X12", "Alias for the series reactance between windings 1 and 2 (pu).");
    property_with_setter(cls, "X23", &T::X23, &T::set_X23, "Series reactance between windings 2 and 3 (pu).");
    alias(cls, "x23", "X23", "Alias for the series reactance between windings 2 and 3 (pu).");
    property_with_setter(cls, "X31", &T::X31, &T::set_X31, "Series reactance between windings 3 and 1 (pu).");
    alias(cls, "x31", "X31", "Alias for the series reactance between windings 3 and 1 (pu).");
    property_with_setter(cls, "rate1", &T::rate1, &T::set_rate1, "Apparent-power rating of winding 1 (MVA).");
    alias(cls, "rate12", "rate1", "Alias for the winding-pair 1-2 apparent-power rating (MVA).");
    property_with_setter(cls, "rate2", &T::rate2, &T::set_rate2, "Apparent-power rating of winding 2 (MVA).");
    alias(cls, "rate23", "rate2", "Alias for the winding-pair 2-3 apparent-power rating (MVA).");
    property_with_setter(cls, "rate3", &T::rate3, &T::set_rate3, "Apparent-power rating of winding 3 (MVA).");
    alias(cls, "rate31", "rate3", "Alias for the winding-pair 3-1 apparent-power rating (MVA).");
    property(cls, "Pcu12", &T::Pcu12, "Copper loss between windings 1 and 2 (kW).");
    property(cls, "Pcu23", &T::Pcu23, "Copper loss between windings 2 and 3 (kW).");
    property(cls, "Pcu31", &T::Pcu31, "Copper loss between windings 3 and 1 (kW).");
    property(cls, "Vsc12", &T::Vsc12, "Short-circuit voltage between windings 1 and 2 (%).");
    property(cls, "Vsc23", &T::Vsc23, "Short-circuit voltage between windings 2 and 3 (%).");
    property(cls, "Vsc31", &T::Vsc31, "Short-circuit voltage between windings 3 and 1 (%).");
    property(cls, "Pfe", &T::Pfe, "Iron loss (kW).");
    property(cls, "I0", &T::I0, "No-load current (%).");
    property(cls, "x", &T::x, "X coordinate for graphical layout.");
    property(cls, "y", &T::y, "Y coordinate for graphical layout.");
}

void bind_transformer_nw(py::module_& m) {
    using T = TransformerNW;
    py::class_<T, PhysicalDevice, std::shared_ptr<T>> cls(m, "TransformerNW", py::module_local());
    cls.def(py::init([](uint64_t nt, const std::string& idtag, std::string code, std::string name, BusPtr bus0,
                        uint32_t winding_count, const std::vector<BusPtr>& buses, bool active, double Pfe, double I0,
                        double x, double y) {
                if (winding_count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
                    throw std::invalid_argument(kWindingCountTooLarge);
                return std::make_shared<T>(nt, idtag, std::move(code), std::move(name), std::move(bus0),
                                           static_cast<int32_t>(winding_count), buses, active, Pfe, I0, x, y);
            }),
            py::arg("nt") = 1, py::arg("idtag") = "", py::arg("code") = "", py::arg("name") = "TransformerNW",
            py::arg("bus0") = py::none(), py::arg("winding_count") = 3,
            py::arg("buses") = std::vector<BusPtr>{}, py::arg("active") = true, py::arg("Pfe") = 0.0,
            py::arg("I0") = 0.0, py::arg("x") = 0.0, py::arg("y") = 0.0);
    readonly(cls, "nt", &T::nt);
    property_with_setter(cls, "bus0", &T::bus0, &T::set_bus0);
    alias(cls, "central_node", "bus0");
    property(cls, "winding_count", &T::get_winding_count, &T::set_winding_count);
    readonly(cls, "buses", &T::buses);
    readonly(cls, "windings", &T::windings);
    property_with_setter(cls, "active", &T::active, &T::set_active);
    property_with_setter(cls, "Pfe", &T::Pfe, &T::set_Pfe);
    property_with_setter(cls, "I0", &T::I0, &T::set_I0);
    property(cls, "x", &T::x);
    property(cls, "y", &T::y);
    cls.def("all_connected", &T::all_connected);
    cls.def("get_bus", &T::get_bus, py::arg("index"));
    cls.def("get_winding", &T::get_winding, py::arg("index"));
    cls.def("set_bus", &T::set_bus, py::arg("index"), py::arg("bus"));
    // A winding is required; the engine checks the index before it connects the winding.
    cls.def(
        "set_winding",
        [](T& self, size_t index, const std::shared_ptr<Winding>& winding, const BusPtr& bus) {
            self.set_winding(index, require_device(winding), bus);
        },
        py::arg("index"), py::arg("winding"), py::arg("bus") = py::none());
    cls.def("add_winding", &T::add_winding, py::arg("bus") = py::none(), py::arg("winding") = py::none(),
            py::arg("w_idtag") = "", py::arg("nominal_voltage") = -1.0, py::arg("nominal_power") = 0.0);
    cls.def("delete_winding", &T::delete_winding, py::arg("index"));
    cls.def("recalculate_windings_from_definition", &T::recalculate_windings_from_definition,
            py::arg("Sbase") = 100.0);
    cls.def("fill_from_design_values", &T::fill_from_design_values, py::arg("Pfe"), py::arg("I0"),
            py::arg("Sbase") = 100.0);
}

}  // namespace mivo::bindings
