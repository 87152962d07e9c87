#pragma once
// The linear model of one contingency group: the outaged branches, HVDC
// links and VSCs, the buses whose injection changes, and the sparse factors
// that turn base-case flows into post-contingency flows.

#include <optional>

#include <armadillo>

namespace mivo {

class LinearMultiContingency {
public:
    LinearMultiContingency() = default;
    // Stores the values as given (note the argument order differs from the
    // member order).
    LinearMultiContingency(arma::uvec branch_indices, arma::uvec hvdc_indices, arma::uvec vsc_indices,
                           arma::uvec bus_indices, arma::sp_mat mlodf_factors, arma::sp_mat compensated_ptdf_factors,
                           arma::sp_mat hvdc_odf, arma::sp_mat vsc_odf, arma::vec injections_factor,
                           arma::sp_mat compensated_vsc_df, arma::sp_mat compensated_hvdc_df);

    arma::uvec branch_indices;
    arma::uvec hvdc_indices;
    arma::uvec vsc_indices;
    arma::uvec bus_indices;
    arma::sp_mat mlodf_factors;             // nbr x n
    arma::sp_mat compensated_ptdf_factors;  // nbr x m
    arma::sp_mat hvdc_odf;
    arma::sp_mat vsc_odf;
    arma::sp_mat compensated_vsc_df;  // nbr x nvsc or 0 x 0
    arma::sp_mat compensated_hvdc_df;
    arma::vec injections_factor;  // m

    bool has_injection_contingencies() const { return !bus_indices.is_empty(); }

    // base_flow + the flows the outages move; a missing converter flow
    // column skips its term.
    arma::vec get_contingency_flows(const arma::vec& base_flow, const std::optional<arma::vec>& hvdc_flow = std::nullopt,
                                    const std::optional<arma::vec>& vsc_flow = std::nullopt) const;
    // The same plus the flows of the group's injection changes.
    arma::vec get_contingency_flows2(const arma::vec& base_flow, const arma::vec& injections,
                                     const std::optional<arma::vec>& hvdc_flow = std::nullopt,
                                     const std::optional<arma::vec>& vsc_flow = std::nullopt) const;
    // Redistributed flow change of the injection changes dP, divided by dT.
    arma::vec get_alpha_n1(const arma::vec& dP, double dT) const;
};

}  // namespace mivo
