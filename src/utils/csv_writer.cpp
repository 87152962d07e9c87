/*
 * Builds CSV texts in memory and collects them as (entry name, text) pairs for an archive; nothing
 * here touches the disk. Text fields of the rows pass through csv_quote, while numbers go from
 * std::to_chars straight onto the output string. The matrix and vector writers check their sizes
 * first, then emit a header line and one line per index value. The zip_write_ functions sit on
 * top: they skip empty input, name the entry under results/ and append it to the caller's list.
 */
#include "utils/csv_writer.h"

#include <charconv>
#include <stdexcept>

namespace mivo {

namespace {

constexpr const char* kRowCountError = "Result row count does not match the row index array";
constexpr const char* kColumnCountError = "Result column count does not match the metadata headers";
constexpr const char* kVectorSizeError = "Result vector size does not match the row index array";

// Room for one formatted number and its separator.
constexpr size_t kNumberWidth = 26;

// The longest 64-bit value, 18446744073709551615, has 20 digits, so 24 bytes suffice and the error
// code of to_chars needs no check. No terminator is written; r.ptr marks the end of the digits.
void append_unsigned(std::string& out, uint64_t x) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof(buffer), x);
    out.append(buffer, r.ptr);
}

void append_header(std::string& out, const std::string& index_header, const std::vector<std::string>& names) {
    out += csv_quote(index_header);
    for (const auto& name : names) {
        out += ',';
        out += csv_quote(name);
    }
    out += '\n';
}

// Takes pointers so that the strings of a row are quoted without first being copied into a list.
// With end_row false the line stays open for further columns, as the branch table needs for its
// two rates.
void append_fields(std::string& out, std::initializer_list<const std::string*> fields, bool end_row) {
    bool first = true;
    for (const auto* f : fields) {
        if (!first) out += ',';
        out += csv_quote(*f);
        first = false;
    }
    if (end_row) out += '\n';
}

std::string two_column_header(const std::string& index_header, const std::string& value_header, size_t rows) {
    std::string out;
    // 64 bytes for the header plus two numbers per row: 24 rows reserve 64 + 24 * 2 * 26 = 1312.
    // This is only an estimate; the string still grows when the headers are longer.
    out.reserve(64 + rows * 2 * kNumberWidth);
    out += csv_quote(index_header);
    out += ',';
    out += csv_quote(value_header);
    out += '\n';
    return out;
}

}  // namespace

// Text that needs no quoting comes back unchanged, so an empty field stays empty. Otherwise the
// text is wrapped in quotes and each inner quote is doubled: a"b becomes "a""b".
std::string csv_quote(std::string_view text) {
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// 17 significant digits are enough to read any finite double back exactly; 0.1 is written as
// 0.10000000000000001. The longest result, such as -1.7976931348623157e+308, has 24 characters and
// fits the buffer, so the error code is not examined.
void append_csv_number(std::string& out, double x) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::general, 17);
    out.append(buffer, r.ptr);
}

std::string csv_number(double x) {
    std::string out;
    append_csv_number(out, x);
    return out;
}

// An empty list still yields a line, holding just the newline.
void write_csv_row(std::string& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += csv_quote(fields[i]);
    }
    out += '\n';
}

// The header literal and the pointer list must keep the same order, since nothing checks one
// against the other. Without rows the result is the header alone.
std::string write_csv_table(const std::vector<DeviceLabelRow>& rows) {
    std::string out = "idtag,name,device_type\n";
    for (const auto& r : rows) append_fields(out, {&r.idtag, &r.name, &r.device_type}, true);
    return out;
}

std::string write_csv_table(const std::vector<BusDeviceLabelRow>& rows) {
    std::string out = "idtag,name,device_type,bus_idtag,bus_name\n";
    for (const auto& r : rows) append_fields(out, {&r.idtag, &r.name, &r.device_type, &r.bus_idtag, &r.bus_name}, true);
    return out;
}

std::string write_csv_table(const std::vector<TwoBusDeviceLabelRow>& rows) {
    std::string out = "idtag,name,device_type,bus_from_idtag,bus_from_name,bus_to_idtag,bus_to_name\n";
    for (const auto& r : rows)
        append_fields(out,
                      {&r.idtag, &r.name, &r.device_type, &r.bus_from_idtag, &r.bus_from_name, &r.bus_to_idtag,
                       &r.bus_to_name},
                      true);
    return out;
}

std::string write_csv_table(const std::vector<BranchLabelRow>& rows) {
    std::string out =
        "idtag,name,device_type,bus_from_idtag,bus_from_name,bus_to_idtag,bus_to_name,rate,contingency_rate\n";
    for (const auto& r : rows) {
        append_fields(out,
                      {&r.idtag, &r.name, &r.device_type, &r.bus_from_idtag, &r.bus_from_name, &r.bus_to_idtag,
                       &r.bus_to_name},
                      false);
        // append_fields left the row open without a trailing comma, so each number brings its own
        // separator.
        out += ',';
        append_csv_number(out, r.rate);
        out += ',';
        append_csv_number(out, r.contingency_rate);
        out += '\n';
    }
    return out;
}

std::string matrix_to_csv(const std::string& index_header, const arma::vec& index,
                          const std::vector<std::string>& column_names, const arma::mat& matrix) {
    // Both checks precede the loops because index[r] is not bounds-checked by Armadillo and a
    // short index would be read past its end.
    if (index.n_elem != matrix.n_rows) throw std::runtime_error(kRowCountError);
    if (column_names.size() != matrix.n_cols) throw std::runtime_error(kColumnCountError);
    std::string out;
    // One number per row for the index and one per column: 3 columns and 24 rows reserve 64 + 3 *
    // 34 + 24 * 4 * 26 = 2662 bytes.
    out.reserve(64 + column_names.size() * 34 + matrix.n_rows * (matrix.n_cols + 1) * kNumberWidth);
    append_header(out, index_header, column_names);
    for (arma::uword r = 0; r < matrix.n_rows; ++r) {
        append_csv_number(out, index[r]);
        for (arma::uword c = 0; c < matrix.n_cols; ++c) {
            out += ',';
            append_csv_number(out, matrix(r, c));
        }
        out += '\n';
    }
    return out;
}

// Both parts have the shape of the input, so a size mismatch already throws while the first text
// is built and no partial list is returned.
ZipEntryList save_complex_matrix_csv(const std::string& name, const arma::vec& index,
                                     const std::vector<std::string>& column_names, const arma::cx_mat& matrix) {
    ZipEntryList out;
    out.emplace_back(name + "_r.csv", matrix_to_csv("time", index, column_names, arma::real(matrix)));
    out.emplace_back(name + "_i.csv", matrix_to_csv("time", index, column_names, arma::imag(matrix)));
    return out;
}

std::string save_matrix_csv(const std::string& index_header, const arma::vec& index,
                            const std::string& value_header, const arma::uvec& counts) {
    if (index.n_elem != counts.n_elem) throw std::runtime_error(kVectorSizeError);
    std::string out = two_column_header(index_header, value_header, counts.n_elem);
    for (arma::uword i = 0; i < counts.n_elem; ++i) {
        append_csv_number(out, index[i]);
        out += ',';
        append_unsigned(out, counts[i]);
        out += '\n';
    }
    return out;
}

void zip_write_complex_frames(ZipEntryList& entries, const std::string& name, const arma::vec& index,
                              const std::vector<std::string>& column_names, const arma::cx_mat& matrix) {
    // Tested before the sizes, so a result without columns is skipped even when its index has
    // rows. With names but zero rows, an entry holding just the header is still added.
    if (column_names.empty()) return;
    // Both texts are complete before the first push_back, so a size mismatch throws with entries
    // unchanged.
    for (auto& entry : save_complex_matrix_csv("results/" + name, index, column_names, matrix))
        entries.push_back(std::move(entry));
}

void zip_write_real_frame(ZipEntryList& entries, const std::string& name, const arma::vec& index,
                          const std::vector<std::string>& column_names, const arma::mat& matrix) {
    if (column_names.empty()) return;
    entries.emplace_back("results/" + name + ".csv", matrix_to_csv("time", index, column_names, matrix));
}

// Repeats the layout of matrix_to_csv for integers, so that the values never pass through double,
// which is exact only up to 2^53.
void zip_write_unsigned_matrix_frame(ZipEntryList& entries, const std::string& name, const arma::vec& index,
                                     const std::vector<std::string>& column_names, const arma::umat& matrix) {
    if (column_names.empty()) return;
    if (index.n_elem != matrix.n_rows) throw std::runtime_error(kRowCountError);
    if (column_names.size() != matrix.n_cols) throw std::runtime_error(kColumnCountError);
    std::string out;
    append_header(out, "time", column_names);
    for (arma::uword r = 0; r < matrix.n_rows; ++r) {
        append_csv_number(out, index[r]);
        for (arma::uword c = 0; c < matrix.n_cols; ++c) {
            out += ',';
            append_unsigned(out, matrix(r, c));
        }
        out += '\n';
    }
    entries.emplace_back("results/" + name + ".csv", std::move(out));
}

void zip_write_frame(ZipEntryList& entries, const std::string& name, const arma::vec& index,
                     const std::string& value_header, const arma::vec& values) {
    // Only empty values are skipped; an empty index with values present fails the size check
    // below.
    if (values.is_empty()) return;
    if (index.n_elem != values.n_elem) throw std::runtime_error(kVectorSizeError);
    std::string out = two_column_header("time", value_header, values.n_elem);
    for (arma::uword i = 0; i < values.n_elem; ++i) {
        append_csv_number(out, index[i]);
        out += ',';
        append_csv_number(out, values[i]);
        out += '\n';
    }
    entries.emplace_back("results/" + name + ".csv", std::move(out));
}

void zip_write_unsigned_frame(ZipEntryList& entries, const std::string& name, const arma::vec& index,
                              const std::string& value_header, const arma::uvec& values) {
    if (values.is_empty()) return;
    entries.emplace_back("results/" + name + ".csv", save_matrix_csv("time", index, value_header, values));
}

}  // namespace mivo
