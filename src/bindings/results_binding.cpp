// The study bases: OptionsTemplate (a named EditableDevice),
// ClusteringResults and ResultsTemplate.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/simulations/clustering_results.h"
#include "engine/simulations/options_template.h"
#include "engine/simulations/results_template.h"

namespace mivo::bindings {

// Creating the class looks up EditableDevice at once, so the import fails if the device bases are
// not registered by then. The shared_ptr holder has to agree with the one the base was bound with.
void bind_options_template(py::module_& m) {
    py::class_<OptionsTemplate, EditableDevice, std::shared_ptr<OptionsTemplate>> cls(
        m, "OptionsTemplate",
        "The engine base of the power-flow, contingency and curtailment settings: a named EditableDevice, "
        "OptionsTemplate(name). Python code uses those settings classes (PowerFlowOptions, "
        "ContingencyAnalysisOptions, CurtailmentOptions) directly.",
        py::module_local());
    cls.def(py::init<std::string>(), py::arg("name"),
            "Constructor for OptionsTemplate.\n\n:param name: The name of the options template.");
}

// No holder is named, so pybind11 uses its default, std::unique_ptr: Python owns the object, and a
// bound function can take it by reference or by value but not as a shared_ptr.
void bind_clustering_results(py::module_& m) {
    py::class_<ClusteringResults> cls(
        m, "ClusteringResults",
        "The representative time steps of a clustered time series and their probabilities; the time-series studies "
        "take it as an optional argument and keep a copy in their results.",
        py::module_local());
    // The py::arg names are matched to the constructor's types by position only. time_indices and
    // original_sample_idx are both arma::ivec, so swapping their names would still compile and
    // would silently exchange the two arrays. The time values are unsigned 64-bit integers, so a
    // negative one is refused with a TypeError.
    cls.def(py::init<std::deque<uint64_t>, arma::ivec, arma::ivec, arma::vec>(), py::arg("time_array"),
            py::arg("time_indices"), py::arg("original_sample_idx"), py::arg("sampled_probabilities"),
            "Clustering results from their four arrays (kept as given).");
    readonly(cls, "time_array", &ClusteringResults::time_array, "The time values, kept as given.");
    readonly(cls, "time_indices", &ClusteringResults::time_indices, "The representative time indices.");
    readonly(cls, "original_sample_idx", &ClusteringResults::original_sample_idx,
             "The original sample indices, kept as given.");
    readonly(cls, "sampled_probabilities", &ClusteringResults::sampled_probabilities,
             "The sampled probability of each representative time index.");
}

// The time array is a vector of doubles here, unlike the integer time values of ClusteringResults.
// A results class that names this one as its pybind11 base has to be registered later.
void bind_results_template(py::module_& m) {
    py::class_<ResultsTemplate> cls(m, "ResultsTemplate",
                                    "The base of the time-series results classes: their name, time array, kind of "
                                    "study, clustering and run time.",
                                    py::module_local());
    // None converts to an empty optional, which stands for a study without clustering. As a
    // default it also needs no registered class, while a ClusteringResults object would have to be
    // convertible at this point.
    cls.def(py::init<std::string, const arma::vec&, StudyResultsType, const std::optional<ClusteringResults>&>(),
            py::arg("name"), py::arg("time_array"), py::arg("study_results_type"),
            py::arg("clustering_results") = py::none(), "A results base with the given name, time array and kind.");
    readonly(cls, "name", &ResultsTemplate::name, "The study's name, such as \"Power flow\".");
    // With 24 time values, for example, nt is 24 and each result matrix has 24 rows.
    readonly(cls, "time_array", &ResultsTemplate::time_array,
             "The time values of the steps (float array (nt,)); nt is the number of rows of every result matrix.");
    readonly(cls, "study_results_type", &ResultsTemplate::study_results_type, "The kind of study (a StudyResultsType).");
    // A view of the stored clustering results; it keeps the results alive.
    cls.def_property_readonly(
        "clustering_results",
        [](const ResultsTemplate& self) -> const std::optional<ClusteringResults>& { return self.clustering_results; },
        py::return_value_policy::reference_internal, "The ClusteringResults the study was given, or None.");
    readonly(cls, "elapsed", &ResultsTemplate::elapsed, "Seconds the study took (set by toc()).");
    // Call tic() before the work and toc() after it, then read elapsed. There is one elapsed
    // value, so a further toc() replaces it; read it first when timing several spans.
    cls.def("tic", &ResultsTemplate::tic, "Start the clock for toc().");
    cls.def("toc", &ResultsTemplate::toc, "Set elapsed to the seconds since tic().");
}

}  // namespace mivo::bindings
