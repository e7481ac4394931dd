#!/usr/bin/env python3
"""Operator journeys through the real program: measuring with the simulated device and saving the
CSV, the settings dialog from connecting the device to the linear correction, and closing the
window or clearing the measurements with records not saved. Each journey drives the page's own
buttons and fields through WebKitWebDriver (the window manager's close and the native dialogs
through X) and keeps screenshots.

Uses the desktop test library (support/). Run by scripts/test-desktop.sh. Usage:
    journeys_test.py <tabulon binary> <artifacts folder> [test-name-filter]
"""

import contextlib
import glob
import math
import os
import re
import sys
import time

sys.dont_write_bytecode = True  # importing the library must leave no cache folder in the tree
from support import suite  # noqa: E402
from support.driver import Driver  # noqa: E402
from support.folders import Folders  # noqa: E402
from support.page import ENTER, HOME_KEY, TAB, Page, button  # noqa: E402
from support.program import MAIN_TITLE, Probe, Program, first_run_with_saved_device, refresh_delivered, reply_to  # noqa: E402
from support.simulator import Simulator  # noqa: E402
from support.suite import wait_for  # noqa: E402
from support.x11 import X11  # noqa: E402


def mm(value):
    """A length as the page and the CSV write it in millimetres with two decimals."""
    return f"{value:.2f}"


def point_text(p):
    return f"( {mm(p[0])} , {mm(p[1])} )mm"


def move(simulator, page, x, y):
    """Moves both simulated axes and waits until the position bar shows the new position."""
    simulator.move(x, y)
    wait_for(f"the position bar at ({x}, {y})", lambda: page.position() == (mm(x), mm(y)))


def slope_degrees(first, last):
    return math.degrees(math.atan2(last[1] - first[1], last[0] - first[0])) % 360.0


def deviation(first, last, p):
    dx, dy = last[0] - first[0], last[1] - first[1]
    return abs((p[1] - first[1]) * dx - (p[0] - first[0]) * dy) / math.hypot(dx, dy)


def circle_through(p1, p2, p3):
    """Centre, radius and the counter-clockwise angle from p1 to p3 (degrees) of the circle through three points."""
    ax, ay = p1
    bx, by = p2
    cx, cy = p3
    d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by))
    ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) + (cx * cx + cy * cy) * (ay - by)) / d
    uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) + (cx * cx + cy * cy) * (bx - ax)) / d
    radius = math.hypot(ax - ux, ay - uy)
    theta = (math.atan2(cy - uy, cx - ux) - math.atan2(ay - uy, ax - ux)) % (2 * math.pi)
    return (ux, uy), radius, math.degrees(theta)


def switch_user_management_off(driver, probe, call_id):
    # A fresh database has user management on and nobody to log in: anyone may switch it off.
    driver.invoke("set_enable_user_management", {"enabled": False}, call_id)
    reply = wait_for("the user management switch", lambda: reply_to(probe, "main", call_id))
    assert reply["ok"] is True, reply


@contextlib.contextmanager
def a_station_with_the_device(skew_correction, call_id):
    """The main page of a program whose saved device is the simulated one, user management off
    (through call_id), its own home for the CSV files: (simulator, program, driver, x11, probe, page,
    home)."""
    with Folders() as folders, Simulator("--kind", "vornix-v3", "--stream-ms", "500") as simulator:
        first_run_with_saved_device(folders, simulator.path, nonlinear_correction=False,
                                    skew_correction=skew_correction)
        home = folders.make_home()
        with Program(folders, HOME=home, TABULON_EXTRA_PORTS=simulator.path) as program, Driver(program) as driver, \
                X11() as x11:
            probe = Probe(folders.probe)
            driver.open_main_page(probe)
            page = Page(driver)
            switch_user_management_off(driver, probe, call_id)
            yield simulator, program, driver, x11, probe, page, home


def save_csv_through_the_dialog(page, x11):
    """Clicks "Save to CSV" and accepts the proposed name in the real save dialog."""
    page.click_button("Save to CSV")
    dialog = wait_for("the save dialog", lambda: x11.find("Record Part"))

    def toast():
        text = page.text("body")
        if text and "CSV recorded successfully" in text:
            return text
        if x11.find("Record Part"):
            x11.press(dialog, "Return")
            time.sleep(0.5)
        return None

    text = wait_for("the saved toast", toast)
    match = re.search(r"File recorded to (\S.*?\.csv)", text)
    assert match, text
    return match.group(1)


# ---------------------------------------------------------------------------------------------


def test_measuring_a_point_a_line_a_straightness_and_an_arc_and_saving_the_csv():
    # A first run makes the database; then the simulated device is the saved one, and the bar
    # shows the linear position (no 2D calibration, no skew).
    with a_station_with_the_device(skew_correction=False, call_id=8001) as \
            (simulator, program, driver, x11, probe, page, home):
        move(simulator, page, 12.5, -3.25)

        def answered():
            return len([m for m in probe.delivered("main") if m.get("kind") == "reply"])

        def capture(points, last_button="Capture"):
            for i, (x, y) in enumerate(points):
                move(simulator, page, x, y)
                before = answered()
                page.click_button(last_button if i == len(points) - 1 else "Capture")
                # The axes move again only once the capture has been answered.
                wait_for("the capture's answer", lambda: answered() > before)

        def recorded(count):
            return wait_for(f"{count} recorded cards", lambda: (
                lambda cards: cards if len(cards) == count else None)(page.packed_texts("article[data-card=recorded]")))

        point = (12.5, -3.25)
        page.click_button("Point")
        wait_for("the point in progress", lambda: page.find("//article[@data-card='ongoing']//button[.='Capture']"))
        capture([point])
        recorded(1)

        line = [(20.0, 10.0), (50.0, 50.0)]
        page.click_button("Line")
        capture(line)
        recorded(2)

        straight = [(0.0, 0.0), (5.0, 1.0), (8.0, -0.5), (10.0, 0.0)]
        page.click_button("Straightness")
        wait_for("the straightness in progress", lambda: page.find(button("Capture Last")))
        capture(straight, last_button="Capture Last")
        recorded(3)

        arc = [(30.0, 20.0), (26.0, 28.0), (20.0, 30.0)]  # a quarter of the circle of radius 10 about (20, 20)
        page.click_button("Arc Length")
        capture(arc)
        cards = recorded(4)

        # The expected values, from the positions set above.
        line_length = math.dist(*line)
        line_slope = slope_degrees(*line)
        straight_length = math.dist(straight[0], straight[-1])
        straight_slope = slope_degrees(straight[0], straight[-1])
        straight_deviation = max(deviation(straight[0], straight[-1], p) for p in straight[1:-1])
        centre, radius, theta = circle_through(*arc)
        arc_length = math.radians(theta) * radius
        assert abs(radius - 10.0) < 1e-9 and abs(theta - 90.0) < 1e-9, (radius, theta)

        assert cards == [re.sub(r"\s+", "", text) for text in [
            f"X: {mm(point[0])}mm Y: {mm(point[1])}mm",
            f"Point 1: {point_text(line[0])} Point 2: {point_text(line[1])} "
            f"Length: {mm(line_length)}mm Slope: {line_slope:.2f}°",
            f"Point 1: {point_text(straight[0])} Point {len(straight)}: {point_text(straight[-1])} "
            f"Length: {mm(straight_length)}mm Slope: {straight_slope:.2f}° Max Deviation: {mm(straight_deviation)}mm",
            f"Point 1: {point_text(arc[0])} Point 2: {point_text(arc[1])} Point 3: {point_text(arc[2])} "
            f"Center: {point_text(centre)} Radius: {mm(radius)}mm Theta (θ): {theta:.2f}° Arc Length: {mm(arc_length)}mm",
        ]], cards
        assert page.text("article[data-card=ongoing]") == "No Measurement in progress..."

        # A recorded measurement renamed from its card: the name reaches the CSV.
        point_name = "//article[@data-card='recorded'][1]//input[@aria-label='Measurement name']"
        page.type_over(point_name, "Bore 1", then=TAB)
        wait_for("the renamed point", lambda: any(
            m.get("event") == "free-measurement-updated" and any(
                r.get("name") == "Bore 1" for r in m["payload"]["measurements"]) for m in probe.delivered("main")))
        driver.script("document.activeElement.blur();")
        page.screenshot("journey-measurement-panel.png")
        driver.script("[...document.querySelectorAll('article[data-card=recorded]')].at(-1).scrollIntoView();")
        page.screenshot("journey-measurement-panel-arc.png")

        path = save_csv_through_the_dialog(page, x11)
        assert os.path.dirname(path) == os.path.join(home, "Documents", "Teravane X-Y"), path
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        page.screenshot("journey-measurement-saved.png")

        def row(*fields):
            return ",".join(list(fields) + [""] * (16 - len(fields)))

        names = [m.get("name") for m in [
            m for m in probe.delivered("main") if m.get("event") == "free-measurement-updated"][-1]["payload"]["measurements"]
            if m.get("type") != "none"]
        assert names[0] == "Bore 1", names
        assert lines[4].startswith("Feature,Name,X1,Y1,X2,Y2,X3,Y3,Line Length,Line Slope,"), lines
        assert lines[5:] == [
            row("Point", names[0], mm(point[0]), mm(point[1])),
            row("Line", names[1], *map(mm, line[0] + line[1]), "", "", mm(line_length), f"{line_slope:.2f}"),
            row("Line Straightness", names[2], *map(mm, straight[0] + straight[-1]), "", "", mm(straight_length),
                f"{straight_slope:.2f}", mm(straight_deviation)),
            row("Arc Length", names[3], *map(mm, arc[0] + arc[1] + arc[2]), "", "", "", *map(mm, centre), mm(radius),
                f"{theta:.2f}", mm(arc_length)),
            "",
        ], lines


def test_settings_connect_autoconfigure_and_a_linear_correction_with_a_datum_move_the_position_bar():
    with Simulator("--kind", "vornix-v3", "--stream-ms", "500") as simulator, Folders() as folders:
        simulator.move(10, 20)
        with Program(folders, TABULON_EXTRA_PORTS=simulator.path) as program, Driver(program) as driver:
            probe = Probe(folders.probe)
            driver.open_main_page(probe)
            page = Page(driver)
            switch_user_management_off(driver, probe, 9001)
            assert page.position() == ("No Data", "No Data"), page.position()

            def tab(name):
                page.click(f"//button[@role='tab'][normalize-space()='{name}']", f"the {name} tab")
                wait_for(f"the {name} tab shown", lambda: page.find(
                    f"//button[@role='tab'][@aria-selected='true'][normalize-space()='{name}']"))

            def choose(switch_id):
                page.click(f"//input[@id='{switch_id}']")
                wait_for(f"{switch_id} chosen", lambda: driver.script(
                    f"return document.getElementById({switch_id!r}).checked;"))

            page.click("//button[@aria-label='Open Settings']", "the settings button")
            wait_for("the settings dialog", lambda: page.find("//div[@role='tablist'][@aria-label='Settings']"))
            tabs = driver.script("return [...document.querySelectorAll('[role=tab]')].map(t => t.innerText.trim());")
            assert tabs[:2] == ["System", "Camera"], tabs
            for name in tabs[1:]:
                tab(name)
                page.screenshot(f"journey-settings-{name.lower().replace(' ', '-')}-tab.png")
            tab("System")
            # The position bar shows the linear position alone from here on.
            choose("2d_disabled")
            choose("skew_disabled")

            # The polling finds the simulated device; it is picked and connected.
            device = f"//select[@aria-label='Device']/option[@value='{simulator.path}']"
            page.click(device, "the simulated device in the list")
            wait_for("the device picked", lambda: driver.script(
                "return document.querySelector(\"select[aria-label='Device']\").value;") == simulator.path)
            page.screenshot("journey-settings-system-tab-device-picked.png")
            page.click_button("Connect")
            wait_for("the connected device", lambda: page.find(button("Disconnect")))
            wait_for("the device's position on the bar", lambda: page.position() == ("10.00", "20.00"))

            page.click_button("Auto-Configure")
            wait_for("the autoconfigure completion", lambda: page.text("[aria-label='Autoconfigure status']")
                     == "Configuration complete")
            wait_for("the position after autoconfigure", lambda: page.position() == ("10.00", "20.00"))

            # A scale factor for X and datum presets for both axes, each sent as it is typed and again
            # on leaving the field; a sign goes in front of digits already typed. Then Datum makes the
            # axes read their presets here.
            page.type_over("//input[@id='x-scale']", "2", then=ENTER)
            page.type_over("//input[@id='x-preset']", "100", then=TAB)
            page.type_over("//input[@id='y-preset']", "5.5" + HOME_KEY + "-", then=ENTER)

            wait_for("the X correction", lambda: any(
                near(c.get("scale"), 2) and near(c.get("datumPreset"), 100) for c in map(flat, probe.events("x-linear-correction-updated"))))
            wait_for("the Y correction", lambda: any(
                near(c.get("datumPreset"), -5.5) for c in map(flat, probe.events("y-linear-correction-updated"))))
            # The scale applies from the next reading; the presets wait for Datum.
            wait_for("the scaled position on the bar", lambda: page.position() == ("20.00", "20.00"))
            page.click_button("Datum")
            wait_for("the datum on the bar", lambda: page.position() == ("100.00", "-5.50"))
            page.screenshot("journey-settings-system-tab-datum.png")

            # The bar follows the axes through the correction: X at twice the travel, Y at once.
            simulator.command("pos 1 15")
            simulator.command("pos 2 23")
            wait_for("the corrected position on the bar", lambda: page.position() == ("110.00", "-2.50"))
            page.screenshot("journey-settings-system-tab-following.png")

            # Units and precision: the bar shows the same position in inches, then with three decimals.
            choose("inches")
            wait_for("the position in inches", lambda: page.position() == (f"{110 / 25.4:.2f}", f"{-2.5 / 25.4:.2f}"))
            choose("3Dp")
            wait_for("three decimals", lambda: page.position() == (f"{110 / 25.4:.3f}", f"{-2.5 / 25.4:.3f}"))
            page.screenshot("journey-settings-system-tab-inches.png")
            choose("millimeters")
            wait_for("the position in millimetres", lambda: page.position() == ("110.00", "-2.50"))

            page.click_button("Close")
            wait_for("the dialog closed", lambda: not page.find("//div[@role='tablist'][@aria-label='Settings']"))
            assert page.position() == ("110.00", "-2.50"), page.position()
            page.screenshot("journey-settings-closed.png")


def near(value, expected):
    return isinstance(value, (int, float)) and abs(value - expected) < 1e-9


def flat(payload):
    """The axis configuration inside a correction event, whatever it is wrapped in."""
    while isinstance(payload, dict) and len(payload) == 1 and isinstance(next(iter(payload.values())), dict):
        payload = next(iter(payload.values()))
    return payload


# --- closing with records not saved ------------------------------------------------------------

CLOSE_QUESTION = "Unsaved Measurements"  # the title of the question the main window's close asks
RESET_QUESTION = "//div[@role='dialog'][.//h2='Save the recorded measurements before clearing them?']"
RESET_BUTTON = "//button[.//span='Reset and Clear']"


def record_point(simulator, page, x, y, recorded):
    """Measures a point at (x, y) and waits until `recorded` cards are shown."""
    page.click_button("Point")
    wait_for("the point in progress", lambda: page.find("//article[@data-card='ongoing']//button[.='Capture']"))
    move(simulator, page, x, y)
    page.click_button("Capture")
    wait_for(f"{recorded} recorded cards", lambda: len(page.texts("article[data-card=recorded]")) == recorded)


def press_until(x11, title, key, done, alt=False):
    """Presses `key` on the window titled `title` until `done()` holds: a window shown a moment ago
    may not take the keyboard yet, and a key it missed is pressed again."""
    def pressed():
        if done():
            return True
        window = x11.find(title)
        if window:
            x11.focus(window)
            x11.key(key, alt=alt)
            time.sleep(0.5)
        return False
    wait_for(f"{key} on {title!r} to take effect", pressed)


def close_and_wait_for_the_question(x11, probe, asked_before):
    """Closes the main window as the window manager does; returns how many records the question
    said were not saved."""
    x11.close_window(wait_for("the main window", lambda: x11.find(MAIN_TITLE)))
    wait_for("the close question", lambda: len(probe.find("close-question", "main")) > asked_before
             and x11.find(CLOSE_QUESTION))
    return int(probe.find("close-question", "main")[-1][3])


def csv_files(home):
    return sorted(glob.glob(os.path.join(home, "Documents", "Teravane X-Y", "*.csv")))


def take_csv(home):
    """The one CSV file saved, read and removed (so that the next save is not asked to replace it)."""
    files = csv_files(home)
    assert len(files) == 1, files
    with open(files[0], encoding="utf-8") as f:
        text = f.read()
    os.remove(files[0])
    return text


def save_from_the_page(page, x11, home):
    """Saves through "Save to CSV" and closes its toast; returns the file's text."""
    save_csv_through_the_dialog(page, x11)
    page.close_toast("CSV recorded successfully")
    return take_csv(home)


def test_closing_the_main_window_with_nothing_unsaved_quits_at_once():
    with Folders() as folders, Program(folders, automation=False) as program, X11() as x11:
        probe = Probe(folders.probe)
        wait_for("the main page's state refresh", lambda: refresh_delivered(probe))
        x11.close_window(wait_for("the main window", lambda: x11.find(MAIN_TITLE)))
        assert program.wait() == 0
        assert probe.find("window-destroyed", "main")
        assert not probe.find("close-question"), probe.find("close-question")


def test_closing_or_clearing_with_measurements_not_saved_asks_first_and_each_answer_does_what_it_says():
    with a_station_with_the_device(skew_correction=True, call_id=8101) as \
            (simulator, program, driver, x11, probe, page, home):
        record_point(simulator, page, 12.5, -3.25, recorded=1)

        # The window's close asks; going back (Escape) keeps the window and the record.
        assert close_and_wait_for_the_question(x11, probe, 0) == 1
        picture = wait_for("the question's picture", lambda: probe.find("dialog-picture", "close-question"))
        with open(picture[0][3], "rb") as f:
            suite.save_artifact("close-question.png", f.read())
        press_until(x11, CLOSE_QUESTION, "Escape", lambda: probe.find("close-answer", "main", "go-back"))
        wait_for("the question gone", lambda: not x11.find(CLOSE_QUESTION))
        # Save, then the save dialog cancelled: back to the window.
        assert close_and_wait_for_the_question(x11, probe, 1) == 1
        press_until(x11, CLOSE_QUESTION, "Return", lambda: x11.find("Record Part"))
        press_until(x11, "Record Part", "Escape", lambda: probe.find("close-save", "main", "cancelled"))
        assert program.running() and not probe.find("window-destroyed", "main")
        assert csv_files(home) == []

        # "Reset and Clear Measurements" asks too; going back keeps the record.
        page.click_button("Set Origin")
        page.click(RESET_BUTTON + "[not(@disabled)]", "the reset button enabled")
        page.element(RESET_QUESTION, "the reset question")
        page.screenshot("reset-question.png")
        page.click(RESET_QUESTION + "//button[normalize-space()='Go Back']")
        wait_for("the reset question gone", lambda: not page.find(RESET_QUESTION))
        assert len(page.texts("article[data-card=recorded]")) == 1

        # Saved through "Save to CSV": the reset clears at once, unasked.
        assert "\nPoint,Point,12.50,-3.25," in save_from_the_page(page, x11, home)
        page.click(RESET_BUTTON + "[not(@disabled)]", "the reset button enabled")
        wait_for("the records cleared", lambda: page.texts("article[data-card=recorded]") == [])
        assert not page.find(RESET_QUESTION)

        # A record saved, then renamed, is not saved any more: the close asks, and saving from
        # the question writes the new name and closes the window.
        record_point(simulator, page, 20.0, 10.0, recorded=1)
        save_from_the_page(page, x11, home)
        page.type_over("//article[@data-card='recorded'][1]//input[@aria-label='Measurement name']", "Bore 7", then=TAB)
        wait_for("the renamed record", lambda: any(
            m.get("event") == "free-measurement-updated" and any(
                r.get("name") == "Bore 7" for r in m["payload"]["measurements"]) for m in probe.delivered("main")))
        assert close_and_wait_for_the_question(x11, probe, 2) == 1
        press_until(x11, CLOSE_QUESTION, "Return", lambda: x11.find("Record Part"))
        press_until(x11, "Record Part", "Return", lambda: probe.find("close-save", "main", "saved"))
        assert program.wait() == 0
        assert "\nPoint,Bore 7,20.00,10.00," in take_csv(home)


def test_discarding_from_the_close_question_quits_without_saving():
    with a_station_with_the_device(skew_correction=False, call_id=8201) as \
            (simulator, program, driver, x11, probe, page, home):
        record_point(simulator, page, 1.0, 2.0, recorded=1)
        record_point(simulator, page, 3.0, 4.0, recorded=2)
        assert close_and_wait_for_the_question(x11, probe, 0) == 2
        press_until(x11, CLOSE_QUESTION, "d", lambda: probe.find("close-answer", "main", "discard"), alt=True)
        assert program.wait() == 0
        assert csv_files(home) == []


if __name__ == "__main__":
    sys.exit(suite.run_suite("journeys", globals()))
