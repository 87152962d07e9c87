/*
 * Checks that the option and result base types own their data and that the timer measures what it
 * should. The copy tests change the source after a copy or construction and then read the other
 * object, so shared storage would be noticed. The timing test needs no sleep or tolerance, because
 * it brackets the calls between two readings of the system clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/simulations/clustering_results.h"
#include "engine/simulations/options_template.h"
#include "engine/simulations/results_template.h"
#include "test_support.h"

using namespace mivo;
using mivo::testing_support::seconds_of;
using mivo::testing_support::system_clock_ns;

namespace {

// The first list ends up in time_array, the second in time_indices and the last in
// sampled_probabilities; the tests below rely on 5 and 0.75 as second values.
ClusteringResults sample_clustering() {
    return ClusteringResults({3, 7}, arma::ivec{0, 5}, arma::ivec{1, 2}, arma::vec{0.25, 0.75});
}

}  // namespace

TEST(OptionsTemplate, IsANamedSimulationOptionsDevice) {
    const OptionsTemplate options("PowerFlowOptions");
    EXPECT_EQ(options.name, "PowerFlowOptions");
    EXPECT_EQ(options.device_type, DeviceType::SimulationOptionsDevice);
    EXPECT_EQ(options.idtag.size(), 32u);
    EXPECT_EQ(options.code, "");
    EXPECT_EQ(options.comment, "");
    // Each new object draws its own idtag, so two of them must differ.
    EXPECT_NE(options.idtag, OptionsTemplate("other").idtag);

    const OptionsTemplate copy(options);  // a copy keeps its source's idtag
    EXPECT_EQ(copy.idtag, options.idtag);
}

TEST(ClusteringResults, CopiesAreDeep) {
    ClusteringResults original = sample_clustering();
    const ClusteringResults copy(original);
    // One change grows a container and two write in place, so both kinds of sharing would show in
    // the copy.
    original.time_array.push_back(9);
    original.time_indices(0) = 42;
    original.sampled_probabilities(1) = 0.0;
    EXPECT_EQ(copy.time_array.size(), 2u);
    EXPECT_EQ(copy.time_indices(0), 0);
    EXPECT_EQ(copy.sampled_probabilities(1), 0.75);
}

TEST(ResultsTemplate, StoresCopiesOfItsInputs) {
    arma::vec times{0.0, 3600.0};
    std::optional<ClusteringResults> clustering = sample_clustering();
    ResultsTemplate results("Power flow", times, StudyResultsType::PowerFlowTimeSeries, clustering);
    times(0) = -1.0;
    clustering->time_indices(1) = -1;

    EXPECT_EQ(results.name, "Power flow");
    EXPECT_EQ(results.study_results_type, StudyResultsType::PowerFlowTimeSeries);
    ASSERT_EQ(results.time_array.n_elem, 2u);
    EXPECT_EQ(results.time_array(0), 0.0);
    ASSERT_TRUE(results.clustering_results.has_value());
    EXPECT_EQ(results.clustering_results->time_indices(1), 5);
    EXPECT_EQ(results.elapsed, 0.0);
    // A start time of zero means tic has not run; the TicToc test builds on this.
    EXPECT_EQ(results.start_time.time_since_epoch().count(), 0);
}

TEST(ResultsTemplate, WithoutClusteringAndWithNoTimeSteps) {
    const ResultsTemplate results("study", arma::vec(), StudyResultsType::PowerFlow);
    EXPECT_FALSE(results.clustering_results.has_value());
    EXPECT_EQ(results.time_array.n_elem, 0u);
}

TEST(ResultsTemplate, TicToc) {
    ResultsTemplate results("study", arma::vec{0.0}, StudyResultsType::PowerFlow);
    int64_t before = system_clock_ns();
    results.toc();  // no tic yet: measured from the clock's epoch
    int64_t after = system_clock_ns();
    // With the start at the epoch, elapsed is the whole clock reading in seconds, so it must lie
    // between the two readings.
    EXPECT_GE(results.elapsed, seconds_of(before));
    EXPECT_LE(results.elapsed, seconds_of(after));

    before = system_clock_ns();
    results.tic();
    results.toc();
    after = system_clock_ns();
    EXPECT_GE(results.elapsed, 0.0);
    // tic and toc both run between the readings, so their difference cannot exceed the outer one.
    EXPECT_LE(results.elapsed, seconds_of(after - before));
}
