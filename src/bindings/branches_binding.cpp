// The branch bases and the branch devices other than the transformers: DC
// lines, HVDC links, line routes, lines, series reactances, switches, UPFCs
// and VSC converters.

#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/binding_helpers_fields.h"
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
    MIVO_BIND_CLASS(BranchParent, PhysicalDevice, MIVO_BRANCH_PARENT_FIELDS, "Constructor for BranchParent.", "");
    cls.def("get_virtual_taps", &C::get_virtual_taps, "Get the virtual taps for the branch.");
    cls.def("has_bus_from", &C::has_bus_from, "Check if the 'from' bus is set.");
    cls.def("has_bus_to", &C::has_bus_to, "Check if the 'to' bus is set.");
}

void bind_controllable_branch_parent(py::module_& m) {
    MIVO_BIND_CLASS(ControllableBranchParent, BranchParent, MIVO_CONTROLLABLE_BRANCH_PARENT_FIELDS,
                    "Constructor for ControllableBranchParent.", "");
}

void bind_dc_line(py::module_& m) {
    MIVO_BIND_CLASS(DcLine, BranchParent, MIVO_DC_LINE_FIELDS, "Constructor for DcLine.", "");
    cls.def("get_r_corrected", &C::get_r_corrected, py::arg("t_idx"),
            "Return temperature-corrected resistance at timestep *t_idx*.");
}

void bind_hvdc_line(py::module_& m) {
    MIVO_BIND_CLASS(HvdcLine, BranchParent, MIVO_HVDC_LINE_FIELDS, "Constructor for HvdcLine.", "");
}

void bind_line_locations(py::module_& m) {
    {
        MIVO_BIND_CLASS(LineLocation, EditableDevice, MIVO_LINE_LOCATION_FIELDS, "", "");
        property(cls, "long", &C::get_long, &C::set_long);
    }
    MIVO_BIND_CLASS(LineLocations, EditableDevice, MIVO_LINE_LOCATIONS_FIELDS, "", "");
    // A route may hold empty entries: None items are kept (code that reads a route skips them).
    property(cls, "data", &C::data);
    cls.def("add", &C::add, py::arg("sequence"), py::arg("latitude"), py::arg("longitude"), py::arg("altitude") = 0.0,
            py::arg("idtag") = "");
    cls.def("add_location", &C::add_location, py::arg("lat"), py::arg("long"), py::arg("alt") = 0.0);
    cls.def("remove", &C::remove, py::arg("loc"));
    cls.def("__len__", &C::size);
}

void bind_line(py::module_& m) {
    MIVO_BIND_CLASS(Line, BranchParent, MIVO_LINE_FIELDS, "Constructor for Line.", "");
    device_reference(cls, "template", &C::template_, "Generic Quenlo-compatible line template.");
}

void bind_series_reactance(py::module_& m) {
    MIVO_BIND_CLASS(SeriesReactance, BranchParent, MIVO_SERIES_REACTANCE_FIELDS, "Constructor for SeriesReactance.",
                    "");
    cls.def("get_r_corrected", &C::get_r_corrected, py::arg("t_idx"),
            "Return temperature-corrected resistance at timestep *t_idx*.");
}

void bind_switch(py::module_& m) {
    MIVO_BIND_CLASS(Switch, BranchParent, MIVO_SWITCH_FIELDS, "Constructor for Switch.", "");
}

void bind_upfc(py::module_& m) { MIVO_BIND_CLASS(Upfc, BranchParent, MIVO_UPFC_FIELDS, "Constructor for Upfc.", ""); }

void bind_vsc(py::module_& m) {
    using C = Vsc;
    py::class_<C, BranchParent, std::shared_ptr<C>> cls(m, "Vsc", py::module_local());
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
    MIVO_BIND_PROPERTIES(MIVO_VSC_FIELDS)
    alias(cls, "control1_droop", "control1_val_droop", "Quenlo-compatible alias for control1_val_droop.");
    alias(cls, "control2_droop", "control2_val_droop", "Quenlo-compatible alias for control2_val_droop.");
}

}  // namespace mivo::bindings
