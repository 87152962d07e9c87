// Generators, their reactive capability curves and batteries.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/devices/battery.h"
#include "engine/devices/bus.h"
#include "engine/devices/generator.h"
#include "engine/devices/generator_q_curve.h"
#include "engine/devices/groupings.h"

namespace mivo::bindings {

void bind_generator_q_curve(py::module_& m) {
    using C = GeneratorQCurve;
    // Owned alone by its Python object; a generator's curve is reached as a view.
    py::class_<C> cls(m, "GeneratorQCurve", py::module_local());
    cls.def(py::init<>());
    cls.def("get_data", &C::get_data, "Retrieve the Q-curve data as a vector of arrays.");
    cls.def(
        "get_data_by_type",
        [](const C& self) {
            std::vector<double> p, qmin, qmax;
            for (const auto& point : self.points) {
                p.push_back(point[0]);
                qmin.push_back(point[1]);
                qmax.push_back(point[2]);
            }
            return std::make_tuple(p, qmin, qmax);
        },
        "Retrieve Q-curve data as separate vectors for P, Qmin, and Qmax.");
    cls.def("make_default_q_curve", &C::make_default_q_curve, py::arg("Snom"), py::arg("Qmin"), py::arg("Qmax"),
            py::arg("n") = 3, "Generate a default Q-curve based on the given parameters.");
    cls.def("get_q_limits", &C::get_q_limits, "Get the Qmin and Qmax limits for a given P value.");
    cls.def("get_qmax", &C::get_qmax, "Get the Qmax value for a given P.");
    cls.def("get_qmin", &C::get_qmin, "Get the Qmin value for a given P.");
    // A plain method: comparing with anything but a curve is a TypeError.
    cls.def("__eq__", [](const C& self, const C& other) { return self == other; },
            "Compare two Q-curves for equality.");
}

void bind_generator(py::module_& m) {
    using C = Generator;
    py::class_<C, InjectionParent, std::shared_ptr<C>> cls(m, "Generator", py::module_local());
    cls.def(py::init<uint64_t, std::shared_ptr<Bus>, std::string, const std::string&, std::string, double, double,
                     double, bool, double, double, double, bool, double, double, double, double, double, double,
                     bool, double, double, std::vector<GeneratorQCurve::Point>, bool, double, double, double,
                     double, double, double, double, double, bool, BuildStatus, bool, double, double, double, double,
                     double, double, GeneratorControlMode, double, double, double, double, double, double, double,
                     double, double, std::shared_ptr<MarketUnit>, double, std::string, bool>(),
            py::arg("nt"), py::arg("bus") = py::none(), py::arg("name") = "gen", py::arg("idtag") = "",
            py::arg("code") = "", py::arg("P") = 0.0, py::arg("Q") = 0.0, py::arg("vset") = 1.0,
            py::arg("is_controlled") = true, py::arg("Qmin") = -9999, py::arg("Qmax") = 9999,
            py::arg("Snom") = 9999, py::arg("active") = true, py::arg("Pmin") = 0.0, py::arg("Pmax") = 9999.0,
            py::arg("Cost") = 1.0, py::arg("Cost2") = 0.0, py::arg("Cost0") = 0.0, py::arg("Sbase") = 100,
            py::arg("enabled_dispatch") = true, py::arg("mttf") = 0.0, py::arg("mttr") = 0.0,
            py::arg("q_points") = std::vector<GeneratorQCurve::Point>{}, py::arg("use_reactive_power_curve") = false,
            py::arg("r1") = 1e-20, py::arg("x1") = 1e-20, py::arg("r0") = 1e-20, py::arg("x0") = 1e-20,
            py::arg("r2") = 1e-20, py::arg("x2") = 1e-20, py::arg("capex") = 0.0, py::arg("opex") = 0.0,
            py::arg("srap_enabled") = true, py::arg("build_status") = BuildStatus::Commissioned,
            py::arg("must_run") = false, py::arg("startup_cost") = 0.0, py::arg("shutdown_cost") = 0.0,
            py::arg("min_time_up") = 0.0, py::arg("min_time_down") = 0.0, py::arg("ramp_up") = 1e20,
            py::arg("ramp_down") = 1e20, py::arg("control_mode") = GeneratorControlMode::V,
            py::arg("k_droop") = 1.0, py::arg("dead_band") = 0.0, py::arg("power_factor") = 0.8,
            py::arg("rs") = 0.0, py::arg("xs") = 0.0, py::arg("xm") = 0.0, py::arg("rr") = 0.0,
            py::arg("xr") = 0.0, py::arg("freq") = 60.0, py::arg("market_unit") = py::none(),
            py::arg("market_unit_share") = 1.0, py::arg("tpe") = "", py::arg("is_static_generator") = false,
            "Constructor for Generator.\n\n"
            ":param nt: Number of simulation timesteps.\n"
            ":param bus: Pointer to the connected AC bus (may be *None*).\n"
            ":param name: Human-readable generator name.\n"
            ":param idtag: Stable unique identifier tag.\n"
            ":param code: Engineering code or label.\n"
            ":param P: Initial active-power set-point **P** (MW).\n"
            ":param Q: Initial reactive-power set-point **Q** (MVAr).\n"
            ":param power_factor: Initial power factor (*leading* < 1 < *lagging*).\n"
            ":param vset: Voltage set-point at the terminal bus (pu).\n"
            ":param is_controlled: If *true*, generator controls voltage/reactive power.\n"
            ":param Qmin/Qmax: Reactive-power capability limits (MVAr).\n"
            ":param Snom: Apparent-power rating **S<sub>n</sub>** (MVA).\n"
            ":param active: Whether the unit is in-service in the base case.\n"
            ":param Pmin/Pmax: Dispatchable active-power limits (MW).\n"
            ":param Cost/Cost2/Cost0: Linear, quadratic and constant production-cost terms.\n"
            ":param Sbase: System base power for per-unit calculations (MVA).\n"
            ":param enabled_dispatch: Allow optimisation to dispatch this generator.\n"
            ":param mttf/mttr: Mean time to failure / repair (h).\n"
            ":param q_points: Custom reactive-power capability curve points *(P, Qmin, Qmax)* (MW, MVAr, MVAr).\n"
            ":param use_reactive_power_curve: Use *q_points* instead of quadratic limits.\n"
            ":param r1/x1: Positive-sequence impedance components (pu).\n"
            ":param r0/x0: Zero-sequence impedance components (pu).\n"
            ":param r2/x2: Negative-sequence impedance components (pu).\n"
            ":param capex/opex: Capital and annual operating expenditure (currency units).\n"
            ":param srap_enabled: Include unit in system-restoration or SRAP studies.\n"
            ":param build_status: Construction / service status enumeration.\n"
            ":param must_run: P >= Pmin constraint. Used in OPF with unit commitment active.\n"
            ":param control_mode: Reactive control mode enumeration.\n"
            ":param k_droop: QV droop gain.\n"
            ":param dead_band: QV droop dead band.\n");

    profile_property(cls, "control_bus", &C::get_control_bus, &C::set_control_bus, "Control bus profile.");
    fill_method(cls, "set_control_bus_val", &C::set_control_bus_val,
                "Set a scalar control bus pointer for the full profile.");
    profile_property(cls, "P", &C::get_P, &C::set_P, "Active power profile (MW).");
    fill_method(cls, "set_P_val", &C::set_P_val, "Set a scalar active power value for the full profile.");
    step_read_method(cls, "get_P_at", &C::get_P_at, "Get active power at a specific timestep.");
    profile_copy_property(cls, "Pmin", &C::get_Pmin, &C::set_Pmin, "Minimum active power profile (MW).");
    fill_method(cls, "set_Pmin_val", &C::set_Pmin_val, "Set a scalar minimum active power value for the full profile.");
    step_read_method(cls, "get_Pmin_at", &C::get_Pmin_at, "Get minimum active power at a specific timestep.");
    profile_copy_property(cls, "Pmax", &C::get_Pmax, &C::set_Pmax, "Maximum active power profile (MW).");
    fill_method(cls, "set_Pmax_val", &C::set_Pmax_val, "Set a scalar maximum active power value for the full profile.");
    step_read_method(cls, "get_Pmax_at", &C::get_Pmax_at, "Get maximum active power at a specific timestep.");
    profile_property(cls, "srap_enabled", &C::get_srap_enabled, &C::set_srap_enabled, "SRAP participation profile.");
    fill_method(cls, "set_srap_enabled_val", &C::set_srap_enabled_val,
                "Set a scalar SRAP participation value for the full profile.");
    profile_property(cls, "Q", &C::get_Q, &C::set_Q, "Profile for reactive power (MVAr).");
    fill_method(cls, "set_Q_val", &C::set_Q_val, "Set scalar value for reactive power profile.");
    profile_property(cls, "power_factor", &C::get_power_factor, &C::set_power_factor, "Power factor profile.");
    fill_method(cls, "set_power_factor_val", &C::set_power_factor_val);
    alias(cls, "Pf", "power_factor", "Quenlo-compatible alias for power_factor.");
    profile_property(cls, "Vset", &C::get_Vset, &C::set_Vset, "Profile for voltage setpoint (p.u.).");
    fill_method(cls, "set_vset_val", &C::set_vset_val, "Set scalar value for voltage setpoint profile.");
    profile_property(cls, "Cost2", &C::get_Cost2, &C::set_Cost2, "Profile for quadratic cost.");
    fill_method(cls, "set_cost2_val", &C::set_cost2_val, "Set scalar value for quadratic cost profile.");
    profile_property(cls, "Cost0", &C::get_Cost0, &C::set_Cost0, "Profile for constant cost.");
    fill_method(cls, "set_cost0_val", &C::set_cost0_val, "Set scalar value for constant cost profile.");
    profile_copy_property(cls, "qmin_set", &C::get_qmin_set, &C::set_qmin_set,
                          "Profile for reactive power minimum limit (MVAr).");
    fill_method(cls, "set_qmin_set_val", &C::set_qmin_set_val, "Set scalar value for reactive power minimum limit.");
    profile_copy_property(cls, "qmax_set", &C::get_qmax_set, &C::set_qmax_set,
                          "Profile for reactive power maximum limit (MVAr).");
    fill_method(cls, "set_qmax_set_val", &C::set_qmax_set_val, "Set scalar value for reactive power maximum limit.");
    profile_copy_property(cls, "enabled_dispatch", &C::get_enabled_dispatch, &C::set_enabled_dispatch,
                          "Enable or disable dispatch.");
    property(cls, "is_controlled", &C::get_is_controlled, &C::set_is_controlled,
             "Legacy compatibility property mapped onto control_mode.");
    property(cls, "control_mode", &C::get_control_mode, &C::set_control_mode,
             "Reactive control mode of the generator.");
    property(cls, "k_droop", &C::get_k_droop, &C::set_k_droop, "QV droop gain.");
    property(cls, "dead_band", &C::get_dead_band, &C::set_dead_band, "QV droop dead band.");
    property(cls, "use_reactive_power_curve", &C::get_use_reactive_power_curve, &C::set_use_reactive_power_curve,
             "Use reactive power curve.");
    property(cls, "custom_q_points", &C::get_custom_q_points, &C::set_custom_q_points,
             "Enable custom reactive power points.");
    property(cls, "startup_cost", &C::get_startup_cost, &C::set_startup_cost, "Generator startup cost.");
    property(cls, "shutdown_cost", &C::get_shutdown_cost, &C::set_shutdown_cost, "Generator shutdown cost.");
    profile_property(cls, "must_run", &C::get_must_run, &C::set_must_run,
                     "P >= Pmin constraint. Used in OPF with unit commitment active..");
    property(cls, "min_time_up", &C::get_min_time_up, &C::set_min_time_up, "Minimum up time.");
    property(cls, "min_time_down", &C::get_min_time_down, &C::set_min_time_down, "Minimum down time.");
    property(cls, "ramp_up", &C::get_ramp_up, &C::set_ramp_up, "Ramp-up rate.");
    property(cls, "ramp_down", &C::get_ramp_down, &C::set_ramp_down, "Ramp-down rate.");
    property(cls, "R1", &C::get_R1, &C::set_R1, "Positive sequence resistance.");
    property(cls, "X1", &C::get_X1, &C::set_X1, "Positive sequence reactance.");
    property(cls, "R0", &C::get_R0, &C::set_R0, "Zero sequence resistance.");
    property(cls, "X0", &C::get_X0, &C::set_X0, "Zero sequence reactance.");
    property(cls, "R2", &C::get_R2, &C::set_R2, "Negative sequence resistance.");
    property(cls, "X2", &C::get_X2, &C::set_X2, "Negative sequence reactance.");
    property(cls, "rs", &C::get_rs, &C::set_rs);
    property(cls, "xs", &C::get_xs, &C::set_xs);
    property(cls, "xm", &C::get_xm, &C::set_xm);
    property(cls, "rr", &C::get_rr, &C::set_rr);
    property(cls, "xr", &C::get_xr, &C::set_xr);
    property(cls, "freq", &C::get_freq, &C::set_freq);
    device_reference(cls, "market_unit", &C::get_market_unit, &C::set_market_unit);
    profile_property(cls, "market_unit_share", &C::get_market_unit_share, &C::set_market_unit_share);
    fill_method(cls, "set_market_unit_share_val", &C::set_market_unit_share_val);
    property(cls, "tpe", &C::get_tpe, &C::set_tpe);
    property(cls, "is_static_generator", &C::get_is_static_generator, &C::set_is_static_generator);
    property(cls, "Snom", &C::get_Snom, &C::set_Snom, "Nominal power in MVA.");
    property(cls, "Sbase", &C::get_Sbase, &C::set_Sbase, "Base power for per-unit values.");
    held_property(cls, "emissions", &C::get_emissions, &C::set_emissions, "Emissions associated with the generator.");
    held_property(cls, "fuels", &C::get_fuels, &C::set_fuels, "Fuels associated with the generator.");
    held_property(cls, "q_curve", &C::get_q_curve, &C::set_q_curve, "Reactive power curve.");
}

void bind_battery(py::module_& m) {
    using C = Battery;
    py::class_<C, Generator, std::shared_ptr<C>> cls(m, "Battery", py::module_local());
    cls.def(py::init<uint64_t, std::shared_ptr<Bus>, std::string, const std::string&, std::string, double, double,
                     double, bool, double, double, double, double, double, double, double, bool, double, bool,
                     double, double, double, double, double, double, double, double, double, double, double, double,
                     double, double, double, double, double, bool, BuildStatus, double, GeneratorControlMode>(),
            py::arg("nt"), py::arg("bus") = py::none(), py::arg("name") = "batt", py::arg("idtag") = "",
            py::arg("code") = "", py::arg("P") = 0.0, py::arg("power_factor") = 0.8, py::arg("vset") = 1.0,
            py::arg("is_controlled") = true, py::arg("Qmin") = -9999.0, py::arg("Qmax") = 9999.0,
            py::arg("Snom") = 9999.0, py::arg("Enom") = 9999.0, py::arg("Pmin") = -9999.0,
            py::arg("Pmax") = 9999.0, py::arg("Cost") = 1.0, py::arg("active") = true, py::arg("Sbase") = 100.0,
            py::arg("enabled_dispatch") = true, py::arg("mttf") = 0.0, py::arg("mttr") = 0.0,
            py::arg("charge_efficiency") = 0.9, py::arg("discharge_efficiency") = 0.9, py::arg("max_soc") = 0.99,
            py::arg("min_soc") = 0.3, py::arg("soc") = 0.8, py::arg("charge_per_cycle") = 0.1,
            py::arg("discharge_per_cycle") = 0.1, py::arg("r1") = 1e-20, py::arg("x1") = 1e-20,
            py::arg("r0") = 1e-20, py::arg("x0") = 1e-20, py::arg("r2") = 1e-20, py::arg("x2") = 1e-20,
            py::arg("capex") = 0.0, py::arg("opex") = 0.0, py::arg("srap_enabled") = true,
            py::arg("build_status") = BuildStatus::Commissioned, py::arg("Q") = 0.0,
            py::arg("control_mode") = GeneratorControlMode::V,
            "Constructor for Battery.\n\n"
            ":param nt: Number of simulation timesteps.\n"
            ":param bus: Pointer to the connected AC bus (may be *None*).\n"
            ":param name/idtag/code: Human-readable name and identifiers.\n"
            ":param P / power_factor / vset: Initial active-power set-point (MW), power factor, and voltage "
            "set-point (pu).\n"
            ":param is_controlled: If *true*, battery controls voltage/reactive power.\n"
            ":param Qmin/Qmax: Reactive-power capability limits (MVAr).\n"
            ":param Snom/Enom: Apparent-power rating (MVA) and nominal energy (MWh).\n"
            ":param Pmin/Pmax: Dispatchable active-power limits (MW; negative = charge).\n"
            ":param Cost: Linear production/consumption cost coefficient.\n"
            ":param active: Whether the battery is in-service in the base case.\n"
            ":param Sbase: System base power for per-unit calculations (MVA).\n"
            ":param enabled_dispatch: Allow optimisation to dispatch the unit.\n"
            ":param mttf/mttr: Mean time to failure / repair (h).\n"
            ":param charge_efficiency / discharge_efficiency: Round-trip efficiencies (0-1).\n"
            ":param max_soc / min_soc: Maximum and minimum state-of-charge (0-1).\n"
            ":param soc: Initial state-of-charge (0-1).\n"
            ":param charge_per_cycle / discharge_per_cycle: Allowed energy per charge/discharge cycle (pu of "
            "Enom).\n"
            ":param r1/x1, r0/x0, r2/x2: Sequence impedances for fault studies (pu).\n"
            ":param capex/opex: Capital and annual operating expenditure (currency units).\n"
            ":param srap_enabled: Include unit in restoration/SRAP studies.\n"
            ":param build_status: Construction / service status enumeration.");
    // The battery's own kind, beside the GeneratorDevice that get_device_type() reads.
    property(cls, "device_type", &C::get_device_type, &C::set_device_type, "Device type of the battery.");
    property(cls, "charge_efficiency", &C::get_charge_efficiency, &C::set_charge_efficiency, "Charging efficiency.");
    property(cls, "discharge_efficiency", &C::get_discharge_efficiency, &C::set_discharge_efficiency,
             "Discharging efficiency.");
    property(cls, "max_soc", &C::get_max_soc, &C::set_max_soc, "Maximum state of charge.");
    property(cls, "min_soc", &C::get_min_soc, &C::set_min_soc, "Minimum state of charge.");
    property(cls, "min_soc_charge", &C::get_min_soc_charge, &C::set_min_soc_charge,
             "Minimum state of charge for charging.");
    property(cls, "charge_per_cycle", &C::get_charge_per_cycle, &C::set_charge_per_cycle, "Charge per cycle.");
    property(cls, "discharge_per_cycle", &C::get_discharge_per_cycle, &C::set_discharge_per_cycle,
             "Discharge per cycle.");
    property(cls, "Enom", &C::get_Enom, &C::set_Enom, "Nominal energy in MWh.");
    property(cls, "soc_0", &C::get_soc_0, &C::set_soc_0, "Initial state of charge.");
    property(cls, "soc", &C::get_soc, &C::set_soc, "Current state of charge.");
    property(cls, "min_energy", &C::get_min_energy, &C::set_min_energy, "Minimum energy in MWh.");
    property(cls, "energy", &C::get_energy, &C::set_energy, "Current energy in MWh.");
    readonly(cls, "avg_efficiency", &C::get_avg_efficiency, "Average efficiency of the battery.");
}

}  // namespace mivo::bindings
