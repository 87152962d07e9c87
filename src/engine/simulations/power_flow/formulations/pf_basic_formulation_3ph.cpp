#include "engine/simulations/power_flow/formulations/pf_basic_formulation_3ph.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/numerical_circuit/csc_build.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "utils/math_extra.h"

namespace mivo {

namespace {

using cx = std::complex<double>;

constexpr double kTiny = 1e-12;                      // a node below this voltage is de-energised
constexpr double kFloatTiny = 1.414213562373095e-10;  // |1e-10 + 1e-10j|
const cx kFloatStub(1e-10, 1e-10);
constexpr double kTwoPiThirds = 2.0943951023931953;
constexpr double kJacobianStep = 1e-6;
constexpr arma::uword kNone = std::numeric_limits<arma::uword>::max();

bool energised(const arma::cx_vec& Vf, arma::uword g) { return std::abs(Vf[g]) > kTiny; }

void require(bool ok, const char* what) {
    if (!ok) throw std::out_of_range(std::string("PfBasicFormulation3Ph: ") + what);
}

// A device's bus must be negative (none) or a bus of the circuit.
void check_bus(int64_t b, uint64_t nbus, const char* what) { require(b < 0 || static_cast<uint64_t>(b) < nbus, what); }

// Vn of a floating-star constant-power load: the root of
// Σ conj(S_c / (V_c − Vn)) = 0 of magnitude in (0, 1], the smaller first.
cx floating_star_neutral(const cx S[3], const cx V[3]) {
    cx A = S[0] + S[1] + S[2];
    const cx B = S[0] * (V[1] + V[2]) + S[1] * (V[0] + V[2]) + S[2] * (V[0] + V[1]);
    const cx C = S[0] * V[1] * V[2] + S[1] * V[0] * V[2] + S[2] * V[0] * V[1];
    if (std::abs(A) <= kFloatTiny) A = kFloatStub;
    const cx w = std::sqrt(B * B - 4.0 * A * C);
    const cx r1 = (B + w) / (2.0 * A);
    const cx r2 = (B - w) / (2.0 * A);
    const double m1 = std::abs(r1);
    const double m2 = std::abs(r2);
    if (m1 < m2 && m1 > 0.0 && m1 <= 1.0) return r1;
    if (m2 > 0.0 && m2 <= 1.0) return r2;
    return cx(0.0, 0.0);
}

// Sum of the phase currents of a floating-star constant-current load for a
// neutral voltage Vn.
cx floating_current_sum(const cx I[3], const cx V[3], cx Vn) {
    cx f(0.0, 0.0);
    for (int c = 0; c < 3; ++c) f += constant_current_injection(V[c] - Vn, I[c]);
    return f;
}

cx floating_current_neutral(const cx I[3], const cx V[3]) {
    const cx delta(1e-6, 1e-6);
    cx Vn = (V[0] + V[1] + V[2]) / 3.0;
    for (int it = 0; it < 25; ++it) {
        const cx f = floating_current_sum(I, V, Vn);
        if (std::abs(f) < 1e-9) break;
        const cx df = (floating_current_sum(I, V, Vn + delta) - f) / delta;
        if (std::abs(df) <= 1e-12) break;
        Vn -= 0.7 * f / df;
    }
    return Vn;
}

// A device entry other than an exact zero takes part: a NaN one too, so that
// it reaches the mismatch instead of vanishing.
bool given(cx v) { return v != 0.0; }

bool any_phase(const arma::cx_vec4& v) { return given(v(1)) || given(v(2)) || given(v(3)); }

// The first count devices grouped by their bus (negative: left out), in
// device order within a bus: those of bus b are items[start[b]] ..
// items[start[b + 1] - 1].
void group_by_bus(const arma::ivec& bus_idx, uint64_t count, uint64_t nbus, std::vector<arma::uword>& start,
                  std::vector<arma::uword>& items) {
    start.assign(nbus + 1, 0);
    for (uint64_t k = 0; k < count; ++k)
        if (bus_idx[k] >= 0) ++start[static_cast<arma::uword>(bus_idx[k]) + 1];
    for (uint64_t b = 0; b < nbus; ++b) start[b + 1] += start[b];
    items.resize(start[nbus]);
    std::vector<arma::uword> next(start.begin(), start.end() - 1);
    for (uint64_t k = 0; k < count; ++k)
        if (bus_idx[k] >= 0) items[next[static_cast<arma::uword>(bus_idx[k])]++] = k;
}

}  // namespace

PfBasicFormulation3Ph::PfBasicFormulation3Ph(const NumericalCircuit& circuit, const PowerFlowOptions& options_)
    : PfFormulationTemplate(arma::cx_vec(), options_), nc(circuit) {
    const BusData& bd = nc.bus_data;
    const PassiveBranchData& br = nc.passive_branch_data;
    const ShuntData& sh = nc.shunt_data;
    const LoadData& ld = nc.load_data;
    const GeneratorData& gd = nc.generator_data;
    nbus_ = bd.nbus;
    phase_base_ = nc.Sbase / 3.0;

    // Validate the data read below before anything is built.
    require(bd.Vbus.n_elem >= nbus_ && bd.bus_types.size() >= nbus_, "bus block shorter than nbus");
    const uint64_t nbr = br.nelm;
    require(br.active.n_elem >= nbr && br.F.n_elem >= nbr && br.T.n_elem >= nbr && br.rates.n_elem >= nbr &&
                br.Yff_3ph.size() >= nbr && br.Yft_3ph.size() >= nbr && br.Ytf_3ph.size() >= nbr &&
                br.Ytt_3ph.size() >= nbr,
            "branch block shorter than nelm (compile with fill_three_phase)");
    for (uint64_t k = 0; k < nbr; ++k) {
        check_bus(br.F[k], nbus_, "branch from bus out of range");
        check_bus(br.T[k], nbus_, "branch to bus out of range");
    }
    require(sh.active.n_elem >= sh.nelm && sh.bus_idx.n_elem >= sh.nelm && sh.Y3.size() >= sh.nelm,
            "shunt block shorter than nelm");
    for (uint64_t k = 0; k < sh.nelm; ++k) check_bus(sh.bus_idx[k], nbus_, "shunt bus out of range");
    require(ld.active.n_elem >= ld.nelm && ld.bus_idx.n_elem >= ld.nelm && ld.Y3.size() >= ld.nelm &&
                ld.S3_star.size() >= ld.nelm && ld.I3_star.size() >= ld.nelm && ld.S3_delta.size() >= ld.nelm &&
                ld.I3_delta.size() >= ld.nelm && ld.S3_floating.size() >= ld.nelm &&
                ld.I3_floating.size() >= ld.nelm,
            "load block shorter than nelm");
    for (uint64_t k = 0; k < ld.nelm; ++k) check_bus(ld.bus_idx[k], nbus_, "load bus out of range");
    for (const GeneratorData* block : {&gd, static_cast<const GeneratorData*>(&nc.battery_data)}) {
        const GeneratorData& b = *block;
        require(b.active.n_elem >= b.nelm && b.bus_idx.n_elem >= b.nelm && b.p.n_elem >= b.nelm &&
                    b.q.n_elem >= b.nelm,
                "generator or battery block shorter than nelm");
        for (uint64_t k = 0; k < b.nelm; ++k) check_bus(b.bus_idx[k], nbus_, "generator or battery bus out of range");
    }
    // HVDC links inject their set-point power at both ends, as in the
    // single-phase flow's limited path (every angle difference zero, so a
    // droop-controlled link carries its set point).
    const HvdcData& hd = nc.hvdc_data;
    require(hd.active.n_elem >= hd.nelm && hd.F.n_elem >= hd.nelm && hd.T.n_elem >= hd.nelm,
            "HVDC block shorter than nelm");
    for (uint64_t k = 0; k < hd.nelm; ++k)
        if (hd.active[k] != 0) {
            check_bus(hd.F[k], nbus_, "HVDC from bus out of range");
            check_bus(hd.T[k], nbus_, "HVDC to bus out of range");
        }
    hvdc_ = compute_hvdc_flows(hd, arma::vec(hd.nbus, arma::fill::zeros), nc.Sbase);
    hvdc_p_.zeros(nbus_);
    for (uint64_t k = 0; k < hd.nelm; ++k)
        if (hd.active[k] != 0 && hd.F[k] >= 0 && hd.T[k] >= 0) {
            hvdc_p_[static_cast<arma::uword>(hd.F[k])] += hvdc_.Pf[k] * nc.Sbase;
            hvdc_p_[static_cast<arma::uword>(hd.T[k])] += hvdc_.Pt[k] * nc.Sbase;
        }

    Yff_3ph.assign(br.Yff_3ph.begin(), br.Yff_3ph.begin() + static_cast<std::ptrdiff_t>(nbr));
    Yft_3ph.assign(br.Yft_3ph.begin(), br.Yft_3ph.begin() + static_cast<std::ptrdiff_t>(nbr));
    Ytf_3ph.assign(br.Ytf_3ph.begin(), br.Ytf_3ph.begin() + static_cast<std::ptrdiff_t>(nbr));
    Ytt_3ph.assign(br.Ytt_3ph.begin(), br.Ytt_3ph.begin() + static_cast<std::ptrdiff_t>(nbr));

    const arma::uword n = 4 * nbus_;
    // Bus types as the single-phase flow sees them: a circuit without a slack
    // bus gets one among its PV buses.
    const std::vector<BusMode> types = nc.get_simulation_indices().types;

    // Start voltages of every global node.
    arma::cx_vec V0(n, arma::fill::zeros);
    for (uint64_t b = 0; b < nbus_; ++b) {
        const double U = std::abs(bd.Vbus[b]);
        const double th = std::arg(bd.Vbus[b]);
        V0[4 * b] = types[b] == BusMode::Slack ? cx(0.0, 0.0) : cx(0.0001, 0.0);
        V0[4 * b + 1] = std::polar(U, th);
        V0[4 * b + 2] = std::polar(U, th - kTwoPiThirds);
        V0[4 * b + 3] = std::polar(U, th + kTwoPiThirds);
    }

    // Conductor admittance matrix, assembled in compressed-column form. An
    // exact zero would add nothing to its sum: it is left out at once.
    std::vector<arma::uword> rows, cols;
    std::vector<cx> vals;
    auto add_block = [&](uint64_t bi, uint64_t bj, const arma::cx_mat44& Y, double scale) {
        for (arma::uword r = 0; r < 4; ++r)
            for (arma::uword c = 0; c < 4; ++c) {
                const cx v = Y(r, c) / scale;
                if (v == 0.0) continue;
                rows.push_back(4 * bi + r);
                cols.push_back(4 * bj + c);
                vals.push_back(v);
            }
    };
    for (uint64_t k = 0; k < nbr; ++k) {
        if (br.active[k] == 0 || br.F[k] < 0 || br.T[k] < 0) continue;
        const auto f = static_cast<uint64_t>(br.F[k]);
        const auto t = static_cast<uint64_t>(br.T[k]);
        add_block(f, f, Yff_3ph[k], 1.0);
        add_block(f, t, Yft_3ph[k], 1.0);
        add_block(t, f, Ytf_3ph[k], 1.0);
        add_block(t, t, Ytt_3ph[k], 1.0);
    }
    for (uint64_t k = 0; k < sh.nelm; ++k)
        if (sh.active[k] != 0 && sh.bus_idx[k] >= 0) {
            const auto b = static_cast<uint64_t>(sh.bus_idx[k]);
            add_block(b, b, sh.Y3[k], phase_base_);
        }
    for (uint64_t k = 0; k < ld.nelm; ++k)
        if (ld.active[k] != 0 && ld.bus_idx[k] >= 0) {
            const auto b = static_cast<uint64_t>(ld.bus_idx[k]);
            add_block(b, b, ld.Y3[k], phase_base_);
        }
    Ybus_3ph = csc_from_triplets<cx>(n, n, rows, cols, vals);

    // Node selection: a node takes part when the network reaches it or a load
    // draws on it.
    std::vector<bool> load_node(n, false);
    for (uint64_t k = 0; k < ld.nelm; ++k) {
        if (ld.active[k] == 0 || ld.bus_idx[k] < 0) continue;
        const auto b = static_cast<uint64_t>(ld.bus_idx[k]);
        for (arma::uword c = 0; c < 4; ++c) {
            bool used = given(ld.S3_star[k](c)) || given(ld.I3_star[k](c));
            if (c != 0)
                used = used || given(ld.S3_delta[k](c)) || given(ld.I3_delta[k](c)) ||
                       given(ld.S3_floating[k](c)) || given(ld.I3_floating[k](c));
            if (used) load_node[4 * b + c] = true;
        }
    }
    // Unknowns and equations by bus type, as the single-phase formulation
    // picks them, applied to each phase node: a voltage-controlled bus holds
    // the magnitude of each of its phases at its set point. Neutral nodes of
    // non-slack buses always balance their current.
    auto node_used = [&](arma::uword g) {
        if (load_node[g]) return true;
        for (arma::uword e = Ybus_3ph.col_ptrs[g]; e < Ybus_3ph.col_ptrs[g + 1]; ++e)
            if (given(Ybus_3ph.values[e])) return true;
        return false;
    };
    std::vector<arma::uword> selected, angle, magnitude, reactive;
    for (arma::uword b = 0; b < nbus_; ++b) {
        const BusMode type = types[b];
        const bool used[4] = {node_used(4 * b), node_used(4 * b + 1), node_used(4 * b + 2), node_used(4 * b + 3)};
        // A slack bus that nothing reaches (an island of its own) still holds
        // its set-point voltage on its phases; its neutral stays at 0.
        const bool lone_slack = type == BusMode::Slack && !(used[0] || used[1] || used[2] || used[3]);
        for (arma::uword c = 0; c < 4; ++c) {
            const arma::uword g = 4 * b + c;
            if (!used[c] && !(lone_slack && c != 0)) continue;
            const arma::uword i = selected.size();
            selected.push_back(g);
            if (type == BusMode::Slack) continue;
            const bool neutral = c == 0;
            angle.push_back(i);
            if (neutral || type == BusMode::PQ || type == BusMode::P) magnitude.push_back(i);
            if (neutral || type == BusMode::PQ || type == BusMode::PQV) reactive.push_back(i);
        }
    }
    node_idx = arma::uvec(selected);
    idx_dVa = arma::uvec(angle);
    idx_dVm = arma::uvec(magnitude);
    idx_dP = idx_dVa;
    idx_dQ = arma::uvec(reactive);

    V = V0.elem(node_idx);
    Vm = modules(V);
    Va.set_size(V.n_elem);
    for (arma::uword i = 0; i < V.n_elem; ++i) Va[i] = std::atan2(V[i].imag(), V[i].real());
    Scalc.zeros(V.n_elem);
    Vf_.zeros(n);
    build_jacobian_structure();
}

void PfBasicFormulation3Ph::build_jacobian_structure() {
    const GeneratorData& gd = nc.generator_data;
    const LoadData& ld = nc.load_data;
    group_by_bus(gd.bus_idx, gd.nelm, nbus_, bus_gen_start_, bus_gens_);
    group_by_bus(nc.battery_data.bus_idx, nc.battery_data.nelm, nbus_, bus_bat_start_, bus_bats_);
    group_by_bus(ld.bus_idx, ld.nelm, nbus_, bus_load_start_, bus_loads_);
    Ybus_rows_ = Ybus_3ph.st();

    const arma::uword n = 4 * nbus_;
    const arma::uword m = node_idx.n_elem;
    std::vector<arma::uword> local(n, kNone);
    for (arma::uword i = 0; i < m; ++i) local[node_idx[i]] = i;

    // Node pattern: the mismatch of local node r depends on the voltage of
    // local node c when c = r, when Ybus_3ph joins them, or when a load
    // draws a current on both (neutral return, delta pair, floating star).
    std::vector<arma::uword> rows, cols;
    auto depends = [&](arma::uword gr, arma::uword gc) {
        if (local[gr] != kNone && local[gc] != kNone) {
            rows.push_back(local[gr]);
            cols.push_back(local[gc]);
        }
    };
    auto couple = [&](arma::uword a, arma::uword b) {
        depends(a, b);
        depends(b, a);
    };
    for (arma::uword i = 0; i < m; ++i) depends(node_idx[i], node_idx[i]);
    for (arma::uword gc = 0; gc < n; ++gc)
        for (arma::uword e = Ybus_3ph.col_ptrs[gc]; e < Ybus_3ph.col_ptrs[gc + 1]; ++e)
            depends(Ybus_3ph.row_indices[e], gc);
    for (uint64_t k = 0; k < ld.nelm; ++k) {
        if (ld.active[k] == 0 || ld.bus_idx[k] < 0) continue;
        const arma::uword nn = 4 * static_cast<arma::uword>(ld.bus_idx[k]);
        if (given(ld.S3_star[k](0)) || given(ld.I3_star[k](0)))
            for (arma::uword c = 1; c < 4; ++c)
                if (given(ld.S3_star[k](c)) || given(ld.I3_star[k](c))) couple(nn, nn + c);
        for (arma::uword c = 1; c < 4; ++c)
            if (given(ld.S3_delta[k](c)) || given(ld.I3_delta[k](c))) couple(nn + c, nn + c % 3 + 1);
        if (any_phase(ld.S3_floating[k]) || any_phase(ld.I3_floating[k])) {
            couple(nn + 1, nn + 2);
            couple(nn + 2, nn + 3);
            couple(nn + 3, nn + 1);
        }
    }
    const arma::sp_mat nodes = csc_from_triplets<double>(m, m, rows, cols, std::vector<double>(rows.size(), 1.0));

    // Equations of each local node: its active and reactive balances.
    const arma::uword np = idx_dP.n_elem;
    p_row_.assign(m, kNone);
    q_row_.assign(m, kNone);
    for (arma::uword k = 0; k < np; ++k) p_row_[idx_dP[k]] = k;
    for (arma::uword k = 0; k < idx_dQ.n_elem; ++k) q_row_[idx_dQ[k]] = np + k;
    reach_start_.assign(1, 0);
    reach_.clear();
    for (arma::uword h = 0; h < m; ++h) {
        for (arma::uword e = nodes.col_ptrs[h]; e < nodes.col_ptrs[h + 1]; ++e) {
            const arma::uword r = nodes.row_indices[e];
            if (p_row_[r] == kNone && q_row_[r] == kNone) continue;
            const arma::uword g = node_idx[r];
            const arma::uword* first = Ybus_rows_.row_indices + Ybus_rows_.col_ptrs[g];
            const arma::uword* last = Ybus_rows_.row_indices + Ybus_rows_.col_ptrs[g + 1];
            const arma::uword* at = std::lower_bound(first, last, node_idx[h]);
            const bool joined = at != last && *at == node_idx[h];
            const arma::uword y = joined ? static_cast<arma::uword>(at - Ybus_rows_.row_indices) : kNone;
            reach_.push_back({g, p_row_[r], q_row_[r], y});
        }
        reach_start_.push_back(reach_.size());
    }

    // Both unknowns of a node (angle, magnitude) reach the equations of the
    // nodes it reaches; rows ascend since the active balances come first.
    jac_col_ptrs_.assign(1, 0);
    jac_row_indices_.clear();
    auto add_column = [&](arma::uword h) {
        for (arma::uword e = reach_start_[h]; e < reach_start_[h + 1]; ++e)
            if (reach_[e].p != kNone) jac_row_indices_.push_back(reach_[e].p);
        for (arma::uword e = reach_start_[h]; e < reach_start_[h + 1]; ++e)
            if (reach_[e].q != kNone) jac_row_indices_.push_back(reach_[e].q);
        jac_col_ptrs_.push_back(jac_row_indices_.size());
    };
    for (arma::uword k = 0; k < idx_dVa.n_elem; ++k) add_column(idx_dVa[k]);
    for (arma::uword k = 0; k < idx_dVm.n_elem; ++k) add_column(idx_dVm[k]);
    const arma::uword n_eq = np + idx_dQ.n_elem;
    jac_groups_ = group_independent_columns(n_eq, jac_col_ptrs_, jac_row_indices_);
    // The constructor drops zeros: built on placeholders, the values are
    // written by each factorisation.
    jac_structure_ = arma::sp_mat(arma::uvec(jac_row_indices_), arma::uvec(jac_col_ptrs_),
                                  arma::vec(jac_row_indices_.size(), arma::fill::ones), n_eq,
                                  jac_col_ptrs_.size() - 1);
}

void PfBasicFormulation3Ph::set_x(const arma::vec& x) {
    const arma::uword na = idx_dVa.n_elem;
    for (arma::uword i = 0; i < na; ++i) Va(idx_dVa[i]) = x(i);
    for (arma::uword i = 0; i < idx_dVm.n_elem; ++i) Vm(idx_dVm[i]) = x(na + i);
    for (arma::uword i = 0; i < V.n_elem; ++i) V[i] = std::polar(Vm[i], Va[i]);
}

arma::vec PfBasicFormulation3Ph::get_x() {
    arma::vec x(idx_dVa.n_elem + idx_dVm.n_elem);
    const arma::uword na = idx_dVa.n_elem;
    for (arma::uword i = 0; i < na; ++i) x[i] = Va[idx_dVa[i]];
    for (arma::uword i = 0; i < idx_dVm.n_elem; ++i) x[na + i] = Vm[idx_dVm[i]];
    return x;
}

uint64_t PfBasicFormulation3Ph::size() { return idx_dVa.n_elem + idx_dVm.n_elem; }

arma::cx_vec PfBasicFormulation3Ph::full_voltage() const {
    arma::cx_vec Vf(4 * nbus_, arma::fill::zeros);
    for (arma::uword i = 0; i < node_idx.n_elem; ++i) Vf[node_idx[i]] = V[i];
    return Vf;
}

void PfBasicFormulation3Ph::device_currents(const arma::cx_vec& Vf, arma::cx_vec& Id) const {
    Id.zeros(Vf.n_elem);
    for (arma::uword b = 0; b < nbus_; ++b) add_device_currents(b, Vf, Id);
}

void PfBasicFormulation3Ph::add_device_currents(arma::uword bus, const arma::cx_vec& Vf, arma::cx_vec& Id) const {
    // Balanced injections: a third of the power on each energised phase.
    auto inject = [&](cx S) {
        for (arma::uword c = 1; c < 4; ++c) {
            const arma::uword g = 4 * bus + c;
            if (energised(Vf, g)) Id[g] += std::conj(S / (3.0 * Vf[g]));
        }
    };
    const GeneratorData& gd = nc.generator_data;
    for (arma::uword e = bus_gen_start_[bus]; e < bus_gen_start_[bus + 1]; ++e) {
        const uint64_t k = bus_gens_[e];
        if (gd.active[k] != 0) inject(cx(gd.p[k], gd.q[k]));
    }
    const BatteryData& bat = nc.battery_data;
    for (arma::uword e = bus_bat_start_[bus]; e < bus_bat_start_[bus + 1]; ++e) {
        const uint64_t k = bus_bats_[e];
        if (bat.active[k] != 0) inject(cx(bat.p[k], bat.q[k]));
    }
    if (hvdc_p_[bus] != 0.0) inject(cx(hvdc_p_[bus], 0.0));

    const LoadData& ld = nc.load_data;
    for (arma::uword e = bus_load_start_[bus]; e < bus_load_start_[bus + 1]; ++e) {
        const uint64_t k = bus_loads_[e];
        if (ld.active[k] == 0) continue;
        const arma::uword nn = 4 * bus;
        const arma::uword ga = nn + 1, gb = nn + 2, gc = nn + 3;
        const arma::cx_vec4& Sst = ld.S3_star[k];
        const arma::cx_vec4& Ist = ld.I3_star[k];
        const bool neutral_return = std::abs(Sst(0)) > 0.0 || std::abs(Ist(0)) > 0.0;
        const bool usable = neutral_return && energised(Vf, nn);

        // Star, constant power.
        for (arma::uword c = 1; c < 4; ++c) {
            const cx s = Sst(c);
            const arma::uword g = nn + c;
            if (!given(s) || !energised(Vf, g)) continue;
            if (usable) {
                const cx u = Vf[g] - Vf[nn];
                if (std::abs(u) > kTiny) {
                    const cx Ic = std::conj(s / u);
                    Id[g] -= Ic;
                    Id[nn] += Ic;
                }
            } else {
                Id[g] -= std::conj(s / Vf[g]);
            }
        }
        // Star, constant current.
        for (arma::uword c = 1; c < 4; ++c) {
            const cx i0 = Ist(c);
            const arma::uword g = nn + c;
            if (!given(i0) || !energised(Vf, g)) continue;
            const cx u = usable ? Vf[g] - Vf[nn] : Vf[g];
            const cx Ic = constant_current_injection(u, i0);
            Id[g] -= Ic;
            if (usable) Id[nn] += Ic;
        }
        // Delta, constant power and constant current, pairs a-b, b-c, c-a.
        const arma::uword pairs[3][2] = {{ga, gb}, {gb, gc}, {gc, ga}};
        for (arma::uword m = 0; m < 3; ++m)
            add_delta_load_current(Id, Vf, pairs[m][0], pairs[m][1], ld.S3_delta[k](m + 1));
        for (arma::uword m = 0; m < 3; ++m)
            add_delta_current_load(Id, Vf, pairs[m][0], pairs[m][1], ld.I3_delta[k](m + 1));

        const bool all_on = energised(Vf, ga) && energised(Vf, gb) && energised(Vf, gc);
        const cx Vp[3] = {Vf[ga], Vf[gb], Vf[gc]};
        // Floating star, constant power.
        if (any_phase(ld.S3_floating[k]) && all_on) {
            const cx S[3] = {ld.S3_floating[k](1), ld.S3_floating[k](2), ld.S3_floating[k](3)};
            const cx Vn = floating_star_neutral(S, Vp);
            for (arma::uword c = 0; c < 3; ++c) {
                const cx u = Vp[c] - Vn;
                const cx Ic = (std::abs(Vp[c]) > kFloatTiny && std::abs(u) > kFloatTiny) ? std::conj(S[c] / u)
                                                                                         : kFloatStub;
                Id[nn + 1 + c] -= Ic;
            }
        }
        // Floating star, constant current.
        if (any_phase(ld.I3_floating[k]) && all_on) {
            const cx I[3] = {ld.I3_floating[k](1), ld.I3_floating[k](2), ld.I3_floating[k](3)};
            const cx Vn = floating_current_neutral(I, Vp);
            for (arma::uword c = 0; c < 3; ++c) Id[nn + 1 + c] -= constant_current_injection(Vp[c] - Vn, I[c]);
        }
    }
}

cx PfBasicFormulation3Ph::node_mismatch(arma::uword g) const {
    if (g % 4 != 0) return Vf_[g] * std::conj(Ibus_[g]) - Vf_[g] * std::conj(Id_[g]) / phase_base_;
    return Ibus_[g] - Id_[g] / phase_base_;
}

void PfBasicFormulation3Ph::evaluate_mismatch(arma::vec& f, bool store_power) {
    for (arma::uword i = 0; i < node_idx.n_elem; ++i) Vf_[node_idx[i]] = V[i];
    sp_times_cx_vec(Ybus_3ph, Vf_, Ibus_);
    device_currents(Vf_, Id_);
    f.set_size(idx_dP.n_elem + idx_dQ.n_elem);
    for (arma::uword i = 0; i < node_idx.n_elem; ++i) {
        const arma::uword g = node_idx[i];
        if (store_power) Scalc[i] = Vf_[g] * std::conj(Ibus_[g]);
        const cx d = node_mismatch(g);
        if (p_row_[i] != kNone) f[p_row_[i]] = d.real();
        if (q_row_[i] != kNone) f[q_row_[i]] = d.imag();
    }
}

arma::vec PfBasicFormulation3Ph::get_fx() {
    evaluate_mismatch(fx, true);
    return fx;
}

PfUpdateResult PfBasicFormulation3Ph::update(const arma::vec& x, double) {
    set_x(x);
    get_fx();
    error = fx.is_empty() ? 0.0 : infinity_norm(fx);
    converged = error <= options.tolerance;
    return {fx, get_x(), converged, error};
}

PfCheckResult PfBasicFormulation3Ph::check_error(const arma::vec& x) {
    const arma::vec x0 = get_x();
    const arma::vec fx0 = fx;
    set_x(x);
    const arma::vec f = get_fx();
    const double e = f.is_empty() ? 0.0 : infinity_norm(f);
    set_x(x0);
    fx = fx0;
    return {x, e};
}

arma::sp_mat PfBasicFormulation3Ph::get_J() {
    arma::sp_mat J;
    fill_jacobian(J);
    return J;
}

const arma::sp_mat& PfBasicFormulation3Ph::jacobian() {
    fill_jacobian(jacobian_);
    return jacobian_;
}

void PfBasicFormulation3Ph::fill_jacobian(arma::sp_mat& J) {
    // The differences are taken at the state as set_x gives it (a start
    // voltage may differ from it in the last bits); the state is restored.
    const arma::vec x0 = get_x();
    const arma::cx_vec V_state = V;
    set_x(x0);
    const bool restated = std::memcmp(V.memptr(), V_state.memptr(), V.n_elem * sizeof(cx)) != 0;
    const arma::vec f0 = get_fx();
    V_work_ = V;
    f_work_ = f0;
    sp_entry_products(Ybus_rows_, Vf_, prod_work_);
    const arma::uword na = idx_dVa.n_elem;
    auto node_of = [&](arma::uword j) { return j < na ? idx_dVa[j] : idx_dVm[j - na]; };
    // Unknown j steps the angle or the magnitude of one local node, then
    // goes back to the state.
    auto step = [&](arma::uword j) {
        const arma::uword i = node_of(j);
        (j < na ? Va[i] : Vm[i]) = x0[j] + kJacobianStep;
        V[i] = std::polar(Vm[i], Va[i]);
        Vf_[node_idx[i]] = V[i];
    };
    auto step_back = [&](arma::uword j) {
        const arma::uword i = node_of(j);
        (j < na ? Va[i] : Vm[i]) = x0[j];
        V[i] = V_work_[i];
        Vf_[node_idx[i]] = V_work_[i];
    };
    // Group by group: step its unknowns and recompute the currents of the
    // devices of their buses (no other device sees a step); then, unknown by
    // unknown, evaluate the mismatch of the nodes its step reaches (no other
    // step of the group reaches them), keep the differences of its
    // structural entries and step it back. The device currents are put back
    // at the end of the group.
    std::vector<double>& diff = diff_work_;
    diff.resize(jac_row_indices_.size());
    bus_work_.assign(nbus_, kNone);  // the last group that stepped a node of the bus
    Id_work_.set_size(Id_.n_elem);
    std::vector<arma::uword> stepped_buses;
    for (arma::uword grp = 0; grp < jac_groups_.size(); ++grp) {
        const arma::uword first = jac_groups_.start[grp], last = jac_groups_.start[grp + 1];
        stepped_buses.clear();
        for (arma::uword k = first; k < last; ++k) {
            const arma::uword j = jac_groups_.columns[k];
            step(j);
            const arma::uword b = node_idx[node_of(j)] / 4;
            if (bus_work_[b] != grp) {
                bus_work_[b] = grp;
                stepped_buses.push_back(b);
            }
        }
        for (const arma::uword b : stepped_buses) {
            for (arma::uword c = 4 * b; c < 4 * b + 4; ++c) {
                Id_work_[c] = Id_[c];
                Id_[c] = 0.0;
            }
            add_device_currents(b, Vf_, Id_);
        }
        for (arma::uword k = first; k < last; ++k) {
            const arma::uword j = jac_groups_.columns[k];
            const arma::uword h = node_of(j);
            for (arma::uword e = reach_start_[h]; e < reach_start_[h + 1]; ++e) {
                const EquationNode& r = reach_[e];
                Ibus_[r.g] = sp_row_from_products(Ybus_rows_, prod_work_, r.g, r.y, V[h]);
                const cx d = node_mismatch(r.g);
                if (r.p != kNone) f_work_[r.p] = d.real();
                if (r.q != kNone) f_work_[r.q] = d.imag();
            }
            for (arma::uword e = jac_col_ptrs_[j]; e < jac_col_ptrs_[j + 1]; ++e) {
                const arma::uword r = jac_row_indices_[e];
                diff[e] = (f_work_[r] - f0[r]) / kJacobianStep;
            }
            step_back(j);
        }
        for (const arma::uword b : stepped_buses)
            for (arma::uword c = 4 * b; c < 4 * b + 4; ++c) Id_[c] = Id_work_[c];
    }
    if (restated) {
        V = V_state;
        get_fx();
    }

    // Compressed-column arrays of the non-zero differences, written into J
    // when it has their number of entries.
    const arma::uword n_rows = f0.n_elem, n_cols = x0.n_elem;
    arma::uword nnz = 0;
    for (const double v : diff) nnz += v != 0.0 ? 1 : 0;
    const bool in_place = J.n_rows == n_rows && J.n_cols == n_cols && J.n_nonzero == nnz;
    arma::uvec row_indices, col_ptrs;
    arma::vec values;
    if (!in_place) {
        row_indices.set_size(nnz);
        col_ptrs.set_size(n_cols + 1);
        values.set_size(nnz);
    }
    arma::uword* ri = in_place ? arma::access::rwp(J.row_indices) : row_indices.memptr();
    arma::uword* cp = in_place ? arma::access::rwp(J.col_ptrs) : col_ptrs.memptr();
    double* val = in_place ? arma::access::rwp(J.values) : values.memptr();
    arma::uword out = 0;
    cp[0] = 0;
    for (arma::uword j = 0; j < n_cols; ++j) {
        for (arma::uword e = jac_col_ptrs_[j]; e < jac_col_ptrs_[j + 1]; ++e)
            if (diff[e] != 0.0) {
                ri[out] = jac_row_indices_[e];
                val[out] = diff[e];
                ++out;
            }
        cp[j + 1] = out;
    }
    if (!in_place) J = arma::sp_mat(row_indices, col_ptrs, values, n_rows, n_cols);
}

bool PfBasicFormulation3Ph::lay_on_structure(const arma::sp_mat& J) {
    const arma::uword n_cols = jac_structure_.n_cols;
    if (J.n_rows != jac_structure_.n_rows || J.n_cols != n_cols) return false;
    J.sync();
    double* out = arma::access::rwp(jac_structure_.values);
    for (arma::uword j = 0; j < n_cols; ++j) {
        arma::uword e = jac_col_ptrs_[j];
        const arma::uword end = jac_col_ptrs_[j + 1];
        for (arma::uword q = J.col_ptrs[j]; q < J.col_ptrs[j + 1]; ++q) {
            while (e < end && jac_row_indices_[e] < J.row_indices[q]) out[e++] = 0.0;
            if (e == end || jac_row_indices_[e] != J.row_indices[q]) return false;
            out[e++] = J.values[q];
        }
        while (e < end) out[e++] = 0.0;
    }
    return true;
}

SparseLuReal& PfBasicFormulation3Ph::factorize_jacobian(const arma::sp_mat& J, SparseLuStatus& status) {
    return PfFormulationTemplate::factorize_jacobian(lay_on_structure(J) ? jac_structure_ : J, status);
}

NumericPowerFlowResults PfBasicFormulation3Ph::get_solution(int64_t iterations) {
    const PassiveBranchData& br = nc.passive_branch_data;
    const uint64_t nbr = br.nelm;
    const HvdcData& hd = nc.hvdc_data;
    NumericPowerFlowResults r(4 * nbus_, 4 * nbr, hd.nelm, 0);
    const arma::cx_vec Vf = full_voltage();
    r.V = Vf;
    r.norm_f = error;
    r.converged = converged;
    r.iterations = iterations;
    r.method = options.solver_type;
    r.elapsed = elapsed;
    // Bus powers: what the devices of each conductor give to the network,
    // that is the sum of the flows leaving it over its branches (shunt and
    // load admittances are devices, not branches). Out-of-service branches
    // carry nothing.
    r.Scalc.zeros(4 * nbus_);
    for (uint64_t k = 0; k < nbr; ++k) {
        if (br.active[k] == 0 || br.F[k] < 0 || br.T[k] < 0) continue;
        const auto f = static_cast<arma::uword>(br.F[k]);
        const auto t = static_cast<arma::uword>(br.T[k]);
        const arma::cx_vec4 Vfr = Vf.subvec(4 * f, 4 * f + 3);
        const arma::cx_vec4 Vto = Vf.subvec(4 * t, 4 * t + 3);
        const arma::cx_vec4 If = Yff_3ph[k] * Vfr + Yft_3ph[k] * Vto;
        const arma::cx_vec4 It = Ytf_3ph[k] * Vfr + Ytt_3ph[k] * Vto;
        const arma::cx_vec4 Sf = phase_base_ * (Vfr % arma::conj(If));
        const arma::cx_vec4 St = phase_base_ * (Vto % arma::conj(It));
        for (arma::uword c = 0; c < 4; ++c) {
            const arma::uword e = 4 * k + c;
            r.If[e] = If(c);
            r.It[e] = It(c);
            r.Sf[e] = Sf(c);
            r.St[e] = St(c);
            r.losses[e] = Sf(c) + St(c);
            r.Scalc[4 * f + c] += Sf(c);
            r.Scalc[4 * t + c] += St(c);
            // Each conductor against its share of the three-phase rating.
            if (br.rates[k] > 0.0) r.loading[e] = Sf(c) / (br.rates[k] / 3.0);
        }
    }
    // The links' three-phase totals, MW: the powers entering each link at
    // its two ends and its losses.
    for (uint64_t k = 0; k < hd.nelm; ++k) {
        r.Sf_hvdc[k] = cx(-hvdc_.Pf[k] * nc.Sbase, 0.0);
        r.St_hvdc[k] = cx(-hvdc_.Pt[k] * nc.Sbase, 0.0);
        r.losses_hvdc[k] = cx(hvdc_.losses[k] * nc.Sbase, 0.0);
        r.loading_hvdc[k] = -hvdc_.loading[k];  // by the power entering at the from end
    }
    return r;
}

std::vector<std::string> PfBasicFormulation3Ph::get_x_names() { return std::vector<std::string>(size()); }

std::vector<std::string> PfBasicFormulation3Ph::get_fx_names() {
    return std::vector<std::string>(idx_dP.n_elem + idx_dQ.n_elem);
}

}  // namespace mivo
