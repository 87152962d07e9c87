"""Area groupings, branch groups and modelling authorities."""
import gc
import re

import pytest

from pymivo import (Area, BranchGroup, BranchGroupTypes, Community, Country, DeviceType, EditableDevice, Facility,
                    GenericAreaGroup, ModellingAuthority, Municipality, Profiledouble, Region, Zone)

HEX32 = re.compile(r"[0-9a-f]{32}")


@pytest.mark.parametrize("cls, dtype", [(Zone, DeviceType.ZoneDevice), (Country, DeviceType.CountryDevice),
                                        (Region, DeviceType.RegionDevice), (Community, DeviceType.CommunityDevice),
                                        (Municipality, DeviceType.MunicipalityDevice),
                                        (Facility, DeviceType.FacilityDevice),
                                        (ModellingAuthority, DeviceType.ModellingAuthority)])
def test_three_text_constructor(cls, dtype):
    d = cls()
    assert d.get_name() == "" and d.get_code() == "" and HEX32.fullmatch(d.get_idtag())
    assert d.get_device_type() == dtype and d.get_comment() == ""
    assert isinstance(d, GenericAreaGroup) == (cls is not ModellingAuthority) and isinstance(d, EditableDevice)
    p = cls("n", "abcd", "c")
    assert (p.get_name(), p.get_idtag(), p.get_code()) == ("n", "abcd", "c")
    k = cls(code="c", name="n", idtag=b"raw")
    assert (k.get_name(), k.get_idtag(), k.get_code()) == ("n", "raw", "c")
    with pytest.raises(TypeError):
        cls(1)
    with pytest.raises(TypeError):
        cls("n", "i", "c", "extra")


def test_generic_area_group():
    g = GenericAreaGroup(DeviceType.RegionDevice, "g")
    assert g.get_device_type() == DeviceType.RegionDevice and g.latitude == 0.0 and g.longitude == 0.0
    assert not isinstance(GenericAreaGroup(DeviceType.AreaDevice), Area)
    g.latitude, g.longitude = 1.5, -3
    assert (g.latitude, g.longitude) == (1.5, -3.0)
    for bad in [(), (None,), (3,)]:
        with pytest.raises(TypeError):
            GenericAreaGroup(*bad)


def test_area_spinning_reserve():
    a = Area()
    assert a.get_device_type() == DeviceType.AreaDevice and a.spinning_reserve_requirement == 0.0
    assert a.spinning_reserve_requirement_prof.to_list() == [0.0]
    a = Area(spinning_reserve_requirement=5.0)
    assert a.get_spinning_reserve_requirement_at(0) == a.get_spinning_reserve_requirement_at(1000) == 5.0
    a.spinning_reserve_requirement = 7.0  # the scalar alone
    assert a.get_spinning_reserve_requirement_at(0) == 5.0 and a.get_spinning_reserve_requirement_at(1) == 7.0
    p = Profiledouble(24, 0.0, False)
    p.init_dense([float(i) for i in range(24)])
    a.spinning_reserve_requirement_prof = p
    assert a.get_spinning_reserve_requirement_at(23) == 23.0 and a.get_spinning_reserve_requirement_at(24) == 7.0
    a.set_spinning_reserve_requirement_val(val=3.0)
    view = a.spinning_reserve_requirement_prof
    assert view.is_sparse and view.to_list() == [3.0] * 24 and a.spinning_reserve_requirement == 3.0
    view.set(5, 9.0)
    assert a.get_spinning_reserve_requirement_at(5) == 9.0
    del a
    gc.collect()
    assert view.get(5) == 9.0
    for t in (-1, 1.5):
        with pytest.raises(TypeError):
            Area().get_spinning_reserve_requirement_at(t)


def test_branch_group_and_modelling_authority():
    g = BranchGroup()
    assert g.group_type == BranchGroupTypes.GenericGroup and g.get_device_type() == DeviceType.BranchGroupDevice
    g = BranchGroup("g", "", "", BranchGroupTypes.TransformerGroup)
    before = g.group_type
    assert int(before) == 1
    g.group_type = BranchGroupTypes.LineSegmentsGroup
    assert before == BranchGroupTypes.TransformerGroup and g.group_type == BranchGroupTypes.LineSegmentsGroup
    for bad in (None, 1):
        with pytest.raises(TypeError):
            BranchGroup(group_type=bad)
        with pytest.raises(TypeError):
            g.group_type = bad
    assert g.group_type == BranchGroupTypes.LineSegmentsGroup
