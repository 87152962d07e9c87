"""Damaged model archives: each is made from a valid archive written by the test helpers, and each is
refused as a whole, read_file giving None and the caller's logger an error that names what is wrong."""
import io
import json
import struct
import warnings
import zipfile

import pytest

import pymivo
from pymivo import Logger, LogSeverity
from test_model_archive import model, write_archive

BUSES = [{"idtag": "B1", "name": "one", "Vnom": 20.0}, {"idtag": "B2", "name": "two"}]
LOADS = [{"idtag": "L1", "bus": "B1", "P": 5.0}]
BUS = "model_data/bus.model"


def base_entries():
    """The entries of the valid archive, as (name, text) in their order."""
    return [("config.csv", "key,value\nVersion,5\n"),
            ("model_data/circuit.model", json.dumps({"Sbase": 100.0, "fBase": 50.0})),
            ("model_data/time.model", json.dumps({"unix": [0, 3600]})),
            (BUS, json.dumps(BUSES)),
            ("model_data/load.model", json.dumps(LOADS))]


def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED, methods=None):
    buffer = io.BytesIO()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)  # a name written twice on purpose
        with zipfile.ZipFile(buffer, "w", compression=compression) as z:
            for name, content in entries:
                z.writestr(name, content, compress_type=(methods or {}).get(name, compression))
    return buffer.getvalue()


def replaced(name, text):
    return [(n, text if n == name else c) for n, c in base_entries()]


def read_bytes(tmp_path, data):
    path = tmp_path / "damaged.quenlo"
    path.write_bytes(data)
    logger = Logger()
    return pymivo.read_file(str(path), logger), logger, str(path)


def errors(logger):
    return [(e.msg, e.device, e.value, e.expected_value) for e in logger.entries if e.severity == LogSeverity.Error]


def test_the_base_archive_reads(tmp_path):
    grid, logger, _ = read_bytes(tmp_path, zip_bytes(base_entries()))
    assert [b.name for b in grid.buses] == ["one", "two"] and len(grid.loads) == 1
    assert len(grid.time_array) == 2 and len(logger.entries) == 0


def flip_byte_of(name):
    """The stored archive with one byte of the entry's data changed: its CRC fails."""
    def damage():
        entries = base_entries()
        data = bytearray(zip_bytes(entries, compression=zipfile.ZIP_STORED))
        content = dict(entries)[name].encode()
        data[data.index(content) + 3] ^= 0x01
        return bytes(data)
    return damage


def declared_size(name, change):
    """The entry's uncompressed size, in its local header and its central directory record, changed."""
    def damage():
        data = bytearray(zip_bytes(base_entries()))
        target = name.encode()
        for signature, name_length_at, size_at, header in ((b"PK\x03\x04", 26, 22, 30), (b"PK\x01\x02", 28, 24, 46)):
            at = data.find(signature)
            while at >= 0:
                n = struct.unpack_from("<H", data, at + name_length_at)[0]
                if data[at + header:at + header + n] == target:
                    size = struct.unpack_from("<I", data, at + size_at)[0]
                    struct.pack_into("<I", data, at + size_at, change(size))
                at = data.find(signature, at + 4)
        return bytes(data)
    return damage


def nested(depth):
    return '{"a": ' * depth + "1" + "}" * depth


WHOLE = zip_bytes(base_entries())
PARSE = "Failed to parse JSON entry"
FORM = "JSON entry of the wrong form"
EXTRACT = "Failed to extract file from ZIP"

# (damage, the error's message, device, value; None stands for the archive's path; a value of ... is
# not compared)
DAMAGES = {
    # The archive cannot be opened.
    "truncated": (lambda: WHOLE[: len(WHOLE) // 2], "Failed to open ZIP file", None, "Not a zip archive"),
    "random bytes": (lambda: bytes(range(256)) * 8, "Failed to open ZIP file", None, "Not a zip archive"),
    "empty file": (lambda: b"", "Failed to open ZIP file", None, "the file is empty"),
    # An entry cannot be extracted.
    "flipped byte": (flip_byte_of(BUS), EXTRACT, BUS, "CRC error"),
    "size declared larger": (declared_size(BUS, lambda n: n + 10), EXTRACT, BUS, ...),
    "size declared smaller": (declared_size(BUS, lambda n: n - 10), EXTRACT, BUS, ...),
    "bzip2 entry": (lambda: zip_bytes(base_entries(), methods={BUS: zipfile.ZIP_BZIP2}), EXTRACT, BUS,
                    "compression method 12 (bzip2) not supported (only stored and deflated entries are read)"),
    "lzma entry": (lambda: zip_bytes(base_entries(), methods={"model_data/load.model": zipfile.ZIP_LZMA}), EXTRACT,
                   "model_data/load.model",
                   "compression method 14 (lzma) not supported (only stored and deflated entries are read)"),
    "damaged config.csv": (flip_byte_of("config.csv"), EXTRACT, "config.csv", "CRC error"),
    "garbage config.csv": (lambda: zip_bytes(replaced("config.csv", "\x00\xff garbage\n\x01\x02")),
                           "Only Quenlo models formatted from 5 and up are supported", "config.csv", "0"),
    # An entry that is not one JSON document.
    "byte-order mark": (lambda: zip_bytes(replaced(BUS, "\ufeff" + json.dumps(BUSES))), PARSE, BUS,
                        "Invalid value. (at byte 0)"),
    "trailing text": (lambda: zip_bytes(replaced(BUS, json.dumps(BUSES) + " x")), PARSE, BUS,
                      "The document root must not be followed by other values. (at byte %d)"
                      % (len(json.dumps(BUSES)) + 1)),
    "truncated text": (lambda: zip_bytes(replaced(BUS, json.dumps(BUSES)[:-5])), PARSE, BUS, ...),
    "empty entry": (lambda: zip_bytes(replaced(BUS, "")), PARSE, BUS, "The document is empty. (at byte 0)"),
    "1e400": (lambda: zip_bytes(replaced(BUS, '[{"Vnom": 1e400}]')), PARSE, BUS,
              "Number too big to be stored in double. (at byte 10)"),
    "circuit entry": (lambda: zip_bytes(replaced("model_data/circuit.model", "{")), PARSE,
                      "model_data/circuit.model", ...),
    "time entry": (lambda: zip_bytes(replaced("model_data/time.model", '{"unix": [0, 3600]')), PARSE,
                   "model_data/time.model", ...),
    # A valid document of another form than its entry holds.
    "object for a list": (lambda: zip_bytes(replaced(BUS, json.dumps(BUSES[0]))), FORM, BUS, "an object"),
    "text for a list": (lambda: zip_bytes(replaced(BUS, '"buses"')), FORM, BUS, "a text"),
    "100,000 nested objects": (lambda: zip_bytes(replaced(BUS, nested(100_000))), FORM, BUS, "an object"),
    "list for an object": (lambda: zip_bytes(replaced("model_data/circuit.model", "[100]")), FORM,
                           "model_data/circuit.model", "an array"),
    "null time entry": (lambda: zip_bytes(replaced("model_data/time.model", "null")), FORM,
                        "model_data/time.model", "null"),
    # Names given twice.
    "entry twice": (lambda: zip_bytes(base_entries() + [(BUS, "[]")]), "ZIP entry given twice", BUS, ""),
    "member twice": (lambda: zip_bytes(replaced(BUS, '[{"name": "one"}, {"name": "two", "Vnom": 1, "name": "x"}]')),
                     "JSON member given twice", BUS + "[1]", "name"),
    "member twice in a profile": (lambda: zip_bytes(replaced(BUS, '[{"Vm0_prof": {"size": 2, "is_sparse": true, '
                                                              '"default": 1.0, "sparse_data": {"map": '
                                                              '{"1": 0.9, "0": 1.1, "1": 0.8}}}}]')),
                                  "JSON member given twice", BUS + "[0].Vm0_prof.sparse_data.map", "1"),
    "member twice in a long map": (lambda: zip_bytes(replaced("model_data/time.model", "{" + ", ".join(
        f'"k{i % 299}": {i}' for i in range(300)) + ', "unix": [0, 3600]}')),
        "JSON member given twice", "model_data/time.model", "k0"),
    "member twice in the settings": (lambda: zip_bytes(replaced("model_data/circuit.model",
                                                                '{"Sbase": 100, "Sbase": 10}')),
                                     "JSON member given twice", "model_data/circuit.model", "Sbase"),
}


@pytest.mark.parametrize("name", DAMAGES)
def test_damaged_archives_are_refused_by_name(tmp_path, name, capfd):
    damage, message, device, value = DAMAGES[name]
    grid, logger, path = read_bytes(tmp_path, damage())
    assert grid is None
    found = errors(logger)
    assert len(found) == 1, found
    assert found[0][:2] == (message, path if device is None else device)
    if value is not ...:
        assert found[0][2] == value
    if message == FORM:
        assert found[0][3] == ("an array" if device == BUS else "an object")


def test_the_archive_of_an_entry_that_is_absent_is_read(tmp_path, capfd):
    # An entry the model does not need may be left out: no circuit settings, no time steps, no loads.
    entries = [(n, c) for n, c in base_entries() if n in ("config.csv", BUS)]
    grid, logger, _ = read_bytes(tmp_path, zip_bytes(entries))
    assert [b.name for b in grid.buses] == ["one", "two"] and len(grid.time_array) == 1
    assert len(logger.entries) == 0
    assert "Failed to extract file from ZIP: model_data/time.model\n" in capfd.readouterr().err


def test_the_console_keeps_its_messages(tmp_path, capfd):
    read_bytes(tmp_path, flip_byte_of(BUS)())
    assert "Failed to extract file from ZIP: model_data/bus.model\n\n" in capfd.readouterr().err
    _, _, path = read_bytes(tmp_path, b"")
    assert "Failed to open ZIP file: " + path + "\n" in capfd.readouterr().err


@pytest.mark.parametrize("entry, text, message", [
    ("bus", '[{"Vnom": NaN}]', "model_data/bus.model[0]: Field 'Vnom' must be a finite number, the file gives nan"),
    ("line", '[{}, {"R": Infinity}]',
     "model_data/line.model[1]: Field 'R' must be a finite number, the file gives inf"),
    ("voltage_level", '[{"Vnom": -Infinity}]',
     "model_data/voltage_level.model[0]: Field 'Vnom' must be a finite number, the file gives -inf"),
    ("linear_shunt", '[{"g_steps": [0.1, NaN]}]',
     "model_data/linear_shunt.model[0]: Field 'g_steps[1]' must be a finite number, the file gives nan"),
    ("fluid_node", '[{"max_level": NaN}]',
     "model_data/fluid_node.model[0]: Field 'max_level' must be a finite number, the file gives nan"),
    ("circuit", '{"fBase": NaN}', "model_data/circuit.model: Field 'fBase' must be a finite number, the file gives nan"),
])
def test_a_value_that_must_be_finite_is_refused_by_name(tmp_path, entry, text, message):
    with pytest.raises(ValueError) as info:
        pymivo.read_file(write_archive(tmp_path / "n.quenlo", [(f"model_data/{entry}.model", text)]), Logger())
    assert str(info.value) == message


NAN, INF = float("nan"), float("inf")
TWO_BUSES = [{"idtag": "B1"}, {"idtag": "B2"}]


def two_steps(dense_data=None, default=0.0, sparse_data=None):
    """A profile record of the two-step archives below, dense or sparse."""
    if sparse_data is not None:
        return {"size": 2, "is_sparse": True, "default": default, "sparse_data": {"map": sparse_data}}
    return {"size": 2, "is_sparse": False, "default": default, "dense_data": dense_data}


def two_step_archive(tmp_path, kind, record, name):
    """The two buses, and the record as the one device of its kind (a bus after the two)."""
    kinds = {"bus": TWO_BUSES + [record]} if kind == "bus" else {"bus": TWO_BUSES, kind: [record]}
    return model(tmp_path, time=[0, 3600], kinds=kinds, name=name)


def read_two_steps(tmp_path, kind, record, name):
    logger = Logger()
    return pymivo.read_file(two_step_archive(tmp_path, kind, record, name), logger), logger


# A number that must be finite, wherever it stands: (kind, the record with the value v, the value that damages it,
# a finite one, the series the finite twin reads as, the refusal of the damaged one after its entry and record).
NOT_FINITE = {
    "load P": ("load", lambda v: {"bus": "B1", "P": v}, NAN, 5.0, lambda g: g.loads[0].P, [5.0, 5.0],
               "load.model[0]: Field 'P' must be a finite number, the file gives nan"),
    "load Q": ("load", lambda v: {"bus": "B1", "Q": v}, -INF, 2.0, lambda g: g.loads[0].Q, [2.0, 2.0],
               "load.model[0]: Field 'Q' must be a finite number, the file gives -inf"),
    "generator Vset": ("generator", lambda v: {"bus": "B1", "Vset": v}, NAN, 1.02, lambda g: g.generators[0].Vset,
                       [1.02, 1.02], "generator.model[0]: Field 'Vset' must be a finite number, the file gives nan"),
    "dense step": ("load", lambda v: {"bus": "B1", "P_prof": two_steps([5.0, v])}, NAN, 6.0, lambda g: g.loads[0].P,
                   [5.0, 6.0], "load.model[0].P_prof: Field 'dense_data[1]' must be a finite number, the file gives nan"),
    "dense infinity": ("load", lambda v: {"bus": "B1", "P_prof": two_steps([v, 5.0])}, INF, 6.0,
                       lambda g: g.loads[0].P, [6.0, 5.0],
                       "load.model[0].P_prof: Field 'dense_data[0]' must be a finite number, the file gives inf"),
    "sparse default": ("load", lambda v: {"bus": "B1", "P_prof": two_steps(default=v, sparse_data={"1": 5.0})}, NAN,
                       4.0, lambda g: g.loads[0].P, [4.0, 5.0],
                       "load.model[0].P_prof: Field 'default' must be a finite number, the file gives nan"),
    "sparse step": ("load", lambda v: {"bus": "B1", "P_prof": two_steps(default=4.0, sparse_data={"1": v})}, NAN,
                    5.0, lambda g: g.loads[0].P, [4.0, 5.0],
                    "load.model[0].P_prof: Field '1' must be a finite number, the file gives nan"),
    "bus Va0 step": ("bus", lambda v: {"Va0_prof": two_steps([v, 0.0])}, NAN, 0.1, lambda g: g.buses[2].Va0,
                     [0.1, 0.0], "bus.model[2].Va0_prof: Field 'dense_data[0]' must be a finite number, the file gives nan"),
    # Limits may be infinite (no limit, as MATPOWER cases write them), but not NaN.
    "line rate": ("line", lambda v: {"bus_from": "B1", "bus_to": "B2", "rate": v}, NAN, 50.0,
                  lambda g: g.lines[0].rate, [50.0, 50.0], "line.model[0]: Field 'rate' must be a number, the file gives nan"),
    "generator Qmax": ("generator", lambda v: {"bus": "B1", "Qmax_prof": two_steps([30.0, v])}, NAN, 40.0,
                       lambda g: g.generators[0].qmax_set, [30.0, 40.0],
                       "generator.model[0].Qmax_prof: Field 'dense_data[1]' must be a number, the file gives nan"),
}


@pytest.mark.parametrize("case", NOT_FINITE)
def test_a_value_that_must_be_finite_is_refused_wherever_it_stands(tmp_path, case):
    kind, record, bad, good, series, expected, refusal = NOT_FINITE[case]
    # The reference: the same archive with a finite value reads as written.
    grid, logger = read_two_steps(tmp_path, kind, record(good), "finite.quenlo")
    assert series(grid).to_list() == expected and len(logger.entries) == 0
    with pytest.raises(ValueError) as info:
        read_two_steps(tmp_path, kind, record(bad), "damaged.quenlo")
    assert str(info.value) == "model_data/" + refusal


def test_an_association_weight_must_be_finite(tmp_path):
    kinds = {"technology": [{"idtag": "T"}], "bus": [{"idtag": "B"}],
             "load": [{"bus": "B", "technologies": [{"elm": "T", "value": 0.5}]}]}
    grid = pymivo.read_file(model(tmp_path, kinds=kinds, name="finite.quenlo"), Logger())
    assert len(grid.loads) == 1  # the reference: a finite weight reads
    kinds["load"][0]["technologies"][0]["value"] = NAN
    with pytest.raises(ValueError) as info:
        pymivo.read_file(model(tmp_path, kinds=kinds, name="damaged.quenlo"), Logger())
    assert str(info.value) == ("model_data/load.model[0]: Field 'technologies[0].value' must be a finite number, "
                               "the file gives nan")


@pytest.mark.parametrize("kind, record, series, expected", [
    ("generator", {"bus": "B1", "Pmax": INF, "Pmin": -INF}, lambda g: (g.generators[0].Pmax, g.generators[0].Pmin),
     ([INF, INF], [-INF, -INF])),
    ("generator", {"bus": "B1", "Qmax_prof": two_steps([INF, 30.0]), "Qmin": -INF},
     lambda g: (g.generators[0].qmax_set, g.generators[0].qmin_set), ([INF, 30.0], [-INF, -INF])),
    ("line", {"bus_from": "B1", "bus_to": "B2", "rate": INF}, lambda g: (g.lines[0].rate,), ([INF, INF],)),
])
def test_a_limit_keeps_its_infinity(tmp_path, kind, record, series, expected):
    # No limit, as MATPOWER cases write it (case1354pegase's QMAX Inf, case59's PMAX Inf) and its reader keeps it.
    grid, logger = read_two_steps(tmp_path, kind, record, "limits.quenlo")
    assert tuple(p.to_list() for p in series(grid)) == expected and len(logger.entries) == 0


@pytest.mark.parametrize("kind, key, record", [
    ("load", "P", {"size": 0, "is_sparse": False, "default": 5.0, "dense_data": [5.0, 5.0]}),
    ("load", "P", {"size": -5, "is_sparse": True, "default": 5.0, "sparse_data": {"map": {}}}),
    ("load", "P", {"is_sparse": False, "default": 5.0, "dense_data": [5.0, 5.0]}),
    ("load", "active", {"size": 0, "is_sparse": True, "default": False, "sparse_data": {"map": {}}}),
])
def test_a_profile_without_a_usable_size_and_no_plain_value_is_refused(tmp_path, kind, key, record):
    # With the plain value beside it, the record is ignored and the plain value read: the reference.
    grid, logger = read_two_steps(tmp_path, kind, {"bus": "B1", key: record["default"], key + "_prof": record},
                                  "plain.quenlo")
    assert getattr(grid.loads[0], key).to_list() == [record["default"]] * 2 and len(logger.entries) == 0
    with pytest.raises(ValueError) as info:
        read_two_steps(tmp_path, kind, {"bus": "B1", key + "_prof": record}, "no_plain.quenlo")
    assert str(info.value) == (f"model_data/{kind}.model[0].{key}_prof: Field 'size' must be an integer above 0, "
                               f"the record giving no '{key}'")


@pytest.mark.parametrize("key, default, data", [
    ("P", 1.0, [5.0] * 6),     # the default differs from every step
    ("P", 5.0, [5.0] * 6),     # the default's own constant
    ("Q", 0.0, [-2.5]),        # one step
    ("active", True, [False] * 6),
])
def test_a_dense_profile_of_one_constant_is_that_constant(tmp_path, key, default, data):
    # Reference: the same archive with the constant as its plain value.
    time = [3600 * t for t in range(len(data))]
    profiles = []
    for name, record in (("plain", {"bus": "B1", key: data[0]}),
                         ("dense", {"bus": "B1", key + "_prof": {"size": len(data), "is_sparse": False,
                                                                 "default": default, "dense_data": data}})):
        grid = pymivo.read_file(model(tmp_path, time=time, kinds={"bus": TWO_BUSES, "load": [record]},
                                      name=name + ".quenlo"), Logger())
        profiles.append(getattr(grid.loads[0], key))
    plain, read = profiles
    assert read.to_list() == plain.to_list() == data
    assert read.is_sparse and len(read.dense_array) == 0 and len(read.sparse_array.data) == 0
    assert read.sparse_array.default_value == plain.sparse_array.default_value == data[0]


ZIP_ONLY = [("config.csv", "key,value\nVersion,5\n")]


@pytest.mark.parametrize("entries", [
    [],
    [("readme.txt", "not a model")],
    ZIP_ONLY,
    ZIP_ONLY + [("model_data/circuit.json", "{}"), ("other/bus.model", json.dumps(BUSES))],
], ids=["empty zip", "readme only", "settings only", "model entries elsewhere"])
def test_an_archive_without_any_model_entry_is_refused(tmp_path, entries, capfd):
    grid, logger, path = read_bytes(tmp_path, zip_bytes(entries))
    assert grid is None
    assert errors(logger) == [("No model entry in the archive", path, "model_data", "")]
    # The same archive with one model entry, even of no devices, is a model.
    grid, logger, _ = read_bytes(tmp_path, zip_bytes(entries + [("model_data/bus.model", "[]")]))
    assert len(grid.buses) == 0 and errors(logger) == []
