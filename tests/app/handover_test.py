#!/usr/bin/env python3
"""Paths handed from one copy of the built program to the copy that already runs.

Usage: handover_test.py PROGRAM CASE
"""
import os
import signal
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal_test as tt  # noqa: E402  (the same pty and case helpers)
from terminal_test import Case, Terminal, check, run_script, snapshot, write  # noqa: E402


def socket_path(case):
    return os.path.join(case.env["XDG_RUNTIME_DIR"], f"Quorvane-MyTopic-{os.getuid()}")


def wait_for_server(case, timeout=10):
    deadline = time.monotonic() + timeout
    while not os.path.exists(socket_path(case)):
        check(time.monotonic() < deadline, "the first copy never opened its channel")
        time.sleep(0.05)


def hand_over(case, paths, timeout=10):
    """A second copy: it must give its paths to the running one and end at once."""
    start = time.monotonic()
    r = run_script(case, ["-e"] + paths)
    check(r.returncode == 0, f"second copy: {r.returncode} {r.stderr.decode()}")
    check(time.monotonic() - start < timeout, "the second copy did not end at once")
    check(r.stdout == b"", "the second copy showed something")


def type_password(t, pwd="secret1", confirm=True):
    t.expect(r"Password \(5-10 characters\): ")
    t.type(pwd + "\n")
    if confirm:
        t.expect("Confirm the password: ")
        t.type(pwd + "\n")


def order_of_work(text, names):
    """The names in the order the run first showed them in work."""
    firsts = {n: text.find("/" + n) for n in names}
    check(all(v >= 0 for v in firsts.values()), f"not all of {names} shown:\n{text}")
    return sorted(names, key=firsts.get)


def five_paths_one_run(case):
    """Three paths to the first copy, two more from a second copy while the first waits
    for the password: one run, all five in order, counted in FOUND."""
    names = [f"p{i}.txt" for i in range(1, 6)]
    for i, n in enumerate(names, 1):
        write(os.path.join(case.data, n), f"file {i}\n".encode())
    t = Terminal(case, ["--tty", "--mask-name=index:F_", "-e"] + names[:3])
    t.expect(r"Password \(5-10 characters\): ")
    wait_for_server(case)
    hand_over(case, names[3:])
    t.type("secret1\n")
    t.expect("Confirm the password: ")
    t.type("secret1\n")
    check(t.wait() == 0, t.text())
    check("FOUND 5 files" in t.text(), t.text())
    check(order_of_work(t.text(), names) == names, t.text())
    # The masked index counts down in the order of work: F_5 is the first path.
    check(sorted(snapshot(case.data)) == sorted(f"F_{i}.txt.QRVN" for i in range(1, 6)),
          sorted(snapshot(case.data)))
    pw = os.path.join(case.name, "pw")
    write(pw, b"secret1\n")
    r = run_script(case, ["--password-file", pw, "-d", "F_5.txt.QRVN"])
    check(r.returncode == 0, r.stderr.decode())
    with open(os.path.join(case.data, "p1.txt"), "rb") as f:
        check(f.read() == b"file 1\n", "F_5 is not the first path")


def paths_during_a_run(case):
    """Paths that arrive while a run works are processed in it, after the others; FOUND
    keeps the size at the start. A folder is expanded; odd names arrive intact."""
    write(os.path.join(case.data, "big.bin"), os.urandom(1 << 20) * 24)
    odd = ["with space.txt", "new\nline.txt", "-dash.txt"]
    for n in odd:
        write(os.path.join(case.data, "later", n), n.encode())
    write(os.path.join(case.data, "later", "sub", "deep.txt"), b"deep")
    t = Terminal(case, ["--tty", "-e", "big.bin"])
    type_password(t)
    t.expect(r"big\.bin")
    os.kill(t.pid, signal.SIGSTOP)  # hold the run in the middle of the big file
    try:
        hand_over(case, ["later"])
    finally:
        os.kill(t.pid, signal.SIGCONT)
    check(t.wait() == 0, t.text())
    check("FOUND 1 files" in t.text() and "FOUND 5" not in t.text(), t.text())
    expected = ["big.bin.QRVN"] + [os.path.join("later", n + ".QRVN") for n in odd] + \
               [os.path.join("later", "sub", "deep.txt.QRVN")]
    check(sorted(snapshot(case.data)) == sorted(expected), sorted(snapshot(case.data)))


def stale_socket_and_crowd(case):
    """A copy killed while waiting leaves its socket; the next copy serves anyway. Five
    copies started together end with one run that has all five files."""
    write(os.path.join(case.data, "a.txt"), b"a")
    t = Terminal(case, ["--tty", "-e", "a.txt"])
    t.expect(r"Password \(5-10 characters\): ")
    wait_for_server(case)
    os.kill(t.pid, signal.SIGKILL)
    t.wait()
    check(os.path.exists(socket_path(case)), "the killed copy left no socket to test with")

    # Five copies started together, as a file manager starts one per selected file:
    # one serves and asks for the password, the other four hand over and end.
    names = [f"c{i}.txt" for i in range(5)]
    for n in names:
        write(os.path.join(case.data, n), n.encode())
    copies = [Terminal(case, ["-e", n]) for n in names]
    deadline = time.monotonic() + 30
    ended, serving = [], []
    while len(ended) + len(serving) < 5:
        check(time.monotonic() < deadline, "the copies neither ended nor asked")
        for t in copies:
            if t in ended or t in serving:
                continue
            if b"Password (5-10 characters): " in t.output:
                serving.append(t)
            elif t._read(0.05) is None:
                ended.append(t)
    check(len(serving) == 1, f"{len(serving)} copies serve")
    for t in ended:
        check(t.wait() == 0, t.text())
    t = serving[0]
    time.sleep(0.5)  # let the server take in the conversations that were handed over
    t.type("secret1\n")
    t.expect("Confirm the password: ")
    t.type("secret1\n")
    check(t.wait() == 0, t.text())
    check("FOUND 5 files" in t.text(), t.text())
    check(sorted(snapshot(case.data)) == sorted(["a.txt"] + [n + ".QRVN" for n in names]),
          sorted(snapshot(case.data)))


def own_password_runs_alone(case):
    """A copy that brings its own password neither hands its paths to a running copy nor
    takes in those of others: each batch is processed under its own password."""
    write(os.path.join(case.data, "a", "mine.txt"), b"mine")
    write(os.path.join(case.data, "b", "theirs.txt"), b"theirs")
    first = Terminal(case, ["--tty", "-e", "a"])
    first.expect(r"Password \(5-10 characters\): ")
    wait_for_server(case)
    pw = os.path.join(case.name, "pw")
    write(pw, b"b-secret\n")
    r = run_script(case, ["--password-file", pw, "-e", "b"])
    check(r.returncode == 0, r.stderr.decode())
    check(sorted(snapshot(os.path.join(case.data, "b"))) == ["theirs.txt.QRVN"],
          "the script's files were not processed by the script")
    type_password(first, "a-secret")
    check(first.wait() == 0, first.text())
    check("FOUND 1 files" in first.text(), first.text())
    r = run_script(case, ["--password-file", pw, "-d", "b"])
    check(r.returncode == 0, "the script's files are not under its own password")


def malformed_requests(case):
    """Oversized, empty, relative and broken requests change nothing; a good conversation
    after them is served."""
    write(os.path.join(case.data, "good.txt"), b"good")
    write(os.path.join(case.data, "other.txt"), b"other")
    t = Terminal(case, ["--tty", "-e", "other.txt"])
    t.expect(r"Password \(5-10 characters\): ")
    wait_for_server(case)

    def conversation(payload):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(socket_path(case))
        try:
            s.sendall(payload)
        except OSError:
            pass  # the server may close a broken conversation before it is all sent
        s.close()

    def req(path):
        data = path.encode() if isinstance(path, str) else path
        return struct.pack(">I", len(data)) + data

    conversation(struct.pack(">I", 1 << 30) + b"x" * 100)  # oversized
    conversation(struct.pack(">I", 0))  # empty
    conversation(req("relative.txt") + req(b"/etc/\0passwd"))  # not plain paths
    conversation(b"\x00\x00")  # cut short
    conversation(req(os.path.join(os.path.realpath(case.data), "good.txt")))
    time.sleep(0.3)
    type_password(t)
    check(t.wait() == 0, t.text())
    check("FOUND 2 files" in t.text(), t.text())
    check(sorted(snapshot(case.data)) == ["good.txt.QRVN", "other.txt.QRVN"],
          sorted(snapshot(case.data)))


CASES = {f.__name__: f for f in (five_paths_one_run, paths_during_a_run, stale_socket_and_crowd,
                                  malformed_requests, own_password_runs_alone)}


if __name__ == "__main__":
    tt.main(CASES)
