// Curtailment: the settings record, the results of a snapshot and of a time
// series, the two study functions and the reusable linear computer. The
// studies keep the interpreter lock; their worker threads never touch
// Python objects.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <pybind11/stl.h>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "bindings/study_call.h"
#include "engine/assets/multi_circuit.h"
#include "engine/simulations/curtailment/curtailment_linear_computer.h"
#include "engine/simulations/curtailment/curtailment_options.h"
#include "engine/simulations/curtailment/curtailment_results.h"
#include "engine/simulations/curtailment/single_snapshot_curtailment.h"
#include "utils/logger.h"

namespace mivo::bindings {

namespace {

using Texts = std::vector<std::string>;

// These lists serve as Python default arguments. pybind11 converts a default to a Python object
// once, while the def runs, so a call that leaves the argument out gets the value fixed at import.
// The options record, the two study functions and the linear computer all take their defaults from
// here, which keeps the four signatures equal in these lists.
const Texts kNonCurtailed = {"Nuclear", "Other", "International Exchange", "Hydro", "Pumping"};
const Texts kRenewable = {"Solar", "Solar Thermal", "Wind", "Aggregator generator (renewable)"};
// Solar Thermal also stands in kRenewable, and Nuclear stands in both kNonCurtailed and
// kAssisting, so the default lists overlap. They reach the engine as separate arguments, so a
// technology that is renamed has to be changed in both places.
const Texts kSolarThermal = {"Solar Thermal"};
const Texts kAssisting = {"Natural Gas", "Nuclear"};

// pybind11 hands None to a pointer parameter as a null pointer, so the wrappers take the grid by
// pointer and null becomes a Python TypeError here, before anything dereferences it. The result
// refers to the caller's own grid, not to a copy.
const MultiCircuit& require_grid(const MultiCircuit* grid) {
    if (!grid) throw py::type_error("grid must be a MultiCircuit, not None");
    return *grid;
}

// The generator codes and the dispatch before and after, shared by the
// results of a snapshot and of a time series.
template <typename R>
void dispatch_fields(py::class_<R>& cls) {
    // The getters are looked up by name in R, so both result classes must offer these four names,
    // while the shape of the dispatch may differ: one value per generator for a snapshot, one row
    // per time step for a series. A getter missing in either class stops the compilation.
    readonly(cls, "generator_codes", &R::get_generator_codes);
    readonly(cls, "initial_dispatched_p", &R::get_initial_dispatched_p);
    readonly(cls, "redispatched_p", &R::get_redispatched_p);
    readonly(cls, "displacements", &R::get_displacements);
}

// The keyword arguments from ptdf_threshold to security_margin, with the
// defaults that both study functions share.
auto study_args() {
    // pybind11 pairs annotations with parameters by position and checks just their number, so
    // these 19 entries must keep the order of the lambda parameters in both study functions.
    // Swapping limit_subir and base_first here would compile and exchange their meaning. Three
    // defaults differ from those of CurtailmentOptions and CurtailmentLinearComputer: bag_buses is
    // false against true, bag_pct 0.1 against 0.2 and balance_dispatch false against true.
    return std::make_tuple(
        py::arg("ptdf_threshold") = 0.05, py::arg("max_iter") = 50, py::arg("distributed_slack") = false,
        py::arg("bag_buses") = false, py::arg("bag_pct") = 0.1, py::arg("non_curtailed_techs") = kNonCurtailed,
        py::arg("renewable_techs") = kRenewable, py::arg("solar_thermal_techs") = kSolarThermal,
        py::arg("last_resort_techs") = Texts{}, py::arg("assisting_techs") = kAssisting, py::arg("verbose") = 1,
        py::arg("limit_subir") = true, py::arg("base_first") = false, py::arg("rank_by") = "absolute",
        py::arg("balance_dispatch") = false, py::arg("within_band") = "proportional",
        py::arg("revert_blocked") = false, py::arg("use_srap") = true, py::arg("security_margin") = 1.0);
}

// A raw literal keeps its line breaks, including the one after the opening parenthesis, and
// pybind11 puts the generated signature in front of the text.
constexpr const char* kSnapshotDoc = R"(
Run the Pmin-aware single-snapshot curtailment algorithm with the same argument layout
used by the Q-project Python reference.

`distributed_slack=True` is currently not supported by the translated MIVO implementation.
`t_idx=None` is only supported for true single-snapshot grids; on imported multi-timestep
models MIVO cannot reconstruct Quenlo's separate base snapshot state.
)";

constexpr const char* kTimeSeriesDoc = R"(
Run the Pmin-aware curtailment for multiple explicit time indices.

This follows the repo's standard time-series simulation shape:
the snapshot worker is reused for each requested *t_idx*, and parallelism is
across time steps only.
)";

}  // namespace

void bind_curtailment_options(py::module_& m) {
    using O = CurtailmentOptions;
    // The shared_ptr holder lets C++ code and Python own one settings object together. Bound
    // functions that take or return a shared_ptr to this class depend on that holder.
    py::class_<O, std::shared_ptr<O>> cls(m, "CurtailmentOptions",
                                          "The settings of the curtailment of congestions in one record (the PTDF "
                                          "threshold, max_iter, the technology lists, the ranking and balancing "
                                          "rules, the SRAP settings, ...). single_snapshot_curtailment, "
                                          "timeseries_curtailment and CurtailmentLinearComputer take the same "
                                          "settings as keyword arguments.");
    // The template list and the annotations below run in parallel, 24 of each, and must be changed
    // together. The order is not that of the study functions: there is no distributed_slack, so
    // the third positional argument is bag_buses here and distributed_slack there. Leaving
    // line_contingency_factor out gives 1.15, while an explicit None gives an empty optional.
    cls.def(py::init<double, uint64_t, bool, double, Texts, Texts, Texts, Texts, Texts, std::string, double, bool,
                     bool, std::string, bool, std::string, bool, bool, double, int32_t, double, double, int32_t,
                     std::optional<double>>(),
            py::arg("ptdf_threshold") = 0.05, py::arg("max_iter") = 50, py::arg("bag_buses") = true,
            py::arg("bag_pct") = 0.2, py::arg("non_curtailed_techs") = kNonCurtailed,
            py::arg("renewable_techs") = kRenewable, py::arg("solar_thermal_techs") = kSolarThermal,
            py::arg("last_resort_techs") = Texts{}, py::arg("assisting_techs") = kAssisting,
            py::arg("country_name") = "España", py::arg("assisting_generator_min_pmax") = 100.0,
            py::arg("limit_subir") = true, py::arg("base_first") = false, py::arg("rank_by") = "absolute",
            py::arg("balance_dispatch") = true, py::arg("within_band") = "proportional",
            py::arg("revert_blocked") = false, py::arg("use_srap") = true, py::arg("security_margin") = 1.0,
            py::arg("verbose") = 1, py::arg("linear_factor_ptdf_threshold") = 0.001,
            py::arg("linear_factor_lodf_threshold") = 0.001, py::arg("srap_top_n") = 50,
            py::arg("line_contingency_factor") = 1.15);
// For a field x this expands to property(cls, "x", &O::get_x, &O::set_x); the type column of the
// list is ignored. The expansion uses the local names cls and O, so it works just inside this
// function.
#define MIVO_CURTAILMENT_OPTION_PROPERTY_(type, name) property(cls, #name, &O::get_##name, &O::set_##name);
    // The field list comes from the engine, so a field added there gets its Python property
    // without a change here, provided that its getter and setter follow the naming. The
    // constructor above is written by hand and does not follow the list.
    MIVO_CURTAILMENT_OPTION_FIELDS(MIVO_CURTAILMENT_OPTION_PROPERTY_)
#undef MIVO_CURTAILMENT_OPTION_PROPERTY_
}

void bind_curtailment_results(py::module_& m) {
    using R = CurtailmentResults;
    // No constructor is registered, so Python code receives these objects from a study and cannot
    // create one itself.
    py::class_<R> cls(m, "CurtailmentResults",
                      "What single_snapshot_curtailment and CurtailmentLinearComputer.solve_at return for one time "
                      "step: the generators (generator_codes), their dispatch before (initial_dispatched_p) and "
                      "after (redispatched_p) the redispatch and its change (displacements), in MW, whether every "
                      "congestion was relieved (solved) and the iterations made.");
    readonly(cls, "time_index", &R::get_time_index);
    readonly(cls, "time_value", &R::get_time_value);
    dispatch_fields(cls);
    readonly(cls, "generator_p_profiles", &R::get_generator_p_profiles);
    readonly(cls, "solved", &R::get_solved);
    readonly(cls, "iterations_performed", &R::get_iterations_performed);
}

void bind_curtailment_time_series_results(py::module_& m) {
    using R = CurtailmentTimeSeriesResults;
    py::class_<R> cls(m, "CurtailmentTimeSeriesResults",
                      "What timeseries_curtailment returns: per time step (rows, nt) and generator (columns, in "
                      "generator_codes order) the dispatch before and after the redispatch and its change (MW), "
                      "and per step whether it was solved and the iterations made.");
    readonly(cls, "time_array", &R::get_time_array);
    dispatch_fields(cls);
    // The per-step counterpart of solved has another name, so Python code that handles both result
    // classes must tell them apart here, although iterations_performed is spelled the same in
    // both.
    readonly(cls, "solved_values", &R::get_solved_values);
    readonly(cls, "iterations_performed", &R::get_iterations_performed);
}

void bind_single_snapshot_curtailment(py::module_& m) {
    // The technology lists and the two rule names are taken by value: pybind11 builds them anew
    // from the Python arguments, and the wrapper can then move them on without another copy. An
    // unsigned t_idx means that -1 fails in the conversion with a TypeError instead of counting
    // from the end, and None arrives as an empty optional.
    const auto run =
        [](const MultiCircuit* grid, std::optional<uint64_t> t_idx, double ptdf_threshold, uint64_t max_iter,
           bool distributed_slack, bool bag_buses, double bag_pct, Texts non_curtailed_techs, Texts renewable_techs,
           Texts solar_thermal_techs, Texts last_resort_techs, Texts assisting_techs, int32_t verbose,
           bool limit_subir, bool base_first, std::string rank_by, bool balance_dispatch, std::string within_band,
           bool revert_blocked, bool use_srap, double security_margin, const std::optional<arma::vec>& subir,
           const std::optional<Logger>& logger_, int32_t srap_top_n, std::optional<double> line_contingency_factor) {
            const MultiCircuit& g = require_grid(grid);
            // The closure refers to the parameters of this call and moves the lists and strings
            // out of them. It may therefore run once at most and must not outlive the call; a
            // second run would see moved-from values.
            return run_study([&] {
                return single_snapshot_curtailment(
                    g, t_idx, ptdf_threshold, max_iter, distributed_slack, bag_buses, bag_pct,
                    std::move(non_curtailed_techs), std::move(renewable_techs), std::move(solar_thermal_techs),
                    std::move(last_resort_techs), std::move(assisting_techs), verbose, limit_subir, base_first,
                    std::move(rank_by), balance_dispatch, std::move(within_band), revert_blocked, use_srap,
                    security_margin, subir, logger_, srap_top_n, line_contingency_factor);
            });
        };
    // std::apply unpacks the tuple into the pack shared, which lets the common annotations be
    // placed in the middle of the signature.
    std::apply(
        [&](auto&&... shared) {
            // The annotations must add up to the 25 parameters of run: grid and t_idx, the 19
            // shared ones, then four more. pybind11 refuses to compile another count. As grid has
            // no default, leaving it out is a TypeError.
            m.def("single_snapshot_curtailment", run, py::arg("grid"), py::arg("t_idx") = py::none(), shared...,
                  py::arg("subir") = py::none(), py::arg("logger_") = py::none(), py::arg("srap_top_n") = 50,
                  py::arg("line_contingency_factor") = 1.15, kSnapshotDoc);
        },
        study_args());
}

void bind_timeseries_curtailment(py::module_& m) {
    // There is no t_idx here; the steps come through time_indices near the end. None arrives as an
    // empty optional and an empty list as a vector without entries, so the engine can tell the two
    // apart.
    const auto run =
        [](const MultiCircuit* grid, double ptdf_threshold, uint64_t max_iter, bool distributed_slack, bool bag_buses,
           double bag_pct, Texts non_curtailed_techs, Texts renewable_techs, Texts solar_thermal_techs,
           Texts last_resort_techs, Texts assisting_techs, int32_t verbose, bool limit_subir, bool base_first,
           std::string rank_by, bool balance_dispatch, std::string within_band, bool revert_blocked, bool use_srap,
           double security_margin, int32_t n_threads, const std::optional<std::vector<uint64_t>>& time_indices,
           const std::optional<arma::vec>& subir, const std::optional<Logger>& logger_, int32_t srap_top_n,
           std::optional<double> line_contingency_factor) {
            const MultiCircuit& g = require_grid(grid);
            // As in the snapshot wrapper, the lists and strings are moved from inside the closure,
            // so it is good for a single run.
            return run_study([&] {
                return timeseries_curtailment(
                    g, ptdf_threshold, max_iter, distributed_slack, bag_buses, bag_pct, std::move(non_curtailed_techs),
                    std::move(renewable_techs), std::move(solar_thermal_techs), std::move(last_resort_techs),
                    std::move(assisting_techs), verbose, limit_subir, base_first, std::move(rank_by),
                    balance_dispatch, std::move(within_band), revert_blocked, use_srap, security_margin, n_threads,
                    time_indices, subir, logger_, srap_top_n, line_contingency_factor);
            });
        };
    std::apply(
        [&](auto&&... shared) {
            // The shared annotations follow grid directly, so positional calls do not carry over
            // between the studies: a second argument of 0.1 sets ptdf_threshold here, but in
            // single_snapshot_curtailment it lands on t_idx and is refused, because a float does
            // not convert to an integer. The total is 1 + 19 + 6 = 26.
            m.def("timeseries_curtailment", run, py::arg("grid"), shared..., py::arg("n_threads") = 0,
                  py::arg("time_indices") = py::none(), py::arg("subir") = py::none(),
                  py::arg("logger_") = py::none(), py::arg("srap_top_n") = 50,
                  py::arg("line_contingency_factor") = 1.15, kTimeSeriesDoc);
        },
        study_args());
}

void bind_curtailment_linear_computer(py::module_& m) {
    using C = CurtailmentLinearComputer;
    py::class_<C> cls(m, "CurtailmentLinearComputer",
                      "The curtailment of one grid with its linear factors computed once (at time step 0) for the "
                      "settings given: solve_at(t_idx) redispatches one time step and returns a CurtailmentResults.");
    // The factory form of init allows the None check before the object is built. keep_alive<1, 2>
    // ties the grid (argument 2) to the new computer (argument 1), so the grid is not collected
    // while the computer exists, even if the script drops its own reference. The defaults are
    // written out because study_args has other values for bag_buses, bag_pct and balance_dispatch.
    cls.def(py::init([](const MultiCircuit* grid, double ptdf_threshold, uint64_t max_iter, bool distributed_slack,
                        bool bag_buses, double bag_pct, Texts non_curtailed_techs, Texts renewable_techs,
                        Texts solar_thermal_techs, Texts last_resort_techs, Texts assisting_techs, int32_t verbose,
                        bool limit_subir, bool base_first, std::string rank_by, bool balance_dispatch,
                        std::string within_band, bool revert_blocked, bool use_srap, double security_margin,
                        const std::vector<uint64_t>& /*time_indices: accepted, not used*/,
                        const std::optional<Logger>& logger_, int32_t srap_top_n,
                        std::optional<double> line_contingency_factor) {
                const MultiCircuit& g = require_grid(grid);
                return run_study([&] {
                    // The unique_ptr matches the default holder of the class, so pybind11 takes
                    // over ownership without copying the computer.
                    return std::make_unique<C>(
                        g, ptdf_threshold, max_iter, distributed_slack, bag_buses, bag_pct,
                        std::move(non_curtailed_techs), std::move(renewable_techs), std::move(solar_thermal_techs),
                        std::move(last_resort_techs), std::move(assisting_techs), verbose, limit_subir, base_first,
                        std::move(rank_by), balance_dispatch, std::move(within_band), revert_blocked, use_srap,
                        security_margin, logger_, srap_top_n, line_contingency_factor);
                });
            }),
            py::keep_alive<1, 2>(), py::arg("grid"), py::arg("ptdf_threshold") = 0.05, py::arg("max_iter") = 50,
            py::arg("distributed_slack") = false, py::arg("bag_buses") = true, py::arg("bag_pct") = 0.2,
            py::arg("non_curtailed_techs") = kNonCurtailed, py::arg("renewable_techs") = kRenewable,
            py::arg("solar_thermal_techs") = kSolarThermal, py::arg("last_resort_techs") = Texts{},
            py::arg("assisting_techs") = kAssisting, py::arg("verbose") = 1, py::arg("limit_subir") = true,
            py::arg("base_first") = false, py::arg("rank_by") = "absolute", py::arg("balance_dispatch") = true,
            py::arg("within_band") = "proportional", py::arg("revert_blocked") = false, py::arg("use_srap") = true,
            py::arg("security_margin") = 1.0, py::arg("time_indices") = std::vector<uint64_t>{},
            py::arg("logger_") = py::none(), py::arg("srap_top_n") = 50, py::arg("line_contingency_factor") = 1.15);
    // The object is taken by const reference, so just const methods of the computer can be called
    // here. t_idx has no default, unlike in single_snapshot_curtailment, and subir is given anew
    // with each call instead of being stored at construction.
    cls.def(
        "solve_at",
        [](const C& self, uint64_t t_idx, const std::optional<arma::vec>& subir) {
            return run_study([&] { return self.solve_at(t_idx, subir); });
        },
        py::arg("t_idx"), py::arg("subir") = py::none());
}

}  // namespace mivo::bindings
