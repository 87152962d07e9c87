#pragma once
// The results of the contingency analyses: over time indices, the worst
// post-contingency loading per time index and branch; at one time index,
// the full result of every contingency group. Both carry the report.

#include <chrono>
#include <cstdint>
#include <optional>

#include <armadillo>

#include "engine/simulations/clustering_results.h"
#include "engine/simulations/contingencies/contingency_report.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "engine/simulations/results_template.h"

namespace mivo {

class ContingencyAnalysisResults : public ResultsTemplate {
public:
    // Only nbus, nbr and the time array shape the matrices.
    ContingencyAnalysisResults(uint64_t nbus, uint64_t nbr, uint64_t nhvdc, uint64_t nvsc, uint64_t ngen,
                               uint64_t nbatt, uint64_t nsh, const arma::vec& time_array,
                               const std::optional<ClusteringResults>& clustering_results = std::nullopt);

    arma::cx_mat S;                // nt x nbus, never written
    arma::cx_mat max_flows;        // nt x nbr
    arma::cx_mat max_loading;      // nt x nbr
    arma::mat overload_count;      // nt x nbr: raises of the maximum
    arma::mat overload_sum;        // nt x nbr, never written
    arma::mat overload_mean;       // nt x nbr, never written
    arma::mat std_dev_overload;    // nt x nbr, never written
    arma::mat srap_used_power;     // nt x nbus
    ContingencyResultsReport report;

    // Folds one post-contingency state into row t_idx: where the loading's
    // modulus is strictly above the stored one, the flow and loading are
    // stored and the count raised. The row is checked first
    // (std::out_of_range), then the lengths (std::invalid_argument), before
    // anything is written.
    void setContingency(const NumericPowerFlowResults& results, uint64_t t_idx);
    void setContingency(const arma::vec& Pf, const arma::vec& loading, uint64_t t_idx);
};

class ContingencySnapshotResults {
public:
    ContingencySnapshotResults(uint64_t nbus = 0, uint64_t nbr = 0, uint64_t nhvdc = 0, uint64_t nvsc = 0,
                               uint64_t ncon = 0);

    arma::cx_mat voltage;  // ncon x nbus
    arma::cx_mat Sbus;
    arma::cx_mat Sf;  // ncon x nbr
    arma::cx_mat St;
    arma::cx_mat If_;
    arma::cx_mat It;
    arma::cx_mat loading;
    arma::cx_mat losses;
    arma::mat Pfp_vsc;  // ncon x nvsc
    arma::mat Pfn_vsc;
    arma::mat Pf_vsc;
    arma::cx_mat St_vsc;
    arma::mat If_vsc;
    arma::cx_mat It_vsc;
    arma::mat loading_vsc;
    arma::mat losses_vsc;
    arma::mat Pf_hvdc;  // ncon x nhvdc
    arma::mat Pt_hvdc;
    arma::mat loading_hvdc;
    arma::mat losses_hvdc;
    arma::vec error_values;                // ncon
    arma::Col<int32_t> converged_values;   // ncon
    arma::sp_mat srap_used_power;          // nbr x nbus, SRAP power per monitored branch and bus
    std::chrono::system_clock::time_point start_time{};
    ContingencyResultsReport report_;
    double elapsed = 0.0;

    void tic();
    void toc();
    ContingencyResultsReport report() const { return report_; }

    // The same shapes with the dense blocks left unfilled, for a caller that
    // writes every row by set_contingency(s) from power flows before any is
    // read (zero-filling them first would be a serial pass over every block).
    static ContingencySnapshotResults unfilled(uint64_t nbus, uint64_t nbr, uint64_t nhvdc, uint64_t nvsc,
                                               uint64_t ncon);
    // The same shapes with Sf, St and loading left unfilled and the other
    // blocks zero, for a caller that writes every row of those three by
    // set_linear_contingencies before any is read; their pages are mapped
    // on up to `threads` threads.
    static ContingencySnapshotResults linear_unfilled(uint64_t nbus, uint64_t nbr, uint64_t nhvdc, uint64_t nvsc,
                                                      uint64_t ncon, unsigned threads = 1);

    // Row c_idx from one power flow; the row is checked first
    // (std::out_of_range), then every vector's length against the columns
    // (std::invalid_argument), before anything is written.
    void set_contingency(const NumericPowerFlowResults& results, uint64_t c_idx);
    // Rows first_row ... first_row + n - 1 from n power flows, with the
    // checks above for every row before anything is written. The matrices
    // are column-major: a block of consecutive rows is written per column,
    // instead of one element per cache line and row.
    void set_contingencies(const NumericPowerFlowResults* const* results, size_t n, uint64_t first_row);
    // Sf = Pf_, St = -Pf_ and loading of row c_idx from a linear state.
    void set_contingency(const arma::vec& Pf_, const arma::vec& loading_, uint64_t c_idx);
    // The same for rows first_row ... first_row + n - 1 from n linear states
    // stored branch by branch: the flow and loading of row first_row + j on
    // branch i at flows[i * n + j] and loadings[i * n + j]. The rows are
    // checked first (std::out_of_range); each column then gets its n rows in
    // one contiguous write.
    void set_linear_contingencies(const double* flows, const double* loadings, size_t n, uint64_t first_row);

private:
    enum class Fill { Zeros, None, AllButLinear };
    void size_blocks(uint64_t nbus, uint64_t nbr, uint64_t nhvdc, uint64_t nvsc, uint64_t ncon, Fill fill,
                     unsigned threads = 1);
};

}  // namespace mivo
