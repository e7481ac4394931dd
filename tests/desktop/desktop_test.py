#!/usr/bin/env python3
"""End-to-end tests of the real program: its GTK windows and WebKit views under Xvfb, a D-Bus
session for the single instance, fresh folders for every run.

What the views did is read from the program's test probe (TABULON_TEST_PROBE: each delivery to a
page and the page's visible text after it, windows created, shown and destroyed); the pages are
driven through WebKitWebDriver attached to the running program (TABULON_AUTOMATION=1).

Run by scripts/test-desktop.sh inside `xvfb-run -a dbus-run-session`. Usage:
    desktop_test.py <tabulon binary> <artifacts folder>
"""

import base64
import datetime
import json
import os
import re
import shutil
import socket
import sqlite3
import stat
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.error
import urllib.request

BINARY = None
ARTIFACTS = None
IDENTIFIER = "com.celvora.tabulon"
MAIN_TITLE = "Tabulon | Celvora Technology Inc | v1.2.5"
STATE_EVENTS = [
    "enable-user-management", "enable-x-only-operation", "enable-nonlinear-correction",
    "enable-skew-correction", "connected-device-changed", "x-linear-correction-updated",
    "y-linear-correction-updated", "non-linear-correction-updated", "skew-adjustment-status-updated",
    "position-updated", "units-updated", "users-list-updated", "current-user-updated",
    "free-measurement-updated", "camera-index-updated", "camera-overlay-state-updated",
]
WAIT = 180.0  # every wait is bounded, with room for a loaded machine (two cores, a build beside)
RUNNING = []  # the programs of the current test, for their standard error when it fails


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, predicate, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class Folders:
    """Fresh XDG folders, a machine-wide data folder and a probe folder."""

    def __init__(self, data_dir_exists=True):
        self.root = tempfile.mkdtemp(prefix="tabulon-desktop-")
        self.cache = os.path.join(self.root, "cache")
        self.share = os.path.join(self.root, "share")
        self.data = os.path.join(self.root, "data")
        self.probe = os.path.join(self.root, "probe")
        for folder in (self.cache, self.share, os.path.join(self.root, "config"), self.probe):
            os.makedirs(folder)
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        if data_dir_exists:
            os.makedirs(self.data)

    def env(self, **extra):
        env = dict(os.environ)
        env.update(
            XDG_CACHE_HOME=self.cache,
            XDG_DATA_HOME=self.share,
            XDG_CONFIG_HOME=os.path.join(self.root, "config"),
            XDG_RUNTIME_DIR=os.path.join(self.root, "runtime"),
            TABULON_DATA_DIR=self.data,
            TABULON_TEST_PROBE=self.probe,
            GSETTINGS_BACKEND="memory",
        )
        for key in ("TABULON_LOG", "NO_COLOR"):
            env.pop(key, None)
        env.update(extra)
        return env

    def log_folder(self):
        return os.path.join(self.cache, IDENTIFIER)

    def log_text(self):
        day = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
        path = os.path.join(self.log_folder(), "app.log." + day)
        with open(path, encoding="utf-8") as f:
            return f.read()

    def remove(self):
        for path, dirs, _ in os.walk(self.root):
            for d in dirs:
                os.chmod(os.path.join(path, d), 0o755)
        shutil.rmtree(self.root, ignore_errors=True)


class Probe:
    def __init__(self, folder):
        self.path = os.path.join(folder, "probe.log")

    def records(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        out = []
        for line in lines:
            parts = line.split(" ", 3)
            if len(parts) >= 3:
                out.append((int(parts[0]), parts[1], parts[2], parts[3] if len(parts) > 3 else ""))
        return out

    def find(self, kind, label=None, contains=None):
        return [r for r in self.records()
                if r[1] == kind and (label is None or r[2] == label) and (contains is None or contains in r[3])]

    def delivered(self, label):
        return [json.loads(r[3]) for r in self.find("delivered", label)]

    def page_texts(self, label):
        return [json.loads(r[3]) for r in self.find("page-text", label)]


class Program:
    """The program started by the test, with WebKit's inspector server for the driver."""

    def __init__(self, folders, automation=True, **env):
        self.inspector = free_port() if automation else None
        extra = dict(env)
        if automation:
            extra.update(TABULON_AUTOMATION="1", WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{self.inspector}")
        self.started = time.time()
        # Standard error goes to a file: a pipe nobody reads could block the program.
        with tempfile.NamedTemporaryFile(prefix="tabulon-stderr-", suffix=".txt", delete=False) as stderr:
            self.stderr_path = stderr.name
            self.process = subprocess.Popen([BINARY], env=folders.env(**extra),
                                            stdout=subprocess.DEVNULL, stderr=stderr)
        RUNNING.append(self)

    def wait(self, timeout=WAIT):
        return self.process.wait(timeout=timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=WAIT)


class Driver:
    """A WebKitWebDriver session attached to a running program."""

    def __init__(self, program):
        self.port = free_port()
        self.process = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}", f"--target=127.0.0.1:{program.inspector}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the driver", self._up)
        session = wait_for("a driver session", self._new_session)
        self.session = session

    def _up(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                return True
        except OSError:
            return False

    def _new_session(self):
        # The driver answers once the program's automation has started: after its start-up.
        reply = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {}}}},
                          timeout=3 * WAIT)
        return reply.get("value", {}).get("sessionId")

    def call(self, method, path, body=None, timeout=WAIT):
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.port}{path}", method=method,
            data=json.dumps(body).encode() if body is not None else None,
            headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as r:
                return json.loads(r.read())
        except urllib.error.HTTPError as e:
            return json.loads(e.read())

    def session_call(self, method, path, body=None):
        return self.call(method, f"/session/{self.session}{path}", body)

    def handles(self):
        return self.session_call("GET", "/window/handles").get("value", [])

    def switch_to_url(self, url_suffix):
        for handle in self.handles():
            self.session_call("POST", "/window", {"handle": handle})
            url = self.session_call("GET", "/url").get("value") or ""
            if url.endswith(url_suffix):
                return True
        return False

    def script(self, source):
        return self.session_call("POST", "/execute/sync", {"script": source, "args": []}).get("value")

    def click_button(self, text):
        found = self.session_call("POST", "/element", {
            "using": "xpath", "value": f"//button[normalize-space()='{text}']"}).get("value", {})
        element = next(iter(found.values()), None) if isinstance(found, dict) else None
        if element is None:
            raise AssertionError(f"no button {text!r} on the page")
        self.session_call("POST", f"/element/{element}/click", {})

    def close(self):
        self.process.kill()
        self.process.wait(timeout=WAIT)


def invoke_from_page(driver, command, payload=None, call_id=4000000000):
    # The same message the page's bindings post for a command.
    message = json.dumps({"kind": "invoke", "id": call_id, "cmd": command, "payload": payload or {}})
    driver.script(f"window.webkit.messageHandlers.tabulon.postMessage({json.dumps(message)});")


def reply_to(probe, label, call_id):
    replies = [m for m in probe.delivered(label) if m.get("kind") == "reply" and m.get("id") == call_id]
    return replies[0] if replies else None


def refresh_delivered(probe):
    """The main page's deliveries once the state refresh is complete: its 16 events, then its reply.

    The page also asks the shell for the version and to centre the window; those replies may come
    in between."""
    main = probe.delivered("main")
    events = [i for i, m in enumerate(main) if m.get("kind") == "event"]
    if len(events) < len(STATE_EVENTS):
        return None
    after = [m for m in main[events[len(STATE_EVENTS) - 1] + 1:] if m.get("kind") == "reply" and m.get("value") is None]
    return main if after else None


def splash_reply(probe):
    replies = [m for m in probe.delivered("splashscreen") if m.get("kind") == "reply" and isinstance(m.get("value"), dict)]
    return replies[0] if replies else None


LINE = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (TRACE|DEBUG| INFO| WARN|ERROR) ")
COLOURED_FIRST_LINE = re.compile(
    r'^\x1b\[2m\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z\x1b\[0m \x1b\[32m INFO\x1b\[0m '
    r'\x1b\[2mtabulon_lib:\x1b\[0m File logging initialized to: "(.*)"$')


# ---------------------------------------------------------------------------------------------


def test_start_up_refresh_second_launch_and_quit():
    folders = Folders()
    program = Program(folders)
    probe = Probe(folders.probe)
    driver = None
    try:
        driver = Driver(program)
        main = wait_for("the main page's state refresh", lambda: refresh_delivered(probe))

        # The splash statuses, in order, and what the splash page showed for them.
        statuses = [m["payload"]["status"] for m in probe.delivered("splashscreen")
                    if m.get("event") == "splash-screen-status"]
        assert statuses == ["initDatabase", "initModel", "launching"], statuses
        texts = probe.page_texts("splashscreen")
        shown = [t for t in texts if "Initializing" in t]
        assert any("Initializing Database..." in t for t in shown), texts
        assert any("Initializing Models..." in t for t in shown), texts
        assert shown.index(next(t for t in shown if "Models" in t)) > shown.index(
            next(t for t in shown if "Database" in t))

        # The database: created and migrated in the machine-wide folder.
        database = os.path.join(folders.data, "persistence-1.db")
        assert os.path.isfile(database)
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
        assert events == STATE_EVENTS, events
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

        os.makedirs(ARTIFACTS, exist_ok=True)
        # The splash window as the screen showed it at its first draw, before its page had painted.
        first = wait_for("the splash window's first frame", lambda: probe.find("first-frame", "splashscreen"))
        shutil.copy(first[0][3], os.path.join(ARTIFACTS, "splashscreen-first-frame.png"))
        for label in ("splashscreen", "main"):
            snapshot = wait_for(f"the {label} window snapshot", lambda: probe.find("snapshot", label))
            shutil.copy(snapshot[0][3], os.path.join(ARTIFACTS, f"{label}-window.png"))

        # A second launch hands over to this one, ends with 0 and gives the focus to the main window.
        second = subprocess.run([BINARY, "--any", "argument"], env=folders.env(), timeout=WAIT,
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
        assert driver.switch_to_url("/index.html"), driver.handles()
        invoke_from_page(driver, "quit")
        assert program.wait() == 0
        assert probe.find("window-destroyed", "main")
    finally:
        if driver:
            driver.close()
        program.stop()
        folders.remove()


def test_measurements_started_through_the_page_bridge_reach_request_all_state():
    # No device is connected, so points cannot be added: add_point is refused for want of a
    # position, and the list holds the measurement in progress, renamed, with its live fields empty.
    folders = Folders()
    program = Program(folders)
    probe = Probe(folders.probe)
    driver = None
    try:
        driver = Driver(program)
        wait_for("the main window's first reply", lambda: any(
            m.get("kind") == "reply" for m in probe.delivered("main")))
        assert driver.switch_to_url("/index.html"), driver.handles()

        def call(command, payload=None, call_id=[5000]):
            call_id[0] += 1
            invoke_from_page(driver, command, payload, call_id[0])
            return wait_for(f"the reply to {command}", lambda: reply_to(probe, "main", call_id[0]))

        def lists():
            return [m["payload"]["measurements"] for m in probe.delivered("main")
                    if m.get("event") == "free-measurement-updated"]

        # A fresh database starts with user management on and no user: the back end refuses the
        # measuring commands until the switch is off (anyone may turn it off while nobody exists).
        gated = call("start_measure_point")
        assert gated["ok"] is False and "sufficient role" in json.dumps(gated), gated
        assert call("set_enable_user_management", {"enabled": False})["ok"] is True
        assert call("start_measure_point")["ok"] is True
        refused = call("add_point", {"finishCompoundMeasure": False})
        assert refused["ok"] is False and "measurement data is not complete" in json.dumps(refused), refused
        assert call("start_measure_arc_length")["ok"] is True
        arc = lists()[-1][0]
        assert arc["type"] == "arcLength" and arc["name"] == "Arc Length", arc
        assert re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}", arc["uuid"]), arc
        renamed = call("rename_measurement", {"uuid": "{" + arc["uuid"].upper() + "}", "name": "Bore 1"})
        assert renamed["ok"] is True, renamed
        before = len(lists())

        assert call("request_all_state")["ok"] is True
        assert len(lists()) == before + 1
        assert lists()[-1] == [{"type": "arcLength", "name": "Bore 1", "uuid": arc["uuid"], "arcLength": {
            "p1": None, "p2": None, "p3": None, "center": None, "radius": None, "theta": None, "arcLength": None}}]

        assert call("reset_free_roam")["ok"] is True
        assert lists()[-1] == [{"type": "none"}]
    finally:
        if driver:
            driver.close()
        program.stop()
        folders.remove()


def fresh_account_env(folders, home):
    """A new user's environment: HOME an empty folder, none of the XDG variables set."""
    env = folders.env()
    for key in ("XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
        env.pop(key, None)
    env["HOME"] = home
    return env


def test_a_fresh_account_gets_its_folders_and_a_linked_older_database_is_passed_over():
    for linked in (False, True):
        folders = Folders()
        home = os.path.join(folders.root, "home")
        os.makedirs(home)
        legacy_folder = os.path.join(home, ".local", "share", IDENTIFIER)
        elsewhere = os.path.join(folders.root, "elsewhere.db")
        if linked:
            os.makedirs(legacy_folder)
            with open(elsewhere, "w") as f:
                f.write("not a database of ours")
            os.symlink(elsewhere, os.path.join(legacy_folder, "persistence-1.db"))
        probe = Probe(folders.probe)
        with tempfile.NamedTemporaryFile(prefix="tabulon-stderr-", suffix=".txt", delete=False) as stderr:
            process = subprocess.Popen([BINARY], env=fresh_account_env(folders, home),
                                       stdout=subprocess.DEVNULL, stderr=stderr)
        try:
            wait_for("the main window", lambda: probe.find("window-shown", "main"))
            assert os.path.isfile(os.path.join(folders.data, "persistence-1.db"))
            # The program's own folder; its parents may have been made first by the toolkit.
            if not linked:
                assert stat.S_IMODE(os.stat(legacy_folder).st_mode) == 0o700, oct(os.stat(legacy_folder).st_mode)
            day = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
            with open(os.path.join(home, ".cache", IDENTIFIER, "app.log." + day), encoding="utf-8") as f:
                log = f.read()
            warned = "the older database is a symbolic link and is not copied" in log
            assert warned == linked, log
            if linked:
                with open(elsewhere) as f:
                    assert f.read() == "not a database of ours"
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=WAIT)
            os.remove(stderr.name)
            folders.remove()


def test_refusals_through_the_shell_carry_their_exact_texts_and_statements_are_logged():
    folders = Folders()
    program = Program(folders, TABULON_LOG="debug")
    probe = Probe(folders.probe)
    driver = None
    try:
        driver = Driver(program)
        wait_for("the main window's first event", lambda: any(
            m.get("kind") == "event" for m in probe.delivered("main")))
        assert driver.switch_to_url("/index.html"), driver.handles()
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
        ]
        for reply_id, message, _ in cases:
            driver.script("window.webkit.messageHandlers.tabulon.postMessage(%s);"
                          % json.dumps(json.dumps(dict(message, id=reply_id))))
        for reply_id, message, text in cases:
            reply = wait_for(f"the reply to {message}", lambda: next(
                (m for m in probe.delivered("main") if m.get("kind") == "reply" and m.get("id") == reply_id), None))
            assert reply == {"kind": "reply", "id": reply_id, "ok": False, "value": text}, reply

        # The page's confirm goes to the dialog operation and its promise fails; alert shows nothing.
        driver.script("window.alert('hello'); window.confirm('sure?').catch(() => {});")
        wait_for("the refused confirm", lambda: [m for m in probe.delivered("main") if m.get("kind") == "reply"
                                                 and m.get("value") == "Command plugin:dialog|confirm not allowed by ACL"
                                                 and m.get("id") != 4000000004])

        log = folders.log_text()
        plain = re.sub(r"\x1b\[[0-9;]*m", "", log)  # the file carries colour codes unless NO_COLOR is set
        assert re.search(r" DEBUG .*tabulon_lib::application_db: statement took \d+ ms: ", plain), plain[-2000:]
    finally:
        if driver:
            driver.close()
        program.stop()
        folders.remove()


def test_missing_data_folder_is_reported_on_the_splash_page_and_close_quits():
    folders = Folders(data_dir_exists=False)
    # An invalid directive among valid ones: the whole setting falls back to "info".
    program = Program(folders, TABULON_LOG="debug,tabulon_lib=loud")
    probe = Probe(folders.probe)
    driver = None
    try:
        driver = Driver(program)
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
        assert not [m for m in probe.delivered("splashscreen") if m.get("event") == "splash-screen-status"]

        driver.switch_to_url("/splashscreen.html")
        driver.click_button("Close")
        assert program.wait() == 0

        log = folders.log_text()
        assert "File logging initialized to:" in log
        assert " DEBUG " not in log
    finally:
        if driver:
            driver.close()
        program.stop()
        folders.remove()


def test_read_only_data_folder_is_reported_and_an_empty_filter_logs_nothing():
    folders = Folders()
    os.chmod(folders.data, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
    program = Program(folders, automation=False, TABULON_LOG="")
    probe = Probe(folders.probe)
    try:
        reply = wait_for("the start-up error", lambda: splash_reply(probe))
        assert reply["value"] == {"type": "io",
                                  "message": "Cannot write into the base data directory. Write Permissions Denied"}
        wait_for("the error on the page", lambda: any(
            "An error occurred in file io: Cannot write into the base data directory. Write Permissions Denied" in t
            for t in probe.page_texts("splashscreen")))
        assert os.listdir(folders.data) == []
        assert folders.log_text() == ""
    finally:
        program.stop()
        folders.remove()


def first_run_then_edit_database(folders, *statements):
    """Runs the program once, so that it creates and migrates its database, then applies the
    statements (SQL text, or SQL text and its parameters) to that database and clears the first
    run's probe log. Returns the probe."""
    first = Program(folders, automation=False)
    probe = Probe(folders.probe)
    try:
        wait_for("the first run's main window", lambda: probe.find("window-shown", "main"))
    finally:
        first.stop()
    with sqlite3.connect(os.path.join(folders.data, "persistence-1.db")) as db:
        for statement in statements:
            db.execute(*((statement,) if isinstance(statement, str) else statement))
    os.remove(probe.path)
    return probe


def first_run_with_saved_device(folders, port, **features):
    """A first run's database with `port` as the device of the last session (none if None) and the
    named features switched on or off. Returns the probe."""
    statements = [("insert or replace into device_port (key, port) values (1, ?)", (port,))] if port else []
    statements += [("insert or replace into features (name, enabled) values (?, ?)", (name, int(enabled)))
                   for name, enabled in features.items()]
    return first_run_then_edit_database(folders, *statements)


def test_model_load_failure_exits_with_10_and_logs_why():
    folders = Folders()
    # A stored value the load refuses.
    probe = first_run_then_edit_database(
        folders, "insert or replace into camera_source (key, camera_index) values (1, -1)")
    for name in os.listdir(folders.log_folder()):
        os.remove(os.path.join(folders.log_folder(), name))

    program = Program(folders, automation=False, NO_COLOR="1")
    try:
        assert program.wait() == 10
        statuses = [m["payload"]["status"] for m in probe.delivered("splashscreen")
                    if m.get("event") == "splash-screen-status"]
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
    finally:
        program.stop()
        folders.remove()


def test_main_page_shows_the_stored_state_and_the_camera_view():
    folders = Folders()
    # Stored settings the main page shows.
    probe = first_run_then_edit_database(
        folders,
        "insert or replace into features (name, enabled) values ('x_only_operation', 1)",
        "insert or replace into camera_source (key, camera_index) values (1, 0)",
        "update camera_overlay_config set color_hex = '#00FF00' where key = 1")

    program = Program(folders, TABULON_SYNTHETIC_CAMERAS="yuyv:640x480")  # camera 0 shows a test pattern
    driver = None
    try:
        driver = Driver(program)
        main = wait_for("the main page's state refresh", lambda: refresh_delivered(probe))
        events = {m["event"]: m["payload"] for m in main if m.get("kind") == "event"}
        assert events["enable-x-only-operation"] is True, events
        assert events["camera-index-updated"] == 0, events
        assert events["camera-overlay-state-updated"]["colorHex"] == "#00FF00", events

        # x-only operation: the position bar has its X row only.
        wait_for("the x-only position bar", lambda: any(
            re.search(r"X:\s*No Data", t) and "Y:" not in t for t in probe.page_texts("main")))

        # From 5 s after load, the picture of camera 0 with the reticle over it.
        assert driver.switch_to_url("/index.html"), driver.handles()
        layers = ("(() => { const img = document.querySelector('img[alt=\"Camera picture\"]');"
                  " return img && [img.getAttribute('src'), !!document.querySelector('canvas[data-layer=reticle]')]; })()")
        shown = wait_for("the camera view", lambda: driver.script(f"return {layers};"), timeout=WAIT)
        assert shown == ["http://127.0.0.1:9000/mjpeg?device=0", True], shown
        # The synthetic camera's frames reach the web view through the stream server.
        wait_for("the first camera frame in the page", lambda: driver.script(
            "return document.querySelector('img[alt=\"Camera picture\"]').naturalWidth > 0;"))
        time.sleep(1.5)  # for the picture only: let the view paint a few frames before it is taken
        picture = driver.session_call("GET", "/screenshot").get("value")
        if picture:
            os.makedirs(ARTIFACTS, exist_ok=True)
            with open(os.path.join(ARTIFACTS, "main-window-camera.png"), "wb") as f:
                f.write(base64.b64decode(picture))
    finally:
        if driver:
            driver.close()
        program.stop()
        folders.remove()


CAMERA_PORT = 9000  # the program's fixed camera server address


def port_is_free(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def camera_server_line(program):
    with open(program.stderr_path, encoding="utf-8", errors="replace") as f:
        for line in f.read().splitlines():
            if line.startswith("MJPEG server listening on ") or line.startswith("Failed to start MJPEG server: "):
                return line
    return None


def curl(*args):
    return subprocess.run(["curl", "--silent", "--show-error", *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=WAIT)


def test_the_camera_server_streams_a_synthetic_camera():
    if not port_is_free(CAMERA_PORT):
        raise AssertionError(f"port {CAMERA_PORT} is taken by another program (perhaps another engineer's "
                             "desktop test); the camera stream test needs it free, run it again later")
    folders = Folders()
    program = Program(folders, automation=False, TABULON_SYNTHETIC_CAMERAS="yuyv:640x480,rgb24:64x48:fail-open")
    try:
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
        os.makedirs(ARTIFACTS, exist_ok=True)
        with open(os.path.join(ARTIFACTS, "camera-frame.jpg"), "wb") as f:
            f.write(jpeg)

        # A camera that cannot be opened is an error status, not an empty stream.
        failed = curl("--max-time", "10", "--include", f"http://127.0.0.1:{CAMERA_PORT}/mjpeg?device=1")
        assert failed.stdout.startswith(b"HTTP/1.1 500 "), failed.stdout[:200]
        assert failed.stdout.endswith(b"Camera error: synthetic camera: cannot open the device (injected)"), failed.stdout

        # A page of another site that rebinds a name to the loopback address is refused.
        refused = curl("--max-time", "10", "--include", "--header", f"Host: camera.example:{CAMERA_PORT}",
                       f"http://127.0.0.1:{CAMERA_PORT}/mjpeg")
        assert refused.stdout.startswith(b"HTTP/1.1 403 "), refused.stdout[:200]
    finally:
        program.stop()
        folders.remove()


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
    folders = Folders()
    program = Program(folders, NO_COLOR="1")
    probe = Probe(folders.probe)
    driver = None
    try:
        driver = Driver(program)
        wait_for("the main window's first reply", lambda: any(
            m.get("kind") == "reply" for m in probe.delivered("main")))
        assert driver.switch_to_url("/index.html"), driver.handles()
        log_before = len(folders.log_text())
        # Posted from a timer: the driver's answer goes back before the flood fills the main loop.
        driver.script("setTimeout(() => {" + HOSTILE_PROBES + "}, 2000);")

        def replies():
            return {m["id"]: m for m in probe.delivered("main") if m.get("kind") == "reply"}
        wait_for("the answer after the probes", lambda: 4000000004 in replies(), timeout=540)
        assert program.process.poll() is None, "the program ended"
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

        invoke_from_page(driver, "quit")
        assert program.wait() == 0
    finally:
        if driver:
            driver.close()
        program.stop()
        folders.remove()


def test_a_database_that_cannot_be_opened_is_reported_and_its_cause_logged():
    folders = Folders()
    with open(os.path.join(folders.data, "persistence-1.db"), "wb") as f:
        f.write(b"this is not a database file, only text that fills the first page " * 100)
    program = Program(folders, automation=False, NO_COLOR="1")
    probe = Probe(folders.probe)
    try:
        reply = wait_for("the start-up error", lambda: splash_reply(probe))
        assert reply["ok"] is False
        assert reply["value"]["type"] == "db", reply
        assert reply["value"]["message"].startswith("Database should be constructable on startup, "), reply
        errors = wait_for("the error in the log", lambda: [
            line for line in folders.log_text().splitlines() if " ERROR " in line])
        assert len(errors) == 1, errors
        assert reply["value"]["message"] in errors[0], errors[0]
        assert "file is not a database" in errors[0], errors[0]
    finally:
        program.stop()
        folders.remove()


def test_without_a_display_the_program_says_why_and_exits_with_1():
    folders = Folders()
    try:
        env = folders.env()
        for key in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(key, None)
        run = subprocess.run([BINARY], env=env, timeout=WAIT, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True)
        assert run.returncode == 1, run.returncode
        assert 'Error: UnhandledFrameworkError(GtkInit("cannot open display"))\n' in run.stderr, run.stderr
        assert not Probe(folders.probe).find("window-created")
    finally:
        folders.remove()


class Simulator:
    """A simulated device on a pseudo-terminal (tabulon-device-sim, built beside the program)."""

    def __init__(self, *args):
        tool = os.path.join(os.path.dirname(BINARY), "..", "..", "tools", "device_simulator", "tabulon-device-sim")
        self.process = subprocess.Popen([tool, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.path = None
        for line in self.process.stdout:
            if line.startswith("TABULON_EXTRA_PORTS="):
                self.path = line.strip().split("=", 1)[1]
                break
        assert self.path, "the simulator did not say where its terminal is"

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=WAIT)


def test_the_saved_device_is_reconnected_at_start_and_its_position_reaches_the_main_page():
    folders = Folders()
    # A slow stream: the configuration exchange at connect reads a bounded number of lines for
    # each reply, so a device that floods the port while it is configured fails the connect.
    simulator = Simulator("--kind", "vornix-v3", "--stream-ms", "500")
    # The device of the last session, and the linear position on the bar (no grid, no skew).
    probe = first_run_with_saved_device(folders, simulator.path, nonlinear_correction=False, skew_correction=False)
    simulator.command("pos 1 12.5")
    simulator.command("pos 2 -3.25")

    program = Program(folders, TABULON_EXTRA_PORTS=simulator.path)
    driver = None
    try:
        driver = Driver(program)
        wait_for("the device's position on the main page", lambda: any(
            re.search(r"X:\s*12\.50", t) and re.search(r"Y:\s*-3\.25", t) for t in probe.page_texts("main")))
        changed = [m["payload"] for m in probe.delivered("main") if m.get("event") == "connected-device-changed"]
        assert any(c["connectedDevice"] and c["connectedDevice"]["comPort"] == simulator.path for c in changed), changed

        # Points taken at the device's position reach the free-measurement list.
        assert driver.switch_to_url("/index.html"), driver.handles()

        def call(command, payload=None, call_id=[7000]):
            call_id[0] += 1
            invoke_from_page(driver, command, payload, call_id[0])
            return wait_for(f"the reply to {command}", lambda: reply_to(probe, "main", call_id[0]))

        assert call("set_enable_user_management", {"enabled": False})["ok"] is True
        assert call("start_measure_point")["ok"] is True
        assert call("add_point", {"finishCompoundMeasure": False})["ok"] is True
        simulator.command("pos 1 20")
        wait_for("the moved position on the main page", lambda: any(
            re.search(r"X:\s*20\.00", t) for t in probe.page_texts("main")))
        assert call("request_all_state")["ok"] is True
        lists = [m["payload"]["measurements"] for m in probe.delivered("main")
                 if m.get("event") == "free-measurement-updated"]
        points = [m for m in lists[-1] if m["type"] == "point"]
        assert points and abs(points[-1]["point"]["x"] - 12.5) < 1e-9 and abs(points[-1]["point"]["y"] + 3.25) < 1e-9, lists[-1]

        time.sleep(1.0)  # for the picture only
        picture = driver.session_call("GET", "/screenshot").get("value")
        if picture:
            os.makedirs(ARTIFACTS, exist_ok=True)
            with open(os.path.join(ARTIFACTS, "main-window-device-position.png"), "wb") as f:
                f.write(base64.b64decode(picture))
    finally:
        if driver:
            driver.close()
        program.stop()
        simulator.stop()
        folders.remove()


class X11:
    """Just enough of Xlib (through ctypes) to find a dialog by its title, give it the keyboard and
    press a key on it, as an operator would."""

    def __init__(self):
        import ctypes
        self.c = ctypes
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.x.XGetTransientForHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        # An X error (a window that went away meanwhile) must not end the test process.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.handler = handler_type(lambda display, event: 0)
        self.x.XSetErrorHandler(self.handler)
        self.display = self.x.XOpenDisplay(None)
        assert self.display, "no X display"

    def close(self):
        self.x.XCloseDisplay(self.display)

    def windows(self, window=None):
        c = self.c
        window = window or self.x.XDefaultRootWindow(self.display)
        root, parent, children, count = c.c_ulong(), c.c_ulong(), c.POINTER(c.c_ulong)(), c.c_uint()
        if not self.x.XQueryTree(self.display, window, c.byref(root), c.byref(parent), c.byref(children),
                                 c.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        return found + [w for child in found for w in self.windows(child)]

    def name(self, window):
        c = self.c
        name = c.c_char_p()
        if not self.x.XFetchName(self.display, window, c.byref(name)) or name.value is None:
            return None
        text = name.value.decode("utf-8", "replace")
        self.x.XFree(name)
        return text

    def find(self, title):
        for window in self.windows():
            if self.name(window) == title:
                return window
        return None

    def owner(self, window):
        """The window a dialog is transient for (its owner), or None."""
        owner = self.c.c_ulong()
        if not self.x.XGetTransientForHint(self.display, window, self.c.byref(owner)) or not owner.value:
            return None
        return owner.value

    def press(self, window, key):
        self.x.XSetInputFocus(self.display, window, 2, 0)  # RevertToParent, CurrentTime
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(key.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x.XSync(self.display, 0)


def test_a_csv_record_is_saved_through_the_real_save_dialog_into_the_documents_folder():
    # HOME is a fresh folder without a user-dirs file: the documents folder is ~/Documents, and the
    # records folder inside it is made before the dialog opens in it with the proposed name.
    folders = Folders()
    home = os.path.join(folders.root, "home")
    os.makedirs(home)
    program = Program(folders, HOME=home)
    probe = Probe(folders.probe)
    driver = None
    x11 = X11()
    try:
        driver = Driver(program)
        wait_for("the main window's first reply", lambda: any(
            m.get("kind") == "reply" for m in probe.delivered("main")))
        assert driver.switch_to_url("/index.html"), driver.handles()
        invoke_from_page(driver, "set_enable_user_management", {"enabled": False}, 6001)
        wait_for("the switch", lambda: reply_to(probe, "main", 6001))

        invoke_from_page(driver, "record_measurements_to_csv", None, 6002)
        dialog = wait_for("the save dialog", lambda: x11.find("Record Part"))
        records = os.path.join(home, "Documents", "Teravane X-Y")
        assert os.path.isdir(records)
        # The dialog belongs to the window that asked for it, the main one.
        owner = x11.owner(dialog)
        assert owner is not None and " | v" in (x11.name(owner) or ""), (owner, owner and x11.name(owner))
        # While the dialog is open other commands still run: no dialog holds the model lock.
        invoke_from_page(driver, "request_all_state", None, 6003)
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
        assert re.fullmatch(r"\d{4}-\d\d-\d\d,\d\d-\d\d-\d\d,Unknown User,Free Measurement" + "," * 12, lines[1]), lines
        assert lines[3] == ",N/A,N/A,N/A,N/A,N/A" + "," * 10, lines
        assert len(lines) == 6 and lines[5] == "", lines
        assert [n for n in os.listdir(records) if n.startswith(".")] == [], os.listdir(records)
    finally:
        x11.close()
        if driver:
            driver.close()
        program.stop()
        folders.remove()


def run_suite(suite, namespace):
    """Runs the test_ functions of a test file's namespace (all, or those whose name holds the
    third argument) against the program and artefacts folder the first two arguments name."""
    global BINARY, ARTIFACTS
    BINARY = os.path.abspath(sys.argv[1])
    ARTIFACTS = os.path.abspath(sys.argv[2])
    tests = [v for k, v in sorted(namespace.items()) if k.startswith("test_") and callable(v)]
    selected = [t for t in tests if len(sys.argv) < 4 or sys.argv[3] in t.__name__]
    passed = failed = 0
    for test in selected:
        started = time.monotonic()
        try:
            test()
            passed += 1
            print(f"[  PASSED  ] {test.__name__} ({time.monotonic() - started:.1f} s)", flush=True)
        except Exception:
            failed += 1
            print(f"[  FAILED  ] {test.__name__}", flush=True)
            traceback.print_exc()
            for program in RUNNING:
                try:
                    with open(program.stderr_path, encoding="utf-8", errors="replace") as f:
                        print(f"--- standard error of the program:\n{f.read()[-4000:]}")
                except OSError:
                    pass
        for program in RUNNING:
            try:
                os.remove(program.stderr_path)
            except OSError:
                pass
        RUNNING.clear()
    print(f"{suite}: {passed} passed, {failed} failed")
    return 1 if failed or not selected else 0


def main():
    return run_suite("desktop", globals())


if __name__ == "__main__":
    sys.exit(main())
