#include "utils/text_table.h"

#include <algorithm>

namespace mivo {

namespace {

// Display width of UTF-8 text: one per code point.
size_t display_width(const std::string& text) {
    size_t n = 0;
    for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

void TextTable::add_row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

std::string TextTable::str() const {
    std::vector<size_t> widths;
    for (const auto& row : rows_) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], display_width(row[c]));
    }
    std::string out;
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (r > 0) out += '\n';
        const auto& row = rows_[r];
        for (size_t c = 0; c < widths.size(); ++c) {
            if (c > 0) out += '|';
            const std::string cell = c < row.size() ? row[c] : std::string();
            out += ' ';
            out += cell;
            out.append(widths[c] - display_width(cell) + 1, ' ');
        }
    }
    return out;
}

}  // namespace mivo
