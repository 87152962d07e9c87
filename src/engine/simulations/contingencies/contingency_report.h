#pragma once
// The contingency report: one row per overloaded monitored branch and
// contingency group (ratings, flows and loadings before and after the
// contingency and the remedial action, and the verdicts), the overload
// classification with the SRAP remedial-action check that fills it, and its
// text rendering.

#include <complex>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <armadillo>

#include "engine/devices/contingency.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/contingencies/linear_multi_contingency.h"

namespace mivo {

class BranchParent;

// Field list of a report row: (type, name, setter argument type, what it
// holds, with its unit).
// clang-format off
#define MIVO_CONTINGENCY_ENTRY_FIELDS(X) \
    X(uint64_t, time_index, int32_t, "Time step of the row (its position in the grid's time array).") \
    X(double, t_prob, double, "Probability of the time step (1.0 in the analyses).") \
    X(uint64_t, mon_idx, uint64_t, "Position of the branch among the grid's branches (its column in the branch results).") \
    X(uint64_t, con_group_idx, uint64_t, "Position of the contingency group among the groups analysed (0 on a base-case row too).") \
    X(std::string, area_from, const std::string&, "Name of the area of the branch's from bus (empty without areas).") \
    X(std::string, area_to, const std::string&, "Name of the area of the branch's to bus (empty without areas).") \
    X(std::string, base_name, const std::string&, "Name of the branch.") \
    X(std::string, contingency_name, const std::string&, "Name of the contingency group; \"Base\" on a row of an overload in the base case.") \
    X(double, base_rating, double, "Rate of the branch (MW).") \
    X(double, contingency_rating, double, "Contingency rating of the branch, its rate times its contingency_factor (MW).") \
    X(double, srap_rating, double, "SRAP rating of the branch, its rate times its protection_rating_factor (MW).") \
    X(std::complex<double>, base_flow, const std::complex<double>&, "Absolute active flow of the branch in the base case (MW, as a complex number of imaginary part 0).") \
    X(std::complex<double>, post_contingency_flow, const std::complex<double>&, "Absolute active flow after the contingency (MW, imaginary part 0; 0 on a base-case row).") \
    X(std::complex<double>, post_srap_flow, const std::complex<double>&, "Absolute active flow after the SRAP action: the post-contingency flow less srap_power (MW, imaginary part 0; 0 on a base-case row).") \
    X(double, base_loading, double, "Loading in the base case, the absolute active flow over the rate, |P| / rate (p.u. of the rate).") \
    X(double, post_contingency_loading, double, "Loading after the contingency, the absolute active flow over the rate, |P| / rate (p.u. of the rate; 0 on a base-case row). The results' max_loading is |S| / rate and reads higher on a branch that carries reactive power.") \
    X(double, post_srap_loading, double, "Loading after the SRAP action (p.u. of the rate; 0 on a base-case row).") \
    X(std::string, msg_ov, const std::string&, "Verdict on the overload: \"Overload acceptable\", \"Overload not acceptable\" or \"Error\".") \
    X(std::string, msg_srap, const std::string&, "Verdict on the SRAP action: \"SRAP not needed\", \"SRAP applicable\", \"SRAP not applicable\" or \"Error\".") \
    X(double, srap_power, double, "Power the SRAP action moves to relieve the overload (MW).") \
    X(bool, solved_by_srap, bool, "Whether the SRAP action relieves the overload.")
// clang-format on

class ContingencyTableEntry {
public:
    ContingencyTableEntry(uint64_t time_index, double t_prob, uint64_t mon_idx, uint64_t con_group_idx,
                          std::string area_from, std::string area_to, std::string base_name,
                          std::string contingency_name, double base_rating, double contingency_rating,
                          double srap_rating, std::complex<double> base_flow, std::complex<double> post_contingency_flow,
                          std::complex<double> post_srap_flow, double base_loading, double post_contingency_loading,
                          double post_srap_loading, std::string msg_ov, std::string msg_srap, double srap_power,
                          bool solved_by_srap);

#define MIVO_ENTRY_MEMBER_(type, name, arg, doc) type name;
    MIVO_CONTINGENCY_ENTRY_FIELDS(MIVO_ENTRY_MEMBER_)
#undef MIVO_ENTRY_MEMBER_

    // Getters return numbers by value and texts and flows by reference; the
    // time_index setter takes a signed 32-bit value and stores it widened.
#define MIVO_ENTRY_ACCESSORS_(type, name, arg, doc)                                               \
    std::conditional_t<std::is_arithmetic_v<type>, type, const type&> get_##name() const { return name; } \
    void set_##name(arg value) { name = static_cast<type>(value); }
    MIVO_CONTINGENCY_ENTRY_FIELDS(MIVO_ENTRY_ACCESSORS_)
#undef MIVO_ENTRY_ACCESSORS_
};

// value in fixed notation with digits after the point (negative: 0),
// independent of the locale.
std::string double_to_text(double value, int32_t digits);
// "re + imj" / "re - |im|j", both parts with 6 digits.
std::string complex_to_text(const std::complex<double>& value);

// Shares of the SRAP power per kept bus: in order, each bus gives its whole
// available power while the relief stays within |required|; the first one
// that would exceed it gives the rest divided by |sensitivity|; the others 0.
arma::vec compute_srap_powers(const arma::vec& available, const arma::vec& sensitivity, double required);

// The contingency factor of every time step of a branch (std::invalid_argument
// for a factor of 0 or below, the branch unchanged).
void check_contingency_factor(BranchParent& branch, double factor);

// The matrix that takes the SRAP power used, dense or sparse; refers to the
// caller's matrix, which must outlive it.
class SrapPowerMatrix {
public:
    SrapPowerMatrix(arma::mat& dense) : dense_(&dense) {}
    SrapPowerMatrix(arma::sp_mat& sparse) : sparse_(&sparse) {}

    // Adds share at (row, col); std::out_of_range outside the matrix.
    void add(uint64_t row, uint64_t col, double share);

private:
    arma::mat* dense_ = nullptr;
    arma::sp_mat* sparse_ = nullptr;
};

class ContingencyResultsReport {
public:
    ContingencyResultsReport() = default;

    void add_entry(const ContingencyTableEntry& val);
    void add(uint64_t time_index, double t_prob, uint64_t mon_idx, uint64_t con_group_idx, const std::string& area_from,
             const std::string& area_to, const std::string& base_name, const std::string& contingency_name,
             double base_rating, double contingency_rating, double srap_rating,
             const std::complex<double>& base_flow, const std::complex<double>& post_contingency_flow,
             const std::complex<double>& post_srap_flow, double base_loading, double post_contingency_loading,
             double post_srap_loading, const std::string& msg_ov, const std::string& msg_srap, double srap_power,
             bool solved_by_srap);
    // Appends copies of other's rows (a report merged into itself doubles).
    void merge(const ContingencyResultsReport& other);
    // Moves other's rows to the end of this report.
    void merge(ContingencyResultsReport&& other);

    uint64_t size() const { return entries_.size(); }
    uint64_t nCols() const;
    static std::vector<std::string> get_headers();
    std::vector<int32_t> get_index() const;
    // A copy of the rows.
    std::vector<ContingencyTableEntry> entries() const { return entries_; }
    // The rows, read in place.
    const std::vector<ContingencyTableEntry>& rows() const { return entries_; }
    std::string to_string(int32_t digits) const;

    // Classifies the overloads of one contingency group at one time index
    // and appends rows: when contingency_idx is 0, first the branches
    // overloaded in the base case; then, per monitored branch, its
    // post-contingency overload against the base, contingency and SRAP
    // ratings, with the SRAP check when using_srap and both the factors and
    // the PTDF are given. The SRAP power used goes into srap_used_power at
    // (monitored branch, bus), or at (srap_row, bus) when srap_row is given.
    // Every index read for a monitored branch is checked before the first
    // row is appended (std::out_of_range); the PTDF rows, candidate buses
    // and SRAP cells are checked where they are read. A null group throws
    // std::invalid_argument.
    void analyze(uint64_t t, double t_prob, const arma::uvec& mon_idx, const NumericalCircuit& nc,
                 const arma::vec& base_flow, const arma::vec& base_loading, const arma::vec& contingency_flows,
                 const arma::vec& contingency_loadings, uint64_t contingency_idx,
                 const std::shared_ptr<ContingencyGroup>& contingency_group, double contingency_dead_band,
                 const arma::Col<int64_t>& F, const arma::Col<int64_t>& T, const arma::uvec& bus_area_indices,
                 const std::deque<std::string>& area_names, bool detailed_massive_report, int32_t top_n,
                 bool using_srap, const arma::vec& srap_ratings, double srap_dead_band, double srap_max_power,
                 bool srap_rever_to_nominal_rating, const LinearMultiContingency* multi_contingency,
                 const arma::mat* PTDF, const arma::vec& available_power, SrapPowerMatrix srap_used_power,
                 std::optional<uint64_t> srap_row = std::nullopt);

    std::vector<ContingencyTableEntry> entries_;
};

}  // namespace mivo
