"""The grid-model classes: registration order and Python bases (classes not bound yet are skipped)."""
import pymivo

# Every class of the grid model in registration order, with its Python base (None: no base of the module).
GRID_CLASSES = [
    ("HashMapsize_t_double", None), ("SpaseArraydouble", None),
    *[(f"SpaseArray{s}", None) for s in ("bool", "int", "uint", "Bus", "TapModuleControl", "TapPhaseControl",
                                         "ConverterControlType", "PhysicalDevicePtr")],
    *[(f"Profile{s}", None) for s in ("double", "bool", "int", "uint", "Bus", "TapModuleControl", "TapPhaseControl",
                                      "ConverterControlType", "PhysicalDevicePtr")],
    ("EditableDevice", None), ("PhysicalDevice", "EditableDevice"), ("PointerDeviceParent", "EditableDevice"),
    ("BranchParent", "PhysicalDevice"), ("ControllableBranchParent", "BranchParent"),
    ("InjectionParent", "PhysicalDevice"), ("LoadParent", "InjectionParent"), ("ShuntParent", "InjectionParent"),
    ("GenericAreaGroup", "EditableDevice"), ("Area", "GenericAreaGroup"), ("Zone", "GenericAreaGroup"),
    ("BranchGroup", "EditableDevice"), ("Community", "GenericAreaGroup"), ("ContingencyGroup", "EditableDevice"),
    ("Contingency", "EditableDevice"), ("Country", "GenericAreaGroup"), ("Facility", "GenericAreaGroup"),
    ("InvestmentGroup", "EditableDevice"), ("Investment", "EditableDevice"), ("MarketUnit", "EditableDevice"),
    ("ModellingAuthority", "EditableDevice"), ("Municipality", "GenericAreaGroup"), ("Region", "GenericAreaGroup"),
    ("RemedialActionGroup", "EditableDevice"), ("RemedialAction", "EditableDevice"), ("Association", None),
    ("Associations", None), ("EmissionGas", "EditableDevice"), ("Fuel", "EditableDevice"),
    ("Owner", "EditableDevice"), ("Technology", "EditableDevice"), ("Substation", "GenericAreaGroup"),
    ("VoltageLevel", "PhysicalDevice"), ("VoltageLevelTemplate", "EditableDevice"), ("Bus", "PhysicalDevice"),
    ("BusBar", "PhysicalDevice"),
    ("Wire", "EditableDevice"), ("WireInTower", None), ("OverheadLineType", "EditableDevice"),
    ("PerUnitValues", None), ("SequenceLineType", "EditableDevice"), ("TapChanger", None), ("TransformerType", "EditableDevice"),
    ("UndergroundLineType", "EditableDevice"), ("DcLine", "BranchParent"), ("HvdcLine", "BranchParent"),
    ("LineLocation", "EditableDevice"), ("LineLocations", "EditableDevice"), ("Line", "BranchParent"),
    ("SeriesReactance", "BranchParent"), ("Switch", "BranchParent"), ("Transformer2W", "ControllableBranchParent"),
    ("Winding", "Transformer2W"), ("Transformer3W", "PhysicalDevice"), ("TransformerNW", "PhysicalDevice"),
    ("Upfc", "BranchParent"), ("Vsc", "BranchParent"), ("FluidNode", "PhysicalDevice"),
    ("FluidInjectionTemplate", "PhysicalDevice"), ("FluidTurbine", "FluidInjectionTemplate"),
    ("FluidPump", "FluidInjectionTemplate"), ("FluidP2x", "FluidInjectionTemplate"), ("FluidPath", "PhysicalDevice"),
    ("GeneratorQCurve", None), ("Load", "LoadParent"), ("Generator", "InjectionParent"), ("Battery", "Generator"),
    ("Shunt", "ShuntParent"), ("ControllableShunt", "ShuntParent"), ("CurrentInjection", "InjectionParent"),
    ("ExternalGrid", "LoadParent"), ("StaticGenerator", "LoadParent"), ("MeasurementTemplate", "PointerDeviceParent"),
    *[(f"{q}Measurement", "MeasurementTemplate") for q in ("Pi", "Qi", "Pg", "Qg", "Pf", "Qf", "Pt", "Qt", "Vm", "Va",
                                                           "If", "It")],
    ("Assets", None), ("MultiCircuit", "Assets"),
]

LOCAL_KEY = "__pybind11_module_local_v12_system_libstdcpp_gxx_abi_1xxx_use_cxx11_abi_1__"


def test_table_holds_every_class_once():
    names = [name for name, _ in GRID_CLASSES]
    assert len(names) == len(set(names)) == 106  # with BusBar and PerUnitValues


def test_registration_order_and_bases():
    bound = [name for name, _ in GRID_CLASSES if hasattr(pymivo, name)]
    registered = [name for name, value in vars(pymivo).items() if isinstance(value, type)]
    assert [name for name in registered if name in bound] == bound
    # one block: nothing else is registered between the first and the last grid class
    first, last = registered.index(bound[0]), registered.index(bound[-1])
    assert set(registered[first:last + 1]) == set(bound)
    for name, base in GRID_CLASSES:
        cls = getattr(pymivo, name, None)
        if cls is None:
            continue
        expected = getattr(pymivo, base).__name__ if base else "pybind11_object"
        assert [b.__name__ for b in cls.__bases__] == [expected], name
        assert LOCAL_KEY in cls.__dict__, name
