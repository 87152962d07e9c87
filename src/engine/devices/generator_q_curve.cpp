#include "engine/devices/generator_q_curve.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "engine/devices/injection_errors.h"

namespace mivo {

namespace {

// First index whose x is not below value (n when none), found by bisection.
// Written out rather than taken from std::lower_bound so that a curve whose P
// column is not ascending still gives an index in range.
template <typename XAt>
size_t first_not_below(size_t n, XAt x_at, double value) {
    size_t first = 0;
    size_t count = n;
    while (count > 0) {
        const size_t step = count / 2;
        const size_t mid = first + step;
        if (x_at(mid) < value) {
            first = mid + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    return first;
}

// (x - x0)·(y1 - y0)/(x1 - x0) + y0 between samples i - 1 and i, or the end
// values outside the range.
template <typename XAt, typename YAt>
double interpolate_at(size_t n, XAt x_at, YAt y_at, double x) {
    const size_t i = first_not_below(n, x_at, x);
    if (i == n) return y_at(n - 1);
    if (i == 0) return y_at(0);
    return (x - x_at(i - 1)) * (y_at(i) - y_at(i - 1)) / (x_at(i) - x_at(i - 1)) + y_at(i - 1);
}

}  // namespace

void GeneratorQCurve::make_default_q_curve(double S, double Qmin, double Qmax, int n) {
    if (n <= 0) throw std::invalid_argument(injection_errors::kCurvePointCount);
    points.resize(static_cast<size_t>(n));

    const double qmax = (Qmax > S) ? S : Qmax;
    const double qmin = (-S > Qmin) ? -S : Qmin;
    // Active power at which each limit meets the circle (NaN when outside).
    const double p1 = std::sqrt(S * S - qmax * qmax);
    const double p2 = std::sqrt(S * S - qmin * qmin);
    const double p_start = (p2 < p1) ? p2 : p1;

    for (int j = 1; j < n; ++j) {
        const double P = j * (S - p_start) / (n - 1) + p_start;
        const double q = std::sqrt(S * S - P * P);
        const double lo = (qmin > -q) ? qmin : -q;
        double hi = (qmax < q) ? qmax : q;
        if (lo > hi) hi = lo;
        points[static_cast<size_t>(j)] = {P, lo, hi};
    }
    points[0] = {0.0, qmin, qmax};
}

std::pair<double, double> GeneratorQCurve::get_q_limits(double P) const {
    if (points.empty()) throw std::invalid_argument(injection_errors::kEmptyCurve);
    if (points.size() == 1) return {points[0][1], points[0][2]};
    const size_t n = points.size();
    const auto p_at = [this](size_t i) { return points[i][0]; };
    const double qmin = interpolate_at(n, p_at, [this](size_t i) { return points[i][1]; }, P);
    const double qmax = interpolate_at(n, p_at, [this](size_t i) { return points[i][2]; }, P);
    return {qmin, qmax};
}

bool GeneratorQCurve::operator==(const GeneratorQCurve& other) const {
    if (points.size() != other.points.size()) return false;
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            if (std::abs(points[i][k] - other.points[i][k]) > 1e-6) return false;
    return true;
}

double interpolate_linear(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
    if (xs.empty() || xs.size() != ys.size())
        throw std::invalid_argument("Interpolation needs non-empty x and y values of equal length.");
    return interpolate_at(
        xs.size(), [&xs](size_t i) { return xs[i]; }, [&ys](size_t i) { return ys[i]; }, x);
}

}  // namespace mivo
