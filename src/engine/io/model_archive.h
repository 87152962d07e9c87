#pragma once
// Reader of the zipped JSON model files (.quenlo, .ostrel): the version gate,
// the model directory of a multiverse archive, the circuit settings, the time
// steps and one JSON array per device kind, read in a fixed order so that a
// reference always names a device of an entry read before it.

#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/multi_circuit.h"
#include "utils/logger.h"

namespace mivo {

// The grid of the model file, or nothing when the file cannot be used: it
// cannot be opened, an entry that it holds cannot be extracted or parsed
// whole or is not of its JSON form, a name is given twice, its version is
// below 5, or its model directory holds no model entry. The reason is an
// error entry in the logger (and, for most, a line on the console). Errors in the records raise exceptions (std::runtime_error with
// the record's text, or std::invalid_argument for a member of the wrong JSON
// form, a number that is not finite, or a profile record without a usable
// size and no plain value).
std::optional<MultiCircuit> read_model_archive(const std::string& file_name, Logger& logger, int verbose);

// The same over an archive held in memory; `label` stands for the file name
// in messages.
std::optional<MultiCircuit> read_model_archive_memory(std::string_view data, const std::string& label,
                                                      Logger& logger, int verbose);

// The settings of "config.csv" that the reader keeps.
struct ModelConfig {
    std::string BaseMVA;
    std::string Version = "0";
    std::string Name;
    std::string Comments;
    std::string ModelVersion;
    std::string UserName;
    std::string program;
};
ModelConfig read_model_config(std::string_view content);

std::string join_path(const std::string& dir, const std::string& name);

}  // namespace mivo
