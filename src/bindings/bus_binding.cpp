// The bus family: substations, voltage levels and their templates, buses
// and bus bars.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/binding_helpers_fields.h"
#include "bindings/registration.h"
#include "engine/devices/bus.h"
#include "engine/devices/groupings.h"
#include "engine/devices/substation.h"

namespace mivo::bindings {

void bind_substation(py::module_& m) {
    MIVO_BIND_CLASS(Substation, GenericAreaGroup, MIVO_SUBSTATION_FIELDS, "Constructor for Substation.", "");
}

void bind_voltage_level(py::module_& m) {
    MIVO_BIND_CLASS(VoltageLevel, PhysicalDevice, MIVO_VOLTAGE_LEVEL_FIELDS, "Constructor for VoltageLevel.", "");
}

void bind_voltage_level_template(py::module_& m) {
    MIVO_BIND_CLASS(VoltageLevelTemplate, EditableDevice, MIVO_VOLTAGE_LEVEL_TEMPLATE_FIELDS, "", "");
}

void bind_bus(py::module_& m) {
    {
        MIVO_BIND_CLASS(Bus, PhysicalDevice, MIVO_BUS_FIELDS, "Constructor for Bus.", "");
        // The time index is unsigned on the Python side: a negative one matches no signature.
        cls.def(
            "get_voltage_guess",
            [](const Bus& self, bool use_stored_guess, uint64_t t_idx) {
                return self.get_voltage_guess(use_stored_guess, static_cast<int64_t>(t_idx));
            },
            py::arg("use_stored_guess") = false, py::arg("t_idx") = 0,
            "Get the voltage guess.\n\n:param use_stored_guess: Whether to use the stored guess.\n:param t_idx: "
            "Time index to read from the profiles.\n:return: Complex voltage guess.");
        cls.def("set_active_val", &Bus::set_active_val, "set all the active profile values");  // positional only
    }
    // Bus bars read from model files appear in the grid's bus_bars list, so they need a class of their own.
    MIVO_BIND_CLASS(BusBar, PhysicalDevice, MIVO_BUS_BAR_FIELDS, "Constructor for BusBar.", "");
}

}  // namespace mivo::bindings
