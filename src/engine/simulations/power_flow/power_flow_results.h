#pragma once
// Results of a time-series power flow: one row per time step in every result
// matrix, the error and convergence flag of each step and the convergence
// reports of every solve. Rows of time steps that were not solved are zero.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/simulations/power_flow/convergence_report.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "engine/simulations/results_template.h"

namespace mivo {

class MultiCircuit;

class PowerFlowResults : public ResultsTemplate {
public:
    // Name "Power flow", kind PowerFlowTimeSeries; every matrix has one row
    // per entry of time_array and one column per element, filled with zeros.
    PowerFlowResults(uint64_t nbus, uint64_t nbr, uint64_t nhvdc, uint64_t nvsc, uint64_t ngen, uint64_t nbatt,
                     uint64_t nsh, const arma::vec& time_array,
                     const std::optional<ClusteringResults>& clustering_results = std::nullopt);

    arma::cx_mat voltage;  // V, p.u.
    arma::cx_mat S;        // Scalc, MVA (also known as Sbus)
    arma::cx_mat Sf;
    arma::cx_mat St;
    arma::cx_mat If;
    arma::cx_mat It;
    arma::mat tap_module;
    arma::mat tap_angle;
    arma::cx_mat loading;
    arma::cx_mat losses;
    arma::mat losses_hvdc;  // real parts
    arma::mat Pf_hvdc;
    arma::mat Pt_hvdc;
    arma::mat loading_hvdc;
    arma::mat Pfp_vsc;
    arma::mat Pfn_vsc;
    arma::mat Pf_vsc;
    arma::cx_mat St_vsc;
    arma::mat If_vsc;
    arma::cx_mat It_vsc;
    arma::mat losses_vsc;
    arma::mat loading_vsc;
    arma::mat gen_p;
    arma::mat battery_p;
    arma::mat gen_q;
    arma::mat battery_q;
    arma::mat shunt_q;
    arma::vec error_values;              // per time step, norm_f
    arma::Col<int32_t> converged_values;  // per time step, 1 when converged
    std::vector<std::deque<ConvergenceReport>> reports;  // per time step

    // S under its other name.
    const arma::cx_mat& Sbus() const { return S; }

    // Copies the results of time step t into row t. Every size is checked
    // before anything is written: t past the last row raises
    // std::out_of_range, a vector whose length is not the column count of its
    // matrix std::logic_error; then nothing changes. Calls with different t
    // write disjoint entries and may run concurrently.
    void store_slice(const NumericPowerFlowResults& results, uint64_t t);

    // Summaries over the last entry of every report of every time step:
    // converged when every report's last attempt converged (true without
    // reports; a report without attempts counts as not converged); the
    // largest last error (NaN when a last error is NaN), elapsed time and
    // iteration count (0 without).
    bool report_converged() const;
    double report_error() const;
    double report_elapsed() const;
    uint64_t report_iterations() const;

    // Writes the results as a zip archive of CSV tables ("results/",
    // "metadata/" and "reports/" entries) labelled with the devices of grid,
    // the grid that was solved (power_flow_results_archive.cpp).
    // std::runtime_error when the results do not fit the grid or the file
    // cannot be written; nothing is written then.
    void export_csv_zip(const std::string& zip_file_path, const MultiCircuit& grid) const;
};

}  // namespace mivo
