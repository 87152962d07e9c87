#pragma once
// Texts of the errors and console warnings of the branch devices, the tap
// changer and the multi-winding transformers.

#include <cstddef>

namespace mivo::branch_errors {

// Branch construction; the branch name is appended.
inline constexpr const char* kRateNotPositive = "Rate must be positive at ";
inline constexpr const char* kContingencyFactorNotPositive = "Contingency factor must be positive at ";
inline constexpr const char* kProtectionFactorNotPositive = "Protection rating factor must be positive at ";

// Converters.
inline constexpr const char* kVscTerminals = "Vsc devices must be connected between AC and DC buses.";
inline constexpr const char* kVscCorrected = "Corrected the connection direction of the Vsc device: ";

// Transformers; the transformer name is appended.
inline constexpr const char* kNominalVoltagesNeedBuses = "Both terminal buses must be set to assign the rated voltages of ";

// Three-phase transformer model warnings.
inline constexpr const char* kUnsupported3phConnection =
    "Unsupported 3-phase transformer connection; falling back to grounded-star equivalent";
inline constexpr const char* kSupported3phConnections = "Yy/Yd/Dy/Dd";
inline constexpr const char* kZigZagPhases = "ZigZag transformer phases are approximated as three phase conductors";
inline constexpr const char* kZigZagExpected = "Detailed ZigZag phase model";

// N-winding transformers.
inline constexpr const char* kWindingIndex = "Index out of range for transformer windings.";
inline constexpr const char* kBusIndex = "Index out of range for transformer buses.";
inline constexpr const char* kEmptyWinding = "A winding is required";
inline constexpr const char* kNegativeWindingCount = "The winding count must not be negative";
// More windings than any real transformer has: a count beyond this is a
// mistake (or a forged file) that would build that many windings.
inline constexpr size_t kMaxWindingCount = 1000;
inline constexpr const char* kWindingCountTooLarge = "winding_count must be at most 1000";

// Tap changer: console warnings (the numbers follow).
inline constexpr const char* kNeutralExceeding = "Neutral position exceeding total positions: ";
inline constexpr const char* kTapExceeded = "Max tap changer value exceeded: ";
inline constexpr const char* kTapMovedInside = "Tap position exceeding total positions, moved to the last position: ";

// Tap changer: refused values (the value follows).
inline constexpr const char* kTotalPositionsTooSmall = "The tap changer needs at least one position: ";
inline constexpr const char* kNegativeNeutral = "The neutral tap position must not be negative: ";
inline constexpr const char* kNegativeTap = "The tap position must not be negative: ";
inline constexpr const char* kTapIndex = "Tap position out of range: ";
inline constexpr const char* kBadTapValue = "Invalid tap changer value for ";

}  // namespace mivo::branch_errors
