#!/usr/bin/env python3
"""Start-up of novaris in a window under Xvfb: RUNS starts with a sound
device (SDL's disk driver writing to /dev/null) and RUNS without one (ALSA
asked for a device that does not exist). For each start it measures, from
just before exec:

  window   the window is on screen in mode 13h, black
  picture  the first frame of the intro is shown
  rss      the window process's resident memory one second after start

and prints the median and the largest of each. Each start is killed after
that second and the next made half a second later. The program reports the two
moments itself on stderr (NOVARIS_STAMPS=1), on the same monotonic clock.
Goals: window within 100 ms in every run; picture within 100 ms plus the
card search's pause (57 ms with a card, 514 ms without); rss under 32 MB
when drawing on the CPU.

Usage: tests/support/xvfb_run.sh bench/window_startup.py NOVARIS [RUNS]
(on the display in DISPLAY; xvfb_run.sh gives it a private Xvfb)
"""
import os
import statistics
import subprocess
import sys
import time

SEARCH_MS = {"with sound": 4000 / 70.086, "without sound": 9 * 4000 / 70.086}
CONFIGS = {
    "with sound": {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": "/dev/null"},
    "without sound": {"SDL_AUDIODRIVER": "alsa", "AUDIODEV": "novaris-no-such-device"},
}


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def one_start(novaris, env):
    # The X server takes a while to let go of the window of a start just
    # killed; a start right after it takes some 40 ms longer.
    time.sleep(0.5)
    t0 = time.monotonic_ns()
    proc = subprocess.Popen([novaris], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    window = picture = None
    for line in proc.stderr:
        words = line.split()
        if words[:2] == ["novaris-stamp", "window"]:
            window = (int(words[2]) - t0) / 1e6
        elif words[:3] == ["novaris-stamp", "frame", "1"]:
            picture = (int(words[3]) - t0) / 1e6
            break
    remaining = 1.0 - (time.monotonic_ns() - t0) / 1e9
    if remaining > 0:
        time.sleep(remaining)
    rss = rss_kb(proc.pid) / 1024
    proc.kill()
    proc.stderr.close()
    proc.wait(timeout=20)
    return window, picture, rss


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    novaris = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: run it under tests/support/xvfb_run.sh")
    for name, extra in CONFIGS.items():
        env = dict(os.environ, NOVARIS_STAMPS="1", **extra)
        env.pop("WAYLAND_DISPLAY", None)
        results = [one_start(novaris, env) for _ in range(runs)]
        if any(w is None or p is None for w, p, _ in results):
            sys.exit(f"{name}: a start gave no stamps")
        windows, pictures, rsss = zip(*results)
        late = [p - SEARCH_MS[name] for p in pictures]
        print(f"{name}, {runs} starts:")
        print(f"  exec -> window   median {statistics.median(windows):6.1f} ms, "
              f"max {max(windows):6.1f} ms (goal: every run under 100 ms)")
        print(f"  exec -> picture  median {statistics.median(pictures):6.1f} ms, "
              f"max {max(pictures):6.1f} ms; less the card search "
              f"{SEARCH_MS[name]:.0f} ms: max {max(late):6.1f} ms (goal: under 100 ms)")
        print(f"  resident memory  median {statistics.median(rsss):6.1f} MB, "
              f"max {max(rsss):6.1f} MB (goal: under 32 MB)")


if __name__ == "__main__":
    main()
