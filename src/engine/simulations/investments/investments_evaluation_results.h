#pragma once
// The results of an investments evaluation: the evaluated decision and
// objective rows, the ranking of the distinct decisions, the best
// compromise, the NSGA-III outcome and the log; written as a zip archive of
// CSV tables.

#include <cstdint>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/simulations/investments/nsga3_records.h"
#include "engine/simulations/results_template.h"
#include "utils/logger.h"

namespace mivo {

class MultiCircuit;

inline constexpr const char* kInvestmentCapacityExceeded = "InvestmentsEvaluationResults capacity exceeded";
inline constexpr const char* kInvestmentRowCountsDiffer = "Investment evaluation X/F row counts differ";
inline constexpr const char* kInvestmentRowDimensions =
    "Investment evaluation row dimensions do not match result matrices";

class InvestmentsEvaluationResults : public ResultsTemplate {
public:
    // Capacity rows of zeros for n_groups decisions and the objective names.
    InvestmentsEvaluationResults(uint64_t capacity, std::vector<std::string> x_names,
                                 std::vector<std::string> f_names, int32_t plot_x_idx, int32_t plot_y_idx);

    arma::mat x;
    arma::mat f;
    std::vector<std::string> x_names;
    std::vector<std::string> f_names;
    arma::Col<uint64_t> sorting_indices;
    arma::vec best_combination;
    arma::vec best_objectives;
    uint64_t eval_count = 0;
    uint64_t max_eval = 0;  // row capacity
    int32_t plot_x_idx = 0;
    int32_t plot_y_idx = 0;
    Nsga3Result moo;
    Logger logger;

    // The archive entries, in order (std::runtime_error when the grid's
    // group count differs from the columns of x).
    std::vector<std::pair<std::string, std::string>> csv_entries(const MultiCircuit& grid) const;
    // Writes the archive; nothing is written when an entry cannot be built
    // or the archive fails.
    void export_csv_zip(const std::string& zip_file_path, const MultiCircuit& grid) const;
};

// Appends the rows of X and F (std::invalid_argument when their row counts
// or widths differ from the results', std::out_of_range past the capacity;
// rows stored before a failing one stay).
void add_evaluation(InvestmentsEvaluationResults& results, const arma::mat& X, const arma::mat& F);

// Trims to the recorded rows and ranks the distinct decisions. The ideal
// and nadir points of the best compromise are taken over the rows without
// a failure value (over all rows when every row failed).
void finalize(InvestmentsEvaluationResults& results);

}  // namespace mivo
