#!/usr/bin/env python3
"""End-to-end tests of the real program: its GTK windows and WebKit views under Xvfb, a D-Bus
session for the single instance, fresh folders for every run. The library they use is in
support/.

Run by scripts/test-desktop.sh inside its own display and session. Usage:
    desktop_test.py <tabulon binary> <artifacts folder> [test-name-filter]
"""

import json
import os
import re
import shutil
import signal
import sqlite3
import stat
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # importing the library must leave no cache folder in the tree
from support import suite  # noqa: E402
from support.driver import Bridge, Driver  # noqa: E402
from support.folders import IDENTIFIER, Folders  # noqa: E402
from support.page import Page, button  # noqa: E402
from support.program import (CAMERA_PORT, MAIN_TITLE, REFRESH_EVENTS, Probe, Program,  # noqa: E402
                             first_run_then_edit_database, first_run_with_saved_device, refresh_delivered,
                             reply_to, splash_reply, wait_for_camera_port)
from support.simulator import Simulator  # noqa: E402
from support.suite import WAIT, wait_for  # noqa: E402
from support.x11 import X11  # noqa: E402

MEBIBYTE = 1 << 20
LINE = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (TRACE|DEBUG| INFO| WARN|ERROR) ")
COLOURED_FIRST_LINE = re.compile(
    r'^\x1b\[2m\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z\x1b\[0m \x1b\[32m INFO\x1b\[0m '
    r'\x1b\[2mtabulon_lib:\x1b\[0m File logging initialized to: "(.*)"$')


def test_start_up_refresh_second_launch_and_quit():
    with Folders() as folders, Program(folders) as program, Driver(program) as driver:
        probe = Probe(folders.probe)
        main = wait_for("the main page's state refresh", lambda: refresh_delivered(probe))

        # The splash statuses, in order, and what the splash page showed for them.
        statuses = [m["status"] for m in probe.events("splash-screen-status", "splashscreen")]
        assert statuses == ["initDatabase", "initModel", "launching"], statuses
        texts = probe.page_texts("splashscreen")
        shown = [t for t in texts if "Initializing" in t]
        assert any("Initializing Database..." in t for t in shown), texts
        assert any("Initializing Models..." in t for t in shown), texts
        assert shown.index(next(t for t in shown if "Models" in t)) > shown.index(
            next(t for t in shown if "Database" in t))
        # The page sees each prescribed pause whole, by its own clock: at least 1 s from
        # "initDatabase" to "initModel" and 0.5 s from "initModel" to "launching".
        arrived = {payload["status"]: at for at, payload in probe.arrivals("splash-screen-status", "splashscreen")}
        assert arrived["initModel"] - arrived["initDatabase"] >= 1_000_000, arrived
        assert arrived["launching"] - arrived["initModel"] >= 500_000, arrived

        # The database: created and migrated in the machine-wide folder, its persistent journal and
        # the lock file that names the program holding the folder beside it.
        database = folders.database()
        assert sorted(os.listdir(os.path.dirname(database))) == [
            "persistence-1.db", "persistence-1.db-journal", "tabulon.lock"], os.listdir(os.path.dirname(database))
        with open(os.path.join(folders.data, "tabulon.lock"), encoding="ascii") as f:
            assert f.read() == f"{program.process.pid}\n"
        with sqlite3.connect(f"file:{database}?mode=ro", uri=True) as db:
            tables = {row[0] for row in db.execute("select name from sqlite_master where type = 'table'")}
        for table in ("features", "units", "users", "camera_source", "camera_overlay_config"):
            assert table in tables, (table, tables)

        # The main window, titled with the version; the splash window closed.
        shown_main = probe.find("window-shown", "main")
        assert shown_main and shown_main[0][3] == MAIN_TITLE, shown_main
        wait_for("the splash window to close", lambda: probe.find("window-destroyed", "splashscreen"))
        assert len(probe.find("window-created", "main")) == 1

        # request_all_state: the 16 events in order, then the reply; the answers to the page's listen
        # registrations, its own window and version requests beside them.
        events = [m["event"] for m in main if m.get("kind") == "event"]
        assert events == REFRESH_EVENTS, events
        # The page asks for the version on its own, so that answer may come after the refresh.
        wait_for("the answer to the page's version request", lambda: any(
            m.get("kind") == "reply" and m.get("value") == "1.2.5" for m in probe.delivered("main")))
        replies = [m for m in probe.delivered("main") if m.get("kind") == "reply"]
        assert all(m["ok"] for m in replies), replies
        position = next(m for m in main if m.get("event") == "position-updated")["payload"]
        assert position == {"linearCorrectedPositions": [None, None], "nonlinearCorrectedPositions": None,
                            "skewCorrectedPositions": None}
        # The main page shows that position in its position bar: no data on either axis.
        wait_for("the position bar", lambda: any(
            re.search(r"X:\s*No Data\s*Y:\s*No Data", t) for t in probe.page_texts("main")))

        os.makedirs(suite.ARTIFACTS, exist_ok=True)
        # The splash window as the screen showed it at its first draw, before its page had painted.
        first = wait_for("the splash window's first frame", lambda: probe.find("first-frame", "splashscreen"))
        shutil.copy(first[0][3], os.path.join(suite.ARTIFACTS, "splashscreen-first-frame.png"))
        for label in ("splashscreen", "main"):
            snapshot = wait_for(f"the {label} window snapshot", lambda: probe.find("snapshot", label))
            shutil.copy(snapshot[0][3], os.path.join(suite.ARTIFACTS, f"{label}-window.png"))

        # A second launch hands over to this one, ends with 0 and gives the focus to the main window.
        second = subprocess.run([suite.BINARY, "--any", "argument"], env=folders.env(), timeout=WAIT,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert second.returncode == 0, second.returncode
        wait_for("the focus on the main window", lambda: probe.find("focus", "main"))
        assert not probe.find("focus", "splashscreen")
        assert len(probe.find("window-created", "main")) == 1

        # The log file: folder, daily name, line format, colour on by default.
        log = folders.log_text()
        first = log.splitlines()[0]
        match = COLOURED_FIRST_LINE.match(first)
        assert match and match.group(1) == folders.log_folder(), repr(first)
        assert "run_app_startup" in log

        # quit, invoked from the main page: every window closes and the exit code is 0.
        wait_for("the main page", lambda: driver.switch_to_url("/index.html"))
        driver.invoke("quit")
        assert program.wait() == 0
        assert probe.find("window-destroyed", "main")


def test_a_second_start_outside_the_session_says_which_program_holds_the_data_folder_and_ends():
    """One program per data folder, whoever starts the second: a start with a D-Bus session of its
    own, or with none, cannot hand over to the running program, and must not open its database."""
    with Folders() as folders:
        probe = Probe(folders.probe)
        with Program(folders, automation=False) as first:
            wait_for("the first program's main window", lambda: probe.find("window-shown", "main"))
            refusal = (f"The data folder {folders.data} is in use by another copy of the program "
                       f"(process {first.process.pid}); this start ends.\n")
            second_probe = os.path.join(folders.root, "second-probe")
            os.makedirs(second_probe)
            env = folders.env(TABULON_TEST_PROBE=second_probe)
            starts = {
                "a session of its own": (["dbus-run-session", "--", suite.BINARY], env),
                "no session": ([suite.BINARY], dict(env, DBUS_SESSION_BUS_ADDRESS=(
                    "unix:path=" + os.path.join(folders.root, "no-bus-here")))),
            }
            for name, (command, start_env) in starts.items():
                second = subprocess.run(command, env=start_env, timeout=WAIT, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
                print(f"  second start with {name}: exit {second.returncode}, standard error {second.stderr!r}")
                assert second.returncode == 75, (name, second.returncode, second.stderr)
                assert refusal in second.stderr, (name, second.stderr)
                assert not Probe(second_probe).records(), (name, "the second start made a window")
            assert first.running()
            with open(os.path.join(folders.data, "tabulon.lock"), encoding="ascii") as f:
                assert f.read() == f"{first.process.pid}\n"

            # Killed, the first program leaves its lock file behind, and the lock goes with it.
            first.process.send_signal(signal.SIGKILL)
            first.wait()
        assert os.path.exists(os.path.join(folders.data, "tabulon.lock"))
        probe.clear()
        with Program(folders, automation=False, environment=starts["no session"][1]) as next_start:
            wait_for("the next start's main window", lambda: Probe(second_probe).find("window-shown", "main"))
            with open(os.path.join(folders.data, "tabulon.lock"), encoding="ascii") as f:
                assert f.read() == f"{next_start.process.pid}\n"


def test_measurements_started_through_the_page_bridge_reach_request_all_state():
    # No device is connected, so points cannot be added: add_point is refused for want of a
    # position, and the list holds the measurement in progress, renamed, with its live fields empty.
    with Folders() as folders, Program(folders) as program, Driver(program) as driver:
        probe = Probe(folders.probe)
        driver.open_main_page(probe)
        bridge = Bridge(driver, probe)

        def lists():
            return [m["measurements"] for m in probe.events("free-measurement-updated")]

        # A fresh database starts with user management on and no user: the back end refuses the
        # measuring commands until the switch is off (anyone may turn it off while nobody exists).
        gated = bridge.call("start_measure_point")
        assert gated["ok"] is False and "sufficient role" in json.dumps(gated), gated
        assert bridge.call("set_enable_user_management", {"enabled": False})["ok"] is True
        assert bridge.call("start_measure_point")["ok"] is True
        refused = bridge.call("add_point", {"finishCompoundMeasure": False})
        assert refused["ok"] is False and "measurement data is not complete" in json.dumps(refused), refused
        assert bridge.call("start_measure_arc_length")["ok"] is True
        arc = lists()[-1][0]
        assert arc["type"] == "arcLength" and arc["name"] == "Arc Length", arc
        assert re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}", arc["uuid"]), arc
        renamed = bridge.call("rename_measurement", {"uuid": "{" + arc["uuid"].upper() + "}", "name": "Bore 1"})
        assert renamed["ok"] is True, renamed
        before = len(lists())

        assert bridge.call("request_all_state")["ok"] is True
        assert len(lists()) == before + 1
        assert lists()[-1] == [{"type": "arcLength", "name": "Bore 1", "uuid": arc["uuid"], "arcLength": {
            "p1": None, "p2": None, "p3": None, "center": None, "radius": None, "theta": None, "arcLength": None}}]

        assert bridge.call("reset_free_roam")["ok"] is True
        assert lists()[-1] == [{"type": "none"}]


def test_a_fresh_account_gets_its_folders_and_a_linked_older_database_is_passed_over():
    for linked in (False, True):
        with Folders() as folders:
            home = folders.make_home()
            legacy_folder = os.path.join(home, ".local", "share", IDENTIFIER)
            elsewhere = os.path.join(folders.root, "elsewhere.db")
            if linked:
                os.makedirs(legacy_folder)
                with open(elsewhere, "w") as f:
                    f.write("not a database of ours")
                os.symlink(elsewhere, os.path.join(legacy_folder, "persistence-1.db"))
            probe = Probe(folders.probe)
            with Program(folders, automation=False, environment=folders.fresh_account_env(home)):
                wait_for("the main window", lambda: probe.find("window-shown", "main"))
                assert os.path.isfile(folders.database())
                # The program's own folder; its parents may have been made first by the toolkit.
                if not linked:
                    assert stat.S_IMODE(os.stat(legacy_folder).st_mode) == 0o700, oct(os.stat(legacy_folder).st_mode)
                day = time.strftime("%Y-%m-%d", time.gmtime())
                with open(os.path.join(home, ".cache", IDENTIFIER, "app.log." + day), encoding="utf-8") as f:
                    log = f.read()
                warned = "the older database is a symbolic link and is not copied" in log
                assert warned == linked, log
                if linked:
                    with open(elsewhere) as f:
                        assert f.read() == "not a database of ours"


def test_refusals_through_the_shell_carry_their_exact_texts_and_statements_are_logged():
    with Folders() as folders, Program(folders, TABULON_LOG="debug") as program, Driver(program) as driver:
        probe = Probe(folders.probe)
        wait_for("the main window's first event", lambda: any(
            m.get("kind") == "event" for m in probe.delivered("main")))
        wait_for("the main page", lambda: driver.switch_to_url("/index.html"))
        cases = [
            (4000000001, {"kind": "invoke", "cmd": "Quit", "payload": {}}, "Command Quit not found"),
            (4000000002, {"kind": "invoke", "cmd": "set_units", "payload": {}},
             "invalid args `units` for command `set_units`: command set_units missing required key units"),
            (4000000003, {"kind": "invoke", "cmd": "plugin:window|close", "payload": {}},
             "Command plugin:window|close not allowed by ACL"),
            (4000000004, {"kind": "invoke", "cmd": "plugin:dialog|confirm", "payload": {"message": "?"}},
             "Command plugin:dialog|confirm not allowed by ACL"),
            (4000000005, {"kind": "listen", "event": "no spaces allowed", "handler": 77},
             "illegal event name `no spaces allowed`: only letters, digits, `-`, `/`, `:` and `_` are allowed"),
            # A megabyte sent is quoted by its first 64 bytes and its length.
            (4000000007, {"kind": "invoke", "cmd": "Quit" + "x" * MEBIBYTE, "payload": {}},
             "Command Quit" + "x" * 60 + "\u2026[1048580 bytes] not found"),
            (4000000008, {"kind": "invoke", "cmd": "set_units", "payload": {"units": "x" * MEBIBYTE}},
             "invalid args `units` for command `set_units`: unknown variant `" + "x" * 64 + "\u2026[1048576 bytes]`, "
             "expected one of `inches1Dp`, `inches2Dp`, `inches3Dp`, `millimeters1Dp`, `millimeters2Dp`"),
        ]
        for reply_id, message, _ in cases:
            driver.post(dict(message, id=reply_id))
        for reply_id, message, text in cases:
            reply = wait_for(f"the reply to {message}", lambda: reply_to(probe, "main", reply_id))
            assert reply == {"kind": "reply", "id": reply_id, "ok": False, "value": text}, reply

        # A page cannot make its window larger than the screen's work area, however large it asks.
        driver.post({"kind": "invoke", "id": 4000000006, "cmd": "plugin:window|set_size",
                     "payload": {"width": 16384, "height": 16384}})
        reply = wait_for("the reply to set_size", lambda: reply_to(probe, "main", 4000000006))
        assert reply == {"kind": "reply", "id": 4000000006, "ok": True, "value": None}, reply
        size = "return [window.innerWidth, window.innerHeight, screen.availWidth, screen.availHeight];"
        width, height, area_width, area_height = wait_for("the window grown to the work area", lambda: (
            lambda w, h, aw, ah: (w, h, aw, ah) if w >= aw - 64 and h >= ah - 64 else None)(*driver.script(size)))
        assert width <= area_width and height <= area_height, (width, height, area_width, area_height)

        # The page's confirm goes to the dialog operation and its promise fails; alert shows nothing.
        driver.script("window.alert('hello'); window.confirm('sure?').catch(() => {});")
        wait_for("the refused confirm", lambda: [m for m in probe.delivered("main") if m.get("kind") == "reply"
                                                 and m.get("value") == "Command plugin:dialog|confirm not allowed by ACL"
                                                 and m.get("id") != 4000000004])

        log = folders.log_text()
        plain = re.sub(r"\x1b\[[0-9;]*m", "", log)  # the file carries colour codes unless NO_COLOR is set
        assert re.search(r" DEBUG .*tabulon_lib::application_db: statement took \d+ ms: ", plain), plain[-2000:]


def test_missing_data_folder_is_reported_on_the_splash_page_and_close_quits():
    # An invalid directive among valid ones in the log setting: the whole setting falls back to "info".
    with Folders(data_dir_exists=False) as folders, \
            Program(folders, TABULON_LOG="debug,tabulon_lib=loud") as program, Driver(program) as driver:
        probe = Probe(folders.probe)
        reply = wait_for("the start-up error", lambda: splash_reply(probe))
        assert reply["ok"] is False
        assert reply["value"] == {
            "type": "io",
            "message": "Cannot get permissions on the base data directory. No such file or directory (os error 2)",
        }, reply
        assert not os.path.exists(folders.data), "the data folder must never be created"
        wait_for("the error on the page", lambda: any(
            "An error occurred in file io: Cannot get permissions on the base data directory." in t
            for t in probe.page_texts("splashscreen")))
        assert not probe.events("splash-screen-status", "splashscreen")

        wait_for("the splash page", lambda: driver.switch_to_url("/splashscreen.html"))
        Page(driver).element(button("Close"), "the button 'Close'")
        # The click ends the program, which can take the driver's answer to the click with it: the
        # page clicks it itself, after the script has answered.
        driver.script("setTimeout(() => [...document.querySelectorAll('button')]"
                      ".find(b => b.innerText.trim() === 'Close').click(), 0); return true;")
        assert program.wait() == 0

        log = folders.log_text()
        assert "File logging initialized to:" in log
        assert " DEBUG " not in log


def test_read_only_data_folder_is_reported_and_an_empty_filter_logs_nothing():
    with Folders() as folders:
        os.chmod(folders.data, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        with Program(folders, automation=False, TABULON_LOG=""):
            probe = Probe(folders.probe)
            reply = wait_for("the start-up error", lambda: splash_reply(probe))
            assert reply["value"] == {"type": "io",
                                      "message": "Cannot write into the base data directory. Write Permissions Denied"}
            wait_for("the error on the page", lambda: any(
                "An error occurred in file io: Cannot write into the base data directory. Write Permissions Denied" in t
                for t in probe.page_texts("splashscreen")))
            assert os.listdir(folders.data) == []
            assert folders.log_text() == ""


def test_model_load_failure_exits_with_10_and_logs_why():
    with Folders() as folders:
        # A stored value the load refuses.
        probe = first_run_then_edit_database(
            folders, "insert or replace into camera_source (key, camera_index) values (1, -1)")
        for name in os.listdir(folders.log_folder()):
            os.remove(os.path.join(folders.log_folder(), name))

        with Program(folders, automation=False, NO_COLOR="1") as program:
            assert program.wait() == 10
            statuses = [m["status"] for m in probe.events("splash-screen-status", "splashscreen")]
            assert statuses == ["initDatabase", "initModel"], statuses
            assert not probe.find("window-created", "main")
            log = folders.log_text()
            assert "\x1b[" not in log, "NO_COLOR=1 must leave no escape sequences"
            errors = [line for line in log.splitlines() if " ERROR " in line]
            assert len(errors) == 1, errors
            assert LINE.match(errors[0]), errors[0]
            assert (" ERROR run_app_startup: tabulon_lib: Model failed to initialize! an error occurred with the "
                    "database during initialization: camera_device_id could not be recalled from the database. ") \
                in errors[0], errors[0]


def test_main_page_shows_the_stored_state_and_the_camera_view():
    with Folders() as folders:
        # Stored settings the main page shows.
        probe = first_run_then_edit_database(
            folders,
            "insert or replace into features (name, enabled) values ('x_only_operation', 1)",
            "insert or replace into camera_source (key, camera_index) values (1, 0)",
            "update camera_overlay_config set color_hex = '#00FF00' where key = 1")

        # Camera 0 shows a test pattern.
        with Program(folders, TABULON_SYNTHETIC_CAMERAS="yuyv:640x480") as program, Driver(program) as driver:
            main = wait_for("the main page's state refresh", lambda: refresh_delivered(probe))
            events = {m["event"]: m["payload"] for m in main if m.get("kind") == "event"}
            assert events["enable-x-only-operation"] is True, events
            assert events["camera-index-updated"] == 0, events
            assert events["camera-overlay-state-updated"]["colorHex"] == "#00FF00", events

            # x-only operation: the position bar has its X row only.
            wait_for("the x-only position bar", lambda: any(
                re.search(r"X:\s*No Data", t) and "Y:" not in t for t in probe.page_texts("main")))

            # From 5 s after load, the picture of camera 0 with the reticle over it.
            wait_for("the main page", lambda: driver.switch_to_url("/index.html"))
            layers = ("(() => { const img = document.querySelector('img[alt=\"Camera picture\"]');"
                      " return img && [img.getAttribute('src'), !!document.querySelector('canvas[data-layer=reticle]')]; })()")
            shown = wait_for("the camera view", lambda: driver.script(f"return {layers};"), timeout=WAIT)
            assert shown == ["http://127.0.0.1:9000/mjpeg?device=0", True], shown
            # The synthetic camera's frames reach the web view through the stream server.
            wait_for("the first camera frame in the page", lambda: driver.script(
                "return document.querySelector('img[alt=\"Camera picture\"]').naturalWidth > 0;"))
            time.sleep(1.5)  # for the picture only: let the view paint a few frames before it is taken
            picture = driver.screenshot()
            if picture:
                suite.save_artifact("main-window-camera.png", picture)


def test_the_camera_view_says_a_camera_failed_when_it_gives_no_picture():
    with Folders() as folders:
        probe = first_run_then_edit_database(
            folders,
            "insert or replace into features (name, enabled) values ('user_management', 0)",
            "insert or replace into camera_source (key, camera_index) values (1, 0)")
        # Camera 0 streams, then is unplugged: its captures fail after its first 60 frames. Camera 1
        # opens but never gives a picture.
        cameras = "yuyv:640x480:fail-capture-after=60,yuyv:640x480:fail-capture"
        with Program(folders, TABULON_SYNTHETIC_CAMERAS=cameras) as program, Driver(program) as driver:
            wait_for("the main page's state refresh", lambda: refresh_delivered(probe))
            wait_for("the main page", lambda: driver.switch_to_url("/index.html"))

            def camera_view():
                return driver.script(
                    "const card = document.querySelector('section[aria-label=\"Camera\"]');"
                    " return card && [card.querySelector('[role=alert]')?.textContent ?? null,"
                    " !!card.querySelector('img[alt=\"Camera picture\"]')];")

            # A stream that ends after its pictures (WebKit then drops the picture, with no event):
            # the view says the camera failed.
            shown = wait_for("camera 0 said to have failed", lambda: (camera_view() or [None])[0], timeout=WAIT)
            assert shown == "Camera 0 failed: no picture", shown
            assert camera_view() == [shown, False], camera_view()
            assert ("camera worker 0 terminated with error: no picture from the camera for 5s: synthetic camera: "
                    "capture failed (injected)") in program.standard_error().splitlines()

            # A stream refused for want of a picture (500): the same.
            assert Bridge(driver, probe).call("set_camera_index", {"cameraIndex": 1})["ok"] is True
            shown = wait_for("camera 1 said to have failed",
                             lambda: (camera_view() or [None])[0] == "Camera 1 failed: no picture" and camera_view(),
                             timeout=WAIT)
            assert shown == ["Camera 1 failed: no picture", False], shown
            picture = driver.screenshot()
            if picture:
                suite.save_artifact("main-window-camera-failed.png", picture)


# Where the camera card and every button of the left panel are, and whether the panel scrolls.
LEFT_PANEL_LAYOUT = """
const box = (e) => { const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; };
const panel = document.querySelector('[data-region=left-panel]');
return {
  viewport: [window.innerWidth, window.innerHeight],
  camera: box(panel.querySelector('section[aria-label=Camera]')),
  buttons: [...panel.querySelectorAll('button')].map((b) => [b.innerText.replace(/\\s+/g, ' ').trim(), box(b)]),
  scrolls: panel.scrollHeight > panel.clientHeight,
};
"""


def test_the_first_camera_frame_moves_no_control_and_every_control_is_in_view_at_1280x720():
    wait_for_camera_port("the camera picture test")
    with Folders() as folders:
        first_run_with_saved_device(folders, None, user_management=False, skew_correction=True)
        with Program(folders, TABULON_SYNTHETIC_CAMERAS="yuyv:640x480") as program, Driver(program) as driver:
            probe = Probe(folders.probe)
            wait_for("the main page's state refresh", lambda: refresh_delivered(probe))
            assert driver.switch_to_url("/index.html")
            page = Page(driver)
            assert probe.events("camera-index-updated")[-1] is None
            page.element(button("Save to CSV"))
            before = driver.script(LEFT_PANEL_LAYOUT)
            assert before["viewport"] == [1280, 720], before
            page.screenshot("main-window-1280x720-before-the-first-frame.png")

            # The camera chosen: its first frame arrives in the card that was there from the start.
            assert Bridge(driver, probe).call("set_camera_index", {"cameraIndex": 0})["ok"] is True
            wait_for("the first camera frame in the page", lambda: driver.script(
                "const i = document.querySelector('img[alt=\"Camera picture\"]'); return !!i && i.naturalWidth > 0;"))
            time.sleep(1.5)  # for the picture only: let the view paint a few frames before it is taken
            page.screenshot("main-window-1280x720-after-the-first-frame.png")
            after = driver.script(LEFT_PANEL_LAYOUT)
            assert after == before, (before, after)
            labels = [label for label, _ in after["buttons"]]
            for control in ("Reset and Clear Measurements", "Set Origin", "Set Skew", "Point", "Line", "Straightness",
                            "Arc Length", "Save to CSV"):
                assert control in labels, labels
            assert not after["scrolls"], after
            for label, (x, y, width, height) in after["buttons"]:
                assert x >= 0 and y >= 0 and x + width <= 1280 and y + height <= 720, (label, x, y, width, height)
            picture = driver.script("const r = document.querySelector('img[alt=\"Camera picture\"]')"
                                    ".getBoundingClientRect(); return [r.width, r.height];")
            assert abs(picture[0] / picture[1] - 640 / 480) < 0.02, picture

def camera_server_line(program):
    for line in program.standard_error().splitlines():
        if line.startswith("MJPEG server listening on ") or line.startswith("Failed to start MJPEG server: "):
            return line
    return None


def curl(*args):
    return subprocess.run(["curl", "--silent", "--show-error", *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=WAIT)


def test_the_camera_server_streams_a_synthetic_camera():
    wait_for_camera_port("the camera stream test")
    with Folders() as folders, \
            Program(folders, automation=False,
                    TABULON_SYNTHETIC_CAMERAS="yuyv:640x480,rgb24:64x48:fail-open,yuyv:64x48:fail-capture") as program:
        line = wait_for("the camera server's start line", lambda: camera_server_line(program))
        if line.startswith("Failed to start MJPEG server: "):
            raise AssertionError(f"the program could not take port {CAMERA_PORT}: {line}")
        assert line == "MJPEG server listening on http://127.0.0.1:9000/mjpeg?device=0", line

        # An endless stream: curl stops it after its time limit (exit code 28) with the parts so far.
        stream = curl("--max-time", "3", "--include", f"http://127.0.0.1:{CAMERA_PORT}/mjpeg?device=0")
        assert stream.returncode == 28, (stream.returncode, stream.stderr)
        head, _, body = stream.stdout.partition(b"\r\n\r\n")
        assert head.startswith(b"HTTP/1.1 200 OK\r\n"), head
        assert b"\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n" in head, head
        parts = body.split(b"--frame\r\nContent-Type: image/jpeg\r\nContent-Length: ")[1:]
        assert len(parts) >= 5, f"only {len(parts)} parts in 3 s"
        length_text, _, rest = parts[1].partition(b"\r\n\r\n")
        jpeg = rest[:int(length_text)]
        assert jpeg[:2] == b"\xff\xd8" and jpeg[-2:] == b"\xff\xd9", jpeg[:4]
        suite.save_artifact("camera-frame.jpg", jpeg)

        # A camera that cannot be opened is an error status, not an empty stream.
        failed = curl("--max-time", "10", "--include", f"http://127.0.0.1:{CAMERA_PORT}/mjpeg?device=1")
        assert failed.stdout.startswith(b"HTTP/1.1 500 "), failed.stdout[:200]
        assert failed.stdout.endswith(b"Camera error: synthetic camera: cannot open the device (injected)"), failed.stdout
        # So is one that opens but gives no picture, once it has given none for 5 s.
        failed = curl("--max-time", "60", "--include", f"http://127.0.0.1:{CAMERA_PORT}/mjpeg?device=2")
        assert failed.stdout.startswith(b"HTTP/1.1 500 "), failed.stdout[:200]
        assert failed.stdout.endswith(b"Camera error: no picture from the camera for 5s: synthetic camera: "
                                      b"capture failed (injected)"), failed.stdout

        # A page of another site that rebinds a name to the loopback address is refused.
        refused = curl("--max-time", "10", "--include", "--header", f"Host: camera.example:{CAMERA_PORT}",
                       f"http://127.0.0.1:{CAMERA_PORT}/mjpeg")
        assert refused.stdout.startswith(b"HTTP/1.1 403 "), refused.stdout[:200]


# What any script in a window can post. Each probe once ended the program, filled or forged its
# log, or left an invoke unanswered.
HOSTILE_PROBES = r"""
const post = (message) => window.webkit.messageHandlers.tabulon.postMessage(message);
const deep = '['.repeat(1e5) + ']'.repeat(1e5);
post('{"kind":"invoke","id":4000000001,"cmd":"connect","payload":' + deep + '}');
post('{"kind":"emit","event":"hostile-deep","payload":' + deep + '}');
post(JSON.stringify({kind: 'listen', event: 'x\n2099-01-01T00:00:00.000000Z ERROR tabulon_lib: FORGED LINE',
                     handler: 1}));
const huge = 'x y'.repeat(349526);
for (let i = 0; i < 50; i++) post(JSON.stringify({kind: 'listen', event: huge, handler: i}));
post(JSON.stringify({kind: 'invoke', id: 4000000002, cmd: 'connect', payload: {comPort: '\ud800'}}));
post('{"kind":"invoke","id":4000000003,"cmd":"connect","payload":{"comPort":1e400}}');
post('{"kind":"invoke","id":-0,"cmd":"connect","payload":{}}');
post({kind: 'invoke', id: 4000000005, cmd: 'connect'});
post(42);
for (let i = 0; i < 100000; i++) {
  post(JSON.stringify({kind: 'listen', event: 'hostile-flood-' + (i % 1000), handler: i}));
}
// Messages are handled in order: the answer to this one comes after all the others were handled.
post(JSON.stringify({kind: 'invoke', id: 4000000004, cmd: 'plugin:app|version', payload: {}}));
"""


def test_hostile_page_messages_leave_the_program_running_answered_and_its_log_intact():
    with Folders() as folders, Program(folders, NO_COLOR="1") as program, Driver(program) as driver:
        probe = Probe(folders.probe)
        driver.open_main_page(probe)
        log_before = len(folders.log_text())
        # Posted from a timer: the driver's answer goes back before the flood fills the main loop.
        driver.script("setTimeout(() => {" + HOSTILE_PROBES + "}, 2000);")

        def replies():
            return {m["id"]: m for m in probe.delivered("main") if m.get("kind") == "reply"}
        wait_for("the answer after the probes", lambda: 4000000004 in replies(), timeout=540)
        assert program.running(), "the program ended"
        answered = replies()
        assert answered[4000000004]["ok"] is True and answered[4000000004]["value"] == "1.2.5"
        for id in (4000000001, 4000000002, 4000000003, 0):
            assert id in answered and answered[id]["ok"] is False, (id, answered.get(id))
        assert "nests deeper than 512 levels" in answered[4000000001]["value"], answered[4000000001]
        assert 4000000005 not in answered  # not a text: refused without an answer

        log = folders.log_text()
        lines = log.split("\n")[:-1]
        assert not any(line.startswith("2099-") for line in lines), "a forged line reached the log"
        assert r'event="x\n2099-01-01T00:00:00.000000Z ERROR tabulon_lib: FORGED LINE"' in log
        assert all(LINE.match(line) for line in lines), "every line of the log is a record"
        # Fifty refusals of megabyte names: each one cut to a short line.
        assert len(log) - log_before < 200_000, len(log) - log_before
        assert "web process ended" not in log

        driver.invoke("quit")
        assert program.wait() == 0


def test_a_database_that_cannot_be_opened_is_reported_and_its_cause_logged():
    with Folders() as folders:
        with open(folders.database(), "wb") as f:
            f.write(b"this is not a database file, only text that fills the first page " * 100)
        with Program(folders, automation=False, NO_COLOR="1"):
            probe = Probe(folders.probe)
            reply = wait_for("the start-up error", lambda: splash_reply(probe))
            assert reply["ok"] is False
            assert reply["value"]["type"] == "db", reply
            assert reply["value"]["message"].startswith("Database should be constructable on startup, "), reply
            errors = wait_for("the error in the log", lambda: [
                line for line in folders.log_text().splitlines() if " ERROR " in line])
            assert len(errors) == 1, errors
            assert reply["value"]["message"] in errors[0], errors[0]
            assert "file is not a database" in errors[0], errors[0]


def test_without_a_display_the_program_says_why_and_exits_with_1():
    with Folders() as folders:
        env = folders.env()
        for key in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(key, None)
        run = subprocess.run([suite.BINARY], env=env, timeout=WAIT, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True)
        assert run.returncode == 1, run.returncode
        assert 'Error: UnhandledFrameworkError(GtkInit("cannot open display"))\n' in run.stderr, run.stderr
        assert not Probe(folders.probe).find("window-created")


def test_the_saved_device_is_reconnected_at_start_and_its_position_reaches_the_main_page():
    # A slow stream: the configuration exchange at connect reads a bounded number of lines for
    # each reply, so a device that floods the port while it is configured fails the connect.
    with Folders() as folders, Simulator("--kind", "vornix-v3", "--stream-ms", "500") as simulator:
        # The device of the last session, and the linear position on the bar (no grid, no skew).
        probe = first_run_with_saved_device(folders, simulator.path, nonlinear_correction=False, skew_correction=False)
        simulator.move(12.5, -3.25)

        with Program(folders, TABULON_EXTRA_PORTS=simulator.path) as program, Driver(program) as driver:
            wait_for("the device's position on the main page", lambda: any(
                re.search(r"X:\s*12\.50", t) and re.search(r"Y:\s*-3\.25", t) for t in probe.page_texts("main")))
            changed = probe.events("connected-device-changed")
            assert any(c["connectedDevice"] and c["connectedDevice"]["comPort"] == simulator.path for c in changed), changed

            # Points taken at the device's position reach the free-measurement list.
            wait_for("the main page", lambda: driver.switch_to_url("/index.html"))
            bridge = Bridge(driver, probe)
            assert bridge.call("set_enable_user_management", {"enabled": False})["ok"] is True
            assert bridge.call("start_measure_point")["ok"] is True
            assert bridge.call("add_point", {"finishCompoundMeasure": False})["ok"] is True
            simulator.command("pos 1 20")
            wait_for("the moved position on the main page", lambda: any(
                re.search(r"X:\s*20\.00", t) for t in probe.page_texts("main")))
            assert bridge.call("request_all_state")["ok"] is True
            lists = [m["measurements"] for m in probe.events("free-measurement-updated")]
            points = [m for m in lists[-1] if m["type"] == "point"]
            assert points and abs(points[-1]["point"]["x"] - 12.5) < 1e-9 and \
                abs(points[-1]["point"]["y"] + 3.25) < 1e-9, lists[-1]

            time.sleep(1.0)  # for the picture only
            picture = driver.screenshot()
            if picture:
                suite.save_artifact("main-window-device-position.png", picture)


def test_a_csv_record_is_saved_through_the_real_save_dialog_into_the_documents_folder():
    # HOME is a fresh folder without a user-dirs file: the documents folder is ~/Documents, and the
    # records folder inside it is made before the dialog opens in it with the proposed name.
    with Folders() as folders:
        home = folders.make_home()
        with Program(folders, HOME=home) as program, Driver(program) as driver, X11() as x11:
            probe = Probe(folders.probe)
            driver.open_main_page(probe)
            driver.invoke("set_enable_user_management", {"enabled": False}, 6001)
            wait_for("the switch", lambda: reply_to(probe, "main", 6001))

            driver.invoke("record_measurements_to_csv", None, 6002)
            dialog = wait_for("the save dialog", lambda: x11.find("Record Part"))
            records = os.path.join(home, "Documents", "Teravane X-Y")
            assert os.path.isdir(records)
            # The dialog belongs to the window that asked for it, the main one.
            owner = x11.owner(dialog)
            assert owner is not None and " | v" in (x11.name(owner) or ""), (owner, owner and x11.name(owner))
            # While the dialog is open other commands still run: no dialog holds the model lock.
            driver.invoke("request_all_state", None, 6003)
            wait_for("the refresh while the dialog is open", lambda: reply_to(probe, "main", 6003))

            def saved():
                if reply_to(probe, "main", 6002):
                    return True
                x11.press(dialog, "Return")  # the proposed name in the proposed folder
                time.sleep(0.5)
                return False

            wait_for("the record's reply", saved)
            reply = reply_to(probe, "main", 6002)
            assert reply["ok"] is True, reply
            path = reply["value"]
            assert os.path.dirname(path) == records, path
            assert re.fullmatch(r"Free Measurements \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.csv", os.path.basename(path)), path
            with open(path, encoding="utf-8") as f:
                lines = f.read().split("\n")
            assert lines[0] == "Date,Time,Operator,Part ID,Nominal Length,Nominal Width" + "," * 10, lines
            assert re.fullmatch(r"\d{4}-\d\d-\d\d,\d\d-\d\d-\d\d,Unknown User,Free Measurement" + "," * 12,
                                lines[1]), lines
            assert lines[3] == ",N/A,N/A,N/A,N/A,N/A" + "," * 10, lines
            assert len(lines) == 6 and lines[5] == "", lines
            assert [n for n in os.listdir(records) if n.startswith(".")] == [], os.listdir(records)


if __name__ == "__main__":
    sys.exit(suite.run_suite("desktop", globals()))
