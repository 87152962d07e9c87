/*
 * Keeps an island's admittances together with Jacobian patterns and LU solvers, so that repeated
 * solves of one grid need not rebuild them. thread_island_cache finds a kept cache by comparing an
 * island's inputs, or builds one; layout then gives the Jacobian structure and solver for a set of
 * unknowns and equations, and pin gives that solver a reference matrix. For outages,
 * matches_but_outages lists the branches in service here but not in the island, take_out patches
 * their admittance values, and put_back restores them. Patching leaves stored positions alone, so
 * the Jacobian targets stay usable.
 */
#include "engine/simulations/power_flow/pf_island_cache.h"

#include <algorithm>
#include <cstring>

#include "engine/numerical_circuit/csc_positions.h"

namespace mivo {

namespace {

using cx = std::complex<double>;

// Equality of bytes, not of numbers: a NaN equals an identical NaN, while 0.0 and -0.0 differ. The
// length test comes first because memcmp reads a.n_elem elements from both vectors.
template <typename V>
bool same_bits(const V& a, const V& b) {
    return a.n_elem == b.n_elem &&
           (a.n_elem == 0 || std::memcmp(a.memptr(), b.memptr(), a.n_elem * sizeof(typename V::elem_type)) == 0);
}

// The branch ends the admittances are built with: with active_only an
// out-of-service branch has none.
arma::ivec masked_end(const arma::ivec& end, const arma::Col<int>& active, bool active_only) {
    arma::ivec out = end;
    if (active_only)
        for (arma::uword k = 0; k < out.n_elem && k < active.n_elem; ++k)
            if (active[k] == 0) out[k] = -1;
    return out;
}

// Compares against the ends that masked_end would give, without allocating them. With active_only,
// a status vector shorter than the ends counts as different.
bool same_masked_end(const arma::ivec& stored, const arma::ivec& end, const arma::Col<int>& active,
                     bool active_only) {
    if (stored.n_elem != end.n_elem) return false;
    if (!active_only) return same_bits(stored, end);
    if (active.n_elem < end.n_elem) return false;
    int differ = 0;
    for (arma::uword k = 0; k < end.n_elem; ++k) differ |= stored[k] != (active[k] == 0 ? -1 : end[k]);
    return differ == 0;
}

// Layouts kept per cache. Pinned ones are not evicted, so the list can grow beyond this.
constexpr size_t kKeptLayouts = 3;
constexpr size_t kKeptIslands = 4;

}  // namespace

// Column by column, each stored entry e of Y owns four slots of targets: 4e and 4e+1 for the P and
// Q rows in the angle column, 4e+2 and 4e+3 for those in the module column. A slot holds the
// offset in the Jacobian's value array, or -1 when that row or column is not part of the system.
// Entry 5 in a module column and a Q row, for example, uses slot 4·5+2+1 = 23.
arma::sp_mat power_flow_jacobian_pattern(const arma::sp_cx_mat& Y, const arma::uvec& idx_dVa,
                                         const arma::uvec& idx_dVm, const arma::uvec& idx_dP,
                                         const arma::uvec& idx_dQ, std::vector<int64_t>& targets) {
    // Brings the compressed columns up to date before their arrays are read directly below.
    Y.sync();
    const arma::uword nbus = Y.n_rows;
    const arma::uword nP = idx_dP.n_elem;
    const arma::uword nrows = nP + idx_dQ.n_elem;
    std::vector<arma::sword> posP(nbus, -1);
    std::vector<arma::sword> posQ(nbus, -1);
    for (arma::uword k = 0; k < nP; ++k) posP.at(idx_dP[k]) = static_cast<arma::sword>(k);
    // Q rows follow the P rows: with nP = 3, the second reactive equation is row 4. A bus number
    // outside Y makes at() throw.
    for (arma::uword k = 0; k < idx_dQ.n_elem; ++k) posQ.at(idx_dQ[k]) = static_cast<arma::sword>(nP + k);

    const arma::uword na = idx_dVa.n_elem;
    const arma::uword ncols = na + idx_dVm.n_elem;
    arma::uvec colptr(ncols + 1);
    std::vector<arma::uword> rows;
    rows.reserve(4 * Y.n_nonzero);
    targets.assign(4 * Y.n_nonzero, -1);
    std::vector<std::pair<arma::uword, arma::uword>> column;  // (row, target slot)
    colptr[0] = 0;
    for (arma::uword j = 0; j < ncols; ++j) {
        const arma::uword c = (j < na) ? idx_dVa[j] : idx_dVm[j - na];
        const arma::uword kind = (j < na) ? 0 : 2;  // angle or module column
        column.clear();
        // Active-power rows take the real part, reactive-power rows the
        // imaginary part of the bus-power derivative.
        for (arma::uword e = Y.col_ptrs[c]; e < Y.col_ptrs[c + 1]; ++e) {
            const arma::uword r = Y.row_indices[e];
            if (posP[r] >= 0) column.emplace_back(static_cast<arma::uword>(posP[r]), 4 * e + kind);
            if (posQ[r] >= 0) column.emplace_back(static_cast<arma::uword>(posQ[r]), 4 * e + kind + 1);
        }
        // Compressed columns need ascending rows, but P and Q rows alternate here and the index
        // lists may have any order. The slot travels with its row, so targets still points to the
        // right value after sorting.
        std::sort(column.begin(), column.end());
        for (const auto& [r, slot] : column) {
            targets[slot] = static_cast<int64_t>(rows.size());
            rows.push_back(r);
        }
        colptr[j + 1] = rows.size();
    }
    const arma::uword nnz = rows.size();
    // Entries that are exactly zero (many at a flat start) stay stored, so
    // the pattern, and with it the factorisation's analysis, is the same in
    // every iteration.
    return sparse_keep_zeros(arma::uvec(rows), colptr, arma::vec(nnz, arma::fill::ones), nrows, ncols);
}

PfIslandCache::PfIslandCache(const NumericalCircuit& island, bool active_only, SparseLuOptions lu_options)
    : active_only_(active_only), lu_options_(lu_options), nbus_(island.bus_data.nbus) {
    const PassiveBranchData& br = island.passive_branch_data;
    const ActiveBranchData& ab = island.active_branch_data;
    R_ = br.R;
    X_ = br.X;
    G_ = br.G;
    B_ = br.B;
    tap_module_ = ab.tap_module;
    tap_angle_ = ab.tap_angle;
    active_ = br.active;
    shunt_Y_ = island.shunt_data.Y;
    shunt_active_ = island.shunt_data.active;
    shunt_bus_ = island.shunt_data.bus_idx;
    shunt_nbus_ = island.shunt_data.nbus;
    Sbase_ = island.Sbase;
    // The virtual taps, the (masked) ends and the bus shunts are kept once,
    // in the admittances.
    adm_ = compute_admittances(nbus_, R_, X_, G_, B_, tap_module_, tap_angle_, br.virtual_tap_f, br.virtual_tap_t,
                               masked_end(br.F, br.active, active_only), masked_end(br.T, br.active, active_only),
                               island.get_yshunt_bus_pu());
    // One flag per branch, set while take_out holds it out; ybus_entry leaves flagged branches out
    // of its sums.
    skip_.assign(R_.n_elem, 0);
}

// Without active_only, branch status is not compared, since it does not enter the admittances
// then.
bool PfIslandCache::matches(const NumericalCircuit& island, bool active_only) const {
    const PassiveBranchData& br = island.passive_branch_data;
    const ActiveBranchData& ab = island.active_branch_data;
    if (active_only != active_only_ || island.bus_data.nbus != nbus_) return false;
    if (!same_bits(br.R, R_) || !same_bits(br.X, X_) || !same_bits(br.G, G_) || !same_bits(br.B, B_) ||
        !same_bits(ab.tap_module, tap_module_) || !same_bits(ab.tap_angle, tap_angle_) ||
        !same_bits(br.virtual_tap_f, adm_.vtap_f) || !same_bits(br.virtual_tap_t, adm_.vtap_t))
        return false;
    if (!same_masked_end(adm_.F, br.F, br.active, active_only) || !same_masked_end(adm_.T, br.T, br.active, active_only))
        return false;
    return same_shunts(island);
}

// The inputs of the bus shunts compared, not the shunts summed again.
bool PfIslandCache::same_shunts(const NumericalCircuit& island) const {
    const ShuntData& sh = island.shunt_data;
    return sh.nbus == shunt_nbus_ && std::memcmp(&island.Sbase, &Sbase_, sizeof(double)) == 0 &&
           same_bits(sh.Y, shunt_Y_) && same_bits(sh.active, shunt_active_) && same_bits(sh.bus_idx, shunt_bus_);
}

// True when the island equals this cache except for branches that are out only there. If the cache
// has branches 0 to 2 in service and the island has branch 1 out, outages becomes {1}. After a
// false result the list may be partly filled and must not be used.
bool PfIslandCache::matches_but_outages(const NumericalCircuit& island, std::vector<arma::uword>& outages) const {
    outages.clear();
    const PassiveBranchData& br = island.passive_branch_data;
    const ActiveBranchData& ab = island.active_branch_data;
    if (!active_only_ || island.bus_data.nbus != nbus_) return false;
    if (!same_bits(br.R, R_) || !same_bits(br.X, X_) || !same_bits(br.G, G_) || !same_bits(br.B, B_) ||
        !same_bits(ab.tap_module, tap_module_) || !same_bits(ab.tap_angle, tap_angle_) ||
        !same_bits(br.virtual_tap_f, adm_.vtap_f) || !same_bits(br.virtual_tap_t, adm_.vtap_t))
        return false;
    const arma::uword nbr = adm_.F.n_elem;
    if (br.F.n_elem != nbr || br.T.n_elem != nbr || br.active.n_elem < nbr) return false;
    for (arma::uword k = 0; k < nbr; ++k) {
        if (br.active[k] == 0) {
            if (adm_.F[k] < 0 && adm_.T[k] < 0) continue;  // out here too
            if (adm_.F[k] != br.F[k] || adm_.T[k] != br.T[k]) return false;
            outages.push_back(k);
        } else if (adm_.F[k] != br.F[k] || adm_.T[k] != br.T[k]) {
            return false;  // in service there only, or other ends
        }
    }
    return same_shunts(island);
}

SparseLuStatus PfIslandCache::pin(const arma::uvec& idx_dVa, const arma::uvec& idx_dVm, const arma::uvec& idx_dQ,
                                  const arma::sp_mat& J) {
    Layout& l = layout(idx_dVa, idx_dVm, idx_dQ);
    const SparseLuStatus s = l.lu.set_reference(J);
    // A failed factorisation also clears an earlier pin, making the layout evictable again.
    l.pinned = s == SparseLuStatus::Ok;
    return s;
}

PfIslandCache::Layout& PfIslandCache::layout(const arma::uvec& idx_dVa, const arma::uvec& idx_dVm,
                                             const arma::uvec& idx_dQ) {
    for (size_t i = layouts_.size(); i-- > 0;) {
        Layout& l = *layouts_[i];
        // Targets are offsets into Ybus values, so a changed entry count calls for a new layout.
        // The index lists must agree in order too, as order fixes the rows and columns.
        if (l.ybus_nnz == adm_.Ybus.n_nonzero && same_bits(l.idx_dVa, idx_dVa) && same_bits(l.idx_dVm, idx_dVm) &&
            same_bits(l.idx_dQ, idx_dQ)) {
            std::rotate(layouts_.begin() + static_cast<std::ptrdiff_t>(i),
                        layouts_.begin() + static_cast<std::ptrdiff_t>(i) + 1, layouts_.end());
            return *layouts_.back();
        }
    }
    // The least recently used goes; a pinned layout stays (its reference
    // came from the unchanged admittances, which a patched cache no longer has).
    if (layouts_.size() >= kKeptLayouts) {
        const auto unpinned = std::find_if(layouts_.begin(), layouts_.end(), [](const auto& l) { return !l->pinned; });
        if (unpinned != layouts_.end()) layouts_.erase(unpinned);
    }
    // Held by pointer, so a reference to a layout survives reordering and growth of the list,
    // until that layout is evicted.
    auto l = std::make_unique<Layout>();
    l->lu = SparseLuReal(lu_options_);
    l->idx_dVa = idx_dVa;
    l->idx_dVm = idx_dVm;
    l->idx_dQ = idx_dQ;
    l->ybus_nnz = adm_.Ybus.n_nonzero;
    // idx_dVa is passed twice because the active power equations stand at the same buses as the
    // angle unknowns.
    l->jacobian = power_flow_jacobian_pattern(adm_.Ybus, idx_dVa, idx_dVm, idx_dVa, idx_dQ, l->targets);
    layouts_.push_back(std::move(l));
    return *layouts_.back();
}

// Sums entry (i, j) afresh from the branches not skipped, then the bus shunt. Subtracting a branch
// instead could leave rounding residue: in doubles, (0.1 + 0.2) − 0.2 is not exactly 0.1. Column j
// of Yf serves only as the list of branches touching bus j, so zeroed values in it do no harm.
cx PfIslandCache::ybus_entry(arma::uword i, arma::uword j) const {
    const arma::sp_cx_mat& Yf = adm_.Yf;
    cx sum(0.0, 0.0);
    bool first = true;
    auto add = [&](arma::uword row, const cx& v) {
        if (row != i) return;
        // Starting from the first term, not from zero, keeps a negative zero, which 0.0 + (-0.0)
        // would lose.
        if (first) {
            sum = v;
            first = false;
        } else {
            sum += v;
        }
    };
    for (arma::uword p = Yf.col_ptrs[j]; p < Yf.col_ptrs[j + 1]; ++p) {
        const arma::uword k = Yf.row_indices[p];
        if (skip_[k]) continue;
        if (static_cast<arma::uword>(adm_.F[k]) == j) {
            add(j, adm_.yff[k]);
            add(static_cast<arma::uword>(adm_.T[k]), adm_.ytf[k]);
        } else {
            add(static_cast<arma::uword>(adm_.F[k]), adm_.yft[k]);
            add(j, adm_.ytt[k]);
        }
    }
    if (i == j && adm_.Yshunt_bus[j] != cx(0.0, 0.0)) add(j, adm_.Yshunt_bus[j]);
    return sum;
}

// Outages do not accumulate over calls, since the previous set is restored first. All branches are
// flagged in the first loop before any Ybus entry is summed in the last one; otherwise a bus
// shared by two outages could still count the second.
void PfIslandCache::take_out(const std::vector<arma::uword>& branches) {
    put_back();
    std::vector<std::tuple<arma::uword, arma::uword, arma::uword>> entries;  // (position, row, column)
    for (const arma::uword k : branches) {
        // Passes over numbers out of range, repeated branches and branches without a place in
        // Ybus.
        if (k >= skip_.size() || skip_[k] || adm_.yff_Ybus_idx[k] == kNoPosition) continue;
        skip_[k] = 1;
        skipped_.push_back(k);
        const auto f = static_cast<arma::uword>(adm_.F[k]);
        const auto t = static_cast<arma::uword>(adm_.T[k]);
        entries.emplace_back(adm_.yff_Ybus_idx[k], f, f);
        entries.emplace_back(adm_.ytf_Ybus_idx[k], t, f);
        entries.emplace_back(adm_.yft_Ybus_idx[k], f, t);
        entries.emplace_back(adm_.ytt_Ybus_idx[k], t, t);
        cx* yf = arma::access::rwp(adm_.Yf.values);
        cx* yt = arma::access::rwp(adm_.Yt.values);
        for (const arma::uword p : {adm_.yff_Yf_idx[k], adm_.yft_Yf_idx[k]}) {
            // The first field names the matrix: 0 Ybus, 1 Yf, 2 Yt, the order of the array in
            // put_back.
            saved_.emplace_back(1, p, yf[p]);
            yf[p] = cx(0.0, 0.0);
        }
        for (const arma::uword p : {adm_.ytf_Yt_idx[k], adm_.ytt_Yt_idx[k]}) {
            saved_.emplace_back(2, p, yt[p]);
            yt[p] = cx(0.0, 0.0);
        }
    }
    // Parallel branches share positions: two of them taken out give eight entries but four
    // distinct ones, each summed once.
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    cx* y = arma::access::rwp(adm_.Ybus.values);
    for (const auto& [p, i, j] : entries) {
        saved_.emplace_back(0, p, y[p]);
        y[p] = ybus_entry(i, j);
    }
}

// Copies the saved values back, so the matrices return bit for bit. Without a preceding take_out
// it changes nothing.
void PfIslandCache::put_back() {
    cx* values[3] = {arma::access::rwp(adm_.Ybus.values), arma::access::rwp(adm_.Yf.values),
                     arma::access::rwp(adm_.Yt.values)};
    // Newest first: an entry saved twice gets its first value back.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
        values[std::get<0>(*it)][std::get<1>(*it)] = std::get<2>(*it);
    saved_.clear();
    for (const arma::uword k : skipped_) skip_[k] = 0;
    skipped_.clear();
}

// Each thread has its own list, so no lock is needed. The reference stays valid until its cache is
// evicted, at the earliest by the fourth later miss on this thread. matches does not look at
// branches taken out, so call put_back before the island is requested again.
PfIslandCache& thread_island_cache(const NumericalCircuit& island, bool active_only) {
    thread_local std::vector<std::unique_ptr<PfIslandCache>> kept;  // most recently used last
    for (size_t i = kept.size(); i-- > 0;) {
        if (!kept[i]->matches(island, active_only)) continue;
        std::rotate(kept.begin() + static_cast<std::ptrdiff_t>(i), kept.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    kept.end());
        return *kept.back();
    }
    if (kept.size() == kKeptIslands) kept.erase(kept.begin());
    kept.push_back(std::make_unique<PfIslandCache>(island, active_only));
    return *kept.back();
}

}  // namespace mivo
