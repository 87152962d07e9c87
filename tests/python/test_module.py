"""The module entry: docstring, version, registration order and re-import."""
import importlib
import sys

import pytest

import pymivo
from isolated import BUILD, run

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
    first, *rest = pymivo.__doc__.splitlines()
    assert first == "MIVO (Korvanex) is Varnoks' excellent power systems simulation library"
    assert "multi_island_pf" in "\n".join(rest)  # then what the module does and where to start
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


# ---------------------------------------------------------------- objects made without __init__

# For every class of the module (and of its submodules), an object made with cls.__new__(cls) alone:
# each property read and each method call must raise TypeError, never touch the missing C++ object.
_UNINITIALISED_SWEEP = """
import types

NOT_INIT = "the object was made without __init__() (with __new__ alone) and cannot be used"

def classes(module, seen):
    for value in vars(module).values():
        if isinstance(value, type) and value.__module__.startswith("pymivo") and value not in seen:
            seen.add(value)
            yield value
        elif isinstance(value, types.ModuleType) and value.__name__.startswith("pymivo.") and value not in seen:
            seen.add(value)
            yield from classes(value, seen)

for cls in classes(pymivo, set()):
    obj = cls.__new__(cls)
    refused, wrong = 0, []
    members = {}
    for klass in reversed(cls.__mro__):
        if klass.__module__.startswith("pymivo"):
            members.update(vars(klass))
    for name, member in members.items():
        if type(member) is property:  # not the class-level (static) properties
            call = lambda: getattr(obj, name)
        elif type(member).__name__ == "instancemethod" and name not in ("__init__", "__setstate__"):
            call = lambda: getattr(obj, name)()
        else:
            continue
        try:
            result = call()
        except TypeError as e:
            if str(e) == NOT_INIT:
                refused += 1
            elif "incompatible function arguments" not in str(e):
                wrong.append(name + ": " + str(e))
        except RuntimeError as e:
            # a method taking the object by its holder is refused by the holder cast
            if "non-held to held" in str(e):
                refused += 1
            else:
                wrong.append(name + ": RuntimeError " + str(e))
        except BaseException as e:
            wrong.append(name + ": " + type(e).__name__ + " " + str(e))
        else:
            # an operator that declines (NotImplemented) never reached the object
            if result is not NotImplemented:
                wrong.append(name + ": returned")
    print(cls.__qualname__, refused, wrong)
"""


def test_objects_made_without_init_refuse_every_use():
    lines = [line.split(" ", 2) for line in run(_UNINITIALISED_SWEEP).splitlines()]
    seen = {name: (int(refused), wrong) for name, refused, wrong in lines}
    for name, (refused, wrong) in seen.items():
        assert wrong == "[]", f"{name}: {wrong}"
    # the classes the crashes were first found on are among those covered
    for name in ("Logger", "LogEntry", "Profiledouble", "SpaseArraybool", "Bus", "BusMode"):
        assert seen[name][0] > 0, name
    assert len(seen) > 60


def test_import_in_a_sub_interpreter_is_refused_at_once():
    pytest.importorskip("_xxsubinterpreters")
    out = run(f"""
import _xxsubinterpreters as interpreters
interp = interpreters.create()
interpreters.run_string(interp, '''
import sys
sys.path.insert(0, {BUILD!r})
try:
    import pymivo
except ImportError as e:
    print("ImportError", e)
else:
    print("imported")
''')
interpreters.destroy(interp)
print("main", pymivo.get_version() != "")
""")
    assert out.splitlines() == ["ImportError pymivo does not support sub-interpreters", "main True"]
