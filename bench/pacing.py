#!/usr/bin/env python3
"""Pacing of the window: the time of every frame presented over SECONDS, for
novaris and for the least window program (bench/least_window) in the same
run, on one display, first on an idle machine and then with BUSY busy loops
(by default all cores but one) taking the rest of it. Any further NOVARIS
programs given (an older build, say) are measured in the same turns.

Each program reports its presented frames on stderr (NOVARIS_STAMPS=1, the
monotonic clock's nanoseconds). For each the script prints:

  rate     frames presented a second (the VGA's 70.086 Hz is the goal)
  sd       standard deviation of the intervals between presented frames, ms
  late     intervals over 1.5 periods, a minute
  drift    the worst distance of the count of presented frames from
           70.086 x t, in frames, over the run

Usage: bench/pacing.py NOVARIS LEAST_WINDOW [SECONDS] [BUSY] [NOVARIS ...]
(run it on a display of its own: tests/support/xvfb_run.sh bench/pacing.py ...)
"""
import os
import statistics
import subprocess
import sys

HZ = 70.086
PERIOD_NS = 1e9 / HZ


def presented_times(command, seconds):
    """The monotonic times of the frames the program presents in SECONDS,
    after a second to settle."""
    env = dict(os.environ, NOVARIS_STAMPS="1", SDL_AUDIODRIVER="none")
    env.pop("WAYLAND_DISPLAY", None)
    proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    times = []
    start = None
    try:
        for line in proc.stderr:
            words = line.split()
            if words[:2] != ["novaris-stamp", "frame"] or words[4] != "1":
                continue
            t = int(words[3])
            if start is None:
                start = t + 1e9
            if t < start:
                continue
            times.append(t)
            if t >= start + seconds * 1e9:
                break
    finally:
        proc.kill()
        proc.wait()
    if len(times) < 2:
        sys.exit(f"{command[0]} presented no frames")
    return times


def figures(times):
    intervals = [b - a for a, b in zip(times, times[1:])]
    span = (times[-1] - times[0]) / 1e9
    late = sum(1 for i in intervals if i > 1.5 * PERIOD_NS)
    drift = max(abs(HZ * (t - times[0]) / 1e9 - n) for n, t in enumerate(times))
    return (len(intervals) / span, statistics.pstdev(intervals) / 1e6, late / span * 60, drift)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    novaris = os.path.abspath(sys.argv[1])
    least = os.path.abspath(sys.argv[2])
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60
    busy = int(sys.argv[4]) if len(sys.argv) > 4 else max(0, os.cpu_count() - 1)
    others = [os.path.abspath(p) for p in sys.argv[5:]]
    programs = [("least_window", [least, "0"]), ("novaris", [novaris])]
    programs += [(f"novaris {p}", [p]) for p in others]
    if "DISPLAY" not in os.environ:
        sys.exit("pacing.py: no DISPLAY; run it as tests/support/xvfb_run.sh bench/pacing.py ...")
    for loops_wanted in (0, busy):
        loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"])
                 for _ in range(loops_wanted)]
        try:
            print(f"{loops_wanted} busy loops, {seconds:g} s each:")
            for name, command in programs:
                rate, sd, late, drift = figures(presented_times(command, seconds))
                print(f"  {name}: {rate:.3f} frames/s, sd {sd:.2f} ms, "
                      f"{late:.1f} late intervals a minute, worst drift {drift:.2f} "
                      f"frames", flush=True)
        finally:
            for loop in loops:
                loop.kill()
                loop.wait()

if __name__ == "__main__":
    main()
