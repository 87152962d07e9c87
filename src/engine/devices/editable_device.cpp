#include "engine/devices/editable_device.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

namespace mivo {

std::string new_idtag() {
    // One generator per thread, seeded once with 256 bits of the platform's
    // non-deterministic source: identifiers differ across threads and
    // processes, and making many devices costs no system call per device.
    thread_local std::mt19937_64 gen = [] {
        std::random_device source("default");
        std::array<uint32_t, 8> seed_values{};
        for (auto& v : seed_values) v = source();
        std::seed_seq seed(seed_values.begin(), seed_values.end());
        return std::mt19937_64(seed);
    }();
    const uint64_t hi = gen(), lo = gen();
    char text[33];
    std::snprintf(text, sizeof(text), "%08x%04x%04x%04x%04x%08x", static_cast<uint32_t>(hi >> 32),
                  static_cast<uint32_t>((hi >> 16) & 0xFFFFu), static_cast<uint32_t>((hi & 0x0FFFu) | 0x4000u),
                  static_cast<uint32_t>(((lo >> 48) & 0x3FFFu) | 0x8000u), static_cast<uint32_t>((lo >> 32) & 0xFFFFu),
                  static_cast<uint32_t>(lo & 0xFFFFFFFFu));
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
