#pragma once
// Plain-text tables for reports: a header row and data rows of text cells,
// framed by border lines, columns as wide as their widest cell.

#include <string>
#include <vector>

namespace mivo {

// The table as text: a border line of '-' with '+' corners, the header
// row, a border line, the data rows and a closing border line; '|' at both
// sides and between columns, one blank either side of every cell, cells
// left-aligned. Widths count UTF-8 code points. A row with fewer cells than
// the header is padded with empty cells; extra cells are dropped.
std::string render_bordered_table(const std::vector<std::string>& header,
                                  const std::vector<std::vector<std::string>>& rows);

}  // namespace mivo
