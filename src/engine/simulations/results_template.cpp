/*
 * Fills the common fields of a study's results and times it: tic() stores a start instant, toc()
 * turns the time since then into elapsed. The start stays in place, so a repeated toc() measures
 * from the same tic().
 */
#include "engine/simulations/results_template.h"

#include <cstdint>
#include <utility>

namespace mivo {

ResultsTemplate::ResultsTemplate(std::string name_, const arma::vec& time_array_,
                                 StudyResultsType study_results_type_,
                                 const std::optional<ClusteringResults>& clustering_results_)
    : name(std::move(name_)),
      time_array(time_array_),
      study_results_type(study_results_type_),
      clustering_results(clustering_results_) {}

void ResultsTemplate::tic() { start_time = std::chrono::system_clock::now(); }

void ResultsTemplate::toc() {
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - start_time).count();
    // Whole nanoseconds to seconds: 1500000000 gives 1.5.
    elapsed = static_cast<double>(ns) / 1e9;
}

}  // namespace mivo
