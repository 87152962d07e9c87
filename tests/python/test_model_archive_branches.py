"""Branch records of the model files read with read_file: the texts, log
entries and malformed forms seen from Python, and the values of the main
kinds read back through their Python classes (the C++ tests see every
field)."""
import pytest

import pymivo
from pymivo import LogSeverity
from test_model_archive import dense, entries_of, model, read, steps


def test_contingency_factor_must_be_positive(tmp_path):
    with pytest.raises(ValueError, match="^Contingency factor must be positive at L7$"):
        read(model(tmp_path, kinds={"line": [{"name": "L7", "contingency_factor": -1}]}, time=steps(2)))
    # A profile holding zeros is accepted.
    read(model(tmp_path, kinds={"line": [{"contingency_factor_prof": {
        "size": 2, "is_sparse": False, "default": 1, "dense_data": [0, 1]}}]}, time=steps(2), name="b.quenlo"))


@pytest.mark.parametrize("kind, record, message", [
    ("switch", {"build_status": "Built"}, "Unrecognized BuildStatus Built"),
    ("hvdc", {"control_mode": "1:pdc"}, "Unrecognized HvdcControlType 1:pdc"),
    ("transformer2w", {"conn": "YNd"}, "Unrecognized WindingsConnection YNd"),
    ("windings", {"tap_phase_control_mode": "Pf "}, "Unrecognized TapPhaseControl Pf "),
    ("vsc", {"control1": "vm_ac"}, "Unrecognized ConverterControlType vm_ac"),
    ("contingency", {"prop": "Active"}, "Unrecognized ContingencyOperationTypes Active"),
    ("contingency", {"tpe": "line"}, "Cannot parse line"),
])
def test_enumeration_texts_stop_the_read(tmp_path, kind, record, message):
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        read(model(tmp_path, kinds={kind: [record]}))


def test_unresolved_references_are_logged(tmp_path):
    _, logger = read(model(tmp_path, kinds={
        "bus": [{"idtag": "B1"}],
        "sequence_line_types": [{"idtag": "S1"}],
        "line": [{"bus_from": "B1", "bus_to": "BX", "template": "TX"}, {"template": "None", "group": "None"},
                 {"template": "S1"}],
        "dc_line": [{"bus_to": 4}],
        "wires": [{"idtag": "W"}, {"idtag": "W"}],
    }))
    assert entries_of(logger) == [
        (LogSeverity.Error, "UUID existing already", "Wire2", "W"),
        (LogSeverity.Error, "UUID not found", "buses", "BX"),
        (LogSeverity.Error, "UUID not found", "line_template", "TX"),
        (LogSeverity.Warning, "Skipping non-string JSON member", "bus_to", ""),
    ]


def test_resolved_references_log_nothing(tmp_path):
    # A branch's group and a converter's controlled devices that exist: no entry (a "group" names no modelling
    # authority, and a device found among the lines is not missing among the buses). A device found in no kind
    # is one entry.
    grid, logger = read(model(tmp_path, kinds={
        "bus": [{"idtag": "AC"}, {"idtag": "DC", "is_dc": True}],
        "branch_group": [{"idtag": "G"}],
        "line": [{"idtag": "L", "bus_from": "AC", "bus_to": "AC", "group": "G"}],
        "transformer2w": [{"idtag": "T", "bus_from": "AC", "bus_to": "AC"}],
        "vsc": [{"idtag": "V", "bus_from": "DC", "bus_to": "AC", "control1_dev": "T", "control2_dev": "L"},
                {"idtag": "V2", "bus_from": "DC", "bus_to": "AC", "control1_dev": "AC", "control2_dev": "X"}],
    }))
    assert grid.lines[0].group.idtag == "G"
    assert [(v.control1_dev.get(0).idtag, getattr(v.control2_dev.get(0), "idtag", None)) for v in grid.vscs] == [
        ("T", "L"), ("AC", None)]
    assert entries_of(logger) == [(LogSeverity.Error, "UUID not found", "physical_device", "X")]


P = "model_data/{}.model[0]: "


@pytest.mark.parametrize("kind, record, message", [
    ("line", {"mttf": "5"}, P.format("line") + "Field 'mttf' must be a number"),
    ("line", {"R": "0.1"}, P.format("line") + "Field 'R' must be a number"),
    ("line", {"reducible": 1}, P.format("line") + "Field 'reducible' must be a boolean"),
    ("line", {"rate": "100"}, P.format("line") + "Field 'rate' must be a number"),
    ("line", {"active": 0}, P.format("line") + "Field 'active' must be a boolean"),
    ("line", {"rate_prof": {"size": 2, "is_sparse": False, "default": 1, "dense_data": [1, "x"]}},
     "model_data/line.model[0].rate_prof: Field 'dense_data[1]' must be a number"),
    ("dc_line", {"length": None}, P.format("dc_line") + "Field 'length' must be a number"),
    ("series_reactance", {"temp_oper": "20"}, P.format("series_reactance") + "Field 'temp_oper' must be a number"),
    ("switch", {"retained": "yes"}, P.format("switch") + "Field 'retained' must be a boolean"),
    ("switch", {"normal_open": 1}, P.format("switch") + "Field 'normal_open' must be a boolean"),
    ("hvdc", {"control_mode": 1}, P.format("hvdc") + "Field 'control_mode' must be a text"),
    ("hvdc", {"dispatchable": 0}, P.format("hvdc") + "Field 'dispatchable' must be a boolean"),
    ("hvdc", {"Pset_prof": {"size": 2, "is_sparse": True, "default": 0, "sparse_data": {"map": {"0": "1"}}}},
     "model_data/hvdc.model[0].Pset_prof: Field '0' must be a number"),
    ("wires", {"name": 3}, P.format("wires") + "Field 'name' must be a text"),
    ("transformer2w", {"HV": "110"}, P.format("transformer2w") + "Field 'HV' must be a number"),
    ("transformer2w", {"conn": 1}, P.format("transformer2w") + "Field 'conn' must be a text"),
    ("transformer2w", {"tap_module_control_mode": 1}, P.format("transformer2w") +
     "Field 'tap_module_control_mode' must be a text"),
    ("transformer2w", {"tap_phase_control_mode_prof": {"size": 1.5, "is_sparse": False}},
     "model_data/transformer2w.model[0].tap_phase_control_mode_prof: Field 'size' must be an integer"),
    ("windings", {"tap_phase_control_mode_prof": {"size": 2, "is_sparse": False, "default": "Fixed",
                                                  "dense_data": ["Pf", 3]}},
     "model_data/windings.model[0].tap_phase_control_mode_prof: Field 'dense_data[1]' must be a text"),
    ("transformer3w", {"bus1": 5}, P.format("transformer3w") + "Field 'bus1' must be a text"),
    ("transformer3w", {"winding2": None}, P.format("transformer3w") + "Field 'winding2' must be a text"),
    ("transformernw", {"winding_count": 2.5}, P.format("transformernw") + "Field 'winding_count' must be an integer"),
    ("transformernw", {"winding_count": 1001}, "winding_count must be at most 1000"),
    ("transformernw", {"winding_count": 2 ** 40}, "winding_count must be at most 1000"),
    ("vsc", {"control1": 3}, P.format("vsc") + "Field 'control1' must be a text"),
    ("vsc", {"control2_prof": [1]}, P.format("vsc") + "Field 'control2_prof' must be an object"),
    ("vsc", {"alpha1": "1"}, P.format("vsc") + "Field 'alpha1' must be a number"),
    ("upfc", {"Rs": True}, P.format("upfc") + "Field 'Rs' must be a number"),
    ("fluid_node", {"inflow": "3"}, P.format("fluid_node") + "Field 'inflow' must be a number"),
    ("fluid_turbine", {"active": 1}, P.format("fluid_turbine") + "Field 'active' must be a boolean"),
    ("contingency", {"value": "1"}, P.format("contingency") + "Field 'value' must be a number"),
    ("contingency", {"device_idtag": 5}, P.format("contingency") + "Field 'device_idtag' must be a text"),
    ("investment", {"status": 1}, P.format("investment") + "Field 'status' must be a boolean"),
    ("investments_group", {"category": []}, P.format("investments_group") + "Field 'category' must be a text"),
    ("remedial_action", {"prop": 0}, P.format("remedial_action") + "Field 'prop' must be a text"),
    ("sequence_line_types", {"action": 1}, P.format("sequence_line_types") + "Field 'action' must be a text"),
])
def test_malformed_branch_input(tmp_path, kind, record, message):
    with pytest.raises(ValueError) as info:
        read(model(tmp_path, kinds={kind: [record]}, time=steps(2)))
    assert str(info.value) == message


def test_element_that_is_not_an_object(tmp_path):
    with pytest.raises(ValueError, match=r"^model_data/switch.model\[1\] is not an object$"):
        read(model(tmp_path, kinds={"switch": [{}, 5]}))


def test_study_groups_and_duplicates_are_logged(tmp_path):
    _, logger = read(model(tmp_path, kinds={
        "contingency_group": [{"idtag": "CG"}],
        "investments_group": [{"idtag": "IG"}],
        "contingency": [{"group": "IG", "device_idtag": "not-in-file"}, {"group": "CG"}],
        "investment": [{"idtag": "I"}, {"idtag": "I", "name": "again"}],
        "remedial_action": [{"group": "RX"}],
    }))
    assert entries_of(logger) == [
        (LogSeverity.Error, "UUID not found", "contingency_groups", "IG"),
        (LogSeverity.Error, "UUID existing already", "again", "I"),
        (LogSeverity.Error, "UUID not found", "remedial_action_groups", "RX"),
    ]


# ------------------------------------------------------------ values read back

BUSES = [{"idtag": "B1"}, {"idtag": "B2"}]


def test_line_values_read_back(tmp_path):
    grid, logger = read(model(tmp_path, time=steps(2), kinds={"bus": BUSES, "line": [{
        "idtag": "L", "name": "L1", "bus_from": "B1", "bus_to": "B2", "R": 0.01, "X": 0.05,
        "B": 0.02, "R0": 0.03, "X0": 0.15, "B0": 0.01, "R2": 0.04, "length": 12.5, "tolerance": 3.0,
        "mttf": 100.0, "mttr": 8.0, "build_status": "Planned", "rate": 150.0, "reducible": True,
        "active_prof": dense(True, [True, False]), "temp_oper": 35.0, "alpha": 0.004, "fault_pos": 0.25}]}))
    assert len(logger.entries) == 0
    (line,) = grid.lines
    assert isinstance(line, pymivo.Line)
    assert (line.idtag, line.name) == ("L", "L1")
    assert (line.bus_from.idtag, line.bus_to.idtag) == ("B1", "B2")
    assert (line.R, line.X, line.B, line.R0, line.X0, line.B0, line.R2) == (0.01, 0.05, 0.02, 0.03, 0.15, 0.01, 0.04)
    assert (line.length, line.tolerance, line.mttf, line.mttr, line.alpha, line.fault_pos) == (
        12.5, 3.0, 100.0, 8.0, 0.004, 0.25)
    assert line.build_status == pymivo.BuildStatus.Planned and line.reducible
    assert line.rate.to_list() == [150.0, 150.0]
    assert line.active.to_list() == [True, False]
    assert line.temp_oper.to_list() == [35.0, 35.0]


def test_transformer2w_values_read_back(tmp_path):
    grid, logger = read(model(tmp_path, time=steps(2), kinds={"bus": BUSES, "transformer2w": [{
        "idtag": "T", "bus_from": "B1", "bus_to": "B2", "HV": 132.0, "LV": 33.0, "Sn": 40.0, "Pcu": 120.0,
        "Pfe": 30.0, "I0": 0.5, "Vsc": 10.5, "R": 0.002, "X": 0.08, "G": 0.0, "B": 0.001, "conn": "SD",
        "tap_module_prof": dense(1.0, [0.98, 1.02]), "tap_phase": 0.1, "tap_module_max": 1.15, "tap_module_min": 0.85,
        "tap_module_control_mode": "Vm", "Vset": 1.03, "regulation_bus": "B2", "rate": 45.0}]}))
    assert len(logger.entries) == 0
    (t,) = grid.transformers
    assert isinstance(t, pymivo.Transformer2W)
    assert (t.HV, t.LV, t.nominal_power, t.copper_losses, t.iron_losses, t.no_load_current,
            t.short_circuit_voltage) == (132.0, 33.0, 40.0, 120.0, 30.0, 0.5, 10.5)
    # The design values are stored, not turned into impedances.
    assert (t.R, t.X, t.G, t.B) == (0.002, 0.08, 0.0, 0.001)
    assert (t.tap_module_max, t.tap_module_min) == (1.15, 0.85)
    assert t.tap_module.to_list() == [0.98, 1.02]
    assert t.tap_phase.to_list() == [0.1, 0.1]
    assert t.tap_module_control_mode.to_list() == [pymivo.TapModuleControl.Vm] * 2
    assert t.vset.to_list() == [1.03, 1.03]
    assert t.regulation_bus.idtag == "B2"
    assert t.conn == pymivo.WindingsConnection.SD
    assert t.rate.to_list() == [45.0, 45.0]


def test_hvdc_line_values_read_back(tmp_path):
    grid, logger = read(model(tmp_path, time=steps(2), kinds={"bus": BUSES, "hvdc": [{
        "idtag": "H", "name": "link", "bus_from": "B1", "bus_to": "B2", "control_mode": "0:Free",
        "dispatchable": False, "Pset_prof": dense(0.0, [100.0, -50.0]), "r": 0.7, "dc_link_voltage": 320.0,
        "angle_droop": 2.5, "Vset_f": 1.01, "Vset_t": 0.99, "min_firing_angle_f": -0.5, "length": 250.0,
        "mttf": 40.0, "capex": 7.0, "build_status": "Candidate", "rate": 500.0}]}))
    assert len(logger.entries) == 0
    (h,) = grid.hvdc_lines
    assert isinstance(h, pymivo.HvdcLine)
    assert (h.name, h.bus_from.idtag, h.bus_to.idtag) == ("link", "B1", "B2")
    assert h.control_mode == pymivo.HvdcControlType.type_0_free and not h.dispatchable
    assert h.Pset.to_list() == [100.0, -50.0]
    assert (h.r, h.dc_link_voltage, h.min_firing_angle_f, h.length) == (0.7, 320.0, -0.5, 250.0)
    assert h.angle_droop.to_list() == [2.5, 2.5]
    assert (h.Vset_f.to_list(), h.Vset_t.to_list()) == ([1.01, 1.01], [0.99, 0.99])
    assert h.rate.to_list() == [500.0, 500.0]
    # The file's mttf, capex and build status fill the branch base; the
    # link's own fields of those names keep their defaults.
    assert (h.mttf, h.capex, h.build_status) == (0.0, 0.0, pymivo.BuildStatus.Commissioned)
    base = pymivo.BranchParent
    assert (base.mttf.fget(h), base.capex.fget(h), base.build_status.fget(h)) == (
        40.0, 7.0, pymivo.BuildStatus.Candidate)


def test_switch_values_read_back(tmp_path):
    grid, logger = read(model(tmp_path, kinds={"bus": BUSES, "switch": [
        {"idtag": "S", "bus_from": "B1", "bus_to": "B2", "R": 0.001, "X": 0.002, "retained": False,
         "normal_open": True, "rated_current": 1.6, "active": False, "rate": 20.0},
        {"idtag": "S2"}]}))
    assert [(e.msg, e.device, e.device_class, e.device_property) for e in logger.entries] == [
        ("Device without a bus, left out of the compiled circuit", "S2", "switches", "bus_from, bus_to")]
    s, default = grid.switches
    assert isinstance(s, pymivo.Switch)
    assert (s.bus_from.idtag, s.bus_to.idtag) == ("B1", "B2")
    assert (s.R, s.X, s.retained, s.normal_open, s.rated_current) == (0.001, 0.002, False, True, 1.6)
    assert s.active.to_list() == [False] and s.rate.to_list() == [20.0]
    # A record without keys keeps the constructor's values.
    assert (default.retained, default.normal_open, default.rated_current) == (True, False, 0.0)
    assert default.bus_from is None


def test_links_without_a_bus_are_left_out(tmp_path):
    # A two-bus grid with an HVDC link and converters that each lack a bus, and a three-winding transformer whose
    # record names no star bus (so that its windings end at no bus of the grid): all are logged and left out, and
    # the grid solves as it does without them (checked against PYPOWER on the same two buses).
    pypower = pytest.importorskip("pypower.api")
    import numpy as np

    kinds = {"bus": [{"idtag": "B1", "is_slack": True, "Vnom": 132.0}, {"idtag": "B2", "Vnom": 132.0}],
             "generator": [{"idtag": "G", "bus": "B1", "P": 0.0, "Vset": 1.0}],
             "load": [{"idtag": "L", "bus": "B2", "P": 50.0, "Q": 20.0}],
             "line": [{"idtag": "B1-B2", "bus_from": "B1", "bus_to": "B2", "R": 0.01, "X": 0.1, "B": 0.02}],
             "hvdc": [{"idtag": "H", "bus_from": "B1", "Pset": 30.0}],
             "vsc": [{"idtag": "V", "bus_to": "B2"}, {"idtag": "V2", "bus_to": "nowhere"}],
             "windings": [{"idtag": w} for w in ("W1", "W2", "W3")],
             "transformer3w": [{"idtag": "T3", "bus1": "B1", "bus2": "B2", "bus3": "B2", "winding1": "W1",
                                "winding2": "W2", "winding3": "W3", "V1": 132, "V2": 132, "V3": 132,
                                "x12": 0.1, "x23": 0.1, "x31": 0.1}]}
    grid, logger = read(model(tmp_path, kinds=kinds))
    missing = "Device without a bus, left out of the compiled circuit"
    assert [(e.severity, e.msg, e.device, e.device_class, e.device_property) for e in logger.entries] == [
        (LogSeverity.Error, "UUID not found", "buses", "", ""),
        (LogSeverity.Error, missing, "H", "hvdc_lines", "bus_to"),
        (LogSeverity.Error, missing, "T3", "transformer_3ws", "bus0"),
        (LogSeverity.Error, missing, "V", "vscs", "bus_from"),
        (LogSeverity.Error, missing, "V2", "vscs", "bus_from, bus_to")] + [
        (LogSeverity.Error, missing, w, "windings", "bus_to") for w in ("W1", "W2", "W3")]
    nc = pymivo.compile(grid)
    assert list(nc.hvdc_data.active) == [0] and list(nc.vsc_data.active) == [0, 0]
    assert list(nc.passive_branch_data.active) == [1, 0, 0, 0]  # the line, then the windings
    results = pymivo.multi_island_pf(grid, pymivo.PowerFlowOptions(tolerance=1e-12))
    assert results.converged
    ppc = {"version": "2", "baseMVA": 100.0,
           "bus": np.array([[1, 3, 0, 0, 0, 0, 1, 1, 0, 132, 1, 1.1, 0.9], [2, 1, 50, 20, 0, 0, 1, 1, 0, 132, 1, 1.1, 0.9]],
                           dtype=float),
           "gen": np.array([[1, 0, 0, 999, -999, 1.0, 100, 1, 999, 0]], dtype=float),
           "branch": np.array([[1, 2, 0.01, 0.1, 0.02, 0, 0, 0, 0, 0, 1, -360, 360]], dtype=float)}
    ref, ok = pypower.runpf(ppc, pypower.ppoption(VERBOSE=0, OUT_ALL=0, PF_TOL=1e-12))
    assert ok
    expected = ref["bus"][:, 7] * np.exp(1j * np.deg2rad(ref["bus"][:, 8]))
    np.testing.assert_allclose(results.voltage[0], expected, rtol=0, atol=1e-9)
