#!/usr/bin/env python3
"""Measures the main page of the real program under Xvfb.

The shift of measurements: a simulated multiplexer streaming its three axes every 10 ms with
`--motion` (every line at a new position; X and Y give positions, about 200 lines a second), and
none, 1,000, 3,000 and 10,000 measurements recorded, each with and without a point in progress.
For each row, over one 10 s window: the page's frame gaps (median, 99th percentile, largest), the
processor time of the program's process and of the web processes, what crossed to the page (the
bridge's `receivedChars`, UTF-16 code units; null while the bridge does not count them), what the
X server was asked to draw (the build's bench/page_floor/tabulon-area-drawn: rectangles, pixels a
second, the most common rectangle), and how far the X readout is behind the device (the motion is a known function of the wall clock, and the page
samples the readout's text at each animation frame with Date.now()). Without a point in progress:
the time from a click on "Point" to the changed panel. The measurements are recorded through the
page's bridge (a page script invoking the commands that "Point" and "Capture" invoke) with the
device streaming: in bursts, and the last few before the 100th and before every 1,000th one after
the other, each timed, which gives the cost of a point as the list grows. At
10,000 with a point in progress the web processes' memory is sampled over a long stream; then the
list is cleared ("Reset and Clear Measurements") and the memory compared with that before the
first point was recorded.

The floor, before the other cases and after them: the build's bench/page_floor/tabulon-page-floor,
a bare web view of the main window's size showing two numbers in the readout's style, fed as the
main page is (34 batches a second, each answered at the page's next frame): over one 10 s window
its frame gaps, the processor time of its own process and of its web process, and what it drew.
The benchmark report sets each figure of the main page beside the floor's.

The quiet cases: the first-administrator gate waiting on a fresh database; the page with the gate
open (user management off) and nothing arriving; the device connected with the axes moving slowly
(the simulator streaming every 20 ms, a hundred-odd positions a second). A camera is chosen and
absent in every case but the camera's own (as on a station whose camera is unplugged).

The camera case: a synthetic 1280x720 YUYV camera shown on the page, then with four more clients
reading the stream: the back end's processor time and the frames each client gets.

Environment:
    BENCH_PAGE_SOAK_S  seconds of the memory soak at 10,000 recorded (default 600)

Reports figures; asserts nothing about time. Usage:
    measure_main_page.py <tabulon binary> <JSON file>
"""

import contextlib
import json
import math
import os
import re
import socket
import statistics
import subprocess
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
CLICKS = 5
SETTLE_S = 6.0  # the page shows the camera view 5 s after it loaded
QUIET_PERCENT = 2.0  # a freshly loaded page has settled once its web process is this quiet…
QUIET_WINDOW_S = 2.0  # …over a window this long
QUIET_WAIT_S = 90.0
RECORDED_STEPS = (0, 1000, 3000, 10000)
FLOOR_SETTLE_S = 4.0
# The points up to each of these are recorded in bursts, all but the last TIMED_POINTS of them,
# which are recorded one after the other and timed.
TIMED_AT = (100,) + tuple(range(1000, 10001, 1000))
TIMED_POINTS = 10
BURST_PAIRS = 100
COST_AT = (100, 10000)  # the points whose recording cost is set beside each other
SOAK_S = float(os.environ.get("BENCH_PAGE_SOAK_S", "600"))
SOAK_SAMPLE_S = min(30.0, SOAK_S / 10.0)
CLEARED_S = 15.0  # memory is sampled this long after the list is cleared
NO_ANSWER_S = 120.0  # a page that does not answer a script within this long is reported as such
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# The simulator's X axis under --motion (tools/device_simulator/device_sim/motion.h): up from -25 mm
# to 25 mm and back at 5 mm/s, as a function of the wall clock.
MOTION_AMPLITUDE_MM = 25.0
MOTION_SPEED_MM_PER_S = 5.0
NEAR_TURN_MM = 24.0  # a readout this close to a turn may belong to either way: left out

# Gives the page `window.__benchInvoke(cmd, payload)`: a command invoked through the page's bridge
# (the message the bindings post) under an id far above the bindings' own; its reply, {ok, value},
# is taken from the batches the shell hands the bridge, which goes on to handle them as ever.
BRIDGE_SCRIPT = """
if (!window.__benchInvoke) {
  const bridge = window.__tabulonBridge;
  const waiting = new Map();
  let nextId = 4200000000;
  const take = bridge.take;
  bridge.take = function (texts, ...rest) {
    for (const key of Object.keys(texts)) {
      const text = texts[key];
      if (typeof text !== "string" || !text.includes('"reply"')) continue;
      let message = null;
      try { message = JSON.parse(text); } catch (error) { continue; }
      const settle = message && message.kind === "reply" ? waiting.get(message.id) : undefined;
      if (settle) { waiting.delete(message.id); settle({ ok: message.ok, value: message.value }); }
    }
    return take.call(bridge, texts, ...rest);
  };
  window.__benchInvoke = (cmd, payload) => new Promise((resolve) => {
    const id = nextId++;
    waiting.set(id, resolve);
    window.webkit.messageHandlers.tabulon.postMessage(JSON.stringify({ kind: "invoke", id, cmd, payload }));
  });
}
return true;
"""

INVOKE_SCRIPT = """
const done = arguments[arguments.length - 1];
window.__benchInvoke(arguments[0], arguments[1]).then(done);
"""

# One window: each animation frame's time, and the X readout's text beside the wall clock; what
# crossed to the page meanwhile, when the bridge counts it.
WINDOW_SCRIPT = """
const done = arguments[arguments.length - 1];
const span = arguments[0];
const bridge = window.__tabulonBridge;
const crossed = () => (typeof bridge.receivedChars === "number" ? bridge.receivedChars : null);
const times = [];
const shown = [];
const crossedBefore = crossed();
let start = null;
function frame(t) {
  if (start === null) start = t;
  times.push(t);
  const readout = document.querySelector("output[aria-label='X position']");
  shown.push([Date.now(), readout ? readout.textContent : null]);
  if (t - start < span) requestAnimationFrame(frame);
  else done({ times, shown, crossedBefore, crossedAfter: crossed(), spanMs: t - start });
}
requestAnimationFrame(frame);
"""

# Waits until the panel shows nothing in progress (after a capture recorded it).
NOTHING_IN_PROGRESS_SCRIPT = """
const done = arguments[arguments.length - 1];
const idle = () => {
  const card = document.querySelector("[data-region=measurement-panel] article[data-card=ongoing]");
  return card !== null && card.querySelector("input") === null;
};
const look = () => { if (idle()) done(true); else requestAnimationFrame(look); };
look();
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

# Records `count` points through the page's bridge, one after the other: the commands "Point" and
# "Capture" invoke, then the next animation frame (the page has handled the list the capture
# changed). The milliseconds of each point, and the refusal that stopped them, if any.
RECORD_SCRIPT = """
const done = arguments[arguments.length - 1];
const count = arguments[0];
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
(async () => {
  const times = [];
  for (let i = 0; i < count; i += 1) {
    const start = performance.now();
    const started = await window.__benchInvoke("start_measure_point", {});
    const captured = started.ok ? await window.__benchInvoke("add_point", { finishCompoundMeasure: false }) : started;
    if (!captured.ok) { done({ times, refusal: String(captured.value) }); return; }
    await frame();
    times.push(performance.now() - start);
  }
  done({ times, refusal: null });
})();
"""

# Invokes "Point" and "Capture" `pairs` times without waiting between them, so the page handles one
# list for many points. The commands run on several workers, so a capture may come before its
# point (and record nothing) or a point replace the one before: at most `pairs` are recorded. The
# number of refusals.
BURST_SCRIPT = """
const done = arguments[arguments.length - 1];
const calls = [];
for (let i = 0; i < arguments[0]; i += 1) {
  calls.push(window.__benchInvoke("start_measure_point", {}));
  calls.push(window.__benchInvoke("add_point", { finishCompoundMeasure: false }));
}
Promise.all(calls).then((replies) => done(replies.filter((reply) => !reply.ok).length));
"""

# How many points are recorded: starts one and reads its name, "Point (n)" after n recorded points.
# The card comes with the list, which may cross in a later batch than the reply and is drawn a frame
# after the readout: the name is looked for at each frame, for a while, not at one frame alone.
COUNT_SCRIPT = """
const done = arguments[arguments.length - 1];
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
(async () => {
  const started = await window.__benchInvoke("start_measure_point", {});
  if (!started.ok) { done(null); return; }
  const until = performance.now() + 5000;
  while (performance.now() < until) {
    await frame();
    const card = document.querySelector("[data-region=measurement-panel] article[data-card=ongoing]");
    const name = card && card.querySelector("input");
    const match = name && /^Point(?: \\((\\d+)\\))?$/.exec(name.value);
    if (match) { done(Number(match[1] || 0)); return; }
  }
  done(null);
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


def build_tool(name):
    """A program of the build's bench/page_floor beside the tabulon binary, or None when it was not built."""
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(suite.BINARY))))
    path = os.path.join(build, "bench", "page_floor", name)
    return path if os.access(path, os.X_OK) else None


class AreaDrawn:
    """What the X server is asked to draw over the next `seconds` (tabulon-area-drawn), read by
    figures() once they have passed; None figures without the tool."""

    def __init__(self, seconds=WINDOW_S):
        tool = build_tool("tabulon-area-drawn")
        self.process = subprocess.Popen([tool, str(seconds)], stdout=subprocess.PIPE, text=True) if tool else None

    def figures(self):
        if self.process is None:
            return {}
        out, _ = self.process.communicate(timeout=WINDOW_S + 30.0)
        try:
            area = json.loads(out)
        except ValueError:
            return {}
        common = area["common"][0] if area.get("common") else [0, 0, 0]
        return {"area_rectangles": area["rectangles"], "area_mpx_per_s": area["pixels"] / area["seconds"] / 1e6,
                "area_common_width": common[0], "area_common_height": common[1],
                "area_common_share": common[2] / area["rectangles"] if area["rectangles"] else None}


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

    def invoke(self, command, payload=None):
        """A command invoked through the page's bridge: its reply {ok, value}, or None."""
        return self.run(INVOKE_SCRIPT, command, payload or {}, timeout=60.0)

    def window(self):
        """The page's side of one window (WINDOW_SCRIPT), or None."""
        return self.run(WINDOW_SCRIPT, WINDOW_S * 1000.0, timeout=WINDOW_S + NO_ANSWER_S)

    def clicks_from_nothing_in_progress(self):
        """Clicks "Point" with nothing in progress, each time recording the point afterwards (one
        more record) to have nothing in progress again."""
        latencies = []
        for _ in range(CLICKS):
            if not self.run(NOTHING_IN_PROGRESS_SCRIPT, timeout=60.0):
                break
            latency = self.run(CLICK_SCRIPT, "Point", timeout=60.0)
            captured = self.invoke("add_point", {"finishCompoundMeasure": False})
            if latency is None or not captured or not captured.get("ok"):
                break
            latencies.append(latency)
        if not latencies:
            return {"click_median_ms": None, "click_max_ms": None, "clicks_answered": 0}
        return {"click_median_ms": statistics.median(latencies), "click_max_ms": max(latencies),
                "clicks_answered": len(latencies)}

    def record(self, count):
        """Records `count` points (RECORD_SCRIPT): the milliseconds of each, and the refusal or
        missing answer that stopped them early, if any."""
        answer = self.run(RECORD_SCRIPT, count, timeout=max(NO_ANSWER_S, 1.0 * count))
        if answer is None:
            return [], "no answer from the page"
        return answer["times"], answer["refusal"]


def frame_figures(times):
    if not times or len(times) < 2:
        return {"frames": 0, "frame_gap_median_ms": None, "frame_gap_p99_ms": None, "frame_gap_max_ms": None}
    gaps = [b - a for a, b in zip(times, times[1:])]
    return {"frames": len(times), "frame_gap_median_ms": statistics.median(gaps),
            "frame_gap_p99_ms": percentile(gaps, 99), "frame_gap_max_ms": max(gaps)}


def motion_sent_at_s(value_mm, rising, now_s):
    """The latest moment (wall clock, s) not after `now_s`, give or take a rounded readout, at which
    the simulator's X axis stood at `value_mm` on its way up (`rising`) or down."""
    travelled = value_mm + MOTION_AMPLITUDE_MM if rising else 3.0 * MOTION_AMPLITUDE_MM - value_mm
    into_trip = travelled / MOTION_SPEED_MM_PER_S
    trip = 4.0 * MOTION_AMPLITUDE_MM / MOTION_SPEED_MM_PER_S
    # A readout rounded up may seem to come from a moment just ahead: a little room for it.
    return math.floor((now_s + 0.05 - into_trip) / trip) * trip + into_trip


def readout_lags_ms(shown):
    """For each frame, how long before it the line of the X position it shows was sent. The way the
    axis moves is read from the readout itself: the last change before the frame."""
    lags = []
    last = None
    rising = None
    for at_ms, text in shown:
        match = re.search(r"-?\d+(?:\.\d+)?", text or "")
        if not match:
            continue
        value = float(match.group(0))
        if last is not None and value != last:
            rising = value > last
        last = value
        if rising is None or abs(value) > NEAR_TURN_MM:
            continue
        now_s = at_ms / 1000.0
        lags.append(1000.0 * (now_s - motion_sent_at_s(value, rising, now_s)))
    return lags


def page_window_figures(sample):
    """The page's figures of one window: frame gaps, the readout's lag, what crossed to the page."""
    if not sample:
        return dict(frame_figures(None), readout_samples=0, crossed_mb_per_s=None)
    figures = frame_figures(sample["times"])
    lags = readout_lags_ms(sample["shown"])
    figures.update({"readout_samples": len(lags),
                    "readout_lag_median_ms": statistics.median(lags) if lags else None,
                    "readout_lag_p95_ms": percentile(lags, 95) if lags else None,
                    "readout_lag_max_ms": max(lags) if lags else None})
    before, after = sample.get("crossedBefore"), sample.get("crossedAfter")
    figures["crossed_mb_per_s"] = ((after - before) / 1e6 / (sample["spanMs"] / 1000.0)
                                   if isinstance(before, (int, float)) and isinstance(after, (int, float))
                                   and sample.get("spanMs") else None)
    return figures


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


def streaming_window(simulator, program, page=None):
    """One window with the device streaming: processor time, the device's line rate and, given the
    page, its figures, taken together."""
    first = simulator.streamed()
    result = {}
    sampler = threading.Thread(target=lambda: result.update(sample=page.window()), daemon=True)
    if page:
        sampler.start()
    area = AreaDrawn()
    case = cpu_window(program)
    case["lines_per_second"] = (simulator.streamed() - first) / WINDOW_S
    case.update(area.figures())
    if page:
        sampler.join(WINDOW_S + NO_ANSWER_S + 10.0)
        case.update(page_window_figures(result.get("sample")))
    return case


class Shift:
    """The recorded measurements of one run of the program, and what recording them cost."""

    def __init__(self, page):
        self.page = page
        self.recorded = 0
        self.point_ms = {}  # record number -> milliseconds, for the points recorded one by one
        self.rates = []  # [records, points a second over the timed points up to there]
        self.started = time.monotonic()

    def record_until(self, target):
        """Records points until `target` are recorded, the last TIMED_POINTS of them timed; False
        when the page stopped."""
        while self.recorded < target - TIMED_POINTS:
            refused = self.page.run(BURST_SCRIPT, min(BURST_PAIRS, target - TIMED_POINTS - self.recorded))
            counted = self.page.run(COUNT_SCRIPT)
            if refused is None or counted is None or refused > 0:
                print(f"recording stopped at {self.recorded}: {refused} refused, {counted} counted", flush=True)
                return False
            self.recorded = counted
        times, refusal = self.page.record(target - self.recorded)
        for ms in times:
            self.recorded += 1
            self.point_ms[self.recorded] = ms
        if times:
            self.rates.append([self.recorded, len(times) / (sum(times) / 1000.0)])
            print(f"recorded {self.recorded}: {self.rates[-1][1]:.1f} points/s one after the other "
                  f"({time.monotonic() - self.started:.0f} s so far)", flush=True)
        if refusal is not None:
            print(f"recording stopped at {self.recorded}: {refusal}", flush=True)
            return False
        return True

    def captured(self, reply):
        """Counts a point the measurement script recorded itself (a capture's `reply`)."""
        if reply and reply.get("ok"):
            self.recorded += 1

    def figures(self):
        costs = {}
        for n in COST_AT:
            around = [self.point_ms[k] for k in range(n - 9, n + 1) if k in self.point_ms]
            costs[str(n)] = {"ms": self.point_ms.get(n), "median_of_ten_ms": statistics.median(around)
                             if around else None}
        return {"cost": costs, "rates": self.rates, "recorded": self.recorded,
                "seconds": time.monotonic() - self.started}


def clear_and_measure(program, page, before_mb):
    """Clears the list as "Reset and Clear Measurements" does; the web processes' memory over the
    next CLEARED_S beside `before_mb`, the figure before anything was recorded."""
    page.invoke("reset_free_roam")
    webs = web_processes(program.process.pid)
    samples = []
    started = time.monotonic()
    while True:
        elapsed = time.monotonic() - started
        samples.append([elapsed, memory_mb(webs)["rss_mb"]])
        if elapsed >= CLEARED_S:
            break
        time.sleep(CLEARED_S / 3.0)
    return {"before_recording_mb": before_mb, "cleared_samples": samples, "cleared_mb": samples[-1][1]}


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

            simulator.command("stream 10")
            page.driver.script(BRIDGE_SCRIPT)
            time.sleep(2.0)
            before_mb = memory_mb(web_processes(program.process.pid))["rss_mb"]
            shift = Shift(page)
            rows = {}
            results["shift"] = {"rows": rows}
            for target in sorted(set(TIMED_AT + RECORDED_STEPS)):
                if not shift.record_until(target):
                    break
                if target not in RECORDED_STEPS:
                    continue
                # Nothing in progress, then a point in progress (started by the page's command).
                row = {"none": streaming_window(simulator, program, page)}
                started = page.invoke("start_measure_point")
                if started and started.get("ok"):
                    row["point"] = streaming_window(simulator, program, page)
                rows[str(target)] = row
                print(f"{target} recorded: {row}", flush=True)
                if target == RECORDED_STEPS[-1]:
                    results["soak"] = soak(program)
                    samples = results["soak"]["samples"]
                    print(f"soak: {samples[0]} -> {samples[-1]}", flush=True)
                shift.captured(page.invoke("add_point", {"finishCompoundMeasure": False}))
                row["none"].update(page.clicks_from_nothing_in_progress())
                shift.recorded += row["none"]["clicks_answered"]
            results["shift"]["recording"] = shift.figures()
            results["shift"]["memory"] = clear_and_measure(program, page, before_mb)
            print(f"recording: {results['shift']['recording']['cost']}, memory: {results['shift']['memory']}",
                  flush=True)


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


class FloorProcess:
    """The floor window's process, as cpu_window measures a program."""

    def __init__(self, process):
        self.process = process


def floor_case(results):
    """One window of the floor (see the module's text), appended to results["floor"]."""
    tool = build_tool("tabulon-page-floor")
    if tool is None:
        print("floor: bench/page_floor was not built", flush=True)
        return
    with subprocess.Popen([tool, str(FLOOR_SETTLE_S), str(WINDOW_S)], stdout=subprocess.PIPE, text=True) as floor:
        try:
            if floor.stdout.readline().strip() != "window":
                raise RuntimeError("the floor window did not start its window")
            area = AreaDrawn()
            case = cpu_window(FloorProcess(floor))
            case.update(json.loads(floor.stdout.readline()))
            case.update(area.figures())
        finally:
            floor.terminate()
    results.setdefault("floor", []).append(case)
    print(f"floor: {case}", flush=True)


def main():
    suite.BINARY = os.path.abspath(sys.argv[1])
    out = sys.argv[2]
    results = {"window_s": WINDOW_S, "clicks": CLICKS}
    for case in (floor_case, quiet_cases, streaming_cases, camera_case, floor_case):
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
