#!/usr/bin/env python3
"""Checks that what the README promises a tester matches the code: every test stop point
declared in app/TestPause.h is listed in the README, and every call names a declared one.

Usage: readme_check.py SOURCE_ROOT CASE   (CASE: one of CASES; --list prints them)
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qrvn_testlib as tt  # noqa: E402
from qrvn_testlib import check  # noqa: E402


def stop_points(root):
    with open(os.path.join(root, "app", "TestPause.h")) as f:
        declared = re.findall(r'constexpr char (k\w+)\[\] = "([a-z-]+)"', f.read())
    check(declared, "no stop points declared in app/TestPause.h")
    with open(os.path.join(root, "README.md")) as f:
        readme = f.read()
    missing = [name for _, name in declared if f"`{name}`" not in readme]
    check(not missing, f"stop points missing from the README: {missing}")
    # A literal at a call would be a point the README and the tests cannot know of.
    calls = []
    for folder, _, names in os.walk(root):
        if os.path.relpath(folder, root).split(os.sep)[0] in ("build", "tests", ".git"):
            continue
        for n in names:
            if n.endswith((".cpp", ".h")):
                with open(os.path.join(folder, n), errors="replace") as f:
                    text = f.read()
                calls += [f"{n}: {m}" for m in re.findall(r'PauseForTests\(\s*"[^"]*"', text)]
    check(not calls, f"stop points named by a literal, not declared: {calls}")


CASES = {f.__name__: f for f in (stop_points,)}

if __name__ == "__main__":
    tt.main(CASES, params=("SOURCE_ROOT",), run=lambda case, root: case(os.path.abspath(root)))
