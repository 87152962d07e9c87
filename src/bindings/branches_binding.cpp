// The branch bases and the branch devices other than the transformers: DC
// lines, HVDC links, line routes, lines, series reactances, switches, UPFCs
// and VSC converters.

#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/devices/branch_parent.h"
#include "engine/devices/dc_line.h"
#include "engine/devices/groupings.h"
#include "engine/devices/hvdc_line.h"
#include "engine/devices/line.h"
#include "engine/devices/line_locations.h"
#include "engine/devices/overhead_line_type.h"
#include "engine/devices/sequence_line_type.h"
#include "engine/devices/series_reactance.h"
#include "engine/devices/switch.h"
#include "engine/devices/underground_line_type.h"
#include "engine/devices/upfc.h"
#include "engine/devices/vsc.h"

namespace mivo::bindings {

namespace {
using BusPtr = std::shared_ptr<Bus>;
}  // namespace

void bind_branch_parent(py::module_& m) {
    py::class_<BranchParent, PhysicalDevice, std::shared_ptr<BranchParent>> cls(m, "BranchParent",
                                                                                py::module_local());
    cls.def(py::init<uint64_t, std::string, const std::string&, std::string, BusPtr, BusPtr, bool, bool, double,
                     double, double, bool, double, double, BuildStatus, double, double, double, DeviceType>(),
            py::arg("nt"), py::arg("name"), py::arg("idtag"), py::arg("code"), py::arg("bus_from_default"),
            py::arg("bus_to_default"), py::arg("active_default"), py::arg("reducible_default"),
            py::arg("rate_default"), py::arg("contingency_factor"), py::arg("protection_rating_factor"),
            py::arg("monitor_loading"), py::arg("mttf"), py::arg("mttr"), py::arg("build_status"), py::arg("capex"),
            py::arg("opex"), py::arg("cost_default"), py::arg("device_type"),
            "Constructor for BranchParent.\n\n:param nt: Number of simulation timesteps.\n:param name: Branch name.\n"
            ":param idtag: Unique identifier (generated when empty).\n:param code: Engineering code or label.\n"
            ":param bus_from_default: The 'from' bus (may be None).\n:param bus_to_default: The 'to' bus (may be "
            "None).\n:param active_default: Active state at every timestep.\n:param reducible_default: Whether the "
            "branch may be reduced in equivalents.\n:param rate_default: Rating at every timestep (MVA); must be "
            "positive.\n:param contingency_factor: Contingency rating factor; must be positive.\n:param "
            "protection_rating_factor: Protection rating factor; must be positive.\n:param monitor_loading: Whether "
            "the loading is monitored.\n:param mttf: Mean time to failure (h).\n:param mttr: Mean time to repair "
            "(h).\n:param build_status: Build status of the branch.\n:param capex: Capital expenditure.\n:param "
            "opex: Operational expenditure.\n:param cost_default: Cost at every timestep.\n:param device_type: "
            "Device type.");
    device_reference(cls, "bus_from", &BranchParent::bus_from, "The 'from' bus connection.");
    device_reference(cls, "bus_to", &BranchParent::bus_to, "The 'to' bus connection.");
    profile_property(cls, "active", &BranchParent::active, "The active profile of the branch.");
    profile_property(cls, "contingency_factor", &BranchParent::contingency_factor, "Contingency factor profile.");
    profile_property(cls, "protection_rating_factor", &BranchParent::protection_rating_factor,
                     "Protection rating factor profile.");
    profile_property(cls, "cost", &BranchParent::cost, "The cost profile of the branch.");
    profile_property_with_setter(cls, "rate", &BranchParent::rate, &BranchParent::set_rate,
                                 "The rate profile of the branch (MVA).");
    device_reference(cls, "group", &BranchParent::group, "The branch group.");
    property(cls, "mttf", &BranchParent::mttf, "Mean time to failure.");
    property(cls, "mttr", &BranchParent::mttr, "Mean time to repair.");
    property(cls, "capex", &BranchParent::capex, "Capital expenditure.");
    property(cls, "opex", &BranchParent::opex, "Operational expenditure.");
    property(cls, "build_status", &BranchParent::build_status, "Build status of the branch.");
    profile_property(cls, "monitor_loading", &BranchParent::monitor_loading, "Loading monitoring status.");
    profile_property(cls, "contingency_enabled", &BranchParent::contingency_enabled, "Contingency enabled profile.");
    fill_method(cls, "set_contingency_enabled_val", &BranchParent::set_contingency_enabled_val);
    profile_property(cls, "design_rate", &BranchParent::design_rate, "Design rate profile.");
    fill_method(cls, "set_design_rate_val", &BranchParent::set_design_rate_val);
    property(cls, "reducible", &BranchParent::reducible, "Reducibility status of the branch.");
    cls.def("get_virtual_taps", &BranchParent::get_virtual_taps, "Get the virtual taps for the branch.");
    cls.def("has_bus_from", &BranchParent::has_bus_from, "Check if the 'from' bus is set.");
    cls.def("has_bus_to", &BranchParent::has_bus_to, "Check if the 'to' bus is set.");
}

void bind_controllable_branch_parent(py::module_& m) {
    using C = ControllableBranchParent;
    py::class_<C, BranchParent, std::shared_ptr<C>> cls(m, "ControllableBranchParent", py::module_local());
    cls.def(py::init<uint64_t, std::string, const std::string&, std::string, BusPtr, BusPtr, bool, bool, double,
                     double, double, double, double, double, double, double, double, double, double, double, double,
                     double, double, std::shared_ptr<BranchParent>, BusPtr, double, double, double, TapModuleControl,
                     TapPhaseControl, double, double, bool, double, double, double, double, double, double, double,
                     double, double, double, double, double, double, BuildStatus, DeviceType, int32_t, int32_t,
                     int32_t, double, double, TapChangerTypes>(),
            py::arg("nt"), py::arg("name"), py::arg("idtag"), py::arg("code"), py::arg("bus_from"),
            py::arg("bus_to"), py::arg("active"), py::arg("reducible"), py::arg("rate"), py::arg("r"), py::arg("x"),
            py::arg("g"), py::arg("b"), py::arg("tap_module"), py::arg("tap_module_max"), py::arg("tap_module_min"),
            py::arg("tap_phase"), py::arg("tap_phase_max"), py::arg("tap_phase_min"), py::arg("tolerance"),
            py::arg("vset"), py::arg("Pset"), py::arg("Qset"), py::arg("regulation_branch"),
            py::arg("regulation_bus"), py::arg("temp_base"), py::arg("temp_oper"), py::arg("alpha"),
            py::arg("tap_module_control_mode"), py::arg("tap_phase_control_mode"), py::arg("contingency_factor"),
            py::arg("protection_rating_factor"), py::arg("monitor_loading"), py::arg("r0"), py::arg("x0"),
            py::arg("g0"), py::arg("b0"), py::arg("r2"), py::arg("x2"), py::arg("g2"), py::arg("b2"),
            py::arg("Cost"), py::arg("mttf"), py::arg("mttr"), py::arg("capex"), py::arg("opex"),
            py::arg("build_status"), py::arg("device_type"), py::arg("tc_total_positions") = 5,
            py::arg("tc_neutral_position") = 2, py::arg("tc_normal_position") = 2, py::arg("tc_dV") = 0.01,
            py::arg("tc_asymmetry_angle") = 90.0, py::arg("tc_type") = TapChangerTypes::NoRegulation,
            "Constructor for ControllableBranchParent.\n\n:param nt: Number of simulation timesteps.\n:param name: "
            "Human-readable branch name.\n:param idtag: Stable unique identifier.\n:param code: Short engineering "
            "code or label.\n:param bus_from: Pointer to the *from* bus.\n:param bus_to: Pointer to the *to* bus.\n"
            ":param active: Initial active state profile.\n:param reducible: Whether the branch may be reduced in "
            "equivalents.\n:param rate: Thermal rating (MVA).\n:param r: Positive-sequence series resistance **R** "
            "(p.u.).\n:param x: Positive-sequence series reactance **X** (p.u.).\n:param g: Positive-sequence total "
            "shunt conductance **G** (p.u.; half at each end).\n:param b: Positive-sequence total shunt susceptance "
            "**B** (p.u.; half at each end).\n:param tap_module: Initial tap magnitude (per-unit).\n:param "
            "tap_module_max: Maximum allowable tap magnitude.\n:param tap_module_min: Minimum allowable tap "
            "magnitude.\n:param tap_phase: Initial tap phase shift (rad).\n:param tap_phase_max: Maximum phase shift "
            "(rad).\n:param tap_phase_min: Minimum phase shift (rad).\n:param tolerance: Resistance tolerance (%), "
            "used when compiling with an Upper or Lower branch_tolerance_mode.\n:param vset: Voltage set-point for "
            "regulation (pu).\n:param Pset: Active-power set-point (MW).\n:param Qset: Reactive-power set-point "
            "(MVAr).\n:param regulation_branch: Pointer to branch used as regulating device.\n:param regulation_bus: "
            "Pointer to remote regulated bus.\n:param temp_base: Reference temperature (°C) for *R* values.\n:param "
            "temp_oper: Current operating temperature profile (°C).\n:param alpha: Temperature coefficient of "
            "resistance (1/°C).\n:param tap_module_control_mode: Control mode for tap magnitude.\n:param "
            "tap_phase_control_mode: Control mode for tap phase.\n:param contingency_factor: Multiplicative "
            "contingency rating factor.\n:param protection_rating_factor: Protection-based rating factor.\n:param "
            "monitor_loading: Enable automatic loading alarms.\n:param r0: Zero-sequence resistance **R₀** "
            "(p.u.).\n:param x0: Zero-sequence reactance **X₀** (p.u.).\n:param g0: Zero-sequence total conductance "
            "**G₀** (p.u.).\n:param b0: Zero-sequence total susceptance **B₀** (p.u.).\n:param r2: Negative-sequence "
            "resistance **R₂** (p.u.).\n:param x2: Negative-sequence reactance **X₂** (p.u.).\n:param g2: "
            "Negative-sequence total conductance **G₂** (p.u.).\n:param b2: Negative-sequence total susceptance "
            "**B₂** (p.u.).\n:param Cost: Operational cost per unit energy or time.\n:param mttf: Mean time to "
            "failure (h).\n:param mttr: Mean time to repair (h).\n:param capex: Capital expenditure (currency "
            "units).\n:param opex: Annual operating expenditure (currency units).\n:param build_status: Planned, "
            "under-construction, or in-service.\n:param device_type: Technology / device taxonomy code.\n:param "
            "tc_total_positions: Total tap-changer positions (default 5).\n:param tc_neutral_position: Neutral (0 "
            "pu) position index (default 2).\n:param tc_normal_position: Normal operating position index (default "
            "2).\n:param tc_dV: Voltage step per tap position (pu).\n:param tc_asymmetry_angle: Phase-asymmetry "
            "angle between tap limbs (deg).\n:param tc_type: Tap-changer type (e.g. on-load, off-load).");
    property(cls, "tolerance", &C::tolerance,
             "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.");
    property(cls, "R", &C::R, "Positive-sequence resistance **p.u.**.");
    property(cls, "X", &C::X, "Positive-sequence reactance **p.u.**.");
    property(cls, "G", &C::G, "Positive-sequence conductance **p.u.**.");
    property(cls, "B", &C::B, "Positive-sequence susceptance **p.u.**.");
    property(cls, "R0", &C::R0, "Zero-sequence resistance **p.u.**.");
    property(cls, "X0", &C::X0, "Zero-sequence reactance **p.u.**.");
    property(cls, "G0", &C::G0, "Zero-sequence conductance **p.u.**.");
    property(cls, "B0", &C::B0, "Zero-sequence susceptance **p.u.**.");
    property(cls, "R2", &C::R2, "Negative-sequence resistance **p.u.**.");
    property(cls, "X2", &C::X2, "Negative-sequence reactance **p.u.**.");
    property(cls, "G2", &C::G2, "Negative-sequence conductance **p.u.**.");
    property(cls, "B2", &C::B2, "Negative-sequence susceptance **p.u.**.");
    property(cls, "temp_base", &C::temp_base, "Base temperature (°C).");
    property(cls, "alpha", &C::alpha, "Thermal coefficient of resistance.");
    property(cls, "tap_module_max", &C::tap_module_max, "Maximum tap magnitude (pu).");
    property(cls, "tap_module_min", &C::tap_module_min, "Minimum tap magnitude (pu).");
    profile_property(cls, "tap_module", &C::tap_module, "Tap magnitude profile (pu).");
    profile_property(cls, "tap_module_control_mode", &C::tap_module_control_mode, "Tap-magnitude control mode.");
    property(cls, "tap_phase_max", &C::tap_phase_max, "Maximum phase shift (rad).");
    property(cls, "tap_phase_min", &C::tap_phase_min, "Minimum phase shift (rad).");
    profile_property(cls, "tap_phase", &C::tap_phase, "Tap phase profile (rad).");
    profile_property(cls, "tap_phase_control_mode", &C::tap_phase_control_mode, "Tap-phase control mode.");
    profile_property(cls, "temp_oper", &C::temp_oper, "Operating temperature profile (°C).");
    profile_property(cls, "Pset", &C::Pset, "Active-power set-point profile (MW).");
    profile_property(cls, "Qset", &C::Qset, "Reactive-power set-point profile (MVAr).");
    profile_property(cls, "vset", &C::vset, "Voltage set-point profile (pu).");
    device_reference(cls, "regulation_branch", &C::regulation_branch, "Pointer to regulating branch.");
    device_reference(cls, "regulation_bus", &C::regulation_bus, "Pointer to regulated bus.");
    held_property(cls, "tap_changer", &C::tap_changer, "Embedded tap-changer object.");
}

void bind_dc_line(py::module_& m) {
    py::class_<DcLine, BranchParent, std::shared_ptr<DcLine>> cls(m, "DcLine", py::module_local());
    cls.def(py::init<uint64_t, std::string, const std::string&, std::string, BusPtr, BusPtr, double, double, bool,
                     double, double, double, double, double, double, double, double, double, double, double, double,
                     bool, double, double, BuildStatus>(),
            py::arg("nt"), py::arg("name") = "Dc Line", py::arg("idtag") = "", py::arg("code") = "",
            py::arg("bus_from") = py::none(), py::arg("bus_to") = py::none(), py::arg("r") = 1e-20,
            py::arg("rate") = 1.0, py::arg("active") = true, py::arg("tolerance") = 0.0, py::arg("cost") = 0.0,
            py::arg("mttf") = 0.0, py::arg("mttr") = 0.0, py::arg("r_fault") = 0.0, py::arg("fault_pos") = 0.5,
            py::arg("length") = 1.0, py::arg("temp_base") = 20.0, py::arg("temp_oper") = 20.0,
            py::arg("alpha") = 0.0033, py::arg("contingency_factor") = 1.0,
            py::arg("protection_rating_factor") = 1.4, py::arg("monitor_loading") = true, py::arg("capex") = 0.0,
            py::arg("opex") = 0.0, py::arg("build_status") = BuildStatus::Commissioned,
            "Constructor for DcLine.\n\n:param nt: Number of simulation timesteps.\n:param name: Human-readable "
            "line name.\n:param idtag: Stable unique identifier tag.\n:param code: Engineering code or label.\n"
            ":param bus_from: Pointer to the *from* bus.\n:param bus_to: Pointer to the *to* bus.\n:param r: DC "
            "resistance **R** of the whole line (p.u.).\n:param rate: Continuous power rating **P<sub>max</sub>** "
            "(MW).\n:param active: Initial active state profile.\n:param tolerance: Resistance tolerance (%), used "
            "when compiling with an Upper or Lower branch_tolerance_mode.\n:param cost: Operating cost per unit "
            "energy or time.\n:param mttf: Mean time to failure (h).\n:param mttr: Mean time to repair (h).\n:param "
            "r_fault: Fault resistance used in contingency studies (Ω).\n:param fault_pos: Fault position as "
            "fraction (0 – 1) of line length.\n:param length: Physical line length (km); informative only, it does "
            "not scale the impedances.\n:param temp_base: Reference temperature for resistance (°C).\n:param "
            "temp_oper: Operating temperature profile (°C).\n:param alpha: Temperature coefficient of resistance "
            "(1/°C).\n:param contingency_factor: Multiplicative contingency rating factor.\n:param "
            "protection_rating_factor: Protection-based rating factor.\n:param monitor_loading: Enable automatic "
            "loading alarms.\n:param capex: Capital expenditure (currency units).\n:param opex: Annual operating "
            "expenditure (currency units).\n:param build_status: Construction / service status enumeration.");
    property(cls, "length", &DcLine::length, "Line length (km); informative only, it does not scale R.");
    property(cls, "tolerance", &DcLine::tolerance,
             "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.");
    property(cls, "r_fault", &DcLine::r_fault, "Fault resistance (Ω).");
    property(cls, "fault_pos", &DcLine::fault_pos, "Fault position as fraction (0 – 1) of line length.");
    property(cls, "R", &DcLine::R, "DC resistance **R** of the whole line (p.u.).");
    cls.def("get_r_corrected", &DcLine::get_r_corrected, py::arg("t_idx"),
            "Return temperature-corrected resistance at timestep *t_idx*.");
    property(cls, "temp_base", &DcLine::temp_base, "Reference temperature for resistance (°C).");
    // The engine hands out a copy of this profile: every read is a new object.
    profile_copy_property(cls, "temp_oper", &DcLine::temp_oper, "Operating temperature profile (°C).");
    property(cls, "alpha", &DcLine::alpha, "Temperature coefficient of resistance (1/°C).");
}

void bind_hvdc_line(py::module_& m) {
    py::class_<HvdcLine, BranchParent, std::shared_ptr<HvdcLine>> cls(m, "HvdcLine", py::module_local());
    cls.def(py::init<uint64_t, BusPtr, BusPtr, std::string, const std::string&, bool, std::string, double, double,
                     double, double, double, double, double, double, double, double, double, double, double, double,
                     double, double, HvdcControlType, bool, double, double, double, BuildStatus, double, double>(),
            py::arg("nt") = 1, py::arg("bus_from") = py::none(), py::arg("bus_to") = py::none(),
            py::arg("name") = "HVDC Line", py::arg("idtag") = "", py::arg("active") = true, py::arg("code") = "",
            py::arg("rate") = 9999.0, py::arg("pset") = 0.0, py::arg("r") = 1e-20, py::arg("loss_factor") = 0.0,
            py::arg("Vset_f") = 1.0, py::arg("Vset_t") = 1.0, py::arg("length") = 1.0, py::arg("mttf") = 0.0,
            py::arg("mttr") = 0.0, py::arg("overload_cost") = 1000.0, py::arg("min_firing_angle_f") = -1.0,
            py::arg("max_firing_angle_f") = 1.0, py::arg("min_firing_angle_t") = -1.0,
            py::arg("max_firing_angle_t") = 1.0, py::arg("contingency_factor") = 1.0,
            py::arg("protection_rating_factor") = 1.4, py::arg("control_mode") = HvdcControlType::type_1_Pset,
            py::arg("dispatchable") = true, py::arg("angle_droop") = 0.0, py::arg("capex") = 0.0,
            py::arg("opex") = 0.0, py::arg("build_status") = BuildStatus::Commissioned,
            py::arg("dc_link_voltage") = 200.0, py::arg("design_rate") = 0.0,
            "Constructor for HvdcLine.\n\n:param nt: Number of simulation timesteps.\n:param bus_from: Pointer to "
            "the *from* AC bus.\n:param bus_to: Pointer to the *to* AC bus.\n:param name: Human-readable line name.\n"
            ":param idtag: Stable unique identifier tag.\n:param active: Initial active state profile.\n:param code: "
            "Engineering code or label.\n:param rate: Continuous power rating **P<sub>max</sub>** (MW).\n:param "
            "pset: Active-power set-point **P<sub>set</sub>** (MW).\n:param r: DC resistance of the link (Ω).\n"
            ":param loss_factor: Fractional loss factor (0 – 1).\n:param Vset_f: DC voltage set-point at the front "
            "converter (pu).\n:param Vset_t: DC voltage set-point at the terminal converter (pu).\n:param length: "
            "Physical line length (km).\n:param mttf: Mean time to failure (h).\n:param mttr: Mean time to repair "
            "(h).\n:param overload_cost: Penalty cost for overloads (cost units/MW).\n:param min_firing_angle_f: "
            "Minimum firing angle at front converter (rad).\n:param max_firing_angle_f: Maximum firing angle at "
            "front converter (rad).\n:param min_firing_angle_t: Minimum firing angle at terminal converter "
            "(rad).\n:param max_firing_angle_t: Maximum firing angle at terminal converter (rad).\n:param "
            "contingency_factor: Multiplicative contingency rating factor.\n:param protection_rating_factor: "
            "Protection-based rating factor.\n:param control_mode: HVDC control strategy enumeration.\n:param "
            "dispatchable: Whether the link can be redispatched by optimisation.\n:param angle_droop: Angle-droop "
            "control coefficient (MW/deg).\n:param capex: Capital expenditure (currency units).\n:param opex: Annual "
            "operating expenditure (currency units).\n:param build_status: Construction / service status "
            "enumeration.\n:param dc_link_voltage: Nominal DC link voltage (kV).");
    property(cls, "length", &HvdcLine::length, "Physical line length (km).");
    property(cls, "dispatchable", &HvdcLine::dispatchable, "Dispatchable status of the link.");
    property(cls, "r", &HvdcLine::r, "DC resistance of the link (Ω).");
    property(cls, "dc_link_voltage", &HvdcLine::dc_link_voltage, "DC link voltage (kV).");
    property(cls, "loss_factor", &HvdcLine::loss_factor, "Fractional loss factor (0 – 1).");
    // The link's own copies of five branch values; they hide the branch base's properties.
    property(cls, "mttf", &HvdcLine::mttf, "Mean time to failure (h).");
    property(cls, "mttr", &HvdcLine::mttr, "Mean time to repair (h).");
    property(cls, "min_firing_angle_f", &HvdcLine::min_firing_angle_f,
             "Minimum firing angle at front converter (rad).");
    property(cls, "max_firing_angle_f", &HvdcLine::max_firing_angle_f,
             "Maximum firing angle at front converter (rad).");
    property(cls, "min_firing_angle_t", &HvdcLine::min_firing_angle_t,
             "Minimum firing angle at terminal converter (rad).");
    property(cls, "max_firing_angle_t", &HvdcLine::max_firing_angle_t,
             "Maximum firing angle at terminal converter (rad).");
    property(cls, "capex", &HvdcLine::capex, "Capital expenditure (currency units).");
    property(cls, "opex", &HvdcLine::opex, "Annual operating expenditure (currency units).");
    property(cls, "build_status", &HvdcLine::build_status, "Construction / service status.");
    property(cls, "control_mode", &HvdcLine::control_mode, "HVDC control strategy enumeration.");
    profile_property(cls, "Pset", &HvdcLine::Pset, "Active-power set-point profile (MW).");
    fill_method(cls, "set_Pset_val", &HvdcLine::set_Pset_val,
                "Set *Pset* to a single value (MW) across all timesteps.");
    profile_property(cls, "Vset_f", &HvdcLine::Vset_f, "Front-converter voltage set-point profile (pu).");
    fill_method(cls, "set_Vset_f_val", &HvdcLine::set_Vset_f_val,
                "Set *Vset_f* to a single value (pu) across all timesteps.");
    profile_property(cls, "Vset_t", &HvdcLine::Vset_t, "Terminal-converter voltage set-point profile (pu).");
    fill_method(cls, "set_Vset_t_val", &HvdcLine::set_Vset_t_val,
                "Set *Vset_t* to a single value (pu) across all timesteps.");
    profile_property(cls, "angle_droop", &HvdcLine::angle_droop,
                     "Angle-droop control coefficient profile (MW/deg).");
    fill_method(cls, "set_angle_droop_val", &HvdcLine::set_angle_droop_val,
                "Set *angle_droop* to a single value (MW/deg) across all timesteps.");
}

void bind_line_locations(py::module_& m) {
    py::class_<LineLocation, EditableDevice, std::shared_ptr<LineLocation>> point(m, "LineLocation",
                                                                                  py::module_local());
    point.def(py::init<double, double, double, int32_t, std::string, const std::string&, std::string>(),
              py::arg("lat") = 0.0, py::arg("lon") = 0.0, py::arg("z") = 0.0, py::arg("seq") = 0,
              py::arg("name") = "", py::arg("idtag") = "", py::arg("code") = "");
    property(point, "lat", &LineLocation::get_lat, &LineLocation::set_lat);
    property(point, "long", &LineLocation::get_long, &LineLocation::set_long);
    property(point, "alt", &LineLocation::get_alt, &LineLocation::set_alt);
    property(point, "seq", &LineLocation::get_seq, &LineLocation::set_seq);

    py::class_<LineLocations, EditableDevice, std::shared_ptr<LineLocations>> cls(m, "LineLocations",
                                                                                  py::module_local());
    cls.def(py::init<std::string, const std::string&, std::string>(), py::arg("name") = "", py::arg("idtag") = "",
            py::arg("code") = "");
    // A route may hold empty entries: None items are kept (code that reads a route skips them).
    property(cls, "data", &LineLocations::data);
    cls.def("add", &LineLocations::add, py::arg("sequence"), py::arg("latitude"), py::arg("longitude"),
            py::arg("altitude") = 0.0, py::arg("idtag") = "");
    cls.def("add_location", &LineLocations::add_location, py::arg("lat"), py::arg("long"), py::arg("alt") = 0.0);
    cls.def("remove", &LineLocations::remove, py::arg("loc"));
    cls.def("__len__", &LineLocations::size);
}

void bind_line(py::module_& m) {
    py::class_<Line, BranchParent, std::shared_ptr<Line>> cls(m, "Line", py::module_local());
    cls.def(py::init<uint64_t, std::string, const std::string&, std::string, BusPtr, BusPtr, double, double, double,
                     double, bool, double, double, double, double, double, double, double, double, double, double,
                     double, std::shared_ptr<OverheadLineType>, std::shared_ptr<UndergroundLineType>,
                     std::shared_ptr<SequenceLineType>, double, double, bool, double, double, double, double, double,
                     double, double, double, BuildStatus, std::shared_ptr<EditableDevice>, int32_t, double, bool>(),
            py::arg("nt"), py::arg("name") = "Line", py::arg("idtag") = "", py::arg("code") = "",
            py::arg("bus_from") = py::none(), py::arg("bus_to") = py::none(), py::arg("r") = 1e-20,
            py::arg("x") = 1e-05, py::arg("b") = 1e-20, py::arg("rate") = 9999.0, py::arg("active") = true,
            py::arg("tolerance") = 0.0, py::arg("cost") = 100.0, py::arg("mttf") = 0.0, py::arg("mttr") = 0.0,
            py::arg("r_fault") = 0.0, py::arg("x_fault") = 0.0, py::arg("fault_pos") = 0.5, py::arg("length") = 1.0,
            py::arg("temp_base") = 20.0, py::arg("temp_oper") = 20.0, py::arg("alpha") = 0.0033,
            py::arg("overhead_template") = py::none(), py::arg("underground_template") = py::none(),
            py::arg("sequence_template") = py::none(), py::arg("contingency_factor") = 1.0,
            py::arg("protection_rating_factor") = 1.4, py::arg("monitor_loading") = true, py::arg("r0") = 1e-20,
            py::arg("x0") = 1e-20, py::arg("b0") = 1e-20, py::arg("r2") = 1e-20, py::arg("x2") = 1e-20,
            py::arg("b2") = 1e-20, py::arg("capex") = 0.0, py::arg("opex") = 0.0,
            py::arg("build_status") = BuildStatus::Commissioned, py::arg("template") = py::none(),
            py::arg("circuit_idx") = 0, py::arg("design_rate") = 0.0, py::arg("contingency_enabled") = true,
            "Constructor for Line.\n\n:param nt: Number of simulation timesteps.\n:param name: Human-readable line "
            "name.\n:param idtag: Stable unique identifier tag.\n:param code: Engineering code or label.\n:param "
            "bus_from: Pointer to the *from* bus.\n:param bus_to: Pointer to the *to* bus.\n:param r: "
            "Positive-sequence series resistance **R** of the whole line (p.u.).\n:param x: Positive-sequence series "
            "reactance **X** of the whole line (p.u.).\n:param b: Positive-sequence total shunt susceptance **B** of "
            "the whole line (p.u.); half at each end.\n:param rate: Continuous thermal rating **S<sub>max</sub>** "
            "(MVA).\n:param active: Initial active state profile.\n:param tolerance: Resistance tolerance (%), used "
            "when compiling with an Upper or Lower branch_tolerance_mode.\n:param cost: Operating cost per unit "
            "energy or time.\n:param mttf: Mean time to failure (h).\n:param mttr: Mean time to repair (h).\n:param "
            "r_fault: Fault resistance (Ω).\n:param x_fault: Fault reactance (Ω).\n:param fault_pos: Fault position "
            "as fraction (0 – 1) of line length.\n:param length: Physical line length (km); informative only, it "
            "does not scale the impedances.\n:param temp_base: Reference temperature for *R* values (°C).\n:param "
            "temp_oper: Operating temperature profile (°C).\n:param alpha: Temperature coefficient of resistance "
            "(1/°C).\n:param overhead_template: Pointer to overhead-line type template.\n:param "
            "underground_template: Pointer to underground-line type template.\n:param sequence_template: Pointer to "
            "sequence-line type template.\n:param contingency_factor: Multiplicative contingency rating "
            "factor.\n:param protection_rating_factor: Protection-based rating factor.\n:param monitor_loading: "
            "Enable automatic loading alarms.\n:param r0: Zero-sequence resistance **R₀** of the whole line "
            "(p.u.).\n:param x0: Zero-sequence reactance **X₀** of the whole line (p.u.).\n:param b0: Zero-sequence "
            "total susceptance **B₀** of the whole line (p.u.).\n:param r2: Negative-sequence resistance **R₂** of "
            "the whole line (p.u.).\n:param x2: Negative-sequence reactance **X₂** of the whole line (p.u.).\n:param "
            "b2: Negative-sequence total susceptance **B₂** of the whole line (p.u.).\n:param capex: Capital "
            "expenditure (currency units).\n:param opex: Annual operating expenditure (currency units).\n:param "
            "build_status: Construction / service status enumeration.");
    property(cls, "length", &Line::length,
             "Length of the line (km); informative only, it does not scale the impedances.");
    device_reference(cls, "locations", &Line::locations, "Line geographic locations.");
    device_reference(cls, "template", &Line::template_, "Generic Quenlo-compatible line template.");
    property(cls, "circuit_idx", &Line::circuit_idx, "Circuit index.");
    property(cls, "tolerance", &Line::tolerance,
             "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.");
    property(cls, "r_fault", &Line::r_fault, "Fault resistance (Ω).");
    property(cls, "x_fault", &Line::x_fault, "Fault reactance (Ω).");
    property(cls, "fault_pos", &Line::fault_pos, "Fault position as fraction (0 – 1) of line length.");
    // The six values that enter the phase blocks are set through the engine, which recomputes the blocks.
    property_with_setter(cls, "R", &Line::R, &Line::set_R,
                         "Positive-sequence resistance **R** of the whole line (p.u.).");
    property_with_setter(cls, "X", &Line::X, &Line::set_X,
                         "Positive-sequence reactance **X** of the whole line (p.u.).");
    property_with_setter(cls, "B", &Line::B, &Line::set_B,
                         "Positive-sequence total susceptance **B** of the whole line (p.u.); half at each end.");
    property_with_setter(cls, "R0", &Line::R0, &Line::set_R0,
                         "Zero-sequence resistance **R₀** of the whole line (p.u.).");
    property_with_setter(cls, "X0", &Line::X0, &Line::set_X0,
                         "Zero-sequence reactance **X₀** of the whole line (p.u.).");
    property_with_setter(cls, "B0", &Line::B0, &Line::set_B0,
                         "Zero-sequence total susceptance **B₀** of the whole line (p.u.).");
    property(cls, "R2", &Line::R2, "Negative-sequence resistance **R₂** of the whole line (p.u.).");
    property(cls, "X2", &Line::X2, "Negative-sequence reactance **X₂** of the whole line (p.u.).");
    property(cls, "B2", &Line::B2, "Negative-sequence total susceptance **B₂** of the whole line (p.u.).");
    property(cls, "temp_base", &Line::temp_base, "Reference temperature for resistance (°C).");
    profile_property(cls, "temp_oper", &Line::temp_oper, "Operating temperature profile (°C).");
    property(cls, "alpha", &Line::alpha, "Temperature coefficient of resistance (1/°C).");
    device_reference(cls, "overhead_template", &Line::overhead_template,
                     "Associated overhead-line type template.");
    device_reference(cls, "underground_template", &Line::underground_template,
                     "Associated underground-line type template.");
    device_reference(cls, "sequence_template", &Line::sequence_template, "Associated sequence-line type template.");
    held_property(cls, "possible_tower_types", &Line::possible_tower_types, "Possible tower types for the line.");
    held_property(cls, "possible_underground_line_types", &Line::possible_underground_line_types,
                  "Possible underground line types for the line.");
    held_property(cls, "possible_sequence_line_types", &Line::possible_sequence_line_types,
                  "Possible sequence line types for the line.");
}

void bind_series_reactance(py::module_& m) {
    using S = SeriesReactance;
    py::class_<S, BranchParent, std::shared_ptr<S>> cls(m, "SeriesReactance", py::module_local());
    cls.def(py::init<uint64_t, std::string, const std::string&, std::string, BusPtr, BusPtr, double, double, double,
                     bool, double, double, double, double, double, double, double, double, double, double, double,
                     double, bool, double, double, double, double, double, double, BuildStatus>(),
            py::arg("nt"), py::arg("name") = "Reactance", py::arg("idtag") = "", py::arg("code") = "",
            py::arg("bus_from") = py::none(), py::arg("bus_to") = py::none(), py::arg("r") = 1e-20,
            py::arg("x") = 1e-05, py::arg("rate") = 1.0, py::arg("active") = true, py::arg("tolerance") = 0.0,
            py::arg("cost") = 100.0, py::arg("mttf") = 0.0, py::arg("mttr") = 0.0, py::arg("r_fault") = 0.0,
            py::arg("x_fault") = 0.0, py::arg("fault_pos") = 0.5, py::arg("temp_base") = 20.0,
            py::arg("temp_oper") = 20.0, py::arg("alpha") = 0.0033, py::arg("contingency_factor") = 1.0,
            py::arg("protection_rating_factor") = 1.4, py::arg("monitor_loading") = true, py::arg("r0") = 1e-20,
            py::arg("x0") = 1e-20, py::arg("r2") = 1e-20, py::arg("x2") = 1e-20, py::arg("capex") = 0.0,
            py::arg("opex") = 0.0, py::arg("build_status") = BuildStatus::Commissioned,
            "Constructor for SeriesReactance.\n\n:param nt: Number of simulation timesteps.\n:param name: "
            "Human-readable device name.\n:param idtag: Stable unique identifier tag.\n:param code: Engineering "
            "code or label.\n:param bus_from: Pointer to the *from* bus.\n:param bus_to: Pointer to the *to* bus.\n"
            ":param r: Positive-sequence series resistance **R** (p.u.).\n:param x: Positive-sequence series "
            "reactance **X** (p.u.).\n:param rate: Continuous thermal rating **S<sub>max</sub>** (MVA).\n:param "
            "active: Initial active state profile.\n:param tolerance: Resistance tolerance (%), used when compiling "
            "with an Upper or Lower branch_tolerance_mode.\n:param cost: Operating cost per unit energy or "
            "time.\n:param mttf: Mean time to failure (h).\n:param mttr: Mean time to repair (h).\n:param r_fault: "
            "Fault resistance (Ω).\n:param x_fault: Fault reactance (Ω).\n:param fault_pos: Fault position as "
            "fraction (0 – 1) of device length.\n:param temp_base: Reference temperature for *R* values "
            "(°C).\n:param temp_oper: Operating temperature profile (°C).\n:param alpha: Temperature coefficient of "
            "resistance (1/°C).\n:param contingency_factor: Multiplicative contingency rating factor.\n:param "
            "protection_rating_factor: Protection-based rating factor.\n:param monitor_loading: Enable automatic "
            "loading alarms.\n:param r0: Zero-sequence resistance **R₀** (p.u.).\n:param x0: Zero-sequence reactance "
            "**X₀** (p.u.).\n:param r2: Negative-sequence resistance **R₂** (p.u.).\n:param x2: Negative-sequence "
            "reactance **X₂** (p.u.).\n:param capex: Capital expenditure (currency units).\n:param opex: Annual "
            "operating expenditure (currency units).\n:param build_status: Construction / service status enumeration.");
    property(cls, "tolerance", &S::tolerance,
             "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.");
    property(cls, "r_fault", &S::r_fault, "Fault resistance (Ω).");
    property(cls, "x_fault", &S::x_fault, "Fault reactance (Ω).");
    property(cls, "fault_pos", &S::fault_pos, "Fault position as fraction (0 – 1) of device length.");
    property(cls, "R", &S::R, "Positive-sequence resistance **R** (p.u.).");
    cls.def("get_r_corrected", &S::get_r_corrected, py::arg("t_idx"),
            "Return temperature-corrected resistance at timestep *t_idx*.");
    property(cls, "X", &S::X, "Positive-sequence reactance **X** (p.u.).");
    property(cls, "R0", &S::R0, "Zero-sequence resistance **R₀** (p.u.).");
    property(cls, "X0", &S::X0, "Zero-sequence reactance **X₀** (p.u.).");
    property(cls, "R2", &S::R2, "Negative-sequence resistance **R₂** (p.u.).");
    property(cls, "X2", &S::X2, "Negative-sequence reactance **X₂** (p.u.).");
    property(cls, "temp_base", &S::temp_base, "Reference temperature for resistance (°C).");
    profile_property(cls, "temp_oper", &S::temp_oper, "Operating temperature profile (°C).");
    fill_method(cls, "set_temp_oper_val", &S::set_temp_oper_val,
                "Set *temp_oper* to a single value (°C) across all timesteps.");
    property(cls, "alpha", &S::alpha, "Temperature coefficient of resistance (1/°C).");
}

void bind_switch(py::module_& m) {
    py::class_<Switch, BranchParent, std::shared_ptr<Switch>> cls(m, "Switch", py::module_local());
    cls.def(py::init<uint64_t, BusPtr, BusPtr, std::string, const std::string&, std::string, double, double, double,
                     bool, double, double, bool, bool, double>(),
            py::arg("nt"), py::arg("bus_from") = py::none(), py::arg("bus_to") = py::none(),
            py::arg("name") = "Switch", py::arg("idtag") = "", py::arg("code") = "", py::arg("r") = 1e-20,
            py::arg("x") = 1e-20, py::arg("rate") = 1.0, py::arg("active") = true,
            py::arg("contingency_factor") = 1.0, py::arg("protection_rating_factor") = 1.4,
            py::arg("retained") = true, py::arg("normal_open") = false, py::arg("rated_current") = 0.0,
            "Constructor for Switch.\n\n:param nt: Number of simulation timesteps.\n:param bus_from: Pointer to the "
            "*from* bus (may be *None*).\n:param bus_to: Pointer to the *to* bus (may be *None*).\n:param name: "
            "Human-readable switch name.\n:param idtag: Stable unique identifier tag.\n:param code: Engineering code "
            "or label.\n:param r: Series resistance **R** in per-unit.\n:param x: Series reactance **X** in "
            "per-unit.\n:param rate: Continuous thermal rating **S<sub>max</sub>** (MVA).\n:param active: Initial "
            "active state profile.\n:param contingency_factor: Multiplicative contingency rating factor.\n:param "
            "protection_rating_factor: Protection-based rating factor.\n:param retained: Whether the switch remains "
            "in reduced equivalent networks.\n:param normal_open: Whether the switch is normally open in the base "
            "case.\n:param rated_current: Manufacturer’s rated current (pu).");
    property(cls, "R", &Switch::R, "Series resistance **R** (pu).");
    property(cls, "X", &Switch::X, "Series reactance **X** (pu).");
    property(cls, "retained", &Switch::retained, "Whether the switch is retained in reduced equivalents.");
    property(cls, "normal_open", &Switch::normal_open, "Whether the switch is normally open in the base case.");
    property(cls, "rated_current", &Switch::rated_current, "Manufacturer’s rated current (pu).");
}

void bind_upfc(py::module_& m) {
    py::class_<Upfc, BranchParent, std::shared_ptr<Upfc>> cls(m, "Upfc", py::module_local());
    cls.def(py::init<uint64_t, BusPtr, BusPtr, std::string, std::string, const std::string&, bool, double, double,
                     double, double, double, double, double, double, double, double, double, double, double, bool,
                     double, double, double, double, double, double, double, double, double, double, BuildStatus>(),
            py::arg("nt") = 1, py::arg("bus_from") = py::none(), py::arg("bus_to") = py::none(),
            py::arg("name") = "Upfc", py::arg("code") = "", py::arg("idtag") = "", py::arg("active") = true,
            py::arg("rs") = 0.0, py::arg("xs") = 1e-05, py::arg("rp") = 0.0, py::arg("xp") = 0.0,
            py::arg("vp") = 1.0, py::arg("Pset") = 0.0, py::arg("Qset") = 0.0, py::arg("rate") = 9999,
            py::arg("mttf") = 0.0, py::arg("mttr") = 0.0, py::arg("cost") = 100.0,
            py::arg("contingency_factor") = 1.0, py::arg("protection_rating_factor") = 1.4,
            py::arg("monitor_loading") = true, py::arg("rs0") = 0.0, py::arg("xs0") = 1e-05, py::arg("rp0") = 0.0,
            py::arg("xp0") = 0.0, py::arg("rs2") = 0.0, py::arg("xs2") = 1e-05, py::arg("rp2") = 0.0,
            py::arg("xp2") = 0.0, py::arg("capex") = 0.0, py::arg("opex") = 0.0,
            py::arg("build_status") = BuildStatus::Commissioned,
            "Constructor for Upfc.\n\n:param nt: Number of simulation timesteps.\n:param bus_from: Pointer to the "
            "*from* AC bus.\n:param bus_to: Pointer to the *to* AC bus.\n:param name: Human-readable device name.\n"
            ":param code: Engineering code or label.\n:param idtag: Stable unique identifier tag.\n:param active: "
            "Whether the UPFC is energised in the base case.\n:param rs/xs: Series transformer resistance / "
            "reactance (pu).\n:param rp/xp: Shunt transformer resistance / reactance (pu).\n:param vp: "
            "Shunt-converter voltage magnitude set-point (pu).\n:param Pset, Qset: Active and reactive power "
            "set-points on the series side (MW / MVAr).\n:param rate: Continuous apparent-power rating of "
            "converters (MVA).\n:param mttf/mttr: Mean time to failure / repair (h).\n:param cost: Operating cost "
            "per unit energy or time.\n:param contingency_factor: Multiplicative contingency rating factor.\n:param "
            "protection_rating_factor: Protection-based rating factor.\n:param monitor_loading: Enable automatic "
            "loading alarms.\n:param rs0/xs0, rp0/xp0: Zero-sequence series / shunt impedances (pu).\n:param "
            "rs2/xs2, rp2/xp2: Negative-sequence series / shunt impedances (pu).\n:param capex/opex: Capital and "
            "annual operating expenditure (currency units).\n:param build_status: Construction / service status "
            "enumeration.");
    property(cls, "R", &Upfc::R, "Series resistance (p.u.).");
    property(cls, "X", &Upfc::X, "Series reactance (p.u.).");
    property(cls, "Rsh", &Upfc::Rsh, "Shunt resistance (p.u.).");
    property(cls, "Xsh", &Upfc::Xsh, "Shunt reactance (p.u.).");
    property(cls, "R0", &Upfc::R0, "Zero-sequence series resistance (p.u.).");
    property(cls, "X0", &Upfc::X0, "Zero-sequence series reactance (p.u.).");
    property(cls, "Rsh0", &Upfc::Rsh0, "Zero-sequence shunt resistance (p.u.).");
    property(cls, "Xsh0", &Upfc::Xsh0, "Zero-sequence shunt reactance (p.u.).");
    property(cls, "R2", &Upfc::R2, "Negative-sequence series resistance (p.u.).");
    property(cls, "X2", &Upfc::X2, "Negative-sequence series reactance (p.u.).");
    property(cls, "Rsh2", &Upfc::Rsh2, "Negative-sequence shunt resistance (p.u.).");
    property(cls, "Xsh2", &Upfc::Xsh2, "Negative-sequence shunt reactance (p.u.).");
    property(cls, "Vsh", &Upfc::Vsh, "Shunt voltage magnitude (p.u.).");
    property(cls, "Pfset", &Upfc::Pfset, "Active power setpoint (MW).");
    property(cls, "Qfset", &Upfc::Qfset, "Reactive power setpoint (MVAr).");
}

void bind_vsc(py::module_& m) {
    py::class_<Vsc, BranchParent, std::shared_ptr<Vsc>> cls(m, "Vsc", py::module_local());
    // The engine's constructor has no monitor_loading argument: the series is
    // filled from it after construction.
    cls.def(py::init([](uint64_t nt, BusPtr bus_from, BusPtr bus_to, std::string name, const std::string& idtag,
                        std::string code, bool active, double rate, double kdp, double alpha1, double alpha2,
                        double alpha3, double mttf, double mttr, double overload_cost, double contingency_factor,
                        double protection_rating_factor, bool contingency_enabled, bool monitor_loading,
                        double capex, double opex, BuildStatus build_status, ConverterControlType control1,
                        ConverterControlType control2, double control1_val, double control2_val,
                        std::shared_ptr<PhysicalDevice> control1_dev, std::shared_ptr<PhysicalDevice> control2_dev,
                        BusPtr bus_dc_n, double c1_min, double c1_max, double c1_droop, double c1_droop_val,
                        double c1_droop_min, double c1_droop_max, double c2_min, double c2_max, double c2_droop,
                        double c2_droop_val, double c2_droop_min, double c2_droop_max, double min_ac_voltage,
                        double ysvs, double x, double y, bool fault_control, double cost, double design_rate) {
                auto v = std::make_shared<Vsc>(
                    nt, std::move(bus_from), std::move(bus_to), std::move(name), idtag, std::move(code), active, rate,
                    kdp, alpha1, alpha2, alpha3, mttf, mttr, overload_cost, contingency_factor,
                    protection_rating_factor, contingency_enabled, capex, opex, build_status, control1, control2,
                    control1_val, control2_val, std::move(control1_dev), std::move(control2_dev), std::move(bus_dc_n),
                    c1_min, c1_max, c1_droop, c1_droop_val, c1_droop_min, c1_droop_max, c2_min, c2_max, c2_droop,
                    c2_droop_val, c2_droop_min, c2_droop_max, min_ac_voltage, ysvs, x, y, fault_control, cost,
                    design_rate);
                v->monitor_loading.fill(monitor_loading);
                return v;
            }),
            py::arg("nt") = 1, py::arg("bus_from") = py::none(), py::arg("bus_to") = py::none(),
            py::arg("name") = "VSC", py::arg("idtag") = "", py::arg("code") = "", py::arg("active") = true,
            py::arg("rate") = 9999.0, py::arg("kdp") = -0.05, py::arg("alpha1") = 0.0001, py::arg("alpha2") = 0.015,
            py::arg("alpha3") = 0.2, py::arg("mttf") = 0.0, py::arg("mttr") = 0.0, py::arg("overload_cost") = 100.0,
            py::arg("contingency_factor") = 1.0, py::arg("protection_rating_factor") = 1.4,
            py::arg("contingency_enabled") = true, py::arg("monitor_loading") = true, py::arg("capex") = 0.0,
            py::arg("opex") = 0.0, py::arg("build_status") = BuildStatus::Commissioned,
            py::arg("control1") = ConverterControlType::Q_droop, py::arg("control2") = ConverterControlType::Vm_dc,
            py::arg("control1_val") = 1.0, py::arg("control2_val") = 0.0, py::arg("control1_dev") = py::none(),
            py::arg("control2_dev") = py::none(), py::arg("bus_dc_n") = py::none(),
            py::arg("control1_val_min") = -9999.0, py::arg("control1_val_max") = 9999.0,
            py::arg("control1_val_droop") = 0.1, py::arg("control1_droop_val") = 1.0,
            py::arg("control1_droop_val_min") = 0.9, py::arg("control1_droop_val_max") = 1.1,
            py::arg("control2_val_min") = -9999.0, py::arg("control2_val_max") = 9999.0,
            py::arg("control2_val_droop") = 0.1, py::arg("control2_droop_val") = 1.0,
            py::arg("control2_droop_val_min") = 0.9, py::arg("control2_droop_val_max") = 1.1,
            py::arg("min_ac_voltage") = 0.1, py::arg("ysvs") = 0.0, py::arg("x") = 0.0, py::arg("y") = 0.0,
            py::arg("fault_control") = false, py::arg("cost") = 100.0, py::arg("design_rate") = 0.0,
            "Constructor for Vsc (Voltage-Source Converter).\n\n:param nt: Number of simulation timesteps.\n:param "
            "bus_from: Pointer to the *from* AC bus.\n:param bus_to: Pointer to the *to* AC bus.\n:param name: "
            "Human-readable device name.\n:param idtag: Stable unique identifier tag.\n:param code: Engineering code "
            "or label.\n:param active: Whether the converter is energised in the base case.\n:param rate: Continuous "
            "apparent-power rating **S<sub>max</sub>** (MVA).\n:param kdp: Damping coefficient for DC voltage "
            "dynamics.\n:param alpha1–alpha3: Control-loop gains or filter coefficients.\n:param mttf/mttr: Mean "
            "time to failure / repair (h).\n:param overload_cost: Penalty cost for exceeding the rating.\n:param "
            "contingency_factor: Multiplicative contingency rating factor.\n:param protection_rating_factor: "
            "Protection-based rating factor.\n:param contingency_enabled: Include the device in N-1 studies.\n"
            ":param monitor_loading: Enable automatic loading alarms.\n:param capex/opex: Capital and annual "
            "operating expenditure.\n:param build_status: Construction / service status enumeration.\n:param "
            "control1/control2: Primary and secondary converter-control modes.\n:param control1_val/control2_val: "
            "Set-point values for each control mode.\n:param control1_dev/control2_dev: External devices that "
            "provide the control signals.");
    property(cls, "kdp", &Vsc::kdp, "Damping coefficient (kdp).");
    property(cls, "alpha1", &Vsc::alpha1, "Alpha1 parameter.");
    property(cls, "alpha2", &Vsc::alpha2, "Alpha2 parameter.");
    property(cls, "alpha3", &Vsc::alpha3, "Alpha3 parameter.");
    device_reference(cls, "bus_dc_n", &Vsc::bus_dc_n, "Negative DC bus.");
    profile_property(cls, "control1", &Vsc::control1, "Primary control type.");
    profile_property(cls, "control2", &Vsc::control2, "Secondary control type.");
    profile_property(cls, "control1_dev", &Vsc::control1_dev, "Primary control device.");
    profile_property(cls, "control2_dev", &Vsc::control2_dev, "Secondary control device.");
    profile_property(cls, "control1_val", &Vsc::control1_val, "Value of primary control.");
    profile_property(cls, "control1_val_droop", &Vsc::control1_val_droop,
                     "Droop slope profile for the primary control.");
    alias(cls, "control1_droop", "control1_val_droop", "Quenlo-compatible alias for control1_val_droop.");
    profile_property(cls, "control1_droop_val", &Vsc::control1_droop_val,
                     "Droop voltage set-point profile for the primary control.");
    profile_property(cls, "control2_val", &Vsc::control2_val, "Value of secondary control.");
    profile_property(cls, "control2_val_droop", &Vsc::control2_val_droop,
                     "Droop slope profile for the secondary control.");
    alias(cls, "control2_droop", "control2_val_droop", "Quenlo-compatible alias for control2_val_droop.");
    profile_property(cls, "control2_droop_val", &Vsc::control2_droop_val,
                     "Droop voltage set-point profile for the secondary control.");
    property(cls, "min_ac_voltage", &Vsc::min_ac_voltage, "Minimum AC voltage.");
    property(cls, "ysvs", &Vsc::ysvs, "Static var admittance.");
    property(cls, "x", &Vsc::x);
    property(cls, "y", &Vsc::y);
    property(cls, "fault_control", &Vsc::fault_control);
}

}  // namespace mivo::bindings
