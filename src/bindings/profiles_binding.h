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

template <typename T>
void bind_sparse_array(py::module_& m, const std::string& suffix) {
    using A = SparseArray<T>;
    py::class_<A, std::shared_ptr<A>> cls(m, ("SpaseArray" + suffix).c_str(), py::module_local());
    cls.def(py::init<size_t, T>(), py::arg("n"), py::arg("default_value"));
    cls.def("__len__", &A::size);
    cls.def("size", &A::size);
    cls.def("fill", &A::fill, py::arg("value"));
    cls.def("init", &A::init, py::arg("size"), py::arg("default_value"), py::arg("data"));
    cls.def("set", &A::set, py::arg("index"), py::arg("value"));
    cls.def("get", &A::get, py::arg("index"));
    cls.def("resize", &A::resize, py::arg("newSize"));
    cls.def("to_list", &A::to_list);
    cls.def_property_readonly("sparsity", &A::sparsity);
    cls.def_property_readonly("data", [](const A& a) { return a.data(); });
    cls.def_property_readonly("default_value", [](const A& a) { return a.default_value(); });
}

template <typename T>
void bind_profile(py::module_& m, const std::string& suffix) {
    using P = Profile<T>;
    py::class_<P, std::shared_ptr<P>> cls(m, ("Profile" + suffix).c_str(), py::module_local());
    cls.def(py::init<size_t, T, bool>(), py::arg("n"), py::arg("defaultVal"), py::arg("is_sparse"));
    cls.def("init_dense", &P::init_dense, py::arg("arr"));
    cls.def("init_sparse", &P::init_sparse, py::arg("default_value"), py::arg("data"));
    cls.def_property_readonly("dense_array", [](const P& p) { return p.dense_array(); });
    // The profile's own sparse part, a live view that keeps the profile alive.
    cls.def_property_readonly(
        "sparse_array", [](P& p) -> SparseArray<T>& { return p.sparse_array(); },
        py::return_value_policy::reference_internal);
    cls.def_property_readonly("is_sparse", &P::is_sparse);
    cls.def_property("sparsity_threshold", &P::sparsity_threshold, &P::set_sparsity_threshold);
    cls.def("__len__", &P::size);
    cls.def("size", &P::size);
    cls.def("fill", &P::fill, py::arg("value"));
    cls.def("set", &P::set, py::arg("index"), py::arg("value"));
    cls.def("get", &P::get, py::arg("index"));
    cls.def("to_list", &P::to_list);
}

}  // namespace mivo::bindings
