#!/usr/bin/env python3
"""Measures the main page of the real program under Xvfb: a simulated multiplexer streaming its
three axes every 10 ms (`--motion`: two of them give positions, about 200 lines and 400 page
messages a second) with 0, 100 and 1,000 recorded measurements, beside the quiet cases.

For each case: the page's frame gaps (median and 99th percentile of the gaps between animation
frames, 10 s), the time from a click on "Point" or "Line" to the changed panel (a frame after the
card changed), the processor time of the back end (the program's process) and of the web
processes, and the web processes' memory. The measurements are recorded through the page, by its
"Capture" button, with the device quiet, and timed. At 1,000 the web processes' memory is sampled
over a long stream (BENCH_PAGE_SOAK_S seconds, default 600).

The quiet cases: the first-administrator gate waiting on a fresh database; the page with the gate
open (user management off) and nothing arriving; the device connected with the axes moving slowly
(the simulator streaming every 20 ms, a hundred-odd positions a second). A camera is chosen and
absent in every case but the camera's own (as on a station whose camera is unplugged).

The camera case: a synthetic 1280x720 YUYV camera shown on the page, then with four more clients
reading the stream: the back end's processor time and the frames each client gets.

Reports figures; asserts nothing about time. Usage:
    measure_main_page.py <tabulon binary> <JSON file>
"""

import contextlib
import json
import math
import os
import socket
import statistics
import sys
import threading
import time

sys.dont_write_bytecode = True  # importing the library must leave no cache folder in the tree
from support import suite  # noqa: E402
from support.driver import Driver  # noqa: E402
from support.folders import Folders  # noqa: E402
from support.program import CAMERA_PORT, Program, first_run_then_edit_database  # noqa: E402
from support.simulator import Simulator  # noqa: E402

WINDOW_S = 10.0  # each processor-time and frame window
CLICKS = 10
SETTLE_S = 6.0  # the page shows the camera view 5 s after it loaded
QUIET_PERCENT = 2.0  # a freshly loaded page has settled once its web process is this quiet…
QUIET_WINDOW_S = 2.0  # …over a window this long
QUIET_WAIT_S = 90.0
RECORDED_STEPS = (0, 100, 1000)
SOAK_S = float(os.environ.get("BENCH_PAGE_SOAK_S", "600"))
SOAK_SAMPLE_S = 30.0
NO_ANSWER_S = 120.0  # a page that does not answer a script within this long is reported as such
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

FRAMES_SCRIPT = """
const done = arguments[arguments.length - 1];
const span = arguments[0];
const times = [];
let start = null;
function frame(t) {
  if (start === null) start = t;
  times.push(t);
  if (t - start < span) requestAnimationFrame(frame); else done(times);
}
requestAnimationFrame(frame);
"""

# Clicks a measurement button and waits for the panel's card in progress to show that kind: the
# time from the click to the first animation frame after the change.
CLICK_SCRIPT = """
const done = arguments[arguments.length - 1];
const label = arguments[0];
const panel = document.querySelector("[data-region=measurement-panel]");
const button = [...document.querySelectorAll("[data-region=measure-controls] button")]
  .find((b) => b.textContent.trim() === label);
if (!panel || !button) { done(null); return; }
const shown = () => {
  const card = panel.querySelector("article[data-card=ongoing]");
  const name = card && card.querySelector("input");
  return name !== null && name.value.startsWith(label);
};
const start = performance.now();
const observer = new MutationObserver(() => {
  if (!shown()) return;
  observer.disconnect();
  requestAnimationFrame(() => done(performance.now() - start));
});
observer.observe(panel, { childList: true, subtree: true, attributes: true, characterData: true });
button.click();
"""

# Records points through the page until `target` cards are recorded: "Point", then "Capture", each
# time waiting for the new card. Returns the milliseconds it took.
RECORD_SCRIPT = """
const done = arguments[arguments.length - 1];
const target = arguments[0];
const panel = document.querySelector("[data-region=measurement-panel]");
const recorded = () => { const list = panel.querySelector("[data-slot=recorded-cards]"); return list ? Number(list.dataset.count) : 0; };
const button = (root, label) => [...root.querySelectorAll("button")].find((b) => b.textContent.trim() === label);
const controls = document.querySelector("[data-region=measure-controls]");
const start = performance.now();
let waiting = null;
const observer = new MutationObserver(() => { if (waiting) waiting(); });
observer.observe(panel, { childList: true, subtree: true });
const until = (test) => new Promise((resolve) => {
  if (test()) { resolve(); return; }
  waiting = () => { if (test()) { waiting = null; resolve(); } };
});
(async () => {
  while (recorded() < target) {
    const before = recorded();
    button(controls, "Point").click();
    await until(() => { const card = panel.querySelector("article[data-card=ongoing]"); return card && button(card, "Capture"); });
    button(panel.querySelector("article[data-card=ongoing]"), "Capture").click();
    await until(() => recorded() > before);
  }
  observer.disconnect();
  done(performance.now() - start);
})();
"""


def percentile(values, p):
    if not values:
        return math.nan
    ordered = sorted(values)
    rank = max(0, min(len(ordered) - 1, math.ceil(p / 100.0 * len(ordered)) - 1))
    return ordered[rank]


def children(pid):
    """Every descendant process of `pid`."""
    found = []
    parents = {pid}
    changed = True
    while changed:
        changed = False
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) in found:
                continue
            try:
                with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) in parents:
                found.append(int(entry))
                parents.add(int(entry))
                changed = True
    return found


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="ascii", errors="replace") as f:
            return f.read().strip()
    except OSError:
        return ""


def web_processes(pid):
    return [c for c in children(pid) if process_name(c).startswith("WebKitWebProces")]


def cpu_seconds(pid):
    """User and system time of a process, all its threads."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def thread_cpu_seconds(pid, prefix):
    """User and system time of a process's threads whose name starts with `prefix`."""
    total = 0.0
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0.0
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm", encoding="ascii", errors="replace") as f:
                if not f.read().startswith(prefix):
                    continue
            with open(f"/proc/{pid}/task/{tid}/stat", encoding="ascii", errors="replace") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
        except OSError:
            pass
    return total


def memory_mb(pids):
    """Resident and private memory of the processes, MiB."""
    rss = private = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as f:
                for line in f:
                    name, _, rest = line.partition(":")
                    parts = rest.split()
                    if len(parts) == 2 and parts[1] == "kB":
                        if name == "Rss":
                            rss += int(parts[0])
                        elif name in ("Private_Clean", "Private_Dirty"):
                            private += int(parts[0])
        except OSError:
            pass
    return {"rss_mb": rss / 1024.0, "private_mb": private / 1024.0}


def settle(program):
    """Waits out the page's start (the camera view's 5 s, loading and compiling the page's script):
    until its web processes stay quiet for a moment, or QUIET_WAIT_S at most."""
    time.sleep(SETTLE_S)
    deadline = time.monotonic() + QUIET_WAIT_S
    while time.monotonic() < deadline:
        if cpu_window(program, QUIET_WINDOW_S)["web_cpu_percent"] < QUIET_PERCENT:
            return


def cpu_window(program, seconds=WINDOW_S):
    """Processor time over `seconds`, as percentages of one core."""
    pid = program.process.pid
    webs = web_processes(pid)
    # The camera's threads ("camera-0", "camera-server") are the camera path's share of the back end.
    before = (cpu_seconds(pid), sum(cpu_seconds(w) for w in webs), thread_cpu_seconds(pid, "camera-"))
    started = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - started
    after = (cpu_seconds(pid), sum(cpu_seconds(w) for w in webs), thread_cpu_seconds(pid, "camera-"))
    result = {"backend_cpu_percent": 100.0 * (after[0] - before[0]) / wall,
              "web_cpu_percent": 100.0 * (after[1] - before[1]) / wall,
              "camera_threads_cpu_percent": 100.0 * (after[2] - before[2]) / wall}
    result.update(memory_mb(webs))
    return result


class MeasuredPage:
    """The main page, driven by scripts that may take long or get no answer at all."""

    def __init__(self, driver):
        self.driver = driver
        suite.wait_for("the main page", lambda: driver.switch_to_url("/index.html"))
        driver.session_call("POST", "/timeouts", {"script": int(NO_ANSWER_S * 1000) * 10})

    def run(self, script, *args, timeout=NO_ANSWER_S):
        """The script's answer, or None when the page gives none within `timeout` seconds."""
        answer = {}

        def call():
            try:
                # The driver's own HTTP call waits a little longer than the script is given.
                answer["value"] = self.driver.call("POST", f"/session/{self.driver.session}/execute/async",
                                                   {"script": script, "args": list(args)}, timeout=timeout + 5.0)
            except OSError as error:  # the program went away while the page was still busy
                answer["value"] = {"value": {"error": repr(error)}}

        worker = threading.Thread(target=call, daemon=True)
        worker.start()
        worker.join(timeout)
        if worker.is_alive():
            return None
        value = answer["value"].get("value")
        return None if isinstance(value, dict) and "error" in value else value

    def frames(self):
        times = self.run(FRAMES_SCRIPT, WINDOW_S * 1000.0)
        if not times or len(times) < 2:
            return {"frames": 0, "frame_gap_median_ms": None, "frame_gap_p99_ms": None}
        gaps = [b - a for a, b in zip(times, times[1:])]
        return {"frames": len(times), "frame_gap_median_ms": statistics.median(gaps),
                "frame_gap_p99_ms": percentile(gaps, 99), "frame_gap_max_ms": max(gaps)}

    def clicks(self):
        latencies = []
        for i in range(CLICKS):
            latency = self.run(CLICK_SCRIPT, "Point" if i % 2 == 0 else "Line", timeout=60.0)
            if latency is None:
                break
            latencies.append(latency)
        if not latencies:
            return {"click_median_ms": None, "click_max_ms": None, "clicks_answered": 0}
        return {"click_median_ms": statistics.median(latencies), "click_max_ms": max(latencies),
                "clicks_answered": len(latencies)}

    def record(self, target):
        started = time.monotonic()
        page_ms = self.run(RECORD_SCRIPT, target, timeout=max(NO_ANSWER_S, 10.0 * target))
        return page_ms / 1000.0 if page_ms is not None else None, time.monotonic() - started


@contextlib.contextmanager
def measured_page(folders, simulator=None, **env):
    """The program started on `folders` without its test probe (which would cost time of its own),
    and its main page: (program, page)."""
    extra = {"TABULON_TEST_PROBE": ""}
    if simulator:
        extra["TABULON_EXTRA_PORTS"] = simulator.path
    extra.update(env)
    try:
        with Program(folders, **extra) as program, Driver(program) as driver:
            yield program, MeasuredPage(driver)
        suite.end_test(failed=False)
    except BaseException:
        suite.end_test(failed=True)  # shows the program's standard error
        raise


def prepare(folders, simulator, user_management=False, camera_index=0):
    """A first run's database with a camera chosen, the simulator's terminal as the saved device (if
    any) and the corrections off."""
    statements = [("insert or replace into camera_source (key, camera_index) values (1, ?)", (camera_index,))]
    if simulator:
        statements.append(("insert or replace into device_port (key, port) values (1, ?)", (simulator.path,)))
    features = {"user_management": user_management, "nonlinear_correction": False, "skew_correction": False}
    statements += [("insert or replace into features (name, enabled) values (?, ?)", (name, int(enabled)))
                   for name, enabled in features.items()]
    first_run_then_edit_database(folders, *statements)


def quiet_cases(results):
    # The first-administrator gate on a fresh database, waiting.
    with Folders() as folders:
        first_run_then_edit_database(folders, "insert or replace into camera_source (key, camera_index) values (1, 0)")
        with measured_page(folders) as (program, _):
            settle(program)
            results["gate_waiting"] = cpu_window(program)
            print(f"gate waiting: {results['gate_waiting']}", flush=True)

    # The gate open, no device, nothing arriving.
    with Folders() as folders:
        prepare(folders, None)
        with measured_page(folders) as (program, _):
            settle(program)
            results["gate_open_idle"] = cpu_window(program)
            print(f"gate open, idle: {results['gate_open_idle']}", flush=True)


def soak(program):
    """The web processes' memory, sampled every SOAK_SAMPLE_S over SOAK_S of streaming."""
    samples = []
    started = time.monotonic()
    webs = web_processes(program.process.pid)
    while True:
        memory = memory_mb(webs)
        samples.append([time.monotonic() - started, memory["rss_mb"], memory["private_mb"]])
        if samples[-1][0] >= SOAK_S:
            return {"seconds": samples[-1][0], "samples": samples}
        time.sleep(min(SOAK_SAMPLE_S, SOAK_S - samples[-1][0]))


def streaming_window(simulator, program):
    """Processor time and the device's line rate over one window."""
    first = simulator.streamed()
    case = cpu_window(program)
    case["lines_per_second"] = (simulator.streamed() - first) / WINDOW_S
    return case


def streaming_cases(results):
    # A slow stream until the device is connected: its configuration must not be flooded.
    with Simulator("--kind", "vornix-v3", "--stream-ms", "500", "--motion") as simulator, Folders() as folders:
        prepare(folders, simulator)
        with measured_page(folders, simulator) as (program, page):
            suite.wait_for("the device's position on the page", lambda: "No Data" not in (page.driver.script(
                "return document.querySelector(\"output[aria-label='X position']\")?.innerText ?? 'No Data';")
                or "No Data"))
            settle(program)

            simulator.command("stream 20")
            time.sleep(2.0)
            results["slow_motion"] = streaming_window(simulator, program)
            print(f"slow motion: {results['slow_motion']}", flush=True)

            recording_s = 0.0
            cases = {}
            results["streaming"] = cases
            for recorded in RECORDED_STEPS:
                if recorded > 0:
                    simulator.command("stream 0")
                    time.sleep(0.5)
                    page_s, wall_s = page.record(recorded)
                    if page_s is None:
                        cases[str(recorded)] = {"recording_s": None, "recording_wall_s": wall_s}
                        print(f"recording {recorded}: no answer after {wall_s:.0f} s", flush=True)
                        break
                    recording_s += page_s
                simulator.command("stream 10")
                time.sleep(2.0)
                case = streaming_window(simulator, program)
                case.update(page.frames())
                case.update(page.clicks())
                if recorded > 0:
                    case["recording_s"] = recording_s
                cases[str(recorded)] = case
                print(f"streaming, {recorded} recorded: {case}", flush=True)

            if cases.get("1000", {}).get("frames"):
                results["soak"] = soak(program)
                samples = results["soak"]["samples"]
                print(f"soak: {samples[0]} -> {samples[-1]}", flush=True)


def camera_reader(stop, counts):
    """One more client of the camera stream, counting the JPEG parts it receives."""
    marker = b"Content-Type: image/jpeg"
    with socket.create_connection(("127.0.0.1", CAMERA_PORT), timeout=5) as s:
        s.sendall(b"GET /mjpeg?device=0 HTTP/1.1\r\nHost: 127.0.0.1:9000\r\n\r\n")
        s.settimeout(0.5)
        tail = b""
        while not stop.is_set():
            try:
                chunk = s.recv(1 << 20)
            except socket.timeout:
                continue
            if not chunk:
                break
            counts[0] += (tail + chunk).count(marker)
            tail = chunk[-(len(marker) - 1):]


def camera_case(results):
    """A synthetic 1280x720 YUYV camera on the page, then with four more clients. The synthetic
    camera's own work per frame (copying a prepared picture out, as a real camera's buffer is) is
    measured by bench_camera_stream and taken apart in the report."""
    stop = threading.Event()
    readers = []
    with Folders() as folders:
        prepare(folders, None)
        with measured_page(folders, TABULON_SYNTHETIC_CAMERAS="yuyv:1280x720") as (program, page):
            try:
                time.sleep(SETTLE_S + 2.0)  # the picture streams, so the page never goes quiet
                page_only = cpu_window(program)
                page_only["picture_width"] = page.driver.script(
                    "const i = document.querySelector(\"img[alt='Camera picture']\"); return i ? i.naturalWidth : 0;")
                counts = [0]
                for _ in range(4):
                    reader = threading.Thread(target=camera_reader, args=(stop, counts), daemon=True)
                    reader.start()
                    readers.append(reader)
                time.sleep(2.0)
                before = counts[0]
                four = cpu_window(program)
                four["frames_per_second_per_client"] = (counts[0] - before) / WINDOW_S / 4
                results["camera"] = {"page_only": page_only, "page_and_four_clients": four}
                print(f"camera: {results['camera']}", flush=True)
            finally:
                stop.set()
                for reader in readers:
                    reader.join(timeout=5)


def main():
    suite.BINARY = os.path.abspath(sys.argv[1])
    out = sys.argv[2]
    results = {"window_s": WINDOW_S, "clicks": CLICKS}
    for case in (quiet_cases, streaming_cases, camera_case):
        try:
            case(results)
        except Exception as error:  # a case that fails leaves its figures out; the others still run
            print(f"measure_main_page: {case.__name__} failed: {error!r}", flush=True)
            results.setdefault("failed", []).append(f"{case.__name__}: {error!r}")
    with open(out, "w", encoding="utf-8") as f:
        json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
