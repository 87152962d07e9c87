#pragma once
// The log that readers, the compiler and the studies append to. One mutex,
// shared by every Logger of the process, guards the appends and reads, so
// worker threads may log into one Logger.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "utils/enumerations.h"

namespace mivo {

// Local wall-clock time as "%Y-%m-%d %H:%M:%S".
std::string current_time_text();

// printf's "%f" text of a number (six decimals), independent of the locale.
std::string format_fixed(double value);

struct LogEntry {
    std::string time;
    std::string msg;
    LogSeverity severity = LogSeverity::Information;
    std::string device;
    std::string device_class;
    std::string device_property;
    std::string value;
    std::string expected_value;

    // An empty time is replaced by the current time.
    explicit LogEntry(const std::string& time = "", std::string msg = "",
                      LogSeverity severity = LogSeverity::Information, std::string device = "",
                      std::string value = "", std::string expected_value = "", std::string device_class = "",
                      std::string device_property = "");

    // time, severity, msg, device_class, device_property, device, value, expected_value
    std::vector<std::string> to_list() const;
    // time, device_class, device_property, device, value, expected_value
    std::vector<std::string> to_list_reduced() const;
    // "time severity: msg device value expected_value"
    std::string toString() const;
};

class Logger {
public:
    using EntryTuple = std::tuple<std::string, std::string, std::string, std::string>;
    using Dict = std::map<std::string, std::map<std::string, std::vector<EntryTuple>>>;

    std::vector<LogEntry> entries;
    std::vector<LogEntry> debug_entries;

    void add_error(const std::string& msg, const std::string& device = "", const std::string& value = "",
                   const std::string& expected_value = "", const std::string& device_class = "",
                   const std::string& device_property = "");
    void add_warning(const std::string& msg, const std::string& device = "", const std::string& value = "",
                     const std::string& expected_value = "", const std::string& device_class = "",
                     const std::string& device_property = "");
    void add_info(const std::string& msg, const std::string& device = "", const std::string& value = "",
                  const std::string& expected_value = "", const std::string& device_class = "",
                  const std::string& device_property = "");

    // Numeric forms: value and expected_value written with "%f".
    void add_error(const std::string& msg, const std::string& device, double value, double expected_value,
                   const std::string& device_class = "", const std::string& device_property = "");
    void add_warning(const std::string& msg, const std::string& device, double value, double expected_value,
                     const std::string& device_class = "", const std::string& device_property = "");

    // An Information entry holding only the message.
    void append(const std::string& txt);

    // Adds a Divergence entry when |value - expected_value| > tol.
    void add_divergence(const std::string& msg, const std::string& device = "", double value = 0.0,
                        double expected_value = 0.0, double tol = 1e-6);

    bool has_logs() const;

    // Room for `more` entries beyond those logged, so that a reader that logs
    // one entry per row does not move the entries as they grow.
    void reserve(size_t more);

    // severity text -> msg -> (time, device_class, device_property, device)
    Dict to_dict() const;

    // Writes the entries to standard output.
    void print() const;

    // Appends copies of the other logger's entries, stamped anew.
    void append_logger(const Logger& other);

    // Copies of the two lists, taken under the logger mutex.
    std::vector<LogEntry> entries_snapshot() const;
    std::vector<LogEntry> debug_entries_snapshot() const;

private:
    void add(LogEntry&& entry);

    static std::mutex mutex_;
};

}  // namespace mivo
