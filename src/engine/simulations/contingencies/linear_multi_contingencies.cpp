/*
 * Turns contingency groups into sparse factors that map base-case flows to post-contingency flows.
 * The constructor files the grid's contingencies by group idtag, numbers the devices, and resolves
 * each active group into index lists. The compute method then hands each index list to
 * compute_multi_contingency, which picks, couples and thresholds columns of the LinearAnalysis
 * matrices. Position k means the same group in contingency_groups_used, contingency_indices_list
 * and, after compute, multi_contingencies. Construction leaves multi_contingencies empty, so
 * compute has to run before any factors are read.
 */
#include "engine/simulations/contingencies/linear_multi_contingencies.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/simulations/contingencies/linear_analysis_errors.h"
#include "utils/hash_map.h"
#include "utils/parallel.h"

namespace mivo {

namespace checks = matrix_checks;

namespace {

// Columns idx of the dense A as a sparse matrix, keeping |a| > t: the kept
// entries are counted first, then written straight into the arrays handed
// to the sparse matrix.
arma::sp_mat sparse_columns(const arma::mat& A, const arma::uvec& idx, double t) {
    // The loops below walk raw column pointers, so every index is checked before the first one is
    // used.
    for (arma::uword c : idx) checks::index_below(c, A.n_cols);
    arma::uvec col_ptrs(idx.n_elem + 1);
    col_ptrs[0] = 0;
    // Running totals of kept entries: columns that keep 2, 0 and 3 entries give col_ptrs 0, 2, 2,
    // 5. A NaN compares false with t and is dropped in both passes; the two tests must stay
    // identical, or the second pass would write outside its column's range.
    for (arma::uword j = 0; j < idx.n_elem; ++j) {
        const double* col = A.colptr(idx[j]);
        arma::uword kept = 0;
        for (arma::uword i = 0; i < A.n_rows; ++i) kept += std::abs(col[i]) > t ? 1 : 0;
        col_ptrs[j + 1] = col_ptrs[j] + kept;
    }
    arma::uvec rows(col_ptrs[idx.n_elem]);
    arma::vec values(col_ptrs[idx.n_elem]);
    for (arma::uword j = 0; j < idx.n_elem; ++j) {
        const double* col = A.colptr(idx[j]);
        // Each column starts writing at its own offset, and the row scan goes upwards, which gives
        // the ascending row order that compressed column storage needs.
        arma::uword p = col_ptrs[j];
        for (arma::uword i = 0; i < A.n_rows; ++i)
            if (std::abs(col[i]) > t) {
                rows[p] = i;
                values[p++] = col[i];
            }
    }
    return arma::sp_mat(rows, col_ptrs, values, A.n_rows, idx.n_elem);
}

arma::uvec all_columns(arma::uword n) {
    arma::uvec idx(n);
    for (arma::uword i = 0; i < n; ++i) idx[i] = i;
    return idx;
}

// (columns C of A) · X as a sparse matrix, keeping |v| > t, one output
// column at a time (no dense product is formed): the terms before the last
// two go through one work column, the last two are added in the
// thresholding pass.
arma::sp_mat thresholded_product(const arma::mat& A, const arma::uvec& C, const arma::mat& X, double t) {
    // n is the number of outages (inner dimension) and m the number of output columns. The
    // threshold applies to the finished sum, so large terms that cancel leave no entry, and small
    // terms that add up past t are kept.
    const arma::uword n = C.n_elem;
    const arma::uword m = X.n_cols;
    const arma::uword rows_a = A.n_rows;
    // With no outages or a mismatched X the result is an all-zero matrix of the expected shape,
    // not an error.
    if (n == 0 || X.n_rows != n) return arma::sp_mat(rows_a, m);
    std::vector<const double*> in(n);
    for (arma::uword k = 0; k < n; ++k) {
        checks::index_below(C[k], A.n_cols);
        in[k] = A.colptr(C[k]);
    }
    // The work column is needed only from three terms on; one or two terms are summed directly in
    // the thresholding pass.
    std::vector<double> acc(n > 2 ? rows_a : 0, 0.0);
    std::vector<arma::uword> rows;
    std::vector<double> values;
    auto keep = [&](arma::uword i, double v) {
        if (std::abs(v) > t) {
            rows.push_back(i);
            values.push_back(v);
        }
    };
    arma::uvec col_ptrs(m + 1);
    col_ptrs[0] = 0;
    if (n == 2 && m == 2) {
        // Two outages: both output columns in one pass over the two input
        // columns (the same sums as below, read once).
        const double* a = in[0];
        const double* b = in[1];
        const double x00 = X(0, 0), x10 = X(1, 0), x01 = X(0, 1), x11 = X(1, 1);
        // Entries must be stored column by column, but this pass yields both columns at once, so
        // those of the second wait here and are appended once the first is complete.
        std::vector<arma::uword> rows1;
        std::vector<double> values1;
        for (arma::uword i = 0; i < rows_a; ++i) {
            const double v0 = x00 * a[i] + x10 * b[i];
            const double v1 = x01 * a[i] + x11 * b[i];
            keep(i, v0);
            if (std::abs(v1) > t) {
                rows1.push_back(i);
                values1.push_back(v1);
            }
        }
        col_ptrs[1] = rows.size();
        rows.insert(rows.end(), rows1.begin(), rows1.end());
        values.insert(values.end(), values1.begin(), values1.end());
        col_ptrs[2] = rows.size();
        return arma::sp_mat(arma::uvec(rows), col_ptrs, arma::vec(values), rows_a, m);
    }
    for (arma::uword j = 0; j < m; ++j) {
        const double* x = X.colptr(j);
        if (n == 1) {
            const double x0 = x[0];
            const double* a0 = in[0];
            for (arma::uword i = 0; i < rows_a; ++i) keep(i, x0 * a0[i]);
        } else {
            const double xa = x[n - 2];
            const double xb = x[n - 1];
            const double* a = in[n - 2];
            const double* b = in[n - 1];
            if (n == 2) {
                for (arma::uword i = 0; i < rows_a; ++i) keep(i, xa * a[i] + xb * b[i]);
            } else {
                double* sum = acc.data();
                const double x0 = x[0];
                const double* a0 = in[0];
                for (arma::uword i = 0; i < rows_a; ++i) sum[i] = x0 * a0[i];
                // Covers the terms between the first and the last two: none for n = 3, k = 1 and 2
                // for n = 5. Writing k + 2 < n rather than k < n - 2 keeps the unsigned arithmetic
                // from wrapping.
                for (arma::uword k = 1; k + 2 < n; ++k) {
                    const double xk = x[k];
                    const double* ak = in[k];
                    for (arma::uword i = 0; i < rows_a; ++i) sum[i] += xk * ak[i];
                }
                for (arma::uword i = 0; i < rows_a; ++i) keep(i, sum[i] + xa * a[i] + xb * b[i]);
            }
        }
        col_ptrs[j + 1] = rows.size();
    }
    return arma::sp_mat(arma::uvec(rows), col_ptrs, arma::vec(values), rows_a, m);
}

// Rows idx of the dense A, every index checked.
arma::mat dense_rows(const arma::mat& A, const arma::uvec& idx) {
    for (arma::uword r : idx) checks::index_below(r, A.n_rows);
    return A.rows(idx);
}

// Converter distribution factors compensated for the branch outages.
arma::sp_mat compensated_converter_df(const arma::mat& DF, const arma::sp_mat& mlodf, const arma::uvec& C, double t) {
    // A grid without converters of this kind has no columns here, and the result is then 0 x 0.
    if (DF.n_cols == 0) return arma::sp_mat();
    arma::mat X = DF;
    // Result is DF + mlodf · DF(C, :): the flow a converter puts on the outaged branches is moved
    // to the others by the outage factors. Without branch outages mlodf is 0 x 0 and could not be
    // multiplied, so DF is only thresholded.
    if (C.n_elem > 0) {
        const arma::mat rows = dense_rows(DF, C);
        if (mlodf.n_rows != X.n_rows) checks::throw_incompatible("addition", X.n_rows, X.n_cols, mlodf.n_rows, rows.n_cols);
        X += arma::mat(mlodf * rows);
    }
    return sparse_columns(X, all_columns(X.n_cols), t);
}

}  // namespace

LinearMultiContingency compute_multi_contingency(const ContingencyIndices& ci, const LinearAnalysis& lin,
                                                 double ptdf_threshold, double lodf_threshold,
                                                 bool with_corrective_converter_df) {
    const arma::uvec& C = ci.branch_contingency_indices;
    const arma::uvec& B = ci.bus_contingency_indices;
    const arma::uword n = C.n_elem;
    const arma::uword m = B.n_elem;

    // Stays 0 x 0 when the group has no branch outage; the later steps test n before they use it.
    arma::sp_mat mlodf;
    // With one outage the coupling matrix M below would be the 1 x 1 identity, so the LODF column
    // is used directly. Only the row position is checked here, as sparse_columns checks the
    // column.
    if (n == 1) {
        checks::index_below(C[0], lin.LODF.n_rows);
        mlodf = sparse_columns(lin.LODF, C, lodf_threshold);
    } else if (n > 1) {
        for (arma::uword c : C) {
            checks::index_below(c, lin.LODF.n_rows);
            checks::index_below(c, lin.LODF.n_cols);
        }
        // M couples the outages: ones on the diagonal, minus the mutual LODFs elsewhere. If two
        // outages have LODF 0.5 on each other, M = [1, -0.5; -0.5, 1] and its inverse is [1.333,
        // 0.667; 0.667, 1.333]. A branch with LODFs 0.2 and 0.4 to them then gets factors 0.533
        // and 0.667 instead.
        arma::mat M(n, n);
        for (arma::uword k = 0; k < n; ++k)
            for (arma::uword l = 0; l < n; ++l) M(k, l) = k == l ? 1.0 : -lin.LODF(C[k], C[l]);
        arma::mat Minv;
        bool inverted = false;
        // A singular M may be reported by a false return or by an exception; both lead to the
        // pseudo-inverse. Mutual LODFs of 1 give M = [1, -1; -1, 1], whose determinant is 0. Only
        // a failed pseudo-inverse ends the group with an error.
        try {
            inverted = arma::inv(Minv, M);
        } catch (const std::exception&) {
            inverted = false;
        }
        if (!inverted && !arma::pinv(Minv, M)) throw std::runtime_error(linear_analysis_errors::kPinvFailed);
        mlodf = thresholded_product(lin.LODF, C, Minv, lodf_threshold);
    }

    // Compensated PTDF = PTDF(:, B) + mlodf · PTDF(C, B). With PTDF 0.3 on a branch, 0.5 on the
    // outaged one and an outage factor of 0.4, the result is 0.3 + 0.4 · 0.5 = 0.5. It stays 0 x 0
    // when no injection changes.
    arma::sp_mat cptdf;
    if (m > 0) {
        cptdf = sparse_columns(lin.PTDF, B, ptdf_threshold);
        if (n > 0) {
            for (arma::uword c : C) checks::index_below(c, lin.PTDF.n_rows);
            // Builds PTDF(C, B) as a sparse n x m matrix. Its row is k, the position within C, not
            // the branch index C[k], because it has to line up with the columns of mlodf. The
            // buses in B were already checked by sparse_columns above.
            std::vector<arma::uword> rows;
            std::vector<double> values;
            arma::uvec col_ptrs(m + 1);
            col_ptrs[0] = 0;
            for (arma::uword j = 0; j < m; ++j) {
                for (arma::uword k = 0; k < n; ++k) {
                    const double v = lin.PTDF(C[k], B[j]);
                    if (std::abs(v) > ptdf_threshold) {
                        rows.push_back(k);
                        values.push_back(v);
                    }
                }
                col_ptrs[j + 1] = rows.size();
            }
            const arma::sp_mat P(arma::uvec(rows), col_ptrs, arma::vec(values), n, m);
            if (mlodf.n_rows != cptdf.n_rows)
                checks::throw_incompatible("addition", cptdf.n_rows, cptdf.n_cols, mlodf.n_rows, P.n_cols);
            cptdf = cptdf + mlodf * P;
        }
    }

    // Converter outage columns come straight from the analysis with only the threshold applied. An
    // empty index list gives a matrix with no columns.
    arma::sp_mat hvdc_odf = sparse_columns(lin.HvdcODF, ci.hvdc_contingency_indices, lodf_threshold);
    arma::sp_mat vsc_odf = sparse_columns(lin.VscODF, ci.vsc_contingency_indices, lodf_threshold);

    arma::sp_mat cvsc, chvdc;
    if (with_corrective_converter_df) {
        cvsc = compensated_converter_df(lin.VscDF, mlodf, C, lodf_threshold);
        chvdc = compensated_converter_df(lin.HvdcDF, mlodf, C, lodf_threshold);
    }
    // C and B refer into ci, so they are copied here and ci stays usable for another compute with
    // different thresholds or another analysis.
    return LinearMultiContingency(C, ci.hvdc_contingency_indices, ci.vsc_contingency_indices, B, std::move(mlodf),
                                  std::move(cptdf), std::move(hvdc_odf), std::move(vsc_odf), ci.injections_factors,
                                  std::move(cvsc), std::move(chvdc));
}

LinearMultiContingencies::LinearMultiContingencies(
    const MultiCircuit& grid, const std::deque<std::shared_ptr<ContingencyGroup>>& groups) {
    // The contingencies of each group idtag, found by hash, then filed in
    // the ordered map in key order.
    HashMap<std::string_view, size_t> group_slot;
    std::vector<ContingencyList> filed;
    for (const auto& c : grid.contingencies) {
        if (!c || !c->group) continue;
        const auto [it, added] = group_slot.try_emplace(c->group->idtag, filed.size());
        if (added) filed.emplace_back();
        filed[it->second].push_back(c);
    }
    std::vector<std::pair<std::string_view, size_t>> keys(group_slot.begin(), group_slot.end());
    std::sort(keys.begin(), keys.end());
    // Maps a slot to its list inside contingency_group_dict once filed has been emptied. The
    // pointers hold because std::map never relocates its elements on insertion.
    std::vector<const ContingencyList*> filed_at(filed.size());
    // Since the keys come in ascending order, each insertion belongs at the end and the hint
    // spares the tree search.
    for (const auto& [key, slot] : keys)
        filed_at[slot] = &contingency_group_dict
                              .emplace_hint(contingency_group_dict.end(), std::string(key), std::move(filed[slot]))
                              ->second;

    IdtagIndexHash branches, hvdc, vsc, injections;
    branches.reserve(grid.count_branches());
    // One running position over all branch lists, in the order of the calls below: with 3 lines
    // and 2 DC lines the first transformer is branch 5. This order has to match the branch order
    // of the factor matrices. Null entries still use up a position, and for a repeated idtag the
    // first device wins.
    uint64_t position = 0;
    auto add_branches = [&](const auto& list) {
        for (const auto& d : list) {
            if (d) branches.try_emplace(d->idtag, position);
            ++position;
        }
    };
    add_branches(grid.lines);
    add_branches(grid.dc_lines);
    add_branches(grid.transformers);
    add_branches(grid.windings);
    add_branches(grid.upfcs);
    add_branches(grid.series_reactances);
    add_branches(grid.switches);
    // HVDC lines and VSCs are numbered from 0 on their own, as they select columns of separate
    // matrices and not branches.
    for (uint64_t k = 0; k < grid.hvdc_lines.size(); ++k)
        if (grid.hvdc_lines[k]) hvdc.try_emplace(grid.hvdc_lines[k]->idtag, k);
    for (uint64_t k = 0; k < grid.vscs.size(); ++k)
        if (grid.vscs[k]) vsc.try_emplace(grid.vscs[k]->idtag, k);
    // Injection devices resolve to the position of their bus, not to their own, because PTDF
    // columns are per bus. A device with no bus, or with one that is not in the grid, gets no
    // entry.
    HashMap<const Bus*, uint64_t> bus_position;
    bus_position.reserve(grid.buses.size());
    for (uint64_t k = 0; k < grid.buses.size(); ++k)
        if (grid.buses[k]) bus_position.try_emplace(grid.buses[k].get(), k);
    auto add_injections = [&](const auto& list) {
        for (const auto& d : list) {
            if (!d || !d->bus) continue;
            const auto it = bus_position.find(d->bus.get());
            if (it != bus_position.end()) injections.try_emplace(d->idtag, it->second);
        }
    };
    add_injections(grid.generators);
    add_injections(grid.batteries);
    add_injections(grid.loads);
    add_injections(grid.external_grids);
    add_injections(grid.static_generators);
    add_injections(grid.shunts);
    add_injections(grid.controllable_shunts);
    add_injections(grid.current_injections);

    // Both lists grow together so that positions keep matching. An active group with no filed
    // contingencies still gets an empty index entry, which later yields unchanged base flows.
    for (const auto& g : groups) {
        if (!g || !g->active) continue;
        contingency_groups_used.push_back(g);
        const auto it = group_slot.find(g->idtag);
        if (it != group_slot.end())
            contingency_indices_list.push_back(
                ContingencyIndices::by_hash(*filed_at[it->second], branches, hvdc, vsc, injections));
        else
            contingency_indices_list.emplace_back();
    }
}

void LinearMultiContingencies::compute(const LinearAnalysis& lin, double ptdf_threshold, double lodf_threshold,
                                       bool with_corrective_converter_df, unsigned n_threads) {
    multi_contingencies.clear();
    const size_t n = contingency_indices_list.size();
    // Each task writes only to its own slot of results and errors, so the threads need no lock.
    std::vector<std::optional<LinearMultiContingency>> results(n);
    std::vector<std::exception_ptr> errors(n);
    ParallelFor<size_t>(
        0, n,
        [&](size_t k) {
            // The exception is kept per group instead of leaving the worker, so that the loop
            // below can choose which one to throw.
            try {
                results[k] = compute_multi_contingency(contingency_indices_list[k], lin, ptdf_threshold,
                                                       lodf_threshold, with_corrective_converter_df);
            } catch (...) {
                errors[k] = std::current_exception();
            }
        },
        in_worker_thread() ? 1U : n_threads);
    // Going through the slots in group order makes the outcome independent of thread timing: if
    // groups 2 and 4 fail, the error of group 2 is thrown and the finished result of group 3 is
    // dropped.
    for (size_t k = 0; k < n; ++k) {
        if (errors[k]) std::rethrow_exception(errors[k]);
        multi_contingencies.push_back(std::move(*results[k]));
    }
}

// Searches the groups of all the grid's contingencies, so a group that is inactive or was not
// passed to the constructor is found too.
ContingencyList LinearMultiContingencies::query_group(const ContingencyGroup& cg) const {
    const auto it = contingency_group_dict.find(cg.idtag);
    return it == contingency_group_dict.end() ? ContingencyList() : it->second;
}

// Name k belongs to entry k of multi_contingencies.
std::vector<std::string> LinearMultiContingencies::get_contingency_group_names() const {
    std::vector<std::string> names;
    names.reserve(contingency_groups_used.size());
    for (const auto& g : contingency_groups_used) names.push_back(g->name);
    return names;
}

// The two vectors pair up by position. Only branch outages are counted, so a group with one branch
// plus converter or injection changes is included, and a branch that is the single outage of two
// groups appears twice.
std::pair<arma::uvec, arma::uvec> LinearMultiContingencies::get_single_con_branch_idx() const {
    std::vector<arma::uword> branch, group;
    for (arma::uword k = 0; k < contingency_indices_list.size(); ++k) {
        const arma::uvec& c = contingency_indices_list[k].branch_contingency_indices;
        if (c.n_elem == 1) {
            branch.push_back(c[0]);
            group.push_back(k);
        }
    }
    return {arma::uvec(branch), arma::uvec(group)};
}

}  // namespace mivo
