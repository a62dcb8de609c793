#!/usr/bin/env python3
"""Faults injected into real runs of the built program: a full disk, failing flushes,
kills at every step, two file systems, no permissions, hostile names. After each, every
input must be recoverable (its own bytes at its path, or an encrypted file at the
expected path that decrypts to them), nothing may appear outside the inputs' folders,
and a run that exits 0 must have processed every file.

Usage: fault_test.py PROGRAM CASE [--sweep]   (--sweep: every injection point, not a sample)
Exit 77 means the case cannot run here (CTest reports it as skipped).
"""
import os
import pwd
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qrvn_testlib as tt  # noqa: E402
from qrvn_testlib import Skip, check, digest, read, run_log, write  # noqa: E402

PROGRAM = None
SWEEP = False
PASSWORD = "secret1"
TIMEOUT = 120


def tree(root):
    """Every entry below root: files with their digest, folders and links marked."""
    out = {}
    for folder, dirs, names in os.walk(root):
        for d in dirs:
            out[os.path.relpath(os.path.join(folder, d), root)] = "dir"
        for n in names:
            p = os.path.join(folder, n)
            rel = os.path.relpath(p, root)
            out[rel] = "link" if os.path.islink(p) else digest(read(p))
    return out


class Case(tt.Case):
    def __init__(self, owner=None):
        super().__init__(prefix="qrvn-fault-")
        self.scratch = os.path.join(self.root, "scratch")
        self.sentinel = os.path.join(self.root, "sentinel")
        for d in (self.scratch, self.sentinel):
            os.makedirs(d)
        write(os.path.join(self.sentinel, "keep"), b"never touched", 0o644)
        self.pwfile = os.path.join(self.root, "pw")
        write(self.pwfile, (PASSWORD + "\n").encode(), 0o600)
        self.inputs = {}  # absolute path -> (bytes, mode)

    def close(self):
        for folder, dirs, _ in os.walk(self.root):
            for d in dirs:
                try:
                    os.chmod(os.path.join(folder, d), 0o755)
                except OSError:
                    pass
        super().close()

    def add(self, rel, data, mode=0o644, folder=None):
        path = os.path.join(folder or self.data, rel)
        write(path, data, mode)
        self.inputs[path] = (data, mode)
        return path

    def standard_inputs(self, big=False, small=False):
        self.add("empty", b"")
        self.add("note.txt", b"a line of text\n" * 700)
        self.add("sub/mid.bin", os.urandom((300 << 10) if small else (3 << 20)), 0o600)
        if big:
            self.add("big.bin", os.urandom((8 << 20) + 4321), 0o640)

    def run(self, args, prefix=(), preexec=None, timeout=TIMEOUT, cwd=None):
        cmd = list(prefix) + [PROGRAM, "--password-file", self.pwfile] + args
        return subprocess.run(cmd, cwd=cwd or self.data, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=preexec, timeout=timeout)

    def decrypt_copy(self, encrypted):
        """The plain bytes an encrypted file gives, decrypted in a scratch folder."""
        shutil.rmtree(self.scratch)
        os.makedirs(self.scratch)
        copy = os.path.join(self.scratch, "x.QRVN")
        shutil.copyfile(encrypted, copy)
        r = subprocess.run([PROGRAM, "--password-file", self.pwfile, "-d", copy],
                           cwd=self.scratch, env=dict(self.env, QUORVANE_LOG_DIR=self.scratch),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        left = [n for n in os.listdir(self.scratch) if not n.startswith("Quorvane")
                and n != "x.QRVN" and not n.startswith("QRVN_error") and not n.startswith("arch_")]
        if r.returncode != 0 or len(left) != 1:
            return None
        return read(os.path.join(self.scratch, left[0]))

    def state(self, path):
        """'plain', 'encrypted', 'aside' (the set-aside copy of a compressed run) or 'lost'."""
        data, mode = self.inputs[path]
        if os.path.isfile(path) and not os.path.islink(path) and read(path) == data:
            check(os.stat(path).st_mode & 0o777 == mode, f"{path}: mode changed")
            return "plain"
        enc = path + ".QRVN"
        if os.path.isfile(enc) and self.decrypt_copy(enc) == data:
            check(os.stat(enc).st_mode & 0o777 == mode, f"{enc}: mode not kept")
            return "encrypted"
        aside = path + ".QRVN-OO"
        if os.path.isfile(aside) and read(aside) == data:
            return "aside"
        return "lost"

    def verify(self, result, what, allow_aside=False, done="encrypted"):
        """Nothing lost, nothing outside, no success for a failed file."""
        states = {p: self.state(p) for p in self.inputs}
        lost = [p for p, s in states.items() if s == "lost" or (s == "aside" and not allow_aside)]
        check(not lost, f"{what}: lost {lost}\n{result.stderr.decode(errors='replace')[-2000:]}")
        check(tree(self.sentinel) == {"keep": digest(b"never touched")},
              f"{what}: something was written outside the inputs' folders")
        check(sorted(os.listdir(self.root)) ==
              sorted(["data", "logs", "runtime", "scratch", "sentinel", "pw"]),
              f"{what}: new entries beside the data: {os.listdir(self.root)}")
        if result.returncode == 0:
            pending = [p for p, s in states.items() if s != done]
            check(not pending, f"{what}: exit 0 but {pending} not processed")
        return states


def limit_file_size(limit):
    """A file size limit, with SIGXFSZ as a shell leaves it: the program must not die of it."""
    def preexec():
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return preexec


SUMMARY = re.compile(r"^Quorvane: \d+ files? (en|de)crypted, .*\b(\d+) errors? - ", re.M)


def says(result, *texts):
    """The run ended through its normal end (a summary line) and said every text."""
    err = result.stderr.decode(errors="replace")
    check(SUMMARY.search(err), f"no summary line (status {result.returncode}):\n{err[-2000:]}")
    for t in texts:
        check(t in err, f"{t!r} not said:\n{err[-2000:]}")


def points(count, sample=12):
    """Injection points 1..count: all with --sweep, else an even sample."""
    if SWEEP or count <= sample:
        return list(range(1, count + 1))
    step = count / sample
    return sorted({max(1, int(i * step)) for i in range(1, sample + 1)} | {1, count})


def count_calls(case, args, syscalls):
    log = os.path.join(case.root, "count.trace")
    case.run(args, prefix=["strace", "-f", "-qq", "-o", log, "-e", "trace=" + syscalls])
    n = sum(1 for line in open(log, errors="replace") if re.search(r"\b(" + syscalls.replace(
        ",", "|") + r")\(", line) and "resumed>" not in line)
    os.remove(log)
    return n


def work_folders(folder):
    """The runs' work folders below folder, each with what it holds."""
    found = {}
    for parent, dirs, _ in os.walk(folder):
        for n in dirs:
            if n == "__TMP_QRVN" or n.startswith(".__TMP_QRVN-"):
                p = os.path.join(parent, n)
                found[os.path.relpath(p, folder)] = tree(p)
    return found


def leftovers(folder):
    """Files below folder that a run makes on the way, or keeps from a dead one."""
    return [os.path.relpath(os.path.join(parent, n), folder)
            for parent, _, names in os.walk(folder) for n in names
            if ".QRVN-OO" in n or ".QRVN-ZZ" in n or n.startswith(".qrvn-move-")
            or "(interrupted run" in n]


def fresh(big=False, small=False):
    case = Case()
    case.standard_inputs(big, small)
    return case


# ----------------------------------------------------------------------------- cases


def disk_full_ulimit(_):
    """The file size limit reached at many points of encryption and decryption."""
    for zip_ in (False, True):
        for limit in (0, 150, 201, 5000, (1 << 20) + 7, (3 << 20) + 500, (8 << 20) + 300):
            case = fresh(big=True)
            try:
                args = (["--zip"] if zip_ else []) + ["-e", case.data]
                r = case.run(args, preexec=limit_file_size(limit))
                case.verify(r, f"encrypt zip={zip_} limit={limit}")
                check(r.returncode == 1, f"limit {limit}: status {r.returncode}")
                says(r, "FILE TOO LARGE FOR THE SIZE LIMIT: ")
                check(not work_folders(case.data), f"limit {limit}: work folder left")
                # Decrypting with the limit: encrypt everything first without it.
                case.run(["-e", case.data])
                r = case.run(["-d", case.data], preexec=limit_file_size(limit))
                case.verify(r, f"decrypt zip={zip_} limit={limit}", done="plain")
                check(r.returncode in (0, 1), f"decrypt limit {limit}: status {r.returncode}")
                if r.returncode:
                    says(r, "FILE TOO LARGE FOR THE SIZE LIMIT: ")
            finally:
                case.close()


def disk_full_tmpfs(_):
    """A real full file system: a 4 MiB tmpfs in a user and mount namespace."""
    if subprocess.run(["unshare", "-Urm", "true"], capture_output=True).returncode != 0:
        raise Skip("no user namespaces here")
    case = Case()
    try:
        stage = os.path.join(case.root, "stage")
        os.makedirs(stage)
        write(os.path.join(stage, "a.bin"), os.urandom(1800 << 10), 0o644)
        write(os.path.join(stage, "b.txt"), b"text\n" * 20000, 0o644)
        write(os.path.join(stage, "c.bin"), os.urandom(700 << 10), 0o644)
        said = os.path.join(case.runtime, "said")
        script = (
            'set -e; mount -t tmpfs -o size=4m tmpfs "$1"; cp -a "$2"/. "$1"/; '
            'cd "$1"; "$3" --password-file "$4" -e "$1" >/dev/null 2>"$6" && echo ok || echo fail; '
            'cp -a "$1"/. "$5"/')
        out = subprocess.run(["unshare", "-Urm", "sh", "-c", script, "sh", case.scratch, stage,
                              PROGRAM, case.pwfile, case.data, said], env=case.env,
                             capture_output=True, timeout=TIMEOUT)
        check(out.returncode == 0, out.stderr.decode())
        for n in ("a.bin", "b.txt", "c.bin"):
            case.inputs[os.path.join(case.data, n)] = (read(os.path.join(stage, n)), 0o644)
        shutil.rmtree(stage)
        shutil.rmtree(case.scratch)
        os.makedirs(case.scratch)
        states = case.verify(subprocess.CompletedProcess([], 0 if out.stdout.strip() == b"ok"
                                                         else 1, b"", b""), "tmpfs")
        check(out.stdout.strip() == b"fail" or all(s == "encrypted" for s in states.values()),
              f"a full tmpfs reported success: {states}")
        if out.stdout.strip() == b"fail":
            says(subprocess.CompletedProcess([], 1, b"", read(said)), "NO SPACE LEFT ON THE DEVICE: ")
    finally:
        case.close()


def inject_sweep(syscalls, error, label):
    def sweep(_):
        probe = fresh(small=True)
        try:
            n = count_calls(probe, ["-e", probe.data], syscalls)
        finally:
            probe.close()
        check(n > 0, f"no {syscalls} calls seen")
        hits = 0
        for when in points(n):
            case = fresh(small=True)
            try:
                r = case.run(["-e", case.data], prefix=[
                    "strace", "-f", "-qq", "-o", "/dev/null",
                    "-e", f"inject={syscalls}:error={error}:when={when}"])
                states = case.verify(r, f"{label} at {syscalls} #{when}")
                hits += r.returncode != 0
                if r.returncode != 0:
                    check(any(s == "plain" for s in states.values()) or
                          run_log(case) != "", f"#{when}: a failure with no trace")
            finally:
                case.close()
        print(f"{label}: {len(points(n))} of {n} injection points, {hits} runs failed visibly")
    return sweep


enospc_sweep = inject_sweep("write", "ENOSPC", "ENOSPC on write")
fsync_eio_sweep = inject_sweep("fsync,fdatasync", "EIO", "EIO on flush")


KILL_SET = "openat,write,fdatasync,fsync,close,rename,renameat,renameat2,unlink,unlinkat,mkdir,rmdir"


def kill_sweep(_):
    """SIGKILL at every step of an encryption (with and without compression) and of a
    decryption (of both kinds); a second run over the folder then settles what the killed
    one left: set-aside inputs get their names back, parts whose input is whole go, no
    work folder of the dead run stays, and every input is recoverable."""
    for mode, zip_ in (("-e", False), ("-e", True), ("-d", False), ("-d", True)):
        extra = ["--zip"] if zip_ else []
        done = "encrypted" if mode == "-e" else "plain"

        def prepared():
            case = fresh(small=True)
            if mode == "-d":
                r = case.run(extra + ["-e", case.data])
                check(r.returncode == 0, r.stderr.decode())
            return case

        probe = prepared()
        try:
            n = count_calls(probe, extra + [mode, probe.data], KILL_SET)
        finally:
            probe.close()
        # Four kinds sampled at 11 points each keep the suite's time as it was.
        for when in points(n, 11):
            case = prepared()
            try:
                r = case.run(extra + [mode, case.data], prefix=[
                    "strace", "-f", "-qq", "-o", "/dev/null",
                    "-e", f"inject={KILL_SET}:signal=SIGKILL:when={when}"])
                what = f"kill {mode} zip={zip_} #{when}"
                case.verify(r, what, allow_aside=zip_, done=done)
                r2 = case.run(extra + [mode, case.data])
                case.verify(r2, f"second run after {what}", done=done)
                check(not work_folders(case.data), f"{what}: work folders stay: "
                      f"{work_folders(case.data)}\n{r2.stderr.decode(errors='replace')}")
                # Every part a killed run leaves has its input whole beside it: nothing
                # needs keeping, nothing becomes an input.
                check(not leftovers(case.data), f"{what}: left {leftovers(case.data)}")
            finally:
                case.close()
        print(f"kill {mode} zip={zip_}: {len(points(n, 11))} of {n} points")


GROUP_FILES, GROUP_SIZE = 20, 8  # three groups, the last one short


def bulk_states(case):
    """state() of every input, with one decryption for all the encrypted files."""
    states, pending = {}, {}
    for p, (data, mode) in case.inputs.items():
        if os.path.isfile(p) and not os.path.islink(p) and read(p) == data:
            check(os.stat(p).st_mode & 0o777 == mode, f"{p}: mode changed")
            states[p] = "plain"
        elif os.path.isfile(p + ".QRVN"):
            pending[p] = data
        else:
            states[p] = "lost"
    if pending:
        shutil.rmtree(case.scratch)
        os.makedirs(case.scratch)
        for p in pending:
            shutil.copyfile(p + ".QRVN", os.path.join(case.scratch, os.path.basename(p) + ".QRVN"))
        subprocess.run([PROGRAM, "--password-file", case.pwfile, "-d", case.scratch],
                       cwd=case.scratch, env=dict(case.env, QUORVANE_LOG_DIR=case.scratch),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        for p, data in pending.items():
            back = os.path.join(case.scratch, os.path.basename(p))
            states[p] = "encrypted" if os.path.isfile(back) and read(back) == data else "lost"
    return states


def group_phases(trace, data):
    """The kill points (1-based, in the order of KILL_SET calls) of each phase of placing
    many files in groups, as one traced run made them."""
    phases = {}
    calls = [line for line in open(trace, errors="replace")
             if re.search(r"\b(" + KILL_SET.replace(",", "|") + r")\(", line)
             and "resumed>" not in line]
    for n, line in enumerate(calls, 1):
        call = re.search(r"\b(\w+)\(", line).group(1)
        if call == "fdatasync":
            phase = "flush results"
        elif ".qrvn-taken-" in line:
            # An input is taken into the work folder, looked at there, then unlinked.
            phase = "remove inputs"
        elif call.startswith("rename") and "__TMP_QRVN" in line:
            phase = "place"
        elif call == "fsync":
            phase = "flush folders"
        elif call.startswith("unlink") and "__TMP_QRVN" not in line and f'"{data}/' in line:
            phase = "remove inputs"
        else:
            phase = "write"
        phases.setdefault(phase, []).append(n)
    return phases


def group_kill_sweep(_):
    """SIGKILL at sampled points of every phase of a run over many small files (every
    point with --sweep), both ways: every input is whole or has a durable result, and a
    second run settles what the killed one left."""
    def prepared(mode):
        case = Case()
        case.env["QUORVANE_TEST_GROUP_FILES"] = str(GROUP_SIZE)
        for i in range(GROUP_FILES):
            case.add(f"f{i:03d}.txt", os.urandom(4096 + i), 0o640 if i % 2 else 0o600)
        if mode == "-d":
            r = case.run(["-e", case.data])
            check(r.returncode == 0, r.stderr.decode())
        return case

    for mode in ("-e", "-d"):
        done = "encrypted" if mode == "-e" else "plain"
        probe = prepared(mode)
        try:
            trace = os.path.join(probe.root, "group.trace")
            probe.run([mode, probe.data], prefix=["strace", "-f", "-qq", "-y", "-o", trace,
                                                  "-e", "trace=" + KILL_SET])
            phases = group_phases(trace, probe.data)
        finally:
            probe.close()
        check({"write", "flush results", "place", "flush folders", "remove inputs"} <=
              set(phases), f"phases seen: {sorted(phases)}")
        chosen = set()
        for calls in phases.values():
            chosen |= set(calls) if SWEEP else {calls[0], calls[len(calls) // 2], calls[-1]}
        for when in sorted(chosen):
            case = prepared(mode)
            try:
                r = case.run([mode, case.data], prefix=[
                    "strace", "-f", "-qq", "-o", "/dev/null",
                    "-e", f"inject={KILL_SET}:signal=SIGKILL:when={when}"])
                what = f"group kill {mode} #{when}"
                states = bulk_states(case)
                lost = [p for p, st in states.items() if st == "lost"]
                check(not lost, f"{what}: lost {lost}\n{r.stderr.decode(errors='replace')[-2000:]}")
                # Killed between placing and removing: the input and its result side by side.
                both = [p if mode == "-e" else p + ".QRVN" for p in case.inputs
                        if os.path.exists(p) and os.path.exists(p + ".QRVN")]
                r2 = case.run([mode, case.data])
                said = r2.stderr.decode(errors="replace")
                finished = ("ENCRYPTED BY AN INTERRUPTED RUN, ORIGINAL NOW REMOVED: " if mode == "-e"
                            else "DECRYPTED BY AN INTERRUPTED RUN, ENCRYPTED FILE NOW REMOVED: ")
                for p in both:
                    check(finished + p in said, f"{what}: {p} not finished and named:\n{said[-2000:]}")
                check(not [n for n in os.listdir(case.data) if " (2)" in n],
                      f"{what}: copies made again: {sorted(os.listdir(case.data))}")
                states = bulk_states(case)
                lost = [p for p, st in states.items() if st == "lost"]
                check(not lost, f"second run after {what}: lost {lost}")
                check(r2.returncode != 0 or set(states.values()) == {done},
                      f"second run after {what}: exit 0 with {states}")
                check(not work_folders(case.data), f"{what}: work folders stay: "
                      f"{work_folders(case.data)}\n{r2.stderr.decode(errors='replace')}")
                check(not leftovers(case.data), f"{what}: left {leftovers(case.data)}")
                check(sorted(os.listdir(case.root)) ==
                      sorted(["data", "logs", "runtime", "scratch", "sentinel", "pw"]),
                      f"{what}: new entries beside the data: {os.listdir(case.root)}")
            finally:
                case.close()
        print(f"group kill {mode}: {len(chosen)} of {sum(map(len, phases.values()))} points, "
              + ", ".join(f"{k} {len(v)}" for k, v in sorted(phases.items())))


def killed_where(make, args, syscalls, wanted):
    """A case whose run was killed at the first of the given calls after which the folder
    is as `wanted` says: the same program makes the same calls, so the point is fixed."""
    for when in range(1, 400):
        case = make()
        r = case.run(args, prefix=["strace", "-f", "-qq", "-o", "/dev/null",
                                   "-e", f"inject={syscalls}:signal=SIGKILL:when={when}"])
        if wanted(case):
            return case
        case.close()
        check(r.returncode not in (0, 1), f"the run ended before the state wanted: {args}")
    raise AssertionError("no kill point gives the state wanted")


def killed_runs(_):
    """What killed runs left, settled by the next run over the folder: an input that an
    earlier version's compressed encryption set aside, a decryption killed with plain text
    in its work folder, and a part of a move across file systems that an earlier version
    left."""
    def one_file():
        case = Case()
        case.add("data.bin", os.urandom(300 << 10), 0o600)
        return case

    names = lambda c: sorted(os.listdir(c.data))  # noqa: E731
    # Compressed encryptions read their input where it is now; earlier ones set it aside,
    # in a work folder of one fixed name.
    case = one_file()
    os.rename(os.path.join(case.data, "data.bin"), os.path.join(case.data, "data.bin.QRVN-OO"))
    os.makedirs(os.path.join(case.data, "__TMP_QRVN"))
    try:
        r = case.run(["--zip", "-e", "."])
        err = r.stderr.decode(errors="replace")
        states = case.verify(r, "encryption after a killed compressed one")
        check(r.returncode == 0 and states == {os.path.join(case.data, "data.bin"): "encrypted"},
              f"status {r.returncode}, {states}\n{err}")
        check(names(case) == ["__TMP_QRVN", "data.bin.QRVN"], names(case))
        check(re.search(r"NAME GIVEN BACK: .*/data\.bin\n", err), err)
    finally:
        case.close()

    # Without a run that made them, files named like leftovers are the person's: an
    # unrelated run beside them touches none, and one named is processed as it is.
    case = Case()
    try:
        other = case.add("other.txt", b"other")
        theirs = {".bash_login.QRVN-OO": b"a sender's file", "archive.QRVN-OO": b"archive",
                  ".qrvn-move-Ab12Cd": b"part"}
        for n, data in theirs.items():
            write(os.path.join(case.data, n), data, 0o644)
        r = case.run(["-e", other])
        check(r.returncode == 0, r.stderr.decode(errors="replace"))
        for n, data in theirs.items():
            check(read(os.path.join(case.data, n)) == data, f"{n} touched: {names(case)}")
        archive = case.add("archive.QRVN-OO", b"archive")
        r = case.run(["-e", archive])
        check(r.returncode == 0 and os.path.isfile(archive + ".QRVN") and
              not os.path.exists(os.path.join(case.data, "archive.QRVN")),
              f"{r.returncode} {names(case)}\n{r.stderr.decode(errors='replace')}")
    finally:
        case.close()

    def encrypted():
        case = one_file()
        check(case.run(["-e", case.data]).returncode == 0, "could not encrypt")
        return case

    case = killed_where(encrypted, ["-d", "."], "write",
                        lambda c: any(n != ".qrvn-run" for t in work_folders(c.data).values()
                                      for n in t))
    try:
        r = case.run(["-d", "."])
        states = case.verify(r, "decryption after a killed one", done="plain")
        check(r.returncode == 0 and set(states.values()) == {"plain"}, r.stderr.decode())
        check(not work_folders(case.data) and not leftovers(case.data), tree(case.data))
        check("PART LEFT BY AN INTERRUPTED RUN, REMOVED" in run_log(case), run_log(case))
    finally:
        case.close()

    # A part of a move that an earlier version left beside its work folder: kept under a
    # name people see, said, and never an input.
    case = Case()
    try:
        case.add("a.txt", b"a" * 5000)
        os.makedirs(os.path.join(case.data, "__TMP_QRVN"))
        write(os.path.join(case.data, ".qrvn-move-Ab12Cd"), b"part of a result", 0o644)
        r = case.run(["-e", "."])
        err = r.stderr.decode(errors="replace")
        case.verify(r, "encryption beside a part of a move")
        check(r.returncode == 0 and "ALREADY ENCRYOPTED" not in err, err)
        kept = os.path.join(case.data, "qrvn-move-Ab12Cd (interrupted run)")
        check(read(kept) == b"part of a result" and os.path.basename(kept) in err, err)
    finally:
        case.close()
    print("killed runs: settled by the next run")


def first_folder(_):
    """A missing or unwritable first folder costs only its own files; the run still ends
    with its summary, names each file left with why, and exits 1."""
    case = Case()
    try:
        later = case.add("later/b.txt", b"b" * 3000)
        r = case.run(["-e", os.path.join(case.data, "gone", "a.txt"), later])
        err = r.stderr.decode(errors="replace")
        states = case.verify(r, "missing first folder")
        check(r.returncode == 1 and states[later] == "encrypted", f"{r.returncode}\n{err}")
        check("NOT FOUND: " + os.path.join(case.data, "gone", "a.txt") in err, err)
        check("1 file encrypted" in err, err)
        check(not os.path.exists(os.path.join(case.logs, "QRVN_error.log")),
              "the run ended through its failure handler")
    finally:
        case.close()


def open_kill_sweep(_):
    """SIGKILL at every step of "-f" from the password to the end of locking again: the
    encrypted file, or its durable new encryption, is always there, and a plain copy left
    readable is named by the next start."""
    for zip_ in (False, True):
        def prepared():
            case = Case()
            case.add("note.txt", b"a line of text\n" * 7000)
            r = case.run((["--zip"] if zip_ else []) + ["-e", case.data])
            check(r.returncode == 0, r.stderr.decode())
            return case

        args = ["--no-open", "--yes", "-f", "note.txt.QRVN"]
        probe = prepared()
        try:
            n = count_calls(probe, args, KILL_SET)
        finally:
            probe.close()
        for when in points(n, 15):
            case = prepared()
            try:
                plain = os.path.join(case.data, "note.txt")
                data = case.inputs[plain][0]
                r = case.run(args, prefix=[
                    "strace", "-f", "-qq", "-o", "/dev/null",
                    "-e", f"inject={KILL_SET}:signal=SIGKILL:when={when}"])
                what = f"kill -f zip={zip_} #{when}"
                case.verify(r, what)
                check(os.path.isfile(plain + ".QRVN") and case.decrypt_copy(plain + ".QRVN") == data,
                      f"{what}: no encrypted file: {tree(case.data)}\n{r.stderr.decode()[-2000:]}")
                # The next start as a person makes it: no file, the installation question.
                nxt = subprocess.run([PROGRAM, "--tty", "--no"], cwd=case.data, env=case.env,
                                     stdin=subprocess.DEVNULL, capture_output=True,
                                     timeout=TIMEOUT)
                for left in (plain, plain + ".QRVN-OO"):
                    if os.path.exists(left):
                        check(left + " was opened from note.txt.QRVN and not locked again"
                              in nxt.stderr.decode(), f"{what}: next start:\n{nxt.stderr.decode()}")
            finally:
                case.close()
        print(f"kill -f zip={zip_}: {len(points(n, 15))} of {n} points")


def two_copies(_):
    """Two copies with their own passwords over one folder at once: the first held in the
    middle of its first file while the second runs to its end. Nothing is lost, no work
    folder is shared, the file in work is left to the copy that has it, and a copy that
    could not do a file does not exit 0."""
    import glob
    import time
    for zip_ in (False, True):
        case = Case()
        try:
            case.add("a-big.bin", os.urandom(24 << 20), 0o600)
            case.add("b.txt", b"b" * 5000)
            case.add("c.txt", b"c" * 7000)
            extra = ["--zip"] if zip_ else []
            cmd = [PROGRAM, "--password-file", case.pwfile] + extra + ["-e", case.data]
            first = subprocess.Popen(cmd, cwd=case.data, env=case.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            # Held as soon as its work folder holds part of a result: a state, not a time.
            deadline = time.monotonic() + TIMEOUT
            while not any(os.path.getsize(f) > 0 for f in
                          glob.glob(os.path.join(case.data, ".__TMP_QRVN-*", "*"))):
                check(first.poll() is None, "the first copy ended before it could be held")
                check(time.monotonic() < deadline, "the first copy never started its file")
                time.sleep(0.005)
            os.kill(first.pid, signal.SIGSTOP)
            second = case.run(extra + ["-e", case.data])
            os.kill(first.pid, signal.SIGCONT)
            out, err = first.communicate(timeout=TIMEOUT)
            states = case.verify(second, f"second copy zip={zip_}")
            big = os.path.join(case.data, "a-big.bin")
            # The file the first copy holds is left to it, and said to be.
            check(second.returncode == 1 and set(states.values()) == {"encrypted"} and
                  "IN WORK BY ANOTHER RUN: " + big in second.stderr.decode(),
                  f"second copy: {second.returncode} {states}\n{second.stderr.decode()}")
            check(first.returncode == 1, f"first copy: status {first.returncode}\n{err.decode()}")
            check(not work_folders(case.data), f"work folders left: {work_folders(case.data)}")
            r = case.run(["-d", case.data])
            states = case.verify(r, f"decrypt after two copies zip={zip_}", done="plain")
            check(r.returncode == 0 and set(states.values()) == {"plain"}, r.stderr.decode())
        finally:
            case.close()
    print("two copies: nothing lost, each in its own work folder")


def held_at(case, point, args, env=None):
    """The program started with args and stopped by itself at the stop point."""
    p = subprocess.Popen([PROGRAM, "--password-file", case.pwfile] + args, cwd=case.data,
                         env=dict(env or case.env, QUORVANE_TEST_STOP_AT=point),
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    _, status = os.waitpid(p.pid, os.WUNTRACED)
    check(os.WIFSTOPPED(status), f"the program did not stop at {point}")
    return p


def many_small(case, count):
    case.env["QUORVANE_TEST_GROUP_FILES"] = str(count)
    for i in range(count):
        case.add(f"f{i:03d}.txt", f"line {i}\n".encode() * (i + 1))


def changed_in_work(_):
    """A file edited, or saved anew by rename as editors do, while its group is written,
    placed, or its first input removed: what was saved is never removed, the result of what
    was read stays beside it, the run says so and does not exit 0."""
    for point in ("group-written", "group-placed", "input-removal"):
        for how in ("append", "rename"):
            case = Case()
            try:
                many_small(case, 10)
                f05 = os.path.join(case.data, "f005.txt")
                old = case.inputs.pop(f05)[0]
                p = held_at(case, point, ["-e", case.data])
                if how == "append":
                    with open(f05, "ab") as f:
                        f.write(b"a line saved meanwhile\n")
                    new = old + b"a line saved meanwhile\n"
                else:
                    write(f05 + ".tmp", b"saved anew", 0o644)
                    os.rename(f05 + ".tmp", f05)
                    new = b"saved anew"
                os.kill(p.pid, signal.SIGCONT)
                _, err = p.communicate(timeout=TIMEOUT)
                err = err.decode(errors="replace")
                what = f"{how} at {point}"
                check(read(f05) == new, f"{what}: the saved version is gone\n{err}")
                check(p.returncode == 1 and "FILE CHANGED WHILE IN WORK" in err,
                      f"{what}: status {p.returncode}\n{err}")
                check(re.search(r"\b9 files encrypted, ", err), f"{what}:\n{err}")
                if os.path.exists(f05 + ".QRVN"):
                    check(case.decrypt_copy(f05 + ".QRVN") == old, f"{what}: result not whole")
                states = bulk_states(case)
                check(set(states.values()) == {"encrypted"}, f"{what}: {states}")
                check(not work_folders(case.data), f"{what}: {work_folders(case.data)}")
            finally:
                case.close()
    print("changed in work: kept, named, status 1")


def two_copies_one_folder(_):
    """Two copies with their own passwords over one folder of 500 small files: the first
    held with its first group written, the second run to its end, then the first let go;
    and both at once. Each file ends encrypted once, no copy says an original could not be
    removed, and the files one copy left to the other are named so."""
    pw2 = None

    def decrypt_all(case):
        for pw in (case.pwfile, pw2):
            subprocess.run([PROGRAM, "--password-file", pw, "-d", case.data], cwd=case.data,
                           env=case.env, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=TIMEOUT)
        for path, (data, _) in case.inputs.items():
            check(os.path.isfile(path) and read(path) == data, f"{path} not back")
        check(sorted(os.listdir(case.data)) == sorted(os.path.basename(p) for p in case.inputs),
              f"more than each file once: {sorted(os.listdir(case.data))[:20]}")

    for held in (True, False):
        case = Case()
        try:
            many_small(case, 500)
            case.env["QUORVANE_TEST_GROUP_FILES"] = "64"
            pw2 = os.path.join(case.root, "runtime", "pw2")
            write(pw2, b"other12\n", 0o600)
            second_cmd = [PROGRAM, "--password-file", pw2, "-e", case.data]
            if held:
                first = held_at(case, "group-written", ["-e", case.data])
            else:
                first = subprocess.Popen([PROGRAM, "--password-file", case.pwfile, "-e", case.data],
                                         cwd=case.data, env=case.env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            second = subprocess.run(second_cmd, cwd=case.data, env=case.env,
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
            if held:
                os.kill(first.pid, signal.SIGCONT)
            _, err1 = first.communicate(timeout=TIMEOUT)
            said = {1: err1.decode(errors="replace"), 2: second.stderr.decode(errors="replace")}
            for n, err in said.items():
                check("COULD NOT BE REMOVED" not in err and "(2)" not in err,
                      f"copy {n} said what is not so:\n{err[-3000:]}")
            check(not [n for n in os.listdir(case.data) if not n.endswith(".QRVN")],
                  f"plain files left: {sorted(os.listdir(case.data))[:20]}")
            done = [int(re.search(r"(\d+) files? encrypted", said[n]).group(1)) for n in (1, 2)]
            check(sum(done) == 500, f"encrypted {done}")
            if held:
                # The first copy's group was in work: the second left it to it, each named.
                left = set(re.findall(r"IN WORK BY ANOTHER RUN: (.*)", said[2]))
                check(done[0] == 64 and len(left) == 64, f"{done} {len(left)}\n{said[2][-3000:]}")
                check(first.returncode == 1 and second.returncode == 1,
                      f"status {first.returncode}, {second.returncode}")
            check(not work_folders(case.data), f"work folders left: {work_folders(case.data)}")
            decrypt_all(case)
        finally:
            case.close()
    print("two copies on one folder: each file once, only true words")


def killed_before_removal(_):
    """Killed with its results placed and no input removed yet (stop point input-removal),
    one file alone or a group, both ways: the next run removes the inputs the dead run had
    proven done, names each, and makes no second copy."""
    for mode in ("-e", "-d"):
        for count in (1, 10):
            case = Case()
            try:
                many_small(case, count)
                if mode == "-d":
                    check(case.run(["-e", case.data]).returncode == 0, "could not encrypt")
                p = held_at(case, "input-removal", [mode, case.data])
                os.kill(p.pid, signal.SIGKILL)
                p.communicate(timeout=TIMEOUT)
                what = f"kill {mode} {count} before removal"
                r = case.run([mode, case.data])
                err = r.stderr.decode(errors="replace")
                for path in case.inputs:
                    line = ("ENCRYPTED BY AN INTERRUPTED RUN, ORIGINAL NOW REMOVED: " + path
                            if mode == "-e" else
                            "DECRYPTED BY AN INTERRUPTED RUN, ENCRYPTED FILE NOW REMOVED: " +
                            path + ".QRVN")
                    check(line in err, f"{what}: not said: {line}\n{err[-2000:]}")
                states = case.verify(r, what, done="encrypted" if mode == "-e" else "plain")
                check(set(states.values()) == {"encrypted" if mode == "-e" else "plain"},
                      f"{what}: {states}")
                check(len(os.listdir(case.data)) == count, f"{what}: {os.listdir(case.data)}")
                check(not work_folders(case.data) and not leftovers(case.data), tree(case.data))
            finally:
                case.close()
    print("killed before removal: finished by the next run, and named")


def order_trace(_):
    """Per file: output flushed, renamed into place, folder flushed, then input removed."""
    case = fresh()
    try:
        log = os.path.join(case.root, "order.trace")
        r = case.run(["-e", case.data], prefix=[
            "strace", "-f", "-qq", "-y", "-o", log, "-e",
            "trace=openat,fdatasync,fsync,rename,renameat,renameat2,unlink,unlinkat"])
        check(r.returncode == 0, r.stderr.decode())
        lines = open(log, errors="replace").read().splitlines()
        os.remove(log)
        for path in case.inputs:
            folder, name = os.path.split(path)
            placed = path + ".QRVN"
            idx = lambda pred: next((i for i, l in enumerate(lines) if pred(l)), -1)  # noqa
            flush = idx(lambda l: "fdatasync(" in l and f"{name}.QRVN>" in l and "__TMP_QRVN" in l)
            move = idx(lambda l: "rename" in l and f'"{placed}"' in l)
            dirsync = next((i for i in range(move + 1, len(lines))
                            if "fsync(" in lines[i] and f"<{folder}>" in lines[i]), -1)
            # The input goes by being taken into the work folder, looked at, and unlinked.
            removed = idx(lambda l: ("unlink" in l or ".qrvn-taken-" in l) and f'"{path}"' in l)
            check(0 <= flush < move < dirsync < removed,
                  f"{name}: flush {flush}, move {move}, folder flush {dirsync}, unlink {removed}")
        print(f"order: {len(case.inputs)} files flushed, placed, synced, then removed")
    finally:
        case.close()


def cross_device(_):
    """Inputs on two file systems share one work folder; both come back."""
    shm = "/dev/shm"
    if not os.path.isdir(shm) or os.stat(shm).st_dev == os.stat(tempfile.gettempdir()).st_dev:
        raise Skip("/dev/shm is not a second file system here")
    case = Case()
    other = tempfile.mkdtemp(prefix="qrvn-fault-", dir=shm)
    try:
        case.add("here.bin", os.urandom(2 << 20), 0o600)
        case.add("there.bin", os.urandom(3 << 20), 0o640, folder=other)
        r = case.run(["-e", os.path.join(case.data, "here.bin"), os.path.join(other, "there.bin")])
        states = case.verify(r, "cross-device encrypt")
        check(r.returncode == 0 and set(states.values()) == {"encrypted"}, r.stderr.decode())
        check(not any(n.endswith(".qrvn-move") for n in os.listdir(other)), "a move left a part")
        r = case.run(["-d", os.path.join(case.data, "here.bin.QRVN"),
                      os.path.join(other, "there.bin.QRVN")])
        states = case.verify(r, "cross-device decrypt", done="plain")
        check(r.returncode == 0 and set(states.values()) == {"plain"}, r.stderr.decode())
    finally:
        shutil.rmtree(other, ignore_errors=True)
        case.close()


def permissions(_):
    """As an unprivileged user: a read-only input, a read-only folder, an unwritable
    work folder."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        raise Skip("needs root to run the program as another user")
    nobody = pwd.getpwnam("nobody")
    prefix = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]

    def own(case):
        os.chmod(case.root, 0o755)
        for folder, dirs, files in os.walk(case.root):
            for n in dirs + files:
                os.chown(os.path.join(folder, n), nobody.pw_uid, nobody.pw_gid)
        os.chown(case.root, nobody.pw_uid, nobody.pw_gid)

    inside = lambda *names: lambda c: [os.path.join(c.data, *n.split("/")) for n in names]  # noqa
    table = [
        ("read-only input", lambda c: os.chmod(c.add("ro.txt", b"read only", 0o444), 0o444),
         inside(""), lambda r, s: r.returncode == 0 and set(s) == {"encrypted"}),
        ("read-only folder", lambda c: (c.add("in/f.txt", b"f"), os.chmod(
            os.path.join(c.data, "in"), 0o555)), inside("in"),
         lambda r, s: r.returncode != 0 and set(s) == {"plain"}),
        # Only the files of that folder are left, each with why.
        ("read-only first folder", lambda c: (c.add("in/f.txt", b"f"), c.add("w.txt", b"w"),
                                               os.chmod(os.path.join(c.data, "in"), 0o555)),
         inside("in", "w.txt"),
         lambda r, s: r.returncode == 1 and sorted(s) == ["encrypted", "plain"] and
         b"CANNOT WRITE IN THE FOLDER: " in r.stderr),
        # Another run's work folder, even one this user cannot write, is never used.
        ("another run's unwritable work folder", lambda c: (c.add("w.txt", b"w"), os.makedirs(
            os.path.join(c.data, ".__TMP_QRVN-other"), 0o500)),
         inside(""), lambda r, s: r.returncode == 0 and set(s) == {"encrypted"}),
    ]
    for what, setup, targets, expect in table:
        case = Case()
        try:
            setup(case)
            own(case)
            r = case.run(["-e"] + targets(case), prefix=prefix)
            states = case.verify(r, what)
            check(expect(r, list(states.values())), f"{what}: status {r.returncode}, {states}\n"
                  f"{r.stderr.decode(errors='replace')[-1500:]}")
        finally:
            case.close()


def names(_):
    """Long names, newlines, bytes that are not UTF-8, a leading dash."""
    case = Case()
    try:
        ok = [b"n" * 150, b"line\nbreak.txt", b"\xff\xfe not utf8.bin", b"-rf.txt", b" spaced "]
        for n in ok:
            case.add(os.fsdecode(n), n * 3)
        too_long = case.add("L" * 255, b"long")
        # The header keeps 150 bytes of a name; the encrypted file's own name brings back
        # the rest.
        whole = case.add("n" * 195 + ".docx", b"whole")
        r = case.run(["-e", case.data])
        states = case.verify(r, "names encrypt")
        check(r.returncode == 1, f"status {r.returncode}: the 255-byte name cannot get a suffix")
        says(r, "NAME TOO LONG: " + too_long)
        check("FILE_AREADY_EXIST" not in run_log(case), run_log(case))
        check(states.pop(too_long) == "plain", "the over-long name was not left as it was")
        check(set(states.values()) == {"encrypted"}, states)
        del case.inputs[too_long]
        os.remove(too_long)
        r = case.run(["-d", case.data])
        states = case.verify(r, "names decrypt", done="plain")
        check(r.returncode == 0 and set(states.values()) == {"plain"}, states)
        check(read(whole) == b"whole", "the long name did not come back whole")
    finally:
        case.close()


def not_removed(_):
    """An input that cannot be removed once its result is in place: as root an immutable
    file, as a user another user's file in a shared sticky folder. Both files stay, the end
    names the input and counts it, and the status is 1; with and without compression."""
    ran = 0
    if os.geteuid() == 0 and shutil.which("chattr"):
        for zip_ in (False, True):
            case = Case()
            try:
                f = case.add("f.txt", b"plain text")
                if subprocess.run(["chattr", "+i", f], capture_output=True).returncode != 0:
                    break
                try:
                    r = case.run((["--zip"] if zip_ else []) + ["-e", f])
                finally:
                    subprocess.run(["chattr", "-i", f], check=True)
                check(r.returncode == 1 and os.path.exists(f + ".QRVN"),
                      f"immutable zip={zip_}: status {r.returncode}")
                check(case.decrypt_copy(f + ".QRVN") == b"plain text", "the result is not whole")
                says(r, "ENCRYPTED, BUT THE ORIGINAL COULD NOT BE REMOVED: " + f,
                     "0 files encrypted, 1 not removed, 0 errors")
                check("ENCRYPTED, BUT THE ORIGINAL COULD NOT BE REMOVED: " + f in run_log(case),
                      run_log(case))
                check(sorted(os.listdir(case.data)) == ["f.txt", "f.txt.QRVN"],
                      f"immutable zip={zip_}: {os.listdir(case.data)}")
                ran += 1
            finally:
                case.close()
    if os.geteuid() == 0 and shutil.which("setpriv"):
        nobody = pwd.getpwnam("nobody")
        for zip_ in (False, True):
            case = Case()
            try:
                shared = os.path.join(case.data, "shared")
                f = case.add("shared/theirs.txt", b"another user's", 0o644)
                for folder, dirs, files in os.walk(case.root):
                    for n in dirs + files:
                        os.chown(os.path.join(folder, n), nobody.pw_uid, nobody.pw_gid)
                os.chown(case.root, nobody.pw_uid, nobody.pw_gid)
                os.chmod(case.root, 0o755)
                os.chown(shared, 0, 0)
                os.chmod(shared, 0o1777)
                os.chown(f, 0, 0)
                r = case.run((["--zip"] if zip_ else []) + ["-e", f], prefix=[
                    "setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                    "--clear-groups"])
                case.verify(r, f"sticky zip={zip_}")
                check(r.returncode == 1 and read(f) == b"another user's",
                      f"sticky zip={zip_}: status {r.returncode}")
                says(r, "ENCRYPTED, BUT THE ORIGINAL COULD NOT BE REMOVED: " + f)
                ran += 1
            finally:
                case.close()
    if not ran:
        raise Skip("needs root for an immutable file or another user")
    print(f"not removed: {ran} runs named the input they could not remove")


def folder_flush_fails(_):
    """The flush of the folder that received a result fails: the input is kept and named."""
    if not shutil.which("strace"):
        raise Skip("no strace")
    case = Case()
    try:
        f = case.add("f.txt", b"flush me")
        # The engine flushes data with fdatasync: the first fsync is the folder's.
        r = case.run(["-e", f], prefix=["strace", "-f", "-qq", "-o", "/dev/null",
                                        "-e", "inject=fsync:error=EIO:when=1"])
        case.verify(r, "folder flush")
        check(r.returncode == 1 and read(f) == b"flush me" and os.path.exists(f + ".QRVN"),
              f"status {r.returncode}: {os.listdir(case.data)}")
        says(r, "ENCRYPTED, BUT THE FOLDER COULD NOT BE FLUSHED, THE ORIGINAL IS KEPT: " + f)
    finally:
        case.close()


CASES = {
    "disk_full_ulimit": disk_full_ulimit,
    "disk_full_tmpfs": disk_full_tmpfs,
    "enospc_sweep": enospc_sweep,
    "fsync_eio_sweep": fsync_eio_sweep,
    "kill_sweep": kill_sweep,
    "group_kill_sweep": group_kill_sweep,
    "killed_runs": killed_runs,
    "first_folder": first_folder,
    "open_kill_sweep": open_kill_sweep,
    "two_copies": two_copies,
    "changed_in_work": changed_in_work,
    "two_copies_one_folder": two_copies_one_folder,
    "killed_before_removal": killed_before_removal,
    "order_trace": order_trace,
    "cross_device": cross_device,
    "permissions": permissions,
    "names": names,
    "not_removed": not_removed,
    "folder_flush_fails": folder_flush_fails,
}


# The cases that can also try every injection point (--sweep).
SWEEPS = ("enospc_sweep", "fsync_eio_sweep", "kill_sweep", "group_kill_sweep", "open_kill_sweep")


def run(case, program, sweep):
    global PROGRAM, SWEEP
    PROGRAM, SWEEP = os.path.abspath(program), sweep
    case(None)


if __name__ == "__main__":
    tt.main(CASES, run=run, lists={"--list-sweeps": SWEEPS}, flags=("--sweep",))
