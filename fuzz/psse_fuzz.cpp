// libFuzzer target: a PSS/E RAW text cut into sections, parsed and converted
// into a grid. Exceptions are the reader's defined refusals; anything else
// (a crash, a sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "engine/io/psse_raw_text.h"
#include "engine/io/psse_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    mivo::Logger logger;
    try {
        const mivo::RawSections sections = mivo::parse_raw_text(text);
        mivo::read_psse_sections(sections, "fuzz.raw", &logger);
    } catch (const std::exception&) {
    }
    return 0;
}
