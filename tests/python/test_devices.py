"""The device roots and the bus, as far as the containers and study bases use them."""
import re

import pytest

from pymivo import BuildStatus, Bus, DeviceType, EditableDevice, PhysicalDevice


def test_bus_constructor_defaults_and_keywords():
    b = Bus()
    assert b.name == "Bus" and str(b) == repr(b) == "Bus"
    assert re.fullmatch(r"[0-9a-f]{32}", b.idtag) and b.idtag != Bus().idtag
    assert b.get_device_type() == DeviceType.BusDevice and b.build_status == BuildStatus.Commissioned
    c = Bus(nt=0, name="n", idtag="a-b", code="c", Vnom=20.0, area=None, zone=None, substation=None,
            voltage_level=None, country=None, Vm0=1.05, Va0=-0.1)
    assert c.name == "n" and c.idtag == "a-b"
    c.name = "m"
    c.set_idtag("")
    assert c.get_name() == "m" and c.idtag == ""


@pytest.mark.parametrize("kwargs", [dict(nt=-1), dict(nt=1.5), dict(area="north"), dict(Vnom="x")])
def test_bus_refused_arguments(kwargs):
    with pytest.raises(TypeError, match="incompatible"):
        Bus(**kwargs)


def test_device_roots():
    e = EditableDevice(name="e", idtag="123e4567-e89b-42d3-a456-426614174000", code="c",
                       device_type=DeviceType.NoDevice)
    assert e.idtag == "123e4567e89b42d3a456426614174000"
    p = PhysicalDevice("p", "", "", DeviceType.LineDevice)
    assert p.build_status == BuildStatus.Commissioned
    p.build_status = BuildStatus.Planned
    assert p.build_status == BuildStatus.Planned
    with pytest.raises(TypeError):
        p.build_status = None
    with pytest.raises(TypeError):
        EditableDevice("e", "", "", None)


@pytest.mark.parametrize("field, value", [("idtag", ""), ("idtag", "a-b_c"), ("action", None), ("comment", "note"),
                                          ("device_type", DeviceType.BusDevice), ("code", "X1"), ("name", "")])
def test_editable_device_accessor_pairs(field, value):
    from pymivo import ActionType
    if field == "action":
        value = ActionType.Modify
    e = EditableDevice(name="e", idtag="x", code="c", device_type=DeviceType.NoDevice)
    getattr(e, "set_" + field)(value)
    assert getattr(e, "get_" + field)() == value
    if field == "name":
        assert str(e) == repr(e) == e.name == ""


def test_editable_device_defaults_and_refusals():
    from pymivo import ActionType
    e = EditableDevice(name="e", idtag="", code="c", device_type=DeviceType.NoDevice)
    assert e.get_comment() == "" and e.get_action() == ActionType.NoAction
    assert re.fullmatch(r"[0-9a-f]{32}", e.get_idtag())
    assert EditableDevice("e", "ab-cdef", "", DeviceType.NoDevice).get_idtag() == "ab-cdef"
    with pytest.raises(TypeError):
        e.set_action(None)
    with pytest.raises(TypeError):
        e.set_device_type(None)
    with pytest.raises(AttributeError):
        e.not_a_property = 1
    with pytest.raises(TypeError):
        EditableDevice(name="e", idtag="", code="c")


def test_physical_device_modelling_authority_starts_empty_and_refuses_other_classes():
    p = PhysicalDevice("p", "", "", DeviceType.LineDevice)
    assert p.modelling_authority is None
    p.modelling_authority = None
    with pytest.raises(TypeError):
        p.modelling_authority = Bus()


def test_modelling_authority_is_one_shared_object():
    from pymivo import ModellingAuthority
    ma = ModellingAuthority("ma")
    p, q = PhysicalDevice("p", "", "", DeviceType.LineDevice), PhysicalDevice("q", "", "", DeviceType.LineDevice)
    p.modelling_authority = ma
    q.modelling_authority = ma
    assert p.modelling_authority is ma and q.modelling_authority is ma
    ma.set_name("renamed")
    assert q.modelling_authority.get_name() == "renamed"
    p.modelling_authority = None
    assert p.modelling_authority is None
