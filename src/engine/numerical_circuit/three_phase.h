#pragma once
// Per-phase admittance helpers of the load and shunt blocks (entry 0 the
// neutral, 1..3 the phases).

#include <cmath>
#include <complex>

#include <armadillo>

namespace mivo::three_phase {

// When every entry is zero, phases 1..3 each take balanced / 3. A NaN entry
// counts as given, so that it is not silently replaced.
inline void balance_if_empty(arma::cx_vec4& v, std::complex<double> balanced) {
    for (arma::uword k = 0; k < 4; ++k)
        if (v(k) != 0.0) return;
    const std::complex<double> third(balanced.real() / 3.0, balanced.imag() / 3.0);
    v(1) = third;
    v(2) = third;
    v(3) = third;
}

// Zero matrix with diagonal (0, y1, y2, y3).
inline arma::cx_mat44 grounded_star(const arma::cx_vec4& y) {
    arma::cx_mat44 Y(arma::fill::zeros);
    for (arma::uword k = 1; k < 4; ++k) Y(k, k) = y(k);
    return Y;
}

// The star with its neutral: (0,0) = y1 + y2 + y3, (k,k) = yk,
// (0,k) = (k,0) = -yk.
inline arma::cx_mat44 star_with_neutral(const arma::cx_vec4& y) {
    arma::cx_mat44 Y(arma::fill::zeros);
    Y(0, 0) = y(1) + y(2) + y(3);
    for (arma::uword k = 1; k < 4; ++k) {
        Y(k, k) = y(k);
        Y(0, k) = -y(k);
        Y(k, 0) = -y(k);
    }
    return Y;
}

}  // namespace mivo::three_phase
