// read_file: a grid from a file, the reader chosen by the file ending. The
// Logger is the caller's own object (by default one Logger shared by every
// call that omits it); None is refused.

#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/io/read_file.h"

namespace mivo::bindings {

void define_read_file(py::module_& m) {
    m.def(
        "read_file",
        [](const std::string& file_name, Logger& logger, int verbose) {
            return mivo::read_file(file_name, logger, verbose);
        },
        py::arg("file_name"), py::arg("logger").none(false) = Logger(), py::arg("verbose") = 0,
        "Reads a file and returns a MultiCircuit object");
}

}  // namespace mivo::bindings
