"""Writes a few small model archives as seeds for the fuzz target."""
import io
import json
import sys
import zipfile
from pathlib import Path

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
prof = {"size": 3, "is_sparse": False, "default": 1.0, "dense_data": [1.0, 2.0, 3.0]}
seeds = {
    "basic": [
        ("config.csv", "h\nVersion,5\n"),
        ("model_data/time.model", json.dumps({"unix": [0, 60, 120]})),
        ("model_data/area.model", json.dumps([{"idtag": "A"}])),
        ("model_data/bus.model", json.dumps([{"idtag": "B", "area": "A", "Vm0_prof": prof}])),
        ("model_data/generator.model", json.dumps([{"bus": "B", "P": 10, "Pf": 0.8, "control_bus_prof": {
            "size": 3, "is_sparse": True, "default": "B", "sparse_data": {"map": {"1": "None"}}}}])),
        ("model_data/linear_shunt.model", json.dumps([{"bus": "B", "g_steps": [1, 2], "step": 2}])),
    ],
    # Branches, transformers, converters, the fluid network and the study records.
    "branches": [
        ("config.csv", "h\nVersion,5\n"),
        ("model_data/time.model", json.dumps({"unix": [0, 60, 120]})),
        ("model_data/bus.model", json.dumps([{"idtag": "B1", "Vnom": 110}, {"idtag": "B2"},
                                             {"idtag": "DC", "is_dc": True}, {"idtag": "S"}])),
        ("model_data/branch_group.model", json.dumps([{"idtag": "G1"}])),
        ("model_data/sequence_line_types.model", json.dumps([{"idtag": "T1", "R": 0.1}])),
        ("model_data/transformer_types.model", json.dumps([{"idtag": "TT", "HV": 110, "LV": 20}])),
        ("model_data/line.model", json.dumps([
            {"idtag": "L1", "bus_from": "B1", "bus_to": "B2", "rate_prof": {
                "size": 3, "is_sparse": True, "default": 0, "sparse_data": {"map": {"1": 50}}},
             "contingency_factor": 1.2, "R": 0.01, "X0": 0.3, "template": "T1", "group": "G1",
             "temp_oper_prof": prof}])),
        ("model_data/dc_line.model", json.dumps([{"bus_from": "DC", "bus_to": "DC", "R": 0.1}])),
        ("model_data/switch.model", json.dumps([{"bus_from": "B1", "bus_to": "B2", "normal_open": True}])),
        ("model_data/series_reactance.model", json.dumps([{"bus_from": "B1", "bus_to": "B2", "X": 0.2}])),
        ("model_data/transformer2w.model", json.dumps([
            {"bus_from": "B1", "bus_to": "B2", "conn": "GD", "template": "TT", "HV": 110, "LV": 20,
             "tap_phase_control_mode_prof": {"size": 3, "is_sparse": False, "default": "Fixed",
                                             "dense_data": ["Fixed", "Pf", "Fixed"]},
             "tap_module_control_mode": "Vm", "regulation_bus": "B2", "Vset": 1.02}])),
        ("model_data/windings.model", json.dumps([{"idtag": "W1", "bus_from": "B1", "bus_to": "S"},
                                                  {"idtag": "W2", "bus_from": "B2", "bus_to": "S"},
                                                  {"idtag": "W3", "Pcu": 5, "Vsc": 10}])),
        ("model_data/transformer3w.model", json.dumps([
            {"bus0": "S", "bus1": "B1", "bus2": "B2", "winding1": "W1", "winding2": "W2", "winding3": "W3",
             "V1": 110, "r12": 0.1, "x23": 0.2, "rate12": 40, "Pcu12": "3", "active_prof": {
                 "size": 3, "is_sparse": False, "default": True, "dense_data": [False, True, True]}}])),
        ("model_data/transformernw.model", json.dumps([{"bus0": "S", "winding_count": 4, "Pfe": 2,
                                                        "active": False}])),
        ("model_data/hvdc.model", json.dumps([{"bus_from": "B1", "bus_to": "B2", "control_mode": "1:Pdc",
                                               "Pset_prof": prof, "angle_droop": 3}])),
        ("model_data/vsc.model", json.dumps([
            {"bus_from": "DC", "bus_to": "B1", "control1": "Vm_ac", "control2_prof": {
                "size": -3, "is_sparse": True, "default": "P_ac", "sparse_data": {"map": {"2": "Q_ac"}}},
             "control1_dev": "L1", "control2_dev_prof": {"size": 3, "is_sparse": True, "default": "B1",
                                                         "sparse_data": {"map": {"0": "None"}}}}])),
        ("model_data/upfc.model", json.dumps([{"bus_from": "B1", "bus_to": "B2", "Rs": 0.01, "Xsh2": 0.3}])),
    ],
    "fluid_and_studies": [
        ("config.csv", "h\nVersion,5\n"),
        ("model_data/time.model", json.dumps({"unix": [0, 60, 120]})),
        ("model_data/bus.model", json.dumps([{"idtag": "B"}])),
        ("model_data/generator.model", json.dumps([{"idtag": "G", "bus": "B"}])),
        ("model_data/line.model", json.dumps([{"idtag": "L", "bus_from": "B", "bus_to": "B"}])),
        ("model_data/fluid_node.model", json.dumps([{"idtag": "N1", "min_level": "2", "inflow_prof": prof,
                                                     "bus": "B"}, {"idtag": "N2"}])),
        ("model_data/fluid_turbine.model", json.dumps([{"plant": "N1", "generator": "G", "active": False}])),
        ("model_data/fluid_pump.model", json.dumps([{"plant": "N2"}])),
        ("model_data/fluid_path.model", json.dumps([{"source": "N1", "target": "N2", "max_flow": "8"}])),
        ("model_data/contingency_group.model", json.dumps([{"idtag": "CG", "category": "N-1"}])),
        ("model_data/contingency.model", json.dumps([{"device_idtag": "L", "prop": "active", "value": 0,
                                                      "group": "CG"}])),
        ("model_data/investments_group.model", json.dumps([{"idtag": "IG"}])),
        ("model_data/investment.model", json.dumps([{"device_idtag": "G", "CAPEX": 10, "group": "IG"}])),
        ("model_data/remedial_actions_group.model", json.dumps([{"idtag": "RG"}])),
        ("model_data/remedial_action.model", json.dumps([{"device_idtag": "G", "prop": "%", "value": 20,
                                                          "group": "RG"}])),
    ],
    "multiverse": [
        ("multiverse/metadata.json", json.dumps({"nodes": {"a": {"parent_id": None, "circuit_idtag": "R"}}})),
        ("multiverse/R/model_data/load.model", json.dumps([{"P_prof": prof}])),
    ],
}
for name, entries in seeds.items():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression=zipfile.ZIP_DEFLATED) as z:
        for entry, content in entries:
            z.writestr(entry, content)
    (out / name).write_bytes(b"\x01" + buffer.getvalue())
    # The same entries as NUL-separated names and contents (stored-zip mode).
    flat = b"".join(entry.encode() + b"\0" + content.encode() + b"\0" for entry, content in entries)
    (out / (name + "_entries")).write_bytes(b"\x00" + flat)
