#pragma once
// Texts of the log entries of the numerical methods that work on an
// island's matrices directly.

namespace mivo::method_messages {

inline constexpr const char* kFdFactorization = "Failed fast-decoupled matrix factorization";
inline constexpr const char* kFdAngleSolve = "Failed fast-decoupled angle solve";
inline constexpr const char* kFdMagnitudeSolve = "Failed fast-decoupled voltage magnitude solve";
inline constexpr const char* kFdRefactorization = "Failed fast-decoupled matrix refactorization";

inline constexpr const char* kGsNotFinite = "Gauss-Seidel mismatch has non-finite values";

}  // namespace mivo::method_messages
