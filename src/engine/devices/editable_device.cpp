#include "engine/devices/editable_device.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <random>

#include <pthread.h>

namespace mivo {

namespace {
// Counts the forks of the process (starting at 1), so that a child reseeds.
std::atomic<unsigned> fork_generation{1};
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
    uint32_t d[7];
    for (auto& v : d) v = static_cast<uint32_t>(source.gen() >> 32);
    static constexpr char kHex[] = "0123456789abcdef";
    auto put = [](char* out, uint32_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value >>= 4) out[i] = kHex[value & 0xFu];
    };
    char text[32];
    put(text, d[0], 8);
    put(text + 8, d[1] & 0xFFFFu, 4);
    put(text + 12, (d[2] & 0x0FFFu) | 0x4000u, 4);
    put(text + 16, (d[3] & 0x3FFFu) | 0x8000u, 4);
    put(text + 20, d[4] & 0xFFFFu, 4);
    put(text + 24, d[5] & 0xFFFFu, 4);
    put(text + 28, d[6] & 0xFFFFu, 4);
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
