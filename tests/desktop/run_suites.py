#!/usr/bin/env python3
"""Runs the tests of desktop test files side by side, each test on an X display, a D-Bus session
and a home folder of its own, and where the machine allows it in a network namespace of its own:
the program's camera server has a fixed address (127.0.0.1:9000), and a loopback interface per
test lets every test have it. A display of its own also keeps one test's programs from leaving the X
server in a state that the next test's program cannot start on.

Each test's output is kept apart and printed whole when it ends. Exit status 1 when a test failed
or could not start. Usage:
    run_suites.py <tabulon binary> <artifacts folder> <file[:name-filter]>...
TABULON_DESKTOP_JOBS sets how many tests run at once (default: half the processors, at least 3 and
at most all of them);
TABULON_DESKTOP_SERIAL=1 runs them one after the other.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # importing the library must leave no cache folder in the tree
from support.x11 import OwnDisplay  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def namespaces_available():
    """Whether this user may make a network namespace (root, or unprivileged user namespaces)."""
    try:
        return subprocess.run(["unshare", "--net", "--", "ip", "link", "set", "lo", "up"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def test_environment(display, home):
    """The environment of one test: its own X display and home folder, and none of the desktop's
    (a Wayland display would take GTK's windows to the desktop the tests were started from)."""
    env = dict(os.environ, DISPLAY=display, HOME=home)
    for name in ("WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    return env


def with_display(command):
    """Runs `command` with an X server, a D-Bus session and a home folder of its own."""
    try:
        with OwnDisplay() as display, tempfile.TemporaryDirectory(prefix="tabulon-home-") as home:
            return subprocess.run(["dbus-run-session", "--", *command],
                                  env=test_environment(display.name, home)).returncode
    except AssertionError as e:
        print(f"run_suites: {e}", flush=True)
        return 1


def default_jobs():
    """Half the processors this process may run on, at least 3 (the tests mostly wait on windows and
    devices), and never more than there are: the test command runs other phases beside these."""
    cores = len(os.sched_getaffinity(0))
    return min(cores, max(3, cores // 2))


def file_command(binary, artifacts, entry):
    name, _, name_filter = entry.partition(":")
    command = [sys.executable, os.path.join(HERE, name), binary, artifacts]
    return command + ([name_filter] if name_filter else [])


def tests_of(entry):
    """One file:test entry per test function of the file that the entry's name filter selects."""
    name, _, name_filter = entry.partition(":")
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        tests = re.findall(r"^def (test_\w+)\(", f.read(), re.MULTILINE)
    return [f"{name}:{test}" for test in tests if name_filter in test]


def start(entry, binary, artifacts, isolated):
    log = tempfile.NamedTemporaryFile(prefix="tabulon-desktop-", suffix=".log", delete=False)
    inner = [sys.executable, os.path.abspath(__file__), "--with-display", *file_command(binary, artifacts, entry)]
    if isolated:
        inner = ["unshare", "--net", "--", "sh", "-c", 'ip link set lo up && exec "$@"', "sh", *inner]
    process = subprocess.Popen(inner, stdout=log, stderr=subprocess.STDOUT)
    return {"entry": entry, "process": process, "log": log, "started": time.monotonic()}


def finish(run):
    status = run["process"].wait()
    run["log"].close()
    with open(run["log"].name, encoding="utf-8", errors="replace") as f:
        text = f.read()
    os.remove(run["log"].name)
    took = time.monotonic() - run["started"]
    print(f"==== {run['entry']}: {'passed' if status == 0 else 'FAILED'} in {took:.0f} s", flush=True)
    print(text, end="" if text.endswith("\n") else "\n", flush=True)
    return status


def main(argv):
    if argv[1:2] == ["--with-display"]:
        return with_display(argv[2:])
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    binary, artifacts = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    entries = [test for entry in argv[3:] for test in tests_of(entry)]
    if not entries:
        print("run_suites: no test matches", flush=True)
        return 1
    isolated = namespaces_available()
    jobs = int(os.environ.get("TABULON_DESKTOP_JOBS") or default_jobs())
    if os.environ.get("TABULON_DESKTOP_SERIAL") == "1" or not isolated:
        jobs = 1
    if not isolated:
        print("run_suites: no network namespaces here; the tests run one after the other", flush=True)
    status = 0
    waiting, running = list(entries), []
    while waiting or running:
        while waiting and len(running) < jobs:
            running.append(start(waiting.pop(0), binary, artifacts, isolated))
        done = next((r for r in running if r["process"].poll() is not None), None)
        if done is None:
            time.sleep(0.2)
            continue
        running.remove(done)
        status |= finish(done) != 0
    return 1 if status else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
