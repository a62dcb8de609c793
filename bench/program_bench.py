#!/usr/bin/env python3
"""The whole program, as a script runs it, beside openssl and gpg on the same file.

Encrypts and decrypts one large file with the terminal face (password from a file
descriptor), with each cipher, then does the same with `openssl enc` and
`gpg --symmetric` in the same run, and prints seconds, MB/s and the ratios.

Usage: bench/program_bench.py [--program PATH] [--dir FOLDER] [--mib N] [--zip]
  --program  the built program (default: build/main/Quorvane)
  --dir      where the data goes (default: a temporary folder); removed afterwards
  --mib      file size in MiB (default 1024)
  --zip      also run the program with --zip (deflate before encrypting)

Every tool's output is flushed to disk before its clock stops, as the program flushes
its own; the input file is in the page cache for all of them.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

PASSWORD = "Bench-pw1"


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while chunk := f.read(1 << 22):
            h.update(chunk)
    return h.hexdigest()


def make_data(path, mib):
    # Incompressible, like most large files people encrypt (media, archives).
    with open(path, "wb") as f:
        for _ in range(mib):
            f.write(os.urandom(1 << 20))


def timed(argv, cwd, env, output=None):
    """Runs argv with the password on a pipe named by "{fd}"; returns the seconds taken."""
    r, w = os.pipe()
    os.write(w, (PASSWORD + "\n").encode())
    os.close(w)
    argv = [a.replace("{fd}", str(r)) for a in argv]
    start = time.perf_counter()
    p = subprocess.run(argv, cwd=cwd, env=env, pass_fds=(r,), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       start_new_session=True)
    if p.returncode == 0 and output:
        subprocess.run(["sync", output], check=True)
    seconds = time.perf_counter() - start
    os.close(r)
    if p.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed ({p.returncode}):\n{p.stderr.decode()[-2000:]}")
    return seconds


def main():
    ap = argparse.ArgumentParser()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--program", default=os.path.join(root, "build", "main", "Quorvane"))
    ap.add_argument("--dir")
    ap.add_argument("--mib", type=int, default=1024)
    ap.add_argument("--zip", action="store_true")
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    for tool in ("openssl", "gpg", "sync"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing; run scripts/setup")

    base = tempfile.mkdtemp(prefix="qrvn-bench-", dir=args.dir)
    try:
        data, logs, gnupg, runtime = (os.path.join(base, d)
                                      for d in ("data", "logs", "gnupg", "runtime"))
        for d in (data, logs, gnupg, runtime):
            os.makedirs(d, mode=0o700)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["QUORVANE_LOG_DIR"] = logs
        # A channel of its own: copies of the program started elsewhere by the same user
        # would otherwise hand their paths to the copy being measured.
        env["XDG_RUNTIME_DIR"] = runtime
        env["GNUPGHOME"] = gnupg
        name = "big.bin"
        plain = os.path.join(data, name)
        print(f"making {args.mib} MiB of data in {data} ...", flush=True)
        make_data(plain, args.mib)
        digest = sha256(plain)
        mb = args.mib * 1048576 / 1e6

        rows = []  # (label, operation, seconds)
        configs = [("Quorvane RC4", ["--rc4"]), ("Quorvane AES", ["--aes"])]
        if args.zip:
            configs += [("Quorvane RC4+zip", ["--rc4", "--zip"]),
                        ("Quorvane AES+zip", ["--aes", "--zip"])]
        for label, switches in configs:
            enc = timed([program, "--tty", "--password-fd", "{fd}"] + switches + ["-e", name],
                        data, env, plain + ".QRVN")
            dec = timed([program, "--tty", "--password-fd", "{fd}", "-d", name + ".QRVN"],
                        data, env, plain)
            if sha256(plain) != digest:
                sys.exit(f"{label}: the decrypted file differs from the original")
            rows += [(label, "encrypt", enc), (label, "decrypt", dec)]
            print(f"{label}: {enc:.2f} s + {dec:.2f} s", flush=True)

        ossl = ["openssl", "enc", "-aes-256-ctr", "-pbkdf2", "-iter", "10000", "-md", "sha512",
                "-pass", "fd:{fd}"]
        out, back = plain + ".enc", plain + ".dec"
        enc = timed(ossl + ["-e", "-in", name, "-out", out], data, env, out)
        dec = timed(ossl + ["-d", "-in", out, "-out", back], data, env, back)
        if sha256(back) != digest:
            sys.exit("openssl: the decrypted file differs")
        os.remove(out)
        os.remove(back)
        rows += [("openssl enc", "encrypt", enc), ("openssl enc", "decrypt", dec)]

        gpg = ["gpg", "--batch", "--quiet", "--pinentry-mode", "loopback", "--passphrase-fd",
               "{fd}"]
        out = plain + ".gpg"
        enc = timed(gpg + ["--symmetric", "--cipher-algo", "AES256", "--compress-algo", "none",
                           "-o", out, name], data, env, out)
        dec = timed(gpg + ["-o", back, "-d", out], data, env, back)
        if sha256(back) != digest:
            sys.exit("gpg: the decrypted file differs")
        rows += [("gpg --symmetric", "encrypt", enc), ("gpg --symmetric", "decrypt", dec)]

        peers = {(l, op): s for l, op, s in rows if not l.startswith("Quorvane")}
        print(f"\n{args.mib} MiB file, same run, outputs flushed to disk")
        print(f"{'tool':<18}{'operation':<10}{'seconds':>9}{'MB/s':>9}"
              f"{'x openssl':>11}{'x gpg':>8}")
        for label, op, s in rows:
            ratio_o = s / peers[("openssl enc", op)]
            ratio_g = s / peers[("gpg --symmetric", op)]
            print(f"{label:<18}{op:<10}{s:>9.2f}{mb / s:>9.0f}{ratio_o:>11.2f}{ratio_g:>8.2f}")
        print("(x openssl, x gpg: this row's time divided by the peer's time for the same"
              " operation; below 1 is faster)")
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
