#!/usr/bin/env python3
"""Times a command against a baseline command in pairs, one after the
other, RUNS pairs (after one warm-up pair), and prints the medians:

  A wall s    median  MEDIAN
  B wall s    median  MEDIAN
  A/B wall    median  MEDIAN   (the median of the ratio a pair)

Each run's standard output and error go to /dev/null.

Usage: bench/paired_times.py RUNS A-COMMAND... --vs B-COMMAND...
"""
import os
import statistics
import sys
import time


def run(argv):
    devnull = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter_ns()
    pid = os.posix_spawnp(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1),
                                        (os.POSIX_SPAWN_DUP2, devnull, 2)])
    _, status = os.waitpid(pid, 0)
    took = time.perf_counter_ns() - start
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("paired_times: %s failed" % " ".join(argv))
    return took / 1e9


def main():
    args = sys.argv[1:]
    if len(args) < 4 or "--vs" not in args:
        sys.exit(__doc__.strip())
    runs = int(args[0])
    split = args.index("--vs")
    a, b = args[1:split], args[split + 1:]
    run(a), run(b)
    times_a, times_b, ratios = [], [], []
    for _ in range(runs):
        ta, tb = run(a), run(b)
        times_a.append(ta)
        times_b.append(tb)
        ratios.append(ta / tb)
    print("A wall s    median  %.6f" % statistics.median(times_a))
    print("B wall s    median  %.6f" % statistics.median(times_b))
    print("A/B wall    median  %.4f" % statistics.median(ratios))


main()
