/*
 * Turns reactances and tap modules into one susceptance per branch, builds the branch-flow and bus
 * matrices from it, and cuts out of the bus matrix the blocks a DC solve needs. The two extractors
 * only read Bbus, so it has to be filled before they are called.
 */
#include "engine/numerical_circuit/linear_admittance.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/numerical_circuit/branch_forms.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/numerical_circuit/sparse_helpers.h"

namespace mivo {

namespace {

// Positions below n, each at most once: a repeated row would leave an empty
// row behind in the sub-matrix.
void check_positions(const arma::uvec& positions, arma::uword n) {
    // The range check finishes before the marking loop starts, because seen[p] is unchecked and a
    // position of n or more would write outside the vector.
    for (arma::uword p : positions) matrix_checks::index_below(p, n);
    std::vector<bool> seen(n, false);
    for (arma::uword p : positions) {
        if (seen[p]) throw std::invalid_argument(matrix_checks::kRepeatedPosition + std::to_string(p));
        seen[p] = true;
    }
}

}  // namespace

arma::sp_mat LinearAdmittanceMatrices::get_Bred(const arma::uvec& pqpv) const {
    check_positions(pqpv, Bbus.n_rows);  // the columns are checked by the extraction
    return sp_submatrix(Bbus, pqpv, pqpv);
}

arma::sp_mat LinearAdmittanceMatrices::get_Bslack(const arma::uvec& pqpv, const arma::uvec& vd) const {
    check_positions(pqpv, Bbus.n_rows);
    check_positions(vd, Bbus.n_cols);
    return sp_submatrix(Bbus, pqpv, vd);
}

LinearAdmittanceMatrices compute_linear_admittances(const arma::vec& X, const arma::vec& tap_module,
                                                    const arma::SpMat<int>& Cf, const arma::SpMat<int>& Ct) {
    matrix_checks::same_length("element-wise multiplication", X, tap_module);
    arma::vec b(X.n_elem);
    // X = 0.1 with tap module 1 gives b = 10; a zero product gives 1e20 rather than infinity, so
    // the matrices stay finite.
    for (arma::uword k = 0; k < X.n_elem; ++k) b[k] = 1.0 / (X[k] * tap_module[k] + 1e-20);
    const arma::vec minus_b = -b;
    LinearAdmittanceMatrices out;
    out.Bf = branch_forms::branch_form<double>(Cf, Ct, b, minus_b);
    // A branch with b = 10 between buses 0 and 1 adds 10 to both diagonal entries and -10 to both
    // off-diagonal ones. Rows therefore sum to zero, and Bbus is singular until the slack buses
    // are taken out.
    out.Bbus = branch_forms::bus_form<double>(Cf, Ct, branch_forms::incidence_of(Cf, Ct, b.n_elem), b, minus_b,
                                              minus_b, b);
    return out;
}

}  // namespace mivo
