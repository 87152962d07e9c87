#pragma once
// Console text tables: rows of text cells rendered with each cell as
// " text " left-aligned in a column as wide as its widest cell, "|" between
// columns, no outer borders and no border lines; rows are joined by "\n"
// without a final line end. The header row is the first row; it is not
// marked by escape codes.

#include <string>
#include <vector>

namespace mivo {

class TextTable {
public:
    void add_row(std::vector<std::string> cells);
    const std::vector<std::vector<std::string>>& rows() const { return rows_; }
    std::string str() const;

private:
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace mivo
