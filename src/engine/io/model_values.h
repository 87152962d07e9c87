#pragma once
// Conventions of the device records of model archives: plain numbers,
// numbers that may come as texts, texts, references by idtag, number arrays,
// profile records and association lists, and the keys shared by every
// device, physical device and area-like grouping.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/assets/assets_lookup.h"
#include "engine/io/io_messages.h"
#include "engine/io/json_reading.h"
#include "utils/logger.h"
#include "utils/profile.h"

namespace mivo::model_io {

using json::Value;

// What every record parser works with.
struct RecordContext {
    const AssetsLookup& lookup;
    Logger& logger;
    uint64_t nt;
    json::Where where;  // the entry path and the element index
};

// The number or numeric text under key (strtod rules, "C" locale); a number
// must be finite (where names its place in the refusal).
double get_json_double(const Value& object, std::string_view key, const json::Where& where);
// get_json_double of key into field when the member is present; true then.
bool read_flexible(const Value& object, std::string_view key, double& field, const RecordContext& ctx);
// The idtag under key, or nothing for an absent member, null, "" or "None";
// another form logs "Skipping non-string JSON member" when a logger is given.
std::optional<std::string> get_json_reference(const Value& object, std::string_view key, Logger* logger);
// An array of finite numbers (the array under key, found at where).
std::vector<double> read_json_double_array(const Value& value, const json::Where& where, std::string_view key);

// A time index written in decimal, read as std::stoul reads it (blanks, a
// sign, digits; a negative number wraps). Throws std::invalid_argument or
// std::out_of_range "stoul".
uint64_t parse_time_index(std::string_view text);

// Plain members: stored when present, of the right form or rejected; a
// number must be finite.
void read_number(const Value& object, std::string_view key, double& field, const RecordContext& ctx);
void read_bool(const Value& object, std::string_view key, bool& field, const RecordContext& ctx);
void read_text(const Value& object, std::string_view key, std::string& field, const RecordContext& ctx);
// The text of an enumeration member, when present.
std::optional<std::string> read_enum_text(const Value& object, std::string_view key, const RecordContext& ctx);

// Resolves the reference under key with finder(idtag, logger); leaves field
// as it is when the member gives no idtag.
template <typename Ptr, typename Finder>
void read_reference(const Value& object, std::string_view key, Ptr& field, const RecordContext& ctx,
                    Finder&& finder) {
    if (const auto idtag = get_json_reference(object, key, &ctx.logger)) field = finder(*idtag, ctx.logger);
}

// ------------------------------------------------------------------ profiles

template <typename T>
struct ProfileElement;
// A number of a series must be finite, wherever it stands (the plain value,
// the default, a dense or a sparse step), as a plain number must.
template <>
struct ProfileElement<double> {
    static double read(const Value& v, const json::Where& w, std::string_view key) {
        return json::as_finite_number(v, w, key);
    }
};
// The number of a limit, where an infinity means no limit (a unit's P and Q
// limits, a branch's rate, as MATPOWER cases write them); NaN is refused.
struct LimitElement {
    static double read(const Value& v, const json::Where& w, std::string_view key) {
        return json::as_limit_number(v, w, key);
    }
};
template <>
struct ProfileElement<bool> {
    static bool read(const Value& v, const json::Where& w, std::string_view key) { return json::as_bool(v, w, key); }
};
template <>
struct ProfileElement<int64_t> {
    static int64_t read(const Value& v, const json::Where& w, std::string_view key) {
        return static_cast<int64_t>(json::as_integer(v, w, key));
    }
};

namespace detail {

// The member text "dense_data[i]" of a dense profile element, for error
// texts: written on the stack and counted up in place from one element to
// the next.
class DenseElementName {
public:
    void set(size_t i) {
        end_ = std::to_chars(buf_ + kPrefix, buf_ + sizeof(buf_) - 1, i).ptr;
        *end_ = ']';
    }
    void next() {
        char* p = end_ - 1;
        while (p >= buf_ + kPrefix && *p == '9') *p-- = '0';
        if (p < buf_ + kPrefix) {  // 9...9 became 0...0: one digit more
            buf_[kPrefix] = '1';
            *end_++ = '0';
            *end_ = ']';
        } else {
            ++*p;
        }
    }
    std::string_view text() const { return {buf_, static_cast<size_t>(end_ - buf_) + 1}; }

private:
    static constexpr size_t kPrefix = sizeof("dense_data[") - 1;
    char buf_[40] = "dense_data[";
    char* end_ = buf_ + kPrefix;
};

// key + "_prof", on the stack for the usual key lengths.
class ProfileKey {
public:
    explicit ProfileKey(std::string_view key) {
        if (key.size() + kSuffix.size() <= sizeof(buf_)) {
            std::copy(key.begin(), key.end(), buf_);
            std::copy(kSuffix.begin(), kSuffix.end(), buf_ + key.size());
            view_ = std::string_view(buf_, key.size() + kSuffix.size());
        } else {
            long_ = std::string(key) + std::string(kSuffix);
            view_ = long_;
        }
    }
    ProfileKey(const ProfileKey&) = delete;
    ProfileKey& operator=(const ProfileKey&) = delete;
    std::string_view view() const { return view_; }

private:
    static constexpr std::string_view kSuffix = "_prof";
    char buf_[64];
    std::string long_;
    std::string_view view_;
};

// The "size" member of a number, boolean or integer profile record: usable
// when it is an integer above 0 (a signed 32-bit value).
bool profile_size_usable(const Value& record, const json::Where& where);
// A profile record whose size leaves it unused, of a record that gives no
// plain value of key either: the field would silently keep its default.
// `usable` names the sizes that are used.
[[noreturn]] void fail_size_unusable(const json::Where& where, std::string_view key,
                                     const char* usable = "an integer above 0");
// Checks "is_sparse" and returns it; a record without it is not a profile.
bool profile_is_sparse(const Value& record, const json::Where& where, std::string_view key);
const Value& sparse_map(const Value& record, const json::Where& where);
const Value& dense_data(const Value& record, const json::Where& where);
void warn_dropped(std::string_view key, Logger& logger);

// Builds the profile of nt steps from a record; read(value, where, member)
// converts one element.
template <typename T, typename Read>
Profile<T> build_profile(const Value& record, const json::Where& where, std::string_view key, bool is_sparse,
                         const T& default_value, uint64_t nt, Logger& logger, Read&& read) {
    Profile<T> profile(nt, default_value, is_sparse);
    bool dropped = false;
    if (is_sparse) {
        typename Profile<T>::map_type data;
        json::for_each_member(sparse_map(record, where), [&](std::string_view name, const Value& value) {
            const uint64_t index = parse_time_index(name);
            T element = read(value, where, name);
            if (index >= nt) {
                dropped = true;
                return;
            }
            data.emplace(static_cast<size_t>(index), std::move(element));  // the first of an index stays
        });
        if (!data.empty()) profile.set_sparse_data(std::move(data));
    } else {
        const Value& array = dense_data(record, where);
        const size_t n = json::array_size(array);
        DenseElementName name;
        auto element_at = [&](size_t i) {
            return read(json::array_at(array, static_cast<rapidjson::SizeType>(i)), where, name.text());
        };
        // Steps past the data read 0; values past nt are checked, then dropped.
        if (n > nt) name.set(nt);
        for (size_t i = nt; i < n; ++i, name.next()) (void)element_at(i);
        dropped = n > nt;
        // Each element is read once (a reference resolved once); the steps
        // that differ from the default are counted before the profile is
        // stored, so that a mostly constant series is kept sparse.
        std::vector<T> values(nt, T{});
        const size_t stored = n < nt ? n : static_cast<size_t>(nt);
        name.set(0);
        for (size_t i = 0; i < stored; ++i, name.next()) values[i] = element_at(i);
        size_t differing = 0;
        for (const T& v : values)
            if (!(v == default_value)) ++differing;
        const double share = 1.0 - static_cast<double>(differing) / static_cast<double>(nt);
        // A series of one value is that constant, whatever default the record
        // names: its memory does not grow with the time steps.
        const auto one_value = [&] {
            return std::all_of(values.begin(), values.end(), [&](const T& v) { return v == values.front(); });
        };
        if (differing == nt && nt > 0 && one_value()) {
            profile.fill(values.front());
        } else if (share > profile.sparsity_threshold()) {
            typename Profile<T>::map_type data;
            data.reserve(differing);
            for (size_t i = 0; i < nt; ++i)
                if (!(values[i] == default_value)) data.emplace(i, std::move(values[i]));
            profile.init_sparse(default_value, std::move(data));
        } else {
            profile.take_dense(std::move(values));
        }
    }
    if (dropped) warn_dropped(key, logger);
    return profile;
}

}  // namespace detail

// Number, boolean and integer profile of key: the record under key + "_prof"
// when its "size" is above 0, else the plain key (a record without a usable
// size is refused when there is no plain key); each result goes to its
// setter. Element reads one value (ProfileElement<T>, or LimitElement).
template <typename T, typename Element = ProfileElement<T>, typename ProfileSetter, typename ValueSetter>
void parseJsonProfile(std::string_view key, const Value& object, ProfileSetter&& profile_setter,
                      ValueSetter&& value_setter, const RecordContext& ctx) {
    const detail::ProfileKey profile_key(key);
    const std::string_view prof_key = profile_key.view();
    const Value* record = json::member(object, prof_key);
    const Value* plain = json::member(object, key);
    if (record) {
        json::Where where = ctx.where;
        where.member = prof_key;
        if (detail::profile_size_usable(*record, where)) {
            const bool is_sparse = detail::profile_is_sparse(*record, where, key);
            const Value* def = json::member(*record, "default");
            if (!def) json::fail_form(where, "default", std::is_same_v<T, bool> ? json::kBoolean
                                                        : std::is_same_v<T, double> ? json::kNumber
                                                                                    : json::kInteger);
            const T default_value = Element::read(*def, where, "default");
            profile_setter(detail::build_profile<T>(
                *record, where, key, is_sparse, default_value, ctx.nt, ctx.logger,
                [](const Value& v, const json::Where& w, std::string_view k) { return Element::read(v, w, k); }));
            return;
        }
        if (!plain) detail::fail_size_unusable(where, key);
    }
    if (plain) value_setter(Element::read(*plain, ctx.where, key));
}

// Profile of references of key, resolved with finder(idtag, logger) ("None",
// "" and null give no device); the plain key goes through get_json_reference.
template <typename Ptr, typename Finder, typename ProfileSetter, typename ValueSetter>
void parse_reference_profile(std::string_view key, const Value& object, ProfileSetter&& profile_setter,
                             ValueSetter&& value_setter, const RecordContext& ctx, Finder&& finder) {
    const detail::ProfileKey profile_key(key);
    const std::string_view prof_key = profile_key.view();
    if (const Value* record = json::member(object, prof_key)) {
        json::Where where = ctx.where;
        where.member = prof_key;
        json::as_object(*record, ctx.where, prof_key);
        if (const Value* size = json::member(*record, "size")) json::as_integer(*size, where, "size");
        const bool is_sparse = detail::profile_is_sparse(*record, where, key);
        auto resolve = [&](const Value& v, const json::Where& w, std::string_view k) -> Ptr {
            if (json::is_null(v)) return nullptr;
            const std::string idtag = json::as_text(v, w, k);
            if (idtag.empty() || idtag == lookup_errors::kNoReference) return nullptr;
            return finder(idtag, ctx.logger);
        };
        const Value* def = json::member(*record, "default");
        if (!def) json::fail_form(where, "default", json::kText);
        const Ptr default_value = resolve(*def, where, "default");
        profile_setter(
            detail::build_profile<Ptr>(*record, where, key, is_sparse, default_value, ctx.nt, ctx.logger, resolve));
        return;
    }
    if (const auto idtag = get_json_reference(object, key, &ctx.logger)) value_setter(finder(*idtag, ctx.logger));
}

// Bus references resolved among the buses.
template <typename ProfileSetter, typename ValueSetter>
void parseJsonBusProfile(std::string_view key, const Value& object, ProfileSetter&& profile_setter,
                         ValueSetter&& value_setter, const RecordContext& ctx) {
    parse_reference_profile<std::shared_ptr<Bus>>(
        key, object, profile_setter, value_setter, ctx,
        [&](const std::string& idtag, Logger& logger) { return ctx.lookup.find_bus(idtag, logger); });
}

// --------------------------------------------------------------- associations

// The association list under key: array elements {"elm": idtag, "value": w};
// malformed elements log `warning` (device `warning_device`), unknown idtags
// "UUID not found" under list_name.
template <typename T>
Associations read_associations(const Value& object, std::string_view key, DeviceType dtype,
                               const AssetsLookup::Map<T>& map, const std::string& list_name,
                               const std::string& warning, const std::string& warning_device,
                               const RecordContext& ctx) {
    Associations result(dtype);
    const Value* list = json::member(object, key);
    if (!list || !json::is_array(*list)) return result;
    for (rapidjson::SizeType i = 0; i < json::array_size(*list); ++i) {
        const Value& element = json::array_at(*list, i);
        const Value* elm = json::member(element, "elm");
        if (!elm || !json::is_text(*elm)) {
            ctx.logger.add_warning(warning, warning_device);
            continue;
        }
        const auto found = AssetsLookup::find_in(map, json::text_of(*elm), list_name, ctx.logger);
        if (!found) continue;
        // A weight of another form is 1; a number must be finite.
        const Value* weight = json::member(element, "value");
        result.add_object(found, weight && json::is_number(*weight)
                                     ? json::as_finite_number(*weight, ctx.where,
                                                              std::string(key) + "[" + std::to_string(i) + "].value")
                                     : 1.0);
    }
    return result;
}

// ---------------------------------------------------------------- common keys

void parseJsonEditableDevice(const Value& object, EditableDevice& device, const RecordContext& ctx);
void parseJsonGenericAreaGroup(const Value& object, GenericAreaGroup& device, const RecordContext& ctx);
void parseJsonPhysicalDevice(const Value& object, PhysicalDevice& device, const RecordContext& ctx);

}  // namespace mivo::model_io
