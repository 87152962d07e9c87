"""The module entry: docstring, version, registration order and re-import."""
import importlib
import sys

import pytest

import pymivo

# Classes and functions in the order the module registers them (the grid
# model, readers and studies are added by their own binders later).
REGISTRATION_ORDER = [
    "get_version",
    # enumerations
    "DeviceType", "BusMode", "CpfStopAt", "CpfParametrization", "ExternalGridMode", "InvestmentEvaluationMethod",
    "BranchImpedanceMode", "SolverType", "MIPSolvers", "TimeGrouping", "ZonalGrouping", "ContingencyMethod",
    "DiagramType", "AcOpfMode", "TapModuleControl", "TapPhaseControl", "HvdcControlType",
    "GenerationNtcFormulation", "TimeFrame", "FaultType", "WindingsConnection", "WindingType",
    "ShuntConnectionType", "ActionType", "SubObjectType", "StudyResultsType", "TapChangerTypes", "BuildStatus",
    "AvailableTransferMode", "InvestmentsEvaluationObjectives", "LogSeverity", "NodalCapacityMethod",
    "SimulationType", "JobStatus", "ContingencyFilteringMethods", "SubstationTypes", "ContingencyOperationTypes",
    "BranchGroupTypes", "ConverterControlType", "GeneratorControlMode", "OpfDispatchMode", "ShuntControlMode",
    # time-series containers
    "HashMapsize_t_double",
    "SpaseArraydouble", "SpaseArraybool", "SpaseArrayint", "SpaseArrayuint", "SpaseArrayBus",
    "SpaseArrayTapModuleControl", "SpaseArrayTapPhaseControl", "SpaseArrayConverterControlType",
    "SpaseArrayPhysicalDevicePtr",
    "Profiledouble", "Profilebool", "Profileint", "Profileuint", "ProfileBus", "ProfileTapModuleControl",
    "ProfileTapPhaseControl", "ProfileConverterControlType", "ProfilePhysicalDevicePtr",
    # device bases
    "EditableDevice", "PhysicalDevice", "Bus",
    # logging
    "LogEntry", "Logger",
    # study bases
    "OptionsTemplate", "ClusteringResults", "ResultsTemplate",
]


def test_docstring_and_version():
    assert pymivo.__doc__ == "MIVO (Korvanex) is Varnoks' excellent power systems simulation library"
    assert pymivo.get_version() == "0.8.7"
    with pytest.raises(TypeError):
        pymivo.get_version(1)
    assert not hasattr(pymivo, "__version__")


def test_registration_order():
    registered = [name for name in vars(pymivo) if not name.startswith("_")]
    assert [name for name in registered if name in REGISTRATION_ORDER] == REGISTRATION_ORDER


def test_python_bases():
    assert pymivo.PhysicalDevice.__bases__ == (pymivo.EditableDevice,)
    assert pymivo.Bus.__bases__ == (pymivo.PhysicalDevice,)
    assert pymivo.OptionsTemplate.__bases__ == (pymivo.EditableDevice,)
    for name in ("LogEntry", "Logger", "ClusteringResults", "ResultsTemplate", "Profiledouble", "SpaseArrayBus"):
        assert getattr(pymivo, name).__bases__[0].__name__ == "pybind11_object"


def test_reimport_returns_the_same_module():
    first = sys.modules.pop("pymivo")
    try:
        second = importlib.import_module("pymivo")
        assert second is first
        assert second.get_version is first.get_version
        assert second.Logger is first.Logger
    finally:
        sys.modules["pymivo"] = first


LOCAL_KEY = "__pybind11_module_local_v12_system_libstdcpp_gxx_abi_1xxx_use_cxx11_abi_1__"


def test_module_local_classes_and_registry_id():
    for name in REGISTRATION_ORDER[1:]:
        cls = getattr(pymivo, name)
        assert (LOCAL_KEY in cls.__dict__) == (name not in ("LogEntry", "Logger")), name
