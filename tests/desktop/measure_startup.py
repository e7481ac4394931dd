#!/usr/bin/env python3
"""Measures the start-up of the real program: from the moment the process is started to the main
window being shown, against the sum of the pauses the start-up sequence prescribes. Reports
figures; asserts nothing about time. Usage: measure_startup.py <tabulon binary> [runs]"""

import statistics
import sys
import time

import desktop_test as d

# Before the main window is built: the splash start-up's first pause, the pause beside the
# database open, the finish step's pause, the pause beside the model load, the pause after the
# camera server start.
PRESCRIBED_MS = 5 * 500


def one_run():
    folders = d.Folders()
    probe = d.Probe(folders.probe)
    program = d.Program(folders, automation=False)
    try:
        shown = d.wait_for("the main window", lambda: probe.find("window-shown", "main"))
        invoked = probe.find("invoke", "splashscreen", "splashscreen_ready")
        start_us = program.started * 1e6
        return ((shown[0][0] - start_us) / 1000.0, (invoked[0][0] - start_us) / 1000.0 if invoked else float("nan"))
    finally:
        program.stop()
        folders.remove()


def main():
    d.BINARY = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    results = []
    for i in range(runs):
        shown_ms, invoked_ms = one_run()
        results.append(shown_ms)
        print(f"run {i + 1}: main window shown after {shown_ms:.0f} ms "
              f"(splash page invoked the start-up after {invoked_ms:.0f} ms)", flush=True)
        time.sleep(0.2)
    median = statistics.median(results)
    print(f"start-up to main window: median {median:.0f} ms, min {min(results):.0f} ms, max {max(results):.0f} ms")
    print(f"prescribed pauses: {PRESCRIBED_MS} ms; everything else: {median - PRESCRIBED_MS:.0f} ms (median)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
