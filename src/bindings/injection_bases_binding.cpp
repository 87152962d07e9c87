// The injection bases: InjectionParent, LoadParent and ShuntParent.

#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/devices/bus.h"
#include "engine/devices/groupings.h"
#include "engine/devices/injection_parent.h"
#include "engine/devices/shunt_parent.h"

namespace mivo::bindings {

void bind_injection_parent(py::module_& m) {
    using C = InjectionParent;
    py::class_<C, PhysicalDevice, std::shared_ptr<C>> cls(m, "InjectionParent", py::module_local());
    cls.def(py::init<uint64_t, std::string, const std::string&, std::string, std::shared_ptr<Bus>, bool, double,
                     double, double, double, double, BuildStatus, DeviceType>(),
            py::arg("nt"), py::arg("name"), py::arg("idtag"), py::arg("code"), py::arg("bus"), py::arg("active"),
            py::arg("cost"), py::arg("mttf"), py::arg("mttr"), py::arg("capex"), py::arg("opex"),
            py::arg("build_status"), py::arg("device_type"),
            "Constructor for InjectionParent.\n\n:param nt: Number of timesteps\n:param name: Name of the injection "
            "device\n:param idtag: ID tag for the injection device\n:param code: Code for the injection device\n"
            ":param bus: Associated bus\n:param active: Active state\n:param cost: Cost profile\n:param mttf: Mean "
            "time to failure\n:param mttr: Mean time to repair\n:param capex: Capital expenditure\n:param opex: "
            "Operational expenditure\n:param build_status: Build status\n:param device_type: Device type");
    device_reference(cls, "bus", &C::get_bus, &C::set_bus, "The associated bus.");
    profile_property(cls, "active", &C::get_active, &C::set_active, "The active state profile.");
    fill_method(cls, "set_active_val", &C::set_active_val, "Set the active state value.");
    property(cls, "mttf", &C::get_mttf, &C::set_mttf, "Mean time to failure.");
    property(cls, "mttr", &C::get_mttr, &C::set_mttr, "Mean time to repair.");
    profile_property(cls, "cost", &C::get_cost, &C::set_cost, "The cost profile.");
    fill_method(cls, "set_cost_val", &C::set_cost_val, "Set the cost value.");
    property(cls, "capex", &C::get_capex, &C::set_capex, "Capital expenditure.");
    property(cls, "opex", &C::get_opex, &C::set_opex, "Operational expenditure.");
    property(cls, "build_status", &C::get_build_status, &C::set_build_status,
             "Build status of the injection device.");
    device_reference(cls, "facility", &C::get_facility, &C::set_facility, "Associated facility.");
    held_property(cls, "technologies", &C::get_technologies, &C::set_technologies, "Associated technologies.");
}

void bind_load_parent(py::module_& m) {
    using C = LoadParent;
    py::class_<C, InjectionParent, std::shared_ptr<C>> cls(m, "LoadParent", py::module_local());
    cls.def(py::init<uint64_t, std::string, const std::string&, std::string, std::shared_ptr<Bus>, bool, double,
                     double, double, double, double, double, double, BuildStatus, DeviceType>(),
            py::arg("nt"), py::arg("name"), py::arg("idtag"), py::arg("code"), py::arg("bus"), py::arg("active"),
            py::arg("P"), py::arg("Q"), py::arg("cost"), py::arg("mttf"), py::arg("mttr"), py::arg("capex"),
            py::arg("opex"), py::arg("build_status"), py::arg("device_type"),
            "Constructor for LoadParent.\n\n:param nt: Number of timesteps\n:param name: Name of the load\n:param "
            "idtag: ID tag for the load\n:param code: Code for the load\n:param bus: Associated bus\n:param active: "
            "Active state\n:param P: Active power (MW)\n:param Q: Reactive power (MVAr)\n:param cost: Cost "
            "profile\n:param mttf: Mean time to failure\n:param mttr: Mean time to repair\n:param capex: Capital "
            "expenditure\n:param opex: Operational expenditure\n:param build_status: Build status\n:param "
            "device_type: Device type");
    profile_property(cls, "P", &C::get_P, &C::set_P,
                     "Active power profile (MW).\n\n:getter: Get the active power profile.\n:setter: Set the active "
                     "power profile.");
    fill_method(cls, "set_P_val", &C::set_P_val, "Set the active power value.\n\n:param val: Active power value (MW).");
    profile_property(cls, "Q", &C::get_Q, &C::set_Q,
                     "Reactive power profile (MVAr).\n\n:getter: Get the reactive power profile.\n:setter: Set the "
                     "reactive power profile.");
    fill_method(cls, "set_Q_val", &C::set_Q_val,
                "Set the reactive power value.\n\n:param val: Reactive power value (MVAr).");
}

void bind_shunt_parent(py::module_& m) {
    using C = ShuntParent;
    py::class_<C, InjectionParent, std::shared_ptr<C>> cls(m, "ShuntParent", py::module_local());
    cls.def(py::init<uint64_t, std::string, const std::string&, std::string, std::shared_ptr<Bus>, bool, double,
                     double, double, double, double, double, double, double, double, BuildStatus, DeviceType>(),
            py::arg("nt"), py::arg("name"), py::arg("idtag"), py::arg("code"), py::arg("bus"), py::arg("active"),
            py::arg("G"), py::arg("B"), py::arg("G0"), py::arg("B0"), py::arg("cost"), py::arg("mttf"),
            py::arg("mttr"), py::arg("capex"), py::arg("opex"), py::arg("build_status"), py::arg("device_type"),
            "Constructor for ShuntParent.\n\n:param nt: Number of timesteps\n:param name: Name of the shunt\n"
            ":param idtag: ID tag for the shunt\n:param code: Code for the shunt\n:param bus: Associated bus\n"
            ":param active: Active state\n:param G: Positive conductance (MW @ v=1 p.u.)\n:param B: Positive "
            "susceptance (MVAr @ v=1 p.u.)\n:param G0: Zero-sequence conductance (MW @ v=1 p.u.)\n:param B0: "
            "Zero-sequence susceptance (MVAr @ v=1 p.u.)\n:param cost: Cost profile\n:param mttf: Mean time to "
            "failure\n:param mttr: Mean time to repair\n:param capex: Capital expenditure\n:param opex: "
            "Operational expenditure\n:param build_status: Build status\n:param device_type: Device type");
    // The sequence setters validate and rebuild the phase block together.
    profile_property(cls, "G", &C::get_G, &C::set_G,
                     "Positive conductance profile (MW @ v=1 p.u.).\n\n:getter: Get the positive conductance "
                     "profile.\n:setter: Set the positive conductance profile.");
    fill_method(cls, "set_G_val", &C::set_G_val,
                "Set the positive conductance value.\n\n:param val: Positive conductance value (MW @ v=1 p.u.).");
    profile_property(cls, "B", &C::get_B, &C::set_B,
                     "Positive susceptance profile (MVAr @ v=1 p.u.).\n\n:getter: Get the positive susceptance "
                     "profile.\n:setter: Set the positive susceptance profile.");
    fill_method(cls, "set_B_val", &C::set_B_val,
                "Set the positive susceptance value.\n\n:param val: Positive susceptance value (MVAr @ v=1 p.u.).");
    profile_property(cls, "G0", &C::get_G0, &C::set_G0,
                     "Zero-sequence conductance profile (MW @ v=1 p.u.).\n\n:getter: Get the zero-sequence "
                     "conductance profile.\n:setter: Set the zero-sequence conductance profile.");
    fill_method(cls, "set_G0_val", &C::set_G0_val,
                "Set the zero-sequence conductance value.\n\n:param val: Zero-sequence conductance value (MW @ v=1 "
                "p.u.).");
    profile_property(cls, "B0", &C::get_B0, &C::set_B0,
                     "Zero-sequence susceptance profile (MVAr @ v=1 p.u.).\n\n:getter: Get the zero-sequence "
                     "susceptance profile.\n:setter: Set the zero-sequence susceptance profile.");
    fill_method(cls, "set_B0_val", &C::set_B0_val,
                "Set the zero-sequence susceptance value.\n\n:param val: Zero-sequence susceptance value (MVAr @ "
                "v=1 p.u.).");
    property(cls, "conn", &C::get_conn, &C::set_conn);
    readonly_profile(cls, "Ga", &C::get_Ga);
    readonly_profile(cls, "Gb", &C::get_Gb);
    readonly_profile(cls, "Gc", &C::get_Gc);
    readonly_profile(cls, "Ba", &C::get_Ba);
    readonly_profile(cls, "Bb", &C::get_Bb);
    readonly_profile(cls, "Bc", &C::get_Bc);
    fill_method(cls, "set_Ga_val", &C::set_Ga_val);
    fill_method(cls, "set_Gb_val", &C::set_Gb_val);
    fill_method(cls, "set_Gc_val", &C::set_Gc_val);
    fill_method(cls, "set_Ba_val", &C::set_Ba_val);
    fill_method(cls, "set_Bb_val", &C::set_Bb_val);
    fill_method(cls, "set_Bc_val", &C::set_Bc_val);
}

}  // namespace mivo::bindings
