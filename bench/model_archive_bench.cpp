// Reads a synthetic model archive (10,000 buses with areas and zones, 8,000
// loads and 2,000 generators carrying 24-step dense and sparse profiles,
// 15,000 lines, 1,500 two-winding, 200 three-winding and 50 N-winding
// transformers with their windings and star buses, 20 HVDC links, 10 VSCs,
// 500 switches and 400 contingencies in 100 groups; every device on buses of
// the archive, so that the read logs nothing) with read_model_archive and
// prints its time against a reference measured in the same run: extracting
// the same entries, parsing each with rapidjson's default DOM parse and
// constructing the same number of devices with their defaults appended to a
// grid. The 2,500-bus archive gives the time per device of a smaller file
// (no step may grow faster than the file).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Each measured step runs this many times and only the fastest run counts. Writing an archive lies
// outside the timing and happens once per size.
constexpr int kRepeats = 5;
// The profile builders below write "size": 24 as literal text, while their loop bounds, the sparse
// step index, the time list and the reference devices use this constant. A new value must be
// changed in those strings too.
constexpr int kSteps = 24;

// The start value of 1e300 ms is above any real run, so the first run replaces it. Objects local
// to the step are destroyed before it returns, so tearing down a grid built inside the step counts
// in its time.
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

// The values ripple up to 6 % above the base, and the salt shifts the pattern so that neighbouring
// devices differ. With base 10 and salt 3, step 0 holds 10 * 1.03 = 10.3 and step 4 holds 10,
// because (4 + 3) % 7 is 0.
std::string dense_profile(double base, int salt) {
    std::string s = "{\"size\": 24, \"is_sparse\": false, \"default\": " + std::to_string(base) + ", \"dense_data\": [";
    for (int t = 0; t < kSteps; ++t) s += (t ? ", " : "") + std::to_string(base * (1.0 + 0.01 * ((t + salt) % 7)));
    return s + "]}";
}

// Only one step departs from the default, at twice the base. With base 2 and salt 30 the map holds
// step "6" (30 % 24) with the value 4, and the other steps are left to the default of 2.
std::string sparse_profile(double base, int salt) {
    return "{\"size\": 24, \"is_sparse\": true, \"default\": " + std::to_string(base) +
           ", \"sparse_data\": {\"map\": {\"" + std::to_string(salt % kSteps) + "\": " + std::to_string(base * 2) +
           "}}}";
}

// Filled by write_archive, then used by reference to repeat the same amount of work and by main to
// check what was read. The names hold the JSON entries only.
struct Archive {
    std::vector<std::string> names;
    size_t buses = 0, loads = 0, generators = 0, areas = 0, zones = 0;
    size_t lines = 0, transformers = 0, transformers3w = 0, transformers_nw = 0, hvdc = 0, vsc = 0, switches = 0;
    size_t contingency_groups = 0, contingencies = 0;
    // One constant sets how many windings are written, which star bus each one ends on and the
    // "winding_count" of the transformer, so the three stay in step.
    static constexpr size_t kNwWindings = 4;
    // At 10,000 buses this gives 3 * 200 + 4 * 50 = 800 windings.
    size_t windings() const { return 3 * transformers3w + kNwWindings * transformers_nw; }
    size_t star_buses() const { return transformers3w + transformers_nw; }
    // The divisor of the time per device. It counts windings and star buses as devices of their
    // own: 38,890 for 10,000 buses and 9,718 for 2,500.
    size_t devices() const {
        return buses + star_buses() + loads + generators + areas + zones + lines + transformers + windings() +
               transformers3w + transformers_nw + hvdc + vsc + switches + contingency_groups + contingencies;
    }
};

// "[" + item(0) + ", " + ... + item(n - 1) + "]"
std::string json_list(size_t n, const std::function<std::string(size_t)>& item) {
    // The comma goes before every item but the first, so a count of zero yields "[]", which is
    // still valid JSON.
    std::string s = "[";
    for (size_t i = 0; i < n; ++i) s += (i ? ", " : "") + item(i);
    return s + "]";
}

// The quotes are part of the result, so callers insert it into the JSON as it is. Prefixes must
// keep the kinds apart once the number is appended: "T3_" has its underscore because "T3" with 0
// would equal the two-winding tag "T30".
std::string id(const char* prefix, size_t i) { return "\"" + std::string(prefix) + std::to_string(i) + "\""; }

// All counts follow from n_bus by integer division, so small grids round down: 2,500 buses give
// 2500 / 200 = 12 N-winding transformers. References between entries are made by rebuilding the
// same prefix and index, so changing a tag pattern in one entry means changing it wherever it is
// referred to.
Archive write_archive(const std::string& path, size_t n_bus) {
    Archive a;
    a.buses = n_bus;
    a.loads = n_bus * 8 / 10;
    a.generators = n_bus / 5;
    // At least one area and one zone, because the bus loop takes the index modulo these counts and
    // a zero would divide by zero below 1,000 or 200 buses.
    a.areas = std::max<size_t>(1, n_bus / 1000);
    a.zones = std::max<size_t>(1, n_bus / 200);
    a.lines = n_bus * 3 / 2;
    a.transformers = n_bus * 3 / 20;
    a.transformers3w = n_bus / 50;
    a.transformers_nw = n_bus / 200;
    a.hvdc = n_bus / 500;
    a.vsc = n_bus / 1000;
    a.switches = n_bus / 20;
    a.contingency_groups = n_bus / 100;
    // The factor 4 belongs with the i / 4 that picks the group of each contingency below. If only
    // one of them changes, groups end up empty or contingencies name a group that does not exist.
    a.contingencies = 4 * a.contingency_groups;
    ZipWriter zip;
    auto add = [&](const std::string& name, const std::string& content) {
        zip.add(name, content);
        a.names.push_back(name);
    };
    // Added to the zip directly and not through add, which keeps it out of the names: reference
    // parses every named entry as JSON and would abort on this CSV text.
    zip.add("config.csv", "key,value\nVersion,5\n");
    add("model_data/circuit.model", "{\"Sbase\": 100, \"fBase\": 50}");
    std::string unix_times = "{\"unix\": [";
    // Hourly times in seconds, from 0 to 82800, one for each step of the profiles.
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
    // The star points of the three- and N-winding transformers.
    for (size_t i = 0; i < a.transformers3w; ++i) buses += ", {\"idtag\": " + id("Y", i) + "}";
    // The leading comma relies on ordinary buses being in the list already. The "S" tags are what
    // the N-winding transformers name as bus0 and their windings as bus_to.
    for (size_t i = 0; i < a.transformers_nw; ++i) buses += ", {\"idtag\": " + id("S", i) + "}";
    for (size_t i = 0; i < a.loads; ++i)
        loads += (i ? ", " : "") + std::string("{\"idtag\": \"L") + std::to_string(i) + "\", \"bus\": \"B" +
                 std::to_string(i % n_bus) + "\", \"P_prof\": " + dense_profile(10.0, static_cast<int>(i)) +
                 ", \"Q_prof\": " + sparse_profile(2.0, static_cast<int>(i)) + "}";
    // The stride of 5 matches the count of n_bus / 5, so the generators fall on buses 0, 5, 10 and
    // so on with no bus used twice.
    for (size_t i = 0; i < a.generators; ++i)
        gens += (i ? ", " : "") + std::string("{\"idtag\": \"G") + std::to_string(i) + "\", \"bus\": \"B" +
                std::to_string((i * 5) % n_bus) + "\", \"P_prof\": " + dense_profile(50.0, static_cast<int>(i)) +
                ", \"Vset_prof\": " + sparse_profile(1.0, static_cast<int>(i)) + ", \"Pmax\": 100}";
    add("model_data/area.model", areas + "]");
    add("model_data/zone.model", zones + "]");
    add("model_data/bus.model", buses + "]");
    add("model_data/load.model", loads + "]");
    add("model_data/generator.model", gens + "]");
    // The wrap lets callers pass any index and still name an ordinary bus of the archive, never a
    // star bus.
    auto bus = [&](size_t i) { return id("B", i % n_bus); };
    // Branch i runs from bus i to bus 7i + 1, both wrapped: at 10,000 buses, branch 1429 ends on
    // 10004 % 10000 = B4. The two ends differ because 6i + 1 is odd and so no multiple of an even
    // bus count. An odd count could produce a branch with both ends on one bus.
    auto branch_ends = [&](size_t i) { return "\"bus_from\": " + bus(i) + ", \"bus_to\": " + bus(i * 7 + 1); };
    add("model_data/transformer2w.model", json_list(a.transformers, [&](size_t i) {
            return "{\"idtag\": " + id("T", i) + ", " + branch_ends(i) +
                   ", \"R\": 0.01, \"X\": 0.1, \"HV\": 110, \"LV\": 20, \"Sn\": 40, \"rate\": 40, "
                   "\"tap_module_control_mode\": \"Vm\", \"tap_phase_control_mode\": \"Fixed\", \"conn\": \"GD\"}";
        }));
    // One list serves both transformer kinds. The first three per three-winding transformer (W0 to
    // W599 at 10,000 buses) carry no buses of their own, and the rest (W600 to W799) belong to the
    // N-winding ones.
    add("model_data/windings.model", json_list(a.windings(), [&](size_t i) {
            if (i < 3 * a.transformers3w) return "{\"idtag\": " + id("W", i) + ", \"R\": 0.01, \"X\": 0.1}";
            // Counts from the first N-winding winding. At 10,000 buses W605 has k = 5, so it runs
            // from B15 to S1, since 5 / 4 is 1.
            const size_t k = i - 3 * a.transformers3w;
            return "{\"idtag\": " + id("W", i) + ", \"bus_from\": " + bus(k * 3) + ", \"bus_to\": " +
                   id("S", k / Archive::kNwWindings) + ", \"HV\": 20, \"LV\": 1, \"Sn\": 10, \"Pcu\": 5, \"Vsc\": 8}";
        }));
    // Transformer i owns windings 3i to 3i + 2, which relies on those being first in the winding
    // list. T3_2 takes star bus Y2, buses B22 to B24 and windings W6 to W8.
    add("model_data/transformer3w.model", json_list(a.transformers3w, [&](size_t i) {
            return "{\"idtag\": " + id("T3_", i) + ", \"bus0\": " + id("Y", i) + ", \"bus1\": " + bus(i * 11) +
                   ", \"bus2\": " + bus(i * 11 + 1) + ", \"bus3\": " + bus(i * 11 + 2) + ", \"winding1\": " +
                   id("W", 3 * i) + ", \"winding2\": " + id("W", 3 * i + 1) + ", \"winding3\": " + id("W", 3 * i + 2) +
                   ", \"V1\": 110, \"V2\": 20, \"V3\": 10, \"r12\": 0.01, \"r23\": 0.02, \"r31\": 0.03, "
                   "\"x12\": 0.1, \"x23\": 0.2, \"x31\": 0.3, \"rate12\": 50, \"rate23\": 40, \"rate31\": 30}";
        }));
    // Unlike the three-winding entry, this one names no windings. In the written data the shared
    // star bus is the only link between them, so "winding_count" must equal the number of windings
    // ending on that bus.
    add("model_data/transformernw.model", json_list(a.transformers_nw, [&](size_t i) {
            return "{\"idtag\": " + id("TN", i) + ", \"bus0\": " + id("S", i) +
                   ", \"winding_count\": " + std::to_string(Archive::kNwWindings) + ", \"Pfe\": 2, \"I0\": 0.5}";
        }));
    add("model_data/line.model", json_list(a.lines, [&](size_t i) {
            return "{\"idtag\": " + id("LN", i) + ", " + branch_ends(i) +
                   ", \"R\": 0.01, \"X\": 0.1, \"B\": 0.02, \"length\": 10, \"rate_prof\": " +
                   dense_profile(100.0, static_cast<int>(i)) + ", \"contingency_factor\": 1.2}";
        }));
    add("model_data/hvdc.model", json_list(a.hvdc, [&](size_t i) {
            return "{\"idtag\": " + id("H", i) + ", " + branch_ends(i) +
                   ", \"control_mode\": \"1:Pdc\", \"Pset_prof\": " + dense_profile(50.0, static_cast<int>(i)) +
                   ", \"rate\": 200}";
        }));
    add("model_data/vsc.model", json_list(a.vsc, [&](size_t i) {
            return "{\"idtag\": " + id("V", i) + ", " + branch_ends(i) +
                   ", \"control1\": \"Vm_dc\", \"control2\": \"P_ac\", \"control1_val\": 1.0, \"control2_val\": 20}";
        }));
    add("model_data/switch.model", json_list(a.switches, [&](size_t i) {
            return "{\"idtag\": " + id("SW", i) + ", " + branch_ends(i) + ", \"normal_open\": false}";
        }));
    add("model_data/contingency_group.model", json_list(a.contingency_groups, [&](size_t i) {
            return "{\"idtag\": " + id("CG", i) + ", \"category\": \"N-1\"}";
        }));
    // The stride of 37 spreads the outages over the lines without repeating one: the last index
    // reaches 399 * 37 = 14,763 of 15,000 lines in the large archive and 99 * 37 = 3,663 of 3,750
    // in the small one. C4 to C7 form group CG1.
    add("model_data/contingency.model", json_list(a.contingencies, [&](size_t i) {
            return "{\"idtag\": " + id("C", i) + ", \"device_idtag\": " + id("LN", i * 37 % a.lines) +
                   ", \"prop\": \"active\", \"value\": 0, \"group\": " + id("CG", i / 4) + "}";
        }));
    zip.write(path);
    return a;
}

// Extract, default DOM parse and default construction of the same devices.
void reference(const std::string& path, const Archive& a) {
    // Opened anew in each run, so the cost of opening the archive is part of the reference time.
    const ZipReader zip = ZipReader::open_file(path);
    for (const auto& name : a.names) {
        const auto content = zip.extract(name);
        rapidjson::Document doc;
        doc.Parse(content->c_str());
        // A failed parse stops early and would make the reference look faster than it is, so the
        // program ends instead of printing a ratio.
        if (doc.HasParseError()) std::abort();
    }
    // The devices get constructor defaults and no links to one another, so the reference holds no
    // cost for resolving tags or filling in fields. The counts come from the same Archive, which
    // keeps both sides at equal numbers of devices.
    MultiCircuit grid(kSteps);
    for (size_t i = 0; i < a.areas; ++i) grid.areas.push_back(std::make_shared<Area>("area"));
    for (size_t i = 0; i < a.zones; ++i) grid.zones.push_back(std::make_shared<Zone>("zone"));
    for (size_t i = 0; i < a.buses; ++i) grid.create_bus();
    for (size_t i = 0; i < a.loads; ++i) grid.loads.push_back(std::make_shared<Load>(kSteps));
    for (size_t i = 0; i < a.star_buses(); ++i) grid.create_bus();
    for (size_t i = 0; i < a.generators; ++i) grid.generators.push_back(std::make_shared<Generator>(kSteps));
    for (size_t i = 0; i < a.transformers; ++i)
        grid.transformers.push_back(std::make_shared<Transformer2W>(kSteps, "Branch", "", ""));
    for (size_t i = 0; i < a.windings(); ++i)
        grid.windings.push_back(std::make_shared<Winding>(kSteps, nullptr, nullptr, "Winding", ""));
    for (size_t i = 0; i < a.transformers3w; ++i)
        grid.transformer_3ws.push_back(std::make_shared<Transformer3W>(kSteps, "", "", "Branch"));
    for (size_t i = 0; i < a.transformers_nw; ++i)
        grid.transformers_nw.push_back(std::make_shared<TransformerNW>(kSteps, "", "", "TransformerNW"));
    for (size_t i = 0; i < a.lines; ++i) grid.lines.push_back(std::make_shared<Line>(kSteps, "Line", "", ""));
    for (size_t i = 0; i < a.hvdc; ++i)
        grid.hvdc_lines.push_back(std::make_shared<HvdcLine>(kSteps, nullptr, nullptr, "HVDC Line", ""));
    for (size_t i = 0; i < a.vsc; ++i) grid.vscs.push_back(std::make_shared<Vsc>(kSteps, nullptr, nullptr, "VSC", ""));
    for (size_t i = 0; i < a.switches; ++i)
        grid.switches.push_back(std::make_shared<Switch>(kSteps, nullptr, nullptr, "Switch", "", ""));
    for (size_t i = 0; i < a.contingency_groups; ++i)
        grid.contingency_groups.push_back(std::make_shared<ContingencyGroup>("", "", ""));
    for (size_t i = 0; i < a.contingencies; ++i)
        grid.contingencies.push_back(std::make_shared<Contingency>("", "", "", ""));
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / "mivo_model_archive_bench";
    std::filesystem::create_directories(dir);
    double per_device[2] = {0, 0};
    // The larger size must stay first: the last printout takes per_device[0] as the 10,000-bus
    // figure and divides it by per_device[1].
    const size_t sizes[2] = {10000, 2500};
    for (int k = 0; k < 2; ++k) {
        const std::string path = (dir / ("grid" + std::to_string(sizes[k]) + ".quenlo")).string();
        const Archive a = write_archive(path, sizes[k]);
        const double read = time_ms([&] {
            // A fresh log for each run, so that the check for an empty log concerns this read
            // alone.
            Logger logger;
            const auto grid = read_model_archive(path, logger, 0);
            // The null test comes first because the others look into the grid. Star buses are
            // ordinary entries of the bus list, so 10,250 buses are expected at the larger size.
            if (!grid || grid->buses.size() != a.buses + a.star_buses() || grid->lines.size() != a.lines ||
                grid->transformers_nw.size() != a.transformers_nw || grid->contingencies.size() != a.contingencies ||
                !logger.entries.empty()) {
                // The archive is this program's own: a log entry or a missing device is a fault of the writer above.
                std::fprintf(stderr, "the benchmark's archive was not read as written (%zu log entries)\n",
                             logger.entries.size());
                for (size_t i = 0; i < std::min<size_t>(logger.entries.size(), 5); ++i)
                    std::fprintf(stderr, "  %s: %s %s\n", logger.entries[i].msg.c_str(),
                                 logger.entries[i].device.c_str(), logger.entries[i].value.c_str());
                std::exit(1);
            }
        });
        const double ref = time_ms([&] { reference(path, a); });
        const size_t devices = a.devices();
        // In milliseconds per device; the last printout multiplies by 1000 to show microseconds.
        per_device[k] = read / static_cast<double>(devices);
        std::printf("model archive of %zu buses (%zu devices): read_model_archive %.1f ms, reference %.1f ms, "
                    "ratio %.2f (target <= 1.0)\n",
                    sizes[k], devices, read, ref, read / ref);
    }
    // A ratio near 1 means that the read time grows in step with the number of devices, and a step
    // with quadratic cost would push it up.
    std::printf("time per device: %.3f us at 10,000 buses, %.3f us at 2,500 buses, ratio %.2f (target <= 1.3)\n",
                per_device[0] * 1000, per_device[1] * 1000, per_device[0] / per_device[1]);
    // Runs after both sizes are done, since the two archives share the folder.
    std::filesystem::remove_all(dir);
    return 0;
}
