#pragma once
// Texts of the log entries of the power-flow drivers (island solves with
// fallback, island merging, time series).

namespace mivo::pf_driver_messages {

inline constexpr const char* kLimitedFeatures = "Using limited features power flow";
inline constexpr const char* kCompleteFeatures = "Using complete features power flow";
inline constexpr const char* kNoSlack = "Not solving power flow because there is no slack bus";
inline constexpr const char* kNotSupported = "Solver not supported in power flow mode";
inline constexpr const char* kGarbage = "Tried solution is garbage";
inline constexpr const char* kNoImprovement = "Tried solver but it did not improve the solution";
inline constexpr const char* kHelmSharedRegulation =
    "Holomorphic embedding does not solve a bus regulated by several devices, remote ones among them";
inline constexpr const char* kThreePhaseSharedRegulation =
    "Three-phase power flow does not solve a bus regulated by several devices, remote ones among them";
// After the display text of the method that gave the result (device: the
// branch; device property: the control; expected value: the set point).
inline constexpr const char* kControlNotApplied = " does not apply the branch control: its set point is not held";
inline constexpr const char* kThreePhaseMethod = "Three-phase power flow";
// A branch row without series impedance between two buses (a UPFC compiles
// as one).
inline constexpr const char* kNoImpedance =
    "Branch without series impedance: its admittance is infinite, so no power flow method solves its island";

// Information naming the bus held as the slack of an island that has none
// marked (device: the bus).
inline constexpr const char* kFlowChosenSlack =
    "No bus of the island is marked slack: the power flow holds this one as its slack, its units sharing what it "
    "gives";
// Warning naming a bus marked slack at which no unit in service stands (no
// generator or battery, nor an external grid it stands for), once per run
// (device: the bus; value: the active power it gives, MW; device property:
// "P"). The power flow holds it as the source it is marked as; the results
// give its power to no device.
inline constexpr const char* kSlackWithoutUnit =
    "No unit in service holds this slack bus: the power it gives comes from no device of the grid";
// Warnings of the distributed slack's weights (device: the unit; value: its
// nominal power; device property: "Snom").
inline constexpr const char* kUnusableSlackWeight =
    "Nominal power not usable as a weight of the distributed slack (not a finite positive number): the unit takes "
    "no share of the slack";
inline constexpr const char* kNoUsableSlackWeight =
    "Nominal power not usable as a weight of the distributed slack (not a finite positive number), nor that of any "
    "unit of its island: the island's units share the slack equally";

// The one warning of a run about what did not converge: the head, the count,
// " of ", the total and the unit; device: the first step ("time step 3",
// with ", island of bus " and its bus when the step has several islands) or
// the first bus of the first island; device property: the methods tried.
inline constexpr const char* kNotConvergedHead = "Power flow did not converge in ";
inline constexpr const char* kNotConvergedSteps = " time steps";
inline constexpr const char* kNotConvergedIslands = " islands";
inline constexpr const char* kTimeStep = "time step ";
inline constexpr const char* kIslandOfBus = ", island of bus ";
inline constexpr const char* kNoMethodTried = "none";
// Before the methods of each path when the complete features path was tried first.
inline constexpr const char* kCompleteFeaturesMethods = "complete features: ";
inline constexpr const char* kLimitedFeaturesMethods = "; limited features: ";

// After the text of an entry that several steps of a run give (said once,
// with the values of the first of them by time index): kInSteps, the count,
// " of ", the steps of the run, kNotConvergedSteps, kValuesOfStep, the first
// step and ")".
inline constexpr const char* kInSteps = " in ";
inline constexpr const char* kValuesOfStep = " (values of time step ";

// Errors of bad arguments.
inline constexpr const char* kTimeIndexOutOfRange = "multi_island_pf: time index out of range";
inline constexpr const char* kVoltageGuessTooShort = "V_guess has fewer entries than the circuit has buses";
inline constexpr const char* kSbusInputTooShort = "Sbus_input has fewer entries than the circuit has buses";
// The refusal of a circuit compiled without three-phase data names the first
// device that lacks it.
inline constexpr const char* kNoThreePhaseData =
    "multi_island_pf_nc_3ph: the circuit carries no three-phase data (compile it with fill_three_phase=True); "
    "none for ";
// Warning of a device the three-phase flow leaves out (the device, its class).
inline constexpr const char* kNotInThreePhase = "Not modelled by the three-phase power flow: left out";

}  // namespace mivo::pf_driver_messages
