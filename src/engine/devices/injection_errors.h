#pragma once
// Error texts of the injection devices and their capability curves.

namespace mivo::injection_errors {

inline constexpr const char* kCurvePointCount = "Number of points must be at least 1.";
inline constexpr const char* kEmptyCurve = "The reactive power curve has no points.";

}  // namespace mivo::injection_errors
