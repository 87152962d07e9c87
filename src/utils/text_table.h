#pragma once
// Console text tables in the two layouts the reports use. Widths count UTF-8
// code points; cells are left-aligned with one blank either side.

#include <string>
#include <vector>

namespace mivo {

// Open layout: "|" between columns, no outer borders and no border lines;
// rows are joined by "\n" without a final line end. The header row is the
// first row; it is not marked by escape codes.
class TextTable {
public:
    void add_row(std::vector<std::string> cells);
    const std::vector<std::vector<std::string>>& rows() const { return rows_; }
    std::string str() const;

private:
    std::vector<std::vector<std::string>> rows_;
};

// Bordered layout: a border line of '-' with '+' corners, the header row, a
// border line, the data rows and a closing border line; '|' at both sides and
// between columns. A row with fewer cells than the header is padded with empty
// cells; extra cells are dropped.
std::string render_bordered_table(const std::vector<std::string>& header,
                                  const std::vector<std::vector<std::string>>& rows);

}  // namespace mivo
