// The linear optimal power flow from Python: its options, its results and
// the function that runs it.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/conversions.h"
#include "bindings/opf_docs.h"
#include "bindings/registration.h"
#include "bindings/study_call.h"
#include "engine/assets/multi_circuit.h"
#include "engine/devices/contingency.h"
#include "engine/simulations/opf/linear_opf_driver.h"
#include "engine/simulations/opf/optimal_power_flow_options.h"
#include "engine/simulations/opf/optimal_power_flow_results.h"
#include "engine/simulations/opf/nonlinear_opf_driver.h"

namespace mivo::bindings {

namespace {

using Options = OptimalPowerFlowOptions;
using Results = OptimalPowerFlowResults;

// InterAggregationInfo has no Python class: a value engine code set cannot be read.
inline constexpr const char* kNoPythonInterAggregationInfo =
    "inter_aggregation_info holds a value that has no Python type";

// Converts element by element because the integer type inside arma::uvec depends on how Armadillo
// is configured, while the options store uint64_t. None stays unset and an empty array stays a
// set, empty vector, so the two remain distinguishable.
std::optional<arma::Col<uint64_t>> to_indices(const std::optional<arma::uvec>& v) {
    if (!v) return std::nullopt;
    return arma::conv_to<arma::Col<uint64_t>>::from(*v);
}

// The inverse of to_indices, used by the getter. It builds a new vector, so editing the array
// Python receives does not alter the options.
std::optional<arma::uvec> from_indices(const std::optional<arma::Col<uint64_t>>& v) {
    if (!v) return std::nullopt;
    return arma::conv_to<arma::uvec>::from(*v);
}

// Registers the options class. The enum classes must exist first, since the defaults are turned
// into Python objects here, and the docstrings come from the list in opf_docs.h.
void bind_options(py::module_& m) {
    py::class_<Options> cls(m, "OptimalPowerFlowOptions", opf_docs::kOptions, py::module_local());
    // The 29 parameters, the Options constructor call and the py::arg list must stay in the same
    // order. pybind11 checks at compile time that the number of names fits, not that they match,
    // so swapping two neighbouring bools would compile and set the wrong options. The py::none
    // parameter accepts nothing but None; another value ends in a TypeError.
    cls.def(py::init([](OpfDispatchMode dispatch_mode, MIPSolvers solver_type, ZonalGrouping zonal_grouping,
                        TimeGrouping time_grouping, bool skip_generation_limits, bool consider_contingencies,
                        std::optional<std::deque<std::shared_ptr<ContingencyGroup>>> contingency_groups_used,
                        bool ramp_constraints, bool consider_time_up_down,
                        bool area_spinning_reserve, double lodf_threshold, const py::none& /*inter_aggregation_info*/,
                        double nodal_capacity_sign, const std::optional<arma::uvec>& capacity_nodes_idx_in,
                        bool use_glsk_as_cost, bool add_losses_approximation, int32_t verbose, bool robust,
                        AcOpfMode acopf_mode, SolverType ips_method, double ips_tolerance, int32_t ips_iterations,
                        double ips_trust_radius, bool ips_init_with_pf, bool ips_control_q_limits,
                        const std::optional<arma::cx_vec>& acopf_v0, const std::optional<arma::cx_vec>& acopf_s0,
                        bool acopf_pf_converged, bool quadratic_costs) {
                // The group list was taken by value, so it can be moved instead of copied. The
                // std::nullopt after lodf_threshold fills the inter-aggregation slot, whose
                // argument carries no information from Python.
                return Options(dispatch_mode, solver_type, zonal_grouping, time_grouping, skip_generation_limits,
                               consider_contingencies, std::move(contingency_groups_used), ramp_constraints, consider_time_up_down,
                               area_spinning_reserve, lodf_threshold, std::nullopt,
                               nodal_capacity_sign,
                               to_indices(capacity_nodes_idx_in), use_glsk_as_cost, add_losses_approximation,
                               verbose, robust, acopf_mode, ips_method, ips_tolerance, ips_iterations,
                               ips_trust_radius, ips_init_with_pf, ips_control_q_limits, acopf_v0, acopf_s0,
                               acopf_pf_converged, quadratic_costs);
            }),
            py::arg("dispatch_mode") = OpfDispatchMode::Normal, py::arg("solver_type") = MIPSolvers::HIGHS,
            py::arg("zonal_grouping") = ZonalGrouping::NoGrouping,
            py::arg("time_grouping") = TimeGrouping::NoGrouping, py::arg("skip_generation_limits") = false,
            py::arg("consider_contingencies") = false, py::arg("contingency_groups_used") = py::none(),
            py::arg("ramp_constraints") = false, py::arg("consider_time_up_down") = false,
            py::arg("area_spinning_reserve") = false, py::arg("lodf_threshold") = 0.01,
            py::arg("inter_aggregation_info") = py::none(), py::arg("nodal_capacity_sign") = 1.0,
            py::arg("capacity_nodes_idx_in") = py::none(), py::arg("use_glsk_as_cost") = false,
            py::arg("add_losses_approximation") = false, py::arg("verbose") = 0, py::arg("robust") = false,
            py::arg("acopf_mode") = AcOpfMode::ACOPFstd, py::arg("ips_method") = SolverType::NR,
            py::arg("ips_tolerance") = 1e-4, py::arg("ips_iterations") = 100, py::arg("ips_trust_radius") = 1.0,
            py::arg("ips_init_with_pf") = false, py::arg("ips_control_q_limits") = false,
            py::arg("acopf_v0") = py::none(), py::arg("acopf_s0") = py::none(),
            py::arg("acopf_pf_converged") = true, py::arg("quadratic_costs") = false, opf_docs::kOptionsInit);
// One name yields the Python attribute, the member pointer and the docstring constant.
// MIVO_OPF_OPTION_(verbose) becomes property(cls, "verbose", &Options::verbose,
// opf_docs::kOpt_verbose), so a name that lacks a member or a documentation entry does not
// compile.
#define MIVO_OPF_OPTION_(name) property(cls, #name, &Options::name, opf_docs::kOpt_##name);
    // These 24 members go through the generic helper; the other five of the 29 settings are bound
    // by hand below because they are moved, converted, set through an engine method or, for the
    // aggregation info, refused. A new option must be added to the constructor, to its argument
    // names and to one of these two groups.
    MIVO_OPF_OPTION_(dispatch_mode)
    MIVO_OPF_OPTION_(solver_type)
    MIVO_OPF_OPTION_(zonal_grouping)
    MIVO_OPF_OPTION_(time_grouping)
    MIVO_OPF_OPTION_(skip_generation_limits)
    MIVO_OPF_OPTION_(consider_contingencies)
    MIVO_OPF_OPTION_(ramp_constraints)
    MIVO_OPF_OPTION_(consider_time_up_down)
    MIVO_OPF_OPTION_(area_spinning_reserve)
    MIVO_OPF_OPTION_(lodf_threshold)
    MIVO_OPF_OPTION_(nodal_capacity_sign)
    MIVO_OPF_OPTION_(use_glsk_as_cost)
    MIVO_OPF_OPTION_(quadratic_costs)
    MIVO_OPF_OPTION_(add_losses_approximation)
    MIVO_OPF_OPTION_(verbose)
    MIVO_OPF_OPTION_(robust)
    MIVO_OPF_OPTION_(acopf_mode)
    MIVO_OPF_OPTION_(ips_method)
    MIVO_OPF_OPTION_(ips_tolerance)
    MIVO_OPF_OPTION_(ips_iterations)
    MIVO_OPF_OPTION_(ips_trust_radius)
    MIVO_OPF_OPTION_(ips_init_with_pf)
    MIVO_OPF_OPTION_(ips_control_q_limits)
    MIVO_OPF_OPTION_(acopf_pf_converged)
#undef MIVO_OPF_OPTION_
    cls.def_property(
        "contingency_groups_used", [](const Options& o) { return o.contingency_groups_used; },
        [](Options& o, std::optional<std::deque<std::shared_ptr<ContingencyGroup>>> v) {
            // None clears the option and an empty list is stored as empty, which the option's
            // documentation treats as different cases. The getter returns a copy of the list
            // holding the same group objects: appending to it changes nothing here, while editing
            // a group does.
            o.contingency_groups_used = std::move(v);
        },
        opf_docs::kOpt_contingency_groups_used);
    // Both directions convert the index type, and the value passes as a copy, so a change takes
    // effect only when a whole array is assigned.
    cls.def_property(
        "capacity_nodes_idx_in", [](const Options& o) { return from_indices(o.capacity_nodes_idx_in); },
        [](Options& o, const std::optional<arma::uvec>& v) { o.capacity_nodes_idx_in = to_indices(v); },
        opf_docs::kOpt_capacity_nodes_idx_in);
    // Reading takes the field directly, but writing goes through the engine's set_acopf_v0. Keep
    // that call when editing, since a plain assignment would bypass whatever that method does;
    // acopf_s0 follows the same pattern.
    cls.def_property(
        "acopf_v0", [](const Options& o) { return o.acopf_v0; },
        [](Options& o, const std::optional<arma::cx_vec>& v) { o.set_acopf_v0(v); }, opf_docs::kOpt_acopf_v0);
    cls.def_property(
        "acopf_s0", [](const Options& o) { return o.acopf_s0; },
        [](Options& o, const std::optional<arma::cx_vec>& v) { o.set_acopf_s0(v); }, opf_docs::kOpt_acopf_s0);
    // No Python class converts to the info, so from Python only None gets
    // through (unsetting it); a value set by engine code reads as TypeError.
    cls.def_property(
        "inter_aggregation_info",
        [](const Options& o) -> py::none {
            // Returning None here would hide a value that is really set, so the getter raises.
            // Assigning None still works in that state and clears it.
            if (o.inter_aggregation_info) throw py::type_error(kNoPythonInterAggregationInfo);
            return py::none();
        },
        [](Options& o, const py::none&) { o.set_inter_aggregation_info(std::nullopt); },
        opf_docs::kOpt_inter_aggregation_info);
}

// The one-dimensional array a row setter takes from Python, per matrix type.
template <typename M>
struct RowArg;
// Python gives a row as a one-dimensional array, received as a column vector and transposed by the
// setter. The primary template has no definition, so using a matrix type without a specialisation
// stops the build.
template <>
struct RowArg<arma::mat> {
    using arg = arma::vec;
};
// Complex matrices need a complex vector here, or the imaginary part of a row could not be passed.
template <>
struct RowArg<arma::cx_mat> {
    using arg = arma::cx_vec;
};
// Unsigned matrices take whole numbers, which suits the 0 or 1 flags of the unit states.
template <>
struct RowArg<arma::umat> {
    using arg = arma::uvec;
};

// Array members read and write whole arrays (an assignment takes the value's shape).
template <typename M, typename PyClass>
void bind_member(PyClass& cls, const char* name, M Results::*member, const char* doc) {
    // The getter returns the matrix by value, so `r.rates[0] = 5` edits a temporary array and
    // leaves the results unchanged. The setter compares no sizes: assigning a matrix of another
    // shape replaces the old shape too.
    cls.def_property(
        name, [member](const Results& r) -> M { return r.*member; },
        [member](Results& r, const M& value) { r.*member = value; }, doc);
}

// A contingency list from any iterable but a text: each item converted as a
// vector property is (too many dimensions raise), the result replacing the list.
template <typename V>
void bind_list(py::class_<Results, ResultsTemplate>& cls, const char* name, std::vector<V> Results::*member,
               const char* doc) {
    cls.def_property(
        name, [member](const Results& r) { return r.*member; },
        [member, name](Results& r, const py::object& value) {
            // Texts and bytes are iterable in Python, so without the first two tests they would be
            // walked character by character or byte by byte. The last test turns a non-iterable
            // such as 3 into the same TypeError, which names the property.
            if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
                !py::isinstance<py::iterable>(value))
                throw py::type_error(std::string(name) + " must be an iterable of arrays");
            // The new list is built aside. If the second of three items fails to convert, the
            // exception leaves the old list as it was.
            std::vector<V> items;
            for (const py::handle item : value) {
                // A caster holds the value it converts, so each item gets a new one. The `true`
                // passed to load is pybind11's flag that permits implicit conversions.
                py::detail::make_caster<V> caster;
                if (!caster.load(item, true))
                    throw py::type_error(std::string(name) + ": an item is not convertible to an array");
                // The cast to V&& moves the converted array out of the caster, which is not used
                // again, and so saves a copy.
                items.push_back(py::detail::cast_op<V&&>(std::move(caster)));
            }
            r.*member = std::move(items);
        },
        doc);
}

// Registers the results class under its base ResultsTemplate, which must already have a Python
// class, as pybind11 refuses to register a type whose base it does not know. ClusteringResults is
// also bound earlier by the module.
void bind_results(py::module_& m) {
    py::class_<Results, ResultsTemplate> cls(m, "OptimalPowerFlowResults", opf_docs::kResults, py::module_local());
    // Fourteen counts of the same type come first, then the time values. A mistake in their order
    // compiles and only shows as matrices with the wrong number of columns, so the names must
    // follow the engine constructor exactly.
    cls.def(py::init<uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                     uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, const arma::vec&,
                     const std::optional<ClusteringResults>&>(),
            py::arg("n"), py::arg("m"), py::arg("ngen"), py::arg("nbat"), py::arg("nsh"), py::arg("nload"),
            py::arg("nhvdc"), py::arg("nvsc"), py::arg("n_fluid_node"), py::arg("n_fluid_path"),
            py::arg("n_fluid_injection"), py::arg("nfuels"), py::arg("nemissions"), py::arg("ntech"),
            py::arg("time_array"), py::arg("clustering_results") = py::none(), opf_docs::kResultsInit);
// Makes two bindings per matrix: the whole-array property and the method that writes one row. The
// row is turned with st(), the plain transpose, because Armadillo's t() also conjugates complex
// values: a voltage of 1+2i would be stored as 1-2i. The `size` parameter is accepted since the
// list supplies it, but this expansion does not use it.
#define MIVO_OPF_MEMBER_(member, type, size, setter)                                                  \
    bind_member<type>(cls, #member, &Results::member, opf_docs::k_##member);                            \
    cls.def(#setter, [](Results& r, uint64_t t, const typename RowArg<type>::arg& row) { r.setter(t, row.st()); }, \
            py::arg("t"), py::arg("row"), "Write row t of " #member " (row: one value per column).");
    // The list of matrices drives the expansion, so a matrix added to it gets its Python property
    // and row method here without further code. It also needs a constant named k_ plus the member
    // name in opf_docs.h, or the build stops.
    MIVO_OPF_RESULT_MATRICES(MIVO_OPF_MEMBER_)
#undef MIVO_OPF_MEMBER_
    readonly(cls, "nt", &Results::nt, opf_docs::k_nt);
    bind_member(cls, "nodal_capacity", &Results::nodal_capacity, opf_docs::k_nodal_capacity);
    bind_member(cls, "rates", &Results::rates, opf_docs::k_rates);
    bind_member(cls, "contingency_rates", &Results::contingency_rates, opf_docs::k_contingency_rates);
    // These three lists are parallel, entry k of one belonging to entry k of the others, but each
    // is assigned alone and no lengths are compared. Code that replaces one must replace all
    // three.
    bind_list(cls, "contingency_flows_list", &Results::contingency_flows_list, opf_docs::k_contingency_flows_list);
    bind_list(cls, "contingency_indices_list", &Results::contingency_indices_list, opf_docs::k_contingency_indices_list);
    bind_list(cls, "contingency_flows_slacks_list", &Results::contingency_flows_slacks_list,
              opf_docs::k_contingency_flows_slacks_list);
    bind_member(cls, "system_energy_cost", &Results::system_energy_cost, opf_docs::k_system_energy_cost);
    bind_member(cls, "system_total_energy_cost", &Results::system_total_energy_cost,
                opf_docs::k_system_total_energy_cost);
    // Exposed as a vector of unsigned integers, not as booleans. Assignment keeps the values given
    // and does not compare the length with nt.
    cls.def_property(
        "converged", [](const Results& r) { return arma::uvec(arma::conv_to<arma::uvec>::from(r.converged)); },
        [](Results& r, const arma::uvec& value) { r.converged = arma::conv_to<arma::ucolvec>::from(value); },
        opf_docs::k_converged);
    // The matrix is bound outside the generated list, so its row setter is written out here. Its
    // values are real, so t() and st() would give the same row.
    cls.def(
        "set_nodal_capacity_row", [](Results& r, uint64_t t, const arma::vec& row) { r.set_nodal_capacity_row(t, row.t()); },
        py::arg("t"), py::arg("row"), opf_docs::kSetNodalCapacityRow);
    cls.def("set_system_energy_cost_row", &Results::set_system_energy_cost_row, py::arg("t"), py::arg("val"),
            opf_docs::kSetSystemEnergyCostRow);
    cls.def("set_system_total_energy_cost_row", &Results::set_system_total_energy_cost_row, py::arg("t"),
            py::arg("val"), opf_docs::kSetSystemTotalEnergyCostRow);
// Turns the engine's table object into a Python string with str(), so no Python class for the
// table is needed. The method name serves as both the Python name and the engine call.
#define MIVO_OPF_TABLE_(name) \
    cls.def(#name, [](const Results& r, uint64_t t_idx) { return r.name(t_idx).str(); }, py::arg("t_idx"), opf_docs::kTable);
    MIVO_OPF_TABLE_(get_buses_table)
    MIVO_OPF_TABLE_(get_branches_table)
    MIVO_OPF_TABLE_(get_hvdc_table)
    MIVO_OPF_TABLE_(get_vsc_table)
    MIVO_OPF_TABLE_(get_generators_table)
    MIVO_OPF_TABLE_(get_batteries_table)
    MIVO_OPF_TABLE_(get_shunts_table)
#undef MIVO_OPF_TABLE_
    cls.def("print", &Results::print, py::arg("t_idx"), opf_docs::kPrint);
    cls.def(
        "export_csv_zip",
        [](const Results& r, const std::string& zip_file_path, const MultiCircuit* grid) {
            // A pointer parameter lets None through as null, and this test then raises a message
            // that names the argument before the grid is dereferenced.
            if (grid == nullptr) throw py::type_error("grid must not be None");
            r.export_csv_zip(zip_file_path, *grid);
        },
        py::arg("zip_file_path"), py::arg("grid"), opf_docs::kExportCsvZip);
}

// The caller's logger, or none: shown as "Logger | None" in the signatures,
// and appended to in place.
using OptionalLoggerRef = std::optional<std::reference_wrapper<Logger>>;
// Null stands for no logger. The pointer is borrowed from the caller's Python object and must not
// be kept beyond the call.
Logger* logger_pointer(const OptionalLoggerRef& logger) { return logger ? &logger->get() : nullptr; }

}  // namespace

// The two classes are registered before the functions, so that the signatures shown in Python name
// them instead of raw C++ types.
void bind_optimal_power_flow(py::module_& m) {
    bind_options(m);
    bind_results(m);
    m.def(
        "optimal_power_flow",
        [](const MultiCircuit* grid, const Options* options, int n_threads,
           const std::optional<std::vector<uint64_t>>& time_indices, const OptionalLoggerRef& logger_,
           const std::optional<ClusteringResults>& clustering_results) {
            if (grid == nullptr) throw py::type_error("grid must not be None");
            if (options == nullptr) throw py::type_error("options must not be None");
            // The lambda captures the arguments by reference, so it must finish before this
            // function returns. The null tests come first, because the lambda dereferences both
            // pointers.
            return run_study([&] {
                return optimal_power_flow_logged(*grid, *options, n_threads, time_indices, logger_pointer(logger_),
                                                 clustering_results);
            });
        },
        py::arg("grid"), py::arg("options"), py::arg("n_threads") = 0, py::arg("time_indices") = py::none(),
        py::arg("logger_") = py::none(), py::arg("clustering_results") = py::none(), opf_docs::kOptimalPowerFlow);
    // Solves one step, so it takes a single t_idx where the linear study takes a list of steps and
    // a thread count. The argument tests and the use of run_study are the same.
    m.def(
        "nonlinear_optimal_power_flow",
        [](const MultiCircuit* grid, const Options* options, uint64_t t_idx, const OptionalLoggerRef& logger_,
           const std::optional<ClusteringResults>& clustering_results) {
            if (grid == nullptr) throw py::type_error("grid must not be None");
            if (options == nullptr) throw py::type_error("options must not be None");
            return run_study([&] {
                return nonlinear_optimal_power_flow_logged(*grid, *options, t_idx, logger_pointer(logger_),
                                                           clustering_results);
            });
        },
        py::arg("grid"), py::arg("options"), py::arg("t_idx") = 0, py::arg("logger_") = py::none(),
        py::arg("clustering_results") = py::none(), opf_docs::kNonlinearOptimalPowerFlow);
}

}  // namespace mivo::bindings
