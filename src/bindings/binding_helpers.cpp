#include "bindings/binding_helpers.h"

#include <string>
#include <unordered_set>

namespace mivo::bindings {

namespace {

// pybind11 allocates the C++ value of an object lazily when a method receives
// an object whose __init__ never ran (made with cls.__new__(cls) alone); the
// memory would be used uninitialised. Every bound class gets this allocator
// instead, so such a call raises before the method runs.
void* refuse_uninitialised(size_t) { throw py::type_error(kNotInitialised); }

void guard_class(py::handle cls, std::unordered_set<PyObject*>& seen) {
    if (!seen.insert(cls.ptr()).second) return;
    if (auto* info = py::detail::get_type_info(reinterpret_cast<PyTypeObject*>(cls.ptr())))
        info->operator_new = &refuse_uninitialised;
    // Classes nested in a class.
    for (const auto item : py::reinterpret_borrow<py::dict>(cls.attr("__dict__")))
        if (PyType_Check(item.second.ptr())) guard_class(item.second, seen);
}

// Only what this module made (its own name or a submodule's): a class or
// module it merely refers to is left alone.
bool made_here(py::handle obj, const std::string& root) {
    const py::object name = py::getattr(obj, PyModule_Check(obj.ptr()) ? "__name__" : "__module__", py::none());
    if (!py::isinstance<py::str>(name)) return false;
    const std::string text = name.cast<std::string>();
    return text == root || text.rfind(root + ".", 0) == 0;
}

void guard_module(py::handle m, const std::string& root, std::unordered_set<PyObject*>& seen) {
    if (!seen.insert(m.ptr()).second) return;
    for (const auto item : py::reinterpret_borrow<py::dict>(m.attr("__dict__"))) {
        const py::handle value = item.second;
        if (!made_here(value, root)) continue;
        if (PyType_Check(value.ptr()))
            guard_class(value, seen);
        else if (PyModule_Check(value.ptr()))
            guard_module(value, root, seen);
    }
}

}  // namespace

void guard_uninitialised_objects(py::module_& m) {
    std::unordered_set<PyObject*> seen;
    guard_module(m, m.attr("__name__").cast<std::string>(), seen);
}

}  // namespace mivo::bindings
