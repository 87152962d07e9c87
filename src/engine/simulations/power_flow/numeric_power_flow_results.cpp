/*
 * Holds the numbers of one power flow solve and merges the solves of separate islands into a
 * result of the whole circuit's sizes. A target is built zeroed, then takes islands one by one:
 * apply_from_island copies each entry to its circuit position, while take_whole_island moves in
 * the vectors of an island that already stands in the circuit's order. Both keep the worst error
 * and require convergence of each merged island, through the shared awaiting_first_island flag.
 * The timer works in pairs: tic sets start_time and toc measures from it.
 */
#include "engine/simulations/power_flow/numeric_power_flow_results.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace mivo {

// The four counts have one type, so swapping two compiles silently: the order is buses, branches,
// HVDC links, converters. The generator, battery and shunt powers get no size here, since none of
// the counts gives theirs. Zeroed vectors matter in a merge, as positions that no island writes
// keep these zeros.
NumericPowerFlowResults::NumericPowerFlowResults(uint64_t nbus, uint64_t nbr, uint64_t nhvdc, uint64_t nvsc)
    : V(nbus, arma::fill::zeros),
      Scalc(nbus, arma::fill::zeros),
      Sf(nbr, arma::fill::zeros),
      St(nbr, arma::fill::zeros),
      If(nbr, arma::fill::zeros),
      It(nbr, arma::fill::zeros),
      loading(nbr, arma::fill::zeros),
      losses(nbr, arma::fill::zeros),
      tap_module(nbr, arma::fill::zeros),
      tap_angle(nbr, arma::fill::zeros),
      Pfp_vsc(nvsc, arma::fill::zeros),
      Pfn_vsc(nvsc, arma::fill::zeros),
      Pf_vsc(nvsc, arma::fill::zeros),
      St_vsc(nvsc, arma::fill::zeros),
      If_vsc(nvsc, arma::fill::zeros),
      It_vsc(nvsc, arma::fill::zeros),
      losses_vsc(nvsc, arma::fill::zeros),
      loading_vsc(nvsc, arma::fill::zeros),
      Sf_hvdc(nhvdc, arma::fill::zeros),
      St_hvdc(nhvdc, arma::fill::zeros),
      losses_hvdc(nhvdc, arma::fill::zeros),
      loading_hvdc(nhvdc, arma::fill::zeros) {}

// Members are listed one by one, so a field added to the class must also be added here and in the
// move assignment, or it is silently lost when a result is moved. The scalars are copied, so the
// source keeps its norm_f and converged.
NumericPowerFlowResults::NumericPowerFlowResults(NumericPowerFlowResults&& o) noexcept
    : V(std::move(o.V)),
      Scalc(std::move(o.Scalc)),
      Sf(std::move(o.Sf)),
      St(std::move(o.St)),
      If(std::move(o.If)),
      It(std::move(o.It)),
      loading(std::move(o.loading)),
      losses(std::move(o.losses)),
      tap_module(std::move(o.tap_module)),
      tap_angle(std::move(o.tap_angle)),
      Pfp_vsc(std::move(o.Pfp_vsc)),
      Pfn_vsc(std::move(o.Pfn_vsc)),
      Pf_vsc(std::move(o.Pf_vsc)),
      St_vsc(std::move(o.St_vsc)),
      If_vsc(std::move(o.If_vsc)),
      It_vsc(std::move(o.It_vsc)),
      losses_vsc(std::move(o.losses_vsc)),
      loading_vsc(std::move(o.loading_vsc)),
      Sf_hvdc(std::move(o.Sf_hvdc)),
      St_hvdc(std::move(o.St_hvdc)),
      losses_hvdc(std::move(o.losses_hvdc)),
      loading_hvdc(std::move(o.loading_hvdc)),
      gen_p(std::move(o.gen_p)),
      battery_p(std::move(o.battery_p)),
      gen_q(std::move(o.gen_q)),
      battery_q(std::move(o.battery_q)),
      shunt_q(std::move(o.shunt_q)),
      norm_f(o.norm_f),
      converged(o.converged),
      iterations(o.iterations),
      elapsed(o.elapsed),
      method(o.method),
      awaiting_first_island(o.awaiting_first_island),
      reports(std::move(o.reports)),
      start_time(o.start_time) {
    // Makes the source's reports empty whatever the container's own move leaves behind, so a
    // reused source does not carry old reports into its next solve.
    o.reports.clear();
}

NumericPowerFlowResults& NumericPowerFlowResults::operator=(NumericPowerFlowResults&& o) noexcept {
    // Without this exit a self-move would reach the clear of o.reports below and erase the
    // object's own reports.
    if (this == &o) return *this;
    V = std::move(o.V);
    Scalc = std::move(o.Scalc);
    Sf = std::move(o.Sf);
    St = std::move(o.St);
    If = std::move(o.If);
    It = std::move(o.It);
    loading = std::move(o.loading);
    losses = std::move(o.losses);
    tap_module = std::move(o.tap_module);
    tap_angle = std::move(o.tap_angle);
    Pfp_vsc = std::move(o.Pfp_vsc);
    Pfn_vsc = std::move(o.Pfn_vsc);
    Pf_vsc = std::move(o.Pf_vsc);
    St_vsc = std::move(o.St_vsc);
    If_vsc = std::move(o.If_vsc);
    It_vsc = std::move(o.It_vsc);
    losses_vsc = std::move(o.losses_vsc);
    loading_vsc = std::move(o.loading_vsc);
    Sf_hvdc = std::move(o.Sf_hvdc);
    St_hvdc = std::move(o.St_hvdc);
    losses_hvdc = std::move(o.losses_hvdc);
    loading_hvdc = std::move(o.loading_hvdc);
    gen_p = std::move(o.gen_p);
    battery_p = std::move(o.battery_p);
    gen_q = std::move(o.gen_q);
    battery_q = std::move(o.battery_q);
    shunt_q = std::move(o.shunt_q);
    norm_f = o.norm_f;
    converged = o.converged;
    iterations = o.iterations;
    elapsed = o.elapsed;
    method = o.method;
    awaiting_first_island = o.awaiting_first_island;
    reports = std::move(o.reports);
    o.reports.clear();
    start_time = o.start_time;
    return *this;
}

// A NaN on either side wins and stays: (1e-6, NaN) gives NaN, and (NaN, 0.5) gives NaN again. A
// plain std::max(1e-6, NaN) would return 1e-6 and hide the failed island, because comparisons with
// NaN are false.
double larger_error(double a, double b) {
    if (std::isnan(a)) return a;
    return std::isnan(b) || b > a ? b : a;
}

void NumericPowerFlowResults::tic() { start_time = std::chrono::system_clock::now(); }

// start_time is left as it is, so a later call measures again from the same start. A caller may
// also put an earlier start_time back first, to time several attempts as one.
void NumericPowerFlowResults::toc() {
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - start_time).count();
    // Nanoseconds to seconds: 1500000000 becomes 1.5.
    elapsed = static_cast<double>(ns) / 1e9;
}

// Only the tap modules become one, the neutral ratio; the rest listed here becomes zero. Sizes
// stay, and so do the bus values, the branch flows and the loading.
void NumericPowerFlowResults::fill_ones() {
    tap_module.ones();
    tap_angle.zeros();
    losses.zeros();
    Pfp_vsc.zeros();
    Pfn_vsc.zeros();
    Pf_vsc.zeros();
    St_vsc.zeros();
    If_vsc.zeros();
    It_vsc.zeros();
    losses_vsc.zeros();
    loading_vsc.zeros();
    Sf_hvdc.zeros();
    St_hvdc.zeros();
    losses_hvdc.zeros();
    loading_hvdc.zeros();
}

// Clears the flows and loading, then leaves taps, losses, converters and HVDC links to fill_ones.
// Voltages, bus powers, error and convergence are kept.
void NumericPowerFlowResults::reset_branch_results() {
    Sf.zeros();
    St.zeros();
    If.zeros();
    It.zeros();
    loading.zeros();
    fill_ones();
}

namespace {

// idx must fit the island's vector (source) and every index this result's
// vector (target).
template <typename A, typename B>
void check_positions(const arma::uvec& idx, const A& island_vec, const B& target_vec) {
    // The island vector may be longer than idx, its surplus entries being ignored, but not
    // shorter, since scatter reads source[i] for each i below idx.n_elem. An empty idx passes with
    // vectors of any size.
    if (idx.n_elem > island_vec.n_elem)
        throw std::out_of_range("apply_from_island: more positions than island entries");
    for (arma::uword i = 0; i < idx.n_elem; ++i)
        if (idx[i] >= target_vec.n_elem) throw std::out_of_range("apply_from_island: position out of range");
}

// Entry i of the island goes to circuit position idx[i]: with idx {4, 7}, source[0] lands in
// target[4] and source[1] in target[7]. Element access with [] has no bounds check, so
// check_positions must have passed for the same three vectors. If a position is repeated, the last
// entry wins.
template <typename V>
void scatter(V& target, const V& source, const arma::uvec& idx) {
    for (arma::uword i = 0; i < idx.n_elem; ++i) target[idx[i]] = source[i];
}

}  // namespace

void NumericPowerFlowResults::apply_from_island(const NumericPowerFlowResults& r, const arma::uvec& b_idx,
                                                const arma::uvec& br_idx, const arma::uvec& hvdc_idx,
                                                const arma::uvec& vsc_idx) {
    // Validate every pair before writing anything.
    check_positions(b_idx, r.V, V);
    // Each vector is checked by itself although several share an index list: they are resized
    // independently by assignment, so the size of one proves nothing about another.
    check_positions(b_idx, r.Scalc, Scalc);
    check_positions(br_idx, r.tap_module, tap_module);
    check_positions(br_idx, r.tap_angle, tap_angle);
    check_positions(br_idx, r.Sf, Sf);
    check_positions(br_idx, r.St, St);
    check_positions(br_idx, r.If, If);
    check_positions(br_idx, r.It, It);
    check_positions(br_idx, r.loading, loading);
    check_positions(br_idx, r.losses, losses);
    check_positions(hvdc_idx, r.Sf_hvdc, Sf_hvdc);
    check_positions(hvdc_idx, r.St_hvdc, St_hvdc);
    check_positions(hvdc_idx, r.losses_hvdc, losses_hvdc);
    check_positions(hvdc_idx, r.loading_hvdc, loading_hvdc);
    check_positions(vsc_idx, r.Pf_vsc, Pf_vsc);
    check_positions(vsc_idx, r.Pfp_vsc, Pfp_vsc);
    check_positions(vsc_idx, r.Pfn_vsc, Pfn_vsc);
    check_positions(vsc_idx, r.St_vsc, St_vsc);
    check_positions(vsc_idx, r.If_vsc, If_vsc);
    check_positions(vsc_idx, r.It_vsc, It_vsc);
    check_positions(vsc_idx, r.losses_vsc, losses_vsc);
    check_positions(vsc_idx, r.loading_vsc, loading_vsc);
    // The only step that may still fail (memory); nothing is written before it.
    if (!r.reports.empty()) reports.push_back(r.reports.front());

    // From here on there are only element copies within checked ranges, so a rejected island
    // leaves the target entirely unchanged. A vector added to this list needs its check above too.
    scatter(V, r.V, b_idx);
    scatter(Scalc, r.Scalc, b_idx);
    scatter(tap_module, r.tap_module, br_idx);
    scatter(tap_angle, r.tap_angle, br_idx);
    scatter(Sf, r.Sf, br_idx);
    scatter(St, r.St, br_idx);
    scatter(If, r.If, br_idx);
    scatter(It, r.It, br_idx);
    scatter(loading, r.loading, br_idx);
    scatter(losses, r.losses, br_idx);
    scatter(Sf_hvdc, r.Sf_hvdc, hvdc_idx);
    scatter(St_hvdc, r.St_hvdc, hvdc_idx);
    scatter(losses_hvdc, r.losses_hvdc, hvdc_idx);
    scatter(loading_hvdc, r.loading_hvdc, hvdc_idx);
    scatter(Pf_vsc, r.Pf_vsc, vsc_idx);
    scatter(Pfp_vsc, r.Pfp_vsc, vsc_idx);
    scatter(Pfn_vsc, r.Pfn_vsc, vsc_idx);
    scatter(St_vsc, r.St_vsc, vsc_idx);
    scatter(If_vsc, r.If_vsc, vsc_idx);
    scatter(It_vsc, r.It_vsc, vsc_idx);
    scatter(losses_vsc, r.losses_vsc, vsc_idx);
    scatter(loading_vsc, r.loading_vsc, vsc_idx);

    // The merged error is that of the worst island, not a sum. Iterations, elapsed time and method
    // are not merged.
    norm_f = larger_error(norm_f, r.norm_f);
    // The first island overwrites converged instead of being combined with it, so a target may
    // start as false and stay so if no island ever comes. Starting from false, islands true and
    // then false give true, then false; combining from the beginning would give false for any
    // islands.
    if (awaiting_first_island) {
        converged = r.converged;
        awaiting_first_island = false;
    } else {
        converged = converged && r.converged;
    }
}

// No index lists and no size checks: the vectors of r replace this result's own, sizes included,
// so r must already have the circuit's buses and branches in the circuit's order. The converter
// and HVDC vectors here are not touched. The caller must not read the moved vectors of r
// afterwards.
void NumericPowerFlowResults::take_whole_island(NumericPowerFlowResults&& r) {
    if (!r.reports.empty()) reports.push_back(std::move(r.reports.front()));
    V = std::move(r.V);
    Scalc = std::move(r.Scalc);
    tap_module = std::move(r.tap_module);
    tap_angle = std::move(r.tap_angle);
    Sf = std::move(r.Sf);
    St = std::move(r.St);
    If = std::move(r.If);
    It = std::move(r.It);
    loading = std::move(r.loading);
    losses = std::move(r.losses);
    // Still valid after the moves above, because norm_f and converged of r are plain values that
    // they do not touch.
    norm_f = larger_error(norm_f, r.norm_f);
    if (awaiting_first_island) {
        converged = r.converged;
        awaiting_first_island = false;
    } else {
        converged = converged && r.converged;
    }
}

}  // namespace mivo
