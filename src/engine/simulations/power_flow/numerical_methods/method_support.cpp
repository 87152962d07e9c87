#include "engine/simulations/power_flow/numerical_methods/method_support.h"

#include <cmath>
#include <complex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "utils/console.h"

namespace mivo::method_support {

namespace {

template <typename Part>
arma::sp_mat real_part_of(const arma::sp_cx_mat& M, double sign, Part part) {
    M.sync();
    std::vector<arma::uword> rows;
    std::vector<double> vals;
    rows.reserve(M.n_nonzero);
    vals.reserve(M.n_nonzero);
    arma::uvec col_ptrs(M.n_cols + 1);
    col_ptrs[0] = 0;
    for (arma::uword c = 0; c < M.n_cols; ++c) {
        for (arma::uword e = M.col_ptrs[c]; e < M.col_ptrs[c + 1]; ++e) {
            const double v = sign * part(M.values[e]);
            if (v == 0.0) continue;
            rows.push_back(M.row_indices[e]);
            vals.push_back(v);
        }
        col_ptrs[c + 1] = rows.size();
    }
    return arma::sp_mat(arma::uvec(rows), col_ptrs, arma::vec(vals), M.n_rows, M.n_cols);
}

}  // namespace

NumericPowerFlowResults sized_results(const NumericalCircuit& nc) {
    return NumericPowerFlowResults(nc.bus_data.nbus, nc.passive_branch_data.nelm, nc.hvdc_data.nelm,
                                   nc.vsc_data.nelm);
}

void print_matrix(const std::string& header, const arma::mat& M) {
    std::ostringstream os;
    M.print(os, header);
    write_stdout(os.str());
}

arma::sp_mat sp_real(const arma::sp_cx_mat& M, double sign) {
    return real_part_of(M, sign, [](const std::complex<double>& z) { return z.real(); });
}

arma::sp_mat sp_imag(const arma::sp_cx_mat& M, double sign) {
    return real_part_of(M, sign, [](const std::complex<double>& z) { return z.imag(); });
}

bool all_finite(const arma::vec& v) {
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

bool all_finite(const arma::cx_vec& v) {
    for (const std::complex<double>& z : v)
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) return false;
    return true;
}

arma::cx_vec polar_voltage(const arma::vec& Vm, const arma::vec& Va) {
    if (Vm.n_elem != Va.n_elem) throw std::logic_error("element-wise multiplication: incompatible matrix dimensions");
    arma::cx_vec V(Vm.n_elem);
    // Written out: a module may turn negative (or NaN) during the iterations.
    for (arma::uword i = 0; i < Vm.n_elem; ++i)
        V[i] = std::complex<double>(Vm[i] * std::cos(Va[i]), Vm[i] * std::sin(Va[i]));
    return V;
}

arma::vec voltage_angles(const arma::cx_vec& V) {
    arma::vec Va(V.n_elem);
    for (arma::uword i = 0; i < V.n_elem; ++i) Va[i] = std::atan2(V[i].imag(), V[i].real());
    return Va;
}

}  // namespace mivo::method_support
