/*
 * Adjusts the data of a power flow to the state it has reached: reactive limits, shared voltage
 * regulation, stepped shunts, reactive droop and distributed slack. Each control reads the
 * computed voltages or powers and writes the specified powers S, the bus index sets or the
 * admittances, working in per unit on Sbase. The shunt, droop and slack controls are objects built
 * from the circuit that keep state between calls, and their apply methods report whether they
 * acted. The sharing data depends on the index sets, so it has to be rebuilt after a limit moves a
 * bus.
 */
#include "engine/simulations/power_flow/pf_controls.h"
#include "utils/index_errors.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace mivo {

namespace {

// The specified reactive power (p.u.) of the voltage-controlling generators
// and batteries of each of the n buses: their part of Im(S).
arma::vec controlling_devices_q(const NumericalCircuit& nc, arma::uword n) {
    arma::vec own_q(n, arma::fill::zeros);
    auto add_block = [&](const GeneratorData& block) {
        for (arma::uword k = 0; k < block.nelm; ++k) {
            // A negative index means the device has no bus, so it is tested before the cast to
            // unsigned.
            const auto b = block.bus_idx[k];
            if (block.active[k] != 0 && block.controllable[k] != 0 && b >= 0 && static_cast<arma::uword>(b) < n)
                own_q[static_cast<arma::uword>(b)] += block.q[k] / nc.Sbase;
        }
    };
    add_block(nc.generator_data);
    add_block(nc.battery_data);
    return own_q;
}

// A reactive range (p.u.) that a fraction can be taken of: finite, not the
// "no limit" fill-in of a bus without limited devices, and not empty.
bool usable_range(double lo, double hi) {
    constexpr double kLargest = 1e10;  // p.u.; the fill-in is 1e20
    // The width of the range becomes the factor of λ in a mismatch row, so a range near zero would
    // leave λ almost without effect there.
    constexpr double kSmallest = 1e-9;
    return std::isfinite(lo) && std::isfinite(hi) && std::abs(lo) < kLargest && std::abs(hi) < kLargest &&
           hi - lo > kSmallest;
}

}  // namespace

// Shifts the device limits to limits on the whole bus injection. With Im(S) = 0.1, of which 0.3 is
// the generators' set point, the rest is −0.2, and a device Qmax of 0.5 becomes a bus limit of
// 0.3.
std::pair<arma::vec, arma::vec> bus_reactive_power_limits(const NumericalCircuit& nc, const arma::cx_vec& S) {
    auto [Qmax, Qmin] = nc.get_reactive_power_limits();
    if (S.n_elem != Qmax.n_elem) throw std::invalid_argument("bus_reactive_power_limits: S has the wrong length");
    // The generators' and batteries' own specified Q is part of S; the rest
    // of Im(S) is what the bus injects besides the limited devices.
    const arma::vec other = arma::imag(S) - controlling_devices_q(nc, S.n_elem);
    return {Qmax + other, Qmin + other};
}

// Lists the buses that hold one regulated voltage together and the rule that splits the reactive
// power among them. Each group gets one unknown λ. buses, group, offset and weight run in
// parallel, one entry per regulating bus, while regulated and start_lambda have one entry per
// group.
ReactiveSharing reactive_sharing(const SimulationIndices& indices, const NumericalCircuit& nc) {
    ReactiveSharing out;
    if (!indices.shared_regulation()) return out;
    // (regulated bus, regulating bus), grouped by the regulated bus.
    // A regulated bus held by devices of its own too is one of its holders.
    std::vector<std::pair<arma::uword, arma::uword>> pairs;
    for (arma::uword k = 0; k < indices.p.n_elem; ++k)
        if (indices.p_regulated[k] != SimulationIndices::kNoRegulatedBus)
            pairs.emplace_back(indices.p_regulated[k], indices.p[k]);
    for (const arma::uword r : indices.held_locally) pairs.emplace_back(r, r);
    // Sorting puts the holders of one regulated bus next to each other, as the scan below needs,
    // and fixes the order of groups and entries.
    std::sort(pairs.begin(), pairs.end());

    const arma::uword nbus = nc.bus_data.nbus;
    const auto [Qmax, Qmin] = nc.get_reactive_power_limits();
    const arma::vec own_q = controlling_devices_q(nc, nbus);
    std::vector<arma::uword> buses, group, regulated;
    std::vector<double> offset, weight, lambda0;
    for (size_t first = 0; first < pairs.size();) {
        size_t last = first;
        while (last < pairs.size() && pairs[last].first == pairs[first].first) ++last;
        // A single holder has nobody to share with and needs no λ.
        if (last - first >= 2) {
            // Taken before the push, so g is the position of this group in regulated.
            const arma::uword g = regulated.size();
            regulated.push_back(pairs[first].first);
            bool by_range = true;
            for (size_t k = first; k < last; ++k) {
                const arma::uword b = pairs[k].second;
                if (b >= nbus) throw_index_error();
                // One unusable range switches the whole group to equal powers, since a single λ
                // cannot mean a fraction for some buses and a power for others.
                by_range = by_range && usable_range(Qmin[b], Qmax[b]);
            }
            // Each regulating bus gives Qmin + λ·(Qmax − Qmin) of its devices'
            // range, the rule the device powers use for the units of one bus.
            // When some range is unusable (no limits, empty or inverted) the
            // buses give equal reactive powers instead: Q = λ.
            lambda0.push_back(by_range ? 0.5 : 0.0);  // the middle of the ranges, or no reactive power
            // offset − weight·λ equals the set point minus the shared power, which exchanges one
            // for the other in the mismatch. With Qmin = −0.2, Qmax = 0.6 and own_q = 0.1, offset
            // is 0.3 and weight 0.8; at λ = 0.5 the devices give 0.2 and the row changes by −0.1.
            for (size_t k = first; k < last; ++k) {
                const arma::uword b = pairs[k].second;
                buses.push_back(b);
                group.push_back(g);
                offset.push_back(by_range ? own_q[b] - Qmin[b] : own_q[b]);
                weight.push_back(by_range ? Qmax[b] - Qmin[b] : 1.0);
            }
        }
        first = last;
    }
    out.buses = arma::uvec(buses);
    out.group = arma::uvec(group);
    out.regulated = arma::uvec(regulated);
    out.offset = arma::vec(offset);
    out.weight = arma::vec(weight);
    out.start_lambda = arma::vec(lambda0);
    return out;
}

// Rebuilds the sharing after the index sets have changed. Fewer than two holders cannot form a
// group, but a sharing that is still in place must be rebuilt even then, so that its old groups
// disappear.
void update_reactive_sharing(ReactiveSharing& sharing, arma::vec& lambda, const SimulationIndices& indices,
                             const NumericalCircuit& nc) {
    if (indices.p.n_elem + indices.held_locally.n_elem < 2 && sharing.empty()) return;
    ReactiveSharing next = reactive_sharing(indices, nc);
    // The old sharing tells which bus each old λ belongs to, so this has to come before it is
    // replaced.
    lambda = next.carry_lambda(sharing, lambda);
    sharing = std::move(next);
}

// Matches groups by regulated bus, because their numbers shift when a group disappears. With λ =
// 0.3 and 0.7 for buses 4 and 9, a new sharing with bus 9 alone starts from 0.7. A group without a
// predecessor keeps its start value.
arma::vec ReactiveSharing::carry_lambda(const ReactiveSharing& before, const arma::vec& lambda_before) const {
    arma::vec lambda = start_lambda;
    for (arma::uword g = 0; g < regulated.n_elem; ++g)
        for (arma::uword h = 0; h < before.regulated.n_elem && h < lambda_before.n_elem; ++h)
            if (before.regulated[h] == regulated[g]) lambda[g] = lambda_before[h];
    return lambda;
}

// Entry e of buses belongs to row first_row + e, so the caller must lay out its reactive rows in
// the order of buses.
void ReactiveSharing::add_to_mismatch(arma::vec& f, arma::uword first_row, const arma::vec& lambda) const {
    for (arma::uword e = 0; e < buses.n_elem; ++e) f[first_row + e] += offset[e] - weight[e] * lambda[group[e]];
}

// Returns the limit that the reactive power of bus d has gone beyond, or nothing while it is
// within the range; a value exactly at a limit has not passed it. The current and admittance loads
// depend on the voltage and are not part of the limits, so their share is taken off first.
std::optional<double> reactive_limit_passed(const arma::cx_vec& Scalc, const arma::vec& Qmin, const arma::vec& Qmax,
                                            const arma::cx_vec& I, const arma::cx_vec& Y, const arma::vec& Vm,
                                            arma::uword d) {
    if (d >= Scalc.n_elem || d >= Qmin.n_elem || d >= Qmax.n_elem || d >= I.n_elem || d >= Y.n_elem ||
        d >= Vm.n_elem)
        throw_index_error();
    // Im(conj(z)) = −Im(z).
    const double Q = Scalc[d].imag() + (I[d].imag() + Y[d].imag() * Vm[d]) * Vm[d];
    if (Q > Qmax[d]) return Qmax[d];
    if (Q < Qmin[d]) return Qmin[d];
    return std::nullopt;
}

// Turns each PV bus beyond a limit into a PQ bus that injects that limit, and returns how many
// were switched. The checks come first and the changes last, so an index error leaves pq, pv and S
// as they were. pq comes out sorted; pv keeps its order.
uint64_t apply_reactive_limits(arma::uvec& pq, arma::uvec& pv, const arma::cx_vec& Scalc, arma::cx_vec& S,
                               const arma::vec& Qmin, const arma::vec& Qmax, const arma::cx_vec& I,
                               const arma::cx_vec& Y, const arma::vec& Vm) {
    std::vector<arma::uword> switched;       // buses
    std::vector<char> leaves(pv.n_elem, 0);  // per position of pv
    std::vector<double> limits;
    for (arma::uword k = 0; k < pv.n_elem; ++k) {
        const arma::uword d = pv[k];
        if (d >= S.n_elem) throw_index_error();
        const std::optional<double> limit = reactive_limit_passed(Scalc, Qmin, Qmax, I, Y, Vm, d);
        if (!limit) continue;
        switched.push_back(d);
        limits.push_back(*limit);
        leaves[k] = 1;
    }
    if (switched.empty()) return 0;

    std::vector<arma::uword> new_pq(pq.begin(), pq.end());
    new_pq.insert(new_pq.end(), switched.begin(), switched.end());
    std::sort(new_pq.begin(), new_pq.end());
    std::vector<arma::uword> new_pv;
    new_pv.reserve(pv.n_elem - switched.size());
    for (arma::uword k = 0; k < pv.n_elem; ++k)
        if (!leaves[k]) new_pv.push_back(pv[k]);

    // Both vectors are built before S is written, so a failed allocation cannot leave S changed
    // with the old index sets.
    arma::uvec pq_out(new_pq);
    arma::uvec pv_out(new_pv);
    for (size_t i = 0; i < switched.size(); ++i) S[switched[i]].imag(limits[i]);
    pq = std::move(pq_out);
    pv = std::move(pv_out);
    return switched.size();
}

// Extends the PV switching to remote regulators and to the own devices of the buses they regulate.
// The remote tests come first and only record their result; the PV buses are then switched, and
// last the remote sets are rebuilt together. Returns the number of limits applied, 0 when nothing
// moved.
uint64_t SimulationIndices::apply_reactive_limits(const arma::cx_vec& Scalc, arma::cx_vec& S, const arma::vec& Qmin,
                                                 const arma::vec& Qmax, const arma::cx_vec& I,
                                                 const arma::cx_vec& Y, const arma::vec& Vm) {
    // The remote regulators, and the own devices of the buses they regulate,
    // are checked on the state the PV buses are: by what they give, the
    // current and admittance loads of their bus taken off.
    auto limit_of = [&](arma::uword d) {
        if (d >= S.n_elem) throw_index_error();
        return reactive_limit_passed(Scalc, Qmin, Qmax, I, Y, Vm, d);
    };
    std::vector<char> leaves;
    std::vector<double> limits;
    std::vector<arma::uword> local_left, local_out;
    std::vector<double> local_limits;
    uint64_t n_p = 0;
    if (!p.is_empty() && remote_controls_linked()) {
        leaves.assign(p.n_elem, 0);
        limits.assign(p.n_elem, 0.0);
        for (arma::uword k = 0; k < p.n_elem; ++k) {
            if (p[k] >= S.n_elem) throw_index_error();
            if (p_regulated[k] == kNoRegulatedBus) continue;  // freeing it would leave a PQV bus without unknown
            const std::optional<double> limit = limit_of(p[k]);
            if (!limit) continue;
            limits[k] = *limit;
            leaves[k] = 1;
            ++n_p;
        }
        for (const arma::uword r : held_locally) {
            // Own devices at a limit and those still free are kept apart, because a regulated bus
            // that loses its regulators becomes PV only in the second case.
            if (const std::optional<double> limit = limit_of(r)) {
                local_out.push_back(r);
                local_limits.push_back(*limit);
            } else {
                local_left.push_back(r);
            }
        }
    }
    // The qualifier is needed because the member of the same name hides the free function. pq and
    // pv are already up to date if the next line returns.
    const uint64_t n_pv = mivo::apply_reactive_limits(pq, pv, Scalc, S, Qmin, Qmax, I, Y, Vm);
    if (n_p == 0 && local_out.empty()) return n_pv;

    // A regulating bus at its limit injects the limit as a PQ bus, and the
    // own devices of a regulated bus at theirs inject it as part of its
    // injection. A regulated bus stays PQV while a regulator of it in p is
    // free; else it is PV while its own devices are free, or PQ.
    for (size_t i = 0; i < local_out.size(); ++i) S[local_out[i]].imag(local_limits[i]);
    std::vector<arma::uword> new_pq(pq.begin(), pq.end());
    std::vector<arma::uword> new_pv(pv.begin(), pv.end());
    std::vector<arma::uword> new_p, new_reg, released;
    for (arma::uword k = 0; k < p.n_elem; ++k) {
        if (leaves[k]) {
            S[p[k]].imag(limits[k]);
            new_pq.push_back(p[k]);
            // Remembers which regulated buses lost a regulator; one bus may appear several times.
            released.push_back(p_regulated[k]);
        } else {
            new_p.push_back(p[k]);
            new_reg.push_back(p_regulated[k]);
        }
    }
    auto has = [](const std::vector<arma::uword>& v, arma::uword r) {
        return std::find(v.begin(), v.end(), r) != v.end();
    };
    std::vector<arma::uword> new_pqv, new_local;
    for (const arma::uword r : pqv) {
        // Say buses 3 and 5 regulate bus 7. When 3 reaches its limit, 7 is in both released and
        // new_reg and stays PQV. When 5 goes too, 7 becomes PV if its own devices are free and PQ
        // otherwise.
        if (!has(released, r) || has(new_reg, r)) {
            new_pqv.push_back(r);
            // held_locally keeps only buses that are still PQV; one that turned PV is held through
            // pv instead.
            if (has(local_left, r)) new_local.push_back(r);
        } else if (has(local_left, r)) {
            new_pv.push_back(r);
        } else {
            new_pq.push_back(r);
        }
    }
    // Only pq and pv are sorted. p and p_regulated are parallel, and sorting one of them alone
    // would pair regulators with the wrong buses.
    std::sort(new_pq.begin(), new_pq.end());
    std::sort(new_pv.begin(), new_pv.end());
    pq = arma::uvec(new_pq);
    pv = arma::uvec(new_pv);
    pqv = arma::uvec(new_pqv);
    p = arma::uvec(new_p);
    p_regulated = arma::uvec(new_reg);
    held_locally = arma::uvec(new_local);
    return n_pv + n_p + local_out.size();
}

// Adds dY to the diagonal entry of bus b. Returns kNoPosition when the entry was already stored,
// else the position the new entry takes among the stored values, which callers need to correct
// their own position indices.
arma::uword add_to_diagonal(arma::sp_cx_mat& Y, arma::uword b, std::complex<double> dY) {
    if (b >= Y.n_rows || b >= Y.n_cols) throw std::out_of_range("SpMat::operator(): out of bounds");
    // Armadillo may hold element writes in a cache; sync brings them into the compressed arrays
    // that are read directly below.
    Y.sync();
    const arma::uword* first = Y.row_indices + Y.col_ptrs[b];
    const arma::uword* last = Y.row_indices + Y.col_ptrs[b + 1];
    // Row indices ascend within a column, so a binary search finds the entry or the place where it
    // belongs.
    const arma::uword* it = std::lower_bound(first, last, b);
    if (it != last && *it == b) {
        // In place: the stored pattern (and any position index over it) stays.
        arma::access::rw(Y.values[it - Y.row_indices]) += dY;
        return kNoPosition;
    }
    // Taken now because the pointers into Y are no longer valid once Y is assigned below.
    const arma::uword inserted_at = static_cast<arma::uword>(it - Y.row_indices);
    // Not stored: rebuild with the new entry, keeping every stored value.
    const arma::uword nnz = Y.n_nonzero + 1;
    arma::umat locations(2, nnz);
    arma::cx_vec values(nnz);
    arma::uword o = 0;
    for (arma::uword c = 0; c < Y.n_cols; ++c) {
        // Only column b still awaits the new entry; the other columns are copied unchanged.
        bool placed = (c != b);
        for (arma::uword e = Y.col_ptrs[c]; e < Y.col_ptrs[c + 1]; ++e) {
            if (!placed && Y.row_indices[e] > b) {
                locations(0, o) = b;
                locations(1, o) = b;
                values[o++] = dY;
                placed = true;
            }
            locations(0, o) = Y.row_indices[e];
            locations(1, o) = c;
            values[o++] = Y.values[e];
        }
        // Column b has no row beyond b, or no entries at all, so the new entry closes it.
        if (!placed) {
            locations(0, o) = b;
            locations(1, o) = b;
            values[o++] = dY;
        }
    }
    // The two false flags skip sorting and the removal of zeros. The loop already wrote the
    // entries in column order, and dropping stored zeros would shift the positions others rely on.
    Y = arma::sp_cx_mat(locations, values, Y.n_rows, Y.n_cols, false, false);
    return inserted_at;
}

// positions covers all shunts of the circuit, while the other arrays cover only the active ones in
// discrete mode. shunt_idx leads from the short numbering to the full one.
ShuntStepControlState::ShuntStepControlState(const NumericalCircuit& nc) : Sbase(nc.Sbase) {
    const ShuntData& sh = nc.shunt_data;
    positions = sh.step;
    std::vector<arma::uword> idx;
    for (arma::uword j = 0; j < sh.nelm; ++j) {
        if (sh.active.at(j) != 0 && sh.control_mode.at(j) == ShuntControlMode::Discrete) idx.push_back(j);
    }
    const arma::uword n = idx.size();
    shunt_idx = arma::uvec(idx);
    bus.set_size(n);
    vmax.set_size(n);
    vmin.set_size(n);
    g_table.resize(n);
    b_table.resize(n);
    for (arma::uword i = 0; i < n; ++i) {
        const arma::uword j = idx[i];
        bus[i] = sh.bus_idx.at(j);
        vmax[i] = sh.Vmax.at(j);
        vmin[i] = sh.Vmin.at(j);
        g_table[i] = sh.g_steps.at(j);
        b_table[i] = sh.b_steps.at(j);
    }
}

// Moves each controlled shunt by one step at most and patches Ybus and Yshunt_bus to match.
// Returns whether a shunt moved, in which case mismatches computed with the old admittances no
// longer hold.
bool ShuntStepControlState::apply(const arma::vec& Vm, AdmittanceMatrices& adm) {
    bool any = false;
    for (arma::uword k = 0; k < shunt_idx.n_elem; ++k) {
        int64_t b = -1;
        std::complex<double> dY(0.0, 0.0);
        if (!step(k, Vm, b, dY)) continue;
        const auto ub = static_cast<arma::uword>(b);
        if (ub >= adm.Yshunt_bus.n_elem) throw_index_error();
        const arma::uword inserted = add_to_diagonal(adm.Ybus, ub, dY);
        // With a new entry at position 5, an index of 4 stays and an index of 5 becomes 6. Without
        // this the branch terms would be written to the wrong entries.
        if (inserted != kNoPosition) {
            // Entries stored after the new one moved up by one.
            for (arma::uvec* idx : {&adm.yff_Ybus_idx, &adm.yft_Ybus_idx, &adm.ytf_Ybus_idx, &adm.ytt_Ybus_idx})
                for (arma::uword& p : *idx)
                    if (p != kNoPosition && p >= inserted) ++p;
        }
        // The bus shunt vector has to follow the diagonal, or the two would describe different
        // shunts.
        adm.Yshunt_bus[ub] += dY;
        any = true;
    }
    return any;
}

// Picks the next position of controlled shunt k: one down when the voltage is above vmax, one up
// when it is below vmin. A true result means the position is already recorded, so the caller must
// apply dY exactly once. On false, dY is zero and the position stays.
bool ShuntStepControlState::step(arma::uword k, const arma::vec& Vm, int64_t& bus_out, std::complex<double>& dY) {
    dY = {0.0, 0.0};
    if (k >= shunt_idx.n_elem) throw_index_error();
    const arma::uword j = shunt_idx[k];
    const int64_t b = bus[k];
    if (b < 0 || static_cast<arma::uword>(b) >= Vm.n_elem) return false;
    bus_out = b;
    const std::vector<double>& gt = g_table[k];
    const std::vector<double>& bt = b_table[k];
    // Only positions present in both tables can be used.
    const int64_t n = static_cast<int64_t>(std::min(gt.size(), bt.size()));
    if (n == 0) return false;
    if (j >= positions.n_elem) throw_index_error();
    const double vm = Vm[static_cast<arma::uword>(b)];

    int64_t d = positions[j];
    int64_t next = -1;
    // A position outside the table is first brought to its nearest end; a negative one counts as
    // 0, from where no step down exists.
    if (d < 0) {
        d = 0;
    } else {
        if (d > n - 1) d = n - 1;
        if (vm > vmax[k] && d > 0) next = d - 1;
    }
    if (next < 0) {
        // Reached when no step down was chosen. At the last position there is nothing left to add,
        // so the shunt stays even if the voltage is low.
        if (vm < vmin[k] && d < n - 1) {
            next = d + 1;
        } else {
            return false;
        }
    }
    const auto un = static_cast<size_t>(next);
    const auto ud = static_cast<size_t>(d);
    // The change is the difference of two table values in per unit. With b steps 0, 10, 20 and
    // Sbase = 100, going from position 1 to 2 gives 0.2 − 0.1 = 0.1.
    dY = std::complex<double>(gt[un] / Sbase - gt[ud] / Sbase, bt[un] / Sbase - bt[ud] / Sbase);
    positions[j] = next;
    return true;
}

// Keeps Im(S) as it is at construction as the base that each apply starts from, so S must not yet
// contain any droop power. Powers are converted to per unit here; the droop gain, dead band and
// voltage set point are taken as given.
QvDroopControlState::QvDroopControlState(const arma::cx_vec& S, const NumericalCircuit& nc) {
    const GeneratorData& g = nc.generator_data;
    const double Sbase = nc.Sbase;
    Q0 = arma::imag(S);
    q_out = g.q / Sbase;
    qmin = g.qmin / Sbase;
    qmax = g.qmax / Sbase;
    gen_bus = g.bus_idx;
    k_droop = g.k_droop;
    dead_band = g.dead_band;
    v = g.v;
    std::vector<arma::uword> gs;
    std::vector<arma::uword> bs;
    for (arma::uword i = 0; i < g.control_mode.size(); ++i) {
        if (g.control_mode[i] != GeneratorControlMode::QVDroop) continue;
        gs.push_back(i);
        const int64_t b = gen_bus.at(i);
        if (b >= 0) bs.push_back(static_cast<arma::uword>(b));
    }
    // unique removes only neighbouring duplicates, hence the sort. Several droop units may share a
    // bus, whose reactive power is to be reset once.
    std::sort(bs.begin(), bs.end());
    bs.erase(std::unique(bs.begin(), bs.end()), bs.end());
    gens = arma::uvec(gs);
    buses = arma::uvec(bs);
}

// Sets the reactive power of the droop units from the voltage deviation at their buses. The result
// says whether some unit now gives a nonzero power, not whether S differs from the previous call.
bool QvDroopControlState::apply(arma::cx_vec& S, const arma::vec& Vm) {
    // Every position is checked before S changes.
    for (arma::uword c : buses)
        if (c >= S.n_elem || c >= Q0.n_elem || c >= Vm.n_elem) throw_index_error();
    for (arma::uword g : gens)
        if (g >= gen_bus.n_elem || g >= v.n_elem || g >= dead_band.n_elem || g >= k_droop.n_elem ||
            g >= qmin.n_elem || g >= qmax.n_elem || g >= q_out.n_elem)
            throw_index_error();

    // Starting from Q0 keeps repeated calls from piling up. The reset must finish before the units
    // add their power, or a later reset would erase the share of an earlier unit on the same bus.
    for (arma::uword c : buses) S[c].imag(Q0[c]);
    bool changed = false;
    for (arma::uword g : gens) {
        const int64_t d = gen_bus[g];
        if (d < 0) continue;
        const auto ud = static_cast<arma::uword>(d);
        const double dev = v[g] - Vm[ud];
        const double band = dead_band[g];
        if (std::abs(dev) > band) {
            double out = 0.0;
            if (dev > band) {
                // Only the deviation beyond the dead band counts, so the output starts from zero
                // at its edge. With v = 1.02, Vm = 1.00, a band of 0.01, a gain of 20 and qmax =
                // 0.5, out = 20·0.01·0.5 = 0.1.
                out = k_droop[g] * (dev - band) * qmax[g];
            } else if (dev < -band) {
                out = k_droop[g] * (dev + band) * qmax[g];
            }
            // q_out records the limited value, the same one that is added to S.
            const double m = std::max(qmin[g], std::min(qmax[g], out));
            q_out[g] = m;
            if (std::abs(m) > 0.0) {
                S[ud] += std::complex<double>(0.0, m);
                changed = true;
            }
        } else {
            q_out[g] = 0.0;
        }
    }
    return changed;
}

// Gives each bus the summed rating of its active generators and batteries as its weight. The
// weights are not normalised; DistributedSlack divides them by their sum.
arma::vec slack_participation(const NumericalCircuit& nc) {
    const arma::uword nbus = nc.bus_data.nbus;
    arma::vec w(nbus, arma::fill::zeros);
    bool any_usable = false;
    auto add_block = [&](const GeneratorData& block, bool equal) {
        // The shortest array bounds the loop, so a block with missing columns is read only as far
        // as it is complete.
        const arma::uword n =
            std::min({static_cast<arma::uword>(block.nelm), block.active.n_elem, block.bus_idx.n_elem, block.snom.n_elem});
        for (arma::uword k = 0; k < n; ++k) {
            const arma::sword b = block.bus_idx[k];
            if (block.active[k] == 0 || b < 0 || static_cast<arma::uword>(b) >= nbus) continue;
            if (equal) {
                w[static_cast<arma::uword>(b)] += 1.0;
            } else if (usable_slack_weight(block.snom[k])) {
                w[static_cast<arma::uword>(b)] += block.snom[k];
                any_usable = true;
            }
        }
    };
    add_block(nc.generator_data, false);
    add_block(nc.battery_data, false);
    // Without one usable rating, each active unit on a valid bus counts 1, so a bus with two units
    // takes twice the share of a bus with one.
    if (!any_usable) {
        add_block(nc.generator_data, true);
        add_block(nc.battery_data, true);
    }
    return w;
}

// Prepares the shares and the set points of the slack buses. When the weights have no positive
// finite sum, share_ stays empty and apply does nothing.
DistributedSlack::DistributedSlack(const NumericalCircuit& nc, const arma::uvec& vd, const arma::vec& weights)
    : vd_(vd) {
    const arma::uword nbus = weights.n_elem;
    for (const arma::uword d : vd)
        if (d >= nbus) throw_index_error();
    // The negated comparison also catches a sum that is not a number.
    const double W = arma::accu(weights);
    if (!(W > 0.0) || !std::isfinite(W)) return;
    share_ = weights / W;
    // The position in vd of each bus marked slack (-1: none). A bus the flow
    // holds as slack for want of one keeps its units' set points.
    std::vector<arma::sword> slack_pos(nbus, -1);
    const std::vector<BusMode>& types = nc.bus_data.bus_types;
    for (arma::uword k = 0; k < vd.n_elem; ++k)
        if (vd[k] < types.size() && types[vd[k]] == BusMode::Slack) slack_pos[vd[k]] = static_cast<arma::sword>(k);
    slack_set_.zeros(vd.n_elem);
    auto add_block = [&](const GeneratorData& block) {
        const arma::uword n =
            std::min({static_cast<arma::uword>(block.nelm), block.active.n_elem, block.bus_idx.n_elem, block.p.n_elem});
        for (arma::uword k = 0; k < n; ++k) {
            const arma::sword b = block.bus_idx[k];
            if (block.active[k] == 0 || b < 0 || static_cast<arma::uword>(b) >= nbus) continue;
            const arma::sword pos = slack_pos[static_cast<arma::uword>(b)];
            // Sums the active power set points of all units on the slack bus, converted to per
            // unit.
            if (pos >= 0) slack_set_[static_cast<arma::uword>(pos)] += block.p[k] / nc.Sbase;
        }
    };
    add_block(nc.generator_data);
    add_block(nc.battery_data);
}

// Spreads what the slack buses give beyond their specified power over all buses by their shares.
// Returns whether S changed. The first call also removes the slack units' set points, so a call
// with a small excess can still report a change.
bool DistributedSlack::apply(const arma::cx_vec& Scalc, arma::cx_vec& S, const arma::cx_vec& I, const arma::cx_vec& Y,
                             const arma::vec& Vm, double tolerance) {
    if (share_.is_empty()) return false;
    if (share_.n_elem != S.n_elem) {
        std::ostringstream os;
        os << "addition: incompatible matrix dimensions: " << S.n_elem << "x1 and " << share_.n_elem << "x1";
        throw std::logic_error(os.str());
    }
    for (const arma::uword d : vd_)
        if (d >= Scalc.n_elem || d >= S.n_elem || d >= I.n_elem || d >= Y.n_elem || d >= Vm.n_elem)
            throw_index_error();
    bool changed = false;
    // Taken out once only, so that the whole output of the slack units counts as excess and is
    // shared. With a set point of 0.5 and a computed power of 0.8, the excess is then 0.8 and not
    // 0.3; a second removal would count the set point twice.
    if (!started_) {
        started_ = true;
        for (arma::uword k = 0; k < vd_.n_elem; ++k) {
            if (slack_set_[k] == 0.0) continue;
            S[vd_[k]] -= slack_set_[k];
            changed = true;
        }
    }
    // What the slack buses give beyond their specified power, their current
    // and admittance loads at the present modules included.
    double excess = 0.0;
    for (const arma::uword d : vd_) {
        const double vm = Vm[d];
        const std::complex<double> spec = S[d] + std::conj(I[d] + Y[d] * vm) * vm;
        excess += Scalc[d].real() - spec.real();
    }
    if (!(std::abs(excess) > tolerance)) return changed;
    // The shares add up to 1, so the total specified power grows by just the excess. Weights of
    // 100 and 300 split an excess of 0.8 into 0.2 and 0.6. Only the real part of S changes.
    for (arma::uword i = 0; i < S.n_elem; ++i) S[i] += share_[i] * excess;
    return true;
}

}  // namespace mivo
