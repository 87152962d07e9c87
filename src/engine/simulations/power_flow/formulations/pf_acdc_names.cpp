// Names of the unknowns and equations of the AC/DC formulation, and the
// conversion of its state into power-flow results.

#include <complex>
#include <string>
#include <vector>

#include "engine/simulations/power_flow/formulations/pf_acdc_formulation.h"
#include "engine/simulations/power_flow/pf_kernels.h"

namespace mivo {

namespace {

// Each name ends in the element's own index, not its place in the set: the set [0, 4] with prefix
// "dVa_" gives dVa_0 and dVa_4.
void append(std::vector<std::string>& names, const char* prefix, const arma::uvec& set) {
    for (arma::uword i : set) names.push_back(prefix + std::to_string(i));
}

}  // namespace

// Only a name's place in the list ties it to an unknown, so a block added or moved in the state
// vector needs the same change here.
std::vector<std::string> PfAcDcWithNegativePoles::get_x_names() {
    std::vector<std::string> names;
    names.reserve(size());
    append(names, "dVa_", i_u_va);
    append(names, "dVm_", i_u_vm);
    append(names, "dPfp_vsc_", i_u_pfp_vsc);
    append(names, "dPfn_vsc_", i_u_pfn_vsc);
    append(names, "dPt_vsc_", i_u_pt_vsc);
    append(names, "dQt_vsc_", i_u_qt_vsc);
    // These four blocks share one index set and are grouped by quantity, not by link: links 0 and
    // 1 give dPf_hvdc_0, dPf_hvdc_1, then dPt_hvdc_0 and so on.
    append(names, "dPf_hvdc_", i_hvdc);
    append(names, "dPt_hvdc_", i_hvdc);
    append(names, "dQf_hvdc_", i_hvdc);
    append(names, "dQt_hvdc_", i_hvdc);
    append(names, "dm_", i_u_m);
    append(names, "dtau_", i_u_tau);
    append(names, "dlambda_", sharing.regulated);
    return names;
}

std::vector<std::string> PfAcDcWithNegativePoles::get_fx_names() {
    std::vector<std::string> names;
    names.reserve(n_equations());
    append(names, "dP_", i_k_p);
    append(names, "dQ_", i_k_q);
    append(names, "dloss_vsc_", i_vsc_loss);
    append(names, "dbalance_vsc_", i_vsc_neg);
    append(names, "dImax_vsc_", i_vsc_imax);
    append(names, "ddroop_vsc_", i_vsc_droop);
    append(names, "dloss_hvdc_", i_hvdc);
    append(names, "dinj_hvdc_", i_hvdc);
    append(names, "dPf_", i_k_pf);
    append(names, "dPt_", i_k_pt);
    append(names, "dQf_", i_k_qf);
    append(names, "dQt_", i_k_qt);
    return names;
}

// Converts the state as it stands and solves nothing, so the voltages, converter powers and link
// powers must already be those of the final iteration.
NumericPowerFlowResults PfAcDcWithNegativePoles::get_solution(int64_t iterations) {
    using cx = std::complex<double>;
    const double Sbase = nc.Sbase;
    const PassiveBranchData& pb = nc.passive_branch_data;
    const VscData& vd = nc.vsc_data;
    const HvdcData& hd = nc.hvdc_data;
    const arma::uword nbus = nc.bus_data.nbus;
    const arma::uword nbr = pb.nelm;
    const arma::uword nvsc = vd.nelm;
    const arma::uword nhvdc = hd.nelm;
    const AdmittanceMatrices& Y = admittances;

    NumericPowerFlowResults r(nbus, nbr, nhvdc, nvsc);
    r.V = V;
    r.Scalc.zeros(nbus);

    // Branches.
    const arma::cx_vec Vf = gather_cx(V, pb.F);
    const arma::cx_vec Vt = gather_cx(V, pb.T);
    r.If = Y.yff % Vf + Y.yft % Vt;
    r.It = Y.ytf % Vf + Y.ytt % Vt;
    r.Sf = Vf % arma::conj(r.If) * Sbase;
    r.St = Vt % arma::conj(r.It) * Sbase;
    // Both ends count power entering the branch as positive, so their sum is what stays in it: 100
    // MW in and -98 MW at the other end leave 2 MW.
    r.losses = r.Sf + r.St;
    // The small term keeps a zero rate from dividing by zero; such a branch shows a huge loading
    // instead.
    r.loading = r.Sf / arma::cx_vec(pb.rates + 1e-9, arma::zeros(nbr));
    r.tap_module = tap_module;
    // The solved values cover only the listed branches, in list order; the others keep the module
    // copied above.
    if (!i_u_m.is_empty()) r.tap_module.elem(i_u_m) = m;
    r.tap_angle = tap_angle;
    if (!i_u_tau.is_empty()) r.tap_angle.elem(i_u_tau) = tau;

    // Converters.
    r.Pfp_vsc = Pfp_vsc * Sbase;
    r.Pfn_vsc = Pfn_vsc * Sbase;
    r.Pf_vsc = r.Pfp_vsc;
    const arma::cx_vec St_pu = arma::cx_vec(Pt_vsc, Qt_vsc);
    r.St_vsc = St_pu * Sbase;
    r.If_vsc = Pfp_vsc / gather_signed(Vm, vd.F);
    r.It_vsc = St_pu / arma::cx_vec(gather_signed(Vm, vd.T), arma::zeros(nvsc));
    // All three terminals count power into the converter as positive: 0.50 + 0.48 - 0.97 = 0.01
    // p.u., or 1 MW on a base of 100.
    r.losses_vsc = (Pfp_vsc + Pfn_vsc + Pt_vsc) * Sbase;
    arma::vec i_ratio;
    parallel_abs_ratio(i_ratio, St_pu, gather_cx(V, vd.T));
    r.loading_vsc = i_ratio / (vd.rates / Sbase + 1e-20);

    // Links.
    r.Sf_hvdc = arma::cx_vec(Pf_hvdc, Qf_hvdc) * Sbase;
    r.St_hvdc = arma::cx_vec(Pt_hvdc, Qt_hvdc) * Sbase;
    r.losses_hvdc = r.Sf_hvdc + r.St_hvdc;
    // The sign of the active power is kept, so a link running in reverse shows a negative loading.
    r.loading_hvdc = arma::real(r.Sf_hvdc) / (hd.rates + 1e-20);

    // Power leaving each bus into branches, converters and links (MVA).
    const auto add = [&](arma::sword b, cx s) {
        // Element access by brackets is not bounds-checked, so an index of -1 or one past the last
        // bus must be dropped here.
        if (b >= 0 && static_cast<arma::uword>(b) < nbus) r.Scalc[static_cast<arma::uword>(b)] += s;
    };
    for (arma::uword k = 0; k < nbr; ++k) {
        add(pb.F(k), r.Sf[k]);
        add(pb.T(k), r.St[k]);
    }
    for (arma::uword k = 0; k < nvsc; ++k) {
        // The pole powers are purely active, hence the zero imaginary part; only the T side adds
        // reactive power.
        add(vd.F(k), cx(r.Pfp_vsc[k], 0.0));
        if (vd.F_dcn(k) >= 0) add(vd.F_dcn(k), cx(r.Pfn_vsc[k], 0.0));
        add(vd.T(k), r.St_vsc[k]);
    }
    for (arma::uword k = 0; k < nhvdc; ++k) {
        add(hd.F(k), r.Sf_hvdc[k]);
        add(hd.T(k), r.St_hvdc[k]);
    }

    r.converged = converged;
    r.norm_f = error;
    r.iterations = iterations;
    return r;
}

}  // namespace mivo
