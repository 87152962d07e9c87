/*
 * Builds small in-memory model archives out of JSON records, reads each with
 * read_model_archive_memory and compares the resulting grid and log with exact values. Each test
 * passes its records by kind to branch_archive, which adds a fixed configuration and a three-step
 * time axis, so a plain value is expected back as a profile of three equal steps. References that
 * cannot be resolved must leave a null pointer and a log entry while the read goes on; illegal
 * numbers and unknown enumeration texts must throw. The log is checked in two halves, log_of for
 * the general entries and without_bus_of for devices lacking buses, and in both the order counts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/assets/all_devices.h"
#include "engine/io/io_messages.h"
#include "engine/io/model_archive.h"
#include "utils/zip_writer.h"
#include "test_support.h"

using namespace mivo;
using mivo::testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Writes the zip to a temporary directory and returns its bytes, because the tests read from
// memory. Kinds are added in the order given, each as model_data/<kind>.model after the time
// entry. That entry holds three times 3600 apart, which is why the expected profiles have three
// values; changing it would break nearly every profile check below.
std::string branch_archive(const std::vector<std::pair<std::string, std::string>>& kinds) {
    const TempDir dir;
    const fs::path path = dir.path / "a.zip";
    ZipWriter writer;
    writer.add("config.csv", "key,value\nVersion,5\n");
    writer.add("model_data/time.model", R"({"unix": [0, 3600, 7200]})");
    for (const auto& [kind, content] : kinds) writer.add("model_data/" + kind + ".model", content);
    writer.write(path.string());
    // Binary mode matters here: a text-mode stream may translate line ends on some platforms and
    // so corrupt the zip bytes.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using Entries = std::vector<std::tuple<std::string, std::string, std::string>>;

// The entries but those of devices without a bus: many records here leave
// their buses out, and without_bus_of reads those entries.
Entries log_of(const Logger& logger) {
    // The result keeps the logger's order, so comparing it with a list also checks the sequence in
    // which the problems were met, and that no further entry was logged.
    Entries out;
    for (const auto& e : logger.entries)
        if (e.msg != io_messages::kDeviceWithoutBus) out.emplace_back(e.msg, e.device, e.value);
    return out;
}

// (idtag, kind, missing references) of each device without a bus.
Entries without_bus_of(const Logger& logger) {
    // Takes other fields of the entry than log_of does: the kind comes from device_class and the
    // comma-separated reference names from device_property.
    Entries out;
    for (const auto& e : logger.entries)
        if (e.msg == io_messages::kDeviceWithoutBus) out.emplace_back(e.device, e.device_class, e.device_property);
    return out;
}

// Expands a profile step by step through get, so sparse and dense profiles compare alike. The
// length is part of the result: comparing with std::vector<double>(3, x) also proves that the
// profile has three steps.
std::vector<double> values(const Profile<double>& p) {
    std::vector<double> out;
    for (size_t t = 0; t < p.size(); ++t) out.push_back(p.get(t));
    return out;
}

}  // namespace

// Uses lines to check the members that branches have in common and the rule for rates: a rate that
// is zero or negative at some step turns the whole profile into the constant 9999. The eight
// records are checked by their index, so a new record belongs at the end.
TEST(ModelBranchKinds, CommonRecordAndRateRule) {
    const auto bytes = branch_archive({
        {"bus", R"([{"idtag": "B1", "Vnom": 110}, {"idtag": "B2"}])"},
        {"branch_group", R"([{"idtag": "G1"}])"},
        {"line", R"([
            {"bus_from": "B1", "bus_to": "B2", "mttf": 5, "mttr": 6, "capex": 7, "opex": 8,
             "build_status": "Planned", "group": "G1", "reducible": true, "active": false,
             "contingency_factor": 1.2, "protection_rating_factor": 1.6, "monitor_loading": false,
             "Cost": 3, "cost": 99, "rate": 250},
            {"rate": 0, "bus_from": "BX", "group": "GX"},
            {"rate_prof": {"size": 3, "is_sparse": false, "default": 100, "dense_data": [100, 0, 120]},
             "contingency_factor_prof": {"size": 3, "is_sparse": false, "default": 1, "dense_data": [0, 1, 0]},
             "active": false, "active_prof": {"size": 3, "is_sparse": true, "default": true, "sparse_data": {"map": {"1": false}}}},
            {"rate_prof": {"size": 3, "is_sparse": true, "default": 80, "sparse_data": {"map": {"2": 90}}}},
            {"rate_prof": {"size": 3, "is_sparse": true, "default": -1, "sparse_data": {"map": {}}}},
            {"group": "None"},
            {"rate_prof": {"size": 3, "is_sparse": true, "default": 0,
                           "sparse_data": {"map": {"0": 70, "1": 71, "2": 72}}}},
            {"rate_prof": {"size": 3, "is_sparse": true, "default": 0, "sparse_data": {"map": {"0": 70, "2": 72}}}}])"},
    });
    Logger logger;
    const auto grid = read_model_archive_memory(bytes, "mem", logger, 0);
    ASSERT_TRUE(grid.has_value());
    // Fatal on purpose: the checks below index lines[0] to lines[7] and would run past the end of
    // a shorter list.
    ASSERT_EQ(grid->lines.size(), 8u);
    const Line& a = *grid->lines[0];
    EXPECT_EQ(a.bus_from->idtag, "B1");
    EXPECT_EQ(a.bus_to->idtag, "B2");
    EXPECT_EQ(a.mttf, 5.0);
    EXPECT_EQ(a.mttr, 6.0);
    EXPECT_EQ(a.capex, 7.0);
    EXPECT_EQ(a.opex, 8.0);
    EXPECT_EQ(a.build_status, BuildStatus::Planned);
    EXPECT_EQ(a.group->idtag, "G1");
    EXPECT_TRUE(a.reducible);
    // The plain false has to reach the last step too, so step 2 is read rather than step 0.
    EXPECT_FALSE(a.active.get(2));
    EXPECT_EQ(values(a.contingency_factor), std::vector<double>(3, 1.2));
    EXPECT_EQ(values(a.protection_rating_factor), std::vector<double>(3, 1.6));
    EXPECT_FALSE(a.monitor_loading.get(0));
    EXPECT_EQ(values(a.cost), std::vector<double>(3, 3.0));  // "Cost", not "cost"
    // A positive plain rate is kept as it is and spread over the three steps.
    EXPECT_EQ(values(a.rate), std::vector<double>(3, 250.0));

    const Line& b = *grid->lines[1];
    // The record says 0, which is not positive, so 9999 replaces it.
    EXPECT_EQ(values(b.rate), std::vector<double>(3, 9999.0));
    // The idtags BX and GX belong to nothing in the archive. The line is still read, with null
    // references, and the log check at the end expects one entry for each.
    EXPECT_EQ(b.bus_from, nullptr);
    EXPECT_EQ(b.group, nullptr);
    // A record without a name gets the class name and its position counted from one: index 1 gives
    // "Line2".
    EXPECT_EQ(b.name, "Line2");
    // A profile with a step at 0 becomes the unlimited constant; zeros of a
    // contingency-factor profile are accepted; the profile beats the value.
    const Line& c = *grid->lines[2];
    EXPECT_EQ(values(c.rate), std::vector<double>(3, 9999.0));
    EXPECT_EQ(values(c.contingency_factor), (std::vector<double>{0, 1, 0}));
    // The plain member says false and the profile says true with false at step 1. Reading true at
    // step 0 shows that the profile was used and not merged with the plain value.
    EXPECT_TRUE(c.active.get(0));
    EXPECT_FALSE(c.active.get(1));
    // The default 80 fills steps 0 and 1 and the stored entry gives 90 at step 2. Each step is
    // positive, so the rate rule leaves the profile alone.
    EXPECT_EQ(values(grid->lines[3]->rate), (std::vector<double>{80, 80, 90}));
    // With an empty map the default -1 holds at each step; negative rates are treated like zero.
    EXPECT_EQ(values(grid->lines[4]->rate), std::vector<double>(3, 9999.0));
    // The text "None" stands for no reference: the pointer is null and, unlike for GX, no log
    // entry is expected.
    EXPECT_EQ(grid->lines[5]->group, nullptr);
    // A sparse default counts only where a step has no stored entry.
    EXPECT_EQ(values(grid->lines[6]->rate), (std::vector<double>{70, 71, 72}));
    // Step 1 has no stored entry and falls back to the default 0, so the whole profile becomes
    // 9999 and the stored 70 and 72 are lost with it. The record before stores all three steps, so
    // its default 0 never counts.
    EXPECT_EQ(values(grid->lines[7]->rate), std::vector<double>(3, 9999.0));

    // "group" names the branch group: no modelling authority has that idtag, and no entry says so.
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"UUID not found", "buses", "BX"},
        {"UUID not found", "branch_groups", "GX"},
    };
    EXPECT_EQ(log_of(logger), expected);
}

// A plain contingency factor of zero ends the read with an exception, whereas the zeros in a
// contingency-factor profile in the test above are accepted. The two errors have different types:
// std::invalid_argument is not a std::runtime_error, so one handler cannot stand for both.
TEST(ModelBranchKinds, ContingencyFactorAndStatusStopTheRead) {
    Logger logger;
    try {
        (void)read_model_archive_memory(branch_archive({{"switch", R"([{"name": "S9", "contingency_factor": 0}])"}}),
                                        "mem", logger, 0);
        // Reached when the read returns normally. Without it the test would pass though nothing
        // was thrown.
        FAIL() << "expected an error";
    } catch (const std::invalid_argument& e) {
        // The message carries the device's name from the record, so a user can find the offending
        // entry.
        EXPECT_STREQ(e.what(), "Contingency factor must be positive at S9");
    }
    EXPECT_THROW((void)read_model_archive_memory(branch_archive({{"dc_line", R"([{"build_status": "Built"}])"}}),
                                                 "mem", logger, 0),
                 std::runtime_error);
}

// Covers the members of a line beyond the common ones, the phase blocks that follow from R and X,
// and a template idtag that matches no line type.
TEST(ModelBranchKinds, LineKeysRebuildsAndTemplates) {
    const auto bytes = branch_archive({
        {"sequence_line_types", R"([{"idtag": "S1"}])"},
        {"line", R"([
            {"R": 0.05, "X": 0.4, "R2": 3, "X2": 4, "B2": 5, "tolerance": 1, "length": 12, "r_fault": 0.1,
             "x_fault": 0.2, "fault_pos": 0.3, "temp_base": 25, "alpha": 0.004, "temp_oper": 40,
             "template": "TX"},
            {"R2": 7, "template": "None"},
            {}])"},
    });
    Logger logger;
    const auto grid = read_model_archive_memory(bytes, "mem", logger, 0);
    ASSERT_TRUE(grid.has_value());
    const Line& a = *grid->lines[0];
    EXPECT_EQ(a.R, 0.05);
    EXPECT_EQ(a.X, 0.4);
    // The record has no "B", so the value is the default 1e-20 and not zero.
    EXPECT_EQ(a.B, 1e-20);
    EXPECT_EQ(a.R2, 3.0);
    EXPECT_EQ(a.X2, 4.0);
    EXPECT_EQ(a.B2, 5.0);
    EXPECT_EQ(a.tolerance, 1.0);
    EXPECT_EQ(a.length, 12.0);
    EXPECT_EQ(a.r_fault, 0.1);
    EXPECT_EQ(a.x_fault, 0.2);
    EXPECT_EQ(a.fault_pos, 0.3);
    EXPECT_EQ(a.temp_base, 25.0);
    EXPECT_EQ(a.alpha, 0.004);
    EXPECT_EQ(values(a.temp_oper), std::vector<double>(3, 40.0));
    // The phase blocks equal those of a line built with R and X.
    Line reference(3, "ref", "", "", nullptr, nullptr, 0.05, 0.4);
    // A tolerance of 0.0 demands equal elements. Setting R and X without recomputing the blocks
    // would leave those of the default values and fail here.
    EXPECT_TRUE(arma::approx_equal(a.ys_abc().Y, reference.ys_abc().Y, "absdiff", 0.0));
    // The reference is given no B, just as the record names none; otherwise these blocks could
    // differ.
    EXPECT_TRUE(arma::approx_equal(a.ysh_abc().Y, reference.ysh_abc().Y, "absdiff", 0.0));
    // R2 alone leaves the constructor's phase blocks.
    const Line& b = *grid->lines[1];
    const Line& plain = *grid->lines[2];
    EXPECT_EQ(b.R2, 7.0);
    EXPECT_TRUE(arma::approx_equal(b.ys_abc().Y, plain.ys_abc().Y, "absdiff", 0.0));
    EXPECT_EQ(plain.name, "Line3");
    // An empty record has no rate at all and ends with the same 9999 as a rate of zero.
    EXPECT_EQ(values(plain.rate), std::vector<double>(3, 9999.0));
    // "TX" matches none of the three kinds of line type, so the three pointers stay null. The
    // failed search gives one log entry, under "line_template", and not one per kind searched. The
    // "None" of the second line gives no entry.
    EXPECT_EQ(a.overhead_template, nullptr);
    EXPECT_EQ(a.sequence_template, nullptr);
    EXPECT_EQ(a.underground_template, nullptr);
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"UUID not found", "line_template", "TX"}};
    EXPECT_EQ(log_of(logger), expected);
}

// For each of three kinds, one filled record shows which keys are read and one empty record shows
// the defaults.
TEST(ModelBranchKinds, DcLinesSeriesReactancesAndSwitches) {
    const auto bytes = branch_archive({
        {"dc_line", R"([{"R": 0.3, "X": 9, "tolerance": 9, "length": 4, "r_fault": 0.5, "fault_pos": 0.1}, {}])"},
        {"series_reactance", R"([{"R": 1, "X": 2, "R0": 3, "X0": 4, "R2": 5, "X2": 6, "B": 9, "tolerance": 7,
            "r_fault": 8, "x_fault": 9, "fault_pos": 0.2, "temp_base": 30, "alpha": 0.001,
            "temp_oper_prof": {"size": 3, "is_sparse": false, "default": 20, "dense_data": [20, 50, 60]}}, {}])"},
        {"switch", R"([{"R": 0.1, "X": 0.2, "retained": false, "normal_open": true, "rated_current": 3}, {}])"},
    });
    Logger logger;
    const auto grid = read_model_archive_memory(bytes, "mem", logger, 0);
    ASSERT_TRUE(grid.has_value());
    const DcLine& dc = *grid->dc_lines[0];
    EXPECT_EQ(dc.R, 0.3);
    EXPECT_EQ(dc.length, 4.0);
    EXPECT_EQ(dc.r_fault, 0.5);
    EXPECT_EQ(dc.fault_pos, 0.1);
    // The record holds "tolerance": 9, but a DC line does not take that key, so the default 0
    // remains.
    EXPECT_EQ(dc.tolerance, 0.0);
    EXPECT_EQ(grid->dc_lines[1]->name, "DcLine2");
    // Without a rate a DC line has 1, as have the series reactance and the switch below; the 9999
    // seen for lines does not apply to them.
    EXPECT_EQ(values(grid->dc_lines[1]->rate), std::vector<double>(3, 1.0));
    EXPECT_EQ(values(grid->dc_lines[1]->cost), std::vector<double>(3, 0.0));

    const SeriesReactance& sr = *grid->series_reactances[0];
    // Twelve members are compared in one go, so the order of the two lists must match. Each
    // expected number differs from the others, which exposes two swapped keys.
    EXPECT_EQ(std::vector<double>({sr.R, sr.X, sr.R0, sr.X0, sr.R2, sr.X2, sr.tolerance, sr.r_fault, sr.x_fault,
                                   sr.fault_pos, sr.temp_base, sr.alpha}),
              std::vector<double>({1, 2, 3, 4, 5, 6, 7, 8, 9, 0.2, 30, 0.001}));
    // The dense data give each step its own value; the default 20 is not needed, since no step is
    // left out.
    EXPECT_EQ(values(sr.temp_oper), (std::vector<double>{20, 50, 60}));
    EXPECT_EQ(sr.device_type, DeviceType::SeriesReactanceDevice);
    EXPECT_EQ(grid->series_reactances[1]->name, "SeriesReactance2");
    EXPECT_EQ(values(grid->series_reactances[1]->rate), std::vector<double>(3, 1.0));

    const Switch& s = *grid->switches[0];
    EXPECT_EQ(s.R, 0.1);
    EXPECT_EQ(s.X, 0.2);
    EXPECT_FALSE(s.retained);
    EXPECT_TRUE(s.normal_open);
    EXPECT_EQ(s.rated_current, 3.0);
    const Switch& s2 = *grid->switches[1];
    // Unnamed switches are called plain "Switch", without the position that lines and series
    // reactances receive, so both have the same name.
    EXPECT_EQ(s.name, "Switch");
    EXPECT_EQ(s2.name, "Switch");
    // The first record sets retained and normal_open to the opposite of these defaults. Together
    // the two switches prove that the keys are read and not just left at their defaults.
    EXPECT_TRUE(s2.retained);
    EXPECT_FALSE(s2.normal_open);
    EXPECT_TRUE(s2.reducible);
    EXPECT_EQ(values(s2.rate), std::vector<double>(3, 1.0));
    // The devices here name no buses; log_of filters those entries out, so empty means that
    // nothing else was logged.
    EXPECT_TRUE(log_of(logger).empty());
}

// For the catalogue kinds checked here, the electrical values in the record are ignored and the
// object keeps what its constructor gave it. Lines then link to the types by idtag.
TEST(ModelBranchKinds, LineCatalogueKeepsConstructorValuesAndLinksTemplates) {
    const auto bytes = branch_archive({
        {"wires", R"([{"idtag": "W", "R": 5}, {"idtag": "W"}])"},
        {"overhead_line_types", R"([{"idtag": "OH", "wires": [1]}, {"idtag": "BOTH"}])"},
        {"underground_cable_types", R"([{"idtag": "UG", "R": 3}])"},
        {"sequence_line_types", R"([{"idtag": "SQ", "name": "seq", "R": 1, "X": 2, "Imax": 3, "Vnom": 4},
                                    {"idtag": "BOTH"}])"},
        {"line", R"([{"template": "SQ", "R": 0.2}, {"template": "BOTH"}, {"template": "UG"}])"},
    });
    Logger logger;
    const auto grid = read_model_archive_memory(bytes, "mem", logger, 0);
    ASSERT_TRUE(grid.has_value());
    // The two wires share the idtag "W" and both are kept; the duplicate is merely logged at the
    // end.
    ASSERT_EQ(grid->wires.size(), 2u);
    // The record says 5, yet the constructor's 0.01 remains.
    EXPECT_EQ(grid->wires[0]->R, 0.01);
    EXPECT_EQ(grid->wires[1]->name, "Wire2");
    const SequenceLineType& sq = *grid->sequence_line_types[0];
    EXPECT_EQ(sq.name, "seq");
    // The record gives 1, 2, 3 and 4 for these members. The name is read while the numbers stay at
    // 0, 0, 1 and 1.
    EXPECT_EQ(std::vector<double>({sq.R, sq.X, sq.Imax, sq.Vnom}), std::vector<double>({0, 0, 1, 1}));
    EXPECT_EQ(grid->underground_line_types[0]->R, 0.0);
    EXPECT_EQ(grid->underground_line_types[0]->device_type, DeviceType::UnderGroundLineDevice);
    EXPECT_EQ(grid->overhead_line_types[1]->name, "OverheadLineType2");
    // A template links the type and copies nothing.
    const Line& a = *grid->lines[0];
    // Compares pointers, so the line must refer to the very object in the grid's list and not to
    // an equal copy.
    EXPECT_EQ(a.sequence_template, grid->sequence_line_types[0]);
    EXPECT_EQ(a.overhead_template, nullptr);
    // This is the line's own value. The linked type has R 0, which would show up here if linking
    // copied its values.
    EXPECT_EQ(a.R, 0.2);
    // "BOTH" is the idtag of an overhead type and of a sequence type. The search stops at the
    // first match, so the sequence pointer stays null.
    EXPECT_EQ(grid->lines[1]->overhead_template, grid->overhead_line_types[1]);  // overhead first
    EXPECT_EQ(grid->lines[1]->sequence_template, nullptr);
    EXPECT_EQ(grid->lines[2]->underground_template, grid->underground_line_types[0]);
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"UUID existing already", "Wire2", "W"}};
    // The duplicate is reported under the name made from its position, "Wire2", so that name is
    // set before the entry is logged.
    EXPECT_EQ(log_of(logger), expected);
}

// Checks the members of HVDC links and the texts of their control mode, which must match exactly.
TEST(ModelBranchKinds, HvdcLinks) {
    const auto bytes = branch_archive({
        {"hvdc", R"([
            {"control_mode": "0:Free", "dispatchable": false, "Pset": 300, "r": 0.5, "dc_link_voltage": 320,
             "angle_droop": 2, "Vset_f": 1.01, "Vset_t_prof": {"size": 3, "is_sparse": false, "default": 1,
             "dense_data": [1, 0.98, 0.99]}, "min_firing_angle_f": -2, "max_firing_angle_f": 2,
             "min_firing_angle_t": -3, "max_firing_angle_t": 3, "length": 120, "mttf": 5000, "Cost": 10},
            {"control_mode": "1:Pdc"},
            {}])"},
    });
    Logger logger;
    const auto grid = read_model_archive_memory(bytes, "mem", logger, 0);
    ASSERT_TRUE(grid.has_value());
    const HvdcLine& h = *grid->hvdc_lines[0];
    EXPECT_EQ(h.control_mode, HvdcControlType::type_0_free);
    EXPECT_FALSE(h.dispatchable);
    EXPECT_EQ(values(h.Pset), std::vector<double>(3, 300.0));
    EXPECT_EQ(h.r, 0.5);
    EXPECT_EQ(h.dc_link_voltage, 320.0);
    EXPECT_EQ(values(h.angle_droop), std::vector<double>(3, 2.0));
    EXPECT_EQ(values(h.Vset_f), std::vector<double>(3, 1.01));
    // Vset_t comes from a dense profile while Vset_f above is a plain number; the two ends are
    // read independently.
    EXPECT_EQ(values(h.Vset_t), (std::vector<double>{1, 0.98, 0.99}));
    EXPECT_EQ(std::vector<double>({h.min_firing_angle_f, h.max_firing_angle_f, h.min_firing_angle_t,
                                   h.max_firing_angle_t}),
              std::vector<double>({-2, 2, -3, 3}));
    EXPECT_EQ(h.length, 120.0);
    // HvdcLine has an mttf of its own that hides the one in BranchParent. The cast reaches the
    // base member, which is the one the record fills; h.mttf names the other.
    EXPECT_EQ(static_cast<const BranchParent&>(h).mttf, 5000.0);
    EXPECT_EQ(h.mttf, 0.0);  // the link's own field keeps its default
    EXPECT_EQ(values(h.cost), std::vector<double>(3, 10.0));
    // "1:Pdc" and an absent mode give the same result. It is the first link, with "0:Free", that
    // shows the text being used.
    EXPECT_EQ(grid->hvdc_lines[1]->control_mode, HvdcControlType::type_1_Pset);
    EXPECT_EQ(grid->hvdc_lines[2]->control_mode, HvdcControlType::type_1_Pset);
    // Links without a name share the fixed text "HVDC Line", with no position added.
    EXPECT_EQ(grid->hvdc_lines[1]->name, "HVDC Line");
    EXPECT_EQ(grid->hvdc_lines[2]->name, "HVDC Line");
    EXPECT_EQ(values(grid->hvdc_lines[2]->rate), std::vector<double>(3, 9999.0));
    // The text differs from the accepted "1:Pdc" by the case of one letter. That is enough to stop
    // the read, and the message quotes the text as found.
    try {
        (void)read_model_archive_memory(branch_archive({{"hvdc", R"([{"control_mode": "1:pdc"}])"}}), "mem",
                                        logger, 0);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unrecognized HvdcControlType 1:pdc");
    }
}

// The first transformer fills nearly every key and the second holds the edge cases of profiles and
// references. Windings, a kind of their own, follow at the end.
TEST(ModelBranchKinds, TwoWindingTransformersAndWindings) {
    const auto bytes = branch_archive({
        {"bus", R"([{"idtag": "B1"}, {"idtag": "B2"}])"},
        {"transformer_types", R"([{"idtag": "TT", "name": "type", "hv": 110, "sn": 40}])"},
        {"transformer2w", R"([
            {"bus_from": "B1", "bus_to": "B2", "R": 0.002, "X": 0.06, "R0": 1, "X0": 2, "G0": 3, "B0": 4,
             "R2": 5, "X2": 6, "G2": 7, "B2": 8, "tolerance": 2, "temp_base": 25, "alpha": 0.004,
             "tap_module_max": 1.1, "tap_module_min": 0.9, "tap_phase_max": 0.5, "tap_phase_min": -0.5,
             "temp_oper": 30, "tap_module": 1.025, "tap_phase_control_mode": "Pf", "Pset": 50, "Qset": 5,
             "Vset": 1.01, "vset": 2, "tap_phase": 0.1, "regulation_bus": "B2", "regulation_branch": "T2",
             "HV": 110, "LV": 20, "Sn": 40, "Pcu": 100, "Pfe": 20, "I0": 0.5, "Vsc": 10, "conn": "SD",
             "template": "TT", "tap_changer": {"total_positions": 9},
             "tap_module_control_mode_prof": {"size": -3, "is_sparse": true, "default": "Vm",
                                              "sparse_data": {"map": {"1": "Qt"}}}},
            {"idtag": "T2", "tap_module_control_mode": "Qf",
             "tap_module_control_mode_prof": {"size": 0, "is_sparse": true, "default": "Vm"},
             "tap_phase_control_mode_prof": {"size": 3, "is_sparse": false, "default": "Fixed",
                                             "dense_data": ["Pt", "Pt"]},
             "regulation_bus": "None", "regulation_branch": "LX", "template": "TX"}])"},
        {"windings", R"([{"R": 0.3, "conn": "GD"}, {}])"},
    });
    Logger logger;
    const auto grid = read_model_archive_memory(bytes, "mem", logger, 0);
    ASSERT_TRUE(grid.has_value());
    ASSERT_EQ(grid->transformer_types.size(), 1u);
    EXPECT_EQ(grid->transformer_types[0]->name, "type");
    EXPECT_EQ(grid->transformer_types[0]->hv, 0.0);  // only the identity is read
    const Transformer2W& t = *grid->transformers[0];
    EXPECT_EQ(t.name, "Transformer2W1");
    // "G" and "B" are not in the record, hence the two defaults of 1e-20 among the values read.
    EXPECT_EQ(std::vector<double>({t.R, t.X, t.G, t.B, t.R0, t.X0, t.G0, t.B0, t.R2, t.X2, t.G2, t.B2}),
              std::vector<double>({0.002, 0.06, 1e-20, 1e-20, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(std::vector<double>({t.tolerance, t.temp_base, t.alpha, t.tap_module_max, t.tap_module_min,
                                   t.tap_phase_max, t.tap_phase_min}),
              std::vector<double>({2, 25, 0.004, 1.1, 0.9, 0.5, -0.5}));
    EXPECT_EQ(values(t.temp_oper), std::vector<double>(3, 30.0));
    EXPECT_EQ(values(t.tap_module), std::vector<double>(3, 1.025));
    EXPECT_EQ(t.tap_phase_control_mode.get(2), TapPhaseControl::Pf);
    EXPECT_EQ(values(t.Pset), std::vector<double>(3, 50.0));
    EXPECT_EQ(values(t.Qset), std::vector<double>(3, 5.0));
    // The record has both "Vset": 1.01 and "vset": 2. The member is called vset, but the key with
    // the capital letter supplies it.
    EXPECT_EQ(values(t.vset), std::vector<double>(3, 1.01));
    EXPECT_EQ(values(t.tap_phase), std::vector<double>(3, 0.1));
    // The stored size -3 does not make the profile unusable: the default Vm covers steps 0 and 2,
    // and the entry at step 1 gives Qt.
    EXPECT_EQ(t.tap_module_control_mode.get(0), TapModuleControl::Vm);
    EXPECT_EQ(t.tap_module_control_mode.get(1), TapModuleControl::Qt);
    EXPECT_EQ(t.tap_module_control_mode.get(2), TapModuleControl::Vm);
    EXPECT_EQ(t.regulation_bus->idtag, "B2");
    EXPECT_EQ(t.regulation_branch, nullptr);  // T2 comes later in the entry
    EXPECT_EQ(std::vector<double>({t.HV, t.LV, t.nominal_power, t.copper_losses, t.iron_losses, t.no_load_current,
                                   t.short_circuit_voltage}),
              std::vector<double>({110, 20, 40, 100, 20, 0.5, 10}));
    EXPECT_EQ(t.conn, WindingsConnection::SD);
    // Both ends are derived from the one "conn" text: SD gives NeutralStar on the from side and
    // Delta on the to side.
    EXPECT_EQ(t.conn_f, WindingType::NeutralStar);
    EXPECT_EQ(t.conn_t, WindingType::Delta);
    EXPECT_EQ(t.template_, grid->transformer_types[0]);
    // The record asks for 9 positions, but the tap changer object in it is not applied and the
    // count stays at 5.
    EXPECT_EQ(t.tap_changer.get_total_positions(), 5);

    const Transformer2W& t2 = *grid->transformers[1];
    EXPECT_EQ(t2.tap_module_control_mode.get(1), TapModuleControl::Qf);  // size 0: the plain member
    // The dense data hold two entries for three steps. Steps 0 and 1 take Pt, and step 2, past the
    // end of the data, takes the default "Fixed".
    EXPECT_EQ(t2.tap_phase_control_mode.get(0), TapPhaseControl::Pt);
    EXPECT_EQ(t2.tap_phase_control_mode.get(1), TapPhaseControl::Pt);
    EXPECT_EQ(t2.tap_phase_control_mode.get(2), TapPhaseControl::fixed);
    // "None" again means no bus and no log entry, while "LX" and "TX" in the same record are each
    // logged.
    EXPECT_EQ(t2.regulation_bus, nullptr);
    EXPECT_EQ(t2.template_, nullptr);

    const Winding& w = *grid->windings[0];
    // Windings without a name are both called "Winding", whatever their position.
    EXPECT_EQ(w.name, "Winding");
    EXPECT_EQ(grid->windings[1]->name, "Winding");
    EXPECT_EQ(w.R, 0.3);
    EXPECT_EQ(w.X, 1e-20);
    EXPECT_EQ(w.conn, WindingsConnection::GD);
    EXPECT_EQ(values(w.rate), std::vector<double>(3, 1.0));
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"UUID not found", "BranchParent", "T2"},
        {"UUID not found", "BranchParent", "LX"},
        {"UUID not found", "transformer_types", "TX"},
    };
    // The order follows the reading: the first transformer's branch T2, then the second one's
    // branch LX and its type TX. A regulation branch is logged as "BranchParent" because it may be
    // of more than one kind.
    EXPECT_EQ(log_of(logger), expected);
}

// Enumeration texts are matched exactly: a trailing blank, lower case or an unknown pair of
// letters each stops the read with a message that quotes the text.
TEST(ModelBranchKinds, TransformerEnumerationTextsStopTheRead) {
    const std::pair<std::string, std::string> cases[] = {
        {R"([{"tap_phase_control_mode": "Pf "}])", "Unrecognized TapPhaseControl Pf "},
        {R"([{"tap_module_control_mode": "vm"}])", "Unrecognized TapModuleControl vm"},
        {R"([{"conn": "YY"}])", "Unrecognized WindingsConnection YY"},
    };
    for (const auto& [record, message] : cases) {
        Logger logger;
        try {
            (void)read_model_archive_memory(branch_archive({{"transformer2w", record}}), "mem", logger, 0);
            // ADD_FAILURE records the failure and lets the loop go on, where FAIL would leave the
            // test and hide the remaining cases. The record is printed to tell which case it was.
            ADD_FAILURE() << record;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// A three-winding transformer does not hold its values alone: reading it also writes buses,
// voltages, impedances and rates into the three windings it names.
TEST(ModelBranchKinds, ThreeWindingTransformersLinkTheirWindings) {
    const auto bytes = branch_archive({
        {"bus", R"([{"idtag": "B0"}, {"idtag": "B1", "Vnom": 132}, {"idtag": "B2", "Vnom": 33},
                    {"idtag": "B3", "Vnom": 11}])"},
        {"windings", R"([{"idtag": "W1"}, {"idtag": "W2"}, {"idtag": "W3"}])"},
        {"transformer3w", R"([
            {"bus0": "B0", "bus1": "B1", "bus2": "B2", "bus3": "B3", "winding1": "W1", "winding2": "W2",
             "winding3": "W3", "V1": "132", "V2": 33, "V3": 11, "r12": 0.01, "r23": 0.02, "r31": 0.03,
             "x12": 0.1, "x23": 0.2, "x31": 0.3, "rate1": 50, "rate12": 60, "rate23": 40, "active": false},
            {"bus1": "None", "winding1": "WX", "Pfe": 0, "r12": 0.5}])"},
    });
    Logger logger;
    const auto grid = read_model_archive_memory(bytes, "mem", logger, 0);
    ASSERT_TRUE(grid.has_value());
    const Transformer3W& t = *grid->transformer_3ws[0];
    EXPECT_EQ(t.name, "Branch");
    EXPECT_FALSE(t.active);
    EXPECT_EQ(t.bus0->idtag, "B0");
    EXPECT_EQ(t.winding1, grid->windings[0]);
    const Winding& w1 = *grid->windings[0];
    const Winding& w2 = *grid->windings[1];
    const Winding& w3 = *grid->windings[2];
    // Each winding runs from its terminal bus to the star bus: winding 1 from B1 to B0 and winding
    // 3 from B3 to B0.
    EXPECT_EQ(w1.bus_from->idtag, "B1");
    EXPECT_EQ(w1.bus_to->idtag, "B0");
    EXPECT_EQ(w3.bus_from->idtag, "B3");
    // V1 is given as the text "132" and V2 as a number, and both are accepted. The voltages arrive
    // in the windings as HV.
    EXPECT_EQ(w1.HV, 132.0);
    EXPECT_EQ(w2.HV, 33.0);
    EXPECT_EQ(w1.LV, 1.0);
    // Star values of the pair impedances.
    EXPECT_NEAR(w1.R, 0.01, 1e-15);
    // Each star value is half of its two pairs minus the opposite pair. With 0.01, 0.02 and 0.03
    // for r12, r23 and r31, winding 1 gets (0.01 + 0.03 - 0.02) / 2 = 0.01, winding 2 gets (0.01 +
    // 0.02 - 0.03) / 2 = 0 and winding 3 gets (0.02 + 0.03 - 0.01) / 2 = 0.02. The subtraction
    // rounds, hence the small tolerance.
    EXPECT_NEAR(w2.R, 0.0, 1e-15);
    EXPECT_NEAR(w3.R, 0.02, 1e-15);
    // The same rule on 0.1, 0.2 and 0.3: (0.1 + 0.3 - 0.2) / 2 = 0.1 here and (0.2 + 0.3 - 0.1) /
    // 2 = 0.2 for winding 3.
    EXPECT_NEAR(w1.X, 0.1, 1e-15);
    EXPECT_NEAR(w3.X, 0.2, 1e-15);
    EXPECT_EQ(w1.G, 0.0);
    EXPECT_EQ(w1.B, 0.0);
    EXPECT_EQ(t.rate1, 50.0);  // "rate1" before "rate12"
    // The record has no "rate2"; the 40 comes from "rate23".
    EXPECT_EQ(t.rate2, 40.0);
    // The transformer's scalar rate becomes the winding's constant profile and, on the next line,
    // its nominal power.
    EXPECT_EQ(values(w1.rate), std::vector<double>(3, 50.0));
    EXPECT_EQ(w1.nominal_power, 50.0);
    // Test values recompute the pairs, replacing the read ones.
    const Transformer3W& t2 = *grid->transformer_3ws[1];
    EXPECT_EQ(t2.bus1, nullptr);
    // The record gives r12 as 0.5, but it also has "Pfe", a test value. The presence of that key
    // is enough, even though its value is 0.
    EXPECT_NE(t2.R12, 0.5);
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"UUID not found", "windings", "WX"}};
    EXPECT_EQ(log_of(logger), expected);
    // The second names no bus of the grid: its own star bus and no terminal.
    EXPECT_EQ(without_bus_of(logger), (Entries{{t2.idtag, "transformer_3ws", "bus0, bus1, bus2, bus3"}}));
}

// An N-winding transformer has no list of winding idtags. It collects the windings whose to bus is
// its star bus, and "winding_count" can merely raise the number of places.
TEST(ModelBranchKinds, NWindingTransformersGatherTheirWindings) {
    const auto bytes = branch_archive({
        {"bus", R"([{"idtag": "B", "Vnom": 20}, {"idtag": "B1"}, {"idtag": "B2"}, {"idtag": "B3"}])"},
        {"windings", R"([{"idtag": "W1", "bus_from": "B1", "bus_to": "B"}, {"idtag": "WX", "bus_to": "B1"},
                         {"idtag": "W2", "bus_from": "B2", "bus_to": "B"},
                         {"idtag": "W3", "bus_from": "B3", "bus_to": "B"}])"},
        {"transformernw", R"([{"name": "N", "bus0": "B", "winding_count": 2, "x": "4"},
                              {"bus0": "B", "winding_count": 5},
                              {"winding_count": -2},
                              {}])"},
    });
    Logger logger;
    const auto grid = read_model_archive_memory(bytes, "mem", logger, 0);
    ASSERT_TRUE(grid.has_value());
    const TransformerNW& a = *grid->transformers_nw[0];
    // The record says 2, but W1, W2 and W3 end at bus B, so there are three. WX ends at B1 and is
    // passed over, and the order is that of the windings entry.
    ASSERT_EQ(a.get_winding_count(), 3u);
    EXPECT_EQ(a.windings[0]->idtag, "W1");
    EXPECT_EQ(a.windings[1]->idtag, "W2");
    EXPECT_EQ(a.windings[2]->idtag, "W3");
    // Entry i of buses is the from bus of winding i: W2 comes from B2.
    EXPECT_EQ(a.buses[1]->idtag, "B2");
    EXPECT_EQ(a.x, 4.0);
    // Serving as star bus changes the bus itself: it becomes internal and its Vnom drops from the
    // stored 20 to 1.
    EXPECT_TRUE(grid->buses[0]->is_internal);
    EXPECT_EQ(grid->buses[0]->Vnom, 1.0);
    const TransformerNW& b = *grid->transformers_nw[1];
    // Five places are asked for and three windings found, so the count is 5 and the windings fill
    // the first three. Both transformers name bus B and gather the same windings.
    ASSERT_EQ(b.get_winding_count(), 5u);
    EXPECT_EQ(b.windings[2]->idtag, "W3");
    // A negative count acts as zero. Without a count, as in the next check, three places are made.
    EXPECT_EQ(grid->transformers_nw[2]->get_winding_count(), 0u);
    EXPECT_EQ(grid->transformers_nw[3]->get_winding_count(), 3u);
    EXPECT_EQ(grid->transformers_nw[3]->name, "TransformerNW");
    EXPECT_TRUE(log_of(logger).empty());
    // The winding without a from bus, and the transformers with their own star bus.
    EXPECT_EQ(without_bus_of(logger), (Entries{{grid->transformers_nw[2]->idtag, "transformers_nw", "bus0"},
                                              {grid->transformers_nw[3]->idtag, "transformers_nw", "bus0"},
                                              {"WX", "windings", "bus_from"}}));

    Logger logger2;
    // 2147483647 still fits a 32-bit int, so it is the limit of 1000 that rejects it and not the
    // parsing of the number.
    try {
        (void)read_model_archive_memory(branch_archive({{"transformernw", R"([{"winding_count": 2147483647}])"}}),
                                        "mem", logger2, 0);
        FAIL() << "expected an error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "winding_count must be at most 1000");
    }
}

// Converters and UPFCs: two control modes with their limits and set points, a reference to a
// controlled device of another kind, and keys that differ from the names of the members.
TEST(ModelBranchKinds, ConvertersAndUpfcs) {
    const auto bytes = branch_archive({
        {"bus", R"([{"idtag": "AC"}, {"idtag": "DC", "is_dc": true}, {"idtag": "N"}])"},
        {"line", R"([{"idtag": "L1"}])"},
        {"vsc", R"([
            {"bus_from": "DC", "bus_to": "AC", "control1": "Vm_ac", "alpha1": 1, "alpha2": 2, "alpha3": 3,
             "kdp": 4, "bus_dc_n": "N", "control1_val_min": -5, "control1_val_max": 5,
             "control1_droop_val_min": 0.8, "control1_droop_val_max": 1.2, "control2_val_min": -6,
             "control2_val_max": 6, "control2_droop_val_min": 0.7, "control2_droop_val_max": 1.3,
             "min_ac_voltage": 0.2, "ysvs": 0.01, "control1_val": 0.98, "control2_val": 50,
             "control1_val_droop": 0.2, "control1_droop_val": 1.01, "control2_val_droop": 0.3,
             "control2_droop_val": 1.02, "control1_dev": "L1",
             "control2_prof": {"size": -3, "is_sparse": true, "default": "P_dc", "sparse_data": {"map": {"2": "Q_ac"}}},
             "control1_val_prof": {"size": 3, "is_sparse": false, "default": 0, "dense_data": [1, 2, 3]}},
            {"bus_dc_n": 7},
            {"bus_dc_n": "None"}])"},
        {"upfc", R"([{"Rs": 0.01}, {"R": 0.02, "Rs": 0.01, "Xs2": 0.3, "Vsh": 1.05, "Pfset": 10, "Qfset": 2},
                     {"Rsh": 0.05}])"},
    });
    Logger logger;
    const auto grid = read_model_archive_memory(bytes, "mem", logger, 0);
    ASSERT_TRUE(grid.has_value());
    const Vsc& v = *grid->vscs[0];
    EXPECT_EQ(v.name, "VSC");
    EXPECT_EQ(v.bus_from->idtag, "DC");  // not swapped
    EXPECT_EQ(v.bus_to->idtag, "AC");
    EXPECT_EQ(v.control1.get(1), ConverterControlType::Vm_ac);
    // The size -3 is disregarded here as for transformers: P_dc is the default and step 2 has Q_ac
    // stored.
    EXPECT_EQ(v.control2.get(0), ConverterControlType::P_dc);
    EXPECT_EQ(v.control2.get(2), ConverterControlType::Q_ac);
    EXPECT_EQ(std::vector<double>({v.alpha1, v.alpha2, v.alpha3, v.kdp}), std::vector<double>({1, 2, 3, 4}));
    EXPECT_EQ(v.bus_dc_n->idtag, "N");
    EXPECT_EQ(std::vector<double>({v.control1_val_min, v.control1_val_max, v.control1_droop_val_min,
                                   v.control1_droop_val_max, v.control2_val_min, v.control2_val_max,
                                   v.control2_droop_val_min, v.control2_droop_val_max, v.min_ac_voltage, v.ysvs}),
              std::vector<double>({-5, 5, 0.8, 1.2, -6, 6, 0.7, 1.3, 0.2, 0.01}));
    EXPECT_EQ(values(v.control1_val), (std::vector<double>{1, 2, 3}));  // the profile wins
    EXPECT_EQ(values(v.control2_val), std::vector<double>(3, 50.0));
    // control1_val_droop and control1_droop_val are separate members with nearly the same name.
    // The values 0.2 and 1.01 differ so that mixing them up fails.
    EXPECT_EQ(values(v.control1_val_droop), std::vector<double>(3, 0.2));
    EXPECT_EQ(values(v.control1_droop_val), std::vector<double>(3, 1.01));
    EXPECT_EQ(values(v.control2_val_droop), std::vector<double>(3, 0.3));
    EXPECT_EQ(values(v.control2_droop_val), std::vector<double>(3, 1.02));
    // The controlled device is stored per step, and each step must point to the grid's own line
    // object.
    EXPECT_EQ(v.control1_dev.get(0), grid->lines[0]);
    EXPECT_EQ(v.control2_dev.get(0), nullptr);
    // The reference is the number 7, not a text. It is treated as no reference, and the empty log
    // below shows that it is not reported either.
    EXPECT_EQ(grid->vscs[1]->bus_dc_n, nullptr);
    EXPECT_EQ(grid->vscs[1]->control1.get(0), ConverterControlType::Q_droop);
    EXPECT_EQ(grid->vscs[1]->control2.get(0), ConverterControlType::Vm_dc);

    // The key "Rs" fills the member R.
    EXPECT_EQ(grid->upfcs[0]->R, 0.01);
    EXPECT_EQ(grid->upfcs[0]->name, "Upfc");
    const Upfc& u = *grid->upfcs[1];
    // Both keys are present here, "R" with 0.02 and "Rs" with 0.01, and "Rs" decides.
    EXPECT_EQ(u.R, 0.01);
    EXPECT_EQ(u.X, 1e-5);
    // Filled from "Xs2", while X above has no key in the record and keeps 1e-5.
    EXPECT_EQ(u.X2, 0.3);
    EXPECT_EQ(u.Vsh, 1.05);
    EXPECT_EQ(u.Pfset, 10.0);
    EXPECT_EQ(u.Qfset, 2.0);
    EXPECT_EQ(grid->upfcs[2]->Rsh, 0.05);
    EXPECT_EQ(grid->upfcs[2]->R, 0.0);
    // The controlled line is found among the devices: no entry for the kinds searched before. The line,
    // the two converters and the UPFCs without buses are logged.
    EXPECT_TRUE(log_of(logger).empty());
    // The entries are grouped by kind, with upfcs before vscs although the archive lists them the
    // other way round. The first converter names both its buses and so does not appear.
    const std::string both = "bus_from, bus_to";
    EXPECT_EQ(without_bus_of(logger), (Entries{{"L1", "lines", both},
                                              {grid->upfcs[0]->idtag, "upfcs", both},
                                              {grid->upfcs[1]->idtag, "upfcs", both},
                                              {grid->upfcs[2]->idtag, "upfcs", both},
                                              {grid->vscs[1]->idtag, "vscs", both},
                                              {grid->vscs[2]->idtag, "vscs", both}}));
}

// Checks fluid nodes, the devices that tie a node to a generator, and paths between nodes.
TEST(ModelBranchKinds, FluidNodesInjectionsAndPaths) {
    const auto bytes = branch_archive({
        {"bus", R"([{"idtag": "B"}])"},
        {"facility", R"([{"idtag": "FA"}])"},
        {"battery", R"([{"idtag": "BAT"}])"},
        {"generator", R"([{"idtag": "G"}])"},
        {"fluid_node", R"([
            {"idtag": "N1", "min_level": "2", "max_level": 10, "initial_level": 3, "current_level": 4,
             "color": "#fff", "bus": "B", "min_soc": 0.1, "max_soc_prof": {"size": 3, "is_sparse": false,
             "default": 1, "dense_data": [1, 0.9, 0.8]}, "spillage_cost": 5, "inflow": 7},
            {"idtag": "N2", "color": 5}])"},
        {"fluid_turbine", R"([{"idtag": "X", "efficiency": "0.9", "max_flow_rate": 20, "plant": "N1",
                               "reservoir": "N2", "generator": "G", "facility": "FA", "active": false}])"},
        {"fluid_pump", R"([{"idtag": "X", "plant": "N1", "generator": "BAT"}])"},
        {"fluid_p2x", R"([{}])"},
        {"fluid_path", R"([{"source": "N1", "target": "NX", "min_flow": -1, "max_flow": "8", "color": "red"}])"},
    });
    Logger logger;
    const auto grid = read_model_archive_memory(bytes, "mem", logger, 0);
    ASSERT_TRUE(grid.has_value());
    const FluidNode& n = *grid->fluid_nodes[0];
    EXPECT_EQ(n.name, "FluidNode1");
    // The record has "initial_level": 3 and "current_level": 4, and the latter wins. The minimum
    // is given as the text "2" and is read as a number.
    EXPECT_EQ(std::vector<double>({n.min_level, n.max_level, n.initial_level}), std::vector<double>({2, 10, 4}));
    EXPECT_EQ(n.color, "#fff");
    // A colour that is not a text, here the number 5, is passed over in favour of the default.
    EXPECT_EQ(grid->fluid_nodes[1]->color, "#00aad4");
    EXPECT_EQ(n.bus->idtag, "B");
    EXPECT_EQ(values(n.min_soc), std::vector<double>(3, 0.1));
    EXPECT_EQ(values(n.max_soc), (std::vector<double>{1, 0.9, 0.8}));
    EXPECT_EQ(values(n.spillage_cost), std::vector<double>(3, 5.0));
    EXPECT_EQ(values(n.inflow), std::vector<double>(3, 7.0));
    const FluidTurbine& t = *grid->fluid_turbines[0];
    EXPECT_EQ(t.name, "FluidTurbine1");
    EXPECT_EQ(t.efficiency, 0.9);
    EXPECT_EQ(t.max_flow_rate, 20.0);
    EXPECT_EQ(t.plant, grid->fluid_nodes[1]);  // "reservoir" wins
    EXPECT_EQ(t.generator, grid->generators[0]);
    EXPECT_EQ(t.facility->idtag, "FA");
    EXPECT_FALSE(t.active.get(1));
    EXPECT_EQ(grid->fluid_pumps[0]->generator, nullptr);  // a battery is not a generator
    // The name is built from the class name and the position, as for the other fluid devices.
    EXPECT_EQ(grid->fluid_p2xs[0]->name, "FluidP2x1");
    EXPECT_EQ(grid->fluid_p2xs[0]->efficiency, 1.0);
    const FluidPath& p = *grid->fluid_paths[0];
    EXPECT_EQ(p.source, grid->fluid_nodes[0]);
    // "NX" names no node. The path is kept with its source set and its target null.
    EXPECT_EQ(p.target, nullptr);
    EXPECT_EQ(p.min_flow, -1.0);
    EXPECT_EQ(p.max_flow, 8.0);
    EXPECT_EQ(p.color, "red");
    // Separate maps: a turbine and a pump may share an idtag. The battery and the generator have no bus.
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"UUID not found", "generators", "BAT"},
        {"UUID not found", "fluid_nodes", "NX"},
    };
    EXPECT_EQ(log_of(logger), expected);
    EXPECT_EQ(without_bus_of(logger), (Entries{{"BAT", "batteries", "bus"}, {"G", "generators", "bus"}}));
}

// Groups and their members for three studies. The group references are resolved, each within its
// own kind of group, while the device idtags are kept as plain text.
TEST(ModelBranchKinds, ContingenciesInvestmentsAndRemedialActions) {
    const auto bytes = branch_archive({
        {"contingency_group", R"([{"idtag": "CG", "category": "N-1", "active": false}])"},
        {"contingency", R"([{"device_idtag": "L-unknown", "prop": "active", "value": 0, "group": "CG", "tpe": "Line"},
                            {"prop": "%", "value": 50, "group": "IG"}])"},
        {"investments_group", R"([{"idtag": "IG", "category": "grid"}])"},
        {"investment", R"([{"device_idtag": "X", "CAPEX": 10, "OPEX": 2, "status": false, "group": "IG"}, {}])"},
        {"remedial_actions_group", R"([{"idtag": "RG"}, {"idtag": "RG"}])"},
        {"remedial_action", R"([{"device_idtag": "G1", "prop": "%", "value": 20, "group": "RG"},
                                {"group": "CG"}])"},
    });
    Logger logger;
    const auto grid = read_model_archive_memory(bytes, "mem", logger, 0);
    ASSERT_TRUE(grid.has_value());
    const ContingencyGroup& cg = *grid->contingency_groups[0];
    EXPECT_EQ(cg.category, "N-1");
    // The record says false, but this key is not taken for a contingency group, so the default
    // true remains.
    EXPECT_TRUE(cg.active);
    const Contingency& c = *grid->contingencies[0];
    EXPECT_EQ(c.name, "Contingency1");
    // No device has this idtag, and yet no log entry is expected for it: the text is stored
    // without a search.
    EXPECT_EQ(c.device_idtag, "L-unknown");
    // The texts map to values: "active" to Active and, in the second contingency, "%" to
    // PowerPercentage.
    EXPECT_EQ(c.prop, ContingencyOperationTypes::Active);
    EXPECT_EQ(c.value, 0.0);
    EXPECT_EQ(c.group, grid->contingency_groups[0]);
    EXPECT_EQ(c.tpe, DeviceType::LineDevice);
    EXPECT_EQ(grid->contingencies[1]->prop, ContingencyOperationTypes::PowerPercentage);
    EXPECT_EQ(grid->contingencies[1]->group, nullptr);  // an investment group is not searched
    const Investment& i = *grid->investments[0];
    EXPECT_EQ(i.device_idtag, "X");
    EXPECT_EQ(i.CAPEX, 10.0);
    EXPECT_EQ(i.OPEX, 2.0);
    EXPECT_FALSE(i.status);
    EXPECT_EQ(i.group, grid->investment_groups[0]);
    // An empty record gives true, so the false of the first investment must come from its "status"
    // key.
    EXPECT_TRUE(grid->investments[1]->status);
    EXPECT_EQ(grid->investment_groups[0]->category, "grid");
    EXPECT_EQ(grid->investment_groups[0]->name, "InvestmentGroup1");
    const RemedialAction& r = *grid->remedial_actions[0];
    // Unlike contingencies and investment groups, remedial actions and their groups get no name
    // from their position.
    EXPECT_EQ(r.name, "");
    EXPECT_EQ(grid->remedial_action_groups[0]->name, "");
    EXPECT_EQ(r.device_idtag, "G1");
    EXPECT_EQ(r.prop, ContingencyOperationTypes::PowerPercentage);
    EXPECT_EQ(r.value, 20.0);
    // Two groups share the idtag "RG"; the reference goes to the first of them, and the second is
    // logged as a duplicate.
    EXPECT_EQ(r.group, grid->remedial_action_groups[0]);
    // "CG" exists, but as a contingency group, and those are not searched for a remedial action.
    EXPECT_EQ(grid->remedial_actions[1]->group, nullptr);
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"UUID not found", "contingency_groups", "IG"},
        {"UUID existing already", "", "RG"},
        {"UUID not found", "remedial_action_groups", "CG"},
    };
    // The device field of the duplicate entry is empty because the group has no name. The entry
    // lies between the two failed searches, since the groups are read before the actions that
    // refer to them.
    EXPECT_EQ(log_of(logger), expected);
}

// Matching is exact for the study kinds too: "Active" fails where "active" is accepted, and "line"
// fails where "Line" is.
TEST(ModelBranchKinds, StudyEnumerationTextsStopTheRead) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"contingency", R"([{"prop": "Active"}])", "Unrecognized ContingencyOperationTypes Active"},
        {"remedial_action", R"([{"prop": "pct"}])", "Unrecognized ContingencyOperationTypes pct"},
        {"contingency", R"([{"tpe": "line"}])", "Cannot parse line"},
    };
    // The third case has a message of its own form, without the name of the enumeration, so the
    // whole text is compared for each case.
    for (const auto& [kind, record, message] : cases) {
        Logger logger;
        try {
            (void)read_model_archive_memory(branch_archive({{kind, record}}), "mem", logger, 0);
            // As above, a case that does not throw is noted together with its record, and the loop
            // carries on with the rest.
            ADD_FAILURE() << record;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}
