#pragma once
// Console output of the engine: written to the C streams behind file
// descriptors 1 and 2 and flushed after each message, so that it interleaves
// correctly with Python's own output.

#include <string_view>

namespace mivo {

void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

}  // namespace mivo
