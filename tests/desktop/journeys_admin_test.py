#!/usr/bin/env python3
"""The administrator's journeys through the real program, driven through its real web views:
users and roles, the two-dimensional calibration with its file export and import through the
native dialogs, and the camera and overlay settings. Each journey keeps screenshots.

Uses the harness of desktop_test.py. Run by scripts/test-desktop.sh inside
`xvfb-run -a dbus-run-session`. Usage:
    journeys_admin_test.py <tabulon binary> <artifacts folder> [test-name-filter]
"""

import base64
import hashlib
import json
import os
import re
import sqlite3
import sys
import time

sys.dont_write_bytecode = True  # importing the harness leaves no cache in the source tree
import desktop_test as harness  # noqa: E402
from desktop_test import (WAIT, X11, Driver, Folders, Probe, Program, Simulator,  # noqa: E402
                          invoke_from_page, refresh_delivered, reply_to, wait_for)

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"  # the W3C key of an element reference
REFUSED_ROLE = "Current user does not have sufficient role to perform this operation"


# --- the page, as a user meets it ----------------------------------------------------------------

def find(driver, css):
    found = driver.session_call("POST", "/element", {"using": "css selector", "value": css}).get("value")
    return found.get(ELEMENT) if isinstance(found, dict) else None


def element(driver, css, timeout=WAIT):
    return wait_for(f"the element {css}", lambda: find(driver, css), timeout)


def button(driver, text, timeout=WAIT):
    """A button by its visible text, once it is there."""
    xpath = f"//button[normalize-space()='{text}']"

    def present():
        found = driver.session_call("POST", "/element", {"using": "xpath", "value": xpath}).get("value")
        return found.get(ELEMENT) if isinstance(found, dict) else None
    return wait_for(f"the button {text!r}", present, timeout)


def click(driver, element_id):
    reply = driver.session_call("POST", f"/element/{element_id}/click", {})
    assert reply.get("value") is None, reply


SELECT_ALL = "\ue009a"  # Control+A; the driver releases the modifier at the end of the call


def keys(driver, field, text):
    reply = driver.session_call("POST", f"/element/{field}/value", {"text": text})
    assert reply.get("value") is None, reply


def type_into(driver, css, text):
    """Replaces a text field's text by typing over all of it."""
    field = element(driver, css)
    keys(driver, field, SELECT_ALL)
    keys(driver, field, text)


def type_slowly(driver, css, text):
    """Types over a field that shows the stored value only: one key at a time, each one waited for,
    as a person types."""
    field = element(driver, css)
    keys(driver, field, SELECT_ALL)
    for n in range(1, len(text) + 1):
        keys(driver, field, text[n - 1])
        wait_for(f"{text[:n]!r} in {css}", lambda: driver.script(
            f"return document.querySelector({json.dumps(css)}).value;") == text[:n])


def checkbox(driver, label):
    xpath = f"//label[normalize-space()={json.dumps(label)}]/input[@type='checkbox']"

    def present():
        found = driver.session_call("POST", "/element", {"using": "xpath", "value": xpath}).get("value")
        return found.get(ELEMENT) if isinstance(found, dict) else None
    return wait_for(f"the check box {label!r}", present)


def checked(driver, label):
    return driver.script("return [...document.querySelectorAll('label')].find(l => l.textContent.trim() === "
                         f"{json.dumps(label)}).querySelector('input').checked;")


def set_checkbox(driver, label, on):
    if checked(driver, label) != on:
        click(driver, checkbox(driver, label))


def choose(driver, select_css, option_text):
    """Picks an option of a select. The driver clicks the option itself, which selects it as the
    web view's own list would (the list is a window of its own that the driver cannot reach)."""
    select = element(driver, select_css)
    xpath = f".//option[normalize-space()={json.dumps(option_text)}]"
    option = wait_for(f"the option {option_text!r}", lambda: driver.session_call(
        "POST", f"/element/{select}/element", {"using": "xpath", "value": xpath}).get("value", {}).get(ELEMENT))
    click(driver, option)
    wait_for(f"{option_text!r} chosen", lambda: driver.script(
        f"const s = document.querySelector({json.dumps(select_css)});"
        " return s.options[s.selectedIndex] && s.options[s.selectedIndex].textContent.trim();") == option_text)


def page_text(driver):
    return driver.script("return document.body.innerText;") or ""


def close_toast(driver, text):
    """Closes the toast that shows `text`, unless it has closed by itself meanwhile."""
    def closed():
        if text not in page_text(driver):
            return True
        close = find(driver, "button[toast-close]")
        if close:
            driver.session_call("POST", f"/element/{close}/click", {})
        return False
    wait_for("the toast closed", closed)


def wait_for_text(driver, text, timeout=WAIT):
    return wait_for(f"{text!r} on the page", lambda: text in page_text(driver), timeout)


def screenshot(driver, name):
    time.sleep(0.5)  # for the picture only: let the view paint what the page has just shown
    picture = driver.session_call("GET", "/screenshot").get("value")
    assert picture, "no screenshot"
    os.makedirs(harness.ARTIFACTS, exist_ok=True)
    path = os.path.join(harness.ARTIFACTS, name)
    with open(path, "wb") as f:
        f.write(base64.b64decode(picture))
    return path


def events(probe, name):
    return [m["payload"] for m in probe.delivered("main") if m.get("event") == name]


def started_main_page(folders, **env):
    program = Program(folders, **env)
    probe = Probe(folders.probe)
    driver = Driver(program)
    wait_for("the main page's state refresh", lambda: refresh_delivered(probe))
    assert driver.switch_to_url("/index.html"), driver.handles()
    return program, probe, driver


class Keyboard(X11):
    """The harness's X11 helper, able to type a text as well."""

    def __init__(self):
        super().__init__()
        c = self.c
        self.x.XkbKeycodeToKeysym.restype = c.c_ulong
        self.x.XkbKeycodeToKeysym.argtypes = [c.c_void_p, c.c_ubyte, c.c_int, c.c_int]

    def key(self, name, shift=False, control=False):
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(name.encode()))
        assert code, f"no key for {name!r}"
        held = [m for m, on in (("Shift_L", shift), ("Control_L", control)) if on]
        held_codes = [self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(m.encode())) for m in held]
        for c in held_codes:
            self.xtst.XTestFakeKeyEvent(self.display, c, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        for c in reversed(held_codes):
            self.xtst.XTestFakeKeyEvent(self.display, c, 0, 0)
        self.x.XSync(self.display, 0)

    NAMES = {" ": "space", "-": "minus", ".": "period", "/": "slash", "_": "underscore", "~": "asciitilde",
             ":": "colon"}

    def type(self, window, text):
        self.x.XSetInputFocus(self.display, window, 2, 0)
        for ch in text:
            name = self.NAMES.get(ch, ch)
            keysym = self.x.XStringToKeysym(name.encode())
            code = self.x.XKeysymToKeycode(self.display, keysym)
            # A character on the shifted level of its key (capitals, the underscore) needs Shift.
            shift = self.x.XkbKeycodeToKeysym(self.display, code, 0, 0) != keysym
            self.key(name, shift=shift)
            time.sleep(0.02)


# --- users and roles -----------------------------------------------------------------------------

def log_in(driver, username, pin):
    wait_for_text(driver, "Secure Access Required")
    choose(driver, 'select[aria-label="Name"]', username)
    type_into(driver, 'input[aria-label="PIN"]', pin)
    click(driver, button(driver, "Log In"))


def current_user(probe):
    users = events(probe, "current-user-updated")
    return users[-1] if users else "none yet"


def test_users_and_roles_first_administrator_log_in_and_a_plain_user_refused_the_settings():
    folders = Folders()
    program = driver = None
    admin_pin, operator_pin = "739184", "582061"
    try:
        program, probe, driver = started_main_page(folders)

        # A fresh database: user management is on and nobody exists, so the page asks for the
        # first administrator.
        wait_for_text(driver, "Please create an admin user, or disable user management")
        assert find(driver, "#isAdmin") and driver.script("return document.querySelector('#isAdmin').checked;")
        type_into(driver, "#username", "chief")
        type_into(driver, "#password", admin_pin)
        type_into(driver, "#confirmPassword", admin_pin)
        screenshot(driver, "users-first-administrator-dialog.png")
        click(driver, button(driver, "Enroll User"))
        # The new administrator is logged in at once.
        wait_for("the administrator logged in", lambda: (current_user(probe) or {}).get("username") == "chief")
        assert current_user(probe)["role"] == "admin", current_user(probe)
        settings = element(driver, 'button[aria-label="Open Settings"]')
        assert driver.script("return document.querySelector('button[aria-label=\"Open Settings\"]').disabled;") is False
        screenshot(driver, "users-administrator-logged-in.png")

        # Log out: the log-in dialog covers the window.
        click(driver, element(driver, 'button[aria-label="Log Out"]'))
        wait_for("nobody logged in", lambda: current_user(probe) is None)
        wait_for_text(driver, "Please select your name and enter your PIN to continue.")

        # A wrong PIN is refused on the dialog; the right one lets the administrator in.
        log_in(driver, "chief", "000000")
        wait_for_text(driver, "Incorrect PIN")
        assert current_user(probe) is None
        type_into(driver, 'input[aria-label="PIN"]', admin_pin)
        click(driver, button(driver, "Log In"))
        wait_for("the administrator logged in again", lambda: (current_user(probe) or {}).get("username") == "chief")

        # Enrol a plain user in the settings' Users tab.
        click(driver, settings)
        click(driver, element(driver, "#settings-tab-users"))
        wait_for_text(driver, "Add New User")
        type_into(driver, "#username", "operator")
        type_into(driver, "#password", operator_pin)
        type_into(driver, "#confirmPassword", operator_pin)
        assert driver.script("return document.querySelector('#isAdmin').checked;") is False
        click(driver, button(driver, "Enroll User"))
        wait_for_text(driver, "User successfully enrolled!")
        lists = events(probe, "users-list-updated")
        assert sorted((u["username"], u["role"]) for u in lists[-1]) == [("chief", "admin"), ("operator", "user")], lists[-1]
        # The tab stays, with its message, for the next user to enrol.
        selected_tab = "const t = document.querySelector('[role=tab][aria-selected=true]'); return t && t.textContent;"
        assert driver.script(selected_tab) == "Users", driver.script(selected_tab)
        screenshot(driver, "users-operator-enrolled.png")
        assert driver.script(selected_tab) == "Users", driver.script(selected_tab)
        click(driver, button(driver, "Close"))
        wait_for("the settings closed", lambda: find(driver, '[role="tablist"][aria-label="Settings"]') is None)

        # The plain user logs in: the page refuses the settings ...
        click(driver, element(driver, 'button[aria-label="Log Out"]'))
        wait_for("nobody logged in", lambda: current_user(probe) is None)
        log_in(driver, "operator", operator_pin)
        wait_for("the operator logged in", lambda: (current_user(probe) or {}).get("username") == "operator")
        refused_label = "Admin user must be logged in to access system settings"
        gear = element(driver, f'button[aria-label="{refused_label}"]')
        assert driver.script(f"return document.querySelector('button[aria-label=\"{refused_label}\"]').disabled;") is True
        assert find(driver, 'button[aria-label="Open Settings"]') is None
        driver.session_call("POST", f"/element/{gear}/click", {})  # a disabled button: nothing opens
        time.sleep(0.5)
        assert find(driver, '[role="tablist"][aria-label="Settings"]') is None
        screenshot(driver, "users-operator-settings-refused.png")

        # ... and so does the back end, to a settings command sent from the page all the same,
        # while the operator's own commands run.
        invoke_from_page(driver, "set_units", {"units": "inches3Dp"}, 8101)
        refused = wait_for("the refusal", lambda: reply_to(probe, "main", 8101))
        assert refused == {"kind": "reply", "id": 8101, "ok": False, "value": REFUSED_ROLE}, refused
        invoke_from_page(driver, "add_user", {"username": "intruder", "password": "0" * 64, "role": "admin"}, 8102)
        assert wait_for("the refusal", lambda: reply_to(probe, "main", 8102))["ok"] is False
        invoke_from_page(driver, "start_measure_point", None, 8103)
        assert wait_for("the measuring command", lambda: reply_to(probe, "main", 8103))["ok"] is True
        units = events(probe, "units-updated")
        assert all(u == units[0] for u in units), units

        # Only the PINs' digests left the page; neither the PINs nor the digests were stored or logged.
        with sqlite3.connect(f"file:{os.path.join(folders.data, 'persistence-1.db')}?mode=ro", uri=True) as db:
            stored = dict(db.execute("select username, password from users"))
        assert sorted(stored) == ["chief", "operator"], stored
        log = folders.log_text()
        for pin in (admin_pin, operator_pin):
            digest = hashlib.sha256(pin.encode()).hexdigest()
            for secret in (pin, digest):
                assert secret not in log, f"{secret} is in the log"
                assert all(secret not in value for value in stored.values()), f"{secret} is stored as it is"
    finally:
        if driver:
            driver.close()
        if program:
            program.stop()
        folders.remove()


# --- the two-dimensional calibration -------------------------------------------------------------

INCREMENT_MM = 10.0
X_RANGE_MM = 20.0
Y_RANGE_MM = 10.0


def point_state(driver, i, j):
    return driver.script(f"const b = document.querySelector('button[aria-label=\"Point {i}, {j}\"]');"
                         " return b && [b.dataset.pointState, b.disabled];")


def move_to(simulator, driver, x, y):
    simulator.command(f"pos 1 {x}")
    simulator.command(f"pos 2 {y}")

    def there():
        text = page_text(driver)
        return re.search(rf"X:\s*{x:.2f}\b", text) and re.search(rf"Y:\s*{y:.2f}\b", text)
    wait_for(f"the position {x}, {y} on the main page", there)


def record_point(simulator, driver, probe, i, j, offset=(0.0, 0.0)):
    move_to(simulator, driver, i * INCREMENT_MM + offset[0], j * INCREMENT_MM + offset[1])
    wait_for(f"point {i}, {j} to be clickable", lambda: point_state(driver, i, j) == ["clickable", False])
    before = len(events(probe, "non-linear-correction-updated"))
    click(driver, element(driver, f'button[aria-label="Point {i}, {j}"]'))
    wait_for(f"point {i}, {j} recorded", lambda: point_state(driver, i, j)[0] == "calibrated")
    assert len(events(probe, "non-linear-correction-updated")) > before


def calibration(probe):
    return events(probe, "non-linear-correction-updated")[-1]


def wait_for_dialog(x11, title):
    return wait_for(f"the dialog {title!r}", lambda: x11.find(title))


def open_in_dialog(x11, dialog, title, path, opened):
    """Types `path` into the open dialog's location field and accepts it, until `opened()` holds.

    The dialog takes the keyboard only once it has mapped, and its completion may take a key, so
    the whole answer is given again every few seconds while this dialog is still there (its text
    selected first, so a second answer replaces the first)."""
    answered = [None]

    def done():
        if opened():
            return True
        if x11.find(title) == dialog and (answered[0] is None or time.monotonic() - answered[0] > 3.0):
            answered[0] = time.monotonic()
            x11.x.XSetInputFocus(x11.display, dialog, 2, 0)
            x11.key("l", control=True)  # the location field
            x11.key("a", control=True)  # all its text, replaced by what is typed
            x11.type(dialog, path)
            x11.press(dialog, "Return")
        return False
    wait_for("the chosen file opened", done)


def test_two_dimensional_calibration_recorded_from_simulated_positions_exported_and_imported():
    folders = Folders()
    home = os.path.join(folders.root, "home")
    documents = os.path.join(home, "Documents")
    os.makedirs(documents)
    simulator = Simulator("--kind", "vornix-v3", "--stream-ms", "500")
    # The simulated device is the one of the last session; nonlinear correction on, users off.
    probe = harness.first_run_with_saved_device(folders, simulator.path, nonlinear_correction=True,
                                                skew_correction=False, user_management=False)

    program = driver = None
    x11 = Keyboard()
    try:
        program, probe, driver = started_main_page(folders, HOME=home, TABULON_EXTRA_PORTS=simulator.path)
        move_to(simulator, driver, 0.0, 0.0)

        click(driver, element(driver, 'button[aria-label="Open Settings"]'))
        click(driver, element(driver, "#settings-tab-nonlinear-planar-calibration"))
        wait_for_text(driver, "Nonlinear calibration has not been completed.")
        type_into(driver, '[id="2d-calibration-index"]', f"{INCREMENT_MM}")
        type_into(driver, '[id="2d-area-horizontal"]', f"{X_RANGE_MM}")
        type_into(driver, '[id="2d-area-vertical"]', f"{Y_RANGE_MM}")
        click(driver, button(driver, "Start"))
        wait_for("the grid", lambda: point_state(driver, 2, 1) is not None)
        started = calibration(probe)
        assert started["referenceDistance"] == INCREMENT_MM, started
        assert (started["xRange"], started["yRange"]) == (X_RANGE_MM, Y_RANGE_MM), started
        assert started["countCalibrationPoints"] == [0, 0], started

        # A point clicked with the table outside 2 % of the increment is refused on the page and
        # nothing is sent; within it, the point is recorded.
        move_to(simulator, driver, 0.25, 0.0)
        sent = len(events(probe, "non-linear-correction-updated"))
        click(driver, element(driver, 'button[aria-label="Point 0, 0"]'))
        wait_for("the refused point", lambda: point_state(driver, 0, 0)[0] == "rejected")
        screenshot(driver, "calibration-point-refused.png")
        assert len(events(probe, "non-linear-correction-updated")) == sent
        record_point(simulator, driver, probe, 0, 0, offset=(0.15, -0.15))
        for i, j in ((1, 0), (2, 0), (0, 1), (1, 1), (2, 1)):
            record_point(simulator, driver, probe, i, j)
        recorded = calibration(probe)
        assert recorded["countCalibrationPoints"] == [3, 3], recorded
        assert driver.script("return document.querySelectorAll('[data-cell][data-complete]').length;") == 2
        screenshot(driver, "calibration-grid-recorded.png")

        # Export through the real save dialog: the proposed name in the documents folder.
        click(driver, button(driver, "Export"))
        export_dialog = wait_for_dialog(x11, "Gage Calibration export")
        expected_name = f"Gage 2D Calibration {time.strftime('%Y-%m-%d')}.orvekc2d"

        def exported():
            # The file is written under a hidden temporary name first, then renamed into place.
            names = [n for n in os.listdir(documents) if not n.startswith(".")]
            if names:
                return names
            # Only this dialog takes the key: once it has gone, a key press would reach the page
            # and could press Export again.
            if x11.find("Gage Calibration export") == export_dialog:
                x11.press(export_dialog, "Return")
            time.sleep(0.5)
            return None
        assert wait_for("the exported file", exported) == [expected_name]
        assert os.listdir(documents) == [expected_name], os.listdir(documents)
        with open(os.path.join(documents, expected_name), encoding="utf-8") as f:
            text = f.read()
        content = json.loads(text)
        assert content["reference_distance"] == INCREMENT_MM and content["x_range"] == X_RANGE_MM, content
        assert content["y_range"] == Y_RANGE_MM, content
        grid = content["calibration_points"]
        assert grid["order"] in ("RowMajor", "ColumnMajor") and len(grid["data"]) == 6, grid
        expected = [(0.15, -0.15), (10.0, 0.0), (20.0, 0.0), (0.0, 10.0), (10.0, 10.0), (20.0, 10.0)]
        for x, y in expected:  # the positions the table stood at, to the device's resolution
            assert any(abs(p["x"] - x) < 0.01 and abs(p["y"] - y) < 0.01 for p in grid["data"]), ((x, y), grid)

        # The last point cleared, then the file imported through the real open dialog: the grid is
        # the exported one again.
        wait_for("the last point clearable", lambda: point_state(driver, 2, 1) == ["calibrated", False])
        click(driver, element(driver, 'button[aria-label="Point 2, 1"]'))
        wait_for("the last point cleared", lambda: calibration(probe)["countCalibrationPoints"] == [3, 2])
        click(driver, button(driver, "Import"))
        dialog = wait_for_dialog(x11, "Gage Calibration import")
        open_in_dialog(x11, dialog, "Gage Calibration import", os.path.join(documents, expected_name),
                       lambda: calibration(probe)["countCalibrationPoints"] == [3, 3])
        assert calibration(probe) == recorded, (calibration(probe), recorded)
        wait_for("the imported point on the page", lambda: point_state(driver, 2, 1)[0] == "calibrated")
        assert driver.script("return document.querySelectorAll('[data-cell][data-complete]').length;") == 2
        assert not driver.script(
            "return document.querySelector('[aria-label=\"Calibration message\"]').innerText;"), "a refusal shown"
        # The imported grid corrects the positions read from then on.
        move_to(simulator, driver, 5.0, 5.0)
        wait_for("the corrected position in the readout", lambda: re.fullmatch(r"-?\d+\.\d+", driver.script(
            "return document.querySelector('output[aria-label=\"Comp X:\"]').textContent.trim();")))
        screenshot(driver, "calibration-grid-imported.png")
    finally:
        x11.close()
        if driver:
            driver.close()
        if program:
            program.stop()
        simulator.stop()
        folders.remove()


# --- the camera and its overlay ------------------------------------------------------------------

VECTOR_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="640" height="480" viewBox="0 0 640 480">'
              '<rect x="220" y="140" width="200" height="200" fill="none" stroke="#ff00ff" stroke-width="8"/>'
              '<path d="M 0 0 L 640 480 M 640 0 L 0 480" stroke="#ffff00" stroke-width="4"/></svg>')


def set_colour(driver, colour):
    # The colour picker is the web view's own window; the value it reports comes as an input event.
    driver.script("const input = document.querySelector('input[aria-label=\"Overlay color\"]');"
                  f" input.value = {json.dumps(colour)};"
                  " input.dispatchEvent(new Event('input', { bubbles: true }));")


def camera_layers(driver):
    return driver.script(
        "const img = document.querySelector('img[alt=\"Camera picture\"]');"
        " const vector = document.querySelector('img[data-layer=vector]');"
        " return img && { picture: img.getAttribute('src'), painted: img.naturalWidth > 0,"
        " reticle: !!document.querySelector('canvas[data-layer=reticle]'),"
        " vector: vector && vector.getAttribute('alt'), vectorLoaded: !!vector && vector.naturalWidth > 0 };")


def test_camera_and_overlay_chosen_in_the_camera_tab_change_the_main_page_camera_view():
    # The program's camera server has a fixed address: another run may hold it for a while.
    try:
        wait_for("the camera port", lambda: harness.port_is_free(harness.CAMERA_PORT), timeout=300)
    except AssertionError:
        raise AssertionError(f"port {harness.CAMERA_PORT} is taken by another program (perhaps another engineer's "
                             "desktop test); the camera journey needs it free, run it again later")
    folders = Folders()
    svg_path = os.path.join(folders.root, "crosshair target.svg")
    with open(svg_path, "w", encoding="utf-8") as f:
        f.write(VECTOR_SVG)
    program = driver = None
    try:
        program, probe, driver = started_main_page(folders, TABULON_SYNTHETIC_CAMERAS="yuyv:640x480")
        click(driver, button(driver, "Disable User Management"))
        wait_for("user management off", lambda: events(probe, "enable-user-management")[-1] is False)
        assert events(probe, "camera-index-updated")[-1] is None
        time.sleep(5.0)  # past the delay after which a chosen camera would be shown
        assert camera_layers(driver) is None
        screenshot(driver, "camera-view-before.png")

        click(driver, element(driver, 'button[aria-label="Open Settings"]'))
        click(driver, element(driver, "#settings-tab-camera"))
        listed = wait_for("the listed camera", lambda: driver.script(
            "return [...document.querySelectorAll('select[aria-label=\"Camera device\"] option')]"
            ".map(o => o.textContent).find(t => t.startsWith('0: '));"))
        choose(driver, 'select[aria-label="Camera device"]', listed)
        wait_for("camera 0 chosen", lambda: events(probe, "camera-index-updated")[-1] == 0)

        def overlay():
            return events(probe, "camera-overlay-state-updated")[-1]

        # The reticle: a dotted circle of radius 120 px and two vertical lines; then a new colour.
        set_checkbox(driver, "Generated overlay", True)
        wait_for("the generated overlay", lambda: overlay()["generatedSourceEnabled"])
        set_checkbox(driver, "Circle", True)
        set_checkbox(driver, "Vertical lines", True)
        wait_for("the circle and the lines", lambda: overlay()["generated"]["circleEnabled"]
                 and overlay()["generated"]["verticalEnabled"])
        type_slowly(driver, "#reticle-circle-radius", "120")
        wait_for("the radius", lambda: overlay()["generated"]["circleRadiusPx"] == 120)
        type_slowly(driver, "#reticle-vertical-count", "2")
        wait_for("the vertical lines", lambda: overlay()["generated"]["verticalCount"] == 2)
        choose(driver, "#reticle-line-mode", "Dotted")
        wait_for("dotted lines", lambda: overlay()["generated"]["lineMode"] == "dotted")
        set_colour(driver, "#00c8ff")
        wait_for("the colour", lambda: overlay()["colorHex"].lower() == "#00c8ff")

        # A file that only calls itself SVG is refused with a message and nothing is sent.
        upload = element(driver, 'input[type="file"][aria-label="SVG file"]')
        not_svg = os.path.join(folders.root, "notes.svg")
        with open(not_svg, "w", encoding="utf-8") as f:
            f.write("<html><script>alert(1)</script></html>")
        assert driver.session_call("POST", f"/element/{upload}/value", {"text": not_svg}).get("value") is None
        wait_for_text(driver, "The file is not an SVG drawing.")
        screenshot(driver, "camera-not-svg-refused.png")
        # Closed as read (a toast closes by itself too, after its time, while the window has focus).
        close_toast(driver, "The file is not an SVG drawing.")
        assert driver.script("return document.querySelector('input[aria-label=\"New vector source\"]').value;") == ""
        assert overlay()["vectors"] == []

        # The vector: uploaded from an SVG file through the file input, added, enabled, selected.
        upload = element(driver, 'input[type="file"][aria-label="SVG file"]')
        reply = driver.session_call("POST", f"/element/{upload}/value", {"text": svg_path})
        assert reply.get("value") is None, reply
        wait_for("the file's text in the form", lambda: driver.script(
            "return document.querySelector('input[aria-label=\"New vector source\"]').value;") == VECTOR_SVG)
        assert driver.script("return document.querySelector('input[aria-label=\"New vector name\"]').value;") \
            == "crosshair target"
        click(driver, button(driver, "Add Vector"))
        wait_for("the stored vector", lambda: [v["name"] for v in overlay()["vectors"]] == ["crosshair target"])
        vector = overlay()["vectors"][0]
        assert vector["vectorSrc"] == VECTOR_SVG, vector
        card = 'li[aria-label="Vector crosshair target"]'
        if not vector["enabled"]:
            click(driver, element(driver, f'{card} input[type="checkbox"]'))
            wait_for("the vector enabled", lambda: overlay()["vectors"][0]["enabled"])
        set_checkbox(driver, "Vector overlay", True)
        wait_for("the vector source", lambda: overlay()["vectorSourceEnabled"])
        # The first vector of an empty library is selected as it is added; the card's button says so
        # and selects it again when clicked.
        select = ("//li[@aria-label='Vector crosshair target']"
                  "//button[normalize-space()='Select' or normalize-space()='Selected']")
        found = driver.session_call("POST", "/element", {"using": "xpath", "value": select}).get("value")
        assert isinstance(found, dict) and ELEMENT in found, (found, overlay())
        click(driver, found[ELEMENT])
        wait_for("the card shown selected", lambda: driver.script(
            "return document.querySelector('li[aria-label=\"Vector crosshair target\"] button').textContent.trim();")
            == "Selected")
        wait_for("the vector selected", lambda: overlay()["selectedVectorId"] == vector["id"])
        screenshot(driver, "camera-settings-tab.png")
        click(driver, button(driver, "Close"))

        # The main page's camera view: the synthetic picture, the reticle in the new colour and the
        # vector drawn over it.
        shown = wait_for("the camera view with both layers", lambda: (
            lambda layers: layers if layers and layers["painted"] and layers["vectorLoaded"] else None)(
                camera_layers(driver)))
        assert shown["picture"] == "http://127.0.0.1:9000/mjpeg?device=0", shown
        assert shown["reticle"] and shown["vector"] == "crosshair target", shown
        time.sleep(1.5)  # for the picture only: a few frames painted
        screenshot(driver, "camera-view-with-overlay.png")
    finally:
        if driver:
            driver.close()
        if program:
            program.stop()
        folders.remove()


def main():
    return harness.run_suite("journeys_admin", globals())


if __name__ == "__main__":
    sys.exit(main())
