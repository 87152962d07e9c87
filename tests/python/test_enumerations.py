"""The enumeration classes: every class, member name and value, and the behaviour of the classes."""
import operator
import pickle

import pytest

import pymivo


# Registration order of the classes, and of the members within each class.
DEVICE_TYPES = [
    'NoDevice', 'TimeDevice', 'CircuitDevice', 'BusDevice', 'BranchDevice', 'BranchTypeDevice', 'LineDevice',
    'LineTypeDevice', 'Transformer2WDevice', 'Transformer3WDevice', 'TransformerNWDevice', 'WindingDevice',
    'SeriesReactanceDevice', 'HVDCLineDevice', 'DCLineDevice', 'VscDevice', 'BatteryDevice', 'LoadDevice',
    'CurrentInjectionDevice', 'ControllableShuntDevice', 'GeneratorDevice', 'StaticGeneratorDevice',
    'ShuntDevice', 'ShuntLikeDevice', 'UpfcDevice', 'ExternalGridDevice', 'LoadLikeDevice',
    'BranchGroupDevice', 'LambdaDevice', 'PiMeasurementDevice', 'QiMeasurementDevice', 'PfMeasurementDevice',
    'QfMeasurementDevice', 'VmMeasurementDevice', 'IfMeasurementDevice', 'WireDevice', 'SequenceLineDevice',
    'UnderGroundLineDevice', 'OverheadLineTypeDevice', 'AnyLineTemplateDevice', 'TransformerTypeDevice',
    'SwitchDevice', 'GenericArea', 'SubstationDevice', 'ConnectivityNodeDevice', 'AreaDevice', 'ZoneDevice',
    'CountryDevice', 'CommunityDevice', 'RegionDevice', 'MunicipalityDevice', 'BusBarDevice',
    'VoltageLevelDevice', 'VoltageLevelTemplate', 'Technology', 'TechnologyGroup', 'TechnologyCategory',
    'ContingencyDevice', 'ContingencyGroupDevice', 'RemedialActionDevice', 'RemedialActionGroupDevice',
    'InvestmentDevice', 'InvestmentsGroupDevice', 'FuelDevice', 'EmissionGasDevice',
    'GeneratorEmissionAssociation', 'GeneratorFuelAssociation', 'GeneratorTechnologyAssociation',
    'DiagramDevice', 'FluidInjectionDevice', 'FluidTurbineDevice', 'FluidPumpDevice', 'FluidP2XDevice',
    'FluidPathDevice', 'FluidNodeDevice', 'LineLocation', 'LineLocations', 'ModellingAuthority',
    'FacilityDevice', 'SimulationOptionsDevice', 'InterAggregationInfo', 'Owner', 'MarketUnitDevice',
    'BusOrBranch', 'DynamicModelHostDevice', 'RmsModelTemplateDevice', 'FmuTemplateDevice', 'RmsEventDevice',
    'RmsEventsGroupDevice', 'EmtModelTemplateDevice', 'EmtEventDevice', 'EmtEventsGroupDevice',
    'DynamicPlotEntry', 'DynamicPlotGroupDevice', 'VarFactory', 'ShortCircuitEvent', 'PgMeasurementDevice',
    'QgMeasurementDevice', 'PtMeasurementDevice', 'QtMeasurementDevice', 'VaMeasurementDevice',
    'ItMeasurementDevice', 'ExciterDevice', 'GovernorDevice', 'StabilizerDevice',
]

ENUMS = [
    ('DeviceType', list(zip(DEVICE_TYPES, range(len(DEVICE_TYPES))))),
    (
        'BusMode',
        [
        ('PQ', 1), ('PV', 2), ('Slack', 3), ('PQV', 4), ('P', 5),
        ],
    ),
    (
        'CpfStopAt',
        [
        ('Nose', 0), ('ExtraOverloads', 1), ('Full', 2),
        ],
    ),
    (
        'CpfParametrization',
        [
        ('Natural', 0), ('ArcLength', 1), ('PseudoArcLength', 2),
        ],
    ),
    (
        'ExternalGridMode',
        [
        ('PQ', 0), ('PV', 1), ('VD', 2),
        ],
    ),
    (
        'InvestmentEvaluationMethod',
        [
        ('Independent', 0), ('CBA_PINT_TOOT', 1), ('PINT_TOOT_NSGA3', 2), ('Hyperopt', 3), ('MVRSM', 4),
        ('NSGA3', 5), ('Random', 6), ('MixedVariableGA', 7), ('FromPlugin', 8),
        ],
    ),
    (
        'BranchImpedanceMode',
        [
        ('Specified', 0), ('Upper', 1), ('Lower', 2),
        ],
    ),
    (
        'SolverType',
        [
        ('NR', 0), ('NRFD_XB', 1), ('NRFD_BX', 2), ('GAUSS', 3), ('DC', 4), ('Linear', 4), ('HELM', 5),
        ('ZBUS', 6), ('PowellDogLeg', 7), ('IWAMOTO', 8), ('CONTINUATION_NR', 9), ('HELMZ', 10), ('LM', 11),
        ('FASTDECOUPLED', 12), ('LACPF', 13), ('LINEAR_OPF', 14), ('NONLINEAR_OPF', 15), ('SIMPLE_OPF', 16),
        ('Proportional_OPF', 17), ('DYCORS_OPF', 18), ('GA_OPF', 19), ('NELDER_MEAD_OPF', 20), ('BFS', 21),
        ('BFS_linear', 22), ('Constant_Impedance_linear', 23), ('NoSolver', 24),
        ],
    ),
    (
        'MIPSolvers',
        [
        ('HIGHS', 0), ('SCIP', 1), ('CPLEX', 2), ('GUROBI', 3), ('XPRESS', 4),
        ],
    ),
    (
        'TimeGrouping',
        [
        ('NoGrouping', 0), ('Monthly', 1), ('Weekly', 2), ('Daily', 3), ('Hourly', 4),
        ],
    ),
    (
        'ZonalGrouping',
        [
        ('NoGrouping', 0), ('Area', 1), ('All', 2),
        ],
    ),
    (
        'ContingencyMethod',
        [
        ('PowerFlow', 0), ('OptimalPowerFlow', 1), ('HELM', 2), ('PTDF', 3),
        ],
    ),
    (
        'DiagramType',
        [
        ('Schematic', 0), ('SubstationLineMap', 1),
        ],
    ),
    (
        'AcOpfMode',
        [
        ('ACOPFstd', 0), ('ACOPFslacks', 1), ('ACOPFMaxInjections', 2),
        ],
    ),
    (
        'TapModuleControl',
        [
        ('fixed', 0), ('Vm', 1), ('Qf', 2), ('Qt', 3),
        ],
    ),
    (
        'TapPhaseControl',
        [
        ('fixed', 0), ('Pf', 1), ('Pt', 2),
        ],
    ),
    (
        'HvdcControlType',
        [
        ('type_0_free', 0), ('type_1_Pset', 1),
        ],
    ),
    (
        'GenerationNtcFormulation',
        [
        ('Proportional', 0), ('Optimal', 1),
        ],
    ),
    (
        'TimeFrame',
        [
        ('Continuous', 0),
        ],
    ),
    (
        'FaultType',
        [
        ('ph3', 0), ('LG', 1), ('LL', 2), ('LLG', 3),
        ],
    ),
    (
        'WindingsConnection',
        [
        ('GG', 0), ('GS', 1), ('GD', 2), ('SS', 3), ('SD', 4), ('DD', 5),
        ],
    ),
    (
        'WindingType',
        [
        ('GroundedStar', 0), ('NeutralStar', 1), ('Delta', 2), ('ZigZag', 3),
        ],
    ),
    (
        'ShuntConnectionType',
        [
        ('GroundedStar', 0), ('FloatingStar', 1), ('NeutralStar', 2), ('Delta', 3),
        ],
    ),
    (
        'ActionType',
        [
        ('NoAction', 0), ('Add', 1), ('Modify', 2), ('Delete', 3),
        ],
    ),
    (
        'SubObjectType',
        [
        ('Profile', 0), ('GeneratorQCurve', 1), ('LineLocations', 2), ('TapChanger', 3), ('Array', 4),
        ('ObjectsList', 5), ('Associations', 6),
        ],
    ),
    (
        'StudyResultsType',
        [
        ('PowerFlow', 0), ('PowerFlowTimeSeries', 1), ('OptimalPowerFlow', 2), ('OptimalPowerFlowTimeSeries',
        3), ('ShortCircuit', 4), ('ContinuationPowerFlow', 5), ('ContingencyAnalysis', 6),
        ('ContingencyAnalysisTimeSeries', 7), ('SigmaAnalysis', 8), ('LinearAnalysis', 9),
        ('LinearAnalysisTimeSeries', 10), ('AvailableTransferCapacity', 11),
        ('AvailableTransferCapacityTimeSeries', 12), ('Clustering', 13), ('StateEstimation', 14),
        ('InputsAnalysis', 15), ('InvestmentEvaluations', 16), ('NetTransferCapacity', 17),
        ('NetTransferCapacityTimeSeries', 18), ('StochasticPowerFlow', 19),
        ],
    ),
    (
        'TapChangerTypes',
        [
        ('NoRegulation', 0), ('VoltageRegulation', 1), ('Asymmetrical', 2), ('Symmetrical', 3),
        ],
    ),
    (
        'BuildStatus',
        [
        ('Commissioned', 0), ('Decommissioned', 1), ('Planned', 2), ('Candidate', 3), ('PlannedDecommission',
        4),
        ],
    ),
    (
        'AvailableTransferMode',
        [
        ('Generation', 0), ('InstalledPower', 1), ('Load', 2), ('GenerationAndLoad', 3),
        ],
    ),
    (
        'InvestmentsEvaluationObjectives',
        [
        ('PowerFlow', 0), ('TimeSeriesPowerFlow', 1), ('OptimalPowerFlow', 2), ('TimeSeriesOptimalPowerFlow',
        3), ('FromPlugin', 4),
        ],
    ),
    (
        'LogSeverity',
        [
        ('Error', 0), ('Warning', 1), ('Information', 2), ('Divergence', 3),
        ],
    ),
    (
        'NodalCapacityMethod',
        [
        ('NonlinearOptimization', 0), ('LinearOptimization', 1), ('CPF', 2),
        ],
    ),
    (
        'SimulationType',
        [
        ('DesignView', 0), ('TemplateDriver', 1), ('PowerFlow_run', 2), ('ShortCircuit_run', 3),
        ('MonteCarlo_run', 4), ('PowerFlowTimeSeries_run', 5), ('ClusteringAnalysis_run', 6),
        ('ContinuationPowerFlow_run', 7), ('LatinHypercube_run', 8), ('StochasticPowerFlow', 9),
        ('Cascade_run', 10), ('OPF_run', 11), ('OPF_NTC_run', 12), ('OPF_NTC_TS_run', 13),
        ('OPFTimeSeries_run', 14), ('TransientStability_run', 15), ('TopologyReduction_run', 16),
        ('LinearAnalysis_run', 17), ('LinearAnalysis_TS_run', 18), ('NonLinearAnalysis_run', 19),
        ('NonLinearAnalysis_TS_run', 20), ('ContingencyAnalysis_run', 21), ('ContingencyAnalysisTS_run', 22),
        ('Delete_and_reduce_run', 23), ('NetTransferCapacity_run', 24), ('NetTransferCapacityTS_run', 25),
        ('SigmaAnalysis_run', 26), ('NodeGrouping_run', 27), ('InputsAnalysis_run', 28),
        ('OptimalNetTransferCapacityTimeSeries_run', 29), ('InvestmentsEvaluation_run', 30),
        ('TopologyProcessor_run', 31), ('NodalCapacityTimeSeries_run', 32), ('NoSim', 33),
        ],
    ),
    (
        'JobStatus',
        [
        ('Done', 0), ('Running', 1), ('Failed', 2), ('Waiting', 3), ('Cancelled', 4),
        ],
    ),
    (
        'ContingencyFilteringMethods',
        [
        ('All', 0), ('Country', 1), ('Zone', 2), ('Area', 3),
        ],
    ),
    (
        'SubstationTypes',
        [
        ('SingleBar', 0), ('SingleBarWithBypass', 1), ('SingleBarWithSplitter', 2), ('DoubleBar', 3),
        ('DoubleBarWithBypass', 4), ('DoubleBarWithTransference', 5), ('DoubleBarDuplex', 6), ('Ring', 7),
        ('BreakerAndAHalf', 8),
        ],
    ),
    (
        'ContingencyOperationTypes',
        [
        ('Active', 0), ('PowerPercentage', 1),
        ],
    ),
    (
        'BranchGroupTypes',
        [
        ('LineSegmentsGroup', 0), ('TransformerGroup', 1), ('GenericGroup', 2),
        ],
    ),
    (
        'ConverterControlType',
        [
        ('Vm_dc', 1), ('Vm_ac', 2), ('Va_ac', 3), ('Q_ac', 4), ('P_dc', 5), ('P_ac', 6), ('P_dc_angle_droop',
        7), ('P_dc_droop', 8), ('Q_droop', 9), ('P_droop', 10), ('Imax', 11), ('Fault1', 12), ('Fault2', 13),
        ],
    ),
    (
        'GeneratorControlMode',
        [
        ('Q', 0), ('V', 1), ('QVDroop', 2),
        ],
    ),
    (
        'OpfDispatchMode',
        [
        ('Normal', 1), ('InterAreaRedispatch', 2), ('UnitCommitment', 3), ('NodalCapacity', 4),
        ('GenerationExpansionPlanning', 5),
        ],
    ),
    (
        'ShuntControlMode',
        [
        ('Locked', 1), ('Continuous', 2), ('Discrete', 3),
        ],
    ),
]

ENUM_NAMES = [name for name, _ in ENUMS]


def test_classes_are_registered_in_order_without_exported_members():
    names = [n for n in vars(pymivo) if n in set(ENUM_NAMES)]
    assert names == ENUM_NAMES
    assert len(ENUM_NAMES) == 42
    for member in ("PQ", "Slack", "NoDevice", "fixed", "DC"):
        assert not hasattr(pymivo, member)


@pytest.mark.parametrize("name,members", ENUMS, ids=ENUM_NAMES)
def test_members_values_and_order(name, members):
    cls = getattr(pymivo, name)
    assert [(k, int(v)) for k, v in cls.__members__.items()] == members
    first_name = {}
    for member, value in members:
        first_name.setdefault(value, member)
    for member, value in members:
        item = getattr(cls, member)
        assert item.value == value and int(item) == value and operator.index(item) == value
        assert hash(item) == hash(value)
        assert item.name == first_name[value]
        assert str(item) == f"{name}.{first_name[value]}"
        assert repr(item) == f"<{name}.{first_name[value]}: {value}>"
        assert cls(value) == item and cls(value=value) == item
        assert pickle.loads(pickle.dumps(item)) == item


def test_solver_type_has_two_names_for_four():
    st = pymivo.SolverType
    assert st.DC == st.Linear
    assert st.Linear.name == "DC" and str(st.Linear) == str(st.DC)
    assert len(st.__members__) == 26 and st.HELM.value == 5


def test_equality_only_within_the_class():
    assert (pymivo.BusMode.PQ == 1) is False
    assert (pymivo.BusMode.PQ != 1) is True
    assert int(pymivo.BusMode.PQ) == 1
    assert pymivo.BusMode.PV != pymivo.ExternalGridMode.PV
    assert (pymivo.BusMode.PQ == None) is False  # noqa: E711
    assert pymivo.BusMode(1) == pymivo.BusMode.PQ and pymivo.BusMode(1) is not pymivo.BusMode.PQ
    assert pymivo.WindingType.Delta.value == 2 and pymivo.ShuntConnectionType.Delta.value == 3


def test_no_ordering_and_no_arithmetic():
    with pytest.raises(TypeError):
        sorted([pymivo.BusMode.PV, pymivo.BusMode.PQ])
    with pytest.raises(TypeError):
        pymivo.BusMode.PV | pymivo.BusMode.PQ
    with pytest.raises(TypeError):
        pymivo.BusMode.PV + 1


@pytest.mark.parametrize(
    "cls,value",
    [(pymivo.BusMode, 0), (pymivo.ConverterControlType, 0), (pymivo.OpfDispatchMode, 0),
     (pymivo.ShuntControlMode, 0), (pymivo.DeviceType, 105), (pymivo.BusMode, -3)],
)
def test_unnamed_values_are_accepted(cls, value):
    item = cls(value)
    assert item.value == value and item.name == "???"


def test_member_spelling():
    assert hasattr(pymivo.TapModuleControl, "fixed") and not hasattr(pymivo.TapModuleControl, "Fixed")
    assert pymivo.FaultType.ph3.value == 0
    assert len(pymivo.TimeFrame.__members__) == 1
    assert pymivo.DeviceType.StabilizerDevice.value == 104
    assert pymivo.DeviceType.LineLocations.value == 76 and pymivo.SubObjectType.LineLocations.value == 2
