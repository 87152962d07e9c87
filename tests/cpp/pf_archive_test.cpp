/*
 * Exports power flow results to a zip of CSV tables and reads the archive back with Python's
 * zipfile, so the format is judged by an independent reader. Both tests solve the same two-bus,
 * two-step grid, and the expected headers and rows follow from that grid. One test covers entry
 * order, table contents and overwriting; the other covers inputs that must be rejected before the
 * disk is touched, and results without time steps.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/assets/all_devices.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "test_support.h"

using namespace mivo;
using mivo::testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Entry names (one per line) and the content of the named entries, read
// with Python's zipfile.
std::string python_read(const fs::path& archive, const std::string& what) {
    // The output and script files sit next to the archive, so its folder must already exist when
    // this runs.
    const fs::path out = archive.string() + ".txt";
    const fs::path script = archive.string() + ".py";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it. The assert on testzip() makes a bad checksum end in a nonzero
    // exit code.
    std::ofstream(script) << "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.testzip() is None\n"
                             "w = sys.argv[3]\n"
                             "t = '\\n'.join(z.namelist()) if w == '*' else z.read(w).decode()\n"
                             "open(sys.argv[2], 'w').write(t)\n";
    // The quotes keep the shell from expanding "*", which the script takes as a request for the
    // entry list.
    const std::string cmd = std::string(MIVO_TEST_PYTHON) + " " + script.string() + " " + archive.string() + " " +
                            out.string() + " '" + what + "'";
    // The marker text matches no expected content, so a failed Python run shows up in the caller's
    // comparison.
    if (std::system(cmd.c_str()) != 0) return "<python failed>";
    return read_file(out);
}

// Two buses, a slack generator, a load, a shunt and two time steps.
MultiCircuit small_grid() {
    MultiCircuit grid(2);
    grid.set_time_at(0, 0.0);
    grid.set_time_at(1, 0.1);
    auto b0 = std::make_shared<Bus>(2, "B0");
    // The comma in the name forces the CSV writer to quote this field in metadata/buses.csv.
    auto b1 = std::make_shared<Bus>(2, "B1,with comma");
    grid.add_bus(b0);
    grid.add_bus(b1);
    // The flag is held per time step, hence the fill: bus 0 is slack in both steps.
    b0->is_slack.fill(true);
    grid.add_line(std::make_shared<Line>(2, "L01", "", "", b0, b1, 0.01, 0.05, 0.02, 50.0));
    grid.add_generator(std::make_shared<Generator>(2, b0, "G0", "", "", 0.0, 0.0, 1.0));
    grid.add_load(std::make_shared<Load>(2, b1, "Ld", "", "", 0.0, 0.0, 0.0, 0.0, 20.0, 5.0));
    grid.add_shunt(std::make_shared<Shunt>(2, b1, "Sh", "", "", 0.0, 3.0));
    return grid;
}

}  // namespace

TEST(PfArchive, EntriesInOrderReadableByZipfile) {
    const MultiCircuit grid = small_grid();
    const PowerFlowResults res = multi_island_pf(grid, PowerFlowOptions(), 1);
    TempDir dir;
    const fs::path target = dir.path / "new" / "folder" / "pf.zip";  // folders created on the way
    res.export_csv_zip(target.string(), grid);

    const std::string expected =
        "results/bus_voltage_r.csv\nresults/bus_voltage_i.csv\nresults/bus_s_r.csv\nresults/bus_s_i.csv\n"
        "results/branch_sf_r.csv\nresults/branch_sf_i.csv\nresults/branch_st_r.csv\nresults/branch_st_i.csv\n"
        "results/branch_if_r.csv\nresults/branch_if_i.csv\nresults/branch_it_r.csv\nresults/branch_it_i.csv\n"
        "results/branch_tap_module.csv\nresults/branch_tap_angle.csv\nresults/branch_loading_r.csv\n"
        "results/branch_loading_i.csv\nresults/branch_losses_r.csv\nresults/branch_losses_i.csv\n"
        "results/generator_p.csv\nresults/generator_q.csv\nresults/shunt_q.csv\nresults/error_values.csv\n"
        "results/converged.csv\nmetadata/buses.csv\nmetadata/branches.csv\nmetadata/hvdc.csv\nmetadata/vsc.csv\n"
        "metadata/generators.csv\nmetadata/batteries.csv\nmetadata/shunt_like.csv\n"
        "reports/convergence_reports.csv";
    EXPECT_EQ(python_read(target, "*"), expected);

    const std::string b0 = grid.buses[0]->idtag, b1 = grid.buses[1]->idtag;
    // The bus names do not appear in result headers, the idtags do.
    const std::string vr = python_read(target, "results/bus_voltage_r.csv");
    EXPECT_EQ(vr.substr(0, vr.find('\n')), "time," + b0 + "," + b1);
    // The leading newline anchors the match to the start of a row. 0.1 appears with 17 significant
    // digits, enough to restore the same double.
    EXPECT_NE(vr.find("\n0.10000000000000001,1,"), std::string::npos);  // time 0.1, slack at 1 p.u.
    EXPECT_EQ(python_read(target, "results/converged.csv"), "time,converged\n0,1\n0.10000000000000001,1\n");
    EXPECT_EQ(python_read(target, "metadata/hvdc.csv"),
              "idtag,name,device_type,bus_from_idtag,bus_from_name,bus_to_idtag,bus_to_name\n");
    EXPECT_EQ(python_read(target, "metadata/buses.csv"),
              "idtag,name,device_type\n" + b0 + ",B0,Bus\n" + b1 + ",\"B1,with comma\",Bus\n");
    const std::string branches = python_read(target, "metadata/branches.csv");
    // The 50 given to the line in small_grid appears twice at the end of its row.
    EXPECT_NE(branches.find(",50,50\n"), std::string::npos);  // rate and contingency rate

    // One line per attempt: time step, report (island), attempt.
    const std::string reports = python_read(target, "reports/convergence_reports.csv");
    std::istringstream lines(reports);
    std::string header, first, second, extra;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(header, "time_index,report_index,attempt_index,method,converged,error,elapsed,iterations");
    // rfind with position 0 tests for a prefix. The error, elapsed time and iteration count that
    // follow depend on the run, so they are not compared.
    EXPECT_EQ(first.rfind("0,0,0,Newton Raphson,1,", 0), 0u) << first;
    EXPECT_EQ(second.rfind("1,0,0,Newton Raphson,1,", 0), 0u) << second;
    // Two steps with one island and one attempt each give exactly two rows, so a third read must
    // fail.
    EXPECT_FALSE(std::getline(lines, extra));

    // Exporting again replaces the archive.
    res.export_csv_zip(target.string(), grid);
    // Entries appended to the old archive would make the list longer than expected.
    EXPECT_EQ(python_read(target, "*"), expected);
}

TEST(PfArchive, MismatchesAreRefusedBeforeWriting) {
    const MultiCircuit grid = small_grid();
    const PowerFlowResults res = multi_island_pf(grid, PowerFlowOptions(), 1);
    TempDir dir;
    const fs::path target = dir.path / "sub" / "pf.zip";

    MultiCircuit other = small_grid();
    // Three buses in the grid now face two voltage columns in the results.
    other.add_bus(std::make_shared<Bus>(2, "extra"));
    try {
        res.export_csv_zip(target.string(), other);
        // FAIL() returns from the test instead of throwing a runtime_error, so the catch below
        // cannot swallow it.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Result column count does not match the metadata headers");
    }
    PowerFlowResults short_errors = res;
    // One error value is left for two time steps; the copy keeps res intact.
    short_errors.error_values.set_size(1);
    try {
        short_errors.export_csv_zip(target.string(), grid);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Result vector size does not match the row index array");
    }
    // This check has to come before the valid export below, which creates the folder.
    EXPECT_FALSE(fs::exists(dir.path / "sub"));  // nothing touched

    // No time step: matrix tables with a header only, no error or converged table.
    PowerFlowResults empty(2, 1, 0, 0, 1, 0, 1, arma::vec());
    empty.export_csv_zip(target.string(), grid);
    const std::string names = python_read(target, "*");
    EXPECT_EQ(names.find("error_values"), std::string::npos);
    EXPECT_EQ(names.find("results/converged"), std::string::npos);
    // Column headers come from the grid's devices, so they are present even with no rows.
    EXPECT_EQ(python_read(target, "results/shunt_q.csv"), "time," + grid.shunts[0]->idtag + "\n");
    EXPECT_EQ(python_read(target, "reports/convergence_reports.csv"),
              "time_index,report_index,attempt_index,method,converged,error,elapsed,iterations\n");
}
