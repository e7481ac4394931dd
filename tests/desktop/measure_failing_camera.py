#!/usr/bin/env python3
"""Measures what clients of a camera that gives no picture cost the real program's camera server:
camera 1 opens but every capture fails, camera 0 streams. For each case a fresh program:

- staying: 8 clients of camera 1 keep their connections open; when each got its first byte, what
  it was, and when the server closed it (or that it was still open at the end of the watch);
- gone: 8 clients of camera 1 go away 1 s after asking; how long the server still holds their
  connections (its sockets on port 9000 whose client has closed);
- starved: 40 clients of camera 1, staying or gone, then a client of camera 0 at once and another
  one 6 s later (after the 5 s in which the camera gives no picture): what each of those is
  answered.

The program's camera port (9000) is fixed: run it where the port is free, e.g. in a network
namespace of its own:
    unshare --net -- sh -c 'ip link set lo up && exec xvfb-run -a dbus-run-session -- \\
        python3 tests/desktop/measure_failing_camera.py build/src/shell/tabulon'
Reports figures; asserts nothing about time. Usage:
    measure_failing_camera.py <tabulon binary> [JSON file] [seconds to watch, default 30]"""

import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # importing the library must leave no cache folder in the tree
from support import suite  # noqa: E402
from support.folders import Folders  # noqa: E402
from support.measuring import write_report  # noqa: E402
from support.program import CAMERA_PORT, Program, wait_for_camera_port  # noqa: E402

CAMERAS = "yuyv:640x480,yuyv:640x480:fail-capture"
WORKING, FAILING = 0, 1


def ask(camera):
    """A client that has sent its stream request."""
    c = socket.create_connection(("127.0.0.1", CAMERA_PORT), timeout=5)
    c.sendall(f"GET /mjpeg?device={camera} HTTP/1.1\r\nHost: 127.0.0.1:{CAMERA_PORT}\r\n\r\n".encode())
    return c


def status_of(c, within=10.0):
    """The status line the client is answered with, or None within `within` seconds."""
    c.settimeout(within)
    data = b""
    try:
        while b"\r\n" not in data:
            got = c.recv(4096)
            if not got:
                break
            data += got
    except socket.timeout:
        return None
    return data.split(b"\r\n")[0].decode(errors="replace") or None


def watch(clients, started, seconds):
    """For each client: seconds to its first byte and the status line, seconds to the server's
    close; None where it did not come within the watch."""
    found = [{"first_byte_s": None, "status": None, "closed_s": None, "data": b""} for _ in clients]
    for c in clients:
        c.setblocking(False)
    deadline = started + seconds
    while time.monotonic() < deadline and any(f["closed_s"] is None for f in found):
        for c, f in zip(clients, found):
            if f["closed_s"] is not None:
                continue
            try:
                got = c.recv(65536)
            except BlockingIOError:
                continue
            except ConnectionError:
                got = b""
            now = round(time.monotonic() - started, 2)
            if not got:
                f["closed_s"] = now
                continue
            if f["first_byte_s"] is None:
                f["first_byte_s"] = now
            if f["status"] is None:
                f["data"] += got
                if b"\r\n" in f["data"]:
                    f["status"] = f["data"].split(b"\r\n")[0].decode(errors="replace")
        time.sleep(0.01)
    for f in found:
        del f["data"]
    return found


def drain(c):
    """Reads what the client was sent, so that its close is an orderly one (an unread answer would
    make it a reset, after which the server's socket leaves the table that held_connections reads)."""
    c.setblocking(False)
    try:
        while c.recv(65536):
            pass
    except (BlockingIOError, ConnectionError):
        pass


def held_connections():
    """The server's connections on the camera port that their client has closed."""
    out = subprocess.run(["ss", "-Htn", "state", "close-wait", f"( sport = :{CAMERA_PORT} )"],
                         stdout=subprocess.PIPE, text=True, check=True).stdout
    return len([line for line in out.splitlines() if line.strip()])


def started_program(folders):
    wait_for_camera_port("the failing camera measurement")
    program = Program(folders, automation=False, TABULON_SYNTHETIC_CAMERAS=CAMERAS)
    suite.wait_for("the camera server", lambda: "MJPEG server listening on" in program.standard_error())
    return program


def summary(found):
    def spread(key):
        values = [f[key] for f in found if f[key] is not None]
        return [min(values), max(values)] if values else None
    statuses = sorted({f["status"] for f in found}, key=str)
    return {"statuses": statuses, "first_byte_s": spread("first_byte_s"), "closed_s": spread("closed_s"),
            "still_open": sum(1 for f in found if f["closed_s"] is None)}


def staying(seconds):
    with Folders() as folders, started_program(folders):
        started = time.monotonic()
        clients = [ask(FAILING) for _ in range(8)]
        result = summary(watch(clients, started, seconds))
        for c in clients:
            c.close()
        return result


def gone(seconds):
    with Folders() as folders, started_program(folders):
        clients = [ask(FAILING) for _ in range(8)]
        time.sleep(1)
        for c in clients:
            drain(c)
            c.close()
        left = time.monotonic()
        held = first = held_connections()
        while held and time.monotonic() - left < seconds:
            time.sleep(0.05)
            held = held_connections()
        return {"held_at_first_look": first, "held_at_end": held,
                "released_after_s": None if held else round(time.monotonic() - left, 2)}


def starved(leave, seconds):
    with Folders() as folders, started_program(folders):
        clients = [ask(FAILING) for _ in range(40)]
        time.sleep(1)
        if leave:
            for c in clients:
                c.close()
            time.sleep(0.5)
        first = ask(WORKING)
        at_once = status_of(first)
        first.close()
        time.sleep(6)
        later_client = ask(WORKING)
        later = status_of(later_client)
        later_client.close()
        for c in clients:
            c.close()
        return {"working_camera_at_once": at_once, "working_camera_6s_later": later}


def main():
    suite.BINARY = sys.argv[1]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
    results = {
        "watched_s": seconds,
        "staying": staying(seconds),
        "gone": gone(seconds),
        "starved_by_40_staying": starved(False, seconds),
        "starved_by_40_gone": starved(True, seconds),
    }
    write_report(results, sys.argv[2] if len(sys.argv) > 2 else None)


if __name__ == "__main__":
    main()
