/*
 * Pins the text that the CSV writers produce and the promises of the zip writer. The CSV tests
 * climb from single fields and numbers to rows, label tables and result frames, and compare with
 * literal strings, so a change in quoting, header names or number format shows up here. The frame
 * helpers append name and content pairs to a ZipEntryList, the same list that write_zip_archive
 * turns into a file. The zip tests work inside a TempDir and look at the file on disk, once
 * through Python's zipfile and otherwise byte for byte.
 */
#include <gtest/gtest.h>

#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "utils/csv_writer.h"
#include "utils/zip_writer.h"

using namespace mivo;
using mivo::testing_support::error_text;
using mivo::testing_support::TempDir;
namespace fs = std::filesystem;

namespace {
// Reads in binary mode, so archives can be compared byte for byte. A file that cannot be opened
// gives an empty string, not an error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lists an archive with Python's zipfile: "name|content" per entry, in order.
std::string python_listing(const fs::path& archive, const fs::path& out) {
    // testzip() returns None when every checksum matches. A failed assert ends Python with a
    // non-zero exit code, which the caller sees as a failed listing.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "open(sys.argv[2], 'w').write(''.join(i.filename + '|' + z.read(i).decode() + '\\n' for i in z.infolist()))\n";
    const fs::path script_path = out.string() + ".py";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python is started.
    std::ofstream(script_path) << script;
    const std::string cmd = std::string(MIVO_TEST_PYTHON) + " " + script_path.string() + " " + archive.string() + " " + out.string();
    // The marker cannot match a real listing, so the caller's comparison fails and shows why.
    if (std::system(cmd.c_str()) != 0) return "<python failed>";
    return read_file(out);
}
}  // namespace

TEST(Csv, QuotingAndNumbers) {
    // A comma, a double quote, a line feed or a carriage return puts the field in quotes, and
    // inner quotes are doubled. Spaces, semicolons and tabs alone leave it as it is, and an empty
    // field stays empty.
    const std::pair<const char*, const char*> quotes[] = {
        {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"line\nbreak", "\"line\nbreak\""},
        {"cr\r", "\"cr\r\""}, {"  ; \t", "  ; \t"}, {"", ""},
    };
    for (const auto& [in, out] : quotes) EXPECT_EQ(csv_quote(in), out);

    const double inf = std::numeric_limits<double>::infinity();
    // The expected texts carry up to 17 significant digits, enough to read the same double back:
    // 0.1 becomes 0.10000000000000001. Whole numbers get no decimal point, and negative zero keeps
    // its sign.
    const std::pair<double, const char*> numbers[] = {
        {1, "1"}, {3, "3"}, {0.1, "0.10000000000000001"}, {1e20, "1e+20"}, {-0.0, "-0"}, {2.5e-7, "2.4999999999999999e-07"},
        {inf, "inf"}, {-inf, "-inf"}, {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& [x, text] : numbers) EXPECT_EQ(csv_number(x), text);
}

TEST(Csv, RowsAndTables) {
    std::string out;
    write_csv_row(out, {"a,b", "c"});
    EXPECT_EQ(out, "\"a,b\",c\n");
    out.clear();
    // A row without fields is still ended, so the output is a lone line feed.
    write_csv_row(out, {});
    EXPECT_EQ(out, "\n");

    EXPECT_EQ(write_csv_table(std::vector<DeviceLabelRow>{{"id1", "Bus, 1", "Bus"}}),
              "idtag,name,device_type\nid1,\"Bus, 1\",Bus\n");
    // The header comes from the row type, so a table without rows still has its column line.
    EXPECT_EQ(write_csv_table(std::vector<BusDeviceLabelRow>{}), "idtag,name,device_type,bus_idtag,bus_name\n");
    // Empty strings keep their columns: the two blank values at the end leave the row ending in
    // two commas.
    EXPECT_EQ(write_csv_table(std::vector<TwoBusDeviceLabelRow>{{"h", "n", "HVDC Line", "a", "A", "", ""}}),
              "idtag,name,device_type,bus_from_idtag,bus_from_name,bus_to_idtag,bus_to_name\nh,n,HVDC Line,a,A,,\n");
    EXPECT_EQ(write_csv_table(std::vector<BranchLabelRow>{{"l", "L", "Line", "a", "A", "b", "B", 100, 140.0}}),
              "idtag,name,device_type,bus_from_idtag,bus_from_name,bus_to_idtag,bus_to_name,rate,contingency_rate\n"
              "l,L,Line,a,A,b,B,100,140\n");
}

TEST(Csv, Frames) {
    const arma::vec index{0, 1};
    const arma::mat m{{1.5, 2}, {3, 0.1}};
    EXPECT_EQ(matrix_to_csv("time", index, {"x", "y,z"}, m), "time,x,\"y,z\"\n0,1.5,2\n1,3,0.10000000000000001\n");
    // The 0 x 1 matrix still has one column for the one name, so both size checks pass and only
    // the header is written.
    EXPECT_EQ(matrix_to_csv("time", arma::vec(), {"x"}, arma::mat(0, 1)), "time,x\n");
    // The row test comes first, even when the names are wrong too.
    EXPECT_EQ(error_text([&] { matrix_to_csv("time", arma::vec{0, 1, 2}, {"x"}, m); }),
              "Result row count does not match the row index array");
    EXPECT_EQ(error_text([&] { matrix_to_csv("time", index, {"x"}, m); }),
              "Result column count does not match the metadata headers");

    arma::cx_mat c(2, 1);
    c(0, 0) = {1, -1};
    c(1, 0) = {2, 0.5};
    // A complex matrix becomes two entries, with _r and _i added to the path. The values 1-1i and
    // 2+0.5i give 1 and 2 in the first, -1 and 0.5 in the second.
    const auto parts = save_complex_matrix_csv("results/v", index, {"b"}, c);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], (ZipEntry{"results/v_r.csv", "time,b\n0,1\n1,2\n"}));
    EXPECT_EQ(parts[1], (ZipEntry{"results/v_i.csv", "time,b\n0,-1\n1,0.5\n"}));

    EXPECT_EQ(save_matrix_csv("time", index, "iterations", arma::uvec{7, 12}), "time,iterations\n0,7\n1,12\n");
    EXPECT_EQ(error_text([&] { save_matrix_csv("time", index, "n", arma::uvec{1}); }),
              "Result vector size does not match the row index array");

    ZipEntryList entries;
    // The matrix has one column, so an empty name list would fail the column check if it got that
    // far; the early return has to come first.
    zip_write_complex_frames(entries, "v", index, {}, c);  // no names: nothing
    zip_write_frame(entries, "e", index, "error", arma::vec());  // no values: nothing, no check
    zip_write_real_frame(entries, "l", index, {}, m);
    EXPECT_TRUE(entries.empty());
    zip_write_frame(entries, "error", index, "error", arma::vec{1e-9, 0});
    zip_write_unsigned_frame(entries, "iter", index, "iterations", arma::uvec{3, 4});
    zip_write_real_frame(entries, "loading", index, {"x", "y"}, m);
    zip_write_complex_frames(entries, "voltage", index, {"b"}, c);
    // Three single frames plus the real and imaginary parts of the voltage make five. Each name
    // gets the results/ folder and the .csv ending.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], (ZipEntry{"results/error.csv", "time,error\n0,1.0000000000000001e-09\n1,0\n"}));
    EXPECT_EQ(entries[1].first, "results/iter.csv");
    EXPECT_EQ(entries[2].first, "results/loading.csv");
    EXPECT_EQ(entries[3].first, "results/voltage_r.csv");
    EXPECT_EQ(entries[4].first, "results/voltage_i.csv");
    // Only an empty vector skips the size check: one value against two index values is an error.
    EXPECT_EQ(error_text([&] { zip_write_frame(entries, "e", index, "e", arma::vec{1}); }),
              "Result vector size does not match the row index array");
}

TEST(Zip, ArchiveIsReadableWithEntriesInOrder) {
    TempDir dir;
    // The test does not create these two folders, so the writer has to.
    const fs::path target = dir.path / "nested" / "folder" / "results.zip";
    std::string big(200000, 'x');
    // Every seventh byte becomes a letter, a, h, o and so on for i = 0, 7, 14, so the long content
    // is not one repeated byte and misplaced data would show.
    for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    const ZipEntryList entries = {{"metadata/buses.csv", "idtag,name,device_type\n"},
                                  {"results/bus_voltage_r.csv", big},
                                  {"reports/empty.csv", ""},
                                  {"results/ä.csv", "1\n"}};
    write_zip_archive(target.string(), entries);
    std::string expected;
    // Builds the same form as the Python script: name, bar, content, line feed. The entry without
    // content must still appear, as its name and a bar.
    for (const auto& [name, content] : entries) expected += name + "|" + content + "\n";
    EXPECT_EQ(python_listing(target, dir.path / "listing.txt"), expected);
    // No temporary file is left next to the archive.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST(Zip, FailureKeepsTheEarlierArchive) {
    TempDir dir;
    const fs::path target = dir.path / "out.zip";
    write_zip_archive(target.string(), {{"a.csv", "first\n"}});
    const std::string before = read_file(target);

    // An entry the format cannot hold is refused before the file is touched.
    const std::string long_name(70000, 'n');
    EXPECT_EQ(error_text([&] { write_zip_archive(target.string(), {{"b.csv", "x"}, {long_name, "y"}}); }),
              "Failed to add " + long_name + " to zip archive");
    EXPECT_EQ(read_file(target), before);

    // A target that cannot be created: its parent is a file.
    const fs::path blocked = target / "inner.zip";
    EXPECT_EQ(error_text([&] { write_zip_archive(blocked.string(), {{"a", "b"}}); }),
              "Failed to create zip archive: " + blocked.string());
    EXPECT_EQ(read_file(target), before);
    // Only out.zip may remain: neither failed write leaves a partial or temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}
