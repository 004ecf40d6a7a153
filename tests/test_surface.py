"""The client classes keep their Python surface: names, member order and
docstrings as tests/data/client_surface.json lists them (see surface_listing.py
for how to rewrite the file after a deliberate change)."""

import json

import pytest

from surface_listing import DATA, listing

with open(DATA, encoding="utf-8") as _f:
    EXPECTED = json.load(_f)
LIVE = listing()


def _excerpt(text):
    return repr(text) if text is None or len(text) < 200 else repr(text[:200] + "...")


def first_difference(expected, live, what):
    """A sentence naming the first place where two [name, value] lists differ,
    or None."""
    for index, (want, got) in enumerate(zip(expected, live)):
        if want[0] != got[0]:
            return (f"{what}: entry {index} is {got[0]!r} where {want[0]!r} was expected "
                    f"(expected order: {[w[0] for w in expected[index:index + 5]]} ...)")
        if want[1] != got[1]:
            return (f"{what}: {want[0]!r} is now {_excerpt(got[1])}, "
                    f"was {_excerpt(want[1])}")
    if len(expected) > len(live):
        return f"{what}: {expected[len(live)][0]!r} is missing"
    if len(live) > len(expected):
        return f"{what}: {live[len(expected)][0]!r} is new"
    return None


@pytest.mark.parametrize("module", sorted(EXPECTED["modules"]))
def test_module_names(module):
    assert module in LIVE["modules"], f"module {module} is gone"
    problem = first_difference(EXPECTED["modules"][module], LIVE["modules"][module], module)
    assert problem is None, problem


def test_no_class_added():
    added = sorted(set(LIVE["classes"]) - set(EXPECTED["classes"]))
    assert added == [], f"classes not in the listing: {added}"


@pytest.mark.parametrize("key", sorted(EXPECTED["classes"]))
def test_class_surface(key):
    assert key in LIVE["classes"], f"{key} is gone"
    want, got = EXPECTED["classes"][key], LIVE["classes"][key]
    assert got["doc"] == want["doc"], \
        f"{key}.__doc__ is now {_excerpt(got['doc'])}, was {_excerpt(want['doc'])}"
    problem = first_difference(want["members"], got["members"], key)
    assert problem is None, problem


def test_first_difference_names_the_place():
    members = [["a", "doc a"], ["b", "doc b"], ["c", None]]
    cases = [
        (members, None),
        ([["a", "doc a"], ["c", None], ["b", "doc b"]], "X: entry 1 is 'c' where 'b'"),
        ([["a", "doc a"], ["b", "other"], ["c", None]], "X: 'b' is now 'other', was 'doc b'"),
        (members[:2], "X: 'c' is missing"),
        (members + [["d", None]], "X: 'd' is new"),
    ]
    for live, start in cases:
        problem = first_difference(members, live, "X")
        assert problem == start if start is None else problem.startswith(start), problem
