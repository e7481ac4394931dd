"""A WebKitWebDriver session attached to the running program, and the page bridge reached through
it as the page's own bindings reach it."""

import base64
import json
import socket
import subprocess
import urllib.error
import urllib.request

from support import suite
from support.program import first_reply, free_port, reply_to


# Keeps one corner pixel changing (opacity 0.001 and 0.002: nothing a picture shows) every 50 ms.
REPAINT_START = """
const dot = document.createElement('div');
dot.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;background:#000;opacity:0.001;' +
                    'pointer-events:none;z-index:2147483647';
document.documentElement.appendChild(dot);
window.__tabulonRepaint = {dot, timer: setInterval(() => {
  dot.style.opacity = dot.style.opacity === '0.001' ? '0.002' : '0.001';
}, 50)};
return true;
"""
REPAINT_STOP = """
const repaint = window.__tabulonRepaint;
if (repaint) { clearInterval(repaint.timer); repaint.dot.remove(); delete window.__tabulonRepaint; }
return true;
"""


class Driver:
    """Closed on leaving the block."""

    def __init__(self, program):
        self.port = free_port()
        self.process = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}", f"--target=127.0.0.1:{program.inspector}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            suite.wait_for("the driver", self._up)
            self.session = suite.wait_for("a driver session", self._new_session)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def _up(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                return True
        except OSError:
            return False

    def _new_session(self):
        # The driver answers once the program's automation has started: after its start-up.
        reply = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {}}}},
                          timeout=3 * suite.WAIT)
        return reply.get("value", {}).get("sessionId")

    def call(self, method, path, body=None, timeout=suite.WAIT):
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
        """Makes the window whose page address ends with `url_suffix` the current one; False when
        there is none (yet)."""
        for handle in self.handles():
            self.session_call("POST", "/window", {"handle": handle})
            url = self.session_call("GET", "/url").get("value")
            # A window that closed meanwhile answers with an error object instead of its address.
            if isinstance(url, str) and url.endswith(url_suffix):
                return True
        return False

    def open_main_page(self, probe):
        """Drives the main page once it has had its first reply."""
        suite.wait_for("the main window's first reply", lambda: first_reply(probe))
        suite.wait_for("the main page", lambda: self.switch_to_url("/index.html"))

    def script(self, source):
        return self.session_call("POST", "/execute/sync", {"script": source, "args": []}).get("value")

    def screenshot(self):
        """The current window's picture as PNG bytes, or None."""
        # The driver takes the picture at the view's next paint, and a view painted by the processor
        # paints only what changes: on a still page it would wait for good. A pixel in a corner,
        # all but transparent, changes until the picture is taken.
        self.script(REPAINT_START)
        try:
            picture = self.session_call("GET", "/screenshot").get("value")
        finally:
            self.script(REPAINT_STOP)
        return base64.b64decode(picture) if picture else None

    def post(self, message):
        """Posts `message` (a value made JSON text) to the bridge, as the page's bindings do."""
        self.script(f"window.webkit.messageHandlers.tabulon.postMessage({json.dumps(json.dumps(message))});")

    def invoke(self, command, payload=None, call_id=4000000000):
        """Invokes a command from the page, without waiting for its reply."""
        self.post({"kind": "invoke", "id": call_id, "cmd": command, "payload": payload or {}})

    def close(self):
        self.process.kill()
        self.process.wait(timeout=suite.WAIT)


class Bridge:
    """A window's page bridge as a test uses it: each call a command invoked from the page under an
    id of its own, and its reply waited for."""

    def __init__(self, driver, probe, label="main", first_id=4100000000):
        self.driver = driver
        self.probe = probe
        self.label = label
        self.next_id = first_id

    def call(self, command, payload=None):
        self.next_id += 1
        call_id = self.next_id
        self.driver.invoke(command, payload, call_id)
        return suite.wait_for(f"the reply to {command}", lambda: reply_to(self.probe, self.label, call_id))
