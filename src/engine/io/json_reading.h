#pragma once
// The one place that includes rapidjson. Model files are parsed here and
// every JSON value is read through the checked helpers below, which test the
// value's form before they touch it: a value of the wrong form raises
// std::invalid_argument "Field '<key>' must be <form>" (preceded by where it
// was found), never an assertion or undefined behaviour.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Last guard: a rapidjson precondition that the helpers missed throws instead
// of aborting the process.
#ifndef RAPIDJSON_ASSERT
#define RAPIDJSON_ASSERT(x) \
    do {                    \
        if (!(x)) throw std::logic_error("JSON access of the wrong form: " #x); \
    } while (0)
#endif
#define RAPIDJSON_NOEXCEPT_ASSERT(x) ((void)0)
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace mivo::json {

using Value = rapidjson::Value;

namespace detail {
// A member name's signature (one of 256) from its length and end bytes.
inline unsigned name_signature(std::string_view key) {
    const size_t n = key.size();
    if (n == 0) return 0;
    const auto first = static_cast<unsigned char>(key[0]);
    const auto last = static_cast<unsigned char>(key[n - 1]);
    return static_cast<unsigned>((n * 37u + first * 11u + last * 5u) & 255u);
}
}  // namespace detail

// A parsed entry: the values refer into the buffer (parsed in situ), so both
// live together. One Document parses text after text (the entries of one
// archive): the buffer and the block the values are allocated from keep
// their memory from one parse to the next, so a series of entries allocates
// (and faults in) the size of its largest entry once.
class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The text that parse() reads; its capacity is kept.
    std::string& buffer() { return buffer_; }
    // Parses buffer() in situ (NaN and infinity literals allowed, iterative
    // so that deep nesting cannot overflow the stack), replacing the previous
    // document. Returns rapidjson's error code: 0 when the text is one valid
    // JSON document.
    int parse();
    // What the last parse() found wrong, with the byte where it did, or an
    // empty text after a successful one.
    std::string error_text() const;
    // The root value (null before the first parse).
    const Value& root() const { return doc_ ? static_cast<const Value&>(*doc_) : null_; }

private:
    using Pool = rapidjson::MemoryPoolAllocator<>;
    std::string buffer_;
    std::unique_ptr<char[]> block_;  // the pool's first chunk, reused
    size_t block_size_ = 0;
    std::unique_ptr<Pool> pool_;
    std::unique_ptr<rapidjson::Document> doc_;
    Value null_;
};

// Parses text with out.parse().
int parse(Document& out, std::string text);

// Where a value was found, for error texts: an entry path, an element index
// and a member chain, formatted only when an error is raised.
struct Where {
    const std::string* entry = nullptr;
    long long index = -1;
    std::string_view member;  // e.g. the profile member "Vm0_prof"

    std::string text() const;
};

// Error forms.
inline constexpr const char* kNumber = "a number";
inline constexpr const char* kInteger = "an integer";
inline constexpr const char* kBoolean = "a boolean";
inline constexpr const char* kText = "a text";
inline constexpr const char* kArray = "an array";
inline constexpr const char* kObject = "an object";

[[noreturn]] void fail_form(const Where& where, std::string_view key, const char* form);
// "Field '<key>' must be a finite number, the file gives <value>", preceded
// by where it was found (std::invalid_argument).
[[noreturn]] void fail_not_finite(const Where& where, std::string_view key, double value);

// The form of a value, as the error texts name it ("an object", "null", ...).
const char* form_of(const Value& value);

// A member name that one object of the document gives twice: the name, and
// where the object stands ("[3].Vm0_prof"; empty for the root).
struct DuplicateKey {
    std::string key;
    std::string where;
};
// The first such name in document order, or nothing. Walks the document
// without recursion, so any nesting depth is fine.
std::optional<DuplicateKey> find_duplicate_key(const Value& root);

// A signature of one record's member names. The device readers ask a record
// for 60 to 80 keys, most of them absent; while an index is open (on this
// thread) for a record, a key whose length and end bytes match no member is
// rejected at once, and the rest scan the members from the first one with
// the same signature (so the first member of a repeated name is still the
// one found). Reused from record to record.
class RecordIndex {
public:
    RecordIndex();
    ~RecordIndex();
    RecordIndex(const RecordIndex&) = delete;
    RecordIndex& operator=(const RecordIndex&) = delete;

    // Indexes `record` and makes it the record this index answers for.
    void open(const Value& record);

    const Value* record() const { return record_; }
    // The record's first member named `key`, or nullptr.
    const Value* find(std::string_view key) const;

private:
    const Value* record_ = nullptr;
    const RecordIndex* previous_ = nullptr;
    uint64_t bits_[4] = {0, 0, 0, 0};
    // Per signature bit set in bits_, the position of the first member with it.
    uint32_t first_[256];
};

namespace detail {
// The index open on this thread (the innermost one), or nullptr.
inline thread_local const RecordIndex* open_record_index = nullptr;
// A scan of the members from `it` on, the first of a name found. Most keys
// asked for are absent: the length and the first byte reject a member
// before its bytes are compared.
inline const Value* scan_members(Value::ConstMemberIterator it, Value::ConstMemberIterator end,
                                 std::string_view key) {
    const size_t n = key.size();
    for (; it != end; ++it) {
        if (it->name.GetStringLength() != n) continue;
        const char* name = it->name.GetString();
        if (n == 0 || (name[0] == key[0] && std::memcmp(name, key.data(), n) == 0)) return &it->value;
    }
    return nullptr;
}
// A scan of an object's members.
const Value* scan_member(const Value& object, std::string_view key);
}  // namespace detail

inline const Value* RecordIndex::find(std::string_view key) const {
    const unsigned bit = detail::name_signature(key);
    if (!((bits_[bit >> 6] >> (bit & 63)) & 1u)) return nullptr;
    return detail::scan_members(record_->MemberBegin() + first_[bit], record_->MemberEnd(), key);
}

// Member lookup; nullptr when `object` is not an object or has no such member.
// In the record an index is open for, a key the index rules out costs no
// call at all.
inline const Value* member(const Value& object, std::string_view key) {
    const RecordIndex* index = detail::open_record_index;
    if (index && index->record() == &object) return index->find(key);
    return detail::scan_member(object, key);
}
inline bool has(const Value& object, std::string_view key) { return member(object, key) != nullptr; }

// A value's text (UTF-8 repaired); the value must be a text.
std::string text_of(const Value& value);
std::string_view raw_text_of(const Value& value);

// Checked readers of a value that is known to be present.
double as_number(const Value& value, const Where& where, std::string_view key);
// A number that is neither infinite nor NaN (another fails with
// fail_not_finite).
double as_finite_number(const Value& value, const Where& where, std::string_view key);
// A limit: a number or an infinity (no limit); NaN fails with
// "Field '<key>' must be a number, the file gives nan".
double as_limit_number(const Value& value, const Where& where, std::string_view key);
bool as_bool(const Value& value, const Where& where, std::string_view key);
std::string as_text(const Value& value, const Where& where, std::string_view key);
long long as_integer(const Value& value, const Where& where, std::string_view key);
const Value& as_array(const Value& value, const Where& where, std::string_view key);
const Value& as_object(const Value& value, const Where& where, std::string_view key);

// Array and object walks (the value must already be of that form).
inline rapidjson::SizeType array_size(const Value& array) { return array.Size(); }
inline const Value& array_at(const Value& array, rapidjson::SizeType i) { return array[i]; }
template <typename F>
void for_each_member(const Value& object, F&& f) {
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        f(std::string_view(it->name.GetString(), it->name.GetStringLength()), it->value);
}

inline bool is_object(const Value& v) { return v.IsObject(); }
inline bool is_array(const Value& v) { return v.IsArray(); }
inline bool is_text(const Value& v) { return v.IsString(); }
inline bool is_number(const Value& v) { return v.IsNumber(); }
inline bool is_null(const Value& v) { return v.IsNull(); }
inline bool is_bool(const Value& v) { return v.IsBool(); }
// A JSON integer that fits a signed 64-bit integer.
inline bool is_int64(const Value& v) { return v.IsInt64(); }
inline long long int64_of(const Value& v) { return v.GetInt64(); }
inline double number_of(const Value& v) { return v.GetDouble(); }
inline bool bool_of(const Value& v) { return v.GetBool(); }

}  // namespace mivo::json
