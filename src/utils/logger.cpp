/*
 * Builds log entries and keeps them in a logger's list. The add_* methods and append turn their
 * arguments into a LogEntry, whose constructor stamps the time and repairs the texts, and hand it
 * to add, which takes the mutex only for the push. Readers such as to_dict, print and the
 * snapshots hold that same mutex while they walk or copy a list. The mutex is static and not
 * recursive, so code that holds it must not call another method that locks it.
 */
#include "utils/logger.h"

#include <charconv>
#include <cmath>
#include <chrono>
#include <ctime>

#include "utils/console.h"
#include "utils/text_reading.h"

namespace mivo {

std::mutex Logger::mutex_;

// Each thread keeps its own cached text and second, so no lock is needed. The initial -1 differs
// from any present clock reading, which makes a thread's first call format the text.
std::string current_time_text() {
    // The text changes once a second: a reader that logs a line per device
    // formats it once per second, not once per entry.
    thread_local std::time_t formatted_at = -1;
    thread_local std::string text;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    if (now != formatted_at) {
        std::tm local{};
        // localtime_r fills the caller's own struct, where localtime would share one static buffer
        // between threads.
        localtime_r(&now, &local);
        char buffer[32];
        const size_t n = std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
        text.assign(buffer, n);
        formatted_at = now;
    }
    return text;
}

namespace {
// A text kept as it came when it is valid UTF-8 (no copy), else repaired.
std::string utf8_text(std::string&& text) { return is_valid_utf8(text) ? std::move(text) : repair_utf8(text); }
}  // namespace

// to_chars writes no terminating null, so the string is cut at result.ptr. 1.5 gives "1.500000";
// infinities and NaN come out as words such as "inf" and "nan".
std::string format_fixed(double value) {
    char buffer[400];  // the longest "%f" text of a double is 317 characters
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// The parameters put value and expected_value before device_class and device_property, unlike the
// member order. All of them are strings, so a swapped argument compiles without complaint.
LogEntry::LogEntry(const std::string& time_, std::string msg_, LogSeverity severity_, std::string device_,
                   std::string value_, std::string expected_value_, std::string device_class_,
                   std::string device_property_)
    // Texts are stored as valid UTF-8 (stray bytes read as Latin-1), so that
    // one bad text can never make the log unreadable from Python.
    : time(time_.empty() ? current_time_text() : repair_utf8(time_)),
      msg(utf8_text(std::move(msg_))),
      severity(severity_),
      device(utf8_text(std::move(device_))),
      device_class(utf8_text(std::move(device_class_))),
      device_property(utf8_text(std::move(device_property_))),
      value(utf8_text(std::move(value_))),
      expected_value(utf8_text(std::move(expected_value_))) {}

std::vector<std::string> LogEntry::to_list() const {
    return {time, log_severity_to_text(severity), msg, device_class, device_property, device, value, expected_value};
}

std::vector<std::string> LogEntry::to_list_reduced() const {
    return {time, device_class, device_property, device, value, expected_value};
}

// Empty fields still leave their separating spaces, so an entry with only a message ends in three
// spaces.
std::string LogEntry::toString() const {
    return time + " " + log_severity_to_text(severity) + ": " + msg + " " + device + " " + value + " " +
           expected_value;
}

// The entry arrives fully built, so time formatting and text repair happen before the lock is
// taken.
void Logger::add(LogEntry&& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries.push_back(std::move(entry));
}

void Logger::add_error(const std::string& msg, const std::string& device, const std::string& value,
                       const std::string& expected_value, const std::string& device_class,
                       const std::string& device_property) {
    add(LogEntry("", msg, LogSeverity::Error, device, value, expected_value, device_class, device_property));
}

void Logger::add_warning(const std::string& msg, const std::string& device, const std::string& value,
                         const std::string& expected_value, const std::string& device_class,
                         const std::string& device_property) {
    add(LogEntry("", msg, LogSeverity::Warning, device, value, expected_value, device_class, device_property));
}

void Logger::add_info(const std::string& msg, const std::string& device, const std::string& value,
                      const std::string& expected_value, const std::string& device_class,
                      const std::string& device_property) {
    add(LogEntry("", msg, LogSeverity::Information, device, value, expected_value, device_class,
                 device_property));
}

// Formats both numbers and passes them to the text overload, so numeric and text errors end up in
// the same form.
void Logger::add_error(const std::string& msg, const std::string& device, double value, double expected_value,
                       const std::string& device_class, const std::string& device_property) {
    add_error(msg, device, format_fixed(value), format_fixed(expected_value), device_class, device_property);
}

void Logger::add_warning(const std::string& msg, const std::string& device, double value,
                         double expected_value, const std::string& device_class,
                         const std::string& device_property) {
    add_warning(msg, device, format_fixed(value), format_fixed(expected_value), device_class, device_property);
}

void Logger::append(const std::string& txt) { add(LogEntry("", txt, LogSeverity::Information)); }

void Logger::add_divergence(const std::string& msg, const std::string& device, double value,
                            double expected_value, double tol) {
    // The comparison is strict: with tol 0.5, the values 1.0 and 1.5 differ by exactly 0.5 and log
    // nothing. Two equal infinities subtract to NaN and are skipped as well.
    if (!(std::abs(value - expected_value) > tol)) return;  // NaN never diverges
    add(LogEntry("", msg, LogSeverity::Divergence, device, format_fixed(value), format_fixed(expected_value)));
}

bool Logger::has_logs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !entries.empty();
}

void Logger::reserve(size_t more) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Compares by subtraction because entries.size() + more could wrap around. A request too large
    // to meet is ignored, since reserving is only an optimisation.
    if (more > entries.max_size() - entries.size()) return;
    entries.reserve(entries.size() + more);
}

// Groups by severity text, then by message, both in sorted key order; entries that share both keep
// their logged order, duplicates included. The value and expected_value are left out of the
// tuples.
Logger::Dict Logger::to_dict() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Dict out;
    for (const auto& entry : entries) {
        auto& by_msg = out[log_severity_to_text(entry.severity)];
        by_msg[entry.msg].emplace_back(entry.time, entry.device_class, entry.device_property, entry.device);
    }
    return out;
}

// Gathers the whole text first and writes it in one call, with the mutex held to the end so that
// no entry is added meanwhile.
void Logger::print() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text = "--------------- Logger -----------------------\n";
    try {
        for (const auto& entry : entries) {
            text += entry.toString();
            text += '\n';
        }
    } catch (...) {
        write_stdout(text);  // what came before the bad entry is still shown
        throw;
    }
    write_stdout(text);
}

// Copies go through add with an empty time, which the constructor replaces by the current one.
// Only entries is copied, not debug_entries. A logger of three entries appended to itself ends
// with six.
void Logger::append_logger(const Logger& other) {
    // Appending a logger to itself works on a snapshot of its entries.
    std::vector<LogEntry> snapshot;
    const std::vector<LogEntry>* source = &other.entries;
    if (&other == this) {
        // The lock must end with this block, because add locks the same mutex in the loop below.
        // Walking entries directly would also break once a push reallocates it.
        std::lock_guard<std::mutex> lock(mutex_);
        snapshot = entries;
        source = &snapshot;
    }
    for (const auto& e : *source) {
        add(LogEntry("", e.msg, e.severity, e.device, e.value, e.expected_value, e.device_class,
                     e.device_property));
    }
}

// The returned copy is complete before the lock is released, so the caller can walk it while other
// threads log.
std::vector<LogEntry> Logger::entries_snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries;
}

std::vector<LogEntry> Logger::debug_entries_snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return debug_entries;
}

}  // namespace mivo
