#pragma once
// Outcome of a curtailed snapshot and of a curtailment over many time
// indices. Powers in MW.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <armadillo>

namespace mivo {

class CurtailmentResults {
public:
    uint64_t time_index = 0;
    double time_value = 0.0;
    std::deque<std::string> generator_codes;  // one per entry of the grid's generator list
    arma::vec initial_dispatched_p;           // per circuit generator
    arma::vec redispatched_p;
    arma::vec displacements;        // redispatched_p - initial_dispatched_p
    arma::mat generator_p_profiles;  // one row per code, no columns
    bool solved = false;
    uint64_t iterations_performed = 0;

    uint64_t get_time_index() const { return time_index; }
    double get_time_value() const { return time_value; }
    const std::deque<std::string>& get_generator_codes() const { return generator_codes; }
    const arma::vec& get_initial_dispatched_p() const { return initial_dispatched_p; }
    const arma::vec& get_redispatched_p() const { return redispatched_p; }
    const arma::vec& get_displacements() const { return displacements; }
    const arma::mat& get_generator_p_profiles() const { return generator_p_profiles; }
    bool get_solved() const { return solved; }
    uint64_t get_iterations_performed() const { return iterations_performed; }

    // With verbose > 0, prints the non-zero displacements in ascending order
    // (ties in generator order), each as "<code> <value>", then
    // "Total of <down> MW down and <up> MW up". A position past the end of
    // generator_codes prints an empty code. std::logic_error
    // "sort_index(): detected NaN" before printing when a displacement is NaN.
    void print_totals(int32_t verbose) const;
};

class CurtailmentTimeSeriesResults {
public:
    // T = nt rows, G = codes.size() columns, all zero.
    CurtailmentTimeSeriesResults(const arma::vec& time_array, std::vector<std::string> codes);

    arma::vec time_array;
    std::vector<std::string> generator_codes;
    arma::mat initial_dispatched_p;  // T x G
    arma::mat redispatched_p;
    arma::mat displacements;
    arma::Col<int32_t> solved_values;
    arma::uvec iterations_performed;

    const arma::vec& get_time_array() const { return time_array; }
    const std::vector<std::string>& get_generator_codes() const { return generator_codes; }
    const arma::mat& get_initial_dispatched_p() const { return initial_dispatched_p; }
    const arma::mat& get_redispatched_p() const { return redispatched_p; }
    const arma::mat& get_displacements() const { return displacements; }
    const arma::Col<int32_t>& get_solved_values() const { return solved_values; }
    const arma::uvec& get_iterations_performed() const { return iterations_performed; }

    // Copies a snapshot into row t (t < T). std::invalid_argument when its
    // vectors do not have G entries; nothing is written then.
    void set_row(uint64_t t, const CurtailmentResults& snapshot);
};

}  // namespace mivo
