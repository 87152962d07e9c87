/*
 * Sets up an AC optimal power flow for one island in per unit and gives an interior-point solver
 * the objective, equality rows and inequality rows at a point x. The constructor sorts devices
 * into controllable and fixed lists and counts variables and rows; an initialiser then sizes the
 * state blocks and picks a start. During evaluation, x is unpacked into those blocks, admittances
 * are built from the taps, and voltages, flows and residuals follow. The same fields are
 * overwritten at each evaluation, so they describe the last point evaluated. After the solve, the
 * solution is unpacked once more and written into the results at the devices' original positions.
 */
#include "engine/simulations/opf/acopf_problem.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/simulations/opf/interior_point_solver.h"
#include "engine/simulations/opf/optimal_power_flow_results.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "engine/simulations/power_flow/power_flow_options.h"
#include "utils/index_errors.h"

namespace mivo {

namespace {

// Read access with a signed index, so that a bus index of -1 throws instead of turning into a huge
// unsigned position. The check does not depend on how Armadillo's own bounds checks are
// configured.
template <typename V>
typename V::elem_type at(const V& vec, arma::sword i) {
    if (i < 0 || static_cast<arma::uword>(i) >= vec.n_elem) throw std::out_of_range(kMatIndexOutOfBounds);
    return vec(static_cast<arma::uword>(i));
}

// Writable twin of the checked read: it returns a reference, which lets callers accumulate into an
// entry with +=.
template <typename V>
typename V::elem_type& at(V& vec, arma::sword i) {
    if (i < 0 || static_cast<arma::uword>(i) >= vec.n_elem) throw std::out_of_range(kMatIndexOutOfBounds);
    return vec(static_cast<arma::uword>(i));
}

// The row of a limit that is infinite (or NaN) never binds: it is held at -1,
// a constant the barrier keeps away from 0, and has no derivatives.
double bound_row(double value) { return std::isfinite(value) ? value : -1.0; }

// The entries of `src` at the positions `idx`, each checked.
template <typename V>
V gather(const V& src, const arma::uvec& idx) {
    V out(idx.n_elem);
    for (arma::uword i = 0; i < idx.n_elem; ++i) out(i) = at(src, idx(i));
    return out;
}

// The lists are grown with push_back, which Armadillo vectors lack, and copied over once their
// length is known.
arma::uvec to_uvec(const std::vector<arma::uword>& v) {
    arma::uvec out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out(i) = v[i];
    return out;
}

// Reads the next block of x and moves the cursor p past it. An absent or empty block is cleared
// and leaves the cursor where it is, so old slack values cannot outlive a change of mode and the
// following block starts at the right offset.
void copy_block(const arma::vec& x, arma::uword& p, arma::uword count, bool present, arma::vec& block) {
    if (!present || count == 0) {
        block.reset();
        return;
    }
    if (p + count > x.n_elem) throw std::out_of_range("Col::rows(): indices out of bounds or incorrectly used");
    block = x.subvec(p, p + count - 1);
    p += count;
}

// Counterpart of copy_block. The length check catches a state block that was never sized or has
// gone out of step with its count, which would otherwise shift every block behind it.
void put_block(arma::vec& x, arma::uword& p, arma::uword count, bool present, const arma::vec& block) {
    if (!present || count == 0) return;
    if (block.n_elem != count) throw std::logic_error("copy into submatrix: block of the wrong length");
    x.subvec(p, p + count - 1) = block;
    p += count;
}

}  // namespace

// Builds the constant part of the problem: device lists, per-unit limits, costs and row counts.
// The order matters, since the limit vectors must be extended by the shunts before ctrl_injections
// can index them, and the counts at the end are taken from the finished lists. The state vectors
// get no starting values here; that is left to initialise_acopf_point.
AcOpfProblem::AcOpfProblem(const OptimalPowerFlowOptions& options_, const NumericalCircuit& island,
                           const Logger& logger_)
    : options(options_), nc(island), logger(logger_), sbase(island.Sbase) {
    const BusData& bus = nc.bus_data;
    const PassiveBranchData& br = nc.passive_branch_data;
    const ActiveBranchData& abr = nc.active_branch_data;
    const GeneratorData& gen = nc.generator_data;
    const ShuntData& sh = nc.shunt_data;
    const LoadData& ld = nc.load_data;
    const HvdcData& hv = nc.hvdc_data;
    const VscData& vsc = nc.vsc_data;

    slack_buses = nc.get_simulation_indices().vd;

    std::vector<arma::uword> vm_list, qf_list, qt_list, pf_list, pt_list;
    for (arma::uword k = 0; k < abr.tap_module_control_mode.size(); ++k) {
        switch (abr.tap_module_control_mode[k]) {
            case TapModuleControl::Vm: vm_list.push_back(k); break;
            case TapModuleControl::Qf: qf_list.push_back(k); break;
            case TapModuleControl::Qt: qt_list.push_back(k); break;
            default: break;
        }
    }
    for (arma::uword k = 0; k < abr.tap_phase_control_mode.size(); ++k) {
        if (abr.tap_phase_control_mode[k] == TapPhaseControl::Pf) pf_list.push_back(k);
        if (abr.tap_phase_control_mode[k] == TapPhaseControl::Pt) pt_list.push_back(k);
    }
    // The joined order (Vm, then Qf, then Qt) fixes the order of the tap variables in x. With Vm
    // on branch 4 and Qf on branch 1, k_m is {4, 1} and m(0) belongs to branch 4. A branch has one
    // module mode, so it cannot appear twice.
    vm_list.insert(vm_list.end(), qf_list.begin(), qf_list.end());
    vm_list.insert(vm_list.end(), qt_list.begin(), qt_list.end());
    pf_list.insert(pf_list.end(), pt_list.begin(), pt_list.end());
    k_m = to_uvec(vm_list);
    k_tau = to_uvec(pf_list);

    std::vector<arma::uword> shunts;
    for (arma::uword k = 0; k < sh.controllable.n_elem; ++k) {
        if (sh.controllable(k) != 0) {
            shunts.push_back(k);
            // A controllable shunt becomes a reactive injection chosen by the solver, so its fixed
            // admittance is taken out; left in, its effect would be counted twice. The change is
            // made in this object's own copy of the circuit, not in the caller's island.
            nc.shunt_data.Y(k) = 0.0;
        }
    }
    ctrl_shunts = to_uvec(shunts);
    n_ctrl_shunt = ctrl_shunts.n_elem;

    n_bus = bus.nbus;
    s_load.zeros(n_bus);
    i_load.zeros(n_bus);
    y_load.zeros(n_bus);
    for (arma::uword k = 0; k < ld.S.n_elem; ++k) {
        // Loads that are switched off or have no bus (negative index) add nothing.
        if (at(ld.active, k) == 0) continue;
        const arma::sword b = at(ld.bus_idx, k);
        if (b < 0) continue;
        // The current and admittance parts are stored as the power at 1 p.u.;
        // the power flow draws their conjugates.
        at(s_load, b) += ld.S(k) / sbase;
        at(i_load, b) += std::conj(at(ld.I, k)) / sbase;
        at(y_load, b) += std::conj(at(ld.Y, k)) / sbase;
    }

    br_f = br.F;
    br_t = br.T;
    inj_bus = gen.bus_idx;
    vsc_f = vsc.F;
    vsc_t = vsc.T;
    n_gen = gen.bus_idx.n_elem;
    n_vsc = vsc.F.n_elem;

    p_max = gen.pmax / sbase;
    p_min = gen.pmin / sbase;
    q_max = gen.qmax / sbase;
    q_min = gen.qmin / sbase;
    // Controllable shunts are appended behind the generators as extra injections. Their active
    // limits are both 0, which leaves reactive power as the quantity they can supply.
    if (n_ctrl_shunt > 0) {
        const arma::uword n0 = p_max.n_elem;
        p_max.resize(n0 + n_ctrl_shunt);
        p_min.resize(n0 + n_ctrl_shunt);
        q_max.resize(n0 + n_ctrl_shunt);
        q_min.resize(n0 + n_ctrl_shunt);
        inj_bus.resize(inj_bus.n_elem + n_ctrl_shunt);
        for (arma::uword j = 0; j < n_ctrl_shunt; ++j) {
            const arma::uword k = ctrl_shunts(j);
            p_max(n0 + j) = 0.0;
            p_min(n0 + j) = 0.0;
            q_max(n0 + j) = at(sh.qmax, k) / sbase;
            q_min(n0 + j) = at(sh.qmin, k) / sbase;
            inj_bus(n_gen + j) = at(sh.bus_idx, k);
        }
    }

    // Voltage limits are already used as per-unit values and are not divided by sbase, unlike the
    // power limits around them.
    vm_max = bus.Vmax;
    vm_min = bus.Vmin;
    rates = br.rates / sbase;
    std::vector<arma::uword> mon;
    for (arma::uword k = 0; k < br.monitor_loading.n_elem; ++k)
        if (br.monitor_loading(k) > 0) mon.push_back(k);
    monitored_branches = to_uvec(mon);
    // Flow limits are compared as squares, which spares the square root in |S| and its undefined
    // derivative at zero flow. A rating of 150 with sbase 100 gives 1.5 p.u. and a rate2 of 2.25.
    rate2.set_size(monitored_branches.n_elem);
    for (arma::uword i = 0; i < monitored_branches.n_elem; ++i)
        rate2(i) = std::pow(at(rates, monitored_branches(i)), 2);

    std::vector<arma::uword> fixed_list, free_list, dc_list;
    for (arma::uword b = 0; b < n_bus; ++b) {
        // Equal limits leave no interior for a barrier method, so such a bus gets an equality row
        // instead of two inequalities. If both limits are infinite with the same sign, the
        // difference is NaN, the comparison is false and the bus counts as free.
        if (std::abs(vm_max(b) - vm_min(b)) < 1e-12) fixed_list.push_back(b);
        else free_list.push_back(b);
        if (at(bus.is_dc, b) != 0) dc_list.push_back(b);
    }
    fixed_vm_buses = to_uvec(fixed_list);
    free_vm_buses = to_uvec(free_list);
    dc_buses = to_uvec(dc_list);

    std::vector<arma::uword> disp, fixed;
    for (arma::uword k = 0; k < n_gen; ++k) (at(gen.dispatchable, k) != 0 ? disp : fixed).push_back(k);
    dispatchable_gens = to_uvec(disp);
    fixed_gens = to_uvec(fixed);
    const arma::uword n_disp = dispatchable_gens.n_elem;
    // Maps a position in pg and qg to a position in the limit and bus vectors: dispatchable
    // generators first, then shunts. With 3 generators, of which 0 and 2 are dispatchable, and one
    // shunt, it holds {0, 2, 3}, so pg(1) belongs to generator 2 and qg(2) to the shunt.
    ctrl_injections.set_size(n_disp + n_ctrl_shunt);
    for (arma::uword k = 0; k < n_disp; ++k) ctrl_injections(k) = dispatchable_gens(k);
    for (arma::uword k = 0; k < n_ctrl_shunt; ++k) ctrl_injections(n_disp + k) = n_gen + k;
    n_ctrl = ctrl_injections.n_elem;

    // Fixed generators enter the balance as constants. The vector is ordered like fixed_gens, not
    // by generator index.
    s_fixed_gen.set_size(fixed_gens.n_elem);
    for (arma::uword j = 0; j < fixed_gens.n_elem; ++j) {
        const arma::uword g = fixed_gens(j);
        s_fixed_gen(j) = std::complex<double>(at(gen.p, g), at(gen.q, g)) / sbase;
    }
    // Costs and set points have n_ctrl entries, but the loop below fills the generator part alone;
    // the shunt entries behind it stay 0.
    c0.zeros(n_ctrl);
    c1.zeros(n_ctrl);
    c2.zeros(n_ctrl);
    p_set.zeros(n_ctrl);
    q_set.zeros(n_ctrl);
    s_max.set_size(n_disp);
    for (arma::uword k = 0; k < n_disp; ++k) {
        const arma::uword g = dispatchable_gens(k);
        c0(k) = at(gen.cost_0, g);
        c1(k) = at(gen.cost_1, g);
        c2(k) = at(gen.cost_2, g);
        p_set(k) = at(gen.p, g) / sbase;
        q_set(k) = at(gen.q, g) / sbase;
        const double snom = at(gen.snom, g);
        // A unit without a rating (0, or inf from a file) has 9999 MVA.
        s_max(k) = snom > 0 && std::isfinite(snom) ? snom / sbase : 9999.0 / sbase;
    }

    m_max = gather(abr.tap_module_max, k_m);
    m_min = gather(abr.tap_module_min, k_m);
    tau_max = gather(abr.tap_angle_max, k_tau);
    tau_min = gather(abr.tap_angle_min, k_tau);

    std::vector<arma::uword> hd, hf;
    // Dispatchable links get a variable and a symmetric limit of plus or minus their rate, while
    // fixed links keep their set power as a constant in the bus balance.
    for (arma::uword k = 0; k < hv.dispatchable.n_elem; ++k) (hv.dispatchable(k) != 0 ? hd : hf).push_back(k);
    dispatchable_hvdcs = to_uvec(hd);
    fixed_hvdcs = to_uvec(hf);
    n_hvdc = dispatchable_hvdcs.n_elem;
    hvdc_f = gather(hv.F, dispatchable_hvdcs);
    hvdc_t = gather(hv.T, dispatchable_hvdcs);
    hvdc_p_max = gather(hv.rates, dispatchable_hvdcs) / sbase;
    fixed_hvdc_f = gather(hv.F, fixed_hvdcs);
    fixed_hvdc_t = gather(hv.T, fixed_hvdcs);
    fixed_hvdc_p = gather(hv.Pset, fixed_hvdcs) / sbase;

    vsc_alpha1 = vsc.alpha1;
    vsc_alpha2 = vsc.alpha2;
    vsc_alpha3 = vsc.alpha3;
    vsc_i_max = vsc.rates / sbase;
    // A converter without a positive rating gets no current limit row, so rated_vscs is what links
    // a limit row or slack to its converter.
    std::vector<arma::uword> rated;
    for (arma::uword k = 0; k < vsc_i_max.n_elem; ++k)
        if (vsc_i_max(k) > 0) rated.push_back(k);
    rated_vscs = to_uvec(rated);
    n_vsc_rated = rated_vscs.n_elem;

    if (slack_mode()) {
        n_vsc_slack = n_vsc_rated;
        // The added 0.1 keeps each penalty above zero when the input cost is 0; without it the
        // solver could overload a branch or break a voltage limit for free.
        c_branch_slack = gather(br.overload_cost, monitored_branches) + 0.1;
        c_vm_slack = gather(bus.cost_v, free_vm_buses) + 0.1;
        c_vsc_slack.set_size(n_vsc_rated);
        c_vsc_slack.fill(100.0);
    }

    // A DC bus has no reactive balance, so the reactive output of its generators would be left
    // undetermined. Zero limits pin it.
    for (arma::uword k = 0; k < n_gen; ++k) {
        const arma::sword b = inj_bus(k);
        if (b >= 0 && at(bus.is_dc, b) != 0) {
            q_max(k) = 0.0;
            q_min(k) = 0.0;
        }
    }

    n_fixed_vm = fixed_vm_buses.n_elem;
    n_free_vm = free_vm_buses.n_elem;
    n_slack = slack_buses.n_elem;
    n_m = k_m.n_elem;
    n_tau = k_tau.n_elem;
    // Two balance rows per bus, two rows per converter (loss and current), one per fixed voltage
    // and one per reference angle. This sum and n_ineq must agree with the offsets in rows(),
    // because the residual vectors are sized from the counts and filled by the offsets.
    n_eq = 2 * n_bus + 2 * n_vsc + n_fixed_vm + n_slack;
    const arma::uword n_mon = monitored_branches.n_elem;
    n_ineq = 2 * (n_free_vm + n_m + n_tau + n_mon + n_hvdc + 2 * n_ctrl) + n_vsc + n_vsc_rated + n_vsc_slack;
    if (slack_mode()) n_ineq += 2 * n_mon + 2 * n_free_vm;
    if (options.ips_control_q_limits) n_ineq += n_disp;

    const arma::uword nbr = br_f.n_elem;
    // Inverse maps from a branch to its place among the tap variables, with -1 for a branch that
    // has none. For k_m = {4, 1}, m_pos(4) is 0 and m_pos(1) is 1.
    m_pos.set_size(nbr);
    m_pos.fill(-1);
    tau_pos.set_size(nbr);
    tau_pos.fill(-1);
    for (arma::uword i = 0; i < n_m; ++i) at(m_pos, k_m(i)) = static_cast<arma::sword>(i);
    for (arma::uword i = 0; i < n_tau; ++i) at(tau_pos, k_tau(i)) = static_cast<arma::sword>(i);
}

// Gives the offset of each variable block in x. The order must match pack_decision_vector and
// unpack_decision_vector. Slack blocks are measured by the current length of their vectors, so the
// result is valid once the initialiser has sized them. With 3 buses, 2 controlled injections and
// no slacks, vm starts at 3, pg at 6, qg at 8 and m at 10.
AcOpfLayout AcOpfProblem::layout() const {
    AcOpfLayout c;
    c.va = 0;
    c.vm = n_bus;
    c.pg = 2 * n_bus;
    c.qg = c.pg + n_ctrl;
    c.sl_sf = c.qg + n_ctrl;
    c.sl_st = c.sl_sf + sl_sf.n_elem;
    c.sl_vmax = c.sl_st + sl_st.n_elem;
    c.sl_vmin = c.sl_vmax + sl_vmax.n_elem;
    c.m = c.sl_vmin + sl_vmin.n_elem;
    c.tau = c.m + n_m;
    c.hvdc = c.tau + n_tau;
    c.pt = c.hvdc + n_hvdc;
    c.qt = c.pt + n_vsc;
    c.pf = c.qt + n_vsc;
    c.vi = c.pf + n_vsc;
    c.sl_vsc = c.vi + n_vsc;
    c.n_x = c.sl_vsc + sl_vsc.n_elem;
    return c;
}

// Gives the offset of each residual block; equality and inequality rows are numbered separately,
// both from 0. With 3 buses, one reference, one fixed voltage and one converter, the equality
// blocks start at q = 3, ref = 6, fvm = 7, loss = 8 and cur = 9, for 10 rows in total.
AcOpfRows AcOpfProblem::rows() const {
    AcOpfRows r;
    r.p = 0;
    r.q = n_bus;
    r.ref = 2 * n_bus;
    r.fvm = r.ref + n_slack;
    r.loss = r.fvm + n_fixed_vm;
    r.cur = r.loss + n_vsc;
    r.n_eq = r.cur + n_vsc;
    const arma::uword n_mon = monitored_branches.n_elem;
    const bool s = slack_mode();
    r.sf = 0;
    r.st = n_mon;
    r.vmax = 2 * n_mon;
    r.pmax = r.vmax + n_free_vm;
    r.qmax = r.pmax + n_ctrl;
    r.vmin = r.qmax + n_ctrl;
    r.pmin = r.vmin + n_free_vm;
    r.qmin = r.pmin + n_ctrl;
    r.sl_sf = r.qmin + n_ctrl;
    // Without slack mode these blocks have zero width, so the later blocks move up and no gap is
    // left.
    r.sl_st = r.sl_sf + (s ? n_mon : 0);
    r.sl_vmax = r.sl_st + (s ? n_mon : 0);
    r.sl_vmin = r.sl_vmax + (s ? n_free_vm : 0);
    r.m_up = r.sl_vmin + (s ? n_free_vm : 0);
    r.m_lo = r.m_up + n_m;
    r.tau_up = r.m_lo + n_m;
    r.tau_lo = r.tau_up + n_tau;
    r.cap = r.tau_lo + n_tau;
    r.hvdc_up = r.cap + (options.ips_control_q_limits ? dispatchable_gens.n_elem : 0);
    r.hvdc_lo = r.hvdc_up + n_hvdc;
    r.vi_sign = r.hvdc_lo + n_hvdc;
    r.vi_max = r.vi_sign + n_vsc;
    r.sl_vsc = r.vi_max + n_vsc_rated;
    r.n_ineq = r.sl_vsc + n_vsc_slack;
    return r;
}

// Joins the state blocks into x. The total length is worked out from the counts first, and
// put_block then checks each block against its count, so the state must have been initialised
// beforehand.
arma::vec pack_decision_vector(const AcOpfProblem& p) {
    if (p.n_bus == 0) throw std::out_of_range("Col::rows(): indices out of bounds or incorrectly used");
    const bool s = p.slack_mode();
    const arma::uword n_mon = p.monitored_branches.n_elem;
    arma::uword nx = 2 * p.n_bus + 2 * p.n_ctrl + p.n_m + p.n_tau + p.n_hvdc + 4 * p.n_vsc;
    if (s) nx += 2 * n_mon + 2 * p.n_free_vm + p.n_vsc_slack;
    arma::vec x(nx, arma::fill::zeros);
    arma::uword pos = 0;
    put_block(x, pos, p.n_bus, true, p.va);
    put_block(x, pos, p.n_bus, true, p.vm);
    put_block(x, pos, p.n_ctrl, true, p.pg);
    put_block(x, pos, p.n_ctrl, true, p.qg);
    put_block(x, pos, n_mon, s, p.sl_sf);
    put_block(x, pos, n_mon, s, p.sl_st);
    put_block(x, pos, p.n_free_vm, s, p.sl_vmax);
    put_block(x, pos, p.n_free_vm, s, p.sl_vmin);
    put_block(x, pos, p.n_m, true, p.m);
    put_block(x, pos, p.n_tau, true, p.tau);
    put_block(x, pos, p.n_hvdc, true, p.p_hvdc);
    put_block(x, pos, p.n_vsc, true, p.vsc_pt);
    put_block(x, pos, p.n_vsc, true, p.vsc_qt);
    put_block(x, pos, p.n_vsc, true, p.vsc_pf);
    put_block(x, pos, p.n_vsc, true, p.vsc_i);
    put_block(x, pos, p.n_vsc_slack, s, p.sl_vsc);
    return x;
}

// Loads x into the state blocks in the order used for packing. A vector that is too short throws,
// possibly after the first blocks have already been replaced; surplus entries at the end are not
// noticed.
void AcOpfProblem::unpack_decision_vector(const arma::vec& x) {
    if (n_bus == 0 || x.n_elem < 2 * n_bus)
        throw std::out_of_range("Col::rows(): indices out of bounds or incorrectly used");
    const bool s = slack_mode();
    const arma::uword n_mon = monitored_branches.n_elem;
    arma::uword pos = 0;
    copy_block(x, pos, n_bus, true, va);
    copy_block(x, pos, n_bus, true, vm);
    copy_block(x, pos, n_ctrl, true, pg);
    copy_block(x, pos, n_ctrl, true, qg);
    copy_block(x, pos, n_mon, s, sl_sf);
    copy_block(x, pos, n_mon, s, sl_st);
    copy_block(x, pos, n_free_vm, s, sl_vmax);
    copy_block(x, pos, n_free_vm, s, sl_vmin);
    copy_block(x, pos, n_m, true, m);
    copy_block(x, pos, n_tau, true, tau);
    copy_block(x, pos, n_hvdc, true, p_hvdc);
    copy_block(x, pos, n_vsc, true, vsc_pt);
    copy_block(x, pos, n_vsc, true, vsc_qt);
    copy_block(x, pos, n_vsc, true, vsc_pf);
    copy_block(x, pos, n_vsc, true, vsc_i);
    copy_block(x, pos, n_vsc_slack, s, sl_vsc);
}

// When no tap is a variable, the matrices are the same at every point and the cached ones are
// returned. Otherwise the circuit's tap values are copied and the controlled entries replaced by
// the current m and tau, so unpacking must come first.
AdmittanceMatrices compute_acopf_admittances(const AcOpfProblem& p) {
    if (p.n_m == 0 && p.n_tau == 0 && p.fixed_admittances) return *p.fixed_admittances;
    const PassiveBranchData& br = p.nc.passive_branch_data;
    arma::vec modules = p.nc.active_branch_data.tap_module;
    arma::vec angles = p.nc.active_branch_data.tap_angle;
    for (arma::uword i = 0; i < p.k_m.n_elem; ++i) at(modules, p.k_m(i)) = at(p.m, i);
    for (arma::uword j = 0; j < p.k_tau.n_elem; ++j) at(angles, p.k_tau(j)) = at(p.tau, j);
    return compute_admittances(p.n_bus, br.R, br.X, br.G, br.B, modules, angles, br.virtual_tap_f, br.virtual_tap_t,
                               br.F, br.T, p.nc.get_yshunt_bus_pu());
}

// Avoids copying the matrices when the cached ones apply. The reference points either into the
// problem or into `storage`, so both must outlive its use.
const AdmittanceMatrices& acopf_admittances(const AcOpfProblem& p, AdmittanceMatrices& storage) {
    if (p.n_m == 0 && p.n_tau == 0 && p.fixed_admittances) return *p.fixed_admittances;
    storage = compute_acopf_admittances(p);
    return storage;
}

// Computes the objective and all residuals from the unpacked state, and stores v, s_calc and the
// monitored flows in the problem for later steps. `adm` must belong to the same tap values. Flows
// of the other branches are computed on request, since the constraints do not need them.
AcOpfValues evaluate_acopf_values(AcOpfProblem& p, const AdmittanceMatrices& adm, bool all_branches) {
    const arma::uword n = p.n_bus;
    p.v.set_size(n);
    for (arma::uword b = 0; b < n; ++b) p.v(b) = std::polar(p.vm(b), p.va(b));
    // Bus power is S = V * conj(Y * V), the power flowing from the bus into the network.
    p.s_calc = p.v % arma::conj(adm.Ybus * p.v);

    // Power entering the branch at its from end. A branch with an unattached end carries nothing;
    // branch_st does the same for the to end.
    const auto branch_sf = [&](arma::uword l) -> std::complex<double> {
        const arma::sword a = p.br_f(l), b = p.br_t(l);
        if (a < 0 || b < 0) return 0.0;
        const std::complex<double> va_ = at(p.v, a), vb = at(p.v, b);
        return va_ * std::conj(adm.yff(l) * va_ + adm.yft(l) * vb);
    };
    const auto branch_st = [&](arma::uword l) -> std::complex<double> {
        const arma::sword a = p.br_f(l), b = p.br_t(l);
        if (a < 0 || b < 0) return 0.0;
        const std::complex<double> va_ = at(p.v, a), vb = at(p.v, b);
        return vb * std::conj(adm.ytf(l) * va_ + adm.ytt(l) * vb);
    };
    const arma::uword n_mon = p.monitored_branches.n_elem;
    p.sf_mon.set_size(n_mon);
    p.st_mon.set_size(n_mon);
    if (all_branches) {
        p.sf_all.set_size(p.br_f.n_elem);
        p.st_all.set_size(p.br_t.n_elem);
        for (arma::uword l = 0; l < p.br_f.n_elem; ++l) {
            p.sf_all(l) = branch_sf(l);
            p.st_all(l) = branch_st(l);
        }
        p.sf_mon = gather(p.sf_all, p.monitored_branches);
        p.st_mon = gather(p.st_all, p.monitored_branches);
    } else {
        for (arma::uword i = 0; i < n_mon; ++i) {
            const arma::uword l = p.monitored_branches(i);
            // The lambdas index br_f and the admittances without a check of their own, so the
            // branch number is tested here.
            if (l >= p.br_f.n_elem) throw std::out_of_range(kMatIndexOutOfBounds);
            p.sf_mon(i) = branch_sf(l);
            p.st_mon(i) = branch_st(l);
        }
    }

    // Collects the injected power per bus: variable injections first, then the fixed generators.
    // Units without a bus are skipped.
    arma::vec P(n, arma::fill::zeros), Q(n, arma::fill::zeros);
    for (arma::uword k = 0; k < p.ctrl_injections.n_elem; ++k) {
        const arma::sword b = at(p.inj_bus, p.ctrl_injections(k));
        if (b >= 0) {
            at(P, b) += p.pg(k);
            at(Q, b) += p.qg(k);
        }
    }
    for (arma::uword j = 0; j < p.fixed_gens.n_elem; ++j) {
        const arma::sword b = at(p.inj_bus, p.fixed_gens(j));
        if (b >= 0) {
            at(P, b) += p.s_fixed_gen(j).real();
            at(Q, b) += p.s_fixed_gen(j).imag();
        }
    }
    arma::vec pmis(n), qmis(n);
    for (arma::uword b = 0; b < n; ++b) {
        // The mismatch is power drawn minus power injected, and is 0 at balance. A bus that sends
        // 0.3 into the network and feeds a load of 0.5 needs 0.8 of generation.
        const std::complex<double> mis = p.s_calc(b) + p.load_power(b);
        pmis(b) = mis.real() - P(b);
        qmis(b) = mis.imag() - Q(b);
    }
    // A link draws its power at the from bus and delivers the same amount at the to bus. Positive
    // flow therefore raises the mismatch at one end and lowers it at the other, with no loss in
    // between.
    for (arma::uword k = 0; k < p.n_hvdc; ++k) {
        if (p.hvdc_f(k) >= 0) at(pmis, p.hvdc_f(k)) += p.p_hvdc(k);
        if (p.hvdc_t(k) >= 0) at(pmis, p.hvdc_t(k)) -= p.p_hvdc(k);
    }
    for (arma::uword j = 0; j < p.fixed_hvdcs.n_elem; ++j) {
        if (p.fixed_hvdc_f(j) >= 0) at(pmis, p.fixed_hvdc_f(j)) += p.fixed_hvdc_p(j);
        if (p.fixed_hvdc_t(j) >= 0) at(pmis, p.fixed_hvdc_t(j)) -= p.fixed_hvdc_p(j);
    }
    // Converter powers count as drawn from the bus at both ends, so vsc_pt + vsc_pf is what the
    // converter loses. Reactive power exists on the t side alone.
    for (arma::uword k = 0; k < p.n_vsc; ++k) {
        if (p.vsc_t(k) >= 0) {
            at(pmis, p.vsc_t(k)) += p.vsc_pt(k);
            at(qmis, p.vsc_t(k)) += p.vsc_qt(k);
        }
        if (p.vsc_f(k) >= 0) at(pmis, p.vsc_f(k)) += p.vsc_pf(k);
    }

    AcOpfValues out;
    const arma::uword nG = p.dispatchable_gens.n_elem;
    double f = 0.0;
    for (arma::uword i = 0; i < nG; ++i) {
        // The cost curves take power in the units of sbase, not per unit, hence the conversion
        // before the polynomial.
        const double Pmw = p.pg(i) * p.sbase;
        f += p.c0(i) + p.c1(i) * Pmw + p.c2(i) * Pmw * Pmw;
    }
    // The scale is applied before the penalties are added, so changing it also shifts the balance
    // between generation cost and the branch and voltage penalties.
    f *= kAcOpfCostScale;
    if (p.slack_mode()) {
        for (arma::uword i = 0; i < p.sl_sf.n_elem; ++i) f += (p.sl_sf(i) + p.sl_st(i)) * p.c_branch_slack(i);
        for (arma::uword j = 0; j < p.sl_vmax.n_elem; ++j) f += (p.sl_vmax(j) + p.sl_vmin(j)) * p.c_vm_slack(j);
        for (arma::uword k = 0; k < p.sl_vsc.n_elem; ++k) f += kAcOpfCostScale * p.c_vsc_slack(k) * p.sl_vsc(k);
    }
    out.f = f;

    // At a DC bus the reactive row is reused to hold the angle at 0. This must follow the
    // additions to qmis above; done earlier, converter terms would be added to the angle.
    for (arma::uword i = 0; i < p.dc_buses.n_elem; ++i) qmis(p.dc_buses(i)) = p.va(p.dc_buses(i));

    const AcOpfRows r = p.rows();
    out.g.zeros(p.n_eq);
    out.g.subvec(r.p, r.p + n - 1) = pmis;
    out.g.subvec(r.q, r.q + n - 1) = qmis;
    for (arma::uword j = 0; j < p.n_slack; ++j) out.g(r.ref + j) = at(p.va, p.slack_buses(j));
    for (arma::uword j = 0; j < p.n_fixed_vm; ++j) {
        const arma::uword b = p.fixed_vm_buses(j);
        // Both limits of these buses agree within 1e-12, so either one could serve as the target.
        out.g(r.fvm + j) = p.vm(b) - p.vm_max(b);
    }
    for (arma::uword k = 0; k < p.n_vsc; ++k) {
        const double I = p.vsc_i(k);
        // The first row equates the current-dependent loss with the sum of the two terminal
        // powers: with vsc_pt = 0.5 and vsc_pf = -0.49 the loss must be 0.01. The second ties the
        // current to apparent power, I²V² = P² + Q², squared to avoid a root.
        out.g(r.loss + k) =
            p.vsc_alpha1(k) + p.vsc_alpha2(k) * I + p.vsc_alpha3(k) * I * I - p.vsc_pt(k) - p.vsc_pf(k);
        const double Vt = p.vsc_t(k) >= 0 ? at(p.vm, p.vsc_t(k)) : 0.0;
        out.g(r.cur + k) = I * I * Vt * Vt - p.vsc_pt(k) * p.vsc_pt(k) - p.vsc_qt(k) * p.vsc_qt(k);
    }

    const bool s = p.slack_mode();
    arma::vec& h = out.h;
    // Inequalities are written as h <= 0: value minus upper limit, or lower limit minus value. A
    // slack is subtracted, so it widens the limit it belongs to.
    h.zeros(p.n_ineq);
    for (arma::uword i = 0; i < n_mon; ++i) {
        // The branch slack is measured in squared per unit, like the flow. A flow of 1.1 against a
        // rate of 1.0 exceeds the limit by 0.21, not 0.1.
        h(r.sf + i) = bound_row(std::norm(p.sf_mon(i)) - p.rate2(i) - (s ? p.sl_sf(i) : 0.0));
        h(r.st + i) = bound_row(std::norm(p.st_mon(i)) - p.rate2(i) - (s ? p.sl_st(i) : 0.0));
    }
    for (arma::uword j = 0; j < p.n_free_vm; ++j) {
        const arma::uword b = p.free_vm_buses(j);
        h(r.vmax + j) = bound_row(p.vm(b) - p.vm_max(b) - (s ? p.sl_vmax(j) : 0.0));
        h(r.vmin + j) = bound_row(p.vm_min(b) - p.vm(b) - (s ? p.sl_vmin(j) : 0.0));
    }
    for (arma::uword k = 0; k < p.n_ctrl; ++k) {
        // pg and qg are indexed by control position k, while the limits are indexed by injection
        // c; the two differ as soon as a generator is fixed.
        const arma::uword c = p.ctrl_injections(k);
        h(r.pmax + k) = bound_row(p.pg(k) - at(p.p_max, c));
        h(r.qmax + k) = bound_row(p.qg(k) - at(p.q_max, c));
        h(r.pmin + k) = bound_row(at(p.p_min, c) - p.pg(k));
        h(r.qmin + k) = bound_row(at(p.q_min, c) - p.qg(k));
    }
    if (s) {
        // These rows keep the slacks non-negative, so a slack can loosen a limit but never tighten
        // it or earn a negative penalty.
        for (arma::uword i = 0; i < p.sl_sf.n_elem; ++i) h(r.sl_sf + i) = -p.sl_sf(i);
        for (arma::uword i = 0; i < p.sl_st.n_elem; ++i) h(r.sl_st + i) = -p.sl_st(i);
        for (arma::uword i = 0; i < p.sl_vmax.n_elem; ++i) h(r.sl_vmax + i) = -p.sl_vmax(i);
        for (arma::uword i = 0; i < p.sl_vmin.n_elem; ++i) h(r.sl_vmin + i) = -p.sl_vmin(i);
    }
    for (arma::uword i = 0; i < p.n_m; ++i) {
        h(r.m_up + i) = p.m(i) - p.m_max(i);
        h(r.m_lo + i) = p.m_min(i) - p.m(i);
    }
    for (arma::uword i = 0; i < p.n_tau; ++i) {
        h(r.tau_up + i) = p.tau(i) - p.tau_max(i);
        h(r.tau_lo + i) = p.tau_min(i) - p.tau(i);
    }
    if (p.options.ips_control_q_limits) {
        for (arma::uword i = 0; i < nG; ++i) {
            const arma::sword b = at(p.inj_bus, p.dispatchable_gens(i));
            const double V = b >= 0 ? at(p.vm, b) : 0.0;
            // The capability circle scales with voltage, which makes it a current limit: a rating
            // of 1.0 p.u. at V = 0.95 allows P² + Q² up to 0.9025.
            h(r.cap + i) = p.pg(i) * p.pg(i) + p.qg(i) * p.qg(i) - std::pow(V * p.s_max(i), 2);
        }
    }
    for (arma::uword k = 0; k < p.n_hvdc; ++k) {
        h(r.hvdc_up + k) = p.p_hvdc(k) - p.hvdc_p_max(k);
        h(r.hvdc_lo + k) = -p.hvdc_p_max(k) - p.p_hvdc(k);
    }
    for (arma::uword k = 0; k < p.n_vsc; ++k) h(r.vi_sign + k) = -p.vsc_i(k);
    for (arma::uword j = 0; j < p.n_vsc_rated; ++j) {
        const arma::uword k = p.rated_vscs(j);
        h(r.vi_max + j) = p.vsc_i(k) - p.vsc_i_max(k) - (p.n_vsc_slack > 0 ? p.sl_vsc(j) : 0.0);
    }
    for (arma::uword j = 0; j < p.sl_vsc.n_elem; ++j) h(r.sl_vsc + j) = -p.sl_vsc(j);
    return out;
}

// Evaluates at an arbitrary x and leaves the problem's state at that point. The admittances are
// chosen after unpacking because they depend on the tap values in x.
AcOpfValues evaluate_acopf_point(AcOpfProblem& problem, const arma::vec& x) {
    problem.unpack_decision_vector(x);
    AdmittanceMatrices storage;
    return evaluate_acopf_values(problem, acopf_admittances(problem, storage), false);
}

// Replaces voltage magnitudes that cannot be used: NaN, infinite, at or below 1e-6, or above 1e6.
// The lower limit is preferred, then the upper, then 1.0, so a NaN at a bus with limits 0.9 and
// 1.1 becomes 0.9. Usable values outside the limits are left alone, as this is not a clamp.
void AcOpfProblem::repair_vm() {
    for (arma::uword b = 0; b < vm.n_elem; ++b) {
        double fallback = 1.0;
        if (std::isfinite(at(vm_min, b)) && vm_min(b) > 1e-6) fallback = vm_min(b);
        else if (std::isfinite(at(vm_max, b)) && vm_max(b) > 1e-6) fallback = vm_max(b);
        if (!std::isfinite(vm(b)) || vm(b) <= 1e-6 || std::abs(vm(b)) > 1e6) vm(b) = fallback;
    }
}

// Enlarges slacks until the relaxed limits hold with a margin of 0.001, giving the barrier a
// strictly negative row to start from. With a squared rate of 1, a flow of 1.5 and a slack of 1,
// the excess of 1.25 raises the slack to 1.251 and the row becomes -0.001. Slacks that are already
// large enough stay. It reads sf_mon and st_mon, so the current voltages must have been evaluated
// first.
void AcOpfProblem::fit_slacks() {
    if (!slack_mode()) return;
    for (arma::uword i = 0; i < sl_sf.n_elem; ++i) {
        const double ef = std::norm(at(sf_mon, i)) - rate2(i);
        if (ef > sl_sf(i)) sl_sf(i) = ef + 0.001;
        const double et = std::norm(at(st_mon, i)) - rate2(i);
        if (et > sl_st(i)) sl_st(i) = et + 0.001;
    }
    for (arma::uword j = 0; j < sl_vmax.n_elem; ++j) {
        const arma::uword b = free_vm_buses(j);
        if (vm(b) - vm_max(b) > sl_vmax(j)) sl_vmax(j) = vm(b) - vm_max(b) + 0.001;
        if (vm_min(b) - vm(b) > sl_vmin(j)) sl_vmin(j) = vm_min(b) - vm(b) + 0.001;
    }
    for (arma::uword j = 0; j < sl_vsc.n_elem; ++j) {
        const arma::uword k = rated_vscs(j);
        if (vsc_i(k) - vsc_i_max(k) > sl_vsc(j)) sl_vsc(j) = vsc_i(k) - vsc_i_max(k) + 0.001;
    }
    // Called for its effect on the stored state; the returned values are not used.
    evaluate_acopf_point(*this, pack_decision_vector(*this));
}

// Sizes and fills every state block, either from set points and limits or from the given voltages
// V0 and bus powers S0. It must run before packing or initialise_acopf_point_from_power_flow,
// because both rely on the block lengths set here.
void initialise_acopf_point(AcOpfProblem& p, const NumericalCircuit& island, const arma::cx_vec& V0,
                            const arma::cx_vec& S0) {
    const arma::uword n = p.n_bus;
    const arma::uword n_disp = p.dispatchable_gens.n_elem;
    if (!p.options.ips_init_with_pf) {
        p.va = arma::arg(island.bus_data.Vbus);
        p.vm = (p.vm_max + p.vm_min) * 0.5;
        p.pg = p.p_set;
        p.qg = p.q_set;
        for (arma::uword k = 0; k < n_disp; ++k) {
            const arma::uword g = p.dispatchable_gens(k);
            // The upper limit is applied last and wins if the two cross. The loop stops at n_disp;
            // shunt entries keep the 0 from p_set and q_set.
            p.pg(k) = std::min(std::max(p.pg(k), at(p.p_min, g)), at(p.p_max, g));
            p.qg(k) = std::min(std::max(p.qg(k), at(p.q_min, g)), at(p.q_max, g));
        }
        p.p_hvdc.zeros(p.n_hvdc);
    } else {
        // The sizes are checked first because V0 and S0 are indexed directly by bus below.
        if (V0.n_elem != n || S0.n_elem != n) throw std::out_of_range(kMatIndexOutOfBounds);
        p.va = arma::arg(V0);
        p.vm = arma::abs(V0);
        p.repair_vm();  // the loads' shares below are taken at these magnitudes
        arma::vec count(n, arma::fill::zeros);
        arma::cx_vec s_fix(n, arma::fill::zeros);
        for (arma::uword k = 0; k < n_disp; ++k) {
            const arma::sword b = at(p.inj_bus, p.dispatchable_gens(k));
            if (b >= 0) at(count, b) += 1.0;
        }
        for (arma::uword j = 0; j < p.fixed_gens.n_elem; ++j) {
            const arma::sword b = at(p.inj_bus, p.fixed_gens(j));
            if (b >= 0) at(s_fix, b) += p.s_fixed_gen(j);
        }
        p.pg.zeros(p.n_ctrl);
        p.qg.zeros(p.n_ctrl);
        for (arma::uword k = 0; k < n_disp; ++k) {
            const arma::sword b = at(p.inj_bus, p.dispatchable_gens(k));
            if (b >= 0 && count(b) > 0) {
                // Generation needed at the bus is load plus net injection minus the fixed units,
                // split evenly among its dispatchable units. Load 0.6, S0 0.4, fixed 0.2 and two
                // units give (0.6 + 0.4 - 0.2) / 2 = 0.4 each. The shares are not clipped to the
                // units' limits.
                const std::complex<double> share = (p.load_power(b) + S0(b) - s_fix(b)) / count(b);
                p.pg(k) = share.real();
                p.qg(k) = share.imag();
            }
        }
        p.p_hvdc.set_size(p.n_hvdc);
        for (arma::uword i = 0; i < p.n_hvdc; ++i)
            p.p_hvdc(i) = at(island.hvdc_data.Pset, p.dispatchable_hvdcs(i)) / p.sbase;
    }
    p.m.set_size(p.n_m);
    for (arma::uword i = 0; i < p.n_m; ++i) p.m(i) = at(island.active_branch_data.tap_module, p.k_m(i));
    p.tau.set_size(p.n_tau);
    for (arma::uword i = 0; i < p.n_tau; ++i) p.tau(i) = at(island.active_branch_data.tap_angle, p.k_tau(i));

    // Matches the angle equation of DC buses, so that row starts with no residual.
    for (arma::uword i = 0; i < p.dc_buses.n_elem; ++i) p.va(p.dc_buses(i)) = 0.0;
    // Also a bus without an upper (or lower) voltage limit has no middle to start from.
    p.repair_vm();
    p.vsc_pt.zeros(p.n_vsc);
    p.vsc_qt.zeros(p.n_vsc);
    p.vsc_i.set_size(p.n_vsc);
    // A small positive current puts the sign row at -0.1, inside its limit. With vsc_pt at 0,
    // setting vsc_pf to the loss at this current makes the loss row start at 0.
    p.vsc_i.fill(0.1);
    p.vsc_pf = p.vsc_alpha1 + p.vsc_alpha2 % p.vsc_i + p.vsc_alpha3 % p.vsc_i % p.vsc_i;
    if (p.slack_mode()) {
        const arma::uword n_mon = p.monitored_branches.n_elem;
        // Slacks start at 1, strictly inside their own sign rows; fit_slacks raises those that are
        // too small. Outside slack mode they are emptied, because layout() reads their lengths.
        p.sl_vsc.ones(p.n_vsc_slack);
        p.sl_sf.ones(n_mon);
        p.sl_st.ones(n_mon);
        p.sl_vmax.ones(p.n_free_vm);
        p.sl_vmin.ones(p.n_free_vm);
    } else {
        p.sl_vsc.reset();
        p.sl_sf.reset();
        p.sl_st.reset();
        p.sl_vmax.reset();
        p.sl_vmin.reset();
    }
    p.v.set_size(n);
    // Built after the last repair, since std::polar is undefined for a negative or NaN magnitude.
    for (arma::uword b = 0; b < n; ++b) p.v(b) = std::polar(p.vm(b), p.va(b));

    // Packing is possible only now that all blocks have their final lengths.
    p.n_x = pack_decision_vector(p).n_elem;
    if (p.n_m == 0 && p.n_tau == 0) {
        // The cache is emptied first; otherwise compute_acopf_admittances would return the old
        // matrices instead of building new ones.
        p.fixed_admittances.reset();
        p.fixed_admittances = compute_acopf_admittances(p);
    }
    // Fills sf_mon and st_mon, which fit_slacks compares with the ratings.
    evaluate_acopf_point(p, pack_decision_vector(p));
    p.fit_slacks();
}

// Improves an already initialised point with a power flow solution. It replaces voltages and
// converter quantities, and refits the slacks in slack mode; generator outputs, taps and link
// powers keep their earlier values.
void initialise_acopf_point_from_power_flow(AcOpfProblem& p, const NumericalCircuit& island, const arma::cx_vec& V0,
                                            const arma::cx_vec& S0) {
    // The arguments are positional and many neighbours are plain bools, so a change in the
    // parameter order of PowerFlowOptions would still compile while altering the settings.
    PowerFlowOptions pf(SolverType::NR, true, 0, false, 80, false, true, true, true, true, true,
                        BranchImpedanceMode::Specified, false, false, false, false, false, false, false, 1e-6, 1.0,
                        0.05, 0.01);
    NumericPowerFlowResults res = multi_island_pf_nc(island, pf, V0, S0, true);
    if (!res.converged) {
        // Second attempt, from the circuit's own voltages with the installed power as injections,
        // for when the given start leads nowhere.
        arma::cx_vec S(island.bus_data.nbus, arma::fill::zeros);
        S.set_real(island.bus_data.installed_power);
        res = multi_island_pf_nc(island, pf, island.bus_data.Vbus, S, true);
    }
    // If both attempts fail, the earlier starting point stays as it was.
    if (!res.converged) return;
    const arma::cx_vec& V = res.V;
    if (V.n_elem != p.n_bus) throw std::out_of_range(kMatIndexOutOfBounds);
    p.va = arma::arg(V);
    for (arma::uword i = 0; i < p.dc_buses.n_elem; ++i) p.va(p.dc_buses(i)) = 0.0;
    p.vm = arma::abs(V);
    if (!p.dc_buses.is_empty()) p.repair_vm();
    if (p.slack_mode()) {
        // The stored flows still belong to the old voltages, so they are recomputed before the
        // slacks are fitted to them.
        evaluate_acopf_point(p, pack_decision_vector(p));
        p.fit_slacks();
    }
    for (arma::uword k = 0; k < p.n_vsc; ++k) {
        const std::complex<double> St = at(res.St_vsc, k) / p.sbase;
        p.vsc_pt(k) = St.real();
        p.vsc_qt(k) = St.imag();
        p.vsc_pf(k) = at(res.Pfp_vsc, k) / p.sbase;
        const double vt = p.vsc_t(k) >= 0 ? std::abs(at(V, p.vsc_t(k))) : 0.0;
        // Current from |St| / Vt satisfies the converter's current row exactly: 0.5 p.u. at 1.0
        // p.u. voltage gives 0.5. A voltage near 0 gives zero current instead of a division by it.
        p.vsc_i(k) = vt > 1e-12 ? std::abs(St) / vt : 0.0;
    }
    // The converter slacks depend on vsc_i, which has just changed, so the fit is repeated.
    if (p.slack_mode()) {
        evaluate_acopf_point(p, pack_decision_vector(p));
        p.fit_slacks();
    }
}

// Converts the solution to physical units and stores it in row 0 of the results. Positions of this
// island are mapped through original_idx; entries of the row that do not belong to it keep their
// values, because each row is copied, partly overwritten and put back.
void AcOpfProblem::write_results(const IpsResult& solution, OptimalPowerFlowResults& results) {
    unpack_decision_vector(solution.x);
    {
        const AdmittanceMatrices adm = compute_acopf_admittances(*this);
        // The problem's state may belong to another point than the solution, so it is evaluated
        // again, this time with the flows of all branches.
        evaluate_acopf_values(*this, adm, true);
    }
    // Row 0 of a results matrix as a copy; a matrix without columns gives an
    // empty row (Armadillo reads through a null pointer when slicing it).
    const auto first_row = [](const auto& M) {
        using Elem = typename std::decay_t<decltype(M)>::elem_type;
        if (M.n_rows < 1) throw std::out_of_range("Mat::row(): index out of bounds");
        return M.n_cols > 0 ? arma::Row<Elem>(M.row(0)) : arma::Row<Elem>();
    };
    arma::cx_rowvec voltage = first_row(results.voltage), Sbus = first_row(results.Sbus),
                    Sf = first_row(results.Sf), St = first_row(results.St);
    arma::rowvec loading = first_row(results.loading), gp = first_row(results.generator_power),
                 gq = first_row(results.generator_reactive_power), shq = first_row(results.shunt_like_reactive_power),
                 tm = first_row(results.tap_module), ta = first_row(results.tap_angle), hpf = first_row(results.hvdc_Pf),
                 hl = first_row(results.hvdc_loading), vpf = first_row(results.vsc_Pf), vpt = first_row(results.vsc_Pt),
                 vqt = first_row(results.vsc_Qt), vit = first_row(results.vsc_It), vl = first_row(results.vsc_loading),
                 price = first_row(results.bus_shadow_prices), loss = first_row(results.losses),
                 gcost = first_row(results.generator_cost);

    const arma::uvec& bmap = nc.bus_data.original_idx;
    const arma::uvec& lmap = nc.passive_branch_data.original_idx;
    const arma::uvec& gmap = nc.generator_data.original_idx;
    const arma::uvec& smap = nc.shunt_data.original_idx;
    const arma::uvec& hmap = nc.hvdc_data.original_idx;
    const arma::uvec& cmap = nc.vsc_data.original_idx;
    const auto idx = [](const arma::uvec& map, arma::uword i) -> arma::sword {
        return static_cast<arma::sword>(at(map, static_cast<arma::sword>(i)));
    };
    // The multiplier of a bus's active-power balance is the cost of one more
    // p.u. of load there in the objective's scaled units: divided back to
    // money per MWh.
    const arma::uword p_row = rows().p;
    // A multiplier vector too short to cover the balance rows leaves the prices as they were.
    const bool priced = solution.lam.n_elem >= p_row + n_bus;
    for (arma::uword b = 0; b < n_bus; ++b) {
        at(voltage, idx(bmap, b)) = v(b);
        at(Sbus, idx(bmap, b)) = s_calc(b) * sbase;
        if (priced) at(price, idx(bmap, b)) = solution.lam(p_row + b) / (kAcOpfCostScale * sbase);
    }
    for (arma::uword l = 0; l < sf_all.n_elem; ++l) {
        at(Sf, idx(lmap, l)) = sf_all(l) * sbase;
        at(St, idx(lmap, l)) = st_all(l) * sbase;
        // Loading is measured at the from end, with both values in per unit. The tiny addend
        // avoids dividing by zero for a branch rated 0.
        at(loading, idx(lmap, l)) = std::abs(sf_all(l)) / (at(rates, l) + 1e-9);
        // Sf and St both point into the branch, so the real part of their sum is what stays in it.
        // For 0.50 in and -0.49 at the other end, the loss is 0.01 p.u.
        at(loss, idx(lmap, l)) = (sf_all(l) + st_all(l)).real() * sbase;
    }
    const arma::uword nG = dispatchable_gens.n_elem;
    for (arma::uword i = 0; i < nG; ++i) {
        at(gp, idx(gmap, dispatchable_gens(i))) = pg(i) * sbase;
        at(gq, idx(gmap, dispatchable_gens(i))) = qg(i) * sbase;
    }
    for (arma::uword j = 0; j < fixed_gens.n_elem; ++j) {
        at(gp, idx(gmap, fixed_gens(j))) = s_fixed_gen(j).real() * sbase;
        at(gq, idx(gmap, fixed_gens(j))) = s_fixed_gen(j).imag() * sbase;
    }
    // Every generator of the island at its cost curve, dispatched or fixed.
    const GeneratorData& gen = nc.generator_data;
    // Reads the powers back from gp, so it must come after both the dispatched and the fixed
    // outputs have been written.
    for (arma::uword g = 0; g < n_gen; ++g) {
        const double P = at(gp, idx(gmap, g));
        at(gcost, idx(gmap, g)) = at(gen.cost_0, g) + at(gen.cost_1, g) * P + at(gen.cost_2, g) * P * P;
    }
    // Shunts follow the dispatchable generators in qg, hence the offset nG.
    for (arma::uword j = 0; j < n_ctrl_shunt; ++j) at(shq, idx(smap, ctrl_shunts(j))) = qg(nG + j) * sbase;
    // Tap results are written for controlled branches alone; the others keep the value already in
    // the row.
    for (arma::uword i = 0; i < n_m; ++i) at(tm, idx(lmap, k_m(i))) = m(i);
    for (arma::uword i = 0; i < n_tau; ++i) at(ta, idx(lmap, k_tau(i))) = tau(i);
    const arma::vec& hrates = nc.hvdc_data.rates;
    for (arma::uword j = 0; j < fixed_hvdcs.n_elem; ++j) {
        const arma::uword k = fixed_hvdcs(j);
        at(hpf, idx(hmap, k)) = fixed_hvdc_p(j) * sbase;
        at(hl, idx(hmap, k)) = fixed_hvdc_p(j) / (at(hrates, k) / sbase + 1e-9);
    }
    for (arma::uword i = 0; i < n_hvdc; ++i) at(hpf, idx(hmap, dispatchable_hvdcs(i))) = p_hvdc(i) * sbase;
    for (arma::uword i = 0; i < n_hvdc; ++i) {
        const arma::uword k = dispatchable_hvdcs(i);
        at(hl, idx(hmap, k)) = p_hvdc(i) / (at(hrates, k) / sbase + 1e-9);
    }
    for (arma::uword k = 0; k < n_vsc; ++k) {
        at(vpf, idx(cmap, k)) = vsc_pf(k) * sbase;
        at(vpt, idx(cmap, k)) = vsc_pt(k) * sbase;
        at(vqt, idx(cmap, k)) = vsc_qt(k) * sbase;
        at(vit, idx(cmap, k)) = vsc_i(k);
    }
    // Converters without a rating have no meaningful loading, and their entries are left
    // untouched.
    for (arma::uword j = 0; j < n_vsc_rated; ++j) {
        const arma::uword r = rated_vscs(j);
        at(vl, idx(cmap, r)) = vsc_i(r) / (vsc_i_max(r) + 1e-9);
    }

    results.set_voltage_row(0, voltage);
    results.set_sbus_row(0, Sbus);
    results.set_sf_row(0, Sf);
    results.set_st_row(0, St);
    // A matrix without columns has no row to assign, so it is skipped, matching the empty row that
    // first_row returned for it.
    const auto put_first_row = [](auto& M, const auto& row) {
        if (M.n_cols > 0) M.row(0) = row;
    };
    put_first_row(results.loading, loading);
    put_first_row(results.generator_power, gp);
    put_first_row(results.generator_reactive_power, gq);
    put_first_row(results.shunt_like_reactive_power, shq);
    put_first_row(results.tap_module, tm);
    put_first_row(results.tap_angle, ta);
    put_first_row(results.hvdc_Pf, hpf);
    put_first_row(results.hvdc_loading, hl);
    put_first_row(results.vsc_Pf, vpf);
    put_first_row(results.vsc_Pt, vpt);
    put_first_row(results.vsc_Qt, vqt);
    put_first_row(results.vsc_It, vit);
    put_first_row(results.vsc_loading, vl);
    put_first_row(results.bus_shadow_prices, price);
    put_first_row(results.losses, loss);
    put_first_row(results.generator_cost, gcost);
}

}  // namespace mivo
