/*
 * Checks how MATPOWER case text becomes a grid, in three stages: splitting a matrix block into
 * rows, parsing a whole case into typed tables, and converting those tables into buses, branches
 * and other devices. Small case texts are built from shared fragments, changed in one place, and
 * compared either with a result or with the exact message of a refusal. The parse helper stops
 * after the tables, while the convert helper runs both steps and joins their log entries, parse
 * entries first, so tests that look at the last entry see the conversion. Entries are compared in
 * order, because the log is how the reader tells what it converted, left out or did not run. The
 * last tests go through real paths, where the file ending chooses the reader and a failure gives
 * an empty optional plus a log entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/io/matpower_case.h"
#include "engine/io/matpower_reader.h"
#include "engine/io/read_file.h"
#include "test_support.h"

using namespace mivo;
using mivo::testing_support::error_text;
using mivo::testing_support::TempDir;

namespace {

// Radians in one degree (pi / 180). The extended branch rows give their shift limits in degrees
// and the grid holds radians, so a limit of 10 is expected as 10 * kDeg, about 0.1745.
constexpr double kDeg = 0.017453292519943295;

// Parses one text into a fresh case, so nothing carries over between texts. The parser's return
// value, which tells whether a bus table was found, goes out through the optional pointer, and a
// refusal passes through as an exception that the callers catch. The name "case.m" is what the log
// entry about missing bus data carries as its device.
MatpowerCase parse(const std::string& text, bool* found_bus = nullptr) {
    MatpowerCase c;
    const bool ok = parse_matpower_text(c, text, "case.m");
    if (found_bus) *found_bus = ok;
    return c;
}

// Reduces the log to its message texts in the order they were written, so that one comparison
// checks the wording, the number and the order of the entries at once.
std::vector<std::string> messages(const Logger& logger) {
    std::vector<std::string> out;
    for (const auto& e : logger.entries) out.push_back(e.msg);
    return out;
}

// Two 345 kV buses (1 slack, 2 PQ with a load), then `extra`.
std::string two_buses(const std::string& extra = "") {
    // The base power and the bus table come first, so an assignment of the same table or value in
    // the extra text is the later one and replaces what stands here. That is how a test sets a bad
    // base: two_buses("mpc.baseMVA = 0;") holds two assignments and is judged by the second. The
    // bus rows have exactly 13 values, the fewest a bus row may have.
    return "function mpc = t\nmpc.baseMVA = 100;\nmpc.bus = [\n"
           "1 3 0 0 0 0 1 1.0 0 345 1 1.1 0.9;\n"
           "2 1 90 30 0 0 1 1.0 0 345 1 1.1 0.9;\n];\n" +
           extra;
}

// The unit and branch tables a case needs (MATPOWER refuses a case without
// either); a test of one table adds the other.
const std::string kOneGen = "mpc.gen = [1 0 0 0 0 1 100 1 0 0];\n";
// Joins the two buses of two_buses, with tap ratio 0 and shift 0, and has exactly the 13 basic
// columns. It ends with a line feed, as the generator table does, so the two can be joined in
// either order.
const std::string kOneBranch = "mpc.branch = [1 2 0.01 0.1 0 0 0 0 0 0 1 -360 360];\n";

// Keeps the grid together with the log of both steps, since most conversion tests check a device
// and the message that announced it.
struct Converted {
    MultiCircuit grid;
    Logger logger;
};

// Runs parse and conversion in the order the file reader does, but without asking whether a bus
// table was found. An exception from either step reaches the caller, so a test of a refusal need
// not know which step refused.
Converted convert(const std::string& text) {
    MatpowerCase c = parse(text);
    Converted out{MultiCircuit(), Logger()};
    // The parse entries are copied before the conversion writes its own. Tests that read the last
    // entry, or the first one of a text that parses without messages, rely on this order.
    out.logger.append_logger(c.logger);
    out.grid = matpower_to_grid(c, "case.m", out.logger);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- parse: blocks and rows

TEST(MatpowerParse, MatrixRowsFollowMatlabReading) {
    // A block as written in a file, and the rows it must give. Rows may differ in length here: the
    // matrix reader keeps them as they are, and the rule that a table's rows share one length is
    // checked later, when a case is parsed.
    struct Case {
        const char* block;
        std::vector<std::vector<double>> rows;
    };
    // In "[1 2 abc 4; 5]" the text abc ends its row, so the 4 after it is lost and the row is {1,
    // 2}, while the ";" still opens the next row {5}. An empty block and a text without a bracket
    // both give no rows.
    const Case cases[] = {
        {"[1 2 3]", {{1, 2, 3}}},
        {"[1,2,3]", {{1, 2, 3}}},                        // a comma separates numbers
        {"[1, 2, 3]", {{1, 2, 3}}},
        {"[1 1; 2 3]", {{1, 1}, {2, 3}}},                // ";" ends a row, the next follows
        {"[\n 1 2 % note\n % 9 9\n 3 4;\n]", {{1, 2}, {3, 4}}},  // comments
        {"[1 Inf -Inf nan NaN 5]", {{1, INFINITY, -INFINITY, NAN, NAN, 5}}},
        {"[1 2 abc 4; 5]", {{1, 2}, {5}}},              // a non-number ends its row
        {"[]", {}},
        {"no bracket", {}},
    };
    // The text that ended a row is kept with its place (a quoted text whole); a row it left empty is not kept.
    const auto stopped = parse_matpower_matrix("[1 2 3x 4\n5 6\nabc 7\n8 'a%; b'' c' 9]");
    // Of the four lines, "abc 7" stops at its first value and leaves nothing, so three rows
    // remain: {1, 2}, {5, 6} and {8}. The sizes are asserted before the stops are indexed, so that
    // a wrong count ends the test instead of reading past the end.
    ASSERT_EQ(stopped.n_rows(), 3u);
    EXPECT_EQ(stopped.row(0).size(), 2u);
    ASSERT_EQ(stopped.stops.size(), 3u);
    // A stop holds a row index counted from 0 among the kept rows and a column counted from 1.
    // Here 3x is the third value of the first row, hence row 0 and column 3.
    EXPECT_EQ(std::make_tuple(stopped.stops[0].row, stopped.stops[0].column, stopped.stops[0].text),
              std::make_tuple(std::size_t{0}, std::size_t{3}, std::string("3x")));
    // The stop at abc carries row 2, the index its row would have taken. As that row was left
    // empty and not kept, the next line takes the same index, and the stop after the 8 also says
    // row 2, there with column 2.
    EXPECT_EQ(std::make_tuple(stopped.stops[1].row, stopped.stops[1].column, stopped.stops[1].text),
              std::make_tuple(std::size_t{2}, std::size_t{1}, std::string("abc")));
    EXPECT_EQ(std::make_tuple(stopped.stops[2].row, stopped.stops[2].column, stopped.stops[2].text),
              std::make_tuple(std::size_t{2}, std::size_t{2}, std::string("'a%; b'' c'")));
    for (const auto& c : cases) {
        const auto m = parse_matpower_matrix(c.block);
        ASSERT_EQ(m.n_rows(), c.rows.size()) << c.block;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const auto row = m.row(i);
            // The row length is asserted before its values are compared, because the inner loop
            // indexes the expected row with the length of the row that was read.
            ASSERT_EQ(row.size(), c.rows[i].size()) << c.block;
            for (std::size_t k = 0; k < row.size(); ++k) {
                // NaN is unequal to itself, so an expected NaN is checked with isnan. Infinities
                // compare equal and go through the ordinary comparison.
                if (std::isnan(c.rows[i][k])) EXPECT_TRUE(std::isnan(row[k])) << c.block;
                else EXPECT_EQ(row[k], c.rows[i][k]) << c.block;
            }
        }
    }
}

// Table names are matched with their letter case, and the optional columns of a branch row count
// only when the row has exactly the extended length. The two spellings of the DC bus table both
// feed one list.
TEST(MatpowerParse, TablesKeysAndOptionalColumnGroups) {
    const std::string text = two_buses(
        "mpc.areas = [1 1; 2 3];\n"
        "mpc.Bus = [9 1 0 0 0 0 1 1 0 345 1 1.1 0.9];\n"  // other capitals: ignored
        "mpc.branch = [\n"
        "1 2 0.01 0.1 0 0 0 0 0 0 1 -360 360 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 0;\n"
        "];\n"
        "mpc.busdc = [1 1 0 1 320 1.1 0.9 0];\nmpc.dcbus = [2 1 0 1 320 1.1 0.9 0];\n" + kOneGen);
    // Starts as false so that the check after the parse shows that the parser reported the bus
    // table, not a value left from before.
    bool ok = false;
    const auto c = parse(text, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(c.buses.size(), 2u);
    // Without a name table a bus is named after its number, so the second bus is "2".
    EXPECT_EQ(c.buses[1].name, "2");
    ASSERT_EQ(c.areas.size(), 2u);
    EXPECT_EQ(c.areas[1].AREA_I, 2);
    EXPECT_EQ(c.areas[1].PRICE_REF_BUS, 3);
    ASSERT_EQ(c.branches.size(), 1u);
    EXPECT_FALSE(c.branches[0].extended);  // 38 values: columns 1-21 only
    // The values after the 13 basic columns are numbered 1, 2, 3 and so on, which lets a result
    // show the column it came from. QT is the fourth of them, column 17, and so it is read even
    // though the row, with 38 values, does not count as extended.
    EXPECT_EQ(c.branches[0].QT, 4.0);
    EXPECT_EQ(c.branches[0].VF_SET, 0.0);
    const auto extended = parse(two_buses(
        "mpc.branch = [1 2 0.01 0.1 0 0 0 0 0 0 1 -360 360 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 "
        "23 24];\n"));
    ASSERT_EQ(extended.branches.size(), 1u);
    EXPECT_TRUE(extended.branches[0].extended);  // exactly 37
    // With the trailing 0 gone the row has 13 + 24 = 37 values. VF_SET is column 22, the ninth
    // after the basic ones and so 9, and KDP is the last column and so 24.
    EXPECT_EQ(extended.branches[0].VF_SET, 9.0);
    EXPECT_EQ(extended.branches[0].KDP, 24.0);
    // One row came from busdc and one from dcbus, and they stand in the order in which the text
    // gives the tables.
    ASSERT_EQ(c.dc_buses.size(), 2u);
    EXPECT_EQ(c.dc_buses[0].BUSDC_I, 1);
    EXPECT_EQ(c.dc_buses[1].BUSDC_I, 2);
}

// A refusal names the table and, for a bad value, its row and column counted from 1, so the
// messages are compared in full. Which values are allowed depends on the column: whole numbers for
// bus numbers, finite numbers for quantities such as demand and impedance, and for reactive limits
// infinity but not NaN.
TEST(MatpowerParse, ShortRowsAndBadIntegersAreRefused) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The first text has three generator rows that are all too short, and the message names row 1:
    // the check stops at the first bad row. Texts that start with mpc.bus fail in their own bus
    // table, the others use two_buses so that the fault lies in the table under test.
    const Case cases[] = {
        {two_buses("mpc.gen = [1 0 0 0 0 1 100 1 0; 1 0 0 0 0 1 100 1 0; 2 0 0 0 0 1 100 1 0];\n"),
         "MATPOWER gen row 1 has 9 values, at least 10 are needed"},
        {"mpc.bus = [1 3 0 0 0 0 1 1 0 345 1 1.1];", "MATPOWER bus row 1 has 12 values, at least 13 are needed"},
        {two_buses("mpc.convdc = [1 2 1 1 0 0 0 1 0 0 0 1 0 0 0 0 0 345 1.1 0.9 0 1 0 0];"),
         "MATPOWER convdc row 1 has 24 values, at least 34 are needed"},
        {two_buses("mpc.dcline = [1 2 1 10 10 0 0 1 1];"),
         "MATPOWER dcline row 1 has 9 values, at least 17 are needed"},
        {two_buses("mpc.gen = [1 0 0 Inf -Inf 1 100 1 0 0; NaN 0 0 0 0 1 100 1 0 0];"),
         "MATPOWER gen row 2 column 1 holds nan, a 32-bit integer is needed"},
        {"mpc.bus = [3e9 3 0 0 0 0 1 1 0 345 1 1.1 0.9];",
         "MATPOWER bus row 1 column 1 holds 3e+09, a 32-bit integer is needed"},
        // A value the grid is built from must be finite; a limit may be infinite but not NaN.
        {"mpc.bus = [1 3 NaN 0 0 0 1 1 0 345 1 1.1 0.9];",
         "MATPOWER bus row 1 column 3 holds nan, a finite number is needed"},
        {two_buses("mpc.branch = [1 2 0.01 Inf 0 250 250 250 0 0 1 -360 360];"),
         "MATPOWER branch row 1 column 4 holds inf, a finite number is needed"},
        {two_buses("mpc.gen = [1 0 0 NaN -Inf 1 100 1 0 0];"),
         "MATPOWER gen row 1 column 4 holds nan, a number is needed"},
        {two_buses("mpc.gen = [1 0 0 0 0 1 100 1 0 0];\nmpc.gencost = [2 0 0 3 0.01 -Inf 0];"),
         "MATPOWER gencost row 1 column 6 holds -inf, a finite number is needed"},
        {two_buses("mpc.baseMVA = 0;"), "MATPOWER baseMVA must be a finite number above 0, the file gives 0"},
        {two_buses("mpc.baseMVA = -100;"), "MATPOWER baseMVA must be a finite number above 0, the file gives -100"},
        {two_buses("mpc.baseMVA = Inf;"), "MATPOWER baseMVA must be a finite number above 0, the file gives inf"},
        {two_buses("mpc.baseMVA = NaN;"), "MATPOWER baseMVA must be a finite number above 0, the file gives nan"},
        // An expression is not read as the number it begins with, nor a table as the block in it.
        {two_buses("mpc.baseMVA = 2*50;"), "MATPOWER baseMVA must be a finite number above 0, the file gives 2*50"},
        {two_buses("mpc.baseMVA = 100 / 2;"),
         "MATPOWER baseMVA must be a finite number above 0, the file gives 100 / 2"},
        {two_buses("mpc.gen = [1 0 0 0 0 1 100 1 0 0] * 2;"),
         "MATPOWER gen holds [1 0 0 0 0 1 100 1 0 0] * 2, which is not a matrix of numbers"},
        {two_buses("mpc.gen = [1 0 0 0 0 1 100 1 0 0]';"),
         "MATPOWER gen holds [1 0 0 0 0 1 100 1 0 0]', which is not a matrix of numbers"},
        {"mpc.bus = ones(2,\n 13);", "MATPOWER bus holds ones(2, 13), which is not a matrix of numbers"},
        {two_buses("mpc.gencost = [2 0 0 1 5;\n2 0 0 1 6;\n"),
         "MATPOWER gencost holds [2 0 0 1 5; 2 0 0 1 6;, which is not a matrix of numbers"},
        // Bus types are MATPOWER's 1 to 4.
        {"mpc.bus = [1 3 0 0 0 0 1 1 0 345 1 1.1 0.9;\n2 0 0 0 0 0 1 1 0 345 1 1.1 0.9];",
         "MATPOWER bus row 2 column 2 holds 0, a bus type of 1 to 4 is needed"},
        {"mpc.bus = [1 5 0 0 0 0 1 1 0 345 1 1.1 0.9];",
         "MATPOWER bus row 1 column 2 holds 5, a bus type of 1 to 4 is needed"},
        {"mpc.bus = [1 -1 0 0 0 0 1 1 0 345 1 1.1 0.9];",
         "MATPOWER bus row 1 column 2 holds -1, a bus type of 1 to 4 is needed"},
    };
    // Each text is parsed twice, since one macro checks the exception's type and error_text gives
    // its message. Both parses start from a new case, so the second is not affected by what the
    // first had filled in before it threw.
    for (const auto& c : cases) {
        MatpowerCase mp;
        EXPECT_THROW(parse_matpower_text(mp, c.text, "x.m"), std::invalid_argument) << c.text;
        EXPECT_EQ(error_text([&] { MatpowerCase m2; parse_matpower_text(m2, c.text, "x.m"); }), c.error);
    }
    // Inf in a real column is a number.
    const auto c = parse(two_buses("mpc.gen = [2 1 2 Inf -Inf 1.01 100 1 250 10];"));
    // The infinities stand in columns 4 and 5, the reactive limits. The value after them, 1.01,
    // must still land in VG, which shows that an infinity takes up one column like any other
    // number.
    ASSERT_EQ(c.generators.size(), 1u);
    EXPECT_EQ(c.generators[0].GEN_BUS, 2);
    EXPECT_TRUE(std::isinf(c.generators[0].QMAX));
    EXPECT_EQ(c.generators[0].VG, 1.01);
}

// Covers how names are given to buses by position, how the base value is delimited, and the
// difference between a missing bus table and an empty one.
TEST(MatpowerParse, BusNamesBaseMvaAndEmptyFiles) {
    auto c = parse(two_buses("mpc.bus_name = {\n  'North, upper';\n  'South';\n};\n"));
    EXPECT_EQ(c.buses[0].name, "North, upper");  // a comma inside quotes stays
    EXPECT_EQ(c.buses[1].name, "South");
    c = parse(two_buses("mpc.bus_name = { 'A' };"));  // fewer names than buses: the others keep their numbers
    EXPECT_EQ(c.buses[0].name, "A");
    EXPECT_EQ(c.buses[1].name, "2");
    c = parse(two_buses("mpc.bus_name = { 'Caf\xe9' };"));  // Latin-1 byte repaired to UTF-8
    EXPECT_EQ(c.buses[0].name, "Caf\xc3\xa9");

    // The bus table is empty on purpose: it is enough for the text to be a case, and no bus row
    // can affect the check of the base value.
    EXPECT_EQ(parse("mpc.baseMVA = 250;\nmpc.bus = [];").base_mva, 250.0);
    EXPECT_EQ(parse("mpc.baseMVA = 250\nmpc.bus = [];").base_mva, 250.0);  // no ";": a statement all the same
    // The ";" stands inside the comment and so ends nothing. The statement ends at the line feed,
    // with 10 as its value.
    EXPECT_EQ(parse("mpc.baseMVA = 10 % MVA;\nmpc.bus = [];").base_mva, 10.0);
    // A value that is not a number, or beyond a double's range, is named.
    EXPECT_EQ(error_text([] { parse("mpc.baseMVA = abc;"); }),
              "MATPOWER baseMVA must be a finite number above 0, the file gives abc");
    // The type differs although the wording is the same: a text that is no number throws
    // std::invalid_argument, while 1e999, a well-formed number too large for a double, throws
    // std::out_of_range. Callers that catch only one of the two would miss the other.
    EXPECT_THROW(parse("mpc.baseMVA = abc;"), std::invalid_argument);
    EXPECT_EQ(error_text([] { parse("mpc.baseMVA = 1e999;"); }),
              "MATPOWER baseMVA must be a finite number above 0, the file gives 1e999");
    EXPECT_THROW(parse("mpc.baseMVA = 1e999;"), std::out_of_range);

    // Starts as true, the opposite of the expected answer, so that an unwritten flag would fail
    // the check.
    bool ok = true;
    c = parse("", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(messages(c.logger), std::vector<std::string>{"No bus data"});
    EXPECT_EQ(c.logger.entries[0].device, "case.m");
    // Empty tables are tables, as MATPOWER's loadcase takes them.
    c = parse("mpc.bus = [\n];\nmpc.gen = [];\nmpc.branch = [];", &ok);
    // A text without any bus assignment reports no bus data, but an assigned table with no rows
    // counts as found and logs nothing. The return value therefore speaks of the table being
    // there, not of its having rows.
    EXPECT_TRUE(ok);
    EXPECT_TRUE(c.buses.empty());
    EXPECT_TRUE(c.logger.entries.empty());
}

namespace {

// A case written plainly, in parts that the cases below reorder or change.
struct PlainCase {
    // A base of 50 instead of the 100 used by two_buses makes it visible in the summary when some
    // other assignment of the base was taken.
    std::string base = "mpc.baseMVA = 50;";
    std::string bus =
        "mpc.bus = [\n1 3 0 0 0 0 1 1.0 0 345 1 1.1 0.9;\n2 2 0 0 0 0 1 1.0 0 345 1 1.1 0.9;\n"
        "3 1 90 30 0 0 1 1.0 0 345 1 1.1 0.9;\n];";
    // The two generator rows differ in their limits, and the tests below find a row by its ending:
    // "250 10;" occurs first in row 1 and "300 10;" first in row 2. Changing these numbers can
    // move a replacement to another row or table without any compile error.
    std::string gen = "mpc.gen = [\n1 0 0 300 -300 1.02 100 1 250 10;\n2 150 0 300 -300 1.0 100 1 300 10;\n];";
    std::string gencost = "mpc.gencost = [\n2 0 0 3 0.01 40 5;\n2 0 0 3 0.02 30 7;\n];";
    std::string branch =
        "mpc.branch = [\n1 2 0.01 0.1 0 250 250 250 0 0 1 -360 360;\n2 3 0.01 0.1 0 250 250 250 0 0 1 -360 360;\n];";
    // The name table takes five lines and stands last in the text, which the line numbers computed
    // in the tests below depend on.
    std::string names = "mpc.bus_name = {\n'North';\n'South';\n'East';\n};";

    // Joins the parts in a fixed order, each ended by a line feed, so the number of line feeds is
    // the number of lines and a statement added at the end starts on the next one. An empty head
    // gives a script without a function line, which the tests of byte-order marks and of helper
    // functions need.
    std::string text(const std::string& head = "function mpc = t\n") const {
        return head + base + "\n" + bus + "\n" + gen + "\n" + gencost + "\n" + branch + "\n" + names + "\n";
    }
};

// Changes the first occurrence only, so the searched text must be specific enough to hit the
// intended row. A search that finds nothing is recorded as a failure and the text comes back
// unchanged. EXPECT is used because gtest's fatal assertions return without a value and so cannot
// stand in a function that returns one.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// What a case holds of its file: the base, the buses with their names, the generators with their costs and the
// branches.
std::string case_summary(const MatpowerCase& c) {
    // Two texts count as read alike when these lines are equal, so what is left out does not take
    // part: reactive limits, voltage set points, nominal voltages, ratings and log entries. A case
    // whose text differs only there still gives the plain summary. Numbers are printed with the
    // stream's default six significant digits.
    std::ostringstream s;
    s << "base " << c.base_mva << " areas " << c.areas.size() << "\n";
    for (const auto& b : c.buses)
        s << "bus " << b.BUS_I << " " << b.BUS_TYPE << " " << b.PD << " " << b.QD << " " << b.VMIN << " " << b.name
          << "\n";
    for (const auto& g : c.generators)
        s << "gen " << g.GEN_BUS << " " << g.PG << " " << g.PMAX << " " << g.PMIN << " " << g.COST_C2 << " "
          << g.COST_C1 << " " << g.COST_C0 << "\n";
    for (const auto& b : c.branches)
        s << "branch " << b.F_BUS << " " << b.T_BUS << " " << b.BR_R << " " << b.BR_X << "\n";
    return s.str();
}

// The text with each line feed written as `end`.
std::string line_ends(const std::string& text, const std::string& end) {
    // Rebuilds the text character by character, so every line feed is replaced, also those between
    // the rows of a table. With "\r" the result has no line feed left at all.
    std::string out;
    for (const char c : text) out += c == '\n' ? end : std::string(1, c);
    return out;
}

// Counts line feeds, not lines: the position right after a text that ends with one is on line
// count + 1.
std::size_t line_count(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// Each text is the plain case with one change. Either it still reads as the plain case, or it is
// refused with a message that names the place, so that a construct the reader does not understand
// never turns silently into other numbers.
TEST(MatpowerParse, TextsReadAsMatlabReadsThemOrRefusedByName) {
    const PlainCase plain;
    const std::string text = plain.text();
    const std::string expected = case_summary(parse(text));
    // The plain summary is itself the reference for many comparisons below, so it is first checked
    // against known values. Otherwise a reading wrong in the same way for each text would pass. In
    // "gen 1 0 250 10 0.01 40 5" the fields are the bus, PG, PMAX, PMIN and the three cost
    // coefficients from the second down to the constant.
    ASSERT_NE(expected.find("bus 3 1 90 30 0.9 East\ngen 1 0 250 10 0.01 40 5\ngen 2 150 300 10 0.02 30 7"),
              std::string::npos)
        << expected;
    // These three strings must match the rows in PlainCase character for character, since they
    // serve as search texts.
    const std::string bus3 = "3 1 90 30 0 0 1 1.0 0 345 1 1.1 0.9;";
    const std::string bus1 = "1 3 0 0 0 0 1 1.0 0 345 1 1.1 0.9;";
    const std::string bus2 = "2 2 0 0 0 0 1 1.0 0 345 1 1.1 0.9;";
    const std::string bom = "\xEF\xBB\xBF";
    // Builds a script from the given parts without a function line, one part after the other in
    // the order listed. It takes pointers so that the parts need not be copied into the list.
    const auto reordered = [&](std::initializer_list<const std::string*> parts) {
        std::string out;
        for (const std::string* part : parts) out += *part + "\n";
        return out;
    };
    // With n line feeds in the plain text, an added block starts on line n + 1. For an added "if
    // kw" the condition is on n + 1 and the assignment inside it on n + 2; after "end", a blank
    // line and a function line, the assignment is on n + 4.
    const std::string last = std::to_string(line_count(text) + 1);  // the first line after the case
    struct Case {
        std::string text;
        std::string error;  // empty: the plain case
    };
    // Dropping the ";" of bus 1 and putting bus 2 on the same line merges them into one row of 13
    // + 13 = 26 values, so what is then row 2 is bus 3 with 13, and the lengths disagree. A "..."
    // at the line end joins the two lines with the same effect. Where an earlier table is put
    // before the plain one, the empty error means that nothing of the earlier table may remain.
    const Case cases[] = {
        // A value with trailing text, in a row's last required column and after it.
        {replaced(text, bus3, "3 1 90 30 0 0 1 1.0 0 345 1 1.1 2*0.45;"),
         "MATPOWER bus row 3 column 13 holds 2*0.45, which is not a number"},
        {replaced(text, bus3, "3 1 90 30 0 0 1 1.0 0 345 1 1.1 0.9abc;"),
         "MATPOWER bus row 3 column 13 holds 0.9abc, which is not a number"},
        {replaced(text, bus3, "3 1 90 30 0 0 1 1.0 0 345 1 1.1 0.9.3;"),
         "MATPOWER bus row 3 column 13 holds 0.9.3, which is not a number"},
        {replaced(text, bus3, "3 1 90 30 0 0 1 1.0 0 345 1 1.1 0.9 oops;"),
         "MATPOWER bus row 3 column 14 holds oops, which is not a number"},
        {replaced(text, "250 10;", "250 5*2;"), "MATPOWER gen row 1 column 10 holds 5*2, which is not a number"},
        {replaced(text, "300 10;", "300 150x;"), "MATPOWER gen row 2 column 10 holds 150x, which is not a number"},
        // A quoted text is named whole: its "%" starts no comment that would hide the next row.
        {replaced(text, bus1 + "\n" + bus2, bus1.substr(0, bus1.size() - 1) + " 'x%y'; " + bus2),
         "MATPOWER bus row 1 column 14 holds 'x%y', which is not a number"},
        // A later assignment replaces the earlier one.
        {replaced(text, plain.gen, "mpc.gen = [9 0 0 0 0 1 100 1 0 0];\n" + plain.gen), ""},
        {replaced(text, plain.bus, "mpc.bus = [7 1 0 0 0 0 1 1 0 345 1 1.1 0.9];\n" + plain.bus), ""},
        {replaced(text, plain.gencost, "mpc.gencost = [2 0 0 1 9];\n" + plain.gencost), ""},
        // Rows of different lengths.
        {replaced(text, bus1 + "\n" + bus2, bus1.substr(0, bus1.size() - 1) + " " + bus2),
         "MATPOWER bus row 2 has 13 values, row 1 has 26: the rows of a table must be of one length"},
        {replaced(text, bus1 + "\n" + bus2, bus1.substr(0, bus1.size() - 1) + " ...\n" + bus2),
         "MATPOWER bus row 2 has 13 values, row 1 has 26: the rows of a table must be of one length"},
        {replaced(text, "250 10;", "250 10 0 0 0 0 0 0 0 0 0 0 0;"),
         "MATPOWER gen row 2 has 10 values, row 1 has 21: the rows of a table must be of one length"},
        {replaced(text, "2 3 0.01 0.1 0 250 250 250 0 0 1 -360 360;", "2 3 0.01 0.1 0 250 250 250 0 0 1 -360 360 0;"),
         "MATPOWER branch row 2 has 14 values, row 1 has 13: the rows of a table must be of one length"},
        {replaced(text, "2 0 0 3 0.02 30 7;", "2 0 0 2 30 7;"),
         "MATPOWER gencost row 2 has 6 values, row 1 has 7: the rows of a table must be of one length"},
        // The tables are read whatever their order.
        {reordered({&plain.base, &plain.gencost, &plain.names, &plain.bus, &plain.gen, &plain.branch}), ""},
        // Bus names are quoted texts in a cell array, in any of MATLAB's layouts.
        {replaced(text, plain.names, "mpc.bus_name = {\"North\"; \"South\"; \"East\"};"), ""},
        {replaced(text, plain.names, "mpc.bus_name = {'North', 'South', 'East'};"), ""},
        {replaced(text, plain.names, "mpc.bus_name = {'North'\n'South'\n'East'};"), ""},
        {replaced(text, plain.names, "mpc.bus_name = {North; South; East};"),
         "MATPOWER bus_name row 1 holds North, which is not a quoted text"},
        {replaced(text, plain.names, "mpc.bus_name = {'North' 'South'; 'East'};"),
         "MATPOWER bus_name row 2 has 1 values, row 1 has 2: the rows of a table must be of one length"},
        {replaced(text, plain.names, "mpc.bus_name = names;"),
         "MATPOWER bus_name holds names, which is not a cell array of texts"},
        // A byte-order mark is skipped.
        {bom + plain.text(""), ""},
        {bom + "%{\nmpc.areas = [5 1];\n%}\n" + plain.text(""), ""},
        {bom + reordered({&plain.bus, &plain.base, &plain.gen, &plain.gencost, &plain.branch, &plain.names}), ""},
        // Carriage returns end lines, alone or before a line feed.
        {line_ends(replaced(text, plain.base, "% a comment\n" + plain.base), "\r"), ""},
        {line_ends(replaced(text, plain.base, "% a comment\n" + plain.base), "\r\n"), ""},
        // Statements that MATLAB would not run.
        {replaced(text, "function mpc = t\n", "function mpc = t\nif 0\n  mpc.baseMVA = 10;\nend\n"),
         "MATPOWER baseMVA is assigned on line 3 within \"if 0\" (line 2), which the reader does not run"},
        {replaced(text, "function mpc = t\n", "function mpc = t\nfor k = 1:2\n  if k, end\n  mpc.gen = [];\nend\n"),
         "MATPOWER gen is assigned on line 4 within \"for k = 1:2\" (line 2), which the reader does not run"},
        {replaced(text, "function mpc = t\n", "function mpc = t\nif 1 mpc.baseMVA = 10; end\n"),
         "MATPOWER baseMVA is assigned on line 2 within \"if 1 mpc.baseMVA = 10\" (line 2), which the reader does not "
         "run"},
        {text + "if kw\n  mpc.bus(:, [PD, QD]) = mpc.bus(:, [PD, QD]) / 1e3;\nend\n",
         "MATPOWER bus is assigned on line " + std::to_string(line_count(text) + 2) + " within \"if kw\" (line " +
             last + "), which the reader does not run"},
        {text + "function x = helper\nmpc.baseMVA = 10;\nx = 1;\n",
         "MATPOWER baseMVA is assigned on line " + std::to_string(line_count(text) + 2) +
             " within \"function x = helper\" (line " + last + "), which the reader does not run"},
        {text + "end\n\nfunction mpc = helper\n  mpc.bus = [];\nend\n",
         "MATPOWER bus is assigned on line " + std::to_string(line_count(text) + 4) +
             " within \"function mpc = helper\" (line " + std::to_string(line_count(text) + 3) +
             "), which the reader does not run"},
        {plain.text("x = 1;\n") + "function y = helper\n  y = 2;\n", ""},
        // Control flow that assigns no table, as case8387pegase writes it, and functions closed by "end".
        {text + "if fixed\n  k = find(mpc.gen(:, PMAX) == 0);\n  mpc.gen(k, PMIN) = mpc.gen(k, PG);\nend\n", ""},
        {text + "end\n\nfunction x = helper\n  x = 1;\nend\n", ""},
        // An empty value, a text left open.
        {replaced(text, plain.base, "mpc.baseMVA = ;"),
         "MATPOWER baseMVA must be a finite number above 0, the file gives nothing"},
        {replaced(text, plain.base, "mpc.baseMVA = \n"),
         "MATPOWER baseMVA must be a finite number above 0, the file gives nothing"},
        {"x = 'abc;\n" + text, "MATPOWER line 1 holds 'abc;, a text that is not closed on its line"},
        {replaced(text, plain.names, "mpc.bus_name = {'North'; 'South'; 'East};"),
         "MATPOWER line " + std::to_string(line_count(text) - 4) +
             " holds 'East};, a text that is not closed on its line"},
        // A quote after a name transposes: what follows is no quoted text.
        {replaced(text, plain.names, "mpc.bus_name = {'North; 'South'; 'East'};"),
         "MATPOWER bus_name row 1 holds 'North; 'South', which is not a quoted text"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The message carries the case's index and text, because many of the texts differ from
        // each other in a single token and the error alone would not show which one failed.
        if (c.error.empty()) {
            EXPECT_EQ(case_summary(parse(c.text)), expected) << "case " << i << ":\n" << c.text;
        } else {
            EXPECT_EQ(error_text([&] { parse(c.text); }), c.error) << "case " << i << ":\n" << c.text;
            EXPECT_THROW(parse(c.text), std::invalid_argument) << "case " << i;
        }
    }
}

// Covers statements that end the reading early, columns that take whole numbers only, and
// spellings of numbers that a C library would accept but the reader must not.
TEST(MatpowerParse, ReturnsErrorsIntegersAndNumberFormsAsMatlabTakesThem) {
    const PlainCase plain;
    const std::string text = plain.text();
    const std::string expected = case_summary(parse(text));
    // What MATLAB keeps of the plain case when it returns before its generator table.
    const std::string buses_only = case_summary(parse("function mpc = t\n" + plain.base + "\n" + plain.bus + "\n"));
    // If the two summaries were equal, the case that returns before the generator table could not
    // show that the rest was left unread.
    ASSERT_NE(buses_only, expected);
    // Gives the line, counted from 1, on which the searched text first occurs: the line feeds
    // before it, plus one. The searched text must occur, which holds for the generator table it is
    // used with.
    const auto line_at = [](const std::string& t, const std::string& what) {
        return std::to_string(line_count(t.substr(0, t.find(what))) + 1);
    };
    const std::string end = std::to_string(line_count(text) + 1);  // the first line after the case
    // Three variants put one added line right before the generator table: a return after a comma,
    // a return directly after the condition, and a call of error. As each adds exactly one line,
    // the line numbers computed from the first of them hold for the other two.
    const std::string before_gen_return = replaced(text, plain.gen, "if x, return; end\n" + plain.gen);
    const std::string before_gen_clause = replaced(text, plain.gen, "if x return, end\n" + plain.gen);
    const std::string before_gen_error = replaced(text, plain.gen, "error('broken case');\n" + plain.gen);
    const std::string gen_line = line_at(before_gen_return, plain.gen);
    // The line of the added statement, one above the generator table. The "while 0" block adds
    // three lines instead, so there the loop starts on this line and the table stands two lines
    // below gen_line.
    const std::string before_gen = std::to_string(std::stoi(gen_line) - 1);
    struct Case {
        std::string text;
        // The two kinds are told apart by their beginning: a refusal starts with "MATPOWER " and a
        // summary with "base ", so no separate flag is needed.
        std::string outcome;  // a summary, or the error
    };
    // An unconditional return simply ends the reading, so a text cut before its generators gives
    // the buses alone, without names, as the name table stands later too. A return under a
    // condition is different: whether the rest counts is not known, so a table assigned after it
    // is refused. The cases with signed infinities give the plain summary because the summary
    // leaves out the reactive limits; what they check is that these spellings are taken as
    // numbers.
    std::vector<Case> cases = {
        // What follows a return is not read, whatever it assigns or converts.
        {text + "return;\nmpc.baseMVA = 10;\n", expected},
        {text + "return\nmpc.bus(:, [PD, QD]) = mpc.bus(:, [PD, QD]) / 1e3;\nerror('never');\nif 1 mpc.gen = []; end\n",
         expected},
        {replaced(text, plain.gen, "return % the rest is not read\n" + plain.gen), buses_only},
        {plain.text() + "function y = helper\n  return;\n", expected},  // a return in a function not called
        {replaced(text, plain.gen, "while 0\n  return;\nend\n" + plain.gen),
         "MATPOWER gen is assigned on line " + std::to_string(std::stoi(gen_line) + 2) +
             " after the return within \"while 0\" (line " + before_gen + "), which the reader does not run"},
        {before_gen_return, "MATPOWER gen is assigned on line " + gen_line +
                                " after the return within \"if x\" (line " + before_gen +
                                "), which the reader does not run"},
        {before_gen_clause, "MATPOWER gen is assigned on line " + gen_line +
                                " after the return within \"if x return\" (line " + before_gen +
                                "), which the reader does not run"},
        // A call of error that runs: MATLAB loads no case.
        {before_gen_error, "MATPOWER case stops with an error on line " + before_gen + ": error('broken case')"},
        {text + "error   broken\n", "MATPOWER case stops with an error on line " + end + ": error broken"},
        {text + "if x\n  error('bad');\nend\n", expected},
        // Integer columns hold whole numbers.
        {replaced(text, "3 1 90 30", "3.5 1 90 30"),
         "MATPOWER bus row 3 column 1 holds 3.5, a 32-bit integer is needed"},
        {replaced(text, "2 2 0 0 0 0 1 1.0", "2 2.9 0 0 0 0 1 1.0"),
         "MATPOWER bus row 2 column 2 holds 2.9, a bus type of 1 to 4 is needed"},
        {replaced(text, "1 0 0 300 -300 1.02", "1.5 0 0 300 -300 1.02"),
         "MATPOWER gen row 1 column 1 holds 1.5, a 32-bit integer is needed"},
        {replaced(text, "2 3 0.01 0.1", "2 3.2 0.01 0.1"),
         "MATPOWER branch row 2 column 2 holds 3.2, a 32-bit integer is needed"},
        {replaced(text, "2 0 0 3 0.01 40 5;", "2.5 0 0 3 0.01 40 5;"),
         "MATPOWER gencost row 1 column 1 holds 2.5, a 32-bit integer is needed"},
        {replaced(text, "2 0 0 3 0.02 30 7;", "2 0 0 3.7 0.02 30 7;"),
         "MATPOWER gencost row 2 column 4 holds 3.7, a 32-bit integer is needed"},
        // Infinity and NaN as MATLAB spells them, with a sign or without.
        {replaced(text, "1 0 0 300 -300 1.02", "1 0 0 +Inf -inf 1.02"), expected},
        {replaced(text, "1 0 0 300 -300 1.02", "1 0 0 inf -Inf 1.02"), expected},
        // A negative tap ratio (0 means none).
        {replaced(text, "1 2 0.01 0.1 0 250 250 250 0 0", "1 2 0.01 0.1 0 250 250 250 -0.95 0"),
         "MATPOWER branch row 1 column 9 holds -0.95, a tap ratio of 0 (none) or above is needed"},
        // A NUL byte is named as an escape, and the message goes on past it.
        {replaced(text, "345 1 1.1 0.9;\n];", "345 1 1.1 0.9" + std::string(1, '\0') + "x;\n];"),
         "MATPOWER bus row 3 column 13 holds 0.9\\x00x, which is not a number"},
        {replaced(text, plain.base, "mpc.baseMVA = 5" + std::string(1, '\0') + "0;"),
         "MATPOWER baseMVA must be a finite number above 0, the file gives 5\\x000"},
    };
    // Number forms that MATLAB rejects, or reads as another type or value, are no numbers.
    for (const std::string form : {"0x10", "0x1p3", "0x1.8p1", "0X1A", "0b101", "INF", "-INF", "Infinity", "NAN",
                                   "nan(2)", "1d3", "inF"}) {
        // Each form is tried in two places that read numbers, as a table value here and as the
        // base below. Several of them, such as hexadecimal numbers, INF in capitals and nan(2),
        // are accepted by C's strtod, so a reader that relied on that function alone would take
        // them.
        cases.push_back({replaced(text, "300 -300 1.0 100 1 300 10;", "300 -300 1.0 100 1 300 " + form + ";"),
                         "MATPOWER gen row 2 column 10 holds " + form + ", which is not a number"});
        cases.push_back({replaced(text, plain.base, "mpc.baseMVA = " + form + ";"),
                         "MATPOWER baseMVA must be a finite number above 0, the file gives " + form});
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (c.outcome.rfind("MATPOWER ", 0) != 0) {
            EXPECT_EQ(case_summary(parse(c.text)), c.outcome) << "case " << i << ":\n" << c.text;
        } else {
            EXPECT_EQ(error_text([&] { parse(c.text); }), c.outcome) << "case " << i << ":\n" << c.text;
            EXPECT_THROW(parse(c.text), std::invalid_argument) << "case " << i;
        }
    }
    // A return that leaves statements unread, and a call of error that control flow decides, are named.
    const auto entries = [](const MatpowerCase& c) {
        // Keeps severity, message and value, so that a check also shows which statement or line an
        // entry points to. Two entries in the wrong order would fail as well.
        std::vector<std::tuple<LogSeverity, std::string, std::string>> out;
        for (const auto& e : c.logger.entries) out.emplace_back(e.severity, e.msg, e.value);
        return out;
    };
    using Entries = std::vector<std::tuple<LogSeverity, std::string, std::string>>;
    // The value names the first line that was not read, which is the line after the return: the
    // return is on the line after the case and the assignment one further. The line computed for
    // "end" is that of the return itself, as the plain text has one line fewer.
    EXPECT_EQ(entries(parse(text + "return;\nmpc.baseMVA = 10;\n")),
              (Entries{{LogSeverity::Warning, "MATPOWER statements after return not run", "line " + end}}));
    // Only the closing "end" of the function follows the return, and as no statement was skipped
    // nothing is logged.
    EXPECT_EQ(entries(parse(text + "return;\nend\n")), Entries{});
    // The call depends on a condition that the reader does not evaluate, so the case is kept and
    // the call is named in a warning. An error call outside control flow refuses the whole case
    // instead.
    EXPECT_EQ(entries(parse(text + "if x\n  error('bad');\nend\n")),
              (Entries{{LogSeverity::Warning, "MATPOWER statement not run", "error('bad')"}}));
    // The same call in a helper function gives no entry, because the helper is not called and its
    // statements are not part of the case.
    EXPECT_EQ(entries(parse(plain.text() + "function y = helper\n  if y, error('never called'); end\n")), Entries{});
    // A return before the bus table leaves none: the file has no bus data.
    bool found_bus = true;
    // The return hides the bus table and all that follows it, so two entries are expected: first
    // the unread statements, then the missing bus data that results from them.
    const auto none = parse(replaced(text, plain.bus, "return;\n" + plain.bus), &found_bus);
    EXPECT_FALSE(found_bus);
    EXPECT_EQ(messages(none.logger),
              (std::vector<std::string>{"MATPOWER statements after return not run", "No bus data"}));
}

// Status columns as MATPOWER reads them: a unit in service with a status above 0, a branch with any but 0.
TEST(MatpowerParse, StatusColumnsAsMatpowerReadsThem) {
    const PlainCase plain;
    // Writes one status into the second generator and the second branch, so that a single parse
    // shows both readings. The branch search text includes the closing "];", because the same row
    // ending without it occurs first in row 1.
    const auto read = [&](const std::string& status) {
        std::string text = replaced(plain.text(), "2 150 0 300 -300 1.0 100 1 300 10;",
                                    "2 150 0 300 -300 1.0 100 " + status + " 300 10;");
        text = replaced(text, "250 250 250 0 0 1 -360 360;\n];", "250 250 250 0 0 " + status + " -360 360;\n];");
        const MatpowerCase c = parse(text);
        // The at() calls throw when a row is missing, so a table that was read too short fails the
        // test instead of reading past its end.
        return std::make_pair(c.generators.at(1).GEN_STATUS, c.branches.at(1).BR_STATUS);
    };
    struct Case {
        const char* status;
        int32_t gen, branch;
    };
    // The tables hold the status as 0 or 1, not as the file's value: 2 and 0.5 both become 1. The
    // two kinds differ for negative values, where -0.5 gives 0 for the generator and 1 for the
    // branch, so the status must not be cut to an integer before it is judged.
    for (const Case& c : {Case{"1", 1, 1}, Case{"0", 0, 0}, Case{"0.5", 1, 1}, Case{"-1", 0, 1}, Case{"-0.5", 0, 1},
                          Case{"2", 1, 1}, Case{"Inf", 1, 1}, Case{"-Inf", 0, 1}})
        EXPECT_EQ(read(c.status), std::make_pair(c.gen, c.branch)) << c.status;
    // Both tables hold NaN in this text and the message names the generator's, which is column 8
    // of row 2.
    EXPECT_EQ(error_text([&] { read("NaN"); }), "MATPOWER gen row 2 column 8 holds nan, a status is needed");
}

// Quoted names may hold the characters that otherwise structure a file, such as ";", "}", "%" and
// "...". A doubled quote inside a name stands for one, and blanks at both ends are removed.
TEST(MatpowerParse, BusNamesAreQuotedTextsWhole) {
    struct Case {
        const char* list;
        std::vector<std::string> names;
    };
    // With three buses, the 2 by 2 array {'A' 'C'; 'B' 'D'} is taken down its columns as A, B, C,
    // D, and the fourth name is left over without a bus to go to. Read along the rows it would
    // give A, C, B.
    const Case cases[] = {
        {"{'A;B'; 'C''D'; 'E'}", {"A;B", "C'D", "E"}},
        {"{'A}'; 'B'; 'C'}", {"A}", "B", "C"}},
        {"{\"A\"; \"say \"\"hi\"\"\"; 'it''s'}", {"A", "say \"hi\"", "it's"}},
        {"{'50% A'; '%{'; 'C'}", {"50% A", "%{", "C"}},
        {"{' padded  '; 'B, C'; '...'}", {"padded", "B, C", "..."}},
        // MATLAB numbers the elements of a matrix column by column.
        {"{'A' 'C'; 'B' 'D'}", {"A", "B", "C"}},
    };
    for (const auto& c : cases) {
        const auto mp = parse("mpc.bus = [1 3 0 0 0 0 1 1 0 345 1 1.1 0.9; 2 1 0 0 0 0 1 1 0 345 1 1.1 0.9;"
                              " 3 1 0 0 0 0 1 1 0 345 1 1.1 0.9];\nmpc.bus_name = " +
                              std::string(c.list) + ";\n");
        std::vector<std::string> names;
        for (const auto& b : mp.buses) names.push_back(b.name);
        EXPECT_EQ(names, c.names) << c.list;
    }
}

// ---------------------------------------------------------------- parse: costs and units

TEST(MatpowerParse, PolynomialCostRowsFollowNcost) {
    // A cost row holds the model, the startup and shutdown costs, a count N and then N
    // coefficients from the highest power down to the constant. The expected values are the last
    // three coefficients, and zero where a row cannot be used.
    struct Case {
        const char* row;
        double c2, c1, c0;
        std::string warning;  // empty: none
        std::string value = "";
    };
    // In "2 0 0 4 1 2 3 4" the four coefficients start with the cubic one. The 1 is dropped, 2, 3
    // and 4 become the second-order, linear and constant terms, and the warning carries the count
    // 4. In "2 0 0 2 15 0 0" the count is 2, so 15 is linear and the filler zeros at the end are
    // not taken as coefficients.
    const Case cases[] = {
        {"2 0 0 3 0.01 40 7", 0.01, 40, 7, ""},
        {"2 0 0 2 15 0 0", 0, 15, 0, ""},  // zero-filled row
        {"2 0 0 1 7", 0, 0, 7, ""},        // one coefficient: the constant
        {"2 0 0 1 7 0 0", 0, 0, 7, ""},
        {"2 0 0 4 1 2 3 4", 2, 3, 4, "Polynomial generator costs above second order are truncated", "4"},
        {"2 0 0 3 1 2", 0, 0, 0, "Invalid generator cost row"},  // fewer than N values
        {"2 0 0 0", 0, 0, 0, "No curve points declared"},
        {"2 0 0", 0, 0, 0, "Invalid generator cost row"},
        {"1 100 50 2 0 0 10 400", 0, 0, 0, "Piecewise linear generator costs are not converted to quadratic form"},
        {"3 0 0 1 5", 0, 0, 0, "Unsupported curve model", "3"},
    };
    for (const auto& c : cases) {
        const auto mp = parse(two_buses(kOneBranch + kOneGen + "mpc.gencost = [" + std::string(c.row) + "];\n"));
        const auto& g = mp.generators[0];
        EXPECT_EQ(g.COST_C2, c.c2) << c.row;
        EXPECT_EQ(g.COST_C1, c.c1) << c.row;
        EXPECT_EQ(g.COST_C0, c.c0) << c.row;
        if (c.warning.empty()) {
            EXPECT_TRUE(mp.logger.entries.empty()) << c.row;
        } else {
            // Exactly one entry is required, so an unusable row is reported once and by one
            // message. The tables that the case otherwise needs are supplied above so that they
            // cannot add entries of their own.
            ASSERT_EQ(mp.logger.entries.size(), 1u) << c.row;
            EXPECT_EQ(mp.logger.entries[0].msg, c.warning);
            EXPECT_EQ(mp.logger.entries[0].severity, LogSeverity::Warning);
            EXPECT_EQ(mp.logger.entries[0].value, c.value);
        }
    }
    const auto pw = parse(two_buses("mpc.gen = [1 0 0 0 0 1 100 1 0 0];\nmpc.gencost = [1 100 50 2 0 0 10 400];"));
    // A piecewise linear row gives no polynomial, but its startup and shutdown costs stand in
    // front of the curve and are kept.
    EXPECT_EQ(pw.generators[0].STARTUP, 100.0);
    EXPECT_EQ(pw.generators[0].SHUTDOWN, 50.0);
    // More cost rows than generators: one per generator; a cost table before
    // the generators changes nothing.
    const auto twice = parse(two_buses(kOneBranch + "mpc.gencost = [2 0 0 1 9];\n" + kOneGen +
                                       "mpc.gencost = [2 0 0 1 5; 2 0 0 1 6];"));
    // The later cost table replaces the one with 9, and of its two rows the first goes to the
    // single generator, hence 5. The surplus row is no reason for a warning.
    EXPECT_EQ(twice.generators[0].COST_C0, 5.0);
    EXPECT_TRUE(twice.logger.entries.empty());
}

// Two known conversion statements are carried out by the reader, and they are recognised by their
// code, not by the comments around them. A conversion done without its statement, or missed when
// the statement is there, would leave loads or impedances wrong by a large factor.
TEST(MatpowerParse, UnitConversionsAreTheScriptsStatements) {
    // The statements of the distribution cases convert; the phrases of their comments alone convert nothing.
    const std::string tables =
        "mpc.baseMVA = 10;\nmpc.bus = [1 3 1500 300 7 0 1 1 0 12.66 1 1.1 0.9; "
        "2 1 100 60 0 0 1 1 0 12.66 1 1.1 0.9];\nmpc.branch = [1 2 16.02756 32.05512 0.5 0 0 0 0 0 1 -360 360];\n" +
        kOneGen;
    // These lines define the two bases for the Ohm conversion. With 12.66 kV and 10 MVA the
    // divisor is 12660^2 / 10e6 = 16.02756 ohm, so the table's 16.02756 and 32.05512 become 1 and
    // 2.
    const std::string bases = "Vbase = mpc.bus(1, BASE_KV) * 1e3;      %% in Volts\nSbase = mpc.baseMVA * 1e6;\n";
    const std::string ohms = "mpc.branch(:, [BR_R BR_X]) = mpc.branch(:, [BR_R BR_X]) / (Vbase^2 / Sbase);\n";
    const std::string kw = "mpc.bus(:, [PD, QD]) = mpc.bus(:, [PD, QD]) / 1e3;\n";
    auto c = parse(tables + "%% convert branch impedances from Ohms to p.u.\n" + bases + ohms +
                   "%% convert loads from kW to MW\n" + kw);
    EXPECT_NEAR(c.branches[0].BR_R, 1.0, 1e-12);  // 12.66^2 / 10 ohm
    EXPECT_NEAR(c.branches[0].BR_X, 2.0, 1e-12);
    EXPECT_EQ(c.branches[0].BR_B, 0.5);
    // PD and QD are divided by 1000 while GS, in the column after them, stays 7. The exact
    // comparison works because 300 / 1e3 is rounded to the same double as the literal 0.3.
    EXPECT_EQ(std::make_tuple(c.buses[0].PD, c.buses[0].QD, c.buses[0].GS), std::make_tuple(1.5, 0.3, 7.0));
    EXPECT_EQ(messages(c.logger), (std::vector<std::string>{"Converted Ohms to p.u.", "Converted kW to MW"}));

    // Blanks, commas, a line continuation and a trailing comment do not change a statement.
    c = parse(tables + "Vbase=mpc.bus(1,BASE_KV)*1e3; Sbase = mpc.baseMVA*1e6;\n"
                       "mpc.branch(:,[BR_R, BR_X]) = ...\n   mpc.branch(:,[BR_R, BR_X])/(Vbase^2/Sbase); % to p.u.\n");
    EXPECT_NEAR(c.branches[0].BR_R, 1.0, 1e-12);

    // case15nbr: the phrases in comments and the statements commented out.
    c = parse(tables + "%% convert branch impedances from Ohms to p.u.\n%% convert loads from kW to MW\n% " + ohms +
              "% " + kw);
    // The same phrases stand in the comments, but the statements are behind a "%", so the values
    // stay as the file gives them and no conversion is logged.
    EXPECT_EQ(c.branches[0].BR_R, 16.02756);
    EXPECT_EQ(c.buses[0].PD, 1500.0);
    EXPECT_TRUE(c.logger.entries.empty());

    // The Ohm conversion without the bases it divides by is a statement not run.
    c = parse(tables + ohms);
    EXPECT_EQ(c.branches[0].BR_R, 16.02756);
    ASSERT_EQ(c.logger.entries.size(), 1u);
    EXPECT_EQ(c.logger.entries[0].msg, "MATPOWER statement not run");
    // The statement is logged as written, without its closing ";". The impedances keep the file's
    // values, so the entry is the only sign that a conversion was asked for.
    EXPECT_EQ(c.logger.entries[0].value, "mpc.branch(:, [BR_R BR_X]) = mpc.branch(:, [BR_R BR_X]) / (Vbase^2 / Sbase)");

    // Bus 1 has a nominal voltage of 0, which makes the divisor 0. The values must stay at 5 and
    // not become infinite, and no message may claim a conversion.
    c = parse("mpc.bus = [1 3 0 0 0 0 1 1 0 0 1 1.1 0.9];\nmpc.branch = [1 1 5 5 0 0 0 0 0 0 1 0 0];\n" + kOneGen +
              bases + ohms);
    EXPECT_EQ(c.branches[0].BR_R, 5.0);  // BASE_KV 0: nothing converted
    EXPECT_TRUE(c.logger.entries.empty());
    c = parse(kw);
    // The conversion is logged although there is no bus table to apply it to, and the missing
    // table is reported after it.
    EXPECT_EQ(messages(c.logger), (std::vector<std::string>{"Converted kW to MW", "No bus data"}));
}

// What the case assigns to mpc but the reader does not use is named, so that a user can see what
// the grid lacks. An assignment to another variable, such as pf or x, changes nothing in the case
// and is not named.
TEST(MatpowerParse, TablesAndStatementsNotUsedAreNamed) {
    // The fuel list holds ";" and "%" inside a quoted text, so a split at these characters would
    // cut the table and bring out a false statement. The commented-out table near the end must
    // give no entry.
    const auto c = parse(two_buses(kOneGen + kOneBranch + "mpc.version = '2';\nmpc.genfuel = {'coal'; 'ng; %'};\nmpc.reserves.cost = [1; 2];\n"
                                   "pf = 0.85;\nmpc.bus(:, QD) = mpc.bus(:, PD) * sin(acos(pf));\nmpc = ext2int(mpc);\n"
                                   "% mpc.gentype = {'hydro'};\nx = mpc.bus';\n"));
    std::vector<std::tuple<std::string, std::string, std::string>> got;
    for (const auto& e : c.logger.entries) got.emplace_back(e.msg, e.device, e.value);
    // The entries follow the order of the text. An unread table gives its name as the device and
    // no value, while a statement gives its full text as the value and no device. The version line
    // is not among them.
    EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::string, std::string>>{
                       {"MATPOWER table not read", "genfuel", ""},
                       {"MATPOWER table not read", "reserves.cost", ""},
                       {"MATPOWER statement not run", "", "mpc.bus(:, QD) = mpc.bus(:, PD) * sin(acos(pf))"},
                       {"MATPOWER statement not run", "", "mpc = ext2int(mpc)"}}));
    EXPECT_EQ(c.buses.size(), 2u);
}

TEST(MatpowerParse, CommentsTextsAndContinuationsAreNotCode) {
    // Each text holds, outside the code, tables and statements that would change the case: it reads as the same
    // case written without them. A quote after a value transposes; anywhere else it opens a text.
    const std::string gen = "mpc.gen = [1 10 0 0 0 1 100 1 0 0];";
    // Inserted where it must not run: if it did, the second bus's demand of 90 would become 0.09
    // and the log would gain an entry.
    const std::string kw = "mpc.bus(:, [PD, QD]) = mpc.bus(:, [PD, QD]) / 1e3;";
    // This reference has no generators, so one inserted generator table that is wrongly read as
    // code changes a count from 0 to 1.
    const std::string plain = two_buses("mpc.branch = [1 2 0.01 0.1 0 0 0 0 0 0 1 -360 360];\n");
    // In "[mpc.bus' 'a; ...']" the first quote follows a name and transposes, and the second
    // follows a blank and opens a text that hides the table. Block comments nest, so in the text
    // with two "%{" lines the first "%}" closes the inner one and the table after it is still a
    // comment. What follows "..." on a line is ignored, and the row goes on in the next line.
    const std::string cases[] = {
        "mpc.baseMVA = 100; % was mpc.baseMVA = 10;\n",
        "% mpc.bus = [3 1 0 0 0 0 1 1 0 345 1 1.1 0.9];\n",
        "x = 'a; " + gen + "';\n",
        "x = 'it''s; " + gen + "';\n",
        "x = \"50%; " + gen + "\";\n",
        "y = mpc.bus'; z = [mpc.bus' 'a; " + gen + "'];\n",
        "disp 'a; " + gen + "'\n",
        "%{\n" + gen + "\n" + kw + "\n%}\n",
        "  %{  \n%{\n%}\n" + gen + "\n%}\nmpc.baseMVA = 100;\n",
        "x = 1 + ... " + gen + "\n 2;\n",
        "mpc.bus = [1 3 0 0 0 0 1 1.0 0 345 1 1.1 0.9; % ]; " + gen + "\n"
        "2 1 90 30 0 0 1 1.0 0 345 ... 1 1.1 0.9;\n 1 1.1 0.9;\n];\n",
        "mpc.bus = [1 3 0 0 0 0 1 1.0 0 345 1 1.1 0.9\n %{\n3 1 0 0 0 0 1 1.0 0 345 1 1.1 0.9\n%}\n"
        "2 1 90 30 0 0 1 1.0 0 345 1 1.1 0.9];\n",
    };
    const auto summary = [](const MatpowerCase& c) {
        // The number of log entries is part of the comparison, so a hidden statement that was only
        // named, and not run, shows up too. For each bus the last value, VMIN, comes from column
        // 13 and shows that a row broken over two lines was read to its end.
        std::vector<double> out{c.base_mva, double(c.buses.size()), double(c.generators.size()),
                                double(c.branches.size()), double(c.logger.entries.size())};
        for (const auto& b : c.buses) out.insert(out.end(), {double(b.BUS_I), b.PD, b.QD, b.BASE_KV, b.VMIN});
        return out;
    };
    const auto expected = summary(parse(plain));
    for (const auto& extra : cases) {
        // The last cases write the bus table themselves: a row broken by a continuation, a block comment within.
        const bool own_buses = extra.rfind("mpc.bus", 0) == 0;
        // A text with its own bus table is given the base and the branch table around it and not
        // two_buses, so that its own table is the only one that can supply the buses.
        const std::string text = own_buses ? "mpc.baseMVA = 100;\n" + extra +
                                                 "mpc.branch = [1 2 0.01 0.1 0 0 0 0 0 0 1 -360 360];\n"
                                           : plain + extra;
        EXPECT_EQ(summary(parse(text)), expected) << extra;
    }
    // A "%{" with more on its line is a line comment: the next line is code.
    EXPECT_EQ(parse(plain + "%{ a note\n" + gen + "\n").generators.size(), 1u);
}

// ---------------------------------------------------------------- conversion: buses, loads, generators

TEST(MatpowerConvert, BusesAreasLoadsAndShunts) {
    // Bus 7 appears twice and area 1 appears twice, which shows that references by number go to
    // the first match. Only the first of the three buses has a name, so the others fall back to
    // their numbers.
    const auto r = convert(
        "mpc.baseMVA = 50;\nmpc.areas = [1 1; 1 2; 5 1];\nmpc.bus = [\n"
        "7 3 0 5 0 0 1 1.02 30 345 1 1.1 0.9;\n"
        "8 2 0 0 1 2 9 1 0 345 1 1.1 0.9;\n"
        "7 1 0 0 0 0 1 1 0 345 1 1.1 0.9;\n];\n"
        "mpc.bus_name = {'North'};\n"
        "mpc.gen = [7 10 0 0 0 1.02 100 1 0 0];\n");
    const auto& g = r.grid;
    EXPECT_EQ(g.name, "case.m");
    EXPECT_EQ(g.Sbase, 50.0);
    // The text gives no frequency, so this 50 is not read from the file; it only happens to equal
    // the base power on the line before.
    EXPECT_EQ(g.fBase, 50.0);
    ASSERT_EQ(g.areas.size(), 3u);
    EXPECT_EQ(g.areas[1]->name, "Area 1");
    ASSERT_EQ(g.buses.size(), 3u);
    EXPECT_EQ(g.buses[0]->name, "North");
    EXPECT_EQ(g.buses[0]->code, "7");
    EXPECT_EQ(g.buses[0]->type, BusMode::Slack);
    // MATPOWER's bus type 3 is the slack, 2 is voltage-controlled and 1 is a load bus. Bus 8 stays
    // PV although no generator row names it, so the type column decides.
    EXPECT_TRUE(g.buses[0]->is_slack[0]);
    EXPECT_EQ(g.buses[0]->area, g.areas[0]);  // the first area of number 1
    EXPECT_EQ(g.buses[1]->area, nullptr);     // area 9 does not exist
    EXPECT_EQ(g.buses[1]->type, BusMode::PV);
    EXPECT_EQ(g.buses[2]->type, BusMode::PQ);
    // The file's angle is 30 degrees, which is pi / 6 radians.
    EXPECT_DOUBLE_EQ(g.buses[0]->Va0[0], 0.5235987755982988);
    EXPECT_EQ(g.buses[0]->Vm0[0], 1.02);
    // The first bus has PD 0 and QD 5: one of the two being other than zero is enough for a load.
    // The other two buses have neither and get none, and in the same way only bus 8 gets a shunt.
    ASSERT_EQ(g.loads.size(), 1u);
    EXPECT_EQ(g.loads[0]->name, "Load@North");
    EXPECT_EQ(g.loads[0]->code, "7");
    EXPECT_EQ(g.loads[0]->Q[0], 5.0);
    ASSERT_EQ(g.shunts.size(), 1u);
    // The bus has no name in the list, so the shunt is named after the bus number, where the load
    // above carries the name North.
    EXPECT_EQ(g.shunts[0]->name, "Shunt@8");
    EXPECT_EQ(g.shunts[0]->B[0], 2.0);
    ASSERT_EQ(g.generators.size(), 1u);
    EXPECT_EQ(g.generators[0]->bus, g.buses[0]);  // repeated number: the first bus
}

// Bus type 4 means isolated. All devices at bus 2 have a status of 1 or none, so it is the bus
// alone that takes them out of service.
TEST(MatpowerConvert, IsolatedBusTakesItsDevicesOutOfService) {
    const auto r = convert(
        "mpc.bus = [1 3 0 0 0 0 1 1 0 345 1 1.1 0.9; 2 4 10 5 1 1 1 1 0 345 1 1.1 0.9];\n"
        "mpc.gen = [2 10 0 10 -10 1 100 1 20 0; 1 10 0 10 -10 1 100 1 20 0];\n"
        "mpc.branch = [1 2 0.01 0.1 0 0 0 0 0 0 1 -360 360; 1 2 0.01 0.1 0 0 0 0 1.05 0 1 -360 360];\n"
        "mpc.busdc = [1 1 0 1 345 1.1 0.9 0];\n"
        "mpc.convdc = [1 2 1 1 0 0 0 1 0 0 0 1 0 0 0 0 0 345 1.1 0.9 0 1 0 0 0 0 0 0 1 0 0 0 0 0];\n");
    const auto& g = r.grid;
    // An isolated bus has no type of its own in the grid: it becomes a PQ bus that is inactive.
    // The devices are kept as inactive ones and not dropped.
    EXPECT_EQ(g.buses[1]->type, BusMode::PQ);
    EXPECT_FALSE(g.buses[1]->active[0]);
    EXPECT_TRUE(g.buses[0]->active[0]);
    EXPECT_FALSE(g.loads[0]->active[0]);
    EXPECT_FALSE(g.shunts[0]->active[0]);
    EXPECT_FALSE(g.generators[0]->active[0]);
    // The generator at bus 1 stays in service, which shows that the state follows each device's
    // own bus. The branches and the converter have one end at bus 1 and are off all the same: one
    // isolated end is enough.
    EXPECT_TRUE(g.generators[1]->active[0]);
    EXPECT_FALSE(g.lines[0]->active[0]);
    EXPECT_FALSE(g.transformers[0]->active[0]);
    ASSERT_EQ(g.vscs.size(), 1u);
    EXPECT_FALSE(g.vscs[0]->active[0]);
}

// Four rows are given and the second names bus 99, which is not there. The row is left out with an
// error and the others move up, so the third row is the second generator of the grid.
TEST(MatpowerConvert, Generators) {
    const auto r = convert(
        "mpc.bus = [1 2 0 0 0 0 1 1 0 345 1 1.1 0.9; 2 1 0 0 0 0 1 1 0 345 1 1.1 0.9;"
        " 3 3 0 0 0 0 1 1 0 345 1 1.1 0.9];\n"
        "mpc.gen = [1 72.3 27.03 300 -300 1.04 100 1 250 10; 99 0 0 0 0 1 100 1 0 0;"
        " 2 5 -2 0 0 1.0 100 0 250 0; 3 0 0 -400 0 1 100 1 250 0];\n"
        "mpc.gencost = [2 1500 0 3 0.11 5 150];\nmpc.branch = [];\n");
    const auto& g = r.grid;
    ASSERT_EQ(g.generators.size(), 3u);
    const auto& a = *g.generators[0];
    EXPECT_EQ(a.name, "gen");
    EXPECT_EQ(a.code, "1");
    EXPECT_EQ(a.P[0], 72.3);
    EXPECT_EQ(a.Q[0], 27.03);
    EXPECT_EQ(a.Vset[0], 1.04);
    EXPECT_EQ(a.qmin_set[0], -300.0);
    EXPECT_EQ(a.qmax_set[0], 300.0);
    // The rated power is 300 because the reactive limits exceed the PMAX of 250. In the last row a
    // QMAX of -400 gives 400, so the size of a limit counts and not its sign.
    EXPECT_EQ(a.Snom, 300.0);
    EXPECT_EQ(a.Pmin[0], 10.0);
    EXPECT_EQ(a.Pmax[0], 250.0);
    EXPECT_EQ(a.Sbase, 100.0);
    EXPECT_TRUE(a.active[0]);
    EXPECT_TRUE(a.get_is_controlled());
    // The table has one cost row, which goes to the first generator: 0.11 is the second-order, 5
    // the linear and 150 the constant coefficient.
    EXPECT_EQ(a.Cost2[0], 0.11);
    EXPECT_EQ(a.cost[0], 5.0);
    EXPECT_EQ(a.Cost0[0], 150.0);
    // The 1500 in the cost row's startup column is held by the parsed case and does not reach the
    // grid's generator.
    EXPECT_EQ(a.startup_cost, 0.0);
    // On a PQ bus: injects PG and QG, no voltage control.
    EXPECT_FALSE(g.generators[1]->get_is_controlled());
    EXPECT_EQ(g.generators[1]->control_mode, GeneratorControlMode::Q);
    EXPECT_FALSE(g.generators[1]->active[0]);
    // A voltage-controlled bus starts at its generator's set point, as in
    // MATPOWER's power flow; a PQ bus keeps its own VM.
    EXPECT_EQ(g.buses[0]->Vm0[0], 1.04);
    EXPECT_EQ(g.buses[1]->Vm0[0], 1.0);
    EXPECT_EQ(g.generators[2]->Snom, 400.0);
    EXPECT_TRUE(g.generators[2]->get_is_controlled());
    // The one entry is about the missing bus: having fewer cost rows than generators is not
    // reported.
    ASSERT_EQ(r.logger.entries.size(), 1u);
    EXPECT_EQ(r.logger.entries[0].msg, "Generator bus is missing");
    EXPECT_EQ(r.logger.entries[0].device, "99");
    EXPECT_EQ(r.logger.entries[0].severity, LogSeverity::Error);
}

// ---------------------------------------------------------------- conversion: branches

TEST(MatpowerConvert, BranchKinds) {
    // Buses 1 and 2 have the same nominal voltage and bus 3 another one, which by itself makes a
    // branch to it a transformer.
    const std::string buses =
        "mpc.bus = [1 3 0 0 0 0 1 1 0 345 1 1.1 0.9; 2 1 0 0 0 0 1 1 0 345 1 1.1 0.9;"
        " 3 1 0 0 0 0 1 1 0 138 1 1.1 0.9];\nmpc.gen = [];\n";
    // The expected kind is text because it only selects which of the two device lists is checked.
    struct Case {
        const char* row;
        const char* kind;  // "line", "transformer"
        double tap_module, tap_phase, rate;
    };
    // A branch is a line when its ends share one nominal voltage, its tap ratio is 0 or 1 and its
    // shift is 0. A ratio of 0 means none and becomes a module of 1. A shift of -3 degrees becomes
    // -0.05236 radians. A rating of 0 means no limit and becomes 10000.
    const Case cases[] = {
        {"1 2 0.01 0.085 0.176 250 250 250 0 0 1 -360 360", "line", 1.0, 0.0, 250},
        {"1 2 0.01 0.085 0.176 250 250 250 1.05 0 1 -360 360", "transformer", 1.05, 0.0, 250},
        {"1 2 0.01 0.085 0.176 250 250 250 0 -3 1 -360 360", "transformer", 1.0, -0.05235987755982989, 250},
        {"1 3 0.01 0.085 0.176 250 250 250 0 0 1 -360 360", "transformer", 1.0, 0.0, 250},
        {"1 2 0.01 0.085 0.176 0 0 0 1 0 1 -360 360", "line", 1.0, 0.0, 10000},
    };
    for (const auto& c : cases) {
        const auto r = convert(buses + "mpc.branch = [" + c.row + "];");
        const auto& g = r.grid;
        ASSERT_EQ(r.logger.entries.size(), 1u) << c.row;
        // Whichever list was filled supplies the name, so this also shows that the entry names the
        // device that was made.
        EXPECT_EQ(r.logger.entries[0].device, g.lines.empty() ? g.transformers[0]->name : g.lines[0]->name);
        if (std::string(c.kind) == "line") {
            ASSERT_EQ(g.lines.size(), 1u) << c.row;
            const auto& l = *g.lines[0];
            EXPECT_EQ(r.logger.entries[0].msg, "Branch as line");
            // Names are built from the bus numbers in the file, from and to, followed by a circuit
            // number.
            EXPECT_EQ(l.name, "1_2_1");
            EXPECT_EQ(l.R, 0.01);
            EXPECT_EQ(l.X, 0.085);
            EXPECT_EQ(l.B, 0.176);
            EXPECT_EQ(l.rate[0], c.rate);
            // A branch without a rating gets 10000 as its limit, and its loading is then not
            // monitored, since there is no real limit to watch.
            EXPECT_EQ(l.monitor_loading[0], c.rate != 10000);
            EXPECT_EQ(l.length, 1.0);
        } else {
            ASSERT_EQ(g.transformers.size(), 1u) << c.row;
            const auto& t = *g.transformers[0];
            EXPECT_EQ(r.logger.entries[0].msg, "Branch as 2w transformer");
            EXPECT_EQ(t.tap_module[0], c.tap_module) << c.row;
            EXPECT_DOUBLE_EQ(t.tap_phase[0], c.tap_phase) << c.row;
            EXPECT_EQ(t.nominal_power, c.rate);
            EXPECT_EQ(t.rate[0], c.rate);
            EXPECT_EQ(t.tap_phase_max, 0.5);
            EXPECT_EQ(t.tap_phase_min, -0.5);
            // The larger side must be 345 for a transformer between equal voltages as well as for
            // the one to the 138 kV bus. The test does not fix which end is the high side.
            EXPECT_EQ(std::max(t.HV, t.LV), 345.0);
        }
    }
    const auto missing = convert(buses + "mpc.branch = [99 3 0.01 0.085 0.176 0 0 0 1 0 1 -360 360];");
    EXPECT_TRUE(missing.grid.lines.empty());
    EXPECT_EQ(missing.logger.entries[0].msg, "Branch bus is missing");
    // The device text joins both bus numbers, because without one of its buses the branch is not
    // made and has no name to give.
    EXPECT_EQ(missing.logger.entries[0].device, "99->3");
}

namespace {
// An extended (37-value) branch row: the 13 base columns, PF QF PT QT, four
// result columns, then VF_SET VT_SET TAP_MAX TAP_MIN CONV and eleven more.
std::string extended_row(const std::string& base, double pf, double qf, double pt, double qt, double vf, double vt,
                         double conv, double sh_min = 0, double sh_max = 0) {
    // Formats a number in the stream's short form, so that 50 is written as "50". The assembled
    // row must have exactly 37 values, as a row of another length does not count as extended and
    // its controls would be ignored: 13 basic, 4 flows, 4 results and 16 from VF_SET on. The last
    // five are fixed, with the loss factors 0.1, 0.2 and 0.3 before the droop of 0.05.
    auto n = [](double v) {
        std::ostringstream s;
        s << v;
        return s.str();
    };
    return base + " " + n(pf) + " " + n(qf) + " " + n(pt) + " " + n(qt) + " 0 0 0 0 " + n(vf) + " " + n(vt) +
           " 0 0 " + n(conv) + " 0 0 0 0 " + n(sh_min) + " " + n(sh_max) + " 0 0.1 0.2 0.3 0.05";
}
}  // namespace

TEST(MatpowerConvert, ExtendedBranchControls) {
    // All four buses have the same nominal voltage, so a branch that turns into a transformer here
    // does so because of its controls and not because of a voltage step.
    const std::string buses =
        "mpc.bus = [1 3 0 0 0 0 1 1 0 345 1 1.1 0.9; 2 1 0 0 0 0 1 1 0 345 1 1.1 0.9;"
        " 3 1 0 0 0 0 1 1 0 345 1 1.1 0.9; 4 1 0 0 0 0 1 1 0 345 1 1.1 0.9];\n";
    const std::string base = "1 2 0.01 0.1 0 100 120 0 1 0 1 -360 360";
    // Converter: P_dc on the from bus, Vm_ac on the to bus.
    auto r = convert(buses + "mpc.branch = [" + extended_row(base, 50, 0, 0, 0, 0, 1.02, 1) + "];");
    ASSERT_EQ(r.grid.vscs.size(), 1u);
    const auto& v = *r.grid.vscs[0];
    EXPECT_EQ(v.name, "1_2_1");
    EXPECT_EQ(v.control1[0], ConverterControlType::P_dc);
    EXPECT_EQ(v.control1_val[0], 50.0);
    EXPECT_EQ(v.control1_dev[0], r.grid.buses[0]);
    EXPECT_EQ(v.control2[0], ConverterControlType::Vm_ac);
    EXPECT_EQ(v.control2_val[0], 1.02);
    // The row has the ratings 100, 120 and 0, and the converter takes 120, the second of them.
    EXPECT_EQ(v.rate[0], 120.0);
    EXPECT_EQ(v.kdp, 0.05);
    EXPECT_EQ(v.alpha1, 0.1);
    // The bus table has no column for this: a bus becomes a DC bus by standing at the from end of
    // a converter row.
    EXPECT_TRUE(r.grid.buses[0]->is_dc);
    EXPECT_EQ(r.logger.entries.back().msg, "Branch as converter");

    // Transformers with each control; plain row with nothing set is a line.
    struct Case {
        double pf, qf, pt, qt, vf, vt;
        TapPhaseControl phase;
        TapModuleControl module;
        double Pset, Qset, vset;
        int regulated;  // -1 none, 0 from, 1 to
    };
    // A value other than zero switches a control on. PF or PT set the phase control and its power,
    // QF or QT the module control and its reactive power, VF_SET or VT_SET a voltage control and
    // the bus it regulates. Without a voltage target vset stays 1. In the third case PF 30 and
    // VT_SET 1.03 give both controls at once, with the to bus regulated.
    const Case cases[] = {
        {0, 10, 0, 0, 0, 0, TapPhaseControl::fixed, TapModuleControl::Qf, 0, 10, 1.0, -1},
        {0, 0, 0, 7, 0, 0, TapPhaseControl::fixed, TapModuleControl::Qt, 0, 7, 1.0, -1},
        {30, 0, 0, 0, 0, 1.03, TapPhaseControl::Pf, TapModuleControl::Vm, 30, 0, 1.03, 1},
        {0, 0, 20, 0, 1.01, 0, TapPhaseControl::Pt, TapModuleControl::Vm, 20, 0, 1.01, 0},
    };
    for (const auto& c : cases) {
        r = convert(buses + "mpc.branch = [" + extended_row(base, c.pf, c.qf, c.pt, c.qt, c.vf, c.vt, 0, -10, 10) +
                    "];");
        ASSERT_EQ(r.grid.transformers.size(), 1u);
        const auto& t = *r.grid.transformers[0];
        EXPECT_EQ(t.tap_phase_control_mode[0], c.phase);
        EXPECT_EQ(t.tap_module_control_mode[0], c.module);
        EXPECT_EQ(t.Pset[0], c.Pset);
        EXPECT_EQ(t.Qset[0], c.Qset);
        EXPECT_EQ(t.vset[0], c.vset);
        EXPECT_DOUBLE_EQ(t.tap_phase_max, 10 * kDeg);
        // The helper writes 0 for TAP_MAX, so this limit of 1.1 does not come from the row, unlike
        // the phase limit of 10 degrees above.
        EXPECT_EQ(t.tap_module_max, 1.1);
        EXPECT_EQ(t.regulation_bus, c.regulated < 0 ? nullptr : r.grid.buses[c.regulated]);
    }
    // The same row without any control is a line again: its tap ratio is 1, its shift 0 and its
    // voltages are equal.
    r = convert(buses + "mpc.branch = [" + extended_row(base, 0, 0, 0, 0, 0, 0, 0) + "];");
    EXPECT_EQ(r.grid.lines.size(), 1u);

    // Lines between two converter DC sides become DC lines.
    // (The lines are extended rows without controls, as every row of the table has the extension.)
    r = convert(buses + "mpc.branch = [" + extended_row(base, 50, 0, 0, 0, 0, 0, 1) + ";" +
                extended_row("3 4 0.01 0.1 0 100 120 0 1 0 1 -360 360", 50, 0, 0, 0, 0, 0, 1) + "; " +
                extended_row("1 3 0.02 0.1 0 0 0 0 0 0 1 -360 360", 0, 0, 0, 0, 0, 0, 0) + "; " +
                extended_row("1 2 0.01 0.1 0 0 0 0 0 0 1 -360 360", 0, 0, 0, 0, 0, 0, 0) + "];");
    // The converters 1-2 and 3-4 make buses 1 and 3 DC buses. The plain row 1-3 then has a DC bus
    // at each end and becomes a DC line, while the row 1-2 has only one and stays an AC line.
    ASSERT_EQ(r.grid.dc_lines.size(), 1u);
    EXPECT_EQ(r.grid.dc_lines[0]->name, "1_3_1");
    EXPECT_EQ(r.grid.dc_lines[0]->R, 0.02);
    ASSERT_EQ(r.grid.lines.size(), 1u);
    EXPECT_EQ(r.grid.lines[0]->name, "1_2_1");
    const auto msgs = messages(r.logger);
    ASSERT_GE(msgs.size(), 2u);
    // This entry comes last although the row for 1-2 follows that of 1-3 in the table. The change
    // to DC lines is made after the rows have been converted, as only then is it known which buses
    // are DC.
    EXPECT_EQ(msgs.back(), "Converted to DC line");
    EXPECT_EQ(r.logger.entries.back().device, "1_3_1");

    // The first converter makes bus 1 a DC bus, and the second, from bus 3 to bus 1, would then
    // have DC at both ends. The conversion refuses the case, as such a converter has no AC side.
    EXPECT_EQ(error_text([&] {
                  convert(buses + "mpc.branch = [" + extended_row(base, 50, 0, 0, 0, 0, 0, 1) + ";" +
                          extended_row("3 1 0.01 0.1 0 100 120 0 1 0 1 -360 360", 50, 0, 0, 0, 0, 0, 1) + "];");
              }),
              "Vsc devices must be connected between AC and DC buses.");
}

// ---------------------------------------------------------------- conversion: DC tables

TEST(MatpowerConvert, DcConvertersAndBranches) {
    // The DC buses have numbers of their own: 1 is both an AC and a DC bus number, and 2 is only a
    // DC one. A converter row must therefore look up its two ends in different tables.
    const std::string head =
        "mpc.baseMVA = 100;\nmpc.bus = [1 3 0 0 0 0 1 1 0 345 1 1.1 0.9; 7 1 0 0 0 0 1 1 0 345 1 1.1 0.9];\n"
        "mpc.busdc = [1 1 0 1 320 1.1 0.9 0; 2 1 10 1 320 1.1 0.9 0; 3 1 0 1 160 1.1 0.9 0];\n"
        "mpc.gen = [];\nmpc.branch = [];\n";
    // BUSDC BUSAC TYPE_DC TYPE_AC P_G Q_G ISLCC VTAR RTF XTF TRANSFORMER TM BF FILTER RC XC REACTOR BASEKVAC
    // VMMAX VMMIN IMAX STATUS LOSSA LOSSB LOSSCREC LOSSCINV DROOP PDCSET VDCSET DVDCSET PACMAX PACMIN QACMAX QACMIN
    auto conv = [](int dc, int ac, int tdc, int tac, double pg, double qg, double imax, int status) {
        // Writes the 34 values that a converter row needs. VTAR is 1.01 and VDCSET 0.99, so an
        // expected voltage shows which of the two columns it came from, and the four loss values
        // all differ for the same reason.
        std::ostringstream s;
        s << dc << " " << ac << " " << tdc << " " << tac << " " << pg << " " << qg << " 0 1.01 0 0 0 1 0 0 0 0 0 345"
          << " 1.1 0.9 " << imax << " " << status << " 1.103 0.887 2.885 4.371 0.005 0 0.99 0 0 0 0 0";
        return s.str();
    };
    struct Case {
        int tdc, tac;
        ConverterControlType c1;
        double v1;
        ConverterControlType c2;
        double v2;
    };
    // The DC type chooses the first control, power for 1 and 3 and DC voltage for 2. The AC type
    // chooses the second, reactive power for 1 and AC voltage for 2. Powers change their sign on
    // the way: P_G of -60 and Q_G of -40 become 60 and 40.
    const Case cases[] = {
        {1, 2, ConverterControlType::P_ac, 60, ConverterControlType::Vm_ac, 1.01},
        {1, 1, ConverterControlType::P_ac, 60, ConverterControlType::Q_ac, 40},
        {3, 1, ConverterControlType::P_ac, 60, ConverterControlType::Q_ac, 40},
        {2, 1, ConverterControlType::Vm_dc, 0.99, ConverterControlType::Q_ac, 40},  // VDCSET, not VTAR
        {2, 2, ConverterControlType::Vm_dc, 0.99, ConverterControlType::Vm_ac, 1.01},
        {3, 2, ConverterControlType::P_ac, 60, ConverterControlType::Vm_ac, 1.01},
    };
    for (const auto& c : cases) {
        const auto r = convert(head + "mpc.convdc = [" + conv(1, 7, c.tdc, c.tac, -60, -40, 0, 1) + "];");
        ASSERT_EQ(r.grid.vscs.size(), 1u);
        const auto& v = *r.grid.vscs[0];
        EXPECT_EQ(v.control1[0], c.c1) << c.tdc << "," << c.tac;
        EXPECT_EQ(v.control1_val[0], c.v1) << c.tdc << "," << c.tac;
        EXPECT_EQ(v.control2[0], c.c2) << c.tdc << "," << c.tac;
        EXPECT_EQ(v.control2_val[0], c.v2) << c.tdc << "," << c.tac;
    }
    // The first row is out of service with P_G -60, the second in service with +60 and a current
    // limit, and the third names an AC bus that does not exist, which leaves two converters.
    auto r = convert(head + "mpc.convdc = [" + conv(1, 7, 1, 1, -60, -40, 0, 0) + ";" +
                     conv(2, 7, 1, 1, 60, 0, 1.1, 1) + ";" + conv(1, 2, 1, 1, 0, 0, 0, 1) + "];");
    ASSERT_EQ(r.grid.vscs.size(), 2u);
    // The base current at 345 kV, 100 / (345 x sqrt(3)), about 0.167. The loss factors are scaled
    // by it as many times as the current enters: not at all for the constant, once for the linear
    // and twice for the quadratic one, and each is divided by the base power.
    const double ibase = 100 / (345 * 1.7320508075688772);
    const auto& a = *r.grid.vscs[0];
    EXPECT_EQ(a.name, "1_7_1");
    EXPECT_FALSE(a.active[0]);
    EXPECT_DOUBLE_EQ(a.alpha1, 0.01103);
    EXPECT_DOUBLE_EQ(a.alpha2, 0.887 * ibase / 100);
    // The quadratic factor depends on the direction of the power. With P_G -60 it comes from
    // LOSSCINV, 4.371, and for the second converter with P_G 60 from LOSSCREC, 2.885.
    EXPECT_DOUBLE_EQ(a.alpha3, 4.371 * ibase * ibase / 100);
    EXPECT_EQ(a.rate[0], 10000.0);
    EXPECT_DOUBLE_EQ(r.grid.vscs[1]->alpha3, 2.885 * ibase * ibase / 100);
    // A current limit of 1.1 gives 1.1 x 345 x sqrt(3), about 657. The limit of 0 in the first row
    // means none and gives 10000.
    EXPECT_DOUBLE_EQ(r.grid.vscs[1]->rate[0], 1.1 * 345 * 1.7320508075688772);
    EXPECT_EQ(r.logger.entries.back().msg, "Converter bus is missing");  // AC bus 2 exists only as a DC bus
    EXPECT_EQ(r.logger.entries.back().device, "1->2");
    ASSERT_EQ(r.grid.loads.size(), 1u);
    // DC bus 2 has 10 in its power column and the other two have 0, so one load is made. Its name
    // has a prefix of its own, since AC and DC bus numbers can be the same.
    EXPECT_EQ(r.grid.loads[0]->name, "DcLoad@2");
    EXPECT_EQ(r.grid.loads[0]->P[0], 10.0);
    // The DC buses follow the two AC buses in the grid, so index 2 is the first of them.
    EXPECT_TRUE(r.grid.buses[2]->is_dc);
    EXPECT_EQ(r.grid.buses[2]->Vnom, 320.0);

    r = convert(head + "mpc.branchdc = [1 2 0.05 0 0 100 0 0 1; 1 3 0.05 0 0 0 0 0 1; 1 9 0 0 0 0 0 0 1];");
    // DC buses 1 and 2 both have 320 kV, so the branch between them is a DC line. Bus 3 has 160
    // kV, and a branch to it needs a voltage step, so it becomes a transformer. The third row
    // names bus 9, which does not exist, and gives only a log entry.
    ASSERT_EQ(r.grid.dc_lines.size(), 1u);
    EXPECT_EQ(r.grid.dc_lines[0]->R, 0.05);
    EXPECT_EQ(r.grid.dc_lines[0]->rate[0], 100.0);
    ASSERT_EQ(r.grid.transformers.size(), 1u);
    EXPECT_EQ(r.grid.transformers[0]->rate[0], 10000.0);
    // As with the AC branches, a rating of 0 gives a limit of 10000 that is not monitored.
    EXPECT_FALSE(r.grid.transformers[0]->monitor_loading[0]);
    EXPECT_EQ(messages(r.logger), (std::vector<std::string>{"DC branch as line", "DC branch as 2w transformer",
                                                            "DC branch bus is missing"}));
}

TEST(MatpowerConvert, DcLines) {
    // F_BUS T_BUS BR_STATUS PF PT QF QT VF VT PMIN PMAX QMINF QMAXF QMINT QMAXT LOSS0 LOSS1
    const auto r = convert(
        "mpc.bus = [1 3 0 0 0 0 1 1.0 0 345 1 1.1 0.9; 2 1 90 30 0 0 1 1.0 0 345 1 1.1 0.9;\n"
        "3 1 0 0 0 0 1 0.97 0 345 1 1.1 0.9; 4 4 0 0 0 0 1 1 0 345 1 1.1 0.9];\n"
        "mpc.gen = [];\nmpc.branch = [];\nmpc.dcline = [\n"
        "1 2 1 10 8.9 0 0 1.01 1 1 10 -10 10 -10 10 1 0.01;\n"
        "2 3 1 -10 0 0 0 1 0.98 -20 20 -10 10 -10 10 1 0.05;\n"
        "3 1 0 5 5 0 0 1 1 0 10 -10 10 -10 10 0 0;\n"
        "1 4 1 5 5 0 0 1 1 0 0 -10 10 -10 10 0 0;\n"
        "2 3 1 0 0 0 0 1 0.98 0 10 -Inf Inf -Inf Inf -1 0;\n"
        "1 99 1 5 5 0 0 1 1 0 10 -10 10 -10 10 0 0;\n];\n");
    const auto& h = r.grid.hvdc_lines;
    // Of the six rows the last names bus 99 and makes no link. Lines that are out of service or
    // end at an isolated bus are kept.
    ASSERT_EQ(h.size(), 5u);
    // From 1 to 2: 10 MW drawn at bus 1, 10 - (1 + 0.01 x 10) = 8.9 MW given at bus 2, the loss r I^2 with the
    // current of 10 MW at 345 kV x 1.01.
    EXPECT_EQ(std::make_tuple(h[0]->name, h[0]->Pset[0], h[0]->Vset_f[0], h[0]->Vset_t[0], h[0]->rate[0]),
              std::make_tuple(std::string("1_2_1"), 10.0, 1.01, 1.0, 10.0));
    // The link has a resistance in place of MATPOWER's linear loss, chosen so that r I^2 equals
    // the loss at the set point: 1 + 0.01 x 10 = 1.1 MW here. The equality holds at that one flow,
    // so a changed set point gives another loss than the file's formula.
    EXPECT_NEAR(h[0]->r * std::pow(10.0 / (345.0 * 1.01), 2), 1.1, 1e-12);
    EXPECT_TRUE(h[0]->active[0]);
    EXPECT_EQ(r.grid.buses[0]->Vm0[0], 1.01);  // MATPOWER starts a terminal bus at the line's set point
    // PF -10: 10 MW given at bus 2, 10.5 MW drawn at bus 3 (loss 1 - 0.05 x 10): the set point at the to end.
    EXPECT_EQ(h[1]->Pset[0], -10.5);
    EXPECT_NEAR(h[1]->r * std::pow(10.5 / (345.0 * 0.98), 2), 0.5, 1e-12);
    // The bus table gives 0.97 for bus 3, so 0.98 can only come from the line's VT.
    EXPECT_EQ(r.grid.buses[2]->Vm0[0], 0.98);
    // Out of service, and on an isolated bus: kept, inactive, the bus voltages untouched.
    EXPECT_FALSE(h[2]->active[0]);
    EXPECT_FALSE(h[3]->active[0]);
    EXPECT_EQ(h[3]->rate[0], 10000.0);
    EXPECT_EQ(r.grid.buses[3]->Vm0[0], 1.0);
    // A loss that no power set point gives (the line would give 1 MW at no flow) is left out, with a warning.
    EXPECT_EQ(std::make_tuple(h[4]->Pset[0], h[4]->r, h[4]->rate[0]), std::make_tuple(0.0, 0.0, 10.0));
    // Entries that start with "Branch" are left out, so that the comparison covers the DC lines
    // alone.
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& e : r.logger.entries)
        if (e.msg.rfind("Branch", 0) != 0) got.emplace_back(e.msg, e.device);
    // The second and the fifth row join the same buses and share the name 2_3_1, so the order
    // tells them apart: the loss warning is written just before the link entry of the line it is
    // about.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"DC line as HVDC link", "1_2_1"},
                       {"DC line as HVDC link", "2_3_1"},
                       {"DC line as HVDC link", "3_1_1"},
                       {"DC line as HVDC link", "1_4_1"},
                       {"DC line losses not modelled at this set point", "2_3_1"},
                       {"DC line as HVDC link", "2_3_1"},
                       {"DC line bus is missing", "1->99"}}));
}

TEST(MatpowerConvert, DcLineInServiceOnlyWithStatusAboveZero) {
    // As MATPOWER takes them: a negative status reads as the same line out of service (status 0).
    const auto read = [](const std::string& status) {
        // The set points 1.01 and 0.99 differ from the bus table's 1.0 at both ends, so the
        // starting voltages show whether the line took part.
        return convert(two_buses("mpc.dcline = [1 2 " + status + " 10 10 0 0 1.01 0.99 0 10 -10 10 -10 10 0 0];\n"));
    };
    // Puts the line's state and both starting voltages together, since a line out of service must
    // be inactive and must also leave the voltages of its buses alone.
    const auto state = [](const Converted& r) {
        return std::make_tuple(r.grid.hvdc_lines.at(0)->active[0], r.grid.buses[0]->Vm0[0], r.grid.buses[1]->Vm0[0]);
    };
    // The line with status 0 is the reference for the negative ones, after it has itself been
    // checked against fixed values.
    const auto off = state(read("0"));
    EXPECT_EQ(off, std::make_tuple(false, 1.0, 1.0));
    for (const std::string status : {"-1", "-2", "-0.5"}) EXPECT_EQ(state(read(status)), off) << status;
    for (const std::string status : {"1", "0.5"})
        EXPECT_EQ(state(read(status)), std::make_tuple(true, 1.01, 0.99)) << status;
}

TEST(MatpowerConvert, GeneratorInServiceOnlyWithStatusAboveZero) {
    // Repeats the status rule on the finished grid. The parse test looks at the stored 0 or 1, and
    // here it must arrive as the device's active flag.
    const auto read = [](const std::string& status) {
        return convert(two_buses("mpc.gen = [2 10 0 20 -20 1.03 100 " + status + " 50 0];\n"));
    };
    for (const std::string status : {"0", "-1", "-0.5"})
        EXPECT_FALSE(read(status).grid.generators.at(0)->active[0]) << status;
    for (const std::string status : {"1", "0.5", "2", "Inf"})
        EXPECT_TRUE(read(status).grid.generators.at(0)->active[0]) << status;
    EXPECT_EQ(error_text([&] { read("NaN"); }), "MATPOWER gen row 1 column 8 holds nan, a status is needed");
}

TEST(MatpowerConvert, BranchInServiceUnlessStatusZero) {
    // As MATPOWER takes a branch's status: any value but 0 (a fraction or a negative one too) is in service.
    const auto active = [](const std::string& status) {
        // The branch has no tap and joins equal voltages, so it is a line. The at(0) throws if it
        // was dropped, which keeps "not made" apart from "out of service".
        return convert(two_buses("mpc.branch = [1 2 0.01 0.1 0 250 250 250 0 0 " + status + " -360 360];\n"))
            .grid.lines.at(0)
            ->active[0];
    };
    EXPECT_FALSE(active("0"));
    for (const std::string status : {"1", "0.5", "-1", "-0.5", "2"}) EXPECT_TRUE(active(status)) << status;
}

TEST(MatpowerConvert, BranchFromABusToItselfIsTheShuntItAmountsTo) {
    // MATPOWER's admittance matrix adds a branch's four admittances at its one bus: the shunt of the bus that
    // runpf solves with. Reference values: MATPOWER 8.1 makeYbus, Ybus(3,3) with the row less without it, times
    // baseMVA (100).
    struct Case {
        // Conductance and susceptance expected at the bus, in the grid's units: the per-unit
        // admittance times the base power of 100.
        const char* row;
        double G, B;
    };
    // Without a tap the four series parts cancel at the one bus and the charging remains: 0.6 x
    // 100 = 60. With ratio 0.95 and shift 10 degrees they do not: the series admittance is
    // multiplied by |1 - 1/t|^2, about 0.03475 for the complex tap t. The series conductance 0.02
    // / 0.0404 = 0.495 then gives 0.495 x 0.03475 x 100 = 1.72.
    const Case cases[] = {
        {"3 3 0.02 0.2 0.6 250 250 250 0 0 1 -360 360", 0.0, 59.999999999999964},
        {"3 3 0.02 0.2 0.4 250 250 250 0.95 10 1 -360 360", 1.7204832164123052, 24.955832655821553},
        {"3 3 0.02 0.2 0.4 250 250 250 1 0 1 -360 360", 0.0, 40.000000000000036},
        {"3 3 0 0 0.4 250 250 250 0 0 1 -360 360", 0.0, 40.0},  // no impedance: the series part cancels
    };
    const std::string buses =
        "function mpc = t\nmpc.baseMVA = 100;\nmpc.bus = [\n1 3 0 0 0 0 1 1.0 0 345 1 1.1 0.9;\n"
        "2 1 90 30 0 0 1 1.0 0 345 1 1.1 0.9;\n3 1 0 0 0 0 1 1.0 0 345 1 1.1 0.9;\n];\n";
    for (const auto& c : cases) {
        // The first row is an ordinary branch between buses 1 and 2. It must remain the grid's
        // only line, which shows that the row under test made a shunt and no branch as well.
        const auto r = convert(buses + "mpc.branch = [1 2 0.01 0.1 0 250 250 250 0 0 1 -360 360;\n" + c.row + "];\n");
        ASSERT_EQ(r.grid.lines.size(), 1u) << c.row;
        EXPECT_TRUE(r.grid.transformers.empty()) << c.row;
        ASSERT_EQ(r.grid.shunts.size(), 1u) << c.row;
        const auto& shunt = *r.grid.shunts[0];
        EXPECT_EQ(shunt.bus, r.grid.buses[2]);
        EXPECT_EQ(shunt.name, "3_3_1");
        EXPECT_NEAR(shunt.G[0], c.G, 1e-12) << c.row;
        EXPECT_NEAR(shunt.B[0], c.B, 1e-12) << c.row;
        EXPECT_TRUE(shunt.active[0]);
        // The entry is a warning and not plain information, because the device that comes out is
        // of another kind than the row in the file.
        const auto& entry = r.logger.entries.back();
        EXPECT_EQ(std::make_tuple(entry.severity, entry.msg, entry.device),
                  std::make_tuple(LogSeverity::Warning, std::string("Branch from a bus to itself as shunt"),
                                  std::string("3_3_1")));
    }
    // Out of service it is a shunt out of service.
    const auto off = convert(buses + "mpc.branch = [3 3 0.02 0.2 0.6 250 250 250 0 0 0 -360 360];\n");
    // A status of 0 does not drop the row: the shunt is made and is inactive.
    EXPECT_FALSE(off.grid.shunts.at(0)->active[0]);
    // What no shunt can stand for is refused, naming the row.
    EXPECT_EQ(error_text([&] { convert(buses + "mpc.branch = [3 3 0 0 0.4 250 250 250 0.95 0 1 -360 360];\n"); }),
              "MATPOWER branch row 1 joins bus 3 with itself without impedance but with a tap or shift, which "
              "shorts the bus");
    // The flow of 10 in an extended row asks for a control. A shunt has nothing to hold it with,
    // so the case is refused rather than the control being lost.
    EXPECT_EQ(error_text([&] {
                  convert(buses + "mpc.branch = [" + extended_row("3 3 0.02 0.2 0.4 250 250 250 0 0 1 -360 360", 10,
                                                                  0, 0, 0, 0, 0, 0) +
                          "];\n");
              }),
              "MATPOWER branch row 1 joins bus 3 with itself and sets a control, which such a branch cannot hold");
}

// ---------------------------------------------------------------- the reader and read_file

TEST(MatpowerReader, FileLogOrderAndFailures) {
    // The directory must outlive the reads below, since the files written into it are opened by
    // path.
    const TempDir dir;
    const auto path = dir.write("grid9.m", two_buses("mpc.branch = [];\nmpc.gen = [99 0 0 0 0 1 100 1 0 0];\n"
                                                      "mpc.bus(:, [PD, QD]) = mpc.bus(:, [PD, QD]) / 1e3;\n"));
    Logger logger;
    const auto grid = read_file(path, logger);
    ASSERT_TRUE(grid.has_value());
    // The grid is named after the file without its directory.
    EXPECT_EQ(grid->name, "grid9.m");
    EXPECT_EQ(grid->nt, 1u);
    // The unit statement is on the file's last line, after the generator table with the missing
    // bus, and still its entry comes first. The whole text is parsed before the conversion starts.
    EXPECT_EQ(messages(logger), (std::vector<std::string>{"Converted kW to MW", "Generator bus is missing"}));

    Logger missing;
    // A path that cannot be opened is not an exception: the result is empty and a single entry
    // names the path.
    EXPECT_FALSE(read_matpower("/nonexistent/dir/x.m", missing).has_value());
    ASSERT_EQ(missing.entries.size(), 1u);
    EXPECT_EQ(missing.entries[0].msg, "Unable to open MATPOWER file");
    EXPECT_EQ(missing.entries[0].device, "/nonexistent/dir/x.m");

    Logger no_bus;
    // The file opens and parses but has no bus table, which also gives an empty result. The
    // parser's false return thus ends the reading before any conversion.
    EXPECT_FALSE(read_file(dir.write("empty.matpower", "mpc.baseMVA = 100;"), no_bus).has_value());
    EXPECT_EQ(messages(no_bus), std::vector<std::string>{"No bus data"});
}

// None of these files exists, so no reader gets as far as the content, and the way it fails shows
// which path was taken. The choice rests on the name alone.
TEST(ReadFile, ReaderChoiceByEnding) {
    struct Case {
        std::string path;
        std::string outcome;  // "matpower", an exception text, or "unrecognized"
    };
    // The last ending decides: a.m.raw is a RAW file and a.raw.ostrel an archive. Letter case does
    // not matter, a name that is nothing but ".m" counts as having that ending, and ".mat" is not
    // taken for ".m".
    const Case cases[] = {
        {"/nonexistent/a.M", "matpower"},
        {"/nonexistent/a.MATPOWER", "matpower"},
        {".m", "matpower"},
        {"/nonexistent/a.raw.ostrel", "archive"},
        {"/nonexistent/a.QUENLO", "archive"},
        {"/nonexistent/a.m.raw", "raw"},
        {"/nonexistent/A.RAW", "raw"},
        {"/nonexistent/a.json", "unrecognized"},
        {"/nonexistent/a.mat", "unrecognized"},
        {"noending", "unrecognized"},
        {"", "unrecognized"},
    };
    for (const auto& c : cases) {
        Logger logger;
        std::optional<MultiCircuit> grid;
        // The result is stored in a variable outside the lambda, so that one call gives both the
        // exception text, empty if there was none, and the grid. Each of these endings must fail
        // through the log and not by throwing.
        const std::string error = error_text([&] { grid = read_file(c.path, logger); });
        EXPECT_FALSE(grid.has_value()) << c.path;
        if (c.outcome == "archive" || c.outcome == "raw") {
            // A missing model archive (also reported on standard error) or RAW file: one entry naming it.
            EXPECT_EQ(error, "") << c.path;
            ASSERT_EQ(logger.entries.size(), 1u) << c.path;
            EXPECT_EQ(logger.entries[0].msg, "File not found");
            EXPECT_EQ(logger.entries[0].device, c.path);
            EXPECT_EQ(logger.entries[0].severity, LogSeverity::Error);
        } else if (c.outcome == "matpower") {
            EXPECT_EQ(error, "") << c.path;
            ASSERT_EQ(logger.entries.size(), 1u) << c.path;
            EXPECT_EQ(logger.entries[0].msg, "Unable to open MATPOWER file");
            EXPECT_EQ(logger.entries[0].device, c.path);  // the path in the caller's letter case
        } else if (c.outcome == "unrecognized") {
            EXPECT_EQ(error, "") << c.path;
            ASSERT_EQ(logger.entries.size(), 1u) << c.path;
            // The message ends with the path as given, so an empty path leaves the text ending at
            // the arrow.
            EXPECT_EQ(logger.entries[0].msg, "Unrecognized file format :( ->" + c.path);
            EXPECT_EQ(logger.entries[0].severity, LogSeverity::Error);
        } else {
            EXPECT_EQ(error, c.outcome) << c.path;
        }
    }
}
