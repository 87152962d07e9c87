/*
 * Solves the active-power balance of an island with AC and DC buses as one sparse linear system,
 * with converters entering as injections and, where they droop, as extra matrix terms. The main
 * routine builds the branch matrix, groups DC buses into islands, and turns each converter's
 * control modes into a set point, a droop gain or a regulating role. It then solves for the free
 * buses and re-solves while droop converters exceed their rating. The injection and power routines
 * apply the same converter laws, one before a solve and one after it, so a change to either must
 * be mirrored in the other.
 */
#include "engine/simulations/power_flow/numerical_methods/acdc_linear.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/numerical_circuit/csc_build.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/numerical_circuit/sparse_helpers.h"
#include "engine/simulations/power_flow/numerical_methods/dc_power_flow.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "utils/cancellation.h"
#include "utils/math_extra.h"
#include "utils/sparse_lu.h"

namespace mivo {

namespace {

using cx = std::complex<double>;
using C = ConverterControlType;
constexpr double kDegreesPerRadianLinear = 57.295779513;

// The bus of a converter end, -1 when it has none in the island.
arma::sword bus_or_none(arma::sword b, arma::uword nbus) {
    // A negative index and one past the last bus both become -1, so callers need a single test for
    // a missing end.
    return (b >= 0 && static_cast<arma::uword>(b) < nbus) ? b : -1;
}

// Union-find root with path halving.
arma::uword root(std::vector<arma::uword>& parent, arma::uword i) {
    // A root is its own parent. Each step relinks a node to its grandparent, so the lookup
    // shortens the chains in parent but leaves every root unchanged.
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// The size is passed explicitly, so a bus that no triplet mentions still gets its row and column.
arma::sp_mat assemble(arma::uword n, const LinearSystemTriplets& t) {
    return csc_from_triplets<double>(n, n, t.rows, t.cols, t.values);
}

// Solves B[free, free]·x = P[free] − B[free, fixed]·theta0[fixed]; false when
// the system cannot be solved.
bool solve_reduced(const arma::sp_mat& B, const arma::vec& P, const arma::vec& theta0, const arma::uvec& free_buses,
                   const arma::uvec& fixed_buses, arma::vec& x) {
    // Rows and columns follow the order of free_buses, so x comes back in that order and the
    // caller must scatter it with the same index vector.
    const arma::sp_mat Bred = sp_submatrix(B, free_buses, free_buses);
    arma::vec rhs = P.elem(free_buses);
    if (!fixed_buses.is_empty()) {
        const arma::sp_mat Bfix = sp_submatrix(B, free_buses, fixed_buses);
        // Known angles move to the right-hand side. With a coefficient of -10 towards a fixed bus
        // at 0.1 rad, the free bus gains 10 · 0.1 = 1 p.u.
        rhs -= Bfix * arma::vec(theta0.elem(fixed_buses));
    }
    // With every bus fixed there is nothing to solve: this counts as success and leaves x empty.
    if (free_buses.is_empty()) {
        x.reset();
        return true;
    }
    arma::vec sol;
    if (sparse_solve(Bred, rhs, sol, SparseLuOptions::power_flow()) != SparseLuStatus::Ok) return false;
    // A solve that reports success may still hold infinities or NaN, which would spread into every
    // voltage and flow. On failure x keeps its previous content.
    for (double v : sol)
        if (!std::isfinite(v)) return false;
    x = std::move(sol);
    return true;
}

}  // namespace

// A new entry describes a converter with a fixed set point of zero, which is also how one without
// a recognised control mode stays.
VscLinearControls::VscLinearControls(arma::uword nvsc)
    : is_angle_droop(nvsc, arma::fill::zeros),
      is_vdc_control(nvsc, arma::fill::zeros),
      P_set(nvsc, arma::fill::zeros),
      droop_gain(nvsc, arma::fill::zeros),
      droop_bus(nvsc),
      dc_island(nvsc, arma::fill::zeros) {
    // Zero is a valid bus index, so the absence of a reference bus needs -1.
    droop_bus.fill(-1);
}

// Works in two passes: first the converters with a power of their own, then the regulating ones,
// which mirror the others of their DC island. Droop terms are appended to B, never replaced, so B
// must not already hold those of an earlier call.
arma::vec vsc_linear_injections(const NumericalCircuit& nc, const VscLinearControls& c, LinearSystemTriplets& B,
                                const arma::vec& P_sat) {
    const VscData& d = nc.vsc_data;
    const arma::uword nbus = nc.bus_data.nbus;
    arma::vec inj(nbus, arma::fill::zeros);
    // A clamped power takes precedence over the set point; NaN marks a converter that is not
    // clamped.
    const auto power = [&](arma::uword k) { return std::isnan(P_sat(k)) ? c.P_set(k) : P_sat(k); };
    // A droop converter without a reference bus in the island falls back to its fixed set point.
    const auto unclamped_droop = [&](arma::uword k) {
        return c.is_angle_droop(k) == 1 && std::isnan(P_sat(k)) && bus_or_none(c.droop_bus(k), nbus) >= 0;
    };
    for (arma::uword i = 0; i < d.nelm; ++i) {
        if (d.active(i) == 0 || c.is_vdc_control(i) == 1) continue;
        const arma::sword F = bus_or_none(d.F(i), nbus);
        const arma::sword T = bus_or_none(d.T(i), nbus);
        if (F < 0 || T < 0) continue;
        const auto f = static_cast<arma::uword>(F);
        const auto t = static_cast<arma::uword>(T);
        if (unclamped_droop(i)) {
            // The converter carries P_set + k·(θH − θT) from DC to AC.
            const auto h = static_cast<arma::uword>(c.droop_bus(i));
            const double k = c.droop_gain(i);
            // Power leaves the DC bus and enters the AC bus: a set point of 0.3 gives -0.3 at f
            // and +0.3 at t.
            inj(f) -= c.P_set(i);
            inj(t) += c.P_set(i);
            // The angle-dependent part moves to the left-hand side, hence +k at h and -k at t in
            // the row of f, and the opposite in the row of t. The reference bus gets a column
            // entry but no row of its own, so the matrix is generally not symmetric.
            B.add(f, h, k);
            B.add(f, t, -k);
            B.add(t, h, -k);
            B.add(t, t, k);
        } else {
            inj(f) -= power(i);
            inj(t) += power(i);
        }
    }
    for (arma::uword j = 0; j < d.nelm; ++j) {
        if (d.active(j) == 0 || c.is_vdc_control(j) == 0) continue;
        const arma::sword Fj = bus_or_none(d.F(j), nbus);
        const arma::sword Tj = bus_or_none(d.T(j), nbus);
        if (Fj < 0 || Tj < 0) continue;
        const auto fj = static_cast<arma::uword>(Fj);
        const auto tj = static_cast<arma::uword>(Tj);
        // The regulating converter carries minus the sum of the others of
        // its DC island.
        for (arma::uword k = 0; k < d.nelm; ++k) {
            if (k == j || d.active(k) == 0 || c.is_vdc_control(k) == 1 || c.dc_island(k) != c.dc_island(j)) continue;
            if (bus_or_none(d.F(k), nbus) < 0 || bus_or_none(d.T(k), nbus) < 0) continue;
            // The signs are opposite to the first pass. If the others carry 0.3 and -0.1, the
            // regulating converter carries -0.2, so its DC bus receives 0.2 and its AC bus gives
            // 0.2.
            inj(fj) += power(k);
            inj(tj) -= power(k);
            if (unclamped_droop(k)) {
                const auto h = static_cast<arma::uword>(c.droop_bus(k));
                const auto tk = static_cast<arma::uword>(d.T(k));
                const double kk = c.droop_gain(k);
                // The regulating converter must also follow the angle-dependent part of each droop
                // converter. Without these terms its balance would hold only at zero angle
                // difference.
                B.add(fj, h, -kk);
                B.add(fj, tk, kk);
                B.add(tj, h, kk);
                B.add(tj, tk, -kk);
            }
        }
    }
    return inj;
}

// Evaluates the converter laws at solved angles, so it needs the same P_sat that the solve used.
// Inactive converters stay at zero.
arma::vec vsc_linear_powers(const NumericalCircuit& nc, const VscLinearControls& c, const arma::vec& theta,
                            const arma::vec& P_sat) {
    const VscData& d = nc.vsc_data;
    const arma::uword nbus = nc.bus_data.nbus;
    arma::vec Pc(d.nelm, arma::fill::zeros);
    for (arma::uword i = 0; i < d.nelm; ++i) {
        if (d.active(i) == 0 || c.is_vdc_control(i) == 1) continue;
        // The clamp is tested first, since a clamped droop converter no longer responds to the
        // angles.
        if (!std::isnan(P_sat(i))) {
            Pc(i) = P_sat(i);
        } else if (c.is_angle_droop(i) == 1 && bus_or_none(c.droop_bus(i), nbus) >= 0 &&
                   bus_or_none(d.T(i), nbus) >= 0) {
            Pc(i) = c.P_set(i) +
                    c.droop_gain(i) * (theta(static_cast<arma::uword>(c.droop_bus(i))) - theta(static_cast<arma::uword>(d.T(i))));
        } else {
            Pc(i) = c.P_set(i);
        }
    }
    // This runs after the loop above because it sums the finished powers of the other converters;
    // 0.3 and -0.1 give -0.2.
    for (arma::uword j = 0; j < d.nelm; ++j) {
        if (d.active(j) == 0 || c.is_vdc_control(j) == 0) continue;
        double sum = 0.0;
        for (arma::uword k = 0; k < d.nelm; ++k)
            if (k != j && d.active(k) != 0 && c.is_vdc_control(k) == 0 && c.dc_island(k) == c.dc_island(j))
                sum += Pc(k);
        Pc(j) = -sum;
    }
    return Pc;
}

NumericPowerFlowResults acdc_linear_power_flow(const NumericalCircuit& nc, const arma::sp_mat& Bbus,
                                               const arma::sp_mat& Bf, const arma::cx_vec& S0,
                                               const arma::cx_vec& I0, const arma::cx_vec& Y0,
                                               const NumericPowerFlowResults& initial, const arma::vec& tap_angle,
                                               const arma::uvec& vd, Logger& logger) {
    const BusData& bd = nc.bus_data;
    const PassiveBranchData& pb = nc.passive_branch_data;
    const ActiveBranchData& ab = nc.active_branch_data;
    const VscData& vsc = nc.vsc_data;
    const arma::uword nbus = bd.nbus;
    const arma::uword nbr = pb.nelm;
    const arma::uword nvsc = vsc.nelm;
    const double Sbase = nc.Sbase;

    // Inputs are checked before anything is built.
    if (Bbus.n_rows != nbus || Bbus.n_cols != nbus)
        matrix_checks::throw_incompatible("acdc_linear_power_flow: Bbus", Bbus.n_rows, Bbus.n_cols, nbus, nbus);
    if (Bf.n_rows != nbr || Bf.n_cols != nbus)
        matrix_checks::throw_incompatible("acdc_linear_power_flow: Bf", Bf.n_rows, Bf.n_cols, nbr, nbus);
    for (const arma::cx_vec* v : {&S0, &I0, &Y0, &initial.V})
        if (v->n_elem != nbus) matrix_checks::throw_incompatible("addition", v->n_elem, 1, nbus, 1);
    matrix_checks::same_length("element-wise multiplication", tap_angle, pb.R);
    for (arma::uword s : vd) matrix_checks::index_below(s, nbus);

    NumericPowerFlowResults r(nbus, nbr, nc.hvdc_data.nelm, nvsc);
    r.tic();
    r.fill_ones();

    // Branch model.
    LinearSystemTriplets B;
    std::vector<arma::uword> bf_r, bf_c;
    std::vector<double> bf_v;
    arma::vec b(nbr, arma::fill::zeros);
    for (arma::uword k = 0; k < nbr; ++k) {
        const arma::sword F = bus_or_none(pb.F(k), nbus);
        const arma::sword T = bus_or_none(pb.T(k), nbus);
        if (F < 0 || T < 0) continue;
        const auto f = static_cast<arma::uword>(F);
        const auto t = static_cast<arma::uword>(T);
        // A branch out of service keeps its place in the matrices with a susceptance of zero, so
        // row numbers still match branch numbers.
        const double a = pb.active(k) != 0 ? 1.0 : 0.0;
        const bool f_dc = bd.is_dc(f) != 0;
        const bool t_dc = bd.is_dc(t) != 0;
        double bk = 0.0;
        if (!f_dc && !t_dc) {
            // The tiny term keeps the division finite: an inactive branch with zero reactance
            // gives 0 / 1e-20 = 0 instead of NaN. For X = 0.1 and a tap of 1, b is 10.
            bk = a / (pb.X(k) * ab.tap_module(k) + 1e-20);
        } else if (f_dc && t_dc) {
            bk = a / (pb.R(k) + 1e-20);
        } else {
            // bk stays zero, so the branch carries no flow and does not join its two buses.
            logger.add_error(kMixedBranch, std::to_string(k), "", "", "", "");
        }
        b(k) = bk;
        bf_r.insert(bf_r.end(), {k, k});
        bf_c.insert(bf_c.end(), {f, t});
        bf_v.insert(bf_v.end(), {bk, -bk});
        B.add(f, f, bk);
        B.add(f, t, -bk);
        B.add(t, f, -bk);
        B.add(t, t, bk);
    }
    const arma::sp_mat Bf_acdc = csc_from_triplets<double>(nbr, nbus, bf_r, bf_c, bf_v);
    // Saved before any converter term is added, because each re-solve after a clamp must start
    // from the branches alone.
    const LinearSystemTriplets B0 = B;

    // DC islands: buses joined by DC branches in service.
    std::vector<arma::uword> parent(nbus);
    std::iota(parent.begin(), parent.end(), arma::uword{0});
    for (arma::uword k = 0; k < nbr; ++k) {
        const arma::sword F = bus_or_none(pb.F(k), nbus);
        const arma::sword T = bus_or_none(pb.T(k), nbus);
        if (F < 0 || T < 0 || pb.active(k) == 0) continue;
        if (bd.is_dc(static_cast<arma::uword>(F)) == 0 || bd.is_dc(static_cast<arma::uword>(T)) == 0) continue;
        const arma::uword rf = root(parent, static_cast<arma::uword>(F));
        const arma::uword rt = root(parent, static_cast<arma::uword>(T));
        // Only DC buses are ever merged; an AC bus remains its own root.
        if (rf != rt) parent[rt] = rf;
    }

    // Converter controls.
    VscLinearControls controls(nvsc);
    arma::uword n_droop = 0;
    for (arma::uword i = 0; i < nvsc; ++i) {
        const arma::sword F = bus_or_none(vsc.F(i), nbus);
        // Roots are read only once all merges are done, so two converters on one DC island get the
        // same number.
        if (F >= 0) controls.dc_island(i) = root(parent, static_cast<arma::uword>(F));
        if (vsc.active(i) == 0) continue;
        const C c1 = vsc.control1.at(i);
        const C c2 = vsc.control2.at(i);
        // The first match wins, whichever of the two control slots holds it: droop, then DC
        // voltage, then DC power, then AC power.
        if (c1 == C::P_dc_angle_droop || c2 == C::P_dc_angle_droop) {
            controls.is_angle_droop(i) = 1;
            // The gain is converted from MW per degree to per unit per radian: 2 MW per degree on
            // a 100 MVA base gives about 1.146.
            controls.droop_gain(i) = vsc.control1_val(i) * kDegreesPerRadianLinear / Sbase;
            controls.P_set(i) = -vsc.control2_val(i) / Sbase;
            controls.droop_bus(i) = vsc.control1_bus_idx(i);
            ++n_droop;
        } else if (c1 == C::Vm_dc || c2 == C::Vm_dc) {
            controls.is_vdc_control(i) = 1;
        } else if (c1 == C::P_dc) {
            controls.P_set(i) = vsc.control1_val(i) / Sbase;
        } else if (c2 == C::P_dc) {
            controls.P_set(i) = vsc.control2_val(i) / Sbase;
        } else if (c1 == C::P_ac) {
            // An AC power set point is counted in the opposite direction to P_set: 40 MW on a 100
            // MVA base is stored as -0.4.
            controls.P_set(i) = -vsc.control1_val(i) / Sbase;
        } else if (c2 == C::P_ac) {
            controls.P_set(i) = -vsc.control2_val(i) / Sbase;
        }
    }

    arma::vec P_sat(nvsc);
    P_sat.fill(std::numeric_limits<double>::quiet_NaN());
    // Appends the droop terms to B, so it has to run before B is assembled for the first solve.
    arma::vec inj = vsc_linear_injections(nc, controls, B, P_sat);

    // Free buses: a DC bus unless its voltage is given, an AC bus unless both
    // its magnitude and angle are.
    std::vector<arma::uword> free_v, fixed_v;
    for (arma::uword i = 0; i < nbus; ++i) {
        const bool vm = bd.is_vm_controlled.at(i);
        const bool va = bd.is_va_controlled.at(i);
        // An AC bus with only its magnitude controlled is still free, since its angle is unknown.
        const bool is_free = bd.is_dc(i) != 0 ? !vm : !(vm && va);
        (is_free ? free_v : fixed_v).push_back(i);
    }
    const arma::uvec free_buses(free_v);
    const arma::uvec fixed_buses(fixed_v);

    // Right-hand side: the specified injections at unit voltage (the shunts'
    // conductance drawing its 1 p.u. power) and the phase shifters; the fixed
    // buses enter at their starting angles.
    const arma::vec theta0 = angles(initial.V);
    const arma::vec Vm0 = modules(initial.V);
    const arma::cx_vec Sbus = compute_specified_power(S0, I0, Y0, arma::ones(nbus));
    const arma::cx_vec Yshunt = nc.get_yshunt_bus_pu();
    matrix_checks::same_length("subtraction", Yshunt, Sbus);
    // A phase shift τ changes the branch flow by -b·τ. Moved to the right-hand side, this becomes
    // an injection of +b·τ at the from bus and -b·τ at the to bus.
    const arma::vec Ptau = Bf.t() * tap_angle;
    const arma::vec Pbase = arma::real(Sbus) - arma::real(Yshunt) + Ptau;

    // Flows keep the zeros they were sized with. The infinite error makes sure a failed island is
    // not hidden when results are combined by the larger error.
    const auto fail = [&](const char* message) {
        logger.add_error(message, kAcDcLinearDevice, "", "", "", "");
        r.V = initial.V;
        r.Scalc = S0;
        subtract_shunt_power(r.Scalc, nc.get_yshunt_bus_pu(), r.V);
        r.Scalc *= Sbase;
        r.converged = false;
        r.iterations = 1;
        r.norm_f = std::numeric_limits<double>::infinity();
        r.toc();
        return r;
    };

    arma::vec x;
    if (!solve_reduced(assemble(nbus, B), Pbase + inj, theta0, free_buses, fixed_buses, x))
        return fail(kFailedLinearSolution);
    // Starting from theta0 leaves the fixed buses at their given angles; only the free ones are
    // overwritten.
    arma::vec theta = theta0;
    if (!free_buses.is_empty()) theta.elem(free_buses) = x;

    // Angle-droop converters beyond their rating are clamped to it, one
    // re-solve per pass, at most one pass per droop converter.
    if (n_droop > 0) {
        const arma::vec rate = vsc.rates / Sbase;
        for (arma::uword pass = 1;; ++pass) {
            check_stop();
            const arma::vec Pc = vsc_linear_powers(nc, controls, theta, P_sat);
            arma::uword clamped = 0;
            for (arma::uword i = 0; i < nvsc; ++i) {
                // A clamped converter is never released, even if later angles would bring it back
                // within its rating, so the loop cannot oscillate.
                if (controls.is_angle_droop(i) != 1 || !std::isnan(P_sat(i))) continue;
                if (std::abs(Pc(i)) > rate(i) + 1e-8) {
                    // The clamp keeps the direction of flow: with a rating of 0.5, a power of -0.7
                    // becomes -0.5.
                    P_sat(i) = Pc(i) > 0.0 ? rate(i) : -rate(i);
                    ++clamped;
                }
            }
            if (clamped == 0) break;
            // Reusing the previous matrix would keep the droop terms of converters now clamped and
            // add those of the others twice.
            LinearSystemTriplets Bs = B0;
            inj = vsc_linear_injections(nc, controls, Bs, P_sat);
            if (!solve_reduced(assemble(nbus, Bs), Pbase + inj, theta0, free_buses, fixed_buses, x))
                return fail(kFailedSaturationSolution);
            theta = theta0;
            if (!free_buses.is_empty()) theta.elem(free_buses) = x;
            // Each pass that gets here clamped at least one converter, so by pass n_droop none is
            // left to clamp.
            if (pass >= n_droop) break;
        }
    }

    // Results.
    const arma::vec Pc = vsc_linear_powers(nc, controls, theta, P_sat);
    r.V.set_size(nbus);
    // Magnitudes stay at their starting values. For a DC bus the solved unknown is stored as the
    // angle too.
    for (arma::uword i = 0; i < nbus; ++i) r.V(i) = std::polar(Vm0(i), theta(i));
    // The bus powers of the linear model: the flows leaving each bus over its
    // branches and converters.
    const arma::vec Pf_pu = Bf_acdc * theta - b % tap_angle;
    r.Scalc = linear_bus_power(nc, Pf_pu, S0, I0, Y0);
    for (arma::uword i = 0; i < nvsc; ++i) {
        const arma::sword F = bus_or_none(vsc.F(i), nbus);
        const arma::sword T = bus_or_none(vsc.T(i), nbus);
        // Converter power leaves the DC bus and arrives at the AC bus. It is added in per unit,
        // before the single scaling to MVA below.
        if (F >= 0) r.Scalc(static_cast<arma::uword>(F)) += Pc(i);
        if (T >= 0) r.Scalc(static_cast<arma::uword>(T)) -= Pc(i);
    }
    r.Scalc *= Sbase;
    const arma::vec Pf = Sbase * Pf_pu;
    r.Sf = arma::cx_vec(Pf, arma::zeros(nbr));
    r.St = -r.Sf;
    r.If.zeros(nbr);
    r.It.zeros(nbr);
    r.loading = arma::cx_vec(Pf / (pb.rates + 1e-20), arma::zeros(nbr));
    r.losses.zeros(nbr);
    r.Pfp_vsc = Sbase * Pc;
    r.Pf_vsc = r.Pfp_vsc;
    r.Pfn_vsc.zeros(nvsc);
    // The sign of the power is kept: 0.3 p.u. on a 100 MVA base with a rating of 60 MVA gives 0.5,
    // and the reverse flow gives -0.5.
    r.loading_vsc = Pc / (vsc.rates / Sbase + 1e-20);
    r.converged = true;
    // The system is linear and solved directly, so zero is assigned here rather than measured as a
    // residual.
    r.norm_f = 0.0;
    r.iterations = 1;
    r.toc();
    return r;
}

}  // namespace mivo
