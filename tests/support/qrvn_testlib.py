"""What every Python test script shares: checks, files and their digests, a temporary
folder for one case with the child's environment, the built program under a
pseudo-terminal or from a script, and the command line CTest calls each script with.

A script puts this folder on its path and imports it:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
    import qrvn_testlib as tt
"""
import hashlib
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM = None  # the built program, set by main()
TIMEOUT = 60
SKIP = 77  # CTest reports the case as skipped (SKIP_RETURN_CODE)


class Skip(Exception):
    """The case cannot run on this machine; the message says why."""


def fail(message):
    raise AssertionError(message)


def check(condition, message):
    if not condition:
        fail(message)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def digest(data):
    return hashlib.sha256(data).hexdigest()


def write(path, data, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def snapshot(root):
    """Every file below root with a digest of its content, by relative path."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            files[os.path.relpath(path, root)] = digest(read(path))
    return files


def run_log(case):
    """Every run log in the case's log folder, in the order of their names."""
    text = ""
    for name in sorted(os.listdir(case.logs)):
        if name.startswith("Quorvane") and name.endswith(".txt"):
            text += read(os.path.join(case.logs, name)).decode("latin-1")
    return text


class Case:
    """A temporary folder with data/, logs/ and a private runtime/, and the child's
    environment: no display, the logs and the runtime folder its own."""

    def __init__(self, prefix="qrvn-tty-"):
        self.tmp = tempfile.TemporaryDirectory(prefix=prefix)
        self.root = self.name = self.tmp.name
        self.data = os.path.join(self.root, "data")
        self.logs = os.path.join(self.root, "logs")
        self.runtime = os.path.join(self.root, "runtime")
        os.makedirs(self.data)
        os.makedirs(self.logs)
        os.makedirs(self.runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        # Copies of the program started by parallel tests must not find each other.
        env.update(QUORVANE_LOG_DIR=self.logs, XDG_RUNTIME_DIR=self.runtime,
                   TMPDIR=self.runtime, TERM="xterm")
        self.env = env

    def close(self):
        self.tmp.cleanup()


class Terminal:
    """The program on a pseudo-terminal: what it printed, and a keyboard."""

    def __init__(self, case, args):
        self.output = b""
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(case.data)
                os.execve(PROGRAM, [PROGRAM] + args, case.env)
            finally:
                os._exit(127)
        self.pid, self.fd, self.status = pid, fd, None

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:  # the program ended and closed the terminal
            chunk = b""
        if not chunk:
            return None
        self.output += chunk
        return True

    def expect(self, pattern, timeout=30):
        """Waits until the output since the start matches pattern; returns the match."""
        regex = re.compile(pattern.encode() if isinstance(pattern, str) else pattern)
        deadline = time.monotonic() + timeout
        while True:
            m = regex.search(self.output)
            if m:
                return m
            left = deadline - time.monotonic()
            if left <= 0 or self._read(left) is None:
                fail(f"no {pattern!r} in the output:\n{self.output.decode(errors='replace')}")

    def expect_count(self, pattern, count, timeout=30):
        deadline = time.monotonic() + timeout
        while len(re.findall(pattern.encode(), self.output)) < count:
            left = deadline - time.monotonic()
            if left <= 0 or self._read(left) is None:
                fail(f"{pattern!r} not seen {count} times:\n"
                     f"{self.output.decode(errors='replace')}")

    def type(self, text):
        os.write(self.fd, text.encode())

    def wait(self, timeout=TIMEOUT):
        """Reads to the end of the output; returns the exit status."""
        deadline = time.monotonic() + timeout
        while self._read(0.2) is not None:
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                fail(f"the program did not end:\n{self.text()}")
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        self.status = os.waitstatus_to_exitcode(status)
        return self.status

    def text(self):
        return self.output.decode(errors="replace")


def run_script(case, args, pass_fds=(), stdin=subprocess.DEVNULL):
    """The program without a controlling terminal, as cron or a CI job starts it."""
    return subprocess.run([PROGRAM] + args, cwd=case.data, env=case.env, stdin=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, pass_fds=pass_fds,
                          start_new_session=True, timeout=TIMEOUT)


def password_pipe(text):
    r, w = os.pipe()
    os.write(w, text.encode())
    os.close(w)
    return r


def run_in_case(case, program):
    """Runs one case over the built program in a fresh Case."""
    global PROGRAM
    PROGRAM = os.path.abspath(program)
    folder = Case()
    try:
        case(folder)
    finally:
        folder.close()


def main(cases, params=("PROGRAM",), run=run_in_case, lists=None, flags=()):
    """The command line of a test script. `--list` (or another key of lists) prints the
    cases, one a line, and CTest makes one test of each; `PARAMS... CASE [FLAGS]` runs one
    as run(case, *params, flag=bool...). A Skip ends it with SKIP."""
    lists = {"--list": list(cases), **(lists or {})}
    argv = sys.argv[1:]
    if len(argv) == 1 and argv[0] in lists:
        print("\n".join(lists[argv[0]]))
        return
    args = [a for a in argv if a not in flags]
    if len(args) != len(params) + 1 or args[-1] not in cases:
        extra = "".join(f" [{f}]" for f in flags)
        sys.exit(f"usage: {sys.argv[0]} {' '.join(params)} {{{','.join(cases)}}}{extra}")
    name = args[-1]
    given = {f.lstrip("-").replace("-", "_"): f in argv for f in flags}
    try:
        run(cases[name], *args[:-1], **given)
    except Skip as s:
        print(f"{name}: skipped: {s}")
        sys.exit(SKIP)
    print(f"{name}: ok")
