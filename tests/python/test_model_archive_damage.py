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


def test_profile_values_keep_their_nan(tmp_path):
    # A series may hold NaN steps (they count as differing from any default): only plain values must be finite.
    grid = pymivo.read_file(model(tmp_path, time=[0, 60], kinds={"bus": [
        {"Va0_prof": {"size": 2, "is_sparse": False, "default": 0.0, "dense_data": [float("nan"), 0.0]}}]}), Logger())
    assert str(grid.buses[0].Va0.to_list()) == "[nan, 0.0]"
