// libFuzzer target: a MATPOWER case text parsed and converted into a grid.
// The refusals of bad input (std::invalid_argument, std::out_of_range,
// std::runtime_error) are expected; anything else, a crash or a sanitizer
// report is a finding.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "engine/io/matpower_case.h"
#include "engine/io/matpower_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    mivo::MatpowerCase mp_case;
    try {
        if (mivo::parse_matpower_text(mp_case, text, "fuzz.m")) {
            mivo::Logger logger;
            mivo::matpower_to_grid(mp_case, "fuzz.m", logger);
        }
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    } catch (const std::runtime_error&) {
    }
    return 0;
}
