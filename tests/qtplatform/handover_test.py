#!/usr/bin/env python3
"""Paths handed from one copy of the built program to the copy that already runs.

Usage: handover_test.py PROGRAM CASE
"""
import copy
import os
import select
import signal
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qrvn_testlib as tt  # noqa: E402
from qrvn_testlib import Case, Terminal, check, run_script, snapshot, write  # noqa: E402


def socket_path(case):
    return os.path.join(case.env["XDG_RUNTIME_DIR"], f"Quorvane-MyTopic-{os.getuid()}")


def wait_for_server(case, timeout=10):
    deadline = time.monotonic() + timeout
    while not os.path.exists(socket_path(case)):
        check(time.monotonic() < deadline, "the first copy never opened its channel")
        time.sleep(0.05)


class Sender:
    """A copy without a terminal that hands its paths to the running one and waits there
    for their outcomes; what it says goes to a pipe."""

    def __init__(self, case, args):
        self.p = subprocess.Popen([tt.PROGRAM] + args, cwd=case.data, env=case.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, start_new_session=True)
        self.err = b""

    def expect(self, text, timeout=30):
        """Reads what it says until text shows; the read blocks, so no timing is guessed."""
        deadline = time.monotonic() + timeout
        while text.encode() not in self.err:
            check(time.monotonic() < deadline, f"no {text!r} from the sender:\n{self.text()}")
            ready, _, _ = select.select([self.p.stderr], [], [], 1)
            if ready:
                chunk = os.read(self.p.stderr.fileno(), 65536)
                check(chunk, f"the sender ended without {text!r}:\n{self.text()}")
                self.err += chunk

    def accepted(self):
        self.expect("it took the paths")
        return self

    def wait(self):
        out, err = self.p.communicate(timeout=tt.TIMEOUT)
        self.err += err
        check(out == b"", f"the sender wrote to its output: {out!r}")
        return self.p.returncode

    def text(self):
        return self.err.decode(errors="replace")


def hand_over(case, paths, mode="-e"):
    """A second copy whose paths the running copy took."""
    return Sender(case, [mode] + paths).accepted()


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
    sender = hand_over(case, names[3:])
    t.type("secret1\n")
    t.expect("Confirm the password: ")
    t.type("secret1\n")
    check(t.wait() == 0, t.text())
    check("FOUND 5 files" in t.text(), t.text())
    # The sender stayed until its files were done, and heard of each.
    check(sender.wait() == 0, sender.text())
    for n in names[3:]:
        check(f"done: {os.path.realpath(case.data)}/{n}" in sender.text(), sender.text())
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
    pausing = copy.copy(case)
    pausing.env = dict(case.env, QUORVANE_TEST_STOP_AT="first-status")
    t = Terminal(pausing, ["--tty", "-e", "big.bin"])
    type_password(t)
    # The program stops itself at the first status of the big file, in the middle of it.
    _, status = os.waitpid(t.pid, os.WUNTRACED)
    check(os.WIFSTOPPED(status), "the run did not pause")
    sender = Sender(case, ["-e", "later"])
    sender.expect("waiting for its answer")
    os.kill(t.pid, signal.SIGCONT)
    sender.accepted()
    check(t.wait() == 0, t.text())
    check(sender.wait() == 0, sender.text())
    check(sender.text().count("done: ") == 4, sender.text())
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
    handed, serving = [], []
    while len(handed) + len(serving) < 5:
        check(time.monotonic() < deadline, "the copies neither handed over nor asked")
        for t in copies:
            if t in handed or t in serving:
                continue
            if b"Password (5-10 characters): " in t.output:
                serving.append(t)
            elif b"it took the paths" in t.output:
                handed.append(t)
            else:
                t._read(0.05)
    check(len(serving) == 1, f"{len(serving)} copies serve")
    t = serving[0]
    t.type("secret1\n")
    t.expect("Confirm the password: ")
    t.type("secret1\n")
    check(t.wait() == 0, t.text())
    check("FOUND 5 files" in t.text(), t.text())
    for other in handed:
        check(other.wait() == 0, other.text())
        check("done: " in other.text(), other.text())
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

    def conversation(payload, answer=True):
        """Sends payload; returns the first answer frame, or None when the copy closed."""
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(socket_path(case))
        try:
            s.sendall(payload)
        except OSError:
            pass  # the server may refuse a broken conversation before it is all sent
        reply = None
        if answer:
            head = s.recv(4, socket.MSG_WAITALL)
            if len(head) == 4:
                reply = s.recv(struct.unpack(">I", head)[0], socket.MSG_WAITALL)
        s.close()
        return reply

    def frame(data):
        data = data.encode() if isinstance(data, str) else data
        return struct.pack(">I", len(data)) + data

    hello, end = frame("QRVN/3 -e"), struct.pack(">I", 0)
    good = os.path.join(os.path.realpath(case.data), "good.txt")
    for payload in [struct.pack(">I", 1 << 30) + b"x" * 100,  # oversized
                    frame(good) + end,  # the first version's framing
                    hello + frame("relative.txt") + frame(good) + end,  # not a plain path
                    hello + frame(b"/etc/\0passwd") + end,
                    frame("QRVN/2 -e") + frame(good) + end,  # the second version's
                    frame("QRVN/3 -x") + frame(good) + end]:  # no such mode
        reply = conversation(payload)
        check(reply is not None and reply[:1] == b"R", f"{payload[:40]!r} answered {reply!r}")
    conversation(b"\x00\x00", answer=False)  # cut short
    check(conversation(hello + frame(good) + end) == b"A", "the good conversation was refused")
    type_password(t)
    check(t.wait() == 0, t.text())
    check("FOUND 2 files" in t.text(), t.text())
    check(sorted(snapshot(case.data)) == ["good.txt.QRVN", "other.txt.QRVN"],
          sorted(snapshot(case.data)))


def encrypt_sent_to_a_decrypting_copy(case):
    """ENCRYPT handed to a copy that decrypts is refused: the sender encrypts the file
    itself on its own terminal, or, with no terminal to ask on, fails and changes
    nothing. Never plain with status 0."""
    write(os.path.join(case.data, "plain.txt"), b"secret plans\n")
    write(os.path.join(case.data, "untouched.txt"), b"still plain\n")
    pw = os.path.join(case.name, "pw")
    write(pw, b"secret1\n")
    r = run_script(case, ["--password-file", pw, "-e", "plain.txt"])
    check(r.returncode == 0, r.stderr.decode())
    write(os.path.join(case.data, "secret.txt"), b"the real secret\n")

    first = Terminal(case, ["-d", "plain.txt.QRVN"])
    first.expect(r"Password \(5-10 characters\): ")
    wait_for_server(case)

    sender = Terminal(case, ["-e", "secret.txt"])
    sender.expect("did not take the paths")
    sender.expect("it decrypts")
    type_password(sender, "other-pw")
    check(sender.wait() == 0, sender.text())
    r = run_script(case, ["-e", "untouched.txt"])
    check(r.returncode != 0, f"status {r.returncode}: {r.stderr.decode()}")
    check(b"did not take the paths" in r.stderr, r.stderr.decode())

    type_password(first, confirm=False)
    check(first.wait() == 0, first.text())
    check(sorted(snapshot(case.data)) == ["plain.txt", "secret.txt.QRVN", "untouched.txt"],
          sorted(snapshot(case.data)))
    with open(os.path.join(case.data, "secret.txt.QRVN"), "rb") as f:
        check(b"the real secret" not in f.read(), "the file is not encrypted")


def installation_view_refuses(case):
    """A copy that shows the installation view takes no paths: the sender runs them."""
    write(os.path.join(case.data, "a.txt"), b"a")
    first = Terminal(case, [])
    first.expect(r"\[y/N\]")
    wait_for_server(case)
    sender = Terminal(case, ["-e", "a.txt"])
    sender.expect("started without files")
    type_password(sender)
    check(sender.wait() == 0, sender.text())
    check(sorted(snapshot(case.data)) == ["a.txt.QRVN"], sorted(snapshot(case.data)))
    first.type("n\n")
    check(first.wait() == 0, first.text())


def receiver_killed_after_accepting(case):
    """The copy that took the paths dies before it answers: the sender says so and ends
    with a non-zero status; the files are as they were."""
    write(os.path.join(case.data, "a.txt"), b"a")
    write(os.path.join(case.data, "b.txt"), b"b")
    before = snapshot(case.data)
    first = Terminal(case, ["-e", "a.txt"])
    first.expect(r"Password \(5-10 characters\): ")
    wait_for_server(case)
    sender = hand_over(case, ["b.txt"])
    os.kill(first.pid, signal.SIGKILL)
    first.wait()
    check(sender.wait() == 1, sender.text())
    check("ended before reporting" in sender.text(), sender.text())
    check(snapshot(case.data) == before, sorted(snapshot(case.data)))


def copy_without_terminal_refuses(case):
    """A copy that cannot ask for its password (no terminal, no password switch) takes no
    paths: they would be lost when it stops. The offering copy processes them."""
    write(os.path.join(case.data, "a.txt"), b"a")
    write(os.path.join(case.data, "b.txt"), b"b")
    held = copy.copy(case)
    held.env = dict(case.env, QUORVANE_TEST_STOP_AT="password-view")
    first = Sender(held, ["-e", "a.txt"])  # no terminal: it would stop at its prompt
    _, status = os.waitpid(first.p.pid, os.WUNTRACED)
    check(os.WIFSTOPPED(status), "the first copy did not pause")
    sender = Terminal(case, ["-e", "b.txt"])
    sender.expect("waiting for its answer")
    os.kill(first.p.pid, signal.SIGCONT)
    sender.expect(r"processes (them|the paths) itself")
    type_password(sender)
    check(sender.wait() == 0, sender.text())
    check(first.wait() != 0, first.text())
    check(sorted(snapshot(case.data)) == ["a.txt", "b.txt.QRVN"], sorted(snapshot(case.data)))


def files_opened_under_two_passwords(case):
    """A file opened while another copy waits for the password of its own file is not
    handed to it: its own copy asks for its own password. The same file opened again while
    it is open is that one open view: the second copy says so and ends with 0."""
    for name, pwd in (("a.txt", "secret1"), ("b.txt", "other12")):
        pw = os.path.join(case.name, "pw-" + name)
        write(pw, (pwd + "\n").encode())
        write(os.path.join(case.data, name), name.encode() * 10)
        r = run_script(case, ["--password-file", pw, "-e", name])
        check(r.returncode == 0, r.stderr.decode())
    t = Terminal(case, ["--tty", "--no-open", "-f", "a.txt.QRVN"])
    t.expect(r"Password \(5-10 characters\): ")
    u = Terminal(case, ["--tty", "--no-open", "-f", "b.txt.QRVN"])
    u.expect(r"did not take it \(it waits for the password of another file\)")
    u.expect(r"Password \(5-10 characters\): ")
    u.type("other12\n")
    u.expect(r"Press Enter to lock b\.txt again")
    u.type("\n")
    check(u.wait() == 0, u.text())
    check("1 file decrypted and locked again" in u.text(), u.text())
    t.type("secret1\n")
    t.expect(r"Press Enter to lock a\.txt again")
    # Past its run, the running copy takes no other file: the second copy says so before it
    # asks for a password of its own.
    v = Terminal(case, ["--tty", "--no-open", "-f", "b.txt.QRVN"])
    v.expect(r"did not take it \(its run is past its last file\)")
    v.expect(r"Password \(5-10 characters\): ")
    v.type("other12\n")
    v.expect(r"Press Enter to lock b\.txt again")
    v.type("\n")
    check(v.wait() == 0, v.text())
    again = Sender(case, ["--tty", "--no-open", "-f", "a.txt.QRVN"])
    again.expect("is open in another copy already")
    check(again.wait() == 0, again.text())
    t.type("\n")
    check(t.wait() == 0, t.text())
    check("1 file decrypted and locked again" in t.text(), t.text())
    check(sorted(os.listdir(case.data)) == ["a.txt.QRVN", "b.txt.QRVN"], os.listdir(case.data))


def outcomes_per_entry(case):
    """The same file queued three times: by the waiting copy itself, by a copy that hands
    over y.txt and x.txt, and by one that hands over x.txt alone. x.txt is encrypted once,
    by the first entry; each sender is told what became of its own entries."""
    for n in ("x.txt", "y.txt"):
        write(os.path.join(case.data, n), n.encode())
    t = Terminal(case, ["--tty", "-e", "x.txt"])
    t.expect(r"Password \(5-10 characters\): ")
    wait_for_server(case)
    both = hand_over(case, ["y.txt", "x.txt"])
    alone = hand_over(case, ["x.txt"])
    type_password(t)
    check(t.wait() == 1, t.text())
    check(sorted(snapshot(case.data)) == ["x.txt.QRVN", "y.txt.QRVN"],
          sorted(snapshot(case.data)))
    data = os.path.realpath(case.data)
    check(both.wait() == 1, both.text())
    check(f"done: {data}/y.txt\n" in both.text(), both.text())
    check(f"NOT done: {data}/x.txt (NOT PROCESSED, NOT FOUND" in both.text(), both.text())
    check(alone.wait() == 1, alone.text())
    check(f"NOT done: {data}/x.txt" in alone.text() and ": done: " not in alone.text(),
          alone.text())


CASES = {f.__name__: f for f in (five_paths_one_run, outcomes_per_entry, paths_during_a_run,
                                  stale_socket_and_crowd, malformed_requests, own_password_runs_alone,
                                  encrypt_sent_to_a_decrypting_copy, installation_view_refuses,
                                  receiver_killed_after_accepting, copy_without_terminal_refuses,
                                  files_opened_under_two_passwords)}


if __name__ == "__main__":
    tt.main(CASES)
