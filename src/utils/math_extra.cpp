/*
 * Snaps a value to a list of steps, and takes modules, angles and finiteness checks over Armadillo
 * vectors and sparse matrices in plain serial loops.
 */
#include "utils/math_extra.h"

#include <cmath>

#include "utils/console.h"

namespace mivo {

// With steps 0, 1, 3 the value 2 lies 1 from both neighbours and goes up to 3, while 1.5 goes down
// to 1. An empty list returns the value itself.
double round_to_nearest_step(const arma::vec& steps, double value) {
    const arma::uword n = steps.n_elem;
    if (n == 0) return value;
    if (value <= steps[0]) return steps[0];
    if (value >= steps[n - 1]) return steps[n - 1];
    for (arma::uword i = 1; i < n; ++i) {
        const double b = steps[i - 1];
        const double c = steps[i];
        if (b >= c) {
            write_stderr("The array must be monotonically increasing\n");
            return value;
        }
        if (b < value && value <= c) {
            const double d1 = value - b;
            const double d2 = c - value;
            // The tolerance lets rounding errors in the two distances still count as a tie.
            if (std::abs(d1 - d2) < 1e-10) return c;
            return d1 < d2 ? b : c;
        }
    }
    return steps[0];  // only a NaN value gets here
}

arma::vec modules(const arma::cx_vec& V) {
    arma::vec out(V.n_elem);
    for (arma::uword i = 0; i < V.n_elem; ++i) out[i] = std::abs(V[i]);
    return out;
}

arma::vec squared_modules(const arma::cx_vec& V) {
    arma::vec out(V.n_elem);
    // std::norm is the squared module, so no square root is taken.
    for (arma::uword i = 0; i < V.n_elem; ++i) out[i] = std::norm(V[i]);
    return out;
}

arma::vec angles(const arma::cx_vec& V) {
    arma::vec out(V.n_elem);
    for (arma::uword i = 0; i < V.n_elem; ++i) out[i] = std::arg(V[i]);
    return out;
}

bool all_finite(const arma::vec& v) {
    for (const double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

bool all_finite(const arma::cx_vec& v) {
    for (const std::complex<double>& z : v)
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) return false;
    return true;
}

bool all_finite(const arma::sp_mat& M) {
    // Element writes may still sit in Armadillo's cache; sync brings them into values before the
    // raw read.
    M.sync();
    for (arma::uword e = 0; e < M.n_nonzero; ++e)
        if (!std::isfinite(M.values[e])) return false;
    return true;
}

}  // namespace mivo
