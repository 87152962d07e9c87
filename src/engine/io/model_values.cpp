/*
 * Supplies the value readers that the record parsers share, from single fields to the parts of a
 * profile record and the keys common to all devices. The field readers leave their target
 * unchanged when the key is absent and complain when the value has an unusable form. References
 * are first reduced to an idtag text, which the caller then searches in the lookup. The common
 * device readers build on one another: the area and physical ones both start with the editable
 * one.
 */
#include "engine/io/model_values.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "utils/text_reading.h"

namespace mivo::model_io {

namespace msg = io_messages;

// Takes a number or a text that starts with one, and throws for an absent key, so optional keys go
// through read_flexible, which tests for presence first.
double get_json_double(const Value& object, std::string_view key, const json::Where& where) {
    const std::string k(key);
    const Value* value = json::member(object, key);
    if (!value) throw std::runtime_error("Field '" + k + "' is not present");
    if (json::is_number(*value)) return json::as_finite_number(*value, where, key);
    if (json::is_text(*value)) {
        // The decimal number the text starts with, in a double's range; what
        // follows it (a unit) is ignored. No hexadecimal, "inf" or "nan" texts.
        const std::string_view text = json::raw_text_of(*value);
        std::size_t used = 0;
        const auto number = parse_decimal_prefix(text, &used);
        // "12 MW" stops at the space and gives 12. "0x10" would stop after the 0 and pass as 0, so
        // an x right after the number is refused. The length is compared first so that text[used]
        // isn't read past the end.
        const bool ends = used == text.size() || (text[used] != 'x' && text[used] != 'X');
        if (!number || !std::isfinite(*number) || !ends)
            throw std::runtime_error("Field '" + k + "' is a string but not a valid double: '" + json::text_of(*value) +
                                     "'");
        return *number;
    }
    throw std::runtime_error("Field '" + k + "' is neither a number nor a string");
}

bool read_flexible(const Value& object, std::string_view key, double& field, const RecordContext& ctx) {
    if (!json::has(object, key)) return false;
    field = get_json_double(object, key, ctx.where);
    return true;
}

// Gives the idtag a member refers to, or nothing when it is absent, null, empty or the text for no
// reference. Those cases are silent; a value of another form is logged, if a logger was passed,
// and then also counts as no reference.
std::optional<std::string> get_json_reference(const Value& object, std::string_view key, Logger* logger) {
    const Value* value = json::member(object, key);
    if (!value || json::is_null(*value)) return std::nullopt;
    if (json::is_text(*value)) {
        std::string text = json::text_of(*value);
        if (text.empty() || text == lookup_errors::kNoReference) return std::nullopt;
        return text;
    }
    if (logger) logger->add_warning(msg::kNonStringMember, std::string(key));
    return std::nullopt;
}

// Succeeds as a whole or throws: one bad element discards the list. The order of the array is
// kept, and an empty array gives an empty vector.
std::vector<double> read_json_double_array(const Value& value, const json::Where& where, std::string_view key) {
    if (!json::is_array(value)) throw std::invalid_argument(msg::kNotAnArray);
    std::vector<double> out;
    out.reserve(json::array_size(value));
    for (rapidjson::SizeType i = 0; i < json::array_size(value); ++i) {
        const Value& element = json::array_at(value, i);
        if (!json::is_number(element)) throw std::invalid_argument(msg::kNotADouble);
        const double number = json::number_of(element);
        // The message names the element by its zero-based place, so the third entry of g_steps
        // appears as g_steps[2].
        if (!std::isfinite(number)) json::fail_not_finite(where, std::string(key) + "[" + std::to_string(i) + "]", number);
        out.push_back(number);
    }
    return out;
}

// Reads an index the way strtoull does: leading white space and one sign are accepted, at least
// one digit is required, and text after the digits is ignored, so " 12abc" gives 12.
uint64_t parse_time_index(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') throw std::invalid_argument(msg::kStoul);
    uint64_t value = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Tests before multiplying, because the product could wrap around unnoticed. With value
        // 1844674407370955161 a digit of 5 just reaches the maximum 18446744073709551615, while a
        // digit of 6 throws.
        if (value > (kMax - digit) / 10) throw std::out_of_range(msg::kStoul);
        value = value * 10 + digit;
    }
    // A minus sign wraps around in unsigned arithmetic, so "-1" gives 18446744073709551615 and not
    // an error.
    return negative ? uint64_t{0} - value : value;
}

void read_number(const Value& object, std::string_view key, double& field, const RecordContext& ctx) {
    if (const Value* v = json::member(object, key)) field = json::as_finite_number(*v, ctx.where, key);
}

void read_bool(const Value& object, std::string_view key, bool& field, const RecordContext& ctx) {
    if (const Value* v = json::member(object, key)) field = json::as_bool(*v, ctx.where, key);
}

void read_text(const Value& object, std::string_view key, std::string& field, const RecordContext& ctx) {
    if (const Value* v = json::member(object, key)) field = json::as_text(*v, ctx.where, key);
}

// Returns the raw text so that the caller maps it to its own enum. An empty optional means the key
// is absent, which callers use to keep the default.
std::optional<std::string> read_enum_text(const Value& object, std::string_view key, const RecordContext& ctx) {
    const Value* v = json::member(object, key);
    if (!v) return std::nullopt;
    return json::as_text(*v, ctx.where, key);
}

namespace detail {

// False means that the record gives no usable length, either because size is absent or because it
// is zero or negative. A size that isn't stored as an int, such as 24.0 or one beyond the int
// range, is reported as an error instead.
bool profile_size_usable(const Value& record, const json::Where& where) {
    const Value* size = json::member(record, "size");
    if (!size) return false;
    if (!size->IsInt()) json::fail_form(where, "size", json::kInteger);
    return size->GetInt() > 0;
}

void fail_size_unusable(const json::Where& where, std::string_view key, const char* usable) {
    const std::string form = std::string(usable) + ", the record giving no '" + std::string(key) + "'";
    json::fail_form(where, "size", form.c_str());
}

// The flag decides which of the two data layouts is read, so it has no default: a record without
// it isn't accepted as a profile.
bool profile_is_sparse(const Value& record, const json::Where& where, std::string_view key) {
    const Value* flag = json::member(record, "is_sparse");
    if (!flag) {
        std::cerr << "Profile record of '" << key << "' has no is_sparse member\n" << std::flush;
        throw std::runtime_error(msg::kNotAProfile);
    }
    return json::as_bool(*flag, where, "is_sparse");
}

// Goes down two levels, sparse_data and then map. The code relies on json::fail_form not
// returning, since the pointers are dereferenced right after the tests. The reference returned
// points into the record and lives no longer than it.
const Value& sparse_map(const Value& record, const json::Where& where) {
    const Value* data = json::member(record, "sparse_data");
    if (!data) json::fail_form(where, "sparse_data", json::kObject);
    json::as_object(*data, where, "sparse_data");
    const Value* map = json::member(*data, "map");
    if (!map) json::fail_form(where, "map", json::kObject);
    return json::as_object(*map, where, "map");
}

const Value& dense_data(const Value& record, const json::Where& where) {
    const Value* data = json::member(record, "dense_data");
    if (!data) json::fail_form(where, "dense_data", json::kArray);
    return json::as_array(*data, where, "dense_data");
}

void warn_dropped(std::string_view key, Logger& logger) { logger.add_warning(msg::kValuesPastEnd, std::string(key)); }

}  // namespace detail

// ---------------------------------------------------------------- common keys

namespace {

// Texts must match exactly, so "add" isn't accepted for "Add".
ActionType parse_action(const std::string& text) {
    if (text == "No action") return ActionType::NoAction;
    if (text == "Add") return ActionType::Add;
    if (text == "Modify") return ActionType::Modify;
    if (text == "Delete") return ActionType::Delete;
    throw std::runtime_error("Unrecognized ActionType " + text);
}

}  // namespace

// The base of all device readers. Callers run it before their own keys so that the idtag and name
// are in place, for instance for messages that mention the name.
void parseJsonEditableDevice(const Value& object, EditableDevice& device, const RecordContext& ctx) {
    read_text(object, "idtag", device.idtag, ctx);
    read_text(object, "name", device.name, ctx);
    read_text(object, "code", device.code, ctx);
    if (const auto text = read_enum_text(object, "device_type", ctx)) device.device_type = parse_device_type(*text);
    read_text(object, "comment", device.comment, ctx);
    if (const auto text = read_enum_text(object, "action", ctx)) device.action = parse_action(*text);
}

void parseJsonGenericAreaGroup(const Value& object, GenericAreaGroup& device, const RecordContext& ctx) {
    parseJsonEditableDevice(object, device, ctx);
    read_flexible(object, "latitude", device.latitude, ctx);
    read_flexible(object, "longitude", device.longitude, ctx);
}

void parseJsonPhysicalDevice(const Value& object, PhysicalDevice& device, const RecordContext& ctx) {
    parseJsonEditableDevice(object, device, ctx);
    auto find = [&](const std::string& idtag, Logger& logger) {
        return ctx.lookup.find_modelling_authority(idtag, logger);
    };
    // modelling_authority has priority, and group is looked at only if it gives no usable
    // reference. An idtag that is present but can't be found doesn't fall through to group.
    if (const auto idtag = get_json_reference(object, "modelling_authority", &ctx.logger)) {
        device.modelling_authority = find(*idtag, ctx.logger);
    } else if (const auto group = get_json_reference(object, "group", &ctx.logger)) {
        // "group" names a modelling authority in older files and the branch
        // group of a branch: it is taken when a modelling authority has that
        // idtag, and otherwise left to the branch reader without an entry.
        const auto& authorities = ctx.lookup.modelling_authorities;
        if (const auto it = authorities.find(*group); it != authorities.end()) device.modelling_authority = it->second;
    }
    // A status of another form than a text is ignored.
    if (const Value* status = json::member(object, "build_status"); status && json::is_text(*status))
        device.build_status = parse_build_status(json::text_of(*status));
}

}  // namespace mivo::model_io
