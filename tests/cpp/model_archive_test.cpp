/*
 * Checks the reading of a model archive from the lowest layer up: first the zip container, then
 * JSON parsing and member access, then the conversion of single values and profiles, and last
 * whole archives turned into a grid. The archives are built at run time from name and content
 * pairs, written by the project's own writer and handed to the reader as bytes, so a change on
 * either side can fail a test here. Results are judged in three ways: by the values read, by the
 * exact text of the errors raised, and by the entries left in the logger. Those texts are compared
 * in full, so rewording a message means changing its test as well.
 */
#include <gtest/gtest.h>

#include "test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/assets/all_devices.h"
#include "engine/io/json_reading.h"
#include "engine/io/model_archive.h"
#include "engine/io/model_kinds.h"
#include "engine/io/model_values.h"
#include "utils/zip_reader.h"
#include "utils/zip_writer.h"

using namespace mivo;
using mivo::testing_support::error_text;
using mivo::testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// An archive built by the project's writer, returned as its bytes.
std::string archive_bytes(const std::vector<std::pair<std::string, std::string>>& entries) {
    const TempDir dir;
    // The writer is given a path, so the archive takes a detour over the disk before it becomes a
    // string.
    const fs::path path = dir.path / "a.zip";
    ZipWriter writer;
    for (const auto& [name, content] : entries) writer.add(name, content);
    writer.write(path.string());
    // Binary mode matters: a text stream may translate line endings on some platforms, which would
    // corrupt the archive. If the file cannot be opened nothing is copied, and the function
    // returns an empty string instead of failing.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(ZipReader, ListsAndExtractsEntriesInOrder) {
    const std::string big(200000, 'x');
    const auto zip = ZipReader::open_memory(archive_bytes({{"b.txt", "bee"}, {"a/c.json", "[1]"}, {"big", big}}));
    ASSERT_TRUE(zip.is_open());
    // Archive order differs from sorted order here: sorted, "a/c.json" would come before "b.txt".
    EXPECT_EQ(zip.names(), (std::vector<std::string>{"b.txt", "a/c.json", "big"}));
    EXPECT_EQ(zip.extract("b.txt").value(), "bee");
    EXPECT_EQ(zip.extract("big").value(), big);
    EXPECT_FALSE(zip.extract("B.txt").has_value());  // names are exact
    // "a" is just the directory part of "a/c.json"; a directory is not inferred from the path of
    // an entry.
    EXPECT_FALSE(zip.contains("a"));
}

TEST(ZipReader, RefusesDamagedAndTruncatedArchives) {
    std::string bytes = archive_bytes({{"e", std::string(1000, 'a') + "b"}});
    // Truncated: the central directory is gone.
    EXPECT_FALSE(ZipReader::open_memory(bytes.substr(0, bytes.size() / 2)).is_open());
    // An input that cannot be opened is told by is_open, not by an exception, so the failed reader
    // can still be asked for its open_error.
    EXPECT_FALSE(ZipReader::open_memory("").is_open());
    EXPECT_FALSE(ZipReader::open_file("/nonexistent/x.zip").is_open());
    EXPECT_EQ(ZipReader::open_memory(bytes.substr(0, bytes.size() / 2)).open_error(), "Not a zip archive");
    EXPECT_EQ(ZipReader::open_memory("").open_error(), "the file is empty");
    // One byte of the compressed data changed: the entry fails its checks.
    const size_t data_start = 30 + 1;  // local header and the one-byte name
    // The byte at offset 33 is altered, two past the start of the data. XOR with a nonzero mask is
    // sure to change it, whatever it held. The offset counts on a local header without an extra
    // field; if the writer began to add one, this would no longer hit the intended byte.
    bytes[data_start + 2] = static_cast<char>(bytes[data_start + 2] ^ 0x55);
    const auto zip = ZipReader::open_memory(bytes);
    // The archive still opens, since its directory is intact; the damage comes to light when the
    // entry is extracted.
    ASSERT_TRUE(zip.is_open());
    EXPECT_FALSE(zip.extract("e").has_value());
    std::string content, reason;
    EXPECT_FALSE(zip.extract_into("e", content, &reason));
    EXPECT_FALSE(reason.empty());
    // The same string is passed again while it still holds the earlier reason, so the exact
    // comparison below also shows that a new reason replaces the old one instead of being
    // appended.
    EXPECT_FALSE(zip.extract_into("f", content, &reason));
    EXPECT_EQ(reason, "no such entry");
}

TEST(ZipReader, NamesListedTwice) {
    EXPECT_EQ(ZipReader::open_memory(archive_bytes({{"a", "1"}, {"b", "2"}})).duplicated_name(), std::nullopt);
    // The first in archive order of the names given twice.
    const auto zip = ZipReader::open_memory(archive_bytes({{"c", "1"}, {"b", "2"}, {"a", "3"}, {"b", "4"}, {"c", "5"}}));
    ASSERT_TRUE(zip.is_open());
    // The second "b" comes before the second "c", yet the answer is "c", because its first copy
    // stands earliest. So the first occurrence decides, neither the place of the repeat nor the
    // alphabet.
    EXPECT_EQ(zip.duplicated_name(), "c");
}

TEST(JsonReading, ParseCodesAndDeepNesting) {
    struct Case {
        std::string text;
        int code;
    };
    // Code 0 means success. The non-finite literals NaN, -Infinity and Inf parse without error, so
    // refusing them is left to the code that reads the values.
    const Case cases[] = {
        {"", 1},          // empty document
        {"[1,]", 3},      // value invalid
        {"[1] 2", 2},     // root not singular
        {"[NaN, -Infinity, Inf]", 0},
        {"{\"a\": 1}", 0},
    };
    for (const auto& c : cases) {
        json::Document doc;
        EXPECT_EQ(json::parse(doc, c.text), c.code) << c.text;
    }
    // Nesting far deeper than any stack would bear parses iteratively.
    json::Document deep;
    EXPECT_EQ(json::parse(deep, std::string(1000000, '[') + std::string(1000000, ']')), 0);
    json::Document unclosed;
    // An error of some kind is enough here; the code is not pinned, unlike in the table above.
    EXPECT_NE(json::parse(unclosed, std::string(1000000, '[')), 0);
}

TEST(JsonReading, MemberNamesGivenTwiceAreFoundAtAnyDepth) {
    struct Case {
        std::string text;
        // The place is a path from the root: "[i]" for an array element, ".name" for a member,
        // without a dot at the very start, and empty for the root object itself.
        std::optional<std::pair<std::string, std::string>> found;  // the name and where its object stands
    };
    std::string many = "{";  // a long object: its names are compared sorted
    // The text is left open after a comma, so that each case can append its own last member. The
    // names run from k0 to k499: appending k7 makes a repeat, appending k500 does not.
    for (int i = 0; i < 500; ++i) many += "\"k" + std::to_string(i) + "\": 1, ";
    const int depth = 100000;
    std::string deep_objects, deep_where;
    for (int i = 0; i < depth; ++i) {
        deep_objects += "{\"a\": ";
        // Builds "a.a.a" and so on, one name for each level, the first without a dot.
        deep_where += i ? ".a" : "a";
    }
    deep_objects += R"({"x": 1, "x": 2})" + std::string(depth, '}');
    // Names are compared within one object, so "a" in two neighbouring objects is no repeat, and
    // they are compared as text, so "1" and "01" differ. The path "[1].b[1].d.m" reads: second
    // element of the root, its member b, second element of that, then d, then m. An empty name can
    // be repeated like any other.
    const Case cases[] = {
        {R"([{"a": 1, "b": 2}, {"a": 1}])", std::nullopt},
        {R"({"R": 1, "R0": 2, "X": 3, "": 4, "": 5})", std::pair<std::string, std::string>{"", ""}},
        {R"([{"a": 1}, {"b": [1, {"c": 1, "d": {"m": {"1": 2, "01": 3, "1": 4}}}]}])",
         std::pair<std::string, std::string>{"1", "[1].b[1].d.m"}},
        {many + "\"k7\": 2}", std::pair<std::string, std::string>{"k7", ""}},
        {many + "\"k500\": 2}", std::nullopt},
        {std::string(depth, '[') + R"({"y": 1, "y": 1})" + std::string(depth, ']'),
         std::pair<std::string, std::string>{"y", [&] {
             // Each array holds a single element, so the path to the innermost object is "[0]"
             // once for every level.
             std::string w;
             for (int i = 0; i < depth; ++i) w += "[0]";
             return w;
         }()}},
        {deep_objects, std::pair<std::string, std::string>{"x", deep_where}},
    };
    for (const auto& c : cases) {
        json::Document doc;
        // The output is cut to 80 characters because the deep cases are hundreds of thousands
        // long.
        ASSERT_EQ(json::parse(doc, c.text), 0) << c.text.substr(0, 80);
        const auto found = json::find_duplicate_key(doc.root());
        // Must come before the comparison below: once both sides agree, a found result guarantees
        // that c.found holds a value to dereference.
        ASSERT_EQ(found.has_value(), c.found.has_value()) << c.text.substr(0, 80);
        if (found) {
            EXPECT_EQ(found->key, c.found->first);
            EXPECT_EQ(found->where, c.found->second);
        }
    }
}

TEST(JsonReading, CheckedHelpersNameTheField) {
    json::Document doc;
    // Every field holds a value of the wrong kind for the helper it is passed to below; "i" is a
    // number, but not a whole one.
    ASSERT_EQ(json::parse(doc, R"({"n": "12", "t": 5, "a": {}, "o": [], "i": 1.5})"), 0);
    const std::string entry = "model_data/bus.model";
    // Takes the address of the entry name, so the string has to outlive it. The 3 appears in the
    // messages as the record index, "[3]"; with an empty Where, as for "o" below, the text starts
    // directly at "Field".
    json::Where where{&entry, 3, {}};
    const auto& root = doc.root();
    EXPECT_EQ(error_text([&] { json::as_number(*json::member(root, "n"), where, "n"); }),
              "model_data/bus.model[3]: Field 'n' must be a number");
    EXPECT_EQ(error_text([&] { json::as_text(*json::member(root, "t"), where, "t"); }),
              "model_data/bus.model[3]: Field 't' must be a text");
    EXPECT_EQ(error_text([&] { json::as_array(*json::member(root, "a"), where, "a"); }),
              "model_data/bus.model[3]: Field 'a' must be an array");
    EXPECT_EQ(error_text([&] { json::as_object(*json::member(root, "o"), json::Where{}, "o"); }),
              "Field 'o' must be an object");
    EXPECT_EQ(error_text([&] { json::as_integer(*json::member(root, "i"), where, "i"); }),
              "model_data/bus.model[3]: Field 'i' must be an integer");
    EXPECT_EQ(json::member(*json::member(root, "o"), "x"), nullptr);  // not an object: no member
}

TEST(JsonReading, RecordIndexFindsWhatTheScanFinds) {
    // Many names sharing lengths and end bytes, a repeated name, an empty
    // name and a nested object: with the index open, every key gives the
    // member a plain scan gives.
    std::string text = "{";
    std::vector<std::string> names = {"", "a", "R", "R0", "R2", "X0", "Vm0_prof", "rate_prof", "rate", "bus_from",
                                      "bus_to", "control1_val_min", "control2_val_min", "active", "inner",
                                      "a1c", "a2c", "a2c"};  // one signature: the scan starts at "a1c"
    for (int i = 0; i < 40; ++i) names.push_back("k" + std::to_string(i) + "_x");
    // Each value is the position of its name in the list, which tells repeated names apart: "a2c"
    // must give 16, not 17, and "R" must give 2, not the 999 appended last.
    for (size_t i = 0; i < names.size(); ++i) text += "\"" + names[i] + "\": " + std::to_string(i) + ", ";
    text += R"("R": 999, "inner2": {"R": 5}})";
    json::Document doc;
    ASSERT_EQ(json::parse(doc, text), 0);
    const auto& root = doc.root();
    // The names come first, so scanned[i] below belongs to names[i]. The absent keys that follow
    // are near misses, such as one byte changed or cut off, which a comparison by length and a few
    // bytes could confuse with real names.
    std::vector<std::string> keys = names;
    for (const char* absent : {"b", "R1", "X", "Vm0", "rate_pro", "bus_fro", "control3_val_min", "k40_x", "k1_y",
                               "inner3", "activ", "ctive"})
        keys.push_back(absent);
    // Filled before any index is opened, so that these results come from the plain scan and can
    // serve as the reference.
    std::vector<const json::Value*> scanned;
    for (const auto& key : keys) scanned.push_back(json::member(root, key));
    EXPECT_EQ(json::number_of(*json::member(root, "R")), 2.0);  // the first of a repeated name
    EXPECT_EQ(json::number_of(*json::member(root, "a2c")), 16.0);
    const json::Value& inner = *json::member(root, "inner2");
    {
        json::RecordIndex index;
        index.open(root);
        // Pointers are compared, not values: the index must return the very same member, and null
        // for the absent keys.
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(json::member(root, keys[i]), scanned[i]) << keys[i];
        EXPECT_EQ(json::number_of(*json::member(inner, "R")), 5.0);  // another object: scanned
        {
            json::RecordIndex nested;
            // A second index is opened on another object while the first is still alive. Lookups
            // in both objects must stay right, whichever index was opened last.
            nested.open(inner);
            EXPECT_EQ(json::member(inner, "X"), nullptr);
            EXPECT_EQ(json::member(root, "active"), scanned[13]);
        }
        EXPECT_EQ(json::member(root, "k39_x"), json::member(root, "k39_x"));
        // Opening again moves the index to another object without a closing call. Lookups in root
        // must not be answered from the names of inner, hence the check of "rate" after it.
        index.open(inner);  // reused for the next record
        EXPECT_EQ(json::number_of(*json::member(inner, "R")), 5.0);
        EXPECT_EQ(json::member(root, "rate"), scanned[8]);
    }
    // Both indexes are gone by now, and a lookup must not depend on anything they left behind.
    EXPECT_EQ(json::member(root, "bus_to"), scanned[10]);
}

TEST(ModelValues, FlexibleNumbersAndTimeIndices) {
    json::Document doc;
    ASSERT_EQ(json::parse(doc, R"({"a": "  12.5 kV", "b": "kV", "c": true, "d": "0x10", "e": "1e999", "f": "-inf", "g": "12.5kV",
                                   "h": NaN, "i": -Infinity})"),
              0);
    const auto& o = doc.root();
    const std::string entry = "model_data/fluid_node.model";
    const json::Where where{&entry, 2, {}};
    // Leading blanks are skipped and the text after the number is ignored, with or without a space
    // before the unit.
    EXPECT_EQ(model_io::get_json_double(o, "a", where), 12.5);
    EXPECT_EQ(model_io::get_json_double(o, "g", where), 12.5);
    // Only decimal numbers: no hexadecimal, infinite or out-of-range texts.
    for (const char* key : {"b", "d", "e", "f"})
        EXPECT_EQ(error_text([&] { model_io::get_json_double(o, key, where); }),
                  std::string("Field '") + key + "' is a string but not a valid double: '" +
                      json::text_of(*json::member(o, key)) + "'");
    EXPECT_EQ(error_text([&] { model_io::get_json_double(o, "e", where); }),
              "Field 'e' is a string but not a valid double: '1e999'");
    EXPECT_EQ(error_text([&] { model_io::get_json_double(o, "c", where); }),
              "Field 'c' is neither a number nor a string");
    EXPECT_EQ(error_text([&] { model_io::get_json_double(o, "z", where); }), "Field 'z' is not present");
    // Nor numbers that are not finite; the refusal names the entry, the record and the field.
    EXPECT_EQ(error_text([&] { model_io::get_json_double(o, "h", where); }),
              "model_data/fluid_node.model[2]: Field 'h' must be a finite number, the file gives nan");
    EXPECT_EQ(error_text([&] { model_io::get_json_double(o, "i", where); }),
              "model_data/fluid_node.model[2]: Field 'i' must be a finite number, the file gives -inf");

    EXPECT_EQ(model_io::parse_time_index(" 03"), 3u);
    EXPECT_EQ(model_io::parse_time_index("+7x"), 7u);
    // A minus sign is accepted and the value wraps round to the largest 64-bit number, as with
    // std::stoull. Code that uses the result as an index has to check its range.
    EXPECT_EQ(model_io::parse_time_index("-1"), UINT64_MAX);
    EXPECT_THROW(model_io::parse_time_index("x1"), std::invalid_argument);
    EXPECT_THROW(model_io::parse_time_index(""), std::invalid_argument);
    // Twenty nines exceed the 64-bit maximum of about 1.8e19. This raises another exception type
    // than a text without digits, so a handler for one does not catch the other.
    EXPECT_THROW(model_io::parse_time_index("99999999999999999999"), std::out_of_range);
}

TEST(ModelValues, DenseElementNamesCountAcrossDigits) {
    // The element named in an error text is the one rejected, inside and
    // past the time steps, whatever the number of its digits.
    for (const size_t nt : {size_t{5}, size_t{150}}) {
        // The positions sit on both sides of 9/10 and 99/100, where the printed index gains a
        // digit.
        for (const size_t bad : {size_t{0}, size_t{9}, size_t{10}, size_t{99}, size_t{100}, size_t{109}}) {
            std::string data;
            // One element is the text "x" and all others are 1, so exactly one position can be
            // named in the error.
            for (size_t i = 0; i < 120; ++i) data += (i ? "," : "") + (i == bad ? std::string("\"x\"") : "1");
            json::Document doc;
            ASSERT_EQ(json::parse(doc, R"({"P_prof": {"size": 3, "is_sparse": false, "default": 0, "dense_data": [)" +
                                           data + "]}}"),
                      0);
            Logger logger;
            AssetsLookup lookup;
            // The location is left empty, so the expected message begins with the profile's key
            // and not with an entry name.
            model_io::RecordContext ctx{lookup, logger, nt, {}};
            Profile<double> p;
            EXPECT_EQ(error_text([&] {
                          model_io::parseJsonProfile<double>(
                              "P", doc.root(), [&](Profile<double>&& v) { p = std::move(v); }, [](const double&) {},
                              ctx);
                      }),
                      "P_prof: Field 'dense_data[" + std::to_string(bad) + "]' must be a number")
                << nt << " " << bad;
        }
    }
}

TEST(ModelKinds, PowerFactorProfileRebuildsQ) {
    Generator gen(5);
    gen.P.fill(10.0);
    // A value the formula does not give for any of the factors below, so an untouched step can be
    // recognised.
    gen.Q.fill(3.0);
    Profile<double> pf(5, 0.0, false);
    pf.init_dense({0.8, -0.8, 1.0, 1.25, 0.0});
    Logger logger;
    model_io::apply_power_factor_profile(gen, pf, logger);
    // With P = 10 and a factor of 0.8, Q is 10 * 0.6 / 0.8 = 7.5; a negative factor turns the
    // sign, and a factor of 1 leaves no Q. The factor 1.25 is not refused, and gives 10.
    const std::vector<double> expected{7.5, -7.5, 0.0, 10.0, 3.0};  // pf 0 keeps Q
    for (size_t t = 0; t < 5; ++t) EXPECT_NEAR(gen.Q.get(t), expected[t], 1e-12) << t;
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].msg, "Power factor 0 leaves Q unchanged");

    // Four steps against the generator's five: a profile of another length raises an error and is
    // not stretched or cut.
    Profile<double> wrong(4, 0.9, false);
    EXPECT_EQ(error_text([&] { model_io::apply_power_factor_profile(gen, wrong, logger); }),
              "Trying to set Q profile with a different array size!");
}

TEST(ModelArchive, ReadsFromMemory) {
    const std::string bytes = archive_bytes({
        {"config.csv", "header\nVersion,5\n"},
        {"model_data/circuit.model", R"({"Sbase": 50, "fBase": 60, "idtag": "grid1"})"},
        {"model_data/time.model", R"({"unix": [60, 120]})"},
        {"model_data/bus.model", R"([{"idtag": "b1", "Vnom": 20}, {"name": "second"}])"},
        {"model_data/load.model", R"([{"bus": "b1", "P": 5, "Q_prof": {"size": 2, "is_sparse": false,
            "default": 0, "dense_data": [1, 2]}}])"},
    });
    Logger logger;
    const auto grid = read_model_archive_memory(bytes, "mem", logger, 0);
    ASSERT_TRUE(grid.has_value());
    // The number of steps follows from the two time stamps in the time entry.
    EXPECT_EQ(grid->nt, 2u);
    EXPECT_EQ(grid->Sbase, 50.0);
    EXPECT_EQ(grid->fBase, 60.0);
    EXPECT_EQ(grid->idtag, "grid1");
    EXPECT_EQ(grid->time_array[1], 120.0);
    ASSERT_EQ(grid->buses.size(), 2u);
    EXPECT_EQ(grid->buses[0]->Vnom, 20.0);
    EXPECT_EQ(grid->buses[1]->name, "second");
    ASSERT_EQ(grid->loads.size(), 1u);
    // The load names its bus by idtag, "b1", and the reader resolves it to the same bus object the
    // grid holds, not to a copy.
    EXPECT_EQ(grid->loads[0]->bus, grid->buses[0]);
    // A device without a name gets its type and its position counted from 1.
    EXPECT_EQ(grid->loads[0]->name, "Load1");
    // P has no profile in the file, so its single value holds at the later step too, while Q takes
    // the second element of its dense data.
    EXPECT_EQ(grid->loads[0]->P.get(1), 5.0);
    EXPECT_EQ(grid->loads[0]->Q.get(1), 2.0);
    EXPECT_TRUE(logger.entries.empty());
}

TEST(ModelArchive, CircuitSettingsFromTheGuiConfiguration) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries;
        double fBase, Sbase;
    };
    // Values that are not given fall back to 50 for fBase and 100 for Sbase, each on its own: in
    // the last case fBase comes from the circuit entry, while Sbase is the default.
    const Case cases[] = {
        {{{"gui_config.json", R"({"general": {"frequency": 60, "base_power": 10}})"}}, 60.0, 10.0},
        {{{"gui_config.json", R"({"general": {}})"}}, 50.0, 100.0},
        {{{"gui_config.json", R"({"other": 1})"}}, 50.0, 100.0},
        // The GUI configuration is consulted only without a circuit entry.
        {{{"model_data/circuit.model", R"({"fBase": 60})"}, {"gui_config.json", R"({"general": {"frequency": 40}})"}},
         60.0, 100.0},
    };
    for (const auto& c : cases) {
        Logger logger;
        auto entries = c.entries;
        entries.emplace_back("model_data/bus.model", "[]");  // a model, of no buses
        const auto grid = read_model_archive_memory(archive_bytes(entries), "mem", logger, 0);
        ASSERT_TRUE(grid.has_value());
        EXPECT_EQ(grid->fBase, c.fBase);
        EXPECT_EQ(grid->Sbase, c.Sbase);
    }
    // A circuit entry that does not parse is not replaced by the defaults (nor
    // by the GUI configuration): the archive is refused, the entry named.
    Logger logger;
    EXPECT_FALSE(read_model_archive_memory(
                     archive_bytes({{"model_data/circuit.model", "{"},
                                    {"gui_config.json", R"({"general": {"frequency": 60}})"}}),
                     "mem", logger, 0)
                     .has_value());
    // A single message is expected, so the refusal is reported once and not again by a later
    // stage.
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].msg, "Failed to parse JSON entry");
    EXPECT_EQ(logger.entries[0].device, "model_data/circuit.model");
}

TEST(ModelArchive, InjectionKeysWithoutPythonView) {
    // The second load mixes elements that are reported (a bare 5, and an object without "elm")
    // with one that is passed over silently ("None"). The third gives an object where a list
    // belongs, which yields no associations and no message.
    const std::string bytes = archive_bytes({
        {"model_data/technology.model", R"([{"idtag": "T1"}, {"idtag": "T2"}])"},
        {"model_data/fuel.model", R"([{"idtag": "F1"}])"},
        {"model_data/emission.model", R"([{"idtag": "E1"}])"},
        {"model_data/load.model", R"([
            {"use_kw": true, "shift_key": 0.5,
             "technologies": [{"elm": "T1", "value": 0.7}, {"elm": "T2"}, {"elm": "T1", "value": 0.1}]},
            {"technologies": [5, {"value": 1}, {"elm": "T1", "value": "0.5"}, {"elm": "None"}]},
            {"technologies": {"elm": "T1"}}])"},
        {"model_data/generator.model", R"([{"fuels": [{"elm": "F1", "value": 2}], "emissions": [{"elm": "E1"}],
            "technologies": [5]}])"},
    });
    Logger logger;
    const auto grid = read_model_archive_memory(bytes, "mem", logger, 0);
    ASSERT_TRUE(grid.has_value());
    const auto& l1 = *grid->loads[0];
    EXPECT_TRUE(l1.use_kw);
    EXPECT_EQ(l1.shift_key.get(0), 0.5);
    ASSERT_EQ(l1.technologies.size(), 2u);
    EXPECT_EQ(l1.technologies.data.at("T1").value, 0.7);  // the first weight stays
    // An association without a value counts with weight 1.
    EXPECT_EQ(l1.technologies.data.at("T2").value, 1.0);
    EXPECT_EQ(l1.technologies.dtype, DeviceType::Technology);
    ASSERT_EQ(grid->loads[1]->technologies.size(), 1u);
    // The text "0.5" is not converted, and the weight falls back to 1, unlike get_json_double,
    // which does accept numbers written as text.
    EXPECT_EQ(grid->loads[1]->technologies.data.at("T1").value, 1.0);  // a weight written as text
    EXPECT_EQ(grid->loads[2]->technologies.size(), 0u);
    const auto& g = *grid->generators[0];
    EXPECT_EQ(g.fuels.data.at("F1").value, 2.0);
    EXPECT_EQ(g.fuels.dtype, DeviceType::FuelDevice);
    EXPECT_EQ(g.emissions.data.at("E1").value, 1.0);
    EXPECT_EQ(g.emissions.dtype, DeviceType::EmissionGasDevice);
    // Two invalid elements of the second load; the generator's malformed
    // technology is reported by both readings.
    // Then the four injections without a bus.
    std::vector<std::pair<std::string, std::string>> seen;
    // The missing-bus messages are set aside so that the rest can be compared in order; the total
    // of 8 below still covers them: three loads and one generator, plus the four expected
    // messages.
    for (const auto& e : logger.entries)
        if (e.msg != "Device without a bus, left out of the compiled circuit") seen.emplace_back(e.msg, e.device);
    EXPECT_EQ(logger.entries.size(), 8u);
    // The order is part of the check. The generator's bare 5 appears twice, first under the
    // device's name and then under the name of the property.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Skipping invalid association", "Load2"},
        {"Skipping invalid association", "Load2"},
        {"Skipping invalid association", "Generator1"},
        {"Skipping malformed technology association", "technologies"},
    };
    EXPECT_EQ(seen, expected);
}
