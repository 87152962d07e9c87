// The contingency analyses on a small meshed grid: linear N-1 flows against
// the factors of the grid recompiled without the branch, AC flows against
// the power flow of that grid (also for outages that split an island and
// groups of several changes), the same results for every thread count and
// beside a concurrent study, a repeated time index and the errors of the
// entry points; the block writes of the snapshot results and the lazily
// cleared storage behind them.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/contingencies/contingency_analysis.h"
#include "engine/simulations/contingencies/contingency_errors.h"
#include "engine/simulations/contingencies/linear_analysis.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "pf_test_grids.h"
#include "test_support.h"
#include "utils/lazy_zeros.h"

namespace mivo {
namespace {

using cx = std::complex<double>;
using pf_test::LineSpec;
using pf_test::TestGrid;
using testing_support::error_text;

const std::vector<LineSpec> kMeshed = {{0, 1, 0.01, 0.06, 0.0}, {0, 2, 0.02, 0.24, 0.0}, {1, 2, 0.02, 0.18, 0.0},
                                       {1, 3, 0.02, 0.18, 0.0}, {1, 4, 0.01, 0.12, 0.0}, {2, 3, 0.01, 0.03, 0.0},
                                       {3, 4, 0.03, 0.24, 0.0}};

// The meshed grid with one N-1 group per line; lines rated 60 MW.
TestGrid meshed_grid() {
    TestGrid g(5);
    for (const LineSpec& s : kMeshed) g.line(s);
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    g.generator(2, 40.0, 1.0);
    g.load(1, 30.0, 10.0);
    g.load(3, 50.0, 15.0);
    g.load(4, 40.0, 5.0);
    for (const auto& line : g.grid.lines) {
        line->rate.fill(60.0);
        auto group = std::make_shared<ContingencyGroup>("N-1 " + line->name);
        g.grid.add_contingency_group(group);
        g.grid.add_contingency(std::make_shared<Contingency>("", line->idtag, line->name, "",
                                                             ContingencyOperationTypes::Active, 0.0, group));
    }
    return g;
}

TEST(ContingencyAnalysis, LinearAndAcFlowsEqualTheGridWithoutTheBranch) {
    TestGrid g = meshed_grid();
    ContingencyAnalysisOptions linear;
    linear.contingency_method = ContingencyMethod::PTDF;
    linear.lin_options = LinearAnalysisOptions(false, false, 0.0, 0.0);
    ContingencyAnalysisOptions ac;
    ac.pf_options = PowerFlowOptions(SolverType::NR);
    ac.pf_options.tolerance = 1e-10;
    const ContingencySnapshotResults lin = run_contingencies_at(g.grid, linear, 1);
    const ContingencySnapshotResults nonlin = run_contingencies_at(g.grid, ac, 1);
    ASSERT_EQ(lin.Sf.n_rows, kMeshed.size());
    for (size_t k = 0; k < kMeshed.size(); ++k) {
        g.grid.lines[k]->active.fill(false);
        Logger logger;
        const NumericalCircuit nc = compile(g.grid, logger);
        const LinearAnalysis la(nc, false, false);
        const arma::vec dc = la.get_flows(nc.get_power_injections());
        const NumericPowerFlowResults pf = multi_island_pf_nc(nc, ac.pf_options);
        g.grid.lines[k]->active.fill(true);
        for (size_t i = 0; i < kMeshed.size(); ++i) {
            EXPECT_NEAR(lin.Sf(k, i).real(), i == k ? 0.0 : dc[i], 1e-9) << k << " " << i;
            EXPECT_NEAR(std::abs(nonlin.Sf(k, i) - pf.Sf[i]), 0.0, 1e-6) << k << " " << i;
        }
        EXPECT_EQ(nonlin.converged_values[k], 1);
    }
}

// The meshed grid with a tail hung on bus 4 by one line: bus 5 (a load) and
// bus 6 (a second slack generator), so that the outage of either tail line
// splits off an island that has a slack of its own. One group per line,
// then: two lines whose outage cuts the slack bus 0 off, two lines whose
// outage keeps the grid whole, and a line outage with generator 1's power
// halved.
struct TailedGrid {
    TestGrid g{7};
    std::vector<std::function<void(bool)>> groups;  // applies (true) or undoes (false) group k on the grid
};

TailedGrid tailed_grid() {
    TailedGrid t;
    TestGrid& g = t.g;
    for (const LineSpec& s : kMeshed) g.line(s);
    g.line({4, 5, 0.02, 0.1, 0.02});
    g.line({5, 6, 0.01, 0.05, 0.0});
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    auto gen = g.generator(2, 40.0, 1.0);
    g.slack(6);
    g.generator(6, 10.0, 1.01);
    g.load(1, 30.0, 10.0);
    g.load(3, 50.0, 15.0);
    g.load(4, 40.0, 5.0);
    g.load(5, 20.0, 4.0);
    auto add = [&](const std::string& name, std::vector<std::shared_ptr<Line>> lines, double gen_percent) {
        auto group = std::make_shared<ContingencyGroup>(name);
        g.grid.add_contingency_group(group);
        for (const auto& line : lines)
            g.grid.add_contingency(std::make_shared<Contingency>("", line->idtag, line->name, "",
                                                                 ContingencyOperationTypes::Active, 0.0, group));
        if (gen_percent != 100.0)
            g.grid.add_contingency(std::make_shared<Contingency>("", gen->idtag, gen->name, "",
                                                                 ContingencyOperationTypes::PowerPercentage,
                                                                 gen_percent, group));
        t.groups.push_back([lines, gen, gen_percent](bool apply) {
            for (const auto& line : lines) line->active.fill(!apply);
            gen->P.fill(apply ? 40.0 * gen_percent / 100.0 : 40.0);
        });
    };
    const auto& L = g.grid.lines;
    for (const auto& line : L) add("N-1 " + line->name, {line}, 100.0);
    add("slack cut off", {L[0], L[1]}, 100.0);
    add("two lines", {L[2], L[6]}, 100.0);
    add("line and generator", {L[5]}, 50.0);
    return t;
}

// Every group's power flow equals a fresh power flow of the grid with the
// group's changes made on its devices and compiled again: with the quick
// path's in-place outages, with the island splits and their own solves, with
// several outages and with injection changes, for one worker and several.
TEST(ContingencyAnalysis, GroupsEqualFreshPowerFlowsOfTheChangedGrid) {
    TailedGrid t = tailed_grid();
    ContingencyAnalysisOptions o;
    o.pf_options = PowerFlowOptions(SolverType::NR);
    o.pf_options.tolerance = 1e-11;
    for (const int32_t workers : {1, 3}) {
        const ContingencySnapshotResults snap = run_contingencies_at(t.g.grid, o, workers);
        ASSERT_EQ(snap.Sf.n_rows, t.groups.size());
        for (size_t k = 0; k < t.groups.size(); ++k) {
            t.groups[k](true);
            Logger logger;
            const NumericalCircuit nc = compile(t.g.grid, logger);
            const NumericPowerFlowResults fresh = multi_island_pf_nc(nc, o.pf_options);
            t.groups[k](false);
            const std::string label = "group " + std::to_string(k) + ", " + std::to_string(workers) + " workers";
            EXPECT_EQ(snap.converged_values[k], fresh.converged ? 1 : 0) << label;
            for (arma::uword i = 0; i < nc.bus_data.nbus; ++i)
                EXPECT_NEAR(std::abs(snap.voltage(k, i) - fresh.V[i]), 0.0, 1e-10) << label << " bus " << i;
            for (arma::uword i = 0; i < nc.passive_branch_data.nelm; ++i) {
                EXPECT_NEAR(std::abs(snap.Sf(k, i) - fresh.Sf[i]), 0.0, 1e-8) << label << " branch " << i;
                EXPECT_NEAR(std::abs(snap.St(k, i) - fresh.St[i]), 0.0, 1e-8) << label << " branch " << i;
                EXPECT_NEAR(std::abs(snap.loading(k, i) - fresh.loading[i]), 0.0, 1e-10) << label << " branch " << i;
            }
        }
        // The tail's outages left its island solved by its own slack.
        EXPECT_GT(std::abs(snap.voltage(7, 6)), 0.0);
        EXPECT_EQ(snap.Sf(7, 7), cx(0.0, 0.0));
    }
}

// The results of a contingency analysis are the same to the last bit for
// one worker and for several, and while another study runs its workers on
// another thread. OpenBLAS, whose sums follow its thread count, stays at one
// thread throughout.
TEST(ContingencyAnalysis, ResultsIgnoreWorkersAndAConcurrentStudy) {
    const pf_test::MeshedCase mc = pf_test::meshed_case(30, 5);
    TestGrid g = pf_test::manufactured_grid(mc.V, mc.kinds, mc.lines);
    for (size_t k = 0; k < 12; ++k) {
        const auto& line = g.grid.lines[k];
        auto group = std::make_shared<ContingencyGroup>("N-1 " + line->name);
        g.grid.add_contingency_group(group);
        g.grid.add_contingency(std::make_shared<Contingency>("", line->idtag, line->name, "",
                                                             ContingencyOperationTypes::Active, 0.0, group));
    }
    ContingencyAnalysisOptions o;
    o.pf_options = PowerFlowOptions(SolverType::NR);
    // Newton-Raphson alone cannot converge in two iterations: every group
    // also runs the fallback methods, the dense solves of HELM among them.
    o.pf_options.max_iter = 2;
    auto blas_threads = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
    auto same = [](const ContingencySnapshotResults& a, const ContingencySnapshotResults& b) {
        return arma::approx_equal(a.voltage, b.voltage, "absdiff", 0.0) &&
               arma::approx_equal(a.Sf, b.Sf, "absdiff", 0.0) &&
               arma::approx_equal(a.error_values, b.error_values, "absdiff", 0.0);
    };
    const ContingencySnapshotResults alone = run_contingencies_at(g.grid, o, 1);
    EXPECT_TRUE(same(run_contingencies_at(g.grid, o, 4), alone));

    // Another analysis on eight workers, over and over, while this one runs.
    const TestGrid other = meshed_grid();
    ContingencyAnalysisOptions other_options;
    other_options.pf_options = PowerFlowOptions(SolverType::NR);
    std::atomic<bool> stop{false}, started{false};
    std::atomic<int> rounds{0};
    std::thread study([&] {
        while (!stop) {
            started = true;
            started.notify_one();
            (void)run_contingencies_at(other.grid, other_options, 8);
            ++rounds;
        }
    });
    // This analysis starts once the other one has, however late a busy
    // machine runs the new thread.
    started.wait(false);
    for (int r = 0; r < 2; ++r) {
        EXPECT_TRUE(same(run_contingencies_at(g.grid, o, 1), alone)) << r;
        EXPECT_TRUE(same(run_contingencies_at(g.grid, o, 3), alone)) << r;
        if (blas_threads) {
            EXPECT_EQ(blas_threads(), 1);
        }
    }
    stop = true;
    study.join();
    EXPECT_GT(rounds.load(), 0);
    if (blas_threads) {
        EXPECT_EQ(blas_threads(), 1);
    }
}

TEST(ContingencyAnalysis, ThreadCountsAndRepeatedIndices) {
    TestGrid g = meshed_grid();
    for (const ContingencyMethod method : {ContingencyMethod::PTDF, ContingencyMethod::PowerFlow}) {
        ContingencyAnalysisOptions o;
        o.contingency_method = method;
        o.detailed_massive_report = true;
        o.pf_options = PowerFlowOptions(method == ContingencyMethod::PTDF ? SolverType::DC : SolverType::NR);
        const ContingencyAnalysisResults one = run_contingencies(g.grid, o, 1);
        ASSERT_GT(one.report.size(), 0u);
        for (const int32_t n : {2, 4}) {
            const ContingencyAnalysisResults r = run_contingencies(g.grid, o, n);
            EXPECT_TRUE(arma::approx_equal(r.max_loading, one.max_loading, "absdiff", 0.0));
            EXPECT_TRUE(arma::approx_equal(r.overload_count, one.overload_count, "absdiff", 0.0));
            EXPECT_EQ(r.report.to_string(9), one.report.to_string(9));
            const ContingencySnapshotResults s1 = run_contingencies_at(g.grid, o, 1);
            const ContingencySnapshotResults sn = run_contingencies_at(g.grid, o, n);
            EXPECT_TRUE(arma::approx_equal(s1.Sf, sn.Sf, "absdiff", 0.0));
            EXPECT_EQ(s1.report().to_string(9), sn.report().to_string(9));
        }
        // A time index listed twice: folded once, reported twice.
        for (const int32_t n : {1, 2}) {
            const ContingencyAnalysisResults twice = run_contingencies(g.grid, o, n, std::vector<uint64_t>{0, 0});
            EXPECT_TRUE(arma::approx_equal(twice.overload_count, one.overload_count, "absdiff", 0.0));
            EXPECT_EQ(twice.report.size(), 2 * one.report.size());
        }
    }
}

TEST(ContingencyAnalysis, EntryPointErrors) {
    TestGrid g = meshed_grid();
    ContingencyAnalysisOptions o;
    const std::vector<std::pair<ContingencyMethod, std::string>> cases = {
        {ContingencyMethod::HELM, contingency_errors::kHelmNotImplemented},
        {ContingencyMethod::OptimalPowerFlow, contingency_errors::kOpfNotImplemented},
        {static_cast<ContingencyMethod>(9), contingency_errors::kMethodNotImplemented}};
    for (const auto& [method, text] : cases) {
        o.contingency_method = method;
        EXPECT_EQ(error_text([&] { run_contingencies(g.grid, o, 2); }), text);
        EXPECT_EQ(error_text([&] { run_contingencies_at(g.grid, o, 2); }), text);
    }
    o.contingency_method = ContingencyMethod::PTDF;
    EXPECT_THROW(run_contingencies(g.grid, o, 2, std::vector<uint64_t>{0, 1}), std::out_of_range);
    EXPECT_THROW(run_contingencies_at(g.grid, o, 2, 1), std::out_of_range);
    const ContingencyAnalysisResults none = run_contingencies(g.grid, o, 2, std::vector<uint64_t>{});
    EXPECT_EQ(none.report.size(), 0u);
    EXPECT_FALSE(arma::any(arma::vectorise(arma::abs(none.max_loading)) > 0.0));
}

TEST(ContingencyResults, LazyZerosClearExactlyTheBlock) {
    // Reused memory full of a pattern: a large block (whole pages handed back
    // to the kernel) and a small one (cleared), both at odd offsets.
    for (const size_t bytes : {size_t{3} << 20, size_t{5000}}) {
        std::vector<unsigned char> buffer(bytes + 8192, 0xAB);
        unsigned char* block = buffer.data() + 4097 + 13;
        const size_t n = bytes - 29;
        zero_fill_lazily(block, n);
        size_t wrong = 0;
        for (size_t i = 0; i < buffer.size(); ++i) {
            const bool inside = buffer.data() + i >= block && buffer.data() + i < block + n;
            wrong += buffer[i] != (inside ? 0x00 : 0xAB) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u) << bytes;
        // The block is ordinary memory afterwards.
        std::memset(block, 0x5C, n);
        EXPECT_EQ(block[n / 2], 0x5C);
        EXPECT_EQ(block[n - 1], 0x5C);
    }
    arma::cx_mat m(300, 500);
    m.fill(arma::cx_double(1.0, 2.0));
    lazy_zeros(m, 700, 400);
    EXPECT_EQ(m.n_rows, 700u);
    EXPECT_EQ(m.n_cols, 400u);
    EXPECT_TRUE(arma::all(arma::vectorise(arma::abs(m)) == 0.0));
}

TEST(ContingencyResults, PopulatedBlocksKeepTheirContents) {
    // Mapping the pages ahead, on one thread or in slices on several, only
    // maps them: what is written stays, at odd offsets and lengths too.
    for (const unsigned threads : {1U, 3U, 8U}) {
        for (const size_t bytes : {size_t{5000}, (size_t{70} << 20) + 4097}) {
            std::vector<unsigned char> buffer(bytes + 64);
            for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<unsigned char>(i * 7 + 3);
            populate_huge_pages(buffer.data() + 13, bytes, threads);
            size_t wrong = 0;
            for (size_t i = 0; i < buffer.size(); ++i) wrong += buffer[i] != static_cast<unsigned char>(i * 7 + 3);
            EXPECT_EQ(wrong, 0u) << threads << " threads, " << bytes << " bytes";
        }
    }
}

TEST(ContingencyResults, LinearRowBlocksEqualRowByRowWrites) {
    const arma::uword nbr = 5, ncon = 7;
    arma::mat flows(nbr, ncon, arma::fill::randn), loads(nbr, ncon, arma::fill::randn);
    ContingencySnapshotResults by_row(2, nbr, 0, 0, ncon);
    for (arma::uword k = 0; k < ncon; ++k) by_row.set_contingency(flows.col(k), loads.col(k), k);
    ContingencySnapshotResults blocks = ContingencySnapshotResults::linear_unfilled(2, nbr, 0, 0, ncon);
    // A block of rows is given branch by branch: one row of the transpose
    // per branch.
    const arma::mat f1 = flows.cols(0, 2).t(), l1 = loads.cols(0, 2).t();
    const arma::mat f2 = flows.cols(3, 6).t(), l2 = loads.cols(3, 6).t();
    blocks.set_linear_contingencies(f1.memptr(), l1.memptr(), 3, 0);
    blocks.set_linear_contingencies(f2.memptr(), l2.memptr(), 4, 3);
    EXPECT_TRUE(arma::approx_equal(blocks.Sf, by_row.Sf, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(blocks.St, by_row.St, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(blocks.loading, by_row.loading, "absdiff", 0.0));
    EXPECT_EQ(blocks.St(4, 2), arma::cx_double(-flows(2, 4), 0.0));
    EXPECT_TRUE(arma::all(arma::vectorise(arma::abs(blocks.voltage)) == 0.0));
    EXPECT_TRUE(arma::all(arma::vectorise(arma::abs(blocks.If_)) == 0.0));
    // A block reaching past the last row writes nothing.
    const arma::cx_mat before = blocks.Sf;
    EXPECT_THROW(blocks.set_linear_contingencies(f1.memptr(), l1.memptr(), 2, ncon - 1), std::out_of_range);
    EXPECT_THROW(blocks.set_linear_contingencies(f1.memptr(), l1.memptr(), 1, ncon), std::out_of_range);
    EXPECT_TRUE(arma::approx_equal(blocks.Sf, before, "absdiff", 0.0));
}

}  // namespace
}  // namespace mivo
