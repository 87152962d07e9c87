/*
 * Holds the Python help texts for the two optimal power flows as compile-time string constants.
 * The options are written once, as a macro list of name and text pairs, and expanded twice: into
 * the constructor's docstring and into one constant per attribute. The result members have
 * separate constants named k_ plus the member name, a pattern the binding code relies on when it
 * builds these names by token pasting. A renamed member therefore needs its constant renamed too,
 * while the wording can change freely.
 */
#pragma once
// Docstrings of the optimal power flows: their options, their results and
// the two study functions.

namespace mivo::bindings::opf_docs {

// The options, in the order of the constructor's arguments: (name, text).
// Each text is both the argument's line in the constructor's docstring and
// the attribute's docstring.
// clang-format off
#define MIVO_OPF_OPTION_DOCS(X) \
    X(dispatch_mode, "What the linear OPF optimises (an OpfDispatchMode): Normal (economic dispatch), UnitCommitment (adds on/off, start-up and shut-down states), GenerationExpansionPlanning, NodalCapacity (the capacity that fits at the buses of capacity_nodes_idx_in) or InterAreaRedispatch (needs inter_aggregation_info, which Python cannot give).") \
    X(solver_type, "LP/MIP solver of the linear OPF (a MIPSolvers); only HIGHS is built in.") \
    X(zonal_grouping, "Network model of the linear OPF (a ZonalGrouping): NoGrouping solves the DC network; Area and All solve one copper-plate balance without branch flows.") \
    X(time_grouping, "How the linear OPF groups time steps into one LP each (a TimeGrouping): NoGrouping solves every step asked for in one LP; Monthly, Weekly, Daily or Hourly one LP per calendar period of the time array (UTC), run in parallel.") \
    X(skip_generation_limits, "If True, the linear OPF leaves out the generators' Pmin/Pmax limits.") \
    X(consider_contingencies, "If True, the linear OPF also keeps the post-contingency flows of the contingency groups (by LODF) within the branches' rates, with penalised slacks.") \
    X(contingency_groups_used, "The contingency groups considered (a sequence of ContingencyGroup), or None for every group of the grid; an empty list considers none.") \
    X(ramp_constraints, "If True (and generation limits are kept), the linear OPF limits each generator's change between consecutive steps by its ramp_up and ramp_down (MW per hour, times the hours between the steps).") \
    X(consider_time_up_down, "Kept for compatibility; the OPF does not read it.") \
    X(area_spinning_reserve, "If True, the linear OPF adds the areas' spinning-reserve requirements.") \
    X(lodf_threshold, "With consider_contingencies, |LODF| below which a contingency's effect on a branch is left out (0.01).") \
    X(inter_aggregation_info, "The exchange between two bus aggregations that InterAreaRedispatch needs; no Python class converts to it, so from Python only None is accepted.") \
    X(nodal_capacity_sign, "In NodalCapacity mode, the sign of the capacity at the buses: positive adds generation, negative adds load; the results' nodal_capacity holds the capacity times this value.") \
    X(capacity_nodes_idx_in, "In NodalCapacity mode, the bus indices (into grid.buses) where capacity is sought: an array of non-negative ints, or None.") \
    X(use_glsk_as_cost, "If True, the linear OPF uses the generators' shift keys as their costs.") \
    X(add_losses_approximation, "If True, the linear OPF adds an approximation of the branch losses (reported in losses); otherwise losses stay 0.") \
    X(verbose, "Console detail: 0 silent, 1 prints the solver's log and timings.") \
    X(robust, "Kept for compatibility; the OPF does not read it.") \
    X(acopf_mode, "Problem of the AC OPF (an AcOpfMode): ACOPFstd, or ACOPFslacks, which adds penalised slacks on the branch-flow and voltage limits so that an overloaded case still solves.") \
    X(ips_method, "Kept for compatibility; the AC OPF always runs its interior-point method.") \
    X(ips_tolerance, "Convergence tolerance of the AC OPF's interior-point method (1e-4 by default; a smaller value such as 1e-6 or 1e-8 solves to tighter optimality, at more iterations).") \
    X(ips_iterations, "Maximum iterations of the AC OPF's interior-point method (100).") \
    X(ips_trust_radius, "Step limit of the AC OPF's interior-point method (1.0; grids of 1000 buses or more use at most 0.1, or 0.2 with ips_init_with_pf).") \
    X(ips_init_with_pf, "If True, the AC OPF starts from acopf_v0 and acopf_s0 (or the compiled voltages and installed powers) and, on grids with VSC converters, from a power flow; otherwise from mid-range voltages and the generators' set points. A run that fails is retried once without it.") \
    X(ips_control_q_limits, "If True, the AC OPF also keeps each dispatchable generator within its rating: P² + Q² <= (V·Snom)².") \
    X(acopf_v0, "With ips_init_with_pf, the start voltages of the AC OPF (complex p.u., one per bus of the grid), or None for the compiled ones.") \
    X(acopf_s0, "With ips_init_with_pf, the start bus powers of the AC OPF (complex, one per bus of the grid, shared among each bus's dispatchable generators), or None for the buses' installed generator power.") \
    X(acopf_pf_converged, "Whether the power flow behind acopf_v0 converged: with ips_init_with_pf, a grid with VSC converters then starts warm.") \
    X(quadratic_costs, "How the linear OPF prices a generator whose Cost2 is not 0. False (default): the quadratic terms are left out and generators are priced by cost and Cost0 (cost is the profile the constructor keyword Cost fills). True: in the Normal, NodalCapacity and UnitCommitment modes each quadratic cost Cost2*P^2 + cost*P is approximated by four linear blocks of Pmax/4 at the secant slopes of the curve; the dispatch may then be dearer than the quadratic optimum, and the reported cost is that of the blocks. When a generator in service has a quadratic term, one Information entry in the logger says which way it was taken. The AC OPF always uses the full quadratic cost.")
// clang-format on

#define MIVO_OPF_OPTION_PARAM_(name, text) "\n:param " #name ": " text
// The preprocessor turns each list entry into a literal and the compiler joins neighbouring
// literals into one string. The entry for verbose adds "\n:param verbose: Console detail: ...".
// This works only while every text is a string literal, and the order of the list is the order
// shown in the help.
inline constexpr const char* kOptionsInit =
    "Settings of both optimal power flows: optimal_power_flow (linear, over time steps) and "
    "nonlinear_optimal_power_flow (AC, one step). Every argument is also a read-write attribute.\n"
    MIVO_OPF_OPTION_DOCS(MIVO_OPF_OPTION_PARAM_);
#undef MIVO_OPF_OPTION_PARAM_

// The ## operator joins the prefix and the option's name, so the entry verbose defines
// kOpt_verbose, the name the property macro of the bindings asks for.
#define MIVO_OPF_OPTION_CONST_(name, text) inline constexpr const char* kOpt_##name = text;
// Expands to 29 constants, one for each constructor argument. The semicolon comes from the macro
// above, so none is needed here.
MIVO_OPF_OPTION_DOCS(MIVO_OPF_OPTION_CONST_)
#undef MIVO_OPF_OPTION_CONST_

inline constexpr const char* kOptions =
    "Settings of optimal_power_flow (the linear OPF over time steps) and nonlinear_optimal_power_flow (the AC "
    "OPF of one time step). See __init__ for every setting.";

// A raw string keeps line breaks and indentation as typed, so its lines start at the left margin
// and reindenting them would change the help. The :param names repeat the py::arg names of the
// binding and must change with them. Rows follow the grid's steps, not the request: on a grid of
// 24 steps, time_indices [3, 4] fills rows 3 and 4 of 24 and leaves the others zero.
inline constexpr const char* kOptimalPowerFlow = R"doc(Run the linear (DC) optimal power flow of *grid* over the time steps asked for.

Each group of time steps (see *options.time_grouping*) is one linear program
on the DC network solved by HiGHS: generation is dispatched at least cost
within the generators' limits, the branches' rates and the options'
constraints; load is shed only at its cost.  A group that has no optimal
solution is reported in ``converged``, not raised.

:param grid: The MultiCircuit to optimise.
:param options: An OptimalPowerFlowOptions.
:param n_threads: Worker threads over the time groups (0: one per hardware thread).
:param time_indices: The time steps to solve (None: every step of grid.time_array).
:param logger_: Receives the warnings, errors and Information entries of the study (None: dropped).
:param clustering_results: Copied into the results' clustering_results.
:return: An OptimalPowerFlowResults with one row per time step of the grid (nt rows;
    steps not solved stay zero) and one column per element in the grid's order
    (branches: lines, DC lines, transformers, windings, UPFCs, series reactances,
    switches).  Powers in MW, bus_shadow_prices in money per MWh.)doc";

// Unlike the linear study, the result has a single row whatever step was asked for: with t_idx = 5
// the values are in row 0, not row 5. There is no thread count or list of steps to describe.
inline constexpr const char* kNonlinearOptimalPowerFlow = R"doc(Run the AC optimal power flow of *grid* at one time step.

The grid is compiled at *t_idx* and split into islands; each island is solved
by a primal-dual interior-point method on the full AC equations, with the
generators' quadratic costs, voltage limits and branch rates.  A case that
does not converge is reported in ``converged``, not raised.

:param grid: The MultiCircuit to optimise.
:param options: An OptimalPowerFlowOptions (its acopf_* and ips_* settings; ips_tolerance is 1e-4 by default).
:param t_idx: The time step to solve (0 by default).
:param logger_: Receives the warnings and errors of the study (None: dropped).
:param clustering_results: Copied into the results' clustering_results.
:return: An OptimalPowerFlowResults of one row (nt = 1, the time value of t_idx) and one
    column per element in the grid's order; voltage, Sbus, Sf, St in p.u. and MW +
    jMVAr, bus_shadow_prices in money per MWh.)doc";

// States the shape and unit rules once, so the member texts below can stay short. Because a
// property returns a new array, `res.voltage[0] = v` changes only that array; the whole matrix
// must be assigned or a row method used.
inline constexpr const char* kResults = R"doc(Results of an optimal power flow (what optimal_power_flow and nonlinear_optimal_power_flow return).

Every matrix has one row per time step (nt rows; the AC OPF gives one row) and
one column per element, in the grid's order: buses (n) as grid.buses;
branches (m) as lines, DC lines, transformers, windings, UPFCs, series
reactances, switches; generators, batteries, shunts (shunts then controllable
shunts), loads (loads, static generators, external grids, current injections),
HVDC links, VSC converters, fluid devices, fuels, emission gases and
technologies in their lists' order.  Powers are in MW (and MVAr), voltages
in p.u., costs in the grid's money unit per step (the costs are per MWh, so
per hour for hourly steps).  Quantities a study does not compute stay 0.  Every
array property returns a new numpy array and can be assigned a whole array; a
set_<name>_row(t, row) method writes row t.)doc";

// The names follow the binding's py::arg list, fourteen counts and then the time values. The row
// count is not an argument: a time_array of 24 values with n = 14 gives a voltage matrix of 24 by
// 14.
inline constexpr const char* kResultsInit =
    "An empty results object: every matrix zero, of nt rows (nt = len(time_array)) and the given numbers of "
    "columns.\n\n"
    ":param n: Buses.\n:param m: Branches.\n:param ngen: Generators.\n:param nbat: Batteries.\n"
    ":param nsh: Shunts.\n:param nload: Loads.\n:param nhvdc: HVDC links.\n:param nvsc: VSC converters.\n"
    ":param n_fluid_node: Fluid nodes.\n:param n_fluid_path: Fluid paths.\n"
    ":param n_fluid_injection: Fluid injections (turbines, pumps, P2X).\n:param nfuels: Fuels.\n"
    ":param nemissions: Emission gases.\n:param ntech: Technologies.\n"
    ":param time_array: The time values of the steps (float array).\n"
    ":param clustering_results: Optional ClusteringResults, copied.";

// The matrices with a row setter, by member name.
inline constexpr const char* k_voltage =
    "Complex bus voltages (p.u.), complex array (nt, n); the linear OPF gives modules 1 and the DC angles.";
// The sign follows injection: a bus with 50 MW generated and 30 MW consumed shows +20, and with
// the figures swapped -20.
inline constexpr const char* k_Sbus =
    "Bus power injections (MW + jMVAr; positive where the bus injects), complex array (nt, n); the linear OPF "
    "gives real values.";
// A price of 35 means that one more MW of load at the bus for an hour adds about 35 to the cost. A
// mixed-integer problem has no linear programming duals to read prices from, so its zeros mean no
// price and not free energy.
inline constexpr const char* k_bus_shadow_prices =
    "Nodal prices, the marginal cost of one more MW of load at each bus for one step (money per MWh; LMP, as "
    "MATPOWER's LAM_P), float array (nt, n). A mixed-integer model (UnitCommitment) gives 0.";
// Both ends count power entering the branch as positive, so the two ends normally have opposite
// signs. With 100 MW in Sf and -98 MW in St, the sum of 2 MW is the loss.
inline constexpr const char* k_Sf =
    "Power entering each branch at its from end (MW + jMVAr), complex array (nt, m); the linear OPF gives real "
    "values.";
// In the linear study the two ends mirror each other: 80 MW at the from end appears here as -80.
inline constexpr const char* k_St =
    "Power entering each branch at its to end (MW + jMVAr), complex array (nt, m); -Sf in the linear OPF.";
// The sign differs between the studies. A flow of -80 MW on a rate of 100 gives -0.8 in the linear
// study and 0.8 in the AC one, so a test for overloads should compare the absolute value with 1.
inline constexpr const char* k_loading =
    "Branch loading, flow over rate (p.u. of the rate, 1.0 at the rate), float array (nt, m): signed as Sf in the "
    "linear OPF, |Sf| / rate in the AC OPF.";
inline constexpr const char* k_losses =
    "Active losses of each branch (MW), float array (nt, m); 0 in the linear OPF unless add_losses_approximation.";
// These angles are what lets a separate DC power flow repeat the result. Using a phase shifter's
// original angle in place of the chosen one would give other flows.
inline constexpr const char* k_tap_angle =
    "Tap phase shift of each branch (rad), float array (nt, m). Linear OPF: the angle each branch has in the "
    "solution (chosen within its limits for a phase shifter in mode Pf, its own elsewhere, 0 for lines and "
    "branches out of service), so that the DC power flow with these angles at the OPF's dispatch gives the "
    "OPF's flows. AC OPF: set for the phase shifters it controls.";
// A zero here marks a tap that was not controlled, not a ratio of zero, so do not divide by it or
// feed it back into a grid unfiltered.
inline constexpr const char* k_tap_module =
    "Tap module of each branch (p.u.), float array (nt, m); set by the AC OPF for the taps it controls, 0 "
    "elsewhere and in the linear OPF.";
// The excess keeps the direction of the flow: a flow of -110 MW on a rate of 100 gives -10, and a
// flow within the rate gives 0.
inline constexpr const char* k_overloads =
    "Flow beyond each branch's rate that the linear OPF allowed at its overload cost (MW, signed as the flow), "
    "float array (nt, m).";
inline constexpr const char* k_overloads_cost = "Cost of those overloads (money), float array (nt, m).";
// A negative value means that power leaves the link at its from end, so the link is carrying power
// the other way.
inline constexpr const char* k_hvdc_Pf =
    "Active power entering each HVDC link at its from end (MW), float array (nt, nhvdc).";
inline constexpr const char* k_hvdc_loading =
    "Loading of each HVDC link, power over rate (p.u. of the rate), float array (nt, nhvdc).";
inline constexpr const char* k_vsc_Pf =
    "Active power entering each VSC converter at its from (DC) side (MW), float array (nt, nvsc).";
// Together with vsc_Pf this gives both sides of the converter. The linear study leaves it at 0,
// which there does not mean an idle converter.
inline constexpr const char* k_vsc_Pt =
    "Active power of each VSC converter at its AC side (MW; AC OPF only), float array (nt, nvsc).";
inline constexpr const char* k_vsc_Qt =
    "Reactive power of each VSC converter at its AC side (MVAr; AC OPF only), float array (nt, nvsc).";
inline constexpr const char* k_vsc_It =
    "AC current of each VSC converter (p.u.; AC OPF only), float array (nt, nvsc).";
inline constexpr const char* k_vsc_loading =
    "Loading of each VSC converter (p.u. of its rate), float array (nt, nvsc).";
// What is left after shedding: a load asking for 50 MW with 5 MW shed shows 45 here and 5 in
// load_shedding.
inline constexpr const char* k_load_power = "Power served to each load (MW), float array (nt, nload).";
inline constexpr const char* k_load_shedding = "Load shed at each load (MW), float array (nt, nload).";
inline constexpr const char* k_load_shedding_cost =
    "Cost of the load shed (money), float array (nt, nload).";
inline constexpr const char* k_generator_power =
    "Active power of each generator (MW), float array (nt, ngen).";
inline constexpr const char* k_generator_reactive_power =
    "Reactive power of each generator (MVAr, positive when given to the grid; AC OPF only), float array "
    "(nt, ngen).";
inline constexpr const char* k_generator_shedding =
    "Generation curtailed at each generator (MW), float array (nt, ngen).";
inline constexpr const char* k_generator_reserve =
    "Spinning reserve held by each generator (MW; with area_spinning_reserve), float array (nt, ngen).";
// For Cost2 = 0.01, cost = 20, Cost0 = 0 and Pmax = 100, the linear blocks are 25 MW wide with
// slopes 20.25, 20.75, 21.25 and 21.75. At 40 MW the blocks give 25·20.25 + 15·20.75 = 817.5,
// while the curve gives 0.01·1600 + 800 = 816. At 50 MW, a block edge, both give 1025.
inline constexpr const char* k_generator_cost =
    "Production cost of each generator for the step (money: Cost0 + cost·P, plus the quadratic term as the "
    "study priced it), float array (nt, ngen).";
// Outside UnitCommitment the matrix stays 0, so a zero there does not say that the generator is
// off; look at generator_power instead.
inline constexpr const char* k_generator_producing =
    "Whether each generator is on, 1 or 0 (UnitCommitment mode), uint64 array (nt, ngen).";
inline constexpr const char* k_generator_starting_up =
    "Whether each generator starts up at the step, 1 or 0 (UnitCommitment mode), uint64 array (nt, ngen).";
inline constexpr const char* k_generator_shutting_down =
    "Whether each generator shuts down at the step, 1 or 0 (UnitCommitment mode), uint64 array (nt, ngen).";
inline constexpr const char* k_generator_invested =
    "Whether each candidate generator is built, 1 or 0 (GenerationExpansionPlanning mode), uint64 array "
    "(nt, ngen).";
// Columns cover the shunts first and the controllable shunts after them. With three shunts and two
// controllable ones, the controllable ones are in columns 3 and 4.
inline constexpr const char* k_shunt_like_reactive_power =
    "Reactive power given by each controllable shunt (MVAr; AC OPF only), float array (nt, nsh).";
// Read with battery_energy: a positive power drains the battery, so the stored energy falls over
// that step, and a negative power charges it.
inline constexpr const char* k_battery_power =
    "Active power of each battery (MW, positive when discharging), float array (nt, nbat).";
inline constexpr const char* k_battery_energy =
    "Energy stored in each battery at the end of the step (MWh), float array (nt, nbat).";
inline constexpr const char* k_battery_invested =
    "Whether each candidate battery is built, 1 or 0 (GenerationExpansionPlanning mode), uint64 array (nt, nbat).";
inline constexpr const char* k_fluid_node_current_level =
    "Fluid level of each fluid node (reservoir) at the end of the step, float array (nt, n_fluid_node).";
inline constexpr const char* k_fluid_node_flow_in = "Fluid entering each fluid node, float array (nt, n_fluid_node).";
inline constexpr const char* k_fluid_node_flow_out =
    "Fluid leaving each fluid node, float array (nt, n_fluid_node).";
inline constexpr const char* k_fluid_node_p2x_flow =
    "Fluid each node receives from power-to-X units, float array (nt, n_fluid_node).";
inline constexpr const char* k_fluid_node_spillage = "Fluid spilled at each fluid node, float array (nt, n_fluid_node).";
inline constexpr const char* k_fluid_node_fluid_value =
    "Value of the fluid at each node (the negated dual of its balance, money per unit of fluid), float array "
    "(nt, n_fluid_node).";
inline constexpr const char* k_fluid_path_flow = "Flow along each fluid path, float array (nt, n_fluid_path).";
inline constexpr const char* k_fluid_injection_flow =
    "Flow of each fluid injection (turbine, pump, P2X), float array (nt, n_fluid_injection).";
inline constexpr const char* k_system_fuel =
    "Fuel use per fuel, the generation weighted by the generators' fuel associations, float array (nt, nfuels).";
inline constexpr const char* k_system_emissions =
    "Emissions per emission gas, the generation weighted by the generators' emission associations, float array "
    "(nt, nemissions).";
inline constexpr const char* k_power_by_technology =
    "Generation per technology (MW), by the generators' and batteries' technology associations, float array "
    "(nt, ntech).";

// The other members.
inline constexpr const char* k_nt = "Number of time steps (rows), an int.";
// The columns follow the chosen buses and not the whole grid: with capacity_nodes_idx_in = [4, 9]
// there are two columns, for buses 4 and 9. With nodal_capacity_sign = -1, a capacity of 30 MW is
// reported as -30.
inline constexpr const char* k_nodal_capacity =
    "Capacity found at each bus of capacity_nodes_idx_in (MW, times nodal_capacity_sign; NodalCapacity mode), "
    "float array (nt, ncap), ncap being the number of those buses.";
// The property can still be assigned from Python, so a value other than 0 was put there by a
// caller.
inline constexpr const char* k_rates =
    "Allocated for the branch rates, float array (m,); no study writes it, it stays 0.";
inline constexpr const char* k_contingency_rates =
    "Allocated for the branch contingency rates, float array (m,); no study writes it, it stays 0.";
// Three parallel lists describe the monitored cases. An index entry of [2, 7, 1] says that the
// flow at the same position belongs to time step 2, branch 7 and the contingency group at position
// 1.
inline constexpr const char* k_contingency_flows_list =
    "Post-contingency flows the linear OPF kept within the contingency rate (consider_contingencies): a list of "
    "float arrays of one value (MW); entry k matches entry k of contingency_indices_list.";
inline constexpr const char* k_contingency_indices_list =
    "For each entry of contingency_flows_list, a uint64 array (time step, monitored branch, contingency group "
    "position).";
inline constexpr const char* k_contingency_flows_slacks_list =
    "For each entry of contingency_flows_list, its overload slack (MW, signed as the flow), a float array of one "
    "value.";
// A step that costs 5000 for 200 MWh generated gives 25. The total includes load shedding, so
// shedding raises this average even when generation is cheap.
inline constexpr const char* k_system_energy_cost =
    "Average energy cost of each step, total cost over total generation (money per MWh), float array (nt,).";
inline constexpr const char* k_system_total_energy_cost =
    "Total cost of each step, generation plus load shedding (money), float array (nt,).";
// Check this before reading a row: 0 covers both a step that failed and one that was never asked
// for, and a row of zeros elsewhere looks the same in either case.
inline constexpr const char* k_converged =
    "Whether each step was solved to optimality, 1 or 0 (0 also for a step not solved), uint64 array (nt,).";
// Written by hand because nodal_capacity is not in the generated list of matrices, whose row
// methods get their text from the binding macro. The next two constants speak of an element
// because those members hold one number per step.
inline constexpr const char* kSetNodalCapacityRow = "Write row t of nodal_capacity.";
inline constexpr const char* kSetSystemEnergyCostRow = "Write element t of system_energy_cost.";
inline constexpr const char* kSetSystemTotalEnergyCostRow = "Write element t of system_total_energy_cost.";
// One text shared by the seven table methods, so it must stay true for buses, branches and devices
// alike.
inline constexpr const char* kTable = "The results of one time step as a text table (one row per element).";
inline constexpr const char* kPrint = "Print the tables of one time step on standard output.";
// The grid is required although the values are in the results, because they carry no element
// names; the binding raises a TypeError for None.
inline constexpr const char* kExportCsvZip =
    "Write the results as a zip archive of CSV tables.\n\n"
    ":param zip_file_path: Path of the archive to write.\n"
    ":param grid: The grid these results belong to (it names the rows and columns).";

}  // namespace mivo::bindings::opf_docs
