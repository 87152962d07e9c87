// The bus family: substations, voltage levels and their templates, buses
// and bus bars.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/devices/bus.h"
#include "engine/devices/groupings.h"
#include "engine/devices/substation.h"

namespace mivo::bindings {

void bind_substation(py::module_& m) {
    py::class_<Substation, GenericAreaGroup, std::shared_ptr<Substation>> cls(m, "Substation", py::module_local());
    cls.def(py::init([](size_t nt, std::string name, const std::string& idtag, std::string code) {
                return std::make_shared<Substation>(time_steps(nt), std::move(name), idtag, std::move(code));
            }),
            py::arg("nt"), py::arg("name") = "", py::arg("idtag") = "", py::arg("code") = "",
            "Constructor for Substation.\n\n:param nt: Number of timesteps\n:param name: Name of the substation\n"
            ":param idtag: ID tag for the substation\n:param code: Code for the substation");
    device_reference(cls, "area", &Substation::get_area, &Substation::set_area,
                     "The associated area.\n\n:getter: Get the area.\n:setter: Set the area.");
    device_reference(cls, "zone", &Substation::get_zone, &Substation::set_zone,
                     "The associated zone.\n\n:getter: Get the zone.\n:setter: Set the zone.");
    device_reference(cls, "country", &Substation::get_country, &Substation::set_country,
                     "The associated country.\n\n:getter: Get the country.\n:setter: Set the country.");
    device_reference(cls, "community", &Substation::get_community, &Substation::set_community,
                     "The associated community.\n\n:getter: Get the community.\n:setter: Set the community.");
    device_reference(cls, "region", &Substation::get_region, &Substation::set_region,
                     "The associated region.\n\n:getter: Get the region.\n:setter: Set the region.");
    device_reference(cls, "municipality", &Substation::get_municipality, &Substation::set_municipality,
                     "The associated municipality.\n\n:getter: Get the municipality.\n:setter: Set the "
                     "municipality.");
    profile_property(cls, "irradiation", &Substation::get_irradiation, &Substation::set_irradiation,
                     "The irradiation profile.\n\n:getter: Get the irradiation profile.\n:setter: Set the "
                     "irradiation profile.");
    profile_property(cls, "temperature", &Substation::get_temperature, &Substation::set_temperature,
                     "The temperature profile.\n\n:getter: Get the temperature profile.\n:setter: Set the "
                     "temperature profile.");
    profile_property(cls, "wind_speed", &Substation::get_wind_speed, &Substation::set_wind_speed,
                     "The wind speed profile.\n\n:getter: Get the wind speed profile.\n:setter: Set the wind speed "
                     "profile.");
    property(cls, "terrain_roughness", &Substation::get_terrain_roughness, &Substation::set_terrain_roughness,
             "The terrain roughness value.\n\n:getter: Get the terrain roughness.\n:setter: Set the terrain "
             "roughness.");
}

void bind_voltage_level(py::module_& m) {
    py::class_<VoltageLevel, PhysicalDevice, std::shared_ptr<VoltageLevel>> cls(m, "VoltageLevel",
                                                                                py::module_local());
    cls.def(py::init<std::string, const std::string&, std::string, double, std::shared_ptr<Substation>>(),
            py::arg("name") = "VoltageLevel", py::arg("idtag") = "", py::arg("code") = "", py::arg("Vnom") = 1.0,
            py::arg("substation") = py::none(),
            "Constructor for VoltageLevel.\n\n:param name: Name of the voltage level\n:param idtag: ID tag for the "
            "voltage level\n:param code: Code for the voltage level\n:param Vnom: Nominal voltage\n:param "
            "substation: Associated substation");
    property(cls, "Vnom", &VoltageLevel::get_Vnom, &VoltageLevel::set_Vnom,
             "Nominal voltage of the voltage level.\n\n:getter: Get the nominal voltage.\n:setter: Set the nominal "
             "voltage.");
    device_reference(cls, "substation", &VoltageLevel::get_substation, &VoltageLevel::set_substation,
                     "Associated substation.\n\n:getter: Get the associated substation.\n:setter: Set the "
                     "associated substation.");
}

void bind_voltage_level_template(py::module_& m) {
    py::class_<VoltageLevelTemplate, EditableDevice, std::shared_ptr<VoltageLevelTemplate>> cls(
        m, "VoltageLevelTemplate", py::module_local());
    cls.def(py::init<std::string, std::string, const std::string&, DeviceType, double, int32_t>(),
            py::arg("name") = "", py::arg("code") = "", py::arg("idtag") = "",
            py::arg("device_type") = DeviceType::GenericArea, py::arg("voltage") = 10.0, py::arg("n_bays") = 1);
    property(cls, "voltage", &VoltageLevelTemplate::get_voltage, &VoltageLevelTemplate::set_voltage);
    property(cls, "n_bays", &VoltageLevelTemplate::get_n_bays, &VoltageLevelTemplate::set_n_bays);
    property(cls, "add_disconnectors", &VoltageLevelTemplate::get_add_disconnectors,
             &VoltageLevelTemplate::set_add_disconnectors);
}

void bind_bus(py::module_& m) {
    py::class_<Bus, PhysicalDevice, std::shared_ptr<Bus>> cls(m, "Bus", py::module_local());
    cls.def(py::init([](size_t nt, std::string name, const std::string& idtag, std::string code, double Vnom,
                        double vmin, double vmax, double angle_min, double angle_max, double r_fault,
                        double x_fault, double xpos, double ypos, double height, double width, bool active_default,
                        bool is_slack, bool is_dc, bool is_internal, std::shared_ptr<Area> area,
                        std::shared_ptr<Zone> zone, std::shared_ptr<Substation> substation,
                        std::shared_ptr<VoltageLevel> voltage_level, std::shared_ptr<Country> country,
                        double longitude, double latitude, double Vm0, double Va0) {
                return std::make_shared<Bus>(time_steps(nt), std::move(name), idtag, std::move(code), Vnom, vmin,
                                             vmax, angle_min, angle_max, r_fault, x_fault, xpos, ypos, height, width,
                                             active_default, is_slack, is_dc, is_internal, std::move(area),
                                             std::move(zone), std::move(substation), std::move(voltage_level),
                                             std::move(country), longitude, latitude, Vm0, Va0);
            }),
            py::arg("nt") = 1, py::arg("name") = "Bus", py::arg("idtag") = "", py::arg("code") = "",
            py::arg("Vnom") = 10.0, py::arg("vmin") = 0.9, py::arg("vmax") = 1.1, py::arg("angle_min") = -6.28,
            py::arg("angle_max") = 6.28, py::arg("r_fault") = 0.0, py::arg("x_fault") = 0.0, py::arg("xpos") = 0.0,
            py::arg("ypos") = 0.0, py::arg("height") = 0.0, py::arg("width") = 0.0,
            py::arg("active_default") = true, py::arg("is_slack") = false, py::arg("is_dc") = false,
            py::arg("is_internal") = false, py::arg("area") = py::none(), py::arg("zone") = py::none(),
            py::arg("substation") = py::none(), py::arg("voltage_level") = py::none(),
            py::arg("country") = py::none(), py::arg("longitude") = 0.0, py::arg("latitude") = 0.0,
            py::arg("Vm0") = 1.0, py::arg("Va0") = 0.0,
            "Constructor for Bus.\n\n:param nt: Number of time steps\n:param name: Name of the bus\n:param idtag: "
            "ID tag for the bus\n:param code: Code for the bus\n:param Vnom: Nominal voltage (kV)\n:param vmin: "
            "Minimum voltage (p.u.)\n:param vmax: Maximum voltage (p.u.)\n:param angle_min: Minimum angle "
            "(rad)\n:param angle_max: Maximum angle (rad)\n:param r_fault: Fault resistance\n:param x_fault: Fault "
            "reactance\n:param xpos: X position\n:param ypos: Y position\n:param height: Height of the bus\n:param "
            "width: Width of the bus\n:param active_default: Default active state\n:param is_slack: Whether the bus "
            "is slack\n:param is_dc: Whether the bus is DC\n:param is_internal: Whether the bus is internal\n:param "
            "area: Associated area\n:param zone: Associated zone\n:param substation: Associated substation\n:param "
            "voltage_level: Associated voltage level\n:param country: Associated country\n:param longitude: "
            "Longitude\n:param latitude: Latitude\n:param Vm0: Initial voltage magnitude (p.u.)\n:param Va0: Initial "
            "voltage angle (rad)");
    profile_property(cls, "active", &Bus::get_active, &Bus::set_active, "Active state.");
    property(cls, "Vnom", &Bus::get_Vnom, &Bus::set_Vnom, "Nominal voltage (kV).");
    property(cls, "vmin", &Bus::get_vmin, &Bus::set_vmin, "Minimum voltage (p.u.).");
    property(cls, "vmax", &Bus::get_vmax, &Bus::set_vmax, "Maximum voltage (p.u.).");
    profile_property(cls, "Vm0", &Bus::get_Vm0, &Bus::set_Vm0, "Initial voltage magnitude profile (p.u.).");
    profile_property(cls, "Va0", &Bus::get_Va0, &Bus::set_Va0, "Initial voltage angle profile (rad).");
    property(cls, "angle_min", &Bus::get_angle_min, &Bus::set_angle_min, "Minimum angle (rad).");
    property(cls, "angle_max", &Bus::get_angle_max, &Bus::set_angle_max, "Maximum angle (rad).");
    property(cls, "angle_cost", &Bus::get_angle_cost, &Bus::set_angle_cost, "Cost of angle deviation.");
    property(cls, "Qmin_sum", &Bus::get_Qmin_sum, &Bus::set_Qmin_sum, "Sum of minimum reactive power.");
    property(cls, "Qmax_sum", &Bus::get_Qmax_sum, &Bus::set_Qmax_sum, "Sum of maximum reactive power.");
    property(cls, "r_fault", &Bus::get_r_fault, &Bus::set_r_fault, "Fault resistance.");
    property(cls, "x_fault", &Bus::get_x_fault, &Bus::set_x_fault, "Fault reactance.");
    property(cls, "longitude", &Bus::get_longitude, &Bus::set_longitude, "Longitude of the bus.");
    property(cls, "latitude", &Bus::get_latitude, &Bus::set_latitude, "Latitude of the bus.");
    property(cls, "x", &Bus::get_x, &Bus::set_x, "X position.");
    property(cls, "y", &Bus::get_y, &Bus::set_y, "Y position.");
    property(cls, "h", &Bus::get_h, &Bus::set_h, "Height of the bus.");
    property(cls, "w", &Bus::get_w, &Bus::set_w, "Width of the bus.");
    device_reference(cls, "country", &Bus::get_country, &Bus::set_country, "Associated country.");
    device_reference(cls, "area", &Bus::get_area, &Bus::set_area, "Associated area.");
    device_reference(cls, "zone", &Bus::get_zone, &Bus::set_zone, "Associated zone.");
    device_reference(cls, "substation", &Bus::get_substation, &Bus::set_substation, "Associated substation.");
    device_reference(cls, "voltage_level", &Bus::get_voltage_level, &Bus::set_voltage_level,
                     "Associated voltage level.");
    property(cls, "type", &Bus::get_type, &Bus::set_type, "Bus type.");
    profile_property(cls, "is_slack", &Bus::get_is_slack, &Bus::set_is_slack, "Slack-bus profile.");
    property(cls, "is_dc", &Bus::get_is_dc, &Bus::set_is_dc, "Whether the bus is DC.");
    property(cls, "is_internal", &Bus::get_is_internal, &Bus::set_is_internal, "Whether the bus is internal.");
    // The time index is unsigned on the Python side: a negative one matches no signature.
    cls.def(
        "get_voltage_guess",
        [](const Bus& self, bool use_stored_guess, uint64_t t_idx) {
            return self.get_voltage_guess(use_stored_guess, static_cast<int64_t>(t_idx));
        },
        py::arg("use_stored_guess") = false,
            py::arg("t_idx") = 0,
            "Get the voltage guess.\n\n:param use_stored_guess: Whether to use the stored guess.\n:param t_idx: "
            "Time index to read from the profiles.\n:return: Complex voltage guess.");
    cls.def("set_active_val", &Bus::set_active_val, "set all the active profile values");  // positional only
    fill_method(cls, "set_vm0_val", &Bus::set_vm0_val, "set all the Vm0 profile values");
    fill_method(cls, "set_va0_val", &Bus::set_va0_val, "set all the Va0 profile values");
    fill_method(cls, "set_is_slack_val", &Bus::set_is_slack_val, "set all the is_slack profile values");

    // Bus bars read from model files appear in the grid's bus_bars list, so they need a class of their own.
    py::class_<BusBar, PhysicalDevice, std::shared_ptr<BusBar>> bar(m, "BusBar", py::module_local());
    three_text_init<BusBar>(bar,
                            "Constructor for BusBar.\n\n:param name: Name of the bus bar\n:param idtag: ID tag for "
                            "the bus bar\n:param code: Code for the bus bar",
                            "BusBar");
    device_reference(bar, "voltage_level", &BusBar::get_voltage_level, &BusBar::set_voltage_level,
                     "Voltage level of the bus bar.");
    device_reference(bar, "bus", &BusBar::get_bus, &BusBar::set_bus, "Bus of the bus bar.");
}

}  // namespace mivo::bindings
