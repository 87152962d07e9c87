// The grid container and the grid: Assets with one list property and its
// add, delete and delete-at methods per device list, all generated from the
// device-list table, and MultiCircuit on top of it.
//
// The element classes are bound by other binders; a list property or method
// only names its class, which pybind11 looks up when it is called.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/class_docs.h"
#include "bindings/registration.h"
#include "engine/assets/all_devices.h"
#include "engine/assets/assets.h"
#include "engine/assets/multi_circuit.h"

namespace mivo::bindings {

namespace {

using AssetsClass = py::class_<Assets>;

// The name the docstrings give a list's elements: the element class, except
// for the two- and three-winding transformers.
std::string element_doc_name(const std::string& element_class) {
    if (element_class == "Transformer2W") return "Transformer";
    if (element_class == "Transformer3W") return "Transformer3w";
    return element_class;
}

std::string list_doc(const std::string& name) { return "Sequence of " + name + " objects."; }
std::string add_doc(const std::string& name) {
    return "Add a new " + name + " instance to the container.\n\nParameters\n----------\nval : " + name +
           "\n    Object to add.";
}
std::string delete_doc(const std::string& name) {
    return "Remove an existing " + name + " from the container.\n\nParameters\n----------\nval : " + name +
           "\n    Object to remove (it must already exist).";
}
std::string delete_at_doc(const std::string& name) {
    return "Remove a(n) " + name +
           " by its positional index.\n\nParameters\n----------\nindex : int\n    Zero-based position of the element "
           "to delete.";
}

// What one device list registers: its property, and its methods (registered
// after every property).
struct ListBinding {
    std::string list;
    std::function<void(AssetsClass&)> property;
    std::function<void(AssetsClass&)> methods;
};

template <typename T>
using AddFn = void (Assets::*)(const std::shared_ptr<T>&);
template <typename T>
using AddNwFn = void (Assets::*)(const std::shared_ptr<T>&, bool);
template <typename T>
using DeleteFn = void (Assets::*)(const std::shared_ptr<T>&);
using DeleteAtFn = void (Assets::*)(uint64_t);

template <typename T>
std::function<void(AssetsClass&)> list_property(Assets::List<T> Assets::*field, std::string list, std::string doc) {
    return [=](AssetsClass& cls) { device_list(cls, list.c_str(), field, doc.c_str()); };
}

// PLAIN (and TIMED, whose time-step test is the engine's): add refuses None,
// delete matches None against nothing, delete-at takes an unsigned position.
template <typename T>
ListBinding plain_list(Assets::List<T> Assets::*field, AddFn<T> add, DeleteFn<T> del, DeleteAtFn del_at,
                       std::string list, std::string kind, std::string element) {
    const std::string name = element_doc_name(element);
    auto methods = [=](AssetsClass& cls) {
        cls.def(("add_" + kind).c_str(),
                [add](Assets& self, const std::shared_ptr<T>& val) { (self.*add)(require_device(val)); },
                py::arg("val"), add_doc(name).c_str());
        cls.def(("delete_" + kind).c_str(), del, py::arg("val"), delete_doc(name).c_str());
        cls.def(("delete_" + kind + "_at").c_str(), del_at, py::arg("index"), delete_at_doc(name).c_str());
    };
    return {list, list_property(field, list, list_doc(name)), methods};
}

template <typename T>
ListBinding timed_list(Assets::List<T> Assets::*field, AddFn<T> add, DeleteFn<T> del, DeleteAtFn del_at,
                       std::string list, std::string kind, std::string element) {
    return plain_list(field, add, del, del_at, std::move(list), std::move(kind), std::move(element));
}

// NW: add also takes add_middle_bus; delete refuses None (it reads the transformer's windings and bus).
template <typename T>
ListBinding nw_list(Assets::List<T> Assets::*field, AddNwFn<T> add, DeleteFn<T> del, DeleteAtFn del_at,
                    std::string list, std::string kind, std::string element) {
    const std::string name = element_doc_name(element);
    auto methods = [=](AssetsClass& cls) {
        cls.def(("add_" + kind).c_str(),
                [add](Assets& self, const std::shared_ptr<T>& val, bool add_middle_bus) {
                    (self.*add)(require_device(val), add_middle_bus);
                },
                py::arg("val"), py::arg("add_middle_bus") = true, add_doc(name).c_str());
        cls.def(("delete_" + kind).c_str(),
                [del](Assets& self, const std::shared_ptr<T>& val) { (self.*del)(require_device(val)); },
                py::arg("val"), delete_doc(name).c_str());
        cls.def(("delete_" + kind + "_at").c_str(), del_at, py::arg("index"), delete_at_doc(name).c_str());
    };
    return {list, list_property(field, list, list_doc(name)), methods};
}

// FLUID: filled by the model reader only; a read-only list, no methods.
template <typename T>
ListBinding fluid_list(Assets::List<T> Assets::*field, std::string list, std::string element) {
    const std::string doc = list_doc(element_doc_name(element));
    auto property = [=](AssetsClass& cls) { readonly_device_list(cls, list.c_str(), field, doc.c_str()); };
    return {list, property, [](AssetsClass&) {}};
}

#define MIVO_LIST_BINDING_PLAIN_(Class, list, kind) \
    plain_list<Class>(&Assets::list, &Assets::add_##kind, &Assets::delete_##kind, &Assets::delete_##kind##_at,
#define MIVO_LIST_BINDING_TIMED_(Class, list, kind) \
    timed_list<Class>(&Assets::list, &Assets::add_##kind, &Assets::delete_##kind, &Assets::delete_##kind##_at,
#define MIVO_LIST_BINDING_NW_(Class, list, kind) \
    nw_list<Class>(&Assets::list, &Assets::add_##kind, &Assets::delete_##kind, &Assets::delete_##kind##_at,
#define MIVO_LIST_BINDING_FLUID_(Class, list, kind) fluid_list<Class>(&Assets::list,
#define MIVO_LIST_BINDING_(Class, list, kind, label, mode) \
    MIVO_LIST_BINDING_##mode##_(Class, list, kind) #list, MIVO_LIST_KIND_##mode##_(kind) #Class),
#define MIVO_LIST_KIND_PLAIN_(kind) #kind,
#define MIVO_LIST_KIND_TIMED_(kind) #kind,
#define MIVO_LIST_KIND_NW_(kind) #kind,
#define MIVO_LIST_KIND_FLUID_(kind)

// Every list in Python order: the engine's order, but wires after transformer_types.
std::vector<ListBinding> list_bindings() {
    std::vector<ListBinding> lists{MIVO_ASSET_LISTS(MIVO_LIST_BINDING_)};
    const auto by_name = [&](const char* name) {
        return std::find_if(lists.begin(), lists.end(), [&](const ListBinding& l) { return l.list == name; });
    };
    const auto at = by_name("wires");
    ListBinding wires = std::move(*at);
    lists.erase(at);
    lists.insert(by_name("transformer_types") + 1, std::move(wires));
    return lists;
}

#undef MIVO_LIST_KIND_FLUID_
#undef MIVO_LIST_KIND_NW_
#undef MIVO_LIST_KIND_TIMED_
#undef MIVO_LIST_KIND_PLAIN_
#undef MIVO_LIST_BINDING_
#undef MIVO_LIST_BINDING_FLUID_
#undef MIVO_LIST_BINDING_NW_
#undef MIVO_LIST_BINDING_TIMED_
#undef MIVO_LIST_BINDING_PLAIN_

}  // namespace

void bind_assets(py::module_& m) {
    AssetsClass cls(m, "Assets", class_doc("Assets"), py::module_local());
    cls.def(py::init<uint64_t>(), py::arg("nt") = 1,
            "Create an Assets container.\n\nParameters\n----------\nnt : int, optional\n    Number of time steps to "
            "allocate. Defaults to 1.");
    cls.def_property_readonly(
        "time_array", [](const Assets& self) { return vec_to_numpy(self.get_time_array()); },
        "1-D NumPy array of time stamps used by the simulation.");
    const std::vector<ListBinding> lists = list_bindings();
    for (const auto& l : lists) l.property(cls);
    for (const auto& l : lists) l.methods(cls);
}

void bind_multicircuit_class(py::module_& m) {
    py::class_<MultiCircuit, Assets> cls(m, "MultiCircuit", class_doc("MultiCircuit"), py::module_local());
    // Python puts the idtag last; the engine takes it third.
    cls.def(py::init([](uint64_t nt, std::string name, double Sbase, double fBase, const std::string& idtag) {
                return std::make_unique<MultiCircuit>(nt, std::move(name), idtag, Sbase, fBase);
            }),
            py::arg("nt") = 1, py::arg("name") = "", py::arg("Sbase") = 100.0, py::arg("fBase") = 50.0,
            py::arg("idtag") = "",
            "Constructor for MultiCircuit.\n\n:param nt:    Number of timesteps.\n:param name:  Human-readable "
            "circuit name.\n:param Sbase: Base apparent power in **MVA** (default 100.0).\n:param fBase: Base "
            "frequency in **Hz** (default 50.0).\n:param idtag: Stable unique identifier tag.");
    const auto name = [](const MultiCircuit& self) -> const std::string& { return self.name; };
    cls.def("__str__", name, "Return the circuit\u2019s name.");
    cls.def("__repr__", name, "Return the canonical string representation (alias of :py:meth:`__str__`).");
}

}  // namespace mivo::bindings
