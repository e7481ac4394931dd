#!/usr/bin/env python3
"""The administrator's journeys through the real program, driven through its real web views:
users and roles, the two-dimensional calibration with its file export and import through the
native dialogs, and the camera and overlay settings. Each journey keeps screenshots.

Uses the desktop test library (support/). Run by scripts/test-desktop.sh inside its own display and
session. Usage:
    journeys_admin_test.py <tabulon binary> <artifacts folder> [test-name-filter]
"""

import hashlib
import json
import os
import re
import sqlite3
import sys
import time

sys.dont_write_bytecode = True  # importing the library must leave no cache folder in the tree
from support import suite  # noqa: E402
from support.folders import Folders  # noqa: E402
from support.page import ELEMENT, started_main_page  # noqa: E402
from support.program import first_run_with_saved_device, reply_to, wait_for_camera_port  # noqa: E402
from support.simulator import Simulator  # noqa: E402
from support.suite import wait_for  # noqa: E402
from support.x11 import X11  # noqa: E402

REFUSED_ROLE = "Current user does not have sufficient role to perform this operation"


# --- users and roles -----------------------------------------------------------------------------

def log_in(page, username, pin):
    page.wait_for_text("Secure Access Required")
    page.choose('select[aria-label="Name"]', username)
    page.type_over('input[aria-label="PIN"]', pin)
    page.click_button("Log In")


def current_user(probe):
    users = probe.events("current-user-updated")
    return users[-1] if users else "none yet"


def test_users_and_roles_first_administrator_log_in_and_a_plain_user_refused_the_settings():
    admin_pin, operator_pin = "739184", "582061"
    with Folders() as folders, started_main_page(folders) as (program, probe, page):
        driver = page.driver

        # A fresh database: user management is on and nobody exists, so the page asks for the
        # first administrator.
        page.wait_for_text("Please create an admin user, or disable user management")
        assert page.find("#isAdmin") and driver.script("return document.querySelector('#isAdmin').checked;")
        page.type_over("#username", "chief")
        page.type_over("#password", admin_pin)
        page.type_over("#confirmPassword", admin_pin)
        page.screenshot("users-first-administrator-dialog.png")
        page.click_button("Enroll User")
        # The new administrator is logged in at once.
        wait_for("the administrator logged in", lambda: (current_user(probe) or {}).get("username") == "chief")
        assert current_user(probe)["role"] == "admin", current_user(probe)
        settings = page.element('button[aria-label="Open Settings"]')
        assert driver.script("return document.querySelector('button[aria-label=\"Open Settings\"]').disabled;") is False
        page.screenshot("users-administrator-logged-in.png")

        # Log out: the log-in dialog covers the window.
        page.click('button[aria-label="Log Out"]')
        wait_for("nobody logged in", lambda: current_user(probe) is None)
        page.wait_for_text("Please select your name and enter your PIN to continue.")

        # A wrong PIN is refused on the dialog; the right one lets the administrator in.
        log_in(page, "chief", "000000")
        page.wait_for_text("Incorrect PIN")
        assert current_user(probe) is None
        page.type_over('input[aria-label="PIN"]', admin_pin)
        page.click_button("Log In")
        wait_for("the administrator logged in again", lambda: (current_user(probe) or {}).get("username") == "chief")

        # Enrol a plain user in the settings' Users tab.
        page.click_element(settings)
        page.click("#settings-tab-users")
        page.wait_for_text("Add New User")
        page.type_over("#username", "operator")
        page.type_over("#password", operator_pin)
        page.type_over("#confirmPassword", operator_pin)
        assert driver.script("return document.querySelector('#isAdmin').checked;") is False
        page.click_button("Enroll User")
        page.wait_for_text("User successfully enrolled!")
        lists = probe.events("users-list-updated")
        assert sorted((u["username"], u["role"]) for u in lists[-1]) == [("chief", "admin"), ("operator", "user")], lists[-1]
        # The tab stays, with its message, for the next user to enrol.
        selected_tab = "const t = document.querySelector('[role=tab][aria-selected=true]'); return t && t.textContent;"
        assert driver.script(selected_tab) == "Users", driver.script(selected_tab)
        page.screenshot("users-operator-enrolled.png")
        assert driver.script(selected_tab) == "Users", driver.script(selected_tab)
        page.click_button("Close")
        wait_for("the settings closed", lambda: page.find('[role="tablist"][aria-label="Settings"]') is None)

        # The plain user logs in: the page refuses the settings ...
        page.click('button[aria-label="Log Out"]')
        wait_for("nobody logged in", lambda: current_user(probe) is None)
        log_in(page, "operator", operator_pin)
        wait_for("the operator logged in", lambda: (current_user(probe) or {}).get("username") == "operator")
        refused_label = "Admin user must be logged in to access system settings"
        gear = page.element(f'button[aria-label="{refused_label}"]')
        assert driver.script(f"return document.querySelector('button[aria-label=\"{refused_label}\"]').disabled;") is True
        assert page.find('button[aria-label="Open Settings"]') is None
        driver.session_call("POST", f"/element/{gear}/click", {})  # a disabled button: nothing opens
        time.sleep(0.5)
        assert page.find('[role="tablist"][aria-label="Settings"]') is None
        page.screenshot("users-operator-settings-refused.png")

        # ... and so does the back end, to a settings command sent from the page all the same,
        # while the operator's own commands run.
        driver.invoke("set_units", {"units": "inches3Dp"}, 8101)
        refused = wait_for("the refusal", lambda: reply_to(probe, "main", 8101))
        assert refused == {"kind": "reply", "id": 8101, "ok": False, "value": REFUSED_ROLE}, refused
        driver.invoke("add_user", {"username": "intruder", "password": "0" * 64, "role": "admin"}, 8102)
        assert wait_for("the refusal", lambda: reply_to(probe, "main", 8102))["ok"] is False
        driver.invoke("start_measure_point", None, 8103)
        assert wait_for("the measuring command", lambda: reply_to(probe, "main", 8103))["ok"] is True
        units = probe.events("units-updated")
        assert all(u == units[0] for u in units), units

        # Only the PINs' digests left the page; neither the PINs nor the digests were stored or logged.
        with sqlite3.connect(f"file:{folders.database()}?mode=ro", uri=True) as db:
            stored = dict(db.execute("select username, password from users"))
        assert sorted(stored) == ["chief", "operator"], stored
        log = folders.log_text()
        for pin in (admin_pin, operator_pin):
            digest = hashlib.sha256(pin.encode()).hexdigest()
            for secret in (pin, digest):
                assert secret not in log, f"{secret} is in the log"
                assert all(secret not in value for value in stored.values()), f"{secret} is stored as it is"


# --- the two-dimensional calibration -------------------------------------------------------------

INCREMENT_MM = 10.0
X_RANGE_MM = 20.0
Y_RANGE_MM = 10.0


def point_state(page, i, j):
    return page.script(f"const b = document.querySelector('button[aria-label=\"Point {i}, {j}\"]');"
                       " return b && [b.dataset.pointState, b.disabled];")


def move_to(simulator, page, x, y):
    simulator.move(x, y)

    def there():
        text = page.body_text()
        return re.search(rf"X:\s*{x:.2f}\b", text) and re.search(rf"Y:\s*{y:.2f}\b", text)
    wait_for(f"the position {x}, {y} on the main page", there)


def record_point(simulator, page, probe, i, j, offset=(0.0, 0.0)):
    move_to(simulator, page, i * INCREMENT_MM + offset[0], j * INCREMENT_MM + offset[1])
    wait_for(f"point {i}, {j} to be clickable", lambda: point_state(page, i, j) == ["clickable", False])
    before = len(probe.events("non-linear-correction-updated"))
    page.click(f'button[aria-label="Point {i}, {j}"]')
    wait_for(f"point {i}, {j} recorded", lambda: point_state(page, i, j)[0] == "calibrated")
    # The probe records a delivery once the page has answered for its batch, which may come after
    # the page has drawn it.
    wait_for(f"the grid event of point {i}, {j}",
             lambda: len(probe.events("non-linear-correction-updated")) > before)


def calibration(probe):
    return probe.events("non-linear-correction-updated")[-1]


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
            x11.focus(dialog)
            x11.key("l", control=True)  # the location field
            x11.key("a", control=True)  # all its text, replaced by what is typed
            x11.type(dialog, path)
            x11.press(dialog, "Return")
        return False
    wait_for("the chosen file opened", done)


def test_two_dimensional_calibration_recorded_from_simulated_positions_exported_and_imported():
    with Folders() as folders, Simulator("--kind", "vornix-v3", "--stream-ms", "500") as simulator, X11() as x11:
        home = folders.make_home("Documents")
        documents = os.path.join(home, "Documents")
        # The simulated device is the one of the last session; nonlinear correction on, users off.
        first_run_with_saved_device(folders, simulator.path, nonlinear_correction=True, skew_correction=False,
                                    user_management=False)
        with started_main_page(folders, HOME=home, TABULON_EXTRA_PORTS=simulator.path) as (program, probe, page):
            driver = page.driver
            move_to(simulator, page, 0.0, 0.0)

            page.click('button[aria-label="Open Settings"]')
            page.click("#settings-tab-nonlinear-planar-calibration")
            page.wait_for_text("Nonlinear calibration has not been completed.")
            page.type_over('[id="2d-calibration-index"]', f"{INCREMENT_MM}")
            page.type_over('[id="2d-area-horizontal"]', f"{X_RANGE_MM}")
            page.type_over('[id="2d-area-vertical"]', f"{Y_RANGE_MM}")
            page.click_button("Start")
            wait_for("the grid", lambda: point_state(page, 2, 1) is not None)
            # The probe records the grid's event once the page has answered for it, which may come
            # after the page has drawn it.
            started = wait_for("the grid's event", lambda: calibration(probe))
            assert started["referenceDistance"] == INCREMENT_MM, started
            assert (started["xRange"], started["yRange"]) == (X_RANGE_MM, Y_RANGE_MM), started
            assert started["countCalibrationPoints"] == [0, 0], started

            # A point clicked with the table outside 2 % of the increment is refused on the page and
            # nothing is sent; within it, the point is recorded.
            move_to(simulator, page, 0.25, 0.0)
            sent = len(probe.events("non-linear-correction-updated"))
            page.click('button[aria-label="Point 0, 0"]')
            wait_for("the refused point", lambda: point_state(page, 0, 0)[0] == "rejected")
            page.screenshot("calibration-point-refused.png")
            assert len(probe.events("non-linear-correction-updated")) == sent
            record_point(simulator, page, probe, 0, 0, offset=(0.15, -0.15))
            for i, j in ((1, 0), (2, 0), (0, 1), (1, 1), (2, 1)):
                record_point(simulator, page, probe, i, j)
            recorded = calibration(probe)
            assert recorded["countCalibrationPoints"] == [3, 3], recorded
            assert driver.script("return document.querySelectorAll('[data-cell][data-complete]').length;") == 2
            page.screenshot("calibration-grid-recorded.png")

            # Export through the real save dialog: the proposed name in the documents folder.
            page.click_button("Export")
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
            wait_for("the last point clearable", lambda: point_state(page, 2, 1) == ["calibrated", False])
            page.click('button[aria-label="Point 2, 1"]')
            wait_for("the last point cleared", lambda: calibration(probe)["countCalibrationPoints"] == [3, 2])
            page.click_button("Import")
            dialog = wait_for_dialog(x11, "Gage Calibration import")
            open_in_dialog(x11, dialog, "Gage Calibration import", os.path.join(documents, expected_name),
                           lambda: calibration(probe)["countCalibrationPoints"] == [3, 3])
            assert calibration(probe) == recorded, (calibration(probe), recorded)
            wait_for("the imported point on the page", lambda: point_state(page, 2, 1)[0] == "calibrated")
            assert driver.script("return document.querySelectorAll('[data-cell][data-complete]').length;") == 2
            assert not driver.script(
                "return document.querySelector('[aria-label=\"Calibration message\"]').innerText;"), "a refusal shown"
            # The imported grid corrects the positions read from then on.
            move_to(simulator, page, 5.0, 5.0)
            wait_for("the corrected position in the readout", lambda: re.fullmatch(r"-?\d+\.\d+", driver.script(
                "return document.querySelector('output[aria-label=\"Comp X:\"]').textContent.trim();")))
            page.screenshot("calibration-grid-imported.png")


# --- the camera and its overlay ------------------------------------------------------------------

VECTOR_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="640" height="480" viewBox="0 0 640 480">'
              '<rect x="220" y="140" width="200" height="200" fill="none" stroke="#ff00ff" stroke-width="8"/>'
              '<path d="M 0 0 L 640 480 M 640 0 L 0 480" stroke="#ffff00" stroke-width="4"/></svg>')


def set_colour(page, colour):
    # The colour picker is the web view's own window; the value it reports comes as an input event.
    page.script("const input = document.querySelector('input[aria-label=\"Overlay color\"]');"
                f" input.value = {json.dumps(colour)};"
                " input.dispatchEvent(new Event('input', { bubbles: true }));")


def camera_layers(page):
    return page.script(
        "const img = document.querySelector('img[alt=\"Camera picture\"]');"
        " const vector = document.querySelector('img[data-layer=vector]');"
        " return img && { picture: img.getAttribute('src'), painted: img.naturalWidth > 0,"
        " reticle: !!document.querySelector('canvas[data-layer=reticle]'),"
        " vector: vector && vector.getAttribute('alt'), vectorLoaded: !!vector && vector.naturalWidth > 0 };")


def test_camera_and_overlay_chosen_in_the_camera_tab_change_the_main_page_camera_view():
    wait_for_camera_port("the camera journey")
    with Folders() as folders:
        svg_path = os.path.join(folders.root, "crosshair target.svg")
        with open(svg_path, "w", encoding="utf-8") as f:
            f.write(VECTOR_SVG)
        with started_main_page(folders, TABULON_SYNTHETIC_CAMERAS="yuyv:640x480") as (program, probe, page):
            driver = page.driver
            page.click_button("Disable User Management")
            wait_for("user management off", lambda: probe.events("enable-user-management")[-1] is False)
            assert probe.events("camera-index-updated")[-1] is None
            time.sleep(5.0)  # past the delay after which a chosen camera would be shown
            assert camera_layers(page) is None
            page.screenshot("camera-view-before.png")

            page.click('button[aria-label="Open Settings"]')
            page.click("#settings-tab-camera")
            listed = wait_for("the listed camera", lambda: driver.script(
                "return [...document.querySelectorAll('select[aria-label=\"Camera device\"] option')]"
                ".map(o => o.textContent).find(t => t.startsWith('0: '));"))
            page.choose('select[aria-label="Camera device"]', listed)
            wait_for("camera 0 chosen", lambda: probe.events("camera-index-updated")[-1] == 0)

            def overlay():
                return probe.events("camera-overlay-state-updated")[-1]

            # The reticle: a dotted circle of radius 120 px and two vertical lines; then a new colour.
            page.set_checkbox("Generated overlay", True)
            wait_for("the generated overlay", lambda: overlay()["generatedSourceEnabled"])
            page.set_checkbox("Circle", True)
            page.set_checkbox("Vertical lines", True)
            wait_for("the circle and the lines", lambda: overlay()["generated"]["circleEnabled"]
                     and overlay()["generated"]["verticalEnabled"])
            page.type_slowly("#reticle-circle-radius", "120")
            wait_for("the radius", lambda: overlay()["generated"]["circleRadiusPx"] == 120)
            page.type_slowly("#reticle-vertical-count", "2")
            wait_for("the vertical lines", lambda: overlay()["generated"]["verticalCount"] == 2)
            page.choose("#reticle-line-mode", "Dotted")
            wait_for("dotted lines", lambda: overlay()["generated"]["lineMode"] == "dotted")
            set_colour(page, "#00c8ff")
            wait_for("the colour", lambda: overlay()["colorHex"].lower() == "#00c8ff")

            # A file that only calls itself SVG is refused with a message and nothing is sent.
            upload = page.element('input[type="file"][aria-label="SVG file"]')
            not_svg = os.path.join(folders.root, "notes.svg")
            with open(not_svg, "w", encoding="utf-8") as f:
                f.write("<html><script>alert(1)</script></html>")
            assert driver.session_call("POST", f"/element/{upload}/value", {"text": not_svg}).get("value") is None
            page.wait_for_text("The file is not an SVG drawing.")
            page.screenshot("camera-not-svg-refused.png")
            # Closed as read (a toast closes by itself too, after its time, while the window has focus).
            page.close_toast("The file is not an SVG drawing.")
            assert driver.script("return document.querySelector('input[aria-label=\"New vector source\"]').value;") == ""
            assert overlay()["vectors"] == []

            # The vector: uploaded from an SVG file through the file input, added, enabled, selected.
            upload = page.element('input[type="file"][aria-label="SVG file"]')
            reply = driver.session_call("POST", f"/element/{upload}/value", {"text": svg_path})
            assert reply.get("value") is None, reply
            wait_for("the file's text in the form", lambda: driver.script(
                "return document.querySelector('input[aria-label=\"New vector source\"]').value;") == VECTOR_SVG)
            assert driver.script("return document.querySelector('input[aria-label=\"New vector name\"]').value;") \
                == "crosshair target"
            page.click_button("Add Vector")
            wait_for("the stored vector", lambda: [v["name"] for v in overlay()["vectors"]] == ["crosshair target"])
            vector = overlay()["vectors"][0]
            assert vector["vectorSrc"] == VECTOR_SVG, vector
            card = 'li[aria-label="Vector crosshair target"]'
            if not vector["enabled"]:
                page.click(f'{card} input[type="checkbox"]')
                wait_for("the vector enabled", lambda: overlay()["vectors"][0]["enabled"])
            page.set_checkbox("Vector overlay", True)
            wait_for("the vector source", lambda: overlay()["vectorSourceEnabled"])
            # The first vector of an empty library is selected as it is added; the card's button says so
            # and selects it again when clicked.
            select = ("//li[@aria-label='Vector crosshair target']"
                      "//button[normalize-space()='Select' or normalize-space()='Selected']")
            found = driver.session_call("POST", "/element", {"using": "xpath", "value": select}).get("value")
            assert isinstance(found, dict) and ELEMENT in found, (found, overlay())
            page.click_element(found[ELEMENT])
            wait_for("the card shown selected", lambda: driver.script(
                "return document.querySelector('li[aria-label=\"Vector crosshair target\"] button').textContent.trim();")
                == "Selected")
            wait_for("the vector selected", lambda: overlay()["selectedVectorId"] == vector["id"])
            page.screenshot("camera-settings-tab.png")
            page.click_button("Close")

            # The main page's camera view: the synthetic picture, the reticle in the new colour and the
            # vector drawn over it.
            shown = wait_for("the camera view with both layers", lambda: (
                lambda layers: layers if layers and layers["painted"] and layers["vectorLoaded"] else None)(
                    camera_layers(page)))
            assert shown["picture"] == "http://127.0.0.1:9000/mjpeg?device=0", shown
            assert shown["reticle"] and shown["vector"] == "crosshair target", shown
            time.sleep(1.5)  # for the picture only: a few frames painted
            page.screenshot("camera-view-with-overlay.png")


if __name__ == "__main__":
    sys.exit(suite.run_suite("journeys_admin", globals()))
