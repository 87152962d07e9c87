#include "utils/text_table.h"

#include <algorithm>

namespace mivo {

namespace {

// Display width of UTF-8 text: one per code point (bytes that do not continue a sequence).
size_t display_width(const std::string& text) {
    size_t n = 0;
    for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// " cell" padded to the column width plus one blank.
void put_cell(std::string& out, const std::string& cell, size_t width) {
    out += ' ';
    out += cell;
    out.append(width - display_width(cell) + 1, ' ');
}

}  // namespace

void TextTable::add_row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

std::string TextTable::str() const {
    std::vector<size_t> widths;
    for (const auto& row : rows_) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], display_width(row[c]));
    }
    const std::string empty;
    std::string out;
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (r > 0) out += '\n';
        const auto& row = rows_[r];
        for (size_t c = 0; c < widths.size(); ++c) {
            if (c > 0) out += '|';
            put_cell(out, c < row.size() ? row[c] : empty, widths[c]);
        }
    }
    return out;
}

std::string render_bordered_table(const std::vector<std::string>& header,
                                  const std::vector<std::vector<std::string>>& rows) {
    const size_t ncol = header.size();
    std::vector<size_t> width(ncol, 0);
    for (size_t j = 0; j < ncol; ++j) width[j] = display_width(header[j]);
    for (const auto& row : rows)
        for (size_t j = 0; j < ncol && j < row.size(); ++j) width[j] = std::max(width[j], display_width(row[j]));

    std::string border = "+";
    for (size_t j = 0; j < ncol; ++j) border.append(width[j] + 2, '-').push_back('+');
    border.push_back('\n');

    const std::string empty;
    std::string out;
    auto put_row = [&](const std::vector<std::string>& row) {
        out.push_back('|');
        for (size_t j = 0; j < ncol; ++j) {
            put_cell(out, j < row.size() ? row[j] : empty, width[j]);
            out.push_back('|');
        }
        out.push_back('\n');
    };
    out += border;
    put_row(header);
    out += border;
    for (const auto& row : rows) put_row(row);
    if (!rows.empty()) out += border;
    return out;
}

}  // namespace mivo
