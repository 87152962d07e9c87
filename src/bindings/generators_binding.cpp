// Generators, their reactive capability curves and batteries.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/class_docs.h"
#include "bindings/binding_helpers_fields.h"
#include "bindings/registration.h"
#include "engine/devices/battery.h"
#include "engine/devices/bus.h"
#include "engine/devices/generator.h"
#include "engine/devices/generator_q_curve.h"
#include "engine/devices/groupings.h"

namespace mivo::bindings {

// Registers the reactive capability curve, the generator and the battery as Python classes, one
// function per class. Battery derives from Generator, and Generator from InjectionParent; pybind11
// needs a base registered before its derived class, so bind_generator must run before
// bind_battery. Most members come from the macro field lists, and the few that need their own
// accessor or name are added by hand.
void bind_generator_q_curve(py::module_& m) {
    using C = GeneratorQCurve;
    // Owned alone by its Python object; a generator's curve is reached as a view.
    py::class_<C> cls(m, "GeneratorQCurve", class_doc("GeneratorQCurve"), py::module_local());
    cls.def(py::init<>());
    cls.def("get_data", &C::get_data, "Retrieve the Q-curve data as a vector of arrays.");
    cls.def(
        "get_data_by_type",
        [](const C& self) {
            // Splits the points into columns, keeping their order: points (0, -5, 5) and (10, -3,
            // 3) give p = [0, 10], qmin = [-5, -3], qmax = [5, 3]. A curve without points gives
            // three empty vectors.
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
    // No py::arg is given, so Python must pass P by position; a keyword is a TypeError.
    cls.def("get_q_limits", &C::get_q_limits, "Get the Qmin and Qmax limits for a given P value.");
    cls.def("get_qmax", &C::get_qmax, "Get the Qmax value for a given P.");
    cls.def("get_qmin", &C::get_qmin, "Get the Qmin value for a given P.");
    // A plain method: comparing with anything but a curve is a TypeError.
    cls.def("__eq__", [](const C& self, const C& other) { return self == other; },
            "Compare two Q-curves for equality.");
}

void bind_generator(py::module_& m) {
    // The macro also declares C and cls, which the lines below use.
    MIVO_BIND_CLASS(Generator, InjectionParent, MIVO_GENERATOR_FIELDS, "Constructor for Generator.", "\n");
    alias(cls, "Pf", "power_factor", "Quenlo-compatible alias for power_factor.");
    property(cls, "is_controlled", &C::get_is_controlled, &C::set_is_controlled,
             "Legacy compatibility property mapped onto control_mode.");
}

void bind_battery(py::module_& m) {
    // device_type is the battery's own kind, beside the GeneratorDevice that get_device_type() reads.
    MIVO_BIND_CLASS(Battery, Generator, MIVO_BATTERY_FIELDS, "Constructor for Battery.", "");
    readonly(cls, "avg_efficiency", &C::get_avg_efficiency, "Average efficiency of the battery.");
}

}  // namespace mivo::bindings
