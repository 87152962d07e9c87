"""Branch records of the model files read with read_file: the texts, log
entries and malformed forms seen from Python (the values read back are
checked by the C++ tests, which see every field)."""
import pytest

from pymivo import LogSeverity
from test_model_archive import entries_of, model, read, steps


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
