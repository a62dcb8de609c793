#!/usr/bin/env python3
"""Checks that every #include "folder/..." line keeps to the layout's graph.

Usage: include_check.py SOURCE_ROOT CASE   (CASE: one of CASES; --list prints them)

The graph is the README's Layout table: a folder may include itself and the folders it
names, and what those may include. Library links keep to the same graph, so there is no
cycle; the core folders include no Qt header and link no Qt.
"""
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qrvn_testlib as tt  # noqa: E402

# Folder -> the folders it may include directly (the rest follows by closure).
ALLOWED = {
    "base": [],
    "crypto": ["base"],
    "zip": ["crypto"],
    "engine": ["zip"],
    "masking": ["base"],
    "shell": ["base"],
    "app": ["engine", "masking", "shell"],
    "qtplatform": ["app"],
    "terminal": ["qtplatform"],
    "ui": ["qtplatform"],
    "main": ["terminal", "ui"],
}
CORE = ["base", "crypto", "zip", "engine", "masking", "shell", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"', re.M)
QT_INCLUDE = re.compile(r"^\s*#\s*include\s*<Q", re.M)
LINK = re.compile(r"target_link_libraries\(([^)]*)\)")


def closure(folder):
    seen, todo = set(), [folder]
    while todo:
        f = todo.pop()
        if f not in seen:
            seen.add(f)
            todo.extend(ALLOWED[f])
    return seen


def sources(root, folder):
    for dirpath, _, names in os.walk(os.path.join(root, folder)):
        for n in sorted(names):
            if n.endswith((".h", ".cpp")):
                yield os.path.join(dirpath, n)


def problems(root):
    """Every include that breaks the graph, as 'file: text' lines."""
    found = []
    # Tests of a folder may use what the folder may, and the shared test support.
    folders = [(f, f, closure(f)) for f in ALLOWED]
    folders += [(os.path.join("tests", f), f, closure(f) | {"support"}) for f in ALLOWED]
    folders.append((os.path.join("tests", "support"), "app", closure("app") | {"support"}))
    for path, owner, may in folders:
        for src in sources(root, path):
            text = open(src, encoding="utf-8", errors="replace").read()
            rel = os.path.relpath(src, root)
            for m in INCLUDE.finditer(text):
                if m.group(1) not in may:
                    found.append(f"{rel}: includes {m.group(1)}/, which {owner}/ may not use")
            if owner in CORE and not path.startswith("tests") and QT_INCLUDE.search(text):
                found.append(f"{rel}: includes a Qt header in a core folder")
    for f in ALLOWED:
        cmake = os.path.join(root, f, "CMakeLists.txt")
        text = open(cmake).read() if os.path.exists(cmake) else ""
        if f in CORE and "Qt6" in text:
            found.append(f"{f}/CMakeLists.txt: a core library links Qt")
        # Links follow the same graph, so the libraries have no cycle either.
        for call in LINK.findall(text):
            for lib in re.findall(r"\bqrvn_(\w+)", call)[1:]:
                if lib in ALLOWED and lib not in closure(f):
                    found.append(f"{f}/CMakeLists.txt: links qrvn_{lib}, which {f}/ may not use")
    return found


def graph(root):
    found = problems(root)
    for line in found:
        print(line)
    if found:
        sys.exit(f"{len(found)} include(s) break the layout")


def planted(root):
    """The check itself: a clean copy passes; each planted include is caught."""
    plants = [
        ("base/Failure.cpp", '#include "engine/cFile.h"\n', "base/Failure.cpp: includes engine/"),
        ("zip/cZipArchive.cpp", '#include "engine/cFile.h"\n', "includes engine/, which zip/"),
        ("app/f1.cpp", '#include "ui/MainWindow.h"\n', "app/f1.cpp: includes ui/"),
        ("ui/Look.cpp", '#include "terminal/TerminalView.h"\n', "includes terminal/"),
        ("engine/cFile.cpp", "#include <QString>\n", "a Qt header in a core folder"),
        ("tests/zip/ZipReaderTest.cpp", '#include "engine/cFile.h"\n', "includes engine/"),
    ]
    with tempfile.TemporaryDirectory(prefix="qrvn-includes-") as tmp:
        for f in list(ALLOWED) + ["tests"]:
            shutil.copytree(os.path.join(root, f), os.path.join(tmp, f),
                            ignore=shutil.ignore_patterns("samples", "corpus", "*.png", "*.svg"))
        clean = problems(tmp)
        if clean:
            sys.exit(f"the clean copy fails: {clean}")
        for rel, line, expected in plants:
            path = os.path.join(tmp, rel)
            before = open(path, encoding="utf-8").read()
            with open(path, "w", encoding="utf-8") as out:
                out.write(line + before)
            found = problems(tmp)
            if len(found) != 1 or expected not in found[0]:
                sys.exit(f"planted {line.strip()} in {rel}: the check said {found}")
            with open(path, "w", encoding="utf-8") as out:
                out.write(before)
        qt = os.path.join(tmp, "masking", "CMakeLists.txt")
        with open(qt, "a") as out:
            out.write("target_link_libraries(qrvn_masking PUBLIC Qt6::Core)\n")
        if problems(tmp) != ["masking/CMakeLists.txt: a core library links Qt"]:
            sys.exit(f"a core library linking Qt went unnoticed: {problems(tmp)}")
        with open(qt, "a") as out:
            out.write("target_link_libraries(qrvn_masking PUBLIC qrvn_app)\n")
        if "masking/CMakeLists.txt: links qrvn_app, which masking/ may not use" not in problems(tmp):
            sys.exit(f"a link upwards (a cycle) went unnoticed: {problems(tmp)}")


CASES = {f.__name__: f for f in (graph, planted)}

if __name__ == "__main__":
    tt.main(CASES, params=("SOURCE_ROOT",), run=lambda case, root: case(os.path.abspath(root)))
