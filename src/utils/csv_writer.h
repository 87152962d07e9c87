#pragma once
// CSV texts of the result archives: quoting, numbers, rows, the metadata
// tables of device names and the time-indexed result frames.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <armadillo>

namespace mivo {

// One archive entry: its name inside the archive and its content.
using ZipEntry = std::pair<std::string, std::string>;
using ZipEntryList = std::vector<ZipEntry>;

// Rows of the metadata tables; the field order is the column order.
struct DeviceLabelRow {
    std::string idtag, name, device_type;
};
struct BusDeviceLabelRow {
    std::string idtag, name, device_type, bus_idtag, bus_name;
};
struct TwoBusDeviceLabelRow {
    std::string idtag, name, device_type, bus_from_idtag, bus_from_name, bus_to_idtag, bus_to_name;
};
struct BranchLabelRow {
    std::string idtag, name, device_type, bus_from_idtag, bus_from_name, bus_to_idtag, bus_to_name;
    double rate = 0.0;
    double contingency_rate = 0.0;
};

// The text quoted when it holds a comma, a double quote, CR or LF.
std::string csv_quote(std::string_view text);

// %.17g text of a number, independent of the locale (nan, -nan, inf, -inf).
std::string csv_number(double x);
void append_csv_number(std::string& out, double x);

// Fields through csv_quote, comma-separated, then "\n".
void write_csv_row(std::string& out, const std::vector<std::string>& fields);

std::string write_csv_table(const std::vector<DeviceLabelRow>& rows);
std::string write_csv_table(const std::vector<BusDeviceLabelRow>& rows);
std::string write_csv_table(const std::vector<TwoBusDeviceLabelRow>& rows);
std::string write_csv_table(const std::vector<BranchLabelRow>& rows);

// A frame with one row per index value and one column per name.
std::string matrix_to_csv(const std::string& index_header, const arma::vec& index,
                          const std::vector<std::string>& column_names, const arma::mat& matrix);

// (name + "_r.csv", real parts) and (name + "_i.csv", imaginary parts).
ZipEntryList save_complex_matrix_csv(const std::string& name, const arma::vec& index,
                                     const std::vector<std::string>& column_names, const arma::cx_mat& matrix);

// Two columns: the index and unsigned integer counts.
std::string save_matrix_csv(const std::string& index_header, const arma::vec& index,
                            const std::string& value_header, const arma::uvec& counts);

// Appenders of "results/<name>..." entries; each adds nothing when it has no
// columns or no values.
void zip_write_complex_frames(ZipEntryList& entries, const std::string& name, const arma::vec& index,
                              const std::vector<std::string>& column_names, const arma::cx_mat& matrix);
void zip_write_real_frame(ZipEntryList& entries, const std::string& name, const arma::vec& index,
                          const std::vector<std::string>& column_names, const arma::mat& matrix);
void zip_write_frame(ZipEntryList& entries, const std::string& name, const arma::vec& index,
                     const std::string& value_header, const arma::vec& values);
// A frame of unsigned integers (one column per name), written as decimals.
void zip_write_unsigned_matrix_frame(ZipEntryList& entries, const std::string& name, const arma::vec& index,
                                     const std::vector<std::string>& column_names, const arma::umat& matrix);
void zip_write_unsigned_frame(ZipEntryList& entries, const std::string& name, const arma::vec& index,
                              const std::string& value_header, const arma::uvec& values);

}  // namespace mivo
