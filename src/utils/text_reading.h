#pragma once
// Reading numbers and texts out of model files, independent of the process
// locale: numbers as the C locale's strtod reads them, texts repaired to
// valid UTF-8 so that every name read back from Python decodes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mivo {

// The number at the start of `text` as strtod reads it in the "C" locale
// (leading blanks skipped; decimal, exponent, hexadecimal, "inf" and "nan"
// forms). Returns nothing when no number starts there. `consumed`, when
// given, receives the number of characters read (blanks included).
std::optional<double> parse_double_prefix(std::string_view text, std::size_t* consumed = nullptr);

// The decimal number at the start of `text`: leading blanks, an optional
// sign, digits with an optional point (or a point and digits), an optional
// exponent. No hexadecimal, "inf" or "nan" forms; nothing when no decimal
// number starts there. A number beyond the range of a double gives an
// infinity of its sign. `consumed` as above.
std::optional<double> parse_decimal_prefix(std::string_view text, std::size_t* consumed = nullptr);

// A short decimal number read exactly: an optional '-', digits with an
// optional point, an optional exponent of at most four digits. When its
// digits make an integer m below 10^15 and it is m times a power of ten up to
// 10^22, m and the power are both exact doubles and one multiplication or
// division rounds the result correctly, as strtod does. The end of the
// number (stored in `value`), or nullptr when it is not of that form.
const char* read_short_decimal(const char* p, const char* end, double& value);

// The whole of `text` (blanks around it allowed) as a number, or nothing.
std::optional<double> parse_double_exact(std::string_view text);

// The integer at the start of `text` (an optional sign, then decimal digits;
// leading blanks skipped) when it fits a long long. `consumed` as above.
std::optional<long long> parse_integer_prefix(std::string_view text, std::size_t* consumed = nullptr);

// Line ends: the text with each carriage return that is not followed by a
// line feed made a line feed (a carriage return before a line feed stays, a
// blank at the line's end).
void carriage_returns_to_line_feeds(std::string& text);

// The text as a reader of lines takes it: without the UTF-8 byte-order mark
// it may start with, its lone carriage returns made line feeds (written into
// storage when it holds any, else the text itself is returned).
std::string_view plain_text(std::string_view text, std::string& storage);

bool is_valid_utf8(std::string_view text);

// Valid UTF-8 is returned byte for byte; otherwise every byte that is not
// part of a valid UTF-8 sequence is taken as Latin-1 and re-encoded.
std::string repair_utf8(std::string_view text);

// The text with every control byte other than a blank (a NUL among them)
// written as \xNN, so that an error message built from it is whole.
std::string escape_control_bytes(std::string_view text);

}  // namespace mivo
