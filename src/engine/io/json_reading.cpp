/*
 * Parses JSON text in place, looks up members and turns values into C++ types, throwing
 * std::invalid_argument with the place and key when a form is wrong. A Document owns the text and
 * the memory its values refer to, so values, views and an index opened on a record hold until the
 * next parse. Readers find a value with member(), which asks the innermost RecordIndex of the
 * thread before it falls back to a scan, and pass it to an as_ function with a Where that is
 * formatted on failure. The duplicate search walks a parsed tree separately.
 */
#include "engine/io/json_reading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "utils/text_reading.h"

namespace mivo::json {

Document::Document() = default;

Document::~Document() {
    doc_.reset();  // the document's values live in the pool
}

int Document::parse() {
    // The next document starts in a block as large as all the chunks the
    // previous one needed.
    size_t needed = 0;
    // Read before the pool is destroyed. It counts the capacity of all chunks, including those
    // added once the block was full.
    if (pool_) needed = pool_->Capacity();
    doc_.reset();
    pool_.reset();
    // Grows with an eighth to spare: a needed capacity of 80000 gives a block of 90000. While
    // later entries fit that block the condition stays false and the block is reused. The pool is
    // already gone here, so nothing refers to the block being freed.
    if (needed > block_size_) {
        block_.reset();
        block_size_ = needed + needed / 8;
        block_.reset(new char[block_size_]);
    }
    if (block_)
        pool_ = std::make_unique<Pool>(block_.get(), block_size_);
    else
        pool_ = std::make_unique<Pool>();
    // The document borrows the pool and does not own it, hence the fixed order of doc_ before
    // pool_ when both are dropped.
    doc_ = std::make_unique<rapidjson::Document>(pool_.get());
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNanAndInfFlag |
                                rapidjson::kParseIterativeFlag;
    // Needs the terminating null that data() provides. Strings are decoded over the text itself,
    // so the buffer no longer holds the source text afterwards and must stay unchanged while
    // values are in use.
    doc_->ParseInsitu<kFlags>(buffer_.data());
    return static_cast<int>(doc_->GetParseError());
}

std::string Document::error_text() const {
    if (!doc_ || !doc_->HasParseError()) return {};
    return std::string(rapidjson::GetParseError_En(doc_->GetParseError())) + " (at byte " +
           std::to_string(doc_->GetErrorOffset()) + ")";
}

int parse(Document& out, std::string text) {
    // From here until parse() replaces it, the previous document may refer to text that is gone.
    out.buffer() = std::move(text);
    return out.parse();
}

std::string Where::text() const {
    std::string out;
    if (entry) out = *entry;
    // Index 0 is a real element; a negative one means no index. Entry "a", index 3 and member
    // "Vm0_prof" give "a[3].Vm0_prof", and the member alone gives "Vm0_prof" without a dot.
    if (index >= 0) {
        out += '[';
        out += std::to_string(index);
        out += ']';
    }
    if (!member.empty()) {
        if (!out.empty()) out += ".";
        out += member;
    }
    return out;
}

namespace {

// "Field '<key>' must be <what>", preceded by where it was found.
[[noreturn]] void fail_field(const Where& where, std::string_view key, const std::string& what) {
    std::string prefix = where.text();
    if (!prefix.empty()) prefix += ": ";
    throw std::invalid_argument(prefix + "Field '" + std::string(key) + "' must be " + what);
}

}  // namespace

void fail_form(const Where& where, std::string_view key, const char* form) { fail_field(where, key, form); }

void fail_not_finite(const Where& where, std::string_view key, double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
    fail_field(where, key, "a finite number, the file gives " + std::string(text, end));
}

const char* form_of(const Value& value) {
    if (value.IsObject()) return kObject;
    if (value.IsArray()) return kArray;
    if (value.IsString()) return kText;
    if (value.IsNumber()) return kNumber;
    if (value.IsBool()) return kBoolean;
    return "null";
}

namespace {

std::string_view name_of(Value::ConstMemberIterator it) { return {it->name.GetString(), it->name.GetStringLength()}; }

// A member name that the object gives twice, or nothing.
std::optional<std::string_view> duplicate_in(const Value& object) {
    const rapidjson::SizeType n = object.MemberCount();
    if (n < 2) return std::nullopt;
    const auto begin = object.MemberBegin();
    // Sorting brings equal names together and avoids comparing each pair; an object of exactly 128
    // members still takes the scan below.
    if (n > 128) {  // a long map of time steps: sorted
        std::vector<std::string_view> names;
        names.reserve(n);
        for (auto it = begin; it != object.MemberEnd(); ++it) names.push_back(name_of(it));
        std::sort(names.begin(), names.end());
        const auto twice = std::adjacent_find(names.begin(), names.end());
        if (twice == names.end()) return std::nullopt;
        return *twice;
    }
    // A record: a name is compared with the earlier ones only when its
    // length and end bytes match one of them.
    uint64_t seen[4] = {0, 0, 0, 0};
    for (auto it = begin; it != object.MemberEnd(); ++it) {
        const std::string_view name = name_of(it);
        // The signature picks one of 256 bits: "r" gives 37 + 114 * 11 + 114 * 5 = 1861, and 1861
        // & 255 = 69, which is bit 5 of seen[1]. Different names can share a bit, so a hit is
        // confirmed by comparing whole names.
        const unsigned bit = detail::name_signature(name);
        const uint64_t mask = uint64_t{1} << (bit & 63);
        if (seen[bit >> 6] & mask) {
            for (auto earlier = begin; earlier != it; ++earlier)
                if (name_of(earlier) == name) return name;
        }
        seen[bit >> 6] |= mask;
    }
    return std::nullopt;
}

}  // namespace

std::optional<DuplicateKey> find_duplicate_key(const Value& root) {
    // Each frame is an object or array whose children are walked, with the
    // position of the next child.
    struct Frame {
        const Value* container;
        rapidjson::SizeType next;
    };
    std::vector<Frame> stack;
    const auto where = [&] {
        std::string text;
        for (const Frame& frame : stack) {
            // A frame's next already points past the child being entered, so the path uses next -
            // 1. With next at 4 in a root array, the text starts with "[3]".
            const rapidjson::SizeType i = frame.next - 1;
            if (frame.container->IsArray()) {
                text += "[" + std::to_string(i) + "]";
            } else {
                if (!text.empty()) text += ".";
                text += repair_utf8(name_of(frame.container->MemberBegin() + i));
            }
        }
        return text;
    };
    // Checks an object or array as it is entered; true on a duplicate.
    std::optional<DuplicateKey> found;
    const auto enter = [&](const Value& value) {
        if (value.IsObject()) {
            // Checked before the value is pushed, so where() names the path down to this object,
            // and an empty text when it is the root.
            if (const auto name = duplicate_in(value)) {
                found = DuplicateKey{repair_utf8(*name), where()};
                return true;
            }
            if (value.MemberCount() > 0) stack.push_back({&value, 0});
        } else if (value.IsArray() && value.Size() > 0) {
            stack.push_back({&value, 0});
        }
        return false;
    };
    if (enter(root)) return found;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const Value& container = *frame.container;
        const bool object = container.IsObject();
        if (frame.next >= (object ? container.MemberCount() : container.Size())) {
            stack.pop_back();
            continue;
        }
        const Value& child = object ? (container.MemberBegin() + frame.next)->value : container[frame.next];
        // Must come before enter(), whose push_back can reallocate the stack and leave `frame`
        // dangling; where() also counts on the advanced position.
        ++frame.next;
        if ((child.IsObject() || child.IsArray()) && enter(child)) return found;
    }
    return std::nullopt;
}

// Indexes form a stack through previous_, so they must be destroyed in reverse order of
// construction and on the thread that made them. While an inner index exists, lookups in the outer
// one's record use the plain scan.
RecordIndex::RecordIndex() : previous_(detail::open_record_index) { detail::open_record_index = this; }

RecordIndex::~RecordIndex() { detail::open_record_index = previous_; }

void RecordIndex::open(const Value& record) {
    // Cleared first so that a value that is not an object leaves the index answering for no
    // record, and member() scans instead.
    record_ = nullptr;
    if (!record.IsObject()) return;
    bits_[0] = bits_[1] = bits_[2] = bits_[3] = 0;
    uint32_t position = 0;
    for (auto it = record.MemberBegin(); it != record.MemberEnd(); ++it, ++position) {
        const unsigned bit = detail::name_signature({it->name.GetString(), it->name.GetStringLength()});
        const uint64_t mask = uint64_t{1} << (bit & 63);
        // Keeps the first position of each signature, where find() starts its scan. first_ needs
        // no clearing between records, since it is read only where a bit is set.
        if (!(bits_[bit >> 6] & mask)) first_[bit] = position;
        bits_[bit >> 6] |= mask;
    }
    // Lookups recognise the record by its address, so it must stay in place with its members
    // unchanged while indexed.
    record_ = &record;
}

const Value* detail::scan_member(const Value& object, std::string_view key) {
    if (!object.IsObject()) return nullptr;
    return scan_members(object.MemberBegin(), object.MemberEnd(), key);
}

// Gives an empty view for a value that is not a text, the same as for an empty text; as_text()
// tells them apart by checking first. The view refers to the document's memory.
std::string_view raw_text_of(const Value& value) {
    if (!value.IsString()) return {};
    return {value.GetString(), value.GetStringLength()};
}

std::string text_of(const Value& value) { return repair_utf8(raw_text_of(value)); }

// Accepts integers too, converted to double, and lets infinity and NaN through, which the parse
// flags admit; the two readers below narrow that.
double as_number(const Value& value, const Where& where, std::string_view key) {
    if (!value.IsNumber()) fail_form(where, key, kNumber);
    return value.GetDouble();
}

double as_finite_number(const Value& value, const Where& where, std::string_view key) {
    const double number = as_number(value, where, key);
    if (!std::isfinite(number)) fail_not_finite(where, key, number);
    return number;
}

double as_limit_number(const Value& value, const Where& where, std::string_view key) {
    const double number = as_number(value, where, key);
    if (std::isnan(number)) fail_field(where, key, "a number, the file gives nan");
    return number;
}

bool as_bool(const Value& value, const Where& where, std::string_view key) {
    if (!value.IsBool()) fail_form(where, key, kBoolean);
    return value.GetBool();
}

std::string as_text(const Value& value, const Where& where, std::string_view key) {
    if (!value.IsString()) fail_form(where, key, kText);
    return text_of(value);
}

// Tests how the number was parsed, not just its value: 3 passes, while 3.0 is a double and fails,
// as does an integer beyond 64 signed bits.
long long as_integer(const Value& value, const Where& where, std::string_view key) {
    if (!value.IsInt64()) fail_form(where, key, kInteger);
    return value.GetInt64();
}

const Value& as_array(const Value& value, const Where& where, std::string_view key) {
    if (!value.IsArray()) fail_form(where, key, kArray);
    return value;
}

const Value& as_object(const Value& value, const Where& where, std::string_view key) {
    if (!value.IsObject()) fail_form(where, key, kObject);
    return value;
}

}  // namespace mivo::json
