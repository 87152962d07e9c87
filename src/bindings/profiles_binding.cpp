// The time-series container classes, registered by the grid-model binder
// before any device class: the LP term map, then the sparse arrays, then the
// profiles, each run over the same nine element types in the same order.

#include <memory>

#include "bindings/profiles_binding.h"
#include "bindings/registration.h"
#include "engine/devices/bus.h"
#include "engine/devices/editable_device.h"
#include "utils/enumerations.h"
#include "utils/hash_map.h"

namespace mivo::bindings {

void bind_time_series_containers(py::module_& m) {
    // Opaque: Python can hold the term map of an LP expression, not build or read it.
    py::class_<HashMapSizeTDouble, std::shared_ptr<HashMapSizeTDouble>>(m, "HashMapsize_t_double",
                                                                        py::module_local());

    bind_sparse_array<double>(m, "double");
    bind_sparse_array<bool>(m, "bool");
    bind_sparse_array<long>(m, "int");
    bind_sparse_array<unsigned long>(m, "uint");
    bind_sparse_array<std::shared_ptr<Bus>>(m, "Bus");
    bind_sparse_array<TapModuleControl>(m, "TapModuleControl");
    bind_sparse_array<TapPhaseControl>(m, "TapPhaseControl");
    bind_sparse_array<ConverterControlType>(m, "ConverterControlType");
    bind_sparse_array<std::shared_ptr<PhysicalDevice>>(m, "PhysicalDevicePtr");

    bind_profile<double>(m, "double");
    bind_profile<bool>(m, "bool");
    bind_profile<long>(m, "int");
    bind_profile<unsigned long>(m, "uint");
    bind_profile<std::shared_ptr<Bus>>(m, "Bus");
    bind_profile<TapModuleControl>(m, "TapModuleControl");
    bind_profile<TapPhaseControl>(m, "TapPhaseControl");
    bind_profile<ConverterControlType>(m, "ConverterControlType");
    bind_profile<std::shared_ptr<PhysicalDevice>>(m, "PhysicalDevicePtr");
}

}  // namespace mivo::bindings
