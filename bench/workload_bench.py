#!/usr/bin/env python3
"""The whole program on the work people give it, each row beside its reference measured in
the same rounds.

Every row runs in rounds, and every round runs the reference first and then the program
(peer, program, peer, program...), so that other work on the machine falls on both alike.
The ratio is taken within each round, for wall time and for CPU time (user + system of the
processes started, which other work does not stretch), and a row prints the median and the
spread (min-max) of those ratios, with its goal beside it. Nothing runs under `nice`: the
peers and the program start at the same default priority (the program lowers its own
priority, as it does for a user). Peers run as a user runs them, with no flush added that
the user would not ask for.

  short       a 100-byte file, AES round trip, against `openssl enc -aes-256-ctr -pbkdf2
              -iter 10000 -md sha512` there and back
  large       1 GiB of random bytes, AES round trip, against `dd bs=1M conv=fdatasync`
              there and back
  medium      the same with 16 MiB
  rc4         256 MiB, RC4 round trip against the AES round trip; and the RC4 cipher alone
              against OpenSSL's rc4 (build/bench/rc4_bench, in one process, interleaved)
  zip-random  256 MiB of random bytes, AES with the ZIP step against plain AES
  zip-text    256 MiB of text, AES with the ZIP step against `pigz -6 -p2` and `pigz -d`
  small       2000 x 4 KiB, round trip of the folder, against two floors in C
              (build/bench/floor_bench): per file (write, fdatasync, rename, fsync the
              folder) and per group of 64 (syncfs, the folder flushed before and after
              the inputs go)
  compressed  decryption of 60 small files encrypted with the ZIP step, against the
              decryption of the same files encrypted without it
  zip-memory  peak RSS of a round trip with the ZIP step on 16 MiB of random bytes
  count       peak RSS of a round trip over 10 000, 50 000 and 100 000 small files
  window      the window face under Xvfb (openbox managing it where installed): the time
              until its password view is shown and its peak RSS there, against a minimal
              Qt Widgets window (build/bench/min_window: a label, a password box, a button)

Usage: bench/workload_bench.py [--program [LABEL=]PATH]... [--rounds N] [--dir FOLDER]
           [--only ROW,...] [--quick]
Give --program twice (say before=old/Quorvane after=build/main/Quorvane) to measure two
builds in the same rounds. --quick runs smaller work and fewer rounds (minutes); the full
sizes are what the goals are stated for. The figures hold only for an otherwise idle
machine. Run by hand; nothing here is a test.
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from program_bench import sha256

PASSWORD = "Bench-pw1"
TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None
OSSL = ["openssl", "enc", "-aes-256-ctr", "-pbkdf2", "-iter", "10000", "-md", "sha512",
        "-pass", "fd:{fd}"]


class Sample:
    """Wall seconds, CPU seconds (user + system) and peak RSS in KiB (None when not
    measured) of one or more processes run one after the other."""

    def __init__(self, wall=0.0, cpu=0.0, rss=None):
        self.wall, self.cpu, self.rss = wall, cpu, rss

    def __add__(self, other):
        rss = [r for r in (self.rss, other.rss) if r is not None]
        return Sample(self.wall + other.wall, self.cpu + other.cpu, max(rss) if rss else None)


def run(argv, cwd, env, password=False, rss=False):
    """Runs argv to its end (with the password on a pipe named by "{fd}" when asked).
    CPU comes from the child's own resource usage; peak RSS, when asked, through
    /usr/bin/time, since a child started by this script keeps the script's resident size
    in its own figure."""
    fds, r = (), None
    if password:
        r, w = os.pipe()
        os.write(w, (PASSWORD + "\n").encode())
        os.close(w)
        argv = [a.replace("{fd}", str(r)) for a in argv]
        fds = (r,)
    rss_file = None
    if rss and TIME:
        fd, rss_file = tempfile.mkstemp(prefix="qrvn-rss-")
        os.close(fd)
        argv = [TIME, "-f", "%M", "-o", rss_file] + argv
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        p = subprocess.Popen(argv, cwd=cwd, env=env, pass_fds=fds, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
        p.returncode = os.waitstatus_to_exitcode(status)
        if r is not None:
            os.close(r)
        if p.returncode != 0:
            err.seek(0)
            sys.exit(f"{' '.join(argv)} failed ({p.returncode}):\n"
                     f"{err.read().decode(errors='replace')[-2000:]}")
    peak = None
    if rss_file:
        with open(rss_file) as f:
            peak = int(f.read().split()[-1])
        os.remove(rss_file)
    return Sample(wall, usage.ru_utime + usage.ru_stime, peak)


def program(path, args, cwd, env, rss=False):
    return run([path, "--tty", "--password-fd", "{fd}"] + args, cwd, env, password=True,
               rss=rss)


def round_trip(path, switches, cwd, env, name, encrypted, rss=False):
    """The program encrypting `name` in place, then decrypting `encrypted`."""
    return (program(path, switches + ["-e", name], cwd, env, rss) +
            program(path, ["-d", encrypted], cwd, env, rss))


def random_file(path, mib):
    with open(path, "wb") as f:
        for _ in range(mib):
            f.write(os.urandom(1 << 20))


def text_file(path, size):
    line, written = 0, 0
    with open(path, "w") as f:
        while written < size:
            parts = []
            for _ in range(4096):
                line += 1
                parts.append(f"record {line}: status=ok user={line * 7919 % 100003} "
                             f"the quick brown fox jumps over the lazy dog\n")
            s = "".join(parts)[: size - written]
            f.write(s)
            written += len(s)


def folder_digests(folder):
    return {n: sha256(os.path.join(folder, n)) for n in sorted(os.listdir(folder))}


def check_same(folder, digests, what):
    if folder_digests(folder) != digests:
        sys.exit(f"{what}: the files after the round trip differ from the originals")


class Row:
    """One line of the table. Each round runs peers() in order, then each program's
    parties(); compare() names which party is set against which, with the goal."""
    rounds_full, rounds_quick = 3, 2

    def peers(self):
        return []

    def parties(self, label, path):
        return []

    def compare(self, label):
        return []

    def close(self):
        pass


class Short(Row):
    key, rounds_full, rounds_quick = "short", 15, 5

    def __init__(self, a):
        self.title = "100-byte round trip"
        self.folder = os.path.join(a.base, "short")
        os.makedirs(self.folder)
        self.plain = os.path.join(self.folder, "note.txt")
        self.payload = os.urandom(100)
        with open(self.plain, "wb") as f:
            f.write(self.payload)
        self.env = a.env

    def peers(self):
        def openssl():
            d = self.folder
            s = (run(OSSL + ["-e", "-in", "note.txt", "-out", "note.enc"], d, self.env, True) +
                 run(OSSL + ["-d", "-in", "note.enc", "-out", "note.dec"], d, self.env, True))
            for n in ("note.enc", "note.dec"):
                os.remove(os.path.join(d, n))
            return s
        return [("openssl enc", openssl)]

    def parties(self, label, path):
        def rt():
            s = round_trip(path, ["--aes"], self.folder, self.env, "note.txt", "note.txt.QRVN")
            with open(self.plain, "rb") as f:
                if f.read() != self.payload:
                    sys.exit("short: the decrypted file differs")
            return s
        return [(f"{label} AES", rt)]

    def compare(self, label):
        return [(f"{label} AES", "openssl enc", "<= 1.3x wall and CPU")]


class Large(Row):
    """A file of random bytes, AES, against dd there and back."""
    key = "large"

    def __init__(self, a, mib=None, goal="<= 1.0x"):
        mib = mib or (128 if a.quick else 1024)
        self.title = f"{mib} MiB AES round trip"
        self.goal, self.env = goal, a.env
        self.folder = os.path.join(a.base, self.key)
        os.makedirs(self.folder)
        self.plain = os.path.join(self.folder, "big.bin")
        random_file(self.plain, mib)
        self.digest = sha256(self.plain)

    def peers(self):
        def dd():
            copy, back = self.plain + ".dd", self.plain + ".back"
            s = (run(["dd", f"if={self.plain}", f"of={copy}", "bs=1M", "conv=fdatasync"],
                     self.folder, self.env) +
                 run(["dd", f"if={copy}", f"of={back}", "bs=1M", "conv=fdatasync"],
                     self.folder, self.env))
            os.remove(copy)
            os.remove(back)
            return s
        return [("dd", dd)]

    def parties(self, label, path):
        def rt():
            s = round_trip(path, ["--aes"], self.folder, self.env, "big.bin", "big.bin.QRVN")
            if sha256(self.plain) != self.digest:
                sys.exit(f"{self.key}: the decrypted file differs")
            return s
        return [(f"{label} AES", rt)]

    def compare(self, label):
        return [(f"{label} AES", "dd", self.goal)]


class Medium(Large):
    key, rounds_full, rounds_quick = "medium", 9, 3

    def __init__(self, a):
        super().__init__(a, 16, "<= 1.5x")


class Rc4(Row):
    """The RC4 round trip against the AES round trip of the same program, then the cipher
    alone (rc4_bench) once all rounds are done."""
    key = "rc4"

    def __init__(self, a):
        mib = 64 if a.quick else 256
        self.title = f"{mib} MiB RC4 round trip"
        self.env, self.a = a.env, a
        self.folder = os.path.join(a.base, "rc4")
        os.makedirs(self.folder)
        self.plain = os.path.join(self.folder, "big.bin")
        random_file(self.plain, mib)
        self.digest = sha256(self.plain)

    def _rt(self, path, switches):
        def rt():
            s = round_trip(path, switches, self.folder, self.env, "big.bin", "big.bin.QRVN")
            if sha256(self.plain) != self.digest:
                sys.exit("rc4: the decrypted file differs")
            return s
        return rt

    def parties(self, label, path):
        return [(f"{label} AES", self._rt(path, ["--aes"])),
                (f"{label} RC4", self._rt(path, ["--rc4"]))]

    def compare(self, label):
        return [(f"{label} RC4", f"{label} AES", "RC4 <= AES (<= 1.0x)")]

    def cipher_line(self):
        bench = os.path.join(self.a.build, "bench", "rc4_bench")
        if not os.access(bench, os.X_OK):
            return f"(no {bench}: build the bench programs for the cipher's own speed)"
        mib, rounds = (64, 5) if self.a.quick else (256, 9)
        out = subprocess.run([bench, str(mib), str(rounds)], capture_output=True, text=True)
        if out.returncode != 0:
            return f"rc4_bench failed: {out.stderr.strip()}"
        return out.stdout.strip().splitlines()[-1] + "; goal >= 1.0 of OpenSSL's rc4"


class ZipRandom(Row):
    key = "zip-random"

    def __init__(self, a):
        mib = 32 if a.quick else 256
        self.title = f"{mib} MiB random, ZIP step"
        self.env = a.env
        self.folder = os.path.join(a.base, "zip-random")
        os.makedirs(self.folder)
        self.plain = os.path.join(self.folder, "big.bin")
        random_file(self.plain, mib)
        self.digest = sha256(self.plain)

    def _rt(self, path, switches):
        def rt():
            s = round_trip(path, switches, self.folder, self.env, "big.bin", "big.bin.QRVN")
            if sha256(self.plain) != self.digest:
                sys.exit("zip-random: the decrypted file differs")
            return s
        return rt

    def parties(self, label, path):
        return [(f"{label} AES", self._rt(path, ["--aes"])),
                (f"{label} AES+zip", self._rt(path, ["--aes", "--zip"]))]

    def compare(self, label):
        return [(f"{label} AES+zip", f"{label} AES", "<= 2.0x")]


class ZipText(Row):
    key = "zip-text"

    def __init__(self, a):
        mib = 64 if a.quick else 256
        self.title = f"{mib} MiB text, ZIP step"
        self.env = a.env
        self.folder = os.path.join(a.base, "zip-text")
        os.makedirs(self.folder)
        self.plain = os.path.join(self.folder, "log.txt")
        text_file(self.plain, mib << 20)
        self.digest = sha256(self.plain)

    def _check(self):
        if sha256(self.plain) != self.digest:
            sys.exit("zip-text: the round trip changed the file")

    def peers(self):
        def pigz():
            # In place, as a user runs it: log.txt becomes log.txt.gz and back.
            s = (run(["pigz", "-6", "-p2", "log.txt"], self.folder, self.env) +
                 run(["pigz", "-d", "log.txt.gz"], self.folder, self.env))
            self._check()
            return s
        return [("pigz", pigz)]

    def parties(self, label, path):
        def rt():
            s = round_trip(path, ["--aes", "--zip"], self.folder, self.env, "log.txt",
                           "log.txt.QRVN")
            self._check()
            return s
        return [(f"{label} AES+zip", rt)]

    def compare(self, label):
        return [(f"{label} AES+zip", "pigz", "<= 1.0x (a core free)")]


class Small(Row):
    key = "small"

    def __init__(self, a):
        count = 500 if a.quick else 2000
        self.title = f"{count} x 4 KiB round trip"
        self.env, self.a = a.env, a
        self.folder = os.path.join(a.base, "small")
        os.makedirs(self.folder)
        for i in range(count):
            with open(os.path.join(self.folder, f"f{i:05d}.txt"), "wb") as f:
                f.write(os.urandom(4096))
        self.digests = folder_digests(self.folder)
        self.floor = os.path.join(a.build, "bench", "floor_bench")
        if not os.access(self.floor, os.X_OK):
            sys.exit(f"{self.floor} is missing: build the bench programs first")

    def peers(self):
        def floor(mode):
            def f():
                s = run([self.floor, mode, self.folder], self.a.base, self.env)
                check_same(self.folder, self.digests, f"floor {mode}")
                return s
            return f
        return [("per-file floor", floor("per-file")), ("group floor", floor("group"))]

    def parties(self, label, path):
        def rt():
            s = round_trip(path, ["--aes"], self.a.base, self.env, "small", "small")
            check_same(self.folder, self.digests, "small")
            return s
        return [(f"{label} AES", rt)]

    def compare(self, label):
        return [(f"{label} AES", "group floor", "<= 1.3x"),
                (f"{label} AES", "per-file floor", "(reported)")]


class Compressed(Row):
    """Decryption only: each party encrypts its folder first, outside the clock."""
    key, rounds_full, rounds_quick = "compressed", 5, 3

    def __init__(self, a):
        self.title = "60 compressed files, decryption"
        self.env, self.a = a.env, a
        self.folders = {}
        for kind in ("plain", "zip"):
            folder = os.path.join(a.base, "compressed", kind)
            os.makedirs(folder)
            for i in range(60):
                text_file(os.path.join(folder, f"doc{i:02d}.txt"), 16384 + 997 * i)
            self.folders[kind] = (folder, folder_digests(folder))

    def parties(self, label, path):
        def decrypt(kind, switches):
            def d():
                folder, digests = self.folders[kind]
                parent, name = os.path.split(folder)
                program(path, switches + ["-e", name], parent, self.env)
                s = program(path, ["-d", name], parent, self.env)
                check_same(folder, digests, f"compressed {kind}")
                return s
            return d
        return [(f"{label} plain", decrypt("plain", ["--aes"])),
                (f"{label} zip", decrypt("zip", ["--aes", "--zip"]))]

    def compare(self, label):
        return [(f"{label} zip", f"{label} plain", "<= 1.5x")]


class ZipMemory(Row):
    key, rounds_full, rounds_quick = "zip-memory", 1, 1

    def __init__(self, a):
        mib = 8 if a.quick else 16
        self.title = f"peak RSS, ZIP on {mib} MiB random"
        self.env = a.env
        self.folder = os.path.join(a.base, "zip-memory")
        os.makedirs(self.folder)
        random_file(os.path.join(self.folder, "big.bin"), mib)

    def parties(self, label, path):
        def rt(switches):
            return lambda: round_trip(path, switches, self.folder, self.env, "big.bin",
                                      "big.bin.QRVN", rss=True)
        return [(f"{label} AES+zip", rt(["--aes", "--zip"])),
                (f"{label} RC4+zip", rt(["--rc4", "--zip"]))]

    memory_goal = "<= 24 MiB"


class Count(Row):
    key, rounds_full, rounds_quick = "count", 1, 1

    def __init__(self, a):
        self.counts = (1000, 5000, 10000) if a.quick else (10000, 50000, 100000)
        self.title = "peak RSS by file count"
        self.env, self.a = a.env, a

    def parties(self, label, path):
        def rt(count):
            def f():
                folder = os.path.join(self.a.base, f"count-{count}")
                os.makedirs(folder)
                for i in range(count):
                    with open(os.path.join(folder, f"n{i:06d}.txt"), "wb") as fh:
                        fh.write(b"%06d small file\n" % i)
                s = round_trip(path, ["--aes"], self.a.base, self.env, os.path.basename(folder),
                               os.path.basename(folder), rss=True)
                if len(os.listdir(folder)) != count:
                    sys.exit(f"count: {count} files did not come back")
                shutil.rmtree(folder)
                return s
            return f
        return [(f"{label} {c} files", rt(c)) for c in self.counts]

    memory_goal = "<= 24 MiB at 100 000 files"


class Window(Row):
    key, rounds_full, rounds_quick = "window", 9, 3

    def __init__(self, a):
        self.title = "window face, password view"
        self.a = a
        self.minimal = os.path.join(a.build, "bench", "min_window")
        if not os.access(self.minimal, os.X_OK):
            sys.exit(f"{self.minimal} is missing: build the bench programs first")
        self.folder = os.path.join(a.base, "window")
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, "a.txt"), "wb") as f:
            f.write(b"window face\n")
        r, w = os.pipe()
        self.x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0",
                                   "1024x768x24", "-nolisten", "tcp"], pass_fds=(w,),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number.isdigit():
            sys.exit("Xvfb did not start")
        self.env = dict(a.env, DISPLAY=":" + number, QT_QPA_PLATFORM="xcb")
        self.wm = None
        if shutil.which("openbox") and shutil.which("xdotool"):
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 30
            while subprocess.run(["xdotool", "get_desktop"], env=self.env,
                                 capture_output=True).returncode != 0:
                if time.monotonic() > deadline or self.wm.poll() is not None:
                    sys.exit("openbox did not start")
                time.sleep(0.05)

    def close(self):
        for p in (self.wm, self.x):
            if p:
                p.terminate()
                p.wait()

    def until_shown(self, argv, env):
        """Wall and CPU seconds until the process stops itself at its shown window, and
        its peak RSS there; the process is then ended."""
        start = time.perf_counter()
        p = subprocess.Popen(argv, cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
        signal.alarm(120)
        try:
            _, status = os.waitpid(p.pid, os.WUNTRACED)
        finally:
            signal.alarm(0)
        wall = time.perf_counter() - start
        try:
            if not os.WIFSTOPPED(status):
                sys.exit(f"{argv[0]} ended before showing its window ({status})")
            cpu = 0.0  # nanoseconds on a processor, summed over the threads
            for task in os.listdir(f"/proc/{p.pid}/task"):
                with open(f"/proc/{p.pid}/task/{task}/schedstat") as f:
                    cpu += int(f.read().split()[0]) / 1e9
            rss = None
            with open(f"/proc/{p.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        rss = int(line.split()[1])
            return Sample(wall, cpu, rss)
        finally:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()

    def peers(self):
        return [("minimal window", lambda: self.until_shown([self.minimal], self.env))]

    def parties(self, label, path):
        env = dict(self.env, QUORVANE_TEST_STOP_AT="password-view")
        return [(f"{label} window", lambda: self.until_shown([path, "-e", "a.txt"], env))]

    def compare(self, label):
        return [(f"{label} window", "minimal window", "<= 1.2x; RSS <= 1.2x")]


ROWS = {r.key: r for r in (Short, Large, Medium, Rc4, ZipRandom, ZipText, Small, Compressed,
                           ZipMemory, Count, Window)}


def spread(values, fmt="{:.2f}"):
    return (fmt.format(statistics.median(values)) +
            f" ({fmt.format(min(values))}-{fmt.format(max(values))})")


def measure(row, programs, rounds):
    parties = row.peers()
    for label, path in programs:
        parties += row.parties(label, path)
    samples = {name: [] for name, _ in parties}
    for r in range(rounds):
        for name, fn in parties:
            samples[name].append(fn())
        print(f"  {row.title} round {r + 1}: " +
              ", ".join(f"{n} {s[-1].wall:.3f} s" for n, s in samples.items()), flush=True)
    lines = []
    for label, _ in programs:
        for measured, ref, goal in row.compare(label):
            pairs = list(zip(samples[measured], samples[ref]))
            wall = [m.wall / p.wall for m, p in pairs]
            cpu = [m.cpu / p.cpu for m, p in pairs if p.cpu > 0]
            line = (f"{row.title}: {measured} / {ref}: wall {spread(wall)}"
                    f", CPU {spread(cpu) if cpu else 'n/a'}")
            rss = [m.rss / p.rss for m, p in pairs if m.rss and p.rss]
            if rss:
                line += f", RSS {spread(rss)}"
            line += (f"  [medians {statistics.median(m.wall for m, _ in pairs):.3f} s against"
                     f" {statistics.median(p.wall for _, p in pairs):.3f} s]  goal {goal}")
            lines.append(line)
        goal = getattr(row, "memory_goal", None)
        if goal:
            for name, _ in row.parties(label, "-"):
                peak = max((s.rss for s in samples[name] if s.rss), default=None)
                figure = f"{peak / 1024:.1f} MiB" if peak else "not measured"
                lines.append(f"{row.title}: {name}: peak RSS {figure}  goal {goal}")
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--build", default=os.environ.get("QRVN_BUILD_DIR",
                                                      os.path.join(root, "build")))
    ap.add_argument("--program", action="append", help="[LABEL=]PATH, may be given twice")
    ap.add_argument("--rounds", type=int, help="rounds for every row (default: per row)")
    ap.add_argument("--dir", help="where the work goes (default: a temporary folder)")
    ap.add_argument("--only", default=",".join(ROWS), help="rows, separated by commas")
    ap.add_argument("--quick", action="store_true", help="smaller work, fewer rounds")
    a = ap.parse_args()
    a.build = os.path.abspath(a.build)
    programs = []
    for p in a.program or [os.path.join(a.build, "main", "Quorvane")]:
        label, _, path = p.rpartition("=")
        programs.append((label or "program", os.path.abspath(path)))
    only = a.only.split(",")
    unknown = [k for k in only if k not in ROWS]
    if unknown:
        sys.exit(f"unknown rows: {', '.join(unknown)}; rows are {', '.join(ROWS)}")
    needed = {"openssl": "openssl", "dd": "coreutils"}
    if "zip-text" in only:
        needed["pigz"] = "pigz"
    if "window" in only:
        needed["Xvfb"] = "xvfb"
    missing = [f"{tool} (apt-get install {pkg})" for tool, pkg in needed.items()
               if not shutil.which(tool)]
    if missing:
        sys.exit("missing: " + ", ".join(missing))
    if not TIME and {"zip-memory", "count"} & set(only):
        print("(no /usr/bin/time: peak RSS is not measured; apt-get install time)")

    def timed_out(signum, frame):
        raise TimeoutError("a window did not show within two minutes")
    signal.signal(signal.SIGALRM, timed_out)
    a.base = tempfile.mkdtemp(prefix="qrvn-workload-", dir=a.dir)
    lines, notes = [], []
    try:
        logs, runtime = os.path.join(a.base, "logs"), os.path.join(a.base, "runtime")
        for d in (logs, runtime):
            os.makedirs(d, mode=0o700)
        a.env = {k: v for k, v in os.environ.items()
                 if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        a.env["QUORVANE_LOG_DIR"] = logs
        # A hand-over channel of its own, so that no other copy of the program takes paths.
        a.env["XDG_RUNTIME_DIR"] = runtime
        for key in only:
            row = ROWS[key](a)
            try:
                rounds = a.rounds or (row.rounds_quick if a.quick else row.rounds_full)
                print(f"{row.title}: {rounds} rounds", flush=True)
                lines += measure(row, programs, rounds)
                if isinstance(row, Rc4):
                    lines.append(f"{row.cipher_line()}")
            finally:
                row.close()
    finally:
        shutil.rmtree(a.base, ignore_errors=True)

    print(f"\n{os.cpu_count()} cores, load average {os.getloadavg()[0]:.2f} at the end;"
          f" {'quick' if a.quick else 'full'} run")
    for label, path in programs:
        print(f"{label}: {path}")
    for line in lines + notes:
        print(line)
    print("(ratios: the program's figure over the reference's, taken within each round;"
          " median (min-max) over the rounds. CPU: user + system seconds of the processes."
          " Peak RSS: the largest of any one process.)")


if __name__ == "__main__":
    main()
