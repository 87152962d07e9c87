"""The grid container Assets and the grid MultiCircuit."""
import gc
import re

import numpy as np
import pytest

import pymivo as pm
from pymivo import Area, Assets, Bus, BusBar, MultiCircuit, Zone

# (list, kind, element class, plural of the delete-at text, time-step test on add); None kind: read-only list
LISTS = [
    ("areas", "area", "Area", "areas", False),
    ("zones", "zone", "Zone", "zones", False),
    ("branch_groups", "branch_group", "BranchGroup", "branch groups", False),
    ("communities", "community", "Community", "communities", False),
    ("contingencies", "contingency", "Contingency", "contingencies", False),
    ("contingency_groups", "contingency_group", "ContingencyGroup", "contingency groups", False),
    ("countries", "country", "Country", "countries", False),
    ("facilities", "facility", "Facility", "facilities", False),
    ("investments", "investment", "Investment", "investments", False),
    ("investment_groups", "investment_group", "InvestmentGroup", "investment groups", False),
    ("modelling_authorities", "modelling_authority", "ModellingAuthority", "modelling authorities", False),
    ("municipalities", "municipality", "Municipality", "municipalities", False),
    ("regions", "region", "Region", "regions", False),
    ("remedial_actions", "remedial_action", "RemedialAction", "remedial actions", False),
    ("remedial_action_groups", "remedial_action_group", "RemedialActionGroup", "remedial action groups", False),
    ("emission_gases", "emission_gas", "EmissionGas", "emission gases", False),
    ("fuels", "fuel", "Fuel", "fuels", False),
    ("technologies", "technology", "Technology", "technologies", False),
    ("buses", "bus", "Bus", "buses", True),
    ("bus_bars", "bus_bar", "BusBar", "bus bars", False),
    ("voltage_levels", "voltage_level", "VoltageLevel", "voltage levels", False),
    ("substations", "substation", "Substation", "substations", False),
    ("overhead_line_types", "overhead_line_type", "OverheadLineType", "overhead line types", False),
    ("sequence_line_types", "sequence_line_type", "SequenceLineType", "sequence line types", False),
    ("underground_line_types", "underground_line_type", "UndergroundLineType", "underground line types", False),
    ("transformer_types", "transformer_type", "TransformerType", "transformer types", False),
    ("wires", "wire", "Wire", "wires", False),
    ("dc_lines", "dc_line", "DcLine", "DC lines", True),
    ("lines", "line", "Line", "lines", True),
    ("hvdc_lines", "hvdc_line", "HvdcLine", "HVDC lines", True),
    ("series_reactances", "series_reactance", "SeriesReactance", "series reactances", True),
    ("switches", "switch", "Switch", "switches", True),
    ("transformers", "transformer", "Transformer", "transformers", True),
    ("transformer_3ws", "transformer_3w", "Transformer3w", "transformer 3Ws", True),
    ("transformers_nw", "transformer_nw", "TransformerNW", "transformer NWs", True),
    ("upfcs", "upfc", "Upfc", "UPFCs", True),
    ("vscs", "vsc", "Vsc", "VSCs", True),
    ("windings", "winding", "Winding", "windings", True),
    ("batteries", "battery", "Battery", "batteries", True),
    ("controllable_shunts", "controllable_shunt", "ControllableShunt", "controllable shunts", True),
    ("current_injections", "current_injection", "CurrentInjection", "current injections", True),
    ("external_grids", "external_grid", "ExternalGrid", "external grids", True),
    ("generators", "generator", "Generator", "generators", True),
    ("loads", "load", "Load", "loads", True),
    ("shunts", "shunt", "Shunt", "shunts", True),
    ("static_generators", "static_generator", "StaticGenerator", "static generators", True),
    ("fluid_nodes", None, "FluidNode", None, False),
    ("fluid_paths", None, "FluidPath", None, False),
    ("fluid_turbines", None, "FluidTurbine", None, False),
    ("fluid_pumps", None, "FluidPump", None, False),
    ("fluid_p2xs", None, "FluidP2x", None, False),
]
EDITABLE = [entry for entry in LISTS if entry[1]]


def test_container_surface_names_and_order():
    members = [k for k in Assets.__dict__ if not k.startswith("_")]
    props = ["time_array"] + [entry[0] for entry in LISTS]
    methods = [f"{op}_{kind}{at}" for _, kind, *_ in EDITABLE for op, at in (("add", ""), ("delete", ""),
                                                                             ("delete", "_at"))]
    assert len(props) == 52 and len(methods) == 138
    assert members == props + methods


@pytest.mark.parametrize("lst, kind, name, plural, timed", LISTS, ids=[e[0] for e in LISTS])
def test_container_docstrings_and_read_only_flags(lst, kind, name, plural, timed):
    prop = Assets.__dict__[lst]
    assert prop.__doc__ == f"Sequence of {name} objects."
    assert (prop.fset is None) == (kind is None)
    if kind is None:
        assert not hasattr(Assets, f"add_{lst}") and not hasattr(Assets, f"delete_{lst[:-1]}_at")
        with pytest.raises(AttributeError):
            setattr(Assets(), lst, [])
        return
    sep = "\n\nParameters\n----------\n"
    docs = {f"add_{kind}": f"Add a new {name} instance to the container.{sep}val : {name}\n    Object to add.",
            f"delete_{kind}": f"Remove an existing {name} from the container.{sep}val : {name}\n"
                              "    Object to remove (it must already exist).",
            f"delete_{kind}_at": f"Remove a(n) {name} by its positional index.{sep}index : int\n"
                                 "    Zero-based position of the element to delete."}
    for method, doc in docs.items():
        assert getattr(Assets, method).__doc__.endswith("\n" + doc + "\n")


@pytest.mark.parametrize("lst, kind, name, plural, timed", EDITABLE, ids=[e[0] for e in EDITABLE])
def test_delete_at_texts_and_refusals(lst, kind, name, plural, timed):
    g = MultiCircuit()
    with pytest.raises(IndexError, match=f"^Index out of range for {re.escape(plural)}\\.$"):
        getattr(g, f"delete_{kind}_at")(0)
    for bad in (-1, 1.0, None):
        with pytest.raises(TypeError):
            getattr(g, f"delete_{kind}_at")(bad)
    with pytest.raises(TypeError):
        getattr(g, f"add_{kind}")(None)
    with pytest.raises(TypeError):
        getattr(g, f"add_{kind}")(object())
    if kind == "transformer_nw":
        with pytest.raises(TypeError):  # refused: the delete runs a cascade on the transformer
            g.delete_transformer_nw(None)
    elif hasattr(pm, {"Transformer": "Transformer2W", "Transformer3w": "Transformer3W"}.get(name, name)):
        getattr(g, f"delete_{kind}")(None)  # None matches nothing
    assert getattr(g, lst) == []
    with pytest.raises(TypeError):
        setattr(g, lst, [None])


# factories of the bound element classes for a given number of time steps
FACTORIES = {
    "Area": lambda nt: pm.Area(), "Zone": lambda nt: pm.Zone(), "BranchGroup": lambda nt: pm.BranchGroup(),
    "Community": lambda nt: pm.Community(), "Country": lambda nt: pm.Country(), "Facility": lambda nt: pm.Facility(),
    "ModellingAuthority": lambda nt: pm.ModellingAuthority(), "Municipality": lambda nt: pm.Municipality(),
    "Region": lambda nt: pm.Region(), "Bus": lambda nt: pm.Bus(nt=nt), "BusBar": lambda nt: pm.BusBar(),
    "VoltageLevel": lambda nt: pm.VoltageLevel(), "Substation": lambda nt: pm.Substation(nt),
}
WITH_FACTORY = [e for e in EDITABLE if e[2] in FACTORIES]


@pytest.mark.parametrize("lst, kind, name, plural, timed", WITH_FACTORY, ids=[e[0] for e in WITH_FACTORY])
def test_add_delete_by_kind(lst, kind, name, plural, timed):
    make = FACTORIES[name]
    g = MultiCircuit(nt=2)
    add, delete, delete_at = (getattr(g, f"{op}_{kind}{at}") for op, at in (("add", ""), ("delete", ""),
                                                                             ("delete", "_at")))
    if timed:
        with pytest.raises(IndexError, match="^The number of time steps must match the circuit\\.$"):
            add(make(24))
        assert getattr(g, lst) == []
    else:
        add(make(24))
        delete_at(0)
    a, b = make(2), make(2)
    for d in (a, b, a):
        add(d)
    assert getattr(g, lst)[-1] is a and len(getattr(g, lst)) == 3
    delete_at(0)
    assert [x is y for x, y in zip(getattr(g, lst), (b, a))] == [True, True]
    add(a)
    delete(a)  # every entry of the object goes
    assert len(getattr(g, lst)) == 1 and getattr(g, lst)[0] is b
    delete(make(2))  # not in the list: nothing happens
    with pytest.raises(IndexError):
        delete_at(1)
    delete(getattr(g, lst)[0])
    assert getattr(g, lst) == []
    add(b)  # a removed device stays usable and goes to the end again
    assert getattr(g, lst)[0] is b


# (list, kind, class, a device named X of nt steps, one of its profile properties); the properties are bound
# in several forms: dense, copied out, written through an engine setter, a live view.
PROFILED = [
    ("loads", "load", "Load", lambda nt: pm.Load(nt, name="X"), "P"),
    ("generators", "generator", "Generator", lambda nt: pm.Generator(nt, name="X"), "Pmax"),
    ("batteries", "battery", "Battery", lambda nt: pm.Battery(nt, name="X"), "Cost2"),
    ("lines", "line", "Line", lambda nt: pm.Line(nt, name="X"), "rate"),
    ("shunts", "shunt", "Shunt", lambda nt: pm.Shunt(nt, name="X"), "G"),
    ("buses", "bus", "Bus", lambda nt: pm.Bus(nt=nt, name="X"), "Vm0"),
]


@pytest.mark.parametrize("lst, kind, cls, make, prop", PROFILED, ids=[e[0] for e in PROFILED])
def test_profile_lengths_are_held_to_the_grid(lst, kind, cls, make, prop):
    g = MultiCircuit(nt=4)
    add = getattr(g, f"add_{kind}")
    short = pm.Profiledouble(3, 1.0, True)
    message = f"^Profile {prop} of {cls} 'X' has 3 time steps, 4 expected \\(the grid's time steps\\)$"
    # A device on its own takes any length, and is refused with it when it is added.
    d = make(4)
    setattr(d, prop, short)
    with pytest.raises(ValueError, match=message):
        add(d)
    assert getattr(g, lst) == []
    # A device of the grid refuses it when it is set, and keeps its profile.
    d = make(4)
    add(d)
    with pytest.raises(ValueError, match=message):
        setattr(d, prop, short)
    assert len(getattr(d, prop)) == 4
    setattr(d, prop, pm.Profiledouble(4, 2.0, True))
    assert getattr(d, prop).to_list() == [2.0] * 4


def test_a_profile_shortened_in_place_is_named_by_the_study():
    # Through its live view a profile can still change length after its device joined the grid: the study
    # that reads past its end names it (it used to fail with the vector's own range error).
    g = MultiCircuit(nt=3)
    buses = [Bus(nt=3, name=f"B{i}", is_slack=(i == 0)) for i in range(2)]
    for b in buses:
        g.add_bus(b)
    g.add_line(pm.Line(3, name="L01", bus_from=buses[0], bus_to=buses[1], r=0.01, x=0.1))
    load = pm.Load(3, buses[1], "LD", P=10.0)
    g.add_load(load)
    load.P.init_dense([10.0, 20.0])
    with pytest.raises(ValueError, match=r"^Profile P of Load 'LD' has 2 time steps, 3 expected"):
        pm.multi_island_pf(g, pm.PowerFlowOptions())


def test_construction_and_time_array():
    a = Assets()
    t = a.time_array
    assert t.dtype == np.float64 and t.tolist() == [0.0]
    assert all(getattr(a, e[0]) == [] for e in LISTS)
    assert Assets(0).time_array.shape == (0,)
    assert Assets(3).time_array.tolist() == Assets(nt=3).time_array.tolist() == [0.0, 3600.0, 7200.0]
    t[0] = 9.0
    assert a.time_array[0] == 0.0 and a.time_array is not a.time_array
    for bad in (-1, 1.5, "2", 2**64):
        with pytest.raises(TypeError):
            Assets(bad)
    with pytest.raises(AttributeError):
        a.time_array = np.zeros(1)
    with pytest.raises(AttributeError):
        del a.areas


def test_list_reads_and_assignments():
    g = MultiCircuit()
    b1, b2 = Bus(), Bus()
    g.buses = [b1, b2]
    r1, r2 = g.buses, g.buses
    assert r1 is not r2 and r1[0] is r2[0] is b1 and r1[1] is b2
    r1.append(Bus())
    assert len(g.buses) == 2
    b1.Vnom = 132.0
    assert g.buses[0].Vnom == 132.0
    for value, expected in (((b2, b1), [b2, b1]), ({b1}, [b1]), ({b2: 0}.keys(), [b2]), ({0: b1}.values(), [b1]),
                            (map(lambda b: b, [b2, b1]), [b2, b1]), ((), []), (set(), [])):
        g.buses = value
        assert g.buses == expected
    g.buses = (b for b in [b2, b1, b2])
    assert g.buses == [b2, b1, b2]  # iteration order, duplicates kept
    for bad in ("ab", b"ab", {b1: 1}, None, b1, 3, [b1, Area()], [b1, None], iter([b1])):
        with pytest.raises(TypeError):
            g.buses = bad
        assert g.buses == [b2, b1, b2]
    g.lines = g.lines  # a read assigned back
    g2 = MultiCircuit()
    g2.buses = [b1]
    b1.set_name("shared")
    assert g2.buses[0].get_name() == g.buses[1].get_name() == "shared"


def test_list_entries_outlive_container_and_subclasses_read_back():
    class MyBus(Bus):
        pass

    g = MultiCircuit(nt=4)
    mine = MyBus(nt=4)
    g.add_bus(mine)
    kept = g.buses[0]
    del mine
    assert type(kept) is MyBus
    g.buses = [Bus(nt=1)]  # assignments check no time steps
    del g
    gc.collect()
    assert kept.Vm0.to_list() == [1.0] * 4
    g = MultiCircuit()
    g.add_bus(MyBus())
    gc.collect()
    assert type(g.buses[0]) is Bus  # the Python subclass object is gone; the device reads as its bound class


def test_bus_bars_hold_bus_bars():
    g = MultiCircuit()
    bar = BusBar("bar")
    g.add_bus_bar(bar)
    g.bus_bars = g.bus_bars + [BusBar()]
    assert g.bus_bars[0] is bar and len(g.bus_bars) == 2


def test_multicircuit_constructor_forms_and_text():
    g = MultiCircuit()
    assert str(g) == repr(g) == "" and len(g.time_array) == 1 and isinstance(g, Assets)
    n = MultiCircuit(24, "North", 100, 60)
    assert str(n) == repr(n) == "North" and len(n.time_array) == 24
    assert len(MultiCircuit(nt=0).time_array) == 0
    assert str(MultiCircuit(idtag="x", Sbase=10.0, name="k")) == "k"
    for args, kwargs in (((-1,), {}), ((1.0,), {}), ((), {"name": 5}), ((), {"Sbase": "x"}), ((), {"foo": 1})):
        with pytest.raises(TypeError):
            MultiCircuit(*args, **kwargs)
    for attr in ("idtag", "Sbase", "fBase", "name"):
        assert not hasattr(g, attr)
    bad = MultiCircuit(name=b"\xff\xfe")
    with pytest.raises(UnicodeDecodeError):
        str(bad)
    with pytest.raises(UnicodeDecodeError):
        repr(bad)
    assert MultiCircuit.__str__.__doc__.endswith("Return the circuit\u2019s name.\n")
    z = Zone()
    g.add_zone(z)
    assert g.zones[0] is z


def test_a_grid_built_as_a_user_would():
    g = MultiCircuit(nt=24, name="North", Sbase=100, fBase=50)
    area, zone, country = pm.Area("A1", spinning_reserve_requirement=50.0), pm.Zone("Z1"), pm.Country("NO")
    region, community, mun, fac = pm.Region("R"), pm.Community("C"), pm.Municipality("M"), pm.Facility("F")
    ma, group = pm.ModellingAuthority("TSO"), pm.BranchGroup("corridor")
    sub = pm.Substation(24, "S1")
    sub.area, sub.zone, sub.country, sub.region, sub.community, sub.municipality = area, zone, country, region, \
        community, mun
    vl = pm.VoltageLevel("S1-132", Vnom=132.0, substation=sub)
    buses = [pm.Bus(nt=24, name=f"B{i}", Vnom=132.0, area=area, zone=zone, substation=sub, voltage_level=vl,
                    country=country, is_slack=(i == 0)) for i in range(3)]
    for kind, dev in (("area", area), ("zone", zone), ("country", country), ("region", region),
                      ("community", community), ("municipality", mun), ("facility", fac),
                      ("modelling_authority", ma), ("branch_group", group), ("substation", sub),
                      ("voltage_level", vl)):
        getattr(g, f"add_{kind}")(dev)
    for b in buses:
        b.modelling_authority = ma
        g.add_bus(b)
    with pytest.raises(AttributeError):
        g.extra = 1
    assert [str(b) for b in g.buses] == ["B0", "B1", "B2"] and g.buses[0].is_slack.get(5)
    assert g.substations[0].area is area and g.voltage_levels[0].substation is sub
    assert all(b.voltage_level is vl and b.modelling_authority is ma for b in g.buses)
    # profiles read from a listed device are live views
    g.buses[1].Vm0.set(3, 1.05)
    assert buses[1].Vm0.get(3) == 1.05
    view = g.areas[0].spinning_reserve_requirement_prof
    del area
    g.areas = []
    gc.collect()
    assert view.get(0) == 50.0
    # grouping links replaced
    new_zone = pm.Zone("Z2")
    for b in g.buses:
        b.zone = new_zone
    assert {id(b.zone) for b in g.buses} == {id(new_zone)}
    g.delete_bus_at(1)
    assert [str(b) for b in g.buses] == ["B0", "B2"]
