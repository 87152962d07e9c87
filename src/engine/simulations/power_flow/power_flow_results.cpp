/*
 * Keeps the results of a time series in matrices that are sized and zeroed once, then filled one
 * row per solved time step. The constructor fixes the row and column counts; store_slice compares
 * a solved step with those counts, writes its row and swaps in its convergence reports. The
 * summary functions read nothing but those reports, so a step whose report list is still empty has
 * no influence on them.
 */
#include "engine/simulations/power_flow/power_flow_results.h"

#include <sstream>
#include <stdexcept>

namespace mivo {

PowerFlowResults::PowerFlowResults(uint64_t nbus, uint64_t nbr, uint64_t nhvdc, uint64_t nvsc, uint64_t ngen,
                                   uint64_t nbatt, uint64_t nsh, const arma::vec& time_array_,
                                   const std::optional<ClusteringResults>& clustering_results_)
    : ResultsTemplate("Power flow", time_array_, StudyResultsType::PowerFlowTimeSeries, clustering_results_) {
    // The row count comes from the member time_array, set by the base constructor. The per-step
    // vectors and the report list get the same length, so that one index t serves them all.
    const arma::uword nt = time_array.n_elem;
    voltage.zeros(nt, nbus);
    S.zeros(nt, nbus);
    Sf.zeros(nt, nbr);
    St.zeros(nt, nbr);
    If.zeros(nt, nbr);
    It.zeros(nt, nbr);
    tap_module.zeros(nt, nbr);
    tap_angle.zeros(nt, nbr);
    loading.zeros(nt, nbr);
    losses.zeros(nt, nbr);
    losses_hvdc.zeros(nt, nhvdc);
    Pf_hvdc.zeros(nt, nhvdc);
    Pt_hvdc.zeros(nt, nhvdc);
    loading_hvdc.zeros(nt, nhvdc);
    Pfp_vsc.zeros(nt, nvsc);
    Pfn_vsc.zeros(nt, nvsc);
    Pf_vsc.zeros(nt, nvsc);
    St_vsc.zeros(nt, nvsc);
    If_vsc.zeros(nt, nvsc);
    It_vsc.zeros(nt, nvsc);
    losses_vsc.zeros(nt, nvsc);
    loading_vsc.zeros(nt, nvsc);
    gen_p.zeros(nt, ngen);
    battery_p.zeros(nt, nbatt);
    gen_q.zeros(nt, ngen);
    battery_q.zeros(nt, nbatt);
    shunt_q.zeros(nt, nsh);
    error_values.zeros(nt);
    converged_values.zeros(nt);
    reports.resize(nt);
}

namespace {

// Compares lengths and writes nothing, so a failure leaves the results as they were. Four values
// for a gen_p of five columns give "gen_p has 4 entries for 5 columns".
template <typename M, typename V>
void check_row(const M& m, const V& v, const char* name) {
    if (v.n_elem != m.n_cols) {
        std::ostringstream os;
        os << "store_slice: " << name << " has " << v.n_elem << " entries for " << m.n_cols << " columns";
        throw std::logic_error(os.str());
    }
}

// at() has no bounds check in Armadillo: t and the length of v must have passed the checks of
// store_slice first.
template <typename M, typename V>
void put_row(M& m, const V& v, arma::uword t) {
    for (arma::uword j = 0; j < v.n_elem; ++j) m.at(t, j) = v[j];
}

// For HVDC quantities that arrive complex but are kept in real matrices: 10+2i is stored as 10 and
// the imaginary part is dropped.
template <typename M>
void put_real_row(M& m, const arma::cx_vec& v, arma::uword t) {
    for (arma::uword j = 0; j < v.n_elem; ++j) m.at(t, j) = v[j].real();
}

}  // namespace

void PowerFlowResults::store_slice(const NumericPowerFlowResults& r, uint64_t t) {
    if (t >= time_array.n_elem) throw std::out_of_range("store_slice: time index out of range");
    check_row(voltage, r.V, "V");
    check_row(S, r.Scalc, "Scalc");
    check_row(tap_module, r.tap_module, "tap_module");
    check_row(tap_angle, r.tap_angle, "tap_angle");
    check_row(Sf, r.Sf, "Sf");
    check_row(St, r.St, "St");
    check_row(If, r.If, "If");
    check_row(It, r.It, "It");
    check_row(loading, r.loading, "loading");
    check_row(losses, r.losses, "losses");
    check_row(Pf_hvdc, r.Sf_hvdc, "Sf_hvdc");
    check_row(Pt_hvdc, r.St_hvdc, "St_hvdc");
    check_row(losses_hvdc, r.losses_hvdc, "losses_hvdc");
    check_row(loading_hvdc, r.loading_hvdc, "loading_hvdc");
    check_row(Pfp_vsc, r.Pfp_vsc, "Pfp_vsc");
    check_row(Pfn_vsc, r.Pfn_vsc, "Pfn_vsc");
    check_row(Pf_vsc, r.Pf_vsc, "Pf_vsc");
    check_row(St_vsc, r.St_vsc, "St_vsc");
    check_row(If_vsc, r.If_vsc, "If_vsc");
    check_row(It_vsc, r.It_vsc, "It_vsc");
    check_row(losses_vsc, r.losses_vsc, "losses_vsc");
    check_row(loading_vsc, r.loading_vsc, "loading_vsc");
    check_row(gen_p, r.gen_p, "gen_p");
    check_row(battery_p, r.battery_p, "battery_p");
    check_row(gen_q, r.gen_q, "gen_q");
    check_row(battery_q, r.battery_q, "battery_q");
    check_row(shunt_q, r.shunt_q, "shunt_q");
    std::deque<ConvergenceReport> step_reports = r.reports;  // the only step that may still fail

    // Each matrix is paired with the same vector as in the checks above; a pair written without
    // its check could run past the end of the row.
    put_row(voltage, r.V, t);
    put_row(S, r.Scalc, t);
    put_row(tap_module, r.tap_module, t);
    put_row(tap_angle, r.tap_angle, t);
    put_row(Sf, r.Sf, t);
    put_row(St, r.St, t);
    put_row(If, r.If, t);
    put_row(It, r.It, t);
    put_row(loading, r.loading, t);
    put_row(losses, r.losses, t);
    put_real_row(Pf_hvdc, r.Sf_hvdc, t);
    put_real_row(Pt_hvdc, r.St_hvdc, t);
    put_real_row(losses_hvdc, r.losses_hvdc, t);
    put_row(loading_hvdc, r.loading_hvdc, t);
    put_row(Pfp_vsc, r.Pfp_vsc, t);
    put_row(Pfn_vsc, r.Pfn_vsc, t);
    put_row(Pf_vsc, r.Pf_vsc, t);
    put_row(St_vsc, r.St_vsc, t);
    put_row(If_vsc, r.If_vsc, t);
    put_row(It_vsc, r.It_vsc, t);
    put_row(losses_vsc, r.losses_vsc, t);
    put_row(loading_vsc, r.loading_vsc, t);
    put_row(gen_p, r.gen_p, t);
    put_row(battery_p, r.battery_p, t);
    put_row(gen_q, r.gen_q, t);
    put_row(battery_q, r.battery_q, t);
    put_row(shunt_q, r.shunt_q, t);
    error_values[t] = r.norm_f;
    converged_values[t] = r.converged ? 1 : 0;
    // The swap needs no allocation. Storing a step twice replaces its reports instead of appending
    // to them; the former ones go away with the local deque.
    reports[t].swap(step_reports);
}

// Earlier failures are forgiven: the flags 0, 0, 1 pass, while 1, 0 fail.
bool PowerFlowResults::report_converged() const {
    for (const auto& step : reports)
        for (const ConvergenceReport& rep : step)
            if (rep.converged.empty() || !rep.converged.back()) return false;
    return true;
}

// Goes through larger_error because a plain > comparison would pass over a NaN.
double PowerFlowResults::report_error() const {
    double out = 0.0;
    for (const auto& step : reports)
        for (const ConvergenceReport& rep : step)
            if (!rep.error.empty()) out = larger_error(out, rep.error.back());
    return out;
}

// The longest single report, not the total time of the series.
double PowerFlowResults::report_elapsed() const {
    double out = 0.0;
    for (const auto& step : reports)
        for (const ConvergenceReport& rep : step)
            if (!rep.elapsed.empty() && rep.elapsed.back() > out) out = rep.elapsed.back();
    return out;
}

// A maximum and not a sum: last counts of 4, 7 and 5 give 7.
uint64_t PowerFlowResults::report_iterations() const {
    uint64_t out = 0;
    for (const auto& step : reports)
        for (const ConvergenceReport& rep : step)
            if (!rep.iterations.empty() && rep.iterations.back() > out) out = rep.iterations.back();
    return out;
}

}  // namespace mivo
