"""Measures the first viewer program against the bare program (same window, empty frames) in one
run, interleaved over several rounds, under a private Xvfb with Mesa's
software renderer. Prints medians and the ratio viewer / bare, then counts the
program's own instructions with callgrind.

Run by script/bench, which says where the build is (TOLVANE_BIN_DIR and
TOLVANE_FRAME_PROBE) and puts tests/ on PYTHONPATH.
"""

import glob
import os
import re
import statistics
import shutil
import subprocess
import time

from tolvane_testing import expected, scratch, settings
from tolvane_testing.native import Viewer
from tolvane_testing.programs import DEFAULT
from tolvane_testing.xserver import XServer

# The viewer, and the bare program (bench/bare.cpp), told the viewer's size.
VIEWER, BARE = DEFAULT, "BareWindow"
PROGRAMS = (VIEWER, BARE)
ROUNDS = 5
# How many times slower the program runs under callgrind, near enough.
CALLGRIND_SLOWDOWN = 10
KEY_FRAMES = 40
IDLE_SECONDS = 3
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def type_key_frames(viewer):
    for n in range(KEY_FRAMES):
        viewer.type_key(expected.keys("turn +Y" if n % 2 else "turn -Y"))


def window(program, place=""):
    """The GLUT option that places the window (at 0, 0 with "+0+0"), and
    gives the bare program the viewer's size."""
    size = "x".join(map(str, expected.WINDOW_SIZE)) if program == BARE else ""
    return ["-geometry", size + place] if size + place else []


def measure(x, program):
    with Viewer(x, program, window(program, "+0+0")) as viewer:
        pid = viewer.proc.pid
        startup = viewer.frame_times()[0][1] - viewer.started_ns
        before = cpu_ticks(pid)
        time.sleep(IDLE_SECONDS)
        idle = cpu_ticks(pid) - before
        type_key_frames(viewer)
        frames = [swap - start for start, swap in viewer.frame_times()[viewer.start_frames:]]
        peak = viewer.peak_memory_kib()
        status = viewer.quit()
        if status != 0:
            raise AssertionError(f"{program} exited with {status}")
    return {"startup": startup / 1e6, "frame": statistics.median(frames) / 1e6,
            "idle": idle / TICKS * 1000, "peak": peak / 1024}


def timings():
    results = {p: [] for p in PROGRAMS}
    x = XServer()
    try:
        for _ in range(ROUNDS):
            for program in PROGRAMS:
                results[program].append(measure(x, program))
    finally:
        x.stop()
    return {p: {k: statistics.median(r[k] for r in rs) for k in rs[0]}
            for p, rs in results.items()}


def replay_peak_kib(x, program):
    """Peak resident memory of glretrace replaying a traced run of program:
    the GL calls alone, without the program that made them."""
    with Viewer(x, program, window(program), trace=True) as viewer:
        type_key_frames(viewer)
        viewer.quit()
        proc = subprocess.Popen(["glretrace", "-b", viewer.trace_file], env=x.env(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            raise AssertionError(f"glretrace of {program} failed")
    return usage.ru_maxrss


def drawing_memory_mib():
    """What the viewer's drawing makes the driver hold: the replayed viewer
    calls against the replayed bare calls, median of three each."""
    x = XServer()
    try:
        peaks = {p: statistics.median(replay_peak_kib(x, p) for _ in range(3)) for p in PROGRAMS}
    finally:
        x.stop()
    return (peaks[VIEWER] - peaks[BARE]) / 1024


def callgrind_costs():
    """Instructions of the viewer under callgrind, everything in one thread
    (LP_NUM_THREADS=0), with a profile dumped after each frame: the program's
    own against the total, for the start-up steps in main (in the first part)
    and for the last key-driven frame, when the driver has warmed up."""
    folder = scratch.folder("callgrind")
    out = os.path.join(folder, "callgrind.out")
    x = XServer()
    load_factor = settings.setting("LOAD_FACTOR")
    try:
        os.environ["LP_NUM_THREADS"] = "0"
        # Under callgrind the program runs many times slower, and its
        # first frame (the driver's code compiled and run under it) came
        # past an ordinary wait on a loaded machine: its waits are worth as
        # many more.
        os.environ["TOLVANE_LOAD_FACTOR"] = str(float(load_factor or 1) * CALLGRIND_SLOWDOWN)
        wrapper = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                   "--dump-after=drawScene*"]
        with Viewer(x, VIEWER, wrapper=wrapper) as viewer:
            for key in expected.keys(("turn +Y", 4)):
                viewer.type_key(key)
            viewer.quit()
        parts = sorted((p for p in glob.glob(out + ".*") if p.rsplit(".", 1)[1].isdigit()),
                       key=lambda p: int(p.rsplit(".", 1)[1]))
        first = annotate(parts[0], inclusive=True)
        last, last_own = annotate(parts[-1], inclusive=True), annotate(parts[-1], inclusive=False)
    finally:
        del os.environ["LP_NUM_THREADS"]
        if load_factor:
            os.environ["TOLVANE_LOAD_FACTOR"] = load_factor
        else:
            del os.environ["TOLVANE_LOAD_FACTOR"]
        x.stop()
        shutil.rmtree(folder, ignore_errors=True)
    # A part's "self" list also shows the functions on the stack when the
    # part began (main, below main) with the whole part's cost: leave them out.
    program = os.path.join(settings.bin_dir(), VIEWER)
    frame_own = sum(c for (name, obj), c in last_own.items()
                    if obj == program and name not in ("main", "(below main)"))
    return {"frame_own": frame_own, "frame_total": cost_of(last, "drawScene"),
            "startup_own": cost_of(first, "buildHeightMap"),
            "startup_total": cost_of(first, "main") - cost_of(first, "glutMainLoop")}


def annotate(path, inclusive):
    text = subprocess.run(["callgrind_annotate", f"--inclusive={'yes' if inclusive else 'no'}",
                           "--threshold=100", path], capture_output=True, text=True,
                          check=True).stdout
    costs = {}
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\([^)]*\)\s+(?:\S+:)?(.+?)\s+\[(.+)\]\s*$", line)
        if m:
            key = (m.group(2), m.group(3))
            costs[key] = costs.get(key, 0) + int(m.group(1).replace(",", ""))
    return costs


def cost_of(costs, function):
    return sum(c for (name, _), c in costs.items() if name.split("(")[0] == function)


def main():
    t = timings()
    viewer, bare = t[VIEWER], t[BARE]
    print(f"medians of {ROUNDS} interleaved rounds, {KEY_FRAMES} key frames each")
    print(f"{'':34}{VIEWER:>10}{'bare':>10}{'ratio':>8}")
    rows = [("start to first swap (ms)", "startup"), ("key-driven frame (ms)", "frame"),
            (f"CPU while idle {IDLE_SECONDS} s (ms)", "idle"), ("peak resident memory (MiB)", "peak")]
    for label, key in rows:
        ratio = f"{viewer[key] / bare[key]:8.2f}" if bare[key] else f"{'-':>8}"
        print(f"{label:34}{viewer[key]:10.2f}{bare[key]:10.2f}{ratio}")
    over = viewer["peak"] - bare["peak"]
    drawing = drawing_memory_mib()
    allowed = 0.05 * bare["peak"] + drawing
    print(f"peak memory over bare: {over:.2f} MiB; the drawing's GL calls replayed without"
          f" the program hold {drawing:.2f} MiB more than the bare ones;"
          f" within 5 % of bare plus that: {'yes' if over <= allowed else 'NO'}")

    c = callgrind_costs()
    print("instructions (callgrind, one thread)")
    print(f"  per frame: program's own {c['frame_own']:,.0f} of {c['frame_total']:,.0f}"
          f" ({100 * c['frame_own'] / c['frame_total']:.2f} %)")
    print(f"  start-up steps in main: {c['startup_total']:,.0f}, of which buildHeightMap,"
          f" the program's only computation there, {c['startup_own']:,.0f}"
          f" ({100 * c['startup_own'] / c['startup_total']:.3f} %); the rest is GLUT and GL")


if __name__ == "__main__":
    main()
