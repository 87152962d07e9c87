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

// Registers the class that the line, link, reactance, switch and converter binders below name as
// their base. pybind11 looks a base up while the derived class is being registered and raises an
// error if it is not known yet, so this has to run after the binder of PhysicalDevice and before
// the binders of those branches.
void bind_branch_parent(py::module_& m) {
    // The macro declares the local cls, and the alias C for the bound class, that the lines below
    // use. It therefore comes first, and it can stand once per scope.
    MIVO_BIND_CLASS(BranchParent, PhysicalDevice, MIVO_BRANCH_PARENT_FIELDS, "Constructor for BranchParent.", "");
    // A bare member pointer compiles while the method name has a single overload. If the engine
    // gains a second one, the pointer needs a static_cast to the wanted signature, as
    // update_bus_types has in the circuit matrices binding.
    cls.def("get_virtual_taps", &C::get_virtual_taps, "Get the virtual taps for the branch.");
    cls.def("has_bus_from", &C::has_bus_from, "Check if the 'from' bus is set.");
    cls.def("has_bus_to", &C::has_bus_to, "Check if the 'to' bus is set.");
}

// This is both a derived class and a base: it needs BranchParent registered before it, and classes
// deriving from it need this call to have run before theirs.
void bind_controllable_branch_parent(py::module_& m) {
    MIVO_BIND_CLASS(ControllableBranchParent, BranchParent, MIVO_CONTROLLABLE_BRANCH_PARENT_FIELDS,
                    "Constructor for ControllableBranchParent.", "");
}

void bind_dc_line(py::module_& m) {
    MIVO_BIND_CLASS(DcLine, BranchParent, MIVO_DC_LINE_FIELDS, "Constructor for DcLine.", "");
    // The argument has a name but no default, so Python has to pass a step, by position or as
    // t_idx=0. The method is registered here and on SeriesReactance, each with its own member
    // pointer, and not among the methods added to BranchParent.
    cls.def("get_r_corrected", &C::get_r_corrected, py::arg("t_idx"),
            "Return temperature-corrected resistance at timestep *t_idx*.");
}

void bind_hvdc_line(py::module_& m) {
    // No method is added here: has_bus_from, has_bus_to and get_virtual_taps reach Python through
    // the BranchParent base, so repeating them would just shadow the inherited ones.
    MIVO_BIND_CLASS(HvdcLine, BranchParent, MIVO_HVDC_LINE_FIELDS, "Constructor for HvdcLine.", "");
}

// Binds two classes in one function: a single point first, then the route made of such points.
// With the point already registered, pybind11 can write its Python name into the route's
// signatures instead of a raw C++ type name.
void bind_line_locations(py::module_& m) {
    {
        // The braces around this block are required: the macro declares the same local names for
        // both classes, and a second use in the same scope would not compile.
        MIVO_BIND_CLASS(LineLocation, EditableDevice, MIVO_LINE_LOCATION_FIELDS, "", "");
        // The property goes through accessor functions because "long" is a C++ keyword and cannot
        // be the name of a data member. Python has no such restriction, so the attribute keeps the
        // plain name.
        property(cls, "long", &C::get_long, &C::set_long);
    }
    MIVO_BIND_CLASS(LineLocations, EditableDevice, MIVO_LINE_LOCATIONS_FIELDS, "", "");
    // A route may hold empty entries: None items are kept (code that reads a route skips them).
    property(cls, "data", &C::data);
    // The sequence number comes first here, unlike in add_location: add(1, 40.0, -3.0) is sequence
    // 1 at latitude 40.0 and longitude -3.0, with altitude 0.0. The keyword names are also longer
    // than those of add_location, so a call by keyword cannot be moved from one to the other
    // unchanged.
    cls.def("add", &C::add, py::arg("sequence"), py::arg("latitude"), py::arg("longitude"), py::arg("altitude") = 0.0,
            py::arg("idtag") = "");
    // This form takes no sequence number, so its first positional argument is the latitude:
    // add_location(40.0, -3.0) leaves alt at 0.0.
    cls.def("add_location", &C::add_location, py::arg("lat"), py::arg("long"), py::arg("alt") = 0.0);
    cls.def("remove", &C::remove, py::arg("loc"));
    // Besides len(route), this gives the object its truth value in Python as long as no __bool__
    // is defined: a route of size 0 tests as False, so code that means "no route object" has to
    // compare with None.
    cls.def("__len__", &C::size);
}

void bind_line(py::module_& m) {
    MIVO_BIND_CLASS(Line, BranchParent, MIVO_LINE_FIELDS, "Constructor for Line.", "");
    // The C++ member carries a trailing underscore because "template" is a keyword. The string is
    // the name Python sees, and the two have to be kept in step by hand.
    device_reference(cls, "template", &C::template_, "Generic Quenlo-compatible line template.");
}

void bind_series_reactance(py::module_& m) {
    MIVO_BIND_CLASS(SeriesReactance, BranchParent, MIVO_SERIES_REACTANCE_FIELDS, "Constructor for SeriesReactance.",
                    "");
    // Same signature as on DcLine, so Python code can treat both classes alike; a change of the
    // argument name here should be made there too.
    cls.def("get_r_corrected", &C::get_r_corrected, py::arg("t_idx"),
            "Return temperature-corrected resistance at timestep *t_idx*.");
}

void bind_switch(py::module_& m) {
    MIVO_BIND_CLASS(Switch, BranchParent, MIVO_SWITCH_FIELDS, "Constructor for Switch.", "");
}

void bind_upfc(py::module_& m) { MIVO_BIND_CLASS(Upfc, BranchParent, MIVO_UPFC_FIELDS, "Constructor for Upfc.", ""); }

void bind_vsc(py::module_& m) {
    MIVO_BIND_CLASS(Vsc, BranchParent, MIVO_VSC_FIELDS, "Constructor for Vsc (Voltage-Source Converter).", "");
    // The new name comes first and the existing property second. Both are plain strings, so the
    // compiler does not notice if the property is renamed in the field list; the alias has to be
    // changed with it. It also has to follow the macro, which creates cls.
    alias(cls, "control1_droop", "control1_val_droop", "Quenlo-compatible alias for control1_val_droop.");
    alias(cls, "control2_droop", "control2_val_droop", "Quenlo-compatible alias for control2_val_droop.");
}

}  // namespace mivo::bindings
