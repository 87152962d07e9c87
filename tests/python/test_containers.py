"""Sparse arrays and profiles of control-mode enumerations and of device references."""
import gc

import pytest

import pymivo
from isolated import raised_by
from pymivo import (Bus, ConverterControlType, DeviceType, EditableDevice, PhysicalDevice, ProfileBus,
                    ProfileConverterControlType, ProfilePhysicalDevicePtr, ProfileTapModuleControl,
                    ProfileTapPhaseControl, SpaseArrayBus, SpaseArrayPhysicalDevicePtr, SpaseArrayTapModuleControl,
                    TapModuleControl, TapPhaseControl)

# ---------------------------------------------------------------- enumerations


def test_enum_sparse_array():
    a = SpaseArrayTapModuleControl(4, TapModuleControl.fixed)
    assert len(a) == 4 and a.get(2) == TapModuleControl.fixed and a.data == {} and a.sparsity == 1.0
    assert a.to_list() == [TapModuleControl.fixed] * 4
    a.set(1, TapModuleControl.Vm)
    assert a.data == {1: TapModuleControl.Vm} and a.get(1).name == "Vm"
    assert a.get(1) is not TapModuleControl.Vm
    a.set(1, TapModuleControl.fixed)
    assert a.data == {}
    a.set(3, TapModuleControl(1))
    assert a.get(3) == TapModuleControl.Vm


@pytest.mark.parametrize("value", [1, None, TapPhaseControl.Pf, "Vm"])
def test_enum_elements_must_be_of_their_class(value):
    a = SpaseArrayTapModuleControl(4, TapModuleControl.fixed)
    with pytest.raises(TypeError, match="incompatible"):
        a.set(0, value)
    assert a.data == {}


def test_enum_refused_value_inside_a_dict_refuses_the_call():
    a = SpaseArrayTapModuleControl(4, TapModuleControl.fixed)
    with pytest.raises(TypeError):
        a.init(3, TapModuleControl.fixed, {0: TapModuleControl.Qf, 2: 3})
    assert len(a) == 4 and a.data == {}
    p = ProfileTapModuleControl(2, TapModuleControl.fixed, False)
    with pytest.raises(TypeError):
        p.init_dense([TapModuleControl.Vm, 1])
    assert p.to_list() == [TapModuleControl.fixed] * 2


def test_enum_profiles():
    p = ProfileConverterControlType(3, ConverterControlType.Vm_dc, False)
    assert not p.is_sparse and p.dense_array == [ConverterControlType.Vm_dc] * 3
    assert p.get(0) == ConverterControlType.Vm_dc and p.get(0) is not ConverterControlType.Vm_dc

    q = ProfileTapPhaseControl(5, TapPhaseControl.fixed, True)
    view = q.sparse_array
    assert type(view) is pymivo.SpaseArrayTapPhaseControl and len(view) == 5
    assert view.default_value == TapPhaseControl.fixed

    s = ProfileConverterControlType(2, ConverterControlType.Vm_dc, True)
    s.set(0, ConverterControlType.P_ac)
    assert s.get(0) == ConverterControlType.P_ac and s.get(1) == ConverterControlType.Vm_dc


@pytest.mark.parametrize("n,sparse", [(4, False), (8, True)])
def test_enum_init_dense_by_share(n, sparse):
    p = ProfileTapModuleControl(n, TapModuleControl.fixed, False)
    values = [TapModuleControl.fixed] * (n - 1) + [TapModuleControl.Vm]
    p.init_dense(values)
    assert p.is_sparse is sparse and p.to_list() == values
    if sparse:
        assert p.sparse_array.data == {n - 1: TapModuleControl.Vm}


def test_enum_values_are_copies():
    a = SpaseArrayTapModuleControl(2, TapModuleControl.fixed)
    a.set(0, TapModuleControl.Qt)
    d = a.data
    a.set(0, TapModuleControl.Qf)  # an object read before keeps its value
    assert d[0] == TapModuleControl.Qt and a.get(0) == TapModuleControl.Qf


# ---------------------------------------------------------------- device references


def _device(name="d"):
    return PhysicalDevice(name, "", "", DeviceType.LineDevice)


def test_bus_sparse_array():
    b = Bus(name="b")
    a = SpaseArrayBus(3, None)
    assert [a.get(i) for i in range(3)] == [None] * 3
    a.set(1, b)
    assert list(a.data) == [1] and a.data[1] is b and a.get(1) is b
    a.set(1, None)
    assert a.data == {}


def test_default_compared_by_identity():
    b = Bus(name="same")
    c = Bus(name="same")  # equal fields, another object
    a = SpaseArrayBus(3, b)
    a.set(0, b)
    assert a.data == {}
    a.set(0, c)
    items = a.to_list()
    assert items[0] is c and items[1] is b and items[2] is b


def test_physical_device_array_keeps_classes():
    a = SpaseArrayPhysicalDevicePtr(3, None)
    b, d = Bus(), _device()
    a.set(0, b)
    a.set(1, d)
    assert a.get(0) is b and type(a.get(0)) is Bus
    assert a.get(1) is d and type(a.get(1)) is PhysicalDevice
    with pytest.raises(TypeError, match="incompatible"):
        SpaseArrayBus(3, None).set(0, d)  # a physical device that is not a bus
    with pytest.raises(TypeError, match="incompatible"):
        a.set(0, EditableDevice("e", "", "", DeviceType.NoDevice))  # not a physical device
    with pytest.raises(TypeError):
        a.set(0, "bus")


def test_python_subclasses_are_accepted():
    class MyBus(Bus):
        pass

    mine = MyBus(name="mine")
    a = SpaseArrayPhysicalDevicePtr(1, None)
    a.set(0, mine)
    assert a.get(0) is mine


def test_bus_profile_dense_and_by_share():
    b, other = Bus(name="b"), Bus(name="other")
    p = ProfileBus(4, b, False)
    assert not p.is_sparse and len(p) == 4 and all(x is b for x in p.dense_array)
    view = p.sparse_array
    assert view.default_value is None and len(view) == 0
    with pytest.raises(RuntimeError, match="^Uninitialized profile!$"):
        view.set(0, b)

    p.init_dense([b, b, b, other])
    assert not p.is_sparse  # 0.75 is not above 0.85
    p.init_dense([b] * 9 + [other])
    assert p.is_sparse and list(p.sparse_array.data) == [9] and p.get(9) is other

    q = ProfileBus(2, None, False)
    q.init_dense([None, None])
    assert q.is_sparse and q.sparse_array.data == {}


def test_device_profile_lists_are_new_lists_of_the_devices():
    d = _device()
    p = ProfilePhysicalDevicePtr(2, d, False)
    items = p.to_list()
    items[0] = None
    assert p.get(0) is d
    items[1].name = "renamed"  # the elements are the devices themselves
    assert p.get(1).name == "renamed"


def test_container_keeps_devices_alive():
    p = ProfilePhysicalDevicePtr(2, None, True)
    p.set(1, Bus(name="kept"))
    gc.collect()
    back = p.get(1)
    assert type(back) is Bus and back.name == "kept"
    s = SpaseArrayBus(1, None)
    s.init(1, None, {0: Bus(name="in dict")})
    gc.collect()
    assert s.get(0).name == "in dict"


# ---------------------------------------------------------------- sizes that cannot be held

@pytest.mark.parametrize(
    "call,error,text",
    [
        ("pymivo.SpaseArraybool(2**64 - 1, True)", "ValueError", "cannot create std::vector larger than max_size()"),
        ("pymivo.SpaseArraydouble(2**63, 1.0)", "ValueError", "cannot create std::vector larger than max_size()"),
        ("pymivo.SpaseArraydouble(3, 1.0).resize(2**64 - 1)", "ValueError",
         "cannot create std::vector larger than max_size()"),
        ("pymivo.SpaseArrayint(3, 1).init(2**63, 0, {})", "ValueError",
         "cannot create std::vector larger than max_size()"),
        ("pymivo.Profiledouble(2**63, 1.0, True)", "ValueError", "cannot create std::vector larger than max_size()"),
        ("pymivo.Profileuint(2**62, 1, False)", "ValueError", "cannot create std::vector larger than max_size()"),
        ("pymivo.Profilebool(2**64 - 1, True, True)", "ValueError",
         "cannot create std::vector larger than max_size()"),
        ("len(pymivo.SpaseArraybool(2**63 - 1, True))", "", str(2**63 - 1)),
        ("pymivo._testing.umat(2**32, 2**32)", "ValueError", "Mat::init(): requested size is too large"),
        ("pymivo._testing.umat(2**63, 3)", "ValueError", "Mat::init(): requested size is too large"),
        ("pymivo._testing.sp_zeros(2**32, 2**32)", "ValueError", "SpMat::init(): requested size is too large"),
    ],
)
def test_sizes_that_cannot_be_held_are_refused(call, error, text):
    assert raised_by(call) == (error, text)
