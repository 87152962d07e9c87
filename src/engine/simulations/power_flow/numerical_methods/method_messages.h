#pragma once
// Texts of the log entries of the numerical methods that work on an
// island's matrices directly.

namespace mivo::method_messages {

inline constexpr const char* kFdFactorization = "Failed fast-decoupled matrix factorization";
inline constexpr const char* kFdAngleSolve = "Failed fast-decoupled angle solve";
inline constexpr const char* kFdMagnitudeSolve = "Failed fast-decoupled voltage magnitude solve";
inline constexpr const char* kFdRefactorization = "Failed fast-decoupled matrix refactorization";
inline constexpr const char* kFdSharedRegulation =
    "Fast-decoupled power flow does not solve a bus regulated by several devices, remote ones among them";

inline constexpr const char* kGsNotFinite = "Gauss-Seidel mismatch has non-finite values";
inline constexpr const char* kGsRemoteControl =
    "Gauss-Seidel power flow does not solve remote voltage control (P and PQV buses)";

}  // namespace mivo::method_messages
