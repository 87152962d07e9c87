"""Substations, voltage levels, their templates, buses and bus bars."""
import cmath
import gc
import re

import pytest

from pymivo import (Area, Bus, BusBar, BusMode, Country, DeviceType, GenericAreaGroup, PhysicalDevice, Profiledouble,
                    Substation, VoltageLevel, VoltageLevelTemplate, Zone)

HEX32 = re.compile(r"[0-9a-f]{32}")


def test_bus_defaults():
    b = Bus()
    assert (b.get_name(), b.Vnom, b.vmin, b.vmax, b.angle_min, b.angle_max) == ("Bus", 10.0, 0.9, 1.1, -6.28, 6.28)
    assert b.active.to_list() == [True] and b.is_slack.to_list() == [False]
    assert b.Vm0.to_list() == [1.0] and b.Va0.to_list() == [0.0]
    assert all(getattr(b, r) is None for r in ("area", "zone", "substation", "voltage_level", "country"))
    assert all(getattr(b, f) == 0.0 for f in ("angle_cost", "Qmin_sum", "Qmax_sum", "r_fault", "x_fault", "x", "y",
                                              "h", "w", "longitude", "latitude"))
    assert b.get_device_type() == DeviceType.BusDevice and HEX32.fullmatch(b.get_idtag())
    assert b.type == BusMode.PQ and b.is_dc is False and b.is_internal is False


def test_bus_every_keyword():
    a, z, c = Area("a"), Zone("z"), Country("c")
    s = Substation(3, "s")
    vl = VoltageLevel("vl", substation=s)
    b = Bus(nt=3, name="b", idtag="id", code="code", Vnom=132.0, vmin=0.95, vmax=1.05, angle_min=-1.0,
            angle_max=1.0, r_fault=0.1, x_fault=0.2, xpos=1.0, ypos=2.0, height=3.0, width=4.0,
            active_default=False, is_slack=True, is_dc=True, is_internal=True, area=a, zone=z, substation=s,
            voltage_level=vl, country=c, longitude=5.0, latitude=6.0, Vm0=1.02, Va0=0.1)
    assert (b.get_idtag(), b.get_code(), b.Vnom, b.vmin, b.vmax) == ("id", "code", 132.0, 0.95, 1.05)
    assert (b.angle_min, b.angle_max, b.r_fault, b.x_fault) == (-1.0, 1.0, 0.1, 0.2)
    assert (b.x, b.y, b.h, b.w, b.longitude, b.latitude) == (1.0, 2.0, 3.0, 4.0, 5.0, 6.0)
    assert b.active.to_list() == [False] * 3 and b.is_slack.to_list() == [True] * 3
    assert b.is_dc and b.is_internal
    assert (b.area, b.zone, b.substation, b.voltage_level, b.country) == (a, z, s, vl, c)
    assert b.area is a and b.voltage_level.substation is s
    assert b.get_voltage_guess(True, 2) == pytest.approx(cmath.rect(1.02, 0.1))
    assert b.get_voltage_guess(False, 99) == 1 + 0j and b.get_voltage_guess() == 1 + 0j
    with pytest.raises(TypeError):
        Bus(area=z)
    for bad in (dict(nt=-1), dict(nt=1.5), dict(Vnom="x")):
        with pytest.raises(TypeError):
            Bus(**bad)
    with pytest.raises(TypeError):
        b.get_voltage_guess(True, -1)


def test_bus_fill_methods_and_guess_past_dense_end():
    b = Bus(nt=0)
    assert len(b.Vm0) == 0 and b.get_voltage_guess(True, 0) == 1 + 0j
    b = Bus(nt=4)
    b.set_vm0_val(val=0.98)
    b.set_va0_val(0.5)
    b.set_is_slack_val(val=True)
    b.set_active_val(False)
    assert b.Vm0.to_list() == [0.98] * 4 and b.Va0.to_list() == [0.5] * 4
    assert b.is_slack.to_list() == [True] * 4 and b.active.to_list() == [False] * 4
    with pytest.raises(TypeError):
        b.set_active_val(val=True)
    p = Profiledouble(2, 0.0, False)
    p.init_dense([1.0, 1.1])
    b.Vm0 = p
    with pytest.raises(IndexError):
        b.get_voltage_guess(True, 2)


def test_substation():
    s = Substation(24)
    assert s.get_name() == "" and HEX32.fullmatch(s.get_idtag()) and s.get_device_type() == DeviceType.SubstationDevice
    assert isinstance(s, GenericAreaGroup) and s.latitude == 0.0 and s.terrain_roughness == 0.0
    assert all(getattr(s, r) is None for r in ("area", "zone", "country", "community", "region", "municipality"))
    assert all(getattr(s, p).to_list() == [0.0] * 24 for p in ("irradiation", "temperature", "wind_speed"))
    assert len(Substation(0, "S1").wind_speed) == 0
    for bad in ((), (-1,), (1.5,)):
        with pytest.raises(TypeError):
            Substation(*bad)
    a = Area()
    s.area = a
    s.zone = Zone()
    s.area = None
    assert s.area is None and s.zone is not None


def test_voltage_level_and_template():
    v = VoltageLevel()
    assert (v.get_name(), v.Vnom, v.substation) == ("VoltageLevel", 1.0, None)
    assert v.get_device_type() == DeviceType.VoltageLevelDevice and isinstance(v, PhysicalDevice)
    t = VoltageLevelTemplate()
    assert (t.get_name(), t.get_code(), t.voltage, t.n_bays, t.add_disconnectors) == ("", "", 10.0, 1, False)
    assert t.get_device_type() == DeviceType.GenericArea and HEX32.fullmatch(t.get_idtag())
    t = VoltageLevelTemplate("n", "the code", "the-id")
    assert (t.get_code(), t.get_idtag()) == ("the code", "the-id")
    with pytest.raises(TypeError):
        VoltageLevelTemplate(device_type=None)


def test_bus_bar():
    bb = BusBar()
    assert bb.get_name() == "BusBar" and bb.bus is None and bb.voltage_level is None
    assert isinstance(bb, PhysicalDevice) and bb.get_device_type() == DeviceType.BusBarDevice
    b = Bus()
    bb.bus = b
    del b
    gc.collect()
    assert bb.bus.get_name() == "Bus"  # the bar keeps its bus alive
