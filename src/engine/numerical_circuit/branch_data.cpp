/*
 * Fills, slices and renumbers the branch columns of a circuit and keeps two sparse matrices, one
 * per branch end, in step with the terminal bus columns F and T. A new block starts with defaults
 * and empty matrices; connect writes the terminals row by row, and build_connectivity then derives
 * both matrices in one pass. An island slice selects rows of a parent, renumbers their buses and
 * cuts the matrices down to the island, while remap_buses renumbers in place and rebuilds them.
 * Tap tables are held by shared pointer, so slices refer to the same tables as their parent.
 */
#include "engine/numerical_circuit/branch_data.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/numerical_circuit/block_rows.h"
#include "engine/numerical_circuit/csc_build.h"

namespace mivo {

namespace {

constexpr const char* kSpMatOutOfBounds = "SpMat::operator(): out of bounds";

// Incidence matrix (nrows x ncols) with (k, col[k]) = 1 for every flagged
// row, written straight into compressed columns (rows ascend in a column).
arma::SpMat<int> incidence(arma::uword nrows, arma::uword ncols, const arma::ivec& col,
                           const std::vector<bool>& rows) {
    // Counts go one slot late, so the running sum turns col_ptrs[c] into the start of column c.
    // With col = {1, 0, 1}, all rows flagged and three columns, the counts {0, 1, 2, 0} become {0,
    // 1, 3, 3}.
    arma::uvec col_ptrs(ncols + 1, arma::fill::zeros);
    arma::uword nnz = 0;
    for (arma::uword k = 0; k < nrows; ++k) {
        if (!rows[k]) continue;
        const auto c = static_cast<arma::uword>(col[k]);
        // A negative bus turns into a huge unsigned value in the cast above, so this one
        // comparison rejects it as well.
        if (c >= ncols) throw std::out_of_range(kSpMatOutOfBounds);
        ++col_ptrs[c + 1];
        ++nnz;
    }
    for (arma::uword c = 0; c < ncols; ++c) col_ptrs[c + 1] += col_ptrs[c];
    arma::uvec row_indices(nnz, arma::fill::none);
    // The next free slot of each column, which is why the closing pointer is left out. Visiting k
    // upwards keeps the rows of a column ascending, as compressed columns require; the example
    // above gives row_indices {1, 0, 2}.
    std::vector<arma::uword> next(col_ptrs.begin(), col_ptrs.end() - 1);
    for (arma::uword k = 0; k < nrows; ++k)
        if (rows[k]) row_indices[next[static_cast<arma::uword>(col[k])]++] = k;
    return arma::SpMat<int>(row_indices, col_ptrs, arma::Col<int>(nnz, arma::fill::ones), nrows, ncols);
}

// A repeated position fails the test too; an empty or one-entry list passes.
bool strictly_ascending(const arma::uvec& positions) {
    for (arma::uword i = 1; i < positions.n_elem; ++i)
        if (positions[i] <= positions[i - 1]) return false;
    return true;
}

// bus_map[buses[i]] = i for every i, and -1 for every other bus.
bool maps_exactly(const arma::uvec& buses, const arma::ivec& bus_map) {
    // The count rules out mapped buses that are missing from the list, and the loop below proves
    // each listed bus. Neither test is enough alone: buses = {2} with bus_map = {0, -1, 0} passes
    // the loop but not the count.
    arma::uword mapped = 0;
    for (arma::uword b = 0; b < bus_map.n_elem; ++b) mapped += bus_map[b] >= 0 ? 1 : 0;
    if (mapped != buses.n_elem) return false;
    for (arma::uword i = 0; i < buses.n_elem; ++i)
        if (buses[i] >= bus_map.n_elem || bus_map[buses[i]] != static_cast<arma::sword>(i)) return false;
    return true;
}

}  // namespace

// ----------------------------------------------------------- BranchParentData

BranchParentData::BranchParentData(uint64_t nelm, uint64_t nbus)
    : nelm(nelm),
      nbus(nbus),
      names(nelm),
      idtag(nelm),
      dc(nelm, arma::fill::zeros),
      active(nelm, arma::fill::ones),
      rates(nelm, arma::fill::zeros),
      contingency_rates(nelm, arma::fill::zeros),
      protection_rates(nelm, arma::fill::zeros),
      F(nelm, arma::fill::zeros),
      T(nelm, arma::fill::zeros),
      mttf(nelm, arma::fill::zeros),
      mttr(nelm, arma::fill::zeros),
      monitor_loading(nelm, arma::fill::ones),
      overload_cost(nelm, arma::fill::zeros),
      original_idx(block_rows::sequence(nelm)),
      reducible(nelm, false),
      C_branch_bus_f(nelm, nbus),
      C_branch_bus_t(nelm, nbus) {}

BranchParentData::BranchParentData(const BranchParentData& parent, const arma::uvec& rows, const arma::uvec& buses,
                                   const arma::ivec& bus_map)
    : nelm(rows.n_elem), nbus(buses.n_elem) {
    using block_rows::take;
    // The renumbering below reads F and T through unchecked [] access, so the row positions are
    // tested here first.
    for (arma::uword i = 0; i < rows.n_elem; ++i)
        if (rows[i] >= parent.F.n_elem || rows[i] >= parent.T.n_elem)
            throw std::out_of_range(block_rows::kIndexOutOfBounds);
    arma::ivec f(rows.n_elem);
    arma::ivec t(rows.n_elem);
    for (arma::uword i = 0; i < rows.n_elem; ++i) {
        // An end outside the island becomes -1. With bus_map = {-1, 0, 1} a branch from bus 1 to
        // bus 2 becomes 0 to 1, and one from bus 0 to bus 2 becomes -1 to 1.
        f[i] = block_rows::renumber(parent.F[rows[i]], bus_map);
        t[i] = block_rows::renumber(parent.T[rows[i]], bus_map);
    }
    names = take(parent.names, rows);
    idtag = take(parent.idtag, rows);
    dc = take(parent.dc, rows);
    active = take(parent.active, rows);
    rates = take(parent.rates, rows);
    contingency_rates = take(parent.contingency_rates, rows);
    protection_rates = take(parent.protection_rates, rows);
    F = std::move(f);
    T = std::move(t);
    mttf = take(parent.mttf, rows);
    mttr = take(parent.mttr, rows);
    monitor_loading = take(parent.monitor_loading, rows);
    overload_cost = take(parent.overload_cost, rows);
    // These are positions in the immediate parent, not the parent's own original_idx, so a slice
    // of a slice has to be traced back one level at a time.
    original_idx = rows;
    reducible = take(parent.reducible, rows);

    // The parent's connectivity restricted to the selected rows and the
    // island's bus columns, values kept.
    arma::ivec row_map(parent.C_branch_bus_f.n_rows > parent.C_branch_bus_t.n_rows ? parent.C_branch_bus_f.n_rows
                                                                                  : parent.C_branch_bus_t.n_rows);
    // Inverse of rows, with -1 for parent rows left out: rows = {5, 2} gives row_map[5] = 0 and
    // row_map[2] = 1. If a parent row is listed twice, the later position receives its
    // connectivity.
    row_map.fill(-1);
    for (arma::uword i = 0; i < rows.n_elem; ++i)
        if (rows[i] < row_map.n_elem) row_map[rows[i]] = static_cast<arma::sword>(i);
    // Rows and buses in ascending order, bus_map the inverse of buses (an
    // island's): the parent's entries keep their order and the compressed
    // columns are written straight away.
    const bool ascending = strictly_ascending(rows) && strictly_ascending(buses) && maps_exactly(buses, bus_map);
    auto restrict = [&](const arma::SpMat<int>& C) {
        if (ascending) {
            // Armadillo may hold element writes, such as those of set_entry, in a cache. The
            // compressed arrays must be brought up to date before they are read directly.
            C.sync();
            std::vector<arma::uword> r;
            std::vector<int> v;
            r.reserve(rows.n_elem);
            v.reserve(rows.n_elem);
            arma::uvec col_ptrs(buses.n_elem + 1);
            col_ptrs[0] = 0;
            for (arma::uword i = 0; i < buses.n_elem; ++i) {
                const arma::uword c = buses[i];
                // A bus past the parent matrix's last column gives an empty island column.
                if (c < C.n_cols) {
                    for (arma::uword j = C.col_ptrs[c]; j < C.col_ptrs[c + 1]; ++j) {
                        const arma::sword ri = row_map[C.row_indices[j]];
                        // Skips rows outside the slice and stored zeros, so that only nonzero
                        // entries reach the new matrix.
                        if (ri < 0 || C.values[j] == 0) continue;
                        r.push_back(static_cast<arma::uword>(ri));
                        v.push_back(C.values[j]);
                    }
                }
                // Written for empty columns too, where it repeats the previous pointer; otherwise
                // the column bounds would be undefined.
                col_ptrs[i + 1] = r.size();
            }
            return arma::SpMat<int>(arma::uvec(r), col_ptrs, arma::Col<int>(v), rows.n_elem, buses.n_elem);
        }
        std::vector<arma::uword> r;
        std::vector<arma::uword> c;
        std::vector<int> v;
        // In the general case renumbering can reorder both rows and columns, so entries are
        // gathered as (row, column, value) triplets instead of being appended to finished columns.
        for (auto it = C.begin(); it != C.end(); ++it) {
            const arma::sword ri = row_map[it.row()];
            // The column is checked against the map's length because the [] lookup that follows is
            // unchecked.
            if (ri < 0 || it.col() >= bus_map.n_elem) continue;
            const arma::sword ci = bus_map[it.col()];
            if (ci < 0) continue;
            r.push_back(static_cast<arma::uword>(ri));
            c.push_back(static_cast<arma::uword>(ci));
            v.push_back(*it);
        }
        return csc_from_triplets<int>(rows.n_elem, buses.n_elem, r, c, v);
    };
    C_branch_bus_f = restrict(parent.C_branch_bus_f);
    C_branch_bus_t = restrict(parent.C_branch_bus_t);
}

void BranchParentData::connect(uint64_t k, int64_t f, int64_t t) {
    // The sign tests come before the unsigned casts, and the whole check comes before the first
    // write, so a rejected call leaves the row as it was.
    if (k >= F.n_elem || k >= T.n_elem || k >= original_idx.n_elem || f < 0 || t < 0 ||
        static_cast<uint64_t>(f) >= nbus || static_cast<uint64_t>(t) >= nbus)
        throw std::out_of_range(kSpMatOutOfBounds);
    F[k] = f;
    T[k] = t;
    // Overwrites a parent position left by slicing: a reconnected row counts as original to this
    // block.
    original_idx[k] = k;
}

namespace {

void set_entry(arma::SpMat<int>& C, uint64_t elm, uint64_t bus) {
    // F and T are not touched, and earlier entries of the row remain, so a second call with
    // another bus leaves two entries in that row.
    if (elm >= C.n_rows || bus >= C.n_cols) throw std::out_of_range(kSpMatOutOfBounds);
    C(elm, bus) = 1;
}

}  // namespace

void BranchParentData::set_C_branch_bus_f(uint64_t elm, uint64_t bus) { set_entry(C_branch_bus_f, elm, bus); }

void BranchParentData::set_C_branch_bus_t(uint64_t elm, uint64_t bus) { set_entry(C_branch_bus_t, elm, bus); }

void BranchParentData::build_connectivity(const std::vector<bool>& rows) {
    if (rows.size() != nelm || F.n_elem != nelm || T.n_elem != nelm)
        throw std::invalid_argument("BranchParentData::build_connectivity: row count mismatch");
    // Both ends of each flagged row are checked before either matrix is replaced, so a bad bus
    // leaves the old pair intact. Rows not flagged may hold -1 and end up without entries.
    for (arma::uword k = 0; k < nelm; ++k)
        if (rows[k] && (F[k] < 0 || T[k] < 0 || static_cast<uint64_t>(F[k]) >= nbus ||
                        static_cast<uint64_t>(T[k]) >= nbus))
            throw std::out_of_range(kSpMatOutOfBounds);
    C_branch_bus_f = incidence(nelm, nbus, F, rows);
    C_branch_bus_t = incidence(nelm, nbus, T, rows);
}

void BranchParentData::remap_buses(const arma::uvec& bus_map) {
    const arma::uword n = F.n_elem;
    if (T.n_elem != n) throw std::invalid_argument("BranchParentData::remap_buses: F and T of different lengths");
    for (arma::uword i = 0; i < n; ++i)
        if ((F[i] >= 0 && static_cast<arma::uword>(F[i]) >= bus_map.n_elem) ||
            (T[i] >= 0 && static_cast<arma::uword>(T[i]) >= bus_map.n_elem))
            throw std::out_of_range(block_rows::kIndexOutOfBounds);
    // The column count is kept even if the map merges buses, and nbus does not change either.
    const arma::uword ncols = C_branch_bus_f.n_cols;
    // Rows that were connected stay connected; a row never connected (a
    // branch without buses) does not gain entries.
    std::vector<bool> rows(n, false);
    // Must run before the matrices are replaced below, since they are the only record of which
    // rows were connected. An entry in either matrix is enough.
    for (const arma::SpMat<int>* C : {&C_branch_bus_f, &C_branch_bus_t})
        for (auto it = C->begin(); it != C->end(); ++it)
            if (it.row() < n) rows[it.row()] = true;
    for (arma::uword i = 0; i < n; ++i) {
        // With bus_map = {0, 0, 1} a branch from 1 to 2 becomes 0 to 1, and one from 0 to 1
        // becomes 0 to 0, keeping one entry in each matrix.
        if (F[i] >= 0) F[i] = static_cast<arma::sword>(bus_map[static_cast<arma::uword>(F[i])]);
        if (T[i] >= 0) T[i] = static_cast<arma::sword>(bus_map[static_cast<arma::uword>(T[i])]);
    }
    // A row whose new bus has no column loses its entries in both matrices rather than throwing,
    // while F and T keep the new numbers.
    for (arma::uword i = 0; i < n; ++i)
        rows[i] = rows[i] && F[i] >= 0 && T[i] >= 0 && static_cast<arma::uword>(F[i]) < ncols &&
                  static_cast<arma::uword>(T[i]) < ncols;
    C_branch_bus_f = incidence(n, ncols, F, rows);
    C_branch_bus_t = incidence(n, ncols, T, rows);
}

// monitor_loading starts at 1, so a new block returns every row until some are switched off.
arma::uvec BranchParentData::get_monitored_indices() const { return arma::find(monitor_loading > 0); }

// ---------------------------------------------------------- PassiveBranchData

PassiveBranchData::PassiveBranchData(uint64_t nelm, uint64_t nbus)
    : BranchParentData(nelm, nbus),
      R(nelm, arma::fill::zeros),
      X(nelm, arma::fill::zeros),
      G(nelm, arma::fill::zeros),
      B(nelm, arma::fill::zeros),
      R0(nelm, arma::fill::zeros),
      X0(nelm, arma::fill::zeros),
      G0(nelm, arma::fill::zeros),
      B0(nelm, arma::fill::zeros),
      R2(nelm, arma::fill::zeros),
      X2(nelm, arma::fill::zeros),
      G2(nelm, arma::fill::zeros),
      B2(nelm, arma::fill::zeros),
      conn(nelm, WindingsConnection::GG),
      conn_f(nelm, WindingType::GroundedStar),
      conn_t(nelm, WindingType::GroundedStar),
      Yff_3ph(nelm),
      Yft_3ph(nelm),
      Ytf_3ph(nelm),
      Ytt_3ph(nelm),
      phase_0(nelm, arma::fill::zeros),
      phase_a(nelm, arma::fill::ones),
      phase_b(nelm, arma::fill::ones),
      phase_c(nelm, arma::fill::ones),
      virtual_tap_t(nelm, arma::fill::ones),
      virtual_tap_f(nelm, arma::fill::ones) {}

// The base slice has already tested rows against F and T when these columns are copied, and the
// same order of rows keeps them aligned with it.
PassiveBranchData::PassiveBranchData(const PassiveBranchData& parent, const arma::uvec& rows,
                                     const arma::uvec& buses, const arma::ivec& bus_map)
    : BranchParentData(parent, rows, buses, bus_map) {
    using block_rows::take;
    R = take(parent.R, rows);
    X = take(parent.X, rows);
    G = take(parent.G, rows);
    B = take(parent.B, rows);
    R0 = take(parent.R0, rows);
    X0 = take(parent.X0, rows);
    G0 = take(parent.G0, rows);
    B0 = take(parent.B0, rows);
    R2 = take(parent.R2, rows);
    X2 = take(parent.X2, rows);
    G2 = take(parent.G2, rows);
    B2 = take(parent.B2, rows);
    conn = take(parent.conn, rows);
    conn_f = take(parent.conn_f, rows);
    conn_t = take(parent.conn_t, rows);
    // The three-phase blocks are ZeroRows rather than plain columns, so they select rows through
    // their own member.
    Yff_3ph = parent.Yff_3ph.take(rows);
    Yft_3ph = parent.Yft_3ph.take(rows);
    Ytf_3ph = parent.Ytf_3ph.take(rows);
    Ytt_3ph = parent.Ytt_3ph.take(rows);
    phase_0 = take(parent.phase_0, rows);
    phase_a = take(parent.phase_a, rows);
    phase_b = take(parent.phase_b, rows);
    phase_c = take(parent.phase_c, rows);
    virtual_tap_t = take(parent.virtual_tap_t, rows);
    virtual_tap_f = take(parent.virtual_tap_f, rows);
}

// ----------------------------------------------------------------- TapTableSet

const arma::vec& TapTableSet::get(uint64_t k) const {
    // has covers both a set whose slots were never allocated and a single empty slot, so the
    // dereference below has a table behind it.
    if (!has(k)) throw std::out_of_range("TapTableSet::get: branch " + std::to_string(k) + " has no tap table");
    return *tables_[k];
}

void TapTableSet::set(uint64_t k, Table table) {
    if (k >= size) throw std::out_of_range("TapTableSet::set: branch " + std::to_string(k) + " out of range");
    if (table) {
        // All slots are allocated at once, so later calls can index by branch directly. The count
        // rises only when the slot was empty: setting branch 1 twice leaves count() at 1.
        if (tables_.empty()) tables_.resize(size);
        if (!tables_[k]) ++stored_;
        tables_[k] = std::move(table);
    } else if (has(k)) {
        // The slots stay allocated after the last table is removed; only the count goes back to 0.
        // Clearing a branch without a table changes nothing.
        tables_[k].reset();
        --stored_;
    }
}

TapTableSet::TapTableSet(const TapTableSet& parent, const arma::uvec& rows) : size(rows.n_elem) {
    // Leaves the slots unallocated, which has reads as no table for each branch.
    if (parent.stored_ == 0) return;
    tables_.resize(rows.n_elem);
    for (arma::uword i = 0; i < rows.n_elem; ++i) {
        if (!parent.has(rows[i])) continue;
        // Copies the pointer, not the values, so parent and slice share one table and it lives as
        // long as either needs it.
        tables_[i] = parent.tables_[rows[i]];
        ++stored_;
    }
}

// ----------------------------------------------------------- ActiveBranchData

ActiveBranchData::ActiveBranchData(uint64_t nelm, uint64_t nbus)
    : nelm(nelm),
      nbus(nbus),
      is_controlled(nelm, arma::fill::zeros),
      m_taps(nelm, arma::fill::zeros),
      tau_taps(nelm, arma::fill::zeros),
      tap_module(nelm, arma::fill::ones),
      tap_module_min(nelm),
      tap_module_max(nelm),
      tap_angle(nelm, arma::fill::zeros),
      tap_angle_min(nelm),
      tap_angle_max(nelm),
      tap_module_control_mode(nelm, TapModuleControl::fixed),
      tap_phase_control_mode(nelm, TapPhaseControl::fixed),
      tap_controlled_buses(nelm, arma::fill::zeros),
      Pset(nelm, arma::fill::zeros),
      Qset(nelm, arma::fill::zeros),
      vset(nelm, arma::fill::ones),
      m_tap_arrays(nelm),
      tau_tap_arrays(nelm),
      any_pf_control(false) {
    // The sized constructor above sets no particular limits, so they are filled here. The ranges
    // contain the starting tap, module 1 and angle 0.
    tap_module_min.fill(0.1);
    tap_module_max.fill(1.5);
    tap_angle_min.fill(-6.28);
    tap_angle_max.fill(6.28);
}

// The bus count is passed in because this block receives no bus list. rows must be the selection
// given to the passive block, or the two lose their row for row match.
ActiveBranchData::ActiveBranchData(const ActiveBranchData& parent, const arma::uvec& rows, uint64_t nbus)
    : nelm(rows.n_elem), nbus(nbus) {
    using block_rows::take;
    is_controlled = take(parent.is_controlled, rows);
    m_taps = take(parent.m_taps, rows);
    tau_taps = take(parent.tau_taps, rows);
    tap_module = take(parent.tap_module, rows);
    tap_module_min = take(parent.tap_module_min, rows);
    tap_module_max = take(parent.tap_module_max, rows);
    tap_angle = take(parent.tap_angle, rows);
    tap_angle_min = take(parent.tap_angle_min, rows);
    tap_angle_max = take(parent.tap_angle_max, rows);
    tap_module_control_mode = take(parent.tap_module_control_mode, rows);
    tap_phase_control_mode = take(parent.tap_phase_control_mode, rows);
    tap_controlled_buses = take(parent.tap_controlled_buses, rows);
    Pset = take(parent.Pset, rows);
    Qset = take(parent.Qset, rows);
    vset = take(parent.vset, rows);
    m_tap_arrays = TapTableSet(parent.m_tap_arrays, rows);
    tau_tap_arrays = TapTableSet(parent.tau_tap_arrays, rows);
    // Taken over from the whole parent and not worked out again from the selected rows, so it can
    // be true for an island without the branches that caused it.
    any_pf_control = parent.any_pf_control;
}

}  // namespace mivo
