// libFuzzer target: a model archive read from memory through the same code as
// read_file. Errors in the data raise exceptions, which are fine; crashes,
// leaks and undefined behaviour are findings.
//
// An input whose first byte is even is taken as entries: the rest holds
// pairs of a name and a content separated by NUL bytes, stored in a zip
// built here with valid checksums, so that the JSON readers see the mutated
// text. Otherwise the rest is the archive itself.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/model_archive.h"

namespace {

void put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A zip of stored entries.
std::string stored_zip(const std::vector<std::pair<std::string_view, std::string_view>>& entries) {
    std::string out, central;
    for (const auto& [name, content] : entries) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
        const uint32_t offset = static_cast<uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 10);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, crc);
        put32(out, static_cast<uint32_t>(content.size()));
        put32(out, static_cast<uint32_t>(content.size()));
        put16(out, static_cast<uint32_t>(name.size()));
        put16(out, 0);
        out.append(name);
        out.append(content);
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, crc);
        put32(central, static_cast<uint32_t>(content.size()));
        put32(central, static_cast<uint32_t>(content.size()));
        put16(central, static_cast<uint32_t>(name.size()));
        put32(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.append(name);
    }
    const uint32_t directory = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, directory);
    put16(out, 0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string archive;
    if (data[0] % 2 == 0) {
        std::vector<std::pair<std::string_view, std::string_view>> entries;
        size_t at = 0;
        while (at < rest.size() && entries.size() < 64) {
            const size_t name_end = rest.find('\0', at);
            if (name_end == std::string_view::npos) break;
            size_t content_end = rest.find('\0', name_end + 1);
            if (content_end == std::string_view::npos) content_end = rest.size();
            entries.emplace_back(rest.substr(at, name_end - at), rest.substr(name_end + 1, content_end - name_end - 1));
            at = content_end + 1;
        }
        archive = stored_zip(entries);
    } else {
        archive.assign(rest);
    }
    mivo::Logger logger;
    try {
        (void)mivo::read_model_archive_memory(archive, "fuzz", logger, 0);
    } catch (const std::exception&) {
    }
    return 0;
}
