/*
 * Defines the engine's enumerations from macro lists, so that one list can yield declarations,
 * text tables and bindings. A list takes a macro as its argument and applies it to each pair;
 * MIVO_FOR_EACH_ENUM does the same one level higher, over the names of the lists. Near the end,
 * two short helper macros combine these levels into one enum class per list. The conversion
 * functions declared last are table lookups, and some of their tables must be kept in step with
 * the lists by hand.
 */
#pragma once
// Every closed set of choices of the system, as scoped 32-bit enumerations
// with fixed values, and the text conversions the engine performs.
//
// Each enumeration is listed once as an X-macro MIVO_ENUM_<Name>(V) of
// V(enumerator, value) pairs; the declarations below and the Python
// bindings are generated from these lists.

#include <cstdint>
#include <string>

// clang-format off
#define MIVO_ENUM_LogSeverity(V) \
    V(Error, 0) \
    V(Warning, 1) \
    V(Information, 2) \
    V(Divergence, 3)

// Zero is NoAction, so a value-initialised ActionType asks for nothing.
#define MIVO_ENUM_ActionType(V) \
    V(NoAction, 0) \
    V(Add, 1) \
    V(Modify, 2) \
    V(Delete, 3)

#define MIVO_ENUM_SubObjectType(V) \
    V(Profile, 0) \
    V(GeneratorQCurve, 1) \
    V(LineLocations, 2) \
    V(TapChanger, 3) \
    V(Array, 4) \
    V(ObjectsList, 5) \
    V(Associations, 6)

// The enumerator names double as the texts that parse_build_status accepts, so renaming one makes
// stored models with the old name unreadable. Changing a number does not affect that parser.
#define MIVO_ENUM_BuildStatus(V) \
    V(Commissioned, 0) \
    V(Decommissioned, 1) \
    V(Planned, 2) \
    V(Candidate, 3) \
    V(PlannedDecommission, 4)

// Numbering starts at 1, so a value-initialised BusMode names no enumerator. The range 1 to 5 is
// written out again in bus_mode_from_int and must be changed together with this list.
#define MIVO_ENUM_BusMode(V) \
    V(PQ, 1) \
    V(PV, 2) \
    V(Slack, 3) \
    V(PQV, 4) \
    V(P, 5)

// PQ is 0 and PV is 1 here, but 1 and 2 in BusMode. Casting the number from one to the other gives
// a wrong mode, so convert by name.
#define MIVO_ENUM_ExternalGridMode(V) \
    V(PQ, 0) \
    V(PV, 1) \
    V(VD, 2)

// (parameter X: an enumerator is named V)
#define MIVO_ENUM_GeneratorControlMode(X) \
    X(Q, 0) \
    X(V, 1) \
    X(QVDroop, 2)

// Has no enumerator for 0, so a variable of this type needs an explicit initial value to hold a
// valid mode.
#define MIVO_ENUM_ShuntControlMode(V) \
    V(Locked, 1) \
    V(Continuous, 2) \
    V(Discrete, 3)

// Not numbered like WindingType: NeutralStar is 2 here and 1 there, and Delta is 3 here and 2
// there. An integer is meaningful only together with its enumeration.
#define MIVO_ENUM_ShuntConnectionType(V) \
    V(GroundedStar, 0) \
    V(FloatingStar, 1) \
    V(NeutralStar, 2) \
    V(Delta, 3)

#define MIVO_ENUM_TapChangerTypes(V) \
    V(NoRegulation, 0) \
    V(VoltageRegulation, 1) \
    V(Asymmetrical, 2) \
    V(Symmetrical, 3)

// The stored texts come from a separate hand-written table, in which fixed is spelled "Fixed". A
// new enumerator needs a row there before parse_tap_module_control can return it.
#define MIVO_ENUM_TapModuleControl(V) \
    V(fixed, 0) \
    V(Vm, 1) \
    V(Qf, 2) \
    V(Qt, 3)

// Shares the name fixed with TapModuleControl, which is possible because scoped enumerations keep
// their enumerators apart. Its texts are also listed by hand.
#define MIVO_ENUM_TapPhaseControl(V) \
    V(fixed, 0) \
    V(Pf, 1) \
    V(Pt, 2)

// Starts at 1 and uses the enumerator names as texts in both directions, so Vm_dc is written and
// read as "Vm_dc". A new entry is covered by both conversions at once, while a renamed one changes
// the text of stored models.
#define MIVO_ENUM_ConverterControlType(V) \
    V(Vm_dc, 1) \
    V(Vm_ac, 2) \
    V(Va_ac, 3) \
    V(Q_ac, 4) \
    V(P_dc, 5) \
    V(P_ac, 6) \
    V(P_dc_angle_droop, 7) \
    V(P_dc_droop, 8) \
    V(Q_droop, 9) \
    V(P_droop, 10) \
    V(Imax, 11) \
    V(Fault1, 12) \
    V(Fault2, 13)

#define MIVO_ENUM_HvdcControlType(V) \
    V(type_0_free, 0) \
    V(type_1_Pset, 1)

// winding_type_to_text returns these names unchanged, so renaming an enumerator also changes the
// displayed text.
#define MIVO_ENUM_WindingType(V) \
    V(GroundedStar, 0) \
    V(NeutralStar, 1) \
    V(Delta, 2) \
    V(ZigZag, 3)

// Each pair of letters is listed in one order only: there is GS but no SG, and SD but no DS. Code
// that derives the connection from two ends has to put the letters into this order first.
#define MIVO_ENUM_WindingsConnection(V) \
    V(GG, 0) \
    V(GS, 1) \
    V(GD, 2) \
    V(SS, 3) \
    V(SD, 4) \
    V(DD, 5)

#define MIVO_ENUM_SubstationTypes(V) \
    V(SingleBar, 0) \
    V(SingleBarWithBypass, 1) \
    V(SingleBarWithSplitter, 2) \
    V(DoubleBar, 3) \
    V(DoubleBarWithBypass, 4) \
    V(DoubleBarWithTransference, 5) \
    V(DoubleBarDuplex, 6) \
    V(Ring, 7) \
    V(BreakerAndAHalf, 8)

#define MIVO_ENUM_BranchGroupTypes(V) \
    V(LineSegmentsGroup, 0) \
    V(TransformerGroup, 1) \
    V(GenericGroup, 2)

// The enumerator names are not the stored texts: Active is "active" and PowerPercentage is "%".
// Renaming one leaves stored models readable.
#define MIVO_ENUM_ContingencyOperationTypes(V) \
    V(Active, 0) \
    V(PowerPercentage, 1)

#define MIVO_ENUM_DiagramType(V) \
    V(Schematic, 0) \
    V(SubstationLineMap, 1)

// DC and Linear are two names for the value 4. They compare equal, a switch cannot list both as
// cases, and a conversion to text cannot tell which one was meant. The other values run without
// gaps up to 24 because solver_type_to_text uses them as array positions; a new solver takes the
// next number and a text at the same position.
#define MIVO_ENUM_SolverType(V) \
    V(NR, 0) \
    V(NRFD_XB, 1) \
    V(NRFD_BX, 2) \
    V(GAUSS, 3) \
    V(DC, 4) \
    V(Linear, 4) \
    V(HELM, 5) \
    V(ZBUS, 6) \
    V(PowellDogLeg, 7) \
    V(IWAMOTO, 8) \
    V(CONTINUATION_NR, 9) \
    V(HELMZ, 10) \
    V(LM, 11) \
    V(FASTDECOUPLED, 12) \
    V(LACPF, 13) \
    V(LINEAR_OPF, 14) \
    V(NONLINEAR_OPF, 15) \
    V(SIMPLE_OPF, 16) \
    V(Proportional_OPF, 17) \
    V(DYCORS_OPF, 18) \
    V(GA_OPF, 19) \
    V(NELDER_MEAD_OPF, 20) \
    V(BFS, 21) \
    V(BFS_linear, 22) \
    V(Constant_Impedance_linear, 23) \
    V(NoSolver, 24)

#define MIVO_ENUM_BranchImpedanceMode(V) \
    V(Specified, 0) \
    V(Upper, 1) \
    V(Lower, 2)

#define MIVO_ENUM_CpfStopAt(V) \
    V(Nose, 0) \
    V(ExtraOverloads, 1) \
    V(Full, 2)

#define MIVO_ENUM_CpfParametrization(V) \
    V(Natural, 0) \
    V(ArcLength, 1) \
    V(PseudoArcLength, 2)

#define MIVO_ENUM_MIPSolvers(V) \
    V(HIGHS, 0) \
    V(SCIP, 1) \
    V(CPLEX, 2) \
    V(GUROBI, 3) \
    V(XPRESS, 4)

#define MIVO_ENUM_LpSense(V) \
    V(MINIMIZE, 0) \
    V(MAXIMIZE, 1)

#define MIVO_ENUM_LpConstraintType(V) \
    V(LEQ, 0) \
    V(GEQ, 1) \
    V(EQ, 2)

// Counts from 1, unlike AcOpfMode, so a zero-initialised variable holds none of the listed modes.
#define MIVO_ENUM_OpfDispatchMode(V) \
    V(Normal, 1) \
    V(InterAreaRedispatch, 2) \
    V(UnitCommitment, 3) \
    V(NodalCapacity, 4) \
    V(GenerationExpansionPlanning, 5)

#define MIVO_ENUM_AcOpfMode(V) \
    V(ACOPFstd, 0) \
    V(ACOPFslacks, 1) \
    V(ACOPFMaxInjections, 2)

#define MIVO_ENUM_TimeGrouping(V) \
    V(NoGrouping, 0) \
    V(Monthly, 1) \
    V(Weekly, 2) \
    V(Daily, 3) \
    V(Hourly, 4)

// Shares names but not numbers with ContingencyFilteringMethods: Area is 1 here and 3 there, and
// All is 2 here and 0 there.
#define MIVO_ENUM_ZonalGrouping(V) \
    V(NoGrouping, 0) \
    V(Area, 1) \
    V(All, 2)

#define MIVO_ENUM_GenerationNtcFormulation(V) \
    V(Proportional, 0) \
    V(Optimal, 1)

// The single entry ends the macro without a continuation backslash; a second entry needs one on
// the line before it.
#define MIVO_ENUM_TimeFrame(V) \
    V(Continuous, 0)

#define MIVO_ENUM_FaultType(V) \
    V(ph3, 0) \
    V(LG, 1) \
    V(LL, 2) \
    V(LLG, 3)

// HELM is 2 here and 5 in SolverType, so a contingency method cannot be cast into a solver.
#define MIVO_ENUM_ContingencyMethod(V) \
    V(PowerFlow, 0) \
    V(OptimalPowerFlow, 1) \
    V(HELM, 2) \
    V(PTDF, 3)

#define MIVO_ENUM_ContingencyFilteringMethods(V) \
    V(All, 0) \
    V(Country, 1) \
    V(Zone, 2) \
    V(Area, 3)

#define MIVO_ENUM_AvailableTransferMode(V) \
    V(Generation, 0) \
    V(InstalledPower, 1) \
    V(Load, 2) \
    V(GenerationAndLoad, 3)

#define MIVO_ENUM_NodalCapacityMethod(V) \
    V(NonlinearOptimization, 0) \
    V(LinearOptimization, 1) \
    V(CPF, 2)

// FromPlugin is 8 here but 4 in InvestmentsEvaluationObjectives, although both lists carry the
// name.
#define MIVO_ENUM_InvestmentEvaluationMethod(V) \
    V(Independent, 0) \
    V(CBA_PINT_TOOT, 1) \
    V(PINT_TOOT_NSGA3, 2) \
    V(Hyperopt, 3) \
    V(MVRSM, 4) \
    V(NSGA3, 5) \
    V(Random, 6) \
    V(MixedVariableGA, 7) \
    V(FromPlugin, 8)

#define MIVO_ENUM_InvestmentsEvaluationObjectives(V) \
    V(PowerFlow, 0) \
    V(TimeSeriesPowerFlow, 1) \
    V(OptimalPowerFlow, 2) \
    V(TimeSeriesOptimalPowerFlow, 3) \
    V(FromPlugin, 4)

// Numbered independently of SimulationType: StochasticPowerFlow is 19 here and 9 there. Going from
// a simulation to its results type takes an explicit mapping, not a cast.
#define MIVO_ENUM_StudyResultsType(V) \
    V(PowerFlow, 0) \
    V(PowerFlowTimeSeries, 1) \
    V(OptimalPowerFlow, 2) \
    V(OptimalPowerFlowTimeSeries, 3) \
    V(ShortCircuit, 4) \
    V(ContinuationPowerFlow, 5) \
    V(ContingencyAnalysis, 6) \
    V(ContingencyAnalysisTimeSeries, 7) \
    V(SigmaAnalysis, 8) \
    V(LinearAnalysis, 9) \
    V(LinearAnalysisTimeSeries, 10) \
    V(AvailableTransferCapacity, 11) \
    V(AvailableTransferCapacityTimeSeries, 12) \
    V(Clustering, 13) \
    V(StateEstimation, 14) \
    V(InputsAnalysis, 15) \
    V(InvestmentEvaluations, 16) \
    V(NetTransferCapacity, 17) \
    V(NetTransferCapacityTimeSeries, 18) \
    V(StochasticPowerFlow, 19)

// Zero is Done, so a value-initialised status reads as finished; a job that has not started must
// be set to Waiting explicitly.
#define MIVO_ENUM_JobStatus(V) \
    V(Done, 0) \
    V(Running, 1) \
    V(Failed, 2) \
    V(Waiting, 3) \
    V(Cancelled, 4)

// The value for no simulation is the last one, NoSim = 33, while 0 is DesignView. A
// value-initialised variable therefore does not mean that nothing was run.
#define MIVO_ENUM_SimulationType(V) \
    V(DesignView, 0) \
    V(TemplateDriver, 1) \
    V(PowerFlow_run, 2) \
    V(ShortCircuit_run, 3) \
    V(MonteCarlo_run, 4) \
    V(PowerFlowTimeSeries_run, 5) \
    V(ClusteringAnalysis_run, 6) \
    V(ContinuationPowerFlow_run, 7) \
    V(LatinHypercube_run, 8) \
    V(StochasticPowerFlow, 9) \
    V(Cascade_run, 10) \
    V(OPF_run, 11) \
    V(OPF_NTC_run, 12) \
    V(OPF_NTC_TS_run, 13) \
    V(OPFTimeSeries_run, 14) \
    V(TransientStability_run, 15) \
    V(TopologyReduction_run, 16) \
    V(LinearAnalysis_run, 17) \
    V(LinearAnalysis_TS_run, 18) \
    V(NonLinearAnalysis_run, 19) \
    V(NonLinearAnalysis_TS_run, 20) \
    V(ContingencyAnalysis_run, 21) \
    V(ContingencyAnalysisTS_run, 22) \
    V(Delete_and_reduce_run, 23) \
    V(NetTransferCapacity_run, 24) \
    V(NetTransferCapacityTS_run, 25) \
    V(SigmaAnalysis_run, 26) \
    V(NodeGrouping_run, 27) \
    V(InputsAnalysis_run, 28) \
    V(OptimalNetTransferCapacityTimeSeries_run, 29) \
    V(InvestmentsEvaluation_run, 30) \
    V(TopologyProcessor_run, 31) \
    V(NodalCapacityTimeSeries_run, 32) \
    V(NoSim, 33)

// The values from 0 to 104 are also positions in the text array of the source file. Inserting or
// renumbering an entry shifts the texts of the ones after it, so a new type belongs at the end as
// 105, together with a larger array and its text. The names themselves are not the stored texts:
// LineDevice is stored as "Line".
#define MIVO_ENUM_DeviceType(V) \
    V(NoDevice, 0) \
    V(TimeDevice, 1) \
    V(CircuitDevice, 2) \
    V(BusDevice, 3) \
    V(BranchDevice, 4) \
    V(BranchTypeDevice, 5) \
    V(LineDevice, 6) \
    V(LineTypeDevice, 7) \
    V(Transformer2WDevice, 8) \
    V(Transformer3WDevice, 9) \
    V(TransformerNWDevice, 10) \
    V(WindingDevice, 11) \
    V(SeriesReactanceDevice, 12) \
    V(HVDCLineDevice, 13) \
    V(DCLineDevice, 14) \
    V(VscDevice, 15) \
    V(BatteryDevice, 16) \
    V(LoadDevice, 17) \
    V(CurrentInjectionDevice, 18) \
    V(ControllableShuntDevice, 19) \
    V(GeneratorDevice, 20) \
    V(StaticGeneratorDevice, 21) \
    V(ShuntDevice, 22) \
    V(ShuntLikeDevice, 23) \
    V(UpfcDevice, 24) \
    V(ExternalGridDevice, 25) \
    V(LoadLikeDevice, 26) \
    V(BranchGroupDevice, 27) \
    V(LambdaDevice, 28) \
    V(PiMeasurementDevice, 29) \
    V(QiMeasurementDevice, 30) \
    V(PfMeasurementDevice, 31) \
    V(QfMeasurementDevice, 32) \
    V(VmMeasurementDevice, 33) \
    V(IfMeasurementDevice, 34) \
    V(WireDevice, 35) \
    V(SequenceLineDevice, 36) \
    V(UnderGroundLineDevice, 37) \
    V(OverheadLineTypeDevice, 38) \
    V(AnyLineTemplateDevice, 39) \
    V(TransformerTypeDevice, 40) \
    V(SwitchDevice, 41) \
    V(GenericArea, 42) \
    V(SubstationDevice, 43) \
    V(ConnectivityNodeDevice, 44) \
    V(AreaDevice, 45) \
    V(ZoneDevice, 46) \
    V(CountryDevice, 47) \
    V(CommunityDevice, 48) \
    V(RegionDevice, 49) \
    V(MunicipalityDevice, 50) \
    V(BusBarDevice, 51) \
    V(VoltageLevelDevice, 52) \
    V(VoltageLevelTemplate, 53) \
    V(Technology, 54) \
    V(TechnologyGroup, 55) \
    V(TechnologyCategory, 56) \
    V(ContingencyDevice, 57) \
    V(ContingencyGroupDevice, 58) \
    V(RemedialActionDevice, 59) \
    V(RemedialActionGroupDevice, 60) \
    V(InvestmentDevice, 61) \
    V(InvestmentsGroupDevice, 62) \
    V(FuelDevice, 63) \
    V(EmissionGasDevice, 64) \
    V(GeneratorEmissionAssociation, 65) \
    V(GeneratorFuelAssociation, 66) \
    V(GeneratorTechnologyAssociation, 67) \
    V(DiagramDevice, 68) \
    V(FluidInjectionDevice, 69) \
    V(FluidTurbineDevice, 70) \
    V(FluidPumpDevice, 71) \
    V(FluidP2XDevice, 72) \
    V(FluidPathDevice, 73) \
    V(FluidNodeDevice, 74) \
    V(LineLocation, 75) \
    V(LineLocations, 76) \
    V(ModellingAuthority, 77) \
    V(FacilityDevice, 78) \
    V(SimulationOptionsDevice, 79) \
    V(InterAggregationInfo, 80) \
    V(Owner, 81) \
    V(MarketUnitDevice, 82) \
    V(BusOrBranch, 83) \
    V(DynamicModelHostDevice, 84) \
    V(RmsModelTemplateDevice, 85) \
    V(FmuTemplateDevice, 86) \
    V(RmsEventDevice, 87) \
    V(RmsEventsGroupDevice, 88) \
    V(EmtModelTemplateDevice, 89) \
    V(EmtEventDevice, 90) \
    V(EmtEventsGroupDevice, 91) \
    V(DynamicPlotEntry, 92) \
    V(DynamicPlotGroupDevice, 93) \
    V(VarFactory, 94) \
    V(ShortCircuitEvent, 95) \
    V(PgMeasurementDevice, 96) \
    V(QgMeasurementDevice, 97) \
    V(PtMeasurementDevice, 98) \
    V(QtMeasurementDevice, 99) \
    V(VaMeasurementDevice, 100) \
    V(ItMeasurementDevice, 101) \
    V(ExciterDevice, 102) \
    V(GovernorDevice, 103) \
    V(StabilizerDevice, 104)

// The enumerations registered together for Python (the LP layer binds
// LpSense and LpConstraintType itself).
#define MIVO_FOR_EACH_REGISTERED_ENUM(E) \
    E(LogSeverity) \
    E(ActionType) \
    E(SubObjectType) \
    E(BuildStatus) \
    E(BusMode) \
    E(ExternalGridMode) \
    E(GeneratorControlMode) \
    E(ShuntControlMode) \
    E(ShuntConnectionType) \
    E(TapChangerTypes) \
    E(TapModuleControl) \
    E(TapPhaseControl) \
    E(ConverterControlType) \
    E(HvdcControlType) \
    E(WindingType) \
    E(WindingsConnection) \
    E(SubstationTypes) \
    E(BranchGroupTypes) \
    E(ContingencyOperationTypes) \
    E(DiagramType) \
    E(SolverType) \
    E(BranchImpedanceMode) \
    E(CpfStopAt) \
    E(CpfParametrization) \
    E(MIPSolvers) \
    E(OpfDispatchMode) \
    E(AcOpfMode) \
    E(TimeGrouping) \
    E(ZonalGrouping) \
    E(GenerationNtcFormulation) \
    E(TimeFrame) \
    E(FaultType) \
    E(ContingencyMethod) \
    E(ContingencyFilteringMethods) \
    E(AvailableTransferMode) \
    E(NodalCapacityMethod) \
    E(InvestmentEvaluationMethod) \
    E(InvestmentsEvaluationObjectives) \
    E(StudyResultsType) \
    E(JobStatus) \
    E(SimulationType) \
    E(DeviceType)

// Drives the declarations below, so a list that is not named here or in the registered set never
// becomes a type. Adding an enumeration takes two edits: its list and its name in one of these two
// macros.
#define MIVO_FOR_EACH_ENUM(E) \
    MIVO_FOR_EACH_REGISTERED_ENUM(E) \
    E(LpSense) \
    E(LpConstraintType)
// clang-format on

namespace mivo {

// Turns a pair into an enumerator definition; the comma after the last one is allowed in C++.
#define MIVO_ENUMERATOR_(name, value) name = value,
// The ## operator joins the name to the prefix to find the list: LpSense selects
// MIVO_ENUM_LpSense. The names in the two driver macros must therefore match the list suffixes
// exactly, or the expansion does not compile.
#define MIVO_DECLARE_ENUM_(Enum) \
    enum class Enum : int32_t { MIVO_ENUM_##Enum(MIVO_ENUMERATOR_) };
// Declares the types one after another. For LpSense the result is enum class LpSense : int32_t {
// MINIMIZE = 0, MAXIMIZE = 1, }. The helpers are undefined afterwards so that their names do not
// leak into including files.
MIVO_FOR_EACH_ENUM(MIVO_DECLARE_ENUM_)
#undef MIVO_DECLARE_ENUM_
#undef MIVO_ENUMERATOR_

// Display texts; an unknown value throws std::runtime_error.
std::string device_type_to_text(DeviceType value);            // "Unknown DeviceType"
// For the value 4 the text is "Linear DC", whether the caller wrote DC or Linear.
std::string solver_type_to_text(SolverType value);            // "SolverType to string failed"
// Like the winding, severity and contingency conversions, names only the enumeration in its
// exception, as in "Unrecognized ConverterControlType value".
std::string converter_control_type_to_text(ConverterControlType value);
std::string winding_type_to_text(WindingType value);
std::string log_severity_to_text(LogSeverity value);
std::string bus_mode_to_text(BusMode value);                  // "BusMode to string failed"
std::string contingency_operation_type_to_text(ContingencyOperationTypes value);

// Parsers of the texts stored in model files; exact, case-sensitive
// comparison. An unknown text throws std::runtime_error naming it.
DeviceType parse_device_type(const std::string& text);
// Expects the enumerator name, for example "Candidate".
BuildStatus parse_build_status(const std::string& text);
// Expects "active" or "%"; the capitalised "Active" throws.
ContingencyOperationTypes parse_contingency_operation_type(const std::string& text);
TapModuleControl parse_tap_module_control(const std::string& text);
TapPhaseControl parse_tap_phase_control(const std::string& text);
// Reads what converter_control_type_to_text writes, so a value survives being stored and loaded.
ConverterControlType parse_converter_control_type(const std::string& text);

// Bus type from a stored integer (1 to 5); anything else throws
// std::runtime_error "BusMode from int failed".
BusMode bus_mode_from_int(long value);

}  // namespace mivo
