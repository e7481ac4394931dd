#!/usr/bin/env python3
"""Measures the start-up of the real program under Xvfb, step by step: from the moment the process
is started to the splash window shown, to the splash page's first message, to each start-up status
reaching the page, to the main window shown, to the main page's first drawn frame and to the main
page having taken the state it asked for; then the totals outside the pauses the start-up sequence
prescribes, and the pauses between the statuses as the splash page's own clock saw them (the
prescribed ones are 1,000 ms and 500 ms). Each figure is the median of N runs, each run with fresh
folders (so a fresh database is created and migrated). Reports figures; asserts nothing about time.
Usage: measure_startup.py <tabulon binary> [runs] [JSON file for the medians]"""

import json
import math
import statistics
import sys
import time

sys.dont_write_bytecode = True  # importing the library must leave no cache folder in the tree
from support import suite  # noqa: E402
from support.folders import Folders  # noqa: E402
from support.program import REFRESH_EVENTS, Probe, Program  # noqa: E402

# Before the main window is built: the splash start-up's first pause, the pause beside the
# database open, the finish step's pause, the pause beside the model load, the pause after the
# camera server start.
PRESCRIBED_MS = 5 * 500

STEPS = [
    ("splash window shown", "splash-shown"),
    ("splash page's first message", "first-message"),
    ("status initDatabase", "initDatabase"),
    ("status initModel", "initModel"),
    ("status launching", "launching"),
    ("main window shown", "main-shown"),
    ("main page drawn", "main-drawn"),
    ("main page took its state", "main-state"),
]
# The totals outside the prescribed pauses: to the main window and to its page drawn.
TOTALS = STEPS[-3:]
# The pauses between the statuses by the splash page's clock, each with its prescribed least length.
PAGE_GAPS = [
    ("initDatabase to initModel at the page", "page-gap-model", "initDatabase", "initModel", 1000),
    ("initModel to launching at the page", "page-gap-launching", "initModel", "launching", 500),
]


def first(records):
    return records[0][0] if records else None


def one_run():
    with Folders() as folders, Program(folders, automation=False) as program:
        probe = Probe(folders.probe)
        # The page's answer to a delivery settles at its next frame, or a moment later when it draws
        # none: the delivery of the refresh's last event is recorded once the page has handled it.
        state_drawn = suite.wait_for("the main page's state", lambda: probe.find(
            "delivered", "main", contains=f'"event":"{REFRESH_EVENTS[-1]}"'))
        suite.wait_for("the main page drawn", lambda: probe.find("page-drawn", "main"))
        start_us = program.started * 1e6
        page_messages = [r for r in probe.records() if r[1] in ("listen", "invoke") and r[2] == "splashscreen"]
        times = {
            "splash-shown": first(probe.find("window-shown", "splashscreen")),
            "first-message": first(page_messages),
            "main-shown": first(probe.find("window-shown", "main")),
            "main-drawn": first(probe.find("page-drawn", "main")),
            "main-state": first(state_drawn),
        }
        for r in probe.find("delivered", "splashscreen"):
            message = json.loads(r[3])
            if message.get("event") == "splash-screen-status":
                times.setdefault(message["payload"]["status"], r[0])
        result = {key: (value - start_us) / 1000.0 if value else math.nan for key, value in times.items()}
        arrived = {p["status"]: at for at, p in probe.arrivals("splash-screen-status", "splashscreen")}
        for _, key, before, after, _ in PAGE_GAPS:
            known = arrived.get(before) is not None and arrived.get(after) is not None
            result[key] = (arrived[after] - arrived[before]) / 1000.0 if known else math.nan
        return result


def main():
    suite.BINARY = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    results = []
    for i in range(runs):
        result = one_run()
        suite.end_test(failed=False)
        results.append(result)
        print(f"run {i + 1}: " + ", ".join(f"{key} {result.get(key, math.nan):.0f}" for _, key in STEPS) +
              "; at the page: " + ", ".join(f"{key} {result.get(key, math.nan):.1f}" for _, key, *_ in PAGE_GAPS),
              flush=True)
        time.sleep(0.2)
    print(f"median of {runs} runs, ms after the process started:")
    for name, key in STEPS:
        values = [r.get(key, math.nan) for r in results]
        print(f"  {name:<32} {statistics.median(values):7.0f}   (min {min(values):.0f}, max {max(values):.0f})")
    print(f"prescribed pauses: {PRESCRIBED_MS} ms; everything else, up to:")
    for name, key in TOTALS:
        outside = [r[key] - PRESCRIBED_MS for r in results]
        print(f"  {name:<32} median {statistics.median(outside):5.0f} ms "
              f"(min {min(outside):.0f}, max {max(outside):.0f})")
    print("pauses between the statuses by the splash page's clock:")
    for name, key, _, _, prescribed in PAGE_GAPS:
        values = [r[key] for r in results]
        short = sum(1 for v in values if v < prescribed)
        print(f"  {name:<40} median {statistics.median(values):7.1f} ms (min {min(values):.1f}, "
              f"max {max(values):.1f}; prescribed {prescribed}, shorter in {short} of {runs} runs)")
    if len(sys.argv) > 3:
        medians = {key: statistics.median([r.get(key, math.nan) for r in results]) for _, key in STEPS}
        with open(sys.argv[3], "w", encoding="utf-8") as f:
            json.dump({"runs": runs, "steps": [[name, key] for name, key in STEPS], "median_ms": medians}, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
