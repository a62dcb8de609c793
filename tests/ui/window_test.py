#!/usr/bin/env python3
"""The built program's window on an X server (Xvfb) with a real window manager (openbox),
driven with xdotool as a user drives it.

Usage: window_test.py PROGRAM CASE
"""
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qrvn_testlib as tt  # noqa: E402
from qrvn_testlib import check, snapshot, write  # noqa: E402


def xdotool(*args):
    for _ in range(5):
        r = subprocess.run(["xdotool", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=tt.TIMEOUT)
        # A search walks the window tree; a window that goes meanwhile (a chooser, a
        # message box) fails the walk, not the test.
        if not (args[0] == "search" and b"BadWindow" in r.stderr):
            break
    check(r.returncode == 0, f"xdotool {args}: {r.stderr.decode()}")
    return r.stdout.decode().split()


def system_data_without_us(root):
    """A system data folder with the shared MIME database of the freedesktop.org types
    alone: the machine's own menu entries and types (an installed copy of our package
    among them) are not part of the test's desktop."""
    share = os.path.join(root, "system-share")
    packages = os.path.join(share, "mime", "packages")
    os.makedirs(packages)
    shutil.copy("/usr/share/mime/packages/freedesktop.org.xml", packages)
    r = subprocess.run(["update-mime-database", os.path.join(share, "mime")],
                       env=dict(os.environ, PKGSYSTEM_ENABLE_FSYNC="0"), capture_output=True,
                       timeout=tt.TIMEOUT)
    check(r.returncode == 0, r.stderr.decode())
    return share


class Desktop:
    """An X server of its own (Xvfb picks a free display itself, so parallel tests never
    share one) with openbox managing it."""

    def __init__(self, case):
        r, w = os.pipe()
        self.x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24",
                                   "-nolisten", "tcp"], pass_fds=(w,),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        check(number.isdigit(), "Xvfb did not start")
        self.env = dict(case.env, DISPLAY=":" + number, QT_QPA_PLATFORM="xcb")
        os.environ["DISPLAY"] = self.env["DISPLAY"]  # for xdotool
        # The desktop number is the window manager's answer: it manages the screen. An
        # openbox that quits at once (two starting side by side in parallel tests can) is
        # started again.
        deadline = time.monotonic() + 30
        starts = 0
        self.wm = None
        while self.wm is None or subprocess.run(["xdotool", "get_desktop"], env=self.env,
                                                capture_output=True,
                                                timeout=tt.TIMEOUT).returncode != 0:
            check(time.monotonic() < deadline, "openbox did not start")
            if self.wm is None or self.wm.poll() is not None:
                check(starts < 3, "openbox did not start")
                starts += 1
                self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                continue
            time.sleep(0.05)

    def close(self):
        for p in (self.wm, self.x):
            p.terminate()
            p.wait()


class Program:
    def __init__(self, case, desktop, args, stops):
        env = dict(desktop.env, QUORVANE_TEST_STOP_AT=",".join(stops))
        self.p = subprocess.Popen([tt.PROGRAM] + args, cwd=case.data, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, start_new_session=True)

    def stopped(self):
        """Waits until the program stopped itself at its next test point."""
        _, status = os.waitpid(self.p.pid, os.WUNTRACED)
        check(os.WIFSTOPPED(status), f"the program ended instead: {status}")

    def go_on(self):
        os.kill(self.p.pid, signal.SIGCONT)

    def wait(self):
        self.out, self.err = self.p.communicate(timeout=tt.TIMEOUT)
        return self.p.returncode


def main_window():
    # The caption names the job first ("ENCRYPT a.txt — Quorvane Encryptor").
    wid = xdotool("search", "--sync", "--onlyvisible", "--name", "Quorvane Encryptor")[0]
    xdotool("windowactivate", "--sync", wid)
    return wid


def close_with_alt_f4(prog):
    """Alt+F4 on the active window until its program ends; its exit status. Openbox can
    take the first press before it has made the new window its focus, and then closes
    nothing: another press asks again, as a person would."""
    for _ in range(10):
        xdotool("key", "alt+F4")
        try:
            prog.p.wait(timeout=3)
            break
        except subprocess.TimeoutExpired:
            continue
    return prog.wait()


def alt_f4_in_the_password_view(case):
    """Closing the window with Alt+F4 while it asks for the password ends the program
    (no invisible copy left holding the channel), and nothing is touched."""
    write(os.path.join(case.data, "a.txt"), b"a")
    before = snapshot(case.data)
    desk = Desktop(case)
    try:
        prog = Program(case, desk, ["-e", "a.txt"], ["password-view"])
        prog.stopped()
        main_window()
        prog.go_on()
        check(close_with_alt_f4(prog) == 2, f"status {prog.p.returncode}")
        check(snapshot(case.data) == before, sorted(snapshot(case.data)))
        # The channel is free again: a new copy serves and shows its own window.
        again = Program(case, desk, ["-e", "a.txt"], ["password-view"])
        again.stopped()
        again.go_on()
        main_window()
        check(close_with_alt_f4(again) == 2, f"status {again.p.returncode}")
    finally:
        desk.close()


def alt_f4_during_a_run(case):
    """Alt+F4 during a run asks the interrupt question; No lets the run finish."""
    write(os.path.join(case.data, "big.bin"), os.urandom(1 << 20) * 24)
    desk = Desktop(case)
    try:
        prog = Program(case, desk, ["-e", "big.bin"], ["password-view", "first-status"])
        prog.stopped()
        main_window()
        prog.go_on()
        xdotool("type", "--delay", "20", "secret1")
        xdotool("key", "Return")
        xdotool("type", "--delay", "20", "secret1")
        xdotool("key", "Return")
        prog.stopped()  # in the middle of the big file
        xdotool("key", "alt+F4")
        prog.go_on()
        box = xdotool("search", "--sync", "--onlyvisible", "--name", "^Quorvane$")[0]
        xdotool("windowactivate", "--sync", box)
        xdotool("key", "Escape")  # No
        check(prog.wait() == 0, f"status {prog.p.returncode}")
        check(sorted(snapshot(case.data)) == ["big.bin.QRVN"], sorted(snapshot(case.data)))
    finally:
        desk.close()


def work_bytes(folder):
    """The bytes written so far into the run's work folders, or None when there are none."""
    sizes = []
    for name in os.listdir(folder):
        if "TMP_QRVN" in name:
            work = os.path.join(folder, name)
            sizes += [os.path.getsize(os.path.join(work, n)) for n in os.listdir(work)]
    return sum(sizes) if sizes else None


def geometry(wid):
    out = xdotool("getwindowgeometry", "--shell", wid)
    g = dict(line.split("=") for line in out)
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def about_during_a_run(case):
    """About opened in the middle of a big file does not hold the run: the output grows
    while About is open over the middle of the window, and once About is closed the run
    ends well."""
    content = os.urandom(1 << 20) * 64
    write(os.path.join(case.data, "big.bin"), content)
    pw = os.path.join(case.name, "pw")
    write(pw, b"secret1\n")
    desk = Desktop(case)
    try:
        prog = Program(case, desk, ["-e", "big.bin"],
                       ["password-view", "first-status", "about-shown"])
        prog.stopped()
        wid = main_window()
        prog.go_on()
        for _ in range(2):
            xdotool("type", "--delay", "20", "secret1")
            xdotool("key", "Return")
        prog.stopped()  # in the middle of the big file
        # The About button is the first of the title strip's three.
        xdotool("mousemove", "--window", wid, "264", "15", "click", "1")
        prog.go_on()
        prog.stopped()  # About is up
        # Shown by the program, mapped by the window manager: waited for.
        about = xdotool("search", "--sync", "--onlyvisible", "--name", "^Info$")[0]
        mx, my, mw, mh = geometry(wid)
        ax, ay, aw, ah = geometry(about)
        off = (ax + aw // 2 - mx - mw // 2, ay + ah // 2 - my - mh // 2)
        check(max(map(abs, off)) <= 2, f"About {off} off the window's middle")
        before = work_bytes(case.data)
        check(before is not None and before < len(content), f"no run in work: {before}")
        prog.go_on()
        # Polled, not timed: a run held by About would never write another byte.
        deadline = time.monotonic() + 60
        while True:
            now = work_bytes(case.data)
            if now is None or now > before:
                break
            check(time.monotonic() < deadline, f"the output stayed at {before} bytes")
            time.sleep(0.02)
        # Closed by Esc, unless the run has ended (and taken About with it) by then.
        if subprocess.run(["xdotool", "windowactivate", "--sync", about], capture_output=True,
                          timeout=tt.TIMEOUT).returncode == 0:
            subprocess.run(["xdotool", "key", "Escape"], capture_output=True, timeout=tt.TIMEOUT)
        check(prog.wait() == 0, f"status {prog.p.returncode}")
        check(sorted(snapshot(case.data)) == ["big.bin.QRVN"], sorted(snapshot(case.data)))
        r = tt.run_script(case, ["--password-file", pw, "-d", "big.bin.QRVN"])
        check(r.returncode == 0, r.stderr.decode())
        with open(os.path.join(case.data, "big.bin"), "rb") as f:
            check(f.read() == content, "the decrypted file differs")
    finally:
        desk.close()


def message_box_over_the_window(case):
    """A message box opens over the middle of the window, its title strip drags it as the
    main window's does, and Enter answers it."""
    write(os.path.join(case.data, "a.txt"), b"a")
    desk = Desktop(case)
    try:
        prog = Program(case, desk, ["-e", "a.txt"], ["password-view", "window-move"])
        prog.stopped()
        wid = main_window()
        prog.go_on()
        xdotool("type", "--delay", "20", "abc")  # too short: a warning
        xdotool("key", "Return", "Return")
        box = xdotool("search", "--sync", "--onlyvisible", "--name", "^Quorvane$")[0]
        mx, my, mw, mh = geometry(wid)
        bx, by, bw, bh = geometry(box)
        off = (bx + bw // 2 - mx - mw // 2, by + bh // 2 - my - mh // 2)
        check(max(map(abs, off)) <= 2, f"the box {off} off the window's middle")
        xdotool("mousemove", "--sync", str(bx + 60), str(by + 15))
        xdotool("mousedown", "1")
        prog.stopped()  # the window manager was asked to move the box
        prog.go_on()
        # The window manager takes the pointer when it gets to the request; until then
        # a motion moves nothing, so the pointer moves until the box follows it (right
        # and down; where exactly is the window manager's affair).
        deadline = time.monotonic() + 20
        while geometry(box)[:2] == (bx, by):
            check(time.monotonic() < deadline, "the box was not dragged")
            xdotool("mousemove", "--sync", str(bx + 161), str(by + 95))
            xdotool("mousemove", "--sync", str(bx + 160), str(by + 95))
        nx, ny = geometry(box)[:2]
        check(nx > bx and ny > by, f"dragged from {bx},{by} to {nx},{ny}")
        xdotool("mouseup", "1")
        xdotool("windowactivate", "--sync", box)
        xdotool("key", "Return")
        main_window()
        xdotool("key", "alt+F4")
        check(prog.wait() == 2, f"status {prog.p.returncode}")
    finally:
        desk.close()


def switches_with_a_display(case):
    """With a display, --help and --version print and end; a wrong switch gets a line
    that points to --help, and 64; none of them opens a window."""
    # A display that is named is enough: none of these may open a window.
    env = dict(case.env, DISPLAY=":97", QT_QPA_PLATFORM="xcb")
    for args, status, stream, text in [
            (["--help"], 0, "stdout", "--password-fd"),
            (["-e", "--help"], 0, "stdout", "Usage:"),
            (["--version"], 0, "stdout", "Quorvane Encryptor v."),
            (["-e", "--frobnicate", "a.txt"], 64, "stderr", "Try 'quorvane --help'")]:
        r = subprocess.run([tt.PROGRAM] + args, cwd=case.data, env=env, timeout=tt.TIMEOUT,
                           stdin=subprocess.DEVNULL, capture_output=True)
        out = getattr(r, stream).decode()
        check(r.returncode == status, f"{args}: status {r.returncode}\n{r.stderr.decode()}")
        check(text in out, f"{args}: no {text!r} in\n{out}")


def failed_installation(case):
    """Ticking the installation box when the file-manager files cannot be written shows
    a message, ends with 1, and leaves no key behind: the key store held nothing else, so
    its file is gone."""
    data_home = os.path.join(case.name, "not-a-folder")
    write(data_home, b"")
    case.env.update(XDG_CONFIG_HOME=os.path.join(case.name, "config"), XDG_DATA_HOME=data_home)
    desk = Desktop(case)
    try:
        prog = Program(case, desk, [], ["home-view"])
        prog.stopped()
        wid = main_window()
        prog.go_on()
        # The installation box lies in the frame at the foot of the home view.
        xdotool("mousemove", "--window", wid, "60", "152", "click", "1")
        box = xdotool("search", "--sync", "--onlyvisible", "--name", "^Quorvane$")[0]
        xdotool("windowactivate", "--sync", box)
        xdotool("key", "Return")
        check(prog.wait() == 1, f"status {prog.p.returncode}")
        keys = os.path.join(case.name, "config", "quorvane", "keys")
        check(not os.path.exists(keys), open(keys).read() if os.path.exists(keys) else "")
    finally:
        desk.close()


def home_view_to_a_run(case):
    """Started without files (the menu entry's "-f" with no file) while another copy asks
    for its password, the window shows the home view all the same; ENCRYPT FILES... opens
    the file chooser, a path typed there and Enter lead to the password view with the job
    in the window's title (so the two windows are told apart), and the run encrypts it."""
    write(os.path.join(case.data, "plan.txt"), b"plan")
    write(os.path.join(case.data, "other.txt"), b"other")
    desk = Desktop(case)
    try:
        first = Program(case, desk, ["-e", "other.txt"], ["password-view"])
        first.stopped()
        first.go_on()
        xdotool("search", "--sync", "--onlyvisible", "--name", "^ENCRYPT other.txt ")
        prog = Program(case, desk, ["-f"], ["home-view", "password-view"])
        prog.stopped()
        wid = xdotool("search", "--sync", "--onlyvisible", "--name", "^Quorvane Encryptor v")[0]
        xdotool("windowactivate", "--sync", wid)
        prog.go_on()
        # ENCRYPT FILES... is the first button under the title strip.
        xdotool("mousemove", "--window", wid, "114", "57", "click", "1")
        chooser = xdotool("search", "--sync", "--onlyvisible", "--name", "^Encrypt files$")[0]
        xdotool("windowactivate", "--sync", chooser)
        xdotool("type", "--delay", "10", os.path.join(case.data, "plan.txt"))
        xdotool("key", "Return")
        prog.stopped()
        title = xdotool("getwindowname", wid)
        check(" ".join(title) == "ENCRYPT plan.txt \u2014 Quorvane Encryptor", title)
        check(sorted(snapshot(case.data)) == ["other.txt", "plan.txt"], sorted(snapshot(case.data)))
        prog.go_on()
        xdotool("windowactivate", "--sync", wid)
        for _ in range(2):
            xdotool("type", "--delay", "20", "secret1")
            xdotool("key", "Return")
        check(prog.wait() == 0, f"status {prog.p.returncode}")
        check(sorted(snapshot(case.data)) == ["other.txt", "plan.txt.QRVN"],
              sorted(snapshot(case.data)))
        other = xdotool("search", "--onlyvisible", "--name", "^ENCRYPT other.txt ")[0]
        xdotool("windowactivate", "--sync", other)
        xdotool("key", "alt+F4")
        check(first.wait() == 2, f"status {first.p.returncode}")
    finally:
        desk.close()


def file_manager_copy_runs_its_own_batch(case):
    """A copy started by the file manager (the window) whose paths were offered to a copy
    that then died does not leave them undone: it processes them in its own window."""
    write(os.path.join(case.data, "a.txt"), b"a")
    write(os.path.join(case.data, "b.txt"), b"b")
    desk = Desktop(case)
    try:
        first = tt.Terminal(case, ["--tty", "-e", "a.txt"])
        first.expect(r"Password \(5-10 characters\): ")
        sock = os.path.join(case.env["XDG_RUNTIME_DIR"], f"Quorvane-MyTopic-{os.getuid()}")
        check(os.path.exists(sock), "the first copy opened no channel")
        # Held while the second copy offers its paths, then killed before it answers:
        # whether the offer reached it or not, the second copy must do the work.
        os.kill(first.pid, signal.SIGSTOP)
        second = Program(case, desk, ["-e", "b.txt"], ["password-view"])
        os.kill(first.pid, signal.SIGKILL)
        first.wait()
        second.stopped()
        main_window()
        second.go_on()
        for _ in range(2):
            xdotool("type", "--delay", "20", "secret1")
            xdotool("key", "Return")
        check(second.wait() == 0, f"status {second.p.returncode}")
        check(sorted(snapshot(case.data)) == ["a.txt", "b.txt.QRVN"], sorted(snapshot(case.data)))
    finally:
        desk.close()


def copy_at_its_end_refuses(case):
    """A window that shows the end of its run has passed its last file: paths offered to it
    are refused at once, and the copy that offered them processes them itself."""
    pw = os.path.join(case.name, "pw")
    write(pw, b"secret1\n")
    for n in ("mine.txt", "theirs.txt", "extra.txt"):
        write(os.path.join(case.data, n), n.encode())
        if n == "extra.txt":
            write(pw, b"other12\n")  # the window's password does not open this one
        r = tt.run_script(case, ["--password-file", pw, "-e", n])
        check(r.returncode == 0, r.stderr.decode())
    desk = Desktop(case)
    try:
        window = Program(case, desk, ["-d", "mine.txt.QRVN", "extra.txt.QRVN"],
                         ["password-view", "run-end"])
        window.stopped()
        main_window()
        window.go_on()
        xdotool("type", "--delay", "20", "secret1")
        xdotool("key", "Return")
        window.stopped()  # showing "1 file decrypted, 1 error ..."
        # Offered while the window is held at its end: the answer is waiting for it when
        # it goes on, long before the end's time is up.
        sender = tt.Terminal(case, ["-d", "theirs.txt.QRVN"])
        sender.expect("waiting for its answer")
        window.go_on()
        sender.expect("past its last file")
        sender.expect(r"Password \(5-10 characters\): ")
        sender.type("secret1\n")
        check(sender.wait() == 0, sender.text())
        # A file left as it was: the end stays until it is closed.
        xdotool("windowactivate", "--sync", main_window())
        xdotool("key", "Escape")
        check(window.wait() == 1, f"status {window.p.returncode}")
        check(sorted(snapshot(case.data)) == ["extra.txt.QRVN", "mine.txt", "theirs.txt"],
              sorted(snapshot(case.data)))
    finally:
        desk.close()


def title_button(wid, index):
    """Clicks the title strip's button index (0 About, 1 Minimize, 2 Exit)."""
    xdotool("mousemove", "--window", wid, str(264 + 28 * index), "15", "click", "1")


def panel_click(wid, x, y):
    """Clicks the panel under the title strip at x, y of the panel."""
    xdotool("mousemove", "--window", wid, str(x), str(30 + y), "click", "1")


def clipboard():
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                       timeout=tt.TIMEOUT)
    return r.stdout.decode() if r.returncode == 0 else ""


def type_password(times):
    for _ in range(times):
        xdotool("type", "--delay", "20", "secret1")
        xdotool("key", "Return")


def end_view_stays_after_a_failure(case):
    """An end that names a file left as it was stays: RUN LOG shows this run's lines only,
    in a window of its own, and closing that leaves the end; Escape then ends the program
    with 1."""
    pw = os.path.join(case.name, "pw")
    write(pw, b"secret1\n")
    write(os.path.join(case.data, "b.txt"), b"b")
    r = tt.run_script(case, ["--password-file", pw, "-e", "b.txt"])
    check(r.returncode == 0, r.stderr.decode())
    write(os.path.join(case.data, "a.txt"), b"a")
    # Another copy's line, earlier the same day.
    with open(os.path.join(case.logs, time.strftime("Quorvane%d%m%Y.txt")), "ab") as log:
        log.write(b"01/01/2026 10:00:00: PASSWORD_ERROR: /elsewhere/other.QRVN\r\n")
    desk = Desktop(case)
    try:
        prog = Program(case, desk, ["-e", "a.txt", "b.txt.QRVN", "gone.txt"],
                       ["password-view", "run-end"])
        prog.stopped()
        wid = main_window()
        prog.go_on()
        type_password(2)
        prog.stopped()  # the end: 1 file encrypted, 1 skipped, 1 error
        prog.go_on()
        panel_click(wid, 66, 140)  # RUN LOG
        log = xdotool("search", "--sync", "--onlyvisible", "--name", "^Run log$")[0]
        xdotool("windowactivate", "--sync", log)
        xdotool("key", "ctrl+a", "ctrl+c")
        deadline = time.monotonic() + 30
        while "gone.txt" not in clipboard():
            check(time.monotonic() < deadline, f"the run log's lines: {clipboard()!r}")
            xdotool("key", "ctrl+a", "ctrl+c")
        lines = clipboard().splitlines()
        real = os.path.realpath(case.data)
        check(lines == [f"NOT PROCESSED, NOT FOUND: {real}/gone.txt"], lines)
        xdotool("key", "Escape")
        xdotool("windowactivate", "--sync", main_window())
        xdotool("key", "Escape")
        check(prog.wait() == 1, f"status {prog.p.returncode}")
        check(sorted(snapshot(case.data)) == ["a.txt.QRVN", "b.txt.QRVN"],
              sorted(snapshot(case.data)))
    finally:
        desk.close()


def stop_ends_in_the_end_view(case):
    """EXIT during a run, Yes (or SIGTERM, as a logout sends it): the run stops after its
    chunk and the window stays with how far it got and the files left; Enter ends it with
    2. Nothing was touched."""
    write(os.path.join(case.data, "big.bin"), os.urandom(1 << 20) * 24)
    write(os.path.join(case.data, "small.txt"), b"small")
    before = snapshot(case.data)
    desk = Desktop(case)
    try:
        for how in ("exit", "sigterm"):
            prog = Program(case, desk, ["-e", "big.bin", "small.txt"],
                           ["password-view", "first-status", "run-end"])
            prog.stopped()
            wid = main_window()
            prog.go_on()
            type_password(2)
            prog.stopped()  # in the middle of the big file
            if how == "exit":
                title_button(wid, 2)
                prog.go_on()
                box = xdotool("search", "--sync", "--onlyvisible", "--name", "^Quorvane$")[0]
                xdotool("windowactivate", "--sync", box)
                xdotool("key", "Return")  # Yes
            else:
                os.kill(prog.p.pid, signal.SIGTERM)
                prog.go_on()
            prog.stopped()  # the end, shown
            shot = os.path.join(case.name, f"stopped-{how}.png")
            r = subprocess.run(["import", "-window", wid, shot], env=desk.env,
                               capture_output=True, timeout=tt.TIMEOUT)
            check(r.returncode == 0 and os.path.getsize(shot) > 0, r.stderr.decode())
            prog.go_on()
            check(snapshot(case.data) == before, sorted(snapshot(case.data)))
            xdotool("windowactivate", "--sync", main_window())
            xdotool("key", "Return")
            check(prog.wait() == 2, f"{how}: status {prog.p.returncode}")
            check(snapshot(case.data) == before, sorted(snapshot(case.data)))
    finally:
        desk.close()


def end_view_goes_after_an_all_good_run(case):
    """Every file done: the end goes by itself, and the program ends with 0."""
    write(os.path.join(case.data, "a.txt"), b"a")
    desk = Desktop(case)
    try:
        prog = Program(case, desk, ["-e", "a.txt"], ["password-view"])
        prog.stopped()
        main_window()
        prog.go_on()
        type_password(2)
        check(prog.wait() == 0, f"status {prog.p.returncode}")
        check(sorted(snapshot(case.data)) == ["a.txt.QRVN"], sorted(snapshot(case.data)))
    finally:
        desk.close()


def colour_pixels(wid, colour):
    """How many pixels of the window have exactly this colour ("B3261E")."""
    shot = subprocess.run(["import", "-window", wid, "png:-"], capture_output=True,
                          timeout=tt.TIMEOUT)
    check(shot.returncode == 0, shot.stderr.decode())
    histogram = subprocess.run(["convert", "png:-", "-format", "%c", "histogram:info:-"],
                               input=shot.stdout, capture_output=True, timeout=tt.TIMEOUT)
    check(histogram.returncode == 0, histogram.stderr.decode())
    for line in histogram.stdout.decode().splitlines():
        if "#" + colour.upper() in line.upper():
            return int(line.split(":")[0])
    return 0


def wrong_password_typed_again(case):
    """A password that opens none of the files is refused in place: "Wrong password" under
    the box, the box emptied and still focused, no file touched; the right one then runs.
    A start with nothing to decrypt says so in a message before any password is asked."""
    pw = os.path.join(case.name, "pw")
    write(pw, b"secret1\n")
    write(os.path.join(case.data, "letter.txt"), b"Dear reader")
    r = tt.run_script(case, ["--password-file", pw, "-e", "letter.txt"])
    check(r.returncode == 0, r.stderr.decode())
    before = snapshot(case.data)
    refusal = "B3261E"  # the colour of the note under the box
    desk = Desktop(case)
    try:
        prog = Program(case, desk, ["-d", "letter.txt.QRVN"], ["password-view"])
        prog.stopped()
        wid = main_window()
        check(colour_pixels(wid, refusal) == 0, "a note shows before any password was typed")
        prog.go_on()
        xdotool("type", "--delay", "20", "wrong-pw")
        xdotool("key", "Return")
        # The note is drawn once the password was checked; nothing is written after that.
        wait_for(lambda: colour_pixels(wid, refusal) > 0, "no note under the password box")
        check(snapshot(case.data) == before, "a wrong password changed the files")
        check(prog.p.poll() is None, "the program ended at a wrong password")
        # Typed straight on: the box has the focus and starts empty.
        xdotool("type", "--delay", "20", "secret1")
        xdotool("key", "Return")
        check(prog.wait() == 0, f"status {prog.p.returncode}")
        check(sorted(snapshot(case.data)) == ["letter.txt"], sorted(snapshot(case.data)))
        with open(os.path.join(case.data, "letter.txt"), "rb") as f:
            check(f.read() == b"Dear reader", "the letter did not come back")

        # Nothing to decrypt: a message box, and no password view (it would stop there).
        prog = Program(case, desk, ["-d", "gone.QRVN", "letter.txt"], ["password-view"])
        box = xdotool("search", "--sync", "--onlyvisible", "--name", "^Quorvane$")[0]
        xdotool("windowactivate", "--sync", box)
        xdotool("key", "Return")
        _, status = os.waitpid(prog.p.pid, os.WUNTRACED)
        check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 1,
              f"status {status}: the program did not end with 1 at the message")
        check(sorted(snapshot(case.data)) == ["letter.txt"], sorted(snapshot(case.data)))
    finally:
        desk.close()


def stopped_program(argument):
    """The pid of the program started with argument once it has stopped itself."""
    deadline = time.monotonic() + 30
    while True:
        for pid in os.listdir("/proc"):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    cmdline = f.read().split(b"\0")
                with open(f"/proc/{pid}/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except (OSError, IndexError):
                continue
            if argument.encode() in cmdline and state == "T":
                return int(pid)
        check(time.monotonic() < deadline, "the program was not started or never stopped")
        time.sleep(0.05)


def wait_for(condition, message):
    deadline = time.monotonic() + 30
    while not condition():
        check(time.monotonic() < deadline, message)
        time.sleep(0.05)


def wait_gone(pid):
    wait_for(lambda: not os.path.exists(f"/proc/{pid}") or
             open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0] == "Z",
             f"program {pid} did not end")


def decrypted(case, pw, plain):
    """What the .QRVN beside plain holds; the .QRVN stays."""
    scratch = os.path.join(case.name, "check")
    os.makedirs(scratch, exist_ok=True)
    copy = os.path.join(scratch, os.path.basename(plain) + ".QRVN")
    with open(plain + ".QRVN", "rb") as f, open(copy, "wb") as g:
        g.write(f.read())
    r = tt.run_script(case, ["--password-file", pw, "-d", copy])
    check(r.returncode == 0, r.stderr.decode())
    data = open(os.path.join(scratch, os.path.basename(plain)), "rb").read()
    os.remove(os.path.join(scratch, os.path.basename(plain)))
    return data


def open_and_lock_again(case):
    """The double-click flow: gio opens a .QRVN file through the installed desktop entry,
    the file opens in a viewer that stays open, and our window stays responsive: LOCK
    AGAIN gives back the file that was opened, with the edits, and the view stays to see an
    editor write it back (closing then asks; Escape and the question's close cancel); KEEP
    OPEN leaves it plain, named at the end until that is closed; SIGTERM at the open view leaves it beside its .QRVN, named next time."""
    home = case.name
    case.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                    XDG_DATA_HOME=os.path.join(home, "share"))
    # What gio and the program it starts see of the system (the window manager keeps the
    # machine's own folders for its settings and theme).
    system = dict(XDG_DATA_DIRS=system_data_without_us(home),
                  XDG_CONFIG_DIRS=os.path.join(home, "system-config"))
    # The integration as a user installs it, then a viewer for text that stays open.
    r = subprocess.run([tt.PROGRAM, "--tty", "--yes"], env=case.env, capture_output=True,
                       stdin=subprocess.DEVNULL, timeout=tt.TIMEOUT)
    check(r.returncode == 0, r.stderr.decode())
    opened = os.path.join(home, "viewer-calls")
    viewer = os.path.join(home, "viewer")
    write(viewer, f'#!/bin/sh\necho "$1" >> "{opened}"\nexec sleep 613\n'.encode())
    os.chmod(viewer, 0o755)
    apps = os.path.join(home, "share", "applications")
    write(os.path.join(apps, "viewer.desktop"),
          f"[Desktop Entry]\nType=Application\nName=Viewer\nExec={viewer} %f\n"
          "MimeType=text/plain;\n".encode())
    with open(os.path.join(home, "config", "mimeapps.list"), "a") as f:
        f.write("\n[Default Applications]\ntext/plain=viewer.desktop\n")
    pw = os.path.join(home, "pw")
    write(pw, b"secret1\n")
    notes = os.path.join(case.data, "notes.txt")
    desk = Desktop(case)
    try:
        for choice in ("lock", "keep", "sigterm"):
            for n in os.listdir(case.data):
                os.remove(os.path.join(case.data, n))
            write(notes, b"first draft")
            r = tt.run_script(case, ["--password-file", pw, "--aes", "--zip", "-e", "notes.txt"])
            check(r.returncode == 0, r.stderr.decode())
            if os.path.exists(opened):
                os.remove(opened)
            # What gio starts keeps its output: nothing here may wait for that to close.
            gio = subprocess.run(["gio", "open", notes + ".QRVN"],
                                 env=dict(desk.env, QUORVANE_TEST_STOP_AT="password-view,"
                                          "open-view,run-end", **system),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 timeout=tt.TIMEOUT)
            check(gio.returncode == 0, "gio open failed")
            # gio started the program: it holds itself at its password view until told.
            pid = stopped_program(notes + ".QRVN")
            os.kill(pid, signal.SIGCONT)
            wid = main_window()
            xdotool("type", "--delay", "20", "secret1")
            xdotool("key", "Return")
            pid = stopped_program(notes + ".QRVN")
            # The viewer was started before the open view; the shell creates the file
            # before it writes the line: wait for the line.
            wait_for(lambda: os.path.exists(opened) and open(opened).read().endswith("\n"),
                     "the viewer was never started")
            check(sorted(os.listdir(case.data)) == ["notes.txt", "notes.txt.QRVN"],
                  f"at the open view: {os.listdir(case.data)}")
            if choice == "sigterm":
                # A logout: the window goes, the file stays readable beside its .QRVN, and
                # the next start says so.
                os.kill(pid, signal.SIGTERM)
                os.kill(pid, signal.SIGCONT)
                wait_gone(pid)
                check(sorted(os.listdir(case.data)) == ["notes.txt", "notes.txt.QRVN"],
                      os.listdir(case.data))
                r = tt.run_script(case, ["--tty", "--no"])
                check(os.path.realpath(notes) + " was opened from notes.txt.QRVN and not "
                      "locked again" in r.stderr.decode(), r.stderr.decode())
                continue
            os.kill(pid, signal.SIGCONT)
            check(open(opened).read().strip() == notes, open(opened).read())
            check(not [n for n in os.listdir(case.data) if "TMP_QRVN" in n],
                  f"a work folder while the viewer runs: {os.listdir(case.data)}")
            write(notes, b"second draft")
            # The window answers its buttons while the viewer is still open.
            x = "60" if choice == "lock" else "270"
            xdotool("mousemove", "--window", wid, "--sync", x, "168")
            xdotool("click", "1")
            if choice == "lock":
                wait_for(lambda: sorted(os.listdir(case.data)) == ["notes.txt.QRVN"],
                         "the file was not locked again")
                check(decrypted(case, pw, notes) == b"second draft", "the edits were lost")
                # The view stays: the editor saves once more, in plain text.
                write(notes, b"third draft")
                wait_for(lambda: "WRITTEN AGAIN IN PLAIN TEXT AFTER LOCKING" in tt.run_log(case),
                         "the view did not see the plain name written again")
                # Closing asks; Escape and the question's own close are Cancel.
                for dismiss in ("Escape", "alt+F4"):
                    xdotool("windowactivate", "--sync", main_window())
                    xdotool("key", "alt+F4")
                    box = xdotool("search", "--sync", "--onlyvisible", "--name", "^Quorvane$")[0]
                    xdotool("windowactivate", "--sync", box)
                    xdotool("key", dismiss)
                    wait_for(lambda: subprocess.run(
                        ["xdotool", "search", "--onlyvisible", "--name", "^Quorvane$"],
                        capture_output=True).returncode != 0, "the question stayed")
                    check(os.path.exists(notes), f"{dismiss} on the question changed the file")
                xdotool("windowactivate", "--sync", main_window())
                xdotool("key", "alt+F4")
                box = xdotool("search", "--sync", "--onlyvisible", "--name", "^Quorvane$")[0]
                xdotool("windowactivate", "--sync", box)
                xdotool("key", "Return")  # Yes: lock it again, then close
            else:
                # Kept readable: the end names the file and stays until it is closed.
                pid = stopped_program(notes + ".QRVN")
                os.kill(pid, signal.SIGCONT)
                xdotool("windowactivate", "--sync", main_window())
                xdotool("key", "Escape")
            wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                             "Quorvane Encryptor"],
                                            capture_output=True).returncode != 0,
                     "the window did not end")
            if choice == "lock":
                check(sorted(os.listdir(case.data)) == ["notes.txt.QRVN"], os.listdir(case.data))
                check(decrypted(case, pw, notes) == b"third draft", "the last save was lost")
            else:
                check(sorted(os.listdir(case.data)) == ["notes.txt"], os.listdir(case.data))
                check(open(notes, "rb").read() == b"second draft", "the kept file changed")
                check("KEPT READABLE: " + os.path.realpath(notes) in tt.run_log(case),
                      tt.run_log(case))
    finally:
        # The stand-in viewers never end by themselves.
        for pid in os.listdir("/proc"):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if f.read().split(b"\0")[:2] == [b"sleep", b"613"]:
                        os.kill(int(pid), signal.SIGKILL)
            except (OSError, ValueError):
                pass
        desk.close()


def click_open_view(wid, x):
    """A click on one of the open view's buttons: LOCK AGAIN at 60, KEEP OPEN (LATER,
    CLOSE) at 270."""
    xdotool("mousemove", "--window", wid, "--sync", str(x), "168")
    xdotool("click", "1")


def offered_at_a_later_start(case):
    """A file an earlier start left readable is offered in the open view at the next start:
    at once without a job, after the job with one (its keystrokes go to the job). Killed at
    the question, the file stays beside its .QRVN: LATER leaves both and the record; a wrong
    password is refused with nothing written; the right one locks the edits. Kept readable
    (no .QRVN), the file is locked with a new password typed twice; closing then ends."""
    pw = os.path.join(case.name, "pw")
    write(pw, b"secret1\n")
    notes = os.path.join(case.data, "notes.txt")
    write(notes, b"first draft")
    write(os.path.join(case.data, "other.txt"), b"other")
    r = tt.run_script(case, ["--password-file", pw, "--aes", "--zip", "-e", "notes.txt"])
    check(r.returncode == 0, r.stderr.decode())
    t = tt.Terminal(case, ["--no-open", "-f", "notes.txt.QRVN"])
    t.expect(r"Password \(5-10 characters\): ")
    t.type("secret1\n")
    t.expect(r"Press Enter to lock notes\.txt again")
    write(notes, b"second draft")
    os.kill(t.pid, signal.SIGKILL)
    t.wait()
    encrypted = open(notes + ".QRVN", "rb").read()
    desk = Desktop(case)
    try:
        # LATER, then the start's own view, closed.
        prog = Program(case, desk, [], ["open-view"])
        prog.stopped()
        prog.go_on()
        click_open_view(main_window(), 270)
        xdotool("key", "alt+F4")
        prog.wait()
        check(open(notes + ".QRVN", "rb").read() == encrypted and
              open(notes, "rb").read() == b"second draft", "LATER changed a file")
        r = tt.run_script(case, ["--tty", "--no"])
        check("notes.txt was opened from notes.txt.QRVN and not locked again" in
              r.stderr.decode(), r.stderr.decode())

        # A start with a job runs it first: what is typed goes to the job.
        prog = Program(case, desk, ["-e", "other.txt"], ["open-view", "password-view",
                                                         "run-end"])
        prog.stopped()  # the job's password, before any offer
        prog.go_on()
        main_window()
        for _ in range(2):
            xdotool("type", "--delay", "20", "secret2")
            xdotool("key", "Return")
        prog.stopped()  # the job's end
        prog.go_on()
        xdotool("windowactivate", "--sync", main_window())
        xdotool("key", "Escape")
        prog.stopped()  # the offer, after the job
        prog.go_on()
        wid = main_window()
        click_open_view(wid, 60)  # its password, asked once (a stop point stops once)
        main_window()
        xdotool("type", "--delay", "20", "wrong12")
        xdotool("key", "Return")
        box = xdotool("search", "--sync", "--onlyvisible", "--name", "^Quorvane$")[0]
        xdotool("windowactivate", "--sync", box)
        xdotool("key", "Return")
        check(open(notes + ".QRVN", "rb").read() == encrypted and
              open(notes, "rb").read() == b"second draft", "a wrong password changed a file")
        main_window()
        xdotool("type", "--delay", "20", "secret1")
        xdotool("key", "Return")
        # Locking a compressed file sets it aside meanwhile: the folder as it ends.
        wait_for(lambda: sorted(os.listdir(case.data)) == ["notes.txt.QRVN", "other.txt.QRVN"],
                 "the file was not locked again")
        check(decrypted(case, pw, notes) == b"second draft", "the edits were lost")
        # CLOSE ends the program: the job was done before.
        click_open_view(wid, 270)
        check(prog.wait() == 0, f"status {prog.p.returncode}")
        check(sorted(os.listdir(case.data)) == ["notes.txt.QRVN", "other.txt.QRVN"],
              os.listdir(case.data))

        # Kept readable: no .QRVN left to check a password on.
        t = tt.Terminal(case, ["--no-open", "-f", "notes.txt.QRVN"])
        t.expect(r"Password \(5-10 characters\): ")
        t.type("secret1\n")
        t.expect(r"Press Enter to lock notes\.txt again")
        t.type("k\n")
        check(t.wait() == 0, t.text())
        prog = Program(case, desk, [], ["open-view"])
        prog.stopped()
        prog.go_on()
        click_open_view(main_window(), 60)
        for _ in range(2):
            xdotool("type", "--delay", "20", "secret3")
            xdotool("key", "Return")
        wait_for(lambda: sorted(os.listdir(case.data)) == ["notes.txt.QRVN", "other.txt.QRVN"],
                 "the kept file was not locked")
        pw3 = os.path.join(case.name, "pw3")
        write(pw3, b"secret3\n")
        check(decrypted(case, pw3, notes) == b"second draft", "the kept file's text was lost")
        # Closing the reminder of a start without a job ends the program.
        xdotool("windowactivate", "--sync", main_window())
        check(close_with_alt_f4(prog) == 0, f"status {prog.p.returncode}")
        check(sorted(os.listdir(case.data)) == ["notes.txt.QRVN", "other.txt.QRVN"],
              os.listdir(case.data))
    finally:
        desk.close()


def list_and_decrypt(case):
    """--list with a display: the password once, then DECRYPT on the lines selected runs a
    decryption of its own with that password, beside a copy that serves other requests."""
    write(os.path.join(case.data, "in", "report.odt"), b"r" * 5000)
    write(os.path.join(case.data, "in", "photo.jpg"), b"p" * 3000)
    pw = os.path.join(case.name, "pw")
    write(pw, b"secret1\n")
    r = tt.run_script(case, ["--password-file", pw, "--aes", "--mask-name=random", "-e", "in"])
    check(r.returncode == 0, r.stderr.decode())
    write(os.path.join(case.data, "in", "plain.txt"), b"plain")
    write(os.path.join(case.data, "other.txt"), b"other")
    desk = Desktop(case)
    try:
        # Another copy waits for its password: the list's run must not hand its files there.
        first = Program(case, desk, ["-e", "other.txt"], ["password-view"])
        first.stopped()
        first.go_on()
        main_window()
        prog = Program(case, desk, ["--list", "in"], ["run-end"])
        wid = xdotool("search", "--sync", "--onlyvisible", "--name", "SHOW NAMES$")[0]
        xdotool("windowactivate", "--sync", wid)
        xdotool("type", "--delay", "20", "secret1")
        xdotool("key", "Return")
        xdotool("key", "ctrl+a")  # every line that can be decrypted
        x, y = geometry(wid)[:2]
        xdotool("mousemove", str(x + 560 - 76), str(y + 330 - 32), "click", "1")
        prog.stopped()  # the end of its run, which names the masked files' names
        prog.go_on()
        end = xdotool("search", "--sync", "--all", "--onlyvisible", "--pid", str(prog.p.pid),
                      "--name", "Quorvane Encryptor")[0]
        xdotool("windowactivate", "--sync", end)
        xdotool("key", "Escape")
        check(prog.wait() == 0, f"status {prog.p.returncode}: {prog.err.decode()} "
                                f"{sorted(snapshot(case.data))}")
        check(sorted(snapshot(case.data)) == ["in/photo.jpg", "in/plain.txt", "in/report.odt",
                                               "other.txt"], sorted(snapshot(case.data)))
        main_window()
        xdotool("key", "alt+F4")
        check(first.wait() == 2, f"status {first.p.returncode}")
    finally:
        desk.close()


def keyboard_alone(case):
    """The whole password view and a run with the keyboard alone: the password, Tab to the
    confirmation, the cipher with an arrow, ZIP with Space, the options opened with Enter
    and left with Escape, Enter on a choice for OK; Escape ends the end of the run."""
    text = b"typed with the keyboard alone\n" * 8000
    write(os.path.join(case.data, "a.txt"), text)
    pw = os.path.join(case.name, "pw")
    write(pw, b"secret1\n")
    desk = Desktop(case)
    try:
        prog = Program(case, desk, ["-e", "a.txt"], ["password-view", "run-end"])
        prog.stopped()
        main_window()
        prog.go_on()
        xdotool("type", "--delay", "20", "secret1")
        xdotool("key", "Tab")
        xdotool("type", "--delay", "20", "secret1")
        # RC4 -> AES, ZIP ticked, then OK, EXIT and the options button, which Enter opens.
        xdotool("key", "--delay", "40", "Tab", "Down", "Tab", "space", "Tab", "Tab", "Tab",
                "Return")
        options = xdotool("search", "--sync", "--onlyvisible", "--name", "^Advanced Options")[0]
        xdotool("windowactivate", "--sync", options)
        xdotool("key", "Escape")
        wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                         "^Advanced Options"], capture_output=True,
                                        timeout=tt.TIMEOUT).returncode != 0,
                 "Escape left the options open")
        main_window()
        # Back from the options button to ZIP, where Enter is OK.
        xdotool("key", "--delay", "40", "shift+Tab", "shift+Tab", "shift+Tab", "Return")
        prog.stopped()  # the end of the run
        prog.go_on()
        main_window()
        xdotool("key", "Escape")
        check(prog.wait() == 0, f"status {prog.p.returncode}")
        check(sorted(os.listdir(case.data)) == ["a.txt.QRVN"], os.listdir(case.data))
        size = os.path.getsize(os.path.join(case.data, "a.txt.QRVN"))
        check(size < len(text) // 10, f"ZIP was not ticked: {size} bytes")
        r = tt.run_script(case, ["--password-file", pw, "-d", "a.txt.QRVN"])
        check(r.returncode == 0, r.stderr.decode())
        check(open(os.path.join(case.data, "a.txt"), "rb").read() == text, "the text differs")
    finally:
        desk.close()


CASES = {f.__name__: f for f in (list_and_decrypt, alt_f4_in_the_password_view, alt_f4_during_a_run,
                                  about_during_a_run, message_box_over_the_window,
                                  switches_with_a_display, failed_installation,
                                  home_view_to_a_run,
                                  file_manager_copy_runs_its_own_batch,
                                  copy_at_its_end_refuses, wrong_password_typed_again,
                                  open_and_lock_again,
                                  offered_at_a_later_start, keyboard_alone,
                                  end_view_stays_after_a_failure,
                                  stop_ends_in_the_end_view,
                                  end_view_goes_after_an_all_good_run)}

if __name__ == "__main__":
    tt.main(CASES)
