#pragma once
// PSS/E RAW files of revisions 29 to 36 read into a grid.

#include <optional>
#include <string>

#include "engine/assets/multi_circuit.h"
#include "engine/io/psse_raw_text.h"
#include "utils/logger.h"

namespace mivo {

// The grid of the file, or nothing when no file exists at `file_name` or it
// yields no header line (an empty or unreadable file), which is logged with
// the file name. The entries of the read go to `logger` when it is given,
// also when the read ends with an exception.
std::optional<MultiCircuit> read_psse_raw(const std::string& file_name, Logger* logger);

// The grid named `name` of sections already cut from a RAW text.
MultiCircuit read_psse_sections(const RawSections& sections, const std::string& name, Logger* logger);

}  // namespace mivo
