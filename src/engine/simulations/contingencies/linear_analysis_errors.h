#pragma once
// Error and log texts of the linear analysis and the multi-contingency
// factors.

namespace mivo::linear_analysis_errors {

inline constexpr const char* kNoSlackParticipating = "No slack-participating buses found";
inline constexpr const char* kFactorisationFailed = "PTDF factorisation failed";
inline constexpr const char* kNoPqPv = "No PQ or PV buses";
inline constexpr const char* kNoSlack = "No slack bus";
inline constexpr const char* kMoreThanOneSlack = "More than one slack bus";
inline constexpr const char* kPinvFailed = "pinv(): svd failed";

}  // namespace mivo::linear_analysis_errors
