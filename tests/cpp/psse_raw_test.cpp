#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/io/psse_circuit.h"
#include "engine/io/psse_raw_text.h"
#include "engine/io/psse_reader.h"
#include "engine/io/psse_to_grid.h"
#include "test_support.h"

using namespace mivo;
using mivo::testing_support::error_text;
using mivo::testing_support::TempDir;

namespace {

using Lines = std::vector<std::string>;

// Copies a section's lines, or gives an empty list if the section does not exist. An absent
// section and an empty one therefore look the same here; tests that need the difference ask the
// map's count() instead.
Lines section(const RawSections& s, const std::string& name) {
    const auto it = s.find(name);
    if (it == s.end()) return {};
    return {it->second.begin(), it->second.end()};
}

// Keeps the logger's order and its repeats, so comparing the result with a list also checks how
// many entries there are and in which order they came.
std::vector<std::string> messages(const Logger& logger) {
    std::vector<std::string> out;
    for (const auto& e : logger.entries) out.push_back(e.msg);
    return out;
}

const std::string kHeader33 = "0, 100.0, 33, 0, 1, 60.0 / PSS(R)E-33\nLINE 2\nLINE 3\n";
// With revision 35 the first section after the titles is the system-wide data, not the buses, so
// texts built on this header put a bare 0 line before their first bus row.
const std::string kHeader35 = "0, 100.0, 35, 0, 1, 60.0 / PSS(R)E-35\nLINE 2\nLINE 3\n";

}  // namespace

// ---- splitting record lines ----

TEST(PsseRawText, SplitRecordLines) {
    struct Case {
        std::string line;
        Lines fields;
    };
    // A comma at the end closes the last field and opens no new one: "1,2,3," has three fields,
    // "1,2,3,," has four with the last one empty, and a lone "," has one empty field. The splitter
    // leaves the quotes on the fields; they are taken off when a field is assigned.
    const Case cases[] = {
        {"1,'A/B, C',  3 / note", {"1", "'A/B, C'", "3"}},
        {"1,2,3,", {"1", "2", "3"}},
        {"1,2,3,,", {"1", "2", "3", ""}},
        {",", {""}},
        {"   / only a comment", {}},
        // blanks separate fields as commas do; an empty field only between two commas
        {"1 'BUS ONE' 138.0   3", {"1", "'BUS ONE'", "138.0", "3"}},
        {"1 , 2 ,3", {"1", "2", "3"}},
        {"1, ,3", {"1", "", "3"}},
        {"1,,3", {"1", "", "3"}},
        {"  101  'A B'  ,, 7 ", {"101", "'A B'", "", "7"}},
        // a double-quoted text is one field, as a single-quoted one, '/' included; a double quote within a
        // field (not at its start) and within single quotes is a character
        {"2,\"TWO A\",138.0,2", {"2", "\"TWO A\"", "138.0", "2"}},
        {"3\t\"Line, '3'\"\t3.3 / c", {"3", "\"Line, '3'\"", "3.3"}},
        {"4 \"A/B\" 5 / \"c\"", {"4", "\"A/B\"", "5"}},
        {"2,'Line, \"2\"', 2.2", {"2", "'Line, \"2\"'", "2.2"}},
        {"5 12\" 7", {"5", "12\"", "7"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_raw_record(c.line), c.fields) << c.line;
}

// Fields and targets are paired by position, and the type of the target decides how the text is
// read.
TEST(PsseRawText, AssignFields) {
    // The starting values differ from the expected results, so a field that was skipped cannot
    // pass for one that was stored. The 7 in word, for example, has to become 0.
    int32_t i = 5, frac = 0, word = 7;
    double lead = 0.0, untouched = 4.5;
    std::string s = "x", name = "y", quoted = "z";
    assign_raw_fields({"' 12 '", "'A/B, C'", ".5", "", "2.9", "abc", "'.NORTH'", "\" Line, '3' \""},
                      {&i, &s, &lead, &untouched, &frac, &word, &name, &quoted});
    // Quotes and the blanks inside them are removed before the number is read.
    EXPECT_EQ(i, 12);
    EXPECT_EQ(s, "A/B, C");
    EXPECT_EQ(lead, 0.5);
    EXPECT_EQ(untouched, 4.5);  // an empty field keeps the default
    // A fraction is cut off, not rounded: 2.9 gives 2.
    EXPECT_EQ(frac, 2);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(name, ".NORTH");  // a text keeps its leading point
    EXPECT_EQ(quoted, "Line, '3'");  // double quotes go, the single quotes they enclose stay
    // An integer past the 32-bit range is refused, naming its text and line.
    for (const char* big : {"99999999999", "2147483648", "-2147483649", "1e10", "4294967297"}) {
        // 4294967297 is 2^32 + 1, which would turn into a plausible 1 if it were merely narrowed
        // to 32 bits; 1e10 shows that an exponent does not get round the range check. The 5 given
        // to RawLine is the line number that the message repeats.
        int32_t number = 0;
        EXPECT_EQ(error_text([&] { read_raw_record(RawLine(std::string(big) + ", 'A'", 5), {&number}); }),
                  "Number out of the range of a 32-bit integer in a RAW record: " + std::string(big) + " (line 5)");
    }
    int32_t edge = 0;
    read_raw_record(RawLine("-2147483648"), {&edge});
    // The lowest 32-bit value is still accepted. It is written as a subtraction because 2147483648
    // does not fit in an int, so the plain negated literal would have a wider type.
    EXPECT_EQ(edge, -2147483647 - 1);
    // Its text is named whole, a NUL byte as an escape.
    double real = 0.0;
    // The length of 7 is needed: a string built from the literal alone would stop at the NUL byte
    // and lose the x after it.
    EXPECT_EQ(error_text([&] { read_raw_record(RawLine(std::string("1e999\0x", 7), 3), {&real}); }),
              "Number out of the range of a double in a RAW record: 1e999\\x00x (line 3)");
    // An empty field overwrites a text target, whereas the double above kept its 4.5.
    std::string empty = "keep";
    assign_raw_fields({""}, {&empty});
    EXPECT_EQ(empty, "");
    // A typed but null target is reported as an error and not written through.
    EXPECT_EQ(error_text([] { assign_raw_fields({"1"}, {PsseType(static_cast<int32_t*>(nullptr))}); }),
              "Unrecognized PsseType alternative:(");
    // A text that is not UTF-8 is stored as UTF-8 (its bytes read as Latin-1).
    std::string latin;
    // The byte E9 is the code point U+00E9 in Latin-1, which UTF-8 writes as the two bytes C3 A9.
    assign_raw_fields({"'S\xE9VILLE'"}, {&latin});
    EXPECT_EQ(latin, "S\xC3\xA9VILLE");
}

TEST(PsseRawText, NumberFieldsTakeDecimalNumbersOnly) {
    // A field that is not wholly a decimal number stores the decimal number it starts with, or 0, and is noted
    // on its line; hexadecimal, inf and nan are not decimal numbers.
    struct Case {
        const char* token;
        double real;
        int32_t integer;
        bool noted;
    };
    // The two number types can read one token differently: 2E-3 is 0.002 as a double but 2 as an
    // integer, and neither is noted. In 1e the exponent has no digits, so the 1 before it is
    // stored and the field is noted. Quotes around a number are not a reason for a note.
    const Case cases[] = {
        {"1.5", 1.5, 1, false},     {"-.5", -0.5, 0, false},  {"2E-3", 0.002, 2, false}, {"'7'", 7.0, 7, false},
        {"0x10", 0.0, 0, true},     {"nan", 0.0, 0, true},    {"-inf", 0.0, 0, true},    {"Infinity", 0.0, 0, true},
        {"12.5kV", 12.5, 12, true}, {"abc", 0.0, 0, true},    {"1e", 1.0, 1, true},
    };
    for (const auto& c : cases) {
        // Starting at 9 shows that a token without a leading number really stores 0 and does not
        // leave the target as it was.
        double real = 9.0;
        int32_t integer = 9;
        // The token stands on the line twice, so one call reads it both as a double and as an
        // integer. That is why a noted token is expected to leave two problems, one for each
        // field.
        const RawLine line(std::string(c.token) + ", " + c.token, 12);
        read_raw_record(line, {&real, &integer});
        EXPECT_EQ(real, c.real) << c.token;
        EXPECT_EQ(integer, c.integer) << c.token;
        EXPECT_EQ(line.problems.size(), c.noted ? 2u : 0u) << c.token;
    }
    // A decimal number beyond the range of a double is refused, naming the line.
    double big = 0.0;
    // Overflow is treated more strictly than trailing text: 12.5kV is stored and noted, while
    // 1e999 stops the read instead of storing an infinity.
    EXPECT_EQ(error_text([&] { read_raw_record(RawLine("1e999", 7), {&big}); }),
              "Number out of the range of a double in a RAW record: 1e999 (line 7)");
    EXPECT_THROW(read_raw_record(RawLine("-1e400"), {&big}), std::invalid_argument);
}

TEST(PsseRawText, SplitTextAndZeroRecords) {
    // The separator is removed whole and the blank after it stays with the next piece. A text
    // without the separator comes back as one piece, and so does an empty text, so the result here
    // has at least one element.
    EXPECT_EQ(split_text("a, begin b, begin c", ", begin"), (Lines{"a", " b", " c"}));
    EXPECT_EQ(split_text("abc", ", begin"), (Lines{"abc"}));
    EXPECT_EQ(split_text("", ", begin"), (Lines{""}));
    for (const char* zero : {"0", "0.0", "'0'", "0/ comment", " 0.00000 ", "0.000000"})
        EXPECT_TRUE(is_zero_record(zero)) << zero;
    // A zero record is recognised by its spelling and not by its value: 0.0 and 0.00000 count,
    // 0.000 and 00 do not. A second field, as in "0, 1", makes the line an ordinary record.
    for (const char* other : {"0.000", "00", "1", "0, 1"}) EXPECT_FALSE(is_zero_record(other)) << other;
}

// ---- cutting a file into sections ----

TEST(PsseRawText, SectionTable) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<std::string, Lines>> expected;  // sections checked
        // Names that must not be in the map at all.
        std::vector<std::string> absent = {};
    };
    // A marker with a BEGIN part opens the section it names. One without it moves on to the next
    // section of the revision: in revision 33 the order starts bus, load, fixed shunt, generator,
    // while in revision 30 the generators follow the loads directly, so the same bare zeros lead
    // to different sections. Markers of the "end of ... cards" kind name the lines already read.
    // Substation data is nested and its zero lines separate the inner blocks, so they are kept as
    // content.
    const Case cases[] = {
        {"header only", kHeader33, {{"info", {"0, 100.0, 33, 0, 1, 60.0 / PSS(R)E-33"}}}, {"bus", "load"}},
        {"blank title lines are header lines; '@' lines and blank lines before the header are skipped",
         "\n@!IC,SBASE\n0, 100, 33\n\n   \n1,'A',1\n\n2,'B',1\n",
         {{"info", {"0, 100, 33"}}, {"comment", {""}}, {"comment2", {""}}, {"bus", {"1,'A',1", "2,'B',1"}}}},
        {"named markers, with or without a blank after the slash",
         kHeader33 + "1,'A',1\n0 / END OF BUS DATA, BEGIN LOAD DATA\n1,'1',1\n0 /END OF LOAD DATA, BEGIN GENERATOR DATA\n"
                     "1,'1',10\n",
         {{"bus", {"1,'A',1"}}, {"load", {"1,'1',1"}}, {"generator", {"1,'1',10"}}}},
        {"bare zero records open the next section of the revision",
         kHeader33 + "1,'A',1\n0\n1,'1',1\n0 / END OF LOAD DATA\n3,'1',1,0,5\n0/ END OF FIXED SHUNT DATA\n1,'1',10\n",
         {{"bus", {"1,'A',1"}}, {"load", {"1,'1',1"}}, {"fixed shunt", {"3,'1',1,0,5"}}, {"generator", {"1,'1',10"}}}},
        {"revision 30 has no fixed shunt section",
         "0, 100, 30\nA\nB\n1,'A',1\n0\n1,'1',1\n0\n1,'1',10\n",
         {{"load", {"1,'1',1"}}, {"generator", {"1,'1',10"}}}},
        {"a marker without a blank after the comma still closes the section",
         kHeader33 + "1,'A',1\n0 / END OF BUS DATA,BEGIN LOAD DATA\n1,'1',1\n", {{"load", {"1,'1',1"}}}},
        {"revision 35 starts with the system-wide data; keyword lines and dropped lines",
         kHeader35 + "GENERAL, THRSHZ=0.0001\nrating, 1, 'RATE1'\nVSREG, 1\n0\n1,'A',1\n",
         {{"system-wide", {"GENERAL, THRSHZ=0.0001", "rating, 1, 'RATE1'"}}, {"bus", {"1,'A',1"}}}},
        {"older markers name the section of the lines before them",
         kHeader33 + "1,'A',1\n0 / end of bus cards\n1,'1',1\n2,'1',1\n0 / end of load cards\n5,'1',10\n"
                     "0 / end of generator cards\n",
         {{"bus", {"1,'A',1"}}, {"load", {"1,'1',1", "2,'1',1"}}, {"generator", {"5,'1',10"}}},
         {"category_0", "category_1", "category_2"}},
        {"a carriage return alone ends a line, as before a line feed; a byte-order mark is no part of the header",
         "\xEF\xBB\xBF" "0, 100, 29\rA\rB\r1,'A',1\r0 / END OF BUS DATA, BEGIN LOAD DATA\r\n1,'1',1\r",
         {{"info", {"0, 100, 29"}}, {"comment", {"A"}}, {"bus", {"1,'A',1"}}, {"load", {"1,'1',1"}}}},
        {"'program' sends the lines to its own section; Q lines are dropped",
         "0, 100, 33\nA\nprogram x\n1,'A',1\nQ\n", {{"program", {"1,'A',1"}}}, {"bus"}},
        {"substation data keeps its zero records",
         kHeader35 + "0\n1,'A',1\n0 / END OF INDUCTION MACHINE DATA, BEGIN SUBSTATION DATA\n1,'S',1,2,0\n1,'N',1\n"
                     "0 / END OF SUBSTATION NODE DATA, BEGIN SUBSTATION SWITCHING DEVICE DATA\n0\n"
                     "0 / END OF SUBSTATION TERMINAL DATA\n0 / END OF SUBSTATION DATA\nQ\n",
         {{"substation",
           {"1,'S',1,2,0", "1,'N',1", "0 / END OF SUBSTATION NODE DATA, BEGIN SUBSTATION SWITCHING DEVICE DATA", "0",
            "0 / END OF SUBSTATION TERMINAL DATA", "0 / END OF SUBSTATION DATA"}}}},
    };
    for (const auto& c : cases) {
        // Blank lines are dropped among the records but count as titles right after the header,
        // where a line of three blanks is stored as an empty text. The byte-order mark is a
        // literal of its own because the 0 that follows it would otherwise be read as a further
        // digit of the last hex escape.
        const RawSections s = parse_raw_text(c.text);
        for (const auto& [name, lines] : c.expected) EXPECT_EQ(section(s, name), lines) << c.what << ": " << name;
        // count() is used because section() would return an empty list for an existing but empty
        // section too.
        for (const auto& name : c.absent) EXPECT_EQ(s.count(name), 0u) << c.what << ": " << name;
    }
}

TEST(PsseRawText, MissingFileGivesNoSections) {
    // A file that cannot be found gives an empty map and no exception. Parsing such a map then
    // fails for want of case identification data.
    EXPECT_TRUE(parse_raw_sections("/nonexistent/x.raw").empty());
}

TEST(PsseRawText, RevisionFromTheHeader) {
    // The REV field; without one, the revision that the header's text names; without either, 33.
    using Source = RawRevision::Source;
    struct Case {
        const char* line;
        int requested;
        Source source;
        // The revision whose layout is used. It can differ from the requested one: 27 is read with
        // the layout of 33, while 29 stays 29.
        int normalized;
    };
    // The REV field wins over the text, as in the first row, where 33 beats PSS(R)E-35. The number
    // has to follow the hyphen directly: "E- 30" counts as no revision text at all (Default),
    // whereas "E-3O", with a letter O, is a text that is found and then ignored
    // (IgnoredHeaderText). A minor number is cut off, so 34.5 gives 34.
    const Case cases[] = {
        {"0, 100.0, 33, 0, 1, 60.0 / PSS(R)E-35", 33, Source::Field, 33},
        {"0, 100.0, 27", 27, Source::Field, 33},
        {"0,   100.00        / PSS/E-29.0", 29, Source::HeaderText, 29},
        {"0,    100.00, / PSS(tm)E-30 RAW created by rawd30", 30, Source::HeaderText, 30},
        {"0 100 / pss(r)e-31 RAW", 31, Source::HeaderText, 31},
        {"0, 100.0, , 0 / PSS/E-32", 32, Source::HeaderText, 32},
        // A text that names no revision of 29 to 36 is not trusted: the default is used.
        {"0, 100.0 / PSS/E-26", 33, Source::IgnoredHeaderText, 33},
        {"0, 100.00 / PSS/E-99 RAW", 33, Source::IgnoredHeaderText, 33},
        {"0, 100.00 / PSS/E-3O", 33, Source::IgnoredHeaderText, 33},
        {"0, 100.00 / PSS/E-35x.1", 33, Source::IgnoredHeaderText, 33},
        {"0, 100.0 / PSS/E-34.5, 2024", 34, Source::HeaderText, 34},
        {"0, 100.0 / written by hand", 33, Source::Default, 33},
        {"0, 100.0 / PSS/E- 30", 33, Source::Default, 33},
        {"Header 1", 33, Source::Default, 33},
    };
    for (const auto& c : cases) {
        const RawRevision revision = read_raw_revision(c.line);
        EXPECT_EQ(std::make_tuple(revision.requested, revision.source, normalized_raw_revision(c.line)),
                  std::make_tuple(c.requested, c.source, c.normalized))
            << c.line;
    }
    // The ignored text is kept as it was written, up to the next blank, so that it can still be
    // reported.
    EXPECT_EQ(read_raw_revision("0, 100.00 / PSS/E-3O").header_text, "3O");
    EXPECT_EQ(read_raw_revision("0, 100.00 / pss/e-99 RAW").header_text, "99");
}

// ---- records ----

namespace {

// Revision 33 is assumed unless a circuit type is given. The type picks the layout, whatever the
// header says, and errors from parse pass through to the caller.
template <typename Case = psse::versioned::PSSeCircuit33>
Case parse_case(const std::string& text) {
    Case c;
    c.parse(parse_raw_text(text));
    return c;
}

}  // namespace

TEST(PsseRecords, BusLayoutsByRevision) {
    const std::string line = "1, 'BUS ONE   ', 138.0, 3, 0.5, -1.2, 2, 7, 1.02, -5.0, 4";
    PSSeBus b30, b33;
    read_bus_record(b30, line, 30);
    // The same line is read with the wrong layout on purpose, to show where the columns move. From
    // the fifth field on, revision 30 takes 0.5, -1.2, 2, 7 as GL, BL, AREA, ZONE; revision 33
    // takes them as AREA, ZONE, OWNER, VM. AREA and ZONE are integers there, so 0.5 becomes 0 and
    // -1.2 becomes -1, and GL, which has no column left, is 0.
    read_bus_record(b33, line, 33);
    EXPECT_EQ(b30.NAME, "BUS ONE");
    EXPECT_EQ(std::make_tuple(b30.GL, b30.BL, b30.AREA, b30.ZONE, b30.VM, b30.VA, b30.OWNER),
              std::make_tuple(0.5, -1.2, 2, 7, 1.02, -5.0, 4));
    EXPECT_EQ(std::make_tuple(b33.AREA, b33.ZONE, b33.OWNER, b33.VM, b33.VA, b33.NVHI, b33.NVLO, b33.GL),
              std::make_tuple(0, -1, 2, 7.0, 1.02, -5.0, 4.0, 0.0));
}

// The minus sign is a flag and not part of the bus number. It is removed, and MET records which
// end carried it: 1 for I, 2 for J, 0 for neither.
TEST(PsseRecords, NegativeBusNumbersMarkTheMeteredEnd) {
    struct Case {
        const char* line;
        int32_t I, J, MET;
    };
    const Case cases[] = {{"151, -152, '1', 0.01, 0.1", 151, 152, 2},
                          {"-151, 152, '1', 0.01, 0.1", 151, 152, 1},
                          {"151, 152, '1', 0.01, 0.1", 151, 152, 0}};
    for (const auto& c : cases) {
        PSSeBranch b;
        read_branch_record(b, c.line, 30);
        EXPECT_EQ(std::make_tuple(b.I, b.J, b.MET), std::make_tuple(c.I, c.J, c.MET)) << c.line;
    }
}

TEST(PsseRecords, GeneratorAndSwitchedShuntColumnsByRevision) {
    PSSeGenerator g33, g35;
    read_generator_record(g33, "1,'1',10,-4,50,-50,1.02,0,120,0,1,0,0,1,1,100,80,5", 33);
    // Revision 35 has NREG between the regulated bus and MBASE, so each later column moves by one
    // place. Read with the layout of 33, the 7 would end up in MBASE.
    read_generator_record(g35, "1,'1',10,-4,50,-50,1.02,0,7,120,0,1,0,0,1,1,100,80,5", 35);
    for (const auto* g : {&g33, &g35})
        EXPECT_EQ(std::make_tuple(g->MBASE, g->STAT, g->PT, g->PB), std::make_tuple(120.0, 1, 80.0, 5.0));
    EXPECT_EQ(g35.NREG, 7);

    struct Case {
        int rev;
        std::string line;
    };
    // One shunt written in seven layouts, which have to give the same values. Revision 30 adds
    // RMPCT (80.0), and 33 adds two columns after MODSW, the second being STAT. Revision 34 puts
    // NREG after eight pairs of N and B, so the two real pairs are followed by twelve zeros before
    // the 9. Revision 35 moves NREG forward, adds an ID and turns the pairs into triples of S, N
    // and B; 36 adds a name before the triples.
    const Case cases[] = {
        {29, "12, 1, 1.05, 0.95, 0, '', 25.0, 2, 10.0, 1, 5.0"},
        {30, "12, 1, 1.05, 0.95, 0, 80.0, '', 25.0, 2, 10.0, 1, 5.0"},
        {31, "12, 1, 1.05, 0.95, 0, 80.0, '', 25.0, 2, 10.0, 1, 5.0"},
        {33, "12, 1, 0, 0, 1.05, 0.95, 0, 80.0, '', 25.0, 2, 10.0, 1, 5.0"},
        {34, "12, 1, 0, 0, 1.05, 0.95, 0, 80.0, '', 25.0, 2, 10.0, 1, 5.0, 0,0,0,0,0,0,0,0,0,0,0,0, 9"},
        {35, "12, 'S', 1, 0, 0, 1.05, 0.95, 0, 9, 80.0, '', 25.0, 1, 2, 10.0, 0, 1, 5.0"},
        {36, "12, 'S', 1, 0, 0, 1.05, 0.95, 0, 9, 80.0, '', 25.0, 'NM', 1, 2, 10.0, 0, 1, 5.0"},
    };
    for (const auto& c : cases) {
        PSSeSwitchedShunt r;
        read_switched_shunt_record(r, c.line, c.rev);
        EXPECT_EQ(std::make_tuple(r.I, r.MODSW, r.VSWHI, r.VSWLO, r.BINIT, r.N[0], r.B[0], r.N[1], r.B[1]),
                  std::make_tuple(12, 1, 1.05, 0.95, 25.0, 2, 10.0, 1, 5.0))
            << c.rev;
        // Before revision 33 there is no STAT column, so the default of 1 stays. The later rows
        // write 0, which tells a value that was read from the default.
        EXPECT_EQ(r.STAT, c.rev >= 33 ? 0 : 1) << c.rev;
        // Revision 29 has no such column either, which leaves the default of 100.
        EXPECT_EQ(r.RMPCT, c.rev == 29 ? 100.0 : 80.0) << c.rev;
        if (c.rev >= 34) {
            EXPECT_EQ(r.NREG, 9) << c.rev;
        }
        if (c.rev >= 35) {
            EXPECT_EQ(std::make_tuple(r.ID, r.S[0], r.S[1]), std::make_tuple(std::string("S"), 1, 0));
        }
        if (c.rev == 36) {
            EXPECT_EQ(r.NAME, "NM");
        }
    }
}

TEST(PsseRecords, ImpedanceCorrectionTables) {
    // Revision 33: pairs on one line.
    auto c33 = parse_case(kHeader33 + "1,'A',1\n0 / END OF BUS DATA, BEGIN IMPEDANCE CORRECTION DATA\n"
                                      "1, -30.0, 1.1, 0.0, 1.0, 30.0, 1.1\n");
    ASSERT_EQ(c33.impedance_corrections.size(), 1u);
    // After the table number the values alternate between T and F, so index 2 is the third pair,
    // 30.0 and 1.1.
    EXPECT_EQ(c33.impedance_corrections[0].T[2], 30.0);
    EXPECT_EQ(c33.impedance_corrections[0].F[2], 1.1);
    // Revision 35: triples over several lines, ended by three zeros written any way; comments are cut per line.
    auto c35 = parse_case<psse::versioned::PSSeCircuit35>(
        kHeader35 + "0\n1,'A',1\n0 / END OF BUS DATA, BEGIN IMPEDANCE CORRECTION DATA\n"
                    "1, -30.0, 1.1, 0.1, 0.0, 1.0, 0.0, / first points\n"
                    "30.0, 1.2, -0.1, 0.000, -0.0, 0.00\n"
                    "2, 0.0, 0.5, 0.0, 0, 0, 0\n");
    ASSERT_EQ(c35.impedance_corrections.size(), 2u);
    // The lines of a table are joined before they are grouped in threes. Table 1 gives (-30, 1.1,
    // 0.1), (0, 1, 0), (30, 1.2, -0.1) and then (0, 0, 0), which ends it; the second triple does
    // not, because its F is 1. Here the end is found by value, so 0.000 and -0.0 count as zero
    // although is_zero_record refuses 0.000.
    const auto& t = c35.impedance_corrections[0];
    EXPECT_EQ(std::make_tuple(t.I, t.T[0], t.F[0], t.FI[0], t.T[1], t.F[1], t.T[2], t.F[2], t.FI[2]),
              std::make_tuple(1, -30.0, 1.1, 0.1, 0.0, 1.0, 30.0, 1.2, -0.1));
    EXPECT_EQ(c35.impedance_corrections[1].F[0], 0.5);
    // If the text runs out before the three zeros, the table is refused rather than kept with the
    // points read so far.
    EXPECT_EQ(error_text([] {
                  parse_case<psse::versioned::PSSeCircuit35>(
                      kHeader35 + "0\n1,'A',1\n0 / END OF BUS DATA, BEGIN IMPEDANCE CORRECTION DATA\n1, -30.0, 1.1, 0.1\n");
              }),
              "Impedance correction table termination not found (read as revision 35)");
}

TEST(PsseRecords, IncompleteMultiLineRecords) {
    struct Case {
        std::string sections;
        std::string error;
    };
    // A file without bus rows fails with an error of its own, checked below, so each case brings
    // one bus.
    const std::string bus = "1,'A',1\n";
    // The third field of a transformer decides its length: with 0 the record takes four lines and
    // the first case has three; with a third bus it takes five and the second case has four. The
    // dc sections are checked by their row count, which has to be a multiple of three, so 4 and 2
    // fail. Switching devices and substations have no layout in revision 33 and are refused as
    // soon as a row appears.
    const Case cases[] = {
        {"0 / END OF BUS DATA, BEGIN TRANSFORMER DATA\n1,2,0,'1',1,1,1,0,0,2,'T',1\n0.01,0.1,100\n1.0,0\n",
         "Raw transformer data is incomplete"},
        {"0 / END OF BUS DATA, BEGIN TRANSFORMER DATA\n1,2,3,'1',1,1,1,0,0,2,'T',1\n0.01,0.1,100\n1,0\n1,0\n",
         "Raw transformer data is incomplete"},
        {"0 / END OF BUS DATA, BEGIN TWO-TERMINAL DC DATA\n'D',1\n1\n2\n'E',1\n",
         "Raw files must contain exactly 3 rows per two-terminal dc line object, the file contains 4"},
        {"0 / END OF BUS DATA, BEGIN VSC DC LINE DATA\n'V',1,0.5\n1\n", 
         "Raw files must contain exactly 3 rows per vsc dc line object, the file contains 2"},
        {"0 / END OF BUS DATA, BEGIN INDUCTION MACHINE DATA\n1,'1',1,1,1,1,1,1,1,1,100,13.8\n1,0\n",
         "Raw induction machine data is incomplete"},
        {"0 / END OF BUS DATA, BEGIN SYSTEM SWITCHING DEVICE DATA\n1,2,'1'\n",
         "Unsupported PSSE system switching device version"},
        {"0 / END OF BUS DATA, BEGIN SUBSTATION DATA\n1,'S'\n", "Unsupported PSSE substation version"},
    };
    // Each names the revision whose layout the file was read with.
    for (const auto& c : cases)
        EXPECT_EQ(error_text([&] { parse_case(kHeader33 + bus + c.sections); }), c.error + " (read as revision 33)");
    // These two errors carry no revision note, unlike the ones above.
    EXPECT_EQ(error_text([] { parse_case(std::string("0, 100, 33\nA\nB\n0 / END OF BUS DATA, BEGIN LOAD DATA\n")); }),
              "No buses in the .raw file! :(");
    EXPECT_EQ(error_text([] { psse::versioned::PSSeCircuit33 c; c.parse(RawSections{}); }),
              "No case identification data in the .raw file");
}

TEST(PsseRecords, CaseIdentificationAndInductionMachines) {
    // The header says revision 35, but the circuit type is 30, so REV reads 30. This layout does
    // not take the last header fields either: the text gives 1 and 60, and the circuit keeps 0 and
    // 50.
    auto c30 = parse_case<psse::versioned::PSSeCircuit30>("0, 100.00, 35, 0, 1, 60.00 / PSS(R)E-35 RAW\nA\nB\n1,'A',1\n");
    EXPECT_EQ(std::make_tuple(c30.SBASE, c30.REV, c30.NXFRAT, c30.BASFRQ), std::make_tuple(100.0, 30.0, 0.0, 50.0));
    auto c33 = parse_case(kHeader33 + "1,'A',1\n0 / END OF BUS DATA, BEGIN INDUCTION MACHINE DATA\n"
                                      "1,'1',1,1,1,1,1,1,1,1,100,13.8\n2,0.5,3,1,1,1,1,0.01,0.1,3,0,0,999,999,0,1,0,0,0,0,0\n"
                                      "0.5, 7\n5,'2',1,1,1,1,1,1,1,1,100,13.8,1\n");
    EXPECT_EQ(std::make_tuple(c33.NXFRAT, c33.BASFRQ), std::make_tuple(1.0, 60.0));
    ASSERT_EQ(c33.induction_machines.size(), 2u);
    // The first machine has 12 fields on its first line and goes on for two more: PCODE is the
    // first value of the second line, XAMULT the first of the third. The next machine has 13
    // fields on its first line and is complete with it.
    EXPECT_EQ(std::make_tuple(c33.induction_machines[0].PCODE, c33.induction_machines[0].XAMULT), std::make_tuple(2, 0.5));
    EXPECT_EQ(c33.induction_machines[1].RA, 1.0);  // a one-line record keeps the later defaults
}

// ---- conversion ----

namespace {

// Buses 1 (220 kV, slack), 2 (110 kV), 3 (110 kV), then `rest` (revision 33).
MultiCircuit convert(const std::string& rest, Logger* log = nullptr) {
    psse::versioned::PSSeCircuit33 c;
    c.parse(parse_raw_text(kHeader33 + "1,'A',220.0,3\n2,'B',110.0,1\n3,'C',110.0,1\n" + rest));
    MultiCircuit grid = psse_to_multicircuit(c, 1, "x.raw");
    // Parsing and conversion both report into the circuit's own logger, so it is copied after the
    // conversion; earlier, the conversion's entries would be missing. The circuit itself ends with
    // this function.
    if (log) log->append_logger(c.logger);
    return grid;
}

// Builds a two-winding transformer between buses 1 (220 kV) and 2 (110 kV). The third bus is 0, so
// exactly four lines are written. w1 and w2 each supply WINDV and NOMV; a NOMV of 0 stands for the
// base voltage of the bus.
std::string transformer(const std::string& codes, const std::string& mag, const std::string& line2,
                        const std::string& w1, const std::string& w2) {
    return "0 / END OF BUS DATA, BEGIN TRANSFORMER DATA\n1, 2, 0, '1', " + codes + ", " + mag +
           ", 2, 'T', 1\n" + line2 + "\n" + w1 + ", 0.0, 100.0, 0, 0\n" + w2 + "\n";
}

}  // namespace

TEST(PsseConversion, TransformerUnitCodes) {
    struct Case {
        const char* what;
        std::string codes;  // CW, CZ, CM
        std::string mag, line2, w1, w2;
        // Impedances and admittances are expected in per unit on the 100 MVA system base of the
        // header.
        double ratio, R, X, G, B;
    };
    // CW 2: (231 / 220) / (110 / 110) = 1.05. CZ 2: a value on 50 MVA is doubled on 100 MVA, so
    // 0.1 becomes 0.2. CZ 3: 300000 W on 50 MVA is 0.006, X is the other leg of the triangle with
    // |Z| = 0.05, and both are doubled, giving R = 0.012. CM 2: 50000 W on 100 MVA is G = 0.0005;
    // the same loss is 0.001 on the 50 MVA pair base, where it is taken out of the current 0.01
    // before halving, and B is negative.
    const Case cases[] = {
        {"CW 1 and CZ 1 as written", "1, 1, 1", "0.001, -0.02", "0.01, 0.1, 100", "1.05, 0.0", "1.0, 0.0", 1.05, 0.01,
         0.1, 0.001, -0.02},
        {"CW 2 in kV over the bus base", "2, 1, 1", "0, 0", "0.01, 0.1, 100", "231.0, 0.0", "110.0, 0.0", 1.05, 0.01,
         0.1, 0, 0},
        {"CW 3 in p.u. of NOMV: a nominal 220/110 kV unit has ratio 1", "3, 1, 1", "0, 0", "0.01, 0.1, 100",
         "1.0, 0.0", "1.0, 110.0", 1.0, 0.01, 0.1, 0, 0},
        {"CW 1 with NOMV off the bus base", "1, 1, 1", "0, 0", "0.01, 0.1, 100", "1.0, 231.0", "1.0, 0.0", 220.0 / 231.0,
         0.01, 0.1, 0, 0},
        {"CZ 2 on the pair's base", "1, 2, 1", "0, 0", "0.01, 0.1, 50", "1.0, 0.0", "1.0, 0.0", 1.0, 0.02, 0.2, 0, 0},
        {"CZ 3: load loss in W and |Z| on the pair's base", "1, 3, 1", "0, 0", "300000, 0.05, 50", "1.0, 0.0",
         "1.0, 0.0", 1.0, 0.012, std::sqrt(0.05 * 0.05 - 0.006 * 0.006) * 2.0, 0, 0},
        {"CM 2: no-load loss in W and excitation current", "1, 1, 2", "50000, 0.01", "0.01, 0.1, 50", "1.0, 0.0",
         "1.0, 0.0", 1.0, 0.01, 0.1, 0.0005, -std::sqrt(0.01 * 0.01 - 0.001 * 0.001) * 0.5},
    };
    for (const auto& c : cases) {
        Logger log;
        const MultiCircuit g = convert(transformer(c.codes, c.mag, c.line2, c.w1, c.w2), &log);
        ASSERT_EQ(g.transformers.size(), 1u) << c.what;
        const auto& t = *g.transformers[0];
        EXPECT_NEAR(t.tap_module[0], c.ratio, 1e-14) << c.what;
        EXPECT_NEAR(t.R, c.R, 1e-15) << c.what;
        EXPECT_NEAR(t.X, c.X, 1e-15) << c.what;
        EXPECT_NEAR(t.G, c.G, 1e-15) << c.what;
        EXPECT_NEAR(t.B, c.B, 1e-15) << c.what;
        // Valid unit codes must convert without a warning.
        EXPECT_TRUE(log.entries.empty()) << c.what;
    }
    // Values without a finite result fall back to neutral ones, with a warning.
    Logger log;
    // Two zeros cause the divisions: the pair's base of 0 MVA in the impedance and magnetising
    // formulas, and the second winding's voltage of 0 in the ratio.
    const MultiCircuit g = convert(transformer("1, 3, 2", "1000, 0.01", "0.01, 0.1, 0", "1.0, 0.0", "0.0, 0.0"), &log);
    const auto& t = *g.transformers[0];
    EXPECT_EQ(t.tap_module[0], 1.0);
    // This is 1e-20 as single precision holds it. The comparison is exact, so a default written as
    // a double would not match.
    EXPECT_EQ(t.R, 9.999999682655225e-21);
    EXPECT_EQ(std::make_tuple(t.G, t.B), std::make_tuple(0.0, 0.0));
    ASSERT_FALSE(log.entries.empty());
    for (const auto& e : log.entries) {
        EXPECT_EQ(e.msg, "Transformer value not finite, default used");
        EXPECT_EQ(e.device, "1_2_1");
        EXPECT_EQ(e.severity, LogSeverity::Warning);
    }
    // A winding ratio written as 0 (a nominal ratio to some writers) reads as 1, with a warning.
    Logger zero_log;
    // Here the zero is in the numerator, so the ratio is a finite 0. That is a different check
    // with its own message from the zero denominator above.
    const MultiCircuit z = convert(transformer("1, 1, 1", "0, 0", "0.01, 0.1, 100", "0.0, 0.0", "1.0, 0.0"), &zero_log);
    EXPECT_EQ(z.transformers[0]->tap_module[0], 1.0);
    EXPECT_EQ(messages(zero_log), std::vector<std::string>{"Transformer winding ratio not positive, 1 used"});
}

TEST(PsseConversion, WindingVoltagesStayOnTheirSidesBetweenBusesOfOneVoltage) {
    // Buses 2 and 3 are both 110 kV; the windings are rated 100 and 121 kV.
    for (const auto& [ends, from_kv, to_kv] : {std::make_tuple("2, 3", 100.0, 121.0), std::make_tuple("3, 2", 100.0, 121.0)}) {
        // With equal bus voltages the higher rating cannot be matched to the higher bus, so the
        // sides have to follow the record: winding 1 belongs to the first bus. Both bus orders are
        // tried and must give 100 kV on the from side and 121 kV on the to side.
        const MultiCircuit g = convert(std::string("0 / END OF BUS DATA, BEGIN TRANSFORMER DATA\n") + ends +
                                       ", 0, '1', 1, 1, 1, 0, 0, 2, 'T', 1\n0.01, 0.1, 100\n1.0, 100.0, 0.0, 100.0, 0, 0\n"
                                       "1.0, 121.0\n");
        ASSERT_EQ(g.transformers.size(), 1u) << ends;
        EXPECT_EQ(g.transformers[0]->get_from_to_nominal_voltages(), std::make_pair(from_kv, to_kv)) << ends;
    }
}

TEST(PsseConversion, DcLinksAndGenerators) {
    Logger log;
    // The second field of a VSC converter row tells whether it controls power (2) or not (1). V1
    // has the 2 on its first converter, V2 on its second and V3 on neither. The resulting lines
    // come in the order A, B, V1, V2, V3.
    const MultiCircuit g = convert(
        "0 / END OF BUS DATA, BEGIN GENERATOR DATA\n"
        "2, '1', 0.0, -40.0, 50, -50, 1.0, 0, 100, 0,1,0,0,1, 1, 100, 80, 0\n"
        "0 / END OF GENERATOR DATA, BEGIN TWO-TERMINAL DC DATA\n"
        "'A', 0, 5.0, 300.0, 500.0\n1, 2\n2, 2\n"
        "'B', 2, 5.0, -1000.0, 500.0\n1, 2\n3, 2\n"
        "0 / END OF TWO-TERMINAL DC DATA, BEGIN VSC DC LINE DATA\n"
        "'V1', 1, 0.5\n2, 2, 1, 40.0, 1.0, 0,0,0, 0\n3, 1, 1, 1.0, 1.0\n"
        "'V2', 1, 0.5\n2, 1, 1, 0.0, 1.0\n3, 2, 1, 30.0, 1.0\n"
        "'V3', 0, 0.5\n2, 1, 1, 0.0, 1.0\n3, 1, 1, 30.0, 1.0\n",
        &log);
    // A synchronous condenser absorbing 40 MVAr keeps its sign.
    ASSERT_EQ(g.generators.size(), 1u);
    EXPECT_EQ(g.generators[0]->Q[0], -40.0);
    EXPECT_EQ(g.generators[0]->power_factor[0], 0.0);
    ASSERT_EQ(g.hvdc_lines.size(), 5u);
    // The control mode 0 makes the link inactive, but its set point of 300 is kept.
    const auto& blocked = *g.hvdc_lines[0];
    EXPECT_FALSE(blocked.active[0]);
    EXPECT_EQ(blocked.Pset[0], 300.0);
    EXPECT_EQ(g.hvdc_lines[1]->Pset[0], 500.0);  // |SETVL| x VSCHD / 1000
    EXPECT_EQ(g.hvdc_lines[2]->Pset[0], -40.0);  // converter 1 controls power and feeds 40 MW into its bus
    EXPECT_EQ(g.hvdc_lines[2]->rate[0], 9999.0);  // no MVA rating given
    // A positive set point flows from the first converter to the second. V2's second converter
    // feeds 30 MW into its bus, hence +30, where V1 had the opposite sign.
    EXPECT_EQ(g.hvdc_lines[3]->Pset[0], 30.0);
    // With no converter setting the power there is no set point to use, so V3 gets 0 and is
    // switched off, which is the one message logged. Its 30.0 is not taken as power.
    EXPECT_EQ(g.hvdc_lines[4]->Pset[0], 0.0);
    EXPECT_FALSE(g.hvdc_lines[4]->active[0]);
    EXPECT_EQ(messages(log), std::vector<std::string>{"VSC dc line without a power-controlling converter"});
}

TEST(PsseConversion, MessagesAndSkippedRecords) {
    Logger log;
    // A BEGIN marker may jump ahead, so the sections between transformers and switched shunts can
    // be left out of the text.
    const MultiCircuit g = convert(
        "0 / END OF BUS DATA, BEGIN LOAD DATA\n99, '1', 1\n"
        "0 / END OF LOAD DATA, BEGIN FIXED SHUNT DATA\n98, '2', 1, 0, 5\n"
        "0 / END OF FIXED SHUNT DATA, BEGIN GENERATOR DATA\n97, 'G'\n"
        "0 / END OF GENERATOR DATA, BEGIN BRANCH DATA\n0, 2, '1', 0.01, 0.1\n2, 3, 'X', 0.01, 0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0\n"
        "0 / END OF BRANCH DATA, BEGIN TRANSFORMER DATA\n0, 2, 0, '1', 1, 1, 1\n0.01, 0.1, 100\n1.0\n1.0\n"
        "0 / END OF FACTS DEVICE DATA, BEGIN SWITCHED SHUNT DATA\n96, 1\n",
        &log);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& e : log.entries) got.emplace_back(e.msg, e.device);
    // The entries follow the order of the conversion and not that of the file: generators are
    // reported before the fixed shunts that precede them in the text, and transformers before
    // branches. The device is built from bus numbers and identifier, so bus 99 with load 1 gives
    // 99_1.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Load bus is missing! ", "99_1"},           {"Generator bus is missing! ", "97_G"},
        {"Shunt bus is missing! ", "98_2"},          {"Switched shunt bus is missing! ", "CtrlShunt_96"},
        {"Invalid transformer ", "0_2_1"},           {"Invalid branch ", "0_2_1"}};
    EXPECT_EQ(got, expected);
    // The branch from bus 0 is dropped as invalid, while the one that is out of service is still
    // converted, as an inactive line.
    ASSERT_EQ(g.lines.size(), 1u);
    EXPECT_FALSE(g.lines[0]->active[0]);  // ST 0
    // A branch to a bus that no bus record defines is logged and left out; the next record still reads.
    Logger missing;
    // Bus 42 is a usable number that no record defines, which is reported differently from the bus
    // number 0 above.
    const MultiCircuit h = convert("0 / END OF BUS DATA, BEGIN BRANCH DATA\n1, 42, '1', 0.01, 0.1\n2, 3, '1', 0.01, 0.1\n",
                                   &missing);
    ASSERT_EQ(h.lines.size(), 1u);
    EXPECT_EQ(h.lines[0]->name, "2_3_1");
    EXPECT_EQ(messages(missing), std::vector<std::string>{"Record names a bus that no bus record defines"});
}

TEST(PsseReader, VersionWarningAndFailureLog) {
    // Revision 37 is above the supported range and is read as 36. The load on bus 5 has no bus
    // record and gives the second entry.
    const std::string text = "0, 100.0, 37\nA\nB\n1,'A',1,3\n0 / END OF BUS DATA, BEGIN LOAD DATA\n5, '1', 1\n";
    const TempDir dir;
    Logger log;
    const auto grid = read_psse_raw(dir.write("Up.RAW", text), &log);
    ASSERT_TRUE(grid.has_value());
    // The grid takes its name from the file, extension included, and the upper-case extension is
    // accepted.
    EXPECT_EQ(grid->name, "Up.RAW");
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].msg, "PSSE version normalized to supported range");
    EXPECT_EQ(std::make_tuple(log.entries[0].value, log.entries[0].expected_value),
              std::make_tuple(std::string("37"), std::string("36")));
    EXPECT_EQ(log.entries[1].msg, "Load bus is missing! ");
    // A branch to a missing bus is named with its kind and line and left out.
    Logger logged;
    const std::string bad = text + "0 / END OF LOAD DATA, BEGIN BRANCH DATA\n1, 7, '1', 0.01, 0.1\n";
    const auto read = read_psse_raw(dir.write("bad.raw", bad), &logged);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->lines.empty());
    EXPECT_EQ(messages(logged), (std::vector<std::string>{"PSSE version normalized to supported range", "Load bus is missing! ",
                                                          "Record names a bus that no bus record defines"}));
    const LogEntry& missing = logged.entries.back();
    EXPECT_EQ(std::make_tuple(missing.device, missing.value, missing.device_class, missing.device_property),
              std::make_tuple(std::string("1_7_1"), std::string("7"), std::string("branch"), std::string("line 8")));
    // An empty file and a missing one give nothing, with an entry naming the file (none without a logger).
    Logger unusable;
    const std::string empty = dir.write("empty.raw", "");
    // The parse error of an empty file does not leave read_psse_raw as an exception; it ends up in
    // the log and the result is empty.
    EXPECT_FALSE(read_psse_raw(empty, &unusable).has_value());
    EXPECT_FALSE(read_psse_raw("/nonexistent/none.raw", &unusable).has_value());
    EXPECT_FALSE(read_psse_raw("/nonexistent/none.raw", nullptr).has_value());
    // Two entries for three calls, since the call with a null logger has nowhere to write. A file
    // that is missing and one that is empty get different messages.
    ASSERT_EQ(unusable.entries.size(), 2u);
    EXPECT_EQ(std::make_tuple(unusable.entries[0].msg, unusable.entries[0].device),
              std::make_tuple(std::string("No case identification data in the .raw file"), empty));
    EXPECT_EQ(std::make_tuple(unusable.entries[1].msg, unusable.entries[1].device),
              std::make_tuple(std::string("File not found"), std::string("/nonexistent/none.raw")));
}

TEST(PsseRecords, GneAndMultiSectionLinesAreKeptUnconverted) {
    auto c = parse_case(kHeader33 + "1,'A',1\n0 / END OF BUS DATA, BEGIN MULTI-SECTION LINE DATA\n1,2,'&1',3\n4,5,'&2',6\n"
                                    "0 / END OF MULTI-SECTION LINE DATA, BEGIN GNE DATA\na\nb\nc\nd\ne\nf\ng\n");
    EXPECT_EQ(c.multi_section_lines.size(), 2u);
    ASSERT_EQ(c.gne_devices.size(), 2u);
    // GNE lines are stored as plain text in groups of five. Seven lines give one group of five and
    // a shorter one with the last two, which is kept.
    EXPECT_EQ(c.gne_devices[0].size(), 5u);
    EXPECT_EQ(c.gne_devices[1], (std::vector<std::string>{"f", "g"}));
    // One message covers the whole section, not one for each group, and the multi-section lines
    // add none.
    EXPECT_EQ(messages(c.logger), std::vector<std::string>{"GNE data is parsed but not converted"});
}
