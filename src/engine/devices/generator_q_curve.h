#pragma once
// Reactive capability curve of a generator: points (P, Qmin, Qmax) with
// linear interpolation between them.

#include <array>
#include <utility>
#include <vector>

namespace mivo {

class GeneratorQCurve {
public:
    using Point = std::array<double, 3>;  // P (MW), Qmin (MVAr), Qmax (MVAr)

    GeneratorQCurve() = default;
    explicit GeneratorQCurve(std::vector<Point> points_) : points(std::move(points_)) {}

    std::vector<Point> points;  // ascending P

    // Replaces the points by n points on the circle of radius Snom, clipped to
    // [Qmin, Qmax]: point 0 is (0, qmin, qmax), the others run evenly from
    // where the limits meet the circle up to P = Snom. n <= 0 throws
    // std::invalid_argument and leaves the curve unchanged.
    void make_default_q_curve(double Snom, double Qmin, double Qmax, int n = 3);

    // (Qmin, Qmax) at active power P, held at the end points outside the
    // curve. A curve without points throws std::invalid_argument.
    std::pair<double, double> get_q_limits(double P) const;
    double get_qmin(double P) const { return get_q_limits(P).first; }
    double get_qmax(double P) const { return get_q_limits(P).second; }

    std::vector<Point> get_data() const { return points; }

    // Same number of points, every coordinate within 1e-6.
    bool operator==(const GeneratorQCurve& other) const;
};

// Linear interpolation of ys over the ascending xs at x, held at the first or
// last value outside the range. xs and ys must be non-empty and of equal
// length (std::invalid_argument otherwise).
double interpolate_linear(const std::vector<double>& xs, const std::vector<double>& ys, double x);

}  // namespace mivo
