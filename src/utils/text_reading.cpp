/*
 * Converts the start of a text to a number and tidies raw text before it is split into lines or
 * shown. The three prefix parsers share one contract: blanks are skipped, the value comes back in
 * an optional, and failure gives an empty optional with a consumed count of 0. Decimal text goes
 * through stages, each taking what the one before declined: read_short_decimal, then a scan of the
 * number's extent, std::from_chars on it, and finally strtod_l. UTF-8 checking and repair both
 * rest on utf8_sequence_length. Nothing is kept between calls except the locale object made on
 * first use.
 */
#include "utils/text_reading.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace mivo {

namespace {

// Created once, on the first call, and kept for the life of the process. Passing it to strtod_l
// keeps a decimal-comma locale from stopping "1.5" at the point.
locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// The same set strtod skips in the C locale, so a start found with this test is where strtod would
// begin too.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Length of the valid UTF-8 sequence that starts at text[i], or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    // Needs i < text.size(). The unsigned cast matters because char may be signed, which would
    // make bytes from 0x80 up compare as negative.
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return 1;
    std::size_t n = 0;
    // The lead byte narrows this range: E0 and F0 raise the lower bound to refuse overlong forms
    // (E0 80 80 would spell NUL in three bytes), and F4 lowers the upper one to stop at U+10FFFF.
    // Lead bytes C0 and C1 could only be overlong, so they match no branch.
    unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below: a sequence cut off by the end of the text counts as
    // invalid.
    if (i + n > text.size()) return 0;
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b1 < lo || b1 > hi) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (b < 0x80 || b > 0xBF) return 0;
    }
    return n;
}

}  // namespace

// Skips no blanks and takes no '+'; the caller does both. On nullptr, value is left untouched.
// Example: "12.5e3" gives mantissa 125 and exponent -1, the suffix raises the exponent to 2, and
// the result is 125 * 100 = 12500.
const char* read_short_decimal(const char* p, const char* end, double& value) {
    // Only non-negative powers are stored, since 10^-1 and the like have no exact double; a
    // negative exponent divides instead, so "0.1" is computed as 1 / 10.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    // Every digit enters the mantissa (leading zeros add nothing to it); up
    // to 19 digits cannot overflow it, and a mantissa below 10^15 has at most
    // 15 significant digits.
    const auto is_digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    uint64_t mantissa = 0;
    const char* first = p;
    while (p != end && is_digit(*p)) mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    std::ptrdiff_t n_digits = p - first;
    int exponent = 0;  // decimal exponent of the mantissa's last digit
    if (p != end && *p == '.') {
        const char* fraction = ++p;
        while (p != end && is_digit(*p)) mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
        exponent = -static_cast<int>(p - fraction);
        n_digits += p - fraction;
    }
    // The digit count is tested along with the mantissa because beyond 19 digits the mantissa may
    // have wrapped round to a small value. Leading zeros count as digits here, so a long run of
    // them is declined too.
    if (n_digits == 0 || n_digits > 19 || mantissa >= 1000000000000000ULL) return nullptr;
    if (p != end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        const bool minus = q != end && *q == '-';
        if (q != end && (*q == '-' || *q == '+')) ++q;
        int e = 0, e_digits = 0;
        for (; q != end && is_digit(*q) && e_digits < 4; ++q, ++e_digits) e = e * 10 + (*q - '0');
        if (e_digits == 0 || (q != end && is_digit(*q))) return nullptr;
        exponent += minus ? -e : e;
        p = q;
    }
    // Keeps the table index within 0 to 22. Zero is the exception: "0e500" is 0 whatever its
    // exponent, so the exponent is dropped instead of the number declined.
    if (exponent < -22 || exponent > 22) {
        if (mantissa != 0) return nullptr;
        exponent = 0;
    }
    double result = static_cast<double>(mantissa);
    result = exponent < 0 ? result / kPowers[-exponent] : result * kPowers[exponent];
    // Negating the double rather than the integer mantissa keeps the sign of "-0".
    value = negative ? -result : result;
    return p;
}

std::optional<double> parse_double_prefix(std::string_view text, std::size_t* consumed) {
    // strtod_l needs a terminated text; numbers are short, so copy a bounded
    // prefix (blanks, then at most the characters a number can use).
    std::size_t start = 0;
    while (start < text.size() && is_blank(text[start])) ++start;
    // The copy ends at the first blank or NUL, where strtod would stop anyway. For "  1.5e3 x" the
    // start is 2, the buffer holds "1.5e3" and consumed becomes 7.
    std::size_t end = start;
    while (end < text.size() && !is_blank(text[end]) && text[end] != '\0') ++end;
    std::string buffer(text.substr(start, end - start));
    char* stop = nullptr;
    errno = 0;
    const double value = strtod_l(buffer.c_str(), &stop, c_locale());
    // An unmoved stop pointer means nothing was converted, which also covers empty and all-blank
    // text.
    if (stop == buffer.c_str()) {
        if (consumed) *consumed = 0;
        return std::nullopt;
    }
    if (consumed) *consumed = start + static_cast<std::size_t>(stop - buffer.c_str());
    return value;
}

// Trailing characters are left to the caller: "0x1F" reads as 0 with one character consumed, and
// "3em" as 3, also with one.
std::optional<double> parse_decimal_prefix(std::string_view text, std::size_t* consumed) {
    const auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    std::size_t start = 0;
    while (start < text.size() && is_blank(text[start])) ++start;
    // A short decimal number ends where the general form below would end
    // (an exponent of more than four digits, or a mark without digits, is
    // left to it); a '+' sign is skipped, and "+-" is no number.
    if (start < text.size()) {
        const std::size_t from = text[start] == '+' ? start + 1 : start;
        double value = 0.0;
        if (from < text.size() && !(from > start && text[from] == '-'))
            if (const char* stop = read_short_decimal(text.data() + from, text.data() + text.size(), value)) {
                // Measured from the start of text, so skipped blanks and a '+' are included.
                if (consumed) *consumed = static_cast<std::size_t>(stop - text.data());
                return value;
            }
    }
    // The general form starts over from the sign and first finds where the number ends, without
    // computing a value.
    std::size_t i = start;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (digit(i)) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (digit(i)) ++i, ++digits;
    }
    if (digits == 0) {
        if (consumed) *consumed = 0;
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is looked at through a separate index, and i moves only once a digit is
        // found. In "5e+" the number therefore ends after the 5.
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        if (digit(e)) {
            while (digit(e)) ++e;
            i = e;
        }
    }
    if (consumed) *consumed = i;
    // from_chars rounds as strtod does, without a copy; it takes no '+', and
    // out-of-range texts go to strtod for its infinities and subnormals.
    const std::size_t sign = text[start] == '+' ? 1 : 0;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + start + sign, text.data() + i, value);
    if (result.ec == std::errc() && result.ptr == text.data() + i) return value;
    // Only the scanned extent is copied, so strtod cannot read past the end already reported in
    // consumed.
    const std::string buffer(text.substr(start, i - start));
    return strtod_l(buffer.c_str(), nullptr, c_locale());
}

std::optional<double> parse_double_exact(std::string_view text) {
    std::size_t used = 0;
    auto value = parse_double_prefix(text, &used);
    if (!value) return std::nullopt;
    // Only blanks may follow the number: "1.5 " is accepted, "1.5 2" is not. A NUL is no blank, so
    // it is refused as well.
    for (std::size_t i = used; i < text.size(); ++i)
        if (!is_blank(text[i])) return std::nullopt;
    return value;
}

// Stops at the first character that is no digit, so "12abc" gives 12 with two characters consumed,
// and "1.5" gives 1.
std::optional<long long> parse_integer_prefix(std::string_view text, std::size_t* consumed) {
    std::size_t start = 0;
    while (start < text.size() && is_blank(text[start])) ++start;
    std::size_t pos = start;
    if (pos < text.size() && text[pos] == '+') ++pos;  // from_chars takes no '+'
    long long value = 0;
    const auto result = std::from_chars(text.data() + pos, text.data() + text.size(), value);
    // Set both when no digits are found and when the value does not fit, as with
    // 9223372036854775808; the caller sees the same empty result for either.
    if (result.ec != std::errc()) {
        if (consumed) *consumed = 0;
        return std::nullopt;
    }
    if (pos > start && pos < text.size() && text[pos] == '-') {  // "+-1" is not a number
        if (consumed) *consumed = 0;
        return std::nullopt;
    }
    if (consumed) *consumed = static_cast<std::size_t>(result.ptr - text.data());
    return value;
}

void carriage_returns_to_line_feeds(std::string& text) {
    // Each carriage return is judged by the character after it, so "a\r\r\nb" becomes "a\n\r\nb":
    // the first is converted and the second, part of a pair, stays.
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1))
        if (at + 1 == text.size() || text[at + 1] != '\n') text[at] = '\n';
}

namespace {

// Uses the same test as the conversion, so that plain_text copies the text only when something
// would change.
bool has_lone_carriage_return(std::string_view text) {
    for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1))
        if (at + 1 == text.size() || text[at + 1] != '\n') return true;
    return false;
}

std::string_view without_byte_order_mark(std::string_view text) {
    // substr clamps its length, so a text shorter than three bytes simply fails to match.
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_sequence_length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string repair_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_sequence_length(text, i);
        if (n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            // Only bytes from 0x80 up get here, as ASCII is always valid, and two bytes are enough
            // for them: E9 becomes C3 A9. Advancing by a single byte lets a valid sequence right
            // after a bad byte survive.
            const auto b = static_cast<unsigned char>(text[i]);  // Latin-1 code point b
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
            ++i;
        }
    }
    return out;
}

// The returned view may point into storage, so storage must outlive it and stay unchanged while it
// is used.
std::string_view plain_text(std::string_view text, std::string& storage) {
    if (has_lone_carriage_return(text)) {
        storage.assign(text);
        carriage_returns_to_line_feeds(storage);
        text = storage;
    }
    return without_byte_order_mark(text);
}

std::string escape_control_bytes(std::string_view text) {
    const auto is_control = [](char c) {
        // Without the unsigned cast, bytes of multi-byte UTF-8 characters could be negative and
        // pass for control bytes; as it is, they are copied through.
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && !is_blank(c)) || b == 0x7F;
    };
    if (std::none_of(text.begin(), text.end(), is_control)) return std::string(text);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (!is_control(c)) {
            out.push_back(c);
            continue;
        }
        const auto b = static_cast<unsigned char>(c);
        out += "\\x";
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
    return out;
}

}  // namespace mivo
