"""Fluid (hydro) devices from Python: nodes, paths, turbines, pumps and power-to-X units."""
import gc
import re

import pytest

import pymivo as pm
from pymivo import (Battery, BuildStatus, DeviceType, FluidInjectionTemplate, FluidNode, FluidP2x, FluidPath,
                    FluidPump, FluidTurbine, Generator, PhysicalDevice, Profilebool, Profiledouble)

# A generator's constructor takes a market unit (None by default), whose class comes with the catalogue objects.
needs_generator = pytest.mark.skipif(not hasattr(pm, "MarketUnit"), reason="needs MarketUnit")

NODE_DEFAULTS = dict(min_level=0.0, max_level=0.0, min_soc=[0.0], max_soc=[1.0], initial_level=0.0,
                     spillage_cost=[1000.0], inflow=[0.0], bus=None, build_status=BuildStatus.Commissioned,
                     color="#00aad4")


def read(obj, name):
    v = getattr(obj, name)
    return v.to_list() if hasattr(v, "to_list") else v


def test_fluid_node_defaults_and_keywords():
    n = FluidNode()
    assert {k: read(n, k) for k in NODE_DEFAULTS} == NODE_DEFAULTS
    assert n.get_name() == "" and n.get_code() == "" and re.fullmatch(r"[0-9a-f]{32}", n.get_idtag())
    assert n.get_device_type() == DeviceType.FluidNodeDevice and isinstance(n, PhysicalDevice)
    b = pm.Bus()
    n = FluidNode(2, "n", "", "c", 1.0, 9.0, 0.1, 0.9, 4.0, 50.0, 2.0, b, BuildStatus.Planned, "#ffffff")
    assert {k: read(n, k) for k in NODE_DEFAULTS} == dict(
        min_level=1.0, max_level=9.0, min_soc=[0.1] * 2, max_soc=[0.9] * 2, initial_level=4.0,
        spillage_cost=[50.0] * 2, inflow=[2.0] * 2, bus=b, build_status=BuildStatus.Planned, color="#ffffff")
    assert FluidNode(current_level=4.0).initial_level == 4.0
    for bad in (dict(nt=-1), dict(nt=1.5), dict(bus=FluidNode()), dict(build_status=1), dict(min_level="x")):
        with pytest.raises(TypeError):
            FluidNode(**bad)


def test_fluid_node_profiles_and_fills():
    n = FluidNode(0)
    assert [len(p) for p in (n.min_soc, n.max_soc, n.spillage_cost, n.inflow)] == [0] * 4
    n.set_inflow(5.0)
    assert len(n.inflow) == 0
    n = FluidNode(3)
    early = n.inflow
    n.set_inflow(2.5)
    assert n.inflow.to_list() == [2.5] * 3 and n.inflow.is_sparse and early is n.inflow
    early.set(1, 7.0)
    assert n.inflow.get(1) == 7.0
    other = Profiledouble(5, 1.0, False)
    n.inflow = other
    other.set(0, -1.0)
    assert n.inflow.to_list() == [1.0] * 5 and early.to_list() == [1.0] * 5
    for method, name in (("set_min_soc", "min_soc"), ("set_max_soc", "max_soc"),
                         ("set_spillage_cost", "spillage_cost")):
        getattr(n, method)(0.5)
        assert getattr(n, name).to_list() == [0.5] * 3
    with pytest.raises(TypeError):
        n.inflow = None
    n.bus = pm.Bus()
    n.bus = None
    assert n.bus is None
    n.min_level, n.max_level, n.initial_level, n.color = 1, 2, 3, "red"
    assert (n.min_level, n.max_level, n.initial_level, n.color) == (1.0, 2.0, 3.0, "red")


def test_fluid_path():
    p = FluidPath()
    assert (p.source, p.target, p.min_flow, p.max_flow, p.color) == (None, None, 0.0, 0.0, "#00aad4")
    assert p.get_device_type() == DeviceType.FluidPathDevice and p.build_status == BuildStatus.Commissioned
    a, b = FluidNode(), FluidNode()
    q = FluidPath("p", "", "c", a, b, -1.0, 5.0, "#000000", BuildStatus.Planned)
    assert (q.source is a, q.target is b, q.min_flow, q.max_flow, q.color, q.build_status) == \
        (True, True, -1.0, 5.0, "#000000", BuildStatus.Planned)
    loop = FluidPath(source=a, target=a)
    assert loop.source is loop.target is a
    del a
    gc.collect()
    assert q.source.get_device_type() == DeviceType.FluidNodeDevice
    q.source = None
    assert q.source is None
    with pytest.raises(TypeError):
        q.target = pm.Bus()
    with pytest.raises(TypeError):
        FluidPath(source=pm.Bus())


@pytest.mark.skipif(not hasattr(pm, "LineLocations"), reason="needs LineLocations")
def test_fluid_path_routes():
    p, q = FluidPath(), FluidPath()
    assert p.locations is not None and p.locations is not q.locations
    assert len(p.locations.data) == 0
    q.locations = p.locations
    assert q.locations is p.locations


KINDS = [(FluidTurbine, DeviceType.FluidTurbineDevice, "plant"), (FluidPump, DeviceType.FluidPumpDevice, "reservoir"),
         (FluidP2x, DeviceType.FluidP2XDevice, "plant")]


@needs_generator
@pytest.mark.parametrize("cls, kind, node_kw", KINDS)
def test_fluid_injection_defaults_and_keywords(cls, kind, node_kw):
    u = cls()
    assert (u.active.to_list(), u.efficiency, u.max_flow_rate, u.plant, u.generator) == ([True], 1.0, 0.0, None,
                                                                                         None)
    assert u.get_device_type() == kind and u.build_status == BuildStatus.Commissioned and u.get_name() == ""
    assert re.fullmatch(r"[0-9a-f]{32}", u.get_idtag()) and isinstance(u, FluidInjectionTemplate)
    node, gen = FluidNode(), Generator(1)
    u = cls(2, "u", "", "c", 0.9, 50.0, **{node_kw: node}, generator=gen)
    assert (u.efficiency, u.max_flow_rate, u.plant is node, u.generator is gen, u.active.to_list()) == \
        (0.9, 50.0, True, True, [True] * 2)
    assert cls(1, "u", "", "", 0.5, 1.0, node).plant is node
    other_kw = "plant" if node_kw == "reservoir" else "reservoir"
    with pytest.raises(TypeError):
        cls(**{other_kw: node})
    with pytest.raises(TypeError):
        cls(generator=node)
    with pytest.raises(TypeError):
        cls(nt=-1)


@needs_generator
def test_fluid_injection_members():
    with pytest.raises(TypeError):
        FluidInjectionTemplate()
    u = FluidTurbine(0)
    u.set_active(False)
    assert len(u.active) == 0
    u = FluidTurbine(4)
    u.set_active(False)
    assert u.active.to_list() == [False] * 4 and u.active.is_sparse
    u.set_active(True)
    u.set_active(None)
    assert u.active.to_list() == [False] * 4
    u.active = Profilebool(2, True, False)
    assert u.active.to_list() == [True, True]
    with pytest.raises(TypeError):
        u.active = None
    b = Battery(1)
    u.generator = b
    assert u.generator is b
    del b
    gc.collect()
    assert type(u.generator) is Battery
    node = FluidNode(2)
    t, p = FluidTurbine(plant=node), FluidPump(reservoir=node)
    t.plant.set_inflow(3.0)
    assert p.plant.inflow.to_list() == [3.0, 3.0]
    u.efficiency, u.max_flow_rate = 2, -1
    assert (u.efficiency, u.max_flow_rate) == (2.0, -1.0)
    for name in ("plant", "generator", "facility"):
        setattr(u, name, None)
        assert getattr(u, name) is None


@pytest.mark.skipif(not hasattr(pm, "Facility"), reason="needs Facility")
def test_fluid_injection_facility():
    u = FluidP2x()
    f = pm.Facility()
    u.facility = f
    assert u.facility is f
