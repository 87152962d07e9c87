/*
 * Applies the stored factors of one contingency group to base-case values. Each flow method starts
 * from the base flows and adds one sparse product per kind of change: the values at the affected
 * positions are gathered, then multiplied by the matching factor matrix. Nothing is modified in
 * the object, so one instance can serve many flow vectors.
 */
#include "engine/simulations/contingencies/linear_multi_contingency.h"

#include <stdexcept>

#include "engine/numerical_circuit/matrix_checks.h"

namespace mivo {

namespace checks = matrix_checks;

// Sizes are not compared here; a factor matrix that does not fit its index list shows up when a
// flow method multiplies it.
LinearMultiContingency::LinearMultiContingency(arma::uvec branch_indices, arma::uvec hvdc_indices,
                                               arma::uvec vsc_indices, arma::uvec bus_indices,
                                               arma::sp_mat mlodf_factors, arma::sp_mat compensated_ptdf_factors,
                                               arma::sp_mat hvdc_odf, arma::sp_mat vsc_odf,
                                               arma::vec injections_factor, arma::sp_mat compensated_vsc_df,
                                               arma::sp_mat compensated_hvdc_df)
    : branch_indices(std::move(branch_indices)),
      hvdc_indices(std::move(hvdc_indices)),
      vsc_indices(std::move(vsc_indices)),
      bus_indices(std::move(bus_indices)),
      mlodf_factors(std::move(mlodf_factors)),
      compensated_ptdf_factors(std::move(compensated_ptdf_factors)),
      hvdc_odf(std::move(hvdc_odf)),
      vsc_odf(std::move(vsc_odf)),
      compensated_vsc_df(std::move(compensated_vsc_df)),
      compensated_hvdc_df(std::move(compensated_hvdc_df)),
      injections_factor(std::move(injections_factor)) {}

namespace {

// x(idx), every index checked first.
arma::vec gather(const arma::vec& x, const arma::uvec& idx) {
    for (arma::uword i : idx) checks::index_below(i, x.n_elem);
    return x.elem(idx);
}

// r += A·x with the library's size texts.
void add_product(arma::vec& r, const arma::sp_mat& A, const arma::vec& x) {
    if (A.n_cols != x.n_elem) checks::throw_incompatible("matrix multiplication", A.n_rows, A.n_cols, x.n_elem, 1);
    if (A.n_rows != r.n_elem) checks::throw_incompatible("addition", r.n_elem, 1, A.n_rows, 1);
    r += A * x;
}

}  // namespace

arma::vec LinearMultiContingency::get_contingency_flows(const arma::vec& base_flow,
                                                        const std::optional<arma::vec>& hvdc_flow,
                                                        const std::optional<arma::vec>& vsc_flow) const {
    arma::vec r = base_flow;
    // Every term reads the flows from before the outage, never the partly updated r, since the
    // factors already contain the coupling between outages. If the lost branch carried 100 and its
    // factor on a branch carrying 50 is 0.4, that branch ends at 90.
    if (!branch_indices.is_empty()) add_product(r, mlodf_factors, gather(base_flow, branch_indices));
    if (!hvdc_indices.is_empty() && hvdc_flow) add_product(r, hvdc_odf, gather(*hvdc_flow, hvdc_indices));
    if (!vsc_indices.is_empty() && vsc_flow) add_product(r, vsc_odf, gather(*vsc_flow, vsc_indices));
    return r;
}

arma::vec LinearMultiContingency::get_contingency_flows2(const arma::vec& base_flow, const arma::vec& injections,
                                                         const std::optional<arma::vec>& hvdc_flow,
                                                         const std::optional<arma::vec>& vsc_flow) const {
    arma::vec r = get_contingency_flows(base_flow, hvdc_flow, vsc_flow);
    if (!bus_indices.is_empty()) {
        const arma::vec q = gather(injections, bus_indices);
        // Each entry of bus_indices has its own factor. An injection of 80 with factor 0.5 and a
        // PTDF of 0.3 adds 80 · 0.5 · 0.3 = 12 to the flow.
        checks::same_length("element-wise multiplication", q, injections_factor);
        add_product(r, compensated_ptdf_factors, q % injections_factor);
    }
    return r;
}

arma::vec LinearMultiContingency::get_alpha_n1(const arma::vec& dP, double dT) const {
    // First a, the flow change caused by dP on every branch; then b, the part of a on the outaged
    // branches spread over the others. Only b is returned, so a group built without branch outages
    // gives an empty vector. A dT of zero is not caught and yields infinities or NaN.
    arma::vec a(compensated_ptdf_factors.n_rows, arma::fill::zeros);
    add_product(a, compensated_ptdf_factors, gather(dP, bus_indices));
    arma::vec b(mlodf_factors.n_rows, arma::fill::zeros);
    add_product(b, mlodf_factors, gather(a, branch_indices));
    return b / dT;
}

}  // namespace mivo
