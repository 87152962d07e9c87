// The time-series container classes, registered by the grid-model binder
// before any device class: the LP term map, then the sparse arrays, then the
// profiles, each run over the same nine element types in the same order.

#include <memory>

#include "bindings/class_docs.h"
#include "bindings/profiles_binding.h"
#include "bindings/registration.h"
#include "engine/devices/bus.h"
#include "engine/devices/editable_device.h"
#include "utils/enumerations.h"
#include "utils/hash_map.h"

namespace mivo::bindings {

// The element types: (C++ type, class-name suffix, what the class docstring
// says it holds).
// clang-format off
#define MIVO_CONTAINER_ELEMENTS_(X) \
    X(double, "double", "float values") \
    X(bool, "bool", "flags (bool)") \
    X(long, "int", "integers") \
    X(unsigned long, "uint", "unsigned integers") \
    X(std::shared_ptr<Bus>, "Bus", "Bus references (or None)") \
    X(TapModuleControl, "TapModuleControl", "TapModuleControl modes") \
    X(TapPhaseControl, "TapPhaseControl", "TapPhaseControl modes") \
    X(ConverterControlType, "ConverterControlType", "ConverterControlType modes") \
    X(std::shared_ptr<PhysicalDevice>, "PhysicalDevicePtr", "device references (or None)")
// clang-format on

void bind_time_series_containers(py::module_& m) {
    // Opaque: Python can hold the term map of an LP expression, not build or read it.
    py::class_<HashMapSizeTDouble, std::shared_ptr<HashMapSizeTDouble>>(
        m, "HashMapsize_t_double", class_doc("HashMapsize_t_double"), py::module_local());

#define MIVO_BIND_SPARSE_ARRAY_(T, suffix, element) bind_sparse_array<T>(m, suffix, element);
#define MIVO_BIND_PROFILE_(T, suffix, element) bind_profile<T>(m, suffix, element);
    MIVO_CONTAINER_ELEMENTS_(MIVO_BIND_SPARSE_ARRAY_)
    MIVO_CONTAINER_ELEMENTS_(MIVO_BIND_PROFILE_)
#undef MIVO_BIND_PROFILE_
#undef MIVO_BIND_SPARSE_ARRAY_
}

#undef MIVO_CONTAINER_ELEMENTS_

}  // namespace mivo::bindings
