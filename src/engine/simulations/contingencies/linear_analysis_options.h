#pragma once
// Settings of the linear (PTDF/LODF) contingency method.

namespace mivo {

struct LinearAnalysisOptions {
    LinearAnalysisOptions(bool distribute_slack = false, bool correct_values = true, double ptdf_threshold = 0.001,
                          double lodf_threshold = 0.001)
        : distribute_slack(distribute_slack),
          correct_values(correct_values),
          ptdf_threshold(ptdf_threshold),
          lodf_threshold(lodf_threshold) {}

    bool distribute_slack;  // spread the slack over the PV and slack buses
    bool correct_values;    // zero LODF values beyond ±1.2
    double ptdf_threshold;  // for the consumers of the factors
    double lodf_threshold;
};

}  // namespace mivo
