/*
 * Stores contingency outcomes in two shapes: a per-time-index fold that keeps the worst loading of
 * each branch, and a snapshot that keeps the full state of each contingency row. The constructors
 * size the matrices, and the setters write into them without resizing. Each setter completes its
 * row and length checks before its first write, so a rejected input leaves the stored numbers
 * untouched. The single-row snapshot setters forward to the block setters, so the copying is done
 * in one place. Snapshots made without zero filling hold meaningless values until their rows have
 * been set.
 */
#include "engine/simulations/contingencies/contingency_analysis_results.h"

#include <stdexcept>
#include <string>

#include "utils/enumerations.h"
#include "utils/index_errors.h"
#include "utils/lazy_zeros.h"

namespace mivo {

namespace {

using cx = std::complex<double>;

// Valid rows are 0 to n - 1, so with n = 0 every row is refused. Both arguments are unsigned: a
// negative index converted by a caller arrives as a huge value and fails the same test.
void check_row(uint64_t row, uint64_t n) {
    if (row >= n) throw_index_error();
}

// ValueError text: "<store>: <what> has <n> entries, <need>".
[[noreturn]] void throw_length(const char* store, const std::string& what, uint64_t n, const std::string& need) {
    // For example, 12 loadings folded into results of 10 branches give "setContingency: loading
    // has 12 entries, the results have 10 branches".
    throw std::invalid_argument(std::string(store) + ": " + what + " has " + std::to_string(n) + " entries, " + need);
}

}  // namespace

// One row per entry of the time array, so the t_idx given to setContingency is a position in that
// array, not a time value. The zeros are also the starting point of the maximum search: the first
// nonzero loading of a branch replaces them.
ContingencyAnalysisResults::ContingencyAnalysisResults(uint64_t nbus, uint64_t nbr, uint64_t /*nhvdc*/,
                                                       uint64_t /*nvsc*/, uint64_t /*ngen*/, uint64_t /*nbatt*/,
                                                       uint64_t /*nsh*/, const arma::vec& time_array,
                                                       const std::optional<ClusteringResults>& clustering_results)
    : ResultsTemplate("Contingency analysis", time_array, StudyResultsType::ContingencyAnalysis, clustering_results) {
    const arma::uword nt = time_array.n_elem;
    lazy_zeros(S, nt, nbus);
    lazy_zeros(max_flows, nt, nbr);
    lazy_zeros(max_loading, nt, nbr);
    lazy_zeros(overload_count, nt, nbr);
    lazy_zeros(overload_sum, nt, nbr);
    lazy_zeros(overload_mean, nt, nbr);
    lazy_zeros(std_dev_overload, nt, nbr);
    lazy_zeros(srap_used_power, nt, nbus);
}

// The fold depends on call order in two ways. On equal moduli the earlier state keeps its flow,
// and the count grows only when the maximum is raised: loadings 0.8, 1.1, 0.9 give a maximum of
// 1.1 and a count of 2, while 1.1, 0.8, 0.9 give the same maximum and a count of 1.
void ContingencyAnalysisResults::setContingency(const NumericPowerFlowResults& results, uint64_t t_idx) {
    check_row(t_idx, max_loading.n_rows);
    const arma::uword n = results.loading.n_elem;
    // Too many loadings are an error, but fewer are accepted: then only the first n branches are
    // folded and the remaining columns keep their values.
    if (n > max_loading.n_cols)
        throw_length("setContingency", "loading", n, "the results have " + std::to_string(max_loading.n_cols) + " branches");
    // Sf is read at the same positions as loading, so it must be at least as long; extra entries
    // are ignored.
    if (results.Sf.n_elem < n)
        throw_length("setContingency", "Sf", results.Sf.n_elem, "loading has " + std::to_string(n));
    for (arma::uword i = 0; i < n; ++i) {
        // The moduli are compared, so direction does not matter, but the value is stored as it
        // came. A NaN loading compares false and leaves the branch unchanged.
        if (std::abs(results.loading[i]) > std::abs(max_loading(t_idx, i))) {
            max_flows(t_idx, i) = results.Sf[i];
            max_loading(t_idx, i) = results.loading[i];
            overload_count(t_idx, i) += 1.0;
        }
    }
}

// The linear counterpart of the fold above, with the same comparison and counting, so both kinds
// of state can be folded into one row.
void ContingencyAnalysisResults::setContingency(const arma::vec& Pf, const arma::vec& loading, uint64_t t_idx) {
    check_row(t_idx, max_loading.n_rows);
    const arma::uword n = loading.n_elem;
    if (n > max_loading.n_cols)
        throw_length("setContingency", "loading", n, "the results have " + std::to_string(max_loading.n_cols) + " branches");
    if (Pf.n_elem < n) throw_length("setContingency", "Pf", Pf.n_elem, "loading has " + std::to_string(n));
    for (arma::uword i = 0; i < n; ++i) {
        if (std::abs(loading[i]) > std::abs(max_loading(t_idx, i))) {
            // Linear flows and loadings are real; they go into the shared complex matrices with a
            // zero imaginary part.
            max_flows(t_idx, i) = cx(Pf[i], 0.0);
            max_loading(t_idx, i) = cx(loading[i], 0.0);
            overload_count(t_idx, i) += 1.0;
        }
    }
}

// All blocks start at zero, so rows that are never set read as zeros. With the default arguments
// the object is empty, which is what the two factories below start from.
ContingencySnapshotResults::ContingencySnapshotResults(uint64_t nbus, uint64_t nbr, uint64_t nhvdc, uint64_t nvsc,
                                                       uint64_t ncon) {
    size_blocks(nbus, nbr, nhvdc, nvsc, ncon, Fill::Zeros);
}

// The dense blocks hold indeterminate values on return, while the error values, convergence flags
// and the sparse SRAP matrix are already cleared.
ContingencySnapshotResults ContingencySnapshotResults::unfilled(uint64_t nbus, uint64_t nbr, uint64_t nhvdc,
                                                                uint64_t nvsc, uint64_t ncon) {
    ContingencySnapshotResults r;
    r.size_blocks(nbus, nbr, nhvdc, nvsc, ncon, Fill::None);
    return r;
}

// Only the three blocks that set_linear_contingencies writes are left without values; voltages,
// currents, losses and the HVDC and VSC blocks read as zero after a linear study.
ContingencySnapshotResults ContingencySnapshotResults::linear_unfilled(uint64_t nbus, uint64_t nbr, uint64_t nhvdc,
                                                                       uint64_t nvsc, uint64_t ncon,
                                                                       unsigned threads) {
    ContingencySnapshotResults r;
    r.size_blocks(nbus, nbr, nhvdc, nvsc, ncon, Fill::AllButLinear, threads);
    return r;
}

// Sizes every block for one of three fill modes; threads matters only with AllButLinear.
void ContingencySnapshotResults::size_blocks(uint64_t nbus, uint64_t nbr, uint64_t nhvdc, uint64_t nvsc,
                                             uint64_t ncon, Fill fill, unsigned threads) {
    // Large blocks that stay zero cost no clearing pass: their pages are
    // left to the kernel until something reads them.
    auto shape = [&](auto& m, uint64_t rows, uint64_t cols, bool linear = false) {
        // The linear flag counts only under AllButLinear: Zeros clears flagged blocks too, and
        // None leaves even the unflagged ones unfilled.
        if (fill == Fill::Zeros || (fill == Fill::AllButLinear && !linear)) {
            lazy_zeros(m, rows, cols);
        } else {
            // set_size allocates without initialising the elements, so the rows must be written
            // before they are read. The byte count passed below comes from the element type, since
            // shape serves both real and complex matrices.
            m.set_size(rows, cols);
            // The linear blocks, written by the workers, are mapped first.
            if (fill == Fill::AllButLinear)
                populate_huge_pages(m.memptr(), sizeof(*m.memptr()) * m.n_elem, threads);
            else
                advise_huge_pages(m.memptr(), sizeof(*m.memptr()) * m.n_elem);
        }
    };
    shape(voltage, ncon, nbus);
    shape(Sbus, ncon, nbus);
    // The three blocks flagged true must match those written by set_linear_contingencies. A block
    // flagged here but not written there would expose uninitialised memory to readers.
    shape(Sf, ncon, nbr, true);
    shape(St, ncon, nbr, true);
    shape(If_, ncon, nbr);
    shape(It, ncon, nbr);
    shape(loading, ncon, nbr, true);
    shape(losses, ncon, nbr);
    shape(Pfp_vsc, ncon, nvsc);
    shape(Pfn_vsc, ncon, nvsc);
    shape(Pf_vsc, ncon, nvsc);
    shape(St_vsc, ncon, nvsc);
    shape(If_vsc, ncon, nvsc);
    shape(It_vsc, ncon, nvsc);
    shape(loading_vsc, ncon, nvsc);
    shape(losses_vsc, ncon, nvsc);
    shape(Pf_hvdc, ncon, nhvdc);
    shape(Pt_hvdc, ncon, nhvdc);
    shape(loading_hvdc, ncon, nhvdc);
    shape(losses_hvdc, ncon, nhvdc);
    // Cleared in every mode. The linear setters do not touch these two vectors, so rows written by
    // them keep an error of 0 and a converged flag of 0.
    error_values.zeros(ncon);
    converged_values.zeros(ncon);
    // A sparse matrix has no stored entries after sizing, so it reads as zero in every mode. Its
    // rows are branches, not contingencies, hence no ncon.
    srap_used_power.set_size(nbr, nbus);
}

void ContingencySnapshotResults::tic() { start_time = std::chrono::system_clock::now(); }

// Needs an earlier tic: otherwise the difference is taken from the clock's epoch. The nanosecond
// count is divided by 1e9, so elapsed is in seconds; 1500000000 ns give 1.5. A second toc without
// a new tic measures again from the same start.
void ContingencySnapshotResults::toc() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - start_time);
    elapsed = static_cast<double>(ns.count()) / 1e9;
}

// A block of one: the address of a local pointer serves as an array with a single element, valid
// for the duration of the call.
void ContingencySnapshotResults::set_contingency(const NumericPowerFlowResults& r, uint64_t c) {
    const NumericPowerFlowResults* one = &r;
    set_contingencies(&one, 1, c);
}

// Works in two passes, first checking all n results and then copying. The pointers in rs must be
// non-null and stay valid during the call; the values are copied, so the results can be released
// afterwards.
void ContingencySnapshotResults::set_contingencies(const NumericPowerFlowResults* const* rs, size_t n,
                                                   uint64_t first) {
    // Only a vector that is too short is refused; entries past the matrix's columns are ignored by
    // the copy.
    auto need = [](const char* what, arma::uword have, arma::uword cols, const char* of) {
        if (have < cols)
            throw_length("set_contingency", what, have, "the snapshot has " + std::to_string(cols) + " " + of);
    };
    // One matrix stands for each family of columns. This holds because size_blocks gives all
    // blocks of a family the same width; resizing a single public matrix from outside would make
    // these checks wrong for it.
    const arma::uword nbus = voltage.n_cols, nbr = Sf.n_cols, nhvdc = Pf_hvdc.n_cols, nvsc = Pf_vsc.n_cols;
    for (size_t j = 0; j < n; ++j) {
        const NumericPowerFlowResults& r = *rs[j];
        check_row(first + j, Sf.n_rows);
        need("V", r.V.n_elem, nbus, "buses");
        need("Scalc", r.Scalc.n_elem, nbus, "buses");
        need("Sf", r.Sf.n_elem, nbr, "branches");
        need("St", r.St.n_elem, nbr, "branches");
        need("If", r.If.n_elem, nbr, "branches");
        need("It", r.It.n_elem, nbr, "branches");
        need("loading", r.loading.n_elem, nbr, "branches");
        need("losses", r.losses.n_elem, nbr, "branches");
        need("Sf_hvdc", r.Sf_hvdc.n_elem, nhvdc, "HVDC links");
        need("St_hvdc", r.St_hvdc.n_elem, nhvdc, "HVDC links");
        need("losses_hvdc", r.losses_hvdc.n_elem, nhvdc, "HVDC links");
        need("loading_hvdc", r.loading_hvdc.n_elem, nhvdc, "HVDC links");
        need("Pfp_vsc", r.Pfp_vsc.n_elem, nvsc, "VSCs");
        need("Pfn_vsc", r.Pfn_vsc.n_elem, nvsc, "VSCs");
        need("Pf_vsc", r.Pf_vsc.n_elem, nvsc, "VSCs");
        need("St_vsc", r.St_vsc.n_elem, nvsc, "VSCs");
        need("If_vsc", r.If_vsc.n_elem, nvsc, "VSCs");
        need("It_vsc", r.It_vsc.n_elem, nvsc, "VSCs");
        need("losses_vsc", r.losses_vsc.n_elem, nvsc, "VSCs");
        need("loading_vsc", r.loading_vsc.n_elem, nvsc, "VSCs");
    }

    // Column by column, the n rows of the block next to each other.
    auto put = [&](auto& m, auto value) {
        // With first = 4 and n = 3, col points at row 4 of column i and the inner loop fills rows
        // 4, 5 and 6 from rs[0], rs[1] and rs[2]. The vectors are read without a length test of
        // their own here, relying on the checks above.
        for (arma::uword i = 0; i < m.n_cols; ++i) {
            auto* col = m.colptr(i) + first;
            for (size_t j = 0; j < n; ++j) col[j] = value(*rs[j], i);
        }
    };
    put(voltage, [](const NumericPowerFlowResults& r, arma::uword i) { return r.V[i]; });
    put(Sbus, [](const NumericPowerFlowResults& r, arma::uword i) { return r.Scalc[i]; });
    put(Sf, [](const NumericPowerFlowResults& r, arma::uword i) { return r.Sf[i]; });
    put(St, [](const NumericPowerFlowResults& r, arma::uword i) { return r.St[i]; });
    put(If_, [](const NumericPowerFlowResults& r, arma::uword i) { return r.If[i]; });
    put(It, [](const NumericPowerFlowResults& r, arma::uword i) { return r.It[i]; });
    put(loading, [](const NumericPowerFlowResults& r, arma::uword i) { return r.loading[i]; });
    put(losses, [](const NumericPowerFlowResults& r, arma::uword i) { return r.losses[i]; });
    // The HVDC powers and losses are complex in the power flow but stored in real matrices, so
    // only the active part is kept; the loading is taken as it is.
    put(Pf_hvdc, [](const NumericPowerFlowResults& r, arma::uword i) { return r.Sf_hvdc[i].real(); });
    put(Pt_hvdc, [](const NumericPowerFlowResults& r, arma::uword i) { return r.St_hvdc[i].real(); });
    put(losses_hvdc, [](const NumericPowerFlowResults& r, arma::uword i) { return r.losses_hvdc[i].real(); });
    put(loading_hvdc, [](const NumericPowerFlowResults& r, arma::uword i) { return r.loading_hvdc[i]; });
    put(Pfp_vsc, [](const NumericPowerFlowResults& r, arma::uword i) { return r.Pfp_vsc[i]; });
    put(Pfn_vsc, [](const NumericPowerFlowResults& r, arma::uword i) { return r.Pfn_vsc[i]; });
    put(Pf_vsc, [](const NumericPowerFlowResults& r, arma::uword i) { return r.Pf_vsc[i]; });
    put(St_vsc, [](const NumericPowerFlowResults& r, arma::uword i) { return r.St_vsc[i]; });
    put(If_vsc, [](const NumericPowerFlowResults& r, arma::uword i) { return r.If_vsc[i]; });
    put(It_vsc, [](const NumericPowerFlowResults& r, arma::uword i) { return r.It_vsc[i]; });
    put(losses_vsc, [](const NumericPowerFlowResults& r, arma::uword i) { return r.losses_vsc[i]; });
    put(loading_vsc, [](const NumericPowerFlowResults& r, arma::uword i) { return r.loading_vsc[i]; });
    // The convergence flag is stored as 1 or 0 beside the error. A power flow that did not
    // converge still has its whole state copied, so readers must consult the flag.
    for (size_t j = 0; j < n; ++j) {
        error_values[first + j] = rs[j]->norm_f;
        converged_values[first + j] = rs[j]->converged ? 1 : 0;
    }
}

// With one state the branch-by-branch layout reduces to a plain vector, since i * n + j becomes i.
// That is why the vectors' memory can be passed on directly.
void ContingencySnapshotResults::set_contingency(const arma::vec& Pf_, const arma::vec& loading_, uint64_t c) {
    check_row(c, Sf.n_rows);
    const arma::uword nbr = Sf.n_cols;
    if (Pf_.n_elem < nbr)
        throw_length("set_contingency", "Pf_", Pf_.n_elem, "the snapshot has " + std::to_string(nbr) + " branches");
    if (loading_.n_elem < nbr)
        throw_length("set_contingency", "loading_", loading_.n_elem,
                     "the snapshot has " + std::to_string(nbr) + " branches");
    set_linear_contingencies(Pf_.memptr(), loading_.memptr(), 1, c);
}

// The raw pointers carry no length, so the caller must supply at least n times the branch count in
// both arrays. For example, with n = 3 the flow of the second state (j = 1) on branch 2 is read at
// flows[7].
void ContingencySnapshotResults::set_linear_contingencies(const double* flows, const double* loadings, size_t n,
                                                          uint64_t first) {
    // Must come before the checks: n is unsigned, so n - 1 would wrap to a huge value for an empty
    // block.
    if (n == 0) return;
    check_row(first, Sf.n_rows);
    // Checks the last row by subtraction, which cannot go below zero because first was just
    // checked, whereas first + n could overflow. With 10 rows and first = 8, n = 2 passes (1 < 2)
    // and n = 3 throws (2 is not below 2).
    check_row(n - 1, Sf.n_rows - first);
    for (arma::uword i = 0; i < Sf.n_cols; ++i) {
        const double* f = flows + i * n;
        const double* l = loadings + i * n;
        cx* sf = Sf.colptr(i) + first;
        cx* st = St.colptr(i) + first;
        cx* ld = loading.colptr(i) + first;
        for (size_t j = 0; j < n; ++j) sf[j] = cx(f[j], 0.0);
        // The linear state has no losses, so the power at the other end of the branch is the same
        // flow with the opposite sign.
        for (size_t j = 0; j < n; ++j) st[j] = cx(-f[j], 0.0);
        for (size_t j = 0; j < n; ++j) ld[j] = cx(l[j], 0.0);
    }
}

}  // namespace mivo
