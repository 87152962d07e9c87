#pragma once
// The result of one power flow of one circuit or island: bus voltages and
// powers, branch, converter and link flows, losses and loadings, device
// powers, the error and convergence flag, and the report of every attempt.
// Units: V, If, It per unit; Scalc, Sf, St, losses in MVA; loading the
// complex ratio of the from-end power to the rating; device powers in MW and
// MVAr; norm_f per unit.

#include <chrono>
#include <cstdint>
#include <deque>

#include <armadillo>

#include "engine/simulations/power_flow/convergence_report.h"
#include "utils/enumerations.h"

namespace mivo {

class NumericPowerFlowResults {
public:
    // Every bus, branch, HVDC and VSC vector sized and zero; the device
    // power vectors empty (whoever fills them sizes them).
    NumericPowerFlowResults(uint64_t nbus = 0, uint64_t nbr = 0, uint64_t nhvdc = 0, uint64_t nvsc = 0);

    NumericPowerFlowResults(const NumericPowerFlowResults&) = default;
    NumericPowerFlowResults& operator=(const NumericPowerFlowResults&) = default;
    // Moving takes over the vectors and the reports; the source is left with
    // no reports.
    NumericPowerFlowResults(NumericPowerFlowResults&& other) noexcept;
    NumericPowerFlowResults& operator=(NumericPowerFlowResults&& other) noexcept;
    ~NumericPowerFlowResults() = default;

    arma::cx_vec V;        // nbus
    arma::cx_vec Scalc;    // nbus
    arma::cx_vec Sf;       // nbr
    arma::cx_vec St;       // nbr
    arma::cx_vec If;       // nbr
    arma::cx_vec It;       // nbr
    arma::cx_vec loading;  // nbr
    arma::cx_vec losses;   // nbr
    arma::vec tap_module;  // nbr
    arma::vec tap_angle;   // nbr
    arma::vec Pfp_vsc;     // nvsc
    arma::vec Pfn_vsc;
    arma::vec Pf_vsc;
    arma::cx_vec St_vsc;
    arma::vec If_vsc;
    arma::cx_vec It_vsc;
    arma::vec losses_vsc;
    arma::vec loading_vsc;
    arma::cx_vec Sf_hvdc;  // nhvdc
    arma::cx_vec St_hvdc;
    arma::cx_vec losses_hvdc;
    arma::vec loading_hvdc;
    arma::vec gen_p;  // per generator, MW
    arma::vec battery_p;
    arma::vec gen_q;
    arma::vec battery_q;
    arma::vec shunt_q;  // per shunt, MVAr
    double norm_f = 0.0;
    bool converged = false;
    int64_t iterations = 0;
    double elapsed = 0.0;  // seconds
    SolverType method = SolverType::NoSolver;
    bool awaiting_first_island = true;
    std::deque<ConvergenceReport> reports;
    std::chrono::system_clock::time_point start_time{};

    // start_time = now.
    void tic();
    // elapsed = seconds since start_time (since the clock's epoch without tic).
    void toc();

    // Resets what the linear methods do not compute: tap_module to 1; the
    // tap angles, losses and every VSC and HVDC vector to 0.
    void fill_ones();

    // Clears the branch results of a method that starts afresh: tap_module
    // to 1; tap_angle and every branch, VSC and HVDC flow vector to 0. The
    // voltages, bus powers and device powers stay.
    void reset_branch_results();

    // Writes an island's results at the given circuit positions (buses,
    // branches, HVDC links, converters); norm_f takes the larger of the two
    // (a NaN on either side counts as the larger), converged the island's
    // flag for the first island and the logical and afterwards, and a copy
    // of the island's first report is appended. Every index is checked
    // first: an index past this result's vectors, or an index vector longer
    // than the island's, raises std::out_of_range and nothing changes.
    void apply_from_island(const NumericPowerFlowResults& island, const arma::uvec& b_idx, const arma::uvec& br_idx,
                           const arma::uvec& hvdc_idx, const arma::uvec& vsc_idx);
    // apply_from_island of the result of an island that is the whole
    // circuit (every position its own, no HVDC link or converter): its bus
    // and branch vectors are taken over instead of copied, whatever this
    // result's were.
    void take_whole_island(NumericPowerFlowResults&& island);
};

// The larger of two mismatch errors, a NaN on either side counting as the
// larger: a non-finite mismatch is never hidden by a finite one.
double larger_error(double a, double b);

}  // namespace mivo
