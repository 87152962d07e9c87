// The contingency report (rows, merge, text), the overload classification
// with the SRAP check, the results containers' folds and row checks, and
// apply_contingency_group on every device kind.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/devices/contingency.h"
#include "engine/devices/line.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/contingencies/apply_contingency_group.h"
#include "engine/simulations/contingencies/contingency_analysis_results.h"
#include "engine/simulations/contingencies/contingency_report.h"
#include "test_support.h"

using namespace mivo;
using cx = std::complex<double>;
using testing_support::error_text;

namespace {

// NaN makes an ordered comparison false. The error case of the classification and the fold test
// use it for a value that no limit test can accept.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Only the time index, the base name and the solved flag vary. The other cells are fixed so that
// the text test can look for their exact formatting.
ContingencyTableEntry entry(uint64_t t, const std::string& name, bool solved = false) {
    return ContingencyTableEntry(t, 1.0, 2, 3, "A1", "A2", name, "G1", 100.0, 110.0, 150.0, cx(120.0, 0.0),
                                 cx(1.5, -2.0), cx(3.0, 0.0), 1.2, 1.3, 0.9, "Overload not acceptable",
                                 "SRAP applicable", 30.0, solved);
}

TEST(ContingencyReport, RowsMergeAndHeaders) {
    ContingencyResultsReport a, b;
    EXPECT_EQ(a.size(), 0u);
    EXPECT_TRUE(a.get_index().empty());
    EXPECT_EQ(a.nCols(), 20u);
    const auto headers = ContingencyResultsReport::get_headers();
    ASSERT_EQ(headers.size(), 20u);
    EXPECT_EQ(headers.front(), "Time idx");
    EXPECT_EQ(headers.back(), "Solved with SRAP");

    a.add_entry(entry(0, "x"));
    b.add_entry(entry(1, "y"));
    b.add(2, 1.0, 2, 3, "A1", "A2", "z", "G1", 100.0, 110.0, 150.0, cx(1.0), cx(2.0), cx(3.0), 1.0, 1.0, 1.0, "o",
          "s", 0.0, false);
    // Merging appends the rows of b after those of a and keeps their order, and b still holds its
    // two rows afterwards.
    a.merge(b);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a.rows()[1].base_name, "y");
    EXPECT_EQ(a.rows()[2].base_name, "z");
    EXPECT_EQ(b.size(), 2u);
    EXPECT_EQ(a.get_index(), (std::vector<int32_t>{0, 1, 2}));
    // Merging a report into itself must double it: rows 3 to 5 repeat rows 0 to 2, so row 5 is "z"
    // again. An append that read from the same storage while it grew could lose its source rows.
    a.merge(a);
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a.rows()[5].base_name, "z");

    ContingencyTableEntry e = entry(0, "x");
    // The time index is read back as an unsigned 64-bit number, so -1 wraps to the largest value
    // instead of staying negative.
    e.set_time_index(-1);
    EXPECT_EQ(e.get_time_index(), std::numeric_limits<uint64_t>::max());
}

TEST(ContingencyReport, TextCells) {
    EXPECT_EQ(double_to_text(1.5, 2), "1.50");
    // A negative precision behaves like zero decimals, and 1.5 then rounds to 2.
    EXPECT_EQ(double_to_text(1.5, -3), "2");
    // The sign of the imaginary part becomes the operator between the parts and the magnitude
    // follows it. A zero imaginary part is still written, with a plus.
    EXPECT_EQ(complex_to_text(cx(1.5, -2.0)), "1.500000 - 2.000000j");
    EXPECT_EQ(complex_to_text(cx(3.0, 0.0)), "3.000000 + 0.000000j");

    ContingencyResultsReport r;
    // A report with no rows still prints its border and its header row, so the column names can be
    // checked without any data.
    const std::string empty = r.to_string(2);
    EXPECT_EQ(empty.front(), '+');
    EXPECT_NE(empty.find("| time_index"), std::string::npos);
    EXPECT_NE(empty.find("solved_by_srap |"), std::string::npos);
    EXPECT_EQ(empty.find("mon_idx"), std::string::npos);

    // The umlaut takes two bytes in UTF-8 but one place on screen. It shows whether columns are
    // padded by characters or by bytes.
    r.add_entry(entry(7, "Line ü", true));
    const std::string text = r.to_string(3);
    // The precision of 3 applies to the real-valued cells, as in 100.000, while complex cells keep
    // their six decimals. The spaces around each cell stop a match inside a longer number.
    for (const char* cell : {"| 7 ", " 1.000 ", " 100.000 ", " 120.000000 + 0.000000j ", " 1.500000 - 2.000000j ",
                             " true ", " Line ü ", " Overload not acceptable "})
        EXPECT_NE(text.find(cell), std::string::npos) << cell;
    // The text must hold no escape character, so no terminal colour codes are mixed into the
    // cells.
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    // Every line of the table has the same width.
    size_t width = std::string::npos, start = 0;
    // Counts UTF-8 characters by skipping continuation bytes, whose top bits are 10. The umlaut is
    // the bytes C3 BC, so only C3 is counted.
    auto code_points = [](const std::string& s) {
        size_t n = 0;
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    };
    // The walk relies on the text ending with a newline, since each new start is one past the
    // newline just found.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const size_t w = code_points(text.substr(start, end - start));
        // The largest size_t marks the width as not yet set. The top border then gives the width
        // that the other lines are compared with.
        if (width == std::string::npos) width = w;
        EXPECT_EQ(w, width);
        start = end + 1;
    }
}

TEST(ContingencyReport, ContingencyFactor) {
    Line line(4, "L7", "", "", nullptr, nullptr, 1e-20, 1e-5, 1e-20, 75.0);
    // Zero is refused as well as negative factors, and the message names the device so that the
    // bad input can be found.
    for (const double bad : {0.0, -1.0})
        EXPECT_EQ(error_text([&] { check_contingency_factor(line, bad); }), "Contingency factor must be positive at L7");
    // The refused values were not stored: the factor still has its initial value of 1.
    EXPECT_EQ(line.contingency_factor.get(3), 1.0);
    // Besides checking, the call stores the factor, and it does so for each of the four time
    // steps.
    check_contingency_factor(line, 1.2);
    for (size_t t = 0; t < 4; ++t) EXPECT_EQ(line.contingency_factor.get(t), 1.2);
}

TEST(ContingencyReport, SrapPowers) {
    struct Case {
        // p is the power available at each bus and k the sensitivity of the flow to it. The
        // entries are used in the order given.
        arma::vec p, k;
        double required;
        arma::vec expected;
    };
    // Buses are drained in turn until the relief p times k covers the required amount. In the
    // first case 40 at 0.5 relieves 20 of 30, and the other 10 needs 10 / 0.2 = 50 from the second
    // bus. The sign of the requirement does not matter, buses past the point of coverage give 0,
    // and if all the power is too little, as with 10 at 0.5 against 100, it is simply used up.
    const std::vector<Case> cases = {
        {{40, 100}, {0.5, 0.2}, 30.0, {40, 50}},
        {{40, 100}, {0.5, 0.2}, -30.0, {40, 50}},
        {{10, 10, 10}, {1.0, 1.0, 1.0}, 15.0, {10, 5, 0}},
        {{10}, {0.5}, 100.0, {10}},
    };
    for (const Case& c : cases) {
        const arma::vec s = compute_srap_powers(c.p, c.k, c.required);
        ASSERT_EQ(s.n_elem, c.expected.n_elem);
        for (arma::uword i = 0; i < s.n_elem; ++i) EXPECT_NEAR(s[i], c.expected[i], 1e-12);
    }
}

// A circuit of nbr branches and nbus buses with the given ratings.
NumericalCircuit rated_circuit(uint64_t nbus, uint64_t nbr, double rate, double crate) {
    NumericalCircuit nc(nbus, nbr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100.0, 0);
    nc.passive_branch_data.names.assign(nbr, "");
    for (uint64_t i = 0; i < nbr; ++i) nc.passive_branch_data.names[i] = "L" + std::to_string(i);
    nc.passive_branch_data.rates.set_size(nbr);
    nc.passive_branch_data.rates.fill(rate);
    // The contingency ratings are set apart from the normal ones because the two play different
    // roles: the cases below move the contingency rating while the normal rating, which loadings
    // are divided by, stays at 100.
    nc.passive_branch_data.contingency_rates.set_size(nbr);
    nc.passive_branch_data.contingency_rates.fill(crate);
    return nc;
}

// The SRAP worked example: branch 0 of a 4-bus circuit, sensitivities
// 0.5, 0.2, -0.3, 0.0005 and available power 40, 100, 50, 10.
struct SrapCase {
    // The flow after the contingency. Against a rating of 100 it leaves 30 to be relieved.
    double Pc = 130.0;
    double srap_max_power = 1400.0;
    // More than the four buses of the circuit, so by default this limit leaves none of them out.
    int32_t top_n = 5;
    double crate = 100.0;
    // Divided by the normal rating this gives the loading up to which SRAP applies: 150 / 100 =
    // 1.5.
    double srate = 150.0;
    bool detailed = true;
    bool using_srap = true;
};

struct SrapRun {
    ContingencyResultsReport report;
    arma::mat used;
};

// Sends one monitored branch through the report as group 1 at time index 3, and returns both the
// rows and the SRAP power per bus. When srap_row is given, it names the row of the matrix that
// receives the power.
SrapRun run_srap(const SrapCase& c, std::optional<uint64_t> srap_row = std::nullopt) {
    NumericalCircuit nc = rated_circuit(4, 2, 100.0, c.crate);
    arma::mat PTDF = {{0.5, 0.2, -0.3, 0.0005}, {0.1, 0.1, 0.1, 0.1}};
    // With no outaged branches in it, the sensitivities of branch 0 are just its row of the PTDF.
    LinearMultiContingency mc;
    SrapRun out;
    // The matrix must have its size and its zeros before the call, because the report writes into
    // it by row and bus. It has two rows, so neither the time index 3 nor a later one could serve
    // as the row here.
    out.used.zeros(2, 4);
    auto group = std::make_shared<ContingencyGroup>("G");
    // The loading is taken from the magnitude of the flow, so the case with -130 is as overloaded
    // as the one with 130.
    const double Lc = std::abs(c.Pc) / 100.0;
    out.report.analyze(3, 1.0, arma::uvec{0}, nc, arma::vec{90.0, 0.0}, arma::vec{0.9, 0.0}, arma::vec{c.Pc, 0.0},
                       arma::vec{Lc, 0.0}, 1, group, 0.0, arma::Col<int64_t>{0, 1}, arma::Col<int64_t>{1, 2},
                       arma::uvec{0, 1, 1, 0}, {"North", "South"}, c.detailed, c.top_n, c.using_srap,
                       arma::vec{c.srate, 150.0}, 10.0, c.srap_max_power, false, &mc, &PTDF,
                       arma::vec{40.0, 100.0, 50.0, 10.0}, out.used, srap_row);
    return out;
}

TEST(OverloadClassification, SrapWorkedExampleAndVariants) {
    struct Expect {
        const char* label;
        SrapCase c;
        const char* msg_ov;
        const char* msg_srap;
        double srap_power;
        double post_srap;
        bool solved;
        arma::rowvec used;
    };
    SrapCase base;
    SrapCase low_max = base;
    // With at most 30 of power, even the best sensitivity of 0.5 relieves only 15 of the 30
    // needed.
    low_max.srap_max_power = 30.0;
    SrapCase top1 = base;
    // The best bus alone gives 40 * 0.5 = 20, which is short of 30.
    top1.top_n = 1;
    SrapCase negative = base;
    // The direction of the flow decides which buses help. For -130 the bus with sensitivity -0.3
    // can give 50 * 0.3 = 15, again short of 30.
    negative.Pc = -130.0;
    SrapCase band = base;  // s = 1.25 < Lc = 1.3 <= d = 1.35
    band.srate = 125.0;
    SrapCase off = base;
    off.using_srap = false;
    SrapCase acceptable = base;
    // The loading of 1.3 now lies under the contingency limit of 140 / 100 = 1.4, so there is
    // nothing for SRAP to relieve.
    acceptable.crate = 140.0;
    SrapCase beyond = base;
    // The limit is 1.1 and the dead band of 10 percent lifts it to 1.2. A loading of 1.3 is past
    // both, so no SRAP is tried.
    beyond.srate = 110.0;
    SrapCase error = base;
    // A NaN rating satisfies none of the limit comparisons, and the row falls through to the error
    // labels.
    error.crate = kNaN;
    // The messages and the outcome are separate results. An overload inside the dead band reads
    // "SRAP not applicable" and is still solved, while with SRAP switched off the message reads
    // "SRAP applicable" and nothing is relieved. When the relief falls short, neither the row nor
    // the matrix records partial power.
    const std::vector<Expect> cases = {
        {"worked example", base, "Overload acceptable", "SRAP applicable", 30.0, 100.0, true, {40, 50, 0, 0}},
        {"max power", low_max, "Overload not acceptable", "SRAP applicable", 0.0, 130.0, false, {0, 0, 0, 0}},
        {"top 1", top1, "Overload not acceptable", "SRAP applicable", 0.0, 130.0, false, {0, 0, 0, 0}},
        {"negative", negative, "Overload not acceptable", "SRAP applicable", 0.0, 130.0, false, {0, 0, 0, 0}},
        {"dead band", band, "Overload not acceptable", "SRAP not applicable", 30.0, 100.0, true, {40, 50, 0, 0}},
        {"srap off", off, "Overload not acceptable", "SRAP applicable", 0.0, 130.0, false, {0, 0, 0, 0}},
        {"acceptable", acceptable, "Overload acceptable", "SRAP not needed", 0.0, 130.0, false, {0, 0, 0, 0}},
        {"beyond", beyond, "Overload not acceptable", "SRAP not applicable", 0.0, 130.0, false, {0, 0, 0, 0}},
        {"error", error, "Error", "Error", 99999.999, 130.0, false, {0, 0, 0, 0}},
    };
    for (const Expect& e : cases) {
        const SrapRun r = run_srap(e.c);
        ASSERT_EQ(r.report.size(), 1u) << e.label;
        const ContingencyTableEntry& row = r.report.rows()[0];
        EXPECT_EQ(row.msg_ov, e.msg_ov) << e.label;
        EXPECT_EQ(row.msg_srap, e.msg_srap) << e.label;
        EXPECT_DOUBLE_EQ(row.srap_power, e.srap_power) << e.label;
        // A solved row shows 130 - 30 = 100. The others keep 130, also for the negative flow,
        // since the report stores magnitudes.
        EXPECT_NEAR(row.post_srap_flow.real(), e.post_srap, 1e-9) << e.label;
        // The rating gets 1e-9 added before the division, which avoids dividing by zero. The
        // tolerance of 1e-12 is finer than the shift of about 1e-11 this causes, so leaving the
        // term out would fail here.
        EXPECT_NEAR(row.post_srap_loading, e.post_srap / (100.0 + 1e-9), 1e-12) << e.label;
        EXPECT_EQ(row.solved_by_srap, e.solved) << e.label;
        EXPECT_EQ(row.time_index, 3u);
        EXPECT_EQ(row.con_group_idx, 1u);
        EXPECT_EQ(row.contingency_name, "G");
        EXPECT_EQ(row.area_from, "North");
        EXPECT_EQ(row.area_to, "South");
        // Without a target row the power lands in row 0, that of the monitored branch.
        for (arma::uword j = 0; j < 4; ++j) EXPECT_NEAR(r.used(0, j), e.used[j], 1e-9) << e.label << " bus " << j;
    }

    // Without the detailed report no row, but the SRAP power still counts;
    // a target row moves it there.
    SrapCase quiet = base;
    quiet.detailed = false;
    const SrapRun q = run_srap(quiet, 1);
    EXPECT_EQ(q.report.size(), 0u);
    EXPECT_NEAR(q.used(1, 0), 40.0, 1e-9);
    EXPECT_NEAR(q.used(1, 1), 50.0, 1e-9);
    // The power was moved to the target row and not written to both rows.
    EXPECT_EQ(q.used(0, 0), 0.0);
    // A target row past the matrix.
    EXPECT_EQ(error_text([&] { run_srap(base, 2); }), "Mat::operator(): index out of bounds");
}

TEST(OverloadClassification, SinglePrecisionSrapPower) {
    SrapCase c;
    c.Pc = 100.1;
    c.crate = 100.0;
    c.srate = 150.0;
    const SrapRun r = run_srap(c);
    ASSERT_EQ(r.report.size(), 1u);
    // The power passes through single precision on its way into the row. The comparison is exact,
    // so a value kept in double precision throughout would not match.
    EXPECT_EQ(r.report.rows()[0].srap_power, static_cast<double>(static_cast<float>(100.1 - 100.0)));
    EXPECT_TRUE(r.report.rows()[0].solved_by_srap);
}

TEST(OverloadClassification, BaseRowsRelevanceAndChecks) {
    NumericalCircuit nc = rated_circuit(3, 3, 100.0, 100.0);
    auto group = std::make_shared<ContingencyGroup>("G");
    arma::mat used(3, 3, arma::fill::zeros);
    // Here the loadings keep the sign of the flows, SRAP is switched off and no sensitivities are
    // given, so null pointers for them are accepted. The report is passed in so that several runs
    // can add to the same one.
    auto run = [&](ContingencyResultsReport& r, uint64_t idx, const arma::vec& P0, const arma::vec& Pc,
                   const arma::uvec& mon, double dead_band = 0.0) {
        // The SRAP ratings of 1 set the limit at 1 / 100 = 0.01, far below the loadings used here,
        // which is why the base row reads "SRAP not applicable".
        r.analyze(0, 1.0, mon, nc, P0, P0 / 100.0, Pc, Pc / 100.0, idx, group, dead_band, arma::Col<int64_t>{0, 1, 2},
                  arma::Col<int64_t>{1, 2, 0}, arma::uvec{0, 0, 0}, {}, true, 5, false, arma::vec{1, 1, 1}, 10.0,
                  1400.0, false, nullptr, nullptr, arma::vec{0, 0, 0}, used);
    };
    // Base row for branch 0 (|-120| > 100) with group 0 only.
    ContingencyResultsReport r0, r1;
    run(r0, 0, {-120.0, 50.0, 80.0}, {-120.0, 50.0, 80.0}, {0, 1, 2});
    ASSERT_EQ(r0.size(), 1u);
    const ContingencyTableEntry& b = r0.rows()[0];
    EXPECT_EQ(b.contingency_name, "Base");
    // The flow of -120 is stored as its magnitude, with no imaginary part.
    EXPECT_EQ(b.base_flow, cx(120.0, 0.0));
    EXPECT_DOUBLE_EQ(b.base_loading, 120.0 / (100.0 + 1e-9));
    EXPECT_EQ(b.msg_ov, "Overload not acceptable");
    EXPECT_EQ(b.msg_srap, "SRAP not applicable");
    // Without area names the cells stay blank and the area positions are not looked up.
    EXPECT_EQ(b.area_from, "");
    // The same base overload with group 1 adds nothing, so a sweep over many groups does not
    // repeat the base rows for each of them.
    run(r1, 1, {-120.0, 50.0, 80.0}, {-120.0, 50.0, 80.0}, {0, 1, 2});
    EXPECT_EQ(r1.size(), 0u);

    // Relevance: Lc exactly 1, |Pc| = |P0|, and a rise within the dead band give no row.
    ContingencyResultsReport r2;
    // Branch 0 ends at a loading of exactly 1, which is not above the limit. Branch 1 goes from
    // 110 to -110, overloaded but no worse than before.
    run(r2, 1, {90.0, 110.0, 100.0}, {100.0, -110.0, 140.0}, {0, 1}, 0.0);
    EXPECT_EQ(r2.size(), 0u);
    // Branch 2 rises from a loading of 1.0 to 1.4. That rise of 0.4 is inside a dead band of 0.5
    // and outside one of 0, so only the next run adds a row.
    run(r2, 1, {90.0, 110.0, 100.0}, {100.0, -110.0, 140.0}, {2}, 0.5);
    EXPECT_EQ(r2.size(), 0u);
    run(r2, 1, {90.0, 110.0, 100.0}, {100.0, -110.0, 140.0}, {2}, 0.0);
    EXPECT_EQ(r2.size(), 1u);

    // Bad indices are refused before any row is added.
    ContingencyResultsReport r3;
    // Branch 0 alone would give a base row and comes before the bad index 3. The empty report
    // therefore shows that all monitored indices are checked up front.
    EXPECT_EQ(error_text([&] { run(r3, 0, {-120.0, 50.0, 80.0}, {-120.0, 50.0, 80.0}, {0, 3}); }),
              "Mat::operator(): index out of bounds");
    EXPECT_EQ(r3.size(), 0u);
    // Index 2 is a valid branch of the circuit but lies past flow vectors of two entries, so the
    // vector lengths count too.
    EXPECT_EQ(error_text([&] { run(r3, 0, {-120.0, 50.0}, {-120.0, 50.0}, {0, 2}); }),
              "Mat::operator(): index out of bounds");
    EXPECT_EQ(r3.size(), 0u);
    // Area positions are checked when area names are given.
    EXPECT_EQ(error_text([&] {
                  // Branch 0 runs from bus 0 to bus 1, and bus 1 has area position 4 while only
                  // two names are given.
                  r3.analyze(0, 1.0, arma::uvec{0}, nc, arma::vec{120, 0, 0}, arma::vec{1.2, 0, 0},
                             arma::vec{120, 0, 0}, arma::vec{1.2, 0, 0}, 0, group, 0.0, arma::Col<int64_t>{0, 1, 2},
                             arma::Col<int64_t>{1, 2, 0}, arma::uvec{0, 4, 0}, {"a", "b"}, true, 5, false,
                             arma::vec{1, 1, 1}, 10.0, 1400.0, false, nullptr, nullptr, arma::vec{0, 0, 0}, used);
              }),
              "Mat::operator(): index out of bounds");
    EXPECT_EQ(r3.size(), 0u);
    // The null group is refused although no flow here is above its rating, so the check does not
    // wait for a row that needs the group's name.
    EXPECT_THROW(r3.analyze(0, 1.0, arma::uvec{0}, nc, arma::vec{1, 1, 1}, arma::vec{1, 1, 1}, arma::vec{1, 1, 1},
                            arma::vec{1, 1, 1}, 0, nullptr, 0.0, arma::Col<int64_t>{0, 1, 2},
                            arma::Col<int64_t>{1, 2, 0}, arma::uvec{0, 0, 0}, {}, true, 5, false, arma::vec{1, 1, 1},
                            10.0, 1400.0, false, nullptr, nullptr, arma::vec{0, 0, 0}, used),
                 std::invalid_argument);
}

TEST(OverloadClassification, PtdfRowsAreChecked) {
    NumericalCircuit nc = rated_circuit(4, 2, 100.0, 100.0);
    arma::mat PTDF = {{0.5, 0.2, -0.3, 0.0005}};  // no row for branch 1
    LinearMultiContingency mc;
    // Branch 1 is out, so the sensitivities of branch 0 also need the PTDF row of branch 1, scaled
    // by the factor 0.5. That row does not exist, and the lookup must fail instead of reading past
    // the matrix.
    mc.branch_indices = {1};
    mc.mlodf_factors = arma::sp_mat(arma::mat(arma::colvec{0.5, 0.0}));
    arma::mat used(2, 4, arma::fill::zeros);
    auto group = std::make_shared<ContingencyGroup>("G");
    ContingencyResultsReport r;
    EXPECT_EQ(error_text([&] {
                  // A loading of 1.3 under an SRAP limit of 1.5 makes sure that the report gets as
                  // far as the sensitivities.
                  r.analyze(0, 1.0, arma::uvec{0}, nc, arma::vec{90.0, 0.0}, arma::vec{0.9, 0.0},
                            arma::vec{130.0, 0.0}, arma::vec{1.3, 0.0}, 1, group, 0.0, arma::Col<int64_t>{0, 1},
                            arma::Col<int64_t>{1, 2}, arma::uvec{0, 0, 0, 0}, {}, true, 5, true,
                            arma::vec{150.0, 150.0}, 10.0, 1400.0, false, &mc, &PTDF,
                            arma::vec{40.0, 100.0, 50.0, 10.0}, used);
              }),
              "Mat::row(): index out of bounds");
}

TEST(ContingencyResults, FoldTiesAndNaN) {
    ContingencyAnalysisResults res(10, 3, 0, 0, 0, 0, 0, arma::vec(24, arma::fill::zeros));
    EXPECT_EQ(res.max_loading.n_rows, 24u);
    EXPECT_EQ(res.max_loading.n_cols, 3u);
    EXPECT_EQ(res.S.n_cols, 10u);
    EXPECT_EQ(res.srap_used_power.n_cols, 10u);
    EXPECT_EQ(res.study_results_type, StudyResultsType::ContingencyAnalysis);

    // Cell 0: 0.5, 0.8, 0.6 -> 0.8 with count 2; cell 1: 1.1, -1.2, 1.2 -> -1.2;
    // cell 2: NaN never replaces, 0 never counts.
    const std::vector<std::pair<arma::vec, arma::vec>> states = {
        {{10, 11, 0}, {0.5, 1.1, kNaN}}, {{20, -12, 0}, {0.8, -1.2, 0.0}}, {{30, 12, 0}, {0.6, 1.2, kNaN}}};
    // The three states are folded into the same row. Loadings are compared by magnitude but stored
    // with their sign, so -1.2 replaces 1.1, and the later 1.2 is a tie that leaves the first one
    // in place.
    for (const auto& [Pf, L] : states) res.setContingency(Pf, L, 4);
    EXPECT_EQ(res.max_loading(4, 0), cx(0.8, 0.0));
    EXPECT_EQ(res.max_flows(4, 0), cx(20.0, 0.0));
    // The count goes up with each replacement of the maximum, not with each loading above 1: 0.5
    // and 0.8 both count, 0.6 does not.
    EXPECT_EQ(res.overload_count(4, 0), 2.0);
    EXPECT_EQ(res.max_loading(4, 1), cx(-1.2, 0.0));
    // The flow is stored together with the loading that won, so it belongs to the same state and
    // is not a maximum of its own.
    EXPECT_EQ(res.max_flows(4, 1), cx(-12.0, 0.0));
    EXPECT_EQ(res.overload_count(4, 1), 2.0);
    EXPECT_EQ(res.max_loading(4, 2), cx(0.0, 0.0));
    EXPECT_EQ(res.overload_count(4, 2), 0.0);

    // Row checked first, then lengths; nothing written on failure.
    EXPECT_EQ(error_text([&] { res.setContingency(arma::vec{1.0}, arma::vec{5.0, 5.0}, 24); }),
              "Mat::operator(): index out of bounds");
    EXPECT_THROW(res.setContingency(arma::vec{1.0}, arma::vec{5.0, 5.0}, 0), std::invalid_argument);
    // Vectors longer than the three branches are refused too, not cut to size.
    EXPECT_THROW(res.setContingency(arma::vec{1, 1, 1, 1}, arma::vec{5, 5, 5, 5}, 0), std::invalid_argument);
    EXPECT_EQ(res.max_loading(0, 0), cx(0.0));

    NumericPowerFlowResults pf(10, 3, 0, 0);
    pf.loading = {cx(0.3, 0.4), cx(0.0), cx(0.0)};
    pf.Sf = {cx(3.0, 4.0), cx(0.0), cx(0.0)};
    // This overload folds complex values. The loading 0.3 + 0.4j has magnitude 0.5 and replaces
    // the initial zero, and both parts are kept.
    res.setContingency(pf, 1);
    EXPECT_EQ(res.max_loading(1, 0), cx(0.3, 0.4));
    EXPECT_EQ(res.max_flows(1, 0), cx(3.0, 4.0));
}

TEST(ContingencyResults, SnapshotRows) {
    ContingencySnapshotResults s(2, 2, 1, 1, 3);
    // With active flows only, the far end gets the negated flow, so -5 gives 5 there, and fields
    // that such a flow says nothing about, like the voltage, keep their zeros.
    s.set_contingency(arma::vec{10.0, -5.0}, arma::vec{0.1, 0.2}, 1);
    EXPECT_EQ(s.Sf(1, 0), cx(10.0));
    EXPECT_EQ(s.St(1, 1), cx(5.0));
    EXPECT_EQ(s.loading(1, 1), cx(0.2));
    EXPECT_EQ(s.voltage(1, 0), cx(0.0));
    EXPECT_EQ(error_text([&] { s.set_contingency(arma::vec{1.0, 1.0}, arma::vec{1.0, 1.0}, 3); }),
              "Mat::operator(): index out of bounds");
    EXPECT_THROW(s.set_contingency(arma::vec{1.0}, arma::vec{1.0, 1.0}, 0), std::invalid_argument);

    NumericPowerFlowResults pf(2, 2, 1, 1);
    pf.V = {cx(1.0, 0.1), cx(0.9)};
    pf.Sf_hvdc = {cx(7.0, 1.0)};
    pf.Pf_vsc = {3.0};
    pf.norm_f = 1e-9;
    pf.converged = true;
    // The row now comes from a whole power flow, including its HVDC and VSC values, error and
    // convergence flag.
    s.set_contingency(pf, 2);
    EXPECT_EQ(s.voltage(2, 0), cx(1.0, 0.1));
    // Only the real part of the HVDC power 7 + 1j is stored.
    EXPECT_EQ(s.Pf_hvdc(2, 0), 7.0);
    EXPECT_EQ(s.Pf_vsc(2, 0), 3.0);
    EXPECT_EQ(s.converged_values[2], 1);
    EXPECT_EQ(s.error_values[2], 1e-9);
    // One bus where the results have two: the sizes must match, and the convergence flag of row 0
    // shows that the refused flow left no mark.
    NumericPowerFlowResults small(1, 2, 1, 1);
    EXPECT_THROW(s.set_contingency(small, 0), std::invalid_argument);
    EXPECT_EQ(s.converged_values[0], 0);
}

// A power flow of 3 buses, 4 branches, 2 HVDC links and 2 VSCs whose every
// value tells its field, row and column apart.
NumericPowerFlowResults numbered_flow(int row) {
    NumericPowerFlowResults r(3, 4, 2, 2);
    // Real fields hold 1000 * field + 10 * row + column + 0.5, so field 15 of row 3, column 1 is
    // 15031.5. A mixed-up field, row or column changes the number.
    auto fill = [row](auto& v, int field) {
        for (arma::uword i = 0; i < v.n_elem; ++i) v[i] = 1000.0 * field + 10.0 * row + static_cast<double>(i) + 0.5;
    };
    // Complex fields carry the field and row in the imaginary part too, so dropping it or flipping
    // its sign would show.
    auto fill_cx = [row](arma::cx_vec& v, int field) {
        for (arma::uword i = 0; i < v.n_elem; ++i)
            v[i] = cx(1000.0 * field + 10.0 * row + static_cast<double>(i), -1.0 * field - row);
    };
    fill_cx(r.V, 1);
    fill_cx(r.Scalc, 2);
    fill_cx(r.Sf, 3);
    fill_cx(r.St, 4);
    fill_cx(r.If, 5);
    fill_cx(r.It, 6);
    fill_cx(r.loading, 7);
    fill_cx(r.losses, 8);
    fill_cx(r.Sf_hvdc, 9);
    fill_cx(r.St_hvdc, 10);
    fill_cx(r.losses_hvdc, 11);
    fill(r.loading_hvdc, 12);
    fill(r.Pfp_vsc, 13);
    fill(r.Pfn_vsc, 14);
    fill(r.Pf_vsc, 15);
    fill_cx(r.St_vsc, 16);
    fill(r.If_vsc, 17);
    fill_cx(r.It_vsc, 18);
    fill(r.losses_vsc, 19);
    fill(r.loading_vsc, 20);
    r.norm_f = 0.25 * row;
    // The flag alternates between rows, so a flag written to a neighbouring row is noticed.
    r.converged = row % 2 == 0;
    return r;
}

// The sizes are asserted first, which leaves this function on a mismatch and keeps the element
// loop within both matrices. Elements are compared exactly, since the values are copied and not
// recomputed.
template <typename M>
void expect_same_matrix(const M& a, const M& b, const char* name) {
    ASSERT_EQ(a.n_rows, b.n_rows) << name;
    ASSERT_EQ(a.n_cols, b.n_cols) << name;
    for (arma::uword i = 0; i < a.n_elem; ++i) EXPECT_EQ(a[i], b[i]) << name << " element " << i;
}

void expect_same_snapshot(const ContingencySnapshotResults& a, const ContingencySnapshotResults& b) {
    expect_same_matrix(a.voltage, b.voltage, "voltage");
    expect_same_matrix(a.Sbus, b.Sbus, "Sbus");
    expect_same_matrix(a.Sf, b.Sf, "Sf");
    expect_same_matrix(a.St, b.St, "St");
    expect_same_matrix(a.If_, b.If_, "If_");
    expect_same_matrix(a.It, b.It, "It");
    expect_same_matrix(a.loading, b.loading, "loading");
    expect_same_matrix(a.losses, b.losses, "losses");
    expect_same_matrix(a.Pf_hvdc, b.Pf_hvdc, "Pf_hvdc");
    expect_same_matrix(a.Pt_hvdc, b.Pt_hvdc, "Pt_hvdc");
    expect_same_matrix(a.losses_hvdc, b.losses_hvdc, "losses_hvdc");
    expect_same_matrix(a.loading_hvdc, b.loading_hvdc, "loading_hvdc");
    expect_same_matrix(a.Pfp_vsc, b.Pfp_vsc, "Pfp_vsc");
    expect_same_matrix(a.Pfn_vsc, b.Pfn_vsc, "Pfn_vsc");
    expect_same_matrix(a.Pf_vsc, b.Pf_vsc, "Pf_vsc");
    expect_same_matrix(a.St_vsc, b.St_vsc, "St_vsc");
    expect_same_matrix(a.If_vsc, b.If_vsc, "If_vsc");
    expect_same_matrix(a.It_vsc, b.It_vsc, "It_vsc");
    expect_same_matrix(a.losses_vsc, b.losses_vsc, "losses_vsc");
    expect_same_matrix(a.loading_vsc, b.loading_vsc, "loading_vsc");
    expect_same_matrix(a.error_values, b.error_values, "error_values");
    expect_same_matrix(a.converged_values, b.converged_values, "converged_values");
}

TEST(ContingencyResults, SnapshotBlocksOfRowsEqualRowByRow) {
    std::vector<NumericPowerFlowResults> flows;
    for (int k = 0; k < 5; ++k) flows.push_back(numbered_flow(k));
    std::vector<const NumericPowerFlowResults*> all;
    // The pointers are taken in a second loop because push_back can move the elements of flows,
    // which would leave earlier pointers dangling.
    for (const auto& f : flows) all.push_back(&f);

    ContingencySnapshotResults one_by_one(3, 4, 2, 2, 5);
    for (uint64_t k = 0; k < 5; ++k) one_by_one.set_contingency(flows[k], k);
    // Fixed numbers anchor the reference itself, as a mistake shared by both ways of writing would
    // escape the comparison: field 10, row 3, column 1 gives 10031.
    EXPECT_EQ(one_by_one.Pt_hvdc(3, 1), 10031.0);
    EXPECT_EQ(one_by_one.It_vsc(4, 0), cx(18040.0, -22.0));

    // Blocks of rows (as the workers write them) into results never zero-filled.
    ContingencySnapshotResults blocks = ContingencySnapshotResults::unfilled(3, 4, 2, 2, 5);
    EXPECT_EQ(blocks.Sf.n_rows, 5u);
    EXPECT_EQ(blocks.loading_vsc.n_cols, 2u);
    // The arguments are the first pointer, the number of flows and the first row to fill. The last
    // rows are written before the first, so blocks may come in any order, and together the two
    // cover all five rows, which unfilled storage needs before it is read.
    blocks.set_contingencies(all.data() + 3, 2, 3);
    blocks.set_contingencies(all.data(), 3, 0);
    expect_same_snapshot(blocks, one_by_one);

    // Every row and length is checked before a block writes anything.
    ContingencySnapshotResults untouched(3, 4, 2, 2, 5);
    // Three flows from row 3 on would need row 5, one past the end.
    EXPECT_EQ(error_text([&] { untouched.set_contingencies(all.data(), 3, 3); }),
              "Mat::operator(): index out of bounds");
    NumericPowerFlowResults short_flow = numbered_flow(9);
    // The fault sits in one of the last fields of the last flow, so two good flows precede it. If
    // each row were checked only when written, rows 0 and 1 would already be filled.
    short_flow.losses_vsc.set_size(1);
    std::vector<const NumericPowerFlowResults*> with_short{all[0], all[1], &short_flow};
    EXPECT_THROW(untouched.set_contingencies(with_short.data(), 3, 0), std::invalid_argument);
    expect_same_snapshot(untouched, ContingencySnapshotResults(3, 4, 2, 2, 5));
}

using Op = ContingencyOperationTypes;
using ContingencyList = std::deque<std::shared_ptr<Contingency>>;

// Builds one change of a device, found by its idtag. For Active the value is the new status, 0 or
// 1; for PowerPercentage it is the share of the power that remains.
std::shared_ptr<Contingency> cont(const std::string& device, Op prop, double value) {
    return std::make_shared<Contingency>("", device, "", "", prop, value);
}

// 4 buses, one device of each kind (two generators at bus 0, two loads).
NumericalCircuit device_circuit() {
    NumericalCircuit nc(4, 1, 1, 1, 2, 1, 2, 1, 0, 0, 0, 0, 0, 100.0, 0);
    nc.bus_data.idtag = {"bus0", "bus1", "bus2", "bus3"};
    nc.passive_branch_data.idtag = {"br0"};
    nc.passive_branch_data.active = {1};
    nc.hvdc_data.idtag = {"hvdc0"};
    nc.hvdc_data.active = {1};
    nc.hvdc_data.F = {1};
    nc.hvdc_data.T = {2};
    nc.hvdc_data.Pset = {100};
    nc.vsc_data.idtag = {"vsc0"};
    nc.vsc_data.active = {1};
    nc.generator_data.idtag = {"gen0", "gen1"};
    nc.generator_data.active = {1, 1};
    nc.generator_data.bus_idx = {0, 0};
    nc.generator_data.p = {40, 60};
    nc.battery_data.idtag = {"bat0"};
    nc.battery_data.active = {1};
    nc.battery_data.bus_idx = {1};
    // A negative battery power draws from the bus, so taking the battery out raises the injection
    // there by 8.
    nc.battery_data.p = {-8};
    nc.load_data.idtag = {"load0", "load1"};
    // The second load starts inactive, which allows the case where a contingency switches a device
    // in.
    nc.load_data.active = {1, 0};
    nc.load_data.bus_idx = {3, 3};
    nc.load_data.S = {cx(10, 4), cx(6, 2)};
    nc.shunt_data.idtag = {"sh0"};
    nc.shunt_data.active = {1};
    nc.shunt_data.bus_idx = {2};
    nc.shunt_data.Y = {cx(2, 30)};
    return nc;
}

TEST(ApplyContingencyGroup, EveryDeviceKind) {
    struct Case {
        const char* label;
        ContingencyList group;
        // The expected change of the active power injected at each of the four buses.
        std::vector<double> delta;
    };
    // Lost generation lowers the injection and lost load raises it: gen0 at 30 percent gives -0.7
    // * 40 = -28, load0 at 30 percent gives 0.7 * 10 = 7. Scaling a generator that is already out
    // adds nothing, so that case stays at -40. The link at 40 percent moves 60 less from bus 1 to
    // bus 2, while taking it out gives no change in injections, as for branches, buses and
    // converters.
    const std::vector<Case> cases = {
        {"generator at 30 %", {cont("gen0", Op::PowerPercentage, 30)}, {-28, 0, 0, 0}},
        {"generator at 0 %", {cont("gen0", Op::PowerPercentage, 0)}, {-40, 0, 0, 0}},
        {"two generators of one bus", {cont("gen0", Op::Active, 0), cont("gen1", Op::Active, 0)}, {-100, 0, 0, 0}},
        {"generator out then scaled", {cont("gen0", Op::Active, 0), cont("gen0", Op::PowerPercentage, 50)},
         {-40, 0, 0, 0}},
        {"battery out", {cont("bat0", Op::Active, 0)}, {0, 8, 0, 0}},
        {"battery at 50 %", {cont("bat0", Op::PowerPercentage, 50)}, {0, 4, 0, 0}},
        {"load at 30 %", {cont("load0", Op::PowerPercentage, 30)}, {0, 0, 0, 7}},
        {"load out", {cont("load0", Op::Active, 0)}, {0, 0, 0, 10}},
        {"inactive load in", {cont("load1", Op::Active, 1)}, {0, 0, 0, -6}},
        {"active load kept in", {cont("load0", Op::Active, 1)}, {0, 0, 0, 0}},
        {"shunt at 50 %", {cont("sh0", Op::PowerPercentage, 50)}, {0, 0, 1, 0}},
        {"shunt out", {cont("sh0", Op::Active, 0)}, {0, 0, 2, 0}},
        {"hvdc at 40 %", {cont("hvdc0", Op::PowerPercentage, 40)}, {0, 60, -60, 0}},
        {"hvdc out", {cont("hvdc0", Op::Active, 0)}, {0, 0, 0, 0}},
        {"branch, bus and vsc", {cont("br0", Op::Active, 0), cont("bus1", Op::Active, 0), cont("vsc0", Op::Active, 0)},
         {0, 0, 0, 0}},
        {"unknown idtag", {cont("nothing", Op::Active, 0)}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        NumericalCircuit nc = device_circuit();
        // The group is applied to the circuit in place, so a copy is needed to compare with after
        // the group is undone.
        const NumericalCircuit before = nc;
        const arma::vec d = apply_contingency_group(nc, c.group);
        ASSERT_EQ(d.n_elem, 4u) << c.label;
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(d[i], c.delta[i], 1e-12) << c.label << " bus " << i;
        // The status changes take the group back exactly.
        nc.set_contingencies_status(c.group, true);
        EXPECT_TRUE(arma::all(nc.generator_data.p == before.generator_data.p)) << c.label;
        EXPECT_TRUE(arma::all(nc.generator_data.active == before.generator_data.active)) << c.label;
        EXPECT_TRUE(arma::all(nc.load_data.active == before.load_data.active)) << c.label;
        EXPECT_TRUE(arma::all(nc.load_data.S == before.load_data.S)) << c.label;
        EXPECT_TRUE(arma::all(nc.shunt_data.Y == before.shunt_data.Y)) << c.label;
        EXPECT_TRUE(arma::all(nc.hvdc_data.Pset == before.hvdc_data.Pset)) << c.label;
        EXPECT_TRUE(arma::all(nc.passive_branch_data.active == before.passive_branch_data.active)) << c.label;
    }
    // The changes stay on the circuit.
    NumericalCircuit nc = device_circuit();
    apply_contingency_group(nc, {cont("gen0", Op::PowerPercentage, 30), cont("br0", Op::Active, 0)});
    // 30 percent of 40 leaves 12.
    EXPECT_DOUBLE_EQ(nc.generator_data.p[0], 12.0);
    EXPECT_EQ(nc.passive_branch_data.active[0], 0);
    // A null entry in the group is refused with an exception, unlike an unknown idtag, which
    // changes nothing.
    EXPECT_THROW(apply_contingency_group(nc, {nullptr}), std::invalid_argument);
}

}  // namespace
