#pragma once
// Docstrings of the power-flow functions and classes, kept verbatim.

namespace mivo::bindings::power_flow_docs {

inline constexpr const char* kMultiIslandPf = R"doc(
Run a *parallel* power-flow on every electrically isolated island in *grid*.

The network is first decomposed into disjoint islands.  Each island is then
solved independently—optionally in multiple threads—and the individual results
are merged into a single :class:`PowerFlowResults` container (one time slice per
entry in *time_indices*).  This is useful for large grids with weakly coupled
sub-systems or when contingency analysis breaks the network apart.

Parameters
----------
grid :
    A fully populated :class:`MultiCircuit` (or derived) object to solve.
options : :class:`PowerFlowOptions`, optional
    Solver and control settings.  Defaults to
    :pycode:`PowerFlowOptions()` (Newton–Raphson, 1e-6 tolerance, etc.).
n_threads : int, optional
    Number of threads for parallel islands.  *0* ⇒ auto-detect CPU cores.
time_indices : Iterable[int] or None, optional
    Sub-set of time steps to solve.  *None* ⇒ all steps in *grid.time_array*.
logger : Logger or None, optional
    Custom logger instance for progress / convergence messages.
bus_dict, area_dict : dict or None, optional
    Optional lookup tables mapping original bus/area IDs to reduced IDs when
    pre-aggregation or clustering has been applied.
clustering_results : ClusteringResults or None, optional
    Results object from prior network reduction; passed through to the
    :class:`PowerFlowResults` constructor so reduced indices align.
force_generalized : bool, optional
    If *true*, always use the generalized (matrix-based) NR formulation, even
    when a faster specialized solver is available.

Returns
-------
list[PowerFlowResults]
    One results object per island, in the order the islands were discovered.

Notes
-----
*   When *n_threads* > 1, islands are dispatched to a thread-pool; thread
    safety is guaranteed because each island has its own local data.
*   Call :pycode:`results[i].converged_values` to check convergence status for
    island *i* and each simulated time step.
)doc";

inline constexpr const char* kMultiIslandPfNc = R"doc(
Run a *parallel* power-flow on every electrically isolated island in *grid*.

The network is first decomposed into disjoint islands.  Each island is then
solved independently—optionally in multiple threads—and the individual results
are merged into a single :class:`PowerFlowResults` container (one time slice per
entry in *time_indices*).  This is useful for large grids with weakly coupled
sub-systems or when contingency analysis breaks the network apart.

Parameters
----------
nc :
    A fully populated :class:`NumericalCircuit` (or derived) object to solve.
options : :class:`PowerFlowOptions`, optional
    Solver and control settings.  Defaults to
    :pycode:`PowerFlowOptions()` (Newton–Raphson, 1e-6 tolerance, etc.).
V_guess : Volatge guess in compalex numbers (optional)
Sbus_input : Power injections override (optional)
force_generalized : bool, optional
    If *true*, always use the generalized (matrix-based) NR formulation, even
    when a faster specialized solver is available.
logger : Logger or None, optional
    Receives the warnings and errors of the solve (a method that refused or
    failed, a control the result leaves out), each distinct entry once.

Returns
-------
NumericPowerFlowResults
    One results object per island, in the order the islands were discovered.

)doc";

inline constexpr const char* kPowerFlowOptionsInit = R"doc(Constructor for PowerFlowOptions.

:param solver_type: Core algorithm to use (*NR*, *FDLF*, etc.).
:param retry_with_other_methods: If the chosen solver fails, fall back to alternatives.
:param verbose: Logging verbosity (0 = silent).
:param initialize_with_existing_solution: Start from the values already stored in the network.
:param tolerance: Convergence tolerance on the nodal power mismatch (pu).
:param max_iter: Maximum Newton–Raphson iterations.
:param limit_i_vsc: Limit VSC current in the complete AC/DC formulation.
:param control_q / control_taps_modules / control_taps_phase / control_remote_voltage: Enable reactive-power, tap-magnitude, tap-phase and remote-voltage controls.
:param orthogonalize_controls: Make interacting controls orthogonal to reduce oscillations.
:param apply_temperature_correction: Adjust branches resistances with operating temperature.
:param branch_impedance_tolerance_mode: How to handle very small impedances.
:param distributed_slack: Distribute slack generation among multiple generators.
:param ignore_single_node_islands: Skip isolated islands containing a single bus.
:param trust_radius: Trust-region radius for damped NR and similar methods.
:param backtracking_parameter: Back-tracking coefficient (0–1). Smaller = safer but slower.
:param use_stored_guess: Use values saved from the previous PF run as an initial guess.
:param initialize_angles: If *true*, initialise voltage angles from a linear power flow.
:param use_autodiff_jacobian: Use finite-difference Jacobian in the full AC/DC formulation.
:param generate_report: generate an analysis of the possible violations in the logger.
:param controls_start_tolerance: Residual threshold from which iterative controls start.)doc";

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

inline constexpr const char* kApplyFromIsland = R"doc(
Compose results from an island.

Parameters
----------
results : NumericPowerFlowResults
    Results from a smaller island.
b_idx, br_idx, hvdc_idx, vsc_idx : array_like
    Index mapping vectors.
)doc";

inline constexpr const char* kPowerFlowResultsInit = R"doc(Container for time-series power-flow results.

:param nbus: Number of buses in the solved network.
:param nbr:  Number of AC branches (lines, transformers, etc.).
:param nhvdc: Number of HVDC links.
:param nvsc: Number of VSC (voltage-source) converters.
:param ngen: Number of synchronous generators.
:param nbatt: Number of battery units treated as generators.
:param nsh:  Number of shunt devices (fixed + controllable).
:param time_array: Deque containing the simulated time indices.
:param clustering_results: Optional result object from network-reduction / clustering post-processing.)doc";

// PowerFlowResults properties, in registration order.
inline constexpr const char* k_voltage = "Bus voltage phasors **V** (pu).";
inline constexpr const char* k_S = "Complex bus power injections **S = P + jQ** (MVA).";
inline constexpr const char* k_Sbus = "Complex bus power injections **S = P + jQ** (MVA).";
inline constexpr const char* k_Sf = "Sending-end complex power for each branch (MVA).";
inline constexpr const char* k_St = "Receiving-end complex power for each branch (MVA).";
inline constexpr const char* k_If = "Sending-end current magnitude for each branch (pu).";
inline constexpr const char* k_It = "Receiving-end current magnitude for each branch (pu).";
inline constexpr const char* k_tap_module = "Tap-changer magnitude profile (pu).";
inline constexpr const char* k_tap_angle = "Tap-changer phase-shift profile (deg).";
inline constexpr const char* k_loading = "Branch loading percentage (p.u. of thermal rating).";
inline constexpr const char* k_losses = "System active-power losses (MW).";
inline constexpr const char* k_losses_hvdc = "Active-power losses in HVDC links (MW).";
inline constexpr const char* k_Pf_hvdc = "HVDC sending-end active power (MW).";
inline constexpr const char* k_Pt_hvdc = "HVDC receiving-end active power (MW).";
inline constexpr const char* k_loading_hvdc = "HVDC link loading p.u.";
inline constexpr const char* k_Pf_vsc = "VSC sending-end active power (MW).";
inline constexpr const char* k_Pfp_vsc = "VSC positive-pole DC active power (MW).";
inline constexpr const char* k_Pfn_vsc = "VSC negative-pole DC active power (MW).";
inline constexpr const char* k_St_vsc = "VSC complex power (MVA).";
inline constexpr const char* k_If_vsc = "VSC sending-end current (pu).";
inline constexpr const char* k_It_vsc = "VSC receiving-end current (pu).";
inline constexpr const char* k_losses_vsc = "Total losses in VSC converters (MW).";
inline constexpr const char* k_loading_vsc = "VSC loading p.u.";
inline constexpr const char* k_gen_p = "Active-power output of synchronous generators (MW).";
inline constexpr const char* k_battery_p = "Active-power output of battery units (MW).";
inline constexpr const char* k_gen_q = "Reactive-power output of synchronous generators (MVAr).";
inline constexpr const char* k_battery_q = "Reactive-power output of battery units (MVAr).";
inline constexpr const char* k_shunt_q = "Reactive-power injection of shunt devices (MVAr).";
inline constexpr const char* k_error_values = "Iteration error metrics per time step.";
inline constexpr const char* k_converged_values = "Convergence flags per time step.";
inline constexpr const char* k_converged = "True when every convergence report converged.";
inline constexpr const char* k_error = "Maximum convergence error across reports.";
inline constexpr const char* k_elapsed = "Maximum elapsed time across reports.";
inline constexpr const char* k_iterations = "Maximum iteration count across reports.";
inline constexpr const char* k_reports = "Detailed convergence reports for each time step.";

}  // namespace mivo::bindings::power_flow_docs
