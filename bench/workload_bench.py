#!/usr/bin/env python3
"""The whole program on the work people give it, each beside a floor or a peer measured
in the same rounds, with the peak resident memory of every process.

  small   a folder of N files of 4 KiB encrypted, then decrypted (AES, then RC4), against
          the same in-place work done durably by this script (read, write a new file,
          fdatasync, rename, fsync the folder, unlink the input), there and back
  many    the same with --many files (10 000), AES only
  short   one 100-byte file encrypted and decrypted, against `openssl enc -aes-256-ctr
          -pbkdf2 -iter 10000 -md sha512` both ways
  large   one file of random bytes with AES, against `dd bs=8M oflag=dsync` there and back
  zip     a file of text encrypted with the ZIP step and decrypted, against `zip -6 -P`
          and `unzip -P`, their outputs synced

Every workload runs in rounds: the floor or peer, then each program given, so that a
machine shared with others disturbs them alike; the figures are medians over the rounds.
The whole script runs at niceness 10, the priority the program gives itself, so that the
peers do not get the processor first. Ratios are the program's median over the peer's.

Usage: bench/workload_bench.py [--program [LABEL=]PATH]... [--rounds N] [--dir FOLDER]
           [--files N] [--many N] [--large-mib N] [--zip-mib N]
           [--only small,many,short,large,zip]
Give --program twice (say before=old/Quorvane after=build/main/Quorvane) to pair two
builds in one run. Run by hand; nothing here is a test.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from program_bench import sha256

PASSWORD = "Bench-pw1"
TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


class Sample:
    """Seconds, processor seconds (user and system) and peak RSS (KiB) of one or more
    processes; the last two are None when not measured."""

    def __init__(self, seconds=0.0, cpu=None, rss=None):
        self.seconds = seconds
        self.cpu = cpu
        self.rss = rss

    def __add__(self, other):
        cpu = None if self.cpu is None or other.cpu is None else self.cpu + other.cpu
        rss = [r for r in (self.rss, other.rss) if r is not None]
        return Sample(self.seconds + other.seconds, cpu, max(rss) if rss else None)


def run(argv, cwd, env, sync=None, password=False):
    """Runs argv (with the password on a pipe named by "{fd}" when asked); the time
    includes a sync of `sync` afterwards."""
    fds, r = (), None
    if password:
        r, w = os.pipe()
        os.write(w, (PASSWORD + "\n").encode())
        os.close(w)
        argv = [a.replace("{fd}", str(r)) for a in argv]
        fds = (r,)
    # A child of this script starts out with the script's resident size, which its rusage
    # keeps; /usr/bin/time is small, so through it the figure is the program's own.
    rss_file = None
    if TIME:
        fd, rss_file = tempfile.mkstemp(prefix="qrvn-rss-")
        os.close(fd)
        argv = [TIME, "-f", "%M %U %S", "-o", rss_file] + argv
    start = time.perf_counter()
    p = subprocess.run(argv, cwd=cwd, env=env, pass_fds=fds, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       start_new_session=True)
    if p.returncode == 0 and sync:
        subprocess.run(["sync", sync], check=True)
    seconds = time.perf_counter() - start
    if r is not None:
        os.close(r)
    if p.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed ({p.returncode}):\n{p.stderr.decode()[-2000:]}")
    if not rss_file:
        return Sample(seconds)
    with open(rss_file) as f:
        rss, user, system = f.read().split()[-3:]
    os.remove(rss_file)
    return Sample(seconds, float(user) + float(system), int(rss))


def round_trip(path, switches, cwd, env, name, encrypted):
    """The program encrypting `name`, then decrypting `encrypted`."""
    def program(args):
        return run([path, "--tty", "--password-fd", "{fd}"] + args, cwd, env, password=True)
    return program(switches + ["-e", name]) + program(["-d", encrypted])


def durable_in_place(folder, names, suffix_from, suffix_to):
    """One pass over a folder of small files, done as safely as the program does it."""
    start, cpu = time.perf_counter(), time.process_time()
    dfd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for name in names:
            src = os.path.join(folder, name + suffix_from)
            dst = os.path.join(folder, name + suffix_to)
            tmp = dst + ".tmp"
            with open(src, "rb") as f:
                data = f.read()
            fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
            try:
                os.write(fd, data)
                os.fdatasync(fd)
            finally:
                os.close(fd)
            os.rename(tmp, dst)
            os.fsync(dfd)
            os.unlink(src)
    finally:
        os.close(dfd)
    return Sample(time.perf_counter() - start, time.process_time() - cpu)


class Small:
    title = "{files} x 4 KiB"
    peer = "durable floor, both ways"
    variants = (("AES", ["--aes"]), ("RC4", ["--rc4"]))

    folder_name = "small"

    def count(self, args):
        return args.files

    def __init__(self, args, base):
        self.folder = os.path.join(base, self.folder_name)
        self.ref = os.path.join(base, self.folder_name + "-ref")
        os.makedirs(self.folder)
        self.names = [f"f{i:05d}.txt" for i in range(self.count(args))]
        for name in self.names:
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(os.urandom(4096))
        shutil.copytree(self.folder, self.ref)

    def run_peer(self, env):
        return (durable_in_place(self.folder, self.names, "", ".QRVN") +
                durable_in_place(self.folder, self.names, ".QRVN", ""))

    def run_program(self, path, switches, env):
        s = round_trip(path, switches, os.path.dirname(self.folder), env, self.folder_name,
                       self.folder_name)
        if subprocess.run(["diff", "-r", "-q", self.folder, self.ref],
                          stdout=subprocess.DEVNULL).returncode != 0:
            sys.exit("small files: the decrypted files differ")
        return s


class Many(Small):
    title = "{many} x 4 KiB"
    variants = (("AES", ["--aes"]),)
    folder_name = "many"

    def count(self, args):
        return args.many


class Short:
    title = "100 B"
    peer = "openssl enc, both ways"
    variants = (("AES", ["--aes"]),)
    OSSL = ["openssl", "enc", "-aes-256-ctr", "-pbkdf2", "-iter", "10000", "-md", "sha512",
            "-pass", "fd:{fd}"]

    def __init__(self, args, base):
        self.folder = os.path.join(base, "short")
        os.makedirs(self.folder)
        self.plain = os.path.join(self.folder, "note.txt")
        self.payload = os.urandom(100)
        with open(self.plain, "wb") as f:
            f.write(self.payload)

    def run_peer(self, env):
        d = self.folder
        s = (run(self.OSSL + ["-e", "-in", "note.txt", "-out", "note.enc"], d, env,
                 sync=os.path.join(d, "note.enc"), password=True) +
             run(self.OSSL + ["-d", "-in", "note.enc", "-out", "note.dec"], d, env,
                 sync=os.path.join(d, "note.dec"), password=True))
        os.remove(os.path.join(d, "note.enc"))
        os.remove(os.path.join(d, "note.dec"))
        return s

    def run_program(self, path, switches, env):
        s = round_trip(path, switches, self.folder, env, "note.txt", "note.txt.QRVN")
        with open(self.plain, "rb") as f:
            if f.read() != self.payload:
                sys.exit("short run: the decrypted file differs")
        return s


class Large:
    title = "{large_mib} MiB"
    peer = "dd oflag=dsync, both ways"
    variants = (("AES", ["--aes"]),)

    def __init__(self, args, base):
        self.folder = os.path.join(base, "large")
        os.makedirs(self.folder)
        self.plain = os.path.join(self.folder, "big.bin")
        with open(self.plain, "wb") as f:
            for _ in range(args.large_mib):
                f.write(os.urandom(1 << 20))
        self.digest = sha256(self.plain)

    def run_peer(self, env):
        copy, back = self.plain + ".dd", self.plain + ".back"
        s = (run(["dd", f"if={self.plain}", f"of={copy}", "bs=8M", "oflag=dsync"],
                 self.folder, env) +
             run(["dd", f"if={copy}", f"of={back}", "bs=8M", "oflag=dsync"], self.folder, env))
        os.remove(copy)
        os.remove(back)
        return s

    def run_program(self, path, switches, env):
        s = round_trip(path, switches, self.folder, env, "big.bin", "big.bin.QRVN")
        if sha256(self.plain) != self.digest:
            sys.exit("large file: the decrypted file differs")
        return s


def make_text(path, mib):
    line, size, target = 0, 0, mib << 20
    with open(path, "w") as f:
        while size < target:
            parts = []
            for _ in range(4096):
                line += 1
                parts.append(f"record {line}: status=ok user={line * 7919 % 100003} "
                             f"the quick brown fox jumps over the lazy dog\n")
            s = "".join(parts)[: target - size]
            f.write(s)
            size += len(s)


class Zip:
    title = "{zip_mib} MiB text"
    peer = "zip -6 -P + unzip -P"
    variants = (("AES+zip", ["--aes", "--zip"]),)

    def __init__(self, args, base):
        self.folder = os.path.join(base, "zip")
        os.makedirs(self.folder)
        self.plain = os.path.join(self.folder, "log.txt")
        make_text(self.plain, args.zip_mib)
        self.digest = sha256(self.plain)

    def run_peer(self, env):
        d = self.folder
        s = run(["zip", "-q", "-j", "-6", "-P", PASSWORD, "log.zip", "log.txt"], d, env,
                sync=os.path.join(d, "log.zip"))
        os.makedirs(os.path.join(d, "out"))
        s = s + run(["unzip", "-q", "-P", PASSWORD, "-d", "out", "log.zip"], d, env,
                    sync=os.path.join(d, "out", "log.txt"))
        shutil.rmtree(os.path.join(d, "out"))
        os.remove(os.path.join(d, "log.zip"))
        return s

    def run_program(self, path, switches, env):
        s = round_trip(path, switches, self.folder, env, "log.txt", "log.txt.QRVN")
        if sha256(self.plain) != self.digest:
            sys.exit("zip step: the decrypted file differs")
        return s


def main():
    ap = argparse.ArgumentParser()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.environ.get("QRVN_BUILD_DIR", os.path.join(root, "build"))
    ap.add_argument("--program", action="append")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--dir")
    ap.add_argument("--files", type=int, default=600)
    ap.add_argument("--many", type=int, default=10000)
    ap.add_argument("--large-mib", type=int, default=512)
    ap.add_argument("--zip-mib", type=int, default=128)
    ap.add_argument("--only", default="small,many,short,large,zip")
    args = ap.parse_args()
    programs = []
    for p in args.program or [os.path.join(build, "main", "Quorvane")]:
        label, _, path = p.rpartition("=")
        programs.append((label or "program", os.path.abspath(path)))
    for tool in ("openssl", "zip", "unzip", "dd", "sync", "diff"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing; run scripts/setup")
    os.nice(10 - os.nice(0))

    workloads = {"small": Small, "many": Many, "short": Short, "large": Large, "zip": Zip}
    table = []  # (workload, who, median Sample, ratio)
    base = tempfile.mkdtemp(prefix="qrvn-workload-", dir=args.dir)
    try:
        logs, runtime = os.path.join(base, "logs"), os.path.join(base, "runtime")
        for d in (logs, runtime):
            os.makedirs(d, mode=0o700)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["QUORVANE_LOG_DIR"] = logs
        # A channel of its own, so that no other copy of the program hands paths over.
        env["XDG_RUNTIME_DIR"] = runtime
        for name in args.only.split(","):
            w = workloads[name](args, base)
            title = w.title.format(**vars(args))
            samples = {}
            for r in range(args.rounds):
                samples.setdefault(w.peer, []).append(w.run_peer(env))
                for label, path in programs:
                    for variant, switches in w.variants:
                        who = f"{label} {variant}"
                        samples.setdefault(who, []).append(w.run_program(path, switches, env))
                print(f"{title} round {r + 1}: " +
                      ", ".join(f"{k} {v[-1].seconds:.3f} s" for k, v in samples.items()),
                      flush=True)
            peer = statistics.median(s.seconds for s in samples[w.peer])
            for who, runs in samples.items():
                med = statistics.median(s.seconds for s in runs)
                cpu = [s.cpu for s in runs if s.cpu is not None]
                rss = [s.rss for s in runs if s.rss is not None]
                table.append((title, who, med, None if who == w.peer else med / peer,
                              statistics.median(cpu) if cpu else None,
                              max(rss) if rss else None))
            shutil.rmtree(os.path.join(base, name), ignore_errors=True)
            shutil.rmtree(os.path.join(base, name + "-ref"), ignore_errors=True)
    finally:
        shutil.rmtree(base, ignore_errors=True)

    print(f"\n{os.cpu_count()} cores; {args.rounds} rounds; medians; niceness 10 for all")
    for label, path in programs:
        print(f"{label}: {path}")
    print(f"{'workload':<16}{'what':<28}{'seconds':>9}{'ratio':>8}{'cpu s':>8}{'peak RSS':>11}")
    for title, who, seconds, ratio, cpu, rss in table:
        r = f"{ratio:.2f}" if ratio is not None else ""
        c = f"{cpu:.3f}" if cpu is not None else ""
        m = f"{rss / 1024:.1f} MiB" if rss else ""
        print(f"{title:<16}{who:<28}{seconds:>9.3f}{r:>8}{c:>8}{m:>11}")
    print("(ratio: median time over the floor's or peer's median time in the same rounds;"
          " cpu s: median user+system seconds, which other work on the machine does not"
          " stretch; peak RSS: the largest of any one process)")
    if not TIME:
        print("(no /usr/bin/time: peak RSS not measured; install the package \"time\")")


if __name__ == "__main__":
    main()
