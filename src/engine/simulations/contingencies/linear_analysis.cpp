/*
 * Builds the sensitivity factors of a snapshot in the constructor and turns them into flows,
 * transfer limits and injections in the const methods. An island that can be solved goes through a
 * reduced susceptance matrix, one sparse factorisation, blocks of right-hand sides that give its
 * PTDF, and LODF columns taken from differences of PTDF columns. The converter factors come last
 * because they read the finished PTDF of the whole grid. An island with a problem is logged and
 * keeps a zero PTDF, so later steps need no special case for it. Threads get separate columns or
 * row tiles and sum in a fixed order, which keeps the factors independent of the thread count.
 */
#include "engine/simulations/contingencies/linear_analysis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/numerical_circuit/connectivity_matrices.h"
#include "engine/numerical_circuit/linear_admittance.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/simulations/contingencies/linear_analysis_errors.h"
#include "utils/lazy_zeros.h"
#include "utils/parallel.h"
#include "utils/sparse_lu.h"

namespace mivo {

namespace errs = linear_analysis_errors;
namespace checks = matrix_checks;

namespace {

// Right-hand sides solved together; fixed so that every column sees the
// same arithmetic whatever the number of threads.
constexpr arma::uword kColumnBlock = 64;

// M = zeros(n_rows, n_cols): the pages mapped first, then the columns
// cleared on the loop's threads.
void parallel_zeros(arma::mat& M, arma::uword n_rows, arma::uword n_cols, unsigned threads) {
    // set_size leaves the elements uninitialised, so the column loop is what makes them zero. A
    // column belongs to one loop index, so no two threads write the same element.
    M.set_size(n_rows, n_cols);
    populate_huge_pages(M.memptr(), sizeof(double) * M.n_elem, threads);
    ParallelFor<arma::uword>(
        0, n_cols, [&](arma::uword c) { std::fill_n(M.colptr(c), n_rows, 0.0); }, threads);
}

// Used both for the right-hand sides of the PTDF and for the corrected injections. The two must
// keep the same rule, or the imbalance would be spread over other buses than the factors assume.
bool participates(BusMode t) { return t == BusMode::PV || t == BusMode::Slack; }

// out = Bf·x for a dense column x, Bf given by rows (the compressed columns
// of its transpose, Bft): each element is written once, as 0 plus its terms
// in increasing column order, the terms of x = 0 left out.
void sparse_times(const arma::sp_mat& Bft, const double* x, double* out) {
    // Column i of Bft holds row i of Bf, so its row indices are positions in x. A row with 5 at
    // column 0 and -5 at column 2, applied to x = (0.2, 9, 0.1), gives 1.0 - 0.5 = 0.5.
    const arma::uword* cols = Bft.row_indices;
    const double* values = Bft.values;
    for (arma::uword i = 0; i < Bft.n_cols; ++i) {
        double sum = 0.0;
        for (arma::uword p = Bft.col_ptrs[i]; p < Bft.col_ptrs[i + 1]; ++p) {
            const double xk = x[cols[p]];
            if (xk != 0.0) sum += values[p] * xk;
        }
        out[i] = sum;
    }
}

// The PTDF block (nbr_i x nbus_i) of an island from its reduced
// susceptance matrix over the solved buses and the transpose of Bf
// restricted to those buses' columns. Every column is written; returns
// false when the factorisation or a column solve failed (the caller then
// clears the block).
bool island_ptdf(const arma::sp_mat& Bred, const arma::sp_mat& Bft_solved, const arma::uvec& solved,
                 const std::vector<BusMode>& types, bool distributed_slack, unsigned threads, arma::mat& out) {
    const arma::uword nbus = types.size();
    const arma::uword ns = solved.n_elem;
    arma::uword u = 0;
    // The count runs over the whole island, including buses outside the solved set, because the
    // reference bus carries a share too. Zero participants throw even when distributed_slack is
    // off, which also keeps the division for share away from zero.
    for (BusMode t : types) u += participates(t) ? 1 : 0;
    if (nbus == 0 || u == 0) throw std::runtime_error(errs::kNoSlackParticipating);

    // Factorised once and then shared: the runs below call solve on this same object, so solve has
    // to stay callable from several threads at once.
    SparseLuReal lu;
    if (lu.factorize(Bred) != SparseLuStatus::Ok) return false;

    // Maps an island bus to its row in the reduced system, -1 for a bus that was left out. With 4
    // buses and solved = {0, 2, 3} it becomes {0, -1, 1, 2}.
    std::vector<int64_t> position(nbus, -1);
    for (arma::uword k = 0; k < ns; ++k) position[solved[k]] = static_cast<int64_t>(k);
    const double share = 1.0 / static_cast<double>(u);

    // Rounded up so the last block may be narrower: 130 buses give (130 + 63) / 64 = 3 blocks, the
    // third with 2 columns.
    const arma::uword n_blocks = (nbus + kColumnBlock - 1) / kColumnBlock;
    // One contiguous run of blocks per thread, each with one right-hand side
    // buffer reused block after block (short-lived per-block buffers pile up
    // in the allocator's per-thread arenas).
    const arma::uword n_runs = std::max<arma::uword>(1, std::min<arma::uword>(n_blocks, threads));
    // Shared by the runs: after one failure the others stop before their next block. The output is
    // then only partly written, which is why the caller may not use it.
    std::atomic<bool> ok{true};
    ParallelFor<arma::uword>(
        0, n_runs,
        [&](arma::uword r) {
            arma::mat rhs;
            // The integer bounds split the blocks without gap or overlap, since a run ends where
            // the next begins. With 5 blocks and 2 runs, the first takes blocks 0 and 1 and the
            // second takes 2, 3 and 4.
            for (arma::uword b = r * n_blocks / n_runs; b < (r + 1) * n_blocks / n_runs && ok; ++b) {
                const arma::uword c0 = b * kColumnBlock;
                const arma::uword c1 = std::min(nbus, c0 + kColumnBlock);
                rhs.zeros(ns, c1 - c0);
                for (arma::uword m = c0; m < c1; ++m) {
                    double* col = rhs.colptr(m - c0);
                    // One unit is injected at bus m. For a bus outside the solved set there is no
                    // row to hold it, so with a single slack that column stays zero and its PTDF
                    // column is zero as well.
                    if (position[m] >= 0) col[position[m]] = 1.0;
                    // The unit is withdrawn in equal shares; the part of a participating bus
                    // without a row is left to the reference implicitly. Take bus 0 as slack, bus
                    // 1 as PV, bus 2 as PQ and solved = {1, 2}: share is 0.5, and the right-hand
                    // side is (-0.5, 1) for bus 2, (0.5, 0) for bus 1 and (-0.5, 0) for bus 0.
                    if (distributed_slack)
                        for (arma::uword j = 0; j < nbus; ++j)
                            if (participates(types[j]) && position[j] >= 0) col[position[j]] -= share;
                }
                // The solution replaces the right-hand sides in rhs, so from here its columns hold
                // bus angles instead of injections.
                if (lu.solve(rhs) != SparseLuStatus::Ok) {
                    ok = false;
                    return;
                }
                // Multiplying the angles by Bf gives the branch flows per unit injected, which is
                // the PTDF column. The columns of the left-out buses can be missing from
                // Bft_solved because their angle is the zero reference.
                for (arma::uword m = c0; m < c1; ++m) sparse_times(Bft_solved, rhs.colptr(m - c0), out.colptr(m));
            }
        },
        n_runs);
    return ok;
}

// Bf and the reduced matrix of an island without DC buses.
void ac_island_matrices(const NumericalCircuit& island, const ConnectivityMatrices& conn, const arma::uvec& no_slack,
                        arma::sp_mat& Bred, arma::sp_mat& Bf) {
    const LinearAdmittanceMatrices lin = compute_linear_admittances(
        island.passive_branch_data.X, island.active_branch_data.tap_module, conn.Cf, conn.Ct);
    // Bred drops the buses outside no_slack while Bf keeps a column per bus. The constructor later
    // cuts Bf down to the same list, so index k means the same bus in both.
    Bred = lin.get_Bred(no_slack);
    Bf = lin.Bf;
}

// B, Bf and the solved buses of an island with DC buses: DC branches by
// their resistance, converters by a weak 0.01 or their angle droop.
void acdc_island_matrices(const NumericalCircuit& island, bool converters_as_setpoint, arma::uvec& solved,
                          arma::sp_mat& Bred, arma::sp_mat& Bf) {
    const BusData& bus = island.bus_data;
    const PassiveBranchData& br = island.passive_branch_data;
    const arma::uword nbus = bus.nbus;
    const arma::uword nbr = br.nelm;
    // Dense because branches and converters accumulate into it in place; its memory grows with the
    // square of the island's bus count.
    arma::mat B(nbus, nbus, arma::fill::zeros);
    arma::umat locations(2, 2 * nbr);
    arma::vec values(2 * nbr);
    for (arma::uword k = 0; k < nbr; ++k) {
        const arma::uword f = checks::bus_position(br.F[k], nbus);
        const arma::uword t = checks::bus_position(br.T[k], nbus);
        // An inactive branch gets b = 0 but keeps its row, so row k of Bf still stands for branch
        // k.
        const double a = br.active[k] != 0 ? 1.0 : 0.0;
        double b = 0.0;
        // The tiny term keeps a zero X or R from dividing by zero and turns it into a very large
        // susceptance. With X = 0.1 and a tap of 1, b is 10, and the row of Bf reads +10 at f and
        // -10 at t. A branch with mixed ends throws even when it is out of service, since the test
        // looks only at the buses.
        if (bus.is_dc[f] == 0 && bus.is_dc[t] == 0)
            b = a / (br.X[k] * island.active_branch_data.tap_module[k] + 1e-20);
        else if (bus.is_dc[f] != 0 && bus.is_dc[t] != 0)
            b = a / (br.R[k] + 1e-20);
        else
            throw std::runtime_error("The branch " + std::to_string(k) + " is nether fully AC not fully DC :(");
        locations(0, 2 * k) = k;
        locations(1, 2 * k) = f;
        values[2 * k] = b;
        locations(0, 2 * k + 1) = k;
        locations(1, 2 * k + 1) = t;
        values[2 * k + 1] = -b;
        B(f, f) += b;
        B(f, t) -= b;
        B(t, f) -= b;
        B(t, t) += b;
    }
    // Repeated positions are summed, which a branch with both ends on one bus needs (b - b = 0).
    // The entries arrive branch by branch while the matrix is stored by columns, so they have to
    // be sorted here.
    Bf = arma::sp_mat(true, locations, values, nbr, nbus, true, false);
    // Adds a converter to B only. It influences the angles of the island but has no row in Bf, as
    // its own flow is not a branch flow.
    auto couple = [&](int64_t fi, int64_t ti, double b) {
        const arma::uword f = checks::bus_position(fi, nbus);
        const arma::uword t = checks::bus_position(ti, nbus);
        B(f, f) += b;
        B(t, t) += b;
        B(f, t) -= b;
        B(t, f) -= b;
    };
    constexpr double kDegPerRad = 57.295779513;
    const VscData& vsc = island.vsc_data;
    for (arma::uword k = 0; k < vsc.nelm; ++k) {
        double b = 0.01;
        // The droop is converted from per degree to per radian and divided by Sbase: a droop of 2
        // with Sbase = 100 gives 2 * 57.2958 / 100, about 1.146. Without droop control, or with
        // converters_as_setpoint, the weak 0.01 keeps both sides coupled in B.
        if (!converters_as_setpoint && vsc.control1[k] == ConverterControlType::P_dc_angle_droop)
            b = vsc.control1_val[k] * kDegPerRad / island.Sbase;
        couple(vsc.F[k], vsc.T[k], b);
    }
    const HvdcData& hvdc = island.hvdc_data;
    for (arma::uword k = 0; k < hvdc.nelm; ++k) {
        double b = 0.01;
        if (!converters_as_setpoint && hvdc.control_mode[k] == HvdcControlType::type_0_free)
            b = hvdc.angle_droop[k] * kDegPerRad / island.Sbase;
        couple(hvdc.F[k], hvdc.T[k], b);
    }
    std::vector<arma::uword> s;
    for (arma::uword i = 0; i < nbus; ++i) {
        // A DC bus is a reference as soon as its voltage is controlled, while an AC bus needs both
        // magnitude and angle fixed. An AC bus that controls only its magnitude is therefore still
        // solved. The rows and columns of the references are removed from B below.
        const bool reference = bus.is_dc[i] != 0 ? bool(bus.is_vm_controlled[i])
                                                 : (bus.is_vm_controlled[i] && bus.is_va_controlled[i]);
        if (!reference) s.push_back(i);
    }
    solved = arma::uvec(s);
    Bred = arma::sp_mat(B.submat(solved, solved));
}

}  // namespace

LinearAnalysis::LinearAnalysis(const NumericalCircuit& nc, bool distributed_slack, bool correct_values,
                               bool converters_as_setpoint, unsigned n_threads)
    : distributed_slack(distributed_slack) {
    const unsigned threads = in_worker_thread() ? 1U : (n_threads == 0 ? hardware_threads() : n_threads);
    const PassiveBranchData& br = nc.passive_branch_data;
    const ActiveBranchData& abr = nc.active_branch_data;
    const arma::uword nbr = br.nelm;
    const arma::uword nbus = nc.bus_data.nbus;
    const arma::uword nhvdc = nc.hvdc_data.nelm;
    const arma::uword nvsc = nc.vsc_data.nelm;

    HvdcDF.zeros(nbr, nhvdc);
    HvdcODF.zeros(nbr, nhvdc);
    VscDF.zeros(nbr, nvsc);
    VscODF.zeros(nbr, nvsc);
    // Kept as integers for get_corrected_injections2d, which casts them back to BusMode.
    bus_types.set_size(nc.bus_data.bus_types.size());
    for (size_t i = 0; i < nc.bus_data.bus_types.size(); ++i)
        bus_types[i] = static_cast<int32_t>(nc.bus_data.bus_types[i]);

    // Phase-shifter offsets.
    arma::vec pf(nbr, arma::fill::zeros);
    arma::vec pbus(nbus, arma::fill::zeros);
    for (arma::uword l = 0; l < nbr; ++l) {
        // The tests on X and on the tap module protect the division below; a skipped branch keeps
        // a zero offset.
        if (br.X[l] != 0.0 && br.dc[l] == 0 && br.active[l] != 0 && abr.tap_angle[l] != 0.0 &&
            abr.tap_module[l] != 0.0) {
            // With an angle of 0.1, X = 0.2 and a tap of 1, pf is -0.5. The from bus then gets
            // -0.5 and the to bus +0.5, which is -50 and +50 MW at Sbase = 100.
            pf[l] = -abr.tap_angle[l] / (br.X[l] * abr.tap_module[l]);
            pbus[checks::bus_position(br.F[l], nbus)] += pf[l];
            pbus[checks::bus_position(br.T[l], nbus)] -= pf[l];
        }
    }
    Pf_shift = pf * nc.Sbase;
    Pbus_shift = pbus * nc.Sbase;

    const IslandList islands = nc.split_into_islands(logger, true, false);
    // A grid that is one whole island is written in place, every entry once
    // (no clearing pass over the factors first); otherwise the factors start
    // at zero and each island fills its own rows and columns.
    const auto is_whole = [&](const NumericalCircuit& island) {
        // Equal counts are not enough. Writing in place uses island positions as grid positions,
        // so the order must match as well, or factors would land in the wrong rows and columns.
        const arma::uvec& br_idx = island.passive_branch_data.original_idx;
        const arma::uvec& bus_idx = island.bus_data.original_idx;
        bool whole = island.passive_branch_data.nelm == nbr && island.bus_data.nbus == nbus;
        for (arma::uword k = 0; whole && k < nbr; ++k) whole = br_idx[k] == k;
        for (arma::uword j = 0; whole && j < nbus; ++j) whole = bus_idx[j] == j;
        return whole;
    };
    // When fresh is true the matrices start uninitialised, so each path below has to write or
    // clear them completely: a successful solve, a failed one, a skipped island and a LODF column
    // that is not computed.
    const bool fresh = islands.size() == 1 && is_whole(islands.front());
    if (fresh) {
        PTDF.set_size(nbr, nbus);
        LODF.set_size(nbr, nbr);
        // Mapped before the threads write them.
        populate_huge_pages(PTDF.memptr(), sizeof(double) * PTDF.n_elem, threads);
        populate_huge_pages(LODF.memptr(), sizeof(double) * LODF.n_elem, threads);
    } else {
        parallel_zeros(PTDF, nbr, nbus, threads);
        parallel_zeros(LODF, nbr, nbr, threads);
    }
    // Needed before a continue: in the fresh case nothing else would clear the memory, while
    // otherwise the factors are already zero.
    const auto skip = [&](const char* message) {
        logger.add_error(message);
        if (fresh) {
            parallel_zeros(PTDF, nbr, nbus, threads);
            parallel_zeros(LODF, nbr, nbr, threads);
        }
    };
    for (const NumericalCircuit& island : islands) {
        const SimulationIndices idx = island.get_simulation_indices();
        // After these three tests an island has exactly one slack bus and at least one other bus.
        // The lone slack bus comes first because it would pass the other two and leave an empty
        // system.
        if (idx.vd.n_elem == 1 && idx.no_slack.n_elem == 0) {
            skip(errs::kNoPqPv);
            continue;
        }
        if (idx.vd.n_elem == 0) {
            skip(errs::kNoSlack);
            continue;
        }
        if (idx.vd.n_elem > 1) {
            skip(errs::kMoreThanOneSlack);
            continue;
        }
        const PassiveBranchData& ibr = island.passive_branch_data;
        // These lists translate island positions into grid positions: with br_idx = {4, 7}, island
        // branch 1 fills row 7 of the PTDF and column 7 of the LODF.
        const arma::uvec& br_idx = ibr.original_idx;
        const arma::uvec& bus_idx = island.bus_data.original_idx;
        const arma::uword nbr_i = ibr.nelm;
        const arma::uword nbus_i = island.bus_data.nbus;

        arma::sp_mat Bred, Bf;
        arma::uvec solved;
        // The two kinds of island choose their solved buses differently: without DC buses it is
        // the no_slack list, with them it is the list of buses that are no reference.
        if (arma::accu(island.bus_data.is_dc) < 1) {
            const ConnectivityMatrices conn = compute_connectivity(ibr.C_branch_bus_f, ibr.C_branch_bus_t, ibr.active);
            solved = idx.no_slack;
            ac_island_matrices(island, conn, solved, Bred, Bf);
        } else {
            acdc_island_matrices(island, converters_as_setpoint, solved, Bred, Bf);
        }
        // Transposed so that a row of Bf lies contiguous in memory, the layout sparse_times
        // expects.
        const arma::sp_mat Bft_solved = Bf.cols(solved).t();

        bool ok;
        if (fresh) {
            ok = island_ptdf(Bred, Bft_solved, solved, island.bus_data.bus_types, distributed_slack, threads, PTDF);
            // A failed call may already have written some columns. In the other branch the partial
            // result stays in block and is dropped with it.
            if (!ok) PTDF.zeros();
        } else {
            arma::mat block(nbr_i, nbus_i);
            ok = island_ptdf(Bred, Bft_solved, solved, island.bus_data.bus_types, distributed_slack, threads, block);
            if (ok) {
                for (arma::uword j = 0; j < nbus_i; ++j)
                    for (arma::uword k = 0; k < nbr_i; ++k) PTDF(br_idx[k], bus_idx[j]) = block(k, j);
            }
        }
        // No continue here: with a zero PTDF the loop below finds h = 1 and writes zeros, so the
        // LODF columns of this island end up with only their -1 on the diagonal.
        if (!ok) logger.add_error(errs::kFactorisationFailed);

        // LODF columns of the island's branches, straight from the PTDF, the
        // implausible values cleared as they are written (the diagonal -1 is
        // set after and is inside the band).
        const auto clip = [correct_values](double v) { return correct_values && (v < -1.2 || v > 1.2) ? 0.0 : v; };
        ParallelFor<arma::uword>(
            0, nbr_i,
            [&](arma::uword m) {
                // Each index writes only its own LODF column and reads the PTDF, which has to be
                // complete for this island before the loop starts.
                const arma::uword gm = br_idx[m];
                double* col = LODF.colptr(gm);
                bool written = false;
                if (ibr.active[m] != 0) {
                    const arma::uword gf = bus_idx[checks::bus_position(ibr.F[m], nbus_i)];
                    const arma::uword gt = bus_idx[checks::bus_position(ibr.T[m], nbus_i)];
                    const double* pf = PTDF.colptr(gf);
                    const double* pt = PTDF.colptr(gt);
                    // The bracket is the part of a transfer between the branch's ends that the
                    // branch itself carries. If that is 0.6, h is 0.4, and a branch carrying 0.2
                    // of the same transfer gets 0.2 / 0.4 = 0.5 of the lost flow. If it is 1 there
                    // is no parallel path and h vanishes, so the column is left at zero.
                    const double h = 1.0 - (pf[gm] - pt[gm]);
                    if (std::abs(h) > 1e-10) {
                        if (fresh) {
                            for (arma::uword k = 0; k < nbr; ++k) col[k] = clip((pf[k] - pt[k]) / h);
                        } else {
                            for (arma::uword k = 0; k < nbr_i; ++k) {
                                const arma::uword gk = br_idx[k];
                                col[gk] = clip((pf[gk] - pt[gk]) / h);
                            }
                        }
                        written = true;
                    }
                }
                // Covers inactive branches and those with a vanishing h, whose column still holds
                // uninitialised memory. It has to come before the diagonal is set.
                if (fresh && !written) std::fill_n(col, LODF.n_rows, 0.0);
                // Replaces whatever the formula gave for the branch itself (0.6 / 0.4 = 1.5
                // above), so that adding the LODF term cancels its own flow on outage.
                col[gm] = -1.0;
            },
            threads);
    }

    // Converter factors from the whole PTDF.
    auto converter_factors = [&](const BranchParentData& conv, arma::mat& DF, arma::mat& ODF) {
        for (arma::uword k = 0; k < conv.nelm; ++k) {
            const arma::uword f = checks::bus_position(conv.F[k], nbus);
            const arma::uword t = checks::bus_position(conv.T[k], nbus);
            for (arma::uword i = 0; i < nbr; ++i) {
                // A converter draws power at F and delivers it at T; its outage takes that
                // transfer away, hence the opposite sign. With PTDF(i, f) = 0.3 and PTDF(i, t) =
                // -0.2, DF is -0.5 and ODF is 0.5, so 100 MW through the converter changes branch
                // i by -50 MW.
                DF(i, k) = PTDF(i, t) - PTDF(i, f);
                ODF(i, k) = PTDF(i, f) - PTDF(i, t);
            }
        }
    };
    converter_factors(nc.hvdc_data, HvdcDF, HvdcODF);
    converter_factors(nc.vsc_data, VscDF, VscODF);
}

namespace {

// Rows of a tile of the product below.
constexpr arma::uword kProductTile = 512;

// A·x, every element summed from 0 over the columns in increasing order,
// whatever the number of threads (the library's threaded product sums in an
// order that depends on it): the threads share out tiles of rows.
arma::vec times_or_check(const arma::mat& A, const arma::vec& x, unsigned n_threads) {
    if (A.n_cols != x.n_elem) checks::throw_incompatible("matrix multiplication", A.n_rows, A.n_cols, x.n_elem, 1);
    arma::vec y(A.n_rows);
    // Rounded up: 1300 rows make 3 tiles, the last with 276 rows. Tiles do not overlap, so threads
    // write separate parts of y.
    const arma::uword tiles = (A.n_rows + kProductTile - 1) / kProductTile;
    auto tile = [&](arma::uword t) {
        const arma::uword r0 = t * kProductTile, n = std::min(A.n_rows, r0 + kProductTile) - r0;
        double* out = y.memptr() + r0;
        std::fill_n(out, n, 0.0);
        // Columns form the outer loop because the matrix is stored by columns, so the inner loop
        // walks contiguous memory.
        for (arma::uword j = 0; j < A.n_cols; ++j) {
            const double* a = A.colptr(j) + r0;
            const double xj = x[j];
            for (arma::uword i = 0; i < n; ++i) out[i] += a[i] * xj;
        }
    };
    // Small products are not worth the threads.
    unsigned threads = in_worker_thread() ? 1U : (n_threads == 0 ? hardware_threads() : n_threads);
    // The limit is 1048576 elements: a 1000 x 1000 matrix runs on one thread, a 1024 x 1024 one
    // may use several.
    if (A.n_elem < (arma::uword{1} << 20)) threads = 1;
    if (threads > 1 && tiles > 1)
        ParallelFor<arma::uword>(0, tiles, tile, threads);
    else
        for (arma::uword t = 0; t < tiles; ++t) tile(t);
    return y;
}

}  // namespace

arma::vec LinearAnalysis::get_flows(const arma::cx_vec& Sbus, const std::optional<arma::vec>& P_hvdc,
                                    const std::optional<arma::vec>& P_vsc, unsigned n_threads) const {
    if (Sbus.n_elem != Pbus_shift.n_elem)
        checks::throw_incompatible("subtraction", Sbus.n_elem, 1, Pbus_shift.n_elem, 1);
    // Phase shifters enter twice, as bus injections removed here and as a branch offset added
    // below. On a radial branch with the offsets of -50 MW at the from bus and +50 MW at the to
    // bus and no other injection, the PTDF term gives 50 and Pf_shift gives -50, so the flow is 0.
    const arma::vec x = arma::real(Sbus) - Pbus_shift;
    arma::vec flows = Pf_shift + times_or_check(PTDF, x, n_threads);
    if (P_hvdc) flows += times_or_check(HvdcDF, *P_hvdc, n_threads);
    if (P_vsc) flows += times_or_check(VscDF, *P_vsc, n_threads);
    return flows;
}

arma::mat LinearAnalysis::get_flows2d(const arma::cx_mat& Sbus, const std::optional<arma::mat>& P_hvdc,
                                      const std::optional<arma::mat>& P_vsc) const {
    if (Sbus.n_cols != Pbus_shift.n_elem)
        checks::throw_incompatible("subtraction", Sbus.n_rows, Sbus.n_cols, Sbus.n_rows, Pbus_shift.n_elem);
    arma::mat P = arma::real(Sbus);
    P.each_row() -= Pbus_shift.t();
    // Uses the library's product instead of times_or_check, so its last digits may differ from
    // those of get_flows for the same injections.
    arma::mat flows = P * PTDF.t();
    flows.each_row() += Pf_shift.t();
    auto add = [&](const std::optional<arma::mat>& Pc, const arma::mat& DF) {
        if (!Pc) return;
        if (Pc->n_cols != DF.n_cols)
            checks::throw_incompatible("matrix multiplication", DF.n_rows, DF.n_cols, Pc->n_cols, Pc->n_rows);
        if (Pc->n_rows != flows.n_rows)
            checks::throw_incompatible("addition", flows.n_rows, flows.n_cols, Pc->n_rows, DF.n_rows);
        flows += *Pc * DF.t();
    };
    add(P_hvdc, HvdcDF);
    add(P_vsc, VscDF);
    return flows;
}

arma::vec LinearAnalysis::get_transfer_limits(const arma::vec& flows, const arma::vec& rates) const {
    checks::same_length("subtraction", rates, flows);
    if (flows.n_elem != PTDF.n_rows) checks::throw_incompatible("subtraction", flows.n_elem, 1, PTDF.n_rows, 1);
    arma::vec r(PTDF.n_rows, arma::fill::zeros);
    for (arma::uword i = 0; i < PTDF.n_rows; ++i)
        for (arma::uword j = 0; j < PTDF.n_cols; ++j) {
            const double p = PTDF(i, j);
            if (p == 0.0) continue;
            // Signed change needed at bus j. With a rate of 100 and a flow of 60, p = 0.2 gives
            // 200 and p = -0.5 gives -80; 200 is kept for its larger magnitude. A branch whose
            // PTDF row is zero keeps a limit of 0.
            const double v = (rates[i] - flows[i]) / p;
            if (std::abs(v) > std::abs(r[i])) r[i] = v;
        }
    return r;
}

namespace {

arma::mat solve_or_pinv(const arma::mat& A, const arma::mat& B) {
    // Tested before the try block, so a size mismatch is reported as such instead of being caught
    // and sent on to the pseudo-inverse.
    if (A.n_rows != B.n_rows) checks::throw_incompatible("solve()", A.n_rows, A.n_cols, B.n_rows, B.n_cols);
    arma::mat X;
    bool solved = false;
    // The library may report failure by returning false or by throwing; both lead to the
    // pseudo-inverse.
    try {
        solved = arma::solve(X, A, B);
    } catch (const std::exception&) {
        solved = false;
    }
    if (solved) return X;
    arma::mat Ap;
    if (!arma::pinv(Ap, A)) throw std::runtime_error(linear_analysis_errors::kPinvFailed);
    return Ap * B;
}

}  // namespace

arma::vec LinearAnalysis::get_injections(const arma::vec& flows) const {
    return arma::vectorise(solve_or_pinv(PTDF, arma::mat(flows)));
}

arma::mat LinearAnalysis::get_reverse_injections_2d(const arma::mat& flows) const {
    // Flows come with one row per time step, while the PTDF has one row per branch, hence the
    // transpose on the way in and back on the way out. A single call solves for the whole set of
    // time steps.
    return solve_or_pinv(PTDF, flows.t()).t();
}

arma::mat LinearAnalysis::get_corrected_injections2d(const arma::mat& P) const {
    arma::mat out = P;
    std::vector<arma::uword> buses;
    for (arma::uword i = 0; i < bus_types.n_elem; ++i) {
        const auto t = static_cast<BusMode>(bus_types[i]);
        // Follows the distributed_slack flag the PTDF was built with, so that the corrected buses
        // match the factors.
        if (distributed_slack ? participates(t) : t == BusMode::Slack) buses.push_back(i);
    }
    // Also keeps the division by u below away from zero.
    if (P.n_cols == 0 || buses.empty()) throw std::runtime_error(errs::kNoSlackParticipating);
    if (P.n_cols != bus_types.n_elem)
        throw std::invalid_argument("corrected injections need one column per bus: " + std::to_string(P.n_cols) +
                                    " given, " + std::to_string(bus_types.n_elem) + " buses");
    const double u = static_cast<double>(buses.size());
    for (arma::uword i = 0; i < P.n_rows; ++i) {
        // The imbalance is read from P, not from out, so corrections already made do not change
        // it. For a row (50, -30, 10) with buses 0 and 1 participating, g is 30 and the result is
        // (35, -45, 10), which sums to 0.
        const double g = arma::accu(P.row(i));
        for (arma::uword l : buses) out(i, l) -= g / u;
    }
    return out;
}

arma::vec LinearAnalysis::get_corrected_injections(const arma::vec& P) const {
    return arma::vectorise(get_corrected_injections2d(P.t()));
}

}  // namespace mivo
