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

import base64
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
import desktop_test as harness  # noqa: E402
from desktop_test import Driver, Folders, Probe, Program, Simulator, invoke_from_page, reply_to, wait_for  # noqa: E402

# An hour of positions at the serial limit of the device's line: 9600 baud carries 960 bytes a
# second (ten bits a byte), and the multiplexer's position line, "12.5000,MM,1\r\n", is 14 bytes,
# so an hour is 3600 * 960 / 14 lines, about 247 000. The terminal is not paced like a serial line, so the simulator
# sends them as fast as the program takes them: the same volume in a few minutes.
LINE_BYTES = 14
HOUR_OF_LINES = 3600 * 960 // LINE_BYTES
WARM_UP_LINES = HOUR_OF_LINES // 10  # buffers, caches and the page settle before the first sample
STREAM_WAIT = 30 * 60.0  # the bound on the whole stream on the slowest machine
# What the stream may add to the program's private memory: over an hour's lines, a leak of 34 bytes
# a line or more fails, and so does a queue that keeps what the page has not taken yet.
GROWTH_LIMIT = 8 * 1024 * 1024
REPLUGS = 5
CONNECT_ATTEMPTS = 3


def private_memory(pid):
    """The program's private memory in bytes, from the kernel's summary of its mappings."""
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
    harness.first_run_with_saved_device(folders, port, user_management=False, nonlinear_correction=False,
                                        skew_correction=False)


def page_text(driver):
    return driver.script("return document.body ? document.body.innerText : '';") or ""


def streamed(simulator):
    simulator.command("count")
    line = simulator.process.stdout.readline()
    match = re.fullmatch(r"streamed (\d+)\n", line)
    assert match, f"the simulator answered {line!r} to count"
    return int(match.group(1))


def shown_on_page(driver, x_text):
    """Waits until the main page's bar shows X at `x_text`: every line sent before it was handled."""
    wait_for(f"X: {x_text} on the main page", lambda: re.search(r"X:\s*" + re.escape(x_text), page_text(driver)),
             timeout=STREAM_WAIT)


def test_an_hour_of_positions_at_the_serial_limit_leaves_the_private_memory_flat():
    # A slow stream until the device is connected: the configuration at connect must not be flooded.
    simulator = Simulator("--kind", "vornix-v3", "--stream-ms", "500")
    folders = Folders()
    program = driver = None
    try:
        prepare(folders, simulator.path)
        # Without the probe: its records of every delivery are not part of the program's own memory.
        program = Program(folders, TABULON_EXTRA_PORTS=simulator.path, TABULON_TEST_PROBE="")
        driver = Driver(program)
        wait_for("the main page", lambda: driver.switch_to_url("/index.html"))
        simulator.command("pos 1 1")
        shown_on_page(driver, "1.00")

        simulator.command("stream 1")  # each millisecond: as fast as the terminal takes them
        start = streamed(simulator)
        wait_for("the warm-up lines", lambda: streamed(simulator) >= start + WARM_UP_LINES, timeout=STREAM_WAIT)
        simulator.command("pos 1 11.11")
        shown_on_page(driver, "11.11")
        before = private_memory(program.process.pid)
        first = streamed(simulator)

        wait_for("an hour of lines", lambda: streamed(simulator) >= first + HOUR_OF_LINES, timeout=STREAM_WAIT)
        simulator.command("pos 1 22.22")
        shown_on_page(driver, "22.22")
        after = private_memory(program.process.pid)
        lines = streamed(simulator) - first
        simulator.command("stream 500")

        growth = after["Private_Dirty"] - before["Private_Dirty"]
        report = (f"{lines} lines; Private_Dirty {before['Private_Dirty'] // 1024} -> {after['Private_Dirty'] // 1024} KiB, "
                  f"Anonymous {before['Anonymous'] // 1024} -> {after['Anonymous'] // 1024} KiB, "
                  f"Rss {before['Rss'] // 1024} -> {after['Rss'] // 1024} KiB")
        print(f"soak: {report}", flush=True)
        os.makedirs(harness.ARTIFACTS, exist_ok=True)
        with open(os.path.join(harness.ARTIFACTS, "soak-memory.txt"), "w", encoding="utf-8") as f:
            f.write(report + "\n")
        assert growth < GROWTH_LIMIT, report
        # Still answering: the page reads its own text and the program runs.
        assert program.process.poll() is None
        assert "X:" in page_text(driver)
    finally:
        if driver:
            driver.close()
        if program:
            program.stop()
        simulator.stop()
        folders.remove()


def test_a_device_unplugged_and_plugged_in_again_is_reported_and_reconnected_each_time():
    folders = Folders()
    # The same path for every plug-in, as a udev link gives a real device.
    link = os.path.join(folders.root, "device")
    # Each device starts to stream once it is connected: lines arriving while the program configures
    # it can fail the connect.
    simulator = Simulator("--kind", "vornix-v3", "--link", link)
    program = driver = None
    try:
        prepare(folders, link)
        program = Program(folders, TABULON_EXTRA_PORTS=link)
        probe = Probe(folders.probe)
        driver = Driver(program)
        wait_for("the main page", lambda: driver.switch_to_url("/index.html"))

        def call(command, payload=None, call_id=[9000]):
            call_id[0] += 1
            invoke_from_page(driver, command, payload, call_id[0])
            return wait_for(f"the reply to {command}", lambda: reply_to(probe, "main", call_id[0]))

        def events(name):
            return [m["payload"] for m in probe.delivered("main") if m.get("event") == name]

        def connected_since(count):
            return any(c["connectedDevice"] and c["connectedDevice"]["comPort"] == link
                       for c in events("connected-device-changed")[count:])

        def failed_connects():
            return [e for e in events("hardware-error") if e.get("type") == "lunetConnectionFailed"]

        retries = []
        wait_for("the saved device connected at start", lambda: connected_since(0))
        simulator.command("stream 500")
        for round_ in range(1, REPLUGS + 1):
            simulator.command(f"pos 1 {round_}")
            wait_for(f"X: {round_}.00 in round {round_}", lambda: any(
                re.search(rf"X:\s*{round_}\.00", t) for t in probe.page_texts("main")))
            errors = len([e for e in events("hardware-error") if e.get("type") == "ioError"])
            changes = len(events("connected-device-changed"))
            texts = len(probe.page_texts("main"))

            simulator.command("unplug")
            simulator.process.wait(timeout=harness.WAIT)
            wait_for(f"the loss reported in round {round_}", lambda: len(
                [e for e in events("hardware-error") if e.get("type") == "ioError"]) > errors)
            wait_for(f"no device in round {round_}", lambda: any(
                c["connectedDevice"] is None for c in events("connected-device-changed")[changes:]))
            wait_for(f"no data on the bar in round {round_}", lambda: any(
                re.search(r"X:\s*No Data", t) for t in probe.page_texts("main")[texts:]))

            simulator = Simulator("--kind", "vornix-v3", "--link", link)
            # As an operator would: Connect, and again when the page reports that it failed (the
            # configuration exchange has its own reply timeouts, which a loaded machine can miss).
            for attempt in range(1, CONNECT_ATTEMPTS + 1):
                failures = len(failed_connects())
                reply = call("connect", {"comPort": link})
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
        assert call("request_all_state")["ok"] is True
        assert program.process.poll() is None
        print(f"soak: {REPLUGS} replugs, connects tried again in rounds {retries or 'none'}", flush=True)
        picture = driver.session_call("GET", "/screenshot").get("value")
        if picture:
            os.makedirs(harness.ARTIFACTS, exist_ok=True)
            with open(os.path.join(harness.ARTIFACTS, "soak-replugged.png"), "wb") as f:
                f.write(base64.b64decode(picture))
    finally:
        if driver:
            driver.close()
        if program:
            program.stop()
        simulator.stop()
        folders.remove()


def main():
    return harness.run_suite("soak", globals())


if __name__ == "__main__":
    sys.exit(main())
