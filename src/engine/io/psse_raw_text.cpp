#include "engine/io/psse_raw_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>

#include "engine/io/io_messages.h"
#include "utils/text_reading.h"

namespace mivo {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim_view(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string lower_copy(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upper_copy(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void erase_all(std::string& text, std::string_view what) {
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos))
        text.erase(pos, what.size());
}

// The order of the data sections of a revision: a bare zero record closes the
// current section and opens the next one.
const std::vector<std::string>& section_order(int revision) {
    static const std::vector<std::string> v29{"bus",          "load",        "generator",
                                              "branch",       "transformer", "area",
                                              "two-terminal dc", "vsc dc line", "switched shunt",
                                              "impedance correction", "multi-terminal dc", "multi-section line",
                                              "zone",         "inter-area transfer", "owner",
                                              "facts device"};
    static const std::vector<std::string> v31{"bus",       "load",        "fixed shunt", "generator",
                                              "branch",    "transformer", "area",        "two-terminal dc",
                                              "vsc dc line", "impedance correction", "multi-terminal dc",
                                              "multi-section line", "zone", "inter-area transfer", "owner",
                                              "facts device", "switched shunt"};
    static const std::vector<std::string> v32 = [] {
        auto v = v31;
        v.push_back("gne");
        return v;
    }();
    static const std::vector<std::string> v33 = [] {
        auto v = v32;
        v.push_back("induction machine");
        return v;
    }();
    static const std::vector<std::string> v34{"system-wide", "bus", "load", "fixed shunt", "generator", "branch",
                                              "system switching device", "transformer", "area", "two-terminal dc",
                                              "vsc dc line", "impedance correction", "multi-terminal dc",
                                              "multi-section line", "zone", "inter-area transfer", "owner",
                                              "facts device", "switched shunt", "gne", "induction machine",
                                              "substation"};
    if (revision <= 30) return v29;
    if (revision == 31) return v31;
    if (revision == 32) return v32;
    if (revision == 33) return v33;
    return v34;
}

int order_index(const std::vector<std::string>& order, const std::string& name) {
    const auto it = std::find(order.begin(), order.end(), name);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

int32_t read_int32(std::string_view text) {
    std::size_t used = 0;
    if (const auto v = parse_integer_prefix(text, &used)) {
        if (*v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
        if (*v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(*v);
    }
    // Digits beyond the range of a long long: the nearest limit by sign.
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i < text.size() && text[i] >= '0' && text[i] <= '9')
        return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    return 0;
}

}  // namespace

bool is_system_wide_keyword(std::string_view upper_key) {
    static const std::array<std::string_view, 7> keys{"GENERAL", "GAUSS", "NEWTON", "ADJUST", "TYSL", "SOLVER",
                                                      "RATING"};
    return std::find(keys.begin(), keys.end(), upper_key) != keys.end();
}

bool is_dropped_keyword(std::string_view upper_key) { return upper_key == "VSREG"; }

namespace {

// Whether a double quote at `at` opens a text: one does where a field starts
// (at the line's start, after a blank or a comma); elsewhere it is a
// character of its field. A single quote opens a text anywhere.
bool opens_double_quoted(std::string_view line, std::size_t at) {
    return at == 0 || is_blank(line[at - 1]) || line[at - 1] == ',';
}

}  // namespace

std::string_view cut_raw_comment(std::string_view line) {
    // Most lines hold no '/', and a '/' with no quote before it starts the comment.
    const std::size_t slash = line.find('/');
    if (slash == std::string_view::npos) return line;
    if (line.substr(0, slash).find_first_of("'\"") == std::string_view::npos) return line.substr(0, slash);
    char quote = 0;  // the quote of the text being read
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || (c == '"' && opens_double_quoted(line, i))) {
            quote = c;
        } else if (c == '/') {
            return line.substr(0, i);
        }
    }
    return line;
}

void split_raw_views(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    std::string_view text = trim_view(cut_raw_comment(line));
    if (text.empty()) return;
    if (text.back() == ',') text.remove_suffix(1);
    if (text.empty()) {
        out.emplace_back();
        return;
    }
    enum class Sep { Start, Comma, Blank };
    Sep last = Sep::Start;
    char quote = 0;  // the quote of the text being read: blanks and commas in it are its own
    std::size_t start = 0;
    bool started = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == ',') {
            if (started) out.push_back(text.substr(start, i - start));
            else if (last != Sep::Blank) out.emplace_back();
            started = false;
            last = Sep::Comma;
        } else if (is_blank(c)) {
            if (started) {
                out.push_back(text.substr(start, i - start));
                started = false;
                last = Sep::Blank;
            }
        } else {
            if (!started) {
                start = i;
                started = true;
                if (c == '"') {
                    quote = c;
                    continue;
                }
            }
            if (c == '\'') quote = c;
        }
    }
    if (started) out.push_back(text.substr(start));
    else if (last == Sep::Comma) out.emplace_back();
}

std::vector<std::string> split_raw_record(const std::string& line) {
    std::vector<std::string_view> views;
    split_raw_views(line, views);
    return {views.begin(), views.end()};
}

namespace {

// A field without its quotes and surrounding blanks, as a view: into the token
// itself when it holds no quote, else into `scratch`. A field in double
// quotes loses those two and keeps what they enclose, single quotes too;
// from any other field every single quote is removed.
std::string_view clean_raw_view(std::string_view token, std::string& scratch) {
    if (const std::string_view field = trim_view(token); !field.empty() && field.front() == '"') {
        const std::size_t close = field.find('"', 1);
        if (close == std::string_view::npos) return trim_view(field.substr(1));
        if (close + 1 == field.size()) return trim_view(field.substr(1, close - 1));
        scratch.assign(field.substr(1, close - 1));
        scratch.append(field.substr(close + 1));
        return trim_view(scratch);
    }
    if (token.find('\'') == std::string_view::npos) return trim_view(token);
    scratch.clear();
    for (char c : token)
        if (c != '\'') scratch.push_back(c);
    return trim_view(scratch);
}

}  // namespace

std::string clean_raw_field(std::string_view token) {
    std::string scratch;
    return std::string(clean_raw_view(token, scratch));
}

namespace {

// The refusal of a field's number, naming the field's text and its line.
[[noreturn]] void refuse_number(const char* message, std::string_view text, const RawLine* source) {
    const std::string where = source ? raw_line_label(source->number) : std::string();
    throw std::invalid_argument(message + escape_control_bytes(repair_utf8(text)) +
                                (where.empty() ? "" : " (" + where + ")"));
}

// The decimal number at the start of a cleaned field, whether the field is
// that number and nothing else, and the refusal of one beyond a double's range.
std::optional<double> raw_decimal(std::string_view text, const RawLine* source, bool& whole) {
    std::size_t used = 0;
    const auto value = parse_decimal_prefix(text, &used);
    whole = value && used == text.size();
    if (value && !std::isfinite(*value)) refuse_number(io_messages::kRawNumberOutOfRange, text, source);
    return value;
}

void assign_views(std::span<const std::string_view> tokens, std::span<const PsseType> fields,
                  const RawLine* source) {
    const std::size_t n = std::min(tokens.size(), fields.size());
    std::string scratch;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view text = clean_raw_view(tokens[i], scratch);
        const PsseType& target = fields[i];
        if (auto* s = std::get_if<std::string*>(&target); s && *s) {
            **s = repair_utf8(text);
        } else if (auto* d = std::get_if<double*>(&target); d && *d) {
            if (text.empty()) continue;
            bool whole = false;
            const auto v = raw_decimal(text, source, whole);
            **d = v ? *v : 0.0;
            if (!whole && source) source->problems.push_back({std::string(text), **d});
        } else if (auto* k = std::get_if<int32_t*>(&target); k && *k) {
            if (text.empty()) continue;
            bool whole = false;
            const auto v = raw_decimal(text, source, whole);
            // A number past the 32-bit range is no bus number (nor any other
            // integer of a record) that the field could hold.
            if (v && !(std::trunc(*v) >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
                       std::trunc(*v) <= static_cast<double>(std::numeric_limits<int32_t>::max())))
                refuse_number(io_messages::kRawIntegerOutOfRange, text, source);
            // An integer field takes the integer its decimal number starts with.
            **k = v ? read_int32(text) : 0;
            if (!whole && source) source->problems.push_back({std::string(text), static_cast<double>(**k)});
        } else {
            throw std::runtime_error(io_messages::kPsseTypeAlternative);
        }
    }
}

// One record: the line's fields into the targets, through a list of views
// kept by the thread from record to record.
void read_record(const RawLine& line, std::span<const PsseType> fields) {
    thread_local std::vector<std::string_view> views;
    split_raw_views(line.text, views);
    assign_views(views, fields, &line);
}

}  // namespace

void assign_raw_views(const std::vector<std::string_view>& tokens, const std::vector<PsseType>& fields,
                      const RawLine* source) {
    assign_views(tokens, fields, source);
}

void assign_raw_fields(const std::vector<std::string>& tokens, const std::vector<PsseType>& fields) {
    std::vector<std::string_view> views(tokens.begin(), tokens.end());
    assign_raw_views(views, fields);
}

void read_raw_record(const RawLine& line, const std::vector<PsseType>& fields) { read_record(line, fields); }

void read_raw_record(const RawLine& line, std::initializer_list<PsseType> fields) {
    read_record(line, {fields.begin(), fields.size()});
}

std::string raw_line_label(uint32_t number) { return number == 0 ? std::string() : "line " + std::to_string(number); }

std::vector<std::string> split_text(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t pos = text.find(delimiter); pos != std::string::npos; pos = text.find(delimiter, from)) {
        pieces.push_back(text.substr(from, pos - from));
        from = pos + delimiter.size();
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

bool is_zero_token(std::string_view token) {
    const std::string t = clean_raw_field(token);
    return t == "0" || t == "0.0" || t == "0.00000" || t == "0.000000";
}

bool is_zero_record(std::string_view line) { return is_zero_token(cut_raw_comment(line)); }

namespace {

// The revision that the header's own text names ("PSS/E-29.0", "PSS(R)E-35",
// "PSS(TM)E-30", in any letter case): the word after the dash, which starts
// with a digit, as written.
std::optional<std::string_view> revision_in_header_text(std::string_view line) {
    const std::string upper = upper_copy(line);
    for (const std::string_view mark : {"PSS/E-", "PSS(R)E-", "PSS(TM)E-"}) {
        for (std::size_t at = upper.find(mark); at != std::string::npos; at = upper.find(mark, at + 1)) {
            const std::size_t first = at + mark.size();
            if (first >= line.size() || line[first] < '0' || line[first] > '9') continue;
            std::size_t end = first;
            while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '.'))
                ++end;
            return line.substr(first, end - first);
        }
    }
    return std::nullopt;
}

// A revision of 29 to 36 written as an integer or a decimal number
// ("29.0"), or nothing.
std::optional<int> supported_revision(std::string_view word) {
    std::size_t used = 0;
    const auto value = parse_integer_prefix(word.substr(0, std::min<std::size_t>(word.size(), 9)), &used);
    if (!value || *value < 29 || *value > 36) return std::nullopt;
    const bool decimals = used < word.size() && word[used] == '.' &&
                          word.find_first_not_of("0123456789", used + 1) == std::string_view::npos;
    if (used < word.size() && !decimals) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace

RawRevision read_raw_revision(const std::string& info_line) {
    std::vector<std::string_view> views;
    split_raw_views(info_line, views);
    // No REV field (or an empty one): files of the older revisions written by
    // other tools name their revision only in the header's text. A text that
    // names another revision, or no number, is no revision that the body can
    // be trusted to follow.
    if (views.size() < 3 || clean_raw_field(views[2]).empty()) {
        if (const auto named = revision_in_header_text(info_line)) {
            if (const auto revision = supported_revision(*named))
                return {*revision, RawRevision::Source::HeaderText, ""};
            return {33, RawRevision::Source::IgnoredHeaderText, repair_utf8(*named)};
        }
        return {33, RawRevision::Source::Default, ""};
    }
    double rev = 33.0;
    assign_raw_views({views[2]}, {PsseType(&rev)});
    if (!std::isfinite(rev)) return {33, RawRevision::Source::Field, ""};
    if (rev >= 2147483647.0) return {std::numeric_limits<int>::max(), RawRevision::Source::Field, ""};
    if (rev <= -2147483648.0) return {std::numeric_limits<int>::min(), RawRevision::Source::Field, ""};
    return {static_cast<int>(rev), RawRevision::Source::Field, ""};
}

int requested_raw_revision(const std::string& info_line) { return read_raw_revision(info_line).requested; }

int normalized_raw_revision(const std::string& info_line) {
    const int rev = requested_raw_revision(info_line);
    if (rev <= 28) return 33;
    if (rev >= 37) return 36;
    return rev;
}

RawSections parse_raw_text(std::string_view text) {
    // A carriage return alone ends a line as a line feed does.
    std::string storage;
    text = plain_text(text, storage);
    RawSections sections;
    std::string current = "bus";
    int counted = 0;
    int revision = 33;
    const std::vector<std::string>* order = &section_order(revision);
    int order_pos = 0;    // the last section of the revision's order that was opened or written to
    int current_idx = 0;  // the current section's place in that order, -1 when it has none
    // Older "0 / end of NAME cards" markers: the lines since the previous
    // marker belong to the named section.
    int old_markers = 0;
    std::size_t stretch_start = 0;  // index in the current section where its stretch began
    bool in_substation = false;     // revisions 34 to 36 keep the zero records of substation data
    std::deque<RawLine>* current_lines = nullptr;  // the lines of the section named current_lines_name
    std::string current_lines_name;

    const auto size_of = [&](const std::string& name) -> std::size_t {
        const auto it = sections.find(name);
        return it == sections.end() ? 0 : it->second.size();
    };
    const auto switch_to = [&](const std::string& name) {
        current = name;
        current_idx = order_index(*order, name);
        if (current_idx >= 0) order_pos = current_idx;
        stretch_start = size_of(current);
        in_substation = revision >= 34 && name.rfind("substation", 0) == 0;
        if (in_substation) current = "substation", stretch_start = size_of(current);
    };

    std::size_t pos = 0;
    uint32_t line_number = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_number;
        if (!raw.empty() && raw.front() == '@') continue;
        const std::string_view line = trim_view(raw);
        // The two title lines after the case identification are header lines
        // even when blank; elsewhere a blank line is skipped.
        if (line.empty() && (counted == 0 || counted >= 3)) continue;
        if (line.rfind("program", 0) == 0) current = "program", current_idx = -1;
        if (counted < 3) {
            static const std::array<const char*, 3> header{"info", "comment", "comment2"};
            sections[header[counted]].emplace_back(std::string(line), line_number);
            if (counted == 0) {
                revision = normalized_raw_revision(std::string(line));
                order = &section_order(revision);
                // Revisions 34 to 36 open with the system-wide data.
                order_pos = 0;
                current_idx = order_index(*order, current);
            }
            ++counted;
            continue;
        }
        // The key: the first field, split at a comma or a blank.
        std::size_t key_end = 0;
        while (key_end < line.size() && line[key_end] != ',' && !is_blank(line[key_end])) ++key_end;
        const std::string key = upper_copy(line.substr(0, key_end));
        if (is_system_wide_keyword(key)) {
            if (current != "system-wide") switch_to("system-wide");
        } else if (is_dropped_keyword(key)) {
            continue;
        }
        const std::string_view data = trim_view(cut_raw_comment(line));
        if (data == "0") {
            const std::string comment = lower_copy(line.substr(std::min(line.size(), data.size() + 1)));
            std::string next;
            const std::vector<std::string> pieces = split_text(comment, ", begin");
            if (pieces.size() == 2) {
                next = pieces[1];
                erase_all(next, "begin");
                erase_all(next, "data");
                next = std::string(trim_view(next));
            }
            if (in_substation && (next.empty() || next.rfind("substation", 0) == 0)) {
                // Substation data keeps its zero records: they close its blocks.
                sections[current].emplace_back(std::string(line), line_number);
                continue;
            }
            if (comment.find("cards") != std::string::npos) {
                std::string name = lower_copy(line);
                erase_all(name, "0 / end of ");
                erase_all(name, "0  / end of ");
                erase_all(name, " cards");
                name = std::string(trim_view(name));
                const auto from_it = sections.find(current);
                if (name != current && from_it != sections.end() && from_it->second.size() > stretch_start) {
                    auto& from = from_it->second;
                    auto& to = sections[name];
                    to.insert(to.end(), std::make_move_iterator(from.begin() + static_cast<long>(stretch_start)),
                              std::make_move_iterator(from.end()));
                    from.erase(from.begin() + static_cast<long>(stretch_start), from.end());
                    if (from.empty() && current.rfind("category_", 0) == 0) {
                        sections.erase(current);
                        current_lines = nullptr;
                    }
                }
                current = "category_" + std::to_string(old_markers++);
                current_idx = -1;
                stretch_start = size_of(current);
                continue;
            }
            if (!next.empty()) {
                switch_to(next);
            } else if (order_pos >= 0 && order_pos + 1 < static_cast<int>(order->size())) {
                switch_to((*order)[order_pos + 1]);
            }
            continue;
        }
        if (line.front() == 'Q') continue;
        if (current_idx >= 0) order_pos = current_idx;
        // The current section's lines, looked up again only when it changes.
        if (!current_lines || current_lines_name != current) {
            current_lines = &sections[current];
            current_lines_name = current;
        }
        current_lines->emplace_back(std::string(line), line_number);
    }
    // Temporary sections of the old markers that stayed empty.
    for (auto it = sections.begin(); it != sections.end();) {
        if (it->first.rfind("category_", 0) == 0 && it->second.empty()) it = sections.erase(it);
        else ++it;
    }
    return sections;
}

RawSections parse_raw_sections(const std::string& file_name) {
    std::ifstream in(file_name, std::ios::binary);
    if (!in) return {};
    // Read in blocks, not character by character.
    std::string text;
    std::vector<char> block(std::size_t{1} << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        text.append(block.data(), static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return {};
    carriage_returns_to_line_feeds(text);  // in place, not in a copy
    return parse_raw_text(text);
}

}  // namespace mivo
