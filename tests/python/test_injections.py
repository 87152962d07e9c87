"""Injection devices from Python: the injection bases, generators and their capability curves,
batteries, loads, shunts, static generators, external grids, switched shunts and current injections."""
import gc
import re
import sys

import pytest

import pymivo as pm
from pymivo import (Battery, BuildStatus, ControllableShunt, CurrentInjection, DeviceType, ExternalGrid,
                    ExternalGridMode, Generator, GeneratorControlMode, GeneratorQCurve, InjectionParent, Load,
                    LoadParent, PhysicalDevice, Profilebool, Profiledouble, Profileint, Shunt,
                    ShuntConnectionType, ShuntControlMode, ShuntParent, StaticGenerator)

needs = lambda *names: pytest.mark.skipif(not all(hasattr(pm, n) for n in names),
                                          reason="needs " + ", ".join(names))


# A generator's constructor takes a market unit (None by default), whose class comes with the catalogue objects.
needs_generator = needs("MarketUnit")


def dense(values):
    p = Profiledouble(len(values), 0.0, False)
    for i, v in enumerate(values):
        p.set(i, v)
    return p


def series(p):
    return (p.to_list(), p.is_sparse)


# ---------------------------------------------------------------- injection bases

def test_injection_and_load_parent_constructors():
    inj = InjectionParent(4, "i", "", "c", None, True, 2.5, 1.0, 2.0, 3.0, 4.0, BuildStatus.Planned,
                          DeviceType.GeneratorDevice)
    assert series(inj.cost) == ([2.5] * 4, True) and series(inj.active) == ([True] * 4, True)
    assert (inj.mttf, inj.mttr, inj.capex, inj.opex) == (1.0, 2.0, 3.0, 4.0)
    assert inj.bus is None and inj.get_code() == "c" and re.fullmatch(r"[0-9a-f]{32}", inj.get_idtag())
    # The injection's own status hides the physical part's, which stays Commissioned.
    assert inj.build_status == BuildStatus.Planned
    assert PhysicalDevice.build_status.__get__(inj) == BuildStatus.Commissioned
    inj.set_active_val(False)
    assert inj.active.to_list() == [False] * 4

    lp = LoadParent(4, "l", "", "", None, True, 10.0, 2.0, 1.0, 0, 0, 0, 0, BuildStatus.Commissioned,
                    DeviceType.LoadDevice)
    assert series(lp.P) == ([10.0] * 4, False) and series(lp.Q) == ([2.0] * 4, False) and lp.cost.is_sparse
    lp.set_P_val(5.0)
    assert series(lp.P) == ([5.0] * 4, True)
    lp.set_Q_val(-1.0)
    assert lp.Q.to_list() == [-1.0] * 4
    assert lp.get_device_type() == DeviceType.LoadDevice


@pytest.mark.parametrize("call", [
    lambda: InjectionParent(1, "i", "", "", None, True, 0.0, 0, 0, 0, 0, BuildStatus.Commissioned),
    lambda: LoadParent(1, "l", "", "", None, True, 1.0, 1.0, 0.0, 0, 0, 0, 0, BuildStatus.Commissioned),
    lambda: InjectionParent(-1, "i", "", "", None, True, 0.0, 0, 0, 0, 0, BuildStatus.Commissioned,
                            DeviceType.LoadDevice),
    lambda: ShuntParent(1, "s", "", "", None, True, 1.0, 2.0, 3.0, 4.0, 0.0, 0, 0, 0, 0, BuildStatus.Commissioned),
])
def test_base_constructors_need_every_argument(call):
    with pytest.raises(TypeError):
        call()


def test_injection_base_refusals_and_bus():
    b = pm.Bus()
    sg = StaticGenerator(2, b)
    assert sg.bus is b
    sg.bus = None
    assert sg.bus is None
    with pytest.raises(TypeError):
        sg.cost = None
    with pytest.raises(TypeError):
        sg.P = None
    with pytest.raises(TypeError):
        sg.bus = Load(2)
    assert sg.cost.to_list() == [1200.0] * 2
    with pytest.raises(AttributeError):
        sg.not_a_property = 1


@needs("Associations")
def test_technologies_is_a_view_and_assignment_copies():
    g = Load(2)
    t = g.technologies
    assert type(t) is pm.Associations and g.technologies is t
    g.technologies = pm.Associations(DeviceType.Technology)
    assert g.technologies is t
    with pytest.raises(TypeError):
        g.technologies = None
    del g
    gc.collect()
    assert type(t) is pm.Associations


@needs("Facility")
def test_facility_reference():
    ld = Load(1)
    assert ld.facility is None
    f = pm.Facility()
    ld.facility = f
    assert ld.facility is f
    ld.facility = None
    assert ld.facility is None


def test_shunt_parent_fields_and_admittance_setters():
    s = ShuntParent(1, "s", "", "", None, True, 1.0, 2.0, 3.0, 4.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                    BuildStatus.Commissioned, DeviceType.ShuntDevice)
    assert s.bus is None and s.conn == ShuntConnectionType.GroundedStar
    assert [s.G.to_list(), s.B.to_list(), s.G0.to_list(), s.B0.to_list()] == [[1.0], [2.0], [3.0], [4.0]]
    for name in ("Ga", "Gb", "Gc", "Ba", "Bb", "Bc"):
        assert getattr(s, name).to_list() == [0.0]
        with pytest.raises(AttributeError):
            setattr(s, name, Profiledouble(1, 0.0, True))
    s.set_Gb_val(5.0)
    assert s.Gb.to_list() == [5.0] and s.Ga.to_list() == [0.0]
    # Another length is accepted; an empty dense series cannot give the first step and is refused whole.
    s.G = dense([7.0, 8.0, 9.0])
    assert s.G.to_list() == [7.0, 8.0, 9.0]
    view = s.B
    for name in ("G", "B", "G0", "B0"):
        before = getattr(s, name).to_list()
        with pytest.raises(IndexError):
            setattr(s, name, Profiledouble(0, 0.0, False))
        assert getattr(s, name).to_list() == before
    assert view.to_list() == [2.0]
    s.conn = ShuntConnectionType.Delta
    assert s.conn == ShuntConnectionType.Delta and s.G.to_list() == [7.0, 8.0, 9.0]


# ---------------------------------------------------------------- capability curve

def test_q_curve_new_and_default_shapes():
    c = GeneratorQCurve()
    assert c.get_data() == [] and c.get_data_by_type() == ([], [], [])
    for call in (c.get_q_limits, c.get_qmin, c.get_qmax):
        with pytest.raises(ValueError):
            call(1.0)
    c.make_default_q_curve(100, -30, 60, 3)
    assert c.get_data() == [[0.0, -30.0, 60.0], [90.0, -30.0, pytest.approx(43.58898943540674, abs=1e-12)],
                            [100.0, 0.0, 0.0]]
    assert str(c.get_data()[2][1]) == "-0.0"
    P, qmin, qmax = c.get_data_by_type()
    assert P == [0.0, 90.0, 100.0] and qmin == [-30.0, -30.0, -0.0]
    c.make_default_q_curve(100, -50, 50)
    flat = [x for point in c.get_data() for x in point]
    assert flat == pytest.approx([0, -50, 50, 93.30127018922192, -35.984343554910204, 35.984343554910204,
                                  100, 0, 0], abs=1e-12)
    c.make_default_q_curve(Snom=100, Qmin=-200, Qmax=200, n=1)
    assert c.get_data() == [[0.0, -100.0, 100.0]]
    # One point gives its limits everywhere.
    assert c.get_q_limits(-1e9) == c.get_q_limits(1e9) == (-100.0, 100.0)
    with pytest.raises(ValueError, match=r"^Number of points must be at least 1\.$"):
        c.make_default_q_curve(100, -50, 50, 0)
    assert c.get_data() == [[0.0, -100.0, 100.0]]


@pytest.mark.parametrize("P, limits", [(45, (-30.0, 51.79449471770337)), (95, (-15.0, 21.79449471770337)),
                                       (-5, (-30.0, 60.0)), (120, (-0.0, 0.0)), (0, (-30.0, 60.0))])
def test_q_curve_limits_interpolate_and_clamp(P, limits):
    c = GeneratorQCurve()
    c.make_default_q_curve(100, -30, 60, 3)
    # Hand check: between (0, -30, 60) and (90, -30, sqrt(100^2 - 90^2)) the upper limit is linear in P.
    assert c.get_q_limits(P) == pytest.approx(limits, abs=1e-12)
    assert (c.get_qmin(P), c.get_qmax(P)) == pytest.approx(limits, abs=1e-12)


@needs_generator
def test_q_curve_equality_and_refusals():
    def one(p):
        g = Generator(1, q_points=[[p, 0.0, 0.0]])
        return g.q_curve

    assert one(0.0) == one(1e-6)
    assert not (one(0.0) == one(2e-6))
    assert not (one(0.0) == Generator(1, q_points=[[0, 0, 0], [1, 0, 0]]).q_curve)
    assert GeneratorQCurve() == GeneratorQCurve()
    assert GeneratorQCurve.__hash__ is None
    with pytest.raises(TypeError):
        GeneratorQCurve() == None  # noqa: E711
    with pytest.raises(TypeError):
        GeneratorQCurve().make_default_q_curve(100, -1, 1, 1.5)
    with pytest.raises(TypeError):
        GeneratorQCurve().get_q_limits(P=1.0)


# ---------------------------------------------------------------- generator

GEN_DEFAULTS = dict(
    Vset=[1.0] * 3, qmin_set=[-9999.0] * 3, qmax_set=[9999.0] * 3, Snom=9999.0, Pmin=[0.0] * 3,
    Pmax=[9999.0] * 3, cost=[1.0] * 3, Cost2=[0.0] * 3, Cost0=[0.0] * 3, Sbase=100.0, enabled_dispatch=[True] * 3,
    mttf=0.0, mttr=0.0, custom_q_points=False, use_reactive_power_curve=False, R1=1e-20, X1=1e-20, R0=1e-20,
    X0=1e-20, R2=1e-20, X2=1e-20, capex=0.0, opex=0.0, srap_enabled=[True] * 3,
    build_status=BuildStatus.Commissioned, must_run=[False] * 3, startup_cost=0.0, shutdown_cost=0.0,
    min_time_up=0.0, min_time_down=0.0, ramp_up=1e20, ramp_down=1e20, control_mode=GeneratorControlMode.V,
    is_controlled=True, k_droop=1.0, dead_band=0.0, power_factor=[0.8] * 3, Pf=[0.8] * 3, rs=0.0, xs=0.0,
    xm=0.0, rr=0.0, xr=0.0, freq=60.0, market_unit_share=[1.0] * 3, tpe="", is_static_generator=False,
    P=[0.0] * 3, Q=[0.0] * 3, active=[True] * 3)

GEN_KEYWORDS = dict(
    P=50.0, Q=5.0, vset=1.02, Qmin=-40.0, Qmax=60.0, Snom=120.0, active=False, Pmin=10.0, Pmax=90.0, Cost=2.0,
    Cost2=0.1, Cost0=7.0, Sbase=50.0, enabled_dispatch=False, mttf=10.0, mttr=2.0,
    use_reactive_power_curve=True, r1=0.01, x1=0.1, r0=0.02, x0=0.2, r2=0.03, x2=0.3, capex=5.0, opex=6.0,
    srap_enabled=False, build_status=BuildStatus.Planned, must_run=True, startup_cost=1.0, shutdown_cost=2.0,
    min_time_up=3.0, min_time_down=4.0, ramp_up=5.0, ramp_down=6.0, control_mode=GeneratorControlMode.QVDroop,
    k_droop=2.0, dead_band=0.01, power_factor=0.9, rs=0.1, xs=0.2, xm=0.3, rr=0.4, xr=0.5, freq=50.0,
    market_unit_share=0.5, tpe="hydro", is_static_generator=True)

GEN_KEYWORD_READS = dict(
    P=[50.0] * 2, Q=[5.0] * 2, Vset=[1.02] * 2, qmin_set=[-40.0] * 2, qmax_set=[60.0] * 2, Snom=120.0,
    active=[False] * 2, Pmin=[10.0] * 2, Pmax=[90.0] * 2, cost=[2.0] * 2, Cost2=[0.1] * 2, Cost0=[7.0] * 2,
    Sbase=50.0, enabled_dispatch=[False] * 2, mttf=10.0, mttr=2.0, use_reactive_power_curve=True, R1=0.01,
    X1=0.1, R0=0.02, X0=0.2, R2=0.03, X2=0.3, capex=5.0, opex=6.0, srap_enabled=[False] * 2,
    build_status=BuildStatus.Planned, must_run=[True] * 2, startup_cost=1.0, shutdown_cost=2.0,
    min_time_up=3.0, min_time_down=4.0, ramp_up=5.0, ramp_down=6.0, control_mode=GeneratorControlMode.QVDroop,
    is_controlled=False, k_droop=2.0, dead_band=0.01, power_factor=[0.9] * 2, rs=0.1, xs=0.2, xm=0.3, rr=0.4,
    xr=0.5, freq=50.0, market_unit_share=[0.5] * 2, tpe="hydro", is_static_generator=True)


def read(obj, name):
    v = getattr(obj, name)
    return v.to_list() if hasattr(v, "to_list") else v


@needs_generator
def test_generator_defaults():
    g = Generator(3)
    assert {k: read(g, k) for k in GEN_DEFAULTS} == GEN_DEFAULTS
    assert g.get_name() == "gen" and g.bus is None and g.get_device_type() == DeviceType.GeneratorDevice
    assert not g.P.is_sparse and not g.Q.is_sparse and g.Pmin.is_sparse and g.Vset.is_sparse
    assert g.q_curve.get_data() == [[0.0, -9999.0, 9999.0]]
    assert g.control_bus.to_list() == [None] * 3
    assert type(g.Sbase) is float and type(g.qmin_set.get(0)) is float
    assert Generator.__init__.__doc__.count("Constructor for Generator.") == 1


@needs_generator
def test_generator_every_keyword():
    g = Generator(2, None, "g1", "", "c1", **GEN_KEYWORDS)
    assert {k: read(g, k) for k in GEN_KEYWORD_READS} == GEN_KEYWORD_READS
    assert g.get_name() == "g1" and g.get_code() == "c1"
    # The default curve is one point built from the rating and the clamped limits.
    assert g.q_curve.get_data() == [[0.0, -40.0, 60.0]] and not g.custom_q_points


@needs_generator
def test_generator_control_mode_and_q_points():
    assert Generator(3, is_controlled=False).control_mode == GeneratorControlMode.Q
    g = Generator(3, is_controlled=False, control_mode=GeneratorControlMode.QVDroop)
    assert g.control_mode == GeneratorControlMode.QVDroop
    assert not Generator(3, control_mode=GeneratorControlMode.Q).is_controlled
    g.is_controlled = True
    assert g.control_mode == GeneratorControlMode.V
    g.control_mode = GeneratorControlMode.QVDroop
    g.is_controlled = False
    assert g.control_mode == GeneratorControlMode.Q

    g = Generator(1, q_points=[(10, -5, 5), [0, -1, 1]])
    assert g.custom_q_points and g.q_curve.get_data() == [[10.0, -5.0, 5.0], [0.0, -1.0, 1.0]]
    for bad in ([[0, 1]], [[0, 1, 2, 3]], [0, 1, 2], "abc", [["a", 1, 2]]):
        with pytest.raises(TypeError):
            Generator(1, q_points=bad)
    with pytest.raises(TypeError):
        Generator(-1)
    with pytest.raises(TypeError):
        Generator(1.5)


@needs_generator
def test_generator_step_reads_and_fills():
    g = Generator(0)
    with pytest.raises(IndexError, match=re.escape("__n (which is 0) >= this->size() (which is 0)")):
        g.get_P_at(0)
    assert g.get_Pmin_at(0) == 0.0 and g.get_Pmax_at(5) == 9999.0
    g = Generator(3, P=50.0)
    assert g.get_P_at(2) == 50.0
    with pytest.raises(IndexError):
        g.get_P_at(3)
    with pytest.raises(TypeError):
        g.get_P_at(-1)
    g.set_P_val(20.0)
    assert g.get_P_at(3) == g.get_P_at(1000) == 20.0 and series(g.P) == ([20.0] * 3, True)
    g.set_Pmin_val(1.0)
    g.set_Pmax_val(2.0)
    assert (g.get_Pmin_at(0), g.get_Pmax_at(0)) == (1.0, 2.0)
    fills = dict(set_srap_enabled_val=("srap_enabled", False), set_Q_val=("Q", 3.0), set_vset_val=("Vset", 1.1),
                 set_cost2_val=("Cost2", 0.5), set_cost0_val=("Cost0", 9.0), set_qmin_set_val=("qmin_set", -1.0),
                 set_qmax_set_val=("qmax_set", 1.0), set_market_unit_share_val=("market_unit_share", 0.3),
                 set_cost_val=("cost", 4.0), set_active_val=("active", False))
    for method, (name, value) in fills.items():
        getattr(g, method)(value)
        assert getattr(g, name).to_list() == [value] * 3, method
    g.set_power_factor_val(0.9)
    assert g.Pf.to_list() == g.power_factor.to_list() == [0.9] * 3 and g.Q.to_list() == [3.0] * 3
    b = pm.Bus()
    g.set_control_bus_val(b)
    assert all(x is b for x in g.control_bus.to_list())
    g.set_control_bus_val(None)
    assert g.control_bus.to_list() == [None] * 3


@needs_generator
def test_generator_views_and_copies():
    g = Generator(3)
    for name in ("P", "Q", "power_factor", "Vset", "Cost2", "Cost0", "srap_enabled", "must_run",
                 "market_unit_share", "control_bus"):
        assert getattr(g, name) is getattr(g, name), name
    g.P.set(0, 5.0)
    assert g.get_P_at(0) == 5.0
    # Copies: a read is a new profile each time; changing it changes nothing until assigned back.
    for name in ("Pmin", "Pmax", "qmin_set", "qmax_set", "enabled_dispatch"):
        assert getattr(g, name) is not getattr(g, name), name
    p = g.Pmin
    p.set(0, 5.0)
    assert g.get_Pmin_at(0) == 0.0
    g.Pmin = p
    assert g.get_Pmin_at(0) == 5.0
    e = g.enabled_dispatch
    e.fill(False)
    assert g.enabled_dispatch.to_list() == [True] * 3
    # Assigning copies in, whatever the length.
    d = dense([float(i) for i in range(10)])
    g.P = d
    d.set(9, -1.0)
    assert g.get_P_at(9) == 9.0 and len(g.P) == 10
    g.Pf = Profiledouble(3, 0.95, True)
    assert g.power_factor.to_list() == [0.95] * 3
    for name in ("P", "Pmin", "qmin_set", "enabled_dispatch", "q_curve", "emissions", "fuels"):
        with pytest.raises(TypeError):
            setattr(g, name, None)
    assert len(g.P) == 10


@needs_generator
def test_generator_q_curve_view_and_copy_in():
    g = Generator(1, Snom=100, Qmin=-30, Qmax=60)
    c = g.q_curve
    assert c is g.q_curve
    c.make_default_q_curve(100, -30, 60, 3)
    assert len(g.q_curve.get_data()) == 3
    other = GeneratorQCurve()
    other.make_default_q_curve(50, -10, 10, 1)
    g.q_curve = other
    other.make_default_q_curve(50, -10, 10, 4)
    assert g.q_curve.get_data() == [[0.0, -10.0, 10.0]] and c.get_data() == [[0.0, -10.0, 10.0]]
    g.q_curve = g.q_curve  # self-assignment is harmless
    assert c.get_data() == [[0.0, -10.0, 10.0]]


@needs_generator
def test_generator_views_keep_their_device_alive():
    g = Generator(2, P=7.0)
    before = sys.getrefcount(g)
    views = [g.P, g.q_curve, g.active, g.cost]
    assert sys.getrefcount(g) > before
    del g
    gc.collect()
    assert views[0].to_list() == [7.0, 7.0] and views[1].get_data() == [[0.0, -9999.0, 9999.0]]
    assert views[2].to_list() == [True, True] and views[3].to_list() == [1.0, 1.0]


def test_views_keep_their_device_alive():
    ld = Load(2, P=3.0)
    before = sys.getrefcount(ld)
    g_view, p_view = ld.G, ld.P
    assert sys.getrefcount(ld) == before + 2
    del ld
    gc.collect()
    g_view.set(0, 4.0)
    assert g_view.to_list() == [4.0, 0.0] and p_view.to_list() == [3.0, 3.0]
    s = Shunt(1, G=2.0)
    ga = s.Ga
    del s
    gc.collect()
    assert ga.to_list() == [0.0]


@needs("MarketUnit")
def test_generator_market_unit():
    g = Generator(1)
    assert g.market_unit is None
    mu = pm.MarketUnit()
    g.market_unit = mu
    assert g.market_unit is mu
    g.market_unit = None
    assert g.market_unit is None
    assert Generator(1, market_unit=mu).market_unit is mu


@needs("Associations", "MarketUnit")
def test_generator_emissions_and_fuels():
    g = Generator(1)
    e, f = g.emissions, g.fuels
    assert type(e) is type(f) is pm.Associations and e is g.emissions and f is g.fuels and e is not f
    g.fuels = pm.Associations(DeviceType.FuelDevice)
    g.emissions = g.emissions
    assert g.fuels is f
    for name in ("emissions", "fuels"):
        with pytest.raises(TypeError):
            setattr(g, name, None)


# ---------------------------------------------------------------- battery

@needs_generator
def test_battery_defaults_and_storage_values():
    b = Battery(24)
    assert b.get_name() == "batt" and b.device_type == DeviceType.BatteryDevice
    assert b.get_device_type() == DeviceType.GeneratorDevice
    assert (b.soc, b.soc_0, b.min_soc_charge, b.min_energy, b.energy, b.avg_efficiency) == \
        (0.8, 0.8, 0.645, 2999.7, 7999.200000000001, 0.9)
    assert b.control_mode == GeneratorControlMode.V and b.q_curve.get_data() == [[0.0, -9999.0, 9999.0]]
    assert b.get_Pmin_at(0) == -9999.0 and b.Cost2.to_list() == [0.0] * 24 and b.ramp_up == 1e20
    assert isinstance(b, Generator)

    b = Battery(24, Enom=100, soc=0.2, min_soc=0.1, max_soc=0.9)
    assert (b.energy, b.min_energy, b.min_soc_charge) == (20.0, 10.0, 0.5)
    assert Battery(24, is_controlled=False).control_mode == GeneratorControlMode.Q
    b = Battery(24, charge_efficiency=0.9, discharge_efficiency=0.8)
    assert b.avg_efficiency == 0.8500000000000001
    b.charge_efficiency = 1.0
    assert b.avg_efficiency == 0.9
    with pytest.raises(AttributeError):
        b.avg_efficiency = 1.0
    b = Battery(24)
    b.Enom = 50
    assert b.energy == 7999.200000000001
    kept = b.device_type
    b.device_type = DeviceType.LoadDevice
    assert kept == DeviceType.BatteryDevice and b.get_device_type() == DeviceType.GeneratorDevice
    b.set_device_type(DeviceType.ShuntDevice)
    assert b.device_type == DeviceType.LoadDevice
    for name, value in dict(max_soc=0.95, min_soc=0.2, min_soc_charge=0.4, charge_per_cycle=0.2,
                            discharge_per_cycle=0.3, soc_0=0.5, soc=0.6, min_energy=1.0, energy=2.0,
                            discharge_efficiency=0.7).items():
        setattr(b, name, value)
        assert getattr(b, name) == value
    with pytest.raises(TypeError):
        Battery(-1)
    with pytest.raises(TypeError):
        Battery(24, control_mode=None)
    b = Battery(2, None, "b", "", "", 5.0, 0.9, 1.01, True, -1.0, 1.0, 10.0, 20.0, -3.0, 3.0, 2.0, True, 50.0,
                True, 1.0, 2.0, Q=1.5)
    assert (b.P.to_list(), b.Pf.to_list(), b.Q.to_list(), b.Enom, b.Sbase) == ([5.0] * 2, [0.9] * 2, [1.5] * 2,
                                                                              20.0, 50.0)


# ---------------------------------------------------------------- load

LOAD_PHASES = [f"{q}{k}" for q in ("P", "Q", "Ir", "Ii", "G", "B") for k in (1, 2, 3)]


def test_load_defaults_and_keywords():
    ld = Load(24)
    assert ld.get_name() == "Load" and re.fullmatch(r"[0-9a-f]{32}", ld.get_idtag()) and ld.bus is None
    assert ld.build_status == BuildStatus.Commissioned and ld.conn == ShuntConnectionType.GroundedStar
    assert ld.cost.to_list() == [1200.0] * 24 and ld.get_device_type() == DeviceType.LoadDevice
    for name in ["P", "Q", "G", "B", "Ir", "Ii"] + LOAD_PHASES:
        p = getattr(ld, name)
        assert p.to_list() == [0.0] * 24 and p.is_sparse == (name not in ("P", "Q")), name
    assert (ld.n_customers, ld.contracted_power) == (0, 0.0)

    kw = {name.lower(): float(i + 1) for i, name in enumerate(LOAD_PHASES)}
    ld = Load(2, None, "l", "", "", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, False, 8.0, 9.0, 10.0, 11.0,
              BuildStatus.Planned, n_customers=12, contracted_power=13.0, **kw)
    got = [ld.G.get(0), ld.B.get(0), ld.Ir.get(0), ld.Ii.get(0), ld.P.get(0), ld.Q.get(0), ld.cost.get(0),
           ld.active.get(0), ld.mttf, ld.mttr, ld.capex, ld.opex, ld.build_status]
    assert got == [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, False, 8.0, 9.0, 10.0, 11.0, BuildStatus.Planned]
    assert [getattr(ld, n).to_list() for n in LOAD_PHASES] == [[float(i + 1)] * 2 for i in range(18)]
    assert (ld.n_customers, ld.contracted_power) == (12, 13.0)
    assert Load(24, p2=1.5).P2.to_list() == [1.5] * 24
    for bad in (dict(nt=-1), dict(nt=24, n_customers=2 ** 31), dict(nt=1, P="x")):
        with pytest.raises(TypeError):
            Load(**bad)
    # Dense series too long to allocate: the allocation errors, and nothing is made.
    for cls in (Load, StaticGenerator, CurrentInjection, ExternalGrid):
        with pytest.raises(ValueError, match=r"^cannot create std::vector larger than max_size\(\)$"):
            cls(2 ** 62)
        with pytest.raises(MemoryError):
            cls(2 ** 59)


def test_load_profiles_fills_and_conn():
    ld = Load(0)
    ld.set_G_val(5.0)
    assert len(ld.G) == 0
    ld = Load(24)
    assert ld.G is ld.G and ld.P is ld.P
    ld.G.set(3, 2.0)
    assert ld.G.get(3) == 2.0
    p = Profiledouble(10, 1.0, True)
    ld.G = p
    p.set(0, 9.0)
    assert ld.G.to_list() == [1.0] * 10
    ld.B = dense([1.0, 2.0])
    ld.set_B_val(0.3)
    assert series(ld.B) == ([0.3, 0.3], True)
    ld = Load(24)
    for name in ["G", "B", "Ir", "Ii"] + LOAD_PHASES:
        getattr(ld, f"set_{name}_val")(2.5)
        assert getattr(ld, name).to_list() == [2.5] * 24, name
        with pytest.raises(TypeError):
            setattr(ld, name, None)
    old = ld.conn
    ld.conn = ShuntConnectionType.Delta
    assert ld.conn == ShuntConnectionType.Delta and old == ShuntConnectionType.GroundedStar
    ld.n_customers = 7
    ld.contracted_power = 1.5
    assert (ld.n_customers, ld.contracted_power) == (7, 1.5)


# ---------------------------------------------------------------- shunts

def test_shunt_constructor():
    s = Shunt(24)
    assert s.get_name() == "Load" and s.bus is None and s.get_device_type() == DeviceType.ShuntDevice
    assert s.active.to_list() == [True] * 24 and s.cost.to_list() == [0.0] * 24
    for name in ("G", "B", "G0", "B0", "Ga", "Gb", "Gc", "Ba", "Bb", "Bc"):
        assert getattr(s, name).to_list() == [0.0] * 24
    assert s.conn == ShuntConnectionType.GroundedStar and s.build_status == BuildStatus.Commissioned
    assert len(Shunt(0).G) == 0
    s = Shunt(24, None, "sh", "", "", 1.0, 2.0, True, 0.0, 0.0, 0.5, 0.6)
    assert [s.G.get(0), s.B.get(0), s.G0.get(0), s.B0.get(0)] == [1.0, 2.0, 0.5, 0.6]
    s = Shunt(3, G=3.0, mttf=1.0, mttr=2.0, capex=3.0, opex=4.0, build_status=BuildStatus.Planned, active=False)
    assert series(s.G) == ([3.0] * 3, True) and s.G.sparse_array.data == {}
    assert (s.mttf, s.mttr, s.capex, s.opex, s.build_status, s.active.get(0)) == \
        (1.0, 2.0, 3.0, 4.0, BuildStatus.Planned, False)
    s.set_G_val(5.0)
    assert series(s.G) == ([5.0] * 3, True)
    with pytest.raises(TypeError):
        Shunt(-1)


def test_controllable_shunt_defaults_and_tables():
    cs = ControllableShunt(1)
    assert cs.get_name() == "Controllable Shunt" and cs.get_device_type() == DeviceType.ControllableShuntDevice
    assert (cs.g_steps, cs.b_steps, cs.control_mode) == ([0.0], [0.0], ShuntControlMode.Continuous)
    assert (cs.Vmin, cs.Vmax, cs.Vax, cs.Vset.get(0)) == (0.9, 1.1, 1.1, 1.0)
    assert [cs.G.get(0), cs.B.get(0), cs.G0.get(0), cs.B0.get(0)] == [1e-20] * 4
    assert (cs.get_bmin(), cs.get_bmax(), cs.bmin, cs.bmax) == (0.0, 0.0, 0.0, 0.0)
    assert isinstance(cs.step, Profileint) and cs.step.to_list() == [1] and cs.cost.get(0) == 1200.0
    assert cs.control_bus.to_list() == [None]

    cs = ControllableShunt(2, number_of_steps=3, g_per_step=0.1, b_per_step=0.5)
    assert cs.b_steps == [0.5, 1.0, 1.5] and cs.g_steps == [0.1, 0.2, 0.1 * 3]
    assert (cs.get_bmin(), cs.get_bmax()) == (0.5, 1.5)
    cs.bmin, cs.bmax = -2.0, 3.0
    assert (cs.get_bmin(), cs.get_bmax(), cs.bmin, cs.bmax) == (-2.0, 3.0, -2.0, 3.0)
    cs.bmin, cs.bmax = 0.0, 0.0
    assert (cs.get_bmin(), cs.get_bmax()) == (0.5, 1.5)
    # A reactor bank: the limits are the smallest and the largest step.
    assert (ControllableShunt(1, number_of_steps=2, b_per_step=-1.0).get_bmin(),
            ControllableShunt(1, number_of_steps=2, b_per_step=-1.0).get_bmax()) == (-2.0, -1.0)
    empty = ControllableShunt(2, number_of_steps=0)
    assert (empty.g_steps, empty.b_steps, empty.get_bmin(), empty.get_bmax()) == ([], [], -9999.0, 9999.0)
    with pytest.raises(ValueError, match=r"^cannot create std::vector larger than max_size\(\)$"):
        ControllableShunt(2, number_of_steps=-1)
    zero = ControllableShunt(0)
    assert len(zero.step) == len(zero.Vset) == len(zero.G1) == 0 and zero.b_steps == [0.0]


def test_controllable_shunt_members():
    b1, b2 = pm.Bus(), pm.Bus()
    cs = ControllableShunt(2, b1, "cs", "", "k", 2, 2, 0.1, 0.2, 100.0, False, 1.0, 2.0, 3.0, 4.0, 1.01, 0.95,
                           1.05, 1.0, 2.0, 3.0, 4.0, b2, ShuntControlMode.Discrete, BuildStatus.Planned,
                           0.1, 0.2, 0.3, 0.4, 0.5, 0.6, -1.0, 1.0, -5.0, 5.0)
    assert cs.bus is b1 and all(x is b2 for x in cs.control_bus.to_list()) and cs.step.to_list() == [2, 2]
    assert (cs.control_mode, cs.build_status, cs.Vmin, cs.Vmax, cs.gmin, cs.gmax, cs.bmin, cs.bmax) == \
        (ShuntControlMode.Discrete, BuildStatus.Planned, 0.95, 1.05, -1.0, 1.0, -5.0, 5.0)
    assert [getattr(cs, n).get(0) for n in ("G1", "G2", "G3", "B1", "B2", "B3")] == [0.1, 0.2, 0.3, 0.4, 0.5, 0.6]
    assert (cs.Vset.get(1), cs.cost.get(0), cs.active.get(0), cs.mttf, cs.opex) == (1.01, 100.0, False, 1.0, 4.0)
    cs.Vax = 1.07
    assert cs.Vmax == 1.07
    cs.Vmax = 1.08
    assert cs.Vax == 1.08
    cs = ControllableShunt(1)
    cs.b_steps = [1, 2, 3, 4, 5.5]
    assert cs.get_bmax() == 5.5 and cs.bmax == 5.5
    g = cs.g_steps
    g.append(1.0)
    assert cs.g_steps == [0.0]
    cs.g_steps = g
    assert cs.g_steps == [0.0, 1.0]
    cs.set_step_val(3)
    assert series(cs.step) == ([3], True)
    for bad in (1.5, 2 ** 31):
        with pytest.raises(TypeError):
            cs.set_step_val(bad)
    with pytest.raises(TypeError):
        ControllableShunt(1, step=2 ** 31)
    cs.step = Profileint(4, 2, False)
    assert cs.step.to_list() == [2] * 4
    cs.step.set(0, 5)
    assert cs.step.get(0) == 5
    cs.set_control_bus_val(b1)
    assert cs.control_bus.to_list() == [b1]
    cs.set_control_bus_val(None)
    assert cs.control_bus.to_list() == [None]
    cs.set_vset_val(1.02)
    assert cs.Vset.to_list() == [1.02]
    cs.Vset = Profiledouble(5, 1.0, True)
    assert len(cs.Vset) == 5
    with pytest.raises(TypeError):
        cs.control_mode = 2
    cs.control_mode = ShuntControlMode.Locked
    assert cs.control_mode == ShuntControlMode.Locked


# ---------------------------------------------------------------- static generator, external grid, current

def test_static_generator():
    sg = StaticGenerator(4)
    assert sg.get_name() == "Load" and sg.get_code() == "" and re.fullmatch(r"[0-9a-f]{32}", sg.get_idtag())
    assert series(sg.P) == ([0.0] * 4, False) and series(sg.Q) == ([0.0] * 4, False)
    assert series(sg.cost) == ([1200.0] * 4, True) and series(sg.active) == ([True] * 4, True)
    assert sg.get_device_type() == DeviceType.StaticGeneratorDevice and sg.build_status == BuildStatus.Commissioned
    b = pm.Bus()
    sg = StaticGenerator(3, bus=b, P=5.0, Q=-2.0)
    assert sg.P.to_list() == [5.0] * 3 and sg.Q.to_list() == [-2.0] * 3 and sg.bus is b
    sg = StaticGenerator(2, build_status=BuildStatus.Planned)
    assert sg.build_status == BuildStatus.Planned
    assert PhysicalDevice.build_status.__get__(sg) == BuildStatus.Commissioned
    assert StaticGenerator(2, None, "sg1").get_name() == "sg1"
    sg = StaticGenerator(1, None, "s", "", "", 1.0, 2.0, 3.0, False, 4.0, 5.0, 6.0, 7.0, BuildStatus.Planned)
    assert (sg.cost.get(0), sg.active.get(0), sg.mttf, sg.mttr, sg.capex, sg.opex) == (3.0, False, 4.0, 5.0,
                                                                                       6.0, 7.0)
    assert len(StaticGenerator(nt=0).P) == 0


def test_external_grid():
    eg = ExternalGrid(24)
    assert eg.get_name() == "External grid" and eg.mode == ExternalGridMode.PQ and eg.substituted_device_id == ""
    assert series(eg.Vm) == ([1.0] * 24, True) and series(eg.Va) == ([0.0] * 24, True)
    assert series(eg.P) == ([0.0] * 24, False) and eg.cost.to_list() == [1200.0] * 24
    assert eg.active.to_list() == [True] * 24 and eg.get_device_type() == DeviceType.ExternalGridDevice
    b = pm.Bus()
    eg = ExternalGrid(2, b, "e", "", "", False, "dev1", 1.05, 10.0, 3.0, 4.0, 1.0, 2.0, ExternalGridMode.VD,
                      5.0, 6.0, BuildStatus.Planned)
    assert (eg.bus is b, eg.active.get(0), eg.substituted_device_id, eg.Vm.get(0), eg.Va.get(1), eg.P.get(0),
            eg.Q.get(1), eg.mttf, eg.mttr, eg.mode, eg.capex, eg.opex, eg.build_status) == \
        (True, False, "dev1", 1.05, 10.0, 3.0, 4.0, 1.0, 2.0, ExternalGridMode.VD, 5.0, 6.0, BuildStatus.Planned)
    eg.mode = ExternalGridMode.PV
    eg.substituted_device_id = "x"
    assert (eg.mode, eg.substituted_device_id) == (ExternalGridMode.PV, "x")
    eg.Vm = dense([1.0, 1.01, 1.02])
    eg.set_vm_val(0.98)
    eg.set_va_val(-3.0)
    assert series(eg.Vm) == ([0.98] * 3, True) and eg.Va.to_list() == [-3.0] * 2
    with pytest.raises(TypeError):
        ExternalGrid(2, mode=None)
    assert len(ExternalGrid(0).Vm) == 0


def test_current_injection():
    ci = CurrentInjection(8)
    assert ci.get_name() == "CurrentInjection" and ci.get_device_type() == DeviceType.CurrentInjectionDevice
    assert series(ci.Ir) == ([0.0] * 8, False) and series(ci.Ii) == ([0.0] * 8, False)
    assert ci.cost.to_list() == [1200.0] * 8 and ci.active.to_list() == [True] * 8
    ci.set_ir_val(0.5)
    ci.set_ii_val(-0.5)
    assert series(ci.Ir) == ([0.5] * 8, True) and ci.Ii.to_list() == [-0.5] * 8
    p = dense([1.0, 2.0])
    ci.Ii = p
    p.set(0, 7.0)
    assert ci.Ii.to_list() == [1.0, 2.0]
    ci = CurrentInjection(2, None, "c", "", "", 0.1, 0.2, 5.0, False, 1.0, 2.0, 3.0, 4.0, BuildStatus.Planned)
    assert (ci.Ir.get(0), ci.Ii.get(1), ci.cost.get(0), ci.active.get(0), ci.mttf, ci.mttr, ci.capex, ci.opex,
            ci.build_status) == (0.1, 0.2, 5.0, False, 1.0, 2.0, 3.0, 4.0, BuildStatus.Planned)
    assert len(CurrentInjection(0).Ir) == 0


def test_python_subclass_behaves_as_its_base():
    class MyLoad(Load):
        def __init__(self):
            super().__init__(3, P=2.0)

    ld = MyLoad()
    assert ld.P.to_list() == [2.0] * 3 and isinstance(ld, LoadParent) and ld.get_name() == "Load"


# ---------------------------------------------------------------- a small grid from Python

@needs("MultiCircuit", "Line", "MarketUnit")
def test_small_grid_from_python():
    nt = 2
    grid = pm.MultiCircuit(nt, "small")
    buses = [pm.Bus(nt, f"B{i}", Vnom=20.0) for i in range(3)]
    for b in buses:
        grid.add_bus(b)
    lines = [pm.Line(nt, "L01", bus_from=buses[0], bus_to=buses[1], r=0.01, x=0.1),
             pm.Line(nt, "L12", bus_from=buses[1], bus_to=buses[2], r=0.01, x=0.1)]
    for ln in lines:
        grid.add_line(ln)
    gen = Generator(nt, buses[0], "G0", P=50.0, vset=1.02)
    bat = Battery(nt, buses[1], "BAT", Enom=10.0)
    bat2 = Battery(nt, buses[2], "BAT2")
    loads = [Load(nt, buses[1], "L1", P=20.0, Q=5.0), Load(nt, buses[2], "L2", P=30.0, Q=8.0)]
    cs = ControllableShunt(nt, buses[2], "CS", number_of_steps=2, b_per_step=5.0, control_bus=buses[2])
    grid.add_generator(gen)
    grid.add_generator(bat)
    grid.add_battery(bat2)
    for ld in loads:
        grid.add_load(ld)
    grid.add_controllable_shunt(cs)
    with pytest.raises(IndexError, match="The number of time steps must match the circuit."):
        grid.add_load(Load(nt + 1))

    assert list(grid.buses) == buses and list(grid.lines) == lines
    assert list(grid.generators) == [gen, bat] and type(grid.generators[1]) is Battery
    assert list(grid.batteries) == [bat2] and list(grid.loads) == loads and list(grid.controllable_shunts) == [cs]
    assert grid.lines[1].bus_to is buses[2] and grid.loads[1].bus is buses[2]
    assert grid.generators[0].get_P_at(1) == 50.0 and grid.generators[0].Vset.to_list() == [1.02] * nt
    assert grid.generators[1].Enom == 10.0 and grid.controllable_shunts[0].b_steps == [5.0, 10.0]
    # Editing through the grid's lists edits the very devices that were added.
    grid.loads[0].set_P_val(25.0)
    assert loads[0].P.to_list() == [25.0] * nt


@pytest.mark.parametrize("cls, name, doc", [
    (InjectionParent, "build_status", "Build status of the injection device."),
    (LoadParent, "Q", "Reactive power profile (MVAr).\n\n:getter: Get the reactive power profile.\n:setter: Set the "
                      "reactive power profile."),
    (ShuntParent, "B0", "Zero-sequence susceptance profile (MVAr @ v=1 p.u.).\n\n:getter: Get the zero-sequence "
                        "susceptance profile.\n:setter: Set the zero-sequence susceptance profile."),
    (Generator, "Pf", "Quenlo-compatible alias for power_factor."),
    (Generator, "must_run", "P >= Pmin constraint. Used in OPF with unit commitment active.."),
    (Battery, "device_type", "Device type of the battery."),
    (Load, "Ir", "Profile for real current in MW."),
    (ControllableShunt, "Vax", "Backward-compatible alias for Vmax."),
    (ControllableShunt, "Vmin", "minimum voltage to control when in discrete mode."),
    (ExternalGrid, "substituted_device_id", "Substituted device ID."),
])
def test_property_docstrings(cls, name, doc):
    assert cls.__dict__[name].__doc__ == doc


@pytest.mark.parametrize("func, tail", [
    (GeneratorQCurve.make_default_q_curve, "Generate a default Q-curve based on the given parameters."),
    (LoadParent.set_P_val, "Set the active power value.\n\n:param val: Active power value (MW)."),
    (Shunt.__init__, ":param G0/B0: Zero-sequence conductance and susceptance (MW / MVAr at v = 1 p.u.).\n"
                     ":param capex/opex: Capital and annual operating expenditure.\n:param build_status: "
                     "Construction / service status enumeration."),
    (Generator.__init__, ":param k_droop: QV droop gain.\n:param dead_band: QV droop dead band.\n"),
    (ControllableShunt.get_bmax, "Get maximum susceptance."),
])
def test_method_docstrings(func, tail):
    # pybind11 puts the signature before the text and a line break after it.
    assert func.__doc__.rstrip("\n").endswith(tail.rstrip("\n"))
