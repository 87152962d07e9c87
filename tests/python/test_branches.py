"""Branch bases and the branch devices other than the transformers: construction, values, profiles, refusals."""
import gc
import re

import pytest

import pymivo
from pymivo import (BranchParent, BuildStatus, Bus, ControllableBranchParent, ConverterControlType, DcLine,
                    DeviceType, HvdcControlType, HvdcLine, LineLocation, LineLocations, PhysicalDevice,
                    Profilebool, Profiledouble, SeriesReactance, Switch, TapChangerTypes, TapModuleControl,
                    TapPhaseControl, Upfc, Vsc)


def _bound(*names):
    return all(hasattr(pymivo, n) for n in names)


needs_line_types = pytest.mark.skipif(
    not _bound("OverheadLineType", "UndergroundLineType", "SequenceLineType"),
    reason="the line-type catalogue classes are not bound in this build; Line's constructor takes them")
needs_tap_changer = pytest.mark.skipif(not _bound("TapChanger"),
                                       reason="the TapChanger class is not bound in this build")
needs_associations = pytest.mark.skipif(not _bound("Associations"),
                                        reason="the Associations class is not bound in this build")
needs_grid = pytest.mark.skipif(not (_bound("MultiCircuit") and hasattr(pymivo.MultiCircuit, "add_line")),
                                reason="the grid container is not bound in this build")

RATE = "Rate must be positive at "
CONTINGENCY = "Contingency factor must be positive at "
PROTECTION = "Protection rating factor must be positive at "
VSC_TERMINALS = "Vsc devices must be connected between AC and DC buses."
VSC_CORRECTED = "Corrected the connection direction of the Vsc device: "


def bus(vnom=10.0, is_dc=False, name="B", nt=1):
    return Bus(nt=nt, name=name, Vnom=vnom, is_dc=is_dc)


def values(profile):
    return list(profile.to_list())


def branch_parent(**kw):
    args = dict(nt=2, name="B1", idtag="", code="c", bus_from_default=None, bus_to_default=None,
                active_default=True, reducible_default=False, rate_default=100.0, contingency_factor=1.0,
                protection_rating_factor=1.0, monitor_loading=True, mttf=1.0, mttr=2.0,
                build_status=BuildStatus.Commissioned, capex=3.0, opex=4.0, cost_default=5.0,
                device_type=DeviceType.LineDevice)
    args.update(kw)
    return BranchParent(**args)


def controllable(**kw):
    args = dict(nt=3, name="CB", idtag="", code="", bus_from=None, bus_to=None, active=True, reducible=False,
                rate=100.0, r=0.01, x=0.1, g=0.0, b=0.0, tap_module=1.05, tap_module_max=1.1, tap_module_min=0.9,
                tap_phase=0.0, tap_phase_max=0.5, tap_phase_min=-0.5, tolerance=0.0, vset=1.0, Pset=0.0, Qset=0.0,
                regulation_branch=None, regulation_bus=None, temp_base=20.0, temp_oper=20.0, alpha=0.0033,
                tap_module_control_mode=TapModuleControl.fixed, tap_phase_control_mode=TapPhaseControl.fixed,
                contingency_factor=1.0, protection_rating_factor=1.4, monitor_loading=True, r0=0.0, x0=0.0,
                g0=0.0, b0=0.0, r2=0.0, x2=0.0, g2=0.0, b2=0.0, Cost=0.0, mttf=0.0, mttr=0.0, capex=0.0, opex=0.0,
                build_status=BuildStatus.Commissioned, device_type=DeviceType.Transformer2WDevice)
    args.update(kw)
    return ControllableBranchParent(**args)


# ---------------------------------------------------------------- rating checks, every branch kind


def _line(**kw):
    return pymivo.Line(1, **kw)


RATING_MAKERS = [
    ("BranchParent", lambda **kw: branch_parent(name=kw.pop("name", "B1"),
                                                rate_default=kw.pop("rate", 100.0), **kw), "B1"),
    ("DcLine", lambda **kw: DcLine(1, **kw), "Dc Line"),
    ("HvdcLine", lambda **kw: HvdcLine(**kw), "HVDC Line"),
    ("SeriesReactance", lambda **kw: SeriesReactance(1, **kw), "Reactance"),
    ("Switch", lambda **kw: Switch(1, **kw), "Switch"),
    ("Upfc", lambda **kw: Upfc(**kw), "Upfc"),
    ("Vsc", lambda **kw: Vsc(**kw), "VSC"),
    pytest.param("Line", _line, "Line", marks=needs_line_types),
]


@pytest.mark.parametrize("kind, make, default_name", RATING_MAKERS)
@pytest.mark.parametrize("kwargs, text", [
    (dict(rate=0.0), RATE),
    (dict(rate=-1.0, contingency_factor=0.0), RATE),  # only the first failing check is reported
    (dict(contingency_factor=-1.0), CONTINGENCY),
    (dict(contingency_factor=0.0, protection_rating_factor=0.0), CONTINGENCY),
    (dict(protection_rating_factor=0.0), PROTECTION),
])
def test_rating_checks_name_the_device(kind, make, default_name, kwargs, text):
    with pytest.raises(ValueError) as err:
        make(**kwargs)
    assert str(err.value) == text + default_name
    with pytest.raises(ValueError) as err:
        make(name="X7", **kwargs)
    assert str(err.value) == text + "X7"


def test_rating_check_of_a_nan_passes():
    assert DcLine(1, rate=float("nan")).name == "Dc Line"


# ---------------------------------------------------------------- BranchParent


def test_branch_parent_constructor_and_defaults():
    b = branch_parent(nt=24)
    for name in ("active", "contingency_factor", "protection_rating_factor", "cost", "rate", "monitor_loading",
                 "contingency_enabled", "design_rate"):
        assert len(getattr(b, name)) == 24, name
    assert values(b.contingency_enabled) == [True] * 24
    assert values(b.design_rate) == values(b.rate) == [100.0] * 24
    assert values(b.cost) == [5.0] * 24
    assert b.group is None and b.bus_from is None and not b.has_bus_from() and not b.has_bus_to()
    assert (b.mttf, b.mttr, b.capex, b.opex) == (1.0, 2.0, 3.0, 4.0)
    assert b.get_device_type() == DeviceType.LineDevice and b.get_code() == "c"
    assert re.fullmatch(r"[0-9a-f]{32}", b.get_idtag())
    assert isinstance(b, PhysicalDevice)
    assert len(branch_parent(nt=0).rate) == 0


def test_branch_parent_keeps_its_own_build_status():
    b = branch_parent()
    b.build_status = BuildStatus.Planned
    assert b.build_status == BuildStatus.Planned
    assert PhysicalDevice.build_status.__get__(b) == BuildStatus.Commissioned
    with pytest.raises(TypeError):
        b.build_status = None
    assert b.build_status == BuildStatus.Planned


@pytest.mark.parametrize("assigned, expected", [
    ([50.0, 60.0, 70.0], [50.0, 60.0, 70.0]),  # positive: taken over, with its own length
    ([50.0, 0.0, 70.0], [9999.0, 9999.0]),     # a step at 0: 9999 over the branch's own length
    ([-1.0], [9999.0, 9999.0]),
])
def test_rate_assignment_rule(assigned, expected):
    b = branch_parent()
    p = Profiledouble(len(assigned), 1.0, False)
    p.init_dense(assigned)
    b.rate = p
    assert values(b.rate) == expected


def test_rate_rule_reads_the_default_of_a_sparse_profile():
    b = branch_parent()
    b.rate = Profiledouble(3, 0.0, True)  # no stored step, default 0
    assert values(b.rate) == [9999.0, 9999.0]
    ok = Profiledouble(3, 80.0, True)
    b.rate = ok
    assert values(b.rate) == [80.0] * 3
    ok.fill(1.0)  # the assigned profile stays independent
    assert values(b.rate) == [80.0] * 3


def test_branch_fill_methods_and_other_profiles_copy_without_check():
    b = branch_parent()
    b.set_design_rate_val(120.0)
    assert values(b.design_rate) == [120.0, 120.0] and values(b.rate) == [100.0, 100.0]
    b.set_contingency_enabled_val(False)
    assert values(b.contingency_enabled) == [False, False]
    b.contingency_factor = Profiledouble(2, 0.0, True)
    assert values(b.contingency_factor) == [0.0, 0.0]


@pytest.mark.parametrize("vf, vt, taps", [
    (20.0, 10.0, (1.0, 2.0)), (10.0, 10.0, (1.0, 1.0)), (0.0, 10.0, (1.0, 1.0)), (20.0, None, (1.0, 1.0)),
])
def test_branch_virtual_taps(vf, vt, taps):
    b = branch_parent(bus_from_default=bus(vf), bus_to_default=None if vt is None else bus(vt))
    assert b.get_virtual_taps() == taps
    assert isinstance(b.get_virtual_taps(), tuple)


def test_bus_and_group_references():
    f = bus(name="F")
    b = branch_parent(bus_from_default=f)
    assert b.bus_from is f and b.has_bus_from()
    t = bus(name="T")
    b.bus_to = t
    del t
    gc.collect()
    assert b.bus_to.name == "T"  # the branch keeps its bus alive
    b.bus_from = None
    assert b.bus_from is None and not b.has_bus_from()
    with pytest.raises(TypeError):
        b.bus_from = "F"
    g = pymivo.BranchGroup(name="G")
    b.group = g
    assert b.group is g
    with pytest.raises(TypeError):
        b.group = f


def test_profile_views_identity_keep_alive_and_copy_in():
    b = branch_parent()
    view = b.active
    assert b.active is view
    view.set(0, False)
    assert values(b.active) == [False, True]
    mine = Profilebool(3, True, True)
    b.active = mine
    assert values(view) == [True] * 3  # the earlier view shows the new contents
    mine.fill(False)
    assert values(b.active) == [True] * 3
    with pytest.raises(TypeError):
        b.active = None
    assert values(b.active) == [True] * 3
    cost = b.cost
    del b
    gc.collect()
    assert values(cost) == [5.0, 5.0]  # the view keeps the branch alive


def test_branch_parent_refusals():
    with pytest.raises(TypeError):
        branch_parent(nt=-1)
    with pytest.raises(TypeError):
        branch_parent(nt=1.5)
    with pytest.raises(TypeError):
        branch_parent(bus_from_default="x")
    with pytest.raises(TypeError):
        BranchParent(1, "n", "", "")
    with pytest.raises(AttributeError):
        branch_parent().not_a_property = 1


def test_subclass_in_python_behaves_as_the_base():
    class Mine(DcLine):
        pass

    d = Mine(2, r=0.5)
    assert d.R == 0.5 and len(d.rate) == 2 and d.get_r_corrected(0) == 0.5


# ---------------------------------------------------------------- ControllableBranchParent


def test_controllable_branch_constructor():
    c = controllable()
    assert (c.R, c.X, c.tap_module_max, c.tap_module_min) == (0.01, 0.1, 1.1, 0.9)
    assert not hasattr(c, "r")
    assert values(c.tap_module) == [1.05] * 3 and c.tap_module.is_sparse
    assert values(c.tap_module_control_mode) == [TapModuleControl.fixed] * 3
    assert type(c.tap_phase_control_mode).__name__ == "ProfileTapPhaseControl"
    empty = controllable(nt=0)
    assert all(len(getattr(empty, n)) == 0 for n in ("temp_oper", "tap_module", "tap_phase", "Pset", "Qset",
                                                      "vset", "tap_module_control_mode"))
    c.tap_module_min = 2.0  # limits are not checked against each other
    assert c.tap_module_min == 2.0 and c.tap_module_max == 1.1
    with pytest.raises(TypeError):
        c.tap_module = None
    assert values(c.tap_module) == [1.05] * 3
    with pytest.raises(ValueError, match="^Rate must be positive at B1$"):
        controllable(name="B1", rate=0.0)


def test_controllable_branch_regulation_references():
    c = controllable()
    w = pymivo.Winding(1)
    c.regulation_branch = w
    assert c.regulation_branch is w and type(c.regulation_branch) is pymivo.Winding
    c.regulation_branch = None
    assert c.regulation_branch is None
    r = bus()
    c.regulation_bus = r
    assert c.regulation_bus is r


@needs_tap_changer
def test_tap_changer_default_view_and_copy_in():
    c = controllable()
    tc = c.tap_changer
    assert (tc.total_positions, tc.neutral_position, tc.tap_position) == (5, 2, 2)
    assert c.tap_changer is tc
    tc.tap_up()
    assert c.tap_changer.tap_position == 3
    mine = pymivo.TapChanger(total_positions=7, neutral_position=3)
    c.tap_changer = mine
    assert tc.total_positions == 7 and tc.tap_position == 3
    mine.tap_up()
    assert c.tap_changer.tap_position == 3
    with pytest.raises(TypeError):
        c.tap_changer = None
    del c
    gc.collect()
    assert tc.total_positions == 7  # the view keeps the branch alive


@needs_tap_changer
def test_tap_changer_neutral_clamp_writes_one_line(capfd):
    c = controllable(tc_total_positions=5, tc_neutral_position=5)
    assert (c.tap_changer.neutral_position, c.tap_changer.tap_position) == (4, 4)
    assert capfd.readouterr().err == "Neutral position exceeding total positions: 5 >= 5\n"


@pytest.mark.parametrize("total", [0, -3])
def test_tap_changer_without_positions_is_refused(total):
    with pytest.raises(ValueError):
        controllable(tc_total_positions=total)


# ---------------------------------------------------------------- DcLine


def test_dc_line_defaults():
    d = DcLine(1)
    assert d.get_name() == "Dc Line" and d.get_code() == ""
    assert re.fullmatch(r"[0-9a-f]{32}", d.get_idtag())
    assert d.bus_from is None and d.bus_to is None
    assert (d.R, d.length, d.fault_pos, d.temp_base, d.alpha) == (1e-20, 1.0, 0.5, 20.0, 0.0033)
    assert values(d.temp_oper) == [20.0]
    assert d.get_device_type() == DeviceType.DCLineDevice and d.reducible is False
    assert d.get_r_corrected(0) == d.R
    assert not hasattr(d, "r")


@pytest.mark.parametrize("cls, kwargs, expected", [
    # R · (1 + alpha · (T − temp_base)), worked by hand
    (DcLine, dict(r=0.5, alpha=0.25, temp_base=20.0, temp_oper=24.0), 1.0),
    (DcLine, dict(r=2.0, alpha=0.004, temp_base=20.0, temp_oper=70.0), 2.4),
    (SeriesReactance, dict(r=0.1, alpha=0.004, temp_base=20.0, temp_oper=70.0), 0.12),
    (SeriesReactance, dict(r=0.1, alpha=0.004, temp_base=20.0, temp_oper=20.0), 0.1),
    (SeriesReactance, dict(r=1.0, alpha=0.004, temp_base=20.0, temp_oper=-30.0), 0.8),
])
def test_temperature_corrected_resistance(cls, kwargs, expected):
    device = cls(3, **kwargs)
    assert device.get_r_corrected(0) == pytest.approx(expected, rel=1e-12)
    assert device.get_r_corrected(1000) == pytest.approx(expected, rel=1e-12)  # sparse: any index reads the default
    assert device.R == kwargs["r"]


def test_dc_line_temp_oper_is_a_copy():
    d = DcLine(1, temp_oper=35.0)
    first = d.temp_oper
    assert d.temp_oper is not first
    first.fill(50.0)
    assert values(d.temp_oper) == [35.0]
    d.temp_oper = first
    assert values(d.temp_oper) == [50.0]
    assert values(DcLine(24, temp_oper=35.0).temp_oper) == [35.0] * 24


def test_r_corrected_on_a_dense_profile():
    d = DcLine(1, r=1.0, alpha=0.01)
    d.temp_oper = Profiledouble(1, 30.0, False)
    assert d.get_r_corrected(0) == pytest.approx(1.1)
    with pytest.raises(IndexError):
        d.get_r_corrected(1)
    with pytest.raises(TypeError):
        d.get_r_corrected(-1)
    s = SeriesReactance(3, r=1.0, alpha=0.01)
    dense = Profiledouble(3, 0.0, False)
    dense.init_dense([20.0, 30.0, 40.0])
    s.temp_oper = dense
    assert s.get_r_corrected(2) == pytest.approx(1.2)
    with pytest.raises(IndexError):
        s.get_r_corrected(3)
    s.set_temp_oper_val(20.0)
    assert [s.get_r_corrected(t) for t in range(3)] == [1.0] * 3 and s.R == 1.0


def test_dc_line_scalars_are_independent():
    d = DcLine(1, r=0.2)
    d.length = 10.0
    assert d.R == 0.2
    with pytest.raises(TypeError):
        d.temp_oper = None


# ---------------------------------------------------------------- HvdcLine


def test_hvdc_line_defaults():
    h = HvdcLine()
    assert h.get_name() == "HVDC Line" and h.bus_from is None and h.bus_to is None
    assert h.control_mode == HvdcControlType.type_1_Pset and h.dispatchable is True
    assert h.build_status == BuildStatus.Commissioned
    assert (h.dc_link_voltage, h.r, h.length) == (200.0, 1e-20, 1.0)
    assert (values(h.Pset), values(h.Vset_f), values(h.Vset_t), values(h.angle_droop)) == (
        [0.0], [1.0], [1.0], [0.0])
    assert values(h.rate) == values(h.design_rate) == [9999.0]
    assert values(h.cost) == [1000.0] and values(h.protection_rating_factor) == [1.4]
    assert h.get_device_type() == DeviceType.HVDCLineDevice


@pytest.mark.parametrize("design_rate, expected", [(300.0, 300.0), (-5.0, 500.0), (0.0, 500.0)])
def test_hvdc_design_rate(design_rate, expected):
    h = HvdcLine(nt=3, rate=500.0, design_rate=design_rate)
    assert values(h.rate) == [500.0] * 3 and values(h.design_rate) == [expected] * 3


@pytest.mark.parametrize("name, value", [("mttf", 10.0), ("mttr", 3.0), ("capex", 7.0), ("opex", 8.0),
                                         ("build_status", BuildStatus.Planned)])
def test_hvdc_own_copies_hide_the_branch_values(name, value):
    h = HvdcLine(mttf=1.0, mttr=2.0, capex=3.0, opex=4.0, build_status=BuildStatus.Commissioned)
    before = getattr(BranchParent, name).__get__(h)
    setattr(h, name, value)
    assert getattr(h, name) == value
    assert getattr(BranchParent, name).__get__(h) == before


def test_hvdc_fills_and_profiles():
    h = HvdcLine(nt=24)
    h.set_Pset_val(120.0)
    assert values(h.Pset) == [120.0] * 24 and values(h.Vset_f) == [1.0] * 24
    p = Profiledouble(5, 1.0, True)
    h.Pset = p
    assert len(h.Pset) == 5 and len(h.Vset_t) == 24
    h.min_firing_angle_f, h.loss_factor = 5.0, 2.0  # stored unchanged
    assert (h.min_firing_angle_f, h.max_firing_angle_f, h.loss_factor) == (5.0, 1.0, 2.0)
    assert all(len(getattr(HvdcLine(nt=0), n)) == 0 for n in ("Pset", "Vset_f", "Vset_t", "angle_droop", "rate"))


# ---------------------------------------------------------------- LineLocation and LineLocations


def test_line_location_constructor():
    p = LineLocation()
    assert (p.lat, p.long, p.alt, p.seq) == (0.0, 0.0, 0.0, 0)
    assert p.get_name() == "" and p.get_code() == "" and re.fullmatch(r"[0-9a-f]{32}", p.get_idtag())
    assert p.get_device_type() == DeviceType.LineLocation
    q = LineLocation(1.0, 2.0, 3.0, 4)
    assert (q.lat, q.long, q.alt, q.seq) == (1.0, 2.0, 3.0, 4)
    with pytest.raises(TypeError):
        LineLocation(seq=1.5)


def test_line_locations_numbering_and_removal():
    route = LineLocations()
    assert len(route) == 0 and route.data == []
    for k in range(3):
        route.add_location(40.0 + k, -3.0)
    first, second, third = route.data
    assert [p.seq for p in route.data] == [0, 1, 2]
    route.remove(first)
    route.add_location(50.0, 1.0)
    assert [p.seq for p in route.data] == [1, 2, 2]  # points are never renumbered
    route.add(7, 1.0, 2.0)
    assert route.data[-1].seq == 7 and route.data[-1].alt == 0.0
    twin = LineLocation(second.lat, second.long, second.alt, second.seq)
    route.remove(twin)  # equal values, another object: nothing happens
    assert len(route) == 4
    assert route.data[0] is second


def test_line_locations_data_is_a_snapshot_of_the_route_points():
    route = LineLocations()
    route.add_location(1.0, 2.0)
    snapshot = route.data
    snapshot.append(LineLocation())
    assert len(route) == 1
    snapshot[0].lat = 9.0
    assert route.data[0].lat == 9.0
    route.data = snapshot
    assert len(route) == 2
    p = LineLocation()
    route.data = [p, p]
    assert len(route) == 2 and route.data[0] is route.data[1] is p
    route.remove(p)
    assert len(route) == 1
    route.data = (x for x in [p])
    assert route.data == [p]


def test_line_locations_keep_none_entries():
    route = LineLocations()
    route.data = [None]
    assert len(route) == 1 and route.data == [None]
    route.remove(None)
    assert len(route) == 0
    with pytest.raises(TypeError):
        route.data = "abc"
    with pytest.raises(TypeError):
        route.data = [1]
    assert len(route) == 0


# ---------------------------------------------------------------- Line


@needs_line_types
def test_line_defaults():
    line = pymivo.Line(1)
    assert (line.R, line.X, line.B) == (1e-20, 1e-05, 1e-20)
    assert (line.R0, line.X0, line.B0, line.R2, line.X2, line.B2) == (1e-20,) * 6
    assert (line.length, line.fault_pos, line.temp_base, line.alpha, line.circuit_idx) == (1.0, 0.5, 20.0, 0.0033, 0)
    assert values(line.rate) == values(line.design_rate) == [9999.0]
    assert values(line.cost) == [100.0] and values(line.protection_rating_factor) == [1.4]
    assert values(line.contingency_enabled) == [True] and values(line.temp_oper) == [20.0]
    assert line.template is None and line.overhead_template is None
    assert line.underground_template is None and line.sequence_template is None
    assert isinstance(line.locations, LineLocations) and len(line.locations) == 0
    assert line.get_device_type() == DeviceType.LineDevice


@needs_line_types
@pytest.mark.parametrize("kwargs, rate, design", [
    (dict(design_rate=500.0), 9999.0, 500.0), (dict(design_rate=-1.0), 9999.0, 9999.0),
    (dict(rate=250.0), 250.0, 250.0),
])
def test_line_design_rate(kwargs, rate, design):
    line = pymivo.Line(3, **kwargs)
    assert values(line.rate) == [rate] * 3 and values(line.design_rate) == [design] * 3


@needs_line_types
def test_line_locations_and_templates():
    line = pymivo.Line(2, contingency_enabled=False)
    assert values(line.contingency_enabled) == [False, False]
    route = line.locations
    assert line.locations is route
    line.locations.add_location(40.0, -3.0)
    assert len(line.locations) == 1
    seq = pymivo.SequenceLineType()
    line.sequence_template = seq
    assert line.sequence_template is seq and line.template is None
    b = bus()
    line.template = b  # any device is accepted as the generic template
    assert line.template is b
    line.locations = None
    assert line.locations is None
    with pytest.raises(TypeError):
        line.overhead_template = seq
    with pytest.raises(TypeError):
        pymivo.Line(1, circuit_idx=1.5)


@needs_line_types
def test_line_temp_oper_refusal():
    line = pymivo.Line(1)
    with pytest.raises(TypeError):
        line.temp_oper = None
    assert values(line.temp_oper) == [20.0]


@needs_line_types
@needs_associations
def test_line_association_views():
    line = pymivo.Line(1)
    view = line.possible_tower_types
    assert line.possible_tower_types is view
    line.possible_tower_types = pymivo.Associations(DeviceType.OverheadLineTypeDevice)
    with pytest.raises(TypeError):
        line.possible_sequence_line_types = None
    del line
    gc.collect()
    view.add_object(pymivo.Fuel(), 1.0)  # still usable: the view keeps the line alive


# ---------------------------------------------------------------- SeriesReactance and Switch


def test_series_reactance_defaults():
    s = SeriesReactance(1)
    assert s.get_name() == "Reactance"
    assert (s.R, s.X, s.R0, s.X0, s.R2, s.X2) == (1e-20, 1e-05, 1e-20, 1e-20, 1e-20, 1e-20)
    assert (s.fault_pos, s.temp_base, s.alpha) == (0.5, 20.0, 0.0033)
    assert values(s.temp_oper) == [20.0] and values(s.rate) == values(s.design_rate) == [1.0]
    assert values(s.cost) == [100.0] and values(s.contingency_enabled) == [True] and s.reducible is False
    assert s.get_device_type() == DeviceType.SeriesReactanceDevice


def test_switch_defaults_and_bus_order():
    s = Switch(1)
    assert s.get_name() == "Switch" and (s.R, s.X) == (1e-20, 1e-20)
    assert values(s.rate) == [1.0] and (s.retained, s.normal_open, s.rated_current) == (True, False, 0.0)
    assert s.reducible is True and values(s.monitor_loading) == [True] and values(s.cost) == [0.0]
    assert s.mttf == 0.0 and s.get_device_type() == DeviceType.SwitchDevice
    b1, b2 = bus(name="b1"), bus(name="b2")
    t = Switch(2, b1, b2)
    assert t.bus_from is b1 and t.bus_to is b2
    with pytest.raises(ValueError, match="^Rate must be positive at S1$"):
        Switch(2, b1, b2, "S1", rate=-5.0)
    t.retained = False
    assert t.reducible is True
    t.reducible = False
    assert t.retained is False
    assert Switch(1, bus(20.0), bus(10.0)).get_virtual_taps() == (1.0, 2.0)


# ---------------------------------------------------------------- Upfc


def test_upfc_defaults_and_values():
    u = Upfc()
    assert u.get_name() == "Upfc" and u.bus_from is None
    assert (u.R, u.Rsh, u.Xsh, u.Pfset, u.Qfset, u.R0, u.Rsh0, u.Xsh0, u.R2, u.Rsh2, u.Xsh2) == (0.0,) * 11
    assert (u.X, u.X0, u.X2, u.Vsh) == (1e-05, 1e-05, 1e-05, 1.0)
    assert values(u.rate) == values(u.design_rate) == [9999.0] and values(u.cost) == [100.0]
    assert values(u.contingency_factor) == [1.0] and values(u.protection_rating_factor) == [1.4]
    assert values(u.active) == values(u.monitor_loading) == values(u.contingency_enabled) == [True]
    assert u.get_device_type() == DeviceType.UpfcDevice
    assert values(Upfc(nt=2, monitor_loading=False).monitor_loading) == [False, False]
    assert len(Upfc(nt=0).rate) == 0
    v = Upfc(nt=1, bus_from=bus(is_dc=True), bus_to=bus(is_dc=True), code="c", idtag="i", rs=0.1, vp=1.02,
             Pset=5.0, Qset=-2.0)
    assert (v.R, v.Vsh, v.Pfset, v.Qfset, v.get_code(), v.get_idtag()) == (0.1, 1.02, 5.0, -2.0, "c", "i")
    v.R = -1.0
    assert v.R == -1.0


# ---------------------------------------------------------------- Vsc


def test_vsc_defaults():
    v = Vsc()
    assert v.get_name() == "VSC" and v.bus_from is None and v.bus_to is None and v.bus_dc_n is None
    assert values(v.control1) == [ConverterControlType.Q_droop]
    assert values(v.control2) == [ConverterControlType.Vm_dc]
    assert values(v.control1_val) == [1.0] and values(v.control2_val) == [0.0]
    assert values(v.control1_dev) == [None] and values(v.control2_dev) == [None]
    assert values(v.rate) == values(v.design_rate) == [9999.0] and values(v.cost) == [100.0]
    assert values(v.active) == values(v.contingency_enabled) == values(v.monitor_loading) == [True]
    assert (v.kdp, v.alpha1, v.alpha2, v.alpha3, v.min_ac_voltage, v.ysvs) == (-0.05, 0.0001, 0.015, 0.2, 0.1, 0.0)
    assert v.get_device_type() == DeviceType.VscDevice
    assert all(len(getattr(Vsc(nt=0), n)) == 0 for n in ("control1", "control1_dev", "control1_val", "rate"))


def test_vsc_monitor_loading_cost_and_design_rate():
    v = Vsc(nt=2, monitor_loading=False, overload_cost=5.0, cost=7.0, design_rate=500.0)
    assert values(v.monitor_loading) == [False, False]
    assert values(v.cost) == [7.0, 7.0]  # the cost series comes from cost alone
    assert values(v.design_rate) == [500.0, 500.0]
    assert values(Vsc(design_rate=-1.0).design_rate) == [9999.0]


@pytest.mark.parametrize("from_dc, to_dc, swapped", [(True, False, False), (False, True, True)])
def test_vsc_direction(capfd, from_dc, to_dc, swapped):
    f, t = bus(is_dc=from_dc, name="f"), bus(is_dc=to_dc, name="t")
    v = Vsc(bus_from=f, bus_to=t, name="C1")
    assert (v.bus_from, v.bus_to) == ((t, f) if swapped else (f, t))
    assert capfd.readouterr().out == (VSC_CORRECTED + "C1\n" if swapped else "")


@pytest.mark.parametrize("dc", [False, True])
def test_vsc_terminals_of_one_kind_are_refused(dc):
    with pytest.raises(ValueError, match="^" + re.escape(VSC_TERMINALS) + "$"):
        Vsc(bus_from=bus(is_dc=dc), bus_to=bus(is_dc=dc))
    Vsc(bus_from=bus(is_dc=dc), bus_to=None)  # one terminal only: no rule
    with pytest.raises(ValueError, match="^Rate must be positive at VSC$"):  # rating checked first
        Vsc(bus_from=bus(is_dc=dc), bus_to=bus(is_dc=dc), rate=0.0)


def test_vsc_profiles_and_aliases():
    v = Vsc(nt=2)
    assert v.control1_droop is v.control1_val_droop
    p = Profiledouble(4, 0.3, True)
    v.control1_droop = p
    assert values(v.control1_val_droop) == [0.3] * 4
    v.control2_val_droop = Profiledouble(1, 0.7, True)
    assert values(v.control2_droop) == [0.7]
    view = v.control1_val
    view.set(1, 5.0)
    assert values(v.control1_val) == [1.0, 5.0]
    with pytest.raises(TypeError):
        v.control1 = None
    assert values(v.control1) == [ConverterControlType.Q_droop] * 2
    b = bus()
    v.control1_dev = pymivo.ProfilePhysicalDevicePtr(2, b, True)
    assert values(v.control1_dev) == [b, b]
    v.bus_dc_n = b
    assert v.bus_dc_n is b
    v.bus_dc_n = None
    assert v.bus_dc_n is None
    d = Vsc(nt=1, control1_dev=b, control2=ConverterControlType.P_ac)
    assert values(d.control1_dev) == [b] and values(d.control2) == [ConverterControlType.P_ac]
    assert Vsc.control1_droop.__doc__ == "Quenlo-compatible alias for control1_val_droop."


def test_vsc_terminals_are_not_checked_after_construction():
    v = Vsc(bus_from=bus(is_dc=True), bus_to=bus())
    v.bus_to = bus(is_dc=True)
    assert v.bus_to.get_name() == "B"


# ---------------------------------------------------------------- in a grid


@needs_grid
def test_branches_in_a_grid_read_back_as_the_same_objects():
    grid = pymivo.MultiCircuit(2)
    b1, b2 = bus(nt=2, name="b1"), bus(nt=2, name="b2")
    grid.add_bus(b1)
    grid.add_bus(b2)
    dc = DcLine(2, bus_from=b1, bus_to=b2)
    sw = Switch(2, b1, b2)
    sr = SeriesReactance(2, bus_from=b1, bus_to=b2)
    hv = HvdcLine(2, b1, b2)
    up = Upfc(2, b1, b2)
    grid.add_dc_line(dc)
    grid.add_switch(sw)
    grid.add_series_reactance(sr)
    grid.add_hvdc_line(hv)
    grid.add_upfc(up)
    assert grid.dc_lines[0] is dc and grid.switches[0] is sw and grid.series_reactances[0] is sr
    assert grid.hvdc_lines[0] is hv and grid.upfcs[0] is up
    with pytest.raises(IndexError, match="^The number of time steps must match the circuit.$"):
        grid.add_switch(Switch(3))
    grid.switches[0].normal_open = True
    assert sw.normal_open is True


@needs_grid
def test_converters_in_a_grid():
    grid = pymivo.MultiCircuit(1)
    dc, ac = bus(is_dc=True, name="dc"), bus(name="ac")
    v = Vsc(bus_from=dc, bus_to=ac)
    grid.add_vsc(v)
    assert grid.vscs[0] is v and type(grid.vscs[0]) is Vsc
    grid.delete_vsc(v)
    assert grid.vscs == []


@needs_grid
@needs_line_types
def test_line_in_a_grid():
    grid = pymivo.MultiCircuit(1)
    b1, b2 = bus(name="b1"), bus(name="b2")
    line = pymivo.Line(1, bus_from=b1, bus_to=b2, r=0.01)
    grid.add_line(line)
    assert grid.lines[0] is line and grid.lines[0].bus_to is b2
    grid.lines[0].R = 0.02
    assert line.R == 0.02
    with pytest.raises(IndexError, match="^The number of time steps must match the circuit.$"):
        grid.add_line(pymivo.Line(2))
    grid.delete_line_at(0)
    assert grid.lines == []


def test_boolean_and_number_conversions():
    d = DcLine(1, active=None, monitor_loading=0, r=2)
    assert values(d.active) == [False] and values(d.monitor_loading) == [False] and d.R == 2.0
    with pytest.raises(TypeError):
        DcLine(1, active="yes")
