// Reads a synthetic model archive (10,000 buses with areas and zones, 8,000
// loads and 2,000 generators carrying 24-step dense and sparse profiles)
// with read_model_archive and prints its time against a reference measured
// in the same run: extracting the same entries, parsing each with rapidjson's
// default DOM parse and constructing the same number of devices with their
// defaults appended to a grid. The 2,500-bus archive gives the time per
// device of a smaller file (no step may grow faster than the file).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/io/json_reading.h"
#include "engine/io/model_archive.h"
#include "utils/zip_reader.h"
#include "utils/zip_writer.h"

using namespace mivo;

namespace {

constexpr int kRepeats = 5;
constexpr int kSteps = 24;

double time_ms(const std::function<void()>& step) {
    double best = 1e300;
    for (int r = 0; r < kRepeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        step();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

std::string dense_profile(double base, int salt) {
    std::string s = "{\"size\": 24, \"is_sparse\": false, \"default\": " + std::to_string(base) + ", \"dense_data\": [";
    for (int t = 0; t < kSteps; ++t) s += (t ? ", " : "") + std::to_string(base * (1.0 + 0.01 * ((t + salt) % 7)));
    return s + "]}";
}

std::string sparse_profile(double base, int salt) {
    return "{\"size\": 24, \"is_sparse\": true, \"default\": " + std::to_string(base) +
           ", \"sparse_data\": {\"map\": {\"" + std::to_string(salt % kSteps) + "\": " + std::to_string(base * 2) +
           "}}}";
}

struct Archive {
    std::vector<std::string> names;
    size_t buses = 0, loads = 0, generators = 0, areas = 0, zones = 0;
};

Archive write_archive(const std::string& path, size_t n_bus) {
    Archive a;
    a.buses = n_bus;
    a.loads = n_bus * 8 / 10;
    a.generators = n_bus / 5;
    a.areas = std::max<size_t>(1, n_bus / 1000);
    a.zones = std::max<size_t>(1, n_bus / 200);
    ZipWriter zip;
    auto add = [&](const std::string& name, const std::string& content) {
        zip.add(name, content);
        a.names.push_back(name);
    };
    zip.add("config.csv", "key,value\nVersion,5\n");
    std::string unix_times = "{\"unix\": [";
    for (int t = 0; t < kSteps; ++t) unix_times += (t ? ", " : "") + std::to_string(3600 * t);
    add("model_data/time.model", unix_times + "]}");
    std::string areas = "[", zones = "[", buses = "[", loads = "[", gens = "[";
    for (size_t i = 0; i < a.areas; ++i)
        areas += (i ? ", " : "") + std::string("{\"idtag\": \"A") + std::to_string(i) + "\", \"name\": \"area\"}";
    for (size_t i = 0; i < a.zones; ++i)
        zones += (i ? ", " : "") + std::string("{\"idtag\": \"Z") + std::to_string(i) + "\", \"name\": \"zone\"}";
    for (size_t i = 0; i < n_bus; ++i) {
        buses += (i ? ", " : "") + std::string("{\"idtag\": \"B") + std::to_string(i) + "\", \"name\": \"bus " +
                 std::to_string(i) + "\", \"Vnom\": 20.0, \"Vmin\": 0.9, \"Vmax\": 1.1, \"active\": true, \"area\": \"A" +
                 std::to_string(i % a.areas) + "\", \"zone\": \"Z" + std::to_string(i % a.zones) + "\"}";
    }
    for (size_t i = 0; i < a.loads; ++i)
        loads += (i ? ", " : "") + std::string("{\"idtag\": \"L") + std::to_string(i) + "\", \"bus\": \"B" +
                 std::to_string(i % n_bus) + "\", \"P_prof\": " + dense_profile(10.0, static_cast<int>(i)) +
                 ", \"Q_prof\": " + sparse_profile(2.0, static_cast<int>(i)) + "}";
    for (size_t i = 0; i < a.generators; ++i)
        gens += (i ? ", " : "") + std::string("{\"idtag\": \"G") + std::to_string(i) + "\", \"bus\": \"B" +
                std::to_string((i * 5) % n_bus) + "\", \"P_prof\": " + dense_profile(50.0, static_cast<int>(i)) +
                ", \"Vset_prof\": " + sparse_profile(1.0, static_cast<int>(i)) + ", \"Pmax\": 100}";
    add("model_data/area.model", areas + "]");
    add("model_data/zone.model", zones + "]");
    add("model_data/bus.model", buses + "]");
    add("model_data/load.model", loads + "]");
    add("model_data/generator.model", gens + "]");
    zip.write(path);
    return a;
}

// Extract, default DOM parse and default construction of the same devices.
void reference(const std::string& path, const Archive& a) {
    const ZipReader zip = ZipReader::open_file(path);
    for (const auto& name : a.names) {
        const auto content = zip.extract(name);
        rapidjson::Document doc;
        doc.Parse(content->c_str());
        if (doc.HasParseError()) std::abort();
    }
    MultiCircuit grid(kSteps);
    for (size_t i = 0; i < a.areas; ++i) grid.areas.push_back(std::make_shared<Area>("area"));
    for (size_t i = 0; i < a.zones; ++i) grid.zones.push_back(std::make_shared<Zone>("zone"));
    for (size_t i = 0; i < a.buses; ++i) grid.create_bus();
    for (size_t i = 0; i < a.loads; ++i) grid.loads.push_back(std::make_shared<Load>(kSteps));
    for (size_t i = 0; i < a.generators; ++i) grid.generators.push_back(std::make_shared<Generator>(kSteps));
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / "mivo_model_archive_bench";
    std::filesystem::create_directories(dir);
    double per_device[2] = {0, 0};
    const size_t sizes[2] = {10000, 2500};
    for (int k = 0; k < 2; ++k) {
        const std::string path = (dir / ("grid" + std::to_string(sizes[k]) + ".quenlo")).string();
        const Archive a = write_archive(path, sizes[k]);
        const double read = time_ms([&] {
            Logger logger;
            const auto grid = read_model_archive(path, logger, 0);
            if (!grid || grid->buses.size() != a.buses) std::abort();
        });
        const double ref = time_ms([&] { reference(path, a); });
        const size_t devices = a.buses + a.loads + a.generators + a.areas + a.zones;
        per_device[k] = read / static_cast<double>(devices);
        std::printf("model archive of %zu buses (%zu devices): read_model_archive %.1f ms, reference %.1f ms, "
                    "ratio %.2f (target <= 1.0)\n",
                    sizes[k], devices, read, ref, read / ref);
    }
    std::printf("time per device: %.3f us at 10,000 buses, %.3f us at 2,500 buses, ratio %.2f (target <= 1.3)\n",
                per_device[0] * 1000, per_device[1] * 1000, per_device[0] / per_device[1]);
    std::filesystem::remove_all(dir);
    return 0;
}
