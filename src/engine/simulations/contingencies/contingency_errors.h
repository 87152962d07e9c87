/*
 * Keeps message texts as compile-time string constants in two groups. Those in contingency_errors
 * go into exceptions: the report code throws std::out_of_range with kRowOutOfBounds and
 * std::invalid_argument with kEmptyGroup. Those in contingency_texts are stored as cell values in
 * report rows.
 */
#pragma once
// Error and verdict texts of the contingency analyses, their results and
// their report.

namespace mivo::contingency_errors {

inline constexpr const char* kRowOutOfBounds = "Mat::row(): index out of bounds";
inline constexpr const char* kEmptyGroup = "analyze: a contingency group is required";
inline constexpr const char* kHelmNotImplemented = "HELM contingency analysis not implemented";
inline constexpr const char* kOpfNotImplemented = "Optimal power contingency analysis not implemented";
inline constexpr const char* kMethodNotImplemented = "Contingency method analysis not implemented";

}  // namespace mivo::contingency_errors

namespace mivo::contingency_texts {

// Takes the place of the group name on base-case rows, which carry group index 0 like rows of the
// first group.
inline constexpr const char* kBase = "Base";
inline constexpr const char* kOverloadAcceptable = "Overload acceptable";
inline constexpr const char* kOverloadNotAcceptable = "Overload not acceptable";
inline constexpr const char* kSrapNotNeeded = "SRAP not needed";
inline constexpr const char* kSrapApplicable = "SRAP applicable";
inline constexpr const char* kSrapNotApplicable = "SRAP not applicable";
inline constexpr const char* kError = "Error";

}  // namespace mivo::contingency_texts
