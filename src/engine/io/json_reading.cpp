#include "engine/io/json_reading.h"

#include <cstring>
#include <utility>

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
    if (pool_) needed = pool_->Capacity();
    doc_.reset();
    pool_.reset();
    if (needed > block_size_) {
        block_.reset();
        block_size_ = needed + needed / 8;
        block_.reset(new char[block_size_]);
    }
    if (block_)
        pool_ = std::make_unique<Pool>(block_.get(), block_size_);
    else
        pool_ = std::make_unique<Pool>();
    doc_ = std::make_unique<rapidjson::Document>(pool_.get());
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNanAndInfFlag |
                                rapidjson::kParseIterativeFlag;
    doc_->ParseInsitu<kFlags>(buffer_.data());
    return static_cast<int>(doc_->GetParseError());
}

int parse(Document& out, std::string text) {
    out.buffer() = std::move(text);
    return out.parse();
}

std::string Where::text() const {
    std::string out;
    if (entry) out = *entry;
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

void fail_form(const Where& where, std::string_view key, const char* form) {
    std::string prefix = where.text();
    if (!prefix.empty()) prefix += ": ";
    throw std::invalid_argument(prefix + "Field '" + std::string(key) + "' must be " + form);
}

RecordIndex::RecordIndex() : previous_(detail::open_record_index) { detail::open_record_index = this; }

RecordIndex::~RecordIndex() { detail::open_record_index = previous_; }

void RecordIndex::open(const Value& record) {
    record_ = nullptr;
    if (!record.IsObject()) return;
    bits_[0] = bits_[1] = bits_[2] = bits_[3] = 0;
    uint32_t position = 0;
    for (auto it = record.MemberBegin(); it != record.MemberEnd(); ++it, ++position) {
        const unsigned bit = signature_bit({it->name.GetString(), it->name.GetStringLength()});
        const uint64_t mask = uint64_t{1} << (bit & 63);
        if (!(bits_[bit >> 6] & mask)) first_[bit] = position;
        bits_[bit >> 6] |= mask;
    }
    record_ = &record;
}

const Value* detail::scan_member(const Value& object, std::string_view key) {
    if (!object.IsObject()) return nullptr;
    return scan_members(object.MemberBegin(), object.MemberEnd(), key);
}

std::string_view raw_text_of(const Value& value) {
    if (!value.IsString()) return {};
    return {value.GetString(), value.GetStringLength()};
}

std::string text_of(const Value& value) { return repair_utf8(raw_text_of(value)); }

double as_number(const Value& value, const Where& where, std::string_view key) {
    if (!value.IsNumber()) fail_form(where, key, kNumber);
    return value.GetDouble();
}

bool as_bool(const Value& value, const Where& where, std::string_view key) {
    if (!value.IsBool()) fail_form(where, key, kBoolean);
    return value.GetBool();
}

std::string as_text(const Value& value, const Where& where, std::string_view key) {
    if (!value.IsString()) fail_form(where, key, kText);
    return text_of(value);
}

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
