#!/usr/bin/env python3
"""Fault tests of the real program under Xvfb: killed in the middle of a stream of settings writes,
a page flooding the bridge, a page that falls behind a streaming device, a device flooding the
program with lines it cannot read, and the main page's web process ending. Every wait is bounded and every trigger is a count of answers or an event, never a
duration, so the outcome does not depend on how fast the machine is.

Uses the desktop test library (support/). Run by scripts/test-desktop.sh inside its own display and
session. Usage:
    fault_test.py <tabulon binary> <artifacts folder> [test-name-filter]
"""

import json
import os
import re
import signal
import sqlite3
import sys
import threading
import time

sys.dont_write_bytecode = True  # importing the library must leave no cache folder in the tree
from support import suite  # noqa: E402
from support.driver import Bridge, Driver  # noqa: E402
from support.folders import Folders  # noqa: E402
from support.program import (REFRESH_EVENTS, SMALL_ASAN_QUARANTINE, Probe, Program,  # noqa: E402
                             first_run_with_saved_device, refresh_delivered, reply_to)
from support.simulator import Simulator  # noqa: E402
from support.suite import wait_for  # noqa: E402
from support.x11 import OwnDisplay  # noqa: E402

STREAM_BASE = 3000000000  # call ids of the written stream; the page's own calls count from 1
FLOOD_BASE = 3500000000
FINAL_ID = 3999999999


def replies(probe, first, last):
    """The main page's replies whose ids lie in [first, last], by id."""
    return {m["id"]: m for m in probe.delivered("main")
            if m.get("kind") == "reply" and isinstance(m.get("id"), int) and first <= m["id"] <= last}


def wait_slowly(what, predicate, timeout):
    # For predicates that read a large probe file: a longer pause between looks.
    return wait_for(what, predicate, timeout, pause=0.5)


# ---------------------------------------------------------------------------------------------
# Killed while writing settings

# Three chains of writes, one per setting, each sending its next write as soon as the page is handed
# the previous one's answer, until the program is gone. The probe records a batch once the page has
# taken it, so the batch the page held at the kill may be missing from it: for each setting, the
# stored write is the last answered one in the probe, the one answered in that batch, or the one
# sent on it. Every field of write j of a chain is derived from j, so a stored row shows which write
# it came from and whether it is whole.
CHAIN = 10000000  # the call ids of chain k are STREAM_BASE + k * CHAIN + j
WRITE_STREAM = r"""
const post = (m) => window.webkit.messageHandlers.tabulon.postMessage(JSON.stringify(m));
const base = STREAM_BASE, chain = CHAIN;
const writes = [
  (j) => ({cmd: 'set_overlay_color',
           payload: {colorHex: '#' + j.toString(16).toUpperCase().padStart(6, '0'), opacity: (j % 1000) / 1000}}),
  (j) => ({cmd: 'set_generated_overlay_settings', payload: {settings: {
    horizontalEnabled: j % 2 === 0, verticalEnabled: j % 5 === 0, circleEnabled: true,
    horizontalCount: j, verticalCount: j % 97, circleRadiusPx: 1 + j % 500,
    lineMode: j % 2 === 0 ? 'dotted' : 'solid', dottedLength: 1 + j % 13, dottedGap: 1 + j % 7}}}),
  (j) => ({cmd: 'set_enable_user_management', payload: {enabled: false}}),
];
const send = (k, j) => post(Object.assign({kind: 'invoke', id: base + k * chain + j}, writes[k](j)));
const bridge = window.__tabulonBridge;
const take = bridge.take.bind(bridge);
bridge.take = (texts, ...rest) => {
  const taken = take(texts, ...rest);
  for (let i = 0; String(i) in texts; i++) {
    const m = JSON.parse(texts[String(i)]);
    if (m.kind !== 'reply' || m.id < base || m.id >= base + writes.length * chain) continue;
    const k = Math.floor((m.id - base) / chain);
    send(k, m.id - base - k * chain + 1);
  }
  return taken;
};
writes.forEach((_, k) => send(k, 0));
"""


def colour_of(j):
    return f"#{j:06X}", (j % 1000) / 1000


def generated_of(j):
    return (int(j % 2 == 0), int(j % 5 == 0), 1, j, j % 97, 1 + j % 500,
            "dotted" if j % 2 == 0 else "solid", 1 + j % 13, 1 + j % 7)


def stored_settings(database):
    # Opened for writing, as the program's next start would: a journal left by the kill is rolled back.
    with sqlite3.connect(database) as db:
        integrity = [row[0] for row in db.execute("PRAGMA integrity_check")]
        colour = db.execute("select color_hex, opacity from camera_overlay_config where key = 1").fetchone()
        generated = db.execute(
            "select horizontal_enabled, vertical_enabled, circle_enabled, horizontal_count, vertical_count,"
            " circle_radius_px, line_mode, dotted_length, dotted_gap from camera_overlay_generated"
            " where key = 1").fetchone()
        management = db.execute("select enabled from features where name = 'user_management'").fetchone()
    return integrity, colour, generated, management


def answered_chain(probe, k):
    """The write numbers of chain k the page was answered, each with its reply."""
    first = STREAM_BASE + k * CHAIN
    return {i - first: m for i, m in replies(probe, first, first + CHAIN - 1).items()}


def test_killed_while_writing_settings_leaves_a_sound_database_with_the_last_answered_settings():
    stream = WRITE_STREAM.replace("STREAM_BASE", str(STREAM_BASE)).replace("CHAIN", str(CHAIN))
    # Kill points given as counts of answered writes: at the first answers, a little later, later still.
    for kill_after in (3, 60, 300):
        with Folders() as folders:
            probe = Probe(folders.probe)
            with OwnDisplay() as display, Program(folders, DISPLAY=display.name) as program, \
                    Driver(program) as driver:
                driver.open_main_page(probe)
                # A fresh database has user management on and nobody in it: settings writes need it off.
                assert Bridge(driver, probe).call("set_enable_user_management", {"enabled": False})["ok"] is True
                driver.script("setTimeout(() => {" + stream + "}, 0);")
                wait_slowly(f"{kill_after} answered writes",
                            lambda: len(replies(probe, STREAM_BASE, STREAM_BASE + 3 * CHAIN)) >= kill_after, 240)
                program.process.send_signal(signal.SIGKILL)
                assert program.wait() == -signal.SIGKILL

            # Each chain's answers: its first writes, in order, all of them successes.
            chains = [answered_chain(probe, k) for k in range(3)]
            for k, chain in enumerate(chains):
                assert sorted(chain) == list(range(len(chain))), (k, sorted(chain)[:10])
                assert all(m["ok"] for m in chain.values()), (k, [m for m in chain.values() if not m["ok"]][:3])
            assert all(chains), [len(c) for c in chains]

            # The stored rows: whole, and for each chain the last answered write or one of the two after it.
            integrity, colour, generated, management = stored_settings(folders.database())
            assert integrity == ["ok"], integrity
            assert management == (0,), management
            last = [len(chain) - 1 for chain in chains]
            assert any(colour[0] == colour_of(j)[0] and abs(colour[1] - colour_of(j)[1]) < 1e-6
                       for j in range(last[0], last[0] + 3)), (colour, last[0])
            assert any(tuple(generated) == generated_of(j) for j in range(last[1], last[1] + 3)), (generated, last[1])
            print(f"  killed after {sum(len(c) for c in chains)} answers; stored: colour of write "
                  f"{int(colour[0][1:], 16)} (last answered {last[0]}), reticle of write {generated[3]} "
                  f"(last answered {last[1]})", flush=True)

            # The next start opens that database and shows those settings.
            probe.clear()
            with OwnDisplay() as display, Program(folders, automation=False, DISPLAY=display.name):
                main = wait_for("the restarted program's state refresh", lambda: refresh_delivered(probe))
                overlay = next(m for m in main if m.get("event") == "camera-overlay-state-updated")["payload"]
                assert overlay["colorHex"] == colour[0], (overlay, colour)
                assert overlay["generated"]["horizontalCount"] == generated[3], (overlay, generated)


# ---------------------------------------------------------------------------------------------
# A page flooding the bridge

# Many invokes of real commands with ids, and between them hostile messages: broken JSON, messages
# that are not text, unknown kinds and commands, arguments of the wrong type, emits and listens.
# Posted in one go from a timer, so the driver's answer goes back before the flood fills the loop.
# The page takes no batch while the script runs, so no answer of the flood is taken before its
# last message is posted: the calls beyond the page's bound are refused, every one after the first.
FLOOD = r"""
const post = (m) => window.webkit.messageHandlers.tabulon.postMessage(m);
const text = (m) => post(JSON.stringify(m));
const base = %(base)d;
const invokes = %(invokes)d;
const commands = [
  ['plugin:app|version', {}], ['list_cameras', {}], ['reset_free_roam', {}],
  ['set_overlay_color', {colorHex: '#123456', opacity: 0.5}], ['set_overlay_color', {colorHex: 7}],
  ['rename_measurement', {uuid: 'not a uuid', name: 'x'}], ['No Such Command', {}],
  ['set_camera_index', {cameraIndex: -1}], ['set_units', {units: 'furlongs'}], ['plugin:window|close', {}],
];
for (let i = 0; i < invokes; i++) {
  const [cmd, payload] = commands[i %% commands.length];
  text({kind: 'invoke', id: base + i, cmd, payload});
  switch (i %% 8) {
    case 0: post('{"kind":"invoke","id":'); break;
    case 1: post(i); break;
    case 2: post({kind: 'invoke', id: 1, cmd: 'quit'}); break;
    case 3: text({kind: 'nonsense', id: 2}); break;
    case 4: text({kind: 'emit', event: 'flood-' + (i %% 50), payload: {i}}); break;
    case 5: text({kind: 'listen', event: 'flood-' + (i %% 50), handler: i}); break;
    case 6: text({kind: 'invoke', cmd: 'list_cameras', payload: {}}); break;
    case 7: post(null); break;
  }
}
"""
LISTEN_ID = 3600000000
# The outcome of each command of the list above where it does not depend on the machine.
FLOOD_OUTCOMES = {0: True, 2: True, 3: True, 4: False, 5: False, 6: False, 7: False, 8: False, 9: False}


def bound_of(refusal, things):
    """The bound a refusal names: "(256 calls, …)" gives 256 for "calls"."""
    found = re.search(r"\((\d+) " + things + ",", refusal)
    assert found, refusal
    return int(found.group(1))


def answers_in(main, first, count):
    """The replies among `main` whose ids lie in [first, first + count), in the order they came."""
    return [m for m in main if m.get("kind") == "reply" and first <= m.get("id", -1) < first + count]


def split_at_refusals(answers, first):
    """The answers by their place (id - first) and the place of the first refusal for passing a bound,
    with that refusal's text; every answer from there on must be that refusal."""
    by_place = {m["id"] - first: m for m in answers}
    refused = sorted(i for i, m in by_place.items() if not m["ok"] and "refused: the page already has the most"
                     in str(m["value"]))
    assert refused, "none refused"
    assert refused == [i for i in sorted(by_place) if i >= refused[0]], f"refusals from {refused[0]}, not all after it"
    return by_place, refused[0], by_place[refused[0]]["value"]


def test_a_page_flooding_the_bridge_gets_every_answer_the_calls_beyond_its_bound_refused_and_a_final_state_refresh():
    invokes = 3000
    with Folders() as folders, Program(folders, NO_COLOR="1") as program, Driver(program) as driver:
        probe = Probe(folders.probe)
        driver.open_main_page(probe)
        bridge = Bridge(driver, probe)
        assert bridge.call("set_enable_user_management", {"enabled": False})["ok"] is True
        # What the page holds of its bound when the flood begins is at most what it asked for itself.
        own_calls = len(probe.find("invoke", "main"))
        driver.script("setTimeout(() => {" + FLOOD % {"base": FLOOD_BASE, "invokes": invokes} + "}, 500);")
        # Commands run side by side, so the answers may come in any order: each is waited for, never
        # read as it stands when some other answer has come.
        wait_slowly("an answer to every invoke of the flood",
                    lambda: len(answers_in(probe.delivered("main"), FLOOD_BASE, invokes)) >= invokes, 540)
        assert program.running(), "the program ended"

        # Exactly one answer each.
        calls = answers_in(probe.delivered("main"), FLOOD_BASE, invokes)
        assert sorted(m["id"] - FLOOD_BASE for m in calls) == list(range(invokes)), f"{len(calls)} answers of {invokes}"

        # The first calls up to the page's bound are run, with the outcome each command has; every one
        # after them is refused at once.
        by_place, first_refused, refusal = split_at_refusals(calls, FLOOD_BASE)
        bound = bound_of(refusal, "calls")
        assert bound - own_calls <= first_refused <= bound, (first_refused, bound, own_calls)
        wrong = [m for i, m in by_place.items() if i < first_refused and FLOOD_OUTCOMES.get(i % 10, m["ok"]) != m["ok"]]
        assert not wrong, wrong[:5]

        # The flood's listeners filled the page's bound of them: one more is refused, with an answer.
        driver.post({"kind": "listen", "event": "one-more", "handler": 1, "id": LISTEN_ID})
        listened = wait_for("the answer to one more listener", lambda: reply_to(probe, "main", LISTEN_ID))
        assert listened["ok"] is False and "Listener refused" in listened["value"], listened
        assert len(probe.find("listen", "main")) == bound_of(listened["value"], "listeners")
        print(f"  {first_refused} of {invokes} calls run (the bound {bound}, the page's own calls {own_calls})",
              flush=True)
        log = folders.log_text()
        for refused in ("call", "listener"):
            assert f"refused what a page asked beyond its bound window=main refused={refused}" in log, refused

        # Once the page has taken those answers, its calls run again: the state refresh's events
        # come in order just before its answer.
        driver.invoke("request_all_state", call_id=FINAL_ID)
        final = wait_slowly("the answer to the final request_all_state", lambda: reply_to(probe, "main", FINAL_ID), 540)
        assert final["ok"] is True, final
        main = probe.delivered("main")
        at_final = next(i for i, m in enumerate(main) if m.get("kind") == "reply" and m.get("id") == FINAL_ID)
        assert [m.get("event") for m in main[at_final - len(REFRESH_EVENTS):at_final]] == REFRESH_EVENTS, \
            "the final refresh's events"

        # Still answering afterwards, and it ends cleanly when asked.
        assert bridge.call("plugin:app|version")["value"] == "1.2.5"
        assert "web process ended" not in folders.log_text()
        driver.invoke("quit")
        assert program.wait() == 0


# ---------------------------------------------------------------------------------------------
# A page that falls behind a streaming device

# The page's script busy for seconds, as a page drawing a heavy frame would be.
BUSY_PAGE = "const end = performance.now() + 3000; while (performance.now() < end) {} return true;"


def batches(probe, label):
    """What the window's page was handed, batch by batch (the probe's "batch" record, then the
    batch's messages)."""
    out = []
    for record in probe.records():
        if record[2] != label:
            continue
        if record[1] == "batch":
            out.append([])
        elif record[1] == "delivered" and out:
            out[-1].append(json.loads(record[3]))
    return out


def last_states(messages):
    """The last payload of each of the state refresh's events among `messages`."""
    return {m["event"]: m["payload"] for m in messages if m.get("kind") == "event" and m["event"] in REFRESH_EVENTS}


def delivered_position(probe, x):
    return any(m.get("event") == "position-updated" and m["payload"]["linearCorrectedPositions"][0] == x
               for m in probe.delivered("main"))


def test_a_page_that_falls_behind_a_streaming_device_ends_with_the_state_a_fast_one_has_and_the_newest_fault():
    # A slow stream until the device is connected: its configuration must not be flooded.
    with Simulator("--kind", "vornix-v3", "--stream-ms", "500") as simulator, Folders() as folders:
        first_run_with_saved_device(folders, simulator.path, user_management=False, nonlinear_correction=False,
                                    skew_correction=False)
        with Program(folders, TABULON_EXTRA_PORTS=simulator.path) as program, Driver(program) as driver:
            probe = Probe(folders.probe)
            driver.open_main_page(probe)
            bridge = Bridge(driver, probe)
            simulator.command("pos 1 1")
            wait_for("the device's position", lambda: delivered_position(probe, 1.0))
            simulator.command("stream 10")
            # While the page's script is busy the device streams and sends three lines no parser knows.
            busy = threading.Thread(target=driver.script, args=(BUSY_PAGE,))
            busy.start()
            for i in range(3):
                simulator.command(f"send junk-{i}")
            busy.join()
            simulator.command("pos 1 12.34")
            wait_for("the last position on the page", lambda: delivered_position(probe, 12.34))
            simulator.command("stream 0")
            settled = bridge.call("plugin:app|version")  # answered after every event sent before it
            assert settled["ok"] is True, settled
            assert program.running(), "the program ended"

            # The faults that waited for the busy page collapsed into the newest, which arrived last;
            # no event of the state refresh nor a fault came twice for one listener in one batch.
            faults = [m["payload"].get("message") for m in probe.delivered("main") if m.get("event") == "hardware-error"]
            assert faults and faults[-1] == "junk-2" and faults == sorted(set(faults)), faults
            for batch in batches(probe, "main"):
                kinds = [(m["handler"], m["event"]) for m in batch
                         if m.get("event") in REFRESH_EVENTS + ["hardware-error"]]
                assert len(kinds) == len(set(kinds)), kinds
            # X and Y of the three streamed axes give positions: fewer reached the page.
            positions = len(probe.events("position-updated"))
            streamed = simulator.streamed()
            assert positions < streamed * 2 // 3, (positions, streamed)
            print(f"  {positions} positions of {streamed} streamed lines reached the page, in "
                  f"{len(batches(probe, 'main'))} batches", flush=True)

            # What it holds is what a page that took everything holds: the state as it is now.
            before = last_states(probe.delivered("main"))
            count = len(probe.delivered("main"))
            assert bridge.call("request_all_state")["ok"] is True
            fresh = last_states(probe.delivered("main")[count:])
            assert sorted(fresh) == sorted(REFRESH_EVENTS), sorted(fresh)
            assert {event: before[event] for event in fresh} == fresh


# ---------------------------------------------------------------------------------------------
# A device flooding the program with lines it cannot read

# The page handles every batch at once but answers the shell only when released: while it holds a
# batch, everything the back end sends it waits in the shell.
HOLD_PAGE = """
const bridge = window.__tabulonBridge;
const take = bridge.take;
const held = [];
bridge.take = (texts, ...rest) => {
  const answered = take(texts, ...rest);
  return new Promise((resolve) => held.push(() => answered.then(resolve)));
};
window.__tabulonHeld = () => held.length;
window.__tabulonRelease = () => { bridge.take = take; held.splice(0).forEach((answer) => answer()); };
return true;
"""
HELD_CALL = 4200000000
FLOOD_LINES = 200000
# What 200,000 faults waiting for a page may add to the program's own memory (its anonymous pages):
# kept one for each, they would take some 50 MB; collapsed into the newest, nothing to speak of.
FLOOD_GROWTH_LIMIT = 16 * 1024 * 1024
FAULT_LOG_BURST = 10  # records of one kind of fault written in each interval


def anonymous_memory(pid):
    with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as f:
        for line in f:
            if line.startswith("Anonymous:"):
                return int(line.split()[1]) * 1024
    return 0


def unrecognized_in_log(folders):
    """The unrecognised lines' records in the log, and the counts of those left out."""
    log = folders.log_text()
    written = re.findall(r" hardware_thread_read_unrecognized junk-\d+$", log, re.MULTILINE)
    left_out = re.findall(r" hardware_thread_read_unrecognized records left out of the log left_out=(\d+) ", log)
    return len(written), [int(n) for n in left_out]


def test_a_device_flooding_the_program_costs_a_waiting_page_one_fault_and_the_log_its_first_records_and_a_count():
    with Simulator("--kind", "vornix-v3") as simulator, Folders() as folders:
        first_run_with_saved_device(folders, simulator.path, user_management=False, nonlinear_correction=False,
                                    skew_correction=False)
        with Program(folders, NO_COLOR="1", TABULON_EXTRA_PORTS=simulator.path,
                     ASAN_OPTIONS=SMALL_ASAN_QUARANTINE) as program, \
                Driver(program) as driver:
            probe = Probe(folders.probe)
            driver.open_main_page(probe)
            # The device has answered the program's first position requests (X and Y): nothing but
            # the flood and the lines sent behind it comes from it now.
            wait_for("both axes' first positions", lambda: any(
                None not in m["linearCorrectedPositions"] for m in probe.events("position-updated")))
            assert driver.script(HOLD_PAGE) is True
            driver.invoke("plugin:app|version", call_id=HELD_CALL)
            wait_for("the page holding a batch", lambda: driver.script("return window.__tabulonHeld();") == 1)
            before = anonymous_memory(program.process.pid)

            simulator.flood("unrecognized", FLOOD_LINES)
            simulator.command("send 12.3400,MM,1")  # a valid line behind them
            # …and a fault of another kind, whose first record is written at once: once it is in the
            # log, the program has read every line before it.
            simulator.flood("not-utf8", 1)
            wait_for("the last line read", lambda: "hardware_thread_read_utf8error" in folders.log_text())
            grown = anonymous_memory(program.process.pid) - before
            assert simulator.flooded() == (FLOOD_LINES + 1, True)

            # The waiting page gets the newest fault alone, and the valid line's position.
            driver.script("window.__tabulonRelease(); return true;")
            wait_for("the valid line's position on the page", lambda: delivered_position(probe, 12.34))
            faults = probe.events("hardware-error")
            assert faults == [{"type": "decodeFailedUtf8HardwareMessage"}], (len(faults), faults[:3])
            assert grown < FLOOD_GROWTH_LIMIT, f"the program grew by {grown // 1024} KiB"

            # The log: the first records of each interval, and one count at each interval's end, the
            # last one told although the device has gone quiet.
            wait_for("every unrecognised line written or counted",
                     lambda: (lambda w, counts: w + sum(counts) == FLOOD_LINES)(*unrecognized_in_log(folders)))
            written, counts = unrecognized_in_log(folders)
            assert 0 < written <= FAULT_LOG_BURST * len(counts), (written, counts)
            assert len(re.findall("hardware_thread_read_utf8error", folders.log_text())) == 1

            # A command sent while random bytes pour in is answered.
            simulator.flood("random", 10 ** 9)
            wait_for("random bytes pouring in", lambda: simulator.flooded()[0] > 10000)
            assert Bridge(driver, probe).call("request_all_state")["ok"] is True
            simulator.command("flood stop")
            assert program.running(), "the program ended"
            print(f"  {FLOOD_LINES} unreadable lines: {written} records, counts {counts}; the program grew "
                  f"{grown // 1024} KiB", flush=True)


# ---------------------------------------------------------------------------------------------
# The main page's web process ends

def web_processes_of(program_pid):
    """The live web processes started by the program (its descendants, past any sandbox)."""
    parents, names = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] == "Z":
            continue  # ended, not yet reaped
        parents[int(entry)] = int(fields[1])
        names[int(entry)] = stat[stat.index("(") + 1:stat.rindex(")")]

    def descends(pid):
        while pid in parents and pid > 1:
            pid = parents[pid]
            if pid == program_pid:
                return True
        return False

    return [pid for pid, name in names.items() if name.startswith("WebKitWebProces") and descends(pid)]


def log_lines(folders, text):
    return [line for line in folders.log_text().splitlines() if text in line]


def test_a_main_page_whose_web_process_ended_is_reloaded_and_shows_live_positions_again():
    with Simulator("--kind", "vornix-v3", "--stream-ms", "500") as simulator, Folders() as folders:
        probe = first_run_with_saved_device(folders, simulator.path, user_management=False,
                                            nonlinear_correction=False, skew_correction=False)
        simulator.command("pos 1 4.89")
        with Program(folders, automation=False, NO_COLOR="1", TABULON_EXTRA_PORTS=simulator.path) as program:
            wait_for("the position on the main page", lambda: any(
                re.search(r"X:\s*4\.89", t) for t in probe.page_texts("main")))
            wait_for("the splash window to close", lambda: probe.find("window-destroyed", "splashscreen"))
            # With the splash page gone, the one web process left is the main window's.
            web = wait_for("the main window's web process alone",
                           lambda: (lambda found: found if len(found) == 1 else None)(
                               web_processes_of(program.process.pid)))
            texts_before = len(probe.page_texts("main"))
            killed_at = time.monotonic()
            os.kill(web[0], signal.SIGKILL)

            # The axis moves once the page is gone; the reloaded page shows where it is now.
            simulator.command("pos 1 77")
            wait_for("a live position on the reloaded page", lambda: any(
                re.search(r"X:\s*77\.00", t) for t in probe.page_texts("main")[texts_before:]))
            back_after = time.monotonic() - killed_at
            assert program.running(), "the program ended"
            # The reloaded page listened again and asked for the whole state, as at its first load.
            assert len(probe.find("invoke", "main", "request_all_state")) == 2, probe.find("invoke", "main")

            ended = log_lines(folders, "a page's web process ended")
            assert len(ended) == 1 and " ERROR " in ended[0] and "window=main" in ended[0], ended
            assert len(log_lines(folders, "reloading a page whose web process ended")) == 1, folders.log_text()
            # Messages sent meanwhile cost a warning with a count at most once a second, not one each.
            seconds = time.time() - program.started
            undelivered = log_lines(folders, "did not take a bridge message")
            assert len(undelivered) <= seconds + 1, (len(undelivered), seconds)
            print(f"  web process {web[0]} killed; live position on the reloaded page after {back_after:.1f} s; "
                  f"{len(undelivered)} warnings of undelivered messages", flush=True)


if __name__ == "__main__":
    sys.exit(suite.run_suite("desktop faults", globals()))
