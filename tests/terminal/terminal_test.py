#!/usr/bin/env python3
"""The terminal face of the built program, driven as a user or a script drives it.

Usage: terminal_test.py PROGRAM CASE   (CASE: one of the functions named in CASES)

Interactive cases run the program under a pseudo-terminal; script cases run it without
a controlling terminal. Every case gets its own folders, log folder and environment
without a display.
"""
import hashlib
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qrvn_testlib as tt  # noqa: E402
from qrvn_testlib import (Terminal, check, password_pipe, read, run_log,  # noqa: E402
                          run_script, snapshot, write)


# ----------------------------------------------------------------------------- cases


def interactive_roundtrip(case):
    """AES with compression over a folder under a terminal, and back, byte-identical;
    the password rules ask again with their own texts, and nothing typed is shown."""
    write(os.path.join(case.data, "docs", "report.txt"), b"quarterly figures\n" * 5000)
    write(os.path.join(case.data, "docs", "sub", "image.bin"), os.urandom(300000))
    write(os.path.join(case.data, "docs", "empty"), b"")
    before = snapshot(case.data)

    t = Terminal(case, ["--tty", "--aes", "--zip", "-e", "docs"])
    t.expect(r"Password \(5-10 characters\): ")
    t.type("abc\n")
    t.expect(r"Confirm the password: ")
    t.type("abc\n")
    t.expect("The password length must be between 5 and 10 characters")
    t.expect_count(r"Password \(5-10 characters\): ", 2)
    t.type("with space\n")
    t.expect_count("Confirm the password: ", 2)
    t.type("with space\n")
    t.expect("The password cannot contain empty spaces")
    t.expect_count(r"Password \(5-10 characters\): ", 3)
    t.type("Tr1cky-pw\n")
    t.expect_count("Confirm the password: ", 3)
    t.type("tr1cky-pw\n")
    t.expect("The confirmation password is different")
    t.expect_count(r"Password \(5-10 characters\): ", 4)
    t.type("Tr1cky-pw\n")
    t.expect_count("Confirm the password: ", 4)
    t.type("Tr1cky-pw\n")
    check(t.wait() == 0, f"encryption ended with {t.status}:\n{t.text()}")
    check("FOUND 3 files" in t.text(), t.text())
    check("Tr1cky" not in t.text(), "the password was echoed")
    encrypted = snapshot(case.data)
    check(sorted(encrypted) == sorted(p + ".QRVN" for p in before), sorted(encrypted))

    t = Terminal(case, ["--tty", "-d", "docs"])
    t.expect(r"Password \(5-10 characters\): ")
    t.type("Tr1cky-pw\n")
    check(t.wait() == 0, f"decryption ended with {t.status}:\n{t.text()}")
    check("Confirm" not in t.text(), "decryption asked for a confirmation")
    check(snapshot(case.data) == before, "the decrypted files differ from the originals")


def wrong_password(case):
    """A password that opens none of the files is said and asked again with nothing written,
    and the right one then runs; three wrong tries stop (2), as a wrong password from a
    script does at once. In a batch it opens in part, the others are named as before."""
    prompt = r"Password \(5-10 characters\): "
    write(os.path.join(case.data, "letter.txt"), b"Dear reader\n")
    write(os.path.join(case.data, "other.txt"), b"another password\n")
    for name, pw in (("letter.txt", "right-one"), ("other.txt", "other-pw")):
        pwfile = os.path.join(case.name, "pw")
        write(pwfile, pw.encode() + b"\n")
        r = run_script(case, ["--password-file", pwfile, "-e", name])
        check(r.returncode == 0, r.stderr.decode())
    encrypted = snapshot(case.data)

    t = Terminal(case, ["-d", "letter.txt.QRVN"])
    t.expect(prompt)
    t.type("wrong-one\n")
    t.expect("Wrong password")
    t.expect_count(prompt, 2)
    check(snapshot(case.data) == encrypted, "a wrong password changed the files")
    t.type("right-one\n")
    status = t.wait()
    check(status == 0, f"status {status}:\n{t.text()}")
    check(read(os.path.join(case.data, "letter.txt")) == b"Dear reader\n", t.text())
    check("PASSWORD_ERROR" not in run_log(case), run_log(case))

    pwfile = os.path.join(case.name, "pw")
    write(pwfile, b"right-one\n")
    r = run_script(case, ["--password-file", pwfile, "-e", "letter.txt"])
    check(r.returncode == 0, r.stderr.decode())
    t = Terminal(case, ["-d", "letter.txt.QRVN", "other.txt.QRVN"])
    for n in (1, 2, 3):
        t.expect_count(prompt, n)
        t.type(f"wrong-{n}\n")
    status = t.wait()
    check(status == 2, f"status {status}:\n{t.text()}")
    check(t.text().count("Wrong password") == 3, t.text())
    check("3 incorrect password attempts" in t.text(), t.text())
    check(snapshot(case.data) == encrypted, "wrong passwords changed the files")

    # Given by a script: not asked again, and said.
    write(pwfile, b"wrong-one\n")
    r = run_script(case, ["--password-file", pwfile, "-d", "letter.txt.QRVN"])
    err = r.stderr.decode()
    check(r.returncode == 2, f"status {r.returncode}:\n{err}")
    check("Wrong password: the password given opens none of the encrypted files" in err, err)
    check(err.count("Wrong password") == 1, err)
    check(snapshot(case.data) == encrypted, "a wrong password changed the files")
    check("PASSWORD_ERROR" not in run_log(case), run_log(case))

    # It opens one of the two: the other is tried, left as it was, and named.
    write(pwfile, b"right-one\n")
    r = run_script(case, ["--password-file", pwfile, "-d", "letter.txt.QRVN", "other.txt.QRVN"])
    err = r.stderr.decode()
    check(r.returncode == 1, f"status {r.returncode}:\n{err}")
    expected = "PASSWORD_ERROR: " + os.path.join(os.path.realpath(case.data), "other.txt.QRVN")
    check(expected in run_log(case), f"no {expected!r} in the run log:\n{run_log(case)}")
    # The end names it in words; the run log's own lines keep the code.
    check("NOT PROCESSED, WRONG PASSWORD: " + expected.split(": ", 1)[1] in err,
          f"the terminal did not name the file in words:\n{err}")
    check(sorted(snapshot(case.data)) == ["letter.txt", "other.txt.QRVN"],
          sorted(snapshot(case.data)))


def nothing_to_do(case):
    """Inputs that cannot be processed at all are said before any password is asked, and
    the program ends with 1; one input that can be is enough to ask."""
    write(os.path.join(case.data, "plain.txt"), b"plain")
    write(os.path.join(case.data, "done.txt"), b"done")
    os.makedirs(os.path.join(case.data, "empty"))
    os.makedirs(os.path.join(case.data, "also-empty", "sub"))
    pwfile = os.path.join(case.name, "pw")
    write(pwfile, b"secret1\n")
    r = run_script(case, ["--password-file", pwfile, "-e", "done.txt"])
    check(r.returncode == 0, r.stderr.decode())
    before = snapshot(case.data)
    data = os.path.realpath(case.data)
    for args, said in (
            (["-d", "gone.QRVN", "also-gone"],
             ["None of the files given can be decrypted:",
              f"NOT PROCESSED, NOT FOUND: {data}/gone.QRVN",
              f"NOT PROCESSED, NOT FOUND: {data}/also-gone"]),
            (["-d", "plain.txt"],
             ["None of the files given can be decrypted:", f"NOT ENCRYPTED: {data}/plain.txt"]),
            (["-e", "done.txt.QRVN"],
             ["None of the files given can be encrypted:",
              f"ALREADY ENCRYOPTED: {data}/done.txt.QRVN"]),
            # Folders that hold nothing are named.
            (["-e", "empty", "also-empty"],
             ["No file found in the paths given.",
              f"NO FILE IN THE FOLDER: {data}/empty",
              f"NO FILE IN THE FOLDER: {data}/also-empty"])):
        t = Terminal(case, ["--tty"] + args)
        status = t.wait()
        check(status == 1, f"{args}: status {status}:\n{t.text()}")
        check("Password" not in t.text(), f"{args}: a password was asked:\n{t.text()}")
        text = t.text().replace("\r\n", "\n")
        check("\n".join(said) in text, f"{args}:\n{text}")
    check(snapshot(case.data) == before, "files changed")
    check(run_log(case) == "" or "NOT FOUND" not in run_log(case), run_log(case))

    # Beside one that can be done, the missing one is named at the end.
    t = Terminal(case, ["--tty", "-d", "gone.QRVN", "done.txt.QRVN"])
    t.expect(r"Password \(5-10 characters\): ")
    t.type("secret1\n")
    check(t.wait() == 1, t.text())
    check(f"NOT PROCESSED, NOT FOUND: {data}/gone.QRVN" in t.text(), t.text())
    check(read(os.path.join(case.data, "done.txt")) == b"done", t.text())


def signal_pending(pid, sig):
    """Whether sig waits for the (stopped) process pid."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("SigPnd:", "ShdPnd:")) and int(line.split()[1], 16) & (
                    1 << (sig - 1)):
                return True
    return False


def ctrl_c_while_stopped(t, where):
    """Waits for the program to stop itself at a stop point, types Ctrl-C there and lets it
    go on; its exit status. The terminal turns the key into SIGINT on its own time, so the
    program goes on only once the signal is pending."""
    _, status = os.waitpid(t.pid, os.WUNTRACED)
    check(os.WIFSTOPPED(status), f"the program did not stop {where}:\n{t.text()}")
    t.type("\x03")
    deadline = time.monotonic() + 10
    while not signal_pending(t.pid, signal.SIGINT):
        check(time.monotonic() < deadline, "Ctrl-C never reached the program")
        select.select([], [], [], 0.01)
    os.kill(t.pid, signal.SIGCONT)
    return t.wait()


def ctrl_c_large_file(case):
    """Ctrl-C in the middle of a large file: nothing asked, the inputs untouched, no partial
    output; the end says how far the run got and names the files left in words, and the
    run log has a PROC_STOPPED line for each."""
    names = ["big.bin", "b.txt", "c.txt"]
    write(os.path.join(case.data, "big.bin"), os.urandom(1 << 20) * 40)
    write(os.path.join(case.data, "b.txt"), b"bee")
    write(os.path.join(case.data, "c.txt"), b"sea")
    before = snapshot(case.data)
    # The program stops itself at its first status line, while big.bin is in work.
    case.env["QUORVANE_TEST_STOP_AT"] = "first-status"
    t = Terminal(case, ["--rc4", "-e"] + names)
    t.expect(r"Password \(5-10 characters\): ")
    t.type("secret1\n")
    t.expect("Confirm the password: ")
    t.type("secret1\n")
    status = ctrl_c_while_stopped(t, "at its first status")
    out = t.text()
    check(status == 2, f"status {status} after Ctrl-C:\n{out}")
    check("?" not in out.split("Confirm the password: ", 1)[1], f"a question after Ctrl-C:\n{out}")
    real = os.path.realpath(case.data)
    left = "".join(f"\r\n  STOPPED BEFORE IT WAS PROCESSED: {os.path.join(real, n)}"
                   for n in names)
    check("Quorvane: stopped: 0 of 3 files done" + left in out, out)
    log = run_log(case)
    for n in names:
        check(f"PROC_STOPPED: {os.path.join(real, n)}" in log, log)
    check(snapshot(case.data) == before, f"files after Ctrl-C: {sorted(snapshot(case.data))}")
    check(not [n for n in os.listdir(case.data) if "__TMP_QRVN" in n], "work folder left")


def ctrl_c_at_prompt(case):
    """Ctrl-C at the password prompt ends the program, echo restored, nothing created."""
    write(os.path.join(case.data, "a.txt"), b"abc")
    t = Terminal(case, ["-e", "a.txt"])
    t.expect(r"Password \(5-10 characters\): ")
    t.type("\x03")
    check(t.wait() == 2, t.text())
    check(sorted(snapshot(case.data)) == ["a.txt"], sorted(snapshot(case.data)))


def script_password(case):
    """A script: the password from a descriptor or a file, plain progress lines, AES and
    masking through the switches, and a clear failure where a terminal would be needed."""
    write(os.path.join(case.data, "in", "a.TXT"), b"alpha" * 1000)
    write(os.path.join(case.data, "in", "b.bin"), os.urandom(5000))
    before = snapshot(case.data)

    # Without a terminal and without a password switch nothing is done.
    r = run_script(case, ["-e", "in"])
    check(r.returncode != 0, "a run without a password succeeded")
    check(b"--password-fd" in r.stderr, r.stderr.decode())
    check(snapshot(case.data) == before, "files changed without a password")

    fd = password_pipe("s3cret-pw\nthe rest of the pipe\n")
    r = run_script(case, ["--aes", "--mask-name=index:F_", "--mask-ext=fixed:.dat",
                          f"--password-fd={fd}", "-e", "in"], pass_fds=(fd,))
    os.close(fd)
    err = r.stderr.decode()
    check(r.returncode == 0, err)
    check("\r" not in err and "\x1b" not in err, f"terminal codes in a log:\n{err!r}")
    check(re.search(r"file \[#+\]100%.*in/", err), err)
    check(sorted(snapshot(case.data)) == ["in/F_1.dat.QRVN", "in/F_2.dat.QRVN"],
          sorted(snapshot(case.data)))

    pwfile = os.path.join(case.name, "pw")
    write(pwfile, b"s3cret-pw\r\n")
    r = run_script(case, ["--password-file", pwfile, "-d", "in"])
    check(r.returncode == 0, r.stderr.decode())
    check(snapshot(case.data) == before, "the masked files did not come back")

    # A refused password from a script is not asked again: the run stops.
    write(pwfile, b"abc\n")
    r = run_script(case, ["--password-file", pwfile, "-e", "in"])
    err = r.stderr.decode()
    check(r.returncode == 2, f"status {r.returncode}: {err}")
    check("The password length must be between 5 and 10 characters" in err, err)
    check(snapshot(case.data) == before, "a refused password changed the files")


def overall_bar_by_bytes(case):
    """The "all" bar goes by bytes: it moves during a large first file, level with that
    file's own bar, and the small file after it adds little."""
    write(os.path.join(case.data, "big.bin"), os.urandom(1 << 20) * 40)
    write(os.path.join(case.data, "small.txt"), b"small")
    fd = password_pipe("secret1\n")
    r = run_script(case, [f"--password-fd={fd}", "-e", "big.bin", "small.txt"], pass_fds=(fd,))
    os.close(fd)
    err = r.stderr.decode()
    check(r.returncode == 0, err)
    bars = [(int(f), int(a)) for f, a in
            re.findall(r"file \[[#.]+\] *(\d+)%  all \[[#.]+\] *(\d+)%.*big\.bin", err)]
    check(any(0 < a < 100 for _, a in bars), f"the all bar did not move during big.bin:\n{err}")
    check(all(abs(f - a) <= 1 for f, a in bars), f"all is not by bytes:\n{err}")

    # Small files go in groups: the "all" bar of plain lines never goes back between them.
    for name in ("one.txt", "two.txt", "three.txt"):
        write(os.path.join(case.data, "small", name), name.encode() * 100)
    fd = password_pipe("secret1\n")
    r = run_script(case, [f"--password-fd={fd}", "-e", "small"], pass_fds=(fd,))
    os.close(fd)
    err = r.stderr.decode()
    check(r.returncode == 0, err)
    overall = [int(a) for a in re.findall(r"  all \[[#.]+\] *(\d+)%", err)]
    check(overall and overall == sorted(overall) and overall[-1] == 100,
          f"the all bar went back or did not end full: {overall}\n{err}")


def not_processed_named(case):
    """Inputs that were skipped make the status 1 and are named at the end; names reach
    the terminal and the run log with their control characters escaped."""
    hostile = "\x1b[31mred\nforged.txt"
    write(os.path.join(case.data, "in", "a.txt"), b"alpha")
    write(os.path.join(case.data, "in", hostile), b"beta")
    pwfile = os.path.join(case.name, "pw")
    write(pwfile, b"secret1\n")
    r = run_script(case, ["--password-file", pwfile, "-e", "in"])
    check(r.returncode == 0, r.stderr.decode())
    r = run_script(case, ["--password-file", pwfile, "-e", "in"])
    err = r.stderr.decode(errors="replace")
    check(r.returncode == 1, f"status {r.returncode} for a run that processed nothing:\n{err}")
    check("Quorvane: None of the files given can be encrypted:" in err, err)
    check(err.count("ALREADY ENCRYOPTED: ") >= 2, err)
    check("\x1b" not in err and "\\x1b[31mred\\nforged.txt" in err, repr(err))
    # The same for the run log: one line per entry, whatever a name holds.
    r = run_script(case, ["--password-file", pwfile, "-d", os.path.join("in", "a.txt.QRVN"),
                          os.path.join("in", hostile + ".gone")])
    check(r.returncode == 1, r.stderr.decode())
    check("NOT FOUND" in run_log(case), run_log(case))
    log = run_log(case)
    check("\x1b" not in log and "forged" not in log.replace("\\nforged", ""), repr(log))


def digest_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def lock_again(case):
    """-f on a terminal keeps the encrypted file until the answer: Enter replaces it with the
    edits, k removes it and reminds, Ctrl-C leaves both; a file deleted or given a second
    link meanwhile is not locked. Whatever is left readable, the next start names it."""
    pwfile = os.path.join(case.name, "pw")
    write(pwfile, b"secret1\n")
    notes = os.path.join(case.data, "notes.txt")
    real = os.path.join(os.path.realpath(case.data), "notes.txt")
    # answer, status, end line, what is left: (plain, encrypted), still named next time
    table = [
        ("\n", 0, "1 file decrypted and locked again", (False, True), False),
        ("k\n", 0, "1 file decrypted, kept readable", (True, False), True),
        ("\x03", 2, "notes.txt left decrypted beside notes.txt.QRVN", (True, True), True),
        ("delete", 1, "not locked: deleted before locking: " + real, (False, True), False),
        ("link", 1, "not locked: it has another link: the plain text would stay readable "
         "there", (True, True), True),
    ]
    for answer, expected, said, left, named in table:
        for n in os.listdir(case.data):
            os.remove(os.path.join(case.data, n))
        write(notes, b"first draft")
        r = run_script(case, ["--password-file", pwfile, "--aes", "--zip", "-e", "notes.txt"])
        check(r.returncode == 0, r.stderr.decode())
        before = digest_of(notes + ".QRVN")
        t = Terminal(case, ["--no-open", "-f", "notes.txt.QRVN"])
        t.expect(r"Password \(5-10 characters\): ")
        t.type("secret1\n")
        t.expect("Decrypted: " + re.escape(notes))
        t.expect(r"Press Enter to lock notes\.txt again, or type k and Enter to keep it "
                 r"decrypted\. ")
        check(digest_of(notes + ".QRVN") == before, "the encrypted file went before the answer")
        check("OPENED, NOT LOCKED AGAIN: " + real in run_log(case), run_log(case))
        if answer == "delete":
            os.remove(notes)
            t.type("\n")
        elif answer == "link":
            os.link(notes, notes + ".backup")
            t.type("\n")
        else:
            write(notes, b"second draft")
            t.type(answer)
        status = t.wait()
        out = t.text()
        check(status == expected, f"{answer!r}: status {status}:\n{out}")
        check(said in out, f"{answer!r}: no {said!r} in\n{out}")
        check((os.path.exists(notes), os.path.exists(notes + ".QRVN")) == left,
              f"{answer!r}: left {sorted(os.listdir(case.data))}")
        if answer == "\n":
            check("Locked as notes.txt.QRVN. Close notes.txt in your editor without saving."
                  in out, out)
            r = run_script(case, ["--password-file", pwfile, "-d", "notes.txt.QRVN"])
            check(r.returncode == 0 and open(notes, "rb").read() == b"second draft",
                  "the edits did not come back")
        if answer == "link":
            os.remove(notes + ".backup")
        # The next start, whatever it is asked to do, says what is still readable.
        r = run_script(case, ["--no"])
        err = r.stderr.decode()
        check((real + " was opened from notes.txt.QRVN and not locked again" in err) == named,
              f"{answer!r}: next start:\n{err}")


def ctrl_c_while_locking(case):
    """Ctrl-C while a large opened file is being locked again: the engine stops after its
    chunk, the partial output and the work folder go, the plain file and its encrypted
    file are as they were, and the end says so with status 2."""
    pwfile = os.path.join(case.name, "pw")
    write(pwfile, b"secret1\n")
    doc = os.path.join(case.data, "doc.bin")
    write(doc, os.urandom(1 << 20) * 48)
    r = run_script(case, ["--password-file", pwfile, "-e", "doc.bin"])
    check(r.returncode == 0, r.stderr.decode())
    before = digest_of(doc + ".QRVN")
    case.env["QUORVANE_TEST_STOP_AT"] = "locking"
    t = Terminal(case, ["--no-open", "-f", "doc.bin.QRVN"])
    t.expect(r"Password \(5-10 characters\): ")
    t.type("secret1\n")
    t.expect(r"Press Enter to lock doc\.bin again")
    plain = digest_of(doc)
    t.type("\n")
    status = ctrl_c_while_stopped(t, "while locking")
    out = t.text()
    check(status == 2, f"status {status}:\n{out}")
    check("stopped while locking: doc.bin left decrypted" in out, out)
    check("kept decrypted" not in out.lower(), out)
    check(sorted(os.listdir(case.data)) == ["doc.bin", "doc.bin.QRVN"], os.listdir(case.data))
    check(digest_of(doc) == plain and digest_of(doc + ".QRVN") == before, "a file changed")


def usage_and_masking_checks(case):
    """Wrong switches and refused masking settings end with 64 and the dialog's texts."""
    write(os.path.join(case.data, "a.txt"), b"abc")
    pwfile = os.path.join(case.name, "pw")
    write(pwfile, b"secret1\n")
    TRY = "wrong usage"
    longpw = os.path.join(case.name, "long-pw")
    write(longpw, b"elevenchars\n")
    table = [
        # A password longer than 10 is never cut to fit.
        (["--password-file", longpw, "-e", "a.txt"], None, "it is never cut"),
        (["--frobnicate", "-e", "a.txt"], TRY, "unknown option --frobnicate"),
        (["--password-fd", "3", "--password-file", pwfile, "-e", "a.txt"], TRY,
         "cannot be given together"),
        (["--password-fd", "x", "-e", "a.txt"], TRY, "file descriptor number"),
        (["--password-file", pwfile, "--password-file", pwfile, "-e", "a.txt"], TRY,
         "--password-file given twice"),
        (["-f"], TRY, "-f needs a path"),
        (["a.txt"], TRY, 'unknown mode "a.txt"'),
        (["--zip", "Notes"], TRY, '--zip takes no value, and "Notes" is not a mode'),
        (["--password-file", os.path.join(case.name, "missing"), "-e", "a.txt"], None,
         "cannot read the password file"),
        (["--mask-ext=remove", "-e", "a.txt"], TRY, "--mask-ext=remove needs"),
        (["--mask-ext=fixed:   ", "-e", "a.txt"], None, "The extension name cannot be empty!"),
        (["--mask-ext=fixed:.a/b", "-e", "a.txt"], None,
         'The extension cannot contain the character "/"!'),
        (["--mask-ext=fixed:EXT", "--no", "-e", "a.txt"], None,
         "If you omit the dot, the extension will become part of the filename"),
        (["--mask-ext=fixed:EXT", "-e", "a.txt"], None, "no terminal to answer"),
        (["--mask-name=keep", "--no-qrvn-ext", "-e", "a.txt"], None,
         "Incorrect parameters! The original file name cannot be the same as the destination"
         " file name!"),
        # A script's empty $FILES, a second mode, and a run's switch without a mode.
        (["-e"], TRY, "no file given"),
        (["-d", ""], TRY, "no file given"),
        ([], TRY, "no file given"),
        (["-d", "-e", "a.txt"], TRY, "-e after the mode -d"),
        (["--aes"], TRY, "--aes needs a mode"),
    ]
    for args, kind, text in table:
        r = run_script(case, ["--password-file", pwfile] + args
                       if "--password-file" not in args and "--password-fd" not in args
                       else args)
        err = r.stderr.decode()
        check(r.returncode == 64, f"{args}: status {r.returncode}\n{err}")
        check(text in err, f"{args}: no {text!r} in\n{err}")
        # Wrong usage is one line that says where the usage is, not the usage itself.
        if kind == TRY:
            check(len(err.splitlines()) == 1 and "Try 'quorvane --help'" in err,
                  f"{args}: not one line with the hint:\n{err}")
        check(sorted(snapshot(case.data)) == ["a.txt"], f"{args} changed files")

    # Typed, it is refused the same way, before the confirmation is asked.
    t = Terminal(case, ["-e", "a.txt"])
    t.expect(r"Password \(5-10 characters\): ")
    t.type("elevenchars\n")
    check(t.wait() == 64, f"status {t.status}\n{t.text()}")
    check("it is never cut" in t.text() and "Confirm" not in t.text(), t.text())
    check(sorted(snapshot(case.data)) == ["a.txt"], "a long password changed files")

    # A fixed extension without a dot, accepted with --yes, is glued to the name.
    r = run_script(case, ["--password-file", pwfile, "--yes", "--mask-ext=fixed:EXT",
                          "--no-qrvn-ext", "-e", "a.txt"])
    check(r.returncode == 0, r.stderr.decode())
    check(sorted(snapshot(case.data)) == ["aEXT"], sorted(snapshot(case.data)))

    r = run_script(case, ["--help"])
    check(r.returncode == 0 and b"--password-fd" in r.stdout, r.stdout.decode())

    # In a terminal too, a mode without a path does not wait for other copies, and a
    # cipher switch alone does not ask about the integration.
    for args, text in ((["--tty", "-e"], "no file given"), (["--tty", "--aes"], "needs a mode")):
        t = Terminal(case, args)
        check(t.wait() == 64, f"{args}: status {t.status}\n{t.text()}")
        check(text in t.text() and "[y/N]" not in t.text(), f"{args}: {t.text()}")


def no_arguments(case):
    """Started bare without a terminal: says what the integration state is, changes nothing."""
    r = run_script(case, [])
    err = r.stderr.decode()
    check(r.returncode == 0, err)
    check('The "QRVN" extension is not installed' in err, err)
    check("[No: no terminal to answer; use --yes or --no]" in err, err)


def failed_installation(case):
    """An installation whose file-manager files cannot be written says what failed and
    where, ends with 1, and takes its keys back: the next start says "not installed"."""
    env = dict(case.env, XDG_CONFIG_HOME=os.path.join(case.name, "config"),
               XDG_DATA_HOME=os.path.join(case.name, "not-a-folder"))
    write(env["XDG_DATA_HOME"], b"")
    r = subprocess.run([tt.PROGRAM, "--yes"], cwd=case.data, env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, start_new_session=True, timeout=tt.TIMEOUT)
    err = r.stderr.decode()
    check(r.returncode == 1, f"status {r.returncode}:\n{err}")
    check("could not be installed" in err and env["XDG_DATA_HOME"] in err, err)
    check("Successfully installed" not in err, err)
    r = subprocess.run([tt.PROGRAM, "--no"], cwd=case.data, env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, start_new_session=True, timeout=tt.TIMEOUT)
    check('The "QRVN" extension is not installed' in r.stderr.decode(), r.stderr.decode())


def progress_reader_gone(case):
    """A reader of the progress that goes away does not end the run half-way."""
    write(os.path.join(case.data, "f.bin"), os.urandom(20 << 20))
    before = snapshot(case.data)
    fd = password_pipe("secret1\n")
    p = subprocess.Popen([tt.PROGRAM, f"--password-fd={fd}", "-e", "f.bin"], cwd=case.data,
                         env=case.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, pass_fds=(fd,), start_new_session=True)
    os.close(fd)
    p.stderr.close()
    check(p.wait(timeout=tt.TIMEOUT) == 0, f"status {p.returncode}")
    check(sorted(snapshot(case.data)) == ["f.bin.QRVN"], sorted(snapshot(case.data)))
    fd = password_pipe("secret1\n")
    r = run_script(case, [f"--password-fd={fd}", "-d", "f.bin.QRVN"], pass_fds=(fd,))
    os.close(fd)
    check(r.returncode == 0 and snapshot(case.data) == before, r.stderr.decode())


def nul_passwords(case):
    """A password with a NUL byte anywhere is refused before any file is touched, from a
    descriptor and from a file: the header could never give it back."""
    write(os.path.join(case.data, "a.txt"), b"alpha")
    before = snapshot(case.data)
    pwfile = os.path.join(case.name, "pw")
    for pwd in (b"secret1\0", b"\0secret1", b"sec\0ret1"):
        r_fd, w_fd = os.pipe()
        os.write(w_fd, pwd + b"\n")
        os.close(w_fd)
        write(pwfile, pwd + b"\n")
        for args, fds in (([f"--password-fd={r_fd}"], (r_fd,)), (["--password-file", pwfile], ())):
            r = run_script(case, args + ["-e", "a.txt"], pass_fds=fds)
            err = r.stderr.decode()
            check(r.returncode == 2, f"{pwd!r} {args}: status {r.returncode}\n{err}")
            check("The password contains characters that cannot be used" in err, err)
            check(snapshot(case.data) == before, f"{pwd!r} changed the files")
        os.close(r_fd)


def acl_tools(folder):
    """Whether setfacl and setfattr work on this folder's file system."""
    probe = os.path.join(folder, ".probe")
    write(probe, b"")
    try:
        ok = subprocess.run(["setfacl", "-m", "u:nobody:r", probe],
                            capture_output=True).returncode == 0
        os.setxattr(probe, "user.probe", b"1")
        return ok
    except (OSError, FileNotFoundError):
        return False
    finally:
        os.unlink(probe)


def access_rights(path):
    """The ACL (numeric, without the header) and the user.* attributes of a file."""
    acl = subprocess.run(["getfacl", "-n", "--omit-header", path], capture_output=True,
                         check=True).stdout.decode()
    attrs = {n: os.getxattr(path, n) for n in os.listxattr(path) if n.startswith("user.")}
    return acl, attrs


def access_rights_kept(case):
    """A file's ACL and user attributes go into its encrypted file and come back out of it,
    with and without the ZIP step."""
    if not acl_tools(case.data):
        print("SKIP: the file system keeps no ACLs or user attributes")
        return
    pwfile = os.path.join(case.name, "pw")
    write(pwfile, b"secret1\n")
    for zip_step in ([], ["--zip"]):
        path = os.path.join(case.data, "f.txt")
        write(path, b"shared with one other person")
        os.chmod(path, 0o640)
        subprocess.run(["setfacl", "-m", "u:nobody:r", path], check=True)
        os.setxattr(path, "user.note", b"from the team")
        rights = access_rights(path)
        check("user:65534:r--" in rights[0], rights[0])
        r = run_script(case, ["--password-file", pwfile] + zip_step + ["-e", "f.txt"])
        check(r.returncode == 0, r.stderr.decode())
        check(access_rights(path + ".QRVN") == rights,
              f"{zip_step} encrypted: {access_rights(path + '.QRVN')} != {rights}")
        r = run_script(case, ["--password-file", pwfile, "-d", "f.txt.QRVN"])
        check(r.returncode == 0, r.stderr.decode())
        check(access_rights(path) == rights, f"{zip_step} decrypted: {access_rights(path)}")
        check("NOT KEPT" not in r.stderr.decode(), r.stderr.decode())
        os.unlink(path)

    # A folder's default ACL, which a file made before it never took, is not added to it.
    path = os.path.join(case.data, "g.txt")
    write(path, b"older than the folder's rule")
    rights = access_rights(path)
    subprocess.run(["setfacl", "-d", "-m", "u:nobody:rw", case.data], check=True)
    for mode, name in (("-e", "g.txt"), ("-d", "g.txt.QRVN")):
        r = run_script(case, ["--password-file", pwfile, mode, name])
        check(r.returncode == 0, r.stderr.decode())
        result = path + ".QRVN" if mode == "-e" else path
        check(access_rights(result) == rights, f"{mode}: {access_rights(result)} != {rights}")


def access_rights_refused(case):
    """Another user who may write a file only through its ACL encrypts it: the new file is
    that user's, so the ACL cannot go with it. The file is processed and named, the status
    says so, and the owning group gets nothing the ACL did not give it."""
    if os.geteuid() != 0 or not acl_tools(case.data):
        print("SKIP: needs root and a file system with ACLs")
        return
    nobody = 65534
    for folder in (case.name, os.path.join(case.name, "logs"), os.path.join(case.name, "runtime"),
                   case.data):
        os.chown(folder, nobody, nobody)
    path = os.path.join(case.data, "f.txt")
    write(path, b"root's, shared through an ACL")
    os.chmod(path, 0o600)
    subprocess.run(["setfacl", "-m", "u:nobody:rw,g::-,m::rw", path], check=True)
    pwfile = os.path.join(case.name, "pw")
    write(pwfile, b"secret1\n")
    os.chown(pwfile, nobody, nobody)
    r = subprocess.run([tt.PROGRAM, "--password-file", pwfile, "-e", "f.txt"], cwd=case.data,
                       env=case.env, stdin=subprocess.DEVNULL, capture_output=True,
                       start_new_session=True, timeout=tt.TIMEOUT, user=nobody, group=nobody,
                       extra_groups=[])
    err = r.stderr.decode()
    check(r.returncode == 1, f"status {r.returncode}:\n{err}")
    line = f"ACCESS RIGHTS NOT KEPT: {os.path.realpath(path)}.QRVN - the ACL: "
    check(line in err, err)
    check(line in run_log(case), run_log(case))
    check(sorted(snapshot(case.data)) == ["f.txt.QRVN"], sorted(snapshot(case.data)))
    check(os.stat(path + ".QRVN").st_mode & 0o077 == 0,
          oct(os.stat(path + ".QRVN").st_mode))


def input_replaced_after_check(case):
    """An input replaced by a link to another file after the run looked at it is refused
    and named; neither file is touched and nothing is encrypted."""
    path = os.path.join(case.data, "a.txt")
    write(path, b"the file that was checked")
    other = os.path.join(case.name, "other.txt")
    write(other, b"someone else's file")
    pwfile = os.path.join(case.name, "pw")
    write(pwfile, b"secret1\n")
    p = subprocess.Popen([tt.PROGRAM, "--password-file", pwfile, "-e", "a.txt"], cwd=case.data,
                         env=dict(case.env, QUORVANE_TEST_STOP_AT="input-checked"),
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, start_new_session=True)
    _, status = os.waitpid(p.pid, os.WUNTRACED)
    check(os.WIFSTOPPED(status), f"the program ended instead: {status}")
    os.rename(path, path + ".kept")
    os.symlink(other, path)
    os.kill(p.pid, signal.SIGCONT)
    _, err = p.communicate(timeout=tt.TIMEOUT)
    err = err.decode()
    check(p.returncode == 1, f"status {p.returncode}:\n{err}")
    check(f"{os.path.realpath(case.data)}/a.txt (replaced since it was checked)" in err, err)
    check(os.path.islink(path), "the link was replaced")
    check(sorted(os.listdir(case.data)) == ["a.txt", "a.txt.kept"], os.listdir(case.data))
    with open(other, "rb") as f:
        check(f.read() == b"someone else's file", "the other file changed")


def no_window_libraries(case):
    """A run in the terminal maps Qt's core and its local sockets, and none of the GUI,
    widget or picture libraries (they cost every start their loading time and memory)."""
    write(os.path.join(case.data, "a.txt"), b"abc" * 100000)
    case.env["QUORVANE_TEST_STOP_AT"] = "first-status"
    fd = password_pipe("secret1\n")
    p = subprocess.Popen([tt.PROGRAM, "--password-fd", str(fd), "--aes", "--zip", "-e",
                          "a.txt"], cwd=case.data, env=case.env, pass_fds=(fd,),
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, start_new_session=True)
    os.close(fd)
    try:
        _, status = os.waitpid(p.pid, os.WUNTRACED)
        check(os.WIFSTOPPED(status), "the program did not stop at its first status")
        with open(f"/proc/{p.pid}/maps") as f:
            libs = {os.path.basename(line.split()[-1]) for line in f if ".so" in line}
    finally:
        os.kill(p.pid, signal.SIGCONT)
    check(p.wait(timeout=tt.TIMEOUT) == 0, p.stderr.read().decode())
    check(any(n.startswith("libQt6Core.so") for n in libs), sorted(libs))
    window = re.compile(r"libQt6(Gui|Widgets|Svg|OpenGL|XcbQpa)\.so|libX11\.|libxcb\.|window\.so")
    loaded = sorted(n for n in libs if window.match(n))
    check(not loaded, f"the terminal face loaded {loaded}")


def window_module_missing(case):
    """A program copied without its window module says so and ends with 1 when a window
    is wanted, and still runs in the terminal."""
    lone = os.path.join(case.root, "bin", "Quorvane")
    os.makedirs(os.path.dirname(lone))
    shutil.copy2(tt.PROGRAM, lone)
    r = subprocess.run([lone, "-e", "a.txt"], cwd=case.data, env=dict(case.env, DISPLAY=":99"),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=tt.TIMEOUT)
    err = r.stderr.decode()
    check(r.returncode == 1, f"status {r.returncode}: {err}")
    check("Quorvane: cannot load the window (" in err and "--tty" in err, err)
    r = subprocess.run([lone, "--version"], env=dict(case.env, DISPLAY=":99"),
                       capture_output=True, timeout=tt.TIMEOUT)
    check(r.returncode == 0 and b"Quorvane Encryptor v." in r.stdout, r.stdout + r.stderr)


def list_files(case):
    """--list: the password once, a line per file with the name it was encrypted from
    (masked names too), nothing written, no log; the status says whether all were listed."""
    write(os.path.join(case.data, "in", "report.odt"), b"r" * 5000)
    write(os.path.join(case.data, "in", "sub", "a\x1bb.txt"), b"tiny")
    pwfile = os.path.join(case.name, "pw")
    write(pwfile, b"s3cret-pw\n")
    r = run_script(case, ["--password-file", pwfile, "--aes", "--zip", "--mask-name=random",
                          "-e", "in"])
    check(r.returncode == 0, r.stderr.decode())
    write(os.path.join(case.data, "in", "plain.txt"), b"not encrypted")
    before = snapshot(case.root)
    masked = [p for p in snapshot(case.data) if p.endswith(".QRVN")]
    check(len(masked) == 2 and not any("report" in p for p in masked), masked)

    t = Terminal(case, ["--tty", "--list", "in"])
    t.expect(r"Password \(5-10 characters\): ")
    t.type("abc\n")
    t.expect("The password length must be between 5 and 10 characters")
    t.expect_count(r"Password \(5-10 characters\): ", 2)
    t.type("s3cret-pw\n")
    # A plain file in a folder is named, and no failure; named itself, it is one.
    check(t.wait() == 0, f"status {t.status}:\n{t.text()}")
    out = t.text()
    check("s3cret" not in out, "the password was echoed")
    for path in masked:
        name = "report.odt (AES, ZIP, 5000 bytes)" if path.count("/") == 1 else \
            "a\\x1bb.txt (AES, ZIP, 4 bytes)"
        check(f"{path}: {name}" in out, f"{path}: {name} not in\n{out}")
    check("in/plain.txt: not encrypted" in out, out)
    check(snapshot(case.root) == before, "listing changed files")
    check(os.listdir(case.logs) == [], os.listdir(case.logs))

    r = run_script(case, ["--password-file", pwfile, "--list", "in", "in/plain.txt"])
    check(r.returncode == 1, r.stderr.decode())
    check(r.stdout.decode().count("in/plain.txt: not encrypted") == 2, r.stdout.decode())
    os.unlink(os.path.join(case.data, "in", "plain.txt"))
    r = run_script(case, ["--password-file", pwfile, "--list", "in"])
    check(r.returncode == 0, r.stderr.decode())
    check(len(r.stdout.decode().splitlines()) == 2, r.stdout.decode())
    write(pwfile, b"wrong-pw\n")
    r = run_script(case, ["--password-file", pwfile, "--list", "in", "gone"])
    out = r.stdout.decode()
    check(r.returncode == 1 and out.count(": wrong password\n") == 2, out)
    check("gone: not found" in out, out)
    write(pwfile, b"abc\n")
    r = run_script(case, ["--password-file", pwfile, "--list", "in"])
    check(r.returncode == 2 and b"must be between 5 and 10" in r.stderr, r.stderr.decode())
    r = run_script(case, ["--list", "in"])
    check(r.returncode == 2 and b"--password-fd" in r.stderr, r.stderr.decode())
    r = run_script(case, ["--list", "-d", "in"])
    check(r.returncode == 64, r.stderr.decode())
    check(os.listdir(case.logs) == [], os.listdir(case.logs))


CASES = {f.__name__: f for f in (list_files, interactive_roundtrip, wrong_password, nothing_to_do,
                                  ctrl_c_large_file,
                                  ctrl_c_at_prompt, script_password, overall_bar_by_bytes,
                                  usage_and_masking_checks,
                                  no_arguments, failed_installation, progress_reader_gone,
                                  not_processed_named, lock_again, nul_passwords,
                                  access_rights_kept, access_rights_refused,
                                  input_replaced_after_check, ctrl_c_while_locking,
                                  no_window_libraries, window_module_missing)}


if __name__ == "__main__":
    tt.main(CASES)
