"""The program under test and what its test probe recorded.

The probe (TABULON_TEST_PROBE) writes one line per thing the real windows and pages did: each
delivery to a page and the page's visible text after it, windows created, shown and destroyed.
The pages are driven through WebKitWebDriver attached to the running program (TABULON_AUTOMATION=1,
with WebKit's inspector server on a free port)."""

import json
import os
import socket
import sqlite3
import subprocess
import tempfile
import time

from support import suite

MAIN_TITLE = "Tabulon | Celvora Technology Inc | v1.2.5"
# What request_all_state emits, in order: the state refresh's events.
REFRESH_EVENTS = [
    "enable-user-management", "enable-x-only-operation", "enable-nonlinear-correction",
    "enable-skew-correction", "connected-device-changed", "x-linear-correction-updated",
    "y-linear-correction-updated", "non-linear-correction-updated", "skew-adjustment-status-updated",
    "position-updated", "units-updated", "users-list-updated", "current-user-updated",
    "free-measurement-updated", "camera-index-updated", "camera-overlay-state-updated",
]
# Under the address sanitizer, freed memory is held back (256 MiB by default) to catch late uses;
# until that quarantine is full it would count as growth. A small one keeps a memory figure the
# program's own (the normal build ignores the setting).
SMALL_ASAN_QUARANTINE = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "quarantine_size_mb=4"]))
CAMERA_PORT = 9000  # the program's fixed camera server address


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_is_free(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


class Program:
    """The program started on `folders` (or with the whole environment `environment`), killed on
    leaving the block if it still runs. Its standard error goes to a file, shown when the test fails."""

    def __init__(self, folders, automation=True, environment=None, **env):
        self.inspector = free_port() if automation else None
        extra = dict(env)
        if automation:
            extra.update(TABULON_AUTOMATION="1", WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{self.inspector}")
        if environment is not None:
            environment = dict(environment, **extra)
        self.started = time.time()
        # A file: a pipe nobody reads could block the program.
        with tempfile.NamedTemporaryFile(prefix="tabulon-stderr-", suffix=".txt", delete=False) as stderr:
            self.stderr_path = stderr.name
            self.process = subprocess.Popen([suite.BINARY], env=environment or folders.env(**extra),
                                            stdout=subprocess.DEVNULL, stderr=stderr)
        suite.keep_standard_error(self.stderr_path)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()

    def wait(self, timeout=suite.WAIT):
        return self.process.wait(timeout=timeout)

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.running():
            self.process.kill()
            self.process.wait(timeout=suite.WAIT)

    def standard_error(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()


class Probe:
    def __init__(self, folder):
        self.path = os.path.join(folder, "probe.log")

    def records(self):
        """Every record so far: (microseconds since the epoch, kind, window label, detail)."""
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
        """The messages the window's page took, in order; the shell's refusals that went as one
        message ("refused") as the one reply each call got from it."""
        out = []
        for record in self.find("delivered", label):
            message = json.loads(record[3])
            if message.get("kind") != "refused":
                out.append(message)
                continue
            for first, last in message["ids"]:
                out.extend({"kind": "reply", "id": i, "ok": False, "value": message["value"]}
                           for i in range(first, last + 1))
        return out

    def events(self, name, label="main"):
        """The payloads of the event `name` the window's page took."""
        return [m["payload"] for m in self.delivered(label) if m.get("event") == name]

    def arrivals(self, name, label):
        """For each delivery of the event `name` to the window's page: the page's own clock when the
        batch holding it arrived (microseconds, from the page's answer to the batch), and the payload."""
        arrived = None
        out = []
        for _, kind, record_label, detail in self.records():
            if record_label != label:
                continue
            if kind == "page-received":
                arrived = int(detail)
            elif kind == "delivered":
                message = json.loads(detail)
                if message.get("event") == name:
                    out.append((arrived, message["payload"]))
        return out

    def page_texts(self, label):
        return [json.loads(r[3]) for r in self.find("page-text", label)]

    def clear(self):
        os.remove(self.path)


def reply_to(probe, label, call_id):
    replies = [m for m in probe.delivered(label) if m.get("kind") == "reply" and m.get("id") == call_id]
    return replies[0] if replies else None


def first_reply(probe, label="main"):
    return any(m.get("kind") == "reply" for m in probe.delivered(label))


def refresh_delivered(probe):
    """The main page's deliveries once the state refresh is complete: its 16 events, then its reply.

    The page also asks the shell for the version and to centre the window; those replies may come
    in between."""
    main = probe.delivered("main")
    events = [i for i, m in enumerate(main) if m.get("kind") == "event"]
    if len(events) < len(REFRESH_EVENTS):
        return None
    after = [m for m in main[events[len(REFRESH_EVENTS) - 1] + 1:]
             if m.get("kind") == "reply" and m.get("value") is None]
    return main if after else None


def splash_reply(probe):
    """The splash page's answer to its start-up request, once it has come."""
    replies = [m for m in probe.delivered("splashscreen") if m.get("kind") == "reply" and isinstance(m.get("value"), dict)]
    return replies[0] if replies else None


def first_run_then_edit_database(folders, *statements):
    """Runs the program once, so that it creates and migrates its database, then applies the
    statements (SQL text, or SQL text and its parameters) to that database and clears the first
    run's probe log. Returns the probe."""
    probe = Probe(folders.probe)
    with Program(folders, automation=False):
        suite.wait_for("the first run's main window", lambda: probe.find("window-shown", "main"))
    with sqlite3.connect(folders.database()) as db:
        for statement in statements:
            db.execute(*((statement,) if isinstance(statement, str) else statement))
    probe.clear()
    return probe


def first_run_with_saved_device(folders, port, **features):
    """A first run's database with `port` as the device of the last session (none if None) and the
    named features switched on or off. Returns the probe."""
    statements = [("insert or replace into device_port (key, port) values (1, ?)", (port,))] if port else []
    statements += [("insert or replace into features (name, enabled) values (?, ?)", (name, int(enabled)))
                   for name, enabled in features.items()]
    return first_run_then_edit_database(folders, *statements)


def wait_for_camera_port(what):
    """The program's camera server has a fixed address: another run may hold it for a while."""
    try:
        suite.wait_for("the camera port", lambda: port_is_free(CAMERA_PORT), timeout=300)
    except AssertionError:
        raise AssertionError(f"port {CAMERA_PORT} is taken by another program (perhaps another engineer's "
                             f"desktop test); {what} needs it free, run it again later") from None
