// The power flow from Python: PowerFlowOptions, ConvergenceReport,
// PowerFlowResults, NumericPowerFlowResults and the four power-flow
// functions. The functions refuse None for the grid, the circuit and the
// options before the engine runs; the entries a run logs are appended to the
// Logger given (none given: they are dropped).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/power_flow_docs.h"
#include "bindings/registration.h"
#include "bindings/study_call.h"
#include "engine/assets/multi_circuit.h"
#include "engine/devices/bus.h"
#include "engine/devices/groupings.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "engine/simulations/power_flow/power_flow_3ph.h"

namespace mivo::bindings {

namespace {

namespace docs = power_flow_docs;

using BusMap = std::map<std::shared_ptr<Bus>, uint64_t>;
using AreaMap = std::map<std::shared_ptr<Area>, uint64_t>;

// Read-write options property over the engine field.
template <typename F>
void option(py::class_<PowerFlowOptions, std::shared_ptr<PowerFlowOptions>>& cls, const char* name,
            F PowerFlowOptions::*field, const char* doc) {
    // F is deduced from the member pointer, so one template serves the flag, number and enum
    // fields alike, and a field of another type needs no change here.
    property(cls, name, field, doc);
}

// A device vector as a two-dimensional array: one column, or 0 by 0 while
// the power flow has not filled it.
py::array column_matrix(const arma::vec& v) {
    // A default arma::vec has the shape 0 by 1, so converting it directly would give an array with
    // one column and no rows. The empty case therefore converts a default arma::mat, which is 0 by
    // 0. A filled vector of 3 values comes out as 3 by 1, since arma::vec is an arma::mat with one
    // column.
    return v.is_empty() ? mat_to_numpy(arma::mat()) : mat_to_numpy(v);
}

// Read-only property converted straight from the engine member (one copy).
template <typename C, typename M, typename Convert>
void array_property(py::class_<C, std::unique_ptr<C>>& cls, const char* name, M C::*member, Convert convert,
                    const char* doc = "") {
    // The member pointer and the converter are captured by value because the getter outlives this
    // call: Python runs it at each attribute read. Each read therefore converts again, and changes
    // made to a returned array do not reach the engine object.
    cls.def_property_readonly(name, [member, convert](const C& self) { return convert(self.*member); }, doc);
}

// Same getter for a class bound with ResultsTemplate as its base. The base is part of the
// py::class_ type, so the overload above cannot match such a class. Both overloads also fix the
// holder to std::unique_ptr, so a class bound with another holder matches neither.
template <typename C, typename M, typename Convert>
void array_property(py::class_<C, std::unique_ptr<C>, ResultsTemplate>& cls, const char* name, M C::*member,
                    Convert convert, const char* doc = "") {
    cls.def_property_readonly(name, [member, convert](const C& self) { return convert(self.*member); }, doc);
}

// A list of views of the reports, each keeping `owner` alive.
py::list report_views(const std::deque<ConvergenceReport>& reports, py::handle owner) {
    // The list is new on each call, but its entries refer to the reports inside the deque instead
    // of copying them. `owner` must be the Python object that holds that deque: reference_internal
    // ties the life of each entry to it, so a report kept by a script stays valid after the script
    // drops the results. Removing elements from the deque would still invalidate such entries.
    py::list out;
    for (const auto& report : reports)
        out.append(py::cast(&report, py::return_value_policy::reference_internal, owner));
    return out;
}

// pybind11 hands None to a pointer parameter as nullptr, which is why the bound functions take
// pointers and call require first: the caller gets a TypeError that names the argument. The
// pointer type selects the overload. The returned reference borrows the caller's object and is
// valid only as long as that object.
const MultiCircuit& require(const MultiCircuit* grid) {
    if (!grid) throw py::type_error("grid must be a MultiCircuit, not None");
    return *grid;
}
const NumericalCircuit& require(const NumericalCircuit* nc) {
    if (!nc) throw py::type_error("nc must be a NumericalCircuit, not None");
    return *nc;
}
// Leaving options out does not lead to this error, because the functions below have a default
// object for it. Only an explicit None arrives here as a null pointer.
const PowerFlowOptions& require(const PowerFlowOptions* options) {
    if (!options) throw py::type_error("options must be a PowerFlowOptions, not None");
    return *options;
}

void bind_power_flow_options(py::module_& m) {
    // The shared_ptr holder has to agree with the factory below and with the default arguments in
    // bind_power_flow, which are both built with make_shared. module_local keeps the registration
    // private to this extension module, so another module can bind the same C++ type without a
    // clash.
    py::class_<PowerFlowOptions, std::shared_ptr<PowerFlowOptions>> cls(m, "PowerFlowOptions", docs::kPowerFlowOptions,
                                                                   py::module_local());
    // The lambda's parameters follow the Python order, and the py::arg list further down must keep
    // exactly that order, because pybind11 pairs names with parameters by position. The defaults
    // are converted to Python objects while this statement runs, so the conversions for SolverType
    // and BranchImpedanceMode must already be in place.
    cls.def(py::init([](SolverType solver_type, bool retry_with_other_methods, int32_t verbose,
                        bool initialize_with_existing_solution, double tolerance, int32_t max_iter, bool limit_i_vsc,
                        bool control_q, bool control_taps_modules, bool control_taps_phase,
                        bool control_remote_voltage, bool orthogonalize_controls, bool apply_temperature_correction,
                        BranchImpedanceMode branch_impedance_tolerance_mode, bool distributed_slack,
                        bool ignore_single_node_islands, double trust_radius, double backtracking_parameter,
                        bool use_stored_guess, bool initialize_angles, bool use_autodiff_jacobian,
                        bool generate_report, double controls_start_tolerance) {
                // The engine constructor takes the same 23 values in a different order: tolerance
                // is fifth in Python but twentieth here, and limit_i_vsc moves from seventh to
                // eighteenth. Neighbouring arguments are often bools, and bool, int and double
                // convert to one another, so the compiler would accept a swapped pair. Check by
                // name when adding or moving an option.
                return std::make_shared<PowerFlowOptions>(
                    solver_type, retry_with_other_methods, verbose, initialize_with_existing_solution, max_iter,
                    control_q, control_taps_modules, control_taps_phase, control_remote_voltage,
                    orthogonalize_controls, apply_temperature_correction, branch_impedance_tolerance_mode,
                    distributed_slack, ignore_single_node_islands, use_stored_guess, initialize_angles,
                    generate_report, limit_i_vsc, use_autodiff_jacobian, tolerance, trust_radius,
                    backtracking_parameter, controls_start_tolerance);
            }),
            py::arg("solver_type") = SolverType::NR, py::arg("retry_with_other_methods") = true,
            py::arg("verbose") = 0, py::arg("initialize_with_existing_solution") = false,
            py::arg("tolerance") = 1e-6, py::arg("max_iter") = 25, py::arg("limit_i_vsc") = false,
            py::arg("control_q") = false, py::arg("control_taps_modules") = true,
            py::arg("control_taps_phase") = true, py::arg("control_remote_voltage") = true,
            py::arg("orthogonalize_controls") = true, py::arg("apply_temperature_correction") = true,
            py::arg("branch_impedance_tolerance_mode") = BranchImpedanceMode::Specified,
            py::arg("distributed_slack") = false, py::arg("ignore_single_node_islands") = false,
            py::arg("trust_radius") = 1.0, py::arg("backtracking_parameter") = 0.05,
            py::arg("use_stored_guess") = false, py::arg("initialize_angles") = false,
            py::arg("use_autodiff_jacobian") = false, py::arg("generate_report") = false,
            py::arg("controls_start_tolerance") = 0.01, docs::kPowerFlowOptionsInit);
    option(cls, "solver_type", &PowerFlowOptions::solver_type, docs::kOpt_solver_type);
    option(cls, "retry_with_other_methods", &PowerFlowOptions::retry_with_other_methods, docs::kOpt_retry_with_other_methods);
    // Unlike the plain fields around it, tolerance is reached through an accessor pair, so an
    // assignment from Python runs set_tolerance instead of writing a field directly.
    property(cls, "tolerance", &PowerFlowOptions::get_tolerance, &PowerFlowOptions::set_tolerance, docs::kOpt_tolerance);
    option(cls, "controls_start_tolerance", &PowerFlowOptions::controls_start_tolerance, docs::kOpt_controls_start_tolerance);
    option(cls, "max_iter", &PowerFlowOptions::max_iter, docs::kOpt_max_iter);
    option(cls, "limit_i_vsc", &PowerFlowOptions::limit_i_vsc, docs::kOpt_limit_i_vsc);
    // Python names are case-sensitive, so control_Q and control_q are two separate attributes: the
    // first reads and writes the engine field, the second goes through get_control_q and
    // set_control_q. The constructor keyword is the lower-case one.
    option(cls, "control_Q", &PowerFlowOptions::control_Q, docs::kOpt_control_Q);
    cls.def_property("control_q", &PowerFlowOptions::get_control_q, &PowerFlowOptions::set_control_q,
                     docs::kOpt_control_q);
    option(cls, "verbose", &PowerFlowOptions::verbose, docs::kOpt_verbose);
    option(cls, "initialize_with_existing_solution", &PowerFlowOptions::initialize_with_existing_solution, docs::kOpt_initialize_with_existing_solution);
    option(cls, "control_taps_modules", &PowerFlowOptions::control_taps_modules, docs::kOpt_control_taps_modules);
    option(cls, "control_taps_phase", &PowerFlowOptions::control_taps_phase, docs::kOpt_control_taps_phase);
    option(cls, "control_remote_voltage", &PowerFlowOptions::control_remote_voltage, docs::kOpt_control_remote_voltage);
    option(cls, "orthogonalize_controls", &PowerFlowOptions::orthogonalize_controls, docs::kOpt_orthogonalize_controls);
    option(cls, "apply_temperature_correction", &PowerFlowOptions::apply_temperature_correction, docs::kOpt_apply_temperature_correction);
    option(cls, "branch_impedance_tolerance_mode", &PowerFlowOptions::branch_impedance_tolerance_mode, docs::kOpt_branch_impedance_tolerance_mode);
    option(cls, "distributed_slack", &PowerFlowOptions::distributed_slack, docs::kOpt_distributed_slack);
    option(cls, "ignore_single_node_islands", &PowerFlowOptions::ignore_single_node_islands, docs::kOpt_ignore_single_node_islands);
    option(cls, "trust_radius", &PowerFlowOptions::trust_radius, docs::kOpt_trust_radius);
    option(cls, "backtracking_parameter", &PowerFlowOptions::backtracking_parameter, docs::kOpt_backtracking_parameter);
    option(cls, "use_stored_guess", &PowerFlowOptions::use_stored_guess, docs::kOpt_use_stored_guess);
    option(cls, "initialize_angles", &PowerFlowOptions::initialize_angles, docs::kOpt_initialize_angles);
    option(cls, "use_autodiff_jacobian", &PowerFlowOptions::use_autodiff_jacobian, docs::kOpt_use_autodiff_jacobian);
    option(cls, "generate_report", &PowerFlowOptions::generate_report, docs::kOpt_generate_report);
}

void bind_convergence_report(py::module_& m) {
    // No constructor is bound, so Python cannot create a report and receives them through the
    // `reports` properties of the two results classes. Those entries are references into a results
    // object, not objects owned by Python.
    py::class_<ConvergenceReport> cls(m, "ConvergenceReport", docs::kConvergenceReport, py::module_local());
    readonly(cls, "methods", &ConvergenceReport::methods, docs::kReport_methods);
    readonly(cls, "converged", &ConvergenceReport::converged, docs::kReport_converged);
    readonly(cls, "error", &ConvergenceReport::error, docs::kReport_error);
    readonly(cls, "elapsed", &ConvergenceReport::elapsed, docs::kReport_elapsed);
    readonly(cls, "iterations", &ConvergenceReport::iterations, docs::kReport_iterations);
}

void bind_power_flow_results(py::module_& m) {
    using R = PowerFlowResults;
    // pybind11 looks the base class up when this line runs, so ResultsTemplate must have been
    // registered earlier or the module import fails. Naming the base also gives the Python class
    // whatever was bound on ResultsTemplate, and it selects the second array_property overload.
    py::class_<R, std::unique_ptr<R>, ResultsTemplate> cls(m, "PowerFlowResults", docs::kPowerFlowResults,
                                                            py::module_local());
    // Seven counts of the same type come first, so the order in the init signature and in the
    // py::arg list must agree; a swapped pair would compile. The counts are unsigned, and pybind11
    // rejects a negative Python integer with a TypeError. None for clustering_results becomes an
    // empty optional.
    cls.def(py::init<uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, const arma::vec&,
                     const std::optional<ClusteringResults>&>(),
            py::arg("nbus"), py::arg("nbr"), py::arg("nhvdc"), py::arg("nvsc"), py::arg("ngen"), py::arg("nbatt"),
            py::arg("nsh"), py::arg("time_array"), py::arg("clustering_results") = py::none(),
            docs::kPowerFlowResultsInit);
    // The two converters are kept as function pointers so that the table below shows at a glance
    // which arrays are complex (cx) and which are real (re). The choice must suit the element type
    // of the engine member.
    const auto cx = &cx_mat_to_numpy;
    const auto re = &mat_to_numpy;
    array_property(cls, "voltage", &R::voltage, cx, docs::k_voltage);
    array_property(cls, "S", &R::S, cx, docs::k_S);
    // Sbus is a second name for the member behind S. Each read of either name makes its own array,
    // so the two compare equal in content but are not the same object.
    array_property(cls, "Sbus", &R::S, cx, docs::k_Sbus);
    array_property(cls, "Sf", &R::Sf, cx, docs::k_Sf);
    array_property(cls, "St", &R::St, cx, docs::k_St);
    array_property(cls, "If", &R::If, cx, docs::k_If);
    array_property(cls, "It", &R::It, cx, docs::k_It);
    array_property(cls, "tap_module", &R::tap_module, re, docs::k_tap_module);
    array_property(cls, "tap_angle", &R::tap_angle, re, docs::k_tap_angle);
    array_property(cls, "loading", &R::loading, cx, docs::k_loading);
    array_property(cls, "losses", &R::losses, cx, docs::k_losses);
    array_property(cls, "losses_hvdc", &R::losses_hvdc, re, docs::k_losses_hvdc);
    array_property(cls, "Pf_hvdc", &R::Pf_hvdc, re, docs::k_Pf_hvdc);
    array_property(cls, "Pt_hvdc", &R::Pt_hvdc, re, docs::k_Pt_hvdc);
    array_property(cls, "loading_hvdc", &R::loading_hvdc, re, docs::k_loading_hvdc);
    array_property(cls, "Pf_vsc", &R::Pf_vsc, re, docs::k_Pf_vsc);
    array_property(cls, "Pfp_vsc", &R::Pfp_vsc, re, docs::k_Pfp_vsc);
    array_property(cls, "Pfn_vsc", &R::Pfn_vsc, re, docs::k_Pfn_vsc);
    array_property(cls, "St_vsc", &R::St_vsc, cx, docs::k_St_vsc);
    array_property(cls, "If_vsc", &R::If_vsc, re, docs::k_If_vsc);
    array_property(cls, "It_vsc", &R::It_vsc, cx, docs::k_It_vsc);
    array_property(cls, "losses_vsc", &R::losses_vsc, re, docs::k_losses_vsc);
    array_property(cls, "loading_vsc", &R::loading_vsc, re, docs::k_loading_vsc);
    array_property(cls, "gen_p", &R::gen_p, re, docs::k_gen_p);
    array_property(cls, "battery_p", &R::battery_p, re, docs::k_battery_p);
    array_property(cls, "gen_q", &R::gen_q, re, docs::k_gen_q);
    array_property(cls, "battery_q", &R::battery_q, re, docs::k_battery_q);
    array_property(cls, "shunt_q", &R::shunt_q, re, docs::k_shunt_q);
    // These two expose stored arrays and need their own converters, one for a vector of doubles
    // and one for an integer column. The shorter names `error` and `converged` below are taken by
    // values that member functions work out.
    array_property(cls, "error_values", &R::error_values, &vec_to_numpy, docs::k_error_values);
    array_property(cls, "converged_values", &R::converged_values, &int_col_to_numpy, docs::k_converged_values);
    // These four are bound to member functions, so the value is obtained from the engine object at
    // each read instead of being converted from a member by array_property.
    cls.def_property_readonly("converged", &R::report_converged, docs::k_converged);
    cls.def_property_readonly("error", &R::report_error, docs::k_error);
    cls.def_property_readonly("elapsed", &R::report_elapsed, docs::k_elapsed);
    cls.def_property_readonly("iterations", &R::report_iterations, docs::k_iterations);
    // The getter takes the Python object instead of a const R&, because report_views needs the
    // handle of the owner to keep it alive. The result is nested: the outer list has one entry per
    // element of r.reports, and each inner list holds the reports of that element, so the first
    // report of the third element is reports[2][0].
    cls.def_property_readonly(
        "reports",
        [](py::object self) {
            // The cast to a reference makes no copy, which matters here: the report entries must
            // point into the object that `self` owns, not into a temporary.
            const R& r = self.cast<const R&>();
            py::list out;
            for (const auto& step : r.reports) out.append(report_views(step, self));
            return out;
        },
        docs::k_reports);
    cls.def("export_csv_zip", &R::export_csv_zip, py::arg("zip_file_path"), py::arg("grid"), docs::kExportCsvZip);
}

void bind_numeric_power_flow_results(py::module_& m) {
    using R = NumericPowerFlowResults;
    // There is no base class here, so the first array_property overload applies and nothing is
    // inherited from ResultsTemplate.
    py::class_<R, std::unique_ptr<R>> cls(m, "NumericPowerFlowResults", docs::kNumericPowerFlowResults,
                                          py::module_local());
    cls.def(py::init<uint64_t, uint64_t, uint64_t, uint64_t>(), py::arg("nbus"), py::arg("nbr"), py::arg("nhvdc"),
            py::arg("nvsc"), docs::kNumericPowerFlowResultsInit);
    cls.def("tic", &R::tic, docs::kTic);
    cls.def("toc", &R::toc, docs::kToc);
    cls.def("apply_from_island", &R::apply_from_island, py::arg("results"), py::arg("b_idx"), py::arg("br_idx"),
            py::arg("hvdc_idx"), py::arg("vsc_idx"), docs::kApplyFromIsland);
    cls.def("__repr__", [](const R& self) {
        // The cast fixes the type that std::to_string sees, so the count prints as a whole number
        // whatever arithmetic type the engine field has; a double would print as 4.000000. A
        // converged run of 4 iterations reads <NumericPowerFlowResults converged=True,
        // iterations=4>.
        return std::string("<NumericPowerFlowResults converged=") + (self.converged ? "True" : "False") +
               ", iterations=" + std::to_string(static_cast<uint64_t>(self.iterations)) + ">";
    });
    // The names cx and re mean the vector converters in this function, while in
    // bind_power_flow_results they mean the matrix ones. A property line copied from one function
    // to the other therefore changes converter without changing its text.
    const auto cx = &cx_vec_to_numpy;
    const auto re = &vec_to_numpy;
    array_property(cls, "V", &R::V, cx, docs::kN_V);
    array_property(cls, "Scalc", &R::Scalc, cx, docs::kN_Scalc);
    array_property(cls, "Sf", &R::Sf, cx, docs::kN_Sf);
    array_property(cls, "St", &R::St, cx, docs::kN_St);
    array_property(cls, "If", &R::If, cx, docs::kN_If);
    array_property(cls, "It", &R::It, cx, docs::kN_It);
    array_property(cls, "loading", &R::loading, cx, docs::kN_loading);
    array_property(cls, "losses", &R::losses, cx, docs::kN_losses);
    array_property(cls, "tap_module", &R::tap_module, re, docs::kN_tap_module);
    array_property(cls, "tap_angle", &R::tap_angle, re, docs::kN_tap_angle);
    array_property(cls, "Pf_vsc", &R::Pf_vsc, re, docs::kN_Pf_vsc);
    array_property(cls, "Pfp_vsc", &R::Pfp_vsc, re, docs::kN_Pfp_vsc);
    array_property(cls, "Pfn_vsc", &R::Pfn_vsc, re, docs::kN_Pfn_vsc);
    array_property(cls, "St_vsc", &R::St_vsc, cx, docs::kN_St_vsc);
    array_property(cls, "If_vsc", &R::If_vsc, re, docs::kN_If_vsc);
    array_property(cls, "It_vsc", &R::It_vsc, cx, docs::kN_It_vsc);
    array_property(cls, "losses_vsc", &R::losses_vsc, re, docs::kN_losses_vsc);
    array_property(cls, "loading_vsc", &R::loading_vsc, re, docs::kN_loading_vsc);
    // The HVDC flows and losses go through the complex converter here, whereas PowerFlowResults
    // offers real Pf_hvdc, Pt_hvdc and losses_hvdc. Only loading_hvdc is real in both classes.
    array_property(cls, "Sf_hvdc", &R::Sf_hvdc, cx, docs::kN_Sf_hvdc);
    array_property(cls, "St_hvdc", &R::St_hvdc, cx, docs::kN_St_hvdc);
    array_property(cls, "losses_hvdc", &R::losses_hvdc, cx, docs::kN_losses_hvdc);
    array_property(cls, "loading_hvdc", &R::loading_hvdc, re, docs::kN_loading_hvdc);
    // The five device arrays use column_matrix, so they keep two dimensions, unlike the other
    // vectors of this class: 3 generators give the shape (3, 1). Before they are filled the shape
    // is (0, 0), so there is no column 0 to index yet.
    array_property(cls, "gen_p", &R::gen_p, &column_matrix, docs::kN_gen_p);
    array_property(cls, "battery_p", &R::battery_p, &column_matrix, docs::kN_battery_p);
    array_property(cls, "gen_q", &R::gen_q, &column_matrix, docs::kN_gen_q);
    array_property(cls, "battery_q", &R::battery_q, &column_matrix, docs::kN_battery_q);
    array_property(cls, "shunt_q", &R::shunt_q, &column_matrix, docs::kN_shunt_q);
    readonly(cls, "norm_f", &R::norm_f, docs::kN_norm_f);
    readonly(cls, "converged", &R::converged, docs::kN_converged);
    // The same cast as in __repr__ makes Python receive an int, which a plain readonly binding
    // would not promise for every field type.
    cls.def_property_readonly(
        "iterations", [](const R& self) { return static_cast<uint64_t>(self.iterations); }, docs::kN_iterations);
    readonly(cls, "elapsed", &R::elapsed, docs::kN_elapsed);
    readonly(cls, "method", &R::method, docs::kN_method);
    // One flat list, not one list per step as in PowerFlowResults: here the member is itself the
    // deque of reports, so reports[0] is already a report. The Python object is passed on as the
    // owner for the same reason as there.
    cls.def_property_readonly(
        "reports", [](py::object self) { return report_views(self.cast<const R&>().reports, self); },
        docs::kN_reports);
}

}  // namespace

// The classes come before the functions for a reason: a default argument is converted to Python
// when m.def runs, so PowerFlowOptions must be registered by then or the import fails. Registering
// the result classes first also lets the generated signatures show their Python names instead of
// C++ type names.
void bind_power_flow(py::module_& m) {
    bind_power_flow_options(m);
    bind_convergence_report(m);
    bind_power_flow_results(m);
    bind_numeric_power_flow_results(m);

    // Each function gets its own default options object, made here once.
    m.def(
        "multi_island_pf",
        [](const MultiCircuit* grid, const PowerFlowOptions* options, int32_t n_threads,
           const std::optional<std::vector<uint64_t>>& time_indices, Logger* logger,
           const std::optional<BusMap>& /*bus_dict*/, const std::optional<AreaMap>& /*area_dict*/,
           const std::optional<ClusteringResults>& clustering_results, bool force_generalized) {
            // Both checks stand outside the lambda given to run_study, so a None argument raises
            // before the study is entered. The lambda captures by reference, which relies on it
            // being finished by the time this function returns.
            const MultiCircuit& g = require(grid);
            const PowerFlowOptions& o = require(options);
            // An omitted time_indices arrives as an empty optional, while an empty Python list
            // arrives as a vector of length zero, so the engine can tell the two apart. With no
            // Logger given, `logger` is a null pointer.
            return run_study([&] {
                return multi_island_pf_logged(g, o, n_threads, time_indices, logger, clustering_results,
                                              force_generalized);
            });
        },
        py::arg("grid"), py::arg("options") = std::make_shared<PowerFlowOptions>(), py::arg("n_threads") = 0,
        py::arg("time_indices") = py::none(), py::arg("logger") = py::none(), py::arg("bus_dict") = py::none(),
        py::arg("area_dict") = py::none(), py::arg("clustering_results") = py::none(),
        py::arg("force_generalized") = false, docs::kMultiIslandPf);

    // The positional order differs from multi_island_pf: force_generalized is fifth and logger
    // last here, while there logger is fifth and force_generalized last. Keywords avoid mixing
    // them up.
    m.def(
        "multi_island_pf_nc",
        [](const NumericalCircuit* nc, const PowerFlowOptions* options, const std::optional<arma::cx_vec>& V_guess,
           const std::optional<arma::cx_vec>& Sbus_input, bool force_generalized, Logger* logger) {
            const NumericalCircuit& c = require(nc);
            const PowerFlowOptions& o = require(options);
            // V_guess and Sbus_input have already been converted to Armadillo vectors when this
            // runs, or are empty optionals where the caller gave None. They live in the argument
            // storage of this call, so capturing them by reference holds for its duration.
            return run_study(
                [&] { return multi_island_pf_nc(c, o, V_guess, Sbus_input, force_generalized, logger); });
        },
        py::arg("nc"), py::arg("options") = std::make_shared<PowerFlowOptions>(), py::arg("V_guess") = py::none(),
        py::arg("Sbus_input") = py::none(), py::arg("force_generalized") = false, py::arg("logger") = py::none(),
        docs::kMultiIslandPfNc);

    // This variant has no parameters for a voltage guess, an injection vector or
    // force_generalized, so those keywords raise a TypeError here although multi_island_pf_nc
    // accepts them.
    m.def(
        "multi_island_pf_nc_3ph",
        [](const NumericalCircuit* nc, const PowerFlowOptions* options, Logger* logger) {
            const NumericalCircuit& c = require(nc);
            const PowerFlowOptions& o = require(options);
            return run_study([&] { return multi_island_pf_nc_3ph(c, o, logger); });
        },
        py::arg("nc"), py::arg("options") = std::make_shared<PowerFlowOptions>(), py::arg("logger") = py::none(),
        docs::kMultiIslandPfNc3ph);

    // Works from the grid like multi_island_pf, but for a single time index. Since t_idx is a
    // plain unsigned integer, None and negative values are refused by pybind11, and leaving it out
    // means index 0.
    m.def(
        "power_flow_3ph",
        [](const MultiCircuit* grid, const PowerFlowOptions* options, uint64_t t_idx, Logger* logger) {
            const MultiCircuit& g = require(grid);
            const PowerFlowOptions& o = require(options);
            return run_study([&] { return power_flow_3ph_logged(g, o, t_idx, logger); });
        },
        py::arg("grid"), py::arg("options") = std::make_shared<PowerFlowOptions>(), py::arg("t_idx") = 0,
        py::arg("logger") = py::none(), docs::kPowerFlow3ph);
}

}  // namespace mivo::bindings
