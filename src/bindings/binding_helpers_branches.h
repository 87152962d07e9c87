#pragma once
// Member shapes of the branch bindings that the common toolkit lacks: a
// property read from the engine field and written through the engine's own
// setter, for the many engine classes that have a setter with side effects
// (rating rule, phase blocks, winding refresh) but no getter.

#include <type_traits>

#include "bindings/binding_helpers.h"

namespace mivo::bindings {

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
        [setter](Self& self, const Profile<T>& v) { (self.*setter)(v); },
        py::return_value_policy::reference_internal, doc);
}

}  // namespace mivo::bindings
