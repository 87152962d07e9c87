/*
 * Checks how log entries are built, rendered and collected. A LogEntry takes its time, texts and
 * severity at construction, and its list and string forms are compared field by field. A Logger
 * gathers such entries in a public vector that the tests read directly, then regroups them by
 * severity and message, prints them, copies them from another logger and takes them from parallel
 * workers. Times from the clock are checked by shape, while the printing test passes a fixed time.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "utils/logger.h"
#include "utils/parallel.h"

using mivo::LogEntry;
using mivo::Logger;
using mivo::LogSeverity;

namespace {
// Matches the whole string against the digit pattern, so extra text before or after fails. Ranges
// are not checked: 2024-99-99 99:99:99 would pass.
bool is_time_stamp(const std::string& s) {
    static const std::regex re(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    return std::regex_match(s, re);
}
}  // namespace

TEST(LogEntry, TimeStampAndForms) {
    LogEntry given("2024-03-05 14:07:09", "m", LogSeverity::Warning, "dev", "1", "2", "cls", "prop");
    EXPECT_EQ(given.time, "2024-03-05 14:07:09");
    // The full list reorders the constructor's arguments: severity moves ahead of the message, and
    // class and property come before the device.
    EXPECT_EQ(given.to_list(),
              (std::vector<std::string>{"2024-03-05 14:07:09", "Warning", "m", "cls", "prop", "dev", "1", "2"}));
    EXPECT_EQ(given.to_list_reduced(),
              (std::vector<std::string>{"2024-03-05 14:07:09", "cls", "prop", "dev", "1", "2"}));
    EXPECT_EQ(given.toString(), "2024-03-05 14:07:09 Warning: m dev 1 2");

    LogEntry stamped;
    EXPECT_TRUE(is_time_stamp(stamped.time)) << stamped.time;
    EXPECT_EQ(stamped.severity, LogSeverity::Information);

    LogEntry bad;
    // No severity name is expected for 7. toString needs the name and throws, while the reduced
    // list leaves the severity out and still works.
    bad.severity = static_cast<LogSeverity>(7);
    EXPECT_THROW(bad.toString(), std::runtime_error);
    EXPECT_NO_THROW(bad.to_list_reduced());
}

TEST(Logger, AddFormsFillTheirFields) {
    Logger log;
    log.add_error("e", "dev", "v", "ev", "cls", "prop");
    log.add_warning("w", "dev", 1.5, -2.0);
    log.add_info("i");
    log.append("abc");
    ASSERT_EQ(log.entries.size(), 4u);
    const auto& e = log.entries[0];
    EXPECT_EQ(e.severity, LogSeverity::Error);
    EXPECT_EQ(e.device_class, "cls");
    EXPECT_EQ(e.device_property, "prop");
    EXPECT_EQ(log.entries[1].value, "1.500000");
    EXPECT_EQ(log.entries[1].expected_value, "-2.000000");
    EXPECT_EQ(log.entries[2].severity, LogSeverity::Information);
    const auto& appended = log.entries[3];
    // The three trailing spaces are the separators before device, value and expected value, which
    // are written even when those texts are empty.
    EXPECT_EQ(appended.toString(), appended.time + " Information: abc   ");
    EXPECT_TRUE(is_time_stamp(appended.time));
}

TEST(Logger, NumbersAreFormattedLikePrintf) {
    EXPECT_EQ(mivo::format_fixed(1.5), "1.500000");
    EXPECT_EQ(mivo::format_fixed(-0.0), "-0.000000");
    EXPECT_EQ(mivo::format_fixed(1e20), "100000000000000000000.000000");
    EXPECT_EQ(mivo::format_fixed(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(mivo::format_fixed(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(Logger, Divergence) {
    Logger log;
    log.add_divergence("d", "dev", 1.0, 1.1);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].severity, LogSeverity::Divergence);
    EXPECT_EQ(log.entries[0].value, "1.000000");
    EXPECT_EQ(log.entries[0].expected_value, "1.100000");
    // 0.5 is exact in binary, so the difference equals the tolerance and adds nothing; it would
    // have to exceed it. The NaN call below adds nothing either, so the count stays at 1.
    log.add_divergence("d", "dev", 1.0, 1.5, 0.5);  // equal to the tolerance
    log.add_divergence("d", "dev", std::numeric_limits<double>::quiet_NaN(), 1.5);
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST(Logger, DictGroupsBySeverityAndMessage) {
    Logger log;
    EXPECT_TRUE(log.to_dict().empty());
    // Debug entries live in a separate vector that does not count towards has_logs.
    log.debug_entries.emplace_back("", "hidden");
    EXPECT_FALSE(log.has_logs());
    log.add_warning("same", "a", "", "", "c1", "p1");
    log.add_error("other", "b");
    log.add_warning("same", "c");
    const auto d = log.to_dict();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.begin()->first, "Error");  // byte-wise order
    const auto& same = d.at("Warning").at("same");
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(std::get<1>(same[0]), "c1");
    EXPECT_EQ(std::get<3>(same[0]), "a");
    EXPECT_EQ(std::get<3>(same[1]), "c");
}

TEST(Logger, PrintWritesHeaderAndEntries) {
    Logger log;
    testing::internal::CaptureStdout();
    log.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "--------------- Logger -----------------------\n");
    log.entries.emplace_back("2024-01-01 00:00:00", "x", LogSeverity::Error);
    testing::internal::CaptureStdout();
    log.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "--------------- Logger -----------------------\n2024-01-01 00:00:00 Error: x   \n");
}

TEST(Logger, AppendLoggerCopiesWithNewStamps) {
    Logger a, b;
    a.add_info("first");
    // Old stamps let the check below tell a fresh time from a copied one.
    b.entries.emplace_back("2000-01-01 00:00:00", "x", LogSeverity::Warning, "d", "v", "e", "c", "p");
    b.entries.emplace_back("2000-01-01 00:00:00", "y", LogSeverity::Error);
    a.append_logger(b);
    ASSERT_EQ(a.entries.size(), 3u);
    EXPECT_EQ(a.entries[1].msg, "x");
    EXPECT_EQ(a.entries[1].device_property, "p");
    EXPECT_NE(a.entries[1].time, "2000-01-01 00:00:00");
    EXPECT_EQ(a.entries[2].severity, LogSeverity::Error);
    EXPECT_EQ(b.entries.size(), 2u);
    a.append_logger(a);  // works on a snapshot
    EXPECT_EQ(a.entries.size(), 6u);
}

TEST(Logger, ConcurrentAddsAreAllKept) {
    Logger log;
    // Appends from parallel workers may land in any order, so the test relies on the count: a lost
    // append would leave fewer than 4000.
    mivo::ParallelFor(0, 4000, [&](int i) { log.add_warning("w", std::to_string(i)); }, 8);
    EXPECT_EQ(log.entries.size(), 4000u);
}

// Texts that are not UTF-8 (a file in another encoding, bytes from Python)
// are stored repaired, so every later reader gets valid UTF-8.
TEST(Logger, TextsAreStoredAsValidUtf8) {
    Logger log;
    log.add_info("bad \xff msg", "dev\xc3", "1", "2", "cl\x80ss", "prop");
    log.add_warning("caf\xc3\xa9");  // valid UTF-8 unchanged
    const LogEntry e("t\xe9", "\xfe");
    // An invalid byte is taken as the code point of the same value and encoded again: ff becomes
    // U+00FF, stored as c3 bf, and a lone c3 at the end becomes c3 83.
    EXPECT_EQ(log.entries[0].msg, "bad \xc3\xbf msg");
    EXPECT_EQ(log.entries[0].device, "dev\xc3\x83");
    EXPECT_EQ(log.entries[0].device_class, "cl\xc2\x80ss");
    EXPECT_EQ(log.entries[1].msg, "caf\xc3\xa9");
    EXPECT_EQ(e.time, "t\xc3\xa9");
    EXPECT_EQ(e.msg, "\xc3\xbe");
    EXPECT_EQ(log.to_dict().at("Information").count("bad \xc3\xbf msg"), 1u);
}
