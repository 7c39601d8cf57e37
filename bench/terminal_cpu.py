#!/usr/bin/env python3
"""CPU of novaris-term in each mode against mpv's terminal output.

For each mode and size, novaris-term and `mpv --vo=tct` (playing the
capture's own .mkv, silent, looped) draw in turn into the same terminal
under one Xvfb: xterm (as a VT340, for sixels and symbols) or kitty (for
kitty graphics). Each program is measured over SECONDS of steady running,
after two to settle: its CPU (all threads, from /proc), and for
novaris-term the bytes a second it wrote and the frames a second the
terminal took (its writer's stamps). Rounds alternate the two programs;
the medians of RUNS rounds are printed.

Usage: bench/terminal_cpu.py NOVARIS_TERM NOVARIS_CAPTURE [SECONDS] [RUNS]
MODES="symbols sixels" (say) measures only those. BASELINE=OTHER_TERM
measures another build of novaris-term (the one before a change, say) in
the same rounds, on a row of its own against the same mpv figures.
Needs xvfb, xterm, kitty and mpv (./setup.sh --test).
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def find_pid(pattern, timeout=20):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        out = subprocess.run(["pgrep", "-n", "-f", pattern], capture_output=True, text=True)
        if out.stdout.strip():
            return int(out.stdout.split()[0])
        time.sleep(0.1)
    raise RuntimeError(f"{pattern} did not start")


def terminal_command(kind, columns, rows, inner):
    if kind == "xterm":
        return ["xterm", "-ti", "vt340", "-xrm", "XTerm*decTerminalID: vt340", "-xrm",
                "XTerm*numColorRegisters: 256", "-b", "0", "-fn", "6x13", "-geometry",
                f"{columns}x{rows}+0+0", "-e", "sh", "-c", inner]
    # kitty: 8 x 17 cells at font size 10 under Xvfb.
    return ["env", "LIBGL_ALWAYS_SOFTWARE=1", "kitty", "--config", "NONE", "-o",
            "placement_strategy=top-left", "-o", "window_padding_width=0", "-o",
            "remember_window_size=no", "-o", "font_size=10", "-o",
            f"initial_window_width={columns * 8}", "-o", f"initial_window_height={rows * 17}",
            "sh", "-c", inner]


def measure(kind, columns, rows, inner, pattern, seconds, env):
    terminal = subprocess.Popen(terminal_command(kind, columns, rows, inner), env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        pid = find_pid(pattern)
        time.sleep(2)
        start_cpu, start = cpu_seconds(pid), time.monotonic()
        time.sleep(seconds)
        used = cpu_seconds(pid) - start_cpu
        wall = time.monotonic() - start
        os.kill(pid, signal.SIGKILL)
        return used / wall * 100, start, start + wall
    finally:
        time.sleep(0.3)
        terminal.kill()
        terminal.wait()
        # SIGKILL leaves no restore; the terminal goes with it.


def stamp_rates(path, start, end):
    frames, size = 0, 0
    with open(path, encoding="latin-1") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 5 and parts[1] == "shown":
                t = int(parts[3]) / 1e9
                if start <= t <= end:
                    frames += 1
                    size += int(parts[4])
    return frames / (end - start), size / (end - start)


def main():
    term, capture = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    for tool in ("Xvfb", "xterm", "kitty", "mpv"):
        if not shutil.which(tool):
            sys.exit(f"{sys.argv[0]}: {tool} is missing (./setup.sh --test installs it)")
    work = tempfile.mkdtemp()
    video = os.path.join(work, "pass.mkv")
    subprocess.run([capture, "--frames", "2304", "--video", video], check=True,
                   stdout=subprocess.DEVNULL)
    display_file = os.path.join(work, "display")
    with open(display_file, "w") as out:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(out.fileno()), "-noreset", "-screen",
                                 "0", "1920x1200x24", "-nolisten", "tcp"],
                                pass_fds=(out.fileno(),), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.getsize(display_file) > 0:
                break
            time.sleep(0.05)
        env = dict(os.environ, DISPLAY=":" + open(display_file).read().split()[0],
                   COLORTERM="truecolor")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("TMUX", None)
        print("| mode | terminal | cells | novaris-term CPU | mpv --vo=tct CPU | ratio | "
              "frames/s shown | bytes/s |")
        print("|---|---|---|---|---|---|---|---|")
        chosen = os.environ.get("MODES", "symbols sixels kitty").split()
        programs = [("novaris-term", term)]
        if os.environ.get("BASELINE"):
            programs.append(("baseline", os.environ["BASELINE"]))
        for mode, kind in (("symbols", "xterm"), ("sixels", "xterm"), ("kitty", "kitty")):
            if mode not in chosen:
                continue
            for columns, rows in ((80, 30), (160, 60)):
                ours = {name: ([], [], []) for name, _ in programs}
                theirs = []
                for run in range(runs):
                    for name, program in programs:
                        cpus, fps, rate = ours[name]
                        err = os.path.join(work, f"{mode}-{columns}-{run}-{name}.err")
                        inner = (f"NOVARIS_STAMPS=1 exec '{program}' --mode {mode} >/dev/null "
                                 f"2>'{err}'")
                        cpu, start, end = measure(kind, columns, rows, inner,
                                                  f"^{program} --mode {mode}", seconds, env)
                        cpus.append(cpu)
                        frames, written = stamp_rates(err, start, end)
                        fps.append(frames)
                        rate.append(written)
                    inner = (f"exec mpv --no-config --really-quiet --no-audio --loop=inf "
                             f"--vo=tct '{video}'")
                    cpu, _, _ = measure(kind, columns, rows, inner, f"^mpv --no-config", seconds,
                                        env)
                    theirs.append(cpu)
                b = statistics.median(theirs)
                for name, _ in programs:
                    cpus, fps, rate = ours[name]
                    a = statistics.median(cpus)
                    label = mode if name == "novaris-term" else f"{mode} ({name})"
                    print(f"| {label} | {kind} | {columns} × {rows} | {a:.1f} % | {b:.1f} % | "
                          f"{a / b:.2f} | {statistics.median(fps):.1f} | "
                          f"{statistics.median(rate) / 1e6:.2f} MB/s |", flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
