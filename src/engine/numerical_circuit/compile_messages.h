#pragma once
// Texts of the log entries and console lines written while a grid is
// compiled or a circuit is split into islands.

namespace mivo::compile_messages {

inline constexpr const char* kDifferentSetPoints = "Different control voltage set points";
// device: the unit, solved at its specified reactive power; value: the bus it was to regulate.
inline constexpr const char* kRemoteSlackControl = "Remote voltage control of a slack bus ignored";
inline constexpr const char* kRemoteOtherIslandControl = "Remote voltage control of a bus in another island ignored";
inline constexpr const char* kUnspecifiedRegulationBus = "Unspecified regulation bus";
inline constexpr const char* kRegulationBusNotInGrid = "Regulation bus not in the grid";
inline constexpr const char* kBranchVoltageOutOfBounds = "Branch control voltage out of bounds";
// kind + " '" + name + "' " + (kConnects or kIsAt) + kBusNotInGrid + bus name + "'"
inline constexpr const char* kConnects = "connects";
inline constexpr const char* kIsAt = "is at";
inline constexpr const char* kBusNotInGrid = " a bus that is not one of the grid's buses: '";
inline constexpr const char* kVscRemoteControl = "the formulation does not allow for VSC remote control yet";

inline constexpr const char* kFluidNodeLevels = "Fluid node max_level lower than min_level";
inline constexpr const char* kFluidNodeSoc = "Fluid node max_soc lower than min_soc";
inline constexpr const char* kFluidPlantNotFound = "Fluid injection plant not found";
inline constexpr const char* kFluidGeneratorNotFound = "Fluid injection generator not found";
inline constexpr const char* kFluidPathSourceNotFound = "Fluid path source not found";
inline constexpr const char* kFluidPathTargetNotFound = "Fluid path target not found";
inline constexpr const char* kFluidPathFlows = "Fluid path max_flow lower than min_flow";

// "Branch " + row + kDisconnectedNodeTail
inline constexpr const char* kDisconnectedNodeHead = "Branch ";
inline constexpr const char* kDisconnectedNodeTail = " is connected to a disconnected node";

}  // namespace mivo::compile_messages
