#!/usr/bin/env python3
"""./run.sh in a fresh copy of the source tree, as a new user starts it:
in a terminal without a display it builds what it builds and hands over to
novaris-term (the intro in the terminal, Esc ends it with the farewell);
then `cmake --install build/release` installs every program the README
names, from that build alone.

Usage: run_sh_test.py SOURCE_DIR FAREWELL_TXT
"""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

failures = []


def fail(message):
    print("FAIL: " + message)
    failures.append(message)


def copy_tree(source, target):
    """The source as a clone has it: the files git knows of (the working
    tree's, edits included), or the whole tree but its builds."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True)
    if listed.returncode == 0:
        for name in listed.stdout.decode().split("\0"):
            path = os.path.join(source, name)
            if name and os.path.isfile(path):
                os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
                shutil.copy2(path, os.path.join(target, name))
    else:
        shutil.copytree(source, target, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("build", "node_modules"))


def run_in_terminal(tree):
    """./run.sh in a pty, no display: its output, stderr included, and
    exit code."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "NOVARIS_HOST")}
    env.update(TERM="xterm-256color", SDL_AUDIODRIVER="dummy")
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(tree)
        os.execve("./run.sh", ["./run.sh"], env)
    out = bytearray()
    sent = False
    end = time.monotonic() + 600
    status = None
    while time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            out += data
        # The alternate screen taken: the intro runs in the terminal.
        if not sent and b"\x1b[?1049h" in out:
            time.sleep(1)
            os.write(master, b"\x1b")
            sent = True
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
    else:
        os.kill(pid, signal.SIGKILL)
        _, status = os.waitpid(pid, 0)
        fail("./run.sh did not end within 10 minutes")
    # What is left to read after the end.
    while True:
        ready, _, _ = select.select([master], [], [], 0.2)
        if not ready:
            break
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        out += data
    os.close(master)
    if not sent:
        fail(f"./run.sh never drew the intro in the terminal: {bytes(out[-400:])!r}")
    return bytes(out), os.waitstatus_to_exitcode(status)


def main():
    source, farewell_path = sys.argv[1], sys.argv[2]
    first_line = open(farewell_path, encoding="latin-1").read().splitlines()[0]
    work = tempfile.mkdtemp()
    try:
        tree = os.path.join(work, "novaris")
        copy_tree(source, tree)
        out, code = run_in_terminal(tree)
        if code != 0:
            fail(f"./run.sh: exit code {code}; its last output: {out[-600:]!r}")
        if b"running in the terminal" not in out:
            fail("./run.sh did not say it hands over to the terminal")
        if first_line.encode("latin-1") not in out:
            fail("./run.sh: no farewell in the terminal")
        root = os.path.join(work, "root")
        install = subprocess.run(["cmake", "--install", os.path.join(tree, "build", "release"),
                                  "--prefix", "/usr"], env=dict(os.environ, DESTDIR=root),
                                 capture_output=True, text=True)
        if install.returncode != 0:
            fail(f"cmake --install after ./run.sh: {install.stdout[-400:]}{install.stderr[-400:]}")
        for program in ("novaris", "novaris-term", "novaris-capture"):
            path = os.path.join(root, "usr", "bin", program)
            run = subprocess.run([path, "--version"], capture_output=True, text=True,
                                 stdin=subprocess.DEVNULL) if os.path.exists(path) else None
            if run is None or run.returncode != 0 or not run.stdout.startswith(program + " "):
                fail(f"the installed {program} does not run")
        modules = [f for _, _, files in os.walk(root) for f in files if f.endswith("-video.so")]
        if not modules:
            fail("the capture's video module was not installed")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)
    print("all checks passed")


if __name__ == "__main__":
    main()
