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

void bind_options_template(py::module_& m) {
    py::class_<OptionsTemplate, EditableDevice, std::shared_ptr<OptionsTemplate>> cls(m, "OptionsTemplate",
                                                                                      py::module_local());
    cls.def(py::init<std::string>(), py::arg("name"),
            "Constructor for OptionsTemplate.\n\n:param name: The name of the options template.");
}

void bind_clustering_results(py::module_& m) {
    py::class_<ClusteringResults> cls(m, "ClusteringResults", py::module_local());
    cls.def(py::init<std::deque<uint64_t>, arma::ivec, arma::ivec, arma::vec>(), py::arg("time_array"),
            py::arg("time_indices"), py::arg("original_sample_idx"), py::arg("sampled_probabilities"));
    readonly(cls, "time_array", &ClusteringResults::time_array);
    readonly(cls, "time_indices", &ClusteringResults::time_indices);
    readonly(cls, "original_sample_idx", &ClusteringResults::original_sample_idx);
    readonly(cls, "sampled_probabilities", &ClusteringResults::sampled_probabilities);
}

void bind_results_template(py::module_& m) {
    py::class_<ResultsTemplate> cls(m, "ResultsTemplate", py::module_local());
    cls.def(py::init<std::string, const arma::vec&, StudyResultsType, const std::optional<ClusteringResults>&>(),
            py::arg("name"), py::arg("time_array"), py::arg("study_results_type"),
            py::arg("clustering_results") = py::none());
    readonly(cls, "name", &ResultsTemplate::name);
    readonly(cls, "time_array", &ResultsTemplate::time_array);
    readonly(cls, "study_results_type", &ResultsTemplate::study_results_type);
    // A view of the stored clustering results; it keeps the results alive.
    cls.def_property_readonly(
        "clustering_results",
        [](const ResultsTemplate& self) -> const std::optional<ClusteringResults>& { return self.clustering_results; },
        py::return_value_policy::reference_internal);
    readonly(cls, "elapsed", &ResultsTemplate::elapsed);
    cls.def("tic", &ResultsTemplate::tic);
    cls.def("toc", &ResultsTemplate::toc);
}

}  // namespace mivo::bindings
