#pragma once
// Admittance over the four conductors of a three-phase connection:
// 0 = neutral N, 1 = phase A, 2 = phase B, 3 = phase C.

#include <array>
#include <complex>
#include <cstdint>

#include <armadillo>

namespace mivo {

struct PhaseAdmittance {
    uint64_t size = 4;
    arma::cx_mat Y = arma::cx_mat(4, 4, arma::fill::zeros);
    std::array<int32_t, 4> phases{1, 1, 1, 1};  // 1 where the conductor is connected
};

// Phase-domain matrix of a positive-sequence admittance a and a
// zero-sequence admittance b: (2a + b)/3 on the diagonal of A, B, C,
// (b - a)/3 between them, and zero in the neutral's row and column.
arma::cx_mat sequence_to_phase_admittance(std::complex<double> a, std::complex<double> b);

// Whether a branch carries zero-sequence series data. A zero-sequence
// impedance of zero, or the 1e-20 placeholder a device is built with, is no
// data: no real conductor has one, and taken literally it would short the
// phases together.
bool has_zero_sequence(double r0, double x0);

// Phase-domain series admittance of a branch from its positive- and
// zero-sequence impedances (1e-20 added to each reactance keeps a zero
// impedance finite); without zero-sequence data the zero sequence is taken
// equal to the positive one, so the phases do not couple.
arma::cx_mat series_phase_admittance(double r1, double x1, double r0, double x0);

}  // namespace mivo
