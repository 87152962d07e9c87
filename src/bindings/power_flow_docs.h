/*
 * Holds the help texts of the Python power-flow interface as compile-time C string constants;
 * nothing here computes anything. The texts cover the solving functions, the time-series results,
 * the solver options, the convergence report, the single-circuit results and the three-phase
 * functions, with a name prefix separating entries that describe the same quantity in different
 * classes. Each constant points to a string literal, which lives as long as the program, so the
 * pointer can be kept without copying the text. Being inline, the constants can be included from
 * several translation units without duplicate definitions. Units, signs, shapes and element order
 * are stated in several texts, so a change to one convention has to be carried through all of
 * them.
 */
#pragma once
// Docstrings of the power-flow functions and classes, kept verbatim.

namespace mivo::bindings::power_flow_docs {

// The raw literal ends only at the closing parenthesis followed by the doc delimiter and a quote,
// so parentheses, quotes and backslashes inside need no escaping. The text fixes the result size
// by the grid, not by the request: with 24 steps in time_array and time_indices [3, 5], the arrays
// keep 24 rows, rows 3 and 5 are filled and the other 22 stay zero. In that case at most two
// worker threads are used, whatever n_threads asks for.
inline constexpr const char* kMultiIslandPf = R"doc(
Run the power flow of *grid* at every time step asked for.

Each time step is compiled and split into its electrically isolated islands;
each island is solved on its own (with *retry_with_other_methods*, by the
other methods of *options* when the first does not converge) and the islands are merged into a single
:class:`PowerFlowResults` container for the whole grid, with one row per time
step of *grid* (one time slice per entry in *time_indices*).  The time steps
run in parallel on worker threads.

Parameters
----------
grid :
    A fully populated :class:`MultiCircuit` (or derived) object to solve.
options : :class:`PowerFlowOptions`, optional
    Solver and control settings.  Defaults to
    :pycode:`PowerFlowOptions()` (Newton–Raphson, 1e-6 tolerance, etc.).
n_threads : int, optional
    Number of worker threads over the time steps.  *0* (or less) ⇒ one per
    hardware thread; never more than the number of steps solved.
time_indices : Iterable[int] or None, optional
    Sub-set of time steps to solve.  *None* ⇒ all steps in *grid.time_array*.
logger : Logger or None, optional
    Receives the warnings and errors of the run, appended after it.
bus_dict, area_dict : dict or None, optional
    Accepted for compatibility and not used.
clustering_results : ClusteringResults or None, optional
    Copied into the results' ``clustering_results``.
force_generalized : bool, optional
    Accepted for compatibility and not used: both values give the same
    results.

Returns
-------
PowerFlowResults
    One results object for the whole grid.  Every array has one row per time
    step of *grid.time_array* (nt rows; the steps not solved stay zero) and
    one column per bus, branch or device, in the order the grid compiles them
    (branches: lines, DC lines, transformers, windings, UPFCs, series
    reactances, switches).  Powers are in MW and MVAr, voltages and currents
    in p.u., angles in radians; see the properties of
    :class:`PowerFlowResults`.

Notes
-----
*   A step that does not converge raises nothing: check
    :pycode:`results.converged` (every step) or
    :pycode:`results.converged_values[t]` (1 or 0 for step *t*).
*   A progress bar over the steps is drawn on standard output.
)doc";

// Same island scheme as kMultiIslandPf but for one compiled circuit, so the arrays have no time
// axis. Units differ between input and output: Sbus_input is in p.u. while the returned powers are
// in MW and MVAr, so with an Sbase of 100 MVA an injection of 0.5 stands for 50 MW.
inline constexpr const char* kMultiIslandPfNc = R"doc(
Run the power flow of one compiled circuit, island by island.

The circuit is first decomposed into disjoint islands.  Each island is then
solved independently (with *retry_with_other_methods*, by the other methods
of *options* when the first does not converge) and the island results are merged into a single
:class:`NumericPowerFlowResults` for the whole circuit.

Parameters
----------
nc :
    A fully populated :class:`NumericalCircuit` (or derived) object to solve.
options : :class:`PowerFlowOptions`, optional
    Solver and control settings.  Defaults to
    :pycode:`PowerFlowOptions()` (Newton–Raphson, 1e-6 tolerance, etc.).
V_guess : complex array (nbus,) or None, optional
    Starting bus voltages (p.u.), one per bus of the circuit; *None* ⇒ the
    circuit's own start voltages.
Sbus_input : complex array (nbus,) or None, optional
    Bus power injections (p.u. on the circuit's Sbase) used in place of the
    circuit's own; *None* ⇒ the circuit's.
force_generalized : bool, optional
    Accepted for compatibility and not used: both values give the same
    results.
logger : Logger or None, optional
    Receives the warnings and errors of the solve (a method that refused or
    failed, a control the result leaves out), each distinct entry once.

Returns
-------
NumericPowerFlowResults
    One results object for the whole circuit: one entry per bus and per
    branch in the circuit's order, powers in MW and MVAr, voltages in p.u.
    Each island's attempts are in its ``reports``.

)doc";

// The text starts right after the opening parenthesis, so it has no leading newline, unlike the
// function texts above. The arguments are described a second time by the kOpt_ constants, one per
// attribute; edit both together, in particular the remarks on which settings the power flow does
// not read.
inline constexpr const char* kPowerFlowOptionsInit = R"doc(Constructor for PowerFlowOptions.

:param solver_type: Core algorithm to use (*NR*, *FDLF*, etc.).
:param retry_with_other_methods: If the chosen solver fails, fall back to alternatives.
:param verbose: Logging verbosity (0 = silent).
:param initialize_with_existing_solution: Not read by the power flow (kept for compatibility); use *use_stored_guess* to start from the stored voltages.
:param tolerance: Convergence tolerance on the nodal power mismatch (pu).
:param max_iter: Maximum Newton–Raphson iterations.
:param limit_i_vsc: Limit VSC current in the complete AC/DC formulation.
:param control_q / control_taps_modules / control_taps_phase / control_remote_voltage: Enable reactive-power, tap-magnitude, tap-phase and remote-voltage controls.
:param orthogonalize_controls: In the generalized formulation, once solved with continuous taps, round the controlled taps that have a tap-changer table to a table step and solve once more.
:param apply_temperature_correction: Adjust branches resistances with operating temperature.
:param branch_impedance_tolerance_mode: How to handle very small impedances.
:param distributed_slack: Distribute slack generation among multiple generators.
:param ignore_single_node_islands: Skip isolated islands containing a single bus.
:param trust_radius: Trust-region radius for damped NR and similar methods.
:param backtracking_parameter: Not read by the power flow (kept for compatibility).
:param use_stored_guess: Start from each bus's stored voltage (its Vm0 and Va0 profiles) instead of a flat start. The slack keeps its Va0 angle either way.
:param initialize_angles: If *true*, initialise voltage angles from a linear power flow.
:param use_autodiff_jacobian: If *true*, the generalized AC/DC formulation (used for grids with VSC converters or tap-controlled transformers) builds its Jacobian by forward finite differences instead of analytically (no automatic differentiation despite the name); slower, for checking. The other formulations ignore it.
:param generate_report: Not read by the power flow (kept for compatibility).
:param controls_start_tolerance: Residual threshold from which iterative controls start.)doc";

// The constructor takes counts for buses, branches, HVDC lines and converters only. That agrees
// with the (0, 0) shape which kN_gen_p and the other generator, battery and shunt texts give until
// a power flow fills those arrays.
inline constexpr const char* kNumericPowerFlowResultsInit = R"doc(
Numeric power flow results container.

Parameters
----------
nbus : int
    Number of buses.
nbr : int
    Number of branches.
nhvdc : int
    Number of HVDC lines.
nvsc : int
    Number of VSC converters.
)doc";

// There is one index vector per element kind, matching the four counts of
// kNumericPowerFlowResultsInit. Generators, batteries and shunts have no mapping among these
// parameters.
inline constexpr const char* kApplyFromIsland = R"doc(
Compose results from an island.

Parameters
----------
results : NumericPowerFlowResults
    Results from a smaller island.
b_idx, br_idx, hvdc_idx, vsc_idx : array_like
    Index mapping vectors.
)doc";

// These counts set the second dimension of the arrays and the length of time_array sets the first:
// 24 time values and 10 buses give a voltage array of shape (24, 10). Unlike the single-circuit
// container, this one also takes generator, battery and shunt counts.
inline constexpr const char* kPowerFlowResultsInit = R"doc(Container for time-series power-flow results.

:param nbus: Number of buses in the solved network.
:param nbr:  Number of AC branches (lines, transformers, etc.).
:param nhvdc: Number of HVDC links.
:param nvsc: Number of VSC (voltage-source) converters.
:param ngen: Number of synchronous generators.
:param nbatt: Number of battery units treated as generators.
:param nsh:  Number of shunt devices (fixed + controllable).
:param time_array: One-dimensional array of the time values of the steps (nt = its length).
:param clustering_results: Optional result object from network-reduction / clustering post-processing.)doc";

// States the shared conventions that the property texts below rely on, so a property that departs
// from them has to say so itself. The branch order decides the column of an element: in a grid
// with 3 lines, no DC lines and 2 transformers, the first transformer is column 3. Because the
// properties return copies, writing into a returned array does not change the results, and reading
// one repeatedly in a loop copies it each time.
inline constexpr const char* kPowerFlowResults = R"doc(Results of the time-series power flow of a grid (what multi_island_pf returns).

Every array property is a new numpy array (a copy) with one row per time step
of the grid (nt rows; rows of steps that were not solved are zero) and one
column per element, in the order the grid compiles them: buses in
``grid.buses`` order; branches (nbr) as lines, DC lines, transformers,
windings, UPFCs, series reactances, switches, each in its list's order;
generators, batteries, shunts (then controllable shunts), HVDC links
(nhvdc) and VSC converters (nvsc) in their lists' order.  Powers are in MW
(real part) and MVAr (imaginary part), voltages and currents in p.u.,
angles in radians.  A branch's power is positive where it enters the
branch; a bus's power is positive where the bus gives it to the network.

``converged`` tells whether every step converged; ``converged_values[t]`` and
``error_values[t]`` tell it per step, ``reports[t]`` lists the solver attempts
of step t.)doc";

// PowerFlowResults properties, in registration order.
inline constexpr const char* k_voltage =
    "Complex bus voltages (p.u.), complex array (nt, nbus): abs() is the module, numpy.angle() the angle in "
    "radians. The angles are referred to the slack bus, which keeps its own angle at every start, flat or "
    "stored: its Va0 (rad; 0 unless set, the reference angle of a case file), or the Va (deg) of an ExternalGrid "
    "in VD mode that makes it the slack.";
// The sum works because both branch powers are counted as entering the branch, so what leaves the
// bus is positive. A bus that sends 30 MW into one branch and receives 10 MW from another has
// terms 30 and -10, and its S has a real part of 20 MW. Converter and HVDC terms have to be
// included where they exist, or the sum would miss power the bus sends through them.
inline constexpr const char* k_S =
    "Complex bus powers S = P + jQ (MW + jMVAr), complex array (nt, nbus): the net power each bus gives to the "
    "network, positive where the bus injects. It is the sum of Sf and St of the branches at the bus, plus, where "
    "the generalized AC/DC formulation solved the step (grids with VSC converters or controlled taps), what the "
    "bus sends into its converters and HVDC links.";
// Second name for the same quantity; a change to the definition of S applies here as well.
inline constexpr const char* k_Sbus = "The same array as S: complex array (nt, nbus), MW + jMVAr.";
inline constexpr const char* k_Sf =
    "Complex power entering each branch at its from end (MW + jMVAr), complex array (nt, nbr).";
// Both ends are measured into the branch, so a flow through the branch normally shows opposite
// signs in Sf and St. This is what lets the loss be a plain sum of the two.
inline constexpr const char* k_St =
    "Complex power entering each branch at its to end (MW + jMVAr), complex array (nt, nbr); negative where the "
    "branch delivers power there.";
inline constexpr const char* k_If =
    "Complex current entering each branch at its from end (p.u.), complex array (nt, nbr); abs() is its magnitude.";
inline constexpr const char* k_It =
    "Complex current entering each branch at its to end (p.u.), complex array (nt, nbr); abs() is its magnitude.";
inline constexpr const char* k_tap_module = "Tap module of each branch (p.u., 1 for lines), float array (nt, nbr).";
inline constexpr const char* k_tap_angle = "Tap phase shift of each branch (rad), float array (nt, nbr).";
// The value stays complex, so comparing it with a limit needs abs(). With Sf = 60 + 80j MVA and a
// rate of 100 MVA the loading is 0.6 + 0.8j: its magnitude is 1.0, exactly at the rate, although
// the active part alone suggests 60 %.
inline constexpr const char* k_loading =
    "Branch loading Sf / rate (p.u. of the rate, the rate in MVA), complex array (nt, nbr): abs() is the loading "
    "(1.0 at the rate); the real part has the sign of the active flow.";
// A sum and not a difference, since St already carries the sign of power entering the branch. With
// Sf = 50 + 5j and St = -49 - 7j the result is 1 - 2j: 1 MW lost, and 2 MVAr more produced by the
// charging than consumed.
inline constexpr const char* k_losses =
    "Branch losses Sf + St (MW + jMVAr), complex array (nt, nbr): the real part is the active loss, the imaginary "
    "part the reactive one (negative where the branch's charging outweighs it). Sum a row for the grid's losses.";
inline constexpr const char* k_losses_hvdc = "Active-power losses of each HVDC link (MW), float array (nt, nhvdc).";
inline constexpr const char* k_Pf_hvdc =
    "Active power entering each HVDC link at its from end (MW), float array (nt, nhvdc).";
// Uses the same into-the-element sign as the branch powers; a link that delivers 98 MW at its to
// end reads -98 here.
inline constexpr const char* k_Pt_hvdc =
    "Active power entering each HVDC link at its to end (MW), float array (nt, nhvdc); negative where the link "
    "delivers power there.";
// Real and signed, unlike the complex branch loading. A link rated 100 MW with Pf_hvdc at -40 MW
// reads -0.4, so a limit check has to take the absolute value first.
inline constexpr const char* k_loading_hvdc =
    "Loading of each HVDC link, Pf_hvdc over its rate (p.u. of the rate), float array (nt, nhvdc); negative while "
    "the link carries power from its to end.";
// Two properties share this quantity; the wording has to stay in step with Pfp_vsc.
inline constexpr const char* k_Pf_vsc =
    "Active power entering each VSC converter at its DC (from) side, positive pole (MW), float array (nt, nvsc); "
    "the same as Pfp_vsc.";
inline constexpr const char* k_Pfp_vsc =
    "Active power entering each VSC converter at its DC positive pole (MW), float array (nt, nvsc).";
// The negative pole is a separate terminal, so a converter has three powers entering it: this one,
// Pfp_vsc and the AC-side St_vsc. The loss in k_losses_vsc is built from all of them.
inline constexpr const char* k_Pfn_vsc =
    "Active power entering each VSC converter at its DC negative pole (MW), float array (nt, nvsc).";
inline constexpr const char* k_St_vsc =
    "Complex power entering each VSC converter at its AC (to) side (MW + jMVAr), complex array (nt, nvsc).";
inline constexpr const char* k_If_vsc =
    "DC current of each VSC converter, Pf_vsc over the DC voltage (p.u.), float array (nt, nvsc).";
// The division is by the voltage module, not by the complex voltage, so the quotient keeps the
// angle of the power St_vsc. Its magnitude is the current; its angle should not be read as the
// current's phase against the slack reference.
inline constexpr const char* k_It_vsc =
    "AC-side current of each VSC converter, St_vsc over the AC voltage module (p.u.), complex array (nt, nvsc); "
    "abs() is its magnitude.";
// Each terminal power counts as positive when entering the converter, so whatever does not leave
// again is the loss. With 50 MW into the positive pole, 0 at the negative pole and -49 MW at the
// AC side, the loss is 1 MW.
inline constexpr const char* k_losses_vsc =
    "Losses of each VSC converter, the sum of the powers entering it (MW), float array (nt, nvsc).";
// Based on current, whereas branch and HVDC loadings are based on power. A low AC voltage
// therefore raises it: 0.9 p.u. of power at 0.9 p.u. voltage is already a current of 1.0 p.u.
inline constexpr const char* k_loading_vsc =
    "Loading of each VSC converter, its AC current over its rate (p.u. of the rate), float array (nt, nvsc).";
inline constexpr const char* k_gen_p =
    "Active power of each generator (MW, positive when generating), float array (nt, ngen).";
// Follows the generator sign, so a charging battery reads negative.
inline constexpr const char* k_battery_p =
    "Active power of each battery (MW, positive when discharging into the grid), float array (nt, nbatt).";
inline constexpr const char* k_gen_q =
    "Reactive power of each generator (MVAr, positive when given to the grid), float array (nt, ngen).";
inline constexpr const char* k_battery_q =
    "Reactive power of each battery (MVAr, positive when given to the grid), float array (nt, nbatt).";
// The sign is that of a load, opposite to gen_q and battery_q, so a reactive balance has to
// subtract this array where it adds the other two. A capacitor whose B equals 50 MVAr at 1 p.u.
// reads -50 at |V| = 1.0 and -60.5 at |V| = 1.1, because the voltage enters squared.
inline constexpr const char* k_shunt_q =
    "Reactive power drawn by each shunt, -|V|²·B (MVAr), float array (nt, nsh): negative for a capacitor, which "
    "gives reactive power to its bus.";
inline constexpr const char* k_error_values =
    "Largest power mismatch of each step's solution (p.u. on Sbase), float array (nt,).";
// A 0 has two meanings here. To tell them apart look at reports for the same step: its list is
// empty when the step was not solved.
inline constexpr const char* k_converged_values =
    "Convergence of each step, 1 (converged) or 0 (not converged or not solved), int32 array (nt,).";
// Covers only the solved steps, so it can disagree with a test over the whole converged_values
// array. If 2 of 24 steps are requested and both converge, this is True while converged_values
// still holds 22 zeros.
inline constexpr const char* k_converged =
    "True when the last attempt of every solved step converged (a bool over all steps).";
// Earlier attempts do not count: if the first method stopped at 0.3 and the fallback reached 1e-8,
// that report contributes 1e-8. The result is the maximum over all such values, not a value per
// step as in error_values.
inline constexpr const char* k_error =
    "Largest mismatch the last attempt of a report ended with, over the solved steps (p.u. on Sbase), a float.";
// A maximum and not a sum: reports whose last attempts took 0.1 s, 0.4 s and 0.2 s give 0.4. Time
// spent in earlier failed attempts is not included either.
inline constexpr const char* k_elapsed =
    "Longest time of the last attempt of a report, over the solved steps (seconds), a float; not the run's total "
    "time.";
// Same selection as error and elapsed, so the iterations of a failed first method are found only
// in reports.
inline constexpr const char* k_iterations =
    "Largest iteration count of the last attempt of a report, over the solved steps, an int.";
// Two levels of lists, then lists inside each report: reports[t][k] is one island's report at step
// t, and its converged[-1] tells how the last attempt for that island ended.
inline constexpr const char* k_reports =
    "Solver attempts per step: a list of nt lists of ConvergenceReport (one per island solved; empty for a step "
    "not solved).";
// Ordinary adjacent literals are joined by the compiler with nothing between them, so line breaks
// have to be written as \n and a space needed at a join has to be inside one of the pieces. The
// double newline separates the summary from the parameter fields.
inline constexpr const char* kExportCsvZip =
    "Write the results as a zip archive of CSV tables.\n\n"
    ":param zip_file_path: Path of the archive to write.\n"
    ":param grid: The grid these results belong to (it names the rows and columns).";

// PowerFlowOptions: the class and its attributes.
inline constexpr const char* kPowerFlowOptions =
    "Settings of the power flow (solver, tolerance, controls), passed to multi_island_pf, multi_island_pf_nc, "
    "multi_island_pf_nc_3ph and power_flow_3ph. Every constructor argument is also a read-write attribute.";
inline constexpr const char* kOpt_solver_type =
    "First numerical method tried (a SolverType; NR by default).";
inline constexpr const char* kOpt_retry_with_other_methods =
    "Whether the other methods are tried when the first does not converge (bool).";
// Given in p.u., so its size in MVA depends on the base: 1e-6 on an Sbase of 100 MVA is 1e-4 MVA,
// or 100 VA.
inline constexpr const char* kOpt_tolerance =
    "Convergence tolerance on the largest nodal power mismatch (p.u. on Sbase; 1e-6 by default).";
// A different threshold from tolerance, though both are compared with the mismatch. With a value
// of 1e-2 and a tolerance of 1e-6, the controls begin to act once the mismatch falls below 1e-2,
// while the method still has to reach 1e-6 to converge.
inline constexpr const char* kOpt_controls_start_tolerance =
    "Mismatch (p.u.) below which the iterative controls (reactive limits, taps) start acting.";
inline constexpr const char* kOpt_max_iter = "Maximum number of iterations of a method (int).";
inline constexpr const char* kOpt_limit_i_vsc =
    "Whether the generalized AC/DC formulation limits the VSC converters' current (bool).";
inline constexpr const char* kOpt_control_Q =
    "Whether voltage-controlling generators keep their reactive-power limits (bool).";
// The two attribute names differ only in case and refer to one setting, so setting either one
// changes both.
inline constexpr const char* kOpt_control_q = "The same setting as control_Q.";
inline constexpr const char* kOpt_verbose =
    "Console detail of the solvers: 0 silent, higher values print more (int).";
// Refers the reader to the setting that does select the starting voltages; keep that reference
// valid if use_stored_guess is renamed.
inline constexpr const char* kOpt_initialize_with_existing_solution =
    "Not read by the power flow (kept for compatibility); see use_stored_guess.";
inline constexpr const char* kOpt_control_taps_modules =
    "Whether transformers regulate with their tap module (bool).";
inline constexpr const char* kOpt_control_taps_phase =
    "Whether phase-shifting transformers regulate with their tap angle (bool).";
inline constexpr const char* kOpt_control_remote_voltage =
    "Whether generators regulate the voltage of a remote bus where one is given (bool).";
// Rounding a tap moves it away from the value the network was solved with, so the voltages and
// flows no longer match it; this is why a second solve follows.
inline constexpr const char* kOpt_orthogonalize_controls =
    "Whether the generalized formulation rounds controlled taps with a tap-changer table to a table step and solves "
    "once more (bool).";
inline constexpr const char* kOpt_apply_temperature_correction =
    "Whether branch resistances are corrected to their operating temperature (bool).";
inline constexpr const char* kOpt_branch_impedance_tolerance_mode =
    "How branch impedance tolerances are applied (a BranchImpedanceMode).";
inline constexpr const char* kOpt_distributed_slack =
    "Whether the slack power is shared among the generators instead of the slack bus alone (bool).";
inline constexpr const char* kOpt_ignore_single_node_islands =
    "Whether islands of a single bus are left unsolved (bool).";
inline constexpr const char* kOpt_trust_radius =
    "Step limit (trust-region radius) of the damped Newton-type methods (float).";
inline constexpr const char* kOpt_backtracking_parameter = "Not read by the power flow (kept for compatibility).";
// The start voltage doubles as the set point in this mode, which is easy to overlook. If a unit's
// vset is raised to 1.05 while its bus keeps Vm0 = 1.02, the bus is held at 1.02 as long as this
// option is on.
inline constexpr const char* kOpt_use_stored_guess =
    "Whether to start from each bus's stored voltage (Vm0, Va0) instead of a flat start (bool). The stored "
    "voltage is kept as it is, no set point is written into it: every method then holds a slack or PV bus at its "
    "bus's stored Vm0, not at its unit's vset. The MATPOWER reader stores each voltage-controlling unit's Vg as "
    "its bus's Vm0; after changing a unit's vset, set its bus's Vm0 too.";
inline constexpr const char* kOpt_initialize_angles =
    "Whether the AC methods start from the angles of a linear (DC) power flow (bool).";
// The text has to correct what the attribute name suggests: the derivatives come from finite
// differences. Only the way the Jacobian is built changes, and only in the generalized
// formulation.
inline constexpr const char* kOpt_use_autodiff_jacobian =
    "Whether the generalized AC/DC formulation builds its Jacobian by forward finite differences instead of "
    "analytically (bool; no automatic differentiation despite the name).";
inline constexpr const char* kOpt_generate_report = "Not read by the power flow (kept for compatibility).";

// ConvergenceReport
inline constexpr const char* kConvergenceReport =
    "The solver attempts of one power flow of one island, in order (each list has one entry per attempt; the last "
    "entry is the attempt whose result was kept when it converged).";
// The five lists of a report run in parallel: index k in methods, converged, error, elapsed and
// iterations refers to the same attempt. A failed NR followed by a successful fallback gives two
// entries in each list, with converged reading [False, True].
inline constexpr const char* kReport_methods = "Method of each attempt: a list of SolverType.";
inline constexpr const char* kReport_converged = "Whether each attempt converged: a list of bool.";
inline constexpr const char* kReport_error =
    "Largest power mismatch each attempt ended with (p.u. on Sbase): a list of float.";
inline constexpr const char* kReport_elapsed = "Time each attempt took (seconds): a list of float.";
inline constexpr const char* kReport_iterations = "Iterations each attempt made: a list of int.";

// NumericPowerFlowResults: the class and its properties.
inline constexpr const char* kNumericPowerFlowResults = R"doc(Results of one power flow of one compiled circuit (what multi_island_pf_nc, multi_island_pf_nc_3ph and power_flow_3ph return).

Every array property is a new numpy array (a copy) with one entry per bus,
branch, HVDC link or VSC converter of the circuit, in the circuit's order
(branches: lines, DC lines, transformers, windings, UPFCs, series reactances,
switches).  Powers are in MW and MVAr, voltages and currents in p.u., angles
in radians; signs as in PowerFlowResults.  The three-phase functions give four
entries per bus and per branch instead, [neutral, a, b, c] (the neutral entry
stays 0): entry 4·i + 1 is phase a of bus or branch i, and powers are per
phase.)doc";
// The kN_ prefix keeps these texts apart from the k_ ones, which share the namespace and often the
// property name. The shapes lack the leading time dimension: (nbus,) here against (nt, nbus)
// there.
inline constexpr const char* kN_V = "Complex bus voltages (p.u.), complex array (nbus,).";
// Sign and composition are defined only in the text for PowerFlowResults.S, so that reference must
// stay valid.
inline constexpr const char* kN_Scalc =
    "Complex power each bus gives to the network (MW + jMVAr; see PowerFlowResults.S), complex array (nbus,).";
inline constexpr const char* kN_Sf = "Complex power entering each branch at its from end (MW + jMVAr), complex array (nbr,).";
inline constexpr const char* kN_St = "Complex power entering each branch at its to end (MW + jMVAr), complex array (nbr,).";
inline constexpr const char* kN_If = "Complex current entering each branch at its from end (p.u.), complex array (nbr,).";
inline constexpr const char* kN_It = "Complex current entering each branch at its to end (p.u.), complex array (nbr,).";
inline constexpr const char* kN_loading =
    "Branch loading Sf / rate (p.u. of the rate; abs() is the loading), complex array (nbr,).";
inline constexpr const char* kN_losses = "Branch losses Sf + St (MW + jMVAr), complex array (nbr,).";
inline constexpr const char* kN_tap_module = "Tap module of each branch (p.u.), float array (nbr,).";
inline constexpr const char* kN_tap_angle = "Tap phase shift of each branch (rad), float array (nbr,).";
// Same quantity and wording as Pfp_vsc below, as in the time-series class.
inline constexpr const char* kN_Pf_vsc =
    "Active power entering each VSC converter at its DC positive pole (MW), float array (nvsc,).";
inline constexpr const char* kN_Pfp_vsc =
    "Active power entering each VSC converter at its DC positive pole (MW), float array (nvsc,).";
inline constexpr const char* kN_Pfn_vsc =
    "Active power entering each VSC converter at its DC negative pole (MW), float array (nvsc,).";
inline constexpr const char* kN_St_vsc =
    "Complex power entering each VSC converter at its AC side (MW + jMVAr), complex array (nvsc,).";
inline constexpr const char* kN_If_vsc = "DC current of each VSC converter (p.u.), float array (nvsc,).";
inline constexpr const char* kN_It_vsc =
    "AC-side current of each VSC converter (p.u.; abs() is its magnitude), complex array (nvsc,).";
inline constexpr const char* kN_losses_vsc = "Losses of each VSC converter (MW), float array (nvsc,).";
inline constexpr const char* kN_loading_vsc =
    "Loading of each VSC converter, AC current over rate (p.u. of the rate), float array (nvsc,).";
// The single-circuit class exposes the link ends as complex Sf_hvdc and St_hvdc, while the
// time-series class has real Pf_hvdc and Pt_hvdc. Code moving from one class to the other has to
// change the name and take the real part.
inline constexpr const char* kN_Sf_hvdc =
    "Power entering each HVDC link at its from end (MW + jMVAr), complex array (nhvdc,).";
inline constexpr const char* kN_St_hvdc =
    "Power entering each HVDC link at its to end (MW + jMVAr; negative where it delivers), complex array (nhvdc,).";
inline constexpr const char* kN_losses_hvdc = "Losses of each HVDC link (MW), complex array (nhvdc,).";
inline constexpr const char* kN_loading_hvdc =
    "Loading of each HVDC link, the power entering at its from end over its rate (p.u. of the rate), float array "
    "(nhvdc,).";
// The shape is a column, (ngen, 1), unlike the flat arrays above. Take [:, 0] before combining it
// with a flat array: numpy broadcasts (5, 1) with (5,) to (5, 5) without an error. An unfilled
// result is (0, 0), so even selecting column 0 fails there.
inline constexpr const char* kN_gen_p =
    "Active power of each generator (MW), float array (ngen, 1); (0, 0) until a power flow fills it.";
inline constexpr const char* kN_battery_p =
    "Active power of each battery (MW), float array (nbatt, 1); (0, 0) until a power flow fills it.";
inline constexpr const char* kN_gen_q =
    "Reactive power of each generator (MVAr), float array (ngen, 1); (0, 0) until a power flow fills it.";
inline constexpr const char* kN_battery_q =
    "Reactive power of each battery (MVAr), float array (nbatt, 1); (0, 0) until a power flow fills it.";
// Keeps the load sign of the time-series shunt_q, so a capacitor is negative here too, and has the
// same column shape as the generator arrays.
inline constexpr const char* kN_shunt_q =
    "Reactive power drawn by each shunt, -|V|²·B (MVAr), float array (nsh, 1); (0, 0) until a power flow fills it.";
inline constexpr const char* kN_norm_f = "Largest power mismatch of the solution (p.u. on Sbase), a float.";
inline constexpr const char* kN_converged = "Whether the power flow converged (every island, for a composed result).";
// On a composed result the 0 is a placeholder, not a count, because each island may have needed a
// different number of iterations. The same holds for elapsed and method below; the values per
// island are in reports.
inline constexpr const char* kN_iterations =
    "Iterations of the method (int); 0 on a result composed from islands, whose reports hold them.";
inline constexpr const char* kN_elapsed =
    "Seconds the solve took (float); 0 on a result composed from islands, whose reports hold the times.";
inline constexpr const char* kN_method =
    "Method that gave the result (a SolverType); NoSolver on a result composed from islands, whose reports name "
    "the methods.";
// A flat list for one circuit, corresponding to a single reports[t] of the time-series results.
inline constexpr const char* kN_reports = "The solver attempts: one ConvergenceReport per island solved.";
inline constexpr const char* kTic = "Start the clock for toc().";
// Needs an earlier tic() on the same object, since the interval is measured from there.
inline constexpr const char* kToc = "Set elapsed to the seconds since tic().";

// The three-phase functions.
inline constexpr const char* kMultiIslandPfNc3ph = R"doc(Solve the unbalanced three-phase power flow of a circuit compiled with three-phase data.

The whole circuit is solved as one system by one Newton-type method (LM and
PowellDogLeg run their own methods, every other solver type Newton-Raphson),
without islands, fallback or controls.  Devices it does not model (VSC
converters, DC lines, branches without three-phase data such as UPFCs) are
left out, each named in a warning in *logger*.

:param nc: A NumericalCircuit compiled with ``fill_three_phase=True``.
:param options: Solver settings (solver_type, tolerance, max_iter, trust_radius).
:param logger: Receives the warnings and errors of the solve (None: dropped).
:return: A NumericPowerFlowResults with four entries per bus and per branch,
    [neutral, a, b, c] (the neutral entry stays 0): V is complex (4·nbus,),
    phase-to-neutral in p.u.; Scalc, Sf, St and losses are per phase in MW +
    jMVAr; loading is per phase against a third of the rate.)doc";
// Four entries per element, neutral first, make the stride 4 even though the neutral entry stays
// 0. For bus 2 the entries are V[8] for the neutral and V[9], V[10], V[11] for phases a, b and c.
// Loading compares each phase with a third of the rate: on a branch rated 90 MVA, a phase carrying
// 15 MVA is measured against 30 and reads 0.5 in magnitude.
inline constexpr const char* kPowerFlow3ph = R"doc(Compile *grid* at one time step with its three-phase data and solve the unbalanced three-phase power flow.

:param grid: The MultiCircuit to solve.
:param options: Solver settings (solver_type, tolerance, max_iter, trust_radius) and the compile settings
    (use_stored_guess, control_remote_voltage, apply_temperature_correction, branch_impedance_tolerance_mode,
    control_taps_modules, control_taps_phase).
:param t_idx: The time step to solve (0 by default).
:param logger: Receives the compile's entries and the warnings of left-out devices (None: dropped).
:return: A NumericPowerFlowResults with four entries per bus and per branch,
    [neutral, a, b, c] (the neutral entry stays 0): V is complex (4·nbus,),
    phase-to-neutral in p.u., phase a of bus i at V[4*i + 1]; Scalc, Sf, St
    and losses are per phase in MW + jMVAr; loading is per phase against a
    third of the rate.  Generator, battery and shunt powers are not filled
    (shape (0, 0)).)doc";

}  // namespace mivo::bindings::power_flow_docs
