/*
 * Lets the binders live in separate source files while the import step reaches them through one
 * include. They share no state of their own: each takes the module being filled and returns
 * nothing, and what one leaves for the next is the set of types known to pybind11. That makes the
 * order matter. A class needs its C++ base registered first, and a default argument is converted
 * to Python while the function is being defined, so its type must be known by then. A signature
 * written before a type is registered shows the C++ name instead of the Python one.
 */
#pragma once
// Every binder of the module. A binder registers classes and functions on
// the module and reports a failure only by throwing. The module's exec step
// calls them once, in the order of module.cpp; the grid-model binder calls
// the device binders in the order of bind_multicircuit (registration.cpp).

#include <pybind11/pybind11.h>

namespace mivo::bindings {

namespace py = pybind11;

// ---------------------------------------------------------------- module level, in calling order
void bind_enums(py::module_& m);
void bind_expr(py::module_& m);
void bind_lp(py::module_& m);
// Runs the whole grid-model block below, so those binders must not be called a second time from
// the module level: registering a class twice throws.
void bind_multicircuit(py::module_& m);
void bind_logger(py::module_& m);
// Adds a function, not a class. It needs no Logger class while registering, since the default of
// its logger argument is a private marker object with a fixed text; a Logger passed by the caller
// is converted when the call runs, so the class must be known by then.
void define_read_file(py::module_& m);
void bind_bus_data(py::module_& m);
void bind_branch_parent_data(py::module_& m);
void bind_passive_branch_data(py::module_& m);
void bind_active_branch_data(py::module_& m);
void bind_hvdc_data(py::module_& m);
void bind_vsc_data(py::module_& m);
void bind_generator_data(py::module_& m);
void bind_battery_data(py::module_& m);
void bind_load_data(py::module_& m);
void bind_shunt_data(py::module_& m);
void bind_simulation_indices(py::module_& m);
void bind_numerical_circuit(py::module_& m);
void bind_compile(py::module_& m);
// OptionsTemplate names EditableDevice as its base, so this has to come after bind_multicircuit,
// which registers that class.
void bind_options_template(py::module_& m);
// Placed ahead of bind_results_template, whose constructor and clustering_results property use
// ClusteringResults, so their signatures can show the Python name.
void bind_clustering_results(py::module_& m);
void bind_results_template(py::module_& m);
void bind_power_flow(py::module_& m);
void bind_linear_analysis_options(py::module_& m);
void bind_linear_multi_contingency(py::module_& m);
void bind_contingency_indices(py::module_& m);
void bind_linear_multi_contingencies(py::module_& m);
void bind_linear_analysis(py::module_& m);
void bind_curtailment_options(py::module_& m);
void bind_curtailment_results(py::module_& m);
void bind_curtailment_time_series_results(py::module_& m);
void bind_single_snapshot_curtailment(py::module_& m);
void bind_timeseries_curtailment(py::module_& m);
void bind_curtailment_linear_computer(py::module_& m);
void bind_contingency_table_entry(py::module_& m);
void bind_contingency_analysis_options(py::module_& m);
void bind_contingency_analysis_results(py::module_& m);
void bind_contingency_snapshot_results(py::module_& m);
void define_run_contingencies(py::module_& m);  // run_contingencies, then run_contingencies_at
void bind_optimal_power_flow(py::module_& m);
void bind_nsga3_options(py::module_& m);
void bind_investments_evaluation_results(py::module_& m);
void bind_investments_evaluation(py::module_& m);
void bind_clearing_model(py::module_& m);

// Internal test support (the submodule _testing).
void bind_testing(py::module_& m);

// ---------------------------------------------------------------- grid model, in the order of bind_multicircuit
void bind_time_series_containers(py::module_& m);  // HashMapsize_t_double, the SpaseArray and Profile classes
// A new device binder needs a declaration here, a definition in its own unit and a call in
// bind_multicircuit placed after the binder of its base. If the call is forgotten the build still
// succeeds and the class is simply absent from Python; a call without a definition fails at link
// time.
void bind_editable_device(py::module_& m);
void bind_physical_device(py::module_& m);
void bind_pointer_device_parent(py::module_& m);
void bind_branch_parent(py::module_& m);
void bind_controllable_branch_parent(py::module_& m);
void bind_injection_parent(py::module_& m);
void bind_load_parent(py::module_& m);
void bind_shunt_parent(py::module_& m);
void bind_generic_area_group(py::module_& m);
void bind_area(py::module_& m);
void bind_zone(py::module_& m);
void bind_branch_group(py::module_& m);
void bind_community(py::module_& m);
void bind_contingency_group(py::module_& m);
void bind_contingency(py::module_& m);
void bind_country(py::module_& m);
void bind_facility(py::module_& m);
void bind_investment_group(py::module_& m);
void bind_investment(py::module_& m);
void bind_market_unit(py::module_& m);
void bind_modelling_authority(py::module_& m);
void bind_municipality(py::module_& m);
void bind_region(py::module_& m);
void bind_remedial_action_group(py::module_& m);
void bind_remedial_action(py::module_& m);
void bind_association(py::module_& m);
void bind_associations(py::module_& m);
void bind_emission_gas(py::module_& m);
void bind_fuel(py::module_& m);
void bind_owner(py::module_& m);
void bind_technology(py::module_& m);
void bind_substation(py::module_& m);
void bind_voltage_level(py::module_& m);
void bind_voltage_level_template(py::module_& m);
// The Bus containers are registered well before this class. That works because pybind11 looks up
// an element's type when a value is converted, not when the container's methods are defined.
void bind_bus(py::module_& m);
void bind_wire(py::module_& m);
void bind_wire_in_tower(py::module_& m);
void bind_overhead_line_type(py::module_& m);
void bind_sequence_line_type(py::module_& m);
void bind_tap_changer(py::module_& m);
void bind_transformer_type(py::module_& m);
void bind_underground_line_type(py::module_& m);
void bind_dc_line(py::module_& m);
void bind_hvdc_line(py::module_& m);
void bind_line_locations(py::module_& m);
void bind_line(py::module_& m);
void bind_series_reactance(py::module_& m);
void bind_switch(py::module_& m);
void bind_transformer2w(py::module_& m);
void bind_winding(py::module_& m);
void bind_transformer3w(py::module_& m);
void bind_transformer_nw(py::module_& m);
void bind_upfc(py::module_& m);
void bind_vsc(py::module_& m);
void bind_fluid_devices(py::module_& m);
void bind_generator_q_curve(py::module_& m);
void bind_load(py::module_& m);
void bind_generator(py::module_& m);
void bind_battery(py::module_& m);
void bind_shunt(py::module_& m);
void bind_controllable_shunt(py::module_& m);
void bind_current_injection(py::module_& m);
void bind_external_grid(py::module_& m);
void bind_static_generator(py::module_& m);
void bind_measurements(py::module_& m);
// Must stay ahead of bind_multicircuit_class: pybind11 throws when a class is created whose base
// is not registered yet.
void bind_assets(py::module_& m);
void bind_multicircuit_class(py::module_& m);  // MultiCircuit, Python base Assets

}  // namespace mivo::bindings
