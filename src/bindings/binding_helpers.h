#pragma once
// What every binding unit shares: the array and STL conversions, and one
// helper per shape of bound member, so that each member is one readable line.
//
// Every property helper takes either the engine field or the engine's
// getter/setter pair. Where the engine setter does more than store a value,
// bind the pair: the field form writes the field directly.
//
//   property(cls, "Vnom", &Bus::get_Vnom, &Bus::set_Vnom, "...");   // scalar or enumeration
//   device_reference(cls, "area", &Bus::get_area, &Bus::set_area, "...");
//   profile_property(cls, "Vm0", &Bus::get_Vm0, &Bus::set_Vm0, "...");
//   fill_method(cls, "set_vm0_val", &Bus::set_vm0_val, "...");

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings/conversions.h"
#include "engine/devices/editable_device.h"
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

// Error texts of the device-argument checks.
inline constexpr const char* kNoneDevice = "None is not accepted where a device is required";
inline constexpr const char* kNoneInDeviceList = "A device list must not hold None";
inline constexpr const char* kNtTooLarge = "nt is too large";

namespace detail {
template <typename T>
struct is_shared_ptr : std::false_type {};
template <typename T>
struct is_shared_ptr<std::shared_ptr<T>> : std::true_type {};
}  // namespace detail

// ---------------------------------------------------------------- device arguments

// A device argument that must not be None: raises TypeError before anything changes.
template <typename T>
const std::shared_ptr<T>& require_device(const std::shared_ptr<T>& device) {
    if (!device) throw py::type_error(kNoneDevice);
    return device;
}

// A sequence of devices converted by pybind11 (into a vector, a deque ...), refused with TypeError when one entry
// is None.
template <typename L>
L devices_without_none(L devices) {
    static_assert(detail::is_shared_ptr<typename L::value_type>::value, "a device list holds shared pointers");
    for (const auto& d : devices)
        if (!d) throw py::type_error(kNoneInDeviceList);
    return devices;
}

// A number of time steps from Python (unsigned, so negatives never match) as the engine's signed count.
inline int64_t time_steps(size_t nt) {
    if (nt > static_cast<size_t>(std::numeric_limits<int64_t>::max())) throw py::value_error(kNtTooLarge);
    return static_cast<int64_t>(nt);
}

// ---------------------------------------------------------------- scalar and enumeration

// Scalar or enumeration property over a public field; the getter hands out a copy.
template <typename PyClass, typename C, typename F>
    requires std::is_member_object_pointer_v<F C::*>
PyClass& property(PyClass& cls, const char* name, F C::*field, const char* doc = "") {
    return cls.def_property(
        name, [field](const C& self) -> F { return self.*field; }, [field](C& self, const F& v) { self.*field = v; },
        doc);
}

// Scalar or enumeration property over the engine's getter/setter pair; the getter hands out a copy.
template <typename PyClass, typename R, typename Cg, typename A, typename Cs>
PyClass& property(PyClass& cls, const char* name, R (Cg::*getter)() const, void (Cs::*setter)(A),
                  const char* doc = "") {
    using Self = typename PyClass::type;
    using V = std::remove_cvref_t<R>;
    return cls.def_property(
        name, [getter](const Self& self) -> V { return (self.*getter)(); },
        [setter](Self& self, const std::remove_cvref_t<A>& v) { (self.*setter)(v); }, doc);
}

// Read-only property over a public field; the getter hands out a copy.
template <typename PyClass, typename C, typename F>
    requires std::is_member_object_pointer_v<F C::*>
PyClass& readonly(PyClass& cls, const char* name, F C::*field, const char* doc = "") {
    return cls.def_property_readonly(name, [field](const C& self) -> F { return self.*field; }, doc);
}

// Read-only property over the engine's getter; the getter hands out a copy.
template <typename PyClass, typename R, typename Cg>
PyClass& readonly(PyClass& cls, const char* name, R (Cg::*getter)() const, const char* doc = "") {
    using Self = typename PyClass::type;
    return cls.def_property_readonly(
        name, [getter](const Self& self) -> std::remove_cvref_t<R> { return (self.*getter)(); }, doc);
}

// ---------------------------------------------------------------- device references

// Device-reference property: None empties it, a read returns the device's own Python object, another class is a
// TypeError.
template <typename PyClass, typename C, typename T>
PyClass& device_reference(PyClass& cls, const char* name, std::shared_ptr<T> C::*field, const char* doc = "") {
    return property(cls, name, field, doc);
}

// Device-reference property over the engine's getter/setter pair.
template <typename PyClass, typename R, typename Cg, typename A, typename Cs>
PyClass& device_reference(PyClass& cls, const char* name, R (Cg::*getter)() const, void (Cs::*setter)(A),
                          const char* doc = "") {
    static_assert(detail::is_shared_ptr<std::remove_cvref_t<R>>::value, "a device reference is a shared pointer");
    return property(cls, name, getter, setter, doc);
}

// List of device references: a new list on each read; an assignment with a None entry is refused with TypeError,
// otherwise the converted list is moved into the field.
template <typename PyClass, typename C, typename L>
    requires detail::is_shared_ptr<typename L::value_type>::value
PyClass& device_list(PyClass& cls, const char* name, L C::*field, const char* doc = "") {
    return cls.def_property(
        name, [field](const C& self) -> const L& { return self.*field; },
        [field](C& self, L v) { self.*field = devices_without_none(std::move(v)); }, doc);
}

// List of device references over the engine's getter/setter pair.
template <typename PyClass, typename L, typename Cg, typename A, typename Cs>
    requires detail::is_shared_ptr<typename L::value_type>::value
PyClass& device_list(PyClass& cls, const char* name, const L& (Cg::*getter)() const, void (Cs::*setter)(A),
                     const char* doc = "") {
    using Self = typename PyClass::type;
    return cls.def_property(
        name, [getter](const Self& self) -> const L& { return (self.*getter)(); },
        [setter](Self& self, L v) { (self.*setter)(devices_without_none(std::move(v))); }, doc);
}

// Read-only list of device references: a new list on each read.
template <typename PyClass, typename C, typename L>
    requires detail::is_shared_ptr<typename L::value_type>::value
PyClass& readonly_device_list(PyClass& cls, const char* name, L C::*field, const char* doc = "") {
    return cls.def_property_readonly(name, [field](const C& self) -> const L& { return self.*field; }, doc);
}

// ---------------------------------------------------------------- profiles

// A profile assigned to a device of a grid must have the grid's number of
// steps (ValueError naming the device and the property otherwise).
template <typename Self, typename T>
void check_assigned(const Self& self, const char* name, const Profile<T>& value) {
    if constexpr (std::is_base_of_v<EditableDevice, Self>) check_assigned_profile_length(self, name, value.size());
}

// Profile property: a live view of the device's own profile (keeps the device alive); assignment copies in.
template <typename PyClass, typename C, typename T>
PyClass& profile_property(PyClass& cls, const char* name, Profile<T> C::*field, const char* doc = "") {
    return cls.def_property(
        name, [field](C& self) -> Profile<T>& { return self.*field; },
        [field, name](C& self, const Profile<T>& v) {
            check_assigned(self, name, v);
            self.*field = v;
        },
        py::return_value_policy::reference_internal, doc);
}

// Profile property over the engine's getter (returning the device's own profile) and setter.
template <typename PyClass, typename T, typename Cg, typename Cs>
PyClass& profile_property(PyClass& cls, const char* name, Profile<T>& (Cg::*getter)(),
                          void (Cs::*setter)(const Profile<T>&), const char* doc = "") {
    using Self = typename PyClass::type;
    return cls.def_property(
        name, [getter](Self& self) -> Profile<T>& { return (self.*getter)(); },
        [setter, name](Self& self, const Profile<T>& v) {
            check_assigned(self, name, v);
            (self.*setter)(v);
        },
        py::return_value_policy::reference_internal, doc);
}

// Profile property returned by value: each read is a new, independent copy; assignment copies in.
template <typename PyClass, typename C, typename T>
PyClass& profile_copy_property(PyClass& cls, const char* name, Profile<T> C::*field, const char* doc = "") {
    return cls.def_property(
        name, [field](const C& self) -> Profile<T> { return self.*field; },
        [field, name](C& self, const Profile<T>& v) {
            check_assigned(self, name, v);
            self.*field = v;
        },
        doc);
}

// Profile property returned by value, over the engine's getter/setter pair.
template <typename PyClass, typename R, typename Cg, typename A, typename Cs>
PyClass& profile_copy_property(PyClass& cls, const char* name, R (Cg::*getter)() const, void (Cs::*setter)(A),
                               const char* doc = "") {
    using Self = typename PyClass::type;
    using P = std::remove_cvref_t<R>;
    return cls.def_property(
        name, [getter](const Self& self) -> P { return (self.*getter)(); },
        [setter, name](Self& self, const P& v) {
            check_assigned(self, name, v);
            (self.*setter)(v);
        },
        doc);
}

// fill method set_<x>_val(val): every step of the profile takes one value.
template <typename PyClass, typename C, typename T>
PyClass& fill_method(PyClass& cls, const char* name, Profile<T> C::*field, const char* doc = "",
                     const char* arg = "val") {
    return cls.def(name, [field](C& self, const T& v) { (self.*field).fill(v); }, py::arg(arg), doc);
}

// fill method over the engine's own set_<x>_val (for engines whose fill does more than fill the profile).
template <typename PyClass, typename C, typename A>
PyClass& fill_method(PyClass& cls, const char* name, void (C::*fill)(A), const char* doc = "",
                     const char* arg = "val") {
    return cls.def(name, fill, py::arg(arg), doc);
}

// step-read method get_<x>_at(t): the profile's value at time index t.
template <typename PyClass, typename C, typename T>
PyClass& step_read_method(PyClass& cls, const char* name, Profile<T> C::*field, const char* doc = "") {
    return cls.def(name, [field](const C& self, uint64_t t) -> T { return (self.*field).get(t); }, py::arg("t"),
                   doc);
}

// step-read method over the engine's own get_<x>_at(t).
template <typename PyClass, typename R, typename C, typename I>
PyClass& step_read_method(PyClass& cls, const char* name, R (C::*get_at)(I) const, const char* doc = "") {
    return cls.def(name, get_at, py::arg("t"), doc);
}

// ---------------------------------------------------------------- held objects

// Held-object property: a view of a member held by value (keeps the device alive); assignment copy-assigns.
template <typename PyClass, typename C, typename H>
    requires std::is_member_object_pointer_v<H C::*>
PyClass& held_property(PyClass& cls, const char* name, H C::*field, const char* doc = "") {
    return cls.def_property(
        name, [field](C& self) -> H& { return self.*field; },
        [field](C& self, const H& v) {
            if (&v != &(self.*field)) self.*field = v;  // assigning a member its own view changes nothing
        },
        py::return_value_policy::reference_internal, doc);
}

// Held-object property over the engine's getter (returning the member) and setter.
template <typename PyClass, typename H, typename Cg, typename Cs>
PyClass& held_property(PyClass& cls, const char* name, H& (Cg::*getter)(), void (Cs::*setter)(const H&),
                       const char* doc = "") {
    using Self = typename PyClass::type;
    return cls.def_property(
        name, [getter](Self& self) -> H& { return (self.*getter)(); },
        [getter, setter](Self& self, const H& v) {
            if (&v != &(self.*getter)()) (self.*setter)(v);
        },
        py::return_value_policy::reference_internal, doc);
}

// ---------------------------------------------------------------- aliases and constructors

// A second name for an existing property or method of the class (the same object).
template <typename PyClass>
PyClass& alias(PyClass& cls, const char* alias_name, const char* existing) {
    cls.attr(alias_name) = cls.attr(existing);
    return cls;
}

// A second name for an existing property, with its own docstring (same getter and setter).
template <typename PyClass>
PyClass& alias(PyClass& cls, const char* alias_name, const char* existing, const char* doc) {
    py::object prop = cls.attr(existing);  // the property object itself, also when a base class defines it
    cls.attr(alias_name) = py::type::of(prop)(prop.attr("fget"), prop.attr("fset"), py::none(), doc);
    return cls;
}

// The three-text constructor __init__(name, idtag, code) of the groupings and catalogue objects.
template <typename Engine, typename PyClass>
PyClass& three_text_init(PyClass& cls, const char* doc, const char* name = "", const char* idtag = "",
                         const char* code = "") {
    return cls.def(py::init([](std::string n, std::string i, std::string c) {
                       return std::make_shared<Engine>(std::move(n), i, std::move(c));
                   }),
                   py::arg("name") = name, py::arg("idtag") = idtag, py::arg("code") = code, doc);
}


// Property read from the engine field and written through the engine's own
// setter, for engine classes whose setter has side effects (rating rule,
// phase blocks, winding refresh) but that have no getter.
// Scalar, enumeration or device-reference property: the getter copies the field (a device reference hands out
// the shared device itself), the setter calls the engine setter.
template <typename PyClass, typename C, typename F, typename Cs, typename A>
    requires std::is_member_object_pointer_v<F C::*>
PyClass& property_with_setter(PyClass& cls, const char* name, F C::*field, void (Cs::*setter)(A),
                              const char* doc = "") {
    using Self = typename PyClass::type;
    return cls.def_property(
        name, [field](const Self& self) -> F { return self.*field; },
        [setter](Self& self, const std::remove_cvref_t<A>& v) { (self.*setter)(v); }, doc);
}

// Profile property: the getter is a live view of the field (keeping the device alive), the setter calls the
// engine setter.
template <typename PyClass, typename C, typename T, typename Cs>
PyClass& profile_property_with_setter(PyClass& cls, const char* name, Profile<T> C::*field,
                                      void (Cs::*setter)(const Profile<T>&), const char* doc = "") {
    using Self = typename PyClass::type;
    return cls.def_property(
        name, [field](Self& self) -> Profile<T>& { return self.*field; },
        [setter, name](Self& self, const Profile<T>& v) {
            check_assigned(self, name, v);
            (self.*setter)(v);
        },
        py::return_value_policy::reference_internal, doc);
}

// Read-only profile property over the engine's getter: a live view of the
// device's own profile that keeps the device alive; assigning raises
// AttributeError.
template <typename PyClass, typename T, typename Cg>
PyClass& readonly_profile(PyClass& cls, const char* name, const Profile<T>& (Cg::*getter)() const,
                          const char* doc = "") {
    using Self = typename PyClass::type;
    return cls.def_property_readonly(
        name, [getter](Self& self) -> Profile<T>& { return const_cast<Profile<T>&>((self.*getter)()); },
        py::return_value_policy::reference_internal, doc);
}

}  // namespace mivo::bindings
