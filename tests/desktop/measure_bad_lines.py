#!/usr/bin/env python3
"""Measures the real program under Xvfb while a simulated multiplexer sends lines the program cannot
read, without a pause: at a serial line's pace (115,200 baud carries about 11,520 bytes a second)
and as fast as a pseudo-terminal takes them.

For each case, during the flood and after it: the main page's frame gaps (median, 99th percentile,
largest), the time a command takes to be answered from the page, the program's memory (resident and
anonymous) and its web process's (resident), sampled every second (the idle page's figure, the
highest, and the growth over the flood after its first seconds), and the log's growth. When the
flood stops, the device sends one valid position line: the time until the page shows it.

Reports figures; asserts nothing about time. Usage:
    measure_bad_lines.py <tabulon binary> <JSON file> [all | KIND]
The default cases are the benchmark report's: short unrecognised lines for 60 s at 115,200 baud and
for 15 s at full speed. "all" adds the other kinds of bad line (not UTF-8, broken numbers, random
bytes, 10 kB lines) at full speed, unrecognised lines at 9,600 baud and unrecognised lines of
1,000 bytes (each one a log record while the log writes them) at 115,200 baud; a KIND ("long",
"not-utf8", …) runs only the cases of that kind.
"""

import json
import os
import sys
import threading
import time

sys.dont_write_bytecode = True  # importing the library must leave no cache folder in the tree
from support import suite  # noqa: E402
from support.folders import Folders  # noqa: E402
from support.measuring import memory_figures  # noqa: E402
from support.simulator import Simulator  # noqa: E402
from measure_main_page import (measured_page, memory_mb, percentile, prepare, settle,  # noqa: E402
                               web_processes)

LINE_RATE_115200 = 11520  # bytes a second: ten bits a byte on the line
LINE_RATE_9600 = 960
FLOOD_LINES = 10 ** 12  # "without end": each case stops its flood itself
WINDOW_S = 10.0  # the frame window during and after the flood
WARM_UP_S = 5.0  # the flood's first seconds, left out of its memory growth
SAMPLE_S = 1.0
NO_ANSWER_S = 30.0
MEMORY_CEILING_MB = 2500  # a program growing past this is stopped: the machine is shared
DEFAULT_CASES = [
    ("unrecognized", LINE_RATE_115200, 60.0),
    ("unrecognized", 0, 15.0),
]
MORE_CASES = [
    ("unrecognized", LINE_RATE_9600, 60.0),
    ("not-utf8", 0, 15.0),
    ("bad-number", 0, 15.0),
    ("random", 0, 15.0),
    ("too-long", 0, 15.0),
    ("long", LINE_RATE_115200, 60.0),
]

# The time of each animation frame over a span (ms).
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

# Invokes a command from the page and answers with the milliseconds until its reply arrived.
COMMAND_SCRIPT = """
const done = arguments[arguments.length - 1];
const id = 4200000000 + Math.floor(Math.random() * 1000000);
const bridge = window.__tabulonBridge;
const take = bridge.take;
const start = performance.now();
bridge.take = (texts, ...rest) => {
  for (let i = 0; String(i) in texts; i++) {
    if (texts[String(i)].includes('"kind":"reply"') && JSON.parse(texts[String(i)]).id === id) {
      bridge.take = take;
      done(performance.now() - start);
    }
  }
  return take(texts, ...rest);
};
window.webkit.messageHandlers.tabulon.postMessage(JSON.stringify(
  {kind: 'invoke', id, cmd: 'plugin:app|version', payload: {}}));
"""

# Answers with the milliseconds until the X position shows `text`.
SHOWN_SCRIPT = """
const done = arguments[arguments.length - 1];
const text = arguments[0];
const start = performance.now();
const shown = () => (document.querySelector("output[aria-label='X position']")?.innerText ?? '').includes(text);
if (shown()) { done(0); return; }
const observer = new MutationObserver(() => {
  if (!shown()) return;
  observer.disconnect();
  requestAnimationFrame(() => done(performance.now() - start));
});
observer.observe(document.body, { childList: true, subtree: true, characterData: true });
"""


def program_memory_mb(pid):
    """The program's resident and anonymous memory, MiB."""
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as f:
            for line in f:
                name, _, rest = line.partition(":")
                parts = rest.split()
                if len(parts) == 2 and parts[1] == "kB":
                    fields[name] = int(parts[0]) / 1024.0
    except OSError:
        pass
    return {"rss_mb": fields.get("Rss", 0.0), "anonymous_mb": fields.get("Anonymous", 0.0)}


def log_bytes(folders):
    total = 0
    for name in os.listdir(folders.log_folder()):
        total += os.path.getsize(os.path.join(folders.log_folder(), name))
    return total


class Sampler:
    """Memory and log size every SAMPLE_S; ends the flood and the program when the program or its web
    process grows past the ceiling."""

    def __init__(self, program, folders, simulator):
        self.program, self.folders, self.simulator = program, folders, simulator
        self.samples = []
        self.ceiling_hit = False
        self.stop = threading.Event()
        self.started = time.monotonic()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop.is_set():
            pid = self.program.process.pid
            memory = program_memory_mb(pid)
            web = memory_mb(web_processes(pid))["rss_mb"]
            self.samples.append({"s": round(time.monotonic() - self.started, 1), **memory, "web_rss_mb": web,
                                 "log_bytes": log_bytes(self.folders)})
            if max(memory["rss_mb"], web) > MEMORY_CEILING_MB and not self.ceiling_hit:
                # A program that keeps what it cannot hand over goes on growing after the flood.
                self.ceiling_hit = True
                self.simulator.command("flood stop")
                self.program.process.kill()
                return
            self.stop.wait(SAMPLE_S)

    def finish(self):
        self.stop.set()
        self.thread.join()
        return self.samples


def frames(page, timeout):
    times = page.run(FRAMES_SCRIPT, WINDOW_S * 1000.0, timeout=timeout)
    if not times or len(times) < 2:
        return {"frames": 0, "frame_gap_median_ms": None, "frame_gap_p99_ms": None, "frame_gap_max_ms": None}
    gaps = sorted(b - a for a, b in zip(times, times[1:]))
    return {"frames": len(times), "frame_gap_median_ms": gaps[len(gaps) // 2],
            "frame_gap_p99_ms": percentile(gaps, 99), "frame_gap_max_ms": gaps[-1]}


def measure_case(kind, rate, seconds, position):
    with Simulator("--kind", "vornix-v3") as simulator, Folders() as folders:
        prepare(folders, simulator)
        with measured_page(folders, simulator) as (program, page):
            suite.wait_for("the device's position on the page", lambda: "No Data" not in (page.driver.script(
                "return document.querySelector(\"output[aria-label='X position']\")?.innerText ?? 'No Data';")
                or "No Data"))
            settle(program)
            sampler = Sampler(program, folders, simulator)
            time.sleep(2 * SAMPLE_S)
            started = time.monotonic()
            started_s = started - sampler.started
            simulator.flood(kind, FLOOD_LINES, rate)
            # The frames of the flood's last seconds, and a command: a page that answers nothing
            # before the flood ends has no figures.
            time.sleep(max(0.0, seconds - WINDOW_S - 3.0))
            during = frames(page, max(1.0, seconds - (time.monotonic() - started)))
            command_ms = page.run(COMMAND_SCRIPT, timeout=max(1.0, seconds - (time.monotonic() - started)))
            time.sleep(max(0.0, seconds - (time.monotonic() - started)))
            flood_s = time.monotonic() - started
            simulator.command("flood stop")
            lines, _ = simulator.flooded()
            if sampler.ceiling_hit:
                time.sleep(2 * SAMPLE_S)  # the program is gone: nothing more to measure
            flood_samples = [s for s in sampler.samples if s["s"] <= started_s + flood_s]
            # The valid line behind the flood (the device sends it once the flood's last line is out).
            simulator.command(f"send {position:.4f},MM,1")
            shown_ms = page.run(SHOWN_SCRIPT, f"{position:.2f}", timeout=NO_ANSWER_S)
            after = frames(page, WINDOW_S + NO_ANSWER_S)
            samples = sampler.finish()
            first, last = flood_samples[0], flood_samples[-1]
            return {
                "kind": kind, "bytes_per_second": rate, "seconds": round(flood_s, 1), "lines_sent": lines,
                "killed_at_memory_ceiling_s": samples[-1]["s"] if sampler.ceiling_hit else None,
                "during": during, "command_during_ms": command_ms,
                "valid_line_shown_ms": shown_ms, "after": after,
                "program_rss_mb": memory_figures(samples, started_s, flood_s, "rss_mb", WARM_UP_S),
                "program_anonymous_mb": memory_figures(samples, started_s, flood_s, "anonymous_mb", WARM_UP_S),
                "web_rss_mb": memory_figures(samples, started_s, flood_s, "web_rss_mb", WARM_UP_S),
                "log_mb_per_minute": (last["log_bytes"] - first["log_bytes"]) / 1048576.0 / (flood_s / 60.0),
                "log_growth_after_bytes": samples[-1]["log_bytes"] - last["log_bytes"],
                "samples": samples,
            }


def case_name(kind, rate):
    pace = "full speed" if rate == 0 else f"{rate * 10} baud"
    return f"{kind}, {pace}"


def main():
    suite.BINARY = os.path.abspath(sys.argv[1])
    out = sys.argv[2]
    chosen = sys.argv[3] if len(sys.argv) > 3 else None
    cases = DEFAULT_CASES + (MORE_CASES if chosen is not None else [])
    if chosen not in (None, "all"):
        cases = [case for case in cases if case[0] == chosen]
    results = {"window_s": WINDOW_S, "cases": {}}
    for number, (kind, rate, seconds) in enumerate(cases):
        name = case_name(kind, rate)
        try:
            results["cases"][name] = measure_case(kind, rate, seconds, 10.0 + number)
            summary = {k: v for k, v in results["cases"][name].items() if k != "samples"}
            print(f"{name}: {json.dumps(summary)}", flush=True)
        except Exception as error:  # a case that fails leaves its figures out; the others still run
            print(f"measure_bad_lines: {name} failed: {error!r}", flush=True)
            results.setdefault("failed", []).append(f"{name}: {error!r}")
    with open(out, "w", encoding="utf-8") as f:
        json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
