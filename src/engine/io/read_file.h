#pragma once
// Loading a grid from a file: the reader is chosen by the ending of the path.

#include <optional>
#include <string>

#include "engine/assets/multi_circuit.h"
#include "utils/logger.h"

namespace mivo {

// The grid of the file, or nothing when the file cannot be used. An ending
// that no reader knows logs "Unrecognized file format :( ->" and the path.
std::optional<MultiCircuit> read_file(const std::string& file_name, Logger& logger, int verbose = 0);

}  // namespace mivo
