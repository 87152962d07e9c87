// read_file: a grid from a file, the reader chosen by the file ending. The
// Logger is the caller's own object; a call without one logs into a new
// Logger of its own, dropped afterwards. None is refused.

#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/io/read_file.h"

namespace mivo::bindings {

namespace {

// The logger argument of read_file: the caller's Logger, or none when the
// caller gave none.
struct LoggerArgument {
    Logger* logger = nullptr;
};

// The default of the argument: an object that no caller can pass.
py::handle omitted_logger() {
    static const py::handle marker = py::module_::import("builtins").attr("object")().release();
    return marker;
}

}  // namespace

}  // namespace mivo::bindings

namespace pybind11::detail {

template <>
struct type_caster<mivo::bindings::LoggerArgument> {
    PYBIND11_TYPE_CASTER(mivo::bindings::LoggerArgument, const_name("pymivo.Logger"));

    bool load(handle src, bool convert) {
        if (src.is(mivo::bindings::omitted_logger())) {
            value.logger = nullptr;
            return true;
        }
        if (src.is_none()) return false;
        make_caster<mivo::Logger> inner;
        if (!inner.load(src, convert)) return false;
        value.logger = &cast_op<mivo::Logger&>(inner);
        return true;
    }

    static handle cast(const mivo::bindings::LoggerArgument&, return_value_policy, handle) { return none().release(); }
};

}  // namespace pybind11::detail

namespace mivo::bindings {

void define_read_file(py::module_& m) {
    m.def(
        "read_file",
        [](const std::string& file_name, LoggerArgument logger, int verbose) {
            if (logger.logger) return mivo::read_file(file_name, *logger.logger, verbose);
            Logger own;  // one per call: a Logger shared by every call would grow without end
            return mivo::read_file(file_name, own, verbose);
        },
        py::arg("file_name"),
        py::arg_v("logger", py::reinterpret_borrow<py::object>(omitted_logger()), "Logger()"),
        py::arg("verbose") = 0, "Reads a file and returns a MultiCircuit object");
}

}  // namespace mivo::bindings
