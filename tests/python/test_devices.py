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
