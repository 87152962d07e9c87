"""The module's Python surface as data, and the stored record of it.

    .venv/bin/python tests/python/surface_record.py --write   # store the surface of the built module
    .venv/bin/python tests/python/surface_record.py           # list the differences from the record

For every class of the module and its submodules the record holds the signatures and docstrings of its
constructor and methods, its properties (read-only or not, docstring), its enumeration members, and, for
the classes that can be made from nothing or a step count alone, how its properties behave: the value
each property has after construction, which properties hand out the object's own member (a live view,
the same object on each read) rather than a copy, and which properties each constructor argument sets.
The module-level functions are recorded by their docstrings (which hold the signatures)."""
import enum
import inspect
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(os.path.join(HERE, "..", "..", "build", "python"))
RECORD = os.path.abspath(os.path.join(HERE, "..", "data", "python_surface.json"))
WRITE_COMMAND = ".venv/bin/python tests/python/surface_record.py --write"

PRIMITIVES = (type(None), bool, int, float, str, complex)
_ADDRESS = re.compile(r" at 0x[0-9a-fA-F]+>")
_CLOCK = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")


def _stable(data):
    """The data without object addresses (in default-value texts) and clock readings, so that runs compare
    equal. Property values pass through it as they are read, so that a clock reading (the time a
    `LogEntry` built without one takes) is left out of every comparison of the record, not only out of
    the stored values: a second passing between two constructions changes nothing."""
    if isinstance(data, dict):
        return {k: _stable(v) for k, v in data.items()}
    if isinstance(data, list):
        return [_stable(v) for v in data]
    if isinstance(data, str):
        return _CLOCK.sub("<clock>", _ADDRESS.sub(">", data))
    return data


def _is_enum_class(cls):
    return isinstance(cls, type) and hasattr(cls, "__members__") and not issubclass(cls, enum.Enum)


def _snap(value):
    """A value as plain data: numbers and texts by repr, profiles by their steps, other objects by type."""
    if isinstance(value, PRIMITIVES):
        return repr(value)
    if _is_enum_class(type(value)):
        return str(value)
    if isinstance(value, (list, tuple)):
        return [_snap(v) for v in value]
    to_list = getattr(value, "to_list", None)
    if callable(to_list):
        try:
            return [_snap(v) for v in to_list()]
        except Exception as e:  # noqa: BLE001 - the failure is part of the record
            return f"!{type(e).__name__}"
    if hasattr(value, "tolist"):
        return _snap(value.tolist())
    return f"<{type(value).__name__}>"


def _properties(cls):
    """Every property name reachable on the class, own and inherited."""
    names = set()
    for klass in cls.__mro__:
        for name, attr in vars(klass).items():
            if isinstance(attr, property):
                names.add(name)
    return sorted(names)


def _read_all(obj, names):
    """The property values of an object as they are recorded and compared (clock readings masked), and
    the names of the properties that hand out a live view."""
    values, views = {}, []
    for name in names:
        try:
            first = getattr(obj, name)
            second = getattr(obj, name)
        except Exception as e:  # noqa: BLE001
            values[name] = _stable(f"!{type(e).__name__}: {e}")
            continue
        values[name] = _stable(_snap(first))
        if not isinstance(first, PRIMITIVES) and first is second:
            views.append(name)
    return values, views


_PARAM = re.compile(r"(\w+): ([^=]+?)(?: = (.+))?$")


def _init_params(cls):
    """(name, annotation, default text or None) of the first __init__ signature, split at top-level commas."""
    doc = cls.__init__.__doc__ or ""
    first = doc.strip().splitlines()[0] if doc.strip() else ""
    if not first.startswith("__init__(") or "Overloaded" in doc.split("\n", 1)[0]:
        return None
    inner = first[len("__init__("):first.rindex(")")]
    parts, depth, cur = [], 0, ""
    for ch in inner:
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    params = []
    for p in parts[1:]:  # parts[0] is self
        m = _PARAM.match(p)
        if not m:
            return None
        params.append((m.group(1), m.group(2).strip(), m.group(3)))
    return params


def _required_value(annotation, module):
    if annotation.startswith(module.__name__ + "."):
        enum_cls = getattr(module, annotation.split(".", 1)[1], None)
        if _is_enum_class(enum_cls):
            return list(enum_cls.__members__.values())[0]
        return None  # a device: the argument is left empty
    if annotation.startswith("mivo::"):
        return None
    if "SupportsInt" in annotation:
        return 2
    if "SupportsFloat" in annotation:
        return 1.0
    if annotation == "str":
        return "x"
    if annotation == "bool":
        return False
    raise LookupError(annotation)


def _changed_value(annotation, default, module):
    """A value other than the default for a number, flag, text or enumeration argument; None otherwise."""
    if default is None:
        return None
    try:
        if "SupportsInt" in annotation and "SupportsFloat" not in annotation:
            return int(default) + 1
        if "SupportsFloat" in annotation:
            return float(default) * 1.5 + 0.375
    except ValueError:
        return None
    if annotation == "bool":
        return default != "True"
    if annotation == "str":
        return (default.strip("'\"") + "_w")
    if annotation.startswith(module.__name__ + "."):
        enum_cls = getattr(module, annotation.split(".", 1)[1], None)
        if _is_enum_class(enum_cls):
            members = list(enum_cls.__members__.values())
            current = re.search(r"\.(\w+)", default)
            current = current.group(1) if current else default
            others = [v for v in members if str(v).split(".")[-1] != current]
            return others[0] if others else None
    return None


def _behaviour(cls, module):
    params = _init_params(cls)
    if params is None:
        return None
    required = {}
    try:
        for name, annotation, default in params:
            if default is None:
                required[name] = _required_value(annotation, module)
    except LookupError:
        return None
    try:
        base = cls(**required)
        again = cls(**required)
    except Exception:  # noqa: BLE001 - not constructible from plain values
        return None
    names = _properties(cls)
    values, views = _read_all(base, names)
    values_again, _ = _read_all(again, names)
    stable = {n for n in names if values[n] == values_again[n]}
    record = {
        "values": {n: values[n] for n in names if n in stable},
        "views": sorted(views),
        "sets": {},
    }
    for name, annotation, default in params:
        if name in required:
            continue
        value = _changed_value(annotation, default, module)
        if value is None:
            continue
        try:
            obj = cls(**required, **{name: value})
        except Exception as e:  # noqa: BLE001
            record["sets"][name] = f"!{type(e).__name__}: {e}"
            continue
        changed, _ = _read_all(obj, names)
        record["sets"][name] = sorted(n for n in stable if changed[n] != values[n])
    return record


def _class_record(cls, module):
    own = vars(cls)
    rec = {
        "bases": [f"{b.__module__}.{b.__qualname__}" for b in cls.__bases__],
        "doc": cls.__doc__,
        "init": cls.__init__.__doc__ if "__init__" in own else None,
        "properties": {},
        "methods": {},
    }
    for name, attr in sorted(own.items()):
        if name.startswith("_pybind11") or name in ("__init__", "__doc__", "__module__", "__dict__",
                                                    "__weakref__", "__members__", "__entries"):
            continue
        if isinstance(attr, property):
            rec["properties"][name] = {"readonly": attr.fset is None, "doc": attr.__doc__}
        elif isinstance(attr, (staticmethod, classmethod)):
            rec["methods"][name] = {"static": True, "doc": attr.__func__.__doc__}
        elif callable(attr) and not isinstance(attr, type):
            rec["methods"][name] = {"doc": getattr(attr, "__doc__", None)}
    if _is_enum_class(cls):
        rec["members"] = {k: int(v) for k, v in cls.__members__.items()}
    behaviour = _behaviour(cls, module)
    if behaviour is not None:
        rec["behaviour"] = behaviour
    return rec


def surface(module=None):
    """The surface of the module (imported from the build tree when not given) as plain data."""
    if module is None:
        if BUILD not in sys.path:
            sys.path.insert(0, BUILD)
        import pymivo as module
    modules = [(module.__name__, module)]
    modules += [(f"{module.__name__}.{n}", m) for n, m in sorted(vars(module).items()) if inspect.ismodule(m)]
    classes, functions = {}, {}
    for prefix, mod in modules:
        for name, obj in sorted(vars(mod).items()):
            key = f"{prefix}.{name}"
            if isinstance(obj, type):
                classes[key] = _class_record(obj, module)
            elif callable(obj) and not name.startswith("_pybind11"):
                functions[key] = getattr(obj, "__doc__", None)
    return _stable({"classes": classes, "functions": functions})


def differences(recorded, current, path=""):
    """Texts naming each place where two records differ."""
    if isinstance(recorded, dict) and isinstance(current, dict):
        out = []
        for key in sorted(set(recorded) | set(current)):
            sub = f"{path}/{key}"
            if key not in current:
                out.append(f"{sub}: missing now")
            elif key not in recorded:
                out.append(f"{sub}: new")
            else:
                out += differences(recorded[key], current[key], sub)
        return out
    if recorded != current:
        return [f"{path}:\n    recorded {recorded!r}\n    now      {current!r}"]
    return []


def load_record():
    with open(RECORD, encoding="utf-8") as f:
        return json.load(f)


def write_record(data):
    os.makedirs(os.path.dirname(RECORD), exist_ok=True)
    with open(RECORD, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1, sort_keys=True, ensure_ascii=False)
        f.write("\n")


def main(argv):
    data = surface()
    if "--write" in argv:
        write_record(data)
        print(f"wrote {RECORD}: {len(data['classes'])} classes, {len(data['functions'])} functions")
        return 0
    diff = differences(load_record(), data)
    print("\n".join(diff) if diff else "the module matches the record")
    return 1 if diff else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
