"""Reading the station's widgets as a screen reader does: through the accessibility bus (AT-SPI).

Qt serves every widget's role, name, text, state and place on the accessibility bus. The screen
reader's side is set up here for the case, next to the station and outside it: a session bus of
the case's own (dbus-daemon), the accessibility bus on it (at-spi-bus-launcher, which starts the
bus and the registry, at-spi2-registryd, and writes the bus's address to the root window's
AT_SPI_BUS). The station gets the session bus's address and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in
its environment, as a desktop with a screen reader running gives it.

Qt 5 must find the accessibility bus's address on the root window when it starts: it asks the
session bus for the address as well, but the answer comes after it has registered its objects,
on a connection that was not yet made, and then never registers them again (the registry lists
no application). The bus's address is therefore waited for on the root window before the
station starts; the X server is started without resets (-noreset), so that the property stays
when the launcher's connection to it closes.

Texts are read exactly as the widgets hold them; places (extents) are in screen pixels, for
clicks with xdotool.
"""
import os
import shutil
import subprocess
import tempfile

from station_startup import Failure, log, stop_processes, wait_until

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class Node:
    """One accessible object as read at one moment: its role's name ("push button", "label",
    "dialog", "alert", "status bar", "text", "page tab", ...), name and states (names, e.g.
    "showing", "focused", "checked"); its text (the Text interface's whole text, or None) and
    place (x, y, w, h) in screen pixels are asked for when first used."""

    def __init__(self, reader, acc, role, name, states, depth, path):
        self.reader, self.acc, self.role, self.name = reader, acc, role, name
        self.states, self.depth, self.path = states, depth, path
        self._text = self._extents = False
        # Added to the place the bus gives: where the top-level it lies in stands on X less
        # where the bus places that top-level (see place_at).
        self.shift = (0, 0)

    @property
    def text(self):
        if self._text is False:
            self._text = self.reader.text_of(self.acc)
        return self._text

    @property
    def extents(self):
        if self._extents is False:
            self.read_place()
        return self._extents

    def read_place(self):
        """Reads the object's place anew (with its top-level's shift); returns it."""
        e = self.reader.extents_of(self.acc)
        self._extents = e and (e[0] + self.shift[0], e[1] + self.shift[1], e[2], e[3])
        return self._extents

    def place_at(self, x, y):
        """This top-level stands at (x, y) on the screen, as X says. Qt tells the bus a
        top-level's place as it last learnt it from the window manager; on a busy machine a
        dialog can stand there at (0, 0) long after it was placed, while the places of its
        widgets within it stay right. Its objects are placed from where X has it."""
        e = self.reader.extents_of(self.acc)
        if e:
            self.shift = (x - e[0], y - e[1])
            self._extents = (x, y, e[2], e[3])

    @property
    def words(self):
        """What the widget says on the screen: its text where it has one, else its name; an
        empty field its placeholder (which Qt gives as its description)."""
        if self.text:
            return self.text
        if self.name:
            return self.name
        if self.role in ScreenReader.TEXT_ROLES:
            try:
                return self.acc.get_description() or ""
            except Exception:
                return ""
        return self.name

    def centre(self):
        x, y, w, h = self.extents
        return x + w // 2, y + h // 2

    def __repr__(self):
        return "<%s %r%s at %s>" % (self.role, self.name,
                                    (" text %r" % self.text) if self.text not in (None, "", self.name) else "",
                                    self.extents)


class ScreenReader:
    """The case's session bus and accessibility bus, and the station's widgets read off it."""

    def __init__(self, xd):
        self.xd = xd
        self.procs = []
        self.runtime = None
        self.pid = None
        self.app = None
        self.scale = (1.0, 1.0)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               env=xd.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            raise Failure("the session bus (dbus-daemon) did not start")
        self.env = dict(xd.env, DBUS_SESSION_BUS_ADDRESS=address)
        self.env.pop("NO_AT_BRIDGE", None)
        # The accessibility bus's socket lies in a short folder of the case's own (the
        # launcher's runtime folder; under a long HOME its default path would not fit a socket's).
        self.runtime = tempfile.mkdtemp(prefix="vistrel-a11y-")
        self.procs.append(subprocess.Popen([LAUNCHER, "--launch-immediately"],
                                           env=dict(self.env, XDG_RUNTIME_DIR=self.runtime),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        a11y = wait_until("the accessibility bus's address on the root window (AT_SPI_BUS)",
                          lambda: self.root_property("AT_SPI_BUS"), 30, 0.1)
        log("accessibility bus at", a11y)
        # libatspi in this process reads the same buses.
        os.environ["DISPLAY"] = xd.name
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ.pop("NO_AT_BRIDGE", None)
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        self.Atspi = Atspi
        Atspi.init()
        # A busy station with sanitizers answers slowly: a call waits up to 20 s.
        Atspi.set_timeout(20000, 60000)

    def station_env(self):
        """What the station's environment gets: the session bus, and Qt's accessibility on."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.env["DBUS_SESSION_BUS_ADDRESS"],
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def root_property(self, name):
        """The root window's property `name` (a string), or None."""
        x11, dpy = self.xd.x11, self.xd.dpy
        import ctypes
        x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                           ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                           ctypes.POINTER(ctypes.c_void_p)]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XFree.argtypes = [ctypes.c_void_p]
        atom = x11.XInternAtom(dpy, name.encode(), 1)
        if not atom:
            return None
        typ, fmt, n, after, data = (ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(),
                                    ctypes.c_void_p())
        if x11.XGetWindowProperty(dpy, x11.XDefaultRootWindow(dpy), atom, 0, 4096, 0, 0, ctypes.byref(typ),
                                  ctypes.byref(fmt), ctypes.byref(n), ctypes.byref(after),
                                  ctypes.byref(data)) != 0 or not data.value:
            return None
        value = ctypes.string_at(data.value, n.value).decode(errors="replace") if fmt.value == 8 else None
        x11.XFree(data)
        return value or None

    def close(self):
        stop_processes(reversed(self.procs))
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)

    # ---- the station on the bus --------------------------------------------------------------

    def attach(self, station, timeout=120):
        """Waits until the station (its process) stands in the registry's list of applications
        with a shown window; returns its application object."""
        self.pid = station.proc.pid

        def registered():
            if not station.alive():
                raise Failure("the station ended (log: %s)" % station.log_path)
            return self.lookup_app(self.pid)
        self.app = wait_until("the station's application in the accessibility registry", registered, timeout, 0.3)
        log("station registered on the accessibility bus as", repr(self.app.get_name()))
        return self.app

    def lookup_app(self, pid):
        """The application of process `pid` in the registry now, or None (one look)."""
        desktop = self.Atspi.get_desktop(0)
        try:
            count = desktop.get_child_count()
        except Exception:
            return None
        for i in range(count):
            try:
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == pid:
                    # Nothing is cached in this process: every read asks the station.
                    app.set_cache_mask(self.Atspi.Cache.NONE)
                    return app
            except Exception:
                continue
        return None

    def alerts(self, app):
        """The shown top-levels of the application `app` that are alerts (message boxes):
        a role asked of each top-level, states and name of the alerts alone."""
        out = []
        try:
            n = app.get_child_count()
        except Exception:
            return out
        for i in range(n):
            try:
                kid = app.get_child_at_index(i)
                if kid is None or kid.get_role() != self.Atspi.Role.ALERT:
                    continue
            except Exception:
                continue
            node = self._read(kid, 1, (i,), showing=True)
            if node is not None:
                out.append(node)
        return out

    # Roles whose words are their text, not (only) their name.
    TEXT_ROLES = ("text", "password text", "entry", "spin button", "combo box", "paragraph",
                  "document text", "editbar")

    def _read(self, acc, depth, path, showing=False):
        """The object's role, name and states (with `showing`, None for one not shown: a
        hidden subtree costs one call)."""
        Atspi = self.Atspi
        try:
            states = {Atspi.StateType(s).value_nick for s in acc.get_state_set().get_states()}
            if showing and "showing" not in states:
                return None
            role = acc.get_role_name()
            name = acc.get_name() or ""
        except Exception:
            return None
        node = Node(self, acc, role, name, states, depth, path)
        if role not in self.TEXT_ROLES:
            node._text = None
        return node

    def shown(self, acc):
        """The object is shown (its "showing" state), read anew."""
        try:
            return acc.get_state_set().contains(self.Atspi.StateType.SHOWING)
        except Exception:
            return False

    def text_of(self, acc):
        try:
            t = acc.get_text_iface()
            return t.get_text(0, -1) if t is not None else None
        except Exception:
            return None

    def extents_of(self, acc):
        try:
            c = acc.get_component_iface()
            if c is None:
                return None
            e = c.get_extents(self.Atspi.CoordType.SCREEN)
        except Exception:
            return None
        # Qt gives places in its own pixels; the screen's are the scale factor times those.
        sx, sy = self.scale
        x0, y0 = int(round(e.x * sx)), int(round(e.y * sy))
        return x0, y0, int(round((e.x + e.width) * sx)) - x0, int(round((e.y + e.height) * sy)) - y0

    def nodes(self, root=None, showing=True):
        """Every accessible object under `root` (the station's application by default), depth
        first, read anew; with `showing` only those on the screen (a hidden widget's subtree is
        left out)."""
        if root is None and self.app is None:
            raise Failure("the station is not on the accessibility bus")
        out = []
        shift = root.shift if isinstance(root, Node) else (0, 0)
        stack = [(root.acc if isinstance(root, Node) else (root or self.app), 0, ())]
        while stack:
            acc, depth, path = stack.pop()
            node = self._read(acc, depth, path, showing and (depth > 0 or root is not None))
            if node is None:
                continue
            node.shift = shift
            if depth > 0 or root is not None:
                out.append(node)
            if node.role == "combo box":
                # A combo box's list is a popup of its own while open; the items the bus lists
                # under a closed one are not on the screen (Qt still says "showing").
                continue
            try:
                n = acc.get_child_count()
            except Exception:
                continue
            kids = []
            for i in range(n):
                try:
                    kid = acc.get_child_at_index(i)
                except Exception:
                    kid = None
                if kid is not None:
                    kids.append((kid, depth + 1, path + (i,)))
            stack.extend(reversed(kids))
        return out

    def windows(self, every_app=False, shown=True):
        """The station's windows on the screen (its application's shown children); with
        `every_app` those of every application in the registry (a second station's too); with
        `shown` False its hidden ones as well."""
        if self.app is None:
            raise Failure("the station is not on the accessibility bus")
        apps = [self.app]
        if every_app:
            desktop = self.Atspi.get_desktop(0)
            apps = [a for a in (desktop.get_child_at_index(i) for i in range(desktop.get_child_count())) if a]
        out = []
        for app in apps:
            try:
                n = app.get_child_count()
            except Exception:
                continue
            for i in range(n):
                try:
                    kid = app.get_child_at_index(i)
                except Exception:
                    continue
                node = kid and self._read(kid, 1, (i,))
                if node and (not shown or "showing" in node.states):
                    out.append(node)
        return out

    def find(self, role=None, name=None, words=None, contains=None, within=None, nodes=None):
        """The shown objects that match: role's name (one or a tuple), name exactly, words (text
        or name) exactly, or `contains` within the words."""
        roles = (role,) if isinstance(role, str) else role
        found = []
        for n in nodes if nodes is not None else self.nodes(within):
            if roles and n.role not in roles:
                continue
            if name is not None and n.name != name:
                continue
            if words is not None and n.words != words:
                continue
            if contains is not None and contains not in (n.words or ""):
                continue
            found.append(n)
        return found

    def wait_for(self, what, timeout, role=None, name=None, words=None, contains=None, within=None):
        """Waits until an object that matches is shown; returns the first one."""
        found = wait_until(what, lambda: self.find(role, name, words, contains, within), timeout, 0.3)
        return found[0]

    def texts(self, root):
        """The words of every shown object under `root` (a window, a box), in order."""
        return [n.words for n in self.nodes(root) if n.words]

    def click(self, node):
        """Clicks the middle of the object's place on the screen."""
        if not node.extents or node.extents[2] <= 0 or node.extents[3] <= 0:
            raise Failure("%r has no place on the screen to click" % (node,))
        self.xd.click(*node.centre())

    def calibrate(self, x_windows):
        """Works out the factor from Qt's pixels, in which the bus gives places, to the
        screen's (Qt's scale factor: the screen's dots per inch, QT_SCALE_FACTOR) from the main
        window's size as the bus and as X give it. Returns None (to be asked again) while the
        main window is not shown on both, or the two sizes are caught in a change (the factor
        across differs from the one down)."""
        self.scale = (1.0, 1.0)
        frames = [n for n in self.windows() if n.role == "frame" and n.extents]
        big = [w for w in x_windows if w[3] >= 300 and w[4] >= 200]
        if not frames or not big:
            return None
        main = max(frames, key=lambda n: n.extents[2] * n.extents[3])
        big = max(big, key=lambda w: w[3] * w[4])
        x, y, w, h = main.extents
        if w <= 0 or h <= 0:
            return None
        sx, sy = big[3] / float(w), big[4] / float(h)
        if abs(sx - sy) > 0.01 * sx:
            return None
        self.scale = (sx, sy)
        log("screen pixels per Qt pixel %.4f x %.4f (main window %s on the bus, %s on X)"
            % (self.scale + (main.extents, big[1:])))
        return self.scale


def describe(nodes, limit=40):
    """A short description of objects for a failure's message."""
    return "; ".join("%s %r" % (n.role, n.words) for n in nodes[:limit] if n.words)
