"""The numerical circuit from Python: data blocks, index sets, circuit matrices, NumericalCircuit and compile."""
import gc
import re

import numpy as np
import pytest
import scipy.sparse as sp

import pymivo as pm
from pymivo import (ActiveBranchData, AdmittanceMatrices, BatteryData, BranchParentData, BusData, BusMode,
                    ConnectivityMatrices, ConverterControlType, FastDecoupledAdmittanceMatrices, GeneratorControlMode,
                    GeneratorData, HvdcControlType, HvdcData, LinearAdmittanceMatrices, LoadData, NumericalCircuit,
                    PassiveBranchData, SeriesAdmittanceMatrices, ShuntData, SimulationIndices, TapModuleControl,
                    TapPhaseControl, VscData, WindingsConnection)

needs = lambda *names: pytest.mark.skipif(not all(hasattr(pm, n) for n in names),
                                          reason="needs " + ", ".join(names))

INDEX = "Mat::operator(): index out of bounds"
INDEX_RE = re.escape(INDEX)
DIMS = "Incompatible buffer dimensions"


def check(value, dtype, expected):
    assert isinstance(value, np.ndarray) and value.dtype == dtype and value.ndim == 1
    np.testing.assert_array_equal(value, np.asarray(expected, dtype=dtype))


# ---------------------------------------------------------------- data blocks: construction

CONSTRUCTION = [
    # block, sizes, property, dtype (None: a list), expected contents
    (BusData, (3,), "active", np.int32, [1, 1, 1]),
    (BusData, (3,), "Vbus", np.complex128, [0, 0, 0]),
    (BusData, (3,), "angle_min", np.float64, [-3.14] * 3),
    (BusData, (3,), "angle_max", np.float64, [3.14] * 3),
    (BusData, (3,), "areas", np.int64, [0, 0, 0]),
    (BusData, (3,), "original_idx", np.uint64, [0, 1, 2]),
    (BusData, (3,), "names", None, ["", "", ""]),
    (BusData, (3,), "is_vm_controlled", None, [False] * 3),
    (BranchParentData, (3, 5), "active", np.int32, [1, 1, 1]),
    (BranchParentData, (3, 5), "monitor_loading", np.int32, [1, 1, 1]),
    (BranchParentData, (3, 5), "F", np.int64, [0, 0, 0]),
    (BranchParentData, (3, 5), "original_idx", np.uint64, [0, 1, 2]),
    (BranchParentData, (3, 5), "reducible", None, [False] * 3),
    (PassiveBranchData, (2, 3), "B2", np.float64, [0, 0]),
    (PassiveBranchData, (2, 3), "virtual_tap_f", np.float64, [1, 1]),
    (PassiveBranchData, (2, 3), "conn", None, [WindingsConnection.GG] * 2),
    (ActiveBranchData, (2, 4), "tap_module", np.float64, [1, 1]),
    (ActiveBranchData, (2, 4), "tap_module_min", np.float64, [0.1, 0.1]),
    (ActiveBranchData, (2, 4), "tap_module_max", np.float64, [1.5, 1.5]),
    (ActiveBranchData, (2, 4), "tap_angle_min", np.float64, [-6.28, -6.28]),
    (ActiveBranchData, (2, 4), "vset", np.float64, [1, 1]),
    (ActiveBranchData, (2, 4), "tap_controlled_buses", np.int64, [0, 0]),
    (ActiveBranchData, (2, 4), "tap_phase_control_mode", None, [TapPhaseControl.fixed] * 2),
    (HvdcData, (2, 3), "control_mode", None, [HvdcControlType.type_1_Pset] * 2),
    (HvdcData, (2, 3), "dispatchable", np.int32, [0, 0]),
    (VscData, (2, 4), "control1", None, [ConverterControlType.Vm_ac] * 2),
    (VscData, (2, 4), "control2", None, [ConverterControlType.P_ac] * 2),
    (VscData, (2, 4), "control1_val_max", np.float64, [9999.0] * 2),
    (VscData, (2, 4), "control2_val_droop", np.float64, [0.1] * 2),
    (VscData, (2, 4), "control1_droop_val_min", np.float64, [0.9] * 2),
    (VscData, (2, 4), "min_ac_voltage", np.float64, [0.1] * 2),
    (VscData, (2, 4), "F_dcn", np.int64, [-1, -1]),
    (VscData, (2, 4), "control2_branch_idx", np.int64, [-1, -1]),
    (GeneratorData, (2, 5), "control_mode", None, [GeneratorControlMode.V] * 2),
    (GeneratorData, (2, 5), "availability", np.float64, [0, 0]),
    (GeneratorData, (2, 5), "is_at_dc_bus", np.int32, [0, 0]),
    (GeneratorData, (2, 5), "controllable_bus_idx", np.int64, [0, 0]),
    (BatteryData, (2, 4), "e_max", np.float64, [0, 0]),
    (BatteryData, (2, 4), "efficiency", np.float64, [1, 1]),
    (BatteryData, (2, 4), "original_idx", np.uint64, [0, 1]),
    (LoadData, (3, 5), "S", np.complex128, [0, 0, 0]),
    (LoadData, (3, 5), "active", np.int32, [0, 0, 0]),
    (ShuntData, (2, 4), "controllable_bus_idx", np.int64, [0, 0]),
    (ShuntData, (2, 4), "Y", np.complex128, [0, 0]),
]


@pytest.mark.parametrize("cls,sizes,name,dtype,expected", CONSTRUCTION)
def test_block_construction(cls, sizes, name, dtype, expected):
    block = cls(*sizes)
    value = getattr(block, name)
    if dtype is None:
        assert isinstance(value, list) and value == expected
    else:
        check(value, dtype, expected)
    # Zero-sized blocks are valid and empty.
    empty = cls(*[0] * len(sizes))
    assert len(getattr(empty, name)) == 0


def test_block_sizes_and_special_values():
    b = BusData(3)
    assert b.nbus == 3 and [int(t.value) for t in b.bus_types] == [0, 0, 0]
    g = GeneratorData(2, 5)
    assert (g.nelm, g.nbus) == (2, 5) and g.name_to_idx == {}
    c = BranchParentData(3, 5)
    m = c.C_branch_bus_f
    assert isinstance(m, sp.csc_matrix) and m.shape == (3, 5) and m.nnz == 0 and m.dtype == np.int32
    assert ActiveBranchData(2, 4).any_pf_control is False
    # Inheritance as in the engine.
    assert isinstance(PassiveBranchData(1, 1), BranchParentData) and isinstance(HvdcData(1, 1), BranchParentData)
    assert isinstance(VscData(1, 1), BranchParentData) and isinstance(BatteryData(1, 1), GeneratorData)
    assert not isinstance(ActiveBranchData(1, 1), BranchParentData) and not hasattr(ActiveBranchData(1, 1), "names")
    names = [n for n in VscData.__dict__ if not n.startswith("_")]
    assert names[:3] == ["Kdp", "F_dcn", "alpha1"]


@pytest.mark.parametrize("cls,sizes", [(BusData, (-1,)), (BusData, (2.0,)), (LoadData, (1, -1)),
                                       (ShuntData, (2.0, 1)), (GeneratorData, ("1", 1))])
def test_block_construction_refuses_bad_sizes(cls, sizes):
    with pytest.raises(TypeError):
        cls(*sizes)


# ---------------------------------------------------------------- data blocks: assignment

ACCEPTED = [
    # block, property, assigned value, dtype (None: list), read back
    (LoadData(3, 5), "S", [1.0, 2.0, 3.0], np.complex128, [1, 2, 3]),
    (LoadData(3, 5), "active", [True, False, True], np.int32, [1, 0, 1]),
    (LoadData(3, 5), "active", [1.7, 0.2, 2.9], np.int32, [1, 0, 2]),
    (LoadData(3, 5), "cost", [4.0], np.float64, [4.0]),
    (BusData(3), "Vbus", [1, 1j], np.complex128, [1, 1j]),
    (BranchParentData(3, 5), "rates", 5.0, np.float64, [5.0]),
    (BranchParentData(3, 5), "rates", (1, 2), np.float64, [1, 2]),
    (BranchParentData(3, 5), "original_idx", np.array([4, 5], dtype=np.int8), np.uint64, [4, 5]),
    (VscData(2, 4), "control1_bus_idx", [2.7, -1.0], np.int64, [2, -1]),
    (HvdcData(2, 3), "dispatchable", [1.9, 0.0], np.int32, [1, 0]),
    (ShuntData(2, 4), "Y", np.array([0.0, 1.5]), np.complex128, [0, 1.5]),
    (PassiveBranchData(2, 3), "X", [1, 2, 3], np.float64, [1, 2, 3]),
    (BusData(3), "is_vm_controlled", [1, 0, None], None, [True, False, False]),
    (BranchParentData(3, 5), "reducible", [True, False], None, [True, False]),
    (BranchParentData(3, 5), "names", ("a", "b"), None, ["a", "b"]),
    (BusData(3), "bus_types", [BusMode.PQ, BusMode.Slack], None, [BusMode.PQ, BusMode.Slack]),
    (BusData(3), "bus_types", (m for m in [BusMode.PV]), None, [BusMode.PV]),
    (BusData(3), "bus_types", {BusMode.PV}, None, [BusMode.PV]),
    (PassiveBranchData(2, 3), "conn", [WindingsConnection.SD, WindingsConnection.DD], None,
     [WindingsConnection.SD, WindingsConnection.DD]),
    (ActiveBranchData(2, 4), "tap_module_control_mode", [TapModuleControl.Vm, TapModuleControl.Qt], None,
     [TapModuleControl.Vm, TapModuleControl.Qt]),
    (HvdcData(2, 3), "control_mode", (HvdcControlType.type_0_free,) * 2, None, [HvdcControlType.type_0_free] * 2),
    (VscData(2, 4), "control2", [ConverterControlType.Q_ac] * 2, None, [ConverterControlType.Q_ac] * 2),
    (GeneratorData(2, 5), "control_mode", [GeneratorControlMode.Q, GeneratorControlMode.QVDroop], None,
     [GeneratorControlMode.Q, GeneratorControlMode.QVDroop]),
]


@pytest.mark.parametrize("block,name,value,dtype,expected", ACCEPTED)
def test_block_assignment_accepted(block, name, value, dtype, expected):
    setattr(block, name, value)
    got = getattr(block, name)
    if dtype is None:
        assert got == expected
    else:
        check(got, dtype, expected)


REFUSED = [
    # block, property, assigned value, exception, message
    (BusData(3), "bus_types", [1, 2], TypeError, None),
    (BusData(3), "bus_types", "PQ", TypeError, None),
    (BusData(3), "bus_types", BusMode.PQ, TypeError, None),
    (BusData(3), "bus_types", [BusMode.PQ, None], TypeError, None),
    (GeneratorData(2, 5), "control_mode", [0, 2], TypeError, None),
    (GeneratorData(2, 5), "control_mode", [BusMode.PQ], TypeError, None),
    (GeneratorData(2, 5), "control_mode", [None], TypeError, None),
    (ActiveBranchData(2, 4), "tap_module_control_mode", [TapPhaseControl.Pf], TypeError, None),
    (PassiveBranchData(2, 3), "conn", [4, 5], TypeError, None),
    (VscData(2, 4), "control1", [4, 4], TypeError, None),
    (HvdcData(2, 3), "control_mode", [0, 1], TypeError, None),
    (BranchParentData(3, 5), "names", "ab", TypeError, None),
    (LoadData(3, 5), "S", "abc", TypeError, None),
    (LoadData(3, 5), "nelm", -1, TypeError, None),
    (ShuntData(2, 4), "nbus", 2.0, TypeError, None),
    (GeneratorData(2, 5), "name_to_idx", {"a": 2 ** 31}, TypeError, None),
    (GeneratorData(2, 5), "name_to_idx", {"a": 1.0}, TypeError, None),
    (GeneratorData(2, 5), "name_to_idx", [("a", 1)], TypeError, None),
    (BusData(3), "areas", [[1, 2]], RuntimeError, DIMS),
    (BranchParentData(3, 5), "F", [[1, 2], [3, 4]], RuntimeError, DIMS),
    (LoadData(3, 5), "mttf", [[1.0, 2.0]], RuntimeError, DIMS),
    (VscData(2, 4), "ysvs", [[1.0, 2.0]], RuntimeError, DIMS),
    (BusData(3), "Vbus", np.zeros((2, 2), dtype=complex), RuntimeError, DIMS),
]


@pytest.mark.parametrize("block,name,value,exc,message", REFUSED)
def test_block_assignment_refused(block, name, value, exc, message):
    before = getattr(block, name)
    with pytest.raises(exc) as info:
        setattr(block, name, value)
    if message:
        assert str(info.value) == message
    after = getattr(block, name)
    if isinstance(before, np.ndarray):
        np.testing.assert_array_equal(after, before)
    else:
        assert after == before


def test_block_reads_are_copies_and_sizes_store_only_the_number():
    load = LoadData(3, 5)
    s = load.S
    s[0] = 1 + 1j
    check(load.S, np.complex128, [0, 0, 0])
    load.S = s
    check(load.S, np.complex128, [1 + 1j, 0, 0])
    load.nelm = 10
    assert load.nelm == 10 and len(load.S) == 3
    g = GeneratorData(2, 5)
    g.name_to_idx = {"b": 2, "a": 1}
    assert list(g.name_to_idx.items()) == [("a", 1), ("b", 2)]
    import types
    g.name_to_idx = types.MappingProxyType({"c": 3})
    assert g.name_to_idx == {"c": 3}
    bat = BatteryData(2, 4)
    bat.enom = [10, 20]
    check(bat.e_min, np.float64, [0, 0])
    a = ActiveBranchData(2, 4)
    a.any_pf_control = True
    assert a.any_pf_control is True
    a.any_pf_control = 0
    assert a.any_pf_control is False
    with pytest.raises(AttributeError):
        BranchParentData(1, 1).C_branch_bus_f = sp.csc_matrix((1, 1), dtype=np.int32)
    with pytest.raises(AttributeError):
        load.new_attribute = 1


def test_connectivity_entry_setters():
    d = PassiveBranchData(2, 3)
    d.set_C_branch_bus_f(1, 2)
    d.set_C_branch_bus_t(0, 0)
    np.testing.assert_array_equal(d.C_branch_bus_f.toarray(), [[0, 0, 0], [0, 0, 1]])
    np.testing.assert_array_equal(d.C_branch_bus_t.toarray(), [[1, 0, 0], [0, 0, 0]])
    for args in [(2, 0), (0, 3), (5, 5)]:
        with pytest.raises(IndexError, match="SpMat::operator\\(\\): out of bounds"):
            d.set_C_branch_bus_f(*args)
    with pytest.raises(TypeError):
        d.set_C_branch_bus_t(-1, 0)
    assert d.C_branch_bus_f.nnz == 1


# ---------------------------------------------------------------- index sets and matrices

def test_simulation_indices():
    empty = SimulationIndices()
    for name in ["pq", "pv", "pqv", "p", "vd", "no_slack"]:
        check(getattr(empty, name), np.uint64, [])
    assert empty.types == []

    si = SimulationIndices(np.array([1.0, 5.0, 3.0]), [BusMode.PV, BusMode.PV, BusMode.PQ])
    check(si.vd, np.uint64, [1])
    check(si.pv, np.uint64, [0])
    check(si.pq, np.uint64, [2])
    check(si.no_slack, np.uint64, [0, 2])
    assert si.types[1] == BusMode.Slack
    for P, slack in [([-2.0, -1.0, 0.5], 0), ([2.0, 2.0, 0.5], 0)]:
        s = SimulationIndices(np.array(P), [BusMode.PV, BusMode.PV, BusMode.PQ])
        check(s.vd, np.uint64, [slack])
    s = SimulationIndices(np.array([9.0, 1.0]), [BusMode.Slack, BusMode.PV])
    check(s.vd, np.uint64, [0])
    check(s.pv, np.uint64, [1])

    si.update_bus_types(np.array([7], dtype=np.uint64), np.array([8], dtype=np.uint64))
    check(si.pq, np.uint64, [7])
    check(si.pv, np.uint64, [8])
    check(si.no_slack, np.uint64, [0, 2])
    u = lambda *v: np.array(v, dtype=np.uint64)
    si.update_bus_types(u(1), u(2), u(3), u(4))
    check(si.pqv, np.uint64, [3])
    check(si.p, np.uint64, [4])
    check(si.vd, np.uint64, [1])


def test_simulation_indices_errors(capfd):
    with pytest.raises(RuntimeError, match="^BusMode to string failed$"):
        SimulationIndices(np.array([1.0]), BusData(1).bus_types)
    assert "SimulationIndices::SimulationIndices -> Trying to set an unknown Bus type...0" in capfd.readouterr().err
    with pytest.raises(IndexError, match=INDEX_RE):
        SimulationIndices(np.array([1.0]), [BusMode.PV, BusMode.PV])
    with pytest.raises(TypeError):
        SimulationIndices(np.array([1.0]), [1])


def test_connectivity_and_admittance_matrix_classes():
    Cf = sp.csc_matrix(np.array([[1, 0, 0], [0, 1, 0]], dtype=np.int32))
    Ct = sp.csc_matrix(np.array([[0, 1, 0], [0, 0, 1]], dtype=np.int32))
    conn = ConnectivityMatrices(Cf, Ct, np.array([1, 0], dtype=np.int32))
    assert conn.Cf.dtype == np.int32
    np.testing.assert_array_equal(conn.Cf.toarray(), [[1, 0, 0], [0, 0, 0]])
    np.testing.assert_array_equal(conn.Ct.toarray(), [[0, 1, 0], [0, 0, 0]])
    with pytest.raises(TypeError):
        ConnectivityMatrices("Cf", Ct, np.array([1, 0], dtype=np.int32))

    empty = AdmittanceMatrices()
    assert empty.Ybus.shape == (0, 0) and len(empty.yff) == 0

    B1 = sp.csc_matrix(np.array([[2.0, -1.0], [-1.0, 2.0]]))
    fd = FastDecoupledAdmittanceMatrices(B1, 2 * B1)
    np.testing.assert_array_equal(fd.B2.toarray(), 2 * B1.toarray())
    ser = SeriesAdmittanceMatrices(sp.csc_matrix(B1 * (1 + 1j)), np.array([1j, 0]))
    assert ser.Yseries.dtype == np.complex128
    check(ser.Yshunt, np.complex128, [1j, 0])


def test_reduced_b_matrices_and_their_position_checks():
    dense = np.array([[10.0 * i + j + 1 for j in range(3)] for i in range(3)])
    lin = LinearAdmittanceMatrices(sp.csc_matrix(dense), sp.csc_matrix((2, 3)))
    u = lambda *v: np.array(v, dtype=np.uint64)
    np.testing.assert_array_equal(lin.get_Bred(u(2, 0)).toarray(), dense[np.ix_([2, 0], [2, 0])])
    assert lin.get_Bred(u()).shape == (0, 0)
    assert lin.get_Bslack(u(1, 2), u()).shape == (2, 0)
    np.testing.assert_array_equal(lin.get_Bslack(u(1, 2), u(0)).toarray(), dense[np.ix_([1, 2], [0])])
    for call, exc, text in [
        (lambda: lin.get_Bred(u(0, 3)), IndexError, INDEX),
        (lambda: lin.get_Bslack(u(1), u(3)), IndexError, INDEX),
        (lambda: lin.get_Bred(u(0, 2, 0)), ValueError, "Repeated bus position 0"),
        (lambda: lin.get_Bslack(u(1, 1), u(0)), ValueError, "Repeated bus position 1"),
        (lambda: lin.get_Bslack(u(1), u(2, 2)), ValueError, "Repeated bus position 2"),
    ]:
        with pytest.raises(exc) as info:
            call()
        assert str(info.value) == text


# ---------------------------------------------------------------- NumericalCircuit

def sized_circuit():
    return NumericalCircuit(3, 2, 0, 0, 1, 1, 0, 0, 100.0, 5)


def test_circuit_constructors():
    nc = sized_circuit()
    assert nc.Sbase == 100.0 and nc.t_idx == 5
    assert nc.bus_data.nbus == 3 and nc.passive_branch_data.nelm == 2 and nc.active_branch_data.nelm == 2
    assert nc.load_data.nelm == 1 and nc.generator_data.nelm == 1 and nc.battery_data.nelm == 0
    with pytest.raises(TypeError):
        NumericalCircuit(3, 2, 0, 0, 1, 1, 0, -1, 100.0, 5)
    with pytest.raises(TypeError):
        NumericalCircuit()

    blocks = [BusData(2), ActiveBranchData(1, 2), PassiveBranchData(1, 2), HvdcData(0, 2), VscData(0, 2),
              GeneratorData(0, 2), BatteryData(0, 2), LoadData(1, 2), ShuntData(0, 2)]
    full = NumericalCircuit(50.0, 0, *blocks)
    blocks[0].Vnom = [1.0, 2.0]
    check(full.bus_data.Vnom, np.float64, [0, 0])
    assert full.Sbase == 50.0 and full.load_data.nelm == 1
    for i in range(len(blocks)):
        args = list(blocks)
        args[i] = None
        with pytest.raises(TypeError):
            NumericalCircuit(50.0, 0, *args)


def test_block_views_keep_the_circuit_alive():
    nc = sized_circuit()
    bus = nc.bus_data
    bus.Vnom = [10.0, 20.0, 30.0]
    check(nc.bus_data.Vnom, np.float64, [10, 20, 30])
    load = nc.load_data
    del nc
    gc.collect()
    check(bus.Vnom, np.float64, [10, 20, 30])
    assert load.nelm == 1
    nc = sized_circuit()
    with pytest.raises(AttributeError):
        nc.bus_data = BusData(3)
    with pytest.raises(AttributeError):
        nc.Sbase = 1.0


def test_sized_circuit_methods():
    nc = sized_circuit()
    with pytest.raises(RuntimeError, match="BusMode to string failed"):
        nc.get_simulation_indices(None)
    with pytest.raises(TypeError):
        nc.get_simulation_indices()
    check(nc.set_contingencies_status([], False), np.float64, [0, 0, 0])
    assert nc.set_remedial_actions_status([], True) is None
    with pytest.raises(TypeError):
        nc.set_contingencies_status([None], False)
    with pytest.raises(TypeError):
        nc.set_contingencies_status("ab", False)
    with pytest.raises(TypeError):
        nc.get_island(np.array([0], dtype=np.uint64), None)
    with pytest.raises(TypeError):
        nc.split_into_islands(None)
    with pytest.raises(IndexError, match=INDEX_RE):
        nc.get_island(np.array([0, 7], dtype=np.uint64), pm.Logger())


@pytest.mark.parametrize("block,column,value,method", [
    ("load_data", "bus_idx", [9], "get_power_injections"),
    ("load_data", "S", [], "get_power_injections_pu"),
    ("load_data", "I", [], "get_current_injections"),
    ("load_data", "Y", [], "get_admittance_injections_pu"),
    ("shunt_data", "Y", [], "get_yshunt_bus_pu"),
    ("shunt_data", "bus_idx", [9], "get_yshunt_bus_pu"),
    ("generator_data", "bus_idx", [9], "get_power_injections"),
    ("generator_data", "p", [], "get_power_injections"),
])
def test_circuit_methods_check_what_they_read(block, column, value, method):
    nc = sized_circuit()
    nc.load_data.active = [1]
    nc.generator_data.active = [1]
    nc.shunt_data.nelm = 1
    nc.shunt_data.active = [1]
    nc.shunt_data.Y = [1j]
    nc.shunt_data.bus_idx = [0]
    setattr(getattr(nc, block), column, value)
    with pytest.raises(IndexError) as info:
        getattr(nc, method)()
    assert str(info.value) == INDEX


# ---------------------------------------------------------------- compile of a grid built in Python

def meshed_grid():
    """Four buses at one nominal voltage, five lines (one loop through all), one load and one shunt."""
    grid = pm.MultiCircuit(1, "meshed")
    buses = [pm.Bus(1, f"B{i}", Vnom=20.0, is_slack=(i == 0)) for i in range(4)]
    for b in buses:
        grid.add_bus(b)
    specs = [(0, 1, 0.01, 0.10, 0.02), (1, 2, 0.02, 0.15, 0.00), (2, 3, 0.015, 0.12, 0.01),
             (3, 0, 0.03, 0.20, 0.04), (0, 2, 0.005, 0.05, 0.00)]
    # Lines need the line-type classes for their template arguments; without them the branches are series
    # reactances (no charging), which compile into the same passive-branch block.
    if hasattr(pm, "OverheadLineType"):
        for k, (f, t, r, x, b) in enumerate(specs):
            grid.add_line(pm.Line(1, f"L{k}", bus_from=buses[f], bus_to=buses[t], r=r, x=x, b=b))
    else:
        specs = [(f, t, r, x, 0.0) for (f, t, r, x, b) in specs]
        for k, (f, t, r, x, b) in enumerate(specs):
            grid.add_series_reactance(pm.SeriesReactance(1, f"L{k}", bus_from=buses[f], bus_to=buses[t], r=r, x=x))
    grid.add_load(pm.Load(1, buses[2], "LD", P=30.0, Q=10.0))
    return grid, buses, specs


needs_grid = needs("MultiCircuit", "SeriesReactance", "Load")


@needs_grid
def test_compile_reads_as_described():
    grid, buses, specs = meshed_grid()
    logger = pm.Logger()
    nc = pm.compile(grid, logger)
    assert isinstance(nc, NumericalCircuit) and nc.Sbase == 100.0 and nc.t_idx == 0
    bus = nc.bus_data
    assert bus.nbus == 4 and bus.names == ["B0", "B1", "B2", "B3"]
    check(bus.Vbus, np.complex128, [1, 1, 1, 1])
    check(bus.Vnom, np.float64, [20.0] * 4)
    assert bus.bus_types == [BusMode.Slack, BusMode.PQ, BusMode.PQ, BusMode.PQ]
    br = nc.passive_branch_data
    check(br.F, np.int64, [s[0] for s in specs])
    check(br.T, np.int64, [s[1] for s in specs])
    check(nc.load_data.S, np.complex128, [30 + 10j])
    check(nc.get_power_injections(), np.complex128, [0, 0, -30 - 10j, 0])
    check(nc.get_power_injections_pu(), np.complex128, [0, 0, -0.3 - 0.1j, 0])
    assert len(nc.get_current_injections()) == 4 and len(nc.get_admittance_injections_pu()) == 4
    check(nc.get_yshunt_bus_pu(), np.complex128, [0, 0, 0, 0])
    qmax, qmin = nc.get_reactive_power_limits()
    check(qmax, np.float64, [1e20] * 4)
    check(qmin, np.float64, [-1e20] * 4)
    si = nc.get_simulation_indices(None)
    check(si.vd, np.uint64, [0])
    check(si.pq, np.uint64, [1, 2, 3])
    adj = nc.get_adjacency(False)
    assert adj.dtype == np.int32 and adj.shape == (4, 4)
    np.testing.assert_array_equal(adj.diagonal(), [3, 2, 3, 2])

    # Changing a block through its view changes the circuit.
    nc.load_data.S = [60 + 20j]
    check(nc.get_power_injections(), np.complex128, [0, 0, -60 - 20j, 0])
    # The default logger is one object shared by the calls that omit it.
    assert isinstance(pm.compile(grid), NumericalCircuit)
    with pytest.raises(TypeError):
        pm.compile(None)
    with pytest.raises(TypeError):
        pm.compile(grid, t_idx=-1)
    with pytest.raises(TypeError):
        pm.compile(grid, None)


@needs_grid
def test_a_time_index_past_the_grid_is_named():
    grid = meshed_grid()[0]  # one step: only index 0 is valid
    for call in (lambda: pm.compile(grid, t_idx=1), lambda: pm.power_flow_3ph(grid, t_idx=7)):
        with pytest.raises(IndexError, match=r"^t_idx (1|7) is out of range: the grid has 1 time step \(0 to 0\)$"):
            call()
    with pytest.raises(IndexError, match="^t_idx 0 is out of range: the grid has no time steps$"):
        pm.compile(pm.MultiCircuit(0))


INJECTION_KINDS = [("Generator", "Generator"), ("Battery", "Battery"), ("Load", "Load"), ("Shunt", "Shunt"),
                   ("StaticGenerator", "Static Generator"), ("ExternalGrid", "External grid"),
                   ("CurrentInjection", "Current injection"), ("ControllableShunt", "Controllable shunt")]


@needs_grid
@pytest.mark.parametrize("cls, kind", INJECTION_KINDS)
def test_an_injection_at_a_bus_outside_the_grid_is_named(cls, kind):
    # As a branch to such a bus is: compile and the power flow refuse the grid, naming the device and the bus.
    grid = meshed_grid()[0]
    stranger = pm.Bus(1, "stranger", Vnom=20.0)
    device = getattr(pm, cls)(1, stranger, "G")
    getattr(grid, "add_" + re.sub(r"(?<!^)(?=[A-Z])", "_", cls).lower())(device)
    message = f"^{kind} 'G' is at a bus that is not one of the grid's buses: 'stranger'$"
    for call in (lambda: pm.compile(grid), lambda: pm.power_flow_3ph(grid)):
        with pytest.raises(IndexError, match=message):
            call()
    # Switched off (as a device left at a deleted bus may be), it is left out as a device without a bus: the
    # circuit and the three-phase power flow are those of the grid without it.
    device.active.fill(False)
    alone = meshed_grid()[0]
    np.testing.assert_array_equal(pm.compile(grid).get_power_injections(), pm.compile(alone).get_power_injections())
    assert pm.compile(grid).bus_data.bus_types == pm.compile(alone).bus_data.bus_types
    np.testing.assert_array_equal(pm.power_flow_3ph(grid).V, pm.power_flow_3ph(alone).V)
    device.active.fill(True)
    # On one of the grid's buses the same device compiles.
    device.bus = grid.buses[1]
    assert pm.compile(grid).bus_data.nbus == 4


@needs_grid
def test_ybus_equals_a_numpy_pi_model():
    grid, buses, specs = meshed_grid()
    nc = pm.compile(grid, pm.Logger())
    br = nc.passive_branch_data
    R, X, G, B, F, T = br.R, br.X, br.G, br.B, br.F, br.T
    n = nc.bus_data.nbus
    Y = np.zeros((n, n), dtype=complex)
    for k in range(len(R)):
        ys = 1.0 / (R[k] + 1j * X[k])
        ysh2 = (G[k] + 1j * B[k]) / 2
        f, t = F[k], T[k]
        Y[f, f] += ys + ysh2
        Y[t, t] += ys + ysh2
        Y[f, t] -= ys
        Y[t, f] -= ys
    adm = nc.get_admittance_matrices()
    Ybus = adm.Ybus
    assert isinstance(Ybus, sp.csc_matrix) and Ybus.dtype == np.complex128
    np.testing.assert_allclose(Ybus.toarray(), Y, rtol=0, atol=1e-12)
    # The branch parameters (given in per unit) reached the block unchanged.
    np.testing.assert_allclose(R, [s[2] for s in specs], rtol=1e-12)
    np.testing.assert_allclose(X, [s[3] for s in specs], rtol=1e-12)
    np.testing.assert_allclose(B, [s[4] for s in specs], rtol=1e-12)
    assert adm.Ybus is not Ybus and (adm.Ybus != Ybus).nnz == 0
    assert adm.Yf.shape == (5, 4) and len(adm.yff) == 5

    # Linear matrices: the reduced ones are slices of a dense copy.
    conn = nc.get_connectivity_matrices()
    Cf, Ct = conn.Cf.toarray(), conn.Ct.toarray()
    b = 1.0 / X
    A = Cf - Ct
    Bf = np.diag(b) @ A
    Bbus = A.T @ Bf
    lin = LinearAdmittanceMatrices(sp.csc_matrix(Bbus), sp.csc_matrix(Bf))
    pqpv = np.array([3, 1, 2], dtype=np.uint64)
    vd = np.array([0], dtype=np.uint64)
    np.testing.assert_allclose(lin.get_Bred(pqpv).toarray(), Bbus[np.ix_(pqpv, pqpv)], atol=1e-12)
    np.testing.assert_allclose(lin.get_Bslack(pqpv, vd).toarray(), Bbus[np.ix_(pqpv, vd)], atol=1e-12)

    # Series and fast-decoupled matrices: None computes the connectivity itself.
    s1, s2 = nc.get_series_admittances(None), nc.get_series_admittances(conn)
    assert (s1.Yseries != s2.Yseries).nnz == 0
    np.testing.assert_array_equal(s1.Yshunt, s2.Yshunt)
    f1, f2 = nc.get_fast_decoupled_admittances(None), nc.get_fast_decoupled_admittances(conn)
    assert (f1.B1 != f2.B1).nnz == 0 and (f1.B2 != f2.B2).nnz == 0
    np.testing.assert_allclose(f1.B1.toarray(), A.T @ np.diag(1.0 / X) @ A, atol=1e-9)


@needs_grid
def test_islands_from_python():
    grid, buses, specs = meshed_grid()
    lone = pm.Bus(1, "lone", Vnom=20.0)
    grid.add_bus(lone)
    nc = pm.compile(grid, pm.Logger())
    islands = nc.split_into_islands()
    assert isinstance(islands, list) and len(islands) == 1 and islands[0].bus_data.nbus == 4
    both = nc.split_into_islands(pm.Logger(), False)
    assert [i.bus_data.nbus for i in both] == [4, 1]
    part = nc.get_island(np.array([0, 1], dtype=np.uint64), pm.Logger())
    assert part.bus_data.nbus == 2 and part.passive_branch_data.nelm == 1
    # The island is independent of the circuit.
    part.bus_data.Vnom = [1.0, 1.0]
    check(nc.bus_data.Vnom, np.float64, [20.0] * 5)


@needs_grid
@needs("Contingency")
def test_contingencies_and_remedial_actions_from_python():
    grid, buses, specs = meshed_grid()
    nc = pm.compile(grid, pm.Logger())
    line_id = nc.passive_branch_data.idtag[1]
    load_id = nc.load_data.idtag[0]
    off = pm.Contingency(device_idtag=line_id, prop=pm.ContingencyOperationTypes.Active, value=0.0)
    half = pm.Contingency(device_idtag=load_id, prop=pm.ContingencyOperationTypes.PowerPercentage, value=50.0)
    dP = nc.set_contingencies_status([off, half], False)
    check(nc.passive_branch_data.active, np.int32, [1, 0, 1, 1, 1])
    check(nc.load_data.S, np.complex128, [15 + 5j])
    assert dP.dtype == np.float64 and len(dP) == 4 and dP[2] != 0
    nc.set_contingencies_status([off, half], True)
    check(nc.passive_branch_data.active, np.int32, [1] * 5)
    check(nc.load_data.S, np.complex128, [30 + 10j])
    if hasattr(pm, "RemedialAction"):
        ra = pm.RemedialAction(device_idtag=load_id, prop=pm.ContingencyOperationTypes.PowerPercentage, value=200.0)
        nc.set_remedial_actions_status([ra], False)
        check(nc.load_data.S, np.complex128, [60 + 20j])
        nc.set_remedial_actions_status([ra], True)
        check(nc.load_data.S, np.complex128, [30 + 10j])
    with pytest.raises(TypeError):
        nc.set_remedial_actions_status([None], False)


# ---------------------------------------------------------------- columns written from Python are checked where used

def full_circuit():
    """4 buses, 3 branches and one device of every kind, consistent, built through the block views."""
    nc = NumericalCircuit(4, 3, 1, 1, 1, 1, 1, 1, 100.0, 0)
    bus = nc.bus_data
    bus.bus_types = [BusMode.Slack, BusMode.PQ, BusMode.PV, BusMode.PQ]
    bus.Vbus = [1, 1, 1, 1]
    bus.idtag = ["bus0", "bus1", "bus2", "bus3"]
    br = nc.passive_branch_data
    br.F, br.T = [0, 1, 2], [1, 2, 0]
    br.R, br.X, br.B = [0.01] * 3, [0.1] * 3, [0.02] * 3
    br.idtag = ["br0", "br1", "br2"]
    br.reducible = [False, False, True]
    for k in range(3):
        br.set_C_branch_bus_f(k, [0, 1, 2][k])
        br.set_C_branch_bus_t(k, [1, 2, 0][k])
    h = nc.hvdc_data
    h.F, h.T, h.Pset, h.idtag = [0], [3], [10.0], ["hvdc0"]
    h.set_C_branch_bus_f(0, 0)
    h.set_C_branch_bus_t(0, 3)
    v = nc.vsc_data
    v.F, v.T, v.idtag, v.control1_bus_idx, v.F_dcn = [2], [3], ["vsc0"], [3], [3]
    v.set_C_branch_bus_f(0, 2)
    v.set_C_branch_bus_t(0, 3)
    ld = nc.load_data
    ld.bus_idx, ld.active, ld.S, ld.idtag = [1], [1], [20 + 5j], ["load0"]
    for g, tag in [(nc.generator_data, "gen0"), (nc.battery_data, "batt0")]:
        g.bus_idx, g.controllable_bus_idx, g.active, g.controllable = [2], [3], [1], [1]
        g.p, g.qmin, g.qmax, g.idtag = [15.0], [-10.0], [10.0], [tag]
    sh = nc.shunt_data
    sh.bus_idx, sh.controllable_bus_idx, sh.active, sh.controllable = [1], [3], [1], [1]
    sh.Y, sh.idtag = [5j], ["shunt0"]
    nc.active_branch_data.tap_controlled_buses = [-1, -1, -1]
    return nc


METHODS = [
    ("get_adjacency", (False,)), ("get_adjacency", (True,)), ("process_reducible_branches", ()),
    ("get_island", (np.arange(4, dtype=np.uint64), pm.Logger())), ("split_into_islands", (pm.Logger(), False, True)),
    ("get_power_injections", ()), ("get_power_injections_pu", ()), ("get_current_injections", ()),
    ("get_current_injections_pu", ()), ("get_admittance_injections", ()), ("get_admittance_injections_pu", ()),
    ("get_yshunt_bus_pu", ()), ("get_reactive_power_limits", ()), ("get_simulation_indices", (None,)),
    ("get_connectivity_matrices", ()), ("get_admittance_matrices", ()), ("get_series_admittances", (None,)),
    ("get_fast_decoupled_admittances", (None,)), ("set_contingencies_status", ([], False)),
]

BLOCKS = ["bus_data", "passive_branch_data", "active_branch_data", "hvdc_data", "vsc_data", "generator_data",
          "battery_data", "load_data", "shunt_data"]
POSITIONS = {"F", "T", "bus_idx", "controllable_bus_idx", "tap_controlled_buses", "F_dcn", "control1_bus_idx",
             "control2_bus_idx", "control1_branch_idx", "control2_branch_idx"}


def column_changes():
    """(block, column, value): every writable column emptied; every position column pointed past the circuit."""
    nc = full_circuit()
    out = []
    for block in BLOCKS:
        obj = getattr(nc, block)
        for name in dir(type(obj)):
            prop = getattr(type(obj), name)
            if name.startswith("_") or not isinstance(prop, property) or prop.fset is None:
                continue
            value = getattr(obj, name)
            if isinstance(value, (np.ndarray, list)):
                out.append((block, name, []))
                if name in POSITIONS:
                    out.append((block, name, [9] * len(value)))
            elif isinstance(value, int) and not isinstance(value, bool):
                out.append((block, name, value + 2))  # a size larger than the columns
    return out


def test_every_method_checks_the_columns_it_reads():
    refused = 0
    for block, column, value in column_changes():
        for method, args in METHODS:
            nc = full_circuit()
            setattr(getattr(nc, block), column, value)
            try:
                getattr(nc, method)(*args)
            except (IndexError, ValueError, RuntimeError):
                refused += 1
    assert refused > 100  # the table reaches the checks, not only columns nobody reads


def test_admittance_matrices_constructor_checks_its_inputs():
    y = 1 - 10j
    Ybus = sp.csc_matrix(np.array([[y, -y], [-y, y]]))
    Yf, Yt = sp.csc_matrix(np.array([[y, -y]])), sp.csc_matrix(np.array([[-y, y]]))
    c = lambda *v: np.array(v, dtype=np.complex128)
    i = lambda *v: np.array(v, dtype=np.int64)
    one = np.array([1.0])
    good = dict(Ybus=Ybus, Yf=Yf, Yt=Yt, Yshunt_bus=c(0, 0), ys=c(y), ysh2=c(0), vtap_f=one, vtap_t=one, yff=c(y),
                yft=c(-y), ytf=c(-y), ytt=c(y), F=i(0), T=i(1))
    adm = AdmittanceMatrices(*good.values())
    np.testing.assert_array_equal(adm.Ybus.toarray(), Ybus.toarray())
    check(adm.ytt, np.complex128, [y])
    for change, exc in [(dict(T=i(2)), IndexError), (dict(F=i(0, 1)), ValueError),
                        (dict(Yshunt_bus=c(0, 0, 0)), ValueError),
                        (dict(Ybus=sp.csc_matrix(np.diag([y, y]))), IndexError)]:
        args = dict(good, **change)
        with pytest.raises(exc):
            AdmittanceMatrices(*args.values())


# ---------------------------------------------------------------- device docstrings state the units compile uses

SBASE, VNOM = 100.0, 110.0  # Zbase = 121 Ω: a value read as Ω or per km would compile to another number


def doc_line(func, prefix):
    """The line of a docstring that starts with prefix."""
    lines = [ln for ln in func.__doc__.splitlines() if ln.startswith(prefix)]
    assert len(lines) == 1, (prefix, func.__doc__)
    return lines[0]


def prop_doc(cls, name):
    return next(c.__dict__[name].__doc__ for c in cls.__mro__ if name in c.__dict__)


def two_buses():
    grid = pm.MultiCircuit(1, "units")
    a, b = pm.Bus(1, "A", Vnom=VNOM, is_slack=True), pm.Bus(1, "B", Vnom=VNOM)
    grid.add_bus(a)
    grid.add_bus(b)
    return grid, a, b


def compiled(add, **options):
    grid, a, b = two_buses()
    add(grid, a, b)
    return pm.compile(grid, pm.Logger(), **options)


def line_r(g, a, b):
    g.add_line(pm.Line(1, bus_from=a, bus_to=b, r=0.02, x=0.1, length=10.0))


def line_b(g, a, b):
    g.add_line(pm.Line(1, bus_from=a, bus_to=b, r=0.0, x=0.1, b=0.04, length=10.0))


def ybus_shunt_at_from(nc):
    # Ybus(0, 0) = ys + ysh/2 for the one branch
    return nc.get_admittance_matrices().Ybus.toarray()[0, 0] - 1.0 / (0.1j)


def loading_gap(add_branch, rate):
    """|loading·rate − Sf| / |Sf| of the one branch after a power flow: 0 when the rate is in MVA, as Sf is."""
    grid, a, b = two_buses()
    add_branch(grid, a, b, rate)
    grid.add_load(pm.Load(1, b, "LD", P=40.0, Q=30.0))
    res = pm.multi_island_pf(grid, pm.PowerFlowOptions(tolerance=1e-10))
    sf = np.asarray(res.Sf).ravel()[0]
    assert abs(sf) > 49.0  # the 50 MVA load flows through it
    return abs(np.asarray(res.loading).ravel()[0] * rate - sf) / abs(sf)


def tap_angle_of_yft(nc):
    # yft = -ys / conj(m·e^{jθ}): with m = 1, -yft/ys = e^{jθ}
    yft = nc.get_admittance_matrices().Yf.toarray()[0, 1]
    return np.angle(yft / (-1.0 / (0.1j)))


def hvdc(g, a, b):
    g.add_hvdc_line(pm.HvdcLine(1, bus_from=a, bus_to=b, pset=50.0, min_firing_angle_f=0.3))


def gen_curve(g, a, b):
    g.add_generator(pm.Generator(1, b, "G", P=50.0, q_points=[(0.0, -10.0, 10.0), (100.0, -30.0, 30.0)],
                                 use_reactive_power_curve=True))


def va0(g, a, b):
    b.set_va0_val(0.2)
    b.set_vm0_val(1.03)


UNIT_CASES = [
    # what, docstring text, unit it must state, compiled number, number in that unit
    ("Line r", lambda: doc_line(pm.Line.__init__, ":param r:"), "(p.u.)",
     lambda: compiled(line_r).passive_branch_data.R[0], 0.02),
    ("Line.R", lambda: prop_doc(pm.Line, "R"), "(p.u.)",
     lambda: compiled(line_r).passive_branch_data.R[0], 0.02),
    ("Line length", lambda: prop_doc(pm.Line, "length"), "does not scale",
     lambda: compiled(line_r).passive_branch_data.X[0], 0.1),
    ("Line b: total, half at each end", lambda: doc_line(pm.Line.__init__, ":param b:"), "half at each end",
     lambda: ybus_shunt_at_from(compiled(line_b)), 0.02j),
    ("Line.B", lambda: prop_doc(pm.Line, "B"), "(p.u.)",
     lambda: compiled(line_b).passive_branch_data.B[0], 0.04),
    ("Line rate", lambda: doc_line(pm.Line.__init__, ":param rate:"), "(MVA)",
     lambda: loading_gap(lambda g, a, b, r: g.add_line(pm.Line(1, bus_from=a, bus_to=b, r=0.01, x=0.1, rate=r)),
                         80.0), 0.0),
    ("BranchParent.rate", lambda: prop_doc(pm.Line, "rate"), "(MVA)",
     lambda: compiled(line_r).passive_branch_data.rates[0], 9999.0),
    ("SeriesReactance x", lambda: doc_line(pm.SeriesReactance.__init__, ":param x:"), "(p.u.)",
     lambda: compiled(lambda g, a, b: g.add_series_reactance(
         pm.SeriesReactance(1, bus_from=a, bus_to=b, x=0.3))).passive_branch_data.X[0], 0.3),
    ("SeriesReactance rate", lambda: doc_line(pm.SeriesReactance.__init__, ":param rate:"), "(MVA)",
     lambda: loading_gap(lambda g, a, b, r: g.add_series_reactance(
         pm.SeriesReactance(1, bus_from=a, bus_to=b, r=0.01, x=0.1, rate=r)), 70.0), 0.0),
    ("DcLine r", lambda: doc_line(pm.DcLine.__init__, ":param r:"), "(p.u.)",
     lambda: compiled(lambda g, a, b: g.add_dc_line(
         pm.DcLine(1, bus_from=a, bus_to=b, r=0.05, length=20.0))).passive_branch_data.R[0], 0.05),
    ("Transformer2W rate", lambda: doc_line(pm.Transformer2W.__init__, ":param rate:"), "(MVA)",
     lambda: loading_gap(lambda g, a, b, r: g.add_transformer(
         pm.Transformer2W(1, bus_from=a, bus_to=b, HV=VNOM, LV=VNOM, r=0.01, x=0.1, rate=r)), 60.0), 0.0),
    ("Transformer2W tap_phase", lambda: doc_line(pm.Transformer2W.__init__, ":param tap_phase:"), "(rad)",
     lambda: tap_angle_of_yft(compiled(lambda g, a, b: g.add_transformer(
         pm.Transformer2W(1, bus_from=a, bus_to=b, HV=VNOM, LV=VNOM, r=0.0, x=0.1, tap_phase=0.25)))), 0.25),
    ("Transformer2W tap_phase limits", lambda: doc_line(pm.Transformer2W.__init__, ":param tap_phase_max|min:"),
     "(rad)", lambda: compiled(lambda g, a, b: g.add_transformer(pm.Transformer2W(
         1, bus_from=a, bus_to=b, tap_phase_max=0.5))).active_branch_data.tap_angle_max[0], 0.5),
    ("ControllableBranchParent.tap_phase", lambda: prop_doc(pm.Transformer2W, "tap_phase"), "(rad)",
     lambda: compiled(lambda g, a, b: g.add_transformer(pm.Transformer2W(
         1, bus_from=a, bus_to=b, tap_phase=0.25))).active_branch_data.tap_angle[0], 0.25),
    ("Transformer2W tolerance", lambda: prop_doc(pm.Transformer2W, "tolerance"), "(%)",
     lambda: compiled(lambda g, a, b: g.add_transformer(pm.Transformer2W(
         1, bus_from=a, bus_to=b, r=0.02, tolerance=10.0, alpha=0.0)),
         branch_tolerance_mode=pm.BranchImpedanceMode.Upper).passive_branch_data.R[0], 0.022),
    ("HvdcLine firing angle", lambda: doc_line(pm.HvdcLine.__init__, ":param min_firing_angle_f:"), "(rad)",
     lambda: compiled(hvdc).hvdc_data.Qmin_f[0], np.tan(0.3) * 50.0),
    ("HvdcLine.angle_droop", lambda: prop_doc(pm.HvdcLine, "angle_droop"), "(MW/deg)", None, None),
    ("Load Ir", lambda: doc_line(pm.Load.__init__, ":param Ir/Ii:"), "(MW / MVAr at v = 1 p.u.)",
     lambda: compiled(lambda g, a, b: g.add_load(pm.Load(1, b, Ir=20.0, Ii=5.0))).get_current_injections_pu()[1],
     -(20.0 + 5.0j) / SBASE),
    ("CurrentInjection Ir", lambda: doc_line(pm.CurrentInjection.__init__, ":param Ir/Ii:"),
     "(MW / MVAr at v = 1 p.u.)",
     lambda: abs(compiled(lambda g, a, b: g.add_current_injection(
         pm.CurrentInjection(1, b, Ir=20.0, Ii=5.0))).get_current_injections_pu()[1]), abs(20.0 + 5.0j) / SBASE),
    ("ControllableShunt G/B", lambda: doc_line(pm.ControllableShunt.__init__, ":param G/B:"),
     "(MW / MVAr at v = 1 p.u.)",
     lambda: compiled(lambda g, a, b: g.add_controllable_shunt(pm.ControllableShunt(
         1, b, G=2.0, B=5.0, control_mode=pm.ShuntControlMode.Discrete))).get_yshunt_bus_pu()[1],
     (2.0 + 5.0j) / SBASE),
    ("Generator q_points", lambda: doc_line(pm.Generator.__init__, ":param q_points:"), "*(P, Qmin, Qmax)*",
     lambda: compiled(gen_curve).generator_data.qmin[0], -20.0),
    ("Bus Va0", lambda: doc_line(pm.Bus.__init__, ":param Va0:"), "(rad)",
     lambda: compiled(va0, use_stored_guess=True).bus_data.Vbus[1], 1.03 * np.exp(0.2j)),
    ("TapChanger tau_array", lambda: prop_doc(pm.TapChanger, "tau_array"), "(rad)",
     lambda: pm.TapChanger(3, 1, 1, 0.1, 90.0, pm.TapChangerTypes.Symmetrical).tau_array[2], 2 * np.arctan(0.05)),
]


@needs("MultiCircuit", "Line", "Transformer2W", "HvdcLine", "TapChanger")
@pytest.mark.parametrize("what,doc,unit,got,want", UNIT_CASES, ids=[c[0] for c in UNIT_CASES])
def test_docstring_units_match_compile(what, doc, unit, got, want):
    assert unit in doc()
    if got is not None:
        want = want() if callable(want) else want
        assert got() == pytest.approx(want, rel=1e-9, abs=1e-9)
