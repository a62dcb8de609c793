#!/usr/bin/env python3
"""What a screen reader finds in the built program's windows: the accessible tree read over
AT-SPI (as Orca reads it), on an X server of the test's own (Xvfb, openbox) with a private
session bus and accessibility bus. Every view is reached with the keyboard alone.

Usage: a11y_test.py PROGRAM CASE
"""
import importlib.util
import os
import shutil
import subprocess
import sys
import time

# Debian's AT-SPI bindings belong to Debian's Python, which another on the PATH may hide:
# the script runs again under it rather than skipping every case.
SYSTEM_PYTHON = "/usr/bin/python3"
if (__name__ == "__main__" and importlib.util.find_spec("pyatspi") is None
        and os.path.exists(SYSTEM_PYTHON) and os.path.realpath(sys.executable) !=
        os.path.realpath(SYSTEM_PYTHON)):
    os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, *sys.argv])

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qrvn_testlib as tt  # noqa: E402
from qrvn_testlib import check, write  # noqa: E402
import window_test as wt  # noqa: E402
from window_test import xdotool  # noqa: E402

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
pyatspi = None  # imported once the private bus is the session bus


class Buses:
    """A session bus that can start the accessibility bus and nothing else (no service of
    the machine answers), for the program and for this script alike."""

    def __init__(self, case):
        for tool in ("dbus-daemon", "Xvfb", "openbox", "xdotool"):
            if not shutil.which(tool):
                raise tt.Skip(f"{tool} is not installed")
        if not os.path.exists(LAUNCHER):
            raise tt.Skip("at-spi2-core is not installed")
        global pyatspi
        services = os.path.join(case.name, "bus-services")
        write(os.path.join(services, "org.a11y.Bus.service"),
              f"[D-BUS Service]\nName=org.a11y.Bus\nExec={LAUNCHER}\n".encode())
        config = os.path.join(case.name, "session-bus.conf")
        write(config, f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir={case.runtime}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""".encode())
        # The bus starts the launcher with its own environment: the test's display.
        self.bus = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address=1",
                                     f"--config-file={config}"], env=case.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.bus.stdout.readline().strip()
        check(address, "the session bus did not start")
        for env in (case.env, os.environ):
            env.update(DBUS_SESSION_BUS_ADDRESS=address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       NO_AT_BRIDGE="0")
            env.pop("AT_SPI_BUS_ADDRESS", None)
        if pyatspi is None:
            try:
                import pyatspi as module
            except ImportError:
                self.close()
                raise tt.Skip("python3-pyatspi is not installed")
            pyatspi = module

    def close(self):
        self.bus.terminate()
        self.bus.wait()


def nodes(pid):
    """Every accessible object of the program that is showing: (role, name, description,
    value) with its depth, in the order of the tree; None while the program is not on the
    accessibility bus."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:  # an application that went away meanwhile
            continue
        app.clear_cache()
        found = []

        def walk(acc, depth):
            if acc is None:
                return
            if depth > 0 and not acc.getState().contains(pyatspi.STATE_SHOWING):
                return
            value = None
            if acc.getRoleName() == "progress bar":
                v = acc.queryValue()
                value = (v.currentValue, v.minimumValue, v.maximumValue)
            found.append((depth, acc.getRoleName(), acc.name, acc.description, value))
            for j in range(acc.childCount):
                walk(acc.getChildAtIndex(j), depth + 1)

        try:
            walk(app, 0)
        except Exception:  # an object went away while the view changed: read again
            return None
        return found
    return None


def focused(pid):
    """(role, name) of the object that has the keyboard's focus in the program's windows."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or app.get_process_id() != pid:
            continue
        app.clear_cache()

        def find(acc):
            if acc is None:
                return None
            if acc.getState().contains(pyatspi.STATE_FOCUSED):
                return (acc.getRoleName(), acc.name)
            for j in range(acc.childCount):
                hit = find(acc.getChildAtIndex(j))
                if hit:
                    return hit
            return None
        return find(app)
    return None


def show(found):
    return "\n".join(f"{'  ' * d}{role} {name!r} {desc!r}{'' if v is None else ' ' + str(v)}"
                     for d, role, name, desc, v in found or [])


# The main window's panels: they lie on top of each other, and one shows at a time.
PANELS = {"Password view", "Status view", "Home view", "Waiting view", "Open files view"}


def panels_showing(found):
    return [name for _, _, name, _, _ in found or [] if name in PANELS]


def expect_controls(prog, view, wanted, absent=(), panel=None):
    """Waits until every (role, name) of wanted is showing in the program's windows, none
    of absent is, and (given panel) that panel is the only one showing; returns the tree.
    The tree follows the window a moment after it changes."""
    deadline = time.monotonic() + 30
    while True:
        found = nodes(prog.p.pid)
        have = {(role, name) for _, role, name, _, _ in found or []}
        missing = [w for w in wanted if w not in have]
        extra = [a for a in absent if a in have]
        if panel is not None and panels_showing(found) != [panel]:
            missing.append(f"{panel} alone, not {panels_showing(found)}")
        if not missing and not extra:
            return found
        if prog.p.poll() is not None:
            tt.fail(f"{view}: the program ended ({prog.p.returncode}):\n"
                    f"{prog.p.stderr.read().decode(errors='replace')}")
        check(time.monotonic() < deadline,
              f"{view}: missing {missing}, showing {extra} in\n{show(found)}")
        time.sleep(0.1)


def unnamed_controls(found):
    """The controls a screen reader could only call by their role."""
    roles = {"push button", "check box", "radio button", "text", "password text",
             "progress bar", "list", "combo box"}
    return [(role, desc) for _, role, name, desc, _ in found if role in roles and not name]


TITLE = [("push button", "About"), ("push button", "Minimize"), ("push button", "Exit")]
PASSWORD = ("password text", "Password")
# Until it is first entered the confirmation box shows its hint as plain text.
CONFIRM = ("text", "Confirm password")
ENCRYPT = [PASSWORD, CONFIRM, ("label", "PASSWORD (5-10)"),
           ("radio button", "RC4"), ("radio button", "AES"), ("check box", "ZIP"),
           ("push button", "Encrypt / Decrypt files"), ("push button", "EXIT"),
           ("push button", "Advanced options")] + TITLE
# Once entered it shows asterisks.
ENCRYPT_ENTERED = [("password text", "Confirm password") if c == CONFIRM else c for c in ENCRYPT]


def a_desktop(case):
    """Buses, an X server with a window manager, and a stand-in viewer and browser that
    only note what they were asked to open."""
    buses = Buses(case)
    try:
        desk = wt.Desktop(case)
    except BaseException:
        buses.close()
        raise
    # The program's desktop is the test's own (the window manager keeps the machine's
    # folders for its settings and theme).
    home = case.name
    desk.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                    XDG_DATA_HOME=os.path.join(home, "share"),
                    XDG_DATA_DIRS=wt.system_data_without_us(home),
                    XDG_CONFIG_DIRS=os.path.join(home, "system-config"))
    opened = os.path.join(home, "opened")
    viewer = os.path.join(home, "viewer")
    write(viewer, f'#!/bin/sh\necho "$1" >> "{opened}"\n'.encode(), 0o755)
    write(os.path.join(home, "share", "applications", "viewer.desktop"),
          f"[Desktop Entry]\nType=Application\nName=Viewer\nExec={viewer} %f\n"
          "MimeType=text/plain;text/html;\n".encode())
    write(os.path.join(home, "config", "mimeapps.list"),
          b"[Default Applications]\ntext/plain=viewer.desktop\ntext/html=viewer.desktop\n")
    return buses, desk, opened


def key(*keys):
    xdotool("key", "--delay", "40", *keys)


def type_text(text):
    xdotool("type", "--delay", "20", text)


def window_named(pattern):
    wid = xdotool("search", "--sync", "--onlyvisible", "--name", pattern)[0]
    xdotool("windowactivate", "--sync", wid)
    return wid


def password_options_about_and_a_box(case):
    """The encryption's password view; the options dialog and About reached with Tab and
    Enter; How To opens the guide's page of the build; a password warning's box."""
    write(os.path.join(case.data, "a.txt"), b"a")
    buses, desk, opened = a_desktop(case)
    try:
        prog = wt.Program(case, desk, ["-e", "a.txt"], ["password-view"])
        prog.stopped()
        prog.go_on()
        wt.main_window()
        found = expect_controls(prog, "password view", ENCRYPT, panel="Password view")
        check(not unnamed_controls(found), f"unnamed: {unnamed_controls(found)}")

        # From the first box: confirmation, RC4/AES, ZIP, OK, EXIT, then the options.
        key("Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Return")
        window_named("^Advanced Options")
        found = expect_controls(prog, "options", [
            ("dialog", "Advanced Options (Filename masking)"),
            ("check box", "ENABLE FILENAME MASKING"),
            ("check box", "ENABLE FILE EXTENSION MASKING"),
            ("radio button", "RANDOM FILENAME"), ("radio button", "RANDOM EXTENSION"),
            ("text", "Fixed file name"), ("text", "Fixed extension"),
            ("check box", "ALWAYS ADD THE \".QRVN\" EXTENSION"),
            ("push button", "Save options and close this window"),
            ("push button", "Cancel (close window without saving)"),
            ("push button", "Close advanced options")])
        check(not unnamed_controls(found), f"unnamed: {unnamed_controls(found)}")
        key("Escape")
        expect_controls(prog, "options closed", ENCRYPT_ENTERED,
                        [("dialog", "Advanced Options (Filename masking)")])

        # The focus is back on the options button: About is next.
        wt.main_window()
        key("Tab", "Return")
        window_named("^Info$")
        found = expect_controls(prog, "About", [
            ("dialog", "Info"), ("push button", "How To"), ("push button", "License"),
            ("push button", "The project's page"), ("push button", "Made by the Quorvane team"),
            ("push button", "Close")])
        check(not unnamed_controls(found), f"unnamed: {unnamed_controls(found)}")
        check(any(role == "label" and name.startswith("Welcome to Quorvane Encryptor")
                  for _, role, name, _, _ in found), show(found))
        key("Return")  # How To has the focus
        wt.wait_for(lambda: os.path.exists(opened) and open(opened).read().endswith("\n"),
                    "How To opened nothing")
        page = open(opened).read().strip()
        check(page == os.path.realpath(os.path.join(os.path.dirname(tt.PROGRAM), "..", "docs",
                                                    "help", "user-guide.html")), page)
        check(os.path.exists(os.path.join(os.path.dirname(page), "screenshots",
                                          "main-open.png")), "the guide's pictures are missing")
        window_named("^Info$")
        key("Escape")
        expect_controls(prog, "About closed", ENCRYPT_ENTERED, [("dialog", "Info")])

        # A password too short: the warning box.
        wt.main_window()
        # Back from About's button to the first box: options, EXIT, OK, ZIP, the cipher,
        # the confirmation, the password.
        key(*["shift+Tab"] * 7)
        type_text("abc")
        key("Return", "Return")
        window_named("^Quorvane$")
        found = expect_controls(prog, "warning", [
            ("dialog", "Quorvane"),
            ("label", "The password length must be between 5 and 10 characters"),
            ("push button", "OK"), ("push button", "Close")])
        key("Return")
        expect_controls(prog, "warning closed", ENCRYPT_ENTERED, [("dialog", "Quorvane")])
        wt.main_window()
        key("Escape")  # EXIT at the password view
        check(prog.wait() == 2, f"status {prog.p.returncode}")
        check(sorted(os.listdir(case.data)) == ["a.txt"], os.listdir(case.data))
    finally:
        desk.close()
        buses.close()


def run_question_and_end(case):
    """The status view with both bars and their values, read while the interrupt question
    that Escape asks is up; No lets the run go on; the end of the run lists the file that
    was skipped."""
    pw = os.path.join(case.name, "pw")
    write(pw, b"secret1\n")
    write(os.path.join(case.data, "done.txt"), b"done")
    r = tt.run_script(case, ["--password-file", pw, "-e", "done.txt"])
    check(r.returncode == 0, r.stderr.decode())
    write(os.path.join(case.data, "big.bin"), os.urandom(1 << 20) * 48)
    buses, desk, _ = a_desktop(case)
    try:
        prog = wt.Program(case, desk, ["-e", "big.bin", "done.txt.QRVN"],
                          ["password-view", "first-status", "run-end"])
        prog.stopped()
        prog.go_on()
        wt.main_window()
        expect_controls(prog, "password view", ENCRYPT)
        for _ in range(2):
            type_text("secret1")
            key("Return")
        prog.stopped()  # in the middle of the big file
        key("Escape")  # waits in the window's queue until the program goes on
        prog.go_on()
        window_named("^Quorvane$")
        found = expect_controls(prog, "status view and question", [
            ("progress bar", "All files"), ("progress bar", "Current file"),
            ("check box", "Details"), ("dialog", "Quorvane"),
            ("label", "Interrupting processes, some files won't be encrypted/decrypted! "
                      "Proceed anyway?"),
            ("push button", "Yes"), ("push button", "No")] + TITLE,
            [PASSWORD, CONFIRM, ("password text", "Confirm password")], panel="Status view")
        check(not unnamed_controls(found), f"unnamed: {unnamed_controls(found)}")
        bars = [v for _, role, _, _, v in found if role == "progress bar"]
        check(all(v[1] == 0 and v[2] == 100 and 0 <= v[0] <= 100 for v in bars), bars)
        check(any(v[0] > 0 for v in bars), f"no progress in the middle of the file: {bars}")
        key("Escape")  # No: the run goes on
        prog.stopped()  # its end
        prog.go_on()
        found = expect_controls(prog, "end of the run", [
            ("list", "Files not processed, and notes"), ("push button", "CLOSE")] + TITLE,
            [("progress bar", "All files"), ("dialog", "Quorvane")], panel="Status view")
        # Each line whole, and whole again in its description.
        check(any(role == "list item" and "done.txt.QRVN" in name and desc == name
                  for _, role, name, desc, _ in found), show(found))
        check(focused(prog.p.pid) == ("list", "Files not processed, and notes"),
              f"the focus at the end: {focused(prog.p.pid)}")
        check(not unnamed_controls(found), f"unnamed: {unnamed_controls(found)}")
        wt.main_window()
        key("Escape")  # ends the end
        check(prog.wait() == 1, f"status {prog.p.returncode}")
        check(sorted(os.listdir(case.data)) == ["big.bin.QRVN", "done.txt.QRVN"],
              os.listdir(case.data))
    finally:
        desk.close()
        buses.close()


def open_and_home_views(case):
    """The password view of "-f" (the password alone), the open view with its list and
    buttons, the home view of a start without arguments, and KEEP OPEN's end: one panel
    showing in each."""
    pw = os.path.join(case.name, "pw")
    write(pw, b"secret1\n")
    write(os.path.join(case.data, "notes.txt"), b"notes")
    r = tt.run_script(case, ["--password-file", pw, "-e", "notes.txt"])
    check(r.returncode == 0, r.stderr.decode())
    buses, desk, opened = a_desktop(case)
    try:
        prog = wt.Program(case, desk, ["-f", "notes.txt.QRVN"], ["password-view"])
        prog.stopped()
        prog.go_on()
        wt.main_window()
        found = expect_controls(prog, "password view, -f",
                                [PASSWORD, ("push button", "Encrypt / Decrypt files"),
                                 ("push button", "EXIT")] + TITLE,
                                [CONFIRM, ("radio button", "RC4"), ("check box", "ZIP"),
                                 ("push button", "Advanced options")], panel="Password view")
        check(not unnamed_controls(found), f"unnamed: {unnamed_controls(found)}")
        type_text("secret1")
        key("Return")
        found = expect_controls(prog, "open view", [
            ("list", "Opened files"), ("push button", "LOCK AGAIN"),
            ("push button", "KEEP OPEN")] + TITLE, [PASSWORD], panel="Open files view")
        check(any(role == "list item" and name.startswith("notes.txt")
                  for _, role, name, _, _ in found), show(found))
        check(not unnamed_controls(found), f"unnamed: {unnamed_controls(found)}")
        # The list has the focus: Tab reaches LOCK AGAIN, Enter locks.
        key("Tab", "Return")
        wt.wait_for(lambda: sorted(os.listdir(case.data)) == ["notes.txt.QRVN"],
                    "the file was not locked again")
        wt.main_window()
        key("Escape")
        check(prog.wait() == 0, f"status {prog.p.returncode}")

        prog = wt.Program(case, desk, [], ["home-view"])
        prog.stopped()
        prog.go_on()
        wt.main_window()
        found = expect_controls(prog, "home view",
                                [("push button", "ENCRYPT FILES..."),
                                 ("push button", "Encrypt a folder..."),
                                 ("push button", "DECRYPT FILES..."),
                                 ("push button", "Decrypt a folder..."),
                                 ("check box", 'Install the "QRVN" extension')] + TITLE,
                                panel="Home view")
        check(focused(prog.p.pid) == ("push button", "ENCRYPT FILES..."),
              f"the focus at home: {focused(prog.p.pid)}")
        check(not unnamed_controls(found), f"unnamed: {unnamed_controls(found)}")
        key("Escape")
        prog.wait()

        # KEEP OPEN: the end of the run alone, with its summary and CLOSE.
        prog = wt.Program(case, desk, ["-f", "notes.txt.QRVN"], ["password-view"])
        prog.stopped()
        prog.go_on()
        wt.main_window()
        type_text("secret1")
        key("Return")
        expect_controls(prog, "open view again", [("push button", "KEEP OPEN")],
                        panel="Open files view")
        key("Tab", "Tab", "Return")  # past LOCK AGAIN to KEEP OPEN
        expect_controls(prog, "the end after KEEP OPEN", [
            ("label", "1 file decrypted, kept readable"), ("push button", "CLOSE")] + TITLE,
            [("push button", "LOCK AGAIN"), ("push button", "KEEP OPEN")], panel="Status view")
        wt.main_window()
        key("Escape")
        check(prog.wait() == 0, f"status {prog.p.returncode}")
        check(sorted(os.listdir(case.data)) == ["notes.txt"], os.listdir(case.data))
    finally:
        desk.close()
        buses.close()


CASES = {f.__name__: f for f in (password_options_about_and_a_box, run_question_and_end,
                                  open_and_home_views)}


def under_system_python():
    """Debian's python3-pyatspi is for the system's Python: under another interpreter first
    on the PATH (a pyenv shim, say) the script runs again under the system's."""
    import importlib.util
    system = "/usr/bin/python3"
    if (importlib.util.find_spec("pyatspi") is None and os.path.exists(system)
            and os.path.realpath(sys.executable) != os.path.realpath(system)
            and not os.environ.get("QRVN_SYSTEM_PYTHON")):
        os.environ["QRVN_SYSTEM_PYTHON"] = "1"
        os.execv(system, [system] + sys.argv)


if __name__ == "__main__":
    under_system_python()
    tt.main(CASES)
