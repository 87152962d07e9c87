// The transformers: two-winding transformers, windings, and the three- and
// N-winding transformers built from windings around a star-point bus.

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/class_docs.h"
#include "bindings/binding_helpers_fields.h"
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

// Transformer2W is bound before any class derived from it, because pybind11 needs a base type
// registered first; bind_winding names it as its parent. The class macro supplies cls and C, which
// the lines below use.
void bind_transformer2w(py::module_& m) {
    MIVO_BIND_CLASS(Transformer2W, ControllableBranchParent, MIVO_TRANSFORMER_2W_FIELDS,
                    "Constructor for Transformer2W.", "");
    // The C++ member ends in an underscore because template is a keyword there; Python sees the
    // plain name.
    device_reference(cls, "template", &C::template_, "Associated transformer-type template (if any).");
    // The argument names belong to the Python interface: renaming HV_val or LV_val breaks callers
    // that pass them by keyword.
    cls.def("set_hv_and_lv", &C::set_hv_and_lv, py::arg("HV_val"), py::arg("LV_val"),
            "Set both HV and LV nominal voltages (kV).");
    cls.def("get_from_to_nominal_voltages", &C::get_from_to_nominal_voltages,
            "Return a tuple *(HV, LV)* of rated voltages (kV).");
    cls.def("get_virtual_taps", &C::get_virtual_taps, "Return the vector of virtual tap positions (pu).");
}

// A winding adds only its own field list; the methods bound on Transformer2W, such as
// get_virtual_taps, reach Python through the parent class.
void bind_winding(py::module_& m) {
    MIVO_BIND_CLASS(Winding, Transformer2W, MIVO_WINDING_FIELDS, "Constructor for Winding.", "");
}

void bind_transformer3w(py::module_& m) {
    // Every bus, winding, voltage, pair value and rating goes through the engine setter, which keeps the
    // windings in step.
    MIVO_BIND_CLASS(Transformer3W, PhysicalDevice, MIVO_TRANSFORMER_3W_FIELDS, "Constructor for Transformer3W.", "");
    // pybind11 cannot read C++ default arguments, so a default that Python should have is spelled
    // out here as 100.0.
    cls.def("recompute", &C::recompute, py::arg("Sbase") = 100.0,
            "Recompute pair impedances from the stored short-circuit test values.");
    // Both names are plain strings, so a misspelt target is not caught when this builds. The
    // second name is the bound property, the first the extra one.
    alias(cls, "central_node", "bus0", "Alias for Quenlo's central star-point bus.");
    alias(cls, "r12", "R12", "Alias for the series resistance between windings 1 and 2 (pu).");
    alias(cls, "r23", "R23", "Alias for the series resistance between windings 2 and 3 (pu).");
    alias(cls, "r31", "R31", "Alias for the series resistance between windings 3 and 1 (pu).");
    alias(cls, "x12", "X12", "Alias for the series reactance between windings 1 and 2 (pu).");
    alias(cls, "x23", "X23", "Alias for the series reactance between windings 2 and 3 (pu).");
    alias(cls, "x31", "X31", "Alias for the series reactance between windings 3 and 1 (pu).");
    // The ratings are numbered by pair in the order 12, 23, 31, so rate3 belongs to pair 3-1 and
    // not to winding 3 alone.
    alias(cls, "rate12", "rate1", "Alias for the winding-pair 1-2 apparent-power rating (MVA).");
    alias(cls, "rate23", "rate2", "Alias for the winding-pair 2-3 apparent-power rating (MVA).");
    alias(cls, "rate31", "rate3", "Alias for the winding-pair 3-1 apparent-power rating (MVA).");
}

// The constructor here is a lambda with a range check and a cast, so C and cls are declared by
// hand instead of coming from MIVO_BIND_CLASS. The lambda's parameters must keep the order of
// MIVO_TRANSFORMER_NW_FIELDS, since MIVO_PY_ARGS attaches the Python names by position.
void bind_transformer_nw(py::module_& m) {
    using C = TransformerNW;
    py::class_<C, PhysicalDevice, std::shared_ptr<C>> cls(m, "TransformerNW", class_doc("TransformerNW"),
                                                         py::module_local());
    // Python gives the winding count unsigned (a negative one matches no signature); it must fit the engine's
    // signed count.
    cls.def(py::init([](uint64_t nt, const std::string& idtag, std::string code, std::string name, BusPtr bus0,
                        uint32_t winding_count, const std::vector<BusPtr>& buses, bool active, double Pfe, double I0,
                        double x, double y) {
                // 2147483647 passes and 2147483648 throws, which Python receives as a ValueError.
                // Without the test the cast below would turn 2147483648 into a negative count.
                if (winding_count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
                    throw std::invalid_argument(kWindingCountTooLarge);
                return std::make_shared<C>(nt, idtag, std::move(code), std::move(name), std::move(bus0),
                                           static_cast<int32_t>(winding_count), buses, active, Pfe, I0, x, y);
            }),
            MIVO_PY_ARGS(MIVO_TRANSFORMER_NW_FIELDS));
    MIVO_BIND_PROPERTIES(MIVO_TRANSFORMER_NW_FIELDS)
    alias(cls, "central_node", "bus0");
    property(cls, "winding_count", &C::get_winding_count, &C::set_winding_count);
    cls.def("all_connected", &C::all_connected);
    cls.def("get_bus", &C::get_bus, py::arg("index"));
    cls.def("get_winding", &C::get_winding, py::arg("index"));
    cls.def("set_bus", &C::set_bus, py::arg("index"), py::arg("bus"));
    // A winding is required; the engine checks the index before it connects the winding.
    cls.def(
        "set_winding",
        [](C& self, size_t index, const std::shared_ptr<Winding>& winding, const BusPtr& bus) {
            // pybind11 converts None to an empty pointer, so the signature alone does not refuse a
            // missing winding; require_device stands in between. The bus may be left out and then
            // arrives as an empty pointer.
            self.set_winding(index, require_device(winding), bus);
        },
        py::arg("index"), py::arg("winding"), py::arg("bus") = py::none());
    // Every argument has a default, so Python may call this with none; an omitted bus or winding
    // reaches the engine as an empty pointer.
    cls.def("add_winding", &C::add_winding, py::arg("bus") = py::none(), py::arg("winding") = py::none(),
            py::arg("w_idtag") = "", py::arg("nominal_voltage") = -1.0, py::arg("nominal_power") = 0.0);
    cls.def("delete_winding", &C::delete_winding, py::arg("index"));
    cls.def("recalculate_windings_from_definition", &C::recalculate_windings_from_definition,
            py::arg("Sbase") = 100.0);
    cls.def("fill_from_design_values", &C::fill_from_design_values, py::arg("Pfe"), py::arg("I0"),
            py::arg("Sbase") = 100.0);
}

}  // namespace mivo::bindings
