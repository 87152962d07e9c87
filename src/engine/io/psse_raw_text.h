#pragma once
// The text layer of PSS/E RAW files: the file cut into header lines and named
// sections, record lines cut into fields, and fields stored into the typed
// members of a record.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mivo {

// A number field that the number rule could not read as a decimal number:
// its text and the value stored.
struct RawNumberProblem {
    std::string token;
    double stored = 0.0;
};

// One line of a section: its text (trimmed) and its line in the file
// (counted from 1; 0 for a text that comes from no file). The records read
// from it note the number fields that were not decimal numbers.
struct RawLine {
    std::string text;
    uint32_t number = 0;
    mutable std::vector<RawNumberProblem> problems;

    RawLine() = default;
    RawLine(std::string line_text, uint32_t line_number = 0) : text(std::move(line_text)), number(line_number) {}
    RawLine(const char* line_text) : text(line_text) {}
    operator const std::string&() const { return text; }
    bool empty() const { return text.empty(); }
    bool operator==(const std::string& other) const { return text == other; }
};

// Section name -> the section's lines (trimmed, in file order).
using RawSections = std::map<std::string, std::deque<RawLine>>;

// The target of one field: an integer, a real or a text member of a record.
// A null pointer stands for no target at all.
using PsseType = std::variant<int32_t*, double*, std::string*>;

// Keywords that open the system-wide data, and keywords whose lines are dropped.
bool is_system_wide_keyword(std::string_view upper_key);
bool is_dropped_keyword(std::string_view upper_key);

// The revision that the header line asks for: its REV field truncated to an
// integer; without a REV field (fewer than three fields, or an empty third),
// the revision that the header's text names ("PSS/E-29.0", "PSS(R)E-35",
// "PSS(TM)E-30"), else 33. A text that names no revision of 29 to 36
// ("PSS/E-99", "PSS/E-3O") is not trusted: 33 is used, and `header_text`
// holds what the text names.
struct RawRevision {
    enum class Source { Field, HeaderText, IgnoredHeaderText, Default };
    int requested = 33;
    Source source = Source::Default;
    std::string header_text;
};
RawRevision read_raw_revision(const std::string& info_line);
// The revision (29 to 36) that the header line `info_line` asks for, as the
// reader normalises it: 28 or less reads as 33, 37 or more as 36.
int normalized_raw_revision(const std::string& info_line);
// read_raw_revision's revision.
int requested_raw_revision(const std::string& info_line);

// The file cut into its header lines and sections. A line ends at a line
// feed or a carriage return; a byte-order mark at the start is skipped.
RawSections parse_raw_sections(const std::string& file_name);
// The same on a text already in memory.
RawSections parse_raw_text(std::string_view text);

// Fields of one record line, as they stand (quotes kept). Fields are separated
// by a comma with any blanks around it or by blanks alone; an empty field
// stands only between two commas. A text in single quotes, or in double
// quotes at the start of a field, is one field with its blanks, commas and
// slashes. A '/' outside quotes starts a comment.
std::vector<std::string> split_raw_record(const std::string& line);
// The same as views into `line`.
void split_raw_views(std::string_view line, std::vector<std::string_view>& out);

// Stores the i-th field into the i-th target (quotes removed, trimmed). A
// number field takes the decimal number its text starts with; a text that
// is not wholly a decimal number stores that number, or 0 when none starts
// it, and is noted in `source`'s problems when a source line is given. A
// decimal number beyond the range of a double, and one beyond the 32-bit
// range in an integer field, are refused (std::invalid_argument naming the
// text and the line).
void assign_raw_fields(const std::vector<std::string>& tokens, const std::vector<PsseType>& fields);
void assign_raw_views(const std::vector<std::string_view>& tokens, const std::vector<PsseType>& fields,
                      const RawLine* source = nullptr);
void read_raw_record(const RawLine& line, const std::vector<PsseType>& fields);
// The same on a braced list of targets, without a vector.
void read_raw_record(const RawLine& line, std::initializer_list<PsseType> fields);

// "line N" for a line of a file, empty for one that comes from no file.
std::string raw_line_label(uint32_t number);

std::vector<std::string> split_text(const std::string& text, const std::string& delimiter);

// The field without quotes and surrounding blanks.
std::string clean_raw_field(std::string_view token);

// "0", "0.0", "0.00000" or "0.000000" after cleaning.
bool is_zero_token(std::string_view token);
// A line whose text before its comment is one of the zero tokens.
bool is_zero_record(std::string_view line);
// The part of the line before its first '/' outside quotes.
std::string_view cut_raw_comment(std::string_view line);

}  // namespace mivo
