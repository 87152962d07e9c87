// LogEntry and Logger. Unlike the other classes of the module they are not
// module-local: extension modules sharing pybind11's registry share them.
// Entries handed to Python are always private copies, taken under the
// process-wide logger mutex; the Python objects are built after it is
// released.

#include <string>
#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "utils/logger.h"
#include "utils/text_reading.h"

namespace mivo::bindings {

namespace {

// A text field: bytes given from Python are stored as valid UTF-8, like the
// texts the entry is built with.
template <typename PyClass>
void text_property(PyClass& cls, const char* name, std::string LogEntry::*field, const char* doc) {
    // Both lambdas capture the member pointer by value, so this one helper serves any string field
    // of LogEntry. The getter returns a copy of the string. The setter stores what repair_utf8
    // gives back, not the raw argument, so a field must be bound through this helper to keep the
    // UTF-8 rule.
    cls.def_property(
        name, [field](const LogEntry& self) { return self.*field; },
        [field](LogEntry& self, const std::string& v) { self.*field = repair_utf8(v); }, doc);
}

const char* const kLogEntryDoc = R"doc(One record of a Logger: what happened (msg), how bad it is (severity, a LogSeverity: Error, Warning, Information or Divergence), what it is about (device, device_class, device_property), the value found and the value expected (texts), and when it was made (time).

    for e in logger.entries:
        print(e.severity, e.msg, e.device, e.value)

LogEntry(time, msg, severity, device, value, expected_value, device_class,
device_property) makes one; an empty time is replaced by the current local
time, "YYYY-MM-DD HH:MM:SS".  The entries a Logger hands out are copies:
changing one leaves the logger as it was.)doc";

const char* const kLoggerDoc = R"doc(The log that the readers and the studies append their problems to, in order: the data they skip or give a default, the methods that fail, the controls they leave out.

    logger = Logger()
    grid = read_file("case.m", logger)
    for e in logger.entries:
        print(e.severity, e.msg, e.device)

Pass it as the logger argument of read_file, compile and the power flows
(logger_ of the optimal power flows); each function's docstring says whether
it appends to it (run_contingencies logs into a copy of its own).  entries
gives copies of the LogEntry records; print() writes them to standard output.)doc";

// Registers the class without py::module_local(). Within one shared registry a C++ type can be
// registered this way only once: a second extension that registers LogEntry itself fails at
// import, and must use this registration instead.
void bind_log_entry(py::module_& m) {
    py::class_<LogEntry> cls(m, "LogEntry", kLogEntryDoc);
    // pybind11 converts default values to Python objects when def runs, not when the constructor
    // is called. LogSeverity must therefore be registered before this line, or the import fails.
    // With the defaults, LogEntry(msg="x") is an Information entry whose other texts are passed as
    // empty.
    cls.def(py::init<const std::string&, std::string, LogSeverity, std::string, std::string, std::string,
                     std::string, std::string>(),
            py::arg("time") = "", py::arg("msg") = "", py::arg("severity") = LogSeverity::Information,
            py::arg("device") = "", py::arg("value") = "", py::arg("expected_value") = "",
            py::arg("device_class") = "", py::arg("device_property") = "");
    cls.def("to_list", &LogEntry::to_list, "Get the list representation of the log entry.");
    cls.def("to_list_reduced", &LogEntry::to_list_reduced, "Get a reduced list representation of the log entry.");
    cls.def("toString", &LogEntry::toString, "Get string representation of the log entry.");
    text_property(cls, "time", &LogEntry::time, "When the entry was made, a text such as \"2024-05-01 13:45:00\".");
    text_property(cls, "msg", &LogEntry::msg, "What happened, a text such as \"Generator bus is missing\".");
    // Severity goes through the plain property helper because text_property accepts only
    // std::string members; there is no text to repair in an enumeration.
    property(cls, "severity", &LogEntry::severity,
             "How bad it is: a LogSeverity (Error, Warning, Information or Divergence).");
    text_property(cls, "device", &LogEntry::device,
                  "The device, file or record the entry is about (its name or idtag), or empty.");
    text_property(cls, "device_class", &LogEntry::device_class, "The kind of device the entry is about, or empty.");
    text_property(cls, "device_property", &LogEntry::device_property,
                  "The property (or the place in a file) the entry is about, or empty.");
    text_property(cls, "value", &LogEntry::value, "The value found, as a text, or empty.");
    text_property(cls, "expected_value", &LogEntry::expected_value, "The value expected, as a text, or empty.");
}

// add_info, add_warning, add_error: `comment` is accepted and not stored.
using AddText = void (Logger::*)(const std::string&, const std::string&, const std::string&, const std::string&,
                                 const std::string&, const std::string&);

// The method is a template parameter, not a captured value, so each instantiation is an ordinary
// function whose address def_add can take. The position of the comment argument matters to
// callers: it is the sixth text, before device_property. A call with six positional texts thus
// puts the last one in comment, where it is dropped, and device_property stays empty.
template <AddText Add>
void add_text(Logger& logger, const std::string& msg, const std::string& device, const std::string& value,
              const std::string& expected_value, const std::string& device_class, const std::string& /*comment*/,
              const std::string& device_property) {
    (logger.*Add)(msg, device, value, expected_value, device_class, device_property);
}

// pybind11 pairs the py::arg entries with the parameters of fn by position, skipping the Logger
// itself. The names here must keep the order used in add_text; swapping two of them would compile
// and silently send a keyword to the wrong field. Only msg has no default.
template <typename PyClass>
void def_add(PyClass& cls, const char* name, void (*fn)(Logger&, const std::string&, const std::string&,
                                                        const std::string&, const std::string&,
                                                        const std::string&, const std::string&,
                                                        const std::string&),
             const char* doc) {
    cls.def(name, fn, py::arg("msg"), py::arg("device") = "", py::arg("value") = "", py::arg("expected_value") = "",
            py::arg("device_class") = "", py::arg("comment") = "", py::arg("device_property") = "", doc);
}

void bind_logger_class(py::module_& m) {
    py::class_<Logger> cls(m, "Logger", kLoggerDoc);
    cls.def(py::init<>());
    cls.def("append", &Logger::append, py::arg("txt"), "Append a log entry.");
    cls.def("has_logs", &Logger::has_logs, "Check if there are logs.");
    // The three methods share the signature AddText, so one wrapper covers them and the severity
    // is decided by which method is named in the template argument.
    def_add(cls, "add_info", &add_text<&Logger::add_info>, "Add an info log entry.");
    def_add(cls, "add_warning", &add_text<&Logger::add_warning>, "Add a warning log entry.");
    def_add(cls, "add_error", &add_text<&Logger::add_error>, "Add an error log entry.");
    // Bound directly and not through def_add, because value and expected_value are numbers here
    // and a tolerance takes the place of the descriptive texts.
    cls.def("add_divergence", &Logger::add_divergence, py::arg("msg"), py::arg("device") = "",
            py::arg("value") = 0.0, py::arg("expected_value") = 0.0, py::arg("tol") = 1e-6,
            "Add a divergence log entry.");
    cls.def("to_dict", &Logger::to_dict, "Convert logs to a dictionary.");
    cls.def("print", &Logger::print, "Print all log entries.");
    // Each read of the property takes a new snapshot. Code that indexes in a loop should read it
    // once and keep the result, both to avoid copying the log every time and to see one consistent
    // state.
    cls.def_property_readonly(
        "entries", [](const Logger& logger) { return logger.entries_snapshot(); }, "List of entries");
    cls.def_property_readonly(
        "debug_entries",
        [](const Logger& logger) {
            // Only the message of each debug entry is passed on, in snapshot order; severity,
            // device and the other fields are left out. The snapshot is used directly as the range
            // of the loop, which keeps it alive until the last entry is read.
            std::vector<std::string> texts;
            for (const auto& entry : logger.debug_entries_snapshot()) texts.push_back(entry.msg);
            return texts;
        },
        "List of entries");
}

}  // namespace

// LogSeverity has to be registered before this call, since the LogEntry constructor uses one of
// its values as a default.
void bind_logger(py::module_& m) {
    // pybind11 writes a method's signature text when def runs; a type that is still unregistered
    // at that moment appears there under its C++ name.
    bind_log_entry(m);  // first, so that Logger.entries names it
    bind_logger_class(m);
}

}  // namespace mivo::bindings
