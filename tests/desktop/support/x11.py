"""Just enough of Xlib (through ctypes) to find a dialog by its title, give it the keyboard and
press keys or type a text on it, and close a window as the window manager's close button does, as
an operator would. The display is closed on leaving the block."""

import ctypes
import os
import subprocess
import tempfile
import time


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]  # XEvent is 24 longs


class X11:
    # Key names of the characters whose name is not the character itself.
    KEY_NAMES = {" ": "space", "-": "minus", ".": "period", "/": "slash", "_": "underscore", "~": "asciitilde",
                 ":": "colon"}

    def __init__(self):
        self.c = ctypes
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.x.XGetTransientForHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XkbKeycodeToKeysym.restype = ctypes.c_ulong
        self.x.XkbKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.c_int]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                      ctypes.POINTER(_Event)]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        # An X error (a window that went away meanwhile) must not end the test process.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.handler = handler_type(lambda display, event: 0)
        self.x.XSetErrorHandler(self.handler)
        self.display = self.x.XOpenDisplay(None)
        assert self.display, "no X display"

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        self.x.XCloseDisplay(self.display)

    def windows(self, window=None):
        c = self.c
        window = window or self.x.XDefaultRootWindow(self.display)
        root, parent, children, count = c.c_ulong(), c.c_ulong(), c.POINTER(c.c_ulong)(), c.c_uint()
        if not self.x.XQueryTree(self.display, window, c.byref(root), c.byref(parent), c.byref(children),
                                 c.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        return found + [w for child in found for w in self.windows(child)]

    def name(self, window):
        c = self.c
        name = c.c_char_p()
        if not self.x.XFetchName(self.display, window, c.byref(name)) or name.value is None:
            return None
        text = name.value.decode("utf-8", "replace")
        self.x.XFree(name)
        return text

    def find(self, title):
        for window in self.windows():
            if self.name(window) == title:
                return window
        return None

    def owner(self, window):
        """The window a dialog is transient for (its owner), or None."""
        owner = self.c.c_ulong()
        if not self.x.XGetTransientForHint(self.display, window, self.c.byref(owner)) or not owner.value:
            return None
        return owner.value

    def focus(self, window):
        self.x.XSetInputFocus(self.display, window, 2, 0)  # RevertToParent, CurrentTime

    def press(self, window, key):
        self.focus(window)
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(key.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x.XSync(self.display, 0)

    def key(self, name, shift=False, control=False, alt=False):
        """Presses the key `name` on the window that has the keyboard, with Shift, Control or Alt held."""
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(name.encode()))
        assert code, f"no key for {name!r}"
        held = [m for m, on in (("Shift_L", shift), ("Control_L", control), ("Alt_L", alt)) if on]
        held_codes = [self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(m.encode())) for m in held]
        for c in held_codes:
            self.xtst.XTestFakeKeyEvent(self.display, c, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        for c in reversed(held_codes):
            self.xtst.XTestFakeKeyEvent(self.display, c, 0, 0)
        self.x.XSync(self.display, 0)

    def close_window(self, window):
        """Asks `window` to close as a window manager does (WM_DELETE_WINDOW)."""
        event = _Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = self.x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XSync(self.display, 0)

    def type(self, window, text):
        self.focus(window)
        for ch in text:
            name = self.KEY_NAMES.get(ch, ch)
            keysym = self.x.XStringToKeysym(name.encode())
            code = self.x.XKeysymToKeycode(self.display, keysym)
            # A character on the shifted level of its key (capitals, the underscore) needs Shift.
            shift = self.x.XkbKeycodeToKeysym(self.display, code, 0, 0) != keysym
            self.key(name, shift=shift)
            time.sleep(0.02)


class OwnDisplay:
    """An X server (Xvfb) of its own, stopped on leaving the block; `name` is its DISPLAY value.
    The test runner gives each test one (run_suites.py); a test that kills a program and starts the
    next can give each program one too.

    Its number is one that no desktop takes by default: a desktop's own server is :0 (a second
    session :1, a forwarded one from :10), and a server of ours that took the first free number
    from :0 up would sit next to it, or, in a network namespace of its own, replace the socket file
    of the desktop's own display. So the numbers tried start high, at a place that depends on the
    process, and go up from there. The server reports when it is ready. It never resets: a test's
    program is often killed, and a client that connects while the server resets after its last
    client has gone can be left unread for good. It takes no lock files: the number is free when
    the server can take its socket in this network namespace, and lock files, shared by every
    namespace, would make servers started at the same moment in different namespaces refuse each
    other's number."""

    # Far above the numbers desktops, remote sessions and xvfb-run (:99) take by default.
    FIRST = 200
    SPREAD = 4000
    # A number another server holds makes this one end at once: the next is tried.
    ATTEMPTS = 50

    def __init__(self, screen="1920x1080x24"):
        self.screen = screen
        errors = ""
        first = self.FIRST + (os.getpid() * 7) % self.SPREAD
        for attempt in range(self.ATTEMPTS):
            number, errors = self._start(first + attempt)
            if number:
                self.name = f":{number}"
                return
        raise AssertionError(f"Xvfb did not start; it said: {errors.strip()[-2000:]}")

    def _start(self, number):
        read_end, write_end = os.pipe()
        with tempfile.TemporaryFile() as errors:
            self.server = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0",
                                            self.screen, "-nolisten", "tcp", "-noreset", "-nolock"],
                                           pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=errors)
            os.close(write_end)
            with os.fdopen(read_end) as reported:
                reported_number = reported.readline().strip()
            if reported_number:
                return reported_number, ""
            self.stop()
            errors.seek(0)
            return None, errors.read().decode(errors="replace")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()

    def stop(self):
        self.server.terminate()
        try:
            self.server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
