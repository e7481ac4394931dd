#!/usr/bin/env python3
"""Writes the benchmark report: every figure of the bench/ programs beside its reference, the
references measured or computed in the same run. Run by scripts/bench-report.sh, which has already
run the benchmark programs (Google Benchmark JSON files) and the start-up measurement.
Usage: bench_report.py <folder of bench_*.json> <start-up JSON or "-"> <report.md> [<main page JSON or "-">]

References:
- a device's position line on the serial line: its bytes at 10 bits each (start bit, 8 data bits,
  no parity, 1 stop bit) at 9600 baud (the first speed detection tries and the simulator's default)
  and at 115200 baud (the fastest speed a device has);
- tjbench on the synthetic camera's picture at the encoder's settings (RGB in, 4:4:4, quality 60);
- the start-up's prescribed pauses;
- the goals of the end-to-end device line: the 99th percentile within 1 ms of the read silence, and
  under 1 % of one core while three axes stream 100 lines a second each;
- the budget of one calibration cell change: the model lock held at most 50 ms at the largest grid
  the back end takes;
- the pacing figures the program is built around (the 10 ms read time-out of a poll, the 33 ms pause
  after each camera frame, the 500 ms timer beside the database open, the log-in hash's aim);
- the goals of the main page under a streaming device and of the camera path (each figure of
  tests/desktop/measure_main_page.py beside its goal);
- the floor of the desktop stack, started by the main page's measurement in the same run: a bare web
  view of the main window's size fed two numbers as the main page is fed (bench/page_floor), each
  of the main page's figures beside it as a ratio;
- the goals of a device that sends lines the program cannot read (tests/desktop/measure_bad_lines.py,
  its figures in bad_lines.json of the benchmarks' folder when it ran);
- a page flooding the bridge (tests/desktop/measure_bridge_flood.py, its figures in bridge_flood.json
  of the benchmarks' folder when it ran): the program's memory flat over the flood, the device's
  line rate during it beside the rate before.
"""

import datetime
import glob
import json
import math
import os
import platform
import re
import subprocess
import sys
import tempfile

BITS_PER_BYTE_ON_THE_LINE = 10
SLOW_BAUD, FAST_BAUD = 9600, 115200
JPEG_QUALITY = 60
FRAME_PAUSE_MS = 33
READ_TIMEOUT_MS = 10
LATENCY_GOAL_ABOVE_SILENCE_MS = 1.0
STREAM_CPU_GOAL_PERCENT = 1.0
DB_OPEN_TIMER_MS = 500
LOGIN_AIM_MS = (50, 300)
CELL_CHANGE_LOCK_BUDGET_MS = 50
# Before each start-up step, the pauses prescribed up to it (ms): the first wait, the timer beside
# the database open, the finish step's wait, the timer beside the model load, the wait after the
# camera server starts.
# The main page's goals: with a device streaming 200 positions a second over a shift of recorded
# measurements (1,000, 3,000 and 10,000) and quiet; the camera path's.
FRAME_GAP_P99_GOAL_MS = 50
CLICK_GOAL_MS = 150
PROGRAM_STREAMING_GOAL_PERCENT = 10.0
WEB_STREAMING_GOAL_PERCENT = 25.0
CROSSED_GOAL_MB_PER_S = 1.0
READOUT_LAG_P95_GOAL_MS = 100
RECORDING_COST_GOAL_RATIO = 2.0
PAGE_SLOW_MOTION_GOAL_PERCENT = 25.0
PAGE_IDLE_GOAL_PERCENT = 2.0
MEMORY_FLAT_GOAL_PERCENT = 10.0
MEMORY_CLEARED_GOAL_PERCENT = 20.0
APPLY_AXIS_POSITION_GOAL_US = 20.0
# Beside the floor window, with a device moving on every line (0, 1,000 and 10,000 recorded, a
# point in progress): the web process and the program's process against the floor's, the frame gap
# and the click as absolutes; a position line with a point in progress at 10,000 recorded against
# one at none.
WEB_FLOOR_GOAL_RATIO = 2.0
PROGRAM_FLOOR_GOAL_RATIO = 1.5
FLOOR_FRAME_GAP_P99_GOAL_MS = 33
FLOOR_CLICK_GOAL_MS = 100
FLOOR_GOAL_RECORDED = (0, 1000, 10000)
POSITION_LINE_GOAL_RATIO = 1.2
# The start-up beyond its prescribed pauses.
STARTUP_BEYOND_GOAL_MS = {"main-shown": 600, "main-drawn": 1100}
ENCODE_GOAL_RATIO = 1.2
CAMERA_PATH_GOAL_PERCENT = 20.0
PRESCRIBED_BEFORE_MS = {"splash-shown": 0, "first-message": 0, "initDatabase": 500, "initModel": 1500,
                        "launching": 2000, "main-shown": 2500, "main-drawn": 2500, "main-state": 2500}
# The synthetic camera's picture: colour bars and an orange square (as in the camera's own pattern).
BARS = [(235, 235, 235), (235, 235, 16), (16, 235, 235), (16, 235, 16), (235, 16, 235), (235, 16, 16),
        (16, 16, 235), (16, 16, 16)]


def load_benchmarks(folder):
    results = {}
    for path in sorted(glob.glob(os.path.join(folder, "bench_*.json"))):
        program = os.path.basename(path)[:-len(".json")]
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") == "iteration":
                results[b["name"]] = dict(b, program=program)
    return results


def ms(b, key="real_time"):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b[key] * scale


def per_item_us(b):
    return 1e6 / b["items_per_second"] if b.get("items_per_second") else ms(b) * 1e3


def line_ms(line_bytes, baud):
    return 1000.0 * line_bytes * BITS_PER_BYTE_ON_THE_LINE / baud


def fmt(value, unit, digits=3):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return "n/a"
    return f"{value:.{digits}g} {unit}" if digits else f"{value:.0f} {unit}"


def share(figure, reference):
    if not figure or not reference or math.isnan(figure) or math.isnan(reference):
        return ""
    return f"{100.0 * figure / reference:.3g} %"


def synthetic_ppm(path, width, height):
    top = height // 2 - 16
    rows = bytearray()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            c = (255, 128, 0) if 0 <= x < 32 and top <= y < top + 32 else BARS[min(7, x * 8 // width)]
            row += bytes(c)
        rows += row
    with open(path, "wb") as f:
        f.write(f"P6\n{width} {height}\n255\n".encode() + rows)


def tjbench_ms(width, height):
    """tjbench's compression time per frame on the synthetic picture at the encoder's settings."""
    with tempfile.TemporaryDirectory() as work:
        synthetic_ppm(os.path.join(work, "frame.ppm"), width, height)
        run = subprocess.run(["tjbench", "frame.ppm", str(JPEG_QUALITY), "-rgb", "-subsamp", "444", "-componly",
                              "-benchtime", "2", "-warmup", "1"], cwd=work, capture_output=True, text=True,
                             timeout=300)
    match = re.search(r"Compress\s*-->\s*Frame rate:\s*([0-9.]+) fps", run.stdout)
    return 1000.0 / float(match.group(1)) if match else math.nan


class Report:
    def __init__(self):
        self.lines = []

    def section(self, title, note=None):
        self.lines += ["", f"## {title}", ""]
        if note:
            self.lines += [note, ""]

    def table(self, head, rows):
        self.lines.append("| " + " | ".join(head) + " |")
        self.lines.append("|" + "---|" * len(head))
        for row in rows:
            self.lines.append("| " + " | ".join(row) + " |")

    def text(self):
        return "\n".join(self.lines) + "\n"


def device_lines(report, b):
    positions = {n: r for n, r in b.items() if n.endswith("Positions") or n.endswith("UnrecognizedLines")}
    report.section("Device lines", "One line through `process_device_line` (32 lines per read), beside the time the "
                   f"same line takes on the serial line at {SLOW_BAUD} and {FAST_BAUD} baud "
                   f"({BITS_PER_BYTE_ON_THE_LINE} bits a byte).")
    rows = []
    for name, r in sorted(positions.items()):
        nbytes = r.get("line_bytes")
        us = per_item_us(r)
        slow = line_ms(nbytes, SLOW_BAUD) if nbytes else math.nan
        fast = line_ms(nbytes, FAST_BAUD) if nbytes else math.nan
        rows.append([name, fmt(us, "µs"), fmt(nbytes, "bytes", 0) if nbytes else "n/a", fmt(slow, "ms"),
                     fmt(fast, "ms"), share(us / 1000.0, fast)])
    report.table(["benchmark", "per line", "line", f"line time at {SLOW_BAUD}", f"line time at {FAST_BAUD}",
                  f"share of the {FAST_BAUD} line time"], rows)
    report.lines.append("")
    polls = []
    for name, r in sorted(b.items()):
        # Names carry their options ("EmptyPollOnPseudoTerminal/real_time").
        if name.startswith("EmptyPollOnMemoryLink"):
            polls.append([name, fmt(ms(r) * 1e3, "µs"), "—"])
        elif name.startswith("EmptyPollOnPseudoTerminal"):
            polls.append([name, fmt(ms(r), "ms"), f"{READ_TIMEOUT_MS} ms read time-out"])
    report.table(["poll with nothing arrived", "per poll", "reference"], polls)


def fastest_line_ms(b):
    sizes = [r["line_bytes"] for n, r in b.items() if n.endswith("Positions") and r.get("line_bytes")]
    return line_ms(min(sizes), FAST_BAUD) if sizes else math.nan


def per_line_costs(report, b):
    fastest = fastest_line_ms(b)
    report.section("Per position line", "What one position line costs after line processing, beside the shortest "
                   f"position line's time at {FAST_BAUD} baud ({fmt(fastest, 'ms')}).")
    rows = []
    for name, r in sorted(b.items()):
        if r["program"] in ("bench_position_pipeline", "bench_event_emit"):
            us = per_item_us(r) if r.get("items_per_second") else ms(r) * 1e3
            rows.append([name, fmt(us, "µs"), fmt(fastest, "ms"), share(us / 1000.0, fastest)])
    report.table(["benchmark", "per line", "line time", "share"], rows)
    position_line_ratios(report, b)


def ratio(figure, reference):
    if figure is None or not reference or math.isnan(figure) or math.isnan(reference):
        return None
    return figure / reference


def times(value):
    return f"{value:.2f}×" if value is not None else "n/a"


def position_line_ratios(report, b):
    """A position line with a point in progress at 10,000 recorded beside one at none."""
    rows = []
    for name, what in (("BM_PositionToPage", "a line to four pages, the lists carried as they cross"),
                       ("BM_ApplyAxisPosition", "`apply_axis_position` with four listening pages")):
        none, many = b.get(f"{name}/0"), b.get(f"{name}/10000")
        if not none or not many:
            continue
        r = ratio(per_item_us(many), per_item_us(none))
        rows.append([f"{what} ({name})", fmt(per_item_us(none), "µs"), fmt(per_item_us(many), "µs"), times(r),
                     f"≤ {POSITION_LINE_GOAL_RATIO:g}×: {within(r, POSITION_LINE_GOAL_RATIO)}"])
    if not rows:
        return
    report.lines.append("")
    report.lines.append("A position line with a line in progress (item 0 moves on every line), none recorded and "
                        "10,000 recorded:")
    report.lines.append("")
    report.table(["figure", "none recorded", "10,000 recorded", "ratio", "goal"], rows)


def device_stream(report, b):
    """The whole path of a line: pseudo-terminal, hardware task, position pipeline, both events."""
    # Names carry their options ("LineLatency/iterations:1/real_time").
    latency = next((r for n, r in b.items() if n.startswith("LineLatency")), None)
    bursts = sorted(((int(n.split("/")[1]), r) for n, r in b.items() if n.startswith("BurstThroughput/")),
                    key=lambda item: item[0])
    stream = next((r for n, r in b.items() if n.startswith("ThreeAxisStream")), None)
    if not latency and not bursts and not stream:
        return
    report.section("Device line end to end", "A multiplexer simulated on a pseudo-terminal at "
                   f"{FAST_BAUD} baud, the hardware task, the position pipeline and the event host that "
                   "takes \"position-updated\" and then \"free-measurement-updated\" from the back end. The "
                   "pseudo-terminal takes a line at once, so the line's own time on the serial line comes on "
                   f"top of the figures; it is shown beside them with the poll's {READ_TIMEOUT_MS} ms read "
                   "silence.")
    if latency and not latency.get("error_occurred"):
        nbytes = latency.get("line_bytes")
        wire = line_ms(nbytes, FAST_BAUD) if nbytes else math.nan
        goal = READ_TIMEOUT_MS + LATENCY_GOAL_ABOVE_SILENCE_MS
        rows = []
        for key, event in (("position", "position-updated"), ("list", "free-measurement-updated")):
            p99 = latency.get(f"{key}_p99_ms", math.nan)
            rows.append([f"write → \"{event}\"", fmt(latency.get(f"{key}_median_ms"), "ms"), fmt(p99, "ms"),
                         fmt(latency.get(f"{key}_max_ms"), "ms"), fmt(wire, "ms"), f"{READ_TIMEOUT_MS} ms",
                         fmt(p99 - READ_TIMEOUT_MS, "ms"), f"p99 ≤ {goal:g} ms"])
        report.lines.append(f"One line at a time on a quiet link ({fmt(latency.get('lines'), 'lines', 0)} of "
                            f"{fmt(nbytes, 'bytes', 0)}):")
        report.lines.append("")
        report.table(["latency", "median", "p99", "max", f"line time at {FAST_BAUD}", "read silence",
                      "p99 above the silence", "goal"], rows)
        report.lines.append("")
    if bursts:
        rows = []
        for lines, r in bursts:
            if r.get("error_occurred"):
                continue
            nbytes = r.get("line_bytes")
            ceiling = 1000.0 / line_ms(nbytes, FAST_BAUD) if nbytes else math.nan
            rows.append([f"{lines} lines at once", fmt(r.get("lines_per_second"), "lines/s"),
                         fmt(r.get("processing_lines_per_second"), "lines/s"), fmt(ceiling, "lines/s"),
                         f"{r.get('lines_per_second', math.nan) / ceiling:.3g}×" if ceiling else "n/a"])
        report.lines.append("Throughput: a burst written at once, timed from the write to the last line's "
                            "\"free-measurement-updated\" (median of 5 bursts); \"while processing\" leaves out "
                            "the reading, from the first line's event to the last one's.")
        report.lines.append("")
        report.table(["burst", "lines per second", "while processing", f"a device streaming at {FAST_BAUD}",
                      "ours / a streaming device"], rows)
        report.lines.append("")
    if stream and not stream.get("error_occurred"):
        report.lines.append("Three axes streaming 100 lines a second each (X and Y give events, the third axis "
                            "none), 5 s, after 2 s of the same device connected and silent (the polling alone). "
                            "The back end counts every thread of the process but the simulator's and the "
                            "benchmark's own waiting one; the hardware task's thread is also shown alone.")
        report.lines.append("")
        report.table(["lines streamed", "positions handed over", "reads with lines", "back end", "hardware task",
                      "simulator", "back end, silent device", "goal"],
                     [[fmt(stream.get("lines_per_second"), "/s"), fmt(stream.get("positions_per_second"), "/s"),
                       fmt(stream.get("reads_with_lines_per_second"), "/s"),
                       fmt(stream.get("backend_cpu_percent"), "% of a core"),
                       fmt(stream.get("task_cpu_percent"), "% of a core"),
                       fmt(stream.get("simulator_cpu_percent"), "% of a core"),
                       fmt(stream.get("idle_backend_cpu_percent"), "% of a core"),
                       f"back end < {STREAM_CPU_GOAL_PERCENT:g} % of a core"]])


def camera(report, b):
    report.section("Camera", f"Encoding one frame beside `tjbench` at the same settings (RGB in, 4:4:4, quality "
                   f"{JPEG_QUALITY}, compression only) on the same synthetic picture, run now; the camera pauses "
                   f"{FRAME_PAUSE_MS} ms after each frame.")
    rows = []
    references = {}
    for name, r in sorted(b.items()):
        m = re.fullmatch(r"BM_Encode(Rgb|Yuyv)/(\d+)/(\d+)", name)
        if not m:
            continue
        size = (int(m.group(2)), int(m.group(3)))
        if size not in references:
            references[size] = tjbench_ms(*size)
        ours = ms(r)
        rows.append([name, fmt(ours, "ms"), fmt(references[size], "ms"), f"{ours / references[size]:.2f}×"
                     if references[size] and not math.isnan(references[size]) else "n/a",
                     fmt(r.get("jpeg_bytes"), "bytes", 0)])
    report.table(["benchmark", "per frame", "tjbench", "ours / tjbench", "goal", "JPEG size"],
                 [row[:4] + [f"≤ {ENCODE_GOAL_RATIO:g}×" if "Yuyv" in row[0] else "—"] + row[4:] for row in rows])
    report.lines.append("")
    rows = []
    frame_bytes = b.get("BM_EncodeYuyv/1280/720", {}).get("jpeg_bytes")
    encode = ms(b["BM_EncodeYuyv/1280/720"]) if "BM_EncodeYuyv/1280/720" in b else math.nan
    ceiling = 1000.0 / (FRAME_PAUSE_MS + encode) if not math.isnan(encode) else math.nan
    serving = [(int(name.split("/")[1]), r) for name, r in b.items() if name.startswith("BM_CaptureAndServe/")]
    for clients, r in sorted(serving, key=lambda item: item[0]):
        fps = r.get("bytes_per_second_per_client", math.nan) / frame_bytes if frame_bytes else math.nan
        rows.append([str(clients), fmt(r.get("cpu_percent_of_core"), "%"), fmt(fps, "fps"), fmt(ceiling, "fps")])
    report.table(["1280×720 YUYV, clients", "processor time (of one core)", "frames a client receives (bytes ÷ one frame)",
                  f"ceiling: {FRAME_PAUSE_MS} ms pause + encode"], rows)


def pct(value):
    # Two figures, but a whole number from a full core up.
    return fmt(value, "%", 0 if value is not None and value >= 100 else 2)


def within(value, goal):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return "not measured"
    return "met" if value <= goal else "missed"


def measurement_file(report, path):
    """The figures of a measurement's JSON file, or None (and a line saying so) when it was not run."""
    if path == "-" or not os.path.exists(path):
        report.lines.append("Not measured in this run.")
        return None
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def three(case, key, unit="ms"):
    """"median / p99 / max" (or p95) of one figure of a window."""
    keys = {"frame_gap": ("median", "p99", "max"), "readout_lag": ("median", "p95", "max")}[key]
    return " / ".join(fmt(case.get(f"{key}_{k}_ms"), unit, 0) for k in keys)


def shift_cases(data):
    """Each measured case of the shift, by records in ascending order, nothing in progress first:
    (records, "none" or "point", the case, the whole row of that number of records)."""
    for recorded, row in sorted(data.get("shift", {}).get("rows", {}).items(), key=lambda item: int(item[0])):
        for in_progress in ("none", "point"):
            case = row.get(in_progress)
            if case:
                yield recorded, in_progress, case, row


def shift_rows(data):
    rows = []
    for recorded, in_progress, case, row in shift_cases(data):
        p99, click = case.get("frame_gap_p99_ms"), case.get("click_max_ms")
        program, web = case.get("backend_cpu_percent"), case.get("web_cpu_percent")
        crossed, lag = case.get("crossed_mb_per_s"), case.get("readout_lag_p95_ms")
        clicks = (f"{fmt(case.get('click_median_ms'), 'ms', 0)} / {fmt(click, 'ms', 0)} "
                  f"({case.get('clicks_answered', 0)} of {data.get('clicks', '?')})")
        rows.append([f"{int(recorded):,}", "no" if in_progress == "none" else "a point",
                     fmt(case.get("lines_per_second"), "lines/s", 0),
                     three(case, "frame_gap"), within(p99, FRAME_GAP_P99_GOAL_MS),
                     clicks if in_progress == "none" else "—",
                     within(click, CLICK_GOAL_MS) if in_progress == "none" else "—",
                     pct(program), within(program, PROGRAM_STREAMING_GOAL_PERCENT),
                     pct(web), within(web, WEB_STREAMING_GOAL_PERCENT),
                     fmt(crossed, "MB/s"), within(crossed, CROSSED_GOAL_MB_PER_S),
                     three(case, "readout_lag"), within(lag, READOUT_LAG_P95_GOAL_MS),
                     fmt(case.get("rss_mb"), "MiB", 0)])
    return rows


def growth_percent(first, value):
    return 100.0 * (value - first) / first if first else math.nan


def shift_figures(data, b):
    rows = []
    recording = data.get("shift", {}).get("recording", {})
    cost = recording.get("cost", {})
    first, last = cost.get("100", {}), cost.get("10000", {})
    ratio = (last["median_of_ten_ms"] / first["median_of_ten_ms"]
             if first.get("median_of_ten_ms") and last.get("median_of_ten_ms") else None)
    rows.append(["recording one point through the page's bridge, the 100th → the 10,000th "
                 "(median of the ten timed up to each; the point itself)",
                 f"{fmt(first.get('median_of_ten_ms'), 'ms', 0)} → {fmt(last.get('median_of_ten_ms'), 'ms', 0)} "
                 f"({fmt(first.get('ms'), 'ms', 0)} → {fmt(last.get('ms'), 'ms', 0)}), "
                 f"{f'{ratio:.2f}×' if ratio else 'n/a'}",
                 f"≤ {RECORDING_COST_GOAL_RATIO:g}×: {within(ratio, RECORDING_COST_GOAL_RATIO)}"])
    rates = recording.get("rates", [])
    if rates:
        rows.append(["points a second, one after the other, at each count",
                     ", ".join(f"{n:,}: {rate:.3g}" for n, rate in rates), "—"])
    soak = data.get("soak")
    if soak and soak.get("samples"):
        first_mb, last_mb = soak["samples"][0][1], soak["samples"][-1][1]
        peak = max(sample[1] for sample in soak["samples"])
        growth = growth_percent(first_mb, peak)
        rows.append([f"web process memory over {soak['seconds'] / 60:.3g} minutes streaming at 10,000 with a point "
                     "in progress (resident: first → last, highest)",
                     f"{first_mb:.0f} → {last_mb:.0f} MiB, highest {peak:.0f} MiB ({growth:+.3g} %)",
                     f"flat within {MEMORY_FLAT_GOAL_PERCENT:g} %: {within(abs(growth), MEMORY_FLAT_GOAL_PERCENT)}"])
    memory = data.get("shift", {}).get("memory")
    if memory and memory.get("before_recording_mb"):
        before, cleared = memory["before_recording_mb"], memory["cleared_mb"]
        growth = growth_percent(before, cleared)
        seconds = memory["cleared_samples"][-1][0]
        rows.append([f"web process memory {seconds:.0f} s after the list was cleared, beside before the first "
                     "point was recorded (resident)", f"{before:.0f} → {cleared:.0f} MiB ({growth:+.3g} %)",
                     f"within {MEMORY_CLEARED_GOAL_PERCENT:g} %: {within(abs(growth), MEMORY_CLEARED_GOAL_PERCENT)}"])
    apply = b.get("BM_ApplyAxisPosition/1000")
    if apply:
        us = per_item_us(apply)
        rows.append(["`apply_axis_position` with 1,000 recorded (bench_position_pipeline)", fmt(us, "µs"),
                     f"≤ {APPLY_AXIS_POSITION_GOAL_US:g} µs: {within(us, APPLY_AXIS_POSITION_GOAL_US)}"])
    return rows


FLOOR_KEYS = ("web_cpu_percent", "backend_cpu_percent", "frame_gap_median_ms", "frame_gap_p99_ms", "frame_gap_max_ms",
              "area_mpx_per_s", "batches_per_second")


def floor_mean(runs):
    """The floor's figures averaged over its runs (before the other cases and after them)."""
    mean = {}
    for key in FLOOR_KEYS:
        values = [run[key] for run in runs if isinstance(run.get(key), (int, float))]
        mean[key] = sum(values) / len(values) if values else None
    common = [run for run in runs if run.get("area_common_width")]
    mean["area_common"] = f"{common[0]['area_common_width']}×{common[0]['area_common_height']}" if common else "n/a"
    return mean


def update_box(case):
    if not case.get("area_common_width"):
        return "n/a"
    return f"{case['area_common_width']}×{case['area_common_height']} ({100.0 * (case.get('area_common_share') or 0):.0f} %)"


def beside_floor(report, data):
    runs = data.get("floor", [])
    report.section("Main page beside the floor window", "The floor: a bare WebKitGTK window of the main window's size "
                   "(1280×720, painted by the processor as the program's views are) showing two numbers in the "
                   "readout's style, fed by `webkit_web_view_call_async_javascript_function` 34 times a second, the "
                   "page answering at its next frame (bench/page_floor/tabulon-page-floor), measured in this run "
                   "before the main page's cases and after them; the ratios are against the mean of its runs. The "
                   "program's process against the floor's own process; \"drawn\" is what the X server was asked to "
                   "draw on the display (its Damage extension, bench/page_floor/tabulon-area-drawn): millions of "
                   "pixels a second and the most common rectangle, with its share of the rectangles.")
    if not runs:
        report.lines.append("The floor was not measured in this run.")
        return
    report.table(["floor run", "web process", "its own process", "frame gap median / p99 / max", "drawn",
                  "an update", "batches a second"],
                 [[str(i + 1), pct(run.get("web_cpu_percent")), pct(run.get("backend_cpu_percent")),
                   three(run, "frame_gap"), fmt(run.get("area_mpx_per_s"), "Mpx/s"), update_box(run),
                   fmt(run.get("batches_per_second"), "", 3)] for i, run in enumerate(runs)])
    report.lines.append("")
    floor = floor_mean(runs)
    rows = []
    for recorded, in_progress, case, row in shift_cases(data):
        goal_row = in_progress == "point" and int(recorded) in FLOOR_GOAL_RECORDED
        web = ratio(case.get("web_cpu_percent"), floor["web_cpu_percent"])
        program = ratio(case.get("backend_cpu_percent"), floor["backend_cpu_percent"])
        p99 = case.get("frame_gap_p99_ms")
        # The click is timed from nothing in progress, in the row without a point.
        click = row.get("none", {}).get("click_max_ms")
        drawn = ratio(case.get("area_mpx_per_s"), floor["area_mpx_per_s"])
        rows.append([f"{int(recorded):,}", "no" if in_progress == "none" else "a point",
                     f"{pct(case.get('web_cpu_percent'))} ({times(web)})",
                     f"≤ {WEB_FLOOR_GOAL_RATIO:g}×: {within(web, WEB_FLOOR_GOAL_RATIO)}" if goal_row else "—",
                     f"{pct(case.get('backend_cpu_percent'))} ({times(program)})",
                     f"≤ {PROGRAM_FLOOR_GOAL_RATIO:g}×: {within(program, PROGRAM_FLOOR_GOAL_RATIO)}" if goal_row else "—",
                     f"{fmt(p99, 'ms', 0)} ({times(ratio(p99, floor['frame_gap_p99_ms']))})",
                     f"≤ {FLOOR_FRAME_GAP_P99_GOAL_MS} ms: {within(p99, FLOOR_FRAME_GAP_P99_GOAL_MS)}" if goal_row else "—",
                     fmt(click, "ms", 0) if goal_row else "—",
                     f"≤ {FLOOR_CLICK_GOAL_MS} ms: {within(click, FLOOR_CLICK_GOAL_MS)}" if goal_row else "—",
                     f"{fmt(case.get('area_mpx_per_s'), 'Mpx/s')} ({times(drawn)})", update_box(case)])
    report.table(["recorded", "in progress", f"web process (floor {pct(floor['web_cpu_percent'])})", "goal",
                  f"program (floor {pct(floor['backend_cpu_percent'])})", "goal",
                  f"frame gap p99 (floor {fmt(floor['frame_gap_p99_ms'], 'ms', 0)})", "goal",
                  "click → panel, max", "goal", f"drawn (floor {fmt(floor['area_mpx_per_s'], 'Mpx/s')})",
                  f"an update (floor {floor['area_common']})"], rows)


def main_page(report, path, b):
    report.section("Main page over a shift of measurements", "The real program under Xvfb with a simulated "
                   "multiplexer streaming its three axes every 10 ms (`--stream-ms 10 --motion`: every line at a new "
                   "position; X and Y give positions, 200 a second, the third axis none), a camera chosen but absent, "
                   "and none, 1,000, 3,000 and 10,000 measurements recorded through the page's bridge, each with nothing "
                   "and with a point in progress. Each row is one 10 s window: the gaps between the page's animation "
                   "frames; processor time of the program's process (the back end, GTK and the views' drawing "
                   "beside it) and of the web processes, in % of one core; what crossed to the page (the bridge's "
                   "count of UTF-16 code units, in millions a second; n/a while the bridge does not count it); "
                   "how long before each frame the line of the X position it shows was sent (the simulator's "
                   "motion is a known function of the wall clock). A click is \"Point\" with nothing in "
                   "progress, timed from the click to the first frame after the panel changed. The points are "
                   "recorded in bursts of the commands \"Point\" and \"Capture\" invoke, the last ten before "
                   "each 100th and 1,000th one after the other and timed, then the next frame.")
    data = measurement_file(report, path)
    if data is None:
        return
    report.table(["recorded", "in progress", "device", "frame gap median / p99 / max",
                  f"p99 ≤ {FRAME_GAP_P99_GOAL_MS} ms", "click → panel, median / max", f"≤ {CLICK_GOAL_MS} ms",
                  "program", f"≤ {PROGRAM_STREAMING_GOAL_PERCENT:g} %", "web process",
                  f"≤ {WEB_STREAMING_GOAL_PERCENT:g} %", "to the page", f"≤ {CROSSED_GOAL_MB_PER_S:g} MB/s",
                  "readout behind, median / p95 / max", f"p95 ≤ {READOUT_LAG_P95_GOAL_MS} ms",
                  "web process memory"], shift_rows(data))
    report.lines.append("")
    report.table(["figure", "measured", "goal"], shift_figures(data, b))
    for failure in data.get("failed", []):
        report.lines.append(f"- not measured: {failure}")
    beside_floor(report, data)
    report.lines.append("")

    quiet = []
    for key, what, goal in (("gate_waiting", "first-administrator gate, waiting", None),
                            ("gate_open_idle", "gate open, nothing arriving", PAGE_IDLE_GOAL_PERCENT),
                            ("slow_motion", "device connected, axes moving slowly", PAGE_SLOW_MOTION_GOAL_PERCENT)):
        case = data.get(key)
        if not case:
            continue
        device = fmt(case["lines_per_second"], "lines/s", 0) if "lines_per_second" in case else "—"
        quiet.append([what, device, pct(case.get("backend_cpu_percent")), pct(case.get("web_cpu_percent")),
                      f"page ≤ {goal:g} %: {within(case.get('web_cpu_percent'), goal)}" if goal
                      else "repaints nothing while it waits"])
    report.table(["quiet page", "device", "back end", "web process", "goal"], quiet)
    report.lines.append("")

    camera_case = data.get("camera")
    if camera_case:
        report.lines.append("")
        capture = b.get("BM_SyntheticCapture")
        capture_ms = ms(capture) if capture else math.nan
        report.lines.append("A synthetic 1280×720 YUYV camera shown on the page, then with four more clients. The "
                            "camera path is the camera's threads (capture, conversion, encoding, the stream server); "
                            "the synthetic camera's own share (handing out a prepared picture, "
                            f"{fmt(capture_ms, 'ms')} a frame in bench_camera_stream) is taken out of it, so the "
                            "figure says what a real camera would cost.")
        report.lines.append("")
        rows = []
        for key, what in (("page_only", "the page only"), ("page_and_four_clients", "the page and four clients")):
            case = camera_case.get(key)
            if not case:
                continue
            fps = camera_case.get("page_and_four_clients", {}).get("frames_per_second_per_client", math.nan)
            own = capture_ms * fps / 10.0 if not math.isnan(capture_ms) else math.nan  # % of a core
            path_share = case.get("camera_threads_cpu_percent", math.nan) - own
            goal = f"≤ {CAMERA_PATH_GOAL_PERCENT:g} %: {within(path_share, CAMERA_PATH_GOAL_PERCENT)}" \
                if key == "page_and_four_clients" else "—"
            rows.append([what, pct(case.get("backend_cpu_percent")), pct(case.get("camera_threads_cpu_percent")),
                         pct(own), pct(path_share), goal, fmt(case.get("frames_per_second_per_client"), "fps"),
                         pct(case.get("web_cpu_percent"))])
        report.table(["camera shown to", "back end", "camera threads", "of which the synthetic camera",
                      "camera path", "goal", "frames a client gets", "web process"], rows)


BAD_LINES_LOG_GOAL_MB_PER_MINUTE = 1.0


def memory_change(figures):
    if not figures or figures.get("growth_percent") is None:
        return "not measured"
    return (f"{figures['idle']:.0f} MiB idle, highest {figures['highest']:.0f} MiB; "
            f"{figures['growth_percent']:+.3g} % over the flood")


def bad_lines(report, path):
    report.section("Device sends bad lines", "The real program under Xvfb with a simulated multiplexer that sends "
                   "short lines no parser knows (\"junk-N\"), without a pause: at 115,200 baud (11,520 bytes a "
                   "second) and as fast as the pseudo-terminal takes them. Frame gaps are the page's over 10 s "
                   "while the flood goes on and over 10 s after it; memory is resident, sampled every second: "
                   "the idle page's figure, the highest, and the growth over the flood (the highest of its second "
                   "half and after it over the highest of its first half, its first 5 s left out, in which the web "
                   "process's heap grows to its working size); the log's growth is over the flood. After the flood "
                   "the device sends one valid position line: the time until the page shows it.")
    data = measurement_file(report, path)
    if data is None:
        return
    rows = []
    for name, case in data.get("cases", {}).items():
        during, after = case.get("during", {}), case.get("after", {})
        gaps = [during.get("frame_gap_p99_ms"), after.get("frame_gap_p99_ms")]
        worst_gap = None if None in gaps else max(gaps)  # a page that drew no frames missed the goal
        program, web = case.get("program_rss_mb", {}), case.get("web_rss_mb", {})
        growths = [m.get("growth_percent") for m in (program, web)]
        memory_growth = None if None in growths else max(growths)
        log_rate = case.get("log_mb_per_minute")
        rows.append([f"{name}, {case.get('seconds', 0):.0f} s, {case.get('lines_sent', 0):,} lines",
                     f"{fmt(during.get('frame_gap_p99_ms'), 'ms', 0)} / {fmt(after.get('frame_gap_p99_ms'), 'ms', 0)}",
                     f"≤ {FRAME_GAP_P99_GOAL_MS} ms: {within(worst_gap, FRAME_GAP_P99_GOAL_MS)}",
                     memory_change(program), memory_change(web),
                     f"flat within {MEMORY_FLAT_GOAL_PERCENT:g} %: "
                     f"{within(memory_growth, MEMORY_FLAT_GOAL_PERCENT)}",
                     fmt(log_rate, "MB/min", 3),
                     f"≤ {BAD_LINES_LOG_GOAL_MB_PER_MINUTE:g} MB a minute: {within(log_rate, BAD_LINES_LOG_GOAL_MB_PER_MINUTE)}",
                     fmt(case.get("command_during_ms"), "ms", 0), fmt(case.get("valid_line_shown_ms"), "ms", 0)])
    report.table(["device sends", "frame gap p99 during / after", "goal", "program memory", "web process memory",
                  "goal", "log growth", "goal", "command answered during", "valid line shown after"], rows)
    for failure in data.get("failed", []):
        report.lines.append(f"- not measured: {failure}")


def bridge_flood(report, path):
    report.section("Page floods the bridge", "The real program under Xvfb with a simulated multiplexer streaming "
                   "every 10 ms; the main page posts a command as fast as it can for 20 s (500 a task, taking its "
                   "batches in between), a program of its own for each flood. Memory is resident, sampled every half "
                   "second: the idle page's figure, the highest, and the growth over the flood (the highest of its "
                   "second half and after it over the highest of its first half, its first 5 s left out). "
                   "An ordinary command (set_overlay_sources_enabled) is invoked every second during the flood "
                   "and once after it: refused at once while the page is at its bound of calls waiting, or "
                   "answered after the time shown. The device's rate is the lines the program took a second, "
                   "during the flood beside before it.")
    data = measurement_file(report, path)
    if data is None:
        return
    rows = []
    for name in ("set_units", "request_all_state"):
        case = data.get(name)
        if not case:
            continue
        program, web = case.get("program_rss_mb", {}), case.get("web_rss_mb", {})
        ordinary = case.get("ordinary_during", {})
        after = case.get("ordinary_after_its_end") or {}
        device = case.get("device_during", {}).get("lines_per_s")
        device_before = case.get("device_before", {}).get("lines_per_s")
        rows.append([f"{name}: {case.get('posted', 0):,} posted, {case.get('refused', 0):,} refused",
                     f"{case.get('answered', 0):,}, the last {case.get('seconds_to_last_answer_after_its_end', 0):.1f} s "
                     "after its end",
                     memory_change(program), memory_change(web),
                     f"flat within {MEMORY_FLAT_GOAL_PERCENT:g} %: "
                     f"{within(program.get('growth_percent'), MEMORY_FLAT_GOAL_PERCENT)}",
                     f"{ordinary.get('refused', 0)} of {ordinary.get('calls', 0)} refused, "
                     f"{ordinary.get('unanswered', 0)} unanswered, others {fmt(ordinary.get('answered_median_ms'), 'ms', 0)}",
                     fmt(after.get("ms"), "ms", 0),
                     share(device, device_before) if device and device_before else "not measured"])
    report.table(["flood", "answered", "program memory", "web process memory", "goal", "ordinary command during",
                  "ordinary command after", "device's rate"], rows)
    listeners = data.get("listeners")
    if listeners:
        before, after = listeners.get("memory_before", {}), listeners.get("memory_after", {})
        report.lines.append(
            f"- {listeners.get('posted', 0):,} listeners asked for: {listeners.get('refused', 0):,} refused; the program "
            f"{before.get('program', {}).get('rss_mb', 0):.0f} → {after.get('program', {}).get('rss_mb', 0):.0f} MiB, "
            f"the web processes {before.get('web', {}).get('rss_mb', 0):.0f} → {after.get('web', {}).get('rss_mb', 0):.0f} MiB.")


def others(report, b):
    report.section("Database, log-in and commands")
    rows = []
    for name, r in sorted(b.items()):
        if r["program"] == "bench_db_open":
            rows.append([name, fmt(ms(r), "ms"), f"{DB_OPEN_TIMER_MS} ms timer beside the open at start-up",
                         share(ms(r), DB_OPEN_TIMER_MS)])
        elif r["program"] == "bench_db_grid_write" and name.startswith("BM_CellChangeWithTheLockHeld"):
            # The budget holds at the largest grid the back end takes; smaller grids are shown beside it.
            longest = r.get("longest_ms", math.nan)
            largest = r.get("largest_accepted_grid") == 1
            rows.append([name, f"{fmt(ms(r), 'ms')} mean, {fmt(longest, 'ms')} longest, lock held",
                         f"≤ {CELL_CHANGE_LOCK_BUDGET_MS} ms at the largest accepted grid" if largest else "—",
                         ("within" if longest <= CELL_CHANGE_LOCK_BUDGET_MS else "outside") if largest else ""])
        elif r["program"] == "bench_db_grid_write":
            rows.append([name, fmt(ms(r), "ms"), "—", ""])
        elif r["program"] == "bench_user_login":
            rows.append([name, fmt(ms(r), "ms"), f"aim {LOGIN_AIM_MS[0]} to {LOGIN_AIM_MS[1]} ms",
                         "within" if LOGIN_AIM_MS[0] <= ms(r) <= LOGIN_AIM_MS[1] else "outside"])
        elif r["program"] == "bench_command_dispatch":
            rows.append([name, fmt(per_item_us(r) * 1e3, "ns") + (" per name" if r.get("items_per_second") else ""),
                         "—", ""])
    report.table(["benchmark", "figure", "reference", ""], rows)


def start_up(report, path):
    report.section("Start-up", "Median milliseconds after the process started, under Xvfb with fresh folders, beside "
                   "the pauses the start-up sequence prescribes before each step.")
    data = measurement_file(report, path)
    if data is None:
        return
    rows = []
    for name, key in data["steps"]:
        measured = data["median_ms"].get(key, math.nan)
        prescribed = PRESCRIBED_BEFORE_MS[key]
        beyond = measured - prescribed
        goal = STARTUP_BEYOND_GOAL_MS.get(key)
        rows.append([name, fmt(measured, "ms", 0), fmt(prescribed, "ms", 0), fmt(beyond, "ms", 0),
                     f"≤ {goal} ms: {within(beyond, goal)}" if goal else "—"])
    report.table([f"step (median of {data['runs']})", "measured", "prescribed pauses", "everything else",
                  "goal for everything else"], rows)


def main():
    folder, startup_json, out = sys.argv[1:4]
    page_json = sys.argv[4] if len(sys.argv) > 4 else "-"
    b = load_benchmarks(folder)
    report = Report()
    report.lines += ["# Benchmark report", "",
                     f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC on {platform.node()} "
                     f"({os.cpu_count()} processors, load {os.getloadavg()[0]:.1f}). Each reference was measured or "
                     "computed in this run; the raw figures are in `raw/`."]
    failed = [f"{n}: {r.get('error_message', '')}" for n, r in b.items() if r.get("error_occurred")]
    device_lines(report, b)
    per_line_costs(report, b)
    device_stream(report, b)
    camera(report, b)
    main_page(report, page_json, b)
    bad_lines(report, os.path.join(folder, "bad_lines.json"))
    bridge_flood(report, os.path.join(folder, "bridge_flood.json"))
    others(report, b)
    start_up(report, startup_json)
    if failed:
        report.section("Benchmarks that did not run")
        report.lines += [f"- {f}" for f in failed]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        f.write(report.text())
    print(report.text())
    return 0


if __name__ == "__main__":
    sys.exit(main())
