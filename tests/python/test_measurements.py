"""Devices that point at another device, and the twelve measurement kinds."""
import gc
import re

import numpy as np
import pytest

import pymivo as p
from pymivo import DeviceType as DT

KINDS = [
    (p.PiMeasurement, DT.PiMeasurementDevice), (p.QiMeasurement, DT.QiMeasurementDevice),
    (p.PgMeasurement, DT.PgMeasurementDevice), (p.QgMeasurement, DT.QgMeasurementDevice),
    (p.PfMeasurement, DT.PfMeasurementDevice), (p.QfMeasurement, DT.QfMeasurementDevice),
    (p.PtMeasurement, DT.PtMeasurementDevice), (p.QtMeasurement, DT.QtMeasurementDevice),
    (p.VmMeasurement, DT.VmMeasurementDevice), (p.VaMeasurement, DT.VaMeasurementDevice),
    (p.IfMeasurement, DT.IfMeasurementDevice), (p.ItMeasurement, DT.ItMeasurementDevice),
]


def test_pointer_device_parent_defaults_and_attach():
    pd = p.PointerDeviceParent()
    assert pd.device is None and pd.api_object is None
    assert (pd.device_idtag, pd.device_name, pd.tpe, pd.get_device_type()) == ("", "No device", DT.NoDevice,
                                                                                 DT.NoDevice)
    assert pd.get_name() == "" and re.fullmatch(r"[0-9a-f]{32}", pd.get_idtag())

    fuel = p.Fuel("gas")
    tower = p.OverheadLineType("T")
    for attach in (lambda d: setattr(pd, "device", d), lambda d: setattr(pd, "api_object", d), pd.set_device):
        for dev in (fuel, tower):
            attach(dev)
            assert pd.device is dev and pd.api_object is dev
            assert (pd.device_idtag, pd.device_name, pd.tpe) == (dev.get_idtag(), dev.get_name(),
                                                                dev.get_device_type())
    fuel.set_name("renamed")
    pd.device = fuel
    fuel.set_name("later")
    assert pd.device_name == "renamed"
    pd.device = None
    assert (pd.device, pd.device_idtag, pd.device_name, pd.tpe) == (None, "", "No device", DT.NoDevice)
    with pytest.raises(TypeError):
        pd.device = 3


def test_pointer_device_parent_constructor_and_rebind():
    f = p.Fuel()
    pd = p.PointerDeviceParent("x" * 32, f, "n", "c", "remark", DT.LineDevice)
    assert (pd.get_idtag(), pd.get_name(), pd.get_device_type(), pd.tpe) == ("x" * 32, "n", DT.LineDevice,
                                                                              DT.FuelDevice)
    other = p.Technology(idtag="y" * 32)
    pd.device_idtag = "y" * 32
    assert pd.device is f
    pd.rebind_device_references(p.Technology(idtag="z" * 32))
    pd.rebind_device_references(None)
    assert pd.device is f
    pd.rebind_device_references(other)
    assert pd.device is other and pd.tpe == DT.Technology
    # the pointed device lives as long as something points to it
    gid = other.get_idtag()
    del other
    gc.collect()
    assert pd.device.get_idtag() == gid


@pytest.mark.parametrize("cls,kind", KINDS, ids=[k[0].__name__ for k in KINDS])
def test_measurement_kinds(cls, kind):
    m = cls()
    assert type(m) is cls and isinstance(m, p.MeasurementTemplate) and isinstance(m, p.PointerDeviceParent)
    assert m.get_device_type() == kind and m.device_name == "No device" and m.device is None
    assert (m.get_value_at(0), m.get_sigma_at(0), len(m.value)) == (0.0, 0.0, 1)
    bus = p.Bus(name="B1")
    m = cls(3, 50.0, 2.0, bus, "meas", "m" * 32)
    assert (m.get_name(), m.get_idtag(), len(m.value), len(m.sigma)) == ("meas", "m" * 32, 3, 3)
    assert m.device is bus and m.tpe == DT.BusDevice and m.get_device_type() == kind
    # every kind, voltage included, is divided by the base power
    assert m.get_value_pu_at(2, 100.0) == 0.5 and m.get_standard_deviation_pu_at(0, 100.0) == 0.02
    with pytest.raises(TypeError):
        cls(device_type=DT.LineDevice)


def test_measurement_template():
    m = p.MeasurementTemplate()
    assert m.get_device_type() == DT.PiMeasurementDevice
    v = p.MeasurementTemplate(device_type=DT.VmMeasurementDevice, value=1.02)
    assert type(v) is p.MeasurementTemplate and v.get_device_type() == DT.VmMeasurementDevice
    assert v.get_value_pu_at(0, 100.0) == pytest.approx(0.0102)
    assert np.isinf(v.get_value_pu_at(0, 0.0))


def test_measurement_profiles():
    m = p.PfMeasurement(nt=2, value=5.0)
    # sparse after construction and after a fill: any step reads the default
    assert m.get_value_at(10) == 5.0
    assert p.PfMeasurement(nt=0, value=1.5).get_value_at(0) == 1.5
    m.set_sigma_val(0.1)
    assert (m.get_sigma_at(1), m.get_value_at(1)) == (0.1, 5.0)
    view = m.value
    assert m.value is view and m.value_prof is view
    view.set(1, 7.0)
    assert m.get_value_at(1) == 7.0
    m.set_value_val(3.0)
    assert (m.get_value_at(0), m.get_value_at(1)) == (3.0, 3.0)
    dense = p.Profiledouble(3, 0.0, False)
    dense.init_dense(np.array([1.0, 2.0, 3.0]))
    m.value = dense
    assert m.get_value_at(2) == 3.0 and m.value_prof.get(2) == 3.0 and len(m.value) == 3
    dense.set(0, 99.0)
    assert m.get_value_at(0) == 1.0
    with pytest.raises(IndexError):
        m.get_value_at(3)
    m.sigma_prof = dense
    assert m.get_sigma_at(0) == 99.0
    with pytest.raises(TypeError):
        m.value = None
    with pytest.raises(TypeError):
        m.get_value_at(-1)
    with pytest.raises(TypeError):
        p.QiMeasurement(nt=-1)
    del m
    gc.collect()
    assert view.get(2) == 3.0  # the view keeps its measurement alive
