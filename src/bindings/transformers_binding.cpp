// The transformers: two-winding transformers, windings, and the three- and
// N-winding transformers built from windings around a star-point bus.

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bindings/binding_helpers.h"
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

void bind_transformer2w(py::module_& m) {
    MIVO_BIND_CLASS(Transformer2W, ControllableBranchParent, MIVO_TRANSFORMER_2W_FIELDS,
                    "Constructor for Transformer2W.", "");
    device_reference(cls, "template", &C::template_, "Associated transformer-type template (if any).");
    cls.def("set_hv_and_lv", &C::set_hv_and_lv, py::arg("HV_val"), py::arg("LV_val"),
            "Set both HV and LV nominal voltages (kV).");
    cls.def("get_from_to_nominal_voltages", &C::get_from_to_nominal_voltages,
            "Return a tuple *(HV, LV)* of rated voltages (kV).");
    cls.def("get_virtual_taps", &C::get_virtual_taps, "Return the vector of virtual tap positions (pu).");
}

void bind_winding(py::module_& m) {
    MIVO_BIND_CLASS(Winding, Transformer2W, MIVO_WINDING_FIELDS, "Constructor for Winding.", "");
}

void bind_transformer3w(py::module_& m) {
    using T = Transformer3W;
    py::class_<T, PhysicalDevice, std::shared_ptr<T>> cls(m, "Transformer3W", py::module_local());
    cls.def(py::init<uint64_t, const std::string&, std::string, std::string, BusPtr, BusPtr, BusPtr, BusPtr,
                     const std::string&, const std::string&, const std::string&, double, double, double, bool, double,
                     double, double, double, double, double, double, double, double, double, double>(),
            py::arg("nt") = 1, py::arg("idtag") = "", py::arg("code") = "", py::arg("name") = "Branch",
            py::arg("bus0") = py::none(), py::arg("bus1") = py::none(), py::arg("bus2") = py::none(),
            py::arg("bus3") = py::none(), py::arg("w1_idtag") = "", py::arg("w2_idtag") = "",
            py::arg("w3_idtag") = "", py::arg("V1") = 10.0, py::arg("V2") = 10.0, py::arg("V3") = 10.0,
            py::arg("active") = true, py::arg("r12") = 0.0, py::arg("r23") = 0.0, py::arg("r31") = 0.0,
            py::arg("x12") = 0.0, py::arg("x23") = 0.0, py::arg("x31") = 0.0, py::arg("rate12") = 0.0,
            py::arg("rate23") = 0.0, py::arg("rate31") = 0.0, py::arg("x") = 0.0, py::arg("y") = 0.0,
            "Constructor for Transformer3W.\n\n:param nt: Number of simulation timesteps.\n:param idtag: Stable "
            "unique identifier for the transformer.\n:param code: Short engineering code or label.\n:param name: "
            "Human-readable transformer name.\n:param bus0: Pointer to the reference bus (*star point* or neutral).\n"
            ":param bus1: Pointer to the first connected bus (winding 1).\n:param bus2: Pointer to the second "
            "connected bus (winding 2).\n:param bus3: Pointer to the third connected bus (winding 3).\n:param "
            "w1_idtag: Identifier tag for winding 1 object.\n:param w2_idtag: Identifier tag for winding 2 object.\n"
            ":param w3_idtag: Identifier tag for winding 3 object.\n:param V1: Rated voltage of winding 1 (kV).\n"
            ":param V2: Rated voltage of winding 2 (kV).\n:param V3: Rated voltage of winding 3 (kV).\n:param "
            "active: Whether the transformer is enabled in the base case.\n:param r12/r23/r31: Series resistances "
            "between winding pairs 1-2, 2-3, 3-1 (pu).\n:param x12/x23/x31: Series reactances between winding pairs "
            "1-2, 2-3, 3-1 (pu).\n:param rate12/rate23/rate31: Apparent-power ratings of each winding pair (MVA).\n"
            ":param x, y: Optional graphical coordinates for single-line diagrams.");
    cls.def("recompute", &T::recompute, py::arg("Sbase") = 100.0,
            "Recompute pair impedances from the stored short-circuit test values.");
    readonly(cls, "nt", &T::nt, "Number of timesteps.");
    // Every bus, winding, voltage, pair value and rating goes through the engine setter, which keeps the
    // windings in step.
    property_with_setter(cls, "bus0", &T::bus0, &T::set_bus0, "Reference bus (bus0).");
    alias(cls, "central_node", "bus0", "Alias for Quenlo's central star-point bus.");
    property_with_setter(cls, "bus1", &T::bus1, &T::set_bus1, "First bus (bus1).");
    property_with_setter(cls, "bus2", &T::bus2, &T::set_bus2, "Second bus (bus2).");
    property_with_setter(cls, "bus3", &T::bus3, &T::set_bus3, "Third bus (bus3).");
    property_with_setter(cls, "winding1", &T::winding1, &T::set_winding1, "First winding object.");
    property_with_setter(cls, "winding2", &T::winding2, &T::set_winding2, "Second winding object.");
    property_with_setter(cls, "winding3", &T::winding3, &T::set_winding3, "Third winding object.");
    property(cls, "active", &T::active, "Whether the transformer is active.");
    property_with_setter(cls, "V1", &T::V1, &T::set_V1, "Nominal voltage of winding 1 (kV).");
    property_with_setter(cls, "V2", &T::V2, &T::set_V2, "Nominal voltage of winding 2 (kV).");
    property_with_setter(cls, "V3", &T::V3, &T::set_V3, "Nominal voltage of winding 3 (kV).");
    property_with_setter(cls, "R12", &T::R12, &T::set_R12, "Series resistance between windings 1 and 2 (pu).");
    alias(cls, "r12", "R12", "Alias for the series resistance between windings 1 and 2 (pu).");
    property_with_setter(cls, "R23", &T::R23, &T::set_R23, "Series resistance between windings 2 and 3 (pu).");
    alias(cls, "r23", "R23", "Alias for the series resistance between windings 2 and 3 (pu).");
    property_with_setter(cls, "R31", &T::R31, &T::set_R31, "Series resistance between windings 3 and 1 (pu).");
    alias(cls, "r31", "R31", "Alias for the series resistance between windings 3 and 1 (pu).");
    property_with_setter(cls, "X12", &T::X12, &T::set_X12, "Series reactance between windings 1 and 2 (pu).");
    alias(cls, "x12", "X12", "Alias for the series reactance between windings 1 and 2 (pu).");
    property_with_setter(cls, "X23", &T::X23, &T::set_X23, "Series reactance between windings 2 and 3 (pu).");
    alias(cls, "x23", "X23", "Alias for the series reactance between windings 2 and 3 (pu).");
    property_with_setter(cls, "X31", &T::X31, &T::set_X31, "Series reactance between windings 3 and 1 (pu).");
    alias(cls, "x31", "X31", "Alias for the series reactance between windings 3 and 1 (pu).");
    property_with_setter(cls, "rate1", &T::rate1, &T::set_rate1, "Apparent-power rating of winding 1 (MVA).");
    alias(cls, "rate12", "rate1", "Alias for the winding-pair 1-2 apparent-power rating (MVA).");
    property_with_setter(cls, "rate2", &T::rate2, &T::set_rate2, "Apparent-power rating of winding 2 (MVA).");
    alias(cls, "rate23", "rate2", "Alias for the winding-pair 2-3 apparent-power rating (MVA).");
    property_with_setter(cls, "rate3", &T::rate3, &T::set_rate3, "Apparent-power rating of winding 3 (MVA).");
    alias(cls, "rate31", "rate3", "Alias for the winding-pair 3-1 apparent-power rating (MVA).");
    property(cls, "Pcu12", &T::Pcu12, "Copper loss between windings 1 and 2 (kW).");
    property(cls, "Pcu23", &T::Pcu23, "Copper loss between windings 2 and 3 (kW).");
    property(cls, "Pcu31", &T::Pcu31, "Copper loss between windings 3 and 1 (kW).");
    property(cls, "Vsc12", &T::Vsc12, "Short-circuit voltage between windings 1 and 2 (%).");
    property(cls, "Vsc23", &T::Vsc23, "Short-circuit voltage between windings 2 and 3 (%).");
    property(cls, "Vsc31", &T::Vsc31, "Short-circuit voltage between windings 3 and 1 (%).");
    property(cls, "Pfe", &T::Pfe, "Iron loss (kW).");
    property(cls, "I0", &T::I0, "No-load current (%).");
    property(cls, "x", &T::x, "X coordinate for graphical layout.");
    property(cls, "y", &T::y, "Y coordinate for graphical layout.");
}

void bind_transformer_nw(py::module_& m) {
    using T = TransformerNW;
    py::class_<T, PhysicalDevice, std::shared_ptr<T>> cls(m, "TransformerNW", py::module_local());
    cls.def(py::init([](uint64_t nt, const std::string& idtag, std::string code, std::string name, BusPtr bus0,
                        uint32_t winding_count, const std::vector<BusPtr>& buses, bool active, double Pfe, double I0,
                        double x, double y) {
                if (winding_count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
                    throw std::invalid_argument(kWindingCountTooLarge);
                return std::make_shared<T>(nt, idtag, std::move(code), std::move(name), std::move(bus0),
                                           static_cast<int32_t>(winding_count), buses, active, Pfe, I0, x, y);
            }),
            py::arg("nt") = 1, py::arg("idtag") = "", py::arg("code") = "", py::arg("name") = "TransformerNW",
            py::arg("bus0") = py::none(), py::arg("winding_count") = 3,
            py::arg("buses") = std::vector<BusPtr>{}, py::arg("active") = true, py::arg("Pfe") = 0.0,
            py::arg("I0") = 0.0, py::arg("x") = 0.0, py::arg("y") = 0.0);
    readonly(cls, "nt", &T::nt);
    property_with_setter(cls, "bus0", &T::bus0, &T::set_bus0);
    alias(cls, "central_node", "bus0");
    property(cls, "winding_count", &T::get_winding_count, &T::set_winding_count);
    readonly(cls, "buses", &T::buses);
    readonly(cls, "windings", &T::windings);
    property_with_setter(cls, "active", &T::active, &T::set_active);
    property_with_setter(cls, "Pfe", &T::Pfe, &T::set_Pfe);
    property_with_setter(cls, "I0", &T::I0, &T::set_I0);
    property(cls, "x", &T::x);
    property(cls, "y", &T::y);
    cls.def("all_connected", &T::all_connected);
    cls.def("get_bus", &T::get_bus, py::arg("index"));
    cls.def("get_winding", &T::get_winding, py::arg("index"));
    cls.def("set_bus", &T::set_bus, py::arg("index"), py::arg("bus"));
    // A winding is required; the engine checks the index before it connects the winding.
    cls.def(
        "set_winding",
        [](T& self, size_t index, const std::shared_ptr<Winding>& winding, const BusPtr& bus) {
            self.set_winding(index, require_device(winding), bus);
        },
        py::arg("index"), py::arg("winding"), py::arg("bus") = py::none());
    cls.def("add_winding", &T::add_winding, py::arg("bus") = py::none(), py::arg("winding") = py::none(),
            py::arg("w_idtag") = "", py::arg("nominal_voltage") = -1.0, py::arg("nominal_power") = 0.0);
    cls.def("delete_winding", &T::delete_winding, py::arg("index"));
    cls.def("recalculate_windings_from_definition", &T::recalculate_windings_from_definition,
            py::arg("Sbase") = 100.0);
    cls.def("fill_from_design_values", &T::fill_from_design_values, py::arg("Pfe"), py::arg("I0"),
            py::arg("Sbase") = 100.0);
}

}  // namespace mivo::bindings
