/*
 * Builds phase matrices from sequence values; both branches of the series version end in the same
 * conversion.
 */
#include "engine/devices/phase_admittance.h"

#include <cmath>

namespace mivo {

arma::cx_mat sequence_to_phase_admittance(std::complex<double> a, std::complex<double> b) {
    arma::cx_mat Y(4, 4, arma::fill::zeros);
    const std::complex<double> self = (2.0 * a + b) / 3.0;
    const std::complex<double> mutual = (b - a) / 3.0;
    // Starts at 1 to leave the neutral at zero. With a = 3 and b = 6, self is 4 and mutual 1, so
    // each phase row sums to b.
    for (arma::uword i = 1; i < 4; ++i)
        for (arma::uword j = 1; j < 4; ++j) Y(i, j) = (i == j) ? self : mutual;
    return Y;
}

bool has_zero_sequence(double r0, double x0) {
    constexpr double kPlaceholder = 1e-20;
    // The strict comparison makes exactly 1e-20 count as no data.
    return std::abs(r0) > kPlaceholder || std::abs(x0) > kPlaceholder;
}

arma::cx_mat series_phase_admittance(double r1, double x1, double r0, double x0) {
    const std::complex<double> y1 = 1.0 / std::complex<double>(r1, x1 + 1e-20);
    if (!has_zero_sequence(r0, x0)) return sequence_to_phase_admittance(y1, y1);
    return sequence_to_phase_admittance(y1, 1.0 / std::complex<double>(r0, x0 + 1e-20));
}

}  // namespace mivo
