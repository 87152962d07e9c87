#pragma once
// Binding shapes of the catalogue objects and the measurements that the
// common helpers do not cover: the four-text constructor, the template
// binder of the measurement kinds, and an argument type for a mapping that
// the call writes into.

#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "engine/devices/editable_device.h"
#include "engine/devices/measurement.h"

namespace mivo::bindings {

// True for a mapping (collections.abc.Mapping) that accepts item assignment.
inline bool is_writable_mapping(PyObject* obj) {
    try {
        const py::object mapping = py::module_::import("collections.abc").attr("Mapping");
        const int is_mapping = PyObject_IsInstance(obj, mapping.ptr());
        if (is_mapping < 0) PyErr_Clear();
        return is_mapping == 1 && PyObject_HasAttrString(obj, "__setitem__") == 1;
    } catch (const py::error_already_set&) {
        return false;
    }
}

// An argument that must be a writable mapping: anything else (a read-only
// mapping included) fails the conversion, so the call raises TypeError.
class WritableMapping : public py::object {
public:
    PYBIND11_OBJECT_DEFAULT(WritableMapping, py::object, is_writable_mapping)
};

// __init__ from four texts handed, in argument order, to T's constructor.
// Each argument is (keyword, default text).
struct TextArg {
    const char* name;
    const char* default_value;
};

template <typename T, typename PyClass>
PyClass& four_text_constructor(PyClass& cls, TextArg a, TextArg b, TextArg c, TextArg d,
                               const char* doc = nullptr) {
    auto init = py::init([](std::string t1, std::string t2, std::string t3, std::string t4) {
        return std::make_shared<T>(std::move(t1), std::move(t2), std::move(t3), std::move(t4));
    });
    auto arg = [](TextArg t) { return py::arg(t.name) = std::string(t.default_value); };
    if (doc) return cls.def(std::move(init), arg(a), arg(b), arg(c), arg(d), doc);
    return cls.def(std::move(init), arg(a), arg(b), arg(c), arg(d));
}

// One measurement kind: a class over MeasurementTemplate whose constructor
// fixes the kind (the engine class does it).
template <typename M>
void bind_measurement(py::module_& m, const char* name, const char* doc) {
    py::class_<M, MeasurementTemplate, std::shared_ptr<M>> cls(m, name, doc, py::module_local());
    cls.def(py::init([](uint64_t nt, double value, double uncertainty, std::shared_ptr<EditableDevice> api_obj,
                        std::string name_, const std::string& idtag) {
                return std::make_shared<M>(nt, std::move(api_obj), std::move(name_), idtag, value, uncertainty);
            }),
            py::arg("nt") = 1, py::arg("value") = 0.0, py::arg("uncertainty") = 0.0,
            py::arg("api_obj") = py::none(), py::arg("name") = "", py::arg("idtag") = "");
}

}  // namespace mivo::bindings

namespace pybind11::detail {
template <>
struct handle_type_name<mivo::bindings::WritableMapping> {
    static constexpr auto name = const_name("collections.abc.MutableMapping[str, float]");
};
}  // namespace pybind11::detail
