// Heap memory of a grid read from a MATPOWER case, per device kind: the
// grid is read, then its lists are emptied one kind at a time (injections and
// branches before the buses they hold), and the heap freed by each is divided
// by the number of devices. Also the object size of each kind, the log the
// reader wrote, and the read time split into parsing and building.
// Run by bench/read_file_bench.py with a case file; prints one JSON line.
//
//   grid_memory_bench path/to/case.m

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/assets/all_devices.h"
#include "engine/io/matpower_case.h"
#include "engine/io/matpower_reader.h"

using namespace mivo;
using Clock = std::chrono::steady_clock;

namespace {

// Bytes in use, large blocks (which malloc maps on their own) included.
double heap_bytes() {
    const auto info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Empties one list: "kind": [count, bytes per device, object size].
template <typename List>
std::string release(const char* kind, List& list, size_t object_size) {
    const size_t n = list.size();
    const double before = heap_bytes();
    List().swap(list);
    const double per_device = n ? (before - heap_bytes()) / static_cast<double>(n) : 0.0;
    char text[160];
    std::snprintf(text, sizeof text, "\"%s\": [%zu, %.0f, %zu]", kind, n, per_device, object_size);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("{\"note\": \"grid_memory_bench runs from bench/read_file_bench.py with a case file\"}\n");
        return 0;
    }
    const std::string path = argv[1];

    // The read split: the text parsed into rows, then the grid built from them.
    auto start = Clock::now();
    MatpowerCase parsed;
    if (!parse_matpower_case(parsed, path)) {
        std::printf("{\"error\": \"cannot read %s\"}\n", path.c_str());
        return 1;
    }
    const double parse_ms = ms_since(start);
    start = Clock::now();
    Logger build_log;
    MultiCircuit built = matpower_to_grid(parsed, "grid", build_log);
    const double build_ms = ms_since(start);
    (void)built;

    const double empty = heap_bytes();
    Logger logger;
    std::optional<MultiCircuit> grid = read_matpower(path, logger);
    const double read_bytes = heap_bytes() - empty;
    const size_t log_entries = logger.entries.size();
    double before = heap_bytes();
    logger.entries.clear();
    logger.entries.shrink_to_fit();
    const double log_bytes = (before - heap_bytes()) / static_cast<double>(log_entries ? log_entries : 1);

    std::string kinds;
    auto add = [&kinds](const std::string& item) { kinds += (kinds.empty() ? "" : ", ") + item; };
    add(release("loads", grid->loads, sizeof(Load)));
    add(release("generators", grid->generators, sizeof(Generator)));
    add(release("shunts", grid->shunts, sizeof(Shunt)));
    add(release("lines", grid->lines, sizeof(Line)));
    add(release("transformers", grid->transformers, sizeof(Transformer2W)));
    add(release("buses", grid->buses, sizeof(Bus)));
    std::printf("{\"case\": \"%s\", \"parse_ms\": %.2f, \"build_ms\": %.2f, \"heap_mb\": %.2f, "
                "\"log\": [%zu, %.0f], %s}\n",
                path.substr(path.find_last_of('/') + 1).c_str(), parse_ms, build_ms, read_bytes / 1e6, log_entries,
                log_bytes, kinds.c_str());
    return 0;
}
