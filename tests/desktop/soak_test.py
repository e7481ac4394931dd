#!/usr/bin/env python3
"""Soak and fault tests of the real program with a simulated device on a pseudo-terminal: a long
stream of positions with the program's memory sampled before and after, and a device unplugged
and plugged in again, over and over.

Every wait is for something the program or the simulator reports (a position on the main page, an
event delivered to it, a count of lines the terminal took), never for a span of time; each one is
bounded, with room for a loaded machine.

Run by scripts/test-desktop.sh inside `xvfb-run -a dbus-run-session`. Usage:
    soak_test.py <tabulon binary> <artifacts folder> [test-name-filter]
"""

import contextlib
import os
import re
import sys

sys.dont_write_bytecode = True  # importing the library must leave no cache folder in the tree
from support import suite  # noqa: E402
from support.driver import Bridge, Driver  # noqa: E402
from support.folders import Folders  # noqa: E402
from support.page import Page  # noqa: E402
from support.program import SMALL_ASAN_QUARANTINE, Probe, Program, first_run_with_saved_device  # noqa: E402
from support.simulator import Simulator  # noqa: E402
from support.suite import wait_for  # noqa: E402

# An hour of positions at the serial limit of the device's line: 9600 baud carries 960 bytes a
# second (ten bits a byte), and the multiplexer's position line, "12.5000,MM,1\r\n", is 14 bytes,
# so an hour is 3600 * 960 / 14 lines, about 247 000. The terminal is not paced like a serial line, so the simulator
# sends them as fast as the program takes them: the same volume in a few minutes.
LINE_BYTES = 14
HOUR_OF_LINES = 3600 * 960 // LINE_BYTES
WARM_UP_LINES = HOUR_OF_LINES // 10  # buffers, caches and the page settle before the first sample
STREAM_WAIT = 30 * 60.0  # the bound on the whole stream on the slowest machine
# What the stream may add to the program's own memory (its anonymous pages: the heap, where a leak
# or a queue would grow): over an hour's lines, a leak of 34 bytes a line or more fails, and so does
# a queue that keeps what the page has not taken yet. Private_Dirty is reported but not judged: it
# also counts the pictures the web process shares with the window, which turn private in this
# process whenever the web process lets go of its side, without a byte more in memory.
GROWTH_LIMIT = 8 * 1024 * 1024
REPLUGS = 5
CONNECT_ATTEMPTS = 3


def private_memory(pid):
    """The program's memory figures in bytes, from the kernel's summary of its mappings."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as f:
        for line in f:
            name, _, rest = line.partition(":")
            parts = rest.split()
            if len(parts) == 2 and parts[1] == "kB":
                fields[name] = int(parts[0]) * 1024
    return fields


def prepare(folders, port):
    """A database made by a first run, with `port` as the device of the last session, user
    management off and the positions shown as the device sends them (no grid, no skew)."""
    first_run_with_saved_device(folders, port, user_management=False, nonlinear_correction=False,
                                skew_correction=False)


def shown_on_page(page, x_text):
    """Waits until the main page's bar shows X at `x_text`: every line sent before it was handled."""
    wait_for(f"X: {x_text} on the main page", lambda: re.search(r"X:\s*" + re.escape(x_text), page.body_text()),
             timeout=STREAM_WAIT)


def test_an_hour_of_positions_at_the_serial_limit_leaves_the_private_memory_flat():
    # A slow stream until the device is connected: the configuration at connect must not be flooded.
    with Folders() as folders, Simulator("--kind", "vornix-v3", "--stream-ms", "500") as simulator:
        prepare(folders, simulator.path)
        # Without the probe: its records of every delivery are not part of the program's own memory.
        with Program(folders, TABULON_EXTRA_PORTS=simulator.path, TABULON_TEST_PROBE="",
                     ASAN_OPTIONS=SMALL_ASAN_QUARANTINE) as program, \
                Driver(program) as driver:
            wait_for("the main page", lambda: driver.switch_to_url("/index.html"))
            page = Page(driver)
            simulator.command("pos 1 1")
            shown_on_page(page, "1.00")

            simulator.command("stream 1")  # each millisecond: as fast as the terminal takes them
            start = simulator.streamed()
            wait_for("the warm-up lines", lambda: simulator.streamed() >= start + WARM_UP_LINES, timeout=STREAM_WAIT)
            simulator.command("pos 1 11.11")
            shown_on_page(page, "11.11")
            before = private_memory(program.process.pid)
            first = simulator.streamed()

            wait_for("an hour of lines", lambda: simulator.streamed() >= first + HOUR_OF_LINES, timeout=STREAM_WAIT)
            simulator.command("pos 1 22.22")
            shown_on_page(page, "22.22")
            after = private_memory(program.process.pid)
            lines = simulator.streamed() - first
            simulator.command("stream 500")

            growth = after["Anonymous"] - before["Anonymous"]
            report = (f"{lines} lines; Anonymous {before['Anonymous'] // 1024} -> {after['Anonymous'] // 1024} KiB, "
                      f"Private_Dirty {before['Private_Dirty'] // 1024} -> {after['Private_Dirty'] // 1024} KiB, "
                      f"Rss {before['Rss'] // 1024} -> {after['Rss'] // 1024} KiB")
            print(f"soak: {report}", flush=True)
            suite.save_artifact("soak-memory.txt", (report + "\n").encode())
            assert growth < GROWTH_LIMIT, report
            # Still answering: the page reads its own text and the program runs.
            assert program.running()
            assert "X:" in page.body_text()


def test_a_device_unplugged_and_plugged_in_again_is_reported_and_reconnected_each_time():
    # Every simulator plugged in is stopped at the end.
    with Folders() as folders, contextlib.ExitStack() as plugged:
        # The same path for every plug-in, as a udev link gives a real device.
        link = os.path.join(folders.root, "device")
        # Each device starts to stream once it is connected: lines arriving while the program configures
        # it can fail the connect.
        simulator = plugged.enter_context(Simulator("--kind", "vornix-v3", "--link", link))
        prepare(folders, link)
        with Program(folders, TABULON_EXTRA_PORTS=link) as program, Driver(program) as driver:
            probe = Probe(folders.probe)
            wait_for("the main page", lambda: driver.switch_to_url("/index.html"))
            bridge = Bridge(driver, probe)

            def connected_since(count):
                return any(c["connectedDevice"] and c["connectedDevice"]["comPort"] == link
                           for c in probe.events("connected-device-changed")[count:])

            def failed_connects():
                return [e for e in probe.events("hardware-error") if e.get("type") == "lunetConnectionFailed"]

            retries = []
            wait_for("the saved device connected at start", lambda: connected_since(0))
            simulator.command("stream 500")
            for round_ in range(1, REPLUGS + 1):
                simulator.command(f"pos 1 {round_}")
                wait_for(f"X: {round_}.00 in round {round_}", lambda: any(
                    re.search(rf"X:\s*{round_}\.00", t) for t in probe.page_texts("main")))
                errors = len([e for e in probe.events("hardware-error") if e.get("type") == "ioError"])
                changes = len(probe.events("connected-device-changed"))
                texts = len(probe.page_texts("main"))

                simulator.command("unplug")
                simulator.process.wait(timeout=suite.WAIT)
                wait_for(f"the loss reported in round {round_}", lambda: len(
                    [e for e in probe.events("hardware-error") if e.get("type") == "ioError"]) > errors)
                wait_for(f"no device in round {round_}", lambda: any(
                    c["connectedDevice"] is None for c in probe.events("connected-device-changed")[changes:]))
                wait_for(f"no data on the bar in round {round_}", lambda: any(
                    re.search(r"X:\s*No Data", t) for t in probe.page_texts("main")[texts:]))

                simulator = plugged.enter_context(Simulator("--kind", "vornix-v3", "--link", link))
                # As an operator would: Connect, and again when the page reports that it failed (the
                # configuration exchange has its own reply timeouts, which a loaded machine can miss).
                for attempt in range(1, CONNECT_ATTEMPTS + 1):
                    failures = len(failed_connects())
                    reply = bridge.call("connect", {"comPort": link})
                    assert reply["ok"] is True, reply
                    try:
                        outcome = wait_for(f"the connect's outcome in round {round_}", lambda: (
                            "connected" if connected_since(changes) else "failed" if len(failed_connects()) > failures else None))
                    except AssertionError:
                        outcome = "none"
                    if outcome == "connected":
                        break
                    retries.append(round_)
                    if outcome == "none":
                        break
                if not connected_since(changes):
                    hardware = [line for line in folders.log_text().splitlines() if "hardware" in line or "device" in line]
                    raise AssertionError(f"the device did not come back in round {round_}; the log:\n" + "\n".join(hardware[-20:]))
                simulator.command("stream 500")

            simulator.command(f"pos 1 {REPLUGS + 1}")
            wait_for("the last position", lambda: any(
                re.search(rf"X:\s*{REPLUGS + 1}\.00", t) for t in probe.page_texts("main")))
            assert bridge.call("request_all_state")["ok"] is True
            assert program.running()
            print(f"soak: {REPLUGS} replugs, connects tried again in rounds {retries or 'none'}", flush=True)
            picture = driver.screenshot()
            if picture:
                suite.save_artifact("soak-replugged.png", picture)


if __name__ == "__main__":
    sys.exit(suite.run_suite("soak", globals()))
