#!/usr/bin/env python3
"""The frame clock of novaris under load: novaris runs in a window under
Xvfb for SECONDS while BUSY busy loops (by default one less than the
machine's cores) take the rest of the machine, and the frames it reports on
stderr (NOVARIS_STAMPS=1) are compared with the VGA's 70.086 Hz:

  behind    the most frames the count fell short of 70.086 x t at any time
  ahead     the most frames it ran ahead
  end       frames short (or ahead, negative) at the end of the run
  gaps      intervals between two pictures shown longer than 1.5 periods

Goal: the count stays within one frame of 70.086 x t over the whole run.

Usage: tests/support/xvfb_run.sh bench/window_load.py NOVARIS [SECONDS] [BUSY]
(on the display in DISPLAY; xvfb_run.sh gives it a private Xvfb)
"""
import os
import signal
import subprocess
import sys

HZ = 70.086


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    novaris = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    busy = int(sys.argv[3]) if len(sys.argv) > 3 else max(0, os.cpu_count() - 1)
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: run it under tests/support/xvfb_run.sh")
    # SIGTERM ends the run as Ctrl+C does: through the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    procs = []
    try:
        procs += [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(busy)]
        env = dict(os.environ, NOVARIS_STAMPS="1",
                   SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")
        env.pop("WAYLAND_DISPLAY", None)
        proc = subprocess.Popen([novaris], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        procs.append(proc)
        frames = []  # (frame, ns, shown)
        end = None
        for line in proc.stderr:
            words = line.split()
            if words[:2] != ["novaris-stamp", "frame"]:
                continue
            frames.append((int(words[2]), int(words[3]), words[4] == "1"))
            if end is None:
                end = frames[0][1] + seconds * 1e9
            if frames[-1][1] >= end:
                break
    finally:
        for p in procs:
            p.kill()
            p.wait()
    first, t0, _ = frames[0]
    offsets = [HZ * (t - t0) / 1e9 - (n - first) for n, t, _ in frames]  # frames behind
    shown = [t for _, t, s in frames if s]
    period = 1e9 / HZ
    gaps = sum(1 for a, b in zip(shown, shown[1:]) if b - a > 1.5 * period)
    span = (frames[-1][1] - t0) / 1e9
    print(f"{busy} busy loops, {span:.1f} s, {len(frames)} frames ({len(shown)} shown):")
    print(f"  behind at most {max(offsets):.2f} frames, ahead at most {-min(offsets):.2f}, "
          f"at the end {offsets[-1]:.2f} (goal: within 1)")
    print(f"  intervals between pictures over 1.5 periods: {gaps} "
          f"({gaps / span * 60:.1f} a minute)")


if __name__ == "__main__":
    main()
