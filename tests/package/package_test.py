#!/usr/bin/env python3
"""The Debian package made from the build, checked by Debian's own tools.

Usage: package_test.py BUILD_DIR PROGRAM CASE   (CASE: one of the functions in CASES)

PROGRAM is the built program, whose --help lists the switches the manual page must
describe. Every case works in its own temporary folder.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qrvn_testlib as tt  # noqa: E402
from qrvn_testlib import check  # noqa: E402

APP_ID = "org.quorvane.Quorvane"


def run(argv, **kw):
    """Runs argv and returns its result; its output is kept for the failure message."""
    r = subprocess.run(argv, capture_output=True, text=True, timeout=kw.pop("timeout", 600), **kw)
    return r


def run_ok(argv, **kw):
    r = run(argv, **kw)
    check(r.returncode == 0,
          f"{' '.join(argv)} failed ({r.returncode}):\n{r.stdout}\n{r.stderr}")
    return r


def plain_env(home):
    """No display and a home of our own, so that nothing of the user's is read or written."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("XDG_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=home, QUORVANE_LOG_DIR=os.path.join(home, "logs"), LC_ALL="C.UTF-8")
    # A hand-over channel of its own: copies that other tests run at the same time must
    # not take this one's start.
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = runtime
    return env


def build_package(build, out):
    run_ok(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out])
    debs = [n for n in os.listdir(out) if n.endswith(".deb")]
    check(len(debs) == 1, f"one package expected in {out}: {debs}")
    return os.path.join(out, debs[0])


def window_face(root, program, tmp):
    """The installed program shows its window from the module installed beside it (here
    the offscreen platform's, stopped at the home view)."""
    home = os.path.join(tmp, "home-window")
    env = dict(plain_env(home), DISPLAY=":99", QT_QPA_PLATFORM="offscreen",
               QUORVANE_TEST_STOP_AT="home-view")
    p = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         start_new_session=True)
    try:
        _, status = os.waitpid(p.pid, os.WUNTRACED)
        if not os.WIFSTOPPED(status):
            p.returncode = os.waitstatus_to_exitcode(status)
            tt.fail(f"no home view ({p.returncode}): {p.stderr.read().decode()}")
        with open(f"/proc/{p.pid}/maps") as f:
            maps = f.read()
    finally:
        p.kill()
        p.wait()
    module = f"{root}/usr/lib/quorvane/faces/window.so"
    check(module in maps, f"{module} not loaded")
    check("libQt6Widgets.so" in maps, "the window face runs without Qt's widgets")


def deb_package(build, program, tmp):
    deb = build_package(build, os.path.join(tmp, "out"))
    arch = run_ok(["dpkg", "--print-architecture"]).stdout.strip()
    version = run_ok([program, "--version"], env=plain_env(tmp)).stdout.split("v.")[-1].strip()
    check(os.path.basename(deb) == f"quorvane_{version}_{arch}.deb",
          f"package name {os.path.basename(deb)} for version {version} on {arch}")

    # The contents: every part of the installation, owned by root, nothing else at the top.
    listing = run_ok(["dpkg-deb", "-c", deb]).stdout
    print(listing)
    entries = {}
    for line in listing.splitlines():
        fields = line.split(None, 5)
        entries[fields[5].split(" -> ")[0].lstrip(".")] = fields
    share = "/usr/share"
    wanted = ["/usr/bin/quorvane", "/usr/lib/quorvane/faces/window.so",
              f"{share}/applications/{APP_ID}.desktop",
              f"{share}/metainfo/{APP_ID}.metainfo.xml",
              f"{share}/mime/packages/quorvane.xml",
              f"{share}/icons/hicolor/scalable/apps/{APP_ID}.svg",
              f"{share}/icons/hicolor/scalable/mimetypes/application-x-quorvane.svg",
              f"{share}/man/man1/quorvane.1.gz",
              f"{share}/bash-completion/completions/quorvane",
              f"{share}/doc/quorvane/copyright",
              f"{share}/doc/quorvane/changelog.gz",
              f"{share}/quorvane/help/user-guide.html"]
    wanted += [f"{share}/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in (16, 32, 48, 256)]
    wanted += [f"{share}/icons/hicolor/{s}x{s}/mimetypes/application-x-quorvane.png"
               for s in (16, 22, 24, 32, 48, 64, 128, 256)]
    # The menu extensions that the build made, where their file managers load them.
    extensions = []
    for fm, module in (("nautilus", "libnautilus-extension-4"), ("caja", "libcaja-extension"),
                       ("nemo", "libnemo-extension")):
        if os.path.exists(os.path.join(build, "shell", "extensions", fm, f"libquorvane-{fm}.so")):
            folder = run_ok(["pkg-config", "--variable=extensiondir", module]).stdout.strip()
            extensions.append(f"{folder}/libquorvane-{fm}.so")
    wanted += extensions
    for path in wanted:
        check(path in entries, f"{path} missing from the package")
    for path, fields in entries.items():
        check(fields[1] == "root/root", f"{path} owned by {fields[1]}")
        check(path == "/" or path.startswith("/usr/"), f"{path} outside /usr")
    check(entries["/usr/bin/quorvane"][0] == "-rwxr-xr-x", "the program is not executable")

    # The control data: computed library dependencies, the Wayland plugin, no scripts.
    depends = run_ok(["dpkg-deb", "-f", deb, "Depends"]).stdout
    print("Depends:", depends)
    for lib in ("libc6", "libssl3", "libqt6widgets6", "libqt6dbus6", "qt6-wayland"):
        check(re.search(rf"\b{lib}\b", depends), f"Depends lacks {lib}: {depends}")
    # The extensions use the library of the file manager that loads them: none is needed.
    check(not re.search(r"lib(nautilus|caja|nemo)-extension", depends), f"Depends: {depends}")
    # The desktop's own file chooser comes through its portal.
    recommends = run_ok(["dpkg-deb", "-f", deb, "Recommends"]).stdout
    check("xdg-desktop-portal" in recommends, f"Recommends lacks the portal: {recommends}")
    control = os.path.join(tmp, "control")
    run_ok(["dpkg-deb", "-e", deb, control])
    scripts = sorted(set(os.listdir(control)) - {"control", "md5sums"})
    check(not scripts, f"maintainer scripts in the package: {scripts}")

    root = os.path.join(tmp, "root")
    run_ok(["dpkg-deb", "-x", deb, root])
    # The user guide is a page whose every picture is installed beside it.
    help_dir = f"{root}{share}/quorvane/help"
    with open(os.path.join(help_dir, "user-guide.html"), encoding="utf-8") as f:
        page = f.read()
    check(page.startswith("<!DOCTYPE html>") and "<h1>" in page and "![" not in page,
          "the guide is not an HTML page")
    pictures = re.findall(r'<img src="([^"]+)"', page)
    check(pictures, "the guide shows no pictures")
    for src in pictures:
        check(not re.match(r"[a-z]+:|/", src), f"the guide's picture {src} is not beside it")
        check(os.path.isfile(os.path.join(help_dir, src)), f"{src} of the guide is not installed")
    desktop = f"{root}{share}/applications/{APP_ID}.desktop"
    r = run_ok(["desktop-file-validate", desktop])
    check("error" not in r.stdout, r.stdout)
    run_ok(["appstreamcli", "validate", "--no-net", f"{root}{share}/metainfo/{APP_ID}.metainfo.xml"])

    # Lintian: no error; its warnings are printed for the record.
    r = run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", "--display-info", deb])
    print("lintian:\n" + r.stdout + r.stderr)
    check(r.returncode == 0, "lintian reports errors")

    # The manual page renders without warnings and names every switch of --help.
    page = f"{root}{share}/man/man1/quorvane.1.gz"
    env = dict(plain_env(tmp), MANWIDTH="80", MAN_KEEP_FORMATTING="")
    r = run_ok(["man", "--warnings", "-l", "-Tutf8", page], env=env)
    check(not r.stderr.strip(), f"manual page warnings:\n{r.stderr}")
    text = re.sub(r".\x08", "", r.stdout)  # overstrikes of bold and underlined words
    text = text.replace("\u2010", "-")
    usage = run_ok([program, "--help"], env=plain_env(tmp)).stdout
    # The usage names the command as it is installed, not the build's program file.
    check(re.match(r"Usage: quorvane ", usage) and not re.search(r"Quorvane \[", usage),
          usage.splitlines()[0])
    switches = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|-[edf])\b", usage))
    check(len(switches) > 15, f"switches not found in --help: {switches}")
    missing = sorted(s for s in switches if not re.search(rf"(?<![\w-]){re.escape(s)}(?![\w-])", text))
    check(not missing, f"switches of --help missing from the manual page: {missing}")
    for section in ("EXIT STATUS", "FILES", "ENVIRONMENT"):
        check(section in text, f"no {section} section")
    for status in ("0", "1", "2", "64"):
        check(re.search(rf"^\s+{status}\s", text, re.M), f"exit status {status} not described")

    # The installed program runs from the extraction and knows its version.
    program_copy = f"{root}/usr/bin/quorvane"
    r = run_ok([program_copy, "--version"], env=plain_env(tmp))
    check(r.stdout.strip() == f"Quorvane Encryptor v.{version}", r.stdout)
    window_face(root, program_copy, tmp)

    # Its per-user integration names the installed command, not the build's program.
    home = os.path.join(tmp, "home")
    os.makedirs(home)
    r = run([program_copy, "--tty", "--yes"], env=plain_env(home), timeout=60)
    check(r.returncode == 0, f"integration failed ({r.returncode}):\n{r.stdout}\n{r.stderr}")
    data = os.path.join(home, ".local", "share")
    with open(os.path.join(data, "applications", "quorvane.desktop")) as f:
        execs = [l for l in f.read().splitlines() if l.startswith("Exec=")]
    check(execs == [f"Exec={program_copy} -f %f"], f"per-user entry: {execs}")
    with open(os.path.join(data, "quorvane", "menu-command")) as f:
        check(f"program='{program_copy}'\n" in f.read(), "the menus' command")
    # One MIME type for the encrypted files, whichever of the two packages defines it.
    with open(os.path.join(data, "mime", "packages", "quorvane.xml")) as f:
        user = [l for l in f.read().splitlines() if not l.startswith("<!--")]
    with open(f"{root}{share}/mime/packages/quorvane.xml") as f:
        system = f.read().splitlines()
    check(user == system, f"the MIME packages differ:\n{user}\n{system}")

    package_removed(root, program_copy, tmp)


def package_removed(root, program, tmp):
    """Ticked from the installed program, then the package removed: no menu item is left
    that does nothing. The extracted tree stands in for the installation."""
    share = f"{root}/usr/share"
    home = os.path.join(tmp, "home-installed")
    os.makedirs(home)
    bin_dir = os.path.join(tmp, "bin")
    os.makedirs(bin_dir)
    note = os.path.join(tmp, "notification")
    with open(os.path.join(bin_dir, "notify-send"), "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" > '{note}'\n")
    os.chmod(os.path.join(bin_dir, "notify-send"), 0o755)
    env = dict(plain_env(home), XDG_DATA_DIRS=f"{share}:/usr/share",
               PATH=f"{bin_dir}:{os.environ['PATH']}")
    r = run([program, "--tty", "--yes"], env=env, timeout=60)
    check(r.returncode == 0, f"integration failed ({r.returncode}):\n{r.stdout}\n{r.stderr}")
    data = os.path.join(home, ".local", "share")
    config = os.path.join(home, ".config")
    # The package's entry, type and icons serve: nothing of them in the home.
    for own in ("applications/quorvane.desktop", "mime/packages/quorvane.xml", "icons"):
        check(not os.path.exists(os.path.join(data, own)), f"{own} written beside the package's")
    with open(os.path.join(config, "mimeapps.list")) as f:
        check("application/x-quorvane=org.quorvane.Quorvane.desktop;" in f.read(), "default")
    menus = [os.path.join(data, p) for p in (
        "nautilus/scripts/ENCRYPT", "nautilus/scripts/DE-CRYPT",
        "nemo/actions/quorvane-1-encrypt.nemo_action",
        "nemo/actions/quorvane-2-decrypt.nemo_action",
        "kio/servicemenus/quorvane-encrypt.desktop",
        "kio/servicemenus/quorvane-decrypt.desktop", "quorvane/menu-command")]
    menus += [os.path.join(config, p) for p in ("caja/scripts/ENCRYPT", "caja/scripts/DE-CRYPT")]
    for m in menus:
        check(os.path.exists(m), f"{m} missing")

    shutil.rmtree(f"{root}/usr")  # apt-get remove --purge
    r = run([os.path.join(config, "caja", "scripts", "DE-CRYPT"), "/tmp/x.QRVN"], env=env)
    check(r.returncode == 1, f"menu of a removed program: {r.returncode}\n{r.stderr}")
    with open(note) as f:
        said = f.read()
    print("notification:", said)
    check("Quorvane Encryptor is no longer installed" in said, said)
    for m in menus:
        check(not os.path.exists(m), f"{m} left after the package was removed")
    # Thunar's file and the folders were made by the installation, and go with it.
    for made in (os.path.join(config, "Thunar"), os.path.join(data, "quorvane"),
                 os.path.join(config, "quorvane", "created")):
        check(not os.path.exists(made), f"{made} left after the package was removed")
    check(not os.path.exists(os.path.join(config, "quorvane", "keys")), "the integration's keys left")


def completion(build, program, tmp):
    """The bash completion offers the switches and the values of the masking rules."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                          "quorvane.bash-completion")
    base = "/usr/share/bash-completion/bash_completion"
    check(os.path.exists(base), "bash-completion is not installed")

    def complete(*words):
        line = "quorvane " + " ".join(words)
        probe = (f"source {base}; source {script}; COMP_LINE='{line}'; COMP_POINT=${{#COMP_LINE}};"
                 f" COMP_WORDS=(quorvane {' '.join(words)}); COMP_CWORD={len(words)};"
                 " _quorvane; printf '%s\\n' \"${COMPREPLY[@]}\"")
        return run_ok(["bash", "-c", probe], cwd=tmp).stdout.split()

    check({"--mask", "--mask-name=", "--mask-ext="} <= set(complete("--ma")), complete("--ma"))
    check(set(complete("--mask-ext", "")) == {"keep", "remove", "random", "fixed:."},
          complete("--mask-ext", ""))
    open(os.path.join(tmp, "a.QRVN"), "w").close()
    open(os.path.join(tmp, "b.txt"), "w").close()
    check(complete("-f", "") == ["a.QRVN"], complete("-f", ""))
    check(sorted(complete("-e", "")) == ["a.QRVN", "b.txt"], complete("-e", ""))


CASES = {f.__name__: f for f in (deb_package, completion)}


def in_a_folder(case, build, program):
    with tempfile.TemporaryDirectory(prefix="qrvn-package-") as tmp:
        case(os.path.abspath(build), os.path.abspath(program), tmp)


if __name__ == "__main__":
    tt.main(CASES, params=("BUILD_DIR", "PROGRAM"), run=in_a_folder)
