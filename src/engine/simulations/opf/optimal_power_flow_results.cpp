/*
 * Allocates the result arrays of an optimal power flow as zeros and fills them one time step at a
 * time. The matrix list in MIVO_OPF_RESULT_MATRICES is expanded twice, once in the constructor to
 * size each matrix and once to define its row setter, so both follow the same table. The setters
 * go through write_row or write_element, which check before they write.
 */
#include "engine/simulations/opf/optimal_power_flow_results.h"

#include <stdexcept>
#include <string>

namespace mivo {

namespace {

// These texts follow the wording of Armadillo's own bounds errors. The checks here are explicit,
// so they hold even in a build with Armadillo's checks compiled out.
constexpr const char* kRowOutOfBounds = "Mat::row(): index out of bounds";
constexpr const char* kElementOutOfBounds = "Mat::operator(): index out of bounds";

// The row index is tested before the shape, so a call wrong in both reports the index. A 1x4 row
// for a matrix of 5 columns raises the message ending in "1x5 and 1x4".
template <typename M, typename R>
void write_row(M& member, uint64_t t, const R& row) {
    if (t >= member.n_rows) throw std::out_of_range(kRowOutOfBounds);
    if (row.n_rows != 1 || row.n_cols != member.n_cols) {
        throw std::logic_error("copy into submatrix: incompatible matrix dimensions: 1x" +
                               std::to_string(member.n_cols) + " and " + std::to_string(row.n_rows) + "x" +
                               std::to_string(row.n_cols));
    }
    // A row of a matrix without columns holds nothing (Armadillo would write
    // it through a null pointer).
    if (member.n_cols > 0) member.row(t) = row;
}

void write_element(arma::vec& member, uint64_t t, double val) {
    if (t >= member.n_elem) throw std::out_of_range(kElementOutOfBounds);
    member(t) = val;
}

}  // namespace

OptimalPowerFlowResults::OptimalPowerFlowResults(uint64_t n_, uint64_t m_, uint64_t ngen_, uint64_t nbat_,
                                                 uint64_t nsh_, uint64_t nload_, uint64_t nhvdc_, uint64_t nvsc_,
                                                 uint64_t n_fluid_node_, uint64_t n_fluid_path_,
                                                 uint64_t n_fluid_injection_, uint64_t nfuels_,
                                                 uint64_t nemissions_, uint64_t ntech_, const arma::vec& time_array_,
                                                 const std::optional<ClusteringResults>& clustering_results_)
    : ResultsTemplate("Optimal power flow", time_array_, StudyResultsType::OptimalPowerFlowTimeSeries,
                      clustering_results_),
      nt(time_array_.n_elem),
      n(n_),
      m(m_),
      ngen(ngen_),
      nbat(nbat_),
      nsh(nsh_),
      nload(nload_),
      nhvdc(nhvdc_),
      nvsc(nvsc_),
      n_fluid_node(n_fluid_node_),
      n_fluid_path(n_fluid_path_),
      n_fluid_injection(n_fluid_injection_),
      nfuels(nfuels_),
      nemissions(nemissions_),
      ntech(ntech_) {
// The size argument names a class member such as n or ngen, not a constructor parameter; those
// members already have their values when the body runs.
#define MIVO_OPF_INIT_(member, type, size, setter) member = type(nt, size, arma::fill::zeros);
    MIVO_OPF_RESULT_MATRICES(MIVO_OPF_INIT_)
#undef MIVO_OPF_INIT_
    nodal_capacity = arma::mat(nt, 0, arma::fill::zeros);
    // The two rating vectors have one entry per branch and no time dimension, while the vectors
    // below have one entry per time step.
    rates = arma::vec(m, arma::fill::zeros);
    contingency_rates = arma::vec(m, arma::fill::zeros);
    // Zero everywhere, so a step counts as not converged until its flag is written.
    converged = arma::ucolvec(nt, arma::fill::zeros);
    system_energy_cost = arma::vec(nt, arma::fill::zeros);
    system_total_energy_cost = arma::vec(nt, arma::fill::zeros);
}

// The row's element type is taken from the matrix type, so complex matrices accept complex rows
// and arma::umat ones unsigned rows without a conversion.
#define MIVO_OPF_ROW_SETTER_(member, type, size, setter)                                                     \
    void OptimalPowerFlowResults::setter(uint64_t t, const arma::Row<type::elem_type>& row) { \
        write_row(member, t, row);                                                                      \
    }
MIVO_OPF_RESULT_MATRICES(MIVO_OPF_ROW_SETTER_)
#undef MIVO_OPF_ROW_SETTER_

void OptimalPowerFlowResults::set_nodal_capacity_row(uint64_t t, const arma::rowvec& row) {
    // Starting from width 0, a first row of 5 values gives an nt x 5 matrix. A later row of 4
    // values replaces it with nt x 4 zeros and drops all rows stored before, so the rows of one
    // study need the same length.
    if (row.n_elem != nodal_capacity.n_cols) nodal_capacity = arma::mat(nt, row.n_elem, arma::fill::zeros);
    write_row(nodal_capacity, t, row);
}

void OptimalPowerFlowResults::set_system_energy_cost_row(uint64_t t, double val) {
    write_element(system_energy_cost, t, val);
}

void OptimalPowerFlowResults::set_system_total_energy_cost_row(uint64_t t, double val) {
    write_element(system_total_energy_cost, t, val);
}

}  // namespace mivo
