#!/usr/bin/env python3
"""Measures what a page flooding the bridge costs the real program under Xvfb, with a simulated
multiplexer streaming positions (every 10 ms) beside it.

Three floods from the main page, each against a program of its own and posted as fast as the page
can (a few hundred messages a task, the page taking its batches in between):
- `set_units` for FLOOD_S: how many were posted, answered and refused by its end and once the last
  answer came (or ANSWER_S after its end at most); the program's and the web processes' resident
  memory, sampled every SAMPLE_S (the idle page's figure, the highest, and the growth over the
  flood after its first seconds); an ordinary command (`set_overlay_sources_enabled`)
  invoked every second during the flood and once after it, with how long each took as the page saw
  it and whether it was refused; the device's lines the program took a second and the positions the
  page got a second, before and during the flood.
- `request_all_state` for FLOOD_S: the same.
- LISTENERS listen messages, each for an event of its own: how many were refused, and the memory.

Reports figures; asserts nothing about time. Usage, under a display and a session of its own as
scripts/measure-startup.sh runs its measurement:
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \\
        python3 tests/desktop/measure_bridge_flood.py <tabulon binary> [JSON file]
"""

import json
import os
import statistics
import sys
import threading
import time

sys.dont_write_bytecode = True  # importing the library must leave no cache folder in the tree
from support import suite  # noqa: E402
from support.folders import Folders  # noqa: E402
from support.measuring import memory_figures, write_report  # noqa: E402
from support.simulator import Simulator  # noqa: E402
from measure_main_page import measured_page, memory_mb, prepare, web_processes  # noqa: E402

FLOOD_S = 20.0
ANSWER_S = 60.0  # after a flood, its last answers are waited for this long at most
WINDOW_S = 5.0  # the device's rate before a flood
SAMPLE_S = 0.5  # memory samples
WARM_UP_S = 5.0  # the flood's first seconds, left out of its memory growth
LISTENERS = 100000
FLOOD_BASE = 3500000000
ORDINARY_BASE = 4200000000

# The page's side: counts the answers to the flood and the positions the page takes, and floods.
PAGE_SCRIPT = """
const floodBase = arguments[0];
if (!window.__flood) {
  const bridge = window.__tabulonBridge;
  const take = bridge.take;
  const flood = { posted: 0, answered: 0, refused: 0, positions: 0, running: false, ordinary: new Map() };
  const answer = (id, ok, value, now) => {
    if (id < floodBase) return;
    const ordinary = flood.ordinary.get(id);
    if (ordinary) {
      flood.ordinary.delete(id);
      ordinary({ ms: now - ordinary.started, ok, value: String(value).slice(0, 120) });
      return;
    }
    flood.answered += 1;
    if (!ok && String(value).includes("refused")) flood.refused += 1;
  };
  bridge.take = function (texts, ...rest) {
    const now = performance.now();
    for (const key of Object.keys(texts)) {
      const text = texts[key];
      if (text.includes('"position-updated"')) { flood.positions += 1; continue; }
      if (!text.includes('"reply"') && !text.includes('"refused"')) continue;
      const message = JSON.parse(text);
      if (message.kind === "reply") answer(message.id, message.ok, message.value, now);
      if (message.kind !== "refused") continue;
      for (const [first, last] of message.ids) {
        for (let id = first; id <= last; id++) answer(id, false, message.value, now);
      }
    }
    return take.call(bridge, texts, ...rest);
  };
  const post = (message) => window.webkit.messageHandlers.tabulon.postMessage(JSON.stringify(message));
  flood.start = (cmd, payload, ms, chunk) => {
    flood.running = true;
    const end = performance.now() + ms;
    const tick = () => {
      if (performance.now() >= end) { flood.running = false; return; }
      for (let k = 0; k < chunk; k++) post({ kind: "invoke", id: floodBase + flood.posted++, cmd, payload });
      setTimeout(tick, 0);
    };
    tick();
  };
  flood.listen = (count) => {
    for (let k = 0; k < count; k++) post({ kind: "listen", event: "listener-" + k, handler: 100000 + k, id: floodBase + flood.posted++ });
  };
  flood.call = (id, cmd, payload) => new Promise((resolve) => {
    resolve.started = performance.now();
    flood.ordinary.set(id, resolve);
    post({ kind: "invoke", id, cmd, payload });
  });
  window.__flood = flood;
}
return true;
"""
COUNTS_SCRIPT = """
const f = window.__flood;
return { posted: f.posted, answered: f.answered, refused: f.refused, positions: f.positions, running: f.running };
"""
START_SCRIPT = "window.__flood.start(arguments[0], arguments[1], arguments[2], arguments[3]); return true;"
LISTEN_SCRIPT = "window.__flood.listen(arguments[0]); return true;"
CHUNK = 500  # messages a task of the page
CALL_SCRIPT = """
const done = arguments[arguments.length - 1];
window.__flood.call(arguments[0], arguments[1], arguments[2]).then(done);
"""


class Flooding:
    def __init__(self, program, page, simulator):
        self.program = program
        self.page = page
        self.simulator = simulator
        self.next_ordinary = ORDINARY_BASE
        self.script(PAGE_SCRIPT, FLOOD_BASE)

    def script(self, source, *args):
        return self.page.driver.session_call("POST", "/execute/sync", {"script": source, "args": list(args)}).get("value")

    def counts(self):
        return self.script(COUNTS_SCRIPT) or {}

    def memory(self):
        return {"program": memory_mb([self.program.process.pid]), "web": memory_mb(web_processes(self.program.process.pid))}

    def ordinary(self):
        """An ordinary command, timed as the page sees it: {ms, ok, value}, or None without an answer."""
        self.next_ordinary += 1
        return self.page.run(CALL_SCRIPT, self.next_ordinary, "set_overlay_sources_enabled",
                             {"generatedEnabled": self.next_ordinary % 2 == 0, "vectorEnabled": True}, timeout=ANSWER_S)

    def rates(self, seconds):
        """The device's lines the program took and the positions the page got, a second, over `seconds`."""
        lines, positions = self.simulator.streamed(), self.counts().get("positions", 0)
        time.sleep(seconds)
        return {"lines_per_s": (self.simulator.streamed() - lines) / seconds,
                "positions_per_s": (self.counts().get("positions", 0) - positions) / seconds}

    def flood(self, command, payload):
        before = self.rates(WINDOW_S)
        start = self.counts()
        ordinary = []
        samples = []
        sampling = threading.Event()
        sampled_from = time.monotonic()

        def sample():
            while not sampling.is_set():
                memory = self.memory()
                samples.append({"s": time.monotonic() - sampled_from, "program_rss_mb": memory["program"]["rss_mb"],
                                "web_rss_mb": memory["web"]["rss_mb"]})
                sampling.wait(SAMPLE_S)

        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        time.sleep(2 * SAMPLE_S)  # the idle page's memory first
        lines = self.simulator.streamed()
        positions = start.get("positions", 0)
        began = time.monotonic()
        self.script(START_SCRIPT, command, payload, FLOOD_S * 1000, CHUNK)
        while time.monotonic() - began < FLOOD_S:
            ordinary.append(self.ordinary())
            time.sleep(1.0)
        during = time.monotonic() - began
        at_end = self.counts()
        device = {"lines_per_s": (self.simulator.streamed() - lines) / during,
                  "positions_per_s": (at_end.get("positions", 0) - positions) / during}
        after_end = self.ordinary()
        deadline = time.monotonic() + ANSWER_S
        counts = self.counts()
        while counts.get("answered", 0) - start.get("answered", 0) < counts.get("posted", 0) - start.get("posted", 0) \
                and time.monotonic() < deadline:
            time.sleep(1.0)
            counts = self.counts()
        last_answer_s = time.monotonic() - began - during
        time.sleep(2 * SAMPLE_S)
        sampling.set()
        sampler.join()
        flood_from = began - sampled_from
        answered = [o for o in ordinary if o and o.get("ok") is not None and "refused" not in o.get("value", "")]
        return {
            "posted": counts["posted"] - start["posted"],
            "answered_by_its_end": at_end["answered"] - start["answered"],
            "answered": counts["answered"] - start["answered"],
            "refused": counts["refused"] - start["refused"],
            "seconds_to_last_answer_after_its_end": last_answer_s,
            "program_rss_mb": memory_figures(samples, flood_from, FLOOD_S, "program_rss_mb", WARM_UP_S),
            "web_rss_mb": memory_figures(samples, flood_from, FLOOD_S, "web_rss_mb", WARM_UP_S),
            "device_before": before, "device_during": device,
            "ordinary_during": {
                "calls": len(ordinary), "refused": sum(1 for o in ordinary if o and "refused" in o.get("value", "")),
                "unanswered": sum(1 for o in ordinary if not o),
                "answered_median_ms": statistics.median([o["ms"] for o in answered]) if answered else None,
                "answered_max_ms": max([o["ms"] for o in answered]) if answered else None},
            "ordinary_after_its_end": after_end,
        }

    def listeners(self, count):
        before = self.memory()
        start = self.counts()
        self.script(LISTEN_SCRIPT, count)
        deadline = time.monotonic() + ANSWER_S
        counts = self.counts()
        while counts["answered"] - start["answered"] < count and time.monotonic() < deadline:
            time.sleep(1.0)
            counts = self.counts()
        time.sleep(2.0)
        return {"posted": count, "answered": counts["answered"] - start["answered"],
                "refused": counts["refused"] - start["refused"], "memory_before": before,
                "memory_after": self.memory(), "ordinary_after": self.ordinary()}


def flooded_program(case):
    """Runs `case(flooding)` against a program of its own, its device streaming; its figures."""
    # A slow stream until the device is connected: its configuration must not be flooded.
    with Simulator("--kind", "vornix-v3", "--stream-ms", "500", "--motion") as simulator, Folders() as folders:
        prepare(folders, simulator)
        with measured_page(folders, simulator) as (program, page):
            suite.wait_for("the device's position on the page", lambda: "No Data" not in (page.driver.script(
                "return document.querySelector(\"output[aria-label='X position']\")?.innerText ?? 'No Data';")
                or "No Data"), timeout=ANSWER_S)
            time.sleep(6.0)  # the page's start: the camera view comes 5 s after it loaded
            simulator.command("stream 10")
            return case(Flooding(program, page, simulator))


def main():
    suite.BINARY = os.path.abspath(sys.argv[1])
    report = {"load_average": os.getloadavg()}
    cases = {
        "set_units": lambda f: f.flood("set_units", {"units": "millimeters2Dp"}),
        "request_all_state": lambda f: f.flood("request_all_state", {}),
        "listeners": lambda f: f.listeners(LISTENERS),
    }
    for name, case in cases.items():
        report[name] = flooded_program(case)
        print(f"{name}: {json.dumps(report[name])}", flush=True)
    report["load_average_after"] = os.getloadavg()
    write_report(report, sys.argv[2] if len(sys.argv) > 2 else None)


if __name__ == "__main__":
    main()
