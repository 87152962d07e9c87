#include "engine/devices/editable_device.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string_view>
#include <typeinfo>

#include <cxxabi.h>

#include <pthread.h>

namespace mivo {

namespace {
// Counts the forks of the process (starting at 1), so that a child reseeds.
std::atomic<unsigned> fork_generation{1};

// The class of a device as Python names it: its engine class without the
// namespace (a Battery also for the GeneratorDevice kind it keeps).
std::string class_name(const EditableDevice& device) {
    const char* mangled = typeid(device).name();
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                             std::free);
    const std::string_view name = status == 0 ? demangled.get() : mangled;
    const size_t colon = name.rfind(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}
}  // namespace

std::string new_idtag() {
    // One generator per thread, seeded with 256 bits of the platform's
    // non-deterministic source on first use and again in a forked child (so
    // that parent and child never draw the same sequence): no state is shared
    // between threads, and a grid of many devices does not pay a seeding per
    // device.
    struct Source {
        std::mt19937_64 gen;
        unsigned generation = 0;  // 0: not seeded yet
    };
    thread_local Source source;
    static const bool registered = pthread_atfork(nullptr, nullptr, [] { ++fork_generation; }) == 0;
    (void)registered;
    const unsigned generation = fork_generation.load(std::memory_order_relaxed);
    if (source.generation != generation) {
        std::random_device device("default");
        std::array<uint32_t, 8> seed_values{};
        for (auto& v : seed_values) v = device();
        std::seed_seq seed(seed_values.begin(), seed_values.end());
        source.gen.seed(seed);
        source.generation = generation;
    }
    // 128 random bits in two draws, written as 32 hex digits; the version
    // digit and the variant bits are then set as in any version-4 UUID.
    const uint64_t bits[2] = {source.gen(), source.gen()};
    static constexpr auto kPairs = [] {
        constexpr char hex[] = "0123456789abcdef";
        std::array<char, 512> pairs{};
        for (int b = 0; b < 256; ++b) {
            pairs[2 * b] = hex[b >> 4];
            pairs[2 * b + 1] = hex[b & 0xF];
        }
        return pairs;
    }();
    char digits[32];
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < 8; ++i) {
            const unsigned byte = static_cast<unsigned>(bits[half] >> (56 - 8 * i)) & 0xFFu;
            std::memcpy(digits + 16 * half + 2 * i, &kPairs[2 * byte], 2);
        }
    digits[12] = '4';
    digits[16] = "89ab"[(bits[1] >> 60) & 0x3u];
    return std::string(digits, 32);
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

void check_profile_length(const EditableDevice& device, const char* property, size_t length, uint64_t nt) {
    if (length == nt) return;
    throw std::invalid_argument("Profile " + std::string(property) + " of " + class_name(device) + " '" +
                                device.name + "' has " + std::to_string(length) + " time steps, " +
                                std::to_string(nt) + " expected (the grid's time steps)");
}

void check_profile_lengths(const EditableDevice& device, uint64_t nt) {
    device.visit_profile_lengths([&](const char* property, size_t length) {
        check_profile_length(device, property, length, nt);
    });
}

}  // namespace mivo
