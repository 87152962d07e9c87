// The investments evaluation from Python: the NSGA-III and study options,
// the results with their archive, the function that runs the study, and a
// test hook that runs the optimiser on the DTLZ problems.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/conversions.h"
#include "bindings/registration.h"
#include "bindings/study_call.h"
#include "engine/assets/multi_circuit.h"
#include "engine/devices/contingency.h"
#include "engine/simulations/investments/dtlz_problems.h"
#include "engine/simulations/investments/investments_evaluation.h"
#include "engine/simulations/investments/nsga3_optimizer.h"

namespace mivo::bindings {

namespace {

using Options = InvestmentsEvaluationOptions;
using Results = InvestmentsEvaluationResults;

// Lets Python configure and run the investments study and read its results. A call to
// investments_evaluation rejects None, copies the grid and the options while the interpreter lock
// is held, runs the study on those copies without the lock, and hands the results object to
// Python. The nested option objects are stored by value inside the study options.
// bind_nsga3_options must run before bind_investments_evaluation, which converts a default options
// object during registration; the power flow option types and the enums must be registered earlier
// still.
constexpr const char* kInvestmentsDoc =
    "\nEvaluate investment-group portfolios.\n\nThe returned :class:`InvestmentsEvaluationResults` exposes the "
    "evaluated\ndecision matrix ``x``, objective matrix ``f``, sorted Pareto indices, and the\nbest compromise "
    "selected from the normalized objective space.\n";

// Callers take pointers so that None arrives as nullptr and gives a TypeError naming the argument.
// The reference returned points at the caller's object, so copy it if it must outlive the call.
template <typename T>
const T& required(const T* value, const char* what) {
    if (value == nullptr) throw py::type_error(std::string(what) + " must not be None");
    return *value;
}

// The OPF settings a study starts with: those of OptimalPowerFlowOptions()
// with the interior-point trust radius 0.9.
OptimalPowerFlowOptions default_study_opf_options() {
    // Used both for the default of opf_options in the class constructor and for the default
    // options of investments_evaluation, so the two starting points stay the same.
    OptimalPowerFlowOptions o;
    o.ips_trust_radius = 0.9;
    return o;
}

// A member option object: a read refers to the member (the owner stays
// alive while the reference does); a write copies every field.
template <typename PyClass, typename T>
void held_option(PyClass& cls, const char* name, T Options::*member) {
    // Because the getter points into the owner, options.pf_options.some_field = v changes the
    // options themselves. The setter keeps the name pointer without copying the text, so pass a
    // string literal.
    cls.def_property(
        name, [member](Options& self) -> T* { return &(self.*member); },
        [member, name](Options& self, const T* value) { self.*member = required(value, name); },
        py::return_value_policy::reference_internal);
}

// Converts from fixed 64-bit integers to Armadillo's own index type, whose width depends on how
// the library is configured.
arma::uvec to_uvec(const arma::Col<uint64_t>& v) { return arma::conv_to<arma::uvec>::from(v); }

// A copy that shares nothing Python can change: the contingency groups the
// OPF settings name are copied too (the study finds groups by idtag).
Options private_copy(const Options& options) {
    // Copying a shared_ptr shares its target, so this copy alone would still point at the groups
    // Python holds. The loop puts a new group in place of each one; null entries stay null, and an
    // absent list is skipped.
    Options copy = options;
    if (copy.opf_options.contingency_groups_used)
        for (auto& group : *copy.opf_options.contingency_groups_used)
            if (group) group = std::make_shared<ContingencyGroup>(*group);
    return copy;
}

}  // namespace

void bind_nsga3_options(py::module_& m) {
    // Registered before the study options below, whose nsga3_options default is converted to a
    // Python object on the spot and needs this type to be known.
    py::class_<Nsga3Options> n(m, "Nsga3Options",
                               "The settings of the NSGA-III optimiser of investments_evaluation: population size, "
                               "offspring per generation, normalisation epsilon, and the crossover and mutation "
                               "probabilities and distribution indices (eta).",
                               py::module_local());
    // The two sizes are independent: population_size=200 alone leaves n_offsprings at 92.
    n.def(py::init<uint64_t, uint64_t, double, double, double, double, double, int32_t, uint64_t>(),
          py::arg("population_size") = 92, py::arg("n_offsprings") = 92, py::arg("normalization_epsilon") = 1e-12,
          py::arg("crossover_probability") = 1.0, py::arg("crossover_eta") = 30.0,
          py::arg("mutation_probability") = 0.0, py::arg("mutation_eta") = 20.0, py::arg("verbose") = 0,
          py::arg("seed") = 1);
    property(n, "population_size", &Nsga3Options::population_size);
    property(n, "n_offsprings", &Nsga3Options::n_offsprings);
    property(n, "normalization_epsilon", &Nsga3Options::normalization_epsilon);
    property(n, "crossover_probability", &Nsga3Options::crossover_probability);
    property(n, "crossover_eta", &Nsga3Options::crossover_eta);
    property(n, "mutation_probability", &Nsga3Options::mutation_probability);
    property(n, "mutation_eta", &Nsga3Options::mutation_eta);
    property(n, "verbose", &Nsga3Options::verbose);
    property(n, "seed", &Nsga3Options::seed);

    py::class_<Options> cls(m, "InvestmentsEvaluationOptions",
                            "The settings of investments_evaluation: how many portfolios to evaluate (max_eval), "
                            "the search method (solver, an InvestmentEvaluationMethod), what each portfolio is "
                            "scored by (objective_type, an InvestmentsEvaluationObjectives: a power flow or an "
                            "optimal power flow, with pf_options or opf_options), the NSGA-III settings, the time "
                            "steps, the worker threads and the random seed.",
                            py::module_local());
    // The default option objects are created once, at registration, and shared by later calls.
    // This does no harm because each new object stores its own copies: changing options.pf_options
    // afterwards leaves the default untouched. An explicit None is a TypeError, not a request for
    // the default.
    cls.def(py::init([](uint64_t max_eval, InvestmentEvaluationMethod solver,
                        InvestmentsEvaluationObjectives objective_type, const PowerFlowOptions* pf_options,
                        const OptimalPowerFlowOptions* opf_options, const Nsga3Options* nsga3_options,
                        std::vector<uint64_t> time_indices, int32_t n_threads, int32_t verbose, uint64_t seed) {
                return Options(max_eval, solver, objective_type, required(pf_options, "pf_options"),
                               required(opf_options, "opf_options"), required(nsga3_options, "nsga3_options"),
                               std::move(time_indices), n_threads, verbose, seed);
            }),
            py::arg("max_eval") = 100, py::arg("solver") = InvestmentEvaluationMethod::NSGA3,
            py::arg("objective_type") = InvestmentsEvaluationObjectives::PowerFlow,
            py::arg("pf_options") = py::cast(std::make_shared<PowerFlowOptions>()),
            py::arg("opf_options") = py::cast(default_study_opf_options()),
            py::arg("nsga3_options") = py::cast(Nsga3Options()), py::arg("time_indices") = std::vector<uint64_t>{},
            py::arg("n_threads") = 0, py::arg("verbose") = 0, py::arg("seed") = 1);
    property(cls, "max_eval", &Options::max_eval);
    property(cls, "solver", &Options::solver);
    property(cls, "objective_type", &Options::objective_type);
    held_option(cls, "pf_options", &Options::pf_options);
    held_option(cls, "opf_options", &Options::opf_options);
    held_option(cls, "nsga3_options", &Options::nsga3_options);
    property(cls, "time_indices", &Options::time_indices);
    property(cls, "n_threads", &Options::n_threads);
    property(cls, "verbose", &Options::verbose);
    // A separate field from nsga3_options.seed; setting one does not change the other.
    property(cls, "seed", &Options::seed);
}

void bind_investments_evaluation_results(py::module_& m) {
    // The unique_ptr holder matches what investments_evaluation returns, so the results move to
    // Python without a copy and have a single owner.
    py::class_<Results, std::unique_ptr<Results>, ResultsTemplate> cls(
        m, "InvestmentsEvaluationResults",
        "What investments_evaluation returns: one row per portfolio evaluated (up to max_eval rows, eval_count "
        "filled) with its decision per investment group (x, columns named in x_names) and its objectives (f, "
        "columns named in f_names), the best combination and its objectives, and the NSGA-III population; "
        "export_csv_zip writes them as CSV tables.",
        py::module_local());
    readonly(cls, "x", &Results::x);
    readonly(cls, "f", &Results::f);
    readonly(cls, "x_names", &Results::x_names);
    readonly(cls, "f_names", &Results::f_names);
    // Each read builds a new array, so changing it in Python does not alter the results.
    cls.def_property_readonly("sorting_indices", [](const Results& r) { return to_uvec(r.sorting_indices); });
    readonly(cls, "best_combination", &Results::best_combination);
    readonly(cls, "best_objectives", &Results::best_objectives);
    readonly(cls, "eval_count", &Results::eval_count);
    readonly(cls, "max_eval", &Results::max_eval);
    readonly(cls, "plot_x_idx", &Results::plot_x_idx);
    readonly(cls, "plot_y_idx", &Results::plot_y_idx);
    // arma::mat makes a copy, so the array does not depend on the results object staying alive.
    cls.def_property_readonly("moo_population_X", [](const Results& r) { return arma::mat(r.moo.X); });
    cls.def_property_readonly("moo_population_F", [](const Results& r) { return arma::mat(r.moo.F); });
    cls.def_property_readonly("moo_n_eval", [](const Results& r) { return r.moo.n_eval; });
    cls.def_property_readonly("moo_n_gen", [](const Results& r) { return r.moo.n_gen; });
    cls.def_property_readonly("moo_completed", [](const Results& r) { return r.moo.completed; });
    cls.def_property_readonly("moo_message", [](const Results& r) { return r.moo.message; });
    // The grid is checked before the export starts, so passing None raises a TypeError and writes
    // nothing.
    cls.def(
        "export_csv_zip",
        [](const Results& r, const std::string& zip_file_path, const MultiCircuit* grid) {
            r.export_csv_zip(zip_file_path, required(grid, "grid"));
        },
        py::arg("zip_file_path"), py::arg("grid"));
}

void bind_investments_evaluation(py::module_& m) {
    // The options used when none are given: built once, read by every call.
    py::object default_options = py::cast(Options(100, InvestmentEvaluationMethod::NSGA3,
                                                  InvestmentsEvaluationObjectives::PowerFlow, PowerFlowOptions(),
                                                  default_study_opf_options(), Nsga3Options(), {}, 0, 0, 1));
    m.def(
        "investments_evaluation",
        [](const MultiCircuit* grid, const Options* options, const std::optional<Logger>& logger,
           const std::optional<ClusteringResults>& clustering_results) {
            // The study runs without the interpreter lock: it works on private copies, taken here with the
            // lock held, so other Python threads may change the grid and the options meanwhile.
            const MultiCircuit g = required(grid, "grid").copy();
            // Passing options=None is a TypeError; the default applies just when the argument is
            // left out.
            const Options o = private_copy(required(options, "options"));
            // The lambda refers to the local copies, which works because the study finishes before
            // this function returns. The results become a Python object after that, with the lock
            // held again.
            return run_study_released(
                [&] { return std::make_unique<Results>(investments_evaluation(g, o, logger, clustering_results)); });
        },
        py::arg("grid"), py::arg("options") = default_options, py::arg("logger") = py::none(),
        py::arg("clustering_results") = py::none(), kInvestmentsDoc);

    // Test support: NSGA-III on a DTLZ problem, every other setting at its default.
    py::module_ t = m.def_submodule("_testing", "Internal test support of pymivo; not part of its API.");
    // No argument has a default, so a test must state the seed and the sizes itself.
    t.def(
        "nsga3_dtlz",
        [](const std::string& name, uint64_t n_var, uint64_t n_obj, uint64_t population_size, uint64_t max_eval,
           uint64_t seed) {
            const DtlzProblem problem(name, n_var, n_obj);
            Nsga3Options o;
            // Both counts are set, since n_offsprings does not follow population_size by itself.
            o.population_size = population_size;
            o.n_offsprings = population_size;
            const Nsga3Result r = run_study_released([&] { return nsga3_optimize(problem, o, max_eval, seed, 0); });
            // The dict is built after the run and outside the lambda, because creating Python
            // objects needs the interpreter lock.
            py::dict d;
            d["X"] = arma::mat(r.X);
            d["F"] = arma::mat(r.F);
            d["n_gen"] = r.n_gen;
            d["n_eval"] = r.n_eval;
            return d;
        },
        py::arg("name"), py::arg("n_var"), py::arg("n_obj"), py::arg("population_size"), py::arg("max_eval"),
        py::arg("seed"));
}

}  // namespace mivo::bindings
