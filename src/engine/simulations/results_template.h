#pragma once
// The common part of the time-series results of the studies: name, time
// array, kind of study, the clustering the study was given and the elapsed
// wall-clock time.

#include <chrono>
#include <optional>
#include <string>

#include <armadillo>

#include "engine/simulations/clustering_results.h"
#include "utils/enumerations.h"

namespace mivo {

class ResultsTemplate {
public:
    // Copies the time array and, when present, the clustering results.
    ResultsTemplate(std::string name, const arma::vec& time_array, StudyResultsType study_results_type,
                    const std::optional<ClusteringResults>& clustering_results = std::nullopt);

    std::string name;
    arma::vec time_array;
    StudyResultsType study_results_type;
    std::optional<ClusteringResults> clustering_results;
    double elapsed = 0.0;  // seconds
    std::chrono::system_clock::time_point start_time{};  // the clock's epoch until tic()

    // Starts the wall clock.
    void tic();
    // Seconds since the last tic() (since the clock's epoch without one).
    void toc();
};

}  // namespace mivo
