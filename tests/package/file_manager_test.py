#!/usr/bin/env python3
"""The real file managers with the built menu extensions, as the package installs them:
each runs on an X server of the test's own (Xvfb, openbox) with a private session bus and
accessibility bus; the context menu of a selected file is opened with the keyboard and its
items read over AT-SPI; choosing one starts the program installed beside the extension.

Usage: file_manager_test.py PROGRAM FM=MODULE=RELDIR... CASE

The file managers load extensions from one folder of the system only. The test runs in a
mount namespace of its own (root) in which an overlay adds the built module to that folder,
linked from a prefix in the test's folder whose bin/quorvane is a stand-in that records its
arguments; nothing of the machine changes. QRVN_SCREENSHOT_DIR: where to keep each menu's picture.
"""
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "ui"))
import qrvn_testlib as tt  # noqa: E402
from qrvn_testlib import check  # noqa: E402
import a11y_test as at  # noqa: E402
import window_test as wt  # noqa: E402

SAMPLE = os.path.join(HERE, "..", "engine", "samples", "aes.txt.QRVN")
NAMES = {"nautilus": "GNOME Files", "caja": "Caja", "nemo": "Nemo"}
COMMANDS = {"nautilus": ["nautilus", "--new-window"],
            "caja": ["caja", "--no-desktop", "--browser"], "nemo": ["nemo"]}
CLASSES = {"nautilus": "org.gnome.Nautilus", "caja": "^[Cc]aja$", "nemo": "^[Nn]emo$"}
MODULES = {}  # file manager -> (built module, its folder under the prefix)


def in_own_mounts():
    """Runs this script again in a mount namespace of its own; False when it cannot."""
    if os.environ.get("QRVN_OWN_MOUNTS") == "1":
        return True
    if os.geteuid() != 0 or not shutil.which("unshare"):
        raise tt.Skip("a mount namespace of its own needs root and unshare")
    probe = subprocess.run(["unshare", "--mount", "true"], capture_output=True)
    if probe.returncode != 0:
        raise tt.Skip(f"no mount namespace here: {probe.stderr.decode().strip()}")
    # Debian's AT-SPI bindings belong to Debian's Python, which another on the PATH may hide.
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    r = subprocess.run(["unshare", "--mount", "--propagation", "private", python, *sys.argv],
                       env=dict(os.environ, QRVN_OWN_MOUNTS="1"))
    sys.exit(r.returncode)


class Installed:
    """The modules in place (bind mounts over the file managers' folders), the stand-in
    program beside them, and a home with the integration ticked by the real program."""

    def __init__(self, case, program):
        self.out = os.path.join(case.root, "started")
        prefix = os.path.join(case.root, "usr")
        stub = os.path.join(prefix, "bin", "quorvane")
        tt.write(stub, ("#!/bin/sh\nfor a do printf '%s\\0' \"$a\"; done > "
                        f"'{self.out}.part'\nmv -f '{self.out}.part' '{self.out}'\n").encode(),
                 0o755)
        # Each folder, or the nearest one above it that exists, gets the module added by an
        # overlay; those higher up first, as a later overlay would hide one below it.
        mounts = []
        for fm, (module, reldir) in MODULES.items():
            placed = os.path.join(prefix, reldir, os.path.basename(module))
            os.makedirs(os.path.dirname(placed))
            shutil.copy(module, placed)
            target = top = "/usr/" + reldir
            while not os.path.isdir(top):
                top = os.path.dirname(top)
            extra = os.path.join(case.root, "mounts", fm)
            link = os.path.join(extra, os.path.relpath(target, top), os.path.basename(module))
            os.makedirs(os.path.dirname(link))
            os.symlink(placed, link)
            mounts.append((top, extra))
        for top, extra in sorted(mounts, key=lambda m: len(m[0])):
            r = subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                                f"lowerdir={extra}:{top}", top], capture_output=True)
            check(r.returncode == 0, f"overlay on {top}: {r.stderr.decode()}")
        self.home = os.path.join(case.root, "home")
        os.makedirs(self.home)
        for k in [k for k in case.env if k.startswith("XDG_") and k != "XDG_RUNTIME_DIR"]:
            case.env.pop(k)
        case.env.update(HOME=self.home, GSETTINGS_BACKEND="memory", GSK_RENDERER="cairo",
                        LC_ALL="C.UTF-8", GTK_A11Y="atspi")
        r = subprocess.run([program, "--tty", "--yes"], env=case.env, capture_output=True,
                           timeout=tt.TIMEOUT)
        check(r.returncode == 0, f"integration failed ({r.returncode}): {r.stderr.decode()}")
        # One set of menus: the file managers with an extension get no scripts or actions.
        data, config = f"{self.home}/.local/share", f"{self.home}/.config"
        own = {"nautilus": [f"{data}/nautilus/scripts/ENCRYPT"],
               "caja": [f"{config}/caja/scripts/ENCRYPT"],
               "nemo": [f"{data}/nemo/actions/quorvane-1-encrypt.nemo_action"]}
        for fm, files in own.items():
            for f in files:
                check(os.path.exists(f) != (fm in MODULES), f"{f}: extension {fm in MODULES}")
        check(os.path.exists(f"{data}/kio/servicemenus/quorvane-encrypt.desktop"), "Dolphin")

    def started(self):
        """The arguments the program was started with, once it has been."""
        wt.wait_for(lambda: os.path.exists(self.out), "the program was not started")
        with open(self.out, "rb") as f:
            args = f.read().split(b"\0")[:-1]
        os.remove(self.out)
        return [a.decode() for a in args]


def menu_items(pid, seconds):
    """The context menu's items once it is open; [] when it is not within seconds."""
    found = []

    def read():
        desktop = at.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is None or app.get_process_id() != pid:
                    continue
                app.clear_cache()
                items = []

                def walk(acc, depth):
                    if acc is None or depth > 40:
                        return
                    if acc.getRoleName() == "menu item" and acc.name:
                        items.append(acc)
                    for j in range(acc.childCount):
                        walk(acc.getChildAtIndex(j), depth + 1)
                walk(app, 0)
            except Exception:  # the tree changed while it was read
                return False
            # The context menu is open once it offers Properties.
            if any(a.name == "Properties" for a in items):
                found[:] = items
                return True
        return False
    deadline = time.monotonic() + seconds
    while not read() and time.monotonic() < deadline:
        time.sleep(0.1)
    return found


def selected(pid, name, seconds):
    """Whether the item called name is selected in the file manager within seconds."""
    def read():
        desktop = at.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is None or app.get_process_id() != pid:
                    continue
                app.clear_cache()
                # The status bar says so; the icons carry no selected state.
                said = f'"{name}" selected'
                hit = at.pyatspi.findDescendant(app, lambda a: said in (a.name or ""))
                return hit is not None
            except Exception:  # the tree changed while it was read
                return False
        return False
    deadline = time.monotonic() + seconds
    while not read():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def right_click(case, fm, path, shots, picture):
    """Opens the file manager with path selected (elsewhere than in GNOME Files: the folder
    that holds it alone, all selected) and its context menu with the keyboard; returns the menu's items and the
    file manager."""
    # Caja's --select opens no window when it is the first, Nemo has none.
    select = fm == "nautilus"
    where = ["-s", path] if select else [os.path.dirname(path)]
    p = subprocess.Popen(COMMANDS[fm] + where, env=case.env,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)

    def window():
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", CLASSES[fm]],
                           capture_output=True, text=True, env=case.env)
        return r.stdout.split()
    wt.wait_for(window, f"{fm} shows no window")
    subprocess.run(["xdotool", "windowactivate", "--sync", window()[-1]], env=case.env,
                   capture_output=True)
    items = []
    for _ in range(3):  # keys before the view has listed the folder select nothing
        if not select:
            wt.xdotool("key", "ctrl+a")
            # A menu opened without the selection would be the folder's.
            if not selected(p.pid, os.path.basename(path), 10):
                continue
        wt.xdotool("key", "shift+F10")
        items = menu_items(p.pid, 10)
        if items:
            break
    check(items, f"{fm}: no context menu")
    if shots:
        # The popup draws after it is in the tree.
        time.sleep(0.5)
        subprocess.run(["import", "-window", "root", os.path.join(shots, picture)],
                       env=case.env, check=True)
    return items, p


def end(p):
    p.terminate()
    try:
        p.wait(timeout=10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


def menus(case, program):
    """A right-click on a .QRVN offers DE-CRYPT and not ENCRYPT at the top level, on a plain
    file ENCRYPT alone; choosing DE-CRYPT starts the program with that path."""
    in_own_mounts()
    for tool in ("Xvfb", "openbox", "xdotool", "import"):
        if not shutil.which(tool):
            raise tt.Skip(f"{tool} is not installed")
    present = [fm for fm in MODULES if shutil.which(COMMANDS[fm][0])]
    if not present:
        raise tt.Skip("no file manager with a built extension is installed")
    installed = Installed(case, program)
    desktop = wt.Desktop(case)
    case.env.update(desktop.env)
    buses = at.Buses(case)
    shots = os.environ.get("QRVN_SCREENSHOT_DIR")
    try:
        docs = os.path.join(case.root, "Documents")
        os.makedirs(os.path.join(docs, "encrypted"))
        os.makedirs(os.path.join(docs, "plain"))
        ours = os.path.join(docs, "encrypted", "Holiday plans.odt.QRVN")
        plain = os.path.join(docs, "plain", "Holiday plans.odt")
        shutil.copy(SAMPLE, ours)
        tt.write(plain, b"plain words\n")
        for fm in present:
            items, p = right_click(case, fm, ours, shots, f"menu-{fm}-encrypted.png")
            names = [a.name for a in items]
            print(fm, "on a .QRVN:", names)
            check("DE-CRYPT" in names and "ENCRYPT" not in names,
                  f"{NAMES[fm]} on a .QRVN offers {names}")
            verb = next(a for a in items if a.name == "DE-CRYPT")
            verb.queryAction().doAction(0)
            args = installed.started()
            check(args == ["-d", ours], f"{NAMES[fm]}'s DE-CRYPT started {args}")
            end(p)

            items, p = right_click(case, fm, plain, shots, f"menu-{fm}-plain.png")
            names = [a.name for a in items]
            print(fm, "on a plain file:", names)
            check("ENCRYPT" in names and "DE-CRYPT" not in names,
                  f"{NAMES[fm]} on a plain file offers {names}")
            end(p)
    finally:
        buses.close()
        desktop.close()


CASES = {f.__name__: f for f in (menus,)}


def run(case_fn, program, *modules):
    for spec in modules:
        fm, module, reldir = spec.split("=", 2)
        MODULES[fm] = (module, reldir)
    case = tt.Case(prefix="qrvn-fm-")
    try:
        case_fn(case, os.path.abspath(program))
    finally:
        case.close()


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[-1] not in CASES:
        sys.exit(__doc__)
    try:
        run(CASES[sys.argv[-1]], sys.argv[1], *sys.argv[2:-1])
    except tt.Skip as s:
        print(f"{sys.argv[-1]}: skipped: {s}")
        sys.exit(tt.SKIP)
    print(f"{sys.argv[-1]}: ok")
