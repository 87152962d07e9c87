#pragma once
// Member shapes of the injection binders that the shared toolkit does not
// cover: a read-only profile view.

#include "bindings/binding_helpers.h"

namespace mivo::bindings {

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
