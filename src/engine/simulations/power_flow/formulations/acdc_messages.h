/*
 * Holds the warning texts as compile-time constants, some complete with their newline and others
 * left open for the caller to finish.
 */
#pragma once
// Texts that the AC/DC formulation writes to standard error when it skips a
// control setting.

namespace mivo::acdc_messages {

// Ends in a newline, so it is written as it stands with nothing appended.
inline constexpr const char* kTapBusOutsideIsland =
    "Warning: Controlled bus index outside of the island, skipping control\n";
// Ends in "at ", so the writer must append the branch index and the line end.
inline constexpr const char* kTapBranchNotConnected =
    "Warning: Controlled branch without two distinct buses in the island, skipping control for branch indexed at ";
inline constexpr const char* kUnhandledTapModuleControl = "Unhandled TapModuleControl in PfAcDcWithNegativePoles\n";
inline constexpr const char* kUnhandledTapPhaseControl = "Unhandled TapPhaseControl in PfAcDcWithNegativePoles\n";
inline constexpr const char* kUnsupportedVscPair =
    "Unsupported VSC control pair in PfAcDcWithNegativePoles for VSC indexed at ";
inline constexpr const char* kSameVscControls = "VSC control1 and control2 are the same for VSC indexed at ";
inline constexpr const char* kVscNotConnected =
    "Warning: VSC without its DC and AC buses in the island, skipping it: VSC indexed at ";
// Ends after the colon: the control type and the newline come from the caller.
inline constexpr const char* kUnfoundCurrentLimitControl =
    "Unfound control type when switching to current limiting: ";

}  // namespace mivo::acdc_messages
