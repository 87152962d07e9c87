#include "engine/simulations/contingencies/contingency_analysis.h"

#include <algorithm>
#include <atomic>
#include <complex>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/numerical_circuit/compile.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/simulations/contingencies/apply_contingency_group.h"
#include "engine/simulations/contingencies/contingency_errors.h"
#include "engine/simulations/contingencies/linear_analysis.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "engine/simulations/power_flow/outage_power_flow.h"
#include "engine/simulations/power_flow/pf_driver_messages.h"
#include "utils/cancellation.h"
#include "utils/parallel.h"
#include "utils/progress_bar.h"
#include "utils/single_threaded_kernels.h"

namespace mivo {

namespace {

using cx = std::complex<double>;
namespace err = contingency_errors;

// Guards the shared SRAP rows of the time-series results.
std::mutex& series_mutex() {
    static std::mutex m;
    return m;
}

// Groups solved before their results are merged in order: up to
// kGroupsPerWorker per worker, the buffers held within kChunkBytes.
constexpr uint64_t kGroupsPerWorker = 256;
constexpr uint64_t kMinGroupsPerWorker = 4;
constexpr uint64_t kChunkBytes = uint64_t{128} << 20;
constexpr uint64_t kSequentialChunk = 16;
// Groups a worker takes at once: consecutive positions, so that the rows it
// writes into column-major results are runs of whole cache lines that no
// other worker's rows share (up to kMaxGroupsPerTake, within kTakeBytes of
// buffered power flows, where a worker buffers its groups' results); fewer
// towards the end of a chunk, so that the workers finish together.
constexpr uint64_t kGroupsPerTake = 8;
constexpr uint64_t kMaxGroupsPerTake = 64;
constexpr uint64_t kTakeBytes = uint64_t{16} << 20;

uint64_t chunk_size(unsigned workers, uint64_t bytes_per_group) {
    if (workers <= 1) return kSequentialChunk;
    const uint64_t by_memory = kChunkBytes / std::max<uint64_t>(bytes_per_group, 1);
    return std::max<uint64_t>(workers * kMinGroupsPerWorker, std::min<uint64_t>(workers * kGroupsPerWorker, by_memory));
}

enum class Method { PowerFlow, Linear };

struct Shared {
    const MultiCircuit& grid;
    const ContingencyAnalysisOptions& options;
    const LinearMultiContingencies& mcs;
    const BranchAreaInfo& area_info;
    Logger& logger;
};

// How the linear flows of one group are found.
struct LinearGroup {
    // The one outaged branch of a group that changes nothing else: its flows
    // come straight from that branch's LODF column, without the entries its
    // factors would drop by the threshold. -1 otherwise.
    int64_t branch = -1;
    // The group's factors otherwise (none for a group without changes).
    const LinearMultiContingency* mc = nullptr;
};

// What the groups of one time index share.
struct Case {
    explicit Case(NumericalCircuit circuit) : nc(std::move(circuit)) {}
    NumericalCircuit nc;
    arma::uvec mon_idx;
    arma::Col<int64_t> F, T;
    arma::vec srap_ratings;
    arma::vec available_power;
    arma::vec base_flow, base_loading;
    arma::vec contingency_rates;  // + 1e-9
    std::optional<NumericPowerFlowResults> base;
    std::optional<LinearAnalysis> la;
    std::optional<LinearMultiContingencies> mc_set;  // with factors
    // Linear method: each group's flows, and the factors of the groups
    // that need them when mc_set is not computed.
    std::vector<LinearGroup> linear;
    std::deque<LinearMultiContingency> linear_factors;
    double lodf_threshold = 0.0;
};

// The linear groups of a time index. With the report every group's factors
// are computed (the classification reads them) and give its flows; without,
// only the groups with more than one branch outage or with injection changes
// need factors, and a single outage is read from the LODF.
void plan_linear_groups(const Shared& sh, Case& cs, unsigned threads) {
    const LinearAnalysisOptions& lin = sh.options.lin_options;
    const auto& indices = sh.mcs.contingency_indices_list;
    cs.linear.assign(indices.size(), LinearGroup{});
    cs.lodf_threshold = lin.lodf_threshold;
    if (cs.mc_set) {
        for (size_t k = 0; k < indices.size(); ++k) cs.linear[k].mc = &cs.mc_set->multi_contingencies.at(k);
        return;
    }
    const arma::mat& LODF = cs.la->LODF;
    std::vector<size_t> need;
    for (size_t k = 0; k < indices.size(); ++k) {
        const arma::uvec& C = indices[k].branch_contingency_indices;
        if (!indices[k].bus_contingency_indices.is_empty() || C.n_elem > 1) {
            need.push_back(k);
        } else if (C.n_elem == 1) {
            matrix_checks::index_below(C[0], LODF.n_rows);
            matrix_checks::index_below(C[0], LODF.n_cols);
            cs.linear[k].branch = static_cast<int64_t>(C[0]);
        }
    }
    std::vector<std::optional<LinearMultiContingency>> factors(need.size());
    std::vector<std::exception_ptr> errors(need.size());
    ParallelFor<size_t>(
        0, need.size(),
        [&](size_t j) {
            try {
                factors[j] = compute_multi_contingency(indices[need[j]], *cs.la, lin.ptdf_threshold,
                                                       lin.lodf_threshold, false);
            } catch (...) {
                errors[j] = std::current_exception();
            }
        },
        threads);
    for (size_t j = 0; j < need.size(); ++j) {
        if (errors[j]) std::rethrow_exception(errors[j]);
        cs.linear_factors.push_back(std::move(*factors[j]));
    }
    for (size_t j = 0; j < need.size(); ++j) cs.linear[need[j]].mc = &cs.linear_factors[j];
}

// The factors are computed on `threads` threads.
Case prepare(const Shared& sh, Method method, uint64_t t, bool snapshot, unsigned threads) {
    const PowerFlowOptions& pf = sh.options.pf_options;
    const LinearAnalysisOptions& lin = sh.options.lin_options;
    Case cs(compile(sh.grid, sh.logger, t, pf.use_stored_guess, pf.control_remote_voltage,
                    pf.apply_temperature_correction, pf.branch_impedance_tolerance_mode, pf.control_taps_modules,
                    pf.control_taps_phase, false));
    check_stop();
    cs.nc.build_branch_index();
    const auto& br = cs.nc.passive_branch_data;
    cs.mon_idx = br.get_monitored_indices();
    cs.F = arma::conv_to<arma::Col<int64_t>>::from(br.F);
    cs.T = arma::conv_to<arma::Col<int64_t>>::from(br.T);
    cs.srap_ratings = br.protection_rates;
    cs.available_power = cs.nc.bus_data.srap_available_power;
    const bool detailed = sh.options.detailed_massive_report;

    auto factors = [&] {
        cs.la.emplace(cs.nc, lin.distribute_slack, lin.correct_values, false, threads);
        cs.mc_set.emplace(sh.mcs);
        cs.mc_set->compute(*cs.la, lin.ptdf_threshold, lin.lodf_threshold, false, threads);
    };
    if (method == Method::Linear) {
        if (detailed)
            factors();
        else
            cs.la.emplace(cs.nc, lin.distribute_slack, lin.correct_values, false, threads);
        plan_linear_groups(sh, cs, threads);
        if (pf.solver_type == SolverType::DC) {
            cs.base_flow = cs.la->get_flows(cs.nc.get_power_injections(), std::nullopt, std::nullopt, threads);
        } else {
            cs.base = multi_island_pf_nc(cs.nc, pf);
            cs.base_flow = arma::real(cs.base->Sf);
        }
        matrix_checks::same_length("element-wise division", cs.base_flow, br.rates);
        cs.base_loading = cs.base_flow / (br.rates + 1e-9);
    } else {
        cs.base = multi_island_pf_nc(cs.nc, pf);
        check_stop();
        cs.base_flow = arma::real(cs.base->Sf);
        cs.base_loading = arma::real(cs.base->loading);
        // The SRAP check of a snapshot uses the base circuit's factors.
        if (snapshot && sh.options.use_srap && detailed) factors();
    }
    cs.contingency_rates = br.contingency_rates + 1e-9;
    return cs;
}

// A worker's circuit copy, to which groups are applied and from which they
// are taken back, its SRAP matrix for one group, and the power flows of the
// groups it took last, written into the results together.
struct Scratch {
    std::optional<NumericalCircuit> nc;
    std::unique_ptr<OutagePowerFlow> pf;  // power flows of the groups (power-flow method)
    arma::sp_mat srap;
    std::vector<NumericPowerFlowResults> solved;
    uint64_t first_solved = 0;
};

// The classification of one group, merged in group order.
struct GroupOut {
    ContingencyResultsReport report;
    std::vector<std::tuple<arma::uword, arma::uword, double>> srap;
};

// ---- Linear method: the flows of group k are the base flows, plus the
// outages through its multi-contingency factors, plus its injection changes
// through its compensated PTDF columns. ----

// The injection changes of a group: (column of its compensated PTDF factors,
// change of that bus's injection taken from the circuit), each bus once in
// the order of the group's buses, changes of 0 left out.
using InjectionChanges = std::vector<std::pair<arma::uword, double>>;

// Checks the factors of every group against the base flows, in group order
// and before any flow is computed, with the library's size and index texts.
void check_linear_groups(const Case& cs) {
    const arma::uword nbr = cs.base_flow.n_elem;
    for (const LinearGroup& g : cs.linear) {
        if (g.branch >= 0) {
            if (cs.la->LODF.n_rows != nbr) matrix_checks::throw_incompatible("addition", nbr, 1, cs.la->LODF.n_rows, 1);
            matrix_checks::index_below(static_cast<arma::uword>(g.branch), nbr);
        }
        if (!g.mc) continue;
        const LinearMultiContingency& mc = *g.mc;
        const arma::sp_mat& M = mc.mlodf_factors;
        if (!mc.branch_indices.is_empty()) {
            if (M.n_cols != mc.branch_indices.n_elem)
                matrix_checks::throw_incompatible("matrix multiplication", M.n_rows, M.n_cols,
                                                  mc.branch_indices.n_elem, 1);
            if (M.n_rows != nbr) matrix_checks::throw_incompatible("addition", nbr, 1, M.n_rows, 1);
            for (const arma::uword b : mc.branch_indices) matrix_checks::index_below(b, nbr);
        }
        if (mc.has_injection_contingencies()) {
            const arma::sp_mat& P = mc.compensated_ptdf_factors;
            if (P.n_rows != nbr) matrix_checks::throw_incompatible("addition", nbr, 1, P.n_rows, 1);
            for (arma::uword j = 0; j < mc.bus_indices.n_elem && j < P.n_cols; ++j)
                matrix_checks::index_below(mc.bus_indices[j], cs.nc.bus_data.nbus);
        }
        // The workers read the compressed columns directly.
        M.sync();
        mc.compensated_ptdf_factors.sync();
    }
}

// The injection changes of every group that has some: the group is applied
// to a copy of the base circuit (one per worker) and taken back.
std::vector<InjectionChanges> linear_injections(const Shared& sh, const Case& cs, unsigned workers) {
    std::vector<uint64_t> groups;
    for (uint64_t k = 0; k < cs.linear.size(); ++k)
        if (cs.linear[k].mc && cs.linear[k].mc->has_injection_contingencies()) groups.push_back(k);
    std::vector<InjectionChanges> out(groups.empty() ? 0 : cs.linear.size());
    if (groups.empty()) return out;
    auto run = [&](size_t b, size_t e) {
        NumericalCircuit nc = cs.nc;
        for (size_t g = b; g < e; ++g) {
            const uint64_t k = groups[g];
            const LinearMultiContingency& mc = *cs.linear[k].mc;
            const ContingencyList list = sh.mcs.query_group(*sh.mcs.contingency_groups_used.at(k));
            const arma::vec delta = apply_contingency_group(nc, list);
            nc.set_contingencies_status(list, true);
            InjectionChanges& changes = out[k];
            std::vector<arma::uword> seen;
            for (arma::uword j = 0; j < mc.bus_indices.n_elem && j < mc.compensated_ptdf_factors.n_cols; ++j) {
                const arma::uword bus = mc.bus_indices[j];
                if (std::find(seen.begin(), seen.end(), bus) != seen.end()) continue;
                seen.push_back(bus);
                matrix_checks::index_below(bus, delta.n_elem);
                if (delta[bus] != 0.0) changes.emplace_back(j, delta[bus]);
            }
        }
    };
    const unsigned n = static_cast<unsigned>(std::min<size_t>(workers, groups.size()));
    if (n > 1)
        ParallelFor<size_t>(0, groups.size(), run, n);
    else
        run(0, groups.size());
    return out;
}

// out[(i - r0) * stride] += x * A(i, j) for the rows i in [r0, r1) of
// column j.
inline void add_column_rows(const arma::sp_mat& A, arma::uword j, double x, arma::uword r0, arma::uword r1,
                            double* out, size_t stride) {
    const arma::uword* rows = A.row_indices;
    const double* values = A.values;
    arma::uword p = A.col_ptrs[j];
    const arma::uword e = A.col_ptrs[j + 1];
    if (r0 > 0) p = static_cast<arma::uword>(std::lower_bound(rows + p, rows + e, r0) - rows);
    for (; p < e && rows[p] < r1; ++p) out[(rows[p] - r0) * stride] += values[p] * x;
}

// The flows of group k on the branches [r0, r1), that of branch i into
// out[(i - r0) * stride]: every branch sees the same sums in the same order
// whatever the range.
void linear_flow_rows(const Case& cs, uint64_t k, const std::vector<InjectionChanges>& injections, arma::uword r0,
                      arma::uword r1, double* out, size_t stride = 1) {
    const LinearGroup& g = cs.linear[k];
    const double* base = cs.base_flow.memptr();
    if (g.branch >= 0) {
        const double* L = cs.la->LODF.colptr(static_cast<arma::uword>(g.branch));
        const double x = base[g.branch];
        const double t = cs.lodf_threshold;
        for (arma::uword i = r0; i < r1; ++i) {
            double v = base[i];
            if (std::abs(L[i]) > t) v += L[i] * x;
            out[(i - r0) * stride] = v;
        }
        return;
    }
    for (arma::uword i = r0; i < r1; ++i) out[(i - r0) * stride] = base[i];
    if (!g.mc) return;
    const LinearMultiContingency& mc = *g.mc;
    for (arma::uword j = 0; j < mc.branch_indices.n_elem; ++j)
        add_column_rows(mc.mlodf_factors, j, base[mc.branch_indices[j]], r0, r1, out, stride);
    if (injections.empty()) return;
    for (const auto& [j, d] : injections[k]) add_column_rows(mc.compensated_ptdf_factors, j, d, r0, r1, out, stride);
}

// loading = flow / (contingency rate + 1e-9), element by element, on the
// branches [r0, r1).
void linear_loading(const Case& cs, const double* flow, double* loading, arma::uword r0, arma::uword r1) {
    const double* r = cs.contingency_rates.memptr();
    for (arma::uword i = r0; i < r1; ++i) loading[i - r0] = flow[i - r0] / r[i];
}

// Branch tiles of the fold: enough for the workers to share them out evenly,
// none so short that the per-group overhead dominates.
constexpr arma::uword kMinTileRows = 256;
constexpr arma::uword kTilesPerWorker = 4;

// Folds the linear states of every group into row t of the results: the
// branches are cut into tiles that the workers take, and each tile goes
// through the groups in order, so every cell sees the sequence of states of
// a fold group by group.
void fold_linear_groups(const Case& cs, const std::vector<InjectionChanges>& injections,
                        ContingencyAnalysisResults& r, uint64_t t, unsigned workers, ProgressBar* bar) {
    const uint64_t G = cs.linear.size();
    const arma::uword nbr = std::min<arma::uword>(cs.base_flow.n_elem, r.max_loading.n_cols);
    if (nbr == 0 && bar)
        for (uint64_t k = 0; k < G; ++k) bar->tick();
    if (G == 0 || nbr == 0) return;
    arma::uword tile = nbr;
    if (workers > 1)
        tile = std::max<arma::uword>(kMinTileRows, (nbr + kTilesPerWorker * workers - 1) / (kTilesPerWorker * workers));
    const arma::uword tiles = (nbr + tile - 1) / tile;
    ParallelForRuns(tiles, workers, 1, [&](uint64_t a, uint64_t, unsigned) {
        const arma::uword r0 = a * tile, r1 = std::min(nbr, r0 + tile);
        std::vector<double> cur(r1 - r0), flow(r1 - r0), loading(r1 - r0);
        for (arma::uword i = r0; i < r1; ++i) {
            const cx m = r.max_loading(t, i);
            cur[i - r0] = m.imag() == 0.0 ? std::abs(m.real()) : std::abs(m);
        }
        for (uint64_t k = 0; k < G; ++k) {
            linear_flow_rows(cs, k, injections, r0, r1, flow.data());
            linear_loading(cs, flow.data(), loading.data(), r0, r1);
            for (arma::uword i = r0; i < r1; ++i) {
                const double a = std::abs(loading[i - r0]);
                if (a > cur[i - r0]) {
                    cur[i - r0] = a;
                    r.max_flows(t, i) = cx(flow[i - r0]);
                    r.max_loading(t, i) = cx(loading[i - r0]);
                    r.overload_count(t, i) += 1.0;
                }
            }
        }
        if (!bar) return;
        // The bar counts groups: each tile its share of them.
        const uint64_t done = G * (a + 1) / tiles - G * a / tiles;
        for (uint64_t j = 0; j < done; ++j) bar->tick();
    });
}

// Rows of a worker's run of consecutive groups, written together.
constexpr uint64_t kSnapshotRun = 64;

// Classifies one group into out (rows and SRAP shares).
void classify(const Shared& sh, const Case& cs, uint64_t t, uint64_t k, const arma::vec& flow,
              const arma::vec& loading, const LinearMultiContingency* mc, const arma::mat* PTDF, bool series,
              Scratch& s, GroupOut& out) {
    const ContingencyAnalysisOptions& o = sh.options;
    const arma::uword nbus = cs.nc.bus_data.nbus;
    const arma::uword rows = series ? 1 : cs.nc.passive_branch_data.nelm;
    if (s.srap.n_rows != rows || s.srap.n_cols != nbus) s.srap.zeros(rows, nbus);
    out.report.analyze(t, 1.0, cs.mon_idx, cs.nc, cs.base_flow, cs.base_loading, flow, loading, k,
                       sh.mcs.contingency_groups_used.at(k), o.contingency_dead_band, cs.F, cs.T,
                       sh.area_info.bus_area_indices, sh.area_info.area_names, true, o.srap_top_n, o.use_srap,
                       cs.srap_ratings, o.srap_dead_band, o.srap_max_power, o.srap_rever_to_nominal_rating, mc, PTDF,
                       cs.available_power, s.srap, series ? std::optional<uint64_t>(0) : std::nullopt);
    if (s.srap.n_nonzero == 0) return;
    for (auto it = s.srap.begin(); it != s.srap.end(); ++it) out.srap.emplace_back(it.row(), it.col(), *it);
    s.srap.zeros();
}

unsigned worker_count(bool parallel, int32_t n_threads) {
    if (!parallel) return 1;
    const unsigned n = n_threads >= 1 ? static_cast<unsigned>(n_threads) : hardware_threads();
    return std::max(1U, std::min(n, hardware_threads()));
}

// The number of groups to take when `left` groups of the chunk are not taken yet.
uint64_t groups_per_take(uint64_t left, unsigned workers, uint64_t most) {
    if (workers <= 1) return std::min(left, most);
    return std::clamp<uint64_t>(left / (2 * uint64_t{workers}), 1, most);
}

// Runs solve(k, slot, scratch) over the groups in chunks (on workers when
// there are several), then merge(k0, n) for each chunk on the calling thread.
// A worker takes runs of at most `most` consecutive groups and calls
// done(scratch) after each run.
template <typename Solve, typename Merge, typename Done>
void for_groups(uint64_t G, unsigned workers, uint64_t chunk, bool progress, uint64_t most, Solve&& solve,
                Merge&& merge, Done&& done) {
    if (G == 0) return;
    std::optional<ProgressBar> bar;
    if (progress) bar.emplace(G, "");
    // Kernels held at one thread while the workers run.
    std::optional<SingleThreadedKernels> single;
    if (workers > 1) single.emplace();
    std::mutex pool_mutex;
    std::vector<Scratch> pool;
    auto take = [&] {
        std::lock_guard<std::mutex> lock(pool_mutex);
        if (pool.empty()) return Scratch{};
        Scratch s = std::move(pool.back());
        pool.pop_back();
        return s;
    };
    auto give = [&](Scratch&& s) {
        std::lock_guard<std::mutex> lock(pool_mutex);
        pool.push_back(std::move(s));
    };
    for (uint64_t k0 = 0; k0 < G; k0 += chunk) {
        const uint64_t n = std::min(chunk, G - k0);
        const bool last = k0 + n >= G;
        // Workers take the next run of groups of the chunk as they finish one.
        std::atomic<uint64_t> next{0};
        // The next run [b, e) of the chunk; false when every group is taken.
        auto claim = [&](uint64_t& b, uint64_t& e) {
            b = next.load();
            do {
                if (b >= n) return false;
                e = b + std::min(n - b, groups_per_take(n - b, workers, most));
            } while (!next.compare_exchange_weak(b, e));
            return true;
        };
        auto run = [&](unsigned) {
            Scratch s = take();
            uint64_t b = 0, e = 0;
            while (claim(b, e)) {
                for (uint64_t i = b; i < e; ++i) {
                    check_stop();
                    solve(k0 + i, i, s);
                    if (bar) bar->tick();
                }
                done(s);
            }
            // After the last chunk each worker frees its own circuit copy.
            if (!last) give(std::move(s));
        };
        if (workers > 1)
            ParallelFor<unsigned>(0, static_cast<unsigned>(std::min<uint64_t>(workers, n)), run, workers);
        else
            run(0);
        merge(k0, n);
    }
}

template <typename Solve, typename Merge>
void for_groups(uint64_t G, unsigned workers, uint64_t chunk, bool progress, Solve&& solve, Merge&& merge) {
    for_groups(G, workers, chunk, progress, kGroupsPerTake, std::forward<Solve>(solve), std::forward<Merge>(merge),
               [](Scratch&) {});
}

// Where a time index of a time series goes.
struct SeriesTarget {
    ContingencyAnalysisResults& results;
    bool fold;                         // false for a time index already folded
    ContingencyResultsReport& report;  // its rows
};

// Folds n buffered states (columns) into row t, in column order; branch
// ranges on the workers.
template <typename V>
void fold_chunk(ContingencyAnalysisResults& r, uint64_t t, const arma::Mat<V>& flows, const arma::Mat<V>& loads,
                uint64_t n, unsigned workers) {
    const arma::uword nbr = std::min<arma::uword>(loads.n_rows, r.max_loading.n_cols);
    auto body = [&](arma::uword b, arma::uword e) {
        std::vector<double> cur(e - b);
        for (arma::uword i = b; i < e; ++i) {
            const cx m = r.max_loading(t, i);
            cur[i - b] = m.imag() == 0.0 ? std::abs(m.real()) : std::abs(m);
        }
        for (uint64_t s = 0; s < n; ++s) {
            const V* l = loads.colptr(s);
            const V* f = flows.colptr(s);
            for (arma::uword i = b; i < e; ++i) {
                const double a = std::abs(l[i]);
                if (a > cur[i - b]) {
                    cur[i - b] = a;
                    r.max_flows(t, i) = cx(f[i]);
                    r.max_loading(t, i) = cx(l[i]);
                    r.overload_count(t, i) += 1.0;
                }
            }
        }
    };
    if (workers > 1 && nbr > 1)
        ParallelFor<arma::uword>(0, nbr, body, workers);
    else
        body(0, nbr);
}

// The SRAP power of the groups of a time index, added in group order.
struct SrapRow {
    arma::rowvec row;
    void add(const GroupOut& out, arma::uword nbus) {
        if (out.srap.empty()) return;
        if (row.n_elem != nbus) row.zeros(nbus);
        for (const auto& [r, c, v] : out.srap) row[c] += v;
    }
    void store(ContingencyAnalysisResults& results, uint64_t t) const {
        if (row.is_empty()) return;
        std::lock_guard<std::mutex> lock(series_mutex());
        const arma::uword n = std::min<arma::uword>(row.n_elem, results.srap_used_power.n_cols);
        for (arma::uword j = 0; j < n; ++j) results.srap_used_power(t, j) += row[j];
    }
};

void series_analysis(const Shared& sh, Method method, uint64_t t, SeriesTarget target, bool parallel,
                     int32_t n_threads) {
    const unsigned workers = worker_count(parallel, n_threads);
    const Case cs = prepare(sh, method, t, false, workers);
    const ContingencyAnalysisOptions& o = sh.options;
    const bool detailed = o.detailed_massive_report;
    const uint64_t G = sh.mcs.contingency_groups_used.size();
    const arma::uword nbr = cs.nc.passive_branch_data.nelm;
    const arma::uword nbus = cs.nc.bus_data.nbus;
    const uint64_t chunk = chunk_size(workers, nbr * (method == Method::Linear ? 2 * sizeof(double) : 2 * sizeof(cx)));
    std::vector<GroupOut> outs(std::min<uint64_t>(chunk, G));
    SrapRow srap;

    auto merge_outs = [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            srap.add(outs[i], nbus);
            target.report.merge(std::move(outs[i].report));
            outs[i] = GroupOut{};
        }
    };

    if (method == Method::Linear) {
        matrix_checks::same_length("element-wise division", cs.base_flow, cs.contingency_rates);
        check_linear_groups(cs);
        // Without the report a time index already folded has nothing to add.
        if (!detailed && !target.fold) return;
        const std::vector<InjectionChanges> injections = linear_injections(sh, cs, workers);
        if (!detailed) {
            std::optional<ProgressBar> bar;
            if (parallel && G > 0) bar.emplace(G, "");
            fold_linear_groups(cs, injections, target.results, t, workers, bar ? &*bar : nullptr);
            return;
        }
        arma::mat flows(nbr, outs.size()), loads(nbr, outs.size());
        for_groups(
            G, workers, chunk, parallel,
            [&](uint64_t k, uint64_t slot, Scratch& s) {
                linear_flow_rows(cs, k, injections, 0, nbr, flows.colptr(slot));
                linear_loading(cs, flows.colptr(slot), loads.colptr(slot), 0, nbr);
                classify(sh, cs, t, k, flows.col(slot), loads.col(slot), &cs.mc_set->multi_contingencies.at(k),
                         &cs.la->PTDF, true, s, outs[slot]);
            },
            [&](uint64_t, uint64_t n) {
                if (target.fold) fold_chunk(target.results, t, flows, loads, n, workers);
                merge_outs(n);
            });
    } else {
        arma::cx_mat flows(nbr, outs.size()), loads(nbr, outs.size());
        check_stop();
        const LinearAnalysisOptions& lin = o.lin_options;
        const OutageBase outage(cs.nc, o.pf_options);
        check_stop();
        for_groups(
            G, workers, chunk, parallel,
            [&](uint64_t k, uint64_t slot, Scratch& s) {
                const ContingencyList list = sh.mcs.query_group(*sh.mcs.contingency_groups_used.at(k));
                if (!s.nc) {
                    s.nc.emplace(cs.nc);
                    check_stop();
                }
                if (!s.pf) s.pf = std::make_unique<OutagePowerFlow>(outage, cs.base->V);
                apply_contingency_group(*s.nc, list);
                // The results keep no device powers.
                const NumericPowerFlowResults res = s.pf->solve(*s.nc, cs.base->V, false);
                matrix_checks::same_length("copy into submatrix", res.loading, flows.col(slot));
                matrix_checks::same_length("copy into submatrix", res.Sf, flows.col(slot));
                flows.col(slot) = res.Sf;
                loads.col(slot) = res.loading;
                if (detailed) {
                    // The SRAP factors of the group come from its own post-contingency circuit.
                    std::optional<LinearAnalysis> la;
                    std::optional<LinearMultiContingency> mc;
                    if (o.use_srap) {
                        la.emplace(*s.nc, lin.distribute_slack, lin.correct_values, false);
                        mc.emplace(compute_multi_contingency(sh.mcs.contingency_indices_list.at(k), *la,
                                                             lin.ptdf_threshold, lin.lodf_threshold, false));
                    }
                    classify(sh, cs, t, k, arma::real(res.Sf), arma::real(res.loading), mc ? &*mc : nullptr,
                             la ? &la->PTDF : nullptr, true, s, outs[slot]);
                }
                s.nc->set_contingencies_status(list, true);
            },
            [&](uint64_t, uint64_t n) {
                if (target.fold) fold_chunk(target.results, t, flows, loads, n, workers);
                merge_outs(n);
            });
    }
    srap.store(target.results, t);
}

ContingencySnapshotResults snapshot_analysis(const Shared& sh, Method method, uint64_t t, bool parallel,
                                             int32_t n_threads) {
    const unsigned workers = worker_count(parallel, n_threads);
    const Case cs = prepare(sh, method, t, true, workers);
    const ContingencyAnalysisOptions& o = sh.options;
    const bool detailed = o.detailed_massive_report;
    const uint64_t G = sh.mcs.contingency_groups_used.size();
    // The power-flow form writes every row of every block: no zero-filling first.
    const arma::uword nbus = cs.nc.bus_data.nbus, nbr = cs.nc.passive_branch_data.nelm;
    // The linear form writes every row of Sf, St and loading and no other.
    ContingencySnapshotResults result =
        method == Method::PowerFlow
            ? ContingencySnapshotResults::unfilled(nbus, nbr, cs.nc.hvdc_data.nelm, cs.nc.vsc_data.nelm, G)
            : ContingencySnapshotResults::linear_unfilled(nbus, nbr, cs.nc.hvdc_data.nelm, cs.nc.vsc_data.nelm, G,
                                                          workers);
    result.tic();
    // A worker buffers the power flows of the groups it takes (written into
    // the results together), up to kTakeBytes.
    const uint64_t result_bytes =
        (2 * nbus + 6 * nbr) * sizeof(cx) + (cs.nc.hvdc_data.nelm + cs.nc.vsc_data.nelm) * 8 * sizeof(double);
    const uint64_t most = std::clamp<uint64_t>(kTakeBytes / std::max<uint64_t>(result_bytes, 1), 1, kMaxGroupsPerTake);
    const uint64_t chunk = std::max(chunk_size(workers, 0), most);
    std::vector<GroupOut> outs(std::min<uint64_t>(chunk, G));

    auto merge = [&](uint64_t, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            for (const auto& [r, c, v] : outs[i].srap) result.srap_used_power(r, c) += v;
            result.report_.merge(std::move(outs[i].report));
            outs[i] = GroupOut{};
        }
    };
    const LinearMultiContingency* none = nullptr;
    if (method == Method::Linear) {
        matrix_checks::same_length("element-wise division", cs.base_flow, cs.contingency_rates);
        check_linear_groups(cs);
        const std::vector<InjectionChanges> injections = linear_injections(sh, cs, workers);
        if (!detailed) {
            // Each worker computes a run of consecutive groups into its own
            // buffer, branch by branch (the run's values of a branch next to
            // each other), and writes the run's rows into each column at once.
            std::optional<ProgressBar> bar;
            if (parallel && G > 0) bar.emplace(G, "");
            std::vector<std::vector<double>> flows(workers), loads(workers);
            const double* rates = cs.contingency_rates.memptr();
            ParallelForRuns(G, workers, kSnapshotRun, [&](uint64_t b, uint64_t e, unsigned w) {
                const size_t n = e - b;
                flows[w].resize(nbr * kSnapshotRun);
                loads[w].resize(nbr * kSnapshotRun);
                double* f = flows[w].data();
                double* l = loads[w].data();
                for (uint64_t k = b; k < e; ++k) linear_flow_rows(cs, k, injections, 0, nbr, f + (k - b), n);
                for (arma::uword i = 0; i < nbr; ++i)
                    for (size_t j = 0; j < n; ++j) l[i * n + j] = f[i * n + j] / rates[i];
                result.set_linear_contingencies(f, l, n, b);
                if (bar)
                    for (uint64_t k = b; k < e; ++k) bar->tick();
            });
        } else {
            for_groups(
                G, workers, chunk, parallel,
                [&](uint64_t k, uint64_t slot, Scratch& s) {
                    arma::vec flow(nbr), loading(nbr);
                    linear_flow_rows(cs, k, injections, 0, nbr, flow.memptr());
                    linear_loading(cs, flow.memptr(), loading.memptr(), 0, nbr);
                    result.set_contingency(flow, loading, k);
                    classify(sh, cs, t, k, flow, loading, &cs.mc_set->multi_contingencies.at(k), &cs.la->PTDF,
                             false, s, outs[slot]);
                },
                merge);
        }
    } else {
        const OutageBase outage(cs.nc, o.pf_options);
        for_groups(
            G, workers, chunk, parallel, most,
            [&](uint64_t k, uint64_t slot, Scratch& s) {
                const ContingencyList list = sh.mcs.query_group(*sh.mcs.contingency_groups_used.at(k));
                if (!s.nc) {
                    s.nc.emplace(cs.nc);
                    check_stop();
                }
                if (!s.pf) s.pf = std::make_unique<OutagePowerFlow>(outage, cs.base->V);
                apply_contingency_group(*s.nc, list);
                if (s.solved.empty()) s.first_solved = k;
                s.solved.push_back(s.pf->solve(*s.nc, cs.base->V, false));
                const NumericPowerFlowResults& res = s.solved.back();
                s.nc->set_contingencies_status(list, true);
                if (detailed) {
                    const bool srap = o.use_srap && cs.mc_set;
                    classify(sh, cs, t, k, arma::real(res.Sf), arma::real(res.loading),
                             srap ? &cs.mc_set->multi_contingencies.at(k) : none, srap ? &cs.la->PTDF : nullptr,
                             false, s, outs[slot]);
                }
            },
            merge,
            [&](Scratch& s) {
                std::vector<const NumericPowerFlowResults*> rows(s.solved.size());
                for (size_t j = 0; j < rows.size(); ++j) rows[j] = &s.solved[j];
                result.set_contingencies(rows.data(), rows.size(), s.first_solved);
                s.solved.clear();
            });
    }
    result.toc();
    return result;
}

// The private log, the groups, the multi-contingency set and the areas.
struct Inputs {
    Logger logger;
    std::deque<std::shared_ptr<ContingencyGroup>> groups;
    BranchAreaInfo area_info;
    std::optional<LinearMultiContingencies> mcs;
};

Inputs inputs(const MultiCircuit& grid, const ContingencyAnalysisOptions& options,
              const std::optional<Logger>& logger) {
    Inputs in;
    if (logger) in.logger = *logger;
    if (options.contingency_groups_used)
        in.groups = *options.contingency_groups_used;
    else
        in.groups.assign(grid.contingency_groups.begin(), grid.contingency_groups.end());
    // The set-up of a large grid takes a while: the stop is asked between its
    // steps (here, in prepare and before the groups run).
    in.area_info = grid.build_topology();
    check_stop();
    in.mcs.emplace(grid, in.groups);
    check_stop();
    return in;
}

Method method_of(ContingencyMethod m) {
    switch (m) {
        case ContingencyMethod::PowerFlow: return Method::PowerFlow;
        case ContingencyMethod::PTDF: return Method::Linear;
        case ContingencyMethod::HELM: throw std::runtime_error(err::kHelmNotImplemented);
        case ContingencyMethod::OptimalPowerFlow: throw std::runtime_error(err::kOpfNotImplemented);
        default: throw std::runtime_error(err::kMethodNotImplemented);
    }
}

}  // namespace

void nonlinear_contingency_analysis(const MultiCircuit& grid, const ContingencyAnalysisOptions& options,
                                    const LinearMultiContingencies& multi_contingencies,
                                    const BranchAreaInfo& area_info, Logger& logger, uint64_t t_idx,
                                    ContingencyAnalysisResults& results, bool parallel, int32_t n_threads) {
    const Shared sh{grid, options, multi_contingencies, area_info, logger};
    series_analysis(sh, Method::PowerFlow, t_idx, SeriesTarget{results, true, results.report}, parallel, n_threads);
}

ContingencySnapshotResults nonlinear_contingency_analysis_snapshot(
    const MultiCircuit& grid, const ContingencyAnalysisOptions& options,
    const LinearMultiContingencies& multi_contingencies, const BranchAreaInfo& area_info, Logger& logger,
    uint64_t t_idx, bool parallel, int32_t n_threads) {
    const Shared sh{grid, options, multi_contingencies, area_info, logger};
    return snapshot_analysis(sh, Method::PowerFlow, t_idx, parallel, n_threads);
}

void linear_contingency_analysis(const MultiCircuit& grid, const ContingencyAnalysisOptions& options,
                                 const LinearMultiContingencies& multi_contingencies, const BranchAreaInfo& area_info,
                                 Logger& logger, uint64_t t_idx, ContingencyAnalysisResults& results, bool parallel,
                                 int32_t n_threads) {
    const Shared sh{grid, options, multi_contingencies, area_info, logger};
    series_analysis(sh, Method::Linear, t_idx, SeriesTarget{results, true, results.report}, parallel, n_threads);
}

ContingencySnapshotResults linear_contingency_analysis_snapshot(
    const MultiCircuit& grid, const ContingencyAnalysisOptions& options,
    const LinearMultiContingencies& multi_contingencies, const BranchAreaInfo& area_info, Logger& logger,
    uint64_t t_idx, bool parallel, int32_t n_threads) {
    const Shared sh{grid, options, multi_contingencies, area_info, logger};
    return snapshot_analysis(sh, Method::Linear, t_idx, parallel, n_threads);
}

ContingencyAnalysisResults run_contingencies(const MultiCircuit& grid, const ContingencyAnalysisOptions& options,
                                             int32_t n_threads, const std::optional<std::vector<uint64_t>>& time_indices,
                                             const std::optional<Logger>& logger,
                                             const std::optional<ClusteringResults>& clustering_results) {
    ContingencyAnalysisResults results(grid.buses.size(), grid.count_branches(), grid.hvdc_lines.size(),
                                       grid.vscs.size(), grid.generators.size(), grid.batteries.size(),
                                       grid.count_shunts(), grid.time_array, clustering_results);
    results.tic();
    const uint64_t nt = grid.time_array.n_elem;
    std::vector<uint64_t> indices;
    if (time_indices) {
        indices = *time_indices;
    } else {
        indices.resize(nt);
        for (uint64_t t = 0; t < nt; ++t) indices[t] = t;
    }
    for (const uint64_t t : indices)
        if (t >= nt) throw std::out_of_range(pf_driver_messages::kTimeIndexOutOfRange);
    const unsigned w = n_threads >= 1 ? static_cast<unsigned>(n_threads) : hardware_threads();
    const Method method = method_of(options.contingency_method);
    Inputs in = inputs(grid, options, logger);
    const Shared sh{grid, options, *in.mcs, in.area_info, in.logger};

    const size_t n = indices.size();
    if (n == 1) {
        series_analysis(sh, method, indices[0], SeriesTarget{results, true, results.report}, true,
                        static_cast<int32_t>(w));
    } else if (n > 1) {
        // A time index listed again is analysed again, but its fold would
        // raise nothing: only its first appearance folds.
        std::vector<char> first(n, 0), seen(nt, 0);
        for (size_t p = 0; p < n; ++p) {
            first[p] = seen[indices[p]] ? 0 : 1;
            seen[indices[p]] = 1;
        }
        std::vector<ContingencyResultsReport> reports(n);
        const unsigned g = static_cast<unsigned>(std::min<size_t>(w, n));
        ProgressBar bar(n, "");
        auto analyse = [&](size_t p) {
            series_analysis(sh, method, indices[p], SeriesTarget{results, first[p] != 0, reports[p]}, false, 0);
            bar.tick();
        };
        if (g == 1) {
            for (size_t p = 0; p < n; ++p) analyse(p);
        } else {
            const SingleThreadedKernels single;
            std::vector<uint64_t> positions(n);
            for (size_t p = 0; p < n; ++p) positions[p] = p;
            const std::deque<Batch> batches = split_into_batches(positions, g);
            ParallelFor<size_t>(
                0, batches.size(),
                [&](size_t b) {
                    for (const uint64_t p : batches[b].indices) analyse(static_cast<size_t>(p));
                },
                std::min<unsigned>(g, hardware_threads()));
        }
        for (auto& r : reports) results.report.merge(std::move(r));
    }
    results.toc();
    return results;
}

ContingencySnapshotResults run_contingencies_at(const MultiCircuit& grid, const ContingencyAnalysisOptions& options,
                                                int32_t n_threads, uint64_t t_idx,
                                                const std::optional<Logger>& logger) {
    const int32_t w = n_threads >= 1 ? n_threads : static_cast<int32_t>(hardware_threads());
    if (t_idx >= grid.time_array.n_elem) throw std::out_of_range(pf_driver_messages::kTimeIndexOutOfRange);
    const Method method = method_of(options.contingency_method);
    Inputs in = inputs(grid, options, logger);
    const Shared sh{grid, options, *in.mcs, in.area_info, in.logger};
    return snapshot_analysis(sh, method, t_idx, w > 1, w);
}

}  // namespace mivo
