#!/usr/bin/env python3
"""Measures what page messages that ask for too much cost the real program under Xvfb: a window
size far beyond the screen, overlay colours of a megabyte and more, a vector library filled with
drawings at the page's own limit, and linear scales no axis can have.

For each: what the program answered, how long the answer took as the page saw it, the web
processes' memory, the database file's size, and the time an ordinary overlay change (the source
switches) takes afterwards; for the library also a restart, from the program's start to the main
page's state refresh.

Reports figures; asserts nothing about time. Usage, under a display and a session of its own as
scripts/measure-startup.sh runs its measurement:
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
        python3 tests/desktop/measure_page_inputs.py <tabulon binary> [JSON file]
"""

import os
import statistics
import sys
import time

sys.dont_write_bytecode = True  # importing the library must leave no cache folder in the tree
from support import suite  # noqa: E402
from support.driver import Driver  # noqa: E402
from support.folders import Folders  # noqa: E402
from support.measuring import write_report  # noqa: E402
from support.program import Probe, Program, refresh_delivered  # noqa: E402
from measure_main_page import MeasuredPage, memory_mb, web_processes  # noqa: E402

ANSWER_S = 120.0  # a call without an answer this long is reported as unanswered
OVERLAY_CHANGES = 5
DRAWINGS = 60
MIB = 1 << 20
LIBRARY_CAP = 2 * MIB

# Posts one call from the page and resolves with its reply and the time it took, as the page's
# bridge hands the reply over. arguments: call id, command, payload, and an optional long text made
# in the page ([key, prefix, character, count]: payload[key] = prefix + character × count).
CALL_SCRIPT = """
const done = arguments[arguments.length - 1];
const [id, cmd, payload, fill] = arguments;
if (fill) payload[fill[0]] = fill[1] + fill[2].repeat(fill[3]);
const bridge = window.__tabulonBridge;
const take = bridge.take;
const started = performance.now();
bridge.take = function (texts, payloads) {
  for (const key of Object.keys(texts)) {
    const message = JSON.parse(texts[key]);
    if (message.kind === 'reply' && message.id === id) {
      bridge.take = take;
      const value = typeof message.value === 'string' ? message.value.slice(0, 200) : message.value;
      done({ms: performance.now() - started, ok: message.ok, value});
    }
  }
  return take.apply(this, arguments);
};
window.webkit.messageHandlers.tabulon.postMessage(JSON.stringify({kind: 'invoke', id, cmd, payload}));
"""


class Session:
    def __init__(self, driver, program, folders):
        self.page = MeasuredPage(driver)
        self.driver = driver
        self.program = program
        self.folders = folders
        self.next_id = 4200000000  # ids are u32

    def call(self, command, payload, fill=None):
        self.next_id += 1
        answer = self.page.run(CALL_SCRIPT, self.next_id, command, payload, fill, timeout=ANSWER_S)
        return answer if answer is not None else {"ms": None, "ok": None, "value": "no answer"}

    def web_memory(self):
        return memory_mb(web_processes(self.program.process.pid))

    def database_mb(self):
        return os.path.getsize(self.folders.database()) / MIB

    def overlay_change_ms(self):
        times = []
        for i in range(OVERLAY_CHANGES):
            answer = self.call("set_overlay_sources_enabled", {"generatedEnabled": i % 2 == 0, "vectorEnabled": True})
            if answer["ms"] is not None:
                times.append(answer["ms"])
        return {"median_ms": statistics.median(times) if times else None, "max_ms": max(times) if times else None}


def started(folders):
    """The program, once its main page has taken its state refresh, and the seconds that took."""
    began = time.monotonic()
    program = Program(folders)
    probe = Probe(folders.probe)
    suite.wait_for("the main page's state refresh", lambda: refreshed(probe), timeout=ANSWER_S)
    return program, time.monotonic() - began


def refreshed(probe):
    try:
        return refresh_delivered(probe)
    except ValueError:  # a long record that the probe is still writing
        return False


def window_case(s):
    before = s.web_memory()
    asked = s.call("plugin:window|set_size", {"width": 16384, "height": 16384})
    time.sleep(3.0)
    size = s.driver.script("return [window.innerWidth, window.innerHeight, screen.availWidth, screen.availHeight];")
    grown = s.web_memory()
    back = s.call("plugin:window|set_size", {"width": 1024, "height": 700})
    time.sleep(3.0)
    return {"answer": asked, "inner_and_screen": size, "web_before": before, "web_at_16384": grown,
            "answer_back": back, "web_after_shrinking": s.web_memory()}


def colour_case(s):
    out = {}
    for label, size in (("1 MB", 10 ** 6), ("50 MB", 50 * 10 ** 6)):
        out[label] = s.call("set_overlay_color", {"opacity": 1}, ["colorHex", "#", "a", size])
    out["markup"] = s.call("set_overlay_color", {"colorHex": '#fff"><img src=x onerror=alert(1)>', "opacity": 1})
    out["database_mb"] = s.database_mb()
    out["overlay_change"] = s.overlay_change_ms()
    return out


def library_case(s):
    answers = [s.call("add_vector_overlay", {"name": f"drawing {i}"}, ["vectorSrc", "<svg/>", " ", MIB - 6])
               for i in range(DRAWINGS)]
    out = {"accepted": sum(1 for a in answers if a["ok"]), "refused": sum(1 for a in answers if a["ok"] is False),
           "first_refusal": next((a["value"] for a in answers if a["ok"] is False), None),
           "slowest_answer_ms": max((a["ms"] for a in answers if a["ms"] is not None), default=None),
           "overlay_change": s.overlay_change_ms(), "web_memory": s.web_memory(), "database_mb": s.database_mb()}
    # Then the library filled to its cap exactly: names and sources together 2 MiB.
    accepted = out["accepted"] * (MIB + len("drawing 0"))
    out["filled_to_cap"] = s.call("add_vector_overlay", {"name": "rest"},
                                  ["vectorSrc", "<svg/>", " ", LIBRARY_CAP - accepted - len("rest") - 6])
    out["overlay_change_at_cap"] = s.overlay_change_ms()
    out["web_memory_at_cap"] = s.web_memory()
    return out


def scale_case(s):
    out = {}
    for scale in ("0", "1e308", "-1e308", "-1"):
        config = {"config": {"offset": 0, "datumPreset": 0, "scale": float(scale), "angleGagePivotDistance": None}}
        out[scale] = s.call("set_x_linear_axis_correction", config)
    return out


def main():
    suite.BINARY = os.path.abspath(sys.argv[1])
    report = {"load_average": os.getloadavg()}
    with Folders() as folders:
        program, _ = started(folders)
        with program, Driver(program) as driver:
            s = Session(driver, program, folders)
            s.call("set_enable_user_management", {"enabled": False})
            report["window"] = window_case(s)
            report["colour"] = colour_case(s)
            report["library"] = library_case(s)
            report["scale"] = scale_case(s)
        os.remove(Probe(folders.probe).path)
        program, seconds = started(folders)
        program.stop()
        report["library"]["restart_to_state_refresh_s"] = seconds
    report["load_average_after"] = os.getloadavg()
    write_report(report, sys.argv[2] if len(sys.argv) > 2 else None)


if __name__ == "__main__":
    main()
