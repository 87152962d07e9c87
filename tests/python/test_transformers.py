"""Two-winding transformers, windings, and the three- and N-winding transformers."""
import gc
import math
import re

import pytest

import pymivo
from pymivo import (BuildStatus, Bus, DeviceType, TapModuleControl, Transformer3W, TransformerNW, Winding,
                    WindingsConnection, WindingType)


def _bound(*names):
    return all(hasattr(pymivo, n) for n in names)


needs_transformer_type = pytest.mark.skipif(
    not _bound("TransformerType"),
    reason="the TransformerType class is not bound in this build; Transformer2W's constructor takes it")
needs_associations = pytest.mark.skipif(not _bound("Associations"),
                                        reason="the Associations class is not bound in this build")
needs_tap_changer = pytest.mark.skipif(not _bound("TapChanger"),
                                       reason="the TapChanger class is not bound in this build")
needs_bus_values = pytest.mark.skipif(not hasattr(Bus, "Vnom"),
                                      reason="the Bus value properties are not bound in this build")
needs_grid = pytest.mark.skipif(
    not (_bound("MultiCircuit") and hasattr(pymivo.MultiCircuit, "add_transformer_nw")),
    reason="the grid container is not bound in this build")


def bus(vnom=10.0, name="B", nt=1):
    return Bus(nt=nt, name=name, Vnom=vnom)


def values(profile):
    return list(profile.to_list())


def transformer2w(*args, **kwargs):
    return pymivo.Transformer2W(*args, **kwargs)


# ---------------------------------------------------------------- Transformer2W


@needs_transformer_type
def test_transformer2w_defaults():
    t = transformer2w(1)
    assert t.get_name() == "Branch" and (t.HV, t.LV, t.nominal_power) == (0.0, 0.0, 0.001)
    assert (t.copper_losses, t.iron_losses, t.no_load_current, t.short_circuit_voltage) == (0.0,) * 4
    assert t.conn == WindingsConnection.GG and t.conn_f == t.conn_t == WindingType.GroundedStar
    assert t.template is None
    assert (t.R, t.X, t.G, t.B) == (1e-20, 1e-05, 1e-20, 1e-20)
    assert values(t.tap_module) == [1.0] and values(t.tap_phase) == [0.0]
    assert (t.tap_module_min, t.tap_module_max, t.tap_phase_min, t.tap_phase_max) == (0.5, 1.2, -6.28, 6.28)
    assert values(t.rate) == values(t.design_rate) == [9999.0] and values(t.cost) == [100.0]
    assert values(t.protection_rating_factor) == [1.4] and values(t.contingency_enabled) == [True]
    assert t.reducible is False and t.regulation_branch is None and t.regulation_bus is None
    assert t.get_device_type() == DeviceType.Transformer2WDevice
    assert values(t.tap_module_control_mode) == [TapModuleControl.fixed]


@needs_transformer_type
@needs_tap_changer
def test_transformer2w_tap_changer_defaults_and_clamp(capfd):
    tc = transformer2w(1).tap_changer
    assert (tc.total_positions, tc.neutral_position, tc.tap_position) == (5, 2, 2)
    assert capfd.readouterr().err == ""
    clamped = transformer2w(1, tc_total_positions=3, tc_neutral_position=7)
    assert (clamped.tap_changer.neutral_position, clamped.tap_changer.tap_position) == (2, 2)
    assert capfd.readouterr().err == "Neutral position exceeding total positions: 7 >= 3\n"


@needs_transformer_type
def test_transformer2w_total_positions_refused():
    with pytest.raises(ValueError):
        transformer2w(1, tc_total_positions=0)


@needs_transformer_type
@pytest.mark.parametrize("conn, f, t", [
    (WindingsConnection.GG, WindingType.GroundedStar, WindingType.GroundedStar),
    (WindingsConnection.GS, WindingType.GroundedStar, WindingType.NeutralStar),
    (WindingsConnection.GD, WindingType.GroundedStar, WindingType.Delta),
    (WindingsConnection.SS, WindingType.NeutralStar, WindingType.NeutralStar),
    (WindingsConnection.SD, WindingType.NeutralStar, WindingType.Delta),
    (WindingsConnection.DD, WindingType.Delta, WindingType.Delta),
])
def test_vector_group_sets_both_sides(conn, f, t):
    built = transformer2w(1, conn=conn)
    assert (built.conn, built.conn_f, built.conn_t) == (conn, f, t)
    assigned = transformer2w(1)
    assigned.conn = conn
    assert (assigned.conn_f, assigned.conn_t) == (f, t)


@needs_transformer_type
def test_vector_group_sides_set_alone_and_refusal():
    t = transformer2w(1, conn=WindingsConnection.SD)
    t.conn = WindingsConnection.GS
    t.conn_t = WindingType.ZigZag
    assert (t.conn, t.conn_f, t.conn_t) == (WindingsConnection.GS, WindingType.GroundedStar, WindingType.ZigZag)
    with pytest.raises(TypeError):
        t.conn = None
    assert (t.conn, t.conn_f, t.conn_t) == (WindingsConnection.GS, WindingType.GroundedStar, WindingType.ZigZag)
    with pytest.raises(TypeError):
        transformer2w(1, conn=TapModuleControl.fixed)


@needs_transformer_type
@pytest.mark.parametrize("vf, vt, hv, lv, expected", [
    (10.0, 110.0, 0.0, 0.0, (110.0, 10.0)),   # both from the buses
    (110.0, 10.0, 0.0, 0.0, (110.0, 10.0)),   # same with the buses swapped
    (10.0, 110.0, 132.0, 0.0, (132.0, 10.0)),
    (10.0, None, 0.0, 0.0, (1.0, 1.0)),       # a bus missing: 1.0
    (20.0, 20.0, 0.0, 0.0, (20.0, 20.0)),
])
def test_set_hv_and_lv(vf, vt, hv, lv, expected):
    t = transformer2w(1, bus_from=bus(vf), bus_to=None if vt is None else bus(vt))
    t.set_hv_and_lv(hv, lv)
    assert (t.HV, t.LV) == expected
    assert values(t.tap_module) == [1.0] and t.R == 1e-20  # nothing else touched


@needs_transformer_type
@pytest.mark.parametrize("hv, lv, vf, vt, nominal, taps", [
    (110.0, 10.0, 110.0, 10.0, (110.0, 10.0), (1.0, 1.0)),
    (110.0, 10.0, 10.0, 110.0, (10.0, 110.0), (1.0, 1.0)),
    (110.0, 10.0, 100.0, 10.0, (110.0, 10.0), (1.1, 1.0)),
    (60.0, 0.0, 20.0, 100.0, (0.0, 60.0), (1.0, 0.6)),  # a tie goes (LV, HV); a rating of 0 gives 1.0
    (110.0, 10.0, 0.0, 10.0, (10.0, 110.0), (1.0, 11.0)),  # bus at 0 kV: that side 1.0
])
def test_nominal_voltages_and_virtual_taps(hv, lv, vf, vt, nominal, taps):
    t = transformer2w(1, bus_from=bus(vf), bus_to=bus(vt), HV=hv, LV=lv)
    assert t.get_from_to_nominal_voltages() == nominal
    assert t.get_virtual_taps() == pytest.approx(taps)
    assert pymivo.BranchParent.get_virtual_taps(t) == t.get_virtual_taps()  # the same virtual rule


@needs_transformer_type
@needs_grid
@pytest.mark.parametrize("hv, lv, v_to", [
    (115.0, 110.0, 110.0 / 115.0),  # 115 kV winding on the from bus: 110 kV in, 110·110/115 kV out
    (110.0, 115.0, 115.0 / 110.0),  # 115 kV winding on the to bus: 110 kV in, 115 kV out
])
def test_equal_bus_voltages_keep_the_windings_on_their_sides(hv, lv, v_to):
    # Both buses at 110 kV: only the ratings say which side is which. With no load, the to-bus voltage is the
    # slack's times the winding ratio (per unit of 110 kV).
    grid = pymivo.MultiCircuit(1, "equal")
    f, t = Bus(1, "F", Vnom=110.0, is_slack=True), Bus(1, "T", Vnom=110.0)
    grid.add_bus(f)
    grid.add_bus(t)
    tr = transformer2w(1, bus_from=f, bus_to=t, HV=hv, LV=lv, r=0.001, x=0.05)
    grid.add_transformer(tr)
    grid.add_generator(pymivo.Generator(1, f, "G", vset=1.0))
    assert tr.get_from_to_nominal_voltages() == (hv, lv)
    res = pymivo.multi_island_pf(grid, pymivo.PowerFlowOptions(tolerance=1e-12))
    vm = [abs(v) for v in res.voltage.ravel()]
    assert vm == pytest.approx([1.0, v_to], abs=1e-10)


@needs_transformer_type
@needs_bus_values
def test_virtual_taps_follow_the_buses():
    f, tb = bus(110.0), bus(10.0)
    t = transformer2w(1, bus_from=f, bus_to=tb, HV=110.0, LV=10.0)
    f.Vnom = 100.0
    assert t.get_virtual_taps() == pytest.approx((1.1, 1.0))
    t.bus_to = None
    assert t.get_virtual_taps() == (1.0, 1.0)
    with pytest.raises(ValueError):  # the rule needs both buses
        t.get_from_to_nominal_voltages()
    assert (t.HV, t.LV) == (110.0, 10.0)


@needs_transformer_type
def test_transformer2w_rates_and_flags():
    assert values(transformer2w(3, design_rate=500.0).design_rate) == [500.0] * 3
    assert values(transformer2w(3, design_rate=500.0).rate) == [9999.0] * 3
    assert values(transformer2w(3, design_rate=-1.0).design_rate) == [9999.0] * 3
    assert values(transformer2w(2, contingency_enabled=False).contingency_enabled) == [False, False]
    with pytest.raises(ValueError, match="^Rate must be positive at T1$"):
        transformer2w(1, name="T1", rate=0.0)


@needs_transformer_type
def test_transformer2w_template_and_regulation():
    t = transformer2w(1, r=0.01)
    tt = pymivo.TransformerType()
    t.template = tt
    assert t.template is tt and t.R == 0.01 and t.HV == 0.0
    t.template = None
    assert t.template is None
    other = transformer2w(1)
    t.regulation_branch = other
    assert t.regulation_branch is other and type(t.regulation_branch) is pymivo.Transformer2W
    with pytest.raises(TypeError):
        t.template = bus()


@needs_transformer_type
@needs_associations
def test_transformer2w_association_view():
    t = transformer2w(1)
    view = t.possible_transformer_types
    assert t.possible_transformer_types is view
    t.possible_transformer_types = pymivo.Associations(DeviceType.TransformerTypeDevice)
    with pytest.raises(TypeError):
        t.possible_transformer_types = None
    del t
    gc.collect()
    view.add_object(pymivo.Technology(), 2.0)


# ---------------------------------------------------------------- Winding


def test_winding_defaults():
    w = Winding(24)
    assert w.get_name() == "Winding" and w.get_device_type() == DeviceType.WindingDevice
    assert (w.R, w.X, w.G, w.B) == (1e-20,) * 4
    assert values(w.rate) == [1.0] * 24 and values(w.active) == [True] * 24
    assert values(w.tap_module) == [1.0] * 24 and (w.tap_module_min, w.tap_module_max) == (0.5, 1.2)
    assert values(w.tap_phase) == [0.0] * 24 and (w.tap_phase_min, w.tap_phase_max) == (-6.28, 6.28)
    assert w.conn == WindingsConnection.GG
    if _bound("TransformerType"):
        assert w.template is None
    assert values(w.contingency_enabled) == [True] * 24
    assert isinstance(w, pymivo.Transformer2W)


def test_winding_arguments_and_refusals():
    w = Winding(24, r=0.01, x=0.05, rate=150.0, active=False)
    assert (w.R, w.X, w.G, w.B) == (0.01, 0.05, 1e-20, 1e-20)
    assert values(w.rate) == [150.0] * 24 and values(w.active) == [False] * 24
    assert values(w.tap_module) == [1.0] * 24
    w2 = Winding(24, tap_module=1.05, tap_module_max=1.1, tap_module_min=0.9)
    assert values(w2.tap_module) == [1.05] * 24 and (w2.tap_module_min, w2.tap_module_max) == (0.9, 1.1)
    b1, b2 = bus(name="b1"), bus(name="b2")
    w3 = Winding(1, b1, b2, "W3")
    assert w3.bus_from is b1 and w3.bus_to is b2 and w3.get_name() == "W3"
    with pytest.raises(TypeError):
        Winding(-1)
    with pytest.raises(ValueError, match="^Rate must be positive at Winding$"):
        Winding(24, rate=0.0)
    assert values(Winding(24, r=0.0).active) == [True] * 24
    with pytest.raises(TypeError):
        Winding(1, conn=None)


@needs_tap_changer
def test_winding_tap_changer():
    tc = Winding(1).tap_changer
    assert (tc.total_positions, tc.neutral_position, tc.tap_position) == (5, 2, 2)


# ---------------------------------------------------------------- Transformer3W


def test_transformer3w_defaults():
    t = Transformer3W()
    assert t.nt == 1 and t.get_name() == "Branch" and (t.V1, t.V2, t.V3) == (10.0, 10.0, 10.0) and t.active
    assert (t.r12, t.x31, t.rate1, t.Pcu12, t.Vsc31, t.Pfe, t.I0, t.x, t.y) == (0.0,) * 9
    assert t.bus0.get_name() == "Branch_bus"
    assert t.central_node is t.bus0
    assert t.get_device_type() == DeviceType.Transformer3WDevice
    for k, w in enumerate((t.winding1, t.winding2, t.winding3), start=1):
        assert type(w) is Winding and w.get_name() == f"Branch_W{k}"
        assert w.bus_from is None and w.bus_to is t.bus0
        assert (w.HV, w.LV, w.R, w.X, w.G, w.B) == (10.0, 1.0, 0.0, 0.0, 0.0, 0.0)
        assert w.get_device_type() == DeviceType.WindingDevice
    with pytest.raises(AttributeError):
        t.nt = 2


def test_transformer3w_construction_with_buses_and_idtags():
    b0, b1, b2 = bus(1.0, "star"), bus(132.0, "b1"), bus(33.0, "b2")
    t = Transformer3W(2, "", "c", "T", b0, b1, b2, None, "a" * 32, "", "", 132.0, 33.0, 11.0)
    assert t.bus0 is b0 and t.bus1 is b1 and t.bus3 is None
    assert t.winding1.get_idtag() == "a" * 32 and re.fullmatch(r"[0-9a-f]{32}", t.winding2.get_idtag())
    assert t.winding2.get_name() == "T_W2" and t.winding2.bus_from is b2 and t.winding2.HV == 33.0
    assert t.winding3.bus_from is None and len(t.winding1.rate) == 2


@pytest.mark.parametrize("r12, r23, r31, star", [
    # delta to star worked by hand: R1 = (r12 + r31 - r23) / 2, R2 = (r12 + r23 - r31) / 2, R3 = (r23 + r31 - r12) / 2
    (0.5, 0.25, 0.75, (0.5, 0.0, 0.25)),
    (0.5, 1.0, 0.75, (0.125, 0.375, 0.625)),
    (0.1, 0.1, 0.1, (0.05, 0.05, 0.05)),
])
def test_delta_to_star(r12, r23, r31, star):
    t = Transformer3W(r12=r12, r23=r23, r31=r31, x12=2 * r12, x23=2 * r23, x31=2 * r31)
    assert [w.R for w in (t.winding1, t.winding2, t.winding3)] == pytest.approx(star)
    assert [w.X for w in (t.winding1, t.winding2, t.winding3)] == pytest.approx([2 * s for s in star])


def test_pair_setters_spread_to_the_windings():
    t = Transformer3W(r12=0.5, r23=0.25, r31=0.75)
    t.R23 = 1.0
    assert [w.R for w in (t.winding1, t.winding2, t.winding3)] == pytest.approx([0.125, 0.375, 0.625])
    assert t.r23 == 1.0 and t.R12 == t.r12 == 0.5
    t.x12 = 0.2
    assert t.X12 == 0.2 and t.winding1.X == pytest.approx(0.1)
    t.rate12 = 50.0
    assert values(t.winding1.rate) == [50.0] and t.winding1.nominal_power == 50.0 and t.rate1 == 50.0
    assert values(t.winding2.rate) == [1.0]
    t.rate12 = 0.0
    assert values(t.winding1.rate) == [50.0]
    t.winding2 = None
    t.R12 = 2.0
    assert t.winding2 is None
    assert t.winding1.R == pytest.approx((2.0 + 0.75 - 1.0) / 2) and t.winding3.R == pytest.approx(-0.125)


def test_central_node_and_buses_rewire_the_windings():
    t = Transformer3W()
    star = bus(1.0, "S")
    t.central_node = star
    assert t.bus0 is star and all(w.bus_to is star for w in (t.winding1, t.winding2, t.winding3))
    b2 = bus(110.0, "b2")
    t.bus2 = b2
    assert t.winding2.bus_from is b2
    t.V2 = 0.0  # 0 takes the higher bus voltage
    assert (t.winding2.HV, t.winding2.LV) == (110.0, 1.0)
    t.bus2 = None
    t.V2 = 0.0
    assert t.winding2.HV == 1.0


def test_assigned_winding_is_connected_and_keeps_its_identity():
    t = Transformer3W(r12=0.5, r23=0.25, r31=0.75, V1=132.0)
    b1 = bus(132.0, "b1")
    t.bus1 = b1
    w = Winding(1, name="mine")
    t.winding1 = w
    assert t.winding1 is w and w.bus_from is b1 and w.bus_to is t.bus0
    assert (w.HV, w.LV, w.R) == (132.0, 1.0, 0.5)
    first = t.winding3
    first.R = 9.0  # changing the object read changes the transformer's winding
    assert t.winding3.R == 9.0
    t.active = False
    assert values(t.winding1.active) == [True]


@pytest.mark.parametrize("v1, v2, rate1, pcu, vsc, r12, x12", [
    # short-circuit test by hand: rsc = Pcu/1000/Sn, xsc = sqrt((Vsc/100)^2 - rsc^2), times Sbase/Sn
    (132.0, 33.0, 100.0, 500.0, 10.0, 0.005, 0.099875),
    (132.0, 33.0, 50.0, 500.0, 10.0, 0.02, 0.198997),
    (132.0, 33.0, 0.0, 500.0, 10.0, 0.0, 0.0),      # no rating: no impedance
    (132.0, 33.0, 100.0, 20000.0, 10.0, 0.2, 0.0),  # zsc below rsc: no reactance
    (0.0, 33.0, 100.0, 500.0, 10.0, 0.005, 0.099875),  # a rated voltage of 0: the same closed form, no NaN
])
def test_recompute_from_test_values(v1, v2, rate1, pcu, vsc, r12, x12):
    t = Transformer3W(V1=v1, V2=v2, rate12=rate1)
    t.Pcu12, t.Vsc12 = pcu, vsc
    t.Pfe, t.I0 = 30.0, 1.0  # do not enter the pair impedances
    t.recompute(100.0)
    assert (t.r12, t.x12) == (pytest.approx(r12, abs=1e-12), pytest.approx(x12, abs=1e-12))
    assert not math.isnan(t.winding1.R)
    assert (t.Pcu12, t.Vsc12, t.Pfe, t.I0) == (pcu, vsc, 30.0, 1.0)
    assert t.winding1.R == pytest.approx((t.r12 + t.r31 - t.r23) / 2)


def test_recompute_on_another_base():
    t = Transformer3W(V1=132.0, V2=33.0, rate12=100.0)
    t.Pcu12, t.Vsc12 = 500.0, 10.0
    t.recompute(Sbase=10.0)
    assert (t.r12, t.x12) == (pytest.approx(0.0005), pytest.approx(0.009987, abs=1e-12))
    with pytest.raises(TypeError):
        t.recompute("x")


def test_transformer3w_refusals():
    for kwargs in (dict(nt=-1), dict(nt=1.5), dict(bus1="b"), dict(V1="x")):
        with pytest.raises(TypeError):
            Transformer3W(**kwargs)
    t = Transformer3W()
    with pytest.raises(TypeError):
        t.winding1 = bus()
    assert type(t.winding1) is Winding


# ---------------------------------------------------------------- TransformerNW


def test_transformer_nw_defaults():
    t = TransformerNW()
    assert t.nt == 1 and t.winding_count == 3 and t.get_name() == "TransformerNW"
    assert [w.get_name() for w in t.windings] == ["TransformerNW_W1", "TransformerNW_W2", "TransformerNW_W3"]
    assert all(w.nominal_power == 9999.0 and type(w) is Winding for w in t.windings)
    assert t.buses == [None, None, None] and not t.all_connected()
    assert t.bus0.get_name() == "TransformerNW_bus"
    assert t.central_node is t.bus0
    assert t.get_device_type() == DeviceType.TransformerNWDevice


@pytest.mark.parametrize("count, n_buses, windings, empty_slots", [
    (0, 0, 3, 3), (2, 4, 4, 0), (5, 2, 5, 3), (0, 2, 2, 0), (1, 0, 1, 1),
])
def test_transformer_nw_winding_count_rule(count, n_buses, windings, empty_slots):
    buses = [bus(20.0, f"b{k}") for k in range(n_buses)]
    t = TransformerNW(winding_count=count, buses=buses)
    assert t.winding_count == windings == len(t.buses)
    assert sum(b is None for b in t.buses) == empty_slots
    assert all(t.buses[k] is b for k, b in enumerate(buses))
    assert all(w.bus_to is t.bus0 for w in t.windings)
    assert all(w.HV == (20.0 if k < n_buses else 1.0) for k, w in enumerate(t.windings))


def test_transformer_nw_star_bus_given():
    star = bus(110.0, "star")
    t = TransformerNW(bus0=star, buses=[bus(), bus()], winding_count=0)
    assert t.bus0 is star and t.all_connected()


@needs_bus_values
def test_star_buses_made_or_marked():
    star = bus(110.0, "star")
    TransformerNW(bus0=star)
    assert star.Vnom == 1.0 and star.is_internal  # a given star bus is changed too
    made = TransformerNW().bus0
    assert made.Vnom == 1.0 and made.is_internal
    t3 = Transformer3W().bus0
    assert t3.Vnom == 1.0 and not t3.is_internal


def test_transformer_nw_add_winding_naming_and_ratings():
    t = TransformerNW()
    w = t.add_winding()
    assert w.get_name() == "TransformerNW_W4" and (w.HV, w.LV) == (1.0, 1.0)
    assert values(w.rate) == [9999.0] and w.nominal_power == 9999.0
    assert t.buses[-1] is None and t.windings[-1] is w
    assert t.add_winding(bus(110.0)).HV == 110.0
    assert t.add_winding(bus(110.0), nominal_voltage=20.0).HV == 20.0
    w7 = t.add_winding(nominal_power=40.0, w_idtag="b" * 32)
    assert values(w7.rate) == [40.0] and w7.nominal_power == 40.0 and w7.get_idtag() == "b" * 32
    mine = Winding(1, name="keep")
    assert t.add_winding(winding=mine) is mine and mine.get_name() == "keep" and mine.bus_to is t.bus0


def test_transformer_nw_set_winding_slot_rules():
    t = TransformerNW()
    w = Winding(1)
    b = bus(66.0, "b")
    t.set_winding(1, w, b)
    assert t.get_winding(1) is w and t.get_bus(1) is b and w.get_name() == "TransformerNW_W2"
    assert w.bus_from is b and w.bus_to is t.bus0 and w.HV == 66.0
    named = Winding(1, name="named", bus_from=bus(33.0, "own"))
    t.set_winding(2, named)  # no bus given: the winding's own from-bus fills the slot
    assert named.get_name() == "named" and t.get_bus(2) is named.bus_from


def test_transformer_nw_refusals_leave_everything_unchanged():
    t = TransformerNW()
    before = (t.windings, t.buses)
    w = Winding(1)
    with pytest.raises(IndexError):
        t.set_winding(3, w, bus())
    assert (w.get_name(), w.bus_from, w.bus_to) == ("Winding", None, None)  # the winding was not connected
    with pytest.raises(TypeError):
        t.set_winding(0, None)
    for call in (lambda: t.get_bus(3), lambda: t.get_winding(3), lambda: t.set_bus(3, bus())):
        with pytest.raises(IndexError):
            call()
    with pytest.raises(IndexError, match="^Index out of range for transformer windings.$"):
        t.delete_winding(3)
    assert (t.windings, t.buses) == before
    with pytest.raises(TypeError):
        t.get_bus(-1)
    with pytest.raises(TypeError):
        t.winding_count = -1
    with pytest.raises(TypeError):
        TransformerNW(winding_count=-1)
    with pytest.raises(ValueError, match="^The winding count is too large$"):
        TransformerNW(winding_count=2**31)
    # The constructor keeps the setter's cap: a count of millions would exhaust memory winding by winding.
    with pytest.raises(ValueError, match="^winding_count must be at most 1000$"):
        TransformerNW(winding_count=100_000_000)
    assert TransformerNW(winding_count=1000).winding_count == 1000
    # A huge count assigned later would build that many windings: refused, nothing changed.
    for huge in (1001, 2**62):
        with pytest.raises(ValueError, match="^winding_count must be at most 1000$"):
            t.winding_count = huge
    assert (t.windings, t.buses) == before
    t.winding_count = 1000
    assert t.winding_count == 1000
    t.winding_count = 3
    with pytest.raises(AttributeError):
        t.buses = []
    with pytest.raises(AttributeError):
        t.nt = 2


def test_transformer_nw_rewiring_and_resizing():
    t = TransformerNW()
    b = bus(20.0, "b")
    t.set_bus(0, b)
    assert t.get_bus(0) is b and t.windings[0].bus_from is b
    removed = t.windings[2]
    t.winding_count = 2
    assert t.winding_count == 2 and len(t.buses) == 2 and removed.bus_to is t.bus0
    t.winding_count = 4
    assert [w.get_name() for w in t.windings][2:] == ["TransformerNW_W3", "TransformerNW_W4"]
    gone = t.delete_winding(0)
    assert gone.bus_from is b and t.winding_count == 3 and t.get_bus(0) is None
    listed = t.windings
    listed.append(Winding(1))
    assert t.winding_count == 3
    t.windings[0].R = 4.0
    assert t.get_winding(0).R == 4.0
    t.central_node = None  # a new star bus
    assert t.bus0.get_name() == "TransformerNW_bus" and all(w.bus_to is t.bus0 for w in t.windings)
    t.active = False
    assert all(values(w.active) == [False] for w in t.windings)
    t.winding_count = 0
    assert t.windings == [] and not t.all_connected()
    t.recalculate_windings_from_definition()


def test_transformer_nw_recalculation_from_test_values():
    t = TransformerNW(buses=[bus(132.0), bus(33.0)], winding_count=0)
    for w in t.windings:
        w.nominal_power, w.copper_losses, w.short_circuit_voltage = 100.0, 500.0, 10.0
    t.recalculate_windings_from_definition(100.0)
    for w in t.windings:  # rsc·Sbase/Sn and xsc·Sbase/Sn, by hand
        assert (w.R, w.X) == (pytest.approx(0.005), pytest.approx(0.099875, abs=1e-12))
    assert (t.windings[1].G, t.windings[1].B) == (0.0, 0.0)
    t.x = 5.0
    assert t.windings[0].R == pytest.approx(0.005)
    t.windings[0].R = 1.0
    t.Pfe = 0.0  # setting Pfe recomputes on 100 MVA
    assert t.windings[0].R == pytest.approx(0.005)
    t.fill_from_design_values(Pfe=0.0, I0=0.0, Sbase=10.0)
    assert t.windings[1].R == pytest.approx(0.0005) and (t.Pfe, t.I0) == (0.0, 0.0)


@needs_grid
def test_transformer_nw_in_a_grid_cascade():
    grid = pymivo.MultiCircuit(1)
    b1, b2 = bus(132.0, "b1"), bus(33.0, "b2")
    grid.add_bus(b1)
    grid.add_bus(b2)
    t = TransformerNW(buses=[b1, b2], winding_count=0)
    grid.add_transformer_nw(t)
    assert grid.transformers_nw[0] is t and t.bus0 in grid.buses
    assert [w for w in grid.windings] == t.windings
    grid.delete_transformer_nw(t)
    assert grid.transformers_nw == [] and grid.windings == [] and t.bus0 not in grid.buses
    assert t.windings == []
    with pytest.raises(TypeError):
        grid.delete_transformer_nw(None)


@needs_grid
def test_transformers_in_a_grid_read_back_as_the_same_objects():
    grid = pymivo.MultiCircuit(1)
    t3 = Transformer3W()
    grid.add_transformer_3w(t3)
    assert grid.transformer_3ws[0] is t3
    w = Winding(1)
    grid.add_winding(w)
    assert grid.windings[0] is w and type(grid.windings[0]) is Winding


@needs_grid
@needs_transformer_type
def test_two_winding_transformer_in_a_grid():
    grid = pymivo.MultiCircuit(1)
    t = pymivo.Transformer2W(1, bus_from=bus(110.0), bus_to=bus(10.0))
    grid.add_transformer(t)
    assert grid.transformers[0] is t
