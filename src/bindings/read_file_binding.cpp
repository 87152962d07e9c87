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

const char* const kReadFileDoc = R"doc(Reads a file and returns a MultiCircuit object

The reader is chosen by the file's ending, in any letter case: ``.m`` and
``.matpower`` (MATPOWER cases), ``.raw`` (PSS/E RAW files, revisions 29 to 36),
``.quenlo`` and ``.ostrel`` (zipped JSON model files).  Any other ending gives
None and the error entry "Unrecognized file format :( ->" followed by the name.

:param file_name: Path of the file.
:param logger: The Logger the reader appends to (without one, a Logger of the
    call's own that is dropped afterwards: pass one to read the entries).  What
    a reader reads but cannot use (a device without a bus, a section or a
    statement it does not read, a value it replaces by a default) is logged
    there and left out or given a default.
:param verbose: Console output of the model-file reader: 0 (default) none, 1 a
    progress bar and a line per entry parsed, 2 also the archive's entry names.
    The MATPOWER and RAW readers ignore it.
:return: The grid, or None when the file cannot be used, with an error entry in
    *logger* that says why: a missing or unreadable file, a MATPOWER case
    without its bus, generator or branch table ("No bus data", "No generator
    data", "No branch data"; an empty table is read), a RAW file without its
    case identification, a damaged model archive (one that cannot be opened,
    an entry that cannot be extracted or parsed whole, an entry of the wrong
    JSON form, an entry or member name given twice), an archive without any
    model entry ("No model entry in the archive") or a model older than
    version 5.  Some of these are printed on standard error too.
:raises ValueError: When a reader refuses a value, with a message that names
    its place: the table, row and column of a MATPOWER case ("MATPOWER bus
    row 1 column 2 holds 6, a bus type of 1 to 4 is needed"; also a case that
    calls ``error(...)``), the line of a RAW file ("Number out of the range of
    a 32-bit integer in a RAW record: 4294967297 (line 7)"), the entry, record
    and field of a model archive ("model_data/load.model[0]: Field 'P' must
    be a finite number, the file gives nan"; a limit such as a rate or Pmax
    may be infinite, and a profile record without a usable size is refused
    where no plain value stands beside it).
:raises RuntimeError: When the records of a RAW file cannot be read in the
    layout of its revision (a record cut short, a table not closed, no bus
    section).)doc";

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
        py::arg("verbose") = 0, kReadFileDoc);
}

}  // namespace mivo::bindings
