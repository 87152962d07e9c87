#include "engine/devices/editable_device.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

namespace mivo {

std::string new_idtag() {
    // A fresh generator per call, seeded with 256 bits of the platform's
    // non-deterministic source: no state is shared between calls or threads.
    std::random_device source("default");
    std::array<uint32_t, 8> seed_values{};
    for (auto& v : seed_values) v = source();
    std::seed_seq seed(seed_values.begin(), seed_values.end());
    std::mt19937 gen(seed);
    uint32_t d[7];
    for (auto& v : d) v = static_cast<uint32_t>(gen());
    char text[33];
    std::snprintf(text, sizeof(text), "%08x%04x%04x%04x%04x%04x%04x", d[0], d[1] & 0xFFFFu,
                  (d[2] & 0x0FFFu) | 0x4000u, (d[3] & 0x3FFFu) | 0x8000u, d[4] & 0xFFFFu, d[5] & 0xFFFFu,
                  d[6] & 0xFFFFu);
    return std::string(text, 32);
}

std::string normalize_idtag(const std::string& text) {
    if (text.size() == 32) return text;
    if (text.empty()) return new_idtag();
    std::string stripped;
    stripped.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(stripped), [](char c) { return c != '_' && c != '-'; });
    return stripped.size() == 32 ? stripped : text;
}

EditableDevice::EditableDevice(std::string name_, const std::string& idtag_, std::string code_,
                               DeviceType device_type_, std::string comment_)
    : idtag(normalize_idtag(idtag_)),
      name(std::move(name_)),
      code(std::move(code_)),
      device_type(device_type_),
      comment(std::move(comment_)) {}

PhysicalDevice::PhysicalDevice(std::string name_, const std::string& idtag_, std::string code_,
                               DeviceType device_type_, std::string comment_, BuildStatus build_status_)
    : EditableDevice(std::move(name_), idtag_, std::move(code_), device_type_, std::move(comment_)),
      build_status(build_status_) {}

}  // namespace mivo
