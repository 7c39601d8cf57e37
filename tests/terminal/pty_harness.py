#!/usr/bin/env python3
"""novaris-term in a pseudo-terminal that this script plays the terminal of.

Every way out must leave the terminal as it was found (`stty -a` the same
before and after, the main screen back, the cursor shown); keys reach the
port as the PC's scan codes with made-up releases; a resize storm and an
output stall neither stop nor slow the intro, and after a stall the next
frame drawn is the newest.

Usage: pty_harness.py NOVARIS_TERM FAREWELL_TXT [CASE...]
"""
import fcntl
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

FRAME_S = 1000 / 70086
failures = []


def fail(message):
    print("FAIL: " + message)
    failures.append(message)


def expected_farewell(path):
    lines = open(path, encoding="latin-1").read().splitlines()
    return (lines[0] + "\r\n\n" + lines[1] + "\r\n").encode("latin-1")


def stty(slave_path):
    return subprocess.run(["stty", "-a", "-F", slave_path], capture_output=True,
                          text=True).stdout


def set_size(fd, rows, columns, xpixels=0, ypixels=0):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, xpixels, ypixels))


# Runs a program as a shell with job control would: in a process group of
# its own, in the foreground of the terminal, its parent in the session.
# (A session leader's own group is orphaned, and the kernel discards a stop
# signal sent to an orphaned group.)
JOB_CONTROL = """
import fcntl, os, signal, sys, termios
os.setsid()
fcntl.ioctl(0, termios.TIOCSCTTY, 0)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(sys.argv[1], sys.argv[1:])
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status) & 255)
"""


class Terminal:
    """A pty with novaris-term on its slave side; the master is read on a
    thread (unless stalled) and the start-up query answered."""

    def __init__(self, program, args=(), answer=b"\x1b[?62;22c", env=None, rows=30, columns=80,
                 job_control=False, stdout_to_terminal=False, preexec=None):
        self.master, self.slave = os.openpty()
        self.slave_path = os.ttyname(self.slave)
        set_size(self.master, rows, columns)
        # A setting a raw mode would change, so that restoring is seen.
        attrs = termios.tcgetattr(self.slave)
        attrs[3] |= termios.ECHOCTL
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
        self.before = stty(self.slave_path)
        self.work = tempfile.mkdtemp()
        self.out_path = os.path.join(self.work, "out")
        self.err_path = os.path.join(self.work, "err")
        self.output = bytearray()
        self.lock = threading.Lock()
        self.stalled = threading.Event()
        self.throttle = 0  # when set, bytes read every 10 ms at most
        self.answer = answer
        self.answered = False
        self.closed = False
        environment = dict(os.environ, NOVARIS_STAMPS="1", TERM="xterm-256color",
                           COLORTERM="truecolor")
        environment.pop("TMUX", None)
        environment.pop("DISPLAY", None)
        environment.update(env or {})
        slave = self.slave

        def become_session_leader():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            if preexec:
                preexec()

        command = [program, *args]
        if job_control:
            command = [sys.executable, "-c", JOB_CONTROL, *command]
        self.process = subprocess.Popen(
            command, stdin=self.slave,
            stdout=self.slave if stdout_to_terminal else open(self.out_path, "wb"),
            stderr=open(self.err_path, "wb"), env=environment,
            preexec_fn=None if job_control else become_session_leader, close_fds=True)
        self.pid = self.process.pid
        if job_control:
            children = ""
            for _ in range(200):
                try:
                    with open(f"/proc/{self.pid}/task/{self.pid}/children") as f:
                        children = f.read().split()
                except OSError:
                    pass
                if children:
                    break
                time.sleep(0.01)
            self.pid = int(children[0]) if children else self.pid
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while not self.closed:
            if self.stalled.is_set():
                time.sleep(0.01)
                continue
            try:
                data = os.read(self.master, self.throttle or 65536)
            except OSError:
                return
            if self.throttle:
                time.sleep(0.01)
            if not data:
                return
            with self.lock:
                self.output += data
                if not self.answered and b"\x1b[c" in self.output:
                    self.answered = True
                    if self.answer:
                        os.write(self.master, self.answer)

    def send(self, data):
        os.write(self.master, data)

    def stamps(self, kind):
        with open(self.err_path, "rb") as f:
            lines = f.read().decode("latin-1").splitlines()
        return [line.split()[2:] for line in lines if line.startswith("novaris-stamp " + kind)]

    def wait_for(self, kind, count=1, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if len(self.stamps(kind)) >= count:
                return True
            time.sleep(0.02)
        return False

    def wait_exit(self, timeout=15):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return "timeout"

    def stdout(self):
        return open(self.out_path, "rb").read()

    def stderr_text(self):
        return open(self.err_path, "rb").read().decode("latin-1")

    def close(self):
        time.sleep(0.1)
        self.closed = True
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass

    def settled_output(self, quiet=0.2, timeout=3):
        """The output once the reader has taken all the program wrote: the
        program may have ended before the reader got its last bytes."""
        end = time.monotonic() + timeout
        seen, since = -1, time.monotonic()
        while time.monotonic() < end:
            with self.lock:
                size = len(self.output)
            if size != seen:
                seen, since = size, time.monotonic()
            elif time.monotonic() - since >= quiet:
                break
            time.sleep(0.02)
        with self.lock:
            return bytes(self.output)

    def check_restored(self, name):
        after = stty(self.slave_path)
        if after != self.before:
            fail(f"{name}: stty -a differs after the run:\n{self.before}\n---\n{after}")
        out = self.settled_output()
        enter = out.rfind(b"\x1b[?1049h")
        leave = out.rfind(b"\x1b[?1049l")
        if enter < 0:
            fail(f"{name}: the alternate screen was never entered")
        elif leave < enter:
            fail(f"{name}: the alternate screen was not left")
        elif out.rfind(b"\x1b[?25h") < enter:
            fail(f"{name}: the cursor was not shown again")


def check_farewell(name, term, farewell):
    if term.stdout() != farewell:
        fail(f"{name}: stdout is not the farewell: {term.stdout()[:80]!r}")


def case_ways_out(program, farewell):
    """Esc, Ctrl+C, SIGINT, SIGTERM, SIGHUP: the exit sequence, exit code 0,
    the farewell on stdout; a crash: the terminal restored all the same."""
    ways = [
        ("Esc", lambda t: t.send(b"\x1b"), 0, True),
        ("Ctrl+C", lambda t: t.send(b"\x03"), 0, True),
        ("SIGINT", lambda t: t.process.send_signal(signal.SIGINT), 0, True),
        ("SIGTERM", lambda t: t.process.send_signal(signal.SIGTERM), 0, True),
        ("SIGHUP", lambda t: t.process.send_signal(signal.SIGHUP), 0, True),
        ("SIGSEGV", lambda t: t.process.send_signal(signal.SIGSEGV), -signal.SIGSEGV, False),
    ]
    for name, act, code, says_farewell in ways:
        term = Terminal(program)
        if not term.wait_for("frame", 20):
            fail(f"{name}: no frames: {term.stderr_text()}")
        act(term)
        got = term.wait_exit()
        if got != code:
            fail(f"{name}: exit code {got}, not {code}; stderr: {term.stderr_text()[-300:]}")
        if says_farewell:
            check_farewell(name, term, farewell)
        term.check_restored(name)
        term.close()


def case_terminal_closed(program, farewell):
    """The terminal closes (its master end): the program ends, exit code 0."""
    term = Terminal(program)
    term.wait_for("frame", 20)
    term.closed = True
    os.close(term.master)
    got = term.wait_exit()
    if got != 0:
        fail(f"closed terminal: exit code {got}; stderr: {term.stderr_text()[-300:]}")
    check_farewell("closed terminal", term, farewell)
    os.close(term.slave)


def key_codes(term):
    return [int(s[0]) for s in term.stamps("key")]


def case_keys(program, farewell):
    """An arrow is no Esc; a held key is one press and one release; a key
    pressed inside the card search reaches the port (Esc ends the run)."""
    term = Terminal(program)
    term.wait_for("frame", 10)
    term.send(b"\x1b[A")
    time.sleep(0.05)
    term.send(b"\x1b[B")
    time.sleep(0.3)
    if term.process.poll() is not None:
        fail("arrows: the program ended")
    # Held: the first repeat after 500 ms, then every 33 ms for a second.
    term.send(b"a")
    time.sleep(0.5)
    for _ in range(30):
        term.send(b"a")
        time.sleep(0.033)
    time.sleep(1.0)
    codes = key_codes(term)
    want = [0x48, 0xC8, 0x50, 0xD0, 0x1E, 0x9E]
    if codes != want:
        fail(f"keys: port codes {[hex(c) for c in codes]}, not {[hex(c) for c in want]}")
    # The release comes kRepeatReleaseNs (150 ms) after the last repeat.
    term.send(b"\x1b")
    if term.wait_exit() != 0:
        fail("keys: Esc did not end the run")
    term.check_restored("keys")
    term.close()

    # Esc during the card search, before the first frame.
    term = Terminal(program)
    if not term.wait_for("mode", 1):
        fail("card search: no start")
    term.send(b"\x1b")
    got = term.wait_exit()
    frames = len(term.stamps("frame"))
    if got != 0 or frames > 3:
        fail(f"Esc in the card search: exit code {got} after {frames} frames (want 0 after 1)")
    check_farewell("Esc in the card search", term, farewell)
    term.check_restored("card search")
    term.close()


def frame_rate_ok(name, term, start, end):
    frames = [(int(n), int(t) / 1e9) for n, t, *_ in term.stamps("frame")]
    inside = [f for f in frames if start <= f[1] <= end]
    want = (end - start) / FRAME_S
    if not inside or abs(len(inside) - want) > max(5, want * 0.03):
        fail(f"{name}: {len(inside)} frames in {end - start:.2f} s, not {want:.0f}")


def case_resize_storm(program, farewell):
    """Fifty sizes in a second: the intro keeps its pace, the last frame is
    placed for the last size, Esc still ends it."""
    term = Terminal(program)
    term.wait_for("frame", 10)
    start = time.clock_gettime(time.CLOCK_MONOTONIC)
    for i in range(50):
        set_size(term.master, 10 + (i * 7) % 50, 20 + (i * 13) % 150)
        term.process.send_signal(signal.SIGWINCH)
        time.sleep(0.02)
    set_size(term.master, 24, 100)
    term.process.send_signal(signal.SIGWINCH)
    time.sleep(0.6)
    end = time.clock_gettime(time.CLOCK_MONOTONIC)
    frame_rate_ok("resize storm", term, start, end)
    with term.lock:
        out = bytes(term.output)
    last = out[out.rfind(b"\x1b[2J"):]
    places = [(int(r), int(c)) for r, c in re.findall(rb"\x1b\[(\d+);(\d+)H", last)]
    # 100 x 24 cells of 1:2: a 4:3 picture of 64 x 24 cells, from column 19.
    if not places or min(places)[0] != 1 or max(places)[0] != 24 or {c for _, c in places} != {19}:
        fail(f"resize storm: last frame's rows and columns {sorted(set(places))[:5]}...")
    term.send(b"\x1b")
    if term.wait_exit() != 0:
        fail("resize storm: Esc did not end the run")
    set_size(term.master, 30, 80)  # as the terminal was, for stty to compare
    term.check_restored("resize storm")
    term.close()


def case_stalled_output(program, farewell):
    """Nothing read from the terminal for 5 s: the frames keep their pace,
    the song its sound, and the frame drawn after the one cut off by the
    stall is the newest."""
    work = tempfile.mkdtemp()
    sound = os.path.join(work, "sound.raw")
    term = Terminal(program, env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": sound})
    term.wait_for("frame", 70)
    term.stalled.set()
    time.sleep(0.5)  # the pty's buffer fills
    start = time.clock_gettime(time.CLOCK_MONOTONIC)
    size_start = os.path.getsize(sound)
    time.sleep(5)
    size_end = os.path.getsize(sound)
    end = time.clock_gettime(time.CLOCK_MONOTONIC)
    term.stalled.clear()
    time.sleep(0.5)
    frame_rate_ok("stall", term, start, end)
    # 44,100 frames of 4 bytes a second, in SDL's buffers.
    rate = (size_end - size_start) / (end - start) / 4
    if abs(rate - 44100) > 44100 * 0.1:
        fail(f"stall: the sound ran at {rate:.0f} frames a second")
    shown = [(int(n), int(t) / 1e9) for n, t, _ in term.stamps("shown")]
    frames = [(int(n), int(t) / 1e9) for n, t, *_ in term.stamps("frame")]
    after = [s for s in shown if s[1] > end]
    if len(after) < 2:
        fail(f"stall: {len(after)} frames shown after it")
    else:
        # The frame cut off by the stall ends first; the next one drawn is
        # the newest the intro had made by then.
        cut_off_done = after[0][1]
        newest = max(n for n, t in frames if t <= cut_off_done)
        if after[1][0] < newest - 1:
            fail(f"stall: frame {after[1][0]} shown after it, the newest was {newest}")
        if after[0][0] > frames[0][0] and after[0][0] > newest - 300:
            fail(f"stall: the frame cut off was {after[0][0]}, made during the stall?")
    term.send(b"\x1b")
    if term.wait_exit() != 0:
        fail("stall: Esc did not end the run")
    term.check_restored("stall")
    term.close()


def case_kitty_keyboard(program, farewell):
    """A terminal that offers the kitty keyboard protocol: it is pushed,
    true presses and releases reach the port, and it is popped at the end."""
    term = Terminal(program, answer=b"\x1b[?0u\x1b[?62;22c")
    term.wait_for("frame", 10)
    term.send(b"\x1b[97;1:1u")
    time.sleep(0.3)
    term.send(b"\x1b[97;1:3u")
    time.sleep(0.1)
    term.send(b"\x1b[27u")
    if term.wait_exit() != 0:
        fail("kitty keys: Esc did not end the run")
    codes = key_codes(term)
    if codes[:3] != [0x1E, 0x9E, 0x01]:
        fail(f"kitty keys: port codes {[hex(c) for c in codes]}")
    out = term.settled_output()
    if b"\x1b[>11u" not in out or out.rfind(b"\x1b[<u") < out.rfind(b"\x1b[>11u"):
        fail("kitty keys: the protocol was not pushed and popped")
    term.check_restored("kitty keys")
    term.close()


def case_kitty_pause(program, farewell):
    """Where the terminal reports the Pause key (the kitty keyboard
    protocol), Pause holds the intro: no frame is done for a second; the next
    key ends the pause without reaching the port, and the frames go on; Esc
    then leaves as ever."""
    term = Terminal(program, answer=b"\x1b[?0u\x1b[?62;22c")
    term.wait_for("frame", 80, 15)
    term.send(b"\x1b[57362u")
    time.sleep(0.5)
    held = len(term.stamps("frame"))
    time.sleep(1)
    if len(term.stamps("frame")) != held:
        fail(f"kitty pause: frames went on in the pause: {held}, then {len(term.stamps('frame'))}")
    term.send(b"\x1b[97;1:1u")
    time.sleep(0.1)
    term.send(b"\x1b[97;1:3u")
    if not term.wait_for("frame", held + 35, 10):
        fail("kitty pause: the frames did not go on after a key")
    term.send(b"\x1b[27u")
    if term.wait_exit() != 0:
        fail("kitty pause: Esc did not end the run")
    codes = key_codes(term)
    if 0x1E in codes or 0x9E in codes or 0xC5 in codes:
        fail(f"kitty pause: the pause's keys reached the port: {[hex(c) for c in codes]}")
    check_farewell("kitty pause", term, farewell)
    term.check_restored("kitty pause")
    term.close()


def case_hand_over(program, farewell):
    """novaris without a display, in a terminal, hands over to novaris-term
    (one line on stderr); NOVARIS_HOST=window keeps it to the window, which
    then says there is no display."""
    novaris = os.path.join(os.path.dirname(program), "..", "window", "novaris")
    term = Terminal(novaris, env={"NOVARIS_STAMPS": "1"})
    if not term.wait_for("frame", 10):
        fail(f"hand-over: no frames in the terminal: {term.stderr_text()[-300:]}")
    term.send(b"\x1b")
    if term.wait_exit() != 0:
        fail("hand-over: Esc did not end the run")
    check_farewell("hand-over", term, farewell)
    said = [line for line in term.stderr_text().splitlines() if not line.startswith("novaris-stamp")
            and "sound" not in line]
    if len(said) != 1 or "terminal" not in said[0]:
        fail(f"hand-over: stderr says {said}, not one line about the terminal")
    term.check_restored("hand-over")
    term.close()
    term = Terminal(novaris, env={"NOVARIS_HOST": "window"})
    got = term.wait_exit()
    if got != 1 or "display" not in term.stderr_text():
        fail(f"NOVARIS_HOST=window: exit code {got}, stderr {term.stderr_text()!r}")
    term.close()


def process_state(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def case_suspend(program, farewell):
    """SIGTSTP: the terminal is as it was while the program is stopped, and
    taken again (alternate screen, frames) when it goes on."""
    term = Terminal(program, job_control=True)
    term.wait_for("frame", 20)
    os.kill(term.pid, signal.SIGTSTP)
    end = time.monotonic() + 5
    while time.monotonic() < end and process_state(term.pid) != "T":
        time.sleep(0.02)
    if process_state(term.pid) != "T":
        fail("suspend: the program did not stop")
    time.sleep(0.2)
    term.check_restored("suspended")
    with term.lock:
        left_at = len(term.output)
    frames = len(term.stamps("frame"))
    os.kill(term.pid, signal.SIGCONT)
    if not term.wait_for("frame", frames + 35):
        fail("suspend: no frames after SIGCONT")
    with term.lock:
        if b"\x1b[?1049h" not in term.output[left_at:]:
            fail("suspend: the alternate screen was not taken again")
    term.send(b"\x1b")
    if term.wait_exit() != 0:
        fail("suspend: Esc did not end the run")
    check_farewell("suspend", term, farewell)
    term.check_restored("suspend")
    term.close()


def case_no_terminal_and_options(program, farewell):
    """Without a controlling terminal: exit code 1 and one line; a bad
    option: exit code 2 and the usage; --help and --version."""
    run = subprocess.run(["setsid", "-w", program], stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=20)
    lines = run.stderr.decode().splitlines()
    if run.returncode != 1 or len(lines) != 1 or "terminal" not in lines[0] or run.stdout:
        fail(f"no terminal: exit code {run.returncode}, stderr {lines}, stdout {run.stdout!r}")
    cases = [(["--mode", "ascii"], 2, "", "unknown mode"), (["--mode"], 2, "", "needs a mode"),
             (["--frobnicate"], 2, "", "unknown option"), (["--help"], 0, "usage:", ""),
             (["--version"], 0, "novaris-term ", "")]
    for args, code, out, err in cases:
        run = subprocess.run(["setsid", "-w", program, *args], stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=20, text=True)
        if run.returncode != code or out not in run.stdout or err not in run.stderr or (
                code == 2 and "usage:" not in run.stderr):
            fail(f"{args}: exit code {run.returncode}, stdout {run.stdout!r}, "
                 f"stderr {run.stderr!r}")


def control_faults(out):
    """What is wrong with the control strings in `out`: a string terminator
    (ESC \) with no string (DCS, APC, OSC, PM, SOS) open, a synchronized
    update's end with no start or a start inside one, and whatever is still
    open at the end."""
    faults = []
    out = bytes(out)
    i, string_open, update_open = 0, None, False
    while i < len(out):
        c = out[i]
        if string_open is not None:
            if out.startswith(b"\x1b\\", i):
                string_open = None
                i += 2
                continue
            if c in (0x18, 0x1A) or (c == 0x07 and string_open == ord("]")):
                string_open = None
            i += 1
            continue
        if c == 0x1B and i + 1 < len(out):
            kind = out[i + 1]
            if kind in b"P_]^X":
                string_open = kind
                i += 2
                continue
            if kind == ord("\\"):
                faults.append(f"a string terminator at byte {i} with no string open")
                i += 2
                continue
            if kind == ord("["):
                m = re.match(rb"\x1b\[([\x30-\x3f]*)[\x20-\x2f]*([\x40-\x7e])", out[i:])
                if m:
                    if m.group(1) == b"?2026" and m.group(2) == b"h":
                        if update_open:
                            faults.append(f"an update begun at byte {i} inside another")
                        update_open = True
                    elif m.group(1) == b"?2026" and m.group(2) == b"l":
                        if not update_open:
                            faults.append(f"an update ended at byte {i} with none begun")
                        update_open = False
                    i += m.end()
                    continue
        i += 1
    if string_open is not None:
        faults.append("a string still open at the end")
    if update_open:
        faults.append("an update still open at the end")
    return faults


def case_control_strings(program, farewell):
    """A whole run's bytes to the terminal, Esc at the end, in symbols (with
    synchronized updates) and kitty graphics: every terminator closes an
    open string and every update's end follows its start. And a frame cut
    off at the end (a terminal that takes 6 kB a second) is closed, not
    left open."""
    for mode in ("symbols", "kitty"):
        for slow in (False, True):
            name = f"control strings, {mode}{', cut off' if slow else ''}"
            # The answer says the terminal has synchronized updates.
            term = Terminal(program, args=["--mode", mode], answer=b"\x1b[?2026;2$y\x1b[?62;22c")
            if not term.wait_for("frame", 30):
                fail(f"{name}: no frames: {term.stderr_text()[-300:]}")
            if slow:
                term.throttle = 64
                time.sleep(0.5)
            term.send(b"\x1b")
            if term.wait_exit() != 0:
                fail(f"{name}: Esc did not end the run")
            term.throttle = 0
            out = term.settled_output()
            if slow:
                # The last frame begun is cut off: it has no end of update.
                last = out.rfind(b"\x1b[?2026h")
                if out.find(b"\x1b[?2026l", last) > out.rfind(b"\x1b[?1049l"):
                    fail(f"{name}: the last frame was not cut off (test is void)")
            if b"\x1b[?2026h" not in out:
                fail(f"{name}: no synchronized update at all")
            for fault in control_faults(out):
                fail(f"{name}: {fault}")
            term.check_restored(name)
            term.close()


def case_stalled_stop(program, farewell):
    """A terminal that takes nothing (read for 2 s, then no more), standard
    output that terminal too: SIGTERM ends the run, while it runs and after
    Esc when the farewell waits on the terminal; the settings go back."""
    for mode in ("symbols", "kitty"):
        for esc_first in (False, True):
            name = f"stalled terminal, {mode}{', Esc first' if esc_first else ''}"
            term = Terminal(program, args=["--mode", mode], stdout_to_terminal=True)
            term.wait_for("frame", 20)
            time.sleep(2)
            term.stalled.set()
            time.sleep(1)
            if esc_first:
                term.send(b"\x1b")
                time.sleep(1)
                if term.process.poll() is not None:
                    fail(f"{name}: the farewell did not wait for the terminal (test is void)")
            start = time.monotonic()
            term.process.send_signal(signal.SIGTERM)
            got = term.wait_exit(timeout=10)
            print(f"{name}: ended {time.monotonic() - start:.2f} s after SIGTERM")
            if got != 0:
                fail(f"{name}: exit code {got}, not 0")
            after = stty(term.slave_path)
            if after != term.before:
                fail(f"{name}: stty -a differs after the run")
            term.stalled.clear()
            term.close()


# Signals whose default ends the program, none of them a stop the host
# takes as Esc: each must put the terminal back before the program dies.
FATAL_SIGNALS = ["SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGABRT", "SIGQUIT", "SIGXCPU",
                 "SIGXFSZ", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGTRAP", "SIGSYS", "SIGVTALRM",
                 "SIGPROF", "SIGIO", "SIGPWR", "SIGSTKFLT", "SIGRTMIN", "SIGRTMAX"]


def no_core_dumps():
    import resource
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def case_fatal_signals(program, farewell):
    """Every fatal signal the host can catch: the program dies of it, the
    terminal back as it was (settings, main screen, cursor)."""
    for name in FATAL_SIGNALS:
        number = getattr(signal, name)
        term = Terminal(program, preexec=no_core_dumps)
        if not term.wait_for("frame", 5):
            fail(f"{name}: no frames: {term.stderr_text()[-300:]}")
        term.process.send_signal(number)
        got = term.wait_exit()
        if got != -number:
            fail(f"{name}: exit code {got}, not {-number}")
        term.check_restored(name)
        term.close()


CASES = {
    "ways_out": case_ways_out,
    "terminal_closed": case_terminal_closed,
    "keys": case_keys,
    "resize_storm": case_resize_storm,
    "stalled_output": case_stalled_output,
    "kitty_keyboard": case_kitty_keyboard,
    "kitty_pause": case_kitty_pause,
    "hand_over": case_hand_over,
    "suspend": case_suspend,
    "no_terminal_and_options": case_no_terminal_and_options,
    "control_strings": case_control_strings,
    "stalled_stop": case_stalled_stop,
    "fatal_signals": case_fatal_signals,
}


def main():
    program, farewell_path = sys.argv[1], sys.argv[2]
    names = sys.argv[3:] or list(CASES)
    farewell = expected_farewell(farewell_path)
    for name in names:
        print(f"== {name}")
        CASES[name](program, farewell)
    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)
    print("all checks passed")


if __name__ == "__main__":
    main()
