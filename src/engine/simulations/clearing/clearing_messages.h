#pragma once
// Error texts of the market clearing.

namespace mivo::clearing::clearing_messages {

inline constexpr const char* kModelRejected = "HiGHS rejected the clearing model";
inline constexpr const char* kMaskSizes = "allowed-mask sizes do not match the input";
inline constexpr const char* kMaxIter = "max_iter must be at least 1";
inline constexpr const char* kNegativeExclGroups = "n_excl_groups must not be negative";
inline constexpr const char* kBadDt = "dt must be a finite number above 0";
// Follows the field and position of the value, as in "price[3]".
inline constexpr const char* kNotFinite = " is not a finite number";
inline constexpr const char* kBookTooLarge = "the order book has too many columns or terms for one clearing model";
// Status of a fixed-integer solve that is optimal but left no usable duals.
inline constexpr const char* kNoDuals = "no dual values";
// Prefix of the status of a fixed-integer solve that did not end optimal.
inline constexpr const char* kLpStatusPrefix = "LP:";

}  // namespace mivo::clearing::clearing_messages
