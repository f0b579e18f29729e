#!/usr/bin/env python3
"""The serial spans of a run: where only one thread of the process works.

Reads `perf script -F tid,time,ip,sym,dso` of a `perf record -e cpu-clock -F
2000` run (samples in the OpenMP runtime, spinning or asleep, count as
waiting) and cuts the run into windows of WINDOW ms. A thread is busy in a
window when at least half its samples there lie outside the OpenMP runtime
and the kernel's scheduler. Runs of windows with one busy thread are serial
spans; each is named after the function and its caller (the first frames outside
the kernel and the C and C++ libraries) the busy thread spent most of it in. Prints the wall time, the serial share
the threads busy on average and the five functions with the most serial
time.

  perf record -e cpu-clock -F 2000 --call-graph dwarf,8192 -o run.data PROGRAM ...
  perf script -i run.data -F tid,time,ip,sym,dso | bench/serial_spans.py [WINDOW_MS [FUNCTION]]

Record with --call-graph dwarf, so that the stacks show FUNCTION (by default
klDravelRGB2, the engine's entry), which bounds the run measured.
"""
import collections
import re
import sys

window = float(sys.argv[1]) / 1000 if len(sys.argv) > 1 else 0.005
# The run measured: from the first sample whose stack holds this function to
# the last (the picture's making before it is the bench's own).
# Several names, comma-separated: the pool's threads run the tiles with stacks
# that do not reach the entry, and the calling thread sleeps meanwhile.
scope = (sys.argv[2] if len(sys.argv) > 2 else "klDravelRGB2,processTile").split(",")
head = re.compile(r"^\s*(\d+)\s+([\d.]+):")
foreign = ("kernel", "libc", "libstdc", "libm", "inlined", "ld-linux")
idle = ("libgomp", "libomp", "futex", "schedule", "do_syscall", "entry_SYSCALL", "poll", "nanosleep")

samples = []  # (time, tid, function or None when waiting)
tid = t = None
frames = []


def flush():
    if tid is None:
        return
    fn = None
    waiting = False
    ours = []
    for sym, dso in frames:
        if not ours and any(w in sym or w in dso for w in idle):
            waiting = True
            break
        if not any(w in dso for w in foreign) and not sym.startswith("__"):
            ours.append(sym.split("(")[0] if not sym.startswith("(") else sym)
            if len(ours) == 2:
                break
    fn = " < ".join(ours) if ours else None
    inside = any(name in sym for sym, _ in frames for name in scope)
    # The caller's own work between runs (a bench making its picture) is not
    # the run's: the thread counts as waiting there.
    # Matched on symbols only (a program's path can hold these words too);
    # runDravel is dravel_bench's own, which makes the picture.
    outside = not inside and any(
        sym in ("main", "__libc_start_main") or "benchmark::" in sym or "runDravel" in sym for sym, _ in frames)
    samples.append((t, tid, None if waiting or outside else (fn or "[kernel]"), inside))


for line in sys.stdin:
    m = head.match(line)
    if m:
        flush()
        tid, t, frames = int(m.group(1)), float(m.group(2)), []
        continue
    parts = line.strip().split(None, 1)
    if len(parts) == 2:
        rest = parts[1]
        d = rest.rfind(" (")
        frames.append((rest[:d], rest[d + 2:-1]) if d >= 0 else (rest, ""))
flush()
if not samples:
    sys.exit("no samples")

scoped = [s[0] for s in samples if s[3]] or [s[0] for s in samples]
start, end = min(scoped), max(scoped)
bins = collections.defaultdict(lambda: collections.defaultdict(list))
for time, thread, fn, _ in samples:
    if start <= time <= end:
        bins[int((time - start) / window)][thread].append(fn)
count = int((end - start) / window) + 1
serial = collections.Counter()
spans = []
run = collections.Counter()
run_windows = 0
busy_windows = 0
busy_sum = 0
for b in range(count):
    threads = bins.get(b, {})
    busy = {th: fns for th, fns in threads.items() if sum(f is not None for f in fns) * 2 >= len(fns) and fns}
    if busy:
        busy_windows += 1
        busy_sum += len(busy)
    if len(busy) == 1:
        (fns,) = busy.values()
        run.update(f for f in fns if f)
        run_windows += 1
        continue
    if run_windows:
        name = run.most_common(1)[0][0]
        serial[name] += run_windows * window
        spans.append((run_windows * window, name))
    run, run_windows = collections.Counter(), 0
if run_windows:
    name = run.most_common(1)[0][0]
    serial[name] += run_windows * window
    spans.append((run_windows * window, name))

wall = busy_windows * window
total = sum(serial.values())
print(f"busy wall {wall * 1000:.0f} ms, {busy_sum / max(busy_windows, 1):.1f} threads busy on average, "
      f"one thread busy for {total * 1000:.0f} ms ({100 * total / max(wall, 1e-9):.0f} %)")
for name, secs in serial.most_common(5):
    longest = max(s for s, n in spans if n == name)
    print(f"  {secs * 1000:7.0f} ms  (longest {longest * 1000:.0f} ms)  {name[:110]}")
