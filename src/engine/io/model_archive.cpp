/*
 * Reads a zipped model, from a path or from memory, into a MultiCircuit. Both entry points end in
 * read_archive, which checks the zip directory and wraps it in an Archive; read_grid then settles
 * version, model directory, base values and step count before it builds the grid. Reader::read_all
 * fills the grid kind by kind, in a fixed order, because parsers find other devices through the
 * lookup that earlier entries filled. Entries share one JSON document, so no Value may be kept
 * across reads. A logged refusal travels as ReadRefused and becomes an empty result, while
 * standard exceptions for malformed values reach the caller.
 */
#include "engine/io/model_archive.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>

#include "engine/io/io_messages.h"
#include "engine/io/json_reading.h"
#include "engine/assets/all_devices.h"
#include "engine/io/model_branch_kinds.h"
#include "engine/io/model_fluid_kinds.h"
#include "engine/io/model_kinds.h"
#include "engine/io/model_study_kinds.h"
#include "engine/io/model_values.h"
#include "utils/progress_bar.h"
#include "utils/text_reading.h"
#include "utils/zip_reader.h"

namespace mivo {

namespace msg = io_messages;
using json::Value;
using model_io::RecordContext;

// The separator is "/" on every platform because these are names inside the archive, not paths on
// disk. An empty dir gives the bare name, without a leading slash.
std::string join_path(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

// Splits the text at line feeds, skips the first line as header and takes "key,value" from the
// others. For "Key,Value\nVersion,5.1\n" the first pass drops the header, the second stores
// Version = "5.1", and the third meets the empty rest and stops. Unknown keys are ignored, and of
// a key given twice the later value stays.
ModelConfig read_model_config(std::string_view content) {
    ModelConfig config;
    size_t start = 0;
    bool header = true;
    while (start <= content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        const std::string_view line = content.substr(start, end - start);
        // Taken before start moves on: a last line without a line feed has end set to the size of
        // the text, and it must still be handled before the loop ends.
        const bool last = end >= content.size();
        start = end + 1;
        if (header) {
            header = false;
            if (last) break;
            continue;
        }
        // A line without a comma ends the read, so keys below a blank line are not seen. The empty
        // rest after a final line feed stops here too.
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos) break;
        const std::string_view key = line.substr(0, comma);
        // Only the first comma separates, so a value may hold commas itself: "Comments,a,b" gives
        // "a,b". The copy is needed because content is only a view.
        const std::string value(line.substr(comma + 1));
        if (key == "BaseMVA") config.BaseMVA = value;
        else if (key == "Version") config.Version = value;
        else if (key == "Name") config.Name = value;
        else if (key == "Comments") config.Comments = value;
        else if (key == "ModelVersion") config.ModelVersion = value;
        else if (key == "UserName") config.UserName = value;
        else if (key == "program") config.program = value;
        if (last) break;
    }
    // In a text with "\r\n" line ends the split leaves the "\r" on the value. It is taken off
    // Version, which check_version parses and writes into its log entry.
    if (!config.Version.empty() && config.Version.back() == '\r') config.Version.pop_back();
    return config;
}

namespace {

// Ends a read whose reason the caller's logger has been given: the archive
// yields no grid rather than a grid without the devices of an entry.
struct ReadRefused {};

// The open archive with the messages of its entry operations. An entry that
// is present but cannot be read whole is logged as an error, and the read
// is refused.
class Archive {
public:
    // Takes the reader over, so the caller's ZipReader is spent afterwards. The logger is only
    // referenced and has to outlive the archive.
    Archive(ZipReader reader, Logger& logger) : zip_(std::move(reader)), logger_(logger) {}

    bool has(const std::string& name) const { return zip_.contains(name); }

    // Whether any entry of the directory is a model entry ("<dir>/<kind>.model").
    bool has_model_entry(const std::string& dir) const {
        // The slash belongs to the prefix so that a directory whose name merely starts alike does
        // not match: "model_data2/bus.model" is no entry of "model_data".
        const std::string prefix = dir + "/";
        constexpr std::string_view suffix = ".model";
        // The strict size test asks for at least one character between prefix and suffix. With
        // "model_data/" (11 characters) and ".model" (6) a name needs 18 or more:
        // "model_data/bus.model" has 20 and counts, "model_data/.model" has 17 and does not.
        // Entries such as circuit.model count like those of a device kind.
        for (const std::string& name : zip_.names())
            if (name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix))
                return true;
        return false;
    }

    // Extracts into `out` (its memory reused). An absent entry is reported
    // on the console and gives false.
    bool extract_into(const std::string& name, std::string& out) const {
        std::string reason;
        if (zip_.extract_into(name, out, &reason)) return true;
        std::cerr << msg::kFailedToExtract << name << "\n\n" << std::flush;
        // Tells the two failures apart: an absent entry is left to the caller, which may have a
        // default for it, while a present one that cannot be extracted ends the whole read.
        if (!has(name)) return false;
        logger_.add_error(msg::kFailedToExtractEntry, repair_utf8(name), reason);
        throw ReadRefused{};
    }

    // Extracts and parses: nothing when the entry is absent. A text that is
    // not one JSON document is logged with `message`; one whose objects give
    // a member name twice is refused as well, which of the two values is
    // meant being unknown. The document is valid until the next call (the
    // entries are read one at a time, in one document whose memory is
    // reused).
    const json::Document* read_json(const std::string& name, const char* message = msg::kEntryNotJson) const {
        // The text goes straight into the document's own buffer, which overwrites the entry read
        // before. A Value still held from that entry is invalid from here on.
        if (!extract_into(name, document_.buffer())) return nullptr;
        const int code = document_.parse();
        if (code != 0) {
            std::cerr << "Error " << code << " @" << name << "\n" << std::flush;
            logger_.add_error(message, repair_utf8(name), document_.error_text());
            throw ReadRefused{};
        }
        // Has to follow a successful parse, as it walks the parsed tree from its root.
        if (const auto twice = json::find_duplicate_key(document_.root())) {
            std::string where = repair_utf8(name);
            // Appends the place inside the entry to its name. A place that starts with an index is
            // joined directly, as in "model_data/bus.model[3]", and one that starts with a member
            // name gets a dot first.
            if (!twice->where.empty()) where += (twice->where[0] == '[' ? "" : ".") + twice->where;
            logger_.add_error(msg::kDuplicateJsonKey, where, twice->key);
            throw ReadRefused{};
        }
        // Points at the archive's own member, so the caller must not delete it and loses its
        // content at the next read.
        return &document_;
    }

    // The root of an entry read by read_json, which must be of the form
    // `test` checks (`form` in the log entry).
    const Value& root_of(const json::Document& doc, const std::string& name, bool (*test)(const Value&),
                         const char* form) const {
        // The returned reference lies inside doc and lives no longer than its content. Callers
        // that pass *read_json(name) directly test has(name) first, since read_json gives a null
        // pointer for an absent entry.
        const Value& root = doc.root();
        if (test(root)) return root;
        logger_.add_error(msg::kEntryForm, repair_utf8(name), json::form_of(root), form);
        throw ReadRefused{};
    }

private:
    ZipReader zip_;
    Logger& logger_;
    // Mutable so that the const read functions can reuse it. Const therefore does not mean
    // independent here: two reads at once, nested or from two threads, would overwrite each
    // other's document.
    mutable json::Document document_;
};

// The default directory is the one used when the archive has no multiverse entry; circuit_idtag
// then stays empty.
struct MultiverseRoot {
    std::string model_dir = "model_data";
    std::string circuit_idtag;
};

// Finds the directory of the circuit to read. Without a multiverse entry that is the default one;
// otherwise the first node with a null parent decides. Nothing is returned when the entry gives no
// usable root, and the reason is then already logged.
std::optional<MultiverseRoot> read_multiverse_metadata(const Archive& archive, Logger& logger) {
    MultiverseRoot root;
    if (!archive.has(msg::kMultiverseEntry)) return root;
    const auto doc = archive.read_json(msg::kMultiverseEntry, msg::kMultiverseParse);
    const Value* nodes = json::member(doc->root(), "nodes");
    // The nodes may sit under "nodes" or be the members of the root object itself. A "nodes" that
    // is no object counts as not given and falls back to the root.
    if (!nodes || !json::is_object(*nodes)) nodes = json::is_object(doc->root()) ? &doc->root() : nullptr;
    if (!nodes) {
        logger.add_error(msg::kMultiverseStructure, msg::kMultiverseEntry);
        return std::nullopt;
    }
    bool found = false;
    // The callback cannot stop the iteration, so this flag turns the remaining members into no-ops
    // after the first error and carries the failure out of the lambda.
    bool failed = false;
    json::for_each_member(*nodes, [&](std::string_view key, const Value& node) {
        if (failed || !json::is_object(node)) return;
        const Value* parent = json::member(node, "parent_id");
        // Only an explicit null marks a root. A node without "parent_id" is passed over, as is one
        // that names a parent.
        if (!parent || !json::is_null(*parent)) return;
        const Value* idtag = json::member(node, "circuit_idtag");
        if (!idtag || !json::is_text(*idtag)) {
            logger.add_error(msg::kMultiverseRootIdtag, repair_utf8(key));
            failed = true;
            return;
        }
        // The first root in document order is kept; each further one only gives a warning that
        // names both.
        if (!found) {
            root.circuit_idtag = json::text_of(*idtag);
            found = true;
        } else {
            logger.add_warning(msg::kMultiverseManyRoots, root.circuit_idtag, json::text_of(*idtag));
        }
    });
    // Tested before found: a root without a text idtag refuses the read even when a good root came
    // earlier in the entry.
    if (failed) return std::nullopt;
    if (!found) {
        logger.add_error(msg::kMultiverseNoRoot, msg::kMultiverseEntry);
        return std::nullopt;
    }
    // With the idtag "abc" this gives "multiverse/abc/model_data", below which the entries of the
    // root circuit are looked up. The idtag was copied into root, so it survives the next
    // read_json.
    root.model_dir = join_path("multiverse/" + root.circuit_idtag, "model_data");
    logger.add_warning(msg::kMultiverseDetected, root.circuit_idtag);
    return root;
}

// The values here hold for whatever the archive leaves out. An idtag that stays empty means that
// the grid keeps the one from its own constructor.
struct CircuitSettings {
    double fBase = 50.0;
    double Sbase = 100.0;
    std::optional<std::string> idtag;
};

// Every per-unit value of the grid is on this base.
void check_base_power(double Sbase) {
    // Zero, negative and infinite values fail, and so does NaN, for which isfinite is false.
    if (std::isfinite(Sbase) && Sbase > 0.0) return;
    char text[32];
    // Without a precision to_chars writes the shortest text that gives the same double back, at
    // most 24 characters, so 32 are enough and the result needs no error check. The text is not
    // null-terminated, hence the pair of pointers below.
    const auto end = std::to_chars(text, text + sizeof(text), Sbase).ptr;
    // This is not a ReadRefused, so read_archive does not turn it into an empty result: the
    // exception leaves the public read functions.
    throw std::invalid_argument(msg::kModelBaseNotPositive + std::string(text, end));
}

// Takes the base values from one source only. If circuit.model exists, gui_config.json is not
// looked at, and a key missing from circuit.model gets the default: one with only "fBase": 60
// gives 60 and a base power of 100.
CircuitSettings read_circuit_settings(const Archive& archive, const std::string& model_dir) {
    CircuitSettings settings;
    const std::string circuit_path = join_path(model_dir, "circuit.model");
    json::Where where;
    where.entry = &circuit_path;
    if (archive.has(circuit_path)) {
        const Value& root = archive.root_of(*archive.read_json(circuit_path), circuit_path, json::is_object,
                                            json::kObject);
        if (const Value* v = json::member(root, "fBase")) settings.fBase = json::as_finite_number(*v, where, "fBase");
        // Read without the finite check used for fBase, because check_base_power judges this value
        // and has its own message for it.
        if (const Value* v = json::member(root, "Sbase")) settings.Sbase = json::as_number(*v, where, "Sbase");
        if (const Value* v = json::member(root, "idtag")) settings.idtag = json::as_text(*v, where, "idtag");
        check_base_power(settings.Sbase);
        return settings;
    }
    // This entry lies at the top of the archive, so the model directory is not put in front of it.
    const std::string gui_path = "gui_config.json";
    where.entry = &gui_path;
    const auto doc = archive.read_json(gui_path);
    // No has() test comes before this read, so an archive with neither entry prints the extraction
    // message on the console and goes on with the defaults.
    if (!doc) return settings;
    const Value* general = json::member(archive.root_of(*doc, gui_path, json::is_object, json::kObject), "general");
    if (!general) return settings;
    json::as_object(*general, where, "general");
    if (const Value* v = json::member(*general, "frequency"))
        settings.fBase = json::as_finite_number(*v, where, "frequency");
    if (const Value* v = json::member(*general, "base_power"))
        settings.Sbase = json::as_number(*v, where, "base_power");
    check_base_power(settings.Sbase);
    return settings;
}

// Time stamps of "time.model": nothing when the entry gives none.
std::optional<std::vector<double>> read_time_steps(const Archive& archive, const std::string& model_dir) {
    const std::string path = join_path(model_dir, "time.model");
    const auto doc = archive.read_json(path);
    if (!doc) return std::nullopt;
    const Value* unix_times = json::member(archive.root_of(*doc, path, json::is_object, json::kObject), "unix");
    // A missing "unix" gives nothing, while an empty array gives an empty vector. read_grid treats
    // both as a grid of one step.
    if (!unix_times) return std::nullopt;
    json::Where where;
    where.entry = &path;
    // The form is checked before the size is taken, since the loop below relies on an array.
    json::as_array(*unix_times, where, "unix");
    std::vector<double> times;
    times.reserve(json::array_size(*unix_times));
    for (rapidjson::SizeType i = 0; i < json::array_size(*unix_times); ++i) {
        const Value& v = json::array_at(*unix_times, i);
        // A stamp such as 3600.5 or "3600" is not rounded or converted but ends the read with an
        // exception that passes read_archive.
        if (!json::is_int64(v)) throw std::runtime_error(msg::kNonIntegerTime);
        // The conversion to double is exact for integers up to 2^53 in magnitude.
        times.push_back(static_cast<double>(json::int64_of(v)));
    }
    return times;
}

// The idtag a record gives (non-empty text), handed to the device's
// constructor so that no random idtag is drawn for a device whose record
// names one; the record's exact text is stored when the keys are read.
std::string idtag_hint(const Value& element) {
    // A missing idtag and one that is not text both give an empty string here, without a message:
    // this is only a hint for the constructor.
    const Value* idtag = json::member(element, "idtag");
    return (idtag && json::is_text(*idtag)) ? std::string(json::raw_text_of(*idtag)) : std::string();
}

// The series that a device's constructor builds dense (the set-points that
// usually change per step) start as constants of the same value, so that a
// series the record does not give costs nothing per time step.
template <typename Device>
void start_constant(Device& device) {
    // Each series gets its own default value, so the value seen at a step stays that of the series
    // while the dense storage goes.
    const auto constant = [](Profile<double>& p) { p.fill(p.default_value()); };
    // The tests are on base classes and made at compile time, so derived kinds are covered too,
    // and a kind without these members still compiles because the branch is dropped.
    if constexpr (std::is_base_of_v<LoadParent, Device> || std::is_base_of_v<Generator, Device>) {
        constant(device.P);
        constant(device.Q);
    }
    if constexpr (std::is_base_of_v<CurrentInjection, Device>) {
        constant(device.Ir);
        constant(device.Ii);
    }
    if constexpr (std::is_base_of_v<HvdcLine, Device>) constant(device.Pset);
}

// State of one read.
struct Reader {
    // The references belong to read_grid, which creates the archive's grid and lookup for one
    // read; a Reader must not outlive that call.
    const Archive& archive;
    MultiCircuit& grid;
    // Holds the devices registered so far. A parser can find only devices of entries read earlier,
    // or of earlier records in the same entry.
    AssetsLookup& lookup;
    Logger& logger;
    int verbose;
    std::string model_dir;

    // The skeleton of one kind entry: make(idtag) creates and appends a device,
    // parse(element, device, ctx) reads it, the device is then registered.
    template <typename Make, typename Parse>
    void read_entries(const char* entry, Make&& make, Parse&& parse) {
        const std::string path = join_path(model_dir, entry);
        // An absent kind is normal and leaves its list empty. The test also guarantees that
        // read_json below gives no null pointer.
        if (!archive.has(path)) return;
        if (verbose != 0) std::cout << "Parsing " << path << "..." << std::flush;
        // root lies in the archive's shared document, so neither make nor parse may read another
        // entry while the loop runs.
        const Value& root = archive.root_of(*archive.read_json(path), path, json::is_array, json::kArray);
        RecordContext ctx{lookup, logger, grid.nt, {}};
        // The context points at the local path and is updated with the record's index, so that
        // messages name both. It must not be kept after this call.
        ctx.where.entry = &path;
        using Device = typename std::invoke_result_t<Make&, const std::string&>::element_type;
        lookup.reserve<Device>(json::array_size(root));
        json::RecordIndex index;
        for (rapidjson::SizeType i = 0; i < json::array_size(root); ++i) {
            const Value& element = json::array_at(root, i);
            ctx.where.index = static_cast<long long>(i);
            // One record that is no object ends the whole read; the devices made before it go with
            // the local grid of read_grid.
            if (!json::is_object(element)) throw std::invalid_argument(ctx.where.text() + " is not an object");
            index.open(element);
            auto device = make(idtag_hint(element));
            // Has to come before parse: afterwards it would replace the series that the record
            // gave with constants.
            start_constant(*device);
            parse(element, device, ctx);
            // Comes after parse because the record's exact idtag is stored only there. Registered
            // earlier, the device could be filed under the constructor's idtag.
            lookup.register_device(device, logger);
        }
        if (verbose != 0) std::cout << " done!\n" << std::flush;
    }

    // Kinds made by make(name, idtag) with the default name, appended to list.
    template <typename T, typename Make, typename Parse>
    void read_kind(const char* entry, const char* base_name, Assets::List<T>& list, Make&& make,
                   Parse&& parse) {
        read_entries(
            entry,
            [&](const std::string& idtag) {
                // The list is counted before the device is appended, so the number handed to
                // ordinal_name is 0 for the first device and 1 for the second.
                std::shared_ptr<T> device = make(model_io::ordinal_name(base_name, list.size()), idtag);
                // The list and the reader share the device, so what parse writes afterwards shows
                // in the grid as well.
                list.push_back(device);
                return device;
            },
            parse);
    }

    void read_all(ProgressBar& bar);
};

// Parse adaptors: the kind parsers that take the device by reference.
template <typename T, void (*F)(const Value&, T&, RecordContext&)>
void by_ref(const Value& o, const std::shared_ptr<T>& d, RecordContext& ctx) {
    // F is a template argument, so by_ref<Load, parse_load> is itself a plain function with the
    // signature that read_entries expects. The pointer is not null, as make has just created the
    // device.
    F(o, *d, ctx);
}

// Reads the kinds in dependency order: buses come before the injections and branches, windings
// before the N-winding transformers, groups before their members. A kind moved ahead of one it
// refers to would not find those devices in the lookup. A new kind needs its place here, its own
// step() and a higher total for the bar in read_grid.
void Reader::read_all(ProgressBar& bar) {
    using namespace model_io;
    const uint64_t nt = grid.nt;
    auto group = [](const Value& o, const auto& d, RecordContext& ctx) { parseJsonGenericAreaGroup(o, *d, ctx); };
    // Builds the make function for kinds whose constructor takes name, idtag and one more text.
    // The tag carries the type as a value, so no device has to be constructed to name it.
    auto plain = [](auto tag) {
        return [](const std::string& name, const std::string& idtag) {
            return std::make_shared<typename decltype(tag)::type>(name, idtag, "");
        };
    };
    // Called after each kind whether its entry exists or not, so the bar reaches its total for a
    // sparse archive too.
    auto step = [&] { bar.tick(); };

    read_kind("modelling_authority.model", "ModellingAuthority", grid.modelling_authorities,
              plain(std::type_identity<ModellingAuthority>{}), parse_modelling_authority);
    step();
    read_kind("area.model", "Area", grid.areas, plain(std::type_identity<Area>{}), parse_area);
    step();
    read_kind("zone.model", "Zone", grid.zones, plain(std::type_identity<Zone>{}), group);
    step();
    read_kind("country.model", "Country", grid.countries, plain(std::type_identity<Country>{}), group);
    step();
    read_kind("community.model", "Community", grid.communities, plain(std::type_identity<Community>{}), group);
    step();
    read_kind("region.model", "Region", grid.regions, plain(std::type_identity<Region>{}), group);
    step();
    read_kind("municipality.model", "Municipality", grid.municipalities, plain(std::type_identity<Municipality>{}),
              group);
    step();
    read_kind("facility.model", "Facility", grid.facilities, plain(std::type_identity<Facility>{}), group);
    step();
    read_kind("technology.model", "Technology", grid.technologies, plain(std::type_identity<Technology>{}),
              parse_technology);
    step();
    read_kind("fuel.model", "Fuel", grid.fuels, plain(std::type_identity<Fuel>{}), parse_fuel);
    step();
    read_kind("emission.model", "EmissionGas", grid.emission_gases, plain(std::type_identity<EmissionGas>{}),
              parse_emission_gas);
    step();
    read_kind(
        "substation.model", "Substation", grid.substations,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<Substation>(static_cast<int64_t>(nt), name, idtag, "");
        },
        parse_substation);
    step();
    read_kind(
        "voltage_level.model", "VoltageLevel", grid.voltage_levels,
        [](const std::string& name, const std::string& idtag) {
            return std::make_shared<VoltageLevel>(name, idtag, "", 1.0);
        },
        parse_voltage_level);
    step();
    read_kind(
        "bus.model", "Bus", grid.buses,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<Bus>(static_cast<int64_t>(nt), name, idtag, "");
        },
        parse_bus);
    step();
    read_kind("bus_bar.model", "BusBar", grid.bus_bars, plain(std::type_identity<BusBar>{}), parse_bus_bar);
    step();
    // The injections are made without a bus, which has to come from the record. One that still has
    // none after the read is reported by leave_out_devices_without_bus.
    read_kind(
        "load.model", "Load", grid.loads,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<Load>(nt, nullptr, name, idtag, "");
        },
        by_ref<Load, parse_load>);
    step();
    read_kind(
        "static_generator.model", "StaticGenerator", grid.static_generators,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<StaticGenerator>(nt, nullptr, name, idtag, "");
        },
        by_ref<StaticGenerator, parse_static_generator>);
    step();
    read_kind(
        "battery.model", "Battery", grid.batteries,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<Battery>(nt, nullptr, name, idtag, "");
        },
        by_ref<Battery, parse_battery>);
    step();
    read_kind(
        "generator.model", "Generator", grid.generators,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<Generator>(nt, nullptr, name, idtag, "");
        },
        by_ref<Generator, parse_generator>);
    step();
    read_kind(
        "shunt.model", "Shunt", grid.shunts,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<Shunt>(nt, nullptr, name, idtag, "");
        },
        by_ref<Shunt, parse_shunt>);
    step();
    read_kind(
        "linear_shunt.model", "ControllableShunt", grid.controllable_shunts,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<ControllableShunt>(nt, nullptr, name, idtag, "", nullptr);
        },
        by_ref<ControllableShunt, parse_controllable_shunt>);
    step();
    read_kind(
        "external_grid.model", "ExternalGrid", grid.external_grids,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<ExternalGrid>(nt, nullptr, name, idtag, "");
        },
        by_ref<ExternalGrid, parse_external_grid>);
    step();
    read_kind(
        "current_injection.model", "CurrentInjection", grid.current_injections,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<CurrentInjection>(nt, nullptr, name, idtag, "");
        },
        by_ref<CurrentInjection, parse_current_injection>);
    step();
    // The line catalogue keeps its constructor values: only the identity
    // keys are read.
    auto identity = [](const Value& o, const auto& d, RecordContext& ctx) { parseJsonEditableDevice(o, *d, ctx); };
    read_kind(
        "wires.model", "Wire", grid.wires,
        [](const std::string& name, const std::string& idtag) { return std::make_shared<Wire>(name, idtag); },
        identity);
    step();
    read_kind(
        "overhead_line_types.model", "OverheadLineType", grid.overhead_line_types,
        [](const std::string& name, const std::string& idtag) {
            return std::make_shared<OverheadLineType>(name, idtag);
        },
        identity);
    step();
    read_kind(
        "underground_cable_types.model", "UndergroundLineType", grid.underground_line_types,
        [](const std::string& name, const std::string& idtag) {
            return std::make_shared<UndergroundLineType>(name, idtag);
        },
        identity);
    step();
    read_kind(
        "sequence_line_types.model", "SequenceLineType", grid.sequence_line_types,
        [](const std::string& name, const std::string& idtag) {
            return std::make_shared<SequenceLineType>(name, idtag);
        },
        identity);
    step();
    read_entries(
        "transformer_types.model",
        [&](const std::string& idtag) {
            // This constructor takes neither name nor idtag, hence read_entries instead of
            // read_kind. The idtag is set only when the record gives one; otherwise the
            // constructor's own stays.
            auto device = std::make_shared<TransformerType>();
            if (!idtag.empty()) device->idtag = idtag;
            grid.transformer_types.push_back(device);
            return device;
        },
        identity);
    step();
    read_kind("branch_group.model", "BranchGroup", grid.branch_groups, plain(std::type_identity<BranchGroup>{}),
              parse_branch_group);
    step();
    read_kind(
        "transformer2w.model", "Transformer2W", grid.transformers,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<Transformer2W>(nt, name, idtag, "");
        },
        by_ref<Transformer2W, parseJsonTransformerDesign>);
    step();
    // Every winding starts with the same name.
    read_entries(
        "windings.model",
        [&](const std::string& idtag) {
            auto device = std::make_shared<Winding>(nt, nullptr, nullptr, "Winding", idtag);
            grid.windings.push_back(device);
            return device;
        },
        [](const Value& o, const std::shared_ptr<Winding>& d, RecordContext& ctx) {
            parseJsonTransformerDesign(o, *d, ctx);
        });
    step();
    // Three- and N-winding transformers are read at the grid's base power.
    const double Sbase = grid.Sbase;
    read_entries(
        "transformer3w.model",
        [&](const std::string& idtag) {
            // The idtag comes second here and the name last, unlike in most constructors of this
            // function. Both are text, so a swap would compile without a message.
            auto device = std::make_shared<Transformer3W>(nt, idtag, "", "Branch");
            grid.transformer_3ws.push_back(device);
            return device;
        },
        [&](const Value& o, const std::shared_ptr<Transformer3W>& d, RecordContext& ctx) {
            parse_transformer_3w(o, *d, ctx, Sbase);
        });
    step();
    // read_entries would skip an absent entry by itself; this test only saves building the map of
    // windings.
    if (archive.has(join_path(model_dir, "transformernw.model"))) {
        // Can be built only once windings.model is read, as it covers the windings now in the
        // grid. It is captured by reference, which holds because read_entries uses the parser only
        // during the call.
        const WindingsByBus windings = windings_by_to_bus(grid.windings);
        read_entries(
            "transformernw.model",
            [&](const std::string& idtag) {
                auto device = std::make_shared<TransformerNW>(nt, idtag, "", "TransformerNW");
                grid.transformers_nw.push_back(device);
                return device;
            },
            [&](const Value& o, const std::shared_ptr<TransformerNW>& d, RecordContext& ctx) {
                parse_transformer_nw(o, *d, ctx, Sbase, windings);
            });
    }
    step();
    read_kind(
        "line.model", "Line", grid.lines,
        [&](const std::string& name, const std::string& idtag) { return std::make_shared<Line>(nt, name, idtag, ""); },
        by_ref<Line, parse_line>);
    step();
    read_kind(
        "dc_line.model", "DcLine", grid.dc_lines,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<DcLine>(nt, name, idtag, "");
        },
        by_ref<DcLine, parse_dc_line>);
    step();
    // Every HVDC link starts with the same name.
    read_entries(
        "hvdc.model",
        [&](const std::string& idtag) {
            auto device = std::make_shared<HvdcLine>(nt, nullptr, nullptr, "HVDC Line", idtag);
            grid.hvdc_lines.push_back(device);
            return device;
        },
        by_ref<HvdcLine, parse_hvdc_line>);
    step();
    // Converters and UPFCs start with one name each; a converter keeps the
    // buses of its record.
    read_entries(
        "vsc.model",
        [&](const std::string& idtag) {
            auto device = std::make_shared<Vsc>(nt, nullptr, nullptr, "VSC", idtag);
            grid.vscs.push_back(device);
            return device;
        },
        by_ref<Vsc, parse_vsc>);
    step();
    read_entries(
        "upfc.model",
        [&](const std::string& idtag) {
            // Here the idtag is the last argument, behind an empty text, whereas the converter
            // above takes it directly after the name.
            auto device = std::make_shared<Upfc>(nt, nullptr, nullptr, "Upfc", "", idtag);
            grid.upfcs.push_back(device);
            return device;
        },
        by_ref<Upfc, parse_upfc>);
    step();
    read_kind(
        "series_reactance.model", "SeriesReactance", grid.series_reactances,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<SeriesReactance>(nt, name, idtag, "");
        },
        by_ref<SeriesReactance, parse_series_reactance>);
    step();
    // Every switch starts with the same name.
    read_entries(
        "switch.model",
        [&](const std::string& idtag) {
            auto device = std::make_shared<Switch>(nt, nullptr, nullptr, "Switch", idtag, "");
            grid.switches.push_back(device);
            return device;
        },
        by_ref<Switch, parse_switch>);
    step();
    read_kind(
        "fluid_node.model", "FluidNode", grid.fluid_nodes,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<FluidNode>(nt, name, idtag, "");
        },
        by_ref<FluidNode, parse_fluid_node>);
    step();
    // Shared by turbines, pumps and P2x devices, which read the same set of keys; the generic
    // parameter accepts the pointer type of each.
    auto injection = [](const Value& o, const auto& d, RecordContext& ctx) {
        parseJsonFluidInjectionTemplate(o, *d, ctx);
    };
    read_kind(
        "fluid_turbine.model", "FluidTurbine", grid.fluid_turbines,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<FluidTurbine>(nt, name, idtag, "");
        },
        injection);
    step();
    read_kind(
        "fluid_pump.model", "FluidPump", grid.fluid_pumps,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<FluidPump>(nt, name, idtag, "");
        },
        injection);
    step();
    read_kind(
        "fluid_p2x.model", "FluidP2x", grid.fluid_p2xs,
        [&](const std::string& name, const std::string& idtag) {
            return std::make_shared<FluidP2x>(nt, name, idtag, "");
        },
        injection);
    step();
    read_kind(
        "fluid_path.model", "FluidPath", grid.fluid_paths,
        [](const std::string& name, const std::string& idtag) { return std::make_shared<FluidPath>(name, idtag, ""); },
        by_ref<FluidPath, parse_fluid_path>);
    step();
    read_kind(
        "contingency_group.model", "ContingencyGroup", grid.contingency_groups,
        [](const std::string& name, const std::string& idtag) {
            return std::make_shared<ContingencyGroup>(name, idtag, "");
        },
        by_ref<ContingencyGroup, parse_contingency_group>);
    step();
    read_kind(
        "contingency.model", "Contingency", grid.contingencies,
        [](const std::string& name, const std::string& idtag) {
            // The idtag goes first and the name third, the reverse of the group above. Investments
            // below follow the same order.
            return std::make_shared<Contingency>(idtag, "", name, "");
        },
        by_ref<Contingency, parse_contingency>);
    step();
    read_kind(
        "investments_group.model", "InvestmentGroup", grid.investment_groups,
        [](const std::string& name, const std::string& idtag) {
            return std::make_shared<InvestmentGroup>(name, idtag, "");
        },
        by_ref<InvestmentGroup, parse_investment_group>);
    step();
    read_kind(
        "investment.model", "Investment", grid.investments,
        [](const std::string& name, const std::string& idtag) {
            return std::make_shared<Investment>(idtag, "", name, "");
        },
        by_ref<Investment, parse_investment>);
    step();
    // Remedial actions and their groups start without a name.
    read_entries(
        "remedial_actions_group.model",
        [&](const std::string& idtag) {
            auto device = std::make_shared<RemedialActionGroup>("", idtag, "");
            grid.remedial_action_groups.push_back(device);
            return device;
        },
        by_ref<RemedialActionGroup, parse_remedial_action_group>);
    step();
    read_entries(
        "remedial_action.model",
        [&](const std::string& idtag) {
            auto device = std::make_shared<RemedialAction>(idtag);
            grid.remedial_actions.push_back(device);
            return device;
        },
        by_ref<RemedialAction, parse_remedial_action>);
    step();
}

// A device whose required bus references are not all buses of the grid (a
// reference that is empty, or a three- or N-winding transformer's own star
// bus when the record names none) cannot enter a study, and the read says
// so, device by device, naming the kind (its list), the idtag and the
// missing references. A branch or injection is left out by the compile step
// as one without a bus: a reference of one to a bus outside the grid (a
// winding linked to its transformer's own star bus) is emptied.
void leave_out_devices_without_bus(MultiCircuit& grid, Logger& logger) {
    // Membership is decided by the address of the bus, not by its idtag or name. The raw pointers
    // stay valid because the grid's list owns the buses.
    std::unordered_set<const Bus*> grid_buses;
    grid_buses.reserve(grid.buses.size());
    for (const auto& bus : grid.buses) grid_buses.insert(bus.get());
    const auto listed = [&](const std::shared_ptr<Bus>& bus) { return bus && grid_buses.count(bus.get()) > 0; };
    // Runs over one list and logs at most one error per device, with its missing references
    // together. Nothing is removed from the list here.
    const auto check = [&](auto& list, const char* kind) {
        for (const auto& d : list) {
            if (!d) continue;
            std::string missing;
            const auto need = [&](std::shared_ptr<Bus>& bus, const char* property, bool empty_it) {
                if (listed(bus)) return;
                // Only injections and branches ask for this. The transformers below keep a bus
                // outside the grid, since it may be their own star bus.
                if (empty_it) bus.reset();
                // Builds one text for the log, for example "bus_from, bus_to" for a branch with
                // neither end in the grid.
                if (!missing.empty()) missing += ", ";
                missing += property;
            };
            using Device = std::remove_cvref_t<decltype(*d)>;
            // The kind is chosen at compile time, so each branch may use members that only its own
            // kinds have. A kind that matches none, such as an area, needs no bus and passes with
            // an empty text.
            if constexpr (std::is_base_of_v<InjectionParent, Device>) {
                need(d->bus, "bus", true);
            } else if constexpr (std::is_base_of_v<BranchParent, Device>) {
                need(d->bus_from, "bus_from", true);
                need(d->bus_to, "bus_to", true);
            } else if constexpr (std::is_same_v<Device, Transformer3W>) {
                need(d->bus0, "bus0", false);
                need(d->bus1, "bus1", false);
                need(d->bus2, "bus2", false);
                need(d->bus3, "bus3", false);
            } else if constexpr (std::is_same_v<Device, TransformerNW>) {
                need(d->bus0, "bus0", false);
            }
            if (!missing.empty()) logger.add_error(msg::kDeviceWithoutBus, d->idtag, "", "", kind, missing);
        }
    };
// MIVO_ASSET_LISTS expands this once for each list it names, so a list added there is checked
// without a change here. #list turns the member's name into the kind shown in the log.
#define MIVO_CHECK_BUSES_(Class, list, kind, label, mode) check(grid.list, #list);
    MIVO_ASSET_LISTS(MIVO_CHECK_BUSES_)
#undef MIVO_CHECK_BUSES_
}

// The version gate of "config.csv": only models written by version 5 or
// later are read.
void check_version(const Archive& archive, Logger& logger) {
    const std::string name = "config.csv";
    // An archive without config.csv is not refused: the gate applies only to a version that is
    // stated.
    if (!archive.has(name)) return;
    std::string content;
    archive.extract_into(name, content);
    const ModelConfig config = read_model_config(content);
    const auto version = parse_double_prefix(config.Version);
    // An empty Version, or one that does not start with a number, is refused like one below 5,
    // because no value fails the first test.
    if (version && *version >= 5.0) return;
    std::cerr << msg::kOldVersion << std::flush;
    std::cout << "\n" << std::flush;
    logger.add_error(msg::kOldVersionEntry, name, repair_utf8(config.Version), "5");
    throw ReadRefused{};
}

// Works in an order that the later steps rely on: the version before any content, the model
// directory before the entries in it, and the number of time steps before the grid, whose devices
// get profiles of that length.
MultiCircuit read_grid(const Archive& archive, const std::string& file_name, Logger& logger, int verbose) {
    check_version(archive, logger);
    const auto root = read_multiverse_metadata(archive, logger);
    // read_multiverse_metadata has logged the reason already, so nothing is added here.
    if (!root) throw ReadRefused{};
    const CircuitSettings settings = read_circuit_settings(archive, root->model_dir);
    const auto times = read_time_steps(archive, root->model_dir);
    // An archive without any model entry (an empty one, a file zipped by
    // mistake) is no grid of 0 buses.
    if (!archive.has_model_entry(root->model_dir)) {
        logger.add_error(msg::kNoModelEntry, file_name, root->model_dir);
        throw ReadRefused{};
    }
    // No time entry and an empty list both give one step; 24 stamps give 24. A grid of 0 steps is
    // thus not made.
    const uint64_t nt = (times && !times->empty()) ? times->size() : 1;

    MultiCircuit grid(nt, "", "", settings.Sbase, settings.fBase);
    if (settings.idtag) grid.idtag = *settings.idtag;
    // The loop fits time_array because nt is the number of stamps whenever there are any. With an
    // empty list it does nothing, and the constructor's value stays.
    if (times)
        for (size_t i = 0; i < times->size(); ++i) grid.time_array[i] = (*times)[i];

    AssetsLookup lookup;
    // 51 is the number of step() calls in read_all and has to change with them. The last argument
    // is true only for verbose 0, when read_entries prints no lines of its own.
    ProgressBar bar(51, "", verbose == 0);
    Reader reader{archive, grid, lookup, logger, verbose, root->model_dir};
    reader.read_all(bar);
    // Has to wait for read_all, as it needs the complete bus list and the references of each
    // device.
    leave_out_devices_without_bus(grid, logger);
    grid.mark_devices_in_grid();
    return grid;
}

// Common path of both public functions. It refuses an archive that does not open or lists a name
// twice, and turns a refusal during the read into an empty result. file_name serves only for
// messages, so a label does as well.
std::optional<MultiCircuit> read_archive(ZipReader zip, const std::string& file_name, Logger& logger, int verbose) {
    if (!zip.is_open()) {
        std::cerr << msg::kFailedToOpenZip << file_name << "\n" << std::flush;
        logger.add_error(msg::kFailedToOpenZipEntry, file_name, zip.open_error());
        return std::nullopt;
    }
    // An entry whose name could not be read gives a warning only, and the read goes on without it.
    for (const uint64_t index : zip.skipped_indices()) {
        std::cerr << msg::kFailedToGetName << index << "\n" << std::flush;
        logger.add_warning(msg::kNameNotListed, file_name, std::to_string(index));
    }
    if (verbose >= 2) {
        std::cout << "Contents of " << file_name << "\n";
        for (const auto& name : zip.names()) std::cout << name << "\n";
        std::cout << std::flush;
    }
    // A name listed twice leaves open which of its entries the model is.
    if (const auto twice = zip.duplicated_name()) {
        logger.add_error(msg::kDuplicateZipEntry, repair_utf8(*twice));
        return std::nullopt;
    }
    // The reader is moved away here, so the checks on zip have to stand above this line.
    const Archive archive(std::move(zip), logger);
    try {
        return read_grid(archive, file_name, logger, verbose);
    } catch (const ReadRefused&) {
        // The reason was logged where ReadRefused was thrown. Other exceptions, such as those for
        // a bad base power or time stamp, are not caught and reach the caller.
        return std::nullopt;
    }
}

}  // namespace

std::optional<MultiCircuit> read_model_archive(const std::string& file_name, Logger& logger, int verbose) {
    std::error_code error;
    // The overload with an error code does not throw. A path that cannot be examined, for instance
    // for lack of rights, gives false and is reported as not found.
    if (!std::filesystem::exists(file_name, error)) {
        std::cerr << msg::kFileNotFound << file_name << "\n" << std::flush;
        logger.add_error(msg::kFileNotFoundEntry, file_name);
        return std::nullopt;
    }
    return read_archive(ZipReader::open_file(file_name), file_name, logger, verbose);
}

// data is only a view, so the caller has to keep the bytes alive until the call returns. label
// takes the place of the file name in messages.
std::optional<MultiCircuit> read_model_archive_memory(std::string_view data, const std::string& label,
                                                      Logger& logger, int verbose) {
    return read_archive(ZipReader::open_memory(data), label, logger, verbose);
}

}  // namespace mivo
