// The line and transformer catalogue: conductors and their placements in a
// tower, overhead, sequence and underground line types, the tap changer and
// transformer types.

#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/class_docs.h"
#include "bindings/binding_helpers_catalogue.h"
#include "bindings/binding_helpers_fields.h"
#include "bindings/registration.h"
#include "engine/devices/overhead_line_type.h"
#include "engine/devices/sequence_line_type.h"
#include "engine/devices/tap_changer.h"
#include "engine/devices/transformer_2w.h"
#include "engine/devices/underground_line_type.h"
#include "engine/devices/wire.h"

namespace mivo::bindings {

namespace {

// The seven entries of the tap changer written into the caller's mapping
// (entries of the same keys replaced, the others kept); the same mapping is
// returned.
WritableMapping tap_changer_to_dict(const TapChanger& self, WritableMapping data) {
    // The engine writes into its own plain container first; the Python mapping is touched only in
    // the loop below, once to_dict has returned.
    TapChanger::Dict out;
    self.to_dict(out);
    // Values go out as Python floats whatever they stand for, so an entry holding 2 reads back as
    // 2.0. A reader that needs an index has to convert it to an integer.
    for (const auto& [key, value] : out) data[py::str(key)] = py::float_(value);
    return data;
}

}  // namespace

// ---------------------------------------------------------------- wires

void bind_wire(py::module_& m) { MIVO_BIND_CLASS(Wire, EditableDevice, MIVO_WIRE_FIELDS, "Constructor for Wire.", ""); }

// Written out with py::class_ instead of MIVO_BIND_CLASS, and without EditableDevice as a base, so
// Python does not see a WireInTower as an editable device. The macro would otherwise supply the
// names C and cls, which are therefore declared by hand here.
void bind_wire_in_tower(py::module_& m) {
    using C = WireInTower;
    // module_local keeps the registration inside this extension module, so another extension that
    // binds the same C++ type does not clash with it.
    py::class_<C> cls(m, "WireInTower", class_doc("WireInTower"), py::module_local());
    // The macro is handed neither the class nor the binding object, so C and cls must be declared
    // before it under these names. The device_type property is added by hand after it, because it
    // needs a cast in both directions.
    MIVO_BIND_FIELDS(MIVO_WIRE_IN_TOWER_FIELDS, "Constructor for WireInTower.", "");
    // A plain number in Python over the engine's kind field.
    cls.def_property(
        "device_type", [](const C& self) { return static_cast<int32_t>(self.device_type); },
        [](C& self, int32_t v) { self.device_type = static_cast<DeviceType>(v); },
        "Device type (assumed to be WireDevice).");
}

// ---------------------------------------------------------------- line types

void bind_overhead_line_type(py::module_& m) {
    // The macro declares cls and C in this function's scope, and the def below uses both, so it
    // has to stay the first statement.
    MIVO_BIND_CLASS(OverheadLineType, EditableDevice, MIVO_OVERHEAD_LINE_TYPE_FIELDS,
                    "Constructor for OverheadLineType.", "");
    // Only the wire is required. A call with nothing else places it at x = 0.0, y = 0.0 on phase
    // 1, which is phase A in the numbering of the help text; a neutral wire therefore needs an
    // explicit phase=0.
    cls.def("add_wire_relationship", &C::add_wire_relationship, py::arg("wire"), py::arg("xpos") = 0.0,
            py::arg("ypos") = 0.0, py::arg("phase") = 1,
            "Add a wire relationship to the tower.\n\n:param wire: Wire instance\n:param xpos: x position in "
            "meters\n:param ypos: y position in meters\n:param phase: Phase (0 -> Neutral, 1 -> A, 2 -> B, 3 -> C)");
}

// Registers two classes: the result record first, then the line type whose get_values returns it.
// UndergroundLineType.get_values returns the same record without registering it, so this function
// must have run before Python calls that method. It may run only once per module, since pybind11
// refuses to register a type twice.
void bind_sequence_line_type(py::module_& m) {
    // The per-unit record that get_values of the line types returns.
    py::class_<PerUnitValues> values(m, "PerUnitValues", class_doc("PerUnitValues"), py::module_local());
    // No constructor is bound for the record, so Python code obtains one only from a call that
    // returns it.
    readonly(values, "R", &PerUnitValues::R, "Positive-sequence resistance (p.u.).");
    readonly(values, "X", &PerUnitValues::X, "Positive-sequence reactance (p.u.).");
    readonly(values, "B", &PerUnitValues::B, "Positive-sequence susceptance (p.u.).");
    readonly(values, "R0", &PerUnitValues::R0, "Zero-sequence resistance (p.u.).");
    readonly(values, "X0", &PerUnitValues::X0, "Zero-sequence reactance (p.u.).");
    readonly(values, "B0", &PerUnitValues::B0, "Zero-sequence susceptance (p.u.).");
    readonly(values, "rate", &PerUnitValues::rate, "Rating (MVA).");

    // Declares cls and C for the def that follows, in a scope where the record's own binding
    // object is already called values; the two names must stay different.
    MIVO_BIND_CLASS(SequenceLineType, EditableDevice, MIVO_SEQUENCE_LINE_TYPE_FIELDS,
                    "Constructor for SequenceLineType.", "\n");
    // Neither argument has a default, so a caller must state both the base power and the length.
    cls.def("get_values", &C::get_values, py::arg("Sbase"), py::arg("length"),
            "Get the per-unit values for the sequence line.\n\n:param Sbase: Base power in MVA\n:param length: Line "
            "length in kilometers\n:return: PerUnitValues object.");
}

// Relies on bind_sequence_line_type for the Python class of the get_values result. pybind11 looks
// a return type up when the call is made, so if that registration were left out the import could
// still succeed and get_values would fail with a TypeError.
void bind_underground_line_type(py::module_& m) {
    MIVO_BIND_CLASS(UndergroundLineType, EditableDevice, MIVO_UNDERGROUND_LINE_TYPE_FIELDS,
                    "Constructor for UndergroundLineType.", "");
    cls.def("get_values", &C::get_values, py::arg("Sbase"), py::arg("length"),
            "Get per-unit impedance/admittance values for the line.\n\n:param Sbase: System base power "
            "(MVA).\n:param length: Line length (km).\n:return: *PerUnitValues* object.");
    // z_series and y_shunt take no length because they are quantities per kilometre; the length
    // enters through get_values.
    cls.def("z_series", &C::z_series, "Positive-sequence series impedance (Ω per km).");
    cls.def("y_shunt", &C::y_shunt, "Positive-sequence shunt admittance (S per km).");
    // Both arguments are powers in the same unit, so a swapped pair would be accepted without an
    // error. The old base comes first, and passing them by keyword avoids the mix-up.
    cls.def("change_base", &C::change_base, py::arg("Sbase_old"), py::arg("Sbase_new"),
            "Convert the stored per-unit values to a new base.\n\n:param Sbase_old: Old base power (MVA).\n:param "
            "Sbase_new: New base power (MVA).");
}

// ---------------------------------------------------------------- tap changer and transformer types

void bind_tap_changer(py::module_& m) {
    // pybind11 turns default arguments into Python objects while the def runs, not at the call.
    // TapChangerTypes must therefore be registered before this function, or importing the module
    // fails at the tc_type default.
    py::class_<TapChanger> cls(m, "TapChanger", class_doc("TapChanger"), py::module_local());
    // Python takes the kind last; the engine takes it before the step.
    cls.def(py::init([](int32_t total_positions, int32_t neutral_position, int32_t normal_position, double dV,
                        double asymmetry_angle, TapChangerTypes tc_type) {
                // Moves tc_type from the last place to the fourth. TapChanger() in Python thus
                // reaches the engine as (5, 2, 2, NoRegulation, 0.01, 90.0). The three leading
                // integers share one type, so the compiler would not notice if their order
                // changed.
                return std::make_unique<TapChanger>(total_positions, neutral_position, normal_position, tc_type, dV,
                                                    asymmetry_angle);
            }),
            py::arg("total_positions") = 5, py::arg("neutral_position") = 2, py::arg("normal_position") = 2,
            py::arg("dV") = 0.01, py::arg("asymmetry_angle") = 90.0,
            py::arg("tc_type") = TapChangerTypes::NoRegulation,
            "Constructor for TapChanger.\n\n:param total_positions: Total number of discrete tap positions.\n:param "
            "neutral_position: Index of the neutral (0 pu) position.\n:param normal_position: Index of the normal "
            "operating position.\n:param dV: Voltage increment per tap step (pu).\n:param asymmetry_angle: "
            "Phase-asymmetry angle between tap limbs (deg).\n:param tc_type: Tap-changer type (e.g. on-load, "
            "off-load).");
    // Assignments go through the engine's setters instead of writing a field. The normal position,
    // dV, the asymmetry angle and the type have no property here; Python sets them through the
    // constructor or initialize.
    cls.def_property("total_positions", &TapChanger::get_total_positions, &TapChanger::set_total_positions,
                     "Total number of discrete tap positions.");
    cls.def_property("tap_position", &TapChanger::get_tap_position, &TapChanger::set_tap_position,
                     "Current tap position index.");
    cls.def_property("neutral_position", &TapChanger::get_neutral_position, &TapChanger::set_neutral_position,
                     "Neutral (0 pu) tap position index.");
    // This array and m_array are bound without a setter, so assigning to either from Python raises
    // AttributeError.
    cls.def_property_readonly("tau_array", &TapChanger::get_tau_array,
                              "Array of phase-shift values (rad) for all positions.");
    cls.def_property_readonly("m_array", &TapChanger::get_m_array, "Array of magnitude values (pu) for all positions.");
    // An omitted argument takes the default listed here, not the object's present value. For
    // example, initialize(total_positions=9) on a changer with neutral position 4 hands the engine
    // (9, 2, 2, NoRegulation, 0.01, 90.0), so settings that should survive must be passed again.
    cls.def(
        "initialize",
        [](TapChanger& self, int32_t total_positions, int32_t neutral_position, int32_t normal_position, double dV,
           double asymmetry_angle, TapChangerTypes tc_type) {
            // The same reordering as in the constructor; a change to the engine's parameter order
            // has to be made in both places.
            self.initialize(total_positions, neutral_position, normal_position, tc_type, dV, asymmetry_angle);
        },
        py::arg("total_positions") = 5, py::arg("neutral_position") = 2, py::arg("normal_position") = 2,
        py::arg("dV") = 0.01, py::arg("asymmetry_angle") = 90.0, py::arg("tc_type") = TapChangerTypes::NoRegulation,
        "Re-initialise the tap-changer with new settings.\n\n:param total_positions: Total number of discrete tap "
        "positions.\n:param neutral_position: Index of the neutral (0 pu) position.\n:param normal_position: Index of "
        "the normal operating position.\n:param dV: Voltage increment per tap step (pu).\n:param asymmetry_angle: "
        "Phase-asymmetry angle between tap limbs (deg).\n:param tc_type: Tap-changer type.");
    // The position is an argument, so a caller can ask about a tap other than the current one
    // without first assigning tap_position.
    cls.def("get_tap_phase_2", &TapChanger::get_tap_phase_2, py::arg("tap_position"),
            "Return the phase shift (rad) at the specified *tap_position*.\n\n:param tap_position: Tap index "
            "(integer).");
    cls.def("get_tap_module_2", &TapChanger::get_tap_module_2, py::arg("tap_position"),
            "Return the magnitude (pu) at the specified *tap_position*.\n\n:param tap_position: Tap index (integer).");
    cls.def("tap_up", &TapChanger::tap_up, "Increase the tap position by one step (if possible).");
    cls.def("tap_down", &TapChanger::tap_down, "Decrease the tap position by one step (if possible).");
    cls.def("reset", &TapChanger::reset, "Reset the tap position to the neutral setting.");
    // Bound to the helper at the top, since the engine's own to_dict fills a C++ container. The
    // argument has no default: a caller without a mapping passes an empty one, as in to_dict({}).
    cls.def("to_dict", &tap_changer_to_dict, py::arg("data"), "Serialise the tap-changer state to a Python *dict*.");
    cls.def("from_dict", &TapChanger::from_dict, py::arg("data"), "Load the tap-changer state from a Python *dict*.");
    cls.def("print_details", &TapChanger::print_details, "Print a detailed textual description to *stdout*.");
}

// Nothing is added by hand here, so the Python attributes come from MIVO_TRANSFORMER_TYPE_FIELDS,
// and a new plain field belongs in that list.
void bind_transformer_type(py::module_& m) {
    MIVO_BIND_CLASS(TransformerType, EditableDevice, MIVO_TRANSFORMER_TYPE_FIELDS, "Constructor for TransformerType.",
                    "");
}

}  // namespace mivo::bindings
