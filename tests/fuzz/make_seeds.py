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
