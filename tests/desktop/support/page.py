"""A page as an operator uses it, through the driver: elements found by what they show, clicked,
typed into and read. A selector is an XPath when it starts with "/" or "(", a CSS selector
otherwise."""

import contextlib
import json
import re
import time

from support import suite
from support.driver import Driver
from support.program import Probe, Program, refresh_delivered

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"  # the W3C key of an element reference
ENTER = "\ue007"
TAB = "\ue004"
HOME_KEY = "\ue011"
CONTROL = "\ue009"  # the driver lets go of a modifier at the end of each call


def button(text):
    """The selector of a button by its visible text."""
    return f"//button[normalize-space()='{text}']"


class Page:
    def __init__(self, driver):
        self.driver = driver

    def script(self, source):
        return self.driver.script(source)

    # --- elements --------------------------------------------------------------------------------

    def find(self, selector):
        """The element's reference, or None while there is none."""
        using = "xpath" if selector.startswith(("/", "(")) else "css selector"
        found = self.driver.session_call("POST", "/element", {"using": using, "value": selector}).get("value")
        return found.get(ELEMENT) if isinstance(found, dict) else None

    def element(self, selector, what=None, timeout=suite.WAIT):
        return suite.wait_for(what or f"the element {selector}", lambda: self.find(selector), timeout)

    def click_element(self, element):
        reply = self.driver.session_call("POST", f"/element/{element}/click", {})
        assert reply.get("value") is None, reply

    def click(self, selector, what=None):
        self.click_element(self.element(selector, what))

    def click_button(self, text, timeout=suite.WAIT):
        self.click_element(self.element(button(text), f"the button {text!r}", timeout))

    # --- fields ----------------------------------------------------------------------------------

    def keys(self, element, text):
        reply = self.driver.session_call("POST", f"/element/{element}/value", {"text": text})
        assert reply.get("value") is None, reply

    def type_over(self, selector, text, then=""):
        """Selects the field's text and types over it, then `then` (ENTER commits, TAB leaves)."""
        field = self.element(selector)
        self.driver.session_call("POST", f"/element/{field}/click", {})
        self.keys(field, CONTROL + "a")
        self.keys(field, text + then)

    def type_slowly(self, css, text):
        """Types over a field that shows the stored value only: one key at a time, each one waited
        for, as a person types."""
        field = self.element(css)
        self.keys(field, CONTROL + "a")
        for n in range(1, len(text) + 1):
            self.keys(field, text[n - 1])
            suite.wait_for(f"{text[:n]!r} in {css}", lambda: self.script(
                f"return document.querySelector({json.dumps(css)}).value;") == text[:n])

    def checkbox(self, label):
        return self.element(f"//label[normalize-space()={json.dumps(label)}]/input[@type='checkbox']",
                            f"the check box {label!r}")

    def checked(self, label):
        return self.script("return [...document.querySelectorAll('label')].find(l => l.textContent.trim() === "
                           f"{json.dumps(label)}).querySelector('input').checked;")

    def set_checkbox(self, label, on):
        if self.checked(label) != on:
            self.click_element(self.checkbox(label))

    def choose(self, select_css, option_text):
        """Picks an option of a select. The driver clicks the option itself, which selects it as the
        web view's own list would (the list is a window of its own that the driver cannot reach)."""
        select = self.element(select_css)
        xpath = f".//option[normalize-space()={json.dumps(option_text)}]"
        option = suite.wait_for(f"the option {option_text!r}", lambda: self.driver.session_call(
            "POST", f"/element/{select}/element", {"using": "xpath", "value": xpath}).get("value", {}).get(ELEMENT))
        self.click_element(option)
        suite.wait_for(f"{option_text!r} chosen", lambda: self.script(
            f"const s = document.querySelector({json.dumps(select_css)});"
            " return s.options[s.selectedIndex] && s.options[s.selectedIndex].textContent.trim();") == option_text)

    # --- what the page shows ---------------------------------------------------------------------

    def body_text(self):
        return self.script("return document.body ? document.body.innerText : '';") or ""

    def wait_for_text(self, text, timeout=suite.WAIT):
        return suite.wait_for(f"{text!r} on the page", lambda: text in self.body_text(), timeout)

    def text(self, css):
        """The element's text with its white space folded, or None."""
        return self.script(
            f"const e = document.querySelector({css!r}); return e ? e.innerText.replace(/\\s+/g, ' ').trim() : null;")

    def texts(self, css):
        return self.script(
            f"return [...document.querySelectorAll({css!r})].map(e => e.innerText.replace(/\\s+/g, ' ').trim());")

    def packed_texts(self, css):
        """The texts without any white space: how the page spaces its rows is not what is tested."""
        return [re.sub(r"\s+", "", t) for t in self.texts(css)]

    def position(self):
        """What the position bar shows for X and Y."""
        return (self.text("output[aria-label='X position']"), self.text("output[aria-label='Y position']"))

    def close_toast(self, text):
        """Closes the toast that shows `text`, unless it has closed by itself meanwhile."""
        def closed():
            if text not in self.body_text():
                return True
            close = self.find("button[toast-close]")
            if close:
                self.driver.session_call("POST", f"/element/{close}/click", {})
            return False
        suite.wait_for("the toast closed", closed)

    def screenshot(self, name):
        """Keeps the window's picture as the artefact `name`; returns its path."""
        time.sleep(0.5)  # for the picture only: let the view paint what the page has just shown
        picture = self.driver.screenshot()
        assert picture, "no screenshot"
        return suite.save_artifact(name, picture)


@contextlib.contextmanager
def started_main_page(folders, **env):
    """The program started on `folders` with `env`, its main page driven once the page's state
    refresh is complete: (program, probe, page)."""
    with Program(folders, **env) as program, Driver(program) as driver:
        probe = Probe(folders.probe)
        suite.wait_for("the main page's state refresh", lambda: refresh_delivered(probe))
        assert driver.switch_to_url("/index.html"), driver.handles()
        yield program, probe, Page(driver)
