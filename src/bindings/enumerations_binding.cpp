// The enumeration classes: scoped engine enumerations as pybind11 enum_
// classes, module-local, without arithmetic and without copying the members
// into the module, so that a member equals only members of its own class.
// Members are generated from the X-macro lists of utils/enumerations.h.

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "utils/enumerations.h"

namespace mivo::bindings {

// The classes in registration order, each with its docstring (pybind11
// appends the list of members).
// clang-format off
#define MIVO_PYTHON_ENUMS_(E) \
    E(DeviceType, "The kind of a device, grouping or catalogue object (EditableDevice.get_device_type(), Contingency.tpe).") \
    E(BusMode, "The role of a bus in a power flow (SimulationIndices.types): PQ (powers given), PV (active power and voltage module given), Slack (voltage module and angle given), PQV (powers and voltage given: a bus a control holds from elsewhere) or P (only the active power given).") \
    E(CpfStopAt, "Where a continuation power flow stops (kept for compatibility; no function of the module reads it).") \
    E(CpfParametrization, "The parametrisation of a continuation power flow (kept for compatibility; no function of the module reads it).") \
    E(ExternalGridMode, "How an ExternalGrid acts: PQ (fixed powers), PV (also holds its bus at Vm) or VD (makes its bus a slack at Vm and Va).") \
    E(InvestmentEvaluationMethod, "How investments_evaluation searches the portfolios (InvestmentsEvaluationOptions.solver): NSGA3 and MixedVariableGA by NSGA-III, Random, Hyperopt and MVRSM by seeded random sampling, Independent and CBA_PINT_TOOT one investment group at a time, PINT_TOOT_NSGA3 one at a time and then NSGA-III; FromPlugin is refused.") \
    E(BranchImpedanceMode, "The branch resistances that compile uses (PowerFlowOptions.branch_impedance_tolerance_mode): Specified (as given), or Upper or Lower (raised or lowered by each branch's tolerance, percent).") \
    E(SolverType, "The numerical method of a power flow (PowerFlowOptions.solver_type), NR (Newton-Raphson) by default; with retry_with_other_methods the other methods are tried when it does not converge. A method this library does not run is refused with an error entry in the logger.") \
    E(MIPSolvers, "The solver of an LP or MIP model (LpModel.solve, OptimalPowerFlowOptions.solver_type); only HIGHS is built in.") \
    E(TimeGrouping, "How the linear OPF groups time steps into one LP each (OptimalPowerFlowOptions.time_grouping): NoGrouping (every step in one LP) or one LP per calendar month, week, day or hour of the time array (UTC).") \
    E(ZonalGrouping, "The network model of the linear OPF (OptimalPowerFlowOptions.zonal_grouping): NoGrouping solves the DC network; Area and All one copper-plate balance without branch flows.") \
    E(ContingencyMethod, "How the contingency analysis solves each group (ContingencyAnalysisOptions.contingency_method): PowerFlow (a power flow per group) or PTDF (linear factors); HELM and OptimalPowerFlow are refused.") \
    E(DiagramType, "The kind of a grid diagram (kept for compatibility; no function of the module reads it).") \
    E(AcOpfMode, "The problem of the AC OPF (OptimalPowerFlowOptions.acopf_mode): ACOPFstd, or ACOPFslacks with penalised slacks on the branch-flow and voltage limits (ACOPFMaxInjections solves as ACOPFstd).") \
    E(TapModuleControl, "What a transformer's tap module regulates (tap_module_control_mode): fixed (nothing), Vm (a bus voltage, vset in p.u.), Qf or Qt (the reactive power at its from or to end, Qset in MVAr).") \
    E(TapPhaseControl, "What a transformer's tap phase regulates (tap_phase_control_mode): fixed (nothing), Pf or Pt (the active power at its from or to end, Pset in MW).") \
    E(HvdcControlType, "How an HvdcLine sets its power (HvdcLine.control_mode): type_1_Pset (its set power Pset) or type_0_free (Pset plus an angle droop between its buses).") \
    E(GenerationNtcFormulation, "The generation formulation of a transfer-capacity study (kept for compatibility; no function of the module reads it).") \
    E(TimeFrame, "The time frame of a study (kept for compatibility; no function of the module reads it).") \
    E(FaultType, "The kind of a short-circuit fault (kept for compatibility; no function of the module reads it).") \
    E(WindingsConnection, "The connection of a transformer's two windings (Transformer2W.conn): G grounded star, S star, D delta, for the from and the to winding (GG, GS, GD, SS, SD, DD).") \
    E(WindingType, "The connection of one transformer winding (Transformer2W.conn_f, conn_t): GroundedStar, NeutralStar, Delta or ZigZag.") \
    E(ShuntConnectionType, "How a shunt or load is connected in the three-phase power flow (conn): GroundedStar, FloatingStar, NeutralStar or Delta.") \
    E(ActionType, "What a model file asks for a device (EditableDevice.get_action()): NoAction, Add, Modify or Delete.") \
    E(SubObjectType, "The kind of a device's sub-object in a model file (kept for compatibility; no function of the module reads it).") \
    E(StudyResultsType, "The kind of study that made a results object (ResultsTemplate.study_results_type).") \
    E(TapChangerTypes, "The kind of a TapChanger: NoRegulation, VoltageRegulation (module steps), Asymmetrical or Symmetrical (phase-shifting steps).") \
    E(BuildStatus, "The build status of a device (PhysicalDevice.build_status): Commissioned, Decommissioned, Planned, Candidate or PlannedDecommission.") \
    E(AvailableTransferMode, "How a transfer-capacity study moves power (kept for compatibility; no function of the module reads it).") \
    E(InvestmentsEvaluationObjectives, "What investments_evaluation scores each portfolio by (InvestmentsEvaluationOptions.objective_type): a power flow or an optimal power flow, of one step or the time series.") \
    E(LogSeverity, "How bad a LogEntry is: Error 0, Warning 1, Information 2, Divergence 3 (a value that differs from the one expected).") \
    E(NodalCapacityMethod, "The method of a nodal-capacity study (kept for compatibility; no function of the module reads it).") \
    E(SimulationType, "The kind of a simulation job (kept for compatibility; no function of the module reads it).") \
    E(JobStatus, "The state of a simulation job (kept for compatibility; no function of the module reads it).") \
    E(ContingencyFilteringMethods, "How contingencies are filtered by region (kept for compatibility; no function of the module reads it).") \
    E(SubstationTypes, "The bus-bar layout of a substation (kept for compatibility; no function of the module reads it).") \
    E(ContingencyOperationTypes, "What a Contingency or RemedialAction changes (prop): Active (the device's status, value 0 out and above 0 in) or PowerPercentage (its power, scaled to value percent).") \
    E(BranchGroupTypes, "The kind of a BranchGroup: LineSegmentsGroup, TransformerGroup or GenericGroup.") \
    E(ConverterControlType, "What a VSC converter control holds (Vsc.control1, control2): a DC voltage (Vm_dc), an AC voltage module or angle (Vm_ac, Va_ac), a reactive power (Q_ac), an active power (P_dc, P_ac) or a droop of them, a current limit (Imax) or a fault mode.") \
    E(GeneratorControlMode, "How a generator controls its bus (Generator.control_mode): V (holds its voltage set point), Q (gives its reactive set point) or QVDroop (reactive power by a Q-V droop).") \
    E(OpfDispatchMode, "What the linear OPF optimises (OptimalPowerFlowOptions.dispatch_mode): Normal (economic dispatch), UnitCommitment, GenerationExpansionPlanning, NodalCapacity or InterAreaRedispatch.") \
    E(ShuntControlMode, "How a ControllableShunt acts (control_mode): Locked (fixed at its admittance), Continuous (holds the voltage of its control bus) or Discrete (moves its steps to keep the voltage between Vmin and Vmax).")
// clang-format on

// Members in list order; a repeated value (SolverType DC and Linear) reads
// back under the name registered first.
#define MIVO_BIND_MEMBER_(member, number) cls.value(#member, Enum::member);
// Expands to one complete enum registration. The braces give each expansion its own scope, so the
// names Enum and cls can be reused for every class; MIVO_BIND_MEMBER_ relies on exactly those two
// names, and m must be the module parameter of the enclosing function. Pasting Name onto
// MIVO_ENUM_ picks that enumeration's member list. For BuildStatus, the member Commissioned
// becomes cls.value("Commissioned", Enum::Commissioned). The number in the list is ignored here,
// as the value comes from the engine enumerator. A member name listed twice makes pybind11 throw
// during import.
#define MIVO_BIND_ENUM_(Name, doc)                                           \
    {                                                                        \
        using Enum = ::mivo::Name;                                           \
        py::enum_<Enum> cls(m, #Name, doc, py::module_local());              \
        MIVO_ENUM_##Name(MIVO_BIND_MEMBER_)                                  \
    }

// Passing the macro's name to the list stamps out one block for each entry, from DeviceType to
// ShuntControlMode, so the whole body is generated. A new enumeration needs three things that
// agree on its name: the type in namespace mivo, a MIVO_ENUM_ member list and an entry in the list
// above; if one of the first two is absent, this line does not compile. Call this before binding
// functions that use a member as a default argument, as bind_physical_device does with
// BuildStatus::Commissioned. Run it once per module, because registering the same type again
// throws.
void bind_enums(py::module_& m) { MIVO_PYTHON_ENUMS_(MIVO_BIND_ENUM_) }

#undef MIVO_BIND_ENUM_
#undef MIVO_BIND_MEMBER_
#undef MIVO_PYTHON_ENUMS_

}  // namespace mivo::bindings
