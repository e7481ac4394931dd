#!/usr/bin/env python3
"""Runs desktop test files side by side, each on an X display and a D-Bus session of its own, and
where the machine allows it in a network namespace of its own: the program's camera server has a
fixed address (127.0.0.1:9000), and a loopback interface per file lets every file have it.

Each file's output is kept apart and printed whole when the file ends. Exit status 1 when a file
failed or could not start. Usage:
    run_suites.py <tabulon binary> <artifacts folder> <file[:name-filter]>...
Set TABULON_DESKTOP_SERIAL=1 to run the files one after the other instead.
"""

import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def namespaces_available():
    """Whether this user may make a network namespace (root, or unprivileged user namespaces)."""
    try:
        return subprocess.run(["unshare", "--net", "--", "ip", "link", "set", "lo", "up"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def with_display(command):
    """Runs `command` with an Xvfb of its own: the server picks a free display number itself and
    reports it, so files started at the same moment never race for one."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reported:
        display = reported.readline().strip()
    if not display:
        server.kill()
        print("run_suites: Xvfb did not start", flush=True)
        return 1
    env = dict(os.environ, DISPLAY=f":{display}")
    try:
        return subprocess.run(["dbus-run-session", "--", *command], env=env).returncode
    finally:
        server.terminate()
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()


def file_command(binary, artifacts, spec):
    name, _, name_filter = spec.partition(":")
    command = [sys.executable, os.path.join(HERE, name), binary, artifacts]
    return command + ([name_filter] if name_filter else [])


def start(spec, binary, artifacts, isolated):
    log = tempfile.NamedTemporaryFile(prefix="tabulon-desktop-", suffix=".log", delete=False)
    inner = [sys.executable, os.path.abspath(__file__), "--with-display", *file_command(binary, artifacts, spec)]
    if isolated:
        inner = ["unshare", "--net", "--", "sh", "-c", 'ip link set lo up && exec "$@"', "sh", *inner]
    process = subprocess.Popen(inner, stdout=log, stderr=subprocess.STDOUT)
    return {"spec": spec, "process": process, "log": log, "started": time.monotonic()}


def finish(run):
    status = run["process"].wait()
    run["log"].close()
    with open(run["log"].name, encoding="utf-8", errors="replace") as f:
        text = f.read()
    os.remove(run["log"].name)
    took = time.monotonic() - run["started"]
    print(f"==== {run['spec']}: {'passed' if status == 0 else 'FAILED'} in {took:.0f} s", flush=True)
    print(text, end="" if text.endswith("\n") else "\n", flush=True)
    return status


def main(argv):
    if argv[1:2] == ["--with-display"]:
        return with_display(argv[2:])
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    binary, artifacts, specs = os.path.abspath(argv[1]), os.path.abspath(argv[2]), argv[3:]
    isolated = namespaces_available()
    serial = os.environ.get("TABULON_DESKTOP_SERIAL") == "1" or not isolated
    if not isolated:
        print("run_suites: no network namespaces here; the files run one after the other", flush=True)
    status = 0
    if serial:
        for spec in specs:
            status |= finish(start(spec, binary, artifacts, isolated)) != 0
    else:
        runs = [start(spec, binary, artifacts, isolated) for spec in specs]
        pending = list(runs)
        while pending:
            done = next((r for r in pending if r["process"].poll() is not None), None)
            if done is None:
                time.sleep(0.2)
                continue
            pending.remove(done)
            status |= finish(done) != 0
    return 1 if status else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
