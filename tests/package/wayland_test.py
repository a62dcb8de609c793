#!/usr/bin/env python3
"""The window under a real Wayland compositor (a headless weston), with no X server.

Usage: wayland_test.py PROGRAM

Started without arguments the program shows its installation view. The test follows the
client's side of the protocol (WAYLAND_DEBUG) until the compositor has configured the
window and the program has drawn into it, checks that Qt's Wayland platform is the one
loaded (and not the X11 one), then ends the program with SIGTERM, as a session does when
it ends: the window face offers no other way from outside, and a headless weston has no
seat through which the window's own buttons could be pressed.
"""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from qrvn_testlib import TIMEOUT, check  # noqa: E402


class Lines:
    """Collects a pipe's lines in a thread and lets the test wait for a pattern."""

    def __init__(self, pipe):
        self.lines = []
        self.cond = threading.Condition()
        self.thread = threading.Thread(target=self._read, args=(pipe,), daemon=True)
        self.thread.start()

    def _read(self, pipe):
        for line in iter(pipe.readline, ""):
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()
        with self.cond:
            self.lines.append(None)
            self.cond.notify_all()

    def wait_for(self, pattern, start=0):
        """Index of the first line from start that matches; fails when the pipe ends first."""
        rx = re.compile(pattern)
        deadline = time.monotonic() + TIMEOUT
        with self.cond:
            i = start
            while True:
                while i < len(self.lines):
                    line = self.lines[i]
                    check(line is not None, f"the program ended before {pattern!r}:\n" +
                          "\n".join(l for l in self.lines[-40:] if l is not None))
                    if rx.search(line):
                        return i
                    i += 1
                left = deadline - time.monotonic()
                check(left > 0, f"no {pattern!r} within {TIMEOUT} s")
                self.cond.wait(left)


def wait_for_socket(path, weston):
    # The compositor is ready once its socket takes connections.
    deadline = time.monotonic() + TIMEOUT
    while True:
        check(weston.poll() is None, "weston ended at start-up")
        with socket.socket(socket.AF_UNIX) as s:
            try:
                s.connect(path)
                return
            except OSError:
                pass
        check(time.monotonic() < deadline, "weston's socket did not appear")
        time.sleep(0.05)


def main(program):
    with tempfile.TemporaryDirectory(prefix="qrvn-wayland-") as tmp:
        runtime = os.path.join(tmp, "runtime")
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "QT_", "WAYLAND_")) and k != "DISPLAY"}
        env.update(XDG_RUNTIME_DIR=runtime, HOME=tmp, QUORVANE_LOG_DIR=os.path.join(tmp, "logs"))
        weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=wayland-qrvn", "--no-config",
             "--idle-time=0", "--log=" + os.path.join(tmp, "weston.log")],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for_socket(os.path.join(runtime, "wayland-qrvn"), weston)
            client_env = dict(env, WAYLAND_DISPLAY="wayland-qrvn", QT_QPA_PLATFORM="wayland",
                              WAYLAND_DEBUG="client")
            prog = subprocess.Popen([program], env=client_env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True, errors="replace")
            try:
                out = Lines(prog.stderr)
                # The window is a toplevel of the menu entry's id, with the program's title;
                # events (lines without "->") come from the compositor.
                out.wait_for(r'-> xdg_toplevel@\d+\.set_app_id\("org\.quorvane\.Quorvane"\)')
                out.wait_for(r'-> xdg_toplevel@\d+\.set_title\("Quorvane Encryptor v\.')
                configured = out.wait_for(r"\] xdg_surface@\d+\.configure\(")
                out.wait_for(r"-> wl_surface@\d+\.attach\(wl_buffer@", configured)
                with open(f"/proc/{prog.pid}/maps") as f:
                    maps = f.read()
                check("libqwayland-generic.so" in maps, "Qt's Wayland platform is not loaded")
                # (libxcb itself may come with Qt's OpenGL libraries; the plugin may not.)
                check("libqxcb.so" not in maps, "Qt's X11 platform is loaded")
                check(prog.poll() is None, "the program ended by itself")
            finally:
                prog.send_signal(signal.SIGTERM)
                code = prog.wait(TIMEOUT)
            # SIGTERM (a logout) is an interrupt the window handles; at the home view nothing
            # was asked of it yet, so it ends as done rather than stopped.
            check(code == 0, f"the program ended with {code} after SIGTERM at its home view")
        finally:
            weston.send_signal(signal.SIGTERM)
            weston_code = weston.wait(TIMEOUT)
        check(weston_code == 0, f"weston ended with {weston_code}")
        with open(os.path.join(tmp, "weston.log")) as f:
            log = f.read()
        check("headless" in log, "weston did not run its headless back-end:\n" + log)
    print("wayland: ok")


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]))
