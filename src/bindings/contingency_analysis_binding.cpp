// The contingency analysis from Python: the report and its rows, the
// options, the two results classes and run_contingencies /
// run_contingencies_at. None is refused with TypeError wherever an object is
// required, before the engine runs; the interpreter lock is held for the
// whole analysis (the workers never touch Python objects).

#include <complex>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "bindings/study_call.h"
#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/contingencies/contingency_analysis.h"
#include "engine/simulations/contingencies/contingency_analysis_options.h"
#include "engine/simulations/contingencies/contingency_analysis_results.h"
#include "engine/simulations/contingencies/contingency_report.h"
#include "engine/simulations/contingencies/linear_multi_contingency.h"
#include "utils/logger.h"

namespace mivo::bindings {

namespace {

using cx = std::complex<double>;
using Entry = ContingencyTableEntry;
using Report = ContingencyResultsReport;
using Options = ContingencyAnalysisOptions;

// Pybind11 hands None to a pointer parameter as a null pointer, while the engine functions take
// references. This check sits between the two: require(nullptr, "grid") raises TypeError with
// "grid must not be None". The returned reference owns nothing and is valid only as long as the
// Python object behind it.
template <typename T>
const T& require(const T* object, const char* what) {
    if (!object) throw py::type_error(std::string(what) + " must not be None");
    return *object;
}

// A sequence of area names (not a str or bytes object).
std::deque<std::string> area_name_list(const py::object& names) {
    // A str is itself iterable, so without this test "A1" would pass as the two area names "A" and
    // "1". Iterating bytes yields integers, which would fail later with a less helpful cast error.
    if (py::isinstance<py::str>(names) || py::isinstance<py::bytes>(names))
        throw py::type_error("area_names must be a sequence of str, not a single text");
    std::deque<std::string> out;
    // Any iterable works here, a generator included, and the order of the names is kept. None is
    // not iterable, so it ends in Python's own TypeError.
    for (const py::handle item : py::iter(names)) out.push_back(item.cast<std::string>());
    return out;
}

// The text appears in Python's help() and holds a non-ASCII arrow, so the source must stay UTF-8,
// which is how Python decodes it. The defaults it describes are set separately in
// define_run_contingencies; change both together.
const char* const kRunContingenciesDoc = R"(
Evaluate the declared contingency groups in parallel

Each element in ``grid.contingency_groups`` is applied at every time step asked
for and solved with the given *options* (a power flow or linear factors, by
``options.contingency_method``), and the worst post-contingency state of every
branch is kept in a :class:`ContingencyAnalysisResults`.  Optionally, multiple
contingencies are processed in parallel.

Parameters
----------
grid :
    The fully populated :class:`MultiCircuit` (or subclass) that defines the
    base case **and** embeds the list of contingencies to test.
options : ContingencyAnalysisOptions
    Solver and control settings to use for every contingency run.
n_threads : int, optional
    Number of parallel worker threads.  *0* ⇒ auto-detect number of CPU cores.
time_indices : Iterable[int] or None, optional
    Sub-set of time steps to simulate for each contingency.  *None* ⇒ all steps
    in ``grid.time_array``.
logger : Logger or None, optional
    Copied: the run logs into its own copy, so the entries do not reach this
    object.
clustering_results : ClusteringResults or None, optional
    Copied into the results' ``clustering_results``.

Returns
-------
ContingencyAnalysisResults object with the contingency analysis results: per
time step (rows, nt) and branch (columns, nbr), the largest post-contingency
loading (``max_loading``, p.u. of the rate) and its flow (``max_flows``, MW);
with ``options.detailed_massive_report``, the overloads in ``report``.

Notes
-----
Only monitored branches are checked for overloads and enter ``report``: a
branch whose ``monitor_loading`` is False at a step is left out there (the
matrices still hold it).  The MATPOWER reader sets ``monitor_loading`` False
for a branch with RATE_A 0 (no rating; its rate becomes 10000 MVA), so a
rating given after reading needs ``branch.monitor_loading.fill(True)`` too.
)";

const char* const kRunContingenciesAtDoc = R"(
Run contingency analysis at a particular time step.

Parameters
----------
grid : MultiCircuit
    Power system network model
options : ContingencyAnalysisOptions
    Configuration options for the contingency analysis
n_threads : int, optional
    Number of threads to use (0 = all available)
t_idx : int, optional
    Time index in the simulation
logger_ : Logger, optional
    Copied: the run logs into its own copy, so the entries do not reach this
    object.

Returns
-------
ContingencySnapshotResults
    Results of the contingency analysis at the specified time: one row per
    contingency group (ncon) of every bus, branch, HVDC and VSC quantity; with
    ``options.detailed_massive_report``, the overloads of the monitored
    branches (``monitor_loading`` True) in ``report``, as in
    :func:`run_contingencies`.
)";

const char* const kOptionsDoc =
    "Settings of run_contingencies and run_contingencies_at. Every constructor argument is also a read-write "
    "attribute.";
// This names the same settings as the py::arg list in bind_contingency_analysis_options, where the
// default values are set. A new option needs an entry here, an argument there and a property.
const char* const kOptionsInitDoc = R"(Settings of the contingency analysis.

:param pf_options: Power-flow settings of every post-contingency flow (a PowerFlowOptions; the default solves the
    linear DC power flow, solver_type DC).
:param lin_options: Settings of the linear factors (a LinearAnalysisOptions).
:param use_srap: Whether overloads in the SRAP band are checked against the SRAP remedial action.
:param srap_max_power: Most power the SRAP action may move in total (MW).
:param srap_top_n: Most buses the SRAP action may use.
:param srap_dead_band: Margin above the SRAP rating (percent).
:param srap_rever_to_nominal_rating: Whether the SRAP action aims at the rating instead of the contingency rating.
:param detailed_massive_report: Whether the report gets its rows (one per overload found); without it the report
    stays empty and only the results' matrices are filled. Only monitored branches (monitor_loading True at the step)
    are reported; a MATPOWER branch with RATE_A 0 is read unmonitored.
:param contingency_dead_band: Relative flow increase below which a post-contingency overload is ignored.
:param contingency_method: How each contingency is solved (a ContingencyMethod): PowerFlow (a power flow with
    pf_options per group) or PTDF (linear factors); HELM and OptimalPowerFlow are refused.)";
const char* const kOptPfOptionsDoc = "Power-flow settings of every post-contingency flow (a live view).";
const char* const kOptLinOptionsDoc = "Settings of the linear factors (a live view).";
const char* const kOptContingencyMethodDoc = "How each contingency is solved (a ContingencyMethod).";
const char* const kOptUseSrapDoc = "Whether overloads in the SRAP band are checked against the SRAP action (bool).";
const char* const kOptSrapMaxPowerDoc = "Most power the SRAP action may move in total (MW).";
const char* const kOptSrapTopNDoc = "Most buses the SRAP action may use (int).";
const char* const kOptSrapDeadBandDoc = "Margin above the SRAP rating (percent).";
const char* const kOptSrapReverDoc = "Whether the SRAP action aims at the rating instead of the contingency rating.";
const char* const kOptDetailedDoc =
    "Whether the report gets its rows (bool); without it the report stays empty. Only monitored branches "
    "(monitor_loading True at the step) are reported.";
const char* const kOptDeadBandDoc = "Relative flow increase below which a post-contingency overload is ignored.";

const char* const kResultsDoc = R"(Results of run_contingencies: per time step and branch, the worst post-contingency state.

Every matrix has one row per time step of the grid (nt rows; steps not
analysed stay zero) and one column per branch (nbr; lines, DC lines,
transformers, windings, UPFCs, series reactances, switches) or per bus
(nbus).  Each analysed contingency group is folded in: a cell keeps the
largest post-contingency loading seen (by modulus) and the flow that went
with it.  With detailed_massive_report, ``report`` lists every overload.)";
const char* const kResultsInitDoc =
    "An empty results object (every matrix zero, nt = len(time_array_) rows); only nbus and nbr shape it.";
// Both overloads of setContingency use this text, so it has to describe the two argument forms at
// once.
const char* const kSetContingencyDoc =
    "Fold one post-contingency state into row t_idx: where a branch's loading is larger (by modulus) than the "
    "stored one, store it, its flow, and count one more raise. Takes a NumericPowerFlowResults, or the branch "
    "flows Pf (MW) and loadings.";
const char* const kResS = "Allocated complex array (nt, nbus); no analysis writes it, it stays 0.";
const char* const kResMaxFlows =
    "Branch flow (MW + jMVAr) that went with the largest post-contingency loading of each branch, complex array "
    "(nt, nbr).";
const char* const kResMaxLoading =
    "Largest post-contingency loading of each branch, by modulus, kept with its sign or phase (p.u. of the rate; "
    "abs() > 1 is an overload), complex array (nt, nbr). With AC flows abs() is |S| / rate; the report's loadings "
    "are |P| / rate (active power alone), so they read lower and miss the overloads of reactive flow.";
const char* const kResOverloadCount =
    "How many times the stored maximum of each cell was raised (not a count of overloads), float array (nt, nbr).";
// Shared by overload_sum, overload_mean and std_dev_overload. If one of them starts to be filled,
// it needs a text of its own, or the other two will be described wrongly.
const char* const kResNotWritten = "Allocated float array (nt, nbr); no analysis writes it, it stays 0.";
const char* const kResSrapUsedPower = "SRAP power used (MW), float array (nt, nbus).";
const char* const kResReportDoc =
    "The contingency report (a live view): one row per overload of a monitored branch found, with "
    "detailed_massive_report (see ContingencyResultsReport).";

const char* const kSnapshotDoc = R"(Results of run_contingencies_at: the full post-contingency state of every contingency group at one time step.

Row c of every matrix belongs to contingency group c (ncon rows); the columns
are buses (nbus), branches (nbr), HVDC links (nhvdc) or VSC converters (nvsc)
in the grid's order.  Units and signs as in PowerFlowResults.  The linear
method fills Sf, St and loading only.)";
const char* const kSnapshotInitDoc = "An empty snapshot: every matrix zero, ncon rows.";
// Shared by the two overloads of set_contingency, like kSetContingencyDoc for the other results
// class.
const char* const kSetContingencySnapshotDoc =
    "Write row c_idx from a NumericPowerFlowResults, or the branch flows Pf_ (MW; St = -Pf_) and loadings.";
const char* const kSnapshotElapsedDoc = "Seconds between tic() and toc(), a float.";
const char* const kSnapshotReportDoc =
    "The contingency report, as a new copy on each read: one row per overload of a monitored branch found, with "
    "detailed_massive_report (see ContingencyResultsReport).";

// The figure of 21 has to follow MIVO_ENTRY_ARGS_ and the template list of the constructor binding
// whenever a field is added or removed.
const char* const kEntryDoc =
    "One row of a ContingencyResultsReport: an overloaded monitored branch (mon_idx, base_name) at a time step "
    "(time_index), under a contingency group (contingency_name) or in the base case (\"Base\"), with its ratings "
    "and flows (MW), its loadings (p.u. of the rate) and the verdicts on the overload (msg_ov) and on the SRAP "
    "remedial action (msg_srap). The constructor takes the 21 values in the order of the properties.";
// The code sample ends in a closing parenthesis, so two stand in a row at the end: the first
// belongs to the text and the second, with doc and the quote, closes the raw string.
const char* const kReportDoc = R"doc(The overloads found by a contingency analysis, one ContingencyTableEntry per row: the ``report`` of the results of run_contingencies and run_contingencies_at.

It gets rows only with ``ContingencyAnalysisOptions(detailed_massive_report=True)``,
and only for monitored branches: at each time step, every monitored branch
loaded above its rate in the base case (contingency_name "Base"), then, per
contingency group, every monitored branch whose post-contingency loading is
above 1 p.u. of its rate, with a flow larger than in the base case by more than
contingency_dead_band (relative).  A branch whose ``monitor_loading`` is False
is never reported, and the MATPOWER reader sets it False for a branch with
RATE_A 0: a rating given after reading also needs
``branch.monitor_loading.fill(True)``.

The report judges the active power alone: its flows are |P| (MW) and its
loadings |P| / rate, where the results' ``max_loading`` is |S| / rate (by
modulus, with the reactive power).  A branch overloaded by its MVA but not
by its MW is in ``max_loading`` (abs() > 1) and not in the report, and a
reported branch's post_contingency_loading reads below its ``max_loading``
wherever it carries reactive power.

    results = run_contingencies(grid, ContingencyAnalysisOptions(detailed_massive_report=True))
    for row in results.report.entries:
        print(row.base_name, row.contingency_name, row.post_contingency_loading))doc";

// Read-write property over an entry's getter/setter pair.
template <typename R, typename A>
void entry_property(py::class_<Entry>& cls, const char* name, R (Entry::*getter)() const, void (Entry::*setter)(A),
                    const char* doc) {
    using V = std::remove_cvref_t<R>;
    using S = std::remove_cvref_t<A>;
    // The getter returns V, the type without reference or const, so a member that returns a const
    // std::string& still gives Python a copy and no reference into the row. The setter takes a
    // const S& whatever form the C++ setter uses. Both member pointers are captured by value,
    // since the lambdas outlive this call.
    cls.def_property(
        name, [getter](const Entry& self) -> V { return (self.*getter)(); },
        [setter](Entry& self, const S& v) { (self.*setter)(v); }, doc);
}

// The 21 row arguments of the constructor and of add.
#define MIVO_ENTRY_ARGS_                                                                                          \
    py::arg("time_index"), py::arg("t_prob"), py::arg("mon_idx"), py::arg("con_group_idx"), py::arg("area_from"), \
        py::arg("area_to"), py::arg("base_name"), py::arg("contingency_name"), py::arg("base_rating"),            \
        py::arg("contingency_rating"), py::arg("srap_rating"), py::arg("base_flow"),                              \
        py::arg("post_contingency_flow"), py::arg("post_srap_flow"), py::arg("base_loading"),                     \
        py::arg("post_contingency_loading"), py::arg("post_srap_loading"), py::arg("msg_ov"), py::arg("msg_srap"), \
        py::arg("srap_power"), py::arg("solved_by_srap") = false

}  // namespace

// Entry is registered before Report so that the signatures generated for the report's methods can
// show its Python name. With module_local the registration belongs to this extension module, and
// another module binding the same C++ type does not clash with it.
void bind_contingency_table_entry(py::module_& m) {
    py::class_<Entry> entry(m, "ContingencyTableEntry", kEntryDoc, py::module_local());
    // The 21 types pair by position with the names in MIVO_ENTRY_ARGS_: the first four are
    // time_index, t_prob, mon_idx and con_group_idx, then come four strings, three ratings, three
    // complex flows, three loadings, two messages, srap_power and solved_by_srap. Only the last
    // has a default, so 20 values are enough for a call.
    entry.def(py::init<uint64_t, double, uint64_t, uint64_t, std::string, std::string, std::string, std::string, double,
                       double, double, cx, cx, cx, double, double, double, std::string, std::string, double, bool>(),
              MIVO_ENTRY_ARGS_);
// Makes one property for each field: the name becomes the Python attribute through # and the
// accessor names through ##, so a field needs both a get_ and a set_ method. The type and arg
// parameters are not used in the body; they are there because the field list supplies four values
// per field.
#define MIVO_ENTRY_PROPERTY_(type, name, arg, doc) \
    entry_property(entry, #name, &Entry::get_##name, &Entry::set_##name, doc);
    // No semicolon follows because the macro above ends in its own. It is undefined right after
    // use, which keeps it from leaking into the rest of the file.
    MIVO_CONTINGENCY_ENTRY_FIELDS(MIVO_ENTRY_PROPERTY_)
#undef MIVO_ENTRY_PROPERTY_

    py::class_<Report> report(m, "ContingencyResultsReport", kReportDoc, py::module_local());
    report.def(py::init<>(), "An empty report.");
    // Each read copies the whole table, so editing a returned row does not change the report.
    // Indexing entries inside a loop is costly: visiting 100 rows as report.entries[i] makes 100
    // lists and 10,000 row copies, while keeping the list in a variable makes 100.
    report.def_property_readonly(
        "entries",
        [](const Report& self) {
            // This second container is what allows the move below: the strings are taken out of
            // the copy, and the rows in the report stay intact.
            std::vector<Entry> copy = self.entries();
            py::list out;
            // Casting an rvalue moves the row into a new Python object that owns it, so nothing in
            // the list points back to this vector once it is destroyed.
            for (Entry& e : copy) out.append(py::cast(std::move(e)));
            return out;
        },
        "The rows: a new list of ContingencyTableEntry copies on each read.");
    // The row comes in as a pointer so that None reaches require and gets an error naming the
    // argument, instead of pybind11's general message about incompatible arguments.
    report.def(
        "add_entry", [](Report& self, const Entry* val) { self.add_entry(require(val, "val")); }, py::arg("val"),
        "Append a copy of the row val (a ContingencyTableEntry).");
    // Bound straight to the member with the same argument list as the row constructor, so the two
    // accept the same keywords and the same default for solved_by_srap.
    report.def("add", &Report::add, MIVO_ENTRY_ARGS_,
               "Append a row made of the 21 values of a ContingencyTableEntry, in the order of its properties.");
    report.def(
        "merge", [](Report& self, const Report* other) { self.merge(require(other, "other")); }, py::arg("other"),
        "Append copies of the rows of the report other.");
    report.def("size", &Report::size, "The number of rows.");
    report.def("nCols", &Report::nCols, "The number of columns of the table: one per title of get_headers().");
    report.def_static("get_headers", &Report::get_headers,
                      "The titles of the table's columns, with their units: a list of str.");
    report.def("get_index", &Report::get_index, "The row numbers 0 to size() - 1: a list of int.");
    // The argument is given no name here, so Python can pass it by position only.
    report.def("to_string", &Report::to_string,
               "The rows as a text table, its numbers with the given number of decimals.");
    // Checks and converts the arguments, then makes one engine call; rows are appended to this
    // report and nothing is returned. nc and contingency_group are required, whereas
    // multi_contingency may be None and is then passed on as null. srap_used_power is the one
    // matrix taken by value, so that it can be handed on as a modifiable object.
    report.def(
        "analyze",
        [](Report& self, uint64_t t, double t_prob, const arma::uvec& mon_idx, const NumericalCircuit* nc,
           const arma::vec& base_flow, const arma::vec& base_loading, const arma::vec& contingency_flows,
           const arma::vec& contingency_loadings, uint64_t contingency_idx,
           const std::shared_ptr<ContingencyGroup>& contingency_group, double contingency_dead_band,
           const arma::ivec& F, const arma::ivec& T, const arma::uvec& bus_area_indices, const py::object& area_names,
           bool detailed_massive_report, int32_t top_n, bool using_srap, const arma::vec& srap_ratings,
           double srap_dead_band, double srap_max_power, bool srap_rever_to_nominal_rating,
           const LinearMultiContingency* multi_contingency, const arma::mat& PTDF, const arma::vec& available_power,
           arma::mat srap_used_power) {
            const NumericalCircuit& circuit = require(nc, "nc");
            // The argument is declared with none(true), so None arrives as an empty shared_ptr. It
            // is refused here, before the area names are read and before the engine runs.
            if (!contingency_group) throw py::type_error("contingency_group must not be None");
            const std::deque<std::string> names = area_name_list(area_names);
            // F and T arrive as arma::ivec, whose element type may differ from int64_t even where
            // both are 64 bits wide, so conv_to builds new columns element by element. They are
            // temporaries that last until this call ends. PTDF is passed by address, and since it
            // comes from a reference it is not null.
            self.analyze(t, t_prob, mon_idx, circuit, base_flow, base_loading, contingency_flows,
                         contingency_loadings, contingency_idx, contingency_group, contingency_dead_band,
                         arma::conv_to<arma::Col<int64_t>>::from(F), arma::conv_to<arma::Col<int64_t>>::from(T),
                         bus_area_indices, names, detailed_massive_report, top_n, using_srap, srap_ratings,
                         srap_dead_band, srap_max_power, srap_rever_to_nominal_rating, multi_contingency, &PTDF,
                         available_power, srap_used_power);
        },
        py::arg("t"), py::arg("t_prob"), py::arg("mon_idx"), py::arg("nc"), py::arg("base_flow"),
        py::arg("base_loading"), py::arg("contingency_flows"), py::arg("contingency_loadings"),
        py::arg("contingency_idx"), py::arg("contingency_group").none(true), py::arg("contingency_dead_band"),
        py::arg("F"), py::arg("T"), py::arg("bus_area_indices"), py::arg("area_names"),
        py::arg("detailed_massive_report"), py::arg("top_n"), py::arg("using_srap"), py::arg("srap_ratings"),
        py::arg("srap_dead_band"), py::arg("srap_max_power"), py::arg("srap_rever_to_nominal_rating"),
        py::arg("multi_contingency").none(true), py::arg("PTDF"), py::arg("available_power"),
        py::arg("srap_used_power"),
        "Classify the overloads of one contingency group at one time step and append their rows, as the analyses "
        "do (see the class docstring); the branches are those of mon_idx, the flows in MW and the loadings in p.u. "
        "of the rates.");
}

// PowerFlowOptions, LinearAnalysisOptions and ContingencyMethod must be registered before this
// runs. Pybind11 converts default arguments to Python objects when the constructor is defined, not
// when it is called, so an unregistered type would make the import of the module fail.
void bind_contingency_analysis_options(py::module_& m) {
    py::class_<Options, std::shared_ptr<Options>> cls(m, "ContingencyAnalysisOptions", kOptionsDoc,
                                                    py::module_local());
    cls.def(py::init([](const PowerFlowOptions* pf_options, const LinearAnalysisOptions* lin_options, bool use_srap,
                        double srap_max_power, int32_t srap_top_n, double srap_dead_band,
                        bool srap_rever_to_nominal_rating, bool detailed_massive_report, double contingency_dead_band,
                        ContingencyMethod contingency_method) {
                // Both nested option objects are checked before the options are built. If both are
                // None, either name may appear in the error, because C++ does not fix the order in
                // which function arguments are evaluated.
                return std::make_shared<Options>(require(pf_options, "pf_options"),
                                                 require(lin_options, "lin_options"), use_srap, srap_max_power,
                                                 srap_top_n, srap_dead_band, srap_rever_to_nominal_rating,
                                                 detailed_massive_report, contingency_dead_band, contingency_method);
            }),
            py::arg("pf_options") = std::make_shared<PowerFlowOptions>(default_contingency_pf_options()),
            py::arg("lin_options") = LinearAnalysisOptions(), py::arg("use_srap") = false,
            py::arg("srap_max_power") = 1400.0, py::arg("srap_top_n") = 5, py::arg("srap_dead_band") = 10.0,
            py::arg("srap_rever_to_nominal_rating") = false, py::arg("detailed_massive_report") = false,
            py::arg("contingency_dead_band") = 0.0, py::arg("contingency_method") = ContingencyMethod::PowerFlow,
            kOptionsInitDoc);
    property(cls, "contingency_method", &Options::contingency_method, kOptContingencyMethodDoc);
    // The getter gives a pointer to the member, and reference_internal keeps the parent options
    // alive while Python holds it. The setter assigns into that same member rather than replacing
    // it: after view = o.pf_options and o.pf_options = q, view reads the values taken from q.
    cls.def_property(
        "pf_options", [](Options& self) { return &self.pf_options; },
        [](Options& self, const PowerFlowOptions* v) { self.pf_options = require(v, "pf_options"); },
        py::return_value_policy::reference_internal, kOptPfOptionsDoc);
    // Same scheme as pf_options. With a copying policy, a statement that sets a field of
    // o.lin_options would change a temporary copy and leave the options as they were.
    cls.def_property(
        "lin_options", [](Options& self) { return &self.lin_options; },
        [](Options& self, const LinearAnalysisOptions* v) { self.lin_options = require(v, "lin_options"); },
        py::return_value_policy::reference_internal, kOptLinOptionsDoc);
    property(cls, "use_srap", &Options::use_srap, kOptUseSrapDoc);
    property(cls, "srap_max_power", &Options::srap_max_power, kOptSrapMaxPowerDoc);
    property(cls, "srap_top_n", &Options::srap_top_n, kOptSrapTopNDoc);
    property(cls, "srap_dead_band", &Options::srap_dead_band, kOptSrapDeadBandDoc);
    property(cls, "srap_rever_to_nominal_rating", &Options::srap_rever_to_nominal_rating, kOptSrapReverDoc);
    property(cls, "detailed_massive_report", &Options::detailed_massive_report, kOptDetailedDoc);
    property(cls, "contingency_dead_band", &Options::contingency_dead_band, kOptDeadBandDoc);
}

// ResultsTemplate is named as the base class, so it must be registered with pybind11 before this
// function runs; otherwise defining the class fails at import. Its bound members are then
// inherited by the Python class.
void bind_contingency_analysis_results(py::module_& m) {
    using R = ContingencyAnalysisResults;
    py::class_<R, std::unique_ptr<R>, ResultsTemplate> cls(m, "ContingencyAnalysisResults", kResultsDoc,
                                                            py::module_local());
    // The first seven arguments are all uint64_t, so swapped sizes are not noticed by type;
    // keywords are the clearer way to call this. clustering_results_ accepts None, which becomes
    // an empty optional, but it has no default and must still be given.
    cls.def(py::init<uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, const arma::vec&,
                     const std::optional<ClusteringResults>&>(),
            py::arg("nbus"), py::arg("nbr"), py::arg("nhvdc"), py::arg("nvsc"), py::arg("ngen"), py::arg("nbatt"),
            py::arg("nsh"), py::arg("time_array_"), py::arg("clustering_results_").none(true), kResultsInitDoc);
    // Pybind11 tries overloads in the order they were defined, and here the number of arguments
    // decides: two for a results object, three for plain arrays. Because of none(true),
    // setContingency(None, 0) still enters this overload and gets the error that names results.
    cls.def(
        "setContingency",
        [](R& self, const NumericPowerFlowResults* results, uint64_t t_idx) {
            self.setContingency(require(results, "results"), t_idx);
        },
        py::arg("results").none(true), py::arg("t_idx"), kSetContingencyDoc);
    // A lambda with explicit parameters picks the overload; the bare address of setContingency
    // would be ambiguous. The row index is the time step, so successive groups at step 7 are all
    // folded into row 7.
    cls.def(
        "setContingency",
        [](R& self, const arma::vec& Pf, const arma::vec& loading, uint64_t t_idx) {
            self.setContingency(Pf, loading, t_idx);
        },
        py::arg("Pf"), py::arg("loading"), py::arg("t_idx"), kSetContingencyDoc);
    // This and the matrix properties below run their conversion on every read, so code that loops
    // over cells should fetch the array once and keep it. They have no setter, so assigning to the
    // attribute raises AttributeError.
    cls.def_property_readonly("S", [](const R& s) { return cx_mat_to_numpy(s.S); }, kResS);
    cls.def_property_readonly("max_flows", [](const R& s) { return cx_mat_to_numpy(s.max_flows); }, kResMaxFlows);
    // The values are complex and may be negative, so compare the modulus: a stored -1.2 is a
    // loading of 120 percent, yet its real part is not greater than 1.
    cls.def_property_readonly(
        "max_loading", [](const R& s) { return cx_mat_to_numpy(s.max_loading); }, kResMaxLoading);
    cls.def_property_readonly(
        "overload_count", [](const R& s) { return mat_to_numpy(s.overload_count); }, kResOverloadCount);
    // Exposed with the same text as the next two properties, which are described together in
    // kResNotWritten.
    cls.def_property_readonly("overload_sum", [](const R& s) { return mat_to_numpy(s.overload_sum); }, kResNotWritten);
    cls.def_property_readonly(
        "overload_mean", [](const R& s) { return mat_to_numpy(s.overload_mean); }, kResNotWritten);
    cls.def_property_readonly(
        "std_dev_overload", [](const R& s) { return mat_to_numpy(s.std_dev_overload); }, kResNotWritten);
    cls.def_property_readonly(
        "srap_used_power", [](const R& s) { return mat_to_numpy(s.srap_used_power); }, kResSrapUsedPower);
    // The getter takes a non-const R& and returns the address of the member, so rows added through
    // results.report are added to the results themselves. reference_internal also means that
    // holding on to the report keeps the whole results object, with all its matrices, in memory.
    cls.def_property_readonly(
        "report", [](R& self) { return &self.report; }, py::return_value_policy::reference_internal, kResReportDoc);
}

// Unlike ContingencyAnalysisResults, this class is bound without a base, so it offers in Python
// only what is defined below and depends on no earlier class registration to be defined.
void bind_contingency_snapshot_results(py::module_& m) {
    using R = ContingencySnapshotResults;
    py::class_<R, std::unique_ptr<R>> cls(m, "ContingencySnapshotResults", kSnapshotDoc, py::module_local());
    // The last argument, ncon, gives the rows and the other four give the columns. With nbus 14,
    // nbr 20 and ncon 3, voltage is 3 by 14 and Sf is 3 by 20.
    cls.def(py::init<uint64_t, uint64_t, uint64_t, uint64_t, uint64_t>(), py::arg("nbus"), py::arg("nbr"),
            py::arg("nhvdc"), py::arg("nvsc"), py::arg("ncon"), kSnapshotInitDoc);
    // The order is tic, the work to be timed, toc, and then a read of elapsed.
    cls.def("tic", &R::tic, "Start the clock for toc().");
    cls.def("toc", &R::toc, "Set elapsed to the seconds since tic().");
    // The index here is the contingency group, not the time step as in setContingency. For group 3
    // at step 7 the calls are set_contingency(results, 3) on a snapshot and
    // setContingency(results, 7) on the time series results. None is let in and refused by
    // require, as there.
    cls.def(
        "set_contingency",
        [](R& self, const NumericPowerFlowResults* results, uint64_t c_idx) {
            self.set_contingency(require(results, "results"), c_idx);
        },
        py::arg("results").none(true), py::arg("c_idx"), kSetContingencySnapshotDoc);
    // The keywords keep their trailing underscores, Pf_ and loading_, and so differ from the Pf
    // and loading of setContingency; callers using keywords cannot switch between the two classes
    // unchanged.
    cls.def(
        "set_contingency",
        [](R& self, const arma::vec& Pf_, const arma::vec& loading_, uint64_t c_idx) {
            self.set_contingency(Pf_, loading_, c_idx);
        },
        py::arg("Pf_"), py::arg("loading_"), py::arg("c_idx"), kSetContingencySnapshotDoc);
// The name serves as both the C++ member and the Python attribute, so renaming a member of the
// results struct also changes the Python interface; If_ keeps its underscore in Python for this
// reason. The converter has to suit the member's element type: complex matrix, real matrix, real
// vector or integer column. The macro relies on cls and R from this function and supplies its own
// semicolon.
#define MIVO_SNAPSHOT_MATRIX_(name, convert, doc) \
    cls.def_property_readonly(#name, [](const R& s) { return convert(s.name); }, doc);
    // To expose a further matrix, add a line to this list with its converter and a text that gives
    // unit and shape.
    MIVO_SNAPSHOT_MATRIX_(voltage, cx_mat_to_numpy, "Complex bus voltages (p.u.), complex array (ncon, nbus).")
    MIVO_SNAPSHOT_MATRIX_(Sbus, cx_mat_to_numpy,
                          "Power each bus gives to the network (MW + jMVAr), complex array (ncon, nbus).")
    MIVO_SNAPSHOT_MATRIX_(Sf, cx_mat_to_numpy,
                          "Power entering each branch at its from end (MW + jMVAr), complex array (ncon, nbr).")
    MIVO_SNAPSHOT_MATRIX_(St, cx_mat_to_numpy,
                          "Power entering each branch at its to end (MW + jMVAr), complex array (ncon, nbr).")
    MIVO_SNAPSHOT_MATRIX_(If_, cx_mat_to_numpy,
                          "Current entering each branch at its from end (p.u.), complex array (ncon, nbr).")
    MIVO_SNAPSHOT_MATRIX_(It, cx_mat_to_numpy,
                          "Current entering each branch at its to end (p.u.), complex array (ncon, nbr).")
    MIVO_SNAPSHOT_MATRIX_(loading, cx_mat_to_numpy,
                          "Branch loading Sf / rate (p.u. of the rate; abs() is the loading), complex array (ncon, nbr).")
    MIVO_SNAPSHOT_MATRIX_(losses, cx_mat_to_numpy, "Branch losses Sf + St (MW + jMVAr), complex array (ncon, nbr).")
    MIVO_SNAPSHOT_MATRIX_(Pf_vsc, mat_to_numpy,
                          "Active power entering each VSC converter at its DC positive pole (MW), float array (ncon, nvsc).")
    MIVO_SNAPSHOT_MATRIX_(Pfp_vsc, mat_to_numpy,
                          "Active power entering each VSC converter at its DC positive pole (MW), float array (ncon, nvsc).")
    MIVO_SNAPSHOT_MATRIX_(Pfn_vsc, mat_to_numpy,
                          "Active power entering each VSC converter at its DC negative pole (MW), float array (ncon, nvsc).")
    MIVO_SNAPSHOT_MATRIX_(St_vsc, cx_mat_to_numpy,
                          "Power entering each VSC converter at its AC side (MW + jMVAr), complex array (ncon, nvsc).")
    MIVO_SNAPSHOT_MATRIX_(If_vsc, mat_to_numpy, "DC current of each VSC converter (p.u.), float array (ncon, nvsc).")
    MIVO_SNAPSHOT_MATRIX_(It_vsc, cx_mat_to_numpy,
                          "AC-side current of each VSC converter (p.u.), complex array (ncon, nvsc).")
    MIVO_SNAPSHOT_MATRIX_(loading_vsc, mat_to_numpy,
                          "Loading of each VSC converter (p.u. of its rate), float array (ncon, nvsc).")
    MIVO_SNAPSHOT_MATRIX_(losses_vsc, mat_to_numpy, "Losses of each VSC converter (MW), float array (ncon, nvsc).")
    MIVO_SNAPSHOT_MATRIX_(Pf_hvdc, mat_to_numpy,
                          "Active power entering each HVDC link at its from end (MW), float array (ncon, nhvdc).")
    MIVO_SNAPSHOT_MATRIX_(Pt_hvdc, mat_to_numpy,
                          "Active power entering each HVDC link at its to end (MW), float array (ncon, nhvdc).")
    MIVO_SNAPSHOT_MATRIX_(loading_hvdc, mat_to_numpy,
                          "Loading of each HVDC link, power over rate (p.u. of the rate), float array (ncon, nhvdc).")
    MIVO_SNAPSHOT_MATRIX_(losses_hvdc, mat_to_numpy, "Losses of each HVDC link (MW), float array (ncon, nhvdc).")
    MIVO_SNAPSHOT_MATRIX_(error_values, vec_to_numpy,
                          "Largest power mismatch of each group's power flow (p.u. on Sbase), float array (ncon,).")
    MIVO_SNAPSHOT_MATRIX_(converged_values, int_col_to_numpy,
                          "Whether each group's power flow converged, 1 or 0 (0 with the linear method), int32 array "
                          "(ncon,).")
#undef MIVO_SNAPSHOT_MATRIX_
    cls.def_property_readonly("elapsed", [](const R& s) { return s.elapsed; }, kSnapshotElapsedDoc);
    // Here report is a member function, which pybind11 calls on each read, while
    // ContingencyAnalysisResults exposes a data member. Going by the two property texts, rows
    // added to this one are lost with the copy, whereas rows added to the other stay.
    cls.def_property_readonly("report", &R::report, kSnapshotReportDoc);
    // The time is printed with six decimals, so 1.5 seconds shows as elapsed=1.500000.
    cls.def("__repr__", [](const R& s) {
        char buf[64];
        // A very large double can need over 300 characters with %f; snprintf then cuts the text to
        // 63 characters and the terminator, so the buffer size holds for any value.
        std::snprintf(buf, sizeof(buf), "%f", s.elapsed);
        return std::string("<ContingencySnapshotResults elapsed=") + buf + ">";
    });
}

// The defaults here are integers and None, so defining these functions does not require the option
// or result classes to be registered first, unlike the options constructor. They must be
// registered by the time of a call, when arguments and results are converted.
void define_run_contingencies(py::module_& m) {
    // time_indices keeps None and an empty list apart: None becomes an empty optional and [] an
    // optional holding an empty vector. The indices are unsigned, so -1 for the last step is
    // refused with TypeError during argument conversion.
    m.def(
        "run_contingencies",
        [](const MultiCircuit* grid, const Options* options, int32_t n_threads,
           const std::optional<std::vector<uint64_t>>& time_indices, const Logger* logger,
           const std::optional<ClusteringResults>& clustering_results) {
            // A null logger leaves the optional empty. Otherwise the Logger is copied by the
            // assignment, and it is this copy that goes to the engine.
            std::optional<Logger> log;
            if (logger) log = *logger;
            // Two separate statements fix the order of the checks, so a call with both arguments
            // None always reports grid.
            const MultiCircuit& g = require(grid, "grid");
            const Options& o = require(options, "options");
            // The lambda captures by reference; the arguments and log remain alive because the
            // call returns only when the analysis is done. This uses run_study, not the
            // run_study_released of the clearing binding, so other Python threads wait until it
            // ends.
            return run_study([&] { return run_contingencies(g, o, n_threads, time_indices, log, clustering_results); });
        },
        py::arg("grid").none(true), py::arg("options").none(true), py::arg("n_threads") = 0,
        py::arg("time_indices") = py::none(), py::arg("logger") = py::none(),
        py::arg("clustering_results") = py::none(), kRunContingenciesDoc);
    // Analyses a single step given by t_idx, default 0, and returns the snapshot class with one
    // row per group. As t_idx is unsigned, a negative value is refused before the body runs.
    m.def(
        "run_contingencies_at",
        [](const MultiCircuit* grid, const Options* options, int32_t n_threads, uint64_t t_idx,
           const Logger* logger_) {
            // The same copy as in run_contingencies, but the keyword is logger_ with an
            // underscore, so logger= is not accepted here.
            std::optional<Logger> log;
            if (logger_) log = *logger_;
            const MultiCircuit& g = require(grid, "grid");
            const Options& o = require(options, "options");
            // t_idx is passed on as given; this function does not compare it with the length of
            // the grid's time array.
            return run_study([&] { return run_contingencies_at(g, o, n_threads, t_idx, log); });
        },
        py::arg("grid").none(true), py::arg("options").none(true), py::arg("n_threads") = 0, py::arg("t_idx") = 0,
        py::arg("logger_") = py::none(), kRunContingenciesAtDoc);
}

}  // namespace mivo::bindings
