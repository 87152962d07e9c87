"""Study definitions, market units and owners, the energy catalogue and its associations,
the tap changer, transformer types, wires and the line types."""
import collections
import gc
import math
import re
import types

import numpy as np
import pytest

import pymivo as p
from pymivo import ContingencyOperationTypes as Op
from pymivo import DeviceType as DT
from pymivo import TapChangerTypes as TC

HEX32 = re.compile(r"[0-9a-f]{32}")
UUID = "123e4567-e89b-42d3-a456-426614174000"


# ---------------------------------------------------------------- constructors by table

# class, default name, device type, {property: default}
DEFAULTS = [
    (p.Contingency, "", DT.ContingencyDevice,
     dict(device_idtag="", prop=Op.Active, value=0.0, group=None, tpe=DT.NoDevice)),
    (p.ContingencyGroup, "", DT.ContingencyGroupDevice, dict(category="", active=True)),
    (p.RemedialAction, "", DT.RemedialActionDevice, dict(device_idtag="", prop=Op.Active, value=0.0, group=None)),
    (p.RemedialActionGroup, "", DT.RemedialActionGroupDevice, dict(category="")),
    (p.Investment, "", DT.InvestmentDevice, dict(device_idtag="", CAPEX=0.0, OPEX=0.0, status=True, group=None)),
    (p.InvestmentGroup, "", DT.InvestmentsGroupDevice, dict(category="")),
    (p.MarketUnit, "", DT.MarketUnitDevice, dict(color="#00aad4")),
    (p.Owner, "", DT.Owner, dict(address="", color="#00aad4")),
    (p.Fuel, "Fuel", DT.FuelDevice, dict(cost=0.0, color="")),
    (p.EmissionGas, "EmissionGas", DT.EmissionGasDevice, dict(cost=0.0, color="")),
    (p.Technology, "Technology", DT.Technology, dict(name2="", name3="", name4="", color="")),
    (p.Wire, "", DT.WireDevice,
     dict(stranding="", material="", diameter=0.0, R=0.01, X=0.0, GMR=0.01, max_current=1.0)),
    (p.OverheadLineType, "Tower", DT.OverheadLineTypeDevice, {}),
    (p.SequenceLineType, "SequenceLine", DT.SequenceLineDevice,
     dict(Imax=1.0, Vnom=1.0, R=0.0, X=0.0, B=0.0, R0=0.0, X0=0.0, B0=0.0, Cnf=1e-20, Cnf0=1e-20, n_circuits=0,
          capex=0.0, opex=0.0)),
    (p.UndergroundLineType, "UndergroundLine", DT.UnderGroundLineDevice,
     dict(Imax=1.0, Vnom=1.0, R=0.0, X=0.0, B=0.0, R0=0.0, X0=0.0, B0=0.0)),
    (p.TransformerType, "TransformerType", DT.TransformerTypeDevice,
     dict(hv=0.0, lv=0.0, sn=0.001, pcu=0.0, pfe=0.0, i0=0.0, vsc=0.0, gr_hv1=0.5, gx_hv1=0.5)),
]


@pytest.mark.parametrize("cls,name,dtype,props", DEFAULTS, ids=[c[0].__name__ for c in DEFAULTS])
def test_constructor_defaults(cls, name, dtype, props):
    a, b = cls(), cls()
    assert isinstance(a, p.EditableDevice)
    assert a.get_name() == name and a.get_device_type() == dtype
    assert HEX32.fullmatch(a.get_idtag()) and a.get_idtag() != b.get_idtag()
    for prop, value in props.items():
        got = getattr(a, prop)
        assert got == value and type(got) is type(value), prop


@pytest.mark.parametrize("cls", [c[0] for c in DEFAULTS])
def test_idtag_normalised_and_no_attribute_dict(cls):
    assert cls(idtag=UUID).get_idtag() == UUID.replace("-", "")
    with pytest.raises(AttributeError):
        cls().not_a_property = 1


def test_study_items_take_idtag_first_and_groups_name_first():
    g = p.ContingencyGroup("case 1", "g" * 32, "gc", "N-1", False)
    assert (g.get_name(), g.get_idtag(), g.category, g.active) == ("case 1", "g" * 32, "N-1", False)
    c = p.Contingency("c" * 32, "dev", "cut", "cc", Op.PowerPercentage, 50.0, g, DT.LineDevice)
    assert (c.get_idtag(), c.device_idtag, c.get_name(), c.prop, c.value) == \
        ("c" * 32, "dev", "cut", Op.PowerPercentage, 50.0)
    assert c.group is g and c.tpe == DT.LineDevice and c.get_device_type() == DT.ContingencyDevice

    rg = p.RemedialActionGroup("ra", "r" * 32, "rc", "redispatch")
    assert (rg.get_name(), rg.get_idtag(), rg.category) == ("ra", "r" * 32, "redispatch")
    r = p.RemedialAction("a" * 32, "dev", "act", "ac", Op.PowerPercentage, 20.0, rg)
    assert (r.get_idtag(), r.device_idtag, r.get_name(), r.prop, r.value, r.group) == \
        ("a" * 32, "dev", "act", Op.PowerPercentage, 20.0, rg)

    ig = p.InvestmentGroup("project", "i" * 32, "ic", "lines")
    assert (ig.get_name(), ig.get_idtag(), ig.category) == ("project", "i" * 32, "lines")
    i = p.Investment("j" * 32, "dev", "inv", "jc", 10.0, 2.0, False, ig)
    assert (i.get_idtag(), i.device_idtag, i.get_name(), i.CAPEX, i.OPEX, i.status, i.group) == \
        ("j" * 32, "dev", "inv", 10.0, 2.0, False, ig)


def test_market_unit_and_owner_take_code_before_idtag():
    mu = p.MarketUnit("mu", "code")
    assert mu.get_name() == "mu" and mu.get_code() == "code" and HEX32.fullmatch(mu.get_idtag())
    o = p.Owner("o", "c", "x" * 32, "")
    assert (o.get_code(), o.get_idtag(), o.color, o.address) == ("c", "x" * 32, "", "")
    o.address = "Main street 1"
    assert o.address == "Main street 1"
    with pytest.raises(TypeError):
        p.MarketUnit(1)
    with pytest.raises(TypeError):
        o.color = 3


def test_catalogue_three_texts():
    t = p.Technology(code="PV")
    assert (t.get_name(), t.get_code()) == ("Technology", "PV") and HEX32.fullmatch(t.get_idtag())
    f = p.Fuel("gas", "f" * 32, "G")
    assert (f.get_name(), f.get_idtag(), f.get_code()) == ("gas", "f" * 32, "G")
    f.cost = 3
    assert f.cost == 3.0 and type(f.cost) is float
    with pytest.raises(TypeError):
        f.cost = "cheap"
    assert f.cost == 3.0
    with pytest.raises(TypeError):
        p.Fuel(None)


def test_investment_status_keyword_and_separate_costs():
    assert p.Investment(status=False).status is False
    with pytest.raises(TypeError):
        p.Investment(status_=False)
    i = p.Investment(CAPEX=5.0, OPEX=1.0)
    i.CAPEX = 7.0
    assert (i.CAPEX, i.OPEX) == (7.0, 1.0)
    i.OPEX = -2.0
    assert (i.CAPEX, i.OPEX) == (7.0, -2.0)


@pytest.mark.parametrize("item_cls,group_cls,field,value", [
    (p.Contingency, p.ContingencyGroup, "active", False),
    (p.Contingency, p.ContingencyGroup, "category", "N-2"),
    (p.RemedialAction, p.RemedialActionGroup, "category", "topology"),
    (p.Investment, p.InvestmentGroup, "category", "cables"),
])
def test_groups_are_shared_not_copied(item_cls, group_cls, field, value):
    g = group_cls()
    a, b = item_cls(group=g), item_cls()
    b.group = g
    assert a.group is g and b.group is g
    setattr(a.group, field, value)
    assert getattr(b.group, field) == value
    # the group lives on through the item's reference
    gid = g.get_idtag()
    del g
    gc.collect()
    assert b.group.get_idtag() == gid
    b.group = None
    assert b.group is None and a.group.get_idtag() == gid
    with pytest.raises(TypeError):
        a.group = item_cls()  # an item is no group


def test_contingency_refusals_keep_values():
    c = p.Contingency(tpe=DT.LineDevice)
    c.value = 5
    assert c.value == 5.0
    with pytest.raises(TypeError):
        c.value = "x"
    assert c.value == 5.0
    c.tpe = DT.GeneratorDevice
    assert c.get_device_type() == DT.ContingencyDevice
    with pytest.raises(TypeError):
        c.prop = None
    with pytest.raises(TypeError):
        p.Contingency(prop=None)
    with pytest.raises(TypeError):
        p.RemedialAction(prop=None)
    assert c.prop == Op.Active


# ---------------------------------------------------------------- associations

def test_association_link_equality_and_hash():
    tech = p.Technology()
    a = p.Association(tech, 0.5)
    assert a.api_object is tech and a.get_api_object_idtag() == tech.get_idtag()
    gas = p.EmissionGas()
    a.api_object = gas
    assert a.api_object is gas and a.get_api_object_idtag() == gas.get_idtag()
    a.value = 2
    assert a.value == 2.0

    f = p.Fuel(idtag="s" * 32)
    t = p.Technology(idtag="s" * 32)
    assert p.Association(f, 0.5) == p.Association(t, 0.5)  # same idtag, kind not compared
    assert p.Association(f, 0.5) != p.Association(f, 0.5000001)
    assert not (p.Association(f, math.nan) == p.Association(f, math.nan))
    assert p.Association(f, 1.0) != 1 and not (p.Association(f, 1.0) == None)  # noqa: E711
    assert p.Association.__hash__ is None
    with pytest.raises(TypeError):
        hash(p.Association(f, 1.0))
    # the idtag is read live from the linked object
    f.set_idtag("n" * 32)
    assert p.Association(f, 1.0).get_api_object_idtag() == "n" * 32


def test_association_refuses_none_and_strangers():
    f = p.Fuel()
    with pytest.raises(TypeError):
        p.Association(None, 1.0)
    a = p.Association(f, 1.0)
    with pytest.raises(TypeError):
        a.api_object = None
    assert a.api_object is f
    with pytest.raises(TypeError):
        p.Association(p.Wire(), 1.0)
    assocs = p.Associations(DT.Technology)
    with pytest.raises(TypeError):
        assocs.add_object(None, 1.0)
    with pytest.raises(TypeError):
        assocs.add(None)
    with pytest.raises(TypeError):
        p.Associations(None)


def test_associations_operations_accept_every_kind():
    # The collection is read through the devices that own one; here only the calls.
    assocs = p.Associations(DT.Technology)
    f = p.Fuel()
    assert assocs.add(p.Association(f, 0.3)) is None
    assocs.add(p.Association(f, 0.7))
    assocs.add_object(f, 0.9)
    assocs.remove(p.Association(f, 123.0))
    assocs.remove_by_key("not there")
    assocs.add_object(p.EmissionGas(), 1.0)
    assert not hasattr(assocs, "__len__")


# ---------------------------------------------------------------- tap changer

def reference_tables(total, neutral, dv, angle_deg, kind):
    """The per-position phase and module, worked from the step per position."""
    a = math.radians(angle_deg)
    tau, m = [], []
    for i in range(total):
        d = (i - neutral) * dv
        if kind == TC.NoRegulation:
            tau.append(0.0), m.append(1.0)
        elif kind == TC.VoltageRegulation:
            tau.append(0.0), m.append(1.0 / (1.0 - d))
        elif kind == TC.Asymmetrical:
            tau.append(math.atan(d * math.sin(a) / (d * math.cos(a) + 1.0)))
            m.append(1.0 / math.sqrt((d * math.sin(a)) ** 2 + (d * math.cos(a) + 1.0) ** 2))
        else:
            tau.append(2.0 * math.atan(d / 2.0)), m.append(1.0)
    return np.array(tau), np.array(m)


@pytest.mark.parametrize("kind", [TC.NoRegulation, TC.VoltageRegulation, TC.Asymmetrical, TC.Symmetrical])
@pytest.mark.parametrize("total,neutral,dv,angle", [(5, 2, 0.01, 90.0), (7, 0, 0.025, 30.0), (1, 0, 0.1, 60.0),
                                                    (9, 8, -0.015, 120.0)])
def test_tap_tables_by_kind(kind, total, neutral, dv, angle):
    tc = p.TapChanger(total, neutral, 0, dv, angle, kind)
    tau, m = reference_tables(total, neutral, dv, angle, kind)
    assert tc.tau_array.dtype == np.float64 and tc.tau_array.shape == (total,)
    np.testing.assert_allclose(tc.tau_array, tau, rtol=1e-13, atol=1e-15)
    np.testing.assert_allclose(tc.m_array, m, rtol=1e-13)
    for i in range(total):
        assert tc.get_tap_phase_2(i) == pytest.approx(tau[i], rel=1e-13, abs=1e-15)
        assert tc.get_tap_module_2(i) == pytest.approx(m[i], rel=1e-13)


def test_tap_changer_worked_values():
    tc = p.TapChanger()
    assert (tc.total_positions, tc.neutral_position, tc.tap_position) == (5, 2, 2)
    np.testing.assert_array_equal(tc.tau_array, np.zeros(5))
    np.testing.assert_array_equal(tc.m_array, np.ones(5))
    vr = p.TapChanger(5, 2, 0, 0.01, 90.0, TC.VoltageRegulation)
    np.testing.assert_allclose(vr.m_array, [1 / 1.02, 1 / 1.01, 1.0, 1 / 0.99, 1 / 0.98], rtol=1e-14)
    sym = p.TapChanger(5, 2, 0, 0.01, 90.0, TC.Symmetrical)
    np.testing.assert_allclose(sym.tau_array, [2 * math.atan(-0.01), 2 * math.atan(-0.005), 0.0,
                                               2 * math.atan(0.005), 2 * math.atan(0.01)], rtol=1e-14)
    assert sym.get_tap_phase_2(4) == sym.tau_array[4]
    asym = p.TapChanger(tc_type=TC.Asymmetrical)
    assert asym.tau_array[4] == pytest.approx(math.atan(0.02), rel=1e-12)
    assert asym.m_array[4] == pytest.approx(1 / math.sqrt(1.0004), rel=1e-12)


def test_tap_changer_python_argument_order():
    # Python order (..., dV, asymmetry_angle, tc_type), by position and by keyword alike
    a = p.TapChanger(7, 3, 1, 0.02, 45.0, TC.Asymmetrical)
    b = p.TapChanger(tc_type=TC.Asymmetrical, asymmetry_angle=45.0, dV=0.02, normal_position=1,
                     neutral_position=3, total_positions=7)
    d = a.to_dict({})
    assert d == b.to_dict({})
    assert (d["dV"], d["asymmetry_angle"], d["normal_position"], d["neutral_position"]) == (0.02, 45.0, 1.0, 3.0)
    np.testing.assert_array_equal(a.tau_array, b.tau_array)
    assert a.tau_array[6] != 0.0
    a.initialize(3, 1, 0, 0.05, 0.0, TC.VoltageRegulation)
    np.testing.assert_allclose(a.m_array, [1 / 1.05, 1.0, 1 / 0.95], rtol=1e-14)


def test_tap_changer_moves_and_warnings(capfd):
    tc = p.TapChanger(5, 7)
    assert (tc.neutral_position, tc.tap_position) == (4, 4)
    assert capfd.readouterr().err != ""
    tc = p.TapChanger(5, 5)
    assert (tc.neutral_position, tc.tap_position) == (4, 4)
    tc.tap_up()
    assert tc.tap_position == 4
    tc.tap_position = 0
    tc.tap_down()
    assert tc.tap_position == 0
    capfd.readouterr()
    tc.tap_position = 5
    assert tc.tap_position == 0 and capfd.readouterr().err != ""
    tc.tap_position = 4
    assert tc.tap_position == 4
    tc.reset()
    assert tc.tap_position == 4
    with pytest.raises(TypeError):
        tc.tap_position = 1.0


def test_tap_changer_neutral_and_total_positions():
    tc = p.TapChanger(tc_type=TC.VoltageRegulation)
    before = tc.m_array
    tc.neutral_position = 0
    tc.tap_up()
    tc.reset()
    assert tc.tap_position == 0
    np.testing.assert_array_equal(tc.m_array, before)  # not rebuilt by the neutral position
    tc = p.TapChanger(tc_type=TC.VoltageRegulation)
    tc.total_positions = 7
    _, m = reference_tables(7, 2, 0.01, 90.0, TC.VoltageRegulation)
    np.testing.assert_allclose(tc.m_array, m, rtol=1e-14)


@pytest.mark.parametrize("call", [
    lambda tc: p.TapChanger(0),
    lambda tc: p.TapChanger(5, -1),
    lambda tc: setattr(tc, "total_positions", 0),
    lambda tc: setattr(tc, "tap_position", -1),
    lambda tc: setattr(tc, "neutral_position", -1),
    lambda tc: tc.initialize(-3),
    lambda tc: tc.from_dict(dict(FULL_DICT, dV=math.nan)),
    lambda tc: tc.from_dict(dict(FULL_DICT, asymmetry_angle=math.inf)),
    lambda tc: tc.from_dict(dict(FULL_DICT, total_positions=0.0)),
    lambda tc: tc.from_dict(dict(FULL_DICT, tap_position=-1.0)),
    lambda tc: tc.from_dict(dict(FULL_DICT, neutral_position=1e12)),
])
def test_tap_changer_bad_positions_are_value_errors(call):
    tc = p.TapChanger(tc_type=TC.Symmetrical)
    before = tc.to_dict({})
    with pytest.raises(ValueError):
        call(tc)
    assert tc.to_dict({}) == before


def test_tap_changer_index_errors():
    tc = p.TapChanger()
    for i in (-1, 5):
        with pytest.raises(IndexError):
            tc.get_tap_phase_2(i)
        with pytest.raises(IndexError):
            tc.get_tap_module_2(i)


FULL_DICT = {"asymmetry_angle": 90.0, "total_positions": 7, "dV": 0.02, "neutral_position": 3,
             "normal_position": 3, "tap_position": 6, "negative_low": 0.0}


def test_tap_changer_dict_round_trips():
    tc = p.TapChanger()
    tc.from_dict(FULL_DICT)
    assert (tc.total_positions, tc.neutral_position, tc.tap_position) == (7, 3, 6)
    tau, m = reference_tables(7, 3, 0.02, 90.0, TC.NoRegulation)
    np.testing.assert_array_equal(tc.m_array, m)
    # object -> dict -> object
    src = p.TapChanger(9, 4, 1, 0.0125, 30.0, TC.Asymmetrical)
    src.tap_up()
    data = src.to_dict({})
    dst = p.TapChanger(tc_type=TC.Asymmetrical)
    dst.from_dict(data)
    assert dst.to_dict({}) == data
    np.testing.assert_array_equal(dst.tau_array, src.tau_array)
    # dict -> object -> dict, negative_low included
    d = dict(FULL_DICT, negative_low=1.0)
    tc.from_dict(d)
    assert tc.to_dict({}) == {k: float(v) for k, v in d.items()}


def test_tap_changer_to_dict_fills_the_callers_dict():
    tc = p.TapChanger()
    data = {"tap_position": -7.0, "other": "kept"}
    out = tc.to_dict(data)
    assert out is data and data["other"] == "kept" and data["tap_position"] == 2.0
    assert set(data) == {"other", "asymmetry_angle", "total_positions", "dV", "neutral_position",
                         "normal_position", "tap_position", "negative_low"}
    assert all(type(data[k]) is float for k in data if k != "other")
    user = collections.UserDict()
    assert tc.to_dict(user) is user and user["total_positions"] == 5.0
    for bad in (None, [], "abc", types.MappingProxyType({})):
        with pytest.raises(TypeError, match="incompatible"):
            tc.to_dict(bad)


def test_tap_changer_from_dict_missing_key_keeps_partial_state():
    tc = p.TapChanger()
    d = dict(FULL_DICT)
    del d["dV"]
    with pytest.raises(IndexError, match="map::at"):
        tc.from_dict(d)
    got = tc.to_dict({})
    assert got["total_positions"] == 7.0 and got["dV"] == 0.01
    assert (got["neutral_position"], got["normal_position"], got["tap_position"]) == (2.0, 2.0, 2.0)
    with pytest.raises(TypeError):
        tc.from_dict({1: 2.0})
    with pytest.raises(TypeError):
        tc.from_dict({"dV": "x"})
    tc.from_dict(types.MappingProxyType(FULL_DICT))  # any mapping may be read
    assert tc.tap_position == 6


def test_tap_changer_print_details(capfd):
    p.TapChanger(5, 2).print_details()
    out = capfd.readouterr().out
    assert len(out.strip().splitlines()) == 5 and "5" in out.splitlines()[1]


def test_tap_changer_tc_type_none_refused():
    with pytest.raises(TypeError):
        p.TapChanger(tc_type=None)
    with pytest.raises(TypeError):
        p.TransformerType(tc_type=None)


# ---------------------------------------------------------------- transformer types

def test_transformer_type_values_and_argument_order(capfd):
    tt = p.TransformerType(132, 33, 40, 120.0, 30.0, 0.5, 10.0, 0.4, 0.6, 7, 3, 1, 0.015, 60.0, TC.Symmetrical,
                           "T1", "t" * 32)
    assert (tt.hv, tt.lv, tt.sn, tt.pcu, tt.pfe, tt.i0, tt.vsc, tt.gr_hv1, tt.gx_hv1) == \
        (132.0, 33.0, 40.0, 120.0, 30.0, 0.5, 10.0, 0.4, 0.6)
    assert tt.get_name() == "T1" and tt.get_idtag() == "t" * 32
    d = tt.tap_changer.to_dict({})
    assert (d["total_positions"], d["neutral_position"], d["normal_position"], d["dV"], d["asymmetry_angle"]) == \
        (7.0, 3.0, 1.0, 0.015, 60.0)
    tau, _ = reference_tables(7, 3, 0.015, 60.0, TC.Symmetrical)
    np.testing.assert_allclose(tt.tap_changer.tau_array, tau, rtol=1e-14)
    # the default normal position is 0 here (2 in TapChanger)
    assert p.TransformerType().tap_changer.to_dict({})["normal_position"] == 0.0
    capfd.readouterr()
    odd = p.TransformerType(total_positions=3, neutral_position=3)
    assert (odd.tap_changer.neutral_position, odd.tap_changer.tap_position) == (2, 2)
    assert capfd.readouterr().err != ""
    with pytest.raises(TypeError):
        p.TransformerType(total_positions=5.0)


def test_transformer_type_tap_changer_view():
    tt = p.TransformerType()
    v = tt.tap_changer
    assert tt.tap_changer is v
    v.tap_up()
    assert tt.tap_changer.tap_position == 3
    tc = p.TapChanger(7, 3)
    tt.tap_changer = tc
    tc.tap_up()
    assert (tt.tap_changer.tap_position, tt.tap_changer.total_positions) == (3, 7)
    assert v.total_positions == 7  # the earlier view shows the copied state
    tt.tap_changer = tt.tap_changer  # own view back: nothing changes
    assert tt.tap_changer.total_positions == 7
    with pytest.raises(TypeError):
        tt.tap_changer = None
    del tt
    gc.collect()
    v.tap_down()  # the view keeps its transformer type alive
    assert v.tap_position == 2


# ---------------------------------------------------------------- wires

def test_wire_and_placement_constructors():
    w = p.Wire("ACSR", "", 0.009, 0.12, 0.4, 0.6, "54/7", "Aluminium", 21.0, "W1")
    assert (w.GMR, w.R, w.X, w.max_current, w.stranding, w.material, w.diameter, w.get_code()) == \
        (0.009, 0.12, 0.4, 0.6, "54/7", "Aluminium", 21.0, "W1")
    t = p.WireInTower("A1", 1.5, 20.0, 2)
    assert (t.name, t.xpos, t.ypos, t.phase) == ("A1", 1.5, 20.0, 2)
    d = p.WireInTower()
    assert (d.name, d.xpos, d.ypos, d.phase) == ("", 0.0, 0.0, 1)
    assert d.device_type == 35 and type(d.device_type) is int
    assert (d.wire.R, d.wire.GMR, d.wire.max_current) == (0.01, 0.01, 1.0) and HEX32.fullmatch(d.wire.get_idtag())
    assert not isinstance(d, p.EditableDevice) and not hasattr(d, "get_name")
    d.phase, d.xpos, d.device_type = 7, -3.0, 99
    assert (d.phase, d.xpos, d.device_type) == (7, -3.0, 99)
    with pytest.raises(TypeError):
        d.phase = 1.0


def test_wire_in_tower_wire_is_a_view():
    t = p.WireInTower("A1")
    w = t.wire
    assert t.wire is w
    w.R = 0.3
    assert t.wire.R == 0.3
    other = p.Wire("other", r=0.2)
    t.wire = other
    assert t.wire.get_idtag() == other.get_idtag() and w.get_name() == "other" and w.R == 0.2
    other.R = 9.0
    assert t.wire.R == 0.2
    with pytest.raises(TypeError):
        t.wire = None
    del t
    gc.collect()
    assert w.R == 0.2  # kept alive by the view


def test_wire_view_cannot_be_stored_as_shared_device():
    view = p.WireInTower().wire
    with pytest.raises(Exception) as info:
        p.PointerDeviceParent(device=view)
    assert not isinstance(info.value, SystemError)


def test_overhead_line_type_add_wire_relationship():
    tower = p.OverheadLineType("T", "o" * 32)
    assert (tower.get_name(), tower.get_idtag(), tower.get_code()) == ("T", "o" * 32, "")
    w = p.Wire("ACSR")
    assert tower.add_wire_relationship(w) is None
    assert tower.add_wire_relationship(w, 1.5, 12.0, 0) is None
    tower.add_wire_relationship(p.WireInTower().wire, 0.0, 10.0, 3)  # a view is accepted by reference
    with pytest.raises(TypeError):
        tower.add_wire_relationship(w, 0.0, 10.0, 2.0)
    with pytest.raises(TypeError):
        tower.add_wire_relationship(None)
    with pytest.raises(TypeError):
        tower.add_wire_relationship(p.Fuel())


# ---------------------------------------------------------------- sequence and underground line types

@pytest.mark.parametrize("cls", [p.SequenceLineType, p.UndergroundLineType])
def test_line_type_per_unit_values_by_hand(cls):
    # 110 kV, 100 MVA: Zbase = 121 ohm; 10 km of 0.121 + j0.4 ohm/km and 2.5 uS/km
    lt = cls(Vnom=110.0, Imax=0.5, R=0.121, X=0.4, B=2.5, R0=0.363, X0=1.21, B0=1.0)
    v = lt.get_values(100.0, 10.0)
    assert isinstance(v, p.PerUnitValues)
    assert v.R == pytest.approx(0.01, abs=1e-12) and v.B == pytest.approx(0.003025, abs=1e-12)
    assert v.X == pytest.approx(0.033058, abs=1e-12)  # 4/121 rounded to six decimals
    assert v.R0 == pytest.approx(0.03, abs=1e-12) and v.X0 == pytest.approx(0.1, abs=1e-12)
    assert v.B0 == pytest.approx(0.00121, abs=1e-12)
    assert v.rate == pytest.approx(math.sqrt(3) * 110.0 * 0.5, rel=1e-12)
    with pytest.raises(AttributeError):
        v.R = 1.0
    with pytest.raises(TypeError):
        p.PerUnitValues()


def test_sequence_line_type_arguments():
    s = p.SequenceLineType("S", "s" * 32, 0.4, 20.0, 0.1, 0.2, 3.0, 0.3, 0.6, 1.0, 10.0, 5.0, 2, 100.0, 1.0)
    assert (s.get_name(), s.get_idtag(), s.Imax, s.Vnom, s.R, s.X, s.B, s.R0, s.X0, s.B0, s.Cnf, s.Cnf0,
            s.n_circuits, s.capex, s.opex) == \
        ("S", "s" * 32, 0.4, 20.0, 0.1, 0.2, 3.0, 0.3, 0.6, 1.0, 10.0, 5.0, 2, 100.0, 1.0)
    assert p.SequenceLineType(n_circuits=2).n_circuits == 2
    s.n_circuits = 3
    for bad in (-1, 1.0):
        with pytest.raises(TypeError):
            s.n_circuits = bad
        with pytest.raises(TypeError):
            p.SequenceLineType(n_circuits=bad)
    assert s.n_circuits == 3


def test_underground_line_type_impedances_and_change_base():
    u = p.UndergroundLineType("U", "", 0.3, 20.0, 0.1, 0.4, 2.5, 0.3, 1.2, 1.5)
    assert (u.Imax, u.Vnom) == (0.3, 20.0)
    assert u.z_series() == complex(0.1, 0.4) and u.y_shunt() == complex(0.0, 2.5)
    u.change_base(100.0, 50.0)  # impedances with new/old, susceptances with old/new
    assert (u.R, u.X, u.R0, u.X0) == pytest.approx((0.05, 0.2, 0.15, 0.6), rel=1e-15)
    assert (u.B, u.B0) == pytest.approx((5.0, 3.0), rel=1e-15)
    assert (u.Imax, u.Vnom) == (0.3, 20.0)
    u.change_base(50.0, 100.0)
    assert (u.R, u.X, u.B, u.R0, u.X0, u.B0) == pytest.approx((0.1, 0.4, 2.5, 0.3, 1.2, 1.5), rel=1e-15)
    for old, new in ((0.0, 100.0), (100.0, 0.0), (math.nan, 100.0), (100.0, math.inf)):
        with pytest.raises(ValueError):
            u.change_base(old, new)
    assert (u.R, u.X, u.B, u.R0, u.X0, u.B0) == pytest.approx((0.1, 0.4, 2.5, 0.3, 1.2, 1.5), rel=1e-15)


def test_docstrings_as_written():
    assert p.SequenceLineType.Cnf.__doc__ == "."
    assert p.SequenceLineType.Cnf0.__doc__ == "Name."
    assert p.TransformerType.i0.__doc__ == "No-load exciting current **I₀** ( %  of rated current)."
    assert p.TapChanger.tau_array.__doc__ == "Array of phase-shift values (rad) for all positions."
    assert ":param status_: Investment status" in p.Investment.__init__.__doc__
    assert "PerUnitValues" in p.SequenceLineType.get_values.__doc__.splitlines()[0]
    assert "PerUnitValues" in p.UndergroundLineType.get_values.__doc__.splitlines()[0]
    assert p.Contingency.__init__.__doc__.rstrip().endswith(":param tpe: DeviceType")


# ---------------------------------------------------------------- in a grid

GRID_LISTS = [
    (p.Contingency, "contingency", "contingencies"), (p.ContingencyGroup, "contingency_group", "contingency_groups"),
    (p.RemedialAction, "remedial_action", "remedial_actions"),
    (p.RemedialActionGroup, "remedial_action_group", "remedial_action_groups"),
    (p.Investment, "investment", "investments"), (p.InvestmentGroup, "investment_group", "investment_groups"),
    (p.Fuel, "fuel", "fuels"), (p.EmissionGas, "emission_gas", "emission_gases"),
    (p.Technology, "technology", "technologies"), (p.Wire, "wire", "wires"),
    (p.OverheadLineType, "overhead_line_type", "overhead_line_types"),
    (p.SequenceLineType, "sequence_line_type", "sequence_line_types"),
    (p.UndergroundLineType, "underground_line_type", "underground_line_types"),
    (p.TransformerType, "transformer_type", "transformer_types"),
]


@pytest.mark.parametrize("cls,kind,plural", GRID_LISTS, ids=[g[1] for g in GRID_LISTS])
def test_grid_holds_the_same_objects(cls, kind, plural):
    grid = p.MultiCircuit()
    a, b = cls(), cls()
    getattr(grid, "add_" + kind)(a)
    getattr(grid, "add_" + kind)(b)
    got = getattr(grid, plural)
    assert len(got) == 2 and got[0] is a and got[1] is b
    idtag = a.get_idtag()
    del a, got
    gc.collect()
    assert getattr(grid, plural)[0].get_idtag() == idtag  # the grid keeps it alive
    getattr(grid, "delete_" + kind)(b)
    assert [x.get_idtag() for x in getattr(grid, plural)] == [idtag]


def test_grid_study_definitions_keep_their_groups():
    grid = p.MultiCircuit()
    g = p.ContingencyGroup("N-1")
    grid.add_contingency_group(g)
    grid.add_contingency(p.Contingency(device_idtag="line", group=g, tpe=DT.LineDevice))
    assert grid.contingencies[0].group is grid.contingency_groups[0] is g
    fuel = p.Fuel("coal")
    grid.add_fuel(fuel)
    p.Association(fuel, 1.0).api_object.cost = 12.0
    assert grid.fuels[0].cost == 12.0


def test_held_views_cannot_become_grid_devices():
    grid = p.MultiCircuit()
    view = p.WireInTower().wire
    with pytest.raises(Exception) as info:
        grid.add_wire(view)
    assert isinstance(info.value, (TypeError, RuntimeError))
    assert len(grid.wires) == 0
    grid.add_wire(p.Wire())  # a wire of its own is fine
    assert len(grid.wires) == 1


def test_python_subclasses_are_linked_as_their_base():
    class Biomass(p.Fuel):
        def __init__(self):
            super().__init__("biomass")

    fuel = Biomass()
    a = p.Association(fuel, 0.4)
    assert a.api_object is fuel and a.get_api_object_idtag() == fuel.get_idtag()
    assert p.Association(fuel, 0.4) == a
    grid = p.MultiCircuit()
    grid.add_fuel(fuel)
    assert grid.fuels[0] is fuel and grid.fuels[0].get_name() == "biomass"
