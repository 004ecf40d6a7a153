"""The Python surface of the client classes: every class that kestrin.client and
kestrin.client.ocean hold (clients, their parameters, results, timings and
solutions), each with its docstring and its members in definition order with
their docstrings, and the names each of the two modules holds, in order.

test_surface.py compares the imported module with tests/data/client_surface.json.
After a deliberate change of the surface, rewrite the file from the build:

    PYTHONPATH=$PWD/build/python /usr/bin/python3 tests/surface_listing.py --write
"""

import argparse
import json
import os
import sys

MODULES = ("kestrin.client", "kestrin.client.ocean")
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data",
                    "client_surface.json")
_PLAIN = (str, bytes, int, float, bool, tuple, list, dict, type(None))


def _ours(cls):
    return isinstance(cls, type) and cls.__module__.split(".")[0] == "kestrin"


def class_key(cls):
    return f"{cls.__module__}.{cls.__qualname__}"


def _members(cls):
    """[name, docstring] of every member the class or a kestrin base of it
    defines, in definition order (the class's own first); plain values such as
    `__module__` have no docstring of their own and list None."""
    seen, out = set(), []
    for klass in cls.__mro__:
        if not _ours(klass):
            continue
        for name, value in vars(klass).items():
            if name in seen:
                continue
            seen.add(name)
            doc = None if isinstance(value, _PLAIN) else getattr(value, "__doc__", None)
            out.append([name, doc])
    return out


def listing():
    """{"modules": {module: [[name, class key or type name], ...]},
        "classes": {class key: {"doc": ..., "members": [[name, doc], ...]}}}"""
    import importlib

    modules, classes, pending = {}, {}, []
    for module_name in MODULES:
        module = importlib.import_module(module_name)
        names = []
        for name, value in vars(module).items():
            if name.startswith("__"):
                continue
            if _ours(value):
                names.append([name, class_key(value)])
                pending.append(value)
            else:
                names.append([name, type(value).__name__])
        modules[module_name] = names
    while pending:
        cls = pending.pop(0)
        key = class_key(cls)
        if key in classes:
            continue
        classes[key] = {"doc": cls.__doc__, "members": _members(cls)}
        # Classes nested in a listed class (enums, say) belong to its surface.
        pending.extend(v for v in vars(cls).values() if _ours(v))
    return {"modules": modules, "classes": dict(sorted(classes.items()))}


def main():
    parser = argparse.ArgumentParser(description="Lists the client classes' surface.")
    parser.add_argument("--write", action="store_true",
                        help=f"write {os.path.relpath(DATA)} instead of printing")
    args = parser.parse_args()
    text = json.dumps(listing(), indent=1, ensure_ascii=False) + "\n"
    if args.write:
        os.makedirs(os.path.dirname(DATA), exist_ok=True)
        with open(DATA, "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
