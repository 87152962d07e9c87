/*
 * Builds a table in two passes over the cells: the first finds each column's width, the second
 * appends padded lines to one string. The header alone decides how many columns there are, so an
 * empty header leaves no cells in any line.
 */
#include "utils/text_table.h"

#include <algorithm>

namespace mivo {

namespace {

// Code points of a UTF-8 text (bytes that do not continue a sequence).
size_t text_width(const std::string& s) {
    size_t n = 0;
    for (const unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string render_bordered_table(const std::vector<std::string>& header,
                                  const std::vector<std::vector<std::string>>& rows) {
    const size_t ncol = header.size();
    std::vector<size_t> width(ncol, 0);
    for (size_t j = 0; j < ncol; ++j) width[j] = text_width(header[j]);
    for (const auto& row : rows)
        for (size_t j = 0; j < ncol && j < row.size(); ++j) width[j] = std::max(width[j], text_width(row[j]));

    std::string border = "+";
    // The 2 covers the blanks around a cell: widths 3 and 1 give "+-----+---+".
    for (size_t j = 0; j < ncol; ++j) border.append(width[j] + 2, '-').push_back('+');
    border.push_back('\n');

    std::string out;
    auto put_row = [&](const std::vector<std::string>& row) {
        out.push_back('|');
        for (size_t j = 0; j < ncol; ++j) {
            const std::string empty;
            const std::string& cell = j < row.size() ? row[j] : empty;
            out.push_back(' ');
            out += cell;
            // The first pass measured every cell printed here, so the unsigned difference cannot
            // wrap below zero.
            out.append(width[j] - text_width(cell) + 1, ' ');
            out.push_back('|');
        }
        out.push_back('\n');
    };
    out += border;
    put_row(header);
    out += border;
    for (const auto& row : rows) put_row(row);
    // Without rows, the border under the header already closes the table.
    if (!rows.empty()) out += border;
    return out;
}

}  // namespace mivo
