"""The run of one desktop test file: the program and artefacts folder it was given, bounded waits,
and the loop that runs the file's test_ functions and reports each one.

A test file is run as `python3 <file> <tabulon binary> <artifacts folder> [test-name-filter]`."""

import os
import sys
import time
import traceback

BINARY = None  # the program under test
ARTIFACTS = None  # where pictures and reports are kept
WAIT = 180.0  # every wait is bounded, with room for a loaded machine (two cores, a build beside)

# The standard error files of the programs the current test started, shown when it fails.
_standard_errors = []


def wait_for(what, predicate, timeout=WAIT, pause=0.05):
    """The first true value of `predicate`, looked at every `pause` seconds until `timeout`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(pause)
    raise AssertionError(f"timed out waiting for {what}")


def save_artifact(name, data):
    """Keeps `data` (bytes) in the artefacts folder as `name`; returns its path."""
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def keep_standard_error(path):
    """Shows the file if the current test fails, and removes it when the test has ended."""
    _standard_errors.append(path)


def end_test(failed):
    """Shows (when `failed`) and removes the standard error files of the test that has ended."""
    for path in _standard_errors:
        try:
            if failed:
                with open(path, encoding="utf-8", errors="replace") as f:
                    print(f"--- standard error of the program:\n{f.read()[-4000:]}")
            os.remove(path)
        except OSError:
            pass
    _standard_errors.clear()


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
            end_test(failed=False)
        except Exception:
            failed += 1
            print(f"[  FAILED  ] {test.__name__}", flush=True)
            traceback.print_exc()
            end_test(failed=True)
    print(f"{suite}: {passed} passed, {failed} failed")
    return 1 if failed or not selected else 0
