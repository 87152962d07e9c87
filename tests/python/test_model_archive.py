"""Reading zipped JSON model files (.quenlo, .ostrel) with read_file.

Every archive is built here with zipfile; entries are JSON texts or dumps."""
import json
import math
import zipfile

import pytest

import pymivo
from pymivo import Logger, LogSeverity


def _text(content):
    return content if isinstance(content, (str, bytes)) else json.dumps(content)


def write_archive(path, entries, compression=zipfile.ZIP_DEFLATED, **kwargs):
    """entries: list of (name, content); content a text, bytes or a JSON-able value."""
    with zipfile.ZipFile(path, "w", compression=compression, **kwargs) as z:
        for name, content in entries:
            z.writestr(name, _text(content))
    return str(path)


def model(tmp_path, kinds=None, time=None, circuit=None, extra=(), name="m.quenlo"):
    entries = [("config.csv", "key,value\nVersion,5\n")]
    if circuit is not None:
        entries.append(("model_data/circuit.model", circuit))
    if time is not None:
        entries.append(("model_data/time.model", {"unix": time}))
    for kind, elements in (kinds or {}).items():
        entries.append((f"model_data/{kind}.model", elements))
    entries.extend(extra)
    return write_archive(tmp_path / name, entries)


def read(path, verbose=0):
    logger = Logger()
    grid = pymivo.read_file(path, logger, verbose)
    return grid, logger


WITHOUT_BUS = "Device without a bus, left out of the compiled circuit"


def entries_of(logger):
    """The entries, but those of devices without a bus: many records here leave the bus out, and
    test_devices_without_a_bus_are_logged checks those entries."""
    return [(e.severity, e.msg, e.device, e.value) for e in logger.entries if e.msg != WITHOUT_BUS]


def steps(n):
    return [60 * (i + 1) for i in range(n)]


def dense(default, data, size=None):
    return {"size": size if size is not None else len(data), "is_sparse": False, "default": default,
            "dense_data": data}


def sparse(default, mapping, size=4):
    return {"size": size, "is_sparse": True, "default": default, "sparse_data": {"map": mapping}}


# ---------------------------------------------------------------- archive

def test_layout_defaults_and_missing_entries(tmp_path, capfd):
    path = write_archive(tmp_path / "a.ostrel", [("model_data/bus.model", [{}, {}, {"name": "B"}, {}])])
    grid, logger = read(path)
    assert [b.name for b in grid.buses] == ["Bus1", "Bus2", "B", "Bus4"]
    assert list(grid.time_array) == [0.0]
    err = capfd.readouterr().err
    assert "Failed to extract file from ZIP: gui_config.json\n\n" in err
    assert "Failed to extract file from ZIP: model_data/time.model\n\n" in err
    assert logger.entries == [] or len(logger.entries) == 0
    b = grid.buses[0]
    assert (b.Vnom, b.vmin, b.vmax) == (10.0, 0.9, 1.1)
    assert b.active.to_list() == [True]


def test_circuit_settings(tmp_path):
    # The base values are not Python properties of the grid; the generators
    # keep their own base of 100 whatever the grid's is.
    grid, _ = read(model(tmp_path, circuit={"fBase": 60, "Sbase": 50, "idtag": "abc-1"},
                         kinds={"generator": [{}]}))
    assert grid.generators[0].Sbase == 100.0
    # Settings that do not parse are not replaced by the defaults: the archive is refused.
    path = write_archive(tmp_path / "i.quenlo", [("model_data/circuit.model", "{"),
                                                 ("model_data/bus.model", [{}])])
    grid, logger = read(path)
    assert grid is None
    assert entries_of(logger) == [(LogSeverity.Error, "Failed to parse JSON entry", "model_data/circuit.model",
                                   "Missing a name for object member. (at byte 1)")]


@pytest.mark.parametrize("config, accepted", [
    (None, True),
    ("header only", False),
    ("h\r\nVersion,5\r\n", True),
    ("Version,5\r\n", False),            # the first line is the header
    ("h\nName,x\n\nVersion,5\n", False),  # the empty line ends the reading
    ("h\nVersion,5", True),
    ("h\nVersion,6\n", True),
    ("h\nVersion,12\n", True),
    ("h\nVersion,4\n", False),
    ("h\nVersion,abc\n", False),
    ("h\nVersion,4\nVersion,5\n", True),  # a later line overwrites
])
def test_version_gate(tmp_path, capfd, config, accepted):
    entries = [("model_data/bus.model", [{}])]
    if config is not None:
        entries.append(("config.csv", config))
    grid, _ = read(write_archive(tmp_path / "v.quenlo", entries))
    out, err = capfd.readouterr()
    if accepted:
        assert grid is not None and len(grid.buses) == 1
        assert "Only Quenlo" not in err
    else:
        assert grid is None
        assert ("Only Quenlo models formatted from 5 and up are supported :/ \nOpen the file in Quenlo 5.x.x "
                "and save it for the ultimate conversion greatness.\n") in err
        assert out == "\n"


def test_time_steps(tmp_path):
    grid, _ = read(model(tmp_path, time=[60, 120]))
    assert list(grid.time_array) == [60.0, 120.0]
    grid, _ = read(model(tmp_path, time=[], name="e.quenlo"))
    assert len(grid.time_array) == 1
    with pytest.raises(RuntimeError, match="^Array contains non-integer elements$"):
        read(model(tmp_path, time=[1.5], name="f.quenlo"))
    with pytest.raises(ValueError, match="Field 'unix' must be an array"):
        read(model(tmp_path, time={"a": 1}, name="g.quenlo"))


def test_missing_file_and_not_a_zip(tmp_path, capfd):
    assert read(str(tmp_path / "none.quenlo"))[0] is None
    bad = tmp_path / "bad.quenlo"
    bad.write_bytes(b"not a zip at all")
    assert read(str(bad))[0] is None
    err = capfd.readouterr().err
    assert "File not found! " + str(tmp_path / "none.quenlo") + "\n" in err
    assert "Failed to open ZIP file: " + str(bad) + "\n" in err


def test_verbose_output(tmp_path, capfd):
    path = model(tmp_path, kinds={"bus": [{}, {}, {}]})
    read(path, verbose=0)
    assert capfd.readouterr().out == ""
    read(path, verbose=1)
    out = capfd.readouterr().out
    # Bus entry is the 14th of 51: its text follows the 13th redraw (25 %).
    assert "\r 25% [" + "." * 12 + " " * 38 + "] Parsing model_data/bus.model... done!\n" in out
    assert out.count("\r") == 51 and out.endswith("\r100% [" + "." * 50 + "] ")
    assert "Contents of" not in out
    read(path, verbose=2)
    out = capfd.readouterr().out
    assert out.startswith("Contents of " + path + "\nconfig.csv\nmodel_data/bus.model\n")


def test_multiverse_root(tmp_path):
    def arc(meta, name):
        return write_archive(tmp_path / name, [
            ("multiverse/metadata.json", meta),
            ("multiverse/R1/model_data/bus.model", [{"name": "root1"}]),
            ("multiverse/R2/model_data/bus.model", [{"name": "root2"}]),
            ("model_data/bus.model", [{"name": "plain"}]),
        ])
    grid, logger = read(arc({"nodes": {"a": {"parent_id": "x", "circuit_idtag": "R2"},
                                       "b": {"parent_id": None, "circuit_idtag": "R1"},
                                       "c": {"parent_id": None, "circuit_idtag": "R2"},
                                       "d": {"circuit_idtag": "R2"}}}, "m1.quenlo"))
    assert [b.name for b in grid.buses] == ["root1"]
    assert entries_of(logger) == [
        (LogSeverity.Warning, "Multiple multiverse roots found, using the first one", "R1", "R2"),
        (LogSeverity.Warning, "Multiverse archive detected, loading root node only", "R1", ""),
    ]
    grid, _ = read(arc({"x": {"parent_id": None, "circuit_idtag": "R2"}}, "m2.quenlo"))
    assert [b.name for b in grid.buses] == ["root2"]
    for meta, msg, device, value in [
        ("{", "Failed to parse multiverse metadata", "multiverse/metadata.json",
         "Missing a name for object member. (at byte 1)"),
        ([1], "Invalid multiverse metadata structure", "multiverse/metadata.json", ""),
        ({"nodes": {"a": {"parent_id": 1}}}, "No root node found in multiverse metadata", "multiverse/metadata.json",
         ""),
        ({"nodes": {"k": {"parent_id": None, "circuit_idtag": 3}}}, "Missing root circuit idtag in multiverse metadata",
         "k", ""),
    ]:
        grid, logger = read(arc(meta, "m3.quenlo"))
        assert grid is None
        assert entries_of(logger) == [(LogSeverity.Error, msg, device, value)]


def test_kind_entry_forms(tmp_path, capfd):
    # An entry that is not a list of records is refused, not read as a grid without its devices.
    grid, logger = read(model(tmp_path, kinds={"bus": {"a": 1}}))
    assert grid is None
    assert entries_of(logger) == [(LogSeverity.Error, "JSON entry of the wrong form", "model_data/bus.model",
                                   "an object")]
    grid, logger = read(model(tmp_path, kinds={"bus": "[1,]"}, name="b.quenlo"))
    assert grid is None and entries_of(logger) == [(LogSeverity.Error, "Failed to parse JSON entry",
                                                    "model_data/bus.model", "Invalid value. (at byte 3)")]
    assert "Error 3 @model_data/bus.model\n" in capfd.readouterr().err
    grid, logger = read(model(tmp_path, kinds={"bus": ""}, name="c.quenlo"))
    assert grid is None and [e.msg for e in logger.entries] == ["Failed to parse JSON entry"]
    assert "Error 1 @model_data/bus.model\n" in capfd.readouterr().err
    with pytest.raises(ValueError, match=r"^model_data/bus.model\[1\] is not an object$"):
        read(model(tmp_path, kinds={"bus": [{}, 5]}, name="d.quenlo"))


def test_duplicate_idtags_and_references(tmp_path):
    grid, logger = read(model(tmp_path, kinds={
        "bus": [{"idtag": "B", "name": "first"}, {"idtag": "B", "name": "second"},
                {"voltage_level": "nowhere", "substation": "None", "area": 5}],
        "load": [{"bus": "B"}],
    }))
    assert [b.name for b in grid.buses] == ["first", "second", "Bus3"]
    assert grid.loads[0].bus.name == "first"
    assert grid.buses[2].voltage_level is None and grid.buses[2].substation is None
    assert entries_of(logger) == [
        (LogSeverity.Error, "UUID existing already", "second", "B"),
        (LogSeverity.Warning, "Skipping non-string JSON member", "area", ""),
        (LogSeverity.Error, "UUID not found", "voltage_levels", "nowhere"),
    ]


# ---------------------------------------------------------------- profiles

def bus_with(tmp_path, nt, record, name="p.quenlo"):
    grid, logger = read(model(tmp_path, kinds={"bus": [record]}, time=steps(nt), name=name))
    return grid.buses[0], logger


def test_profile_values_and_records(tmp_path):
    b, _ = bus_with(tmp_path, 3, {"Vm0": 1.02})
    assert b.Vm0.to_list() == [1.02] * 3
    b, _ = bus_with(tmp_path, 3, {"Vm0": 1.02, "Vm0_prof": dense(1.0, [1.1, 1.2, 1.3])})
    assert b.Vm0.to_list() == [1.1, 1.2, 1.3]
    for size in (0, -3):
        b, _ = bus_with(tmp_path, 3, {"Vm0": 1.02, "Vm0_prof": dense(1.0, [1.1], size=size)})
        assert b.Vm0.to_list() == [1.02] * 3
    # No size and no plain value: refused rather than left at the default (test_model_archive_damage.py).
    with pytest.raises(ValueError, match=r"Vm0_prof: Field 'size' must be an integer above 0, the record giving no 'Vm0'$"):
        bus_with(tmp_path, 3, {"Vm0_prof": {"is_sparse": True}})
    # The 0.85 share on both sides.
    b, _ = bus_with(tmp_path, 4, {"Vm0_prof": dense(1.0, [1.0, 1.0, 1.0, 0.9])})
    assert not b.Vm0.is_sparse and b.Vm0.to_list() == [1.0, 1.0, 1.0, 0.9]
    b, _ = bus_with(tmp_path, 8, {"Vm0_prof": dense(1.0, [1.0] * 7 + [0.9])})
    assert b.Vm0.is_sparse and b.Vm0.to_list() == [1.0] * 7 + [0.9]
    b, _ = bus_with(tmp_path, 100, {"Vm0_prof": dense(1.0, [1.0] * 85 + [2.0] * 15)})
    assert not b.Vm0.is_sparse
    b, _ = bus_with(tmp_path, 100, {"Vm0_prof": dense(1.0, [1.0] * 86 + [2.0] * 14)})
    assert b.Vm0.is_sparse
    # Short dense data: the remaining steps are 0, not the default; the size
    # written does not set the length.
    b, _ = bus_with(tmp_path, 4, {"Vm0_prof": dense(1.0, [1.1, 1.2], size=24)})
    assert b.Vm0.to_list() == [1.1, 1.2, 0.0, 0.0]
    b, _ = bus_with(tmp_path, 3, {"Va0_prof": dense(0.0, [0.1, 0.0, 0.0])})  # NaN steps are refused
    assert b.Va0.to_list() == [0.1, 0.0, 0.0] and not b.Va0.is_sparse
    # Sparse records: the first of a repeated index stays; blanks and signs.
    b, _ = bus_with(tmp_path, 5, {"Vm0_prof": sparse(1.0, {"3": 0.5, "03": 0.7, " 1": 0.9, "+2x": 0.8})})
    assert b.Vm0.to_list() == [1.0, 0.9, 0.8, 0.5, 1.0]
    b, _ = bus_with(tmp_path, 3, {"active_prof": sparse(True, {"2": False})})
    assert b.active.to_list() == [True, True, False]
    b, _ = bus_with(tmp_path, 3, {"active_prof": sparse(True, {})})
    assert b.active.to_list() == [True] * 3


def test_profile_values_past_nt_are_dropped(tmp_path):
    b, logger = bus_with(tmp_path, 2, {"Vm0_prof": dense(1.0, [1.1, 1.2, 1.3]),
                                       "Va0_prof": sparse(0.0, {"1": 0.1, "2": 0.2, "-1": 0.3})})
    assert b.Vm0.to_list() == [1.1, 1.2] and len(b.Vm0) == 2
    assert b.Va0.to_list() == [0.0, 0.1] and len(b.Va0) == 2
    assert entries_of(logger) == [
        (LogSeverity.Warning, "Profile values past the number of time steps were dropped", "Vm0", ""),
        (LogSeverity.Warning, "Profile values past the number of time steps were dropped", "Va0", ""),
    ]


EVERY_KIND = {
    "bus": [{"idtag": "B1"}, {"idtag": "B2"}, {"idtag": "DC", "is_dc": True}, {"idtag": "S"}],
    "load": [{"bus": "B1"}, {"bus": "B1", "P": 5.0, "Q": 1.0}], "static_generator": [{"bus": "B1"}],
    "battery": [{"bus": "B1"}], "generator": [{"bus": "B1"}, {"bus": "B1", "P": 7.0}], "shunt": [{"bus": "B1"}],
    "linear_shunt": [{"bus": "B1"}], "external_grid": [{"bus": "B1"}], "current_injection": [{"bus": "B1"}],
    "transformer2w": [{"bus_from": "B1", "bus_to": "B2"}],
    "windings": [{"idtag": "W1", "bus_from": "B1", "bus_to": "S"}, {"idtag": "W2", "bus_from": "B2", "bus_to": "S"}],
    "transformer3w": [{"bus0": "S", "bus1": "B1", "bus2": "B2", "winding1": "W1", "winding2": "W2"}],
    "line": [{"bus_from": "B1", "bus_to": "B2"}], "dc_line": [{"bus_from": "DC", "bus_to": "DC"}],
    "hvdc": [{"bus_from": "B1", "bus_to": "B2"}], "vsc": [{"bus_from": "DC", "bus_to": "B1"}],
    "upfc": [{"bus_from": "B1", "bus_to": "B2"}], "series_reactance": [{"bus_from": "B1", "bus_to": "B2"}],
    "switch": [{"bus_from": "B1", "bus_to": "B2"}], "fluid_node": [{}],
}


def profiles_of(device):
    for name in dir(device):
        if not name.startswith("_"):
            value = getattr(device, name)
            if type(value).__name__.startswith("Profile"):
                yield name, value


def test_series_not_given_stay_constants(tmp_path):
    # A series that the record does not give, or gives as one value, is a constant whatever the number of
    # time steps: no storage per step (the set-points that device constructors build dense included).
    grid, _ = read(model(tmp_path, kinds=EVERY_KIND, time=steps(500)))
    seen = set()
    for list_name in dir(grid):
        devices = getattr(grid, list_name)
        if list_name.startswith("_") or not isinstance(devices, list):
            continue
        for device in devices:
            for name, profile in profiles_of(device):
                assert len(profile) == 500 and profile.is_sparse and len(profile.dense_array) == 0, (list_name, name)
                seen.add((list_name, name))
    assert {kind for kind, _ in seen} >= {"buses", "loads", "static_generators", "batteries", "generators", "shunts",
                                          "controllable_shunts", "external_grids", "current_injections",
                                          "transformers", "windings", "lines", "dc_lines",
                                          "hvdc_lines", "vscs", "upfcs", "series_reactances", "switches",
                                          "fluid_nodes"}
    for kind, series in [("loads", ("P", "Q")), ("generators", ("P", "Q")), ("current_injections", ("Ir", "Ii")),
                         ("hvdc_lines", ("Pset",))]:
        assert all((kind, name) in seen for name in series)
    load, given = grid.loads
    assert load.P.to_list() == [0.0] * 500 and given.P.to_list() == [5.0] * 500 and given.Q.to_list() == [1.0] * 500
    assert grid.generators[1].P.to_list() == [7.0] * 500


def test_memory_of_series_not_given_does_not_grow_with_the_time_steps(tmp_path):
    # 200 loads without profiles: 200,000 time steps cost at most 1.5 times the memory of one step plus
    # 50 MB (the time stamps themselves), each read in a process of its own.
    import isolated

    def peak_kb(nt):
        path = model(tmp_path, time=[3600 * t for t in range(nt)], name=f"loads{nt}.quenlo",
                     kinds={"bus": [{"idtag": "B"}], "load": [{"bus": "B"} for _ in range(200)]})
        out = isolated.run(f"""
            assert len(pymivo.read_file({path!r}).loads) == 200
            print([l for l in open("/proc/self/status") if l.startswith("VmHWM:")][0].split()[1])
        """)
        return int(out.split()[-1])

    one, many = peak_kb(1), peak_kb(200_000)
    assert many <= 1.5 * one + 50 * 1024, (one, many)


def test_profile_errors(tmp_path, capfd):
    with pytest.raises(RuntimeError, match=r"^This is not a profile :\($"):
        bus_with(tmp_path, 2, {"Vm0_prof": {"size": 2, "default": 1.0, "dense_data": [1, 1]}})
    assert "Profile record of 'Vm0' has no is_sparse member\n" in capfd.readouterr().err
    with pytest.raises(ValueError, match="^stoul$"):
        bus_with(tmp_path, 2, {"Vm0_prof": sparse(1.0, {"a1": 2.0})})
    with pytest.raises(IndexError, match="^stoul$"):
        bus_with(tmp_path, 2, {"Vm0_prof": sparse(1.0, {"99999999999999999999": 2.0})})


# ---------------------------------------------------------- common keys

def test_common_keys(tmp_path):
    grid, logger = read(model(tmp_path, kinds={
        "modelling_authority": [{"idtag": "MA", "name": "auth"}],
        "bus": [
            {"idtag": "x-y", "code": "c1", "comment": "note", "action": "Modify", "device_type": "Bus",
             "build_status": "Planned", "modelling_authority": "None", "group": "MA"},
            {"modelling_authority": "missing", "group": "MA", "build_status": 2},
            {"idtag": ""},
        ],
    }))
    b1, b2, b3 = grid.buses
    assert (b1.idtag, b1.get_code(), b1.get_comment()) == ("x-y", "c1", "note")
    assert b1.get_action() == pymivo.ActionType.Modify
    assert b1.build_status == pymivo.BuildStatus.Planned and b1.modelling_authority.name == "auth"
    assert b2.modelling_authority is None and b2.build_status == pymivo.BuildStatus.Commissioned
    assert b3.idtag == ""
    assert entries_of(logger) == [(LogSeverity.Error, "UUID not found", "modelling_authorities", "missing")]
    with pytest.raises(RuntimeError, match="^Unrecognized ActionType no action$"):
        read(model(tmp_path, kinds={"bus": [{"action": "no action"}]}, name="b.quenlo"))
    with pytest.raises(RuntimeError, match="^Cannot parse Buss$"):
        read(model(tmp_path, kinds={"bus": [{"device_type": "Buss"}]}, name="c.quenlo"))
    with pytest.raises(RuntimeError, match="^Unrecognized BuildStatus planned$"):
        read(model(tmp_path, kinds={"bus": [{"build_status": "planned"}]}, name="d.quenlo"))


def test_texts_are_repaired_to_utf8(tmp_path):
    raw = b'[{"idtag": "b\xe9", "name": "Bus \xe9t\xc3\xa9"}]'
    path = write_archive(tmp_path / "u.quenlo", [("model_data/bus.model", raw),
                                                 ("model_data/load.model", b'[{"bus": "b\xe9"}]')])
    grid, logger = read(path)
    assert grid.buses[0].name == "Bus \u00e9t\u00e9"
    assert grid.loads[0].bus is grid.buses[0] or grid.loads[0].bus.idtag == "b\u00e9"
    assert len(logger.entries) == 0


def test_buses(tmp_path):
    grid, logger = read(model(tmp_path, time=steps(3), kinds={
        "country": [{"idtag": "C"}], "area": [{"idtag": "A"}], "zone": [{"idtag": "Z"}],
        "substation": [{"idtag": "S"}], "voltage_level": [{"idtag": "V"}],
        "bus": [{"active": False, "is_slack": True, "Vm0": 1.05, "Va0": 0.1, "is_dc": True, "is_internal": True,
                 "Vnom": 132, "Vmin": 0.95, "Vmax": 1.05, "Vm_cost": 2, "angle_min": -1, "angle_max": 1,
                 "angle_cost": 3, "r_fault": 0.1, "x_fault": 0.2, "x": 1, "y": 2, "h": 3, "w": 4,
                 "country": "C", "area": "A", "zone": "Z", "substation": "S", "voltage_level": "V",
                 "longitude": 5, "latitude": 6}],
    }))
    b = grid.buses[0]
    assert b.active.to_list() == [False] * 3 and b.is_slack.to_list() == [True] * 3
    assert b.Vm0.to_list() == [1.05] * 3 and b.Va0.to_list() == [0.1] * 3
    assert (b.is_dc, b.is_internal, b.Vnom, b.vmin, b.vmax) == (True, True, 132, 0.95, 1.05)
    assert (b.angle_min, b.angle_max, b.angle_cost, b.r_fault, b.x_fault) == (-1, 1, 3, 0.1, 0.2)
    assert (b.x, b.y, b.h, b.w, b.longitude, b.latitude) == (1, 2, 3, 4, 5, 6)
    assert [b.country.idtag, b.area.idtag, b.zone.idtag, b.substation.idtag, b.voltage_level.idtag] == \
        ["C", "A", "Z", "S", "V"]
    assert len(logger.entries) == 0


# ---------------------------------------------------------------- groupings

def test_groupings(tmp_path):
    grid, logger = read(model(tmp_path, time=steps(24), kinds={
        "modelling_authority": [{}],
        "area": [{}, {"spinning_reserve_requirement": 25},
                 {"spinning_reserve_requirement": 5, "spinning_reserve_requirement_prof": dense(1.0, [2.0] * 24)}],
        "zone": [{}], "country": [{"idtag": "C", "latitude": "40.5", "longitude": -3}],
        "community": [{"idtag": "CO"}], "region": [{}], "municipality": [{"idtag": "MU"}], "facility": [{}],
        "substation": [{"area": "A?", "country": "C", "community": "CO", "region": "CO", "municipality": "MU",
                        "zone": "None", "idtag": "S"}],
        "voltage_level": [{"Vnom": "132.0", "substation": "S"}, {}],
        "bus_bar": [{"voltage_level": "nowhere"}, {}],
        "branch_group": [{"group_type": "Transformer group"}, {}, {"group_type": "Line segments group"}],
    }))
    assert [a.name for a in grid.areas] == ["Area1", "Area2", "Area3"]
    a2, a3 = grid.areas[1], grid.areas[2]
    assert a2.spinning_reserve_requirement == 25 and a2.spinning_reserve_requirement_prof.to_list() == [25.0]
    assert a3.spinning_reserve_requirement == 0 and a3.spinning_reserve_requirement_prof.to_list() == [2.0] * 24
    for lst, base in [(grid.modelling_authorities, "ModellingAuthority"), (grid.zones, "Zone"),
                      (grid.countries, "Country"), (grid.communities, "Community"), (grid.regions, "Region"),
                      (grid.municipalities, "Municipality"), (grid.facilities, "Facility"),
                      (grid.bus_bars, "BusBar")]:
        assert lst[0].name == base + "1"
    c = grid.countries[0]
    assert (c.latitude, c.longitude) == (40.5, -3.0)
    s = grid.substations[0]
    assert s.name == "Substation1" and s.area is None and s.region is None and s.zone is None
    assert (s.country.idtag, s.community.idtag, s.municipality.idtag) == ("C", "CO", "MU")
    assert len(s.irradiation) == 24
    v1, v2 = grid.voltage_levels
    assert (v1.Vnom, v1.substation.idtag, v2.Vnom, v2.substation, v2.name) == (132.0, "S", 1.0, None, "VoltageLevel2")
    assert grid.bus_bars[0].voltage_level is None
    assert [g.group_type for g in grid.branch_groups] == [
        pymivo.BranchGroupTypes.TransformerGroup, pymivo.BranchGroupTypes.GenericGroup,
        pymivo.BranchGroupTypes.LineSegmentsGroup]
    assert entries_of(logger) == [
        (LogSeverity.Error, "UUID not found", "areas", "A?"),
        (LogSeverity.Error, "UUID not found", "regions", "CO"),
        (LogSeverity.Error, "UUID not found", "voltage_levels", "nowhere"),
    ]
    with pytest.raises(RuntimeError, match="^Unrecognized BranchGroupTypes transformer group$"):
        read(model(tmp_path, kinds={"branch_group": [{"group_type": "transformer group"}]}, name="b.quenlo"))
    for i, text in enumerate(("kV", "0x10", "inf", "1e999")):  # numeric texts are decimal numbers only
        with pytest.raises(RuntimeError, match=f"^Field 'Vnom' is a string but not a valid double: '{text}'$"):
            read(model(tmp_path, kinds={"voltage_level": [{"Vnom": text}]}, name=f"c{i}.quenlo"))


def test_catalogue(tmp_path):
    grid, logger = read(model(tmp_path, kinds={
        "technology": [{"name2": "a", "name3": "b", "name4": "c", "color": "#fff"}, {}],
        "fuel": [{"idtag": "F", "name": "Gas", "cost": 3.5}, {"idtag": "F"}],
        "emission": [{}, {"color": "red", "cost": 2}],
    }))
    t = grid.technologies[0]
    assert (t.name, t.name2, t.name3, t.name4, t.color) == ("Technology1", "a", "b", "c", "#fff")
    assert grid.technologies[1].name2 == "" and t.get_device_type() == pymivo.DeviceType.Technology
    f = grid.fuels[0]
    assert (f.name, f.cost, f.color, f.get_device_type()) == ("Gas", 3.5, "", pymivo.DeviceType.FuelDevice)
    assert [e.name for e in grid.emission_gases] == ["EmissionGas1", "EmissionGas2"]
    assert (grid.emission_gases[1].cost, grid.emission_gases[1].color) == (2.0, "red")
    assert entries_of(logger) == [(LogSeverity.Error, "UUID existing already", "Fuel2", "F")]
    with pytest.raises(ValueError, match=r"model_data/fuel.model\[0\]: Field 'cost' must be a number"):
        read(model(tmp_path, kinds={"fuel": [{"cost": "3"}]}, name="b.quenlo"))


# ---------------------------------------------------------------- injections

CATALOGUE = {
    "technology": [{"idtag": "T1", "name": "Solar"}, {"idtag": "T2", "name": "Wind"}],
    "fuel": [{"idtag": "F1"}], "emission": [{"idtag": "E1"}],
    "facility": [{"idtag": "FA"}],
    "bus": [{"idtag": "B1"}, {"idtag": "B2"}],
}


def read_kinds(tmp_path, kinds, nt=3, name="i.quenlo"):
    return read(model(tmp_path, kinds={**CATALOGUE, **kinds}, time=steps(nt), name=name))


def test_injection_common_keys(tmp_path):
    grid, logger = read_kinds(tmp_path, {"load": [
        {"bus": "B2", "active": False, "mttf": 1, "mttr": 2, "capex": 3, "opex": 4, "build_status": "Candidate",
         "Cost": 15, "cost": 99, "facility": "FA", "use_kw": True, "shift_key": 0.5, "P": 1000, "Q": 7,
         "technologies": [{"elm": "T1", "value": 0.7}, {"elm": "T2"}, {"elm": "T1", "value": 0.1}]},
        {"technologies": [5, {"value": 1}, {"elm": "T1", "value": "0.5"}, {"elm": ""}, {"elm": "None"}]},
        {"technologies": {"elm": "T1"}, "bus": "None"},
    ]})
    l1, l2, l3 = grid.loads
    assert l1.bus.idtag == "B2" and l1.active.to_list() == [False] * 3
    assert (l1.mttf, l1.mttr, l1.capex, l1.opex) == (1, 2, 3, 4)
    assert l1.build_status == pymivo.BuildStatus.Candidate
    # use_kw, shift_key and the association weights have no Python view; the
    # C++ tests read them.
    assert l1.cost.to_list() == [15.0] * 3 and l1.facility.idtag == "FA"
    assert l1.P.to_list() == [1000.0] * 3 and l1.Q.to_list() == [7.0] * 3
    assert l3.bus is None
    assert entries_of(logger) == [
        (LogSeverity.Warning, "Skipping invalid association", "Load2", ""),
        (LogSeverity.Warning, "Skipping invalid association", "Load2", ""),
        (LogSeverity.Error, "UUID not found", "technologies", ""),
    ]
    assert l2.cost.to_list() == [1200.0] * 3


def test_generator_defaults_and_keys(tmp_path):
    grid, logger = read_kinds(tmp_path, {"generator": [
        {"idtag": "G0"},
        {"bus": "B1", "control_bus": "B2", "P": 100, "Pmin": 1, "Pmax": 200, "srap_enabled": False,
         "fuels": [{"elm": "F1", "value": 2}], "emissions": [{"elm": "E1"}, {"elm": "nope"}],
         "technologies": [{"elm": "T1", "value": 0.3}, {"elm": "T2", "value": 0.7}, {"elm": "T9"}],
         "control_mode": "QVDroop", "is_controlled": False, "Pf": 0.8, "Vset": 1.02, "k_droop": 2,
         "dead_band": 0.1, "Snom": 50, "Qmin": -20, "Qmax": 20, "use_reactive_power_curve": True,
         "R1": 1, "X1": 2, "R0": 3, "X0": 4, "R2": 5, "X2": 6, "Cost0": 7, "Cost2": 8, "StartupCost": 9,
         "ShutdownCost": 10, "MinTimeUp": 11, "MinTimeDown": 12, "RampUp": 13, "RampDown": 14},
        {"is_controlled": False, "technologies": [{"elm": "T2", "value": 1}, {"elm": "T1", "value": 1}]},
    ]}, name="g.quenlo")
    g0, g1, g2 = grid.generators
    assert g0.name == "G0" or g0.name == "Generator1"
    assert g0.control_mode == pymivo.GeneratorControlMode.V
    assert g0.P.to_list() == [0.0] * 3 and g0.Pmax.to_list() == [9999.0] * 3
    assert g0.qmin_set.to_list() == [-9999.0] * 3 and g0.qmax_set.to_list() == [9999.0] * 3
    assert g0.Vset.to_list() == [1.0] * 3 and g0.cost.to_list() == [1.0] * 3
    assert g0.power_factor.to_list() == [0.8] * 3 and g0.Q.to_list() == [0.0] * 3 and g0.tpe == "Other"
    assert g0.Sbase == 100.0
    assert g1.bus.idtag == "B1" and g1.control_bus.to_list()[0].idtag == "B2"
    assert g1.control_mode == pymivo.GeneratorControlMode.QVDroop
    assert g1.Q.to_list() == pytest.approx([75.0] * 3) and g1.tpe == "Wind"
    assert (g1.Pmin.to_list(), g1.Pmax.to_list(), g1.srap_enabled.to_list()) == ([1.0] * 3, [200.0] * 3, [False] * 3)
    assert (g1.k_droop, g1.dead_band, g1.Snom, g1.use_reactive_power_curve) == (2, 0.1, 50, True)
    assert (g1.R1, g1.X1, g1.R0, g1.X0, g1.R2, g1.X2) == (1, 2, 3, 4, 5, 6)
    assert g1.Cost0.to_list() == [7.0] * 3 and g1.Cost2.to_list() == [8.0] * 3
    assert (g1.startup_cost, g1.shutdown_cost, g1.min_time_up, g1.min_time_down, g1.ramp_up, g1.ramp_down) == \
        (9, 10, 11, 12, 13, 14)
    assert g2.control_mode == pymivo.GeneratorControlMode.Q and g2.tpe == "Solar"  # tie: T1 sorts first
    # The technologies are read twice: once with the injection keys, once by
    # the generator reading.
    assert entries_of(logger) == [
        (LogSeverity.Error, "UUID not found", "technologies", "T9"),
        (LogSeverity.Error, "UUID not found", "emission_gases", "nope"),
        (LogSeverity.Error, "UUID not found", "technologies", "T9"),
    ]
    with pytest.raises(RuntimeError, match="^Unrecognized GeneratorControlMode v$"):
        read_kinds(tmp_path, {"generator": [{"control_mode": "v"}]}, name="h.quenlo")


@pytest.mark.parametrize("pf, q", [(0.8, 75.0), (-0.8, -75.0), (1, 0.0), (2, 100.0)])
def test_power_factor(tmp_path, pf, q):
    grid, _ = read_kinds(tmp_path, {"generator": [{"P": 100, "Pf": pf}, {"P": 100, "Pf": pf, "Q": 10}]})
    assert grid.generators[0].Q.to_list() == pytest.approx([q] * 3)
    assert grid.generators[1].Q.to_list() == [10.0] * 3


def test_power_factor_profile_and_zero(tmp_path):
    grid, logger = read_kinds(tmp_path, {"generator": [
        {"name": "g", "P": 10, "Pf_prof": dense(1.0, [0.8, -0.8, 1, 1.25, -2])},
        {"name": "z", "P": 10, "Q": 4, "Pf": 0},
        {"name": "zp", "P": 10, "Pf_prof": dense(0.8, [0.8, 0, 0.8, 0.8, 0.8])},
    ]}, nt=5)
    g, z, zp = grid.generators
    assert g.Q.to_list() == pytest.approx([7.5, -7.5, 0, 10, -10])
    assert g.power_factor.to_list() == [0.8, -0.8, 1, 1.25, -2]
    assert z.Q.to_list() == [4.0] * 5 and z.power_factor.to_list() == [0.0] * 5
    assert zp.Q.to_list() == pytest.approx([7.5, 0, 7.5, 7.5, 7.5])
    assert all(math.isfinite(v) for v in zp.Q.to_list())
    assert entries_of(logger) == [
        (LogSeverity.Warning, "Power factor 0 leaves Q unchanged", "zp", ""),
    ] or entries_of(logger) == [
        (LogSeverity.Warning, "Power factor 0 leaves Q unchanged", "z", ""),
        (LogSeverity.Warning, "Power factor 0 leaves Q unchanged", "zp", ""),
    ]


def test_battery(tmp_path):
    grid, _ = read_kinds(tmp_path, {"battery": [
        {"Enom": 100, "soc_0": 0.5, "max_soc": 0.9, "min_soc": 0.2, "charge_efficiency": 0.8,
         "discharge_efficiency": 0.7, "discharge_per_cycle": 0.3, "charge_per_cycle": 0.5, "P": 3}]})
    b = grid.batteries[0]
    assert b.name == "Battery1"
    assert (b.Enom, b.soc_0, b.max_soc, b.min_soc, b.charge_efficiency, b.discharge_efficiency,
            b.discharge_per_cycle) == (100, 0.5, 0.9, 0.2, 0.8, 0.7, 0.3)
    assert (b.charge_per_cycle, b.soc, b.energy, b.min_energy) == (0.1, 0.8, pytest.approx(7999.2),
                                                                   pytest.approx(2999.7))
    assert b.P.to_list() == [3.0] * 3


def test_loads_and_other_injections(tmp_path):
    grid, logger = read_kinds(tmp_path, {
        "load": [{"G": 1, "B": 2, "Ir": 3, "Ii_prof": dense(0.0, [4, 5, 6])}, {}],
        "static_generator": [{"G": 5, "Ir": 1, "P": 2}],
        "shunt": [{}, {"G": 2, "G_prof": dense(0.0, [1, 2, 3]), "B": 4, "G0": 1, "B0": 2}],
        "external_grid": [{"mode": "VD", "substituted_device_id": "abc", "Vm": 1.02, "Va": 5}, {}],
        "current_injection": [{"Ir": 0.5, "Ii": -0.5}],
    })
    l1, l2 = grid.loads
    assert (l1.G.to_list(), l1.B.to_list(), l1.Ir.to_list(), l1.Ii.to_list()) == \
        ([1.0] * 3, [2.0] * 3, [3.0] * 3, [4.0, 5.0, 6.0])
    assert l2.P.to_list() == [0.0] * 3 and l2.cost.to_list() == [1200.0] * 3 and l2.name == "Load2"
    sg = grid.static_generators[0]
    assert sg.name == "StaticGenerator1" and sg.P.to_list() == [2.0] * 3
    s1, s2 = grid.shunts
    assert s1.cost.to_list() == [0.0] * 3 and s1.name == "Shunt1"
    assert s2.G.to_list() == [1.0, 2.0, 3.0] and s2.B.to_list() == [4.0] * 3
    assert s2.G0.to_list() == [1.0] * 3 and s2.B0.to_list() == [2.0] * 3
    e1, e2 = grid.external_grids
    assert (e1.mode, e1.substituted_device_id) == (pymivo.ExternalGridMode.VD, "abc")
    assert e1.Vm.to_list() == [1.02] * 3 and e1.Va.to_list() == [5.0] * 3
    assert (e2.mode, e2.Vm.to_list(), e2.Va.to_list(), e2.name) == (pymivo.ExternalGridMode.PQ, [1.0] * 3,
                                                                     [0.0] * 3, "ExternalGrid2")
    ci = grid.current_injections[0]
    assert ci.name == "CurrentInjection1" and ci.Ir.to_list() == [0.5] * 3 and ci.Ii.to_list() == [-0.5] * 3
    assert entries_of(logger) == []
    with pytest.raises(RuntimeError, match="^ExternalGridMode from string failed$"):
        read_kinds(tmp_path, {"external_grid": [{"mode": "pv"}]}, name="e.quenlo")


def test_controllable_shunts(tmp_path):
    grid, logger = read_kinds(tmp_path, {"linear_shunt": [
        {"is_controlled": False},
        {"is_controlled": False, "control_mode": "Discrete", "g_steps": [0.1, 0.2, 0.3], "b_steps": [1, 2],
         "step": 3, "Vset": 1.01, "Vmin": 0.8, "Vmax": 1.2, "control_bus": "B2"},
        {"step_prof": sparse(1, {"1": 2}, size=3), "control_bus_prof": sparse("B1", {"2": "zz"}, size=3)},
    ]})
    c1, c2, c3 = grid.controllable_shunts
    assert c1.control_mode == pymivo.ShuntControlMode.Locked and c1.name == "ControllableShunt1"
    assert list(c1.g_steps) == [0.0] and (c1.Vmin, c1.Vmax) == (0.9, 1.1)
    assert c2.control_mode == pymivo.ShuntControlMode.Discrete
    assert list(c2.g_steps) == [0.1, 0.2, 0.3] and list(c2.b_steps) == [1.0, 2.0]
    assert c2.step.to_list() == [3] * 3 and c2.Vset.to_list() == [1.01] * 3 and (c2.Vmin, c2.Vmax) == (0.8, 1.2)
    assert [b.idtag for b in c2.control_bus.to_list()] == ["B2"] * 3
    assert c3.control_mode == pymivo.ShuntControlMode.Continuous and c3.step.to_list() == [1, 2, 1]
    cb = c3.control_bus.to_list()
    assert cb[0].idtag == "B1" and cb[1].idtag == "B1" and cb[2] is None
    assert entries_of(logger) == [(LogSeverity.Error, "UUID not found", "buses", "zz")]
    with pytest.raises(RuntimeError, match="^Unrecognized ShuntControlMode discrete$"):
        read_kinds(tmp_path, {"linear_shunt": [{"control_mode": "discrete"}]}, name="c.quenlo")
    with pytest.raises(ValueError, match=r"^Array element is not a double\.$"):
        read_kinds(tmp_path, {"linear_shunt": [{"g_steps": [1, "2"]}]}, name="d.quenlo")
    with pytest.raises(ValueError, match=r"^The provided rapidjson::Value is not an array\.$"):
        read_kinds(tmp_path, {"linear_shunt": [{"b_steps": 1}]}, name="e.quenlo")


def test_dense_reference_profile_resolves_each_element_once(tmp_path):
    # Each element of a dense reference profile is resolved once: a missing
    # idtag is logged once, the ones past the time steps before the others.
    grid, logger = read_kinds(tmp_path, {"linear_shunt": [
        {"control_bus_prof": dense("B1", ["B2", "gone", "B1", "late"], size=3)},
        {"control_bus_prof": dense("gone", ["gone", "gone", "B2"], size=3)},
    ]})
    first, second = (c.control_bus.to_list() for c in grid.controllable_shunts)
    assert [b.idtag if b else None for b in first] == ["B2", None, "B1"]
    assert [b.idtag if b else None for b in second] == [None, None, "B2"]
    missing = (LogSeverity.Error, "UUID not found", "buses")
    assert entries_of(logger) == [
        missing + ("late",),
        missing + ("gone",),
        (LogSeverity.Warning, "Profile values past the number of time steps were dropped", "control_bus", ""),
        missing + ("gone",),  # the default
        missing + ("gone",),
        missing + ("gone",),
    ]


def test_read_devices_hold_their_profiles_to_the_grid(tmp_path):
    # The devices of a read grid are devices of that grid: a profile of another length is refused.
    grid, _ = read(model(tmp_path, kinds={"bus": [{"idtag": "B"}], "load": [{"idtag": "L", "bus": "B"}],
                                          "fluid_node": [{"idtag": "N"}]}, time=steps(3)))
    with pytest.raises(ValueError, match=r"^Profile P of Load 'Load1' has 2 time steps, 3 expected"):
        grid.loads[0].P = pymivo.Profiledouble(2, 0.0, False)
    with pytest.raises(ValueError, match=r"^Profile inflow of FluidNode 'FluidNode1' has 4 time steps, 3 expected"):
        grid.fluid_nodes[0].inflow = pymivo.Profiledouble(4, 0.0, True)
    grid.loads[0].P = pymivo.Profiledouble(3, 5.0, False)
    assert grid.loads[0].P.to_list() == [5.0] * 3


def test_devices_without_a_bus_are_logged(tmp_path):
    # Injections without a bus are logged and left out of the compiled circuit, so that the power flow runs.
    grid, logger = read(model(tmp_path, kinds={
        "bus": [{"idtag": "B", "is_slack": True}, {"idtag": "B2"}],
        "line": [{"idtag": "B-B2", "bus_from": "B", "bus_to": "B2", "R": 0.01, "X": 0.1}],
        "generator": [{"idtag": "G", "bus": "B"}, {"idtag": "G2"}],
        "load": [{"idtag": "L", "bus": "nowhere", "P": 5}], "shunt": [{"idtag": "S", "B": 3}]}))
    assert [(e.msg, e.device, e.device_class, e.device_property) for e in logger.entries[1:]] == [
        (WITHOUT_BUS, "G2", "generators", "bus"), (WITHOUT_BUS, "L", "loads", "bus"),
        (WITHOUT_BUS, "S", "shunts", "bus")]
    nc = pymivo.compile(grid)
    assert list(nc.load_data.bus_idx) == [-1] and list(nc.shunt_data.bus_idx) == [-1]
    assert list(nc.generator_data.bus_idx) == [0, -1]
    assert pymivo.multi_island_pf(grid, pymivo.PowerFlowOptions()).converged
    # The multiverse seed of the fuzz target: its root holds one load, without a bus and without buses.
    prof = {"size": 3, "is_sparse": False, "default": 1.0, "dense_data": [1.0, 2.0, 3.0]}
    path = write_archive(tmp_path / "multiverse.quenlo", [
        ("multiverse/metadata.json", {"nodes": {"a": {"parent_id": None, "circuit_idtag": "R"}}}),
        ("multiverse/R/model_data/load.model", [{"idtag": "L", "P_prof": prof}])])
    grid, logger = read(path)
    assert [e.msg for e in logger.entries][-1] == WITHOUT_BUS
    results = pymivo.multi_island_pf(grid, pymivo.PowerFlowOptions())
    assert results.voltage.shape == (1, 0)


# ------------------------------------------------------------ malformed input

P = "model_data/{}.model[0]: "


@pytest.mark.parametrize("kind, record, message", [
    # plain numbers, booleans, texts, enumerations
    ("bus", {"Vnom": "10"}, P.format("bus") + "Field 'Vnom' must be a number"),
    ("generator", {"Snom": "50"}, P.format("generator") + "Field 'Snom' must be a number"),
    ("load", {"mttf": None}, P.format("load") + "Field 'mttf' must be a number"),
    ("bus", {"is_dc": 1}, P.format("bus") + "Field 'is_dc' must be a boolean"),
    ("load", {"use_kw": "yes"}, P.format("load") + "Field 'use_kw' must be a boolean"),
    ("generator", {"use_reactive_power_curve": 0}, P.format("generator") +
     "Field 'use_reactive_power_curve' must be a boolean"),
    ("bus", {"name": 5}, P.format("bus") + "Field 'name' must be a text"),
    ("technology", {"color": 1}, P.format("technology") + "Field 'color' must be a text"),
    ("external_grid", {"substituted_device_id": 3}, P.format("external_grid") +
     "Field 'substituted_device_id' must be a text"),
    ("generator", {"control_mode": 1}, P.format("generator") + "Field 'control_mode' must be a text"),
    ("external_grid", {"mode": 2}, P.format("external_grid") + "Field 'mode' must be a text"),
    ("branch_group", {"group_type": 0}, P.format("branch_group") + "Field 'group_type' must be a text"),
    ("bus", {"action": True}, P.format("bus") + "Field 'action' must be a text"),
    # profile members
    ("bus", {"Vm0": "1.0"}, P.format("bus") + "Field 'Vm0' must be a number"),
    ("bus", {"active": 1}, P.format("bus") + "Field 'active' must be a boolean"),
    ("linear_shunt", {"step": 1.5}, P.format("linear_shunt") + "Field 'step' must be an integer"),
    ("bus", {"Vm0_prof": {"size": 2.5, "is_sparse": False}}, "model_data/bus.model[0].Vm0_prof: "
     "Field 'size' must be an integer"),
    ("bus", {"Vm0_prof": {"size": 2 ** 31, "is_sparse": False}}, "model_data/bus.model[0].Vm0_prof: "
     "Field 'size' must be an integer"),
    ("bus", {"Vm0_prof": {"size": 2, "is_sparse": 0}}, "model_data/bus.model[0].Vm0_prof: "
     "Field 'is_sparse' must be a boolean"),
    ("bus", {"Vm0_prof": {"size": 2, "is_sparse": False, "dense_data": [1]}}, "model_data/bus.model[0].Vm0_prof: "
     "Field 'default' must be a number"),
    ("bus", {"active_prof": {"size": 2, "is_sparse": False, "dense_data": [True]}}, "model_data/bus.model[0].active_prof: "
     "Field 'default' must be a boolean"),
    ("bus", {"Vm0_prof": {"size": 2, "is_sparse": False, "default": 1}}, "model_data/bus.model[0].Vm0_prof: "
     "Field 'dense_data' must be an array"),
    ("bus", {"Vm0_prof": {"size": 2, "is_sparse": False, "default": 1, "dense_data": None}}, "model_data/bus.model[0].Vm0_prof: "
     "Field 'dense_data' must be an array"),
    ("bus", {"Vm0_prof": {"size": 2, "is_sparse": False, "default": 1, "dense_data": [1, "x"]}}, "model_data/bus.model[0].Vm0_prof: "
     "Field 'dense_data[1]' must be a number"),
    ("bus", {"Vm0_prof": {"size": 2, "is_sparse": True, "default": 1}}, "model_data/bus.model[0].Vm0_prof: "
     "Field 'sparse_data' must be an object"),
    ("bus", {"Vm0_prof": {"size": 2, "is_sparse": True, "default": 1, "sparse_data": {"map": []}}},
     "model_data/bus.model[0].Vm0_prof: " "Field 'map' must be an object"),
    ("bus", {"Vm0_prof": {"size": 2, "is_sparse": True, "default": 1, "sparse_data": {"map": {"1": True}}}},
     "model_data/bus.model[0].Vm0_prof: " "Field '1' must be a number"),
    ("generator", {"control_bus_prof": {"size": 2, "is_sparse": False, "default": 5, "dense_data": []}},
     "model_data/generator.model[0].control_bus_prof: " "Field 'default' must be a text"),
    ("linear_shunt", {"step_prof": {"size": 2, "is_sparse": False, "default": 1, "dense_data": [1, 2.5]}},
     "model_data/linear_shunt.model[0].step_prof: " "Field 'dense_data[1]' must be an integer"),
])
def test_malformed_input(tmp_path, kind, record, message):
    with pytest.raises(ValueError) as info:
        read(model(tmp_path, kinds={kind: [record]}, time=steps(2)))
    assert str(info.value) == message


def test_malformed_settings(tmp_path):
    path = write_archive(tmp_path / "a.quenlo", [("gui_config.json", {"general": 5})])
    with pytest.raises(ValueError, match="^gui_config.json: Field 'general' must be an object$"):
        read(path)
    path = write_archive(tmp_path / "b.quenlo", [("model_data/circuit.model", {"Sbase": "100"})])
    with pytest.raises(ValueError, match="^model_data/circuit.model: Field 'Sbase' must be a number$"):
        read(path)
    # every per-unit value is on the base power: 0 or less is refused
    for i, settings in enumerate(([("model_data/circuit.model", {"Sbase": 0})],
                                  [("gui_config.json", {"general": {"base_power": -100}})])):
        with pytest.raises(ValueError, match="^The model's base power Sbase must be a finite number above 0"):
            read(write_archive(tmp_path / f"s{i}.quenlo", settings))


def test_reference_of_wrong_form_keeps_the_warning(tmp_path):
    grid, logger = read(model(tmp_path, kinds={"bus": [{"idtag": "B"}], "load": [{"bus": 3, "facility": []}]}))
    assert grid.loads[0].bus is None
    assert entries_of(logger) == [
        (LogSeverity.Warning, "Skipping non-string JSON member", "bus", ""),
        (LogSeverity.Warning, "Skipping non-string JSON member", "facility", ""),
    ]


# ---------------------------------------------------------------- zip cases

BUSES = [{"name": "one"}, {"name": "two"}]


@pytest.mark.parametrize("compression, zip64", [(zipfile.ZIP_STORED, False), (zipfile.ZIP_DEFLATED, False),
                                                (zipfile.ZIP_DEFLATED, True), (zipfile.ZIP_STORED, True)])
def test_zip_methods_and_zip64(tmp_path, compression, zip64):
    path = tmp_path / "z.quenlo"
    with zipfile.ZipFile(path, "w", compression=compression) as z:
        for name, content in [("config.csv", "h\nVersion,5\n"), ("model_data/bus.model", BUSES)]:
            with z.open(name, "w", force_zip64=zip64) as f:
                f.write(_text(content).encode())
    grid, _ = read(str(path))
    assert [b.name for b in grid.buses] == ["one", "two"]


def test_zip_damage(tmp_path, capfd):
    path = tmp_path / "crc.quenlo"
    content = json.dumps(BUSES).encode()
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_STORED) as z:
        z.writestr("model_data/bus.model", content)
    data = bytearray(path.read_bytes())
    at = data.index(content) + 3
    data[at] ^= 0x01
    path.write_bytes(bytes(data))
    grid, logger = read(str(path))
    assert grid is None  # not a grid without the entry's buses
    assert entries_of(logger) == [(LogSeverity.Error, "Failed to extract file from ZIP", "model_data/bus.model",
                                   "CRC error")]
    assert "Failed to extract file from ZIP: model_data/bus.model\n\n" in capfd.readouterr().err
    # Truncated archive.
    whole = write_archive(tmp_path / "t.quenlo", [("model_data/bus.model", BUSES)])
    raw = open(whole, "rb").read()
    cut = tmp_path / "cut.quenlo"
    cut.write_bytes(raw[: len(raw) // 2])
    grid, logger = read(str(cut))
    assert grid is None
    assert entries_of(logger) == [(LogSeverity.Error, "Failed to open ZIP file", str(cut), "Not a zip archive")]
    assert "Failed to open ZIP file: " + str(cut) + "\n" in capfd.readouterr().err


def test_zip_duplicate_and_long_names(tmp_path, capfd):
    path = tmp_path / "dup.quenlo"
    with pytest.warns(UserWarning):
        with zipfile.ZipFile(path, "w") as z:
            z.writestr("model_data/bus.model", json.dumps([{"name": "first"}]))
            z.writestr("x" * 600, "long")
            z.writestr("model_data/bus.model", json.dumps([{"name": "second"}]))
    # A name given twice leaves open which entry is the model's: refused.
    grid, logger = read(str(path), verbose=2)
    assert grid is None
    assert entries_of(logger) == [
        (LogSeverity.Warning, "ZIP entry name not read, entry skipped", str(path), "1"),
        (LogSeverity.Error, "ZIP entry given twice", "model_data/bus.model", ""),
    ]
    out, err = capfd.readouterr()
    assert "Failed to get name of file at index 1\n" in err
    assert "x" * 600 not in out
    # A name too long for any model entry is skipped with a warning; the rest is read.
    path = tmp_path / "long.quenlo"
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("x" * 600, "long")
        z.writestr("model_data/bus.model", json.dumps([{"name": "first"}]))
    grid, logger = read(str(path))
    assert [b.name for b in grid.buses] == ["first"]
    assert entries_of(logger) == [(LogSeverity.Warning, "ZIP entry name not read, entry skipped", str(path), "0")]


def test_zip_entry_inflating_beyond_any_model_is_refused(tmp_path):
    # An entry whose sizes say it inflates more than 200 times and beyond 256 MB (a zip bomb; no model file
    # does) is refused before it is inflated. A highly compressible entry below that size reads.
    import struct

    def archive(name, bus_size=None, padding=0):
        path = tmp_path / name
        with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as z:
            z.writestr("config.csv", "h\nVersion,5\n")
            z.writestr("model_data/bus.model", json.dumps(BUSES) + " " * padding)
        if bus_size is not None:  # the bus entry's size, in its local header and its central directory record
            data = bytearray(path.read_bytes())
            target = b"model_data/bus.model"
            for signature, name_length_at, size_at, header in ((b"PK\x03\x04", 26, 22, 30),
                                                               (b"PK\x01\x02", 28, 24, 46)):
                at = data.find(signature)
                while at >= 0:
                    n = struct.unpack_from("<H", data, at + name_length_at)[0]
                    if data[at + header:at + header + n] == target:
                        struct.pack_into("<I", data, at + size_at, bus_size)
                    at = data.find(signature, at + 4)
            path.write_bytes(bytes(data))
        return str(path)

    with pytest.raises(ValueError, match=r"^Zip entry model_data/bus.model would inflate to 314572800 bytes from "
                                         r"\d+ compressed bytes, beyond what a model file reaches: refused$"):
        read(archive("bomb.quenlo", bus_size=300 << 20))
    grid, _ = read(archive("padded.quenlo", padding=4 << 20))  # about 1000:1, 4 MB
    assert [b.name for b in grid.buses] == ["one", "two"]
