/*
 * Gives Python access to the engine's sparse arrays and profiles, mostly by binding their own
 * member functions, with lambdas where a value is copied out, a live reference is kept or an error
 * is raised. The caller picks the element type as a template argument and passes the class-name
 * suffix and a phrase for the docstring. For one element type bind_sparse_array goes first,
 * because a profile hands out its sparse part as a SparseArray<T>&, which pybind11 can convert
 * only once that class is registered.
 */
#pragma once
// Template binders of the time-series containers: one Python class per
// element type, named "SpaseArray" or "Profile" followed by a suffix.
// Element values cross by value: a container never hands out a view of one
// of its elements, only of a profile's sparse part.

#include <cstddef>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "utils/profile.h"
#include "utils/sparse_array.h"

namespace mivo::bindings {

// The class docstrings of the containers follow the words that name what
// one holds (`element`, such as "float values"), the same for every type.
inline constexpr const char* kSparseArrayDoc =
    ", a series of a fixed size that stores only the values that differ from its default value.\n\n"
    "    arr.get(t)       # the value at index t (the default at an index not stored)\n"
    "    arr.set(t, v)    # store v at t (t below the size)\n"
    "    arr.to_list()    # every value, as a list\n"
    "    arr.data         # the stored values, as a dict from index to value";
inline constexpr const char* kNoTruthValue =
    "The truth value of a profile is ambiguous: it holds one value per time step. Read one step with .get(t) "
    "(for example bus.is_slack.get(0)), or all of them with .to_list().";

// T appears in no parameter, so a call has to name it. With T = double, suffix "double" and
// element "float values" the class becomes SpaseArraydouble. Both T and the suffix must be new to
// the module: pybind11 throws when a type or a class name is registered twice.
template <typename T>
void bind_sparse_array(py::module_& m, const std::string& suffix, const std::string& element) {
    using A = SparseArray<T>;
    const std::string doc = "Sparse array of " + element + kSparseArrayDoc;
    // pybind11 copies the name and the docstring into the type object, so both strings may die
    // with this function. py::module_local keeps the registration private to this extension, so
    // another module can bind the same C++ type without a clash.
    py::class_<A, std::shared_ptr<A>> cls(m, ("SpaseArray" + suffix).c_str(), doc.c_str(), py::module_local());
    cls.def(py::init<size_t, T>(), py::arg("n"), py::arg("default_value"),
            "An array of n values, all default_value, none stored.");
    // With no __bool__ bound, Python takes the truth value from __len__: an array of size 3 is
    // true even when every value is 0.
    cls.def("__len__", &A::size, "The size of the array.");
    cls.def("size", &A::size, "The size of the array.");
    cls.def("fill", &A::fill, py::arg("value"), "Make every value `value` (it becomes the default, nothing stored).");
    cls.def("init", &A::init, py::arg("size"), py::arg("default_value"), py::arg("data"),
            "Reset to `size` values of `default_value`, then store `data` (a dict from index to value).");
    cls.def("set", &A::set, py::arg("index"), py::arg("value"), "Store `value` at `index` (below the size).");
    cls.def("get", &A::get, py::arg("index"), "The value at `index`: the stored one, else the default value.");
    cls.def("resize", &A::resize, py::arg("newSize"), "Change the size; stored values past it are dropped.");
    cls.def("to_list", &A::to_list, "Every value, in index order, as a new list.");
    cls.def_property_readonly("sparsity", &A::sparsity, "Share of the values that are not stored (0 to 1).");
    // The lambda's deduced return type is a value, so Python gets a copy: editing the dict does
    // not write back into the array.
    cls.def_property_readonly(
        "data", [](const A& a) { return a.data(); }, "The stored values, as a new dict from index to value.");
    cls.def_property_readonly(
        "default_value", [](const A& a) { return a.default_value(); }, "The value of every index not stored.");
}

inline constexpr const char* kProfileDoc =
    ": one value per time step of the grid (a device's time-varying field, such as bus.is_slack, line.rate or "
    "load.P).\n\n"
    "    load.P.get(t)        # the value at time step t\n"
    "    load.P.fill(10.0)    # every step set to 10.0\n"
    "    load.P.set(t, 12.0)  # step t set to 12.0\n"
    "    load.P.to_list()     # every step, as a list\n\n"
    "A profile has no truth value: `if bus.is_slack:` raises TypeError; test one step with `bus.is_slack.get(t)`.";

template <typename T>
void bind_profile(py::module_& m, const std::string& suffix, const std::string& element) {
    using P = Profile<T>;
    // For the element "float values" the text opens "A time series of float values: one value per
    // time step of the grid", which is why the shared part starts with a colon.
    const std::string doc = "A time series of " + element + kProfileDoc;
    py::class_<P, std::shared_ptr<P>> cls(m, ("Profile" + suffix).c_str(), doc.c_str(), py::module_local());
    cls.def(py::init<size_t, T, bool>(), py::arg("n"), py::arg("defaultVal"), py::arg("is_sparse"),
            "A profile of n steps, every one defaultVal, stored sparse or dense.");
    cls.def("init_dense", &P::init_dense, py::arg("arr"),
            "Load every step from `arr` (one value per step); stored sparse when enough values equal the default.");
    cls.def("init_sparse", &P::init_sparse, py::arg("default_value"), py::arg("data"),
            "Make every step `default_value` except those in `data` (a dict from step to value); the length stays.");
    // Returned by value like the sparse array's data, so changes to the list do not reach the
    // profile; use set, fill or one of the init methods for that.
    cls.def_property_readonly(
        "dense_array", [](const P& p) { return p.dense_array(); },
        "The values of a dense profile, as a new list (empty while it is stored sparse); see to_list().");
    // The profile's own sparse part, a live view that keeps the profile alive.
    cls.def_property_readonly(
        "sparse_array", [](P& p) -> SparseArray<T>& { return p.sparse_array(); },
        py::return_value_policy::reference_internal, "The sparse storage of the profile (a live view).");
    cls.def_property_readonly("is_sparse", &P::is_sparse, "Whether the profile is stored sparse.");
    cls.def_property("sparsity_threshold", &P::sparsity_threshold, &P::set_sparsity_threshold,
                     "Share of default values above which init_dense stores the profile sparse (0.85).");
    cls.def("__len__", &P::size, "The number of time steps.");
    // Without this, Python would fall back on __len__, and `if bus.is_slack:` would pass for a
    // profile of 3 steps that are all False. The lambda's explicit bool return type is needed
    // because a body that only throws would be deduced as void. pybind11 turns py::type_error into
    // a Python TypeError.
    cls.def("__bool__", [](const P&) -> bool { throw py::type_error(kNoTruthValue); }, kNoTruthValue);
    cls.def("size", &P::size, "The number of time steps.");
    cls.def("fill", &P::fill, py::arg("value"), "Set every time step to `value`.");
    cls.def("set", &P::set, py::arg("index"), py::arg("value"), "Set time step `index` to `value`.");
    cls.def("get", &P::get, py::arg("index"), "The value at time step `index`.");
    cls.def("to_list", &P::to_list, "Every time step's value, in order, as a new list.");
}

}  // namespace mivo::bindings
