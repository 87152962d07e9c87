// libFuzzer target: a model archive read from memory through the same code as
// read_file. Errors in the data raise exceptions, which are fine; crashes,
// leaks and undefined behaviour are findings.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "engine/io/model_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mivo::Logger logger;
    try {
        (void)mivo::read_model_archive_memory(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz",
                                              logger, 0);
    } catch (const std::exception&) {
    }
    return 0;
}
