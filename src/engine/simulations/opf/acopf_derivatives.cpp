// First and second derivatives of the AC OPF. The branch powers are
// evaluated per branch as truncated second-order Taylor numbers in the six
// local variables (angle and magnitude of both ends, tap module, tap angle),
// which gives their exact gradients and Hessians, taps included; the bus
// balances are the sums of the branch powers at their buses plus the shunts
// and the voltage-dependent loads.

#include <array>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

#include "engine/numerical_circuit/csc_build.h"
#include "engine/simulations/opf/acopf_problem.h"

namespace mivo {

namespace {

// This order is a contract: the indices given to variable() in branch_jets and the cols array in
// evaluate_acopf_problem must both follow it.
constexpr int kLocal = 6;  // va_f, va_t, vm_f, vm_t, m, tau
constexpr int kPacked = kLocal * (kLocal + 1) / 2;

// Position of (i, j) in the upper triangle stored row by row, with swapped indices folded back.
// Row 0 takes positions 0 to 5, so tri(1, 1) = 6 and tri(1, 3) = 8. The loops that advance p by
// one per pair rely on the same order.
constexpr int tri(int i, int j) { return i <= j ? i * kLocal - i * (i - 1) / 2 + (j - i) : tri(j, i); }

// Value, gradient and (upper-triangular) Hessian in the six local variables.
struct Jet {
    double v = 0.0;
    std::array<double, kLocal> g{};
    std::array<double, kPacked> h{};
};

// Seeds an independent variable: unit slope in its own slot and zero curvature. Constants need no
// jet, as they enter as scalar factors.
Jet variable(double value, int i) {
    Jet j;
    j.v = value;
    j.g[i] = 1.0;
    return j;
}

Jet operator+(const Jet& a, const Jet& b) {
    Jet r;
    r.v = a.v + b.v;
    for (int i = 0; i < kLocal; ++i) r.g[i] = a.g[i] + b.g[i];
    for (int i = 0; i < kPacked; ++i) r.h[i] = a.h[i] + b.h[i];
    return r;
}

Jet operator-(const Jet& a, const Jet& b) {
    Jet r;
    r.v = a.v - b.v;
    for (int i = 0; i < kLocal; ++i) r.g[i] = a.g[i] - b.g[i];
    for (int i = 0; i < kPacked; ++i) r.h[i] = a.h[i] - b.h[i];
    return r;
}

Jet operator*(double s, const Jet& a) {
    Jet r;
    r.v = s * a.v;
    for (int i = 0; i < kLocal; ++i) r.g[i] = s * a.g[i];
    for (int i = 0; i < kPacked; ++i) r.h[i] = s * a.h[i];
    return r;
}

Jet operator*(const Jet& a, const Jet& b) {
    Jet r;
    r.v = a.v * b.v;
    for (int i = 0; i < kLocal; ++i) r.g[i] = a.v * b.g[i] + b.v * a.g[i];
    // Product rule to second order; on the diagonal the two cross terms coincide and give 2·a'·b'.
    // Squaring a variable at 3 yields value 9, slope 6 and curvature 2.
    int p = 0;
    for (int i = 0; i < kLocal; ++i)
        for (int j = i; j < kLocal; ++j, ++p)
            r.h[p] = a.v * b.h[p] + b.v * a.h[p] + a.g[i] * b.g[j] + a.g[j] * b.g[i];
    return r;
}

// f(a) for a scalar function with value f0 and derivatives f1, f2 at a.v.
Jet chain(const Jet& a, double f0, double f1, double f2) {
    Jet r;
    r.v = f0;
    for (int i = 0; i < kLocal; ++i) r.g[i] = f1 * a.g[i];
    // The curvature of f(a) has two parts, the curvature of a scaled by f1 and the product of its
    // slopes scaled by f2. Leaving out the second would lose the curvature of the cosines, sines
    // and reciprocals of plain variables.
    int p = 0;
    for (int i = 0; i < kLocal; ++i)
        for (int j = i; j < kLocal; ++j, ++p) r.h[p] = f1 * a.h[p] + f2 * a.g[i] * a.g[j];
    return r;
}

Jet jcos(const Jet& a) { return chain(a, std::cos(a.v), -std::sin(a.v), -std::cos(a.v)); }
Jet jsin(const Jet& a) { return chain(a, std::sin(a.v), std::cos(a.v), -std::sin(a.v)); }
// The argument must not be zero, so a branch needs a nonzero tap module.
Jet jinv(const Jet& a) { return chain(a, 1.0 / a.v, -1.0 / (a.v * a.v), 2.0 / (a.v * a.v * a.v)); }

// Powers at both ends of one branch.
struct BranchJets {
    Jet pf, qf, pt, qt;
};

BranchJets branch_jets(double vaf, double vat, double vmf, double vmt, double mod, double ang,
                       std::complex<double> ys, std::complex<double> ysh2, double vtf, double vtt) {
    const Jet Vf = variable(vmf, 2), Vt = variable(vmt, 3);
    // The tap angle shifts the from side, so it enters with the same sign as the angle of the to
    // bus.
    const Jet phi = variable(vaf, 0) - variable(vat, 1) - variable(ang, 5);
    const Jet c = jcos(phi), s = jsin(phi);
    const Jet im = jinv(variable(mod, 4));
    // The conjugates come from S = V·conj(I). The virtual taps are constants here and are folded
    // into the coefficients, which keeps them out of the jets.
    const std::complex<double> A = std::conj(ys + ysh2) / (vtf * vtf);
    const std::complex<double> B = std::conj(ys) / (vtf * vtt);
    const std::complex<double> C = std::conj(ys + ysh2) / (vtt * vtt);
    // The tap module acts on the from side only: its self term is divided by the module squared,
    // the mutual term by the module once, and the to side self term not at all.
    const Jet vf2m2 = (Vf * Vf) * (im * im);
    const Jet vfvtm = (Vf * Vt) * im;
    const Jet vt2 = Vt * Vt;
    BranchJets out;
    // In complex form the from power is A·vf2m2 - vfvtm·B·e^(j·phi) and the to power is C·vt2 -
    // vfvtm·B·e^(-j·phi). The reversed angle is why the sine terms change sign between the two
    // ends.
    out.pf = A.real() * vf2m2 - vfvtm * (B.real() * c - B.imag() * s);
    out.qf = A.imag() * vf2m2 - vfvtm * (B.real() * s + B.imag() * c);
    out.pt = C.real() * vt2 - vfvtm * (B.real() * c + B.imag() * s);
    out.qt = C.imag() * vt2 - vfvtm * (B.imag() * c - B.real() * s);
    return out;
}

struct Triplets {
    std::vector<arma::uword> r, c;
    std::vector<double> v;
    void add(arma::uword row, arma::uword col, double val) {
        // Exact zeros are not stored, so the sparsity pattern can change from one point x to
        // another. NaN does not compare equal to zero and is kept, so it stays visible in the
        // matrices.
        if (val == 0.0) return;
        r.push_back(row);
        c.push_back(col);
        v.push_back(val);
    }
    // Several branches add to the same position, for example the voltage of a shared bus, so the
    // assembly depends on duplicates being summed.
    arma::sp_mat build(arma::uword nr, arma::uword nc) const { return csc_from_triplets<double>(nr, nc, r, c, v); }
};

// Adds w·(gradient) of a jet into row `row`, local variables mapped to columns.
void add_gradient(Triplets& t, arma::uword row, const Jet& j, const std::array<arma::sword, kLocal>& cols, double w) {
    // A negative column marks a tap quantity that is not a decision variable; its derivative is
    // dropped.
    for (int i = 0; i < kLocal; ++i)
        if (cols[i] >= 0) t.add(row, static_cast<arma::uword>(cols[i]), w * j.g[i]);
}

// Adds w·(Hessian) of a jet, both triangles.
void add_hessian(Triplets& t, const Jet& j, const std::array<arma::sword, kLocal>& cols, double w) {
    if (w == 0.0) return;
    for (int a = 0; a < kLocal; ++a) {
        if (cols[a] < 0) continue;
        for (int b = a; b < kLocal; ++b) {
            if (cols[b] < 0) continue;
            const double val = w * j.h[tri(a, b)];
            t.add(static_cast<arma::uword>(cols[a]), static_cast<arma::uword>(cols[b]), val);
            // The mirrored entry is also right when two local variables share a column, as on a
            // branch with both ends at one bus: the diagonal then receives the cross term twice,
            // as the second derivative of f(x, x) requires.
            if (a != b) t.add(static_cast<arma::uword>(cols[b]), static_cast<arma::uword>(cols[a]), val);
        }
    }
}

}  // namespace

AcOpfDerivatives evaluate_acopf_problem(AcOpfProblem& p, const arma::vec& x, const arma::vec& mu,
                                        const arma::vec& lam, bool want_hessian) {
    // The order matters: the derivatives below read voltages, powers and taps from p, so x has to
    // be unpacked into it first.
    p.unpack_decision_vector(x);
    // Declared in this scope because the reference returned below may point into it and is used
    // until the end.
    AdmittanceMatrices storage;
    const AdmittanceMatrices& adm = acopf_admittances(p, storage);
    evaluate_acopf_values(p, adm, false);

    const AcOpfLayout c = p.layout();
    const AcOpfRows r = p.rows();
    const arma::uword nx = c.n_x;
    const arma::uword n = p.n_bus;
    const double S = p.sbase;
    const bool s_mode = p.slack_mode();
    const arma::uword n_mon = p.monitored_branches.n_elem;
    const arma::uword nG = p.dispatchable_gens.n_elem;
    // Both multiplier vectors are checked even when no Hessian is wanted. Longer vectors pass, and
    // their surplus entries are ignored.
    if (lam.n_elem < p.n_eq || mu.n_elem < p.n_ineq)
        throw std::out_of_range("Col::rows(): indices out of bounds or incorrectly used");

    AcOpfDerivatives d;
    d.fx.zeros(nx);
    // Derivative of c1·P + c2·P² with P = S·pg, taken with respect to the per-unit pg. With S =
    // 100, c1 = 2, c2 = 0.01 and pg = 0.5 it is 200 + 100 = 300 before the cost scale.
    for (arma::uword k = 0; k < p.n_ctrl; ++k)
        d.fx(c.pg + k) = kAcOpfCostScale * (S * p.c1(k) + 2.0 * p.c2(k) * p.pg(k) * S * S);
    if (s_mode) {
        for (arma::uword i = 0; i < p.sl_sf.n_elem; ++i) {
            d.fx(c.sl_sf + i) = p.c_branch_slack(i);
            d.fx(c.sl_st + i) = p.c_branch_slack(i);
        }
        for (arma::uword i = 0; i < p.sl_vmax.n_elem; ++i) {
            d.fx(c.sl_vmax + i) = p.c_vm_slack(i);
            d.fx(c.sl_vmin + i) = p.c_vm_slack(i);
        }
        for (arma::uword i = 0; i < p.sl_vsc.n_elem; ++i) d.fx(c.sl_vsc + i) = kAcOpfCostScale * p.c_vsc_slack(i);
    }

    // Per-branch powers and their derivatives.
    const PassiveBranchData& br = p.nc.passive_branch_data;
    const arma::vec& tap_m = p.nc.active_branch_data.tap_module;
    const arma::vec& tap_a = p.nc.active_branch_data.tap_angle;
    const arma::uword nbr = p.br_f.n_elem;
    std::vector<char> is_dc(n, 0);
    for (arma::uword i = 0; i < p.dc_buses.n_elem; ++i) is_dc[p.dc_buses(i)] = 1;
    // Inverse of monitored_branches: the rating row of a branch, or -1 when it is not monitored.
    // An index beyond the branches throws through at().
    std::vector<arma::sword> mon_pos(nbr, -1);
    for (arma::uword i = 0; i < n_mon; ++i) mon_pos.at(p.monitored_branches(i)) = static_cast<arma::sword>(i);

    // G and H collect the Jacobians of the equalities and inequalities; GH and HH collect their
    // Hessians, already weighted with lam and mu.
    Triplets G, H, GH, HH;
    // At a DC bus the reactive row holds a linear angle condition instead, so its multiplier must
    // not weight any reactive power curvature. The index n + b relies on the reactive rows
    // starting at n.
    const auto lam_q = [&](arma::uword b) { return is_dc[b] ? 0.0 : lam(n + b); };
    for (arma::uword l = 0; l < nbr; ++l) {
        const arma::sword f = p.br_f(l), t = p.br_t(l);
        if (f < 0 || t < 0) continue;
        // A branch with both ends at the same bus is left out of the balances but still has its
        // flow limited when it is monitored.
        const bool in_balance = f != t;
        const arma::sword mp = mon_pos[l];
        if (!in_balance && mp < 0) continue;
        // A controlled tap is read from the decision variables, a fixed one from the circuit data.
        // The jet carries derivatives for both cases, and the -1 in cols discards those of the
        // fixed one.
        const double mod = p.m_pos(l) >= 0 ? p.m(p.m_pos(l)) : tap_m(l);
        const double ang = p.tau_pos(l) >= 0 ? p.tau(p.tau_pos(l)) : tap_a(l);
        const BranchJets bj = branch_jets(p.va(f), p.va(t), p.vm(f), p.vm(t), mod, ang, adm.ys(l), adm.ysh2(l),
                                          br.virtual_tap_f(l), br.virtual_tap_t(l));
        const std::array<arma::sword, kLocal> cols = {
            static_cast<arma::sword>(c.va + f), static_cast<arma::sword>(c.va + t),
            static_cast<arma::sword>(c.vm + f), static_cast<arma::sword>(c.vm + t),
            p.m_pos(l) >= 0 ? static_cast<arma::sword>(c.m + p.m_pos(l)) : -1,
            p.tau_pos(l) >= 0 ? static_cast<arma::sword>(c.tau + p.tau_pos(l)) : -1};
        if (in_balance) {
            // Branch power counts as leaving the bus at both ends, so it enters with +1 and
            // generation further down with -1.
            add_gradient(G, r.p + f, bj.pf, cols, 1.0);
            add_gradient(G, r.p + t, bj.pt, cols, 1.0);
            if (!is_dc[f]) add_gradient(G, r.q + f, bj.qf, cols, 1.0);
            if (!is_dc[t]) add_gradient(G, r.q + t, bj.qt, cols, 1.0);
            if (want_hessian) {
                // The weighted jets are summed first, so the Hessian entries of a branch are added
                // in one pass instead of four.
                const Jet w = lam(r.p + f) * bj.pf + lam_q(f) * bj.qf + lam(r.p + t) * bj.pt + lam_q(t) * bj.qt;
                add_hessian(GH, w, cols, 1.0);
            }
        }
        // The rows of a branch with an infinite rating get no flow derivatives.
        if (mp >= 0 && std::isfinite(p.rate2(static_cast<arma::uword>(mp)))) {
            const arma::uword i = static_cast<arma::uword>(mp);
            // The limit applies to the squared apparent power, and the rating itself is a constant
            // that vanishes from the derivatives.
            const Jet sf2 = bj.pf * bj.pf + bj.qf * bj.qf;
            const Jet st2 = bj.pt * bj.pt + bj.qt * bj.qt;
            add_gradient(H, r.sf + i, sf2, cols, 1.0);
            add_gradient(H, r.st + i, st2, cols, 1.0);
            if (want_hessian) add_hessian(HH, mu(r.sf + i) * sf2 + mu(r.st + i) * st2, cols, 1.0);
        }
    }
    // Bus shunts and constant-impedance loads, vm²·y, and constant-current
    // loads, vm·i.
    const arma::cx_vec& ysh = adm.Yshunt_bus;
    for (arma::uword b = 0; b < n; ++b) {
        // The shunt admittance is conjugated to turn it into a power, whereas y_load is added as
        // it is.
        const std::complex<double> y = std::conj(ysh(b)) + p.y_load(b);
        const std::complex<double> i = p.i_load(b);
        if (y == 0.0 && i == 0.0) continue;
        // Derivative of vm·i + vm²·y. At vm = 1 with i = 0.1 and y = 0.2 it is 0.5. Only the
        // quadratic part leaves a second derivative, 2·y.
        const std::complex<double> d_vm = i + 2.0 * p.vm(b) * y;
        G.add(r.p + b, c.vm + b, d_vm.real());
        if (!is_dc[b]) G.add(r.q + b, c.vm + b, d_vm.imag());
        if (want_hessian) GH.add(c.vm + b, c.vm + b, 2.0 * (lam(r.p + b) * y.real() + lam_q(b) * y.imag()));
    }
    // Linear terms of the balances.
    for (arma::uword k = 0; k < p.n_ctrl; ++k) {
        // An injection without a bus has a negative index and takes no part in the balances.
        const arma::sword b = p.inj_bus(p.ctrl_injections(k));
        if (b < 0) continue;
        G.add(r.p + b, c.pg + k, -1.0);
        if (!is_dc[b]) G.add(r.q + b, c.qg + k, -1.0);
    }
    for (arma::uword k = 0; k < p.n_hvdc; ++k) {
        // The same variable leaves the from bus and arrives at the to bus, so the two entries
        // differ only in sign.
        if (p.hvdc_f(k) >= 0) G.add(r.p + p.hvdc_f(k), c.hvdc + k, 1.0);
        if (p.hvdc_t(k) >= 0) G.add(r.p + p.hvdc_t(k), c.hvdc + k, -1.0);
    }
    for (arma::uword k = 0; k < p.n_vsc; ++k) {
        // Converter powers count as leaving the bus at both ends, like branch powers. Reactive
        // power exists only on the t side, and only if that bus is not DC.
        const arma::sword T = p.vsc_t(k), F = p.vsc_f(k);
        if (T >= 0) {
            G.add(r.p + T, c.pt + k, 1.0);
            if (!is_dc[T]) G.add(r.q + T, c.qt + k, 1.0);
        }
        if (F >= 0) G.add(r.p + F, c.pf + k, 1.0);
    }
    // The reactive row of a DC bus is reused to fix its angle. This works only because the loops
    // above skip reactive entries at DC buses.
    for (arma::uword i = 0; i < p.dc_buses.n_elem; ++i) G.add(r.q + p.dc_buses(i), c.va + p.dc_buses(i), 1.0);
    for (arma::uword j = 0; j < p.n_slack; ++j) G.add(r.ref + j, c.va + p.slack_buses(j), 1.0);
    for (arma::uword j = 0; j < p.n_fixed_vm; ++j) G.add(r.fvm + j, c.vm + p.fixed_vm_buses(j), 1.0);
    for (arma::uword k = 0; k < p.n_vsc; ++k) {
        // The loss row is linear in pt and pf and quadratic in the current. The current row has
        // the form i²·vm² - pt² - qt², which ties the current to the apparent power without a
        // square root.
        const double it = p.vsc_i(k);
        G.add(r.loss + k, c.pt + k, -1.0);
        G.add(r.loss + k, c.pf + k, -1.0);
        G.add(r.loss + k, c.vi + k, p.vsc_alpha2(k) + 2.0 * p.vsc_alpha3(k) * it);
        const arma::sword T = p.vsc_t(k);
        // Without a t bus the voltage counts as zero, which removes the product term and its
        // derivatives from the current row.
        const double u = T >= 0 ? p.vm(T) : 0.0;
        if (T >= 0) G.add(r.cur + k, c.vm + T, 2.0 * it * it * u);
        G.add(r.cur + k, c.pt + k, -2.0 * p.vsc_pt(k));
        G.add(r.cur + k, c.qt + k, -2.0 * p.vsc_qt(k));
        G.add(r.cur + k, c.vi + k, 2.0 * it * u * u);
        if (want_hessian) {
            const double ll = lam(r.loss + k), lc = lam(r.cur + k);
            GH.add(c.vi + k, c.vi + k, 2.0 * p.vsc_alpha3(k) * ll);
            GH.add(c.pt + k, c.pt + k, -2.0 * lc);
            GH.add(c.qt + k, c.qt + k, -2.0 * lc);
            if (T >= 0) {
                const arma::uword bcol = c.vm + T;
                GH.add(c.vi + k, c.vi + k, 2.0 * lc * u * u);
                GH.add(bcol, bcol, 2.0 * lc * it * it);
                // The mixed derivative of i²·vm² is 4·i·vm; it is added on both sides of the
                // diagonal to keep the matrix symmetric.
                GH.add(c.vi + k, bcol, 4.0 * lc * it * u);
                GH.add(bcol, c.vi + k, 4.0 * lc * it * u);
            }
        }
    }

    // Inequalities.
    if (s_mode) {
        for (arma::uword i = 0; i < p.sl_sf.n_elem; ++i) {
            // A slack loosens its limit through -1 in the limit row, and a row of its own, also
            // with -1, keeps it from going negative.
            H.add(r.sf + i, c.sl_sf + i, -1.0);
            H.add(r.st + i, c.sl_st + i, -1.0);
            H.add(r.sl_sf + i, c.sl_sf + i, -1.0);
            H.add(r.sl_st + i, c.sl_st + i, -1.0);
        }
        for (arma::uword j = 0; j < p.sl_vmax.n_elem; ++j) {
            H.add(r.vmax + j, c.sl_vmax + j, -1.0);
            H.add(r.vmin + j, c.sl_vmin + j, -1.0);
            H.add(r.sl_vmax + j, c.sl_vmax + j, -1.0);
            H.add(r.sl_vmin + j, c.sl_vmin + j, -1.0);
        }
    }
    for (arma::uword j = 0; j < p.n_free_vm; ++j) {
        const arma::uword b = p.free_vm_buses(j);
        // Rows are written as value <= 0, so an upper limit has slope +1 and a lower limit -1.
        if (std::isfinite(p.vm_max(b))) H.add(r.vmax + j, c.vm + b, 1.0);
        if (std::isfinite(p.vm_min(b))) H.add(r.vmin + j, c.vm + b, -1.0);
    }
    // A row whose limit is infinite is constant (see the values).
    for (arma::uword k = 0; k < p.n_ctrl; ++k) {
        const arma::uword g = p.ctrl_injections(k);
        if (std::isfinite(p.p_max(g))) H.add(r.pmax + k, c.pg + k, 1.0);
        if (std::isfinite(p.q_max(g))) H.add(r.qmax + k, c.qg + k, 1.0);
        if (std::isfinite(p.p_min(g))) H.add(r.pmin + k, c.pg + k, -1.0);
        if (std::isfinite(p.q_min(g))) H.add(r.qmin + k, c.qg + k, -1.0);
    }
    for (arma::uword i = 0; i < p.n_m; ++i) {
        H.add(r.m_up + i, c.m + i, 1.0);
        H.add(r.m_lo + i, c.m + i, -1.0);
    }
    for (arma::uword i = 0; i < p.n_tau; ++i) {
        H.add(r.tau_up + i, c.tau + i, 1.0);
        H.add(r.tau_lo + i, c.tau + i, -1.0);
    }
    if (p.options.ips_control_q_limits) {
        for (arma::uword i = 0; i < nG; ++i) {
            const arma::sword b = p.inj_bus(p.dispatchable_gens(i));
            if (b < 0) continue;
            const double smax2 = p.s_max(i) * p.s_max(i);
            // The capability limit scales with the voltage: pg² + qg² - vm²·smax² <= 0. Its
            // Hessian is diagonal, with a negative entry for the voltage.
            H.add(r.cap + i, c.vm + b, -2.0 * p.vm(b) * smax2);
            H.add(r.cap + i, c.pg + i, 2.0 * p.pg(i));
            H.add(r.cap + i, c.qg + i, 2.0 * p.qg(i));
            if (want_hessian) {
                const double m_i = mu(r.cap + i);
                HH.add(c.pg + i, c.pg + i, 2.0 * m_i);
                HH.add(c.qg + i, c.qg + i, 2.0 * m_i);
                HH.add(c.vm + b, c.vm + b, -2.0 * m_i * smax2);
            }
        }
    }
    for (arma::uword k = 0; k < p.n_hvdc; ++k) {
        H.add(r.hvdc_up + k, c.hvdc + k, 1.0);
        H.add(r.hvdc_lo + k, c.hvdc + k, -1.0);
    }
    // Keeps the converter current nonnegative. The squared current row alone would accept either
    // sign.
    for (arma::uword k = 0; k < p.n_vsc; ++k) H.add(r.vi_sign + k, c.vi + k, -1.0);
    for (arma::uword j = 0; j < p.n_vsc_rated; ++j) {
        H.add(r.vi_max + j, c.vi + p.rated_vscs(j), 1.0);
        // The slack columns and rows exist only when converter slacks are in use, and are numbered
        // by position j among the rated converters rather than by converter.
        if (p.n_vsc_slack > 0) {
            H.add(r.vi_max + j, c.sl_vsc + j, -1.0);
            H.add(r.sl_vsc + j, c.sl_vsc + j, -1.0);
        }
    }

    // Constraints are rows and decision variables are columns in both Jacobians.
    d.Gx = G.build(p.n_eq, nx);
    d.Hx = H.build(p.n_ineq, nx);
    if (want_hessian) {
        Triplets F;
        // Only the quadratic generation cost has curvature; the slack costs have constant slopes
        // and add nothing.
        for (arma::uword k = 0; k < p.n_ctrl; ++k)
            F.add(c.pg + k, c.pg + k, 2.0 * p.c2(k) * S * S * kAcOpfCostScale);
        d.fxx = F.build(nx, nx);
        d.Gxx = GH.build(nx, nx);
        d.Hxx = HH.build(nx, nx);
    } else {
        // The Hessians keep their nx by nx shape even when they were not requested.
        d.fxx.set_size(nx, nx);
        d.Gxx.set_size(nx, nx);
        d.Hxx.set_size(nx, nx);
    }
    return d;
}

}  // namespace mivo
