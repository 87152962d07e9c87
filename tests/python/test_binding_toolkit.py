"""The member shapes every device class repeats, tried on the classes that have them."""
import gc

import pytest

import pymivo as pm
from pymivo import (Area, BranchGroup, BranchGroupTypes, BuildStatus, Bus, BusBar, BusMode, Community, Country,
                    DeviceType, EditableDevice, Municipality, PhysicalDevice, Profilebool, Profiledouble, Region,
                    Substation, VoltageLevel, VoltageLevelTemplate, Zone)


def physical():
    return PhysicalDevice("p", "", "", DeviceType.LineDevice)


def dense(values):
    p = Profiledouble(len(values), 0.0, False)
    p.init_dense(values)
    return p


def dense_bool(values):
    p = Profilebool(len(values), False, False)
    p.init_dense(values)
    return p


# (class factory, property, sample value factory, kind)
CASES = [
    (physical, "build_status", lambda: BuildStatus.Planned, "enum"),
    (physical, "modelling_authority", pm.ModellingAuthority, "ref"),
    (Area, "latitude", lambda: 40.5, "scalar"),
    (Area, "spinning_reserve_requirement", lambda: 12.0, "scalar"),
    (Area, "spinning_reserve_requirement_prof", lambda: dense([1.0, 2.0, 3.0]), "profile"),
    (BranchGroup, "group_type", lambda: BranchGroupTypes.TransformerGroup, "enum"),
    (lambda: Substation(2), "area", Area, "ref"),
    (lambda: Substation(2), "municipality", Municipality, "ref"),
    (lambda: Substation(2), "region", Region, "ref"),
    (lambda: Substation(2), "community", Community, "ref"),
    (lambda: Substation(2), "temperature", lambda: dense([20.0, 21.0]), "profile"),
    (lambda: Substation(2), "terrain_roughness", lambda: 0.3, "scalar"),
    (VoltageLevel, "Vnom", lambda: 132.0, "scalar"),
    (VoltageLevel, "substation", lambda: Substation(1), "ref"),
    (VoltageLevelTemplate, "n_bays", lambda: -1, "scalar"),
    (VoltageLevelTemplate, "add_disconnectors", lambda: True, "scalar"),
    (Bus, "Vnom", lambda: 220.0, "scalar"),
    (Bus, "is_dc", lambda: True, "scalar"),
    (Bus, "type", lambda: BusMode.Slack, "enum"),
    (Bus, "Vm0", lambda: dense([1.01, 0.99, 1.0, 1.02]), "profile"),
    (Bus, "active", lambda: dense_bool([True, False, True]), "profile"),
    (Bus, "country", Country, "ref"),
    (Bus, "zone", Zone, "ref"),
    (Bus, "voltage_level", VoltageLevel, "ref"),
    (BusBar, "bus", Bus, "ref"),
]


@pytest.mark.parametrize("make, prop, sample, kind", CASES, ids=[f"{c[1]}-{c[3]}" for c in CASES])
def test_member_shapes(make, prop, sample, kind):
    dev = make()
    value = sample()
    if kind == "scalar":
        setattr(dev, prop, value)
        assert getattr(dev, prop) == value
    elif kind == "enum":
        before = getattr(dev, prop)
        setattr(dev, prop, value)
        assert getattr(dev, prop) == value and before != value  # a read is a copy, not a view
        with pytest.raises(TypeError):
            setattr(dev, prop, None)
        assert getattr(dev, prop) == value
    elif kind == "ref":
        assert getattr(dev, prop) is None
        setattr(dev, prop, value)
        assert getattr(dev, prop) is value and getattr(dev, prop) is getattr(dev, prop)
        with pytest.raises(TypeError):
            setattr(dev, prop, EditableDevice("x", "", "", DeviceType.NoDevice))
        assert getattr(dev, prop) is value
        setattr(dev, prop, None)
        assert getattr(dev, prop) is None
    elif kind == "profile":
        view = getattr(dev, prop)
        assert getattr(dev, prop) is view
        setattr(dev, prop, value)  # copied in: the earlier view shows the new contents
        assert view.to_list() == value.to_list() and len(view) == len(value)
        value.set(0, value.get(1))
        assert view.to_list()[0] != value.get(0)
        with pytest.raises(TypeError):
            setattr(dev, prop, None)
        other = Profilebool(1, True, True) if isinstance(value, Profiledouble) else Profiledouble(1, 1.0, True)
        with pytest.raises(TypeError):
            setattr(dev, prop, other)
        view.fill(view.get(1))  # changes made through the view reach the device
        del dev
        gc.collect()
        assert view.to_list() == [view.get(1)] * len(view)  # the view kept the device alive
    with pytest.raises(AttributeError):
        make().not_a_member = 1


def test_subclass_calling_base_init_behaves_as_base():
    class MyBus(Bus):
        def __init__(self):
            super().__init__(name="mine", Vnom=33.0)

    b = MyBus()
    b.area = a = Area("a")
    assert b.Vnom == 33.0 and str(b) == "mine" and b.area is a and isinstance(b, PhysicalDevice)


def test_value_conversions():
    b = Bus()
    b.is_dc = None  # a bool given None reads as False
    assert b.is_dc is False
    b.Vnom = 3  # an int is a float
    assert b.Vnom == 3.0
    t = VoltageLevelTemplate()
    with pytest.raises(TypeError):
        t.n_bays = 1.5
    with pytest.raises(TypeError):
        t.n_bays = 2**31


# ---------------------------------------------------------------- shapes without a device class of their own yet

def test_held_object_view_copy_in_and_self_assignment():
    from pymivo._testing import HeldRecord, ShapeOwner
    for prop in ("held", "held_by_pair"):
        o = ShapeOwner()
        view = getattr(o, prop)
        assert getattr(o, prop) is view
        view.value = 2.5
        assert getattr(o, prop).value == 2.5  # changes through the view reach the owner
        r = HeldRecord()
        r.values = [1.0, 2.0]
        setattr(o, prop, r)  # copy-assigned
        assert view.values == [1.0, 2.0] and view.value == 0.0
        r.value = 9.0
        assert view.value == 0.0
        setattr(o, prop, getattr(o, prop))  # assigning the member its own view changes nothing
        assert view.values == [1.0, 2.0]
        with pytest.raises(TypeError):
            setattr(o, prop, None)
        del o
        gc.collect()
        assert view.values == [1.0, 2.0]  # the view kept its owner alive


def test_profile_copies_fill_and_step_read():
    from pymivo._testing import ShapeOwner
    o = ShapeOwner()
    for prop in ("copied", "copied_by_pair"):
        first = getattr(o, prop)
        assert first is not getattr(o, prop) and first.to_list() == [5.0, 5.0]
        first.fill(0.0)
        assert getattr(o, prop).to_list() == [5.0, 5.0]  # a copy: the owner is unchanged
        setattr(o, prop, dense([1.0, 2.0, 3.0]))
        assert getattr(o, prop).to_list() == [1.0, 2.0, 3.0]
        setattr(o, prop, dense([5.0, 5.0]))
    o.set_profile_val(val=4.0)
    assert o.profile.to_list() == [4.0] * 3 and o.get_profile_at(t=2) == 4.0
    o.profile = dense([1.0, 2.0])
    assert o.get_profile_at(1) == 2.0
    with pytest.raises(IndexError):
        o.get_profile_at(2)
    with pytest.raises(TypeError):
        o.get_profile_at(-1)


def test_device_lists():
    from pymivo._testing import ShapeOwner
    o = ShapeOwner()
    b1, b2 = Bus(), Bus()
    for prop in ("buses", "buses_by_pair"):
        setattr(o, prop, (b for b in (b1, b2)))
        first = getattr(o, prop)
        assert first is not getattr(o, prop) and first[0] is b1 and first[1] is b2
        for bad in ([b1, None], [b1, Area()], None, "x"):
            with pytest.raises(TypeError):
                setattr(o, prop, bad)
            assert getattr(o, prop) == [b1, b2]


def test_aliases():
    from pymivo._testing import ShapeOwner
    o = ShapeOwner()
    o.scalar_alias = 3.0
    assert o.scalar == o.same_scalar == 3.0
    assert ShapeOwner.scalar_alias.__doc__ == "The scalar under another name."
    assert ShapeOwner.same_scalar is ShapeOwner.scalar
