#!/usr/bin/env python3
"""The program's window as a client of a real Wayland compositor (sway, headless), closed
the compositor's way (`swaymsg kill`): the close must be the EXIT button however Qt marks
it. Keys are typed with wtype (a virtual keyboard); the client's side of the protocol
(WAYLAND_DEBUG) shows which windows are children of the main window.

The compositor and the program run as a user without root (nobody when the test runs as
root), as on a desktop.

Usage: compositor_test.py PROGRAM CASE
"""
import ctypes
import glob
import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qrvn_testlib as tt  # noqa: E402
from qrvn_testlib import check, snapshot, write  # noqa: E402

SKIP = 77
PR_SET_PDEATHSIG = 1
TOPLEVEL_TITLE = re.compile(r'-> xdg_toplevel@(\d+)\.set_title\("(.*)"\)')


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIP)


def wait_for(condition, message):
    deadline = time.monotonic() + tt.TIMEOUT
    while True:
        value = condition()
        if value:
            return value
        check(time.monotonic() < deadline, message() if callable(message) else message)
        time.sleep(0.05)


class Sway:
    """A headless sway of its own, with the program's user as its user."""

    def __init__(self, case):
        for tool in ("sway", "swaymsg", "wtype"):
            if not shutil.which(tool):
                skip(f"{tool} is not installed (scripts/packages.txt lists it)")
        self.user = self._user()
        runtime = os.path.join(case.name, "runtime")
        if self.user:
            for folder, dirs, files in os.walk(case.name):
                for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                    os.lchown(name, self.user.pw_uid, self.user.pw_gid)
            os.chmod(case.name, 0o755)
        config = os.path.join(case.name, "sway.config")
        write(config, b"xwayland disable\noutput HEADLESS-1 resolution 1024x768\n"
                      b"default_border none\nfocus_on_window_activation focus\n")
        self.env = dict(case.env, XDG_RUNTIME_DIR=runtime, HOME=case.name,
                        WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                        WLR_RENDERER="pixman")
        for var in list(self.env):
            if var.startswith(("QT_", "WAYLAND_", "SWAYSOCK", "I3SOCK")):
                del self.env[var]
        self.log = open(os.path.join(case.name, "sway.log"), "w+")
        self.p = subprocess.Popen(["sway", "--config", config], env=self.env,
                                  stdout=self.log, stderr=subprocess.STDOUT,
                                  preexec_fn=self._as_user, start_new_session=True)
        sockets = wait_for(lambda: self._sockets(runtime), "sway did not start:\n" + self._log())
        self.env.update(sockets)
        wait_for(lambda: self.msg("-t", "get_outputs", check_ok=False) is not None,
                 "sway does not answer")

    @staticmethod
    def _user():
        if os.geteuid() != 0:
            return None
        try:
            return pwd.getpwnam("nobody")
        except KeyError:
            skip("running as root and there is no user 'nobody' to run the compositor as")

    def _as_user(self):
        if self.user:
            os.setgroups([])
            os.setgid(self.user.pw_gid)
            os.setuid(self.user.pw_uid)
        # Set after the change of user, which clears it: nothing outlives a killed test.
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)

    def _log(self):
        self.log.seek(0)
        return self.log.read()[-3000:]

    def _sockets(self, runtime):
        if self.p.poll() is not None:
            text = self._log()
            if "Failed to create backend" in text or "Could not" in text:
                skip("sway cannot run its headless back-end here:\n" + text)
            check(False, "sway ended at start-up:\n" + text)
        ipc = glob.glob(os.path.join(runtime, "sway-ipc.*.sock"))
        display = [n for n in os.listdir(runtime) if n.startswith("wayland-") and
                   not n.endswith(".lock")]
        if not ipc or not display:
            return None
        return {"SWAYSOCK": ipc[0], "WAYLAND_DISPLAY": display[0]}

    def msg(self, *args, check_ok=True):
        r = subprocess.run(["swaymsg", *args], env=self.env, capture_output=True, text=True,
                           preexec_fn=self._as_user, timeout=tt.TIMEOUT)
        if r.returncode != 0:
            check(not check_ok, f"swaymsg {args}: {r.stdout}{r.stderr}")
            return None
        return r.stdout

    def windows(self):
        """(pid, title) of every window sway manages."""
        found = []

        def walk(node):
            if node.get("pid"):
                found.append((node["pid"], node.get("name") or ""))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.msg("-t", "get_tree")))
        return found

    def window_of(self, pid, title):
        """Waits until pid shows a window whose title matches."""
        rx = re.compile(title)
        wait_for(lambda: any(p == pid and rx.search(t) for p, t in self.windows()),
                 f"no window {title!r} of {pid}: {self.windows()}")

    def close(self, pid, title):
        """The compositor's close, as a click on a window's close button or Alt+F4 gives."""
        self.window_of(pid, title)
        self.msg(f'[pid={pid} title="{title}"]', "kill")

    def keyboard(self, prog):
        """A virtual keyboard that stays for the whole test: a keyboard that comes and goes
        with each key loses the keys that arrive before the client has it."""
        return Keyboard(self, prog)

    def stop(self):
        if self.p.poll() is None:
            self.p.terminate()
            try:
                self.p.wait(tt.TIMEOUT)
            except subprocess.TimeoutExpired:
                self.p.kill()
                self.p.wait()
        self.log.close()


class Keyboard:
    """Keys typed with wtype. Each wtype brings a virtual keyboard of its own and takes it
    away again; a keyboard that the seat gains anew reaches the client only after the
    first keys, which are lost. So one wtype that types nothing (it waits for its input to
    end) keeps the seat's keyboard for the whole test."""

    def __init__(self, sway, prog):
        self.sway = sway
        entered = prog.count(r"wl_keyboard@\d+\.enter\(")
        self.holder = subprocess.Popen(["wtype", "-"], env=sway.env, stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       preexec_fn=sway._as_user)
        # The program has the keyboard once the compositor says it entered its window.
        wait_for(lambda: prog.count(r"wl_keyboard@\d+\.enter\(") > entered,
                 "the keyboard never reached the window:\n" + prog.tail())

    def type(self, text, *keys):
        """Types text (a new line is Return), then wtype's keys."""
        args = []
        for i, part in enumerate(text.split("\n")):
            if i:
                args += ["-k", "Return"]
            if part:
                args.append(part)
        args += keys
        r = subprocess.run(["wtype", *args], env=self.sway.env, capture_output=True,
                           text=True, preexec_fn=self.sway._as_user, timeout=tt.TIMEOUT)
        check(r.returncode == 0, f"wtype {args}: {r.stderr}")

    def close(self):
        self.holder.stdin.close()
        try:
            self.holder.wait(tt.TIMEOUT)
        except subprocess.TimeoutExpired:
            self.holder.kill()
            self.holder.wait()


class Program:
    """The program as sway's client, its Wayland traffic collected from standard error."""

    def __init__(self, case, sway, args, stops=()):
        env = dict(sway.env, QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="client",
                   QUORVANE_TEST_STOP_AT=",".join(stops))
        del env["SWAYSOCK"]
        self.p = subprocess.Popen([tt.PROGRAM] + args, cwd=case.data, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True, errors="replace",
                                  preexec_fn=sway._as_user)
        self.pid = self.p.pid
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in iter(self.p.stderr.readline, ""):
            self.lines.append(line.rstrip("\n"))

    def stopped(self):
        """Waits until the program stopped itself at its next test point."""
        def changed():
            pid, status = os.waitpid(self.pid, os.WNOHANG | os.WUNTRACED)
            return (status,) if pid else None
        status, = wait_for(changed, lambda: "the program never reached its stop point:\n" +
                           self.tail())
        check(os.WIFSTOPPED(status), f"the program ended instead ({status}):\n" + self.tail())

    def count(self, pattern):
        rx = re.compile(pattern)
        return sum(1 for line in list(self.lines) if rx.search(line))

    def tail(self):
        return "\n".join(self.lines[-40:])

    def go_on(self):
        os.kill(self.pid, signal.SIGCONT)

    def wait(self):
        try:
            code = self.p.wait(tt.TIMEOUT)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
            check(False, "the program did not end")
        self.reader.join(tt.TIMEOUT)
        return code

    def parent_of(self, title):
        """The toplevel ids that a toplevel titled title was made a child of."""
        ids = {m.group(1) for m in map(TOPLEVEL_TITLE.search, list(self.lines))
               if m and m.group(2) == title}
        parents = set()
        for line in list(self.lines):
            m = re.search(r"-> xdg_toplevel@(\d+)\.set_parent\(xdg_toplevel@(\d+)\)", line)
            if m and m.group(1) in ids:
                parents.add(m.group(2))
        return parents

    def main_toplevel(self):
        ids = {m.group(1) for m in map(TOPLEVEL_TITLE.search, list(self.lines))
               if m and "Quorvane Encryptor" in m.group(2)}
        check(len(ids) == 1, f"main window toplevels: {ids}")
        return ids.pop()


# The caption names the job first ("ENCRYPT a.txt — Quorvane Encryptor").
MAIN = "Quorvane Encryptor"
BOX = "^Quorvane$"


def with_sway(case, body):
    sway = Sway(case)
    try:
        body(sway)
    finally:
        sway.stop()


def close_at_the_password_view(case):
    """The compositor's close at the password view ends the program and lets go of the
    hand-over channel: a new copy serves and shows its own window. Nothing is touched."""
    write(os.path.join(case.data, "a.txt"), b"a")
    before = snapshot(case.data)

    def body(sway):
        for _ in range(2):
            # With its paths given, the window shows the password view from the start.
            prog = Program(case, sway, ["-e", "a.txt"])
            sway.close(prog.pid, MAIN)
            check(prog.wait() == 2, f"status {prog.p.returncode}")
        check(snapshot(case.data) == before, sorted(snapshot(case.data)))
    with_sway(case, body)


def close_during_a_run(case):
    """The compositor's close during a run asks the interrupt question, a child of the
    window; its own close is No, and the run goes on to its end."""
    write(os.path.join(case.data, "big.bin"), os.urandom(1 << 20) * 24)

    def body(sway):
        prog = Program(case, sway, ["-e", "big.bin"], ["first-status"])
        sway.window_of(prog.pid, MAIN)
        keys = sway.keyboard(prog)
        keys.type("secret1\nsecret1\n")
        prog.stopped()  # in the middle of the big file
        sway.close(prog.pid, MAIN)
        prog.go_on()
        sway.close(prog.pid, BOX)  # No
        check(prog.wait() == 0, f"status {prog.p.returncode}")
        keys.close()
        check(sorted(snapshot(case.data)) == ["big.bin.QRVN"], sorted(snapshot(case.data)))
        check(prog.parent_of("Quorvane") == {prog.main_toplevel()},
              "the question is not a child of the window")
    with_sway(case, body)


def close_at_the_open_view(case):
    """The compositor's close at the open view asks to lock the file again; the question's
    own close is Cancel and leaves everything as it was; Return on it (Yes) locks."""
    plain = os.path.join(case.data, "notes.txt")
    write(plain, b"first draft")
    pw = os.path.join(case.name, "pw")
    write(pw, b"secret1\n")
    r = tt.run_script(case, ["--password-file", pw, "-e", "notes.txt"])
    check(r.returncode == 0, r.stderr.decode())
    # What opens the decrypted file is not part of the test.
    tools = os.path.join(case.name, "bin")
    write(os.path.join(tools, "xdg-open"), b"#!/bin/sh\nexit 0\n")
    os.chmod(os.path.join(tools, "xdg-open"), 0o755)
    case.env["PATH"] = tools + os.pathsep + case.env["PATH"]

    def body(sway):
        prog = Program(case, sway, ["-f", plain + ".QRVN"], ["password-view", "open-view"])
        # The password view of -f comes with the start timer, after the window is up: keys
        # typed before it would go to the waiting view. The stop may come before the
        # compositor has shown the window.
        prog.stopped()
        prog.go_on()
        sway.window_of(prog.pid, MAIN)
        keys = sway.keyboard(prog)
        keys.type("secret1\n")
        prog.stopped()
        check(sorted(os.listdir(case.data)) == ["notes.txt", "notes.txt.QRVN"],
              f"at the open view: {os.listdir(case.data)}")
        prog.go_on()
        sway.close(prog.pid, MAIN)
        sway.close(prog.pid, BOX)  # Cancel
        wait_for(lambda: not any(t == "Quorvane" for _, t in sway.windows()),
                 "the question stayed")
        check(prog.p.poll() is None, "the program ended on Cancel")
        check(sorted(os.listdir(case.data)) == ["notes.txt", "notes.txt.QRVN"],
              f"after Cancel: {os.listdir(case.data)}")
        sway.close(prog.pid, MAIN)
        sway.window_of(prog.pid, BOX)
        keys.type("\n")  # Yes
        check(prog.wait() == 0, f"status {prog.p.returncode}")
        keys.close()
        check(sorted(os.listdir(case.data)) == ["notes.txt.QRVN"], sorted(os.listdir(case.data)))
        check(prog.parent_of("Quorvane") == {prog.main_toplevel()},
              "the question is not a child of the window")
    with_sway(case, body)


def dialogs_are_children_of_the_window(case):
    """A message box that the window shows by itself (the password check's warning) and
    the options dialog are children of the main window (xdg_toplevel.set_parent), so that
    compositors place them over the window."""
    write(os.path.join(case.data, "a.txt"), b"a")
    options = "Advanced Options (Filename masking)"

    def body(sway):
        prog = Program(case, sway, ["-e", "a.txt"])
        sway.window_of(prog.pid, MAIN)
        keys = sway.keyboard(prog)
        enter = r"wl_keyboard@\d+\.enter\("
        enters = prog.count(enter)
        keys.type("abc\n\n")  # too short: a warning
        sway.window_of(prog.pid, BOX)
        keys.type("\n")
        wait_for(lambda: not any(t == "Quorvane" for _, t in sway.windows()),
                 "the warning stayed")
        # Keys typed before the keyboard is back on the window would be lost.
        # The keyboard went to the warning and comes back to the window: two enters.
        wait_for(lambda: prog.count(enter) >= enters + 2,
                 lambda: "the keyboard never came back to the window:\n" + prog.tail())
        # Back in the password box: before it come the title strip's three buttons, then
        # the options button.
        keys.type("", "-M", "shift", "-k", "Tab", "-k", "Tab", "-k", "Tab", "-k", "Tab",
                  "-m", "shift", "-k", "space")
        sway.close(prog.pid, "^" + re.escape(options) + "$")
        wait_for(lambda: not any(t == options for _, t in sway.windows()), "options stayed")
        main = prog.main_toplevel()
        check(prog.parent_of("Quorvane") == {main}, "the warning is not a child of the window")
        check(prog.parent_of(options) == {main}, "options is not a child of the window")
        sway.close(prog.pid, MAIN)
        check(prog.wait() == 2, f"status {prog.p.returncode}")
        keys.close()
    with_sway(case, body)


CASES = {f.__name__: f for f in (close_at_the_password_view, close_during_a_run,
                                  close_at_the_open_view, dialogs_are_children_of_the_window)}

if __name__ == "__main__":
    tt.main(CASES)
