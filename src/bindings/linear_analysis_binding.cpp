// Linear analysis: the options, the factors of one compiled snapshot, the
// contingency indices and the multi-contingency factors.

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
#include "engine/simulations/contingencies/contingency_indices.h"
#include "engine/simulations/contingencies/linear_analysis.h"
#include "engine/simulations/contingencies/linear_analysis_options.h"
#include "engine/simulations/contingencies/linear_analysis_ts.h"
#include "engine/simulations/contingencies/linear_multi_contingencies.h"
#include "engine/simulations/contingencies/linear_multi_contingency.h"

namespace mivo::bindings {

namespace {

// Shared by every use of required, so the refusal reads the same whichever object argument was
// None.
inline constexpr const char* kNoneArgument = "None is not accepted for this argument";

inline constexpr const char* kOptionsDoc = "Settings of the linear factors of the contingency analysis.";
// A raw string, so its line breaks and indentation reach Python's help text exactly as typed here.
// By the stated range, an LODF of 1.1 is kept and one of -1.5 becomes 0.
inline constexpr const char* kOptionsInitDoc = R"(Settings of the linear factors.

:param distribute_slack: Whether a bus injection is balanced by all PV and slack buses in equal shares instead of
    the slack bus alone.
:param correct_values: Whether LODF values outside -1.2..1.2 are set to 0.
:param ptdf_threshold: |PTDF| below which a factor is left out by the analyses that use them.
:param lodf_threshold: |LODF| below which a factor is left out by the analyses that use them.)";

// Defines the size names nbr, nbus, nhvdc and nvsc and the sign convention that the texts below
// use without explaining them again.
inline constexpr const char* kLinearAnalysisDoc = R"(Linear (DC) sensitivity factors of one compiled circuit, computed when the object is built.

Rows are the circuit's branches (nbr; lines, DC lines, transformers,
windings, UPFCs, series reactances, switches), columns its buses (nbus),
branches, HVDC links (nhvdc) or VSC converters (nvsc), in the circuit's
order.  Flows are positive from a branch's from bus to its to bus; factors
are MW of flow per MW.  An island without exactly one slack bus is logged in
``logger`` and its factors stay 0.)";
inline constexpr const char* kLinearAnalysisInitDoc = R"(Compute the factors of *nc*.

:param nc: A compiled NumericalCircuit.
:param distributed_slack: Whether an injection is balanced by all PV and slack buses in equal shares (otherwise by
    the slack bus alone, whose PTDF column is then 0).
:param correct_values: Whether LODF values outside -1.2..1.2 are set to 0.
:param converters_as_setpoint: Whether converters in angle-droop control are treated as fixed set points.)";
// For example, with PTDF[i, j] = 0.4, 10 MW more at bus j and 10 MW less at the slack raise the
// flow on branch i by 4 MW.
inline constexpr const char* kPtdfDoc =
    "Power transfer distribution factors, float array (nbr, nbus): PTDF[i, j] is the change of the flow on branch "
    "i (MW, from-to positive) per MW injected at bus j and withdrawn at the slack (or shared by the PV and slack "
    "buses with distributed_slack).";
// For example, if branch m carried 50 MW and LODF[i, m] = 0.3, its outage adds 15 MW to branch i.
// The diagonal of -1 gives branch m itself 50 - 50 = 0 MW.
inline constexpr const char* kLodfDoc =
    "Line outage distribution factors, float array (nbr, nbr): LODF[i, m] is the change of the flow on branch i "
    "per MW that branch m carried before its outage; the diagonal is -1, and a branch whose outage splits its "
    "island has a zero column apart from it.";
inline constexpr const char* kHvdcDfDoc =
    "Flow change on each branch per MW an HVDC link sends from its from bus to its to bus, float array (nbr, "
    "nhvdc).";
// The sign flips against HvdcDF because an outage removes the transfer. With a factor of 0.2, a
// link sending 30 MW adds 6 MW to the branch, and losing the link takes those 6 MW away: -0.2 · 30
// = -6.
inline constexpr const char* kHvdcOdfDoc =
    "Flow change on each branch per MW of an HVDC link's flow lost at its outage (-HvdcDF), float array (nbr, "
    "nhvdc).";
inline constexpr const char* kVscDfDoc =
    "Flow change on each branch per MW a VSC converter sends from its from bus to its to bus, float array (nbr, "
    "nvsc).";
inline constexpr const char* kVscOdfDoc =
    "Flow change on each branch per MW of a VSC converter's flow lost at its outage (-VscDF), float array (nbr, "
    "nvsc).";
inline constexpr const char* kPfShiftDoc = "Branch flows caused by the phase shifters (MW), float array (nbr,).";
// This vector is subtracted from the injections in the get_flows formula while Pf_shift is added
// to the branch flows, so the two have to be used together.
inline constexpr const char* kPbusShiftDoc =
    "Bus injections equivalent to the phase shifters (MW), float array (nbus,).";
// Live because the logger property returns a reference to the engine's object; a property that
// returned a copy would make this text untrue.
inline constexpr const char* kLoggerDoc = "The problems met while computing the factors (a live view).";
// Worked for one branch and one bus: Pf_shift = 1, PTDF = 0.5, P = 20 and Pbus_shift = 4 give 1 +
// 0.5 · 16 = 9 MW. An HVDC link sending 10 MW with a factor of 0.2 raises that to 11 MW.
inline constexpr const char* kGetFlowsDoc =
    "Branch flows (MW) of the DC power flow with injections Sbus (MW; only the real part is used), with the "
    "phase shifters and, when given, the HVDC and VSC powers (MW): Pf_shift + PTDF·(P - Pbus_shift) + HvdcDF·"
    "P_hvdc + VscDF·P_vsc. One-dimensional arrays: (nbus,) in, (nbr,) out.";
inline constexpr const char* kGetFlows2dDoc =
    "get_flows row by row: Sbus is (nt, nbus), P_hvdc (nt, nhvdc), P_vsc (nt, nvsc); the result is (nt, nbr) (MW).";
inline constexpr const char* kTransferLimitsDoc =
    "For each branch, the injection change at the single bus that reaches its rate soonest, (rates - flows) / "
    "PTDF[i, j] largest in magnitude (MW), float array (nbr,).";
// Least squares is needed because flows do not fix the injections uniquely. With a single slack
// bus its PTDF column is 0, for instance, so no set of flows says anything about the injection
// there.
inline constexpr const char* kInjectionsDoc =
    "Bus injections (MW) that give the branch flows `flows` through PTDF, by least squares, float array (nbus,).";
inline constexpr const char* kReverseInjections2dDoc =
    "get_injections row by row: flows (nt, nbr) to injections (nt, nbus) (MW).";
// For example, injections that sum to 5 MW have 5 MW taken off at the slack bus; shared among five
// PV and slack buses, each gives up 1 MW.
inline constexpr const char* kCorrectedInjectionsDoc =
    "The injections P (MW, (nbus,)) balanced to a zero sum: the imbalance is taken by the slack bus (or in equal "
    "shares by the PV and slack buses with distributed_slack).";
inline constexpr const char* kCorrectedInjections2dDoc = "get_corrected_injections row by row: (nt, nbus) in and out.";

// An object argument taken by pointer so that None is refused with
// TypeError before the engine runs.
template <typename T>
const T& required(const T* p) {
    // pybind11 hands None to a pointer parameter as a null pointer, whereas a reference parameter
    // would be refused by pybind11 itself with its own message. The reference returned below
    // points at the caller's object and is not a copy.
    if (!p) throw py::type_error(kNoneArgument);
    return *p;
}

}  // namespace

// The four settings can be given at construction or assigned later. The keyword here is
// distribute_slack, while the LinearAnalysis and LinearAnalysisTs constructors spell it
// distributed_slack.
void bind_linear_analysis_options(py::module_& m) {
    py::class_<LinearAnalysisOptions> cls(m, "LinearAnalysisOptions", kOptionsDoc, py::module_local());
    // These defaults differ from those of the analyses bound below: correct_values is true here
    // but false for LinearAnalysis and LinearAnalysisTs, and the thresholds are 0.001 here against
    // 1e-4 for LinearAnalysisTs. Code that builds an analysis should pass the values explicitly if
    // it is meant to follow the options.
    cls.def(py::init<bool, bool, double, double>(), py::arg("distribute_slack") = false,
            py::arg("correct_values") = true, py::arg("ptdf_threshold") = 0.001, py::arg("lodf_threshold") = 0.001,
            kOptionsInitDoc);
    property(cls, "distribute_slack", &LinearAnalysisOptions::distribute_slack,
             "Whether an injection is balanced by all PV and slack buses in equal shares (bool).");
    property(cls, "correct_values", &LinearAnalysisOptions::correct_values,
             "Whether LODF values outside -1.2..1.2 are set to 0 (bool).");
    // The LinearAnalysis constructor takes neither threshold. They are parameters of
    // LinearMultiContingencies.compute and of the LinearAnalysisTs constructor.
    property(cls, "ptdf_threshold", &LinearAnalysisOptions::ptdf_threshold,
             "|PTDF| below which a factor is left out (float).");
    property(cls, "lodf_threshold", &LinearAnalysisOptions::lodf_threshold,
             "|LODF| below which a factor is left out (float).");
}

// Python can build such an object directly from its index vectors and factor matrices, or read
// ready ones from LinearMultiContingencies.multi_contingencies after a compute.
void bind_linear_multi_contingency(py::module_& m) {
    py::class_<LinearMultiContingency> cls(m, "LinearMultiContingency",
                                           "The post-contingency factors of one contingency group: the branches, "
                                           "HVDC links, VSC converters and buses it changes (their positions), its "
                                           "multiple-outage LODF (mlodf_factors) and compensated PTDF, and the "
                                           "flows after the group (get_contingency_flows) from the base flows and "
                                           "injections.",
                                           py::module_local());
    // The template list repeats the engine constructor's parameter types in order, and the py::arg
    // names are matched to them by position. Many neighbours share a type, so swapping two names
    // would still compile and would send a matrix to the wrong parameter. The last two matrices
    // may be omitted and are then empty.
    cls.def(py::init<arma::uvec, arma::uvec, arma::uvec, arma::uvec, arma::sp_mat, arma::sp_mat, arma::sp_mat,
                     arma::sp_mat, arma::vec, arma::sp_mat, arma::sp_mat>(),
            py::arg("branch_indices"), py::arg("hvdc_indices"), py::arg("vsc_indices"), py::arg("bus_indices"),
            py::arg("mlodf_factors"), py::arg("compensated_ptdf_factors"), py::arg("hvdc_odf"), py::arg("vsc_odf"),
            py::arg("injections_factor"), py::arg("compensated_vsc_df") = arma::sp_mat(),
            py::arg("compensated_hvdc_df") = arma::sp_mat());
    cls.def("has_injection_contingencies", &LinearMultiContingency::has_injection_contingencies);
    // The form with bus injections also has a name of its own, which avoids the overload choice
    // made for get_contingency_flows below.
    cls.def("get_contingency_flows2", &LinearMultiContingency::get_contingency_flows2, py::arg("base_flow"),
            py::arg("injections"), py::arg("hvdc_flow") = py::none(), py::arg("vsc_flow") = py::none());
    // The first of two overloads of this name, and pybind11 tries them in the order of
    // registration. Two positional arrays that would fit both are therefore taken as base_flow and
    // injections, not as base_flow and hvdc_flow. Reversing the two defs would change the meaning
    // of such calls.
    cls.def("get_contingency_flows", &LinearMultiContingency::get_contingency_flows2, py::arg("base_flow"),
            py::arg("injections"), py::arg("hvdc_flow") = py::none(), py::arg("vsc_flow") = py::none());
    // Reached when injections is absent, as in get_contingency_flows(base_flow) or with hvdc_flow
    // given by keyword, because the overload above has no default for injections.
    cls.def("get_contingency_flows", &LinearMultiContingency::get_contingency_flows, py::arg("base_flow"),
            py::arg("hvdc_flow") = py::none(), py::arg("vsc_flow") = py::none());
    cls.def("get_alpha_n1", &LinearMultiContingency::get_alpha_n1, py::arg("dP"), py::arg("dT"));
    // The positions and the factor matrices describe one group together, so they are exposed for
    // reading and not for separate reassignment.
    readonly(cls, "branch_indices", &LinearMultiContingency::branch_indices);
    readonly(cls, "hvdc_indices", &LinearMultiContingency::hvdc_indices);
    readonly(cls, "vsc_indices", &LinearMultiContingency::vsc_indices);
    readonly(cls, "bus_indices", &LinearMultiContingency::bus_indices);
    readonly(cls, "mlodf_factors", &LinearMultiContingency::mlodf_factors);
    readonly(cls, "compensated_ptdf_factors", &LinearMultiContingency::compensated_ptdf_factors);
    readonly(cls, "hvdc_odf", &LinearMultiContingency::hvdc_odf);
    readonly(cls, "vsc_odf", &LinearMultiContingency::vsc_odf);
    readonly(cls, "injections_factor", &LinearMultiContingency::injections_factor);
    readonly(cls, "compensated_vsc_df", &LinearMultiContingency::compensated_vsc_df);
    readonly(cls, "compensated_hvdc_df", &LinearMultiContingency::compensated_hvdc_df);
}

// Describes what a contingency group changes, before any factor is computed.
// LinearMultiContingencies holds a list of these objects and exposes them through
// contingency_indices_list.
void bind_contingency_indices(py::module_& m) {
    py::class_<ContingencyIndices> cls(m, "ContingencyIndices",
                                       "The positions of one contingency group's changes in a compiled grid: the "
                                       "branches it takes out (branch_contingency_indices), the buses whose "
                                       "injection it changes (bus_contingency_indices) and the factors of those "
                                       "injections (injections_factors).",
                                       py::module_local());
    // Gives an object that Python can fill through the three writable properties below.
    cls.def(py::init<>());
    // The four lookup maps have the same C++ type, so nothing but their order and names tells
    // branches, HVDC links, VSC converters and injection buses apart. The contingencies arrive in
    // a temporary deque, but its shared pointers refer to the same Contingency objects that Python
    // holds.
    cls.def(py::init<const std::deque<std::shared_ptr<Contingency>>&, const IdtagIndexMap&, const IdtagIndexMap&,
                     const IdtagIndexMap&, const IdtagIndexMap&>(),
            py::arg("contingencies"), py::arg("branches_dict"), py::arg("hvdc_dict"), py::arg("vsc_dict"),
            py::arg("injections_bus_index_dict"));
    // Writable, unlike the fields of LinearMultiContingency. On an element taken from
    // contingency_indices_list, an assignment changes the indices stored in the parent, since that
    // list hands out views.
    property(cls, "branch_contingency_indices", &ContingencyIndices::branch_contingency_indices);
    property(cls, "bus_contingency_indices", &ContingencyIndices::bus_contingency_indices);
    property(cls, "injections_factors", &ContingencyIndices::injections_factors);
}

// Used in steps: construct with a grid and the groups, call compute with a LinearAnalysis, then
// read multi_contingencies. A further compute replaces the stored factors but leaves the indices
// in place.
void bind_linear_multi_contingencies(py::module_& m) {
    py::class_<LinearMultiContingencies> cls(m, "LinearMultiContingencies",
                                             "The contingency groups a linear study uses (contingency_groups_used, "
                                             "the active ones of the groups given) with their positions "
                                             "(contingency_indices_list); compute(linear_analysis, ...) turns them "
                                             "into one LinearMultiContingency per group (multi_contingencies).",
                                             py::module_local());
    // The grid comes by pointer so that required can refuse None. The group list is converted to a
    // fresh deque for the call, and its entries still share the caller's ContingencyGroup objects.
    cls.def(py::init([](const MultiCircuit* grid, const std::deque<std::shared_ptr<ContingencyGroup>>& groups) {
                return std::make_unique<LinearMultiContingencies>(required(grid), groups);
            }),
            py::arg("grid"), py::arg("contingency_groups_used"));
    cls.def(
        "compute",
        [](LinearMultiContingencies& self, const LinearAnalysis* lin, double ptdf_threshold, double lodf_threshold,
           bool with_corrective_converter_df) {
            // Checked before compute is entered, so a None argument raises TypeError and leaves
            // the factors of an earlier compute as they were.
            const LinearAnalysis& l = required(lin);
            // Nothing is returned to Python: compute works on self, and its results are read
            // afterwards through multi_contingencies.
            run_study([&] { self.compute(l, ptdf_threshold, lodf_threshold, with_corrective_converter_df); });
        },
        py::arg("lin"), py::arg("ptdf_threshold"), py::arg("lodf_threshold"),
        py::arg("with_corrective_converter_df") = false);
    cls.def("get_contingency_group_names", &LinearMultiContingencies::get_contingency_group_names);
    cls.def("get_single_con_branch_idx", &LinearMultiContingencies::get_single_con_branch_idx);
    readonly(cls, "contingency_group_dict", &LinearMultiContingencies::contingency_group_dict);
    readonly(cls, "contingency_groups_used", &LinearMultiContingencies::contingency_groups_used);
    // Views of the stored indices; compute never replaces them.
    cls.def_property_readonly("contingency_indices_list", [](py::object self) {
        // The getter takes self as a py::object because the casts below need the Python object
        // itself as the parent; a C++ reference alone could not be used to keep it alive.
        auto& mc = self.cast<LinearMultiContingencies&>();
        py::list out;
        // The loop variable must be a reference. Its address is handed to Python, and a by-value
        // loop variable would leave every view pointing at an object that is gone after the
        // iteration.
        for (ContingencyIndices& ci : mc.contingency_indices_list)
            out.append(py::cast(&ci, py::return_value_policy::reference_internal, self));
        // The list is built anew on each read, so appending to it or removing from it does not
        // alter the stored collection, while a change to one of its elements does.
        return out;
    });
    // Copies: compute replaces the stored factors, so views could outlive
    // them.
    cls.def_property_readonly("multi_contingencies", [](const LinearMultiContingencies& mc) {
        // Each read copies every group's factors, so a caller that needs them repeatedly should
        // keep the list instead of reading the property inside a loop.
        py::list out;
        // The explicit copy is moved into its Python object. A list fetched before a second
        // compute therefore keeps the old factors and has to be fetched again to see the new ones.
        for (const LinearMultiContingency& c : mc.multi_contingencies) out.append(py::cast(LinearMultiContingency(c)));
        return out;
    });
    // The engine method takes the group itself and not a shared pointer, so the pointer goes
    // through require_device and is dereferenced here.
    auto query = [](const LinearMultiContingencies& self, const std::shared_ptr<ContingencyGroup>& cg) {
        return self.query_group(*require_device(cg));
    };
    // One lambda serves both spellings, so query_group and queryGroup cannot drift apart.
    cls.def("query_group", query, py::arg("cg"));
    cls.def("queryGroup", query, py::arg("cg"));
}

// Binds the single-snapshot class first and then the time-series class, whose
// get_linear_analysis_at hands out objects of the first.
void bind_linear_analysis(py::module_& m) {
    py::class_<LinearAnalysis> cls(m, "LinearAnalysis", kLinearAnalysisDoc, py::module_local());
    cls.def(py::init([](const NumericalCircuit* nc, bool distributed_slack, bool correct_values,
                        bool converters_as_setpoint) {
                // Runs before run_study, so None is refused before any factor is computed.
                const NumericalCircuit& c = required(nc);
                // The factors are computed inside the constructor, so the whole construction is
                // the study and no separate compute call follows. The unique_ptr passes back out
                // through run_study and gives Python ownership of the object.
                return run_study([&] {
                    return std::make_unique<LinearAnalysis>(c, distributed_slack, correct_values,
                                                            converters_as_setpoint);
                });
            }),
            py::arg("nc"), py::arg("distributed_slack") = false, py::arg("correct_values") = false,
            py::arg("converters_as_setpoint") = false, kLinearAnalysisInitDoc);
    // Built by hand so that one function object can carry two names. is_method makes Python pass
    // the instance as self, which cls.def would otherwise arrange; without it a call on an
    // instance would lack its first argument. None for P_hvdc or P_vsc becomes an empty optional.
    const py::cpp_function flows(
        [](const LinearAnalysis& self, const arma::cx_vec& Sbus, const std::optional<arma::vec>& P_hvdc,
           const std::optional<arma::vec>& P_vsc) { return self.get_flows(Sbus, P_hvdc, P_vsc); },
        py::is_method(cls), py::arg("Sbus"), py::arg("P_hvdc") = py::none(), py::arg("P_vsc") = py::none(),
        kGetFlowsDoc);
    // Setting the attribute replaces whatever had that name instead of adding an overload, so a
    // later variant of get_flows would need a different approach from a second assignment.
    cls.attr("get_flows") = flows;
    cls.attr("get_flows_vec") = flows;
    // The matrix form has its own name instead of being an overload of get_flows, so the caller
    // chooses between one snapshot and many rows. The HVDC and VSC powers must then be matrices as
    // well, with one row per row of Sbus.
    const py::cpp_function flows2d(
        [](const LinearAnalysis& self, const arma::cx_mat& Sbus, const std::optional<arma::mat>& P_hvdc,
           const std::optional<arma::mat>& P_vsc) { return self.get_flows2d(Sbus, P_hvdc, P_vsc); },
        py::is_method(cls), py::arg("Sbus"), py::arg("P_hvdc") = py::none(), py::arg("P_vsc") = py::none(),
        kGetFlows2dDoc);
    cls.attr("get_flows2d") = flows2d;
    cls.attr("get_flows_mat") = flows2d;
    cls.def("get_transfer_limits", &LinearAnalysis::get_transfer_limits, py::arg("flows"), py::arg("rates"),
            kTransferLimitsDoc);
    // Works in the opposite direction to get_flows, from branch flows back to bus injections. The
    // form for many rows is called get_reverse_injections_2d, not get_injections2d.
    cls.def("get_injections", &LinearAnalysis::get_injections, py::arg("flows"), kInjectionsDoc);
    cls.def("get_reverse_injections_2d", &LinearAnalysis::get_reverse_injections_2d, py::arg("flows"),
            kReverseInjections2dDoc);
    cls.def("get_corrected_injections", &LinearAnalysis::get_corrected_injections, py::arg("P"),
            kCorrectedInjectionsDoc);
    // Spelled without an underscore before 2d, unlike get_reverse_injections_2d. Python callers
    // depend on both spellings as they stand.
    cls.def("get_corrected_injections2d", &LinearAnalysis::get_corrected_injections2d, py::arg("P"),
            kCorrectedInjections2dDoc);
    // The factors belong to the circuit and options given at construction and are exposed for
    // reading; other settings call for a new LinearAnalysis.
    readonly(cls, "PTDF", &LinearAnalysis::PTDF, kPtdfDoc);
    readonly(cls, "LODF", &LinearAnalysis::LODF, kLodfDoc);
    readonly(cls, "HvdcDF", &LinearAnalysis::HvdcDF, kHvdcDfDoc);
    readonly(cls, "HvdcODF", &LinearAnalysis::HvdcODF, kHvdcOdfDoc);
    readonly(cls, "VscDF", &LinearAnalysis::VscDF, kVscDfDoc);
    readonly(cls, "VscODF", &LinearAnalysis::VscODF, kVscOdfDoc);
    readonly(cls, "Pf_shift", &LinearAnalysis::Pf_shift, kPfShiftDoc);
    readonly(cls, "Pbus_shift", &LinearAnalysis::Pbus_shift, kPbusShiftDoc);
    // The lambda states its return type as Logger& because a deduced type would drop the reference
    // and return a copy. reference_internal then gives Python a view and keeps the LinearAnalysis
    // alive for as long as that view is held.
    cls.def_property_readonly(
        "logger", [](LinearAnalysis& self) -> Logger& { return self.logger; },
        py::return_value_policy::reference_internal, kLoggerDoc);

    // Grouping saves work when statuses repeat: four time steps with status patterns A, A, B, A
    // need two LinearAnalysis objects, not four, and the first, second and fourth steps share one.
    py::class_<LinearAnalysisTs> ts(m, "LinearAnalysisTs",
                                    "Linear factors over the time steps of a grid: one LinearAnalysis (and, with "
                                    "compute_multi_contingencies, one LinearMultiContingencies) per group of time "
                                    "steps with the same branch statuses; get_linear_analysis_at(t) and "
                                    "get_flows_ts give the factors and flows of each step.",
                                    py::module_local());
    // The defaults for time_indices and the groups are empty lists converted to new C++ containers
    // at every call, so no state carries over from one construction to the next.
    ts.def(py::init([](const MultiCircuit* grid, bool distributed_slack, bool correct_values,
                       const std::vector<uint64_t>& time_indices,
                       const std::deque<std::shared_ptr<ContingencyGroup>>& contingency_groups_used,
                       double ptdf_threshold, double lodf_threshold, bool compute_multi_contingencies,
                       bool converters_as_setpoint) {
               // The grid is checked outside the study, as nc is in the LinearAnalysis
               // constructor.
               const MultiCircuit& g = required(grid);
               return run_study([&] {
                   // Passes the arguments on in the same order as the Python signature.
                   // Neighbouring flags and thresholds share a type, so an argument inserted in
                   // one list must go to the same place in the other.
                   return std::make_unique<LinearAnalysisTs>(g, distributed_slack, correct_values, time_indices,
                                                             contingency_groups_used, ptdf_threshold, lodf_threshold,
                                                             compute_multi_contingencies, converters_as_setpoint);
               });
           }),
           py::arg("grid"), py::arg("distributed_slack") = false, py::arg("correct_values") = false,
           py::arg("time_indices") = std::vector<uint64_t>(),
           py::arg("contingency_groups_used") = std::deque<std::shared_ptr<ContingencyGroup>>(),
           py::arg("ptdf_threshold") = 1e-4, py::arg("lodf_threshold") = 1e-4,
           py::arg("compute_multi_contingencies") = true, py::arg("converters_as_setpoint") = false);
    // reference_internal ties the result to this object: Python keeps the LinearAnalysisTs alive
    // while it holds the factors of a step. Steps in the same group share these factors.
    ts.def("get_linear_analysis_at", &LinearAnalysisTs::get_linear_analysis_at, py::arg("t_idx"),
           py::return_value_policy::reference_internal);
    // Concerns the contingency factors built when compute_multi_contingencies is true, which is
    // the default. The lifetime rule is the same as for get_linear_analysis_at.
    ts.def("get_multiple_contingencies_at", &LinearAnalysisTs::get_multiple_contingencies_at, py::arg("t_idx"),
           py::return_value_policy::reference_internal);
    ts.def("get_flows_at", &LinearAnalysisTs::get_flows_at, py::arg("t_idx"), py::arg("P"));
    ts.def("get_branch_flow_ts", &LinearAnalysisTs::get_branch_flow_ts, py::arg("branch_idx"), py::arg("bus_idx"),
           py::arg("P"));
    ts.def("get_flows_ts", &LinearAnalysisTs::get_flows_ts, py::arg("P"));
    ts.def("get_reverse_injections_ts", &LinearAnalysisTs::get_reverse_injections_ts, py::arg("flows_ts"));
    ts.def("get_corrected_injections_ts", &LinearAnalysisTs::get_corrected_injections_ts, py::arg("P_ts"));
    ts.def("get_hvdc_flows_ts", &LinearAnalysisTs::get_hvdc_flows_ts, py::arg("Pdc_hvdc_ts"));
    readonly(ts, "time_indices", &LinearAnalysisTs::time_indices);
    readonly(ts, "mapping", &LinearAnalysisTs::mapping);
    readonly(ts, "representative_time_indices", &LinearAnalysisTs::representative_time_indices);
    readonly(ts, "groups", &LinearAnalysisTs::groups);
    readonly(ts, "nbr", &LinearAnalysisTs::nbr);
    readonly(ts, "nbus", &LinearAnalysisTs::nbus);
    readonly(ts, "nt", &LinearAnalysisTs::nt);
}

}  // namespace mivo::bindings
