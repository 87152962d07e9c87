/*
 * Chooses what to do with a grid file from the ending of its path, ignoring case. MATPOWER files
 * go to their reader, recognized endings without a reader here throw std::runtime_error, and any
 * other ending is logged and gives nothing.
 */
#include "engine/io/read_file.h"

#include <cctype>
#include <stdexcept>
#include <string_view>

#include "engine/io/io_messages.h"
#include "engine/io/matpower_reader.h"

namespace mivo {

namespace {

// Lower case of every byte, as the "C" locale's tolower gives it.
std::string lower_copy(const std::string& text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool ends_with(const std::string& text, std::string_view ending) {
    // The size test must come first: for a shorter text the subtraction would wrap around and
    // substr would throw.
    return text.size() >= ending.size() && std::string_view(text).substr(text.size() - ending.size()) == ending;
}

}  // namespace

std::optional<MultiCircuit> read_file(const std::string& file_name, Logger& logger, int /*verbose*/) {
    // Used only for matching; the reader and the log get the path as written.
    const std::string lower = lower_copy(file_name);
    if (ends_with(lower, ".ostrel") || ends_with(lower, ".quenlo"))
        throw std::runtime_error(io_messages::kModelArchiveNotBuilt);
    if (ends_with(lower, ".matpower") || ends_with(lower, ".m")) return read_matpower(file_name, logger);
    if (ends_with(lower, ".raw")) throw std::runtime_error(io_messages::kRawNotBuilt);
    logger.add_error(std::string(io_messages::kUnrecognizedFormat) + file_name);
    return std::nullopt;
}

}  // namespace mivo
