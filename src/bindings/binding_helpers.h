#pragma once
// What every binding unit shares: the array and STL conversions, and a few
// helpers so that each bound member is one readable line.

#include <memory>
#include <type_traits>

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings/conversions.h"
#include "utils/profile.h"

namespace mivo::bindings {

namespace py = pybind11;

inline constexpr const char* kNotInitialised =
    "the object was made without __init__() (with __new__ alone) and cannot be used";

// Makes every class of the module and of its submodules refuse, with a
// TypeError, a call on an object whose __init__ never ran. Called once, after
// every class is registered.
void guard_uninitialised_objects(py::module_& m);

// Read-write property over a public field. The getter hands out a copy
// (numbers, texts, enumeration values, arrays) or the shared device itself
// (shared pointers); the setter stores the given value.
template <typename PyClass, typename C, typename F>
PyClass& property(PyClass& cls, const char* name, F C::*field, const char* doc = "") {
    return cls.def_property(
        name, [field](const C& self) -> F { return self.*field; }, [field](C& self, const F& v) { self.*field = v; },
        doc);
}

// Read-only property over a public field; the getter hands out a copy.
template <typename PyClass, typename C, typename F>
PyClass& readonly(PyClass& cls, const char* name, F C::*field, const char* doc = "") {
    return cls.def_property_readonly(name, [field](const C& self) -> F { return self.*field; }, doc);
}

// Profile property: the getter is a live view of the object's own profile
// (keeping the object alive); the setter copies the given profile into it.
template <typename PyClass, typename C, typename T>
PyClass& profile_property(PyClass& cls, const char* name, Profile<T> C::*field, const char* doc = "") {
    return cls.def_property(
        name, [field](C& self) -> Profile<T>& { return self.*field; },
        [field](C& self, const Profile<T>& v) { self.*field = v; }, py::return_value_policy::reference_internal,
        doc);
}

// A second name for an existing property or method of the class.
template <typename PyClass>
PyClass& alias(PyClass& cls, const char* alias_name, const char* existing) {
    cls.attr(alias_name) = cls.attr(existing);
    return cls;
}

// set_<field>_val(val): every step of the profile takes one value.
template <typename PyClass, typename C, typename T>
PyClass& fill_method(PyClass& cls, const char* name, Profile<T> C::*field, const char* doc = "",
                     const char* arg = "val") {
    return cls.def(name, [field](C& self, const T& v) { (self.*field).fill(v); }, py::arg(arg), doc);
}

}  // namespace mivo::bindings
