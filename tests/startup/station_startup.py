#!/usr/bin/python3
"""Start-up test of the shipped station.

Starts the real `vistrel` binary from its output folder the way scripts/run.sh does (working
directory = the binary's folder, configuration named with --config), on an X server of its own
with a window manager (openbox), optionally a compositing manager (xcompmgr), or none at all.
Outside peers only: an MPEG-TS test stream sent to window 1's UDP port and the payload
simulator on the control link. Input goes in only through X (xdotool); the station is judged by
what its widgets say on the accessibility bus, as a screen reader reads them (roles, texts and
places exactly: a11y.py; the case runs the session bus and the accessibility bus for it), grabs
of the root window (ImageMagick `import`) for what only pixels show (the picture, the painted
"No Signal", a web page, overlaps), and the files it writes.

    station_startup.py --bin <build>/bin --case NAME [--work DIR] [--shots DIR]

The cases (CASES) are the start-ups here (wm, composite, bare, english, a11y_bus) and the operator's
tasks in the modules "ops_*.py" beside this file, each of which adds its cases with
register(CASES).

Every check waits for its condition up to a deadline and fails with a description and the last
screen grab saved next to the test's work folder.
"""
import argparse
import atexit
import ctypes
import faulthandler
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image, ImageOps

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(os.path.dirname(HERE), "peers")
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import test_ports  # noqa: E402



class Failure(Exception):
    pass


class UnexpectedBox(Failure):
    """The station shows a box the case did not open (see watch_boxes)."""


def log(*args):
    print("[%7.2f]" % (time.monotonic() - T0), *args, flush=True)


T0 = time.monotonic()


def free_port(kind=socket.SOCK_DGRAM):
    """A port free for UDP and TCP (whichever `kind` the caller means to use), reserved for this
    process while it runs: one of the suite's ports (support/test_ports.py), outside the
    kernel's own range and locked among every test process, as the C++ tests' are."""
    port = test_ports.reserve_port()
    if not port:
        raise Failure("no free port for the test")
    return port


# Deadlines are for a quiet machine; a build with sanitizers on two busy cores runs several
# times slower (the test's CTest entry sets the factor).
SLOW = float(os.environ.get("VISTREL_STARTUP_SLOW", "1"))


def _waits_end():
    """When the case's waits must have ended: the test's guard takes a case still running
    shortly before its CTest limit (VISTREL_TEST_LIMIT) as hung and ends it (hang_guard.py);
    the case ends before that with its checks, leaving time to stop the station, its peers and
    its display. None without a limit."""
    limit = float(os.environ.get("VISTREL_TEST_LIMIT", "0") or 0)
    if limit <= 0:
        return None
    sys.path.insert(0, os.path.dirname(HERE))
    from hang_guard import margin_of
    return T0 + limit - margin_of(limit) - 20 * SLOW


WAITS_END = _waits_end()


# How often a wait looks for a box the case did not open (seconds, not scaled: a box is met
# within seconds whatever the machine's load).
BOX_LOOK_EVERY = 1.0
_BOXES = {"look": None, "busy": False, "next": 0.0}


def watch_boxes(look):
    """From now on every wait (wait_until) calls look() about once a second, and once more
    before it gives up: look() raises UnexpectedBox where the station shows a box the case did
    not open, so that a case meeting one fails at once, quoting it, rather than waiting out
    every later check behind it. None stops the watch."""
    _BOXES["look"], _BOXES["next"] = look, 0.0


def _look_for_boxes(now=False):
    look = _BOXES["look"]
    if look is None or _BOXES["busy"] or (not now and time.monotonic() < _BOXES["next"]):
        return
    # Not again from a wait inside the look itself.
    _BOXES["busy"] = True
    try:
        look()
    finally:
        _BOXES["busy"] = False
        _BOXES["next"] = time.monotonic() + BOX_LOOK_EVERY


def wait_until(what, fn, timeout, interval=0.2):
    """Polls fn() until it returns a true value; returns it, or raises Failure after timeout
    (times the SLOW factor) and at least three looks (a slow look, such as reading a screen
    grab on a busy machine, can take much of the time). Past the case's end of waits
    (WAITS_END) a wait looks once more and fails, whatever its own bound. Every wait fails at
    once, with UnexpectedBox, when the station shows a box the case did not open (watch_boxes)."""
    timeout *= SLOW
    deadline = time.monotonic() + timeout
    cut = WAITS_END is not None and deadline > WAITS_END
    if cut:
        deadline = WAITS_END
    last = None
    looks = 0
    while True:
        _look_for_boxes()
        last = fn()
        looks += 1
        if last:
            return last
        if time.monotonic() > deadline and (looks >= 3 or cut):
            _look_for_boxes(now=True)
            if cut:
                raise Failure("the case's time ran out waiting for %s (its own bound: %.0f s)" % (what, timeout))
            raise Failure("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def stop_processes(procs):
    """Ends the processes (terminate, then kill what is still there after 10 s) and reaps them."""
    procs = list(procs)
    for p in procs:
        if p.poll() is None:
            p.terminate()
    for p in procs:
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


# ---- the X server and its managers ------------------------------------------------------------

class XDisplay:
    def __init__(self, wm, compositor, screen=(1920, 1080), scale=1):
        self.procs = []
        self.w, self.h = screen
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % (self.w, self.h),
             "-nolisten", "tcp", "-noreset"], pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            num = f.readline().strip()
        if not num:
            raise Failure("Xvfb did not start")
        self.name = ":" + num
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("XAUTHORITY", None)
        if scale != 1:
            self.env["QT_SCALE_FACTOR"] = str(scale)
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XInternAtom.restype = ctypes.c_ulong
        self.x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x11.XGetSelectionOwner.restype = ctypes.c_ulong
        self.x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(self.name.encode())
        if not self.dpy:
            raise Failure("cannot open display " + self.name)
        if compositor:
            self.spawn(["xcompmgr"])
            wait_until("the compositing manager", lambda: self.selection_owner("_NET_WM_CM_S0"), 20)
            log("compositing manager running")
        if wm:
            self.spawn(["openbox", "--sm-disable"])
            wait_until("the window manager", lambda: self.selection_owner("WM_S0"), 20)
            log("window manager running")

    def selection_owner(self, name):
        atom = self.x11.XInternAtom(self.dpy, name.encode(), 0)
        return self.x11.XGetSelectionOwner(self.dpy, atom)

    def spawn(self, argv, **kw):
        p = subprocess.Popen(argv, env=self.env, stdout=kw.pop("stdout", subprocess.DEVNULL),
                             stderr=kw.pop("stderr", subprocess.DEVNULL), **kw)
        self.procs.append(p)
        return p

    def run(self, argv, check=True):
        return subprocess.run(argv, env=self.env, check=check, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=60 * SLOW).stdout

    def grab(self):
        png = subprocess.run(["import", "-silent", "-window", "root", "png:-"], env=self.env,
                             check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             timeout=60 * SLOW).stdout
        from io import BytesIO
        return np.asarray(Image.open(BytesIO(png)).convert("RGB")).astype(np.int16)

    def key(self, *keys):
        self.run(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def click(self, x, y, button=1):
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        self.run(["xdotool", "click", str(button)])

    def close(self):
        stop_processes(reversed(self.procs))
        if self.dpy:
            self.x11.XCloseDisplay(ctypes.c_void_p(self.dpy))
            self.dpy = None
        self.xvfb.terminate()
        self.xvfb.wait(10)


# ---- peers and the station ----------------------------------------------------------------------

class Peers:
    """The stream sender (MPEG-TS of `kind`, see stream_sender.sh, to window 1's UDP port) and the
    payload simulator."""

    def __init__(self, env, video_port, seconds, frames_log=None, kind="ts"):
        self.procs = []
        self.stream = subprocess.Popen(
            ["bash", os.path.join(PEERS, "stream_sender.sh"), "live", kind, str(video_port),
             str(seconds), "1280x720", "30"], env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(self.stream)
        self.sim = subprocess.Popen(
            [sys.executable if sys.executable else "python3", os.path.join(PEERS, "payload_sim.py"),
             "payload", "--transport", "udp", "--port", str(free_port()), "--rate", "10"]
            + (["--log", frames_log] if frames_log else []),
            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(self.sim)
        line = self.sim.stdout.readline()
        ready = json.loads(line) if line else {}
        if ready.get("event") != "ready":
            raise Failure("payload simulator did not start: %r" % line)
        self.sim_port = int(ready["port"])
        log("payload simulator on UDP port", self.sim_port, "stream to UDP port", video_port)

    def close(self):
        stop_processes(self.procs)


class Station:
    """The station started as scripts/run.sh does (in the binary's folder), or as a desktop
    launcher does (`cwd`: another working folder, the binary named by its full path)."""

    def __init__(self, xd, bindir, work, config_lines, cfg_dir=None, env=None, cwd=None):
        self.work = work
        self.cfg = os.path.join(cfg_dir or work, "appCfg.ini")
        with open(self.cfg, "w", encoding="utf-8") as f:
            f.write("\n".join(config_lines) + "\n")
        self.log_path = os.path.join(work, "station.log")
        self.logf = open(self.log_path, "w")
        exe = os.path.join(os.path.abspath(bindir), "vistrel") if cwd else "./vistrel"
        self.proc = subprocess.Popen([exe, "--config", self.cfg], cwd=cwd or bindir,
                                     env=dict(xd.env, **(env or {})),
                                     stdin=subprocess.DEVNULL, stdout=self.logf, stderr=subprocess.STDOUT)
        log("station started, pid", self.proc.pid)

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        stop_processes([self.proc])
        self.logf.close()


# ---- reading the screen -----------------------------------------------------------------------

def save(img, path):
    Image.fromarray(np.clip(img, 0, 255).astype(np.uint8)).save(path)


def saturated(img):
    """Pixels of strong colour (the test picture's bars), not grey, black or white."""
    return (img.max(axis=2) - img.min(axis=2)) > 80


def picture_extent(img):
    """(x0, y0, x1, y1) of the area where the stream's colours cover most rows and columns,
    or None. Small coloured things (icons, a strip in a corner) do not count."""
    sat = saturated(img)
    cols = np.where(sat.mean(axis=0) > 0.25)[0]
    rows = np.where(sat.mean(axis=1) > 0.25)[0]
    if cols.size == 0 or rows.size == 0:
        return None
    return int(cols[0]), int(rows[0]), int(cols[-1]) + 1, int(rows[-1]) + 1


def text_bands(ink):
    """Heights of the horizontal bands of rows that hold ink pixels (ink: a boolean mask)."""
    rows = ink.sum(axis=1) >= 2
    bands, start = [], None
    for y, on in enumerate(list(rows) + [False]):
        if on and start is None:
            start = y
        elif not on and start is not None:
            bands.append(y - start)
            start = None
    return bands


def ocr(img, rotate=0, scale=3, line=False, lang="eng"):
    """Words tesseract reads in an image (RGB array), English or (lang "chi_sim") Chinese.
    Light text on a dark ground is inverted first; `line` reads one line of small text
    (sharpened to black and white)."""
    im = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8)).convert("L")
    if rotate:
        im = im.rotate(rotate, expand=True)
    if np.asarray(im).mean() < 128:
        im = ImageOps.invert(im)
    im = im.resize((im.width * scale, im.height * scale), Image.BICUBIC)
    if line:
        im = im.point(lambda v: 255 if v > 140 else 0)
    im = ImageOps.expand(im, border=20, fill=255)
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        im.save(f.name)
        out = subprocess.run(["tesseract", f.name, "-", "-l", lang, "--psm", "7" if line else "6"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                             timeout=60 * SLOW, env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout
    return out


def ocr_words(img, words, scales=(1, 2, 3), lang="eng"):
    """For words only pixels show (a web page, words a widget paints itself): the text
    tesseract reads in the image at the first of `scales` where every one of `words` is read,
    blanks folded; None where no scale reads them all. A caller reads again until they come."""
    text = ""
    for scale in scales:
        text = " ".join(ocr(img, scale=scale, lang=lang).split())
        if all(w in text for w in words):
            return text
    return None


def find_icon(img, png, top, bottom, scale=1):
    """Centre (x, y) of the tool-bar icon drawn from `png` between screen rows top..bottom.
    The icon is drawn scaled (the tool bar's icon size times the screen's scale factor), so
    every size from 24 to 64 px times the station's scale factor (QT_SCALE_FACTOR) is tried;
    the best match by the mean squared difference (a button's frame or highlight around the
    icon leaves some; a wrong place or size far more)."""
    icon = Image.open(png).convert("RGBA")
    strip = img[top:bottom].mean(axis=2).astype(np.float64)
    best = None
    for size in sorted({int(round(n * scale)) for n in range(24, 65)}):
        t = icon.resize((size, size), Image.LANCZOS)
        a = np.asarray(t).astype(np.float64)
        # The icon over the tool bar's white background.
        rgb = a[..., :3] * (a[..., 3:] / 255.0) + 255.0 * (1.0 - a[..., 3:] / 255.0)
        tmpl = rgb.mean(axis=2)
        h, w = tmpl.shape
        if h > strip.shape[0]:
            continue
        # SSD at every offset through FFT correlation.
        H, W = strip.shape
        fs = np.fft.rfft2(strip, s=(H + h, W + w))
        ft = np.fft.rfft2(tmpl[::-1, ::-1], s=(H + h, W + w))
        corr = np.fft.irfft2(fs * ft, s=(H + h, W + w))[h - 1:H, w - 1:W]
        sq = np.cumsum(np.cumsum(np.pad(strip ** 2, ((1, 0), (1, 0))), axis=0), axis=1)
        win = sq[h:, w:] - sq[:-h, w:] - sq[h:, :-w] + sq[:-h, :-w]
        ssd = (win - 2 * corr + (tmpl ** 2).sum()) / (h * w)
        y, x = np.unravel_index(np.argmin(ssd), ssd.shape)
        score = ssd[y, x]
        if best is None or score < best[0]:
            best = (score, int(x + w // 2), int(y + top + h // 2))
    if best is None or best[0] > 1600:
        raise Failure("icon %s not found on the tool bar (best difference %.0f)"
                      % (os.path.basename(png), best[0] if best else -1))
    return best[1], best[2]


# ---- the station's windows as X sees them -----------------------------------------------------

def station_windows(xd, skip=()):
    """Viewable windows of the station: list of (id, x, y, w, h), root coordinates, as xdotool
    gives them (for a window the window manager framed, its place is off by the frame's left
    and top edges: window_geometry has the true one). Those with an id in `skip` are left out
    unread (a process each: seconds for them all on a busy machine)."""
    out = xd.run(["xdotool", "search", "--onlyvisible", "--class", "vistrel"], check=False)
    wins = []
    for wid in out.split():
        if int(wid) in skip:
            continue
        g = xd.run(["xdotool", "getwindowgeometry", "--shell", wid], check=False)
        v = dict(line.split("=", 1) for line in g.split() if "=" in line)
        try:
            wins.append((int(wid), int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])))
        except (KeyError, ValueError):
            pass
    return wins


def window_geometry(xd, wid):
    """The window `wid`'s (id, x, y, w, h) as X has it now, its top left where it stands on
    the screen (xwininfo's absolute place; xdotool adds a frame's edges to it once more); None
    when it is gone."""
    info = xd.run(["xwininfo", "-id", str(wid)], check=False)
    v = {}
    for key, name in (("Absolute upper-left X", "x"), ("Absolute upper-left Y", "y"), ("Width", "w"),
                      ("Height", "h")):
        m = re.search(r"^\s*%s:\s*(-?\d+)" % key, info, re.M)
        if m:
            v[name] = int(m.group(1))
    if len(v) < 4:
        return None
    return int(wid), v["x"], v["y"], v["w"], v["h"]


def same_size(node, w, h):
    """An accessibility node's extents are of the size w x h, as X shows a window (a twentieth
    or 4 pixels off at most)."""
    return abs(node.extents[2] - w) <= max(4, w // 20) and abs(node.extents[3] - h) <= max(4, h // 20)


def flat_lower(text):
    """Words as compared with a case's own boxes: without blanks or case."""
    return "".join(text.split()).lower()


def norm_words(text):
    """Words as compared: blanks and a colon at the end left out."""
    return "".join(text.split()).rstrip(":：")


def crop(img, x, y, w, h):
    return img[max(0, y):y + h, max(0, x):x + w]


# ---- the checks ---------------------------------------------------------------------------------

class Case:
    """How a case's X server is set up (window manager, compositing manager, screen size), the
    station's language, configuration added to the common one ({section: {key: value}}), the
    station's scale factor (QT_SCALE_FACTOR), variables added to the station's environment, and
    its checks: checks(run) returns a list of (name, function). `elsewhere`: the station starts
    in a fresh empty working folder of its own (run.elsewhere), not in its binary's folder.
    `stream`: the kind of stream window 1 gets (stream_sender.sh's KIND). `boxes`: the boxes
    the case opens on purpose, each by words it holds (compared without blanks or case); any
    other box of the station fails the case at once (Run.look_for_boxes). `video_port_taken`:
    window 1's UDP port is held by another socket before the station starts."""

    def __init__(self, checks, wm=True, compositor=False, screen=(1920, 1080), language=0,
                 config=None, scale=1, env=None, elsewhere=False, stream="ts", boxes=(),
                 video_port_taken=False):
        self.checks, self.wm, self.compositor = checks, wm, compositor
        self.screen, self.language, self.config = screen, language, config or {}
        self.scale, self.env = scale, env or {}
        self.elsewhere = elsewhere
        self.stream = stream
        self.boxes = tuple(boxes)
        self.video_port_taken = video_port_taken


class Run:
    def __init__(self, args, name, case):
        self.args = args
        self.name = name
        self.case = case
        self.work = tempfile.mkdtemp(prefix="startup-%s-" % name, dir=args.work)
        # The folders the station writes to and its configuration file lie on a short path of
        # their own: the station's boxes name their files, and where such a box wraps its text (what the checks read)
        # must not depend on where the build lies. Removed after a case that passed (once the
        # small file systems mounted there are gone, see SmallDisk).
        self.short = tempfile.mkdtemp(prefix="vistrel-")
        self.rec = os.path.join(self.short, "rec")
        self.passed = False
        atexit.register(lambda: self.passed and shutil.rmtree(self.short, ignore_errors=True))
        self.last = None
        self.xd = None
        self.peers = None
        self.station = None
        self.reader = None
        self.edges = {}
        self.taken = None
        self.box_app = None
        self.box_app_found = None  # when the look for boxes first found the station on the bus
        self.box_seen = None  # when it first met a box the case did not open

    def grab(self):
        self.last = self.xd.grab()
        return self.last

    def config(self, video_port):
        cfg = {"common": {"play_video_on_start": "true", "language": str(self.case.language)},
               "connection": {"video1_play_address": "127.0.0.1", "video1_port": str(video_port),
                              "destination_address": "127.0.0.1",
                              "destination_port": str(self.peers.sim_port),
                              "local_bind_port": str(free_port())},
               "system_function": {"video_type": "3"},
               "dataSave": {"default_video_saving_directory": self.rec,
                            "default_record_open_directory": self.rec}}
        for section, values in self.case.config.items():
            cfg.setdefault(section, {}).update(values)
        lines = []
        for section, values in cfg.items():
            lines.append("[%s]" % section)
            lines += ["%s=%s" % kv for kv in values.items()]
        return lines

    def start(self):
        self.xd = XDisplay(wm=self.case.wm, compositor=self.case.compositor, screen=self.case.screen,
                           scale=self.case.scale)
        video_port = free_port()
        self.video_port = video_port
        if self.case.video_port_taken:
            # Another program's socket on the port, as the station starts.
            self.taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.taken.bind(("0.0.0.0", video_port))
            log("window 1's UDP port", video_port, "held by another socket")
        # The frames the simulator receives, one JSON line each (see sim_frames).
        self.frames_log = os.path.join(self.work, "sim-frames.jsonl")
        self.peers = Peers(self.xd.env, video_port, 600, self.frames_log, self.case.stream)
        # The screen reader's side (a session bus and the accessibility bus) is up before the
        # station starts, as on a desktop with a screen reader running.
        from a11y import ScreenReader
        self.reader = ScreenReader(self.xd)
        self.elsewhere = None
        if self.case.elsewhere:
            self.elsewhere = os.path.join(self.short, "elsewhere")
            os.makedirs(self.elsewhere)
        self.station = Station(self.xd, self.args.bin, self.work, self.config(video_port), cfg_dir=self.short,
                               env=dict(self.reader.station_env(), **self.case.env), cwd=self.elsewhere)
        watch_boxes(self.look_for_boxes)

    def look_for_boxes(self):
        """Raises UnexpectedBox, quoting it, where the station shows a message box (a top-level
        that tells the accessibility bus it is an alert) that is none of the case's own
        (Case.boxes). Looks at the station's top-levels on the bus once, without waiting: while
        the station is not yet in the registry there is nothing to look at."""
        if not self.station or not self.station.alive():
            return
        pid = self.station.proc.pid
        if self.box_app is None or self.box_app[0] != pid:
            app = self.reader.lookup_app(pid)
            if app is None:
                return
            self.box_app = (pid, app)
            self.box_app_found = time.monotonic()
        wanted = [flat_lower(b) for b in self.case.boxes]
        for node in self.reader.alerts(self.box_app[1]):
            words = [node.name] + [n.words for n in self.reader.nodes(node) if n.words]
            said = flat_lower("".join(words))
            if any(w in said for w in wanted):
                continue
            text = " | ".join(" ".join(w.split()) for w in words if w)
            if self.box_seen is None:
                self.box_seen = time.monotonic()
            raise UnexpectedBox("the station shows a box the case did not open: %r" % text)

    def say_windows(self):
        """Prints what the station's shown windows say on the accessibility bus (a box that
        stands is named in the failure)."""
        if not self.reader or self.reader.app is None or not self.station.alive():
            return
        try:
            from a11y import describe
            for w in self.reader.windows():
                print("  window %s %r at %s says: %s" % (w.role, w.name, w.extents,
                                                          describe(self.reader.nodes(w), 25)), flush=True)
        except Exception as e:
            print("  (the station's windows could not be read on the accessibility bus: %s)" % e, flush=True)

    def a11y(self):
        """The screen reader, once the station stands in the accessibility registry."""
        if self.reader.app is None:
            self.reader.attach(self.station)
            wait_until("the station's main window on the accessibility bus and on X",
                       lambda: self.reader.calibrate(station_windows(self.xd)), 120, 0.5)
        return self.reader

    def a11y_window(self, win):
        """The station's window on the accessibility bus that stands where X has the window
        `win` (id, x, y, w, h): the shown top-level whose place overlaps it most. A top-level
        just mapped may still stand on the bus where Qt first placed it (the window manager's
        move not yet told): where none overlaps, the one of the same size that no other X window
        of the station accounts for is taken."""
        # Where the window stands now: a box the station or the window manager moves just after
        # it is mapped is no longer where it was first seen.
        win = (win[0] and window_geometry(self.xd, win[0])) or win
        _, x, y, w, h = win
        best, best_share = None, 0.5
        tops = [n for n in self.a11y().windows(every_app=True) if n.extents]
        for n in tops:
            nx, ny, nw, nh = n.extents
            ox = min(x + w, nx + nw) - max(x, nx)
            oy = min(y + h, ny + nh) - max(y, ny)
            if ox <= 0 or oy <= 0:
                continue
            share = ox * oy / float(max(w * h, nw * nh))
            if share > best_share:
                best, best_share = n, share
        if best is not None:
            best.place_at(x, y)
            return best

        def placed(n):
            # Stands where some other X window of the station is.
            for o in station_windows(self.xd):
                if o[0] == win[0]:
                    continue
                nx, ny = n.extents[0], n.extents[1]
                if abs(nx - o[1]) <= 4 and abs(ny - o[2]) <= 4 and same_size(n, o[3], o[4]):
                    return True
            return False
        sized = [n for n in tops if same_size(n, w, h) and not placed(n)]
        if len(sized) != 1:
            return None
        sized[0].place_at(x, y)
        return sized[0]

    def window_title(self, win):
        """The title X has for the window `win` (id, x, y, w, h), or ""."""
        return self.xd.run(["xdotool", "getwindowname", str(win[0])], check=False).strip()

    def titled_words(self, title):
        """What the station's top-levels titled `title` say, shown or not (see window_words):
        for a window X showed that the station has hidden by the time the bus is asked, where
        its words are still what it showed. None where there is no such top-level."""
        if not title:
            return None
        reader = self.a11y()
        found = None
        for node in reader.windows(shown=False):
            if node.name == title:
                found = (found or "") + "".join(
                    norm_words(n.words) for n in [node] + reader.nodes(node, showing=False) if n.words)
        return found

    def scroll_to_words(self, text, what, scroll, win, part, timeout=60):
        """The topmost object in the X window `win` that says `text` (find_words, wherever it
        lies in the window's views), brought with scroll() until its middle stands in the
        window's part (x, y, w, h, from the window's top left) on the screen; returns it. Only
        its place is read again between the scrolls."""
        found = [self.wait_words(text, what + " (anywhere in the window)", timeout, win, anywhere=True)]
        here = (win[0] and window_geometry(self.xd, win[0])) or win
        x0, y0 = here[1] + part[0], here[2] + part[1]

        def inside():
            node = found[0]
            if not self.reader.shown(node.acc):
                # One caught on the page that was going: the page shown now is searched.
                node = found[0] = (self.find_words(text, win, anywhere=True) or [node])[0]
            if node.read_place():
                cx, cy = node.centre()
                if (x0 <= cx < x0 + part[2] and y0 <= cy < y0 + part[3]
                        and 0 <= cx < self.xd.w and 0 <= cy < self.xd.h):
                    return node
            scroll()
            return None
        return wait_until(what, inside, timeout, 0.3)

    def find_words(self, text, win=None, part=None, anywhere=False):
        """The shown objects of the station that say `text` (blanks and a colon at the end
        left out; where none says it exactly, those whose words begin with it), in the X window
        `win` (id, x, y, w, h) or the station's windows, with their middle in the window's part
        (x, y, w, h, from the window's top left; without a window, on the screen) and on the
        screen; topmost first."""
        reader = self.a11y()
        root = None
        if win is not None:
            root = self.a11y_window(win)
            if root is None:
                return []
        area = (0, 0, self.xd.w, self.xd.h)
        if win is not None and part is not None:
            # From where the window stands now (place_at).
            area = (root.extents[0] + part[0], root.extents[1] + part[1], part[2], part[3])
        elif part is not None:
            area = part
        want = norm_words(text)
        exact, begins = [], []
        for n in reader.nodes(root):
            said = norm_words(n.words or "")
            if not said or not said.startswith(want):
                continue
            if not n.extents or n.extents[2] <= 0 or n.extents[3] <= 0:
                continue
            cx, cy = n.centre()
            if not anywhere and not (area[0] <= cx < area[0] + area[2] and area[1] <= cy < area[1] + area[3]
                                     and 0 <= cx < self.xd.w and 0 <= cy < self.xd.h):
                continue
            (exact if said == want else begins).append(n)
        found = exact or begins
        return sorted(found, key=lambda n: (n.extents[1], n.extents[0]))

    def wait_words(self, text, what, timeout=30, win=None, part=None, anywhere=False):
        """Waits until an object of the station says `text` (find_words); returns the topmost."""
        return wait_until(what, lambda: (self.find_words(text, win, part, anywhere) or [None])[0], timeout, 0.3)

    def click_words(self, text, what, timeout=30, win=None, part=None):
        """Clicks the middle of the topmost object that says `text` (find_words), once shown."""
        node = self.wait_words(text, what, timeout, win, part)
        self.xd.click(*node.centre())
        log("clicked", repr(text), "at", node.centre(), "(%s)" % node.role)
        return node

    def status_words(self, left_half=False):
        """The texts of the main window's status bar (read on the accessibility bus), left to
        right, joined by " | "; with `left_half` those in the screen's left half alone."""
        reader = self.a11y()
        for w in reader.windows():
            if w.role != "frame":
                continue
            for bar in reader.find("status bar", within=w):
                labels = sorted((n for n in reader.nodes(bar) if n.words and n.extents
                                 and (not left_half or n.centre()[0] < self.xd.w // 2)),
                                key=lambda n: n.extents[0])
                return " | ".join(" ".join(n.words.split()) for n in labels)
        return ""

    def window_words(self, win):
        """What the station's window `win` (id, x, y, w, h), a box say: the words of its shown
        objects, in order, joined without blanks; None where it is not on the bus."""
        node = self.a11y_window(win)
        if node is None:
            return None
        return "".join(norm_words(t) for t in [node.name] + self.reader.texts(node))

    def shown_words(self, wins):
        """What the station's windows `wins` (id, x, y, w, h, as X shows them) say on the
        accessibility bus, one text each, None where one cannot be read. Each is read where the
        bus places it (window_words). A busy station's bus may still place a window where it
        first stood, (0, 0), or not yet count it as shown while X shows it: then, where the bus
        holds as many of the station's top-levels, shown or not, of those windows' sizes as
        there are windows, those are the windows, read from their widgets as they hold them, in
        the order of their places on the bus (where the count differs, which is which would be
        a guess: nothing is read)."""
        texts = [self.window_words(w) for w in wins]
        if None not in texts:
            return texts
        reader = self.a11y()

        def sized(n):
            return n.extents and any(same_size(n, w[3], w[4]) for w in wins)
        found = sorted((n for n in reader.windows(shown=False) if sized(n)), key=lambda n: n.extents[:2])
        if len(found) != len(wins):
            return texts
        return ["".join(norm_words(w.words) for w in reader.nodes(n, showing=False) if w.words) for n in found]

    def type_field(self, field, value, what, timeout=60):
        """Sets a line edit to `value` as the operator does: a click in it, every character
        selected and deleted, the value typed; field() finds the edit on the accessibility bus
        (a Node; None while it is not there). On a busy machine keys typed before the click's
        focus or a new dialog's activation has reached the station are lost, or a file dialog
        whose field has not the focus yet puts the bare name of the file the typed path selects
        in its place: it is done again until the field reads `value` on the bus, once what it
        reads stands still (a slow station may still be taking the keys typed)."""
        typed, seen = [0], [None]

        def done():
            node = field()
            if node is None or not node.extents or node.extents[2] <= 0 or node.extents[3] <= 0:
                return None
            text = node.text or ""
            if text == value:
                return True
            if typed[0] and text != seen[0]:
                seen[0] = text
                return None
            if typed[0]:
                log("the field reads %r after typing %r: typed again" % (text, value))
            typed[0] += 1
            seen[0] = text
            self.xd.click(*node.centre())
            self.xd.key("ctrl+a")
            self.xd.key("BackSpace")
            if value:
                self.xd.run(["xdotool", "type", "--delay", "30", value])
            return None
        wait_until(what, done, timeout, 0.5)

    def dialog_field(self, win):
        """The line edit of the station's dialog `win` (id, x, y, w, h) on the accessibility
        bus: its only one, else the one with the keyboard; None while there is none such."""
        node = self.a11y_window(win)
        # Not one behind it that it overlaps (the dialog not yet on the bus): the dialog's size.
        if node is None or not same_size(node, win[3], win[4]):
            return None
        edits = [n for n in self.reader.nodes(node) if n.role == "text"]
        if len(edits) > 1:
            edits = [n for n in edits if "focused" in n.states]
        return edits[0] if len(edits) == 1 else None

    def type_in_dialog(self, win, value, what):
        """Types `value` into the line edit of the dialog `win` (dialog_field; a file dialog's
        file name), until it reads `value` (type_field)."""
        self.type_field(lambda: self.dialog_field(win), value, what)

    def stop(self):
        watch_boxes(None)
        if self.station:
            self.station.stop()
        if self.reader:
            self.reader.close()
        if self.peers:
            self.peers.close()
        if self.xd:
            self.xd.close()
        if self.taken:
            self.taken.close()

    def fail_picture(self, name):
        # The screen as the failure left it (the last grab may be older).
        try:
            if self.xd:
                self.grab()
        except Exception as e:
            log("no screen grab at the failure:", e)
        if self.last is not None:
            path = os.path.join(self.work, name + ".png")
            save(self.last, path)
            return path
        return "(no grab)"

    # Window 1 shows the stream over most of its area.
    def check_picture(self, timeout=90):
        def full_picture():
            if not self.station.alive():
                raise Failure("the station ended (log: %s)" % self.station.log_path)
            e = picture_extent(self.grab())
            return e if e and e[2] - e[0] >= 1200 and e[3] - e[1] >= 700 else None
        e = wait_until("the stream drawn over window 1", full_picture, timeout, 0.5)
        log("picture in window 1 at", e)

    # Both edge buttons stand at the work area's edges, vertically centred, and show.
    def check_edge_buttons(self):
        def buttons():
            wins = [w for w in station_windows(self.xd) if 16 <= w[3] <= 26 and 34 <= w[4] <= 48]
            if len(wins) != 2:
                return None
            left, right = sorted(wins, key=lambda w: w[1])
            return left, right
        try:
            left, right = wait_until("two edge buttons", buttons, 30)
        except Failure:
            self.grab()
            raise
        mid = self.xd.h // 2
        for name, w, side_ok in (("status-pane button", left, left[1] <= 4),
                                 ("control-pane button", right, right[1] + right[3] >= self.xd.w - 4)):
            _, x, y, ww, hh = w
            if not side_ok:
                raise Failure("%s at x %d, not at the window's edge" % (name, x))
            if abs(y + hh // 2 - mid) > 80:
                raise Failure("%s at y %d, not centred on the work area (middle %d)" % (name, y, mid))
        # Shown windows are painted a moment later (long on a busy machine): look until they are.
        seen = {}

        def painted():
            img = self.grab()
            for name, w in (("status-pane button", left), ("control-pane button", right)):
                _, x, y, ww, hh = w
                area = crop(img, x, y, ww, hh)
                grey = ((area.max(axis=2) - area.min(axis=2)) < 25) & (area.mean(axis=2) > 50) & (area.mean(axis=2) < 200)
                white = (area.min(axis=2) > 200)
                if grey.mean() < 0.4 or white.sum() < 6:
                    seen["why"] = ("%s at (%d, %d) is not seen on the screen (grey %.2f, glyph pixels %d)"
                                   % (name, x, y, grey.mean(), white.sum()))
                    return False
            return True
        try:
            wait_until("both edge buttons painted", painted, 30, 0.5)
        except Failure:
            raise Failure(seen.get("why", "the edge buttons are not painted"))
        log("edge buttons at", left[1:3], right[1:3])
        return left, right

    # A click on the status-pane button shows the pane with its rows of names and values.
    def check_status_pane(self, button):
        _, x, y, ww, hh = button
        self.xd.click(x + ww // 2, y + hh // 2)

        def pane():
            wins = [w for w in station_windows(self.xd) if 200 <= w[3] <= 800 and w[4] >= 500 and w[1] <= 6]
            if not wins:
                return None
            _, px, py, pw, ph = wins[0]
            area = crop(self.grab(), px, py, pw, ph)
            light = area.min(axis=2) > 170
            bands = [b for b in text_bands(light) if 6 <= b <= 30]
            return (wins[0], bands) if len(bands) >= 15 else None
        win, bands = wait_until("the status pane with its rows", pane, 30, 0.5)
        log("status pane", win[1:], "with", len(bands), "text rows")

    def focus_station(self):
        # A click on the status bar gives the main window the keyboard without commanding the
        # payload.
        self.xd.click(self.xd.w // 2, self.xd.h - 8)

    def open_from_tool_bar(self, icon, what, min_w, min_h):
        """Clicks the tool-bar button drawn with `icon` and returns the window it opens."""
        # The station is up with its main window (a slow start is not a missing icon).
        self.a11y()
        # The tool bar is painted a moment after the window shows (long on a busy machine).
        seen = {}

        def found():
            try:
                scale = self.case.scale
                return find_icon(self.grab(), os.path.join(self.args.bin, "res", icon), 0, int(70 * scale), scale)
            except Failure as e:
                seen["why"] = str(e)
                return None
        try:
            x, y = wait_until("the tool-bar icon " + icon, found, 30, 0.5)
        except Failure:
            raise Failure(seen.get("why", "icon %s not found" % icon))
        before = {w[0] for w in station_windows(self.xd)}
        self.xd.click(x, y)

        def opened():
            new = [w for w in station_windows(self.xd) if w[0] not in before and w[3] > min_w and w[4] > min_h]
            return new[0] if new else None
        return wait_until(what, opened, 30)

    # The view-layout menu's items read at a normal size.
    def check_menu(self):
        _, mx, my, mw, mh = self.open_from_tool_bar("show_video.png", "the view-layout menu", 80, 80)
        seen = []

        def rows():  # the menu paints after it is mapped: its rows of text are waited for
            area = crop(self.grab(), mx + 45, my + 2, mw - 50, mh - 4)  # text column, icons left of it
            seen[:] = [b for b in text_bands(area.max(axis=2) < 110) if b >= 2]
            return len(seen) >= 4
        try:
            wait_until("the view-layout menu's texts", rows, 10)
        except Failure:
            pass  # judged below by what was seen last
        bands = seen
        self.xd.key("Escape")
        if len(bands) < 4 or sorted(bands)[len(bands) // 2] < 8:
            raise Failure("view-layout menu texts not readable: text rows %s px high" % bands)
        log("view-layout menu: text rows", bands, "px high")

    # The recording file dialog's texts stand at a normal size (their widgets 12 px high or more), in
    # the station's language (Qt's own texts of the dialog too).
    def check_file_dialog(self):
        wid = self.open_from_tool_bar("icon_openAvi2.png", "the file dialog", 300, 200)[0]
        if self.case.language == 1:
            expected = ("Look in", "File name", "Files of type", "Cancel")
        else:
            expected = ("查找范围", "文件名称", "文件类型", "取消")

        read = []

        def words():
            # The dialog's words as its widgets hold them (the accessibility bus), compared
            # without blanks.
            here = [w for w in station_windows(self.xd) if w[0] == wid]
            if not here:
                return None
            text = (self.window_words(here[0]) or "").lower()
            read[:] = [here[0][1:], text[:300]]
            found = [w for w in expected if "".join(w.split()).lower() in text]
            if len(found) < len(expected):
                return None
            node = self.a11y_window(here[0])
            sizes[:] = [(n.words, n.extents) for n in (self.reader.nodes(node) if node else [])
                        if n.extents and norm_words(n.words or "").lower() in wanted]
            return found
        wanted = [norm_words(w).lower() for w in expected]
        sizes = []
        try:
            wait_until("the file dialog's words", words, 20, 0.5)
        except Failure as e:
            raise Failure("%s; last read at %s: %r" % (e, read[0], read[1]) if read else str(e))
        finally:
            self.xd.key("Escape")
        small = [s for s in sizes if s[1][3] < 12]
        if small or not sizes:
            raise Failure("file dialog texts drawn small: %s" % (small or "no place of its texts"))
        log("file dialog reads", sizes)

    def media(self):
        mp4, jpg = [], []
        for root, _, files in os.walk(self.rec):
            mp4 += [os.path.join(root, f) for f in files if f.endswith(".mp4")]
            jpg += [os.path.join(root, f) for f in files if f.endswith(".jpg")]
        return sorted(mp4), sorted(jpg)

    def recorded(self, index):
        """The index-th recording (in name order) exists and holds pictures."""
        mp4 = self.media()[0]
        return len(mp4) > index and os.path.getsize(mp4[index]) > 30000

    def notice_shown(self, skip=()):
        """The recording notices shown (station_windows of the notice's size; `skip` as there)."""
        return [w for w in station_windows(self.xd, skip) if 330 <= w[3] <= 420 and 180 <= w[4] <= 260]

    # F9 starts, F9 stops, F10 takes a snapshot: one MP4 and one JPEG, whatever the notices do.
    def check_record_keys(self):
        self.focus_station()
        self.xd.key("F9")
        # Pictures in the file (a recording stopped before its first key frame leaves none).
        wait_until("a recording with pictures after F9", lambda: self.recorded(0), 30)
        self.xd.key("F9")
        self.xd.key("F10")
        wait_until("a snapshot after F9, F9, F10", lambda: len(self.media()[1]) == 1, 30)
        mp4, jpg = self.media()
        if len(mp4) != 1:
            raise Failure("F9, F9, F10 gave %d recordings: %s" % (len(mp4), mp4))
        wait_until("the recording notice", self.notice_shown, 20)
        # The keyboard stays with the main window while the notices show: F9 records again.
        self.xd.key("F9")
        wait_until("a second recording while the notices show", lambda: self.recorded(1), 30)
        self.xd.key("F9")
        log("F9, F9, F10:", [os.path.basename(p) for p in mp4 + jpg])

    # In full screen (F8) F9 still records.
    def check_fullscreen_record(self):
        self.focus_station()
        have = len(self.media()[0])
        self.xd.key("F8")

        def fullscreen():
            # The white title strip is gone: the top rows show the video area.
            return self.grab()[5:40].mean() < 150
        wait_until("full screen after F8", fullscreen, 20)
        self.xd.key("F9")
        wait_until("a recording started by F9 in full screen", lambda: self.recorded(have), 30)
        self.xd.key("F9")
        self.xd.key("Escape")
        log("F9 records in full screen")

    # In English the side tabs read "Control" and "Extended Control".
    def check_side_tabs(self, ctrl_button):
        _, x, y, ww, hh = ctrl_button
        self.xd.click(x + ww // 2, y + hh // 2)

        def tabs():
            wins = [w for w in station_windows(self.xd) if 14 <= w[3] <= 30 and 150 <= w[4] <= 260]
            if not wins:
                return None
            # The tabs' words as the tab bar holds them (the accessibility bus).
            node = self.a11y_window(wins[0])
            if node is None:
                return None
            said = [n.words for n in self.reader.nodes(node) if n.role == "page tab" and n.words]
            return said if "Control" in said and "Extended Control" in said else None
        flat = wait_until("the side tabs' words", tabs, 30, 0.5)
        log("side tabs read", repr(flat))


    # The station stands in the accessibility registry with its main window, and what the bus
    # says of its widgets matches the screen: the main window's place is X's, the status bar
    # says whether window 1 is connected, and the two edge buttons stand where X has their windows.
    def check_accessibility(self):
        reader = self.a11y()
        frames = [n for n in reader.windows() if n.role == "frame"]
        if not frames:
            raise Failure("the station's application on the accessibility bus shows no main window")
        main = max(frames, key=lambda n: n.extents[2] * n.extents[3])
        big = max(station_windows(self.xd), key=lambda w: w[3] * w[4])
        if any(abs(a - b) > 2 for a, b in zip(main.extents, big[1:])):
            raise Failure("the main window at %s on the accessibility bus, at %s on X" % (main.extents, big[1:]))
        status = wait_until("the status bar's words about window 1", lambda: [
            n for n in reader.find("label", within=reader.find("status bar", within=main)[0])
            if n.name.startswith("视频1")], 60, 0.5)[0]
        log("main window %r at %s, status bar says %r" % (main.name, main.extents, status.name))
        buttons = {n.name: n for n in reader.find("push button") if n.name in ("<", ">")}
        edges = [w for w in station_windows(self.xd) if 16 <= w[3] <= 26 and 34 <= w[4] <= 48]
        for face, node in sorted(buttons.items()):
            if not any(all(abs(a - b) <= 2 for a, b in zip(node.extents, w[1:])) for w in edges):
                raise Failure("edge button %r at %s on the accessibility bus; X has the edge buttons at %s"
                              % (face, node.extents, [w[1:] for w in edges]))
        if len(buttons) != 2:
            raise Failure("edge buttons on the accessibility bus: %s" % sorted(buttons))
        log("edge buttons on the bus at", [buttons[f].extents for f in ">" "<"])

    # The edge buttons, kept for the checks that click them.
    def edge_buttons(self):
        # The station is up (it stands in the accessibility registry with its windows) before
        # its edge buttons are looked for: a slow start is not a missing button.
        self.a11y()
        self.edges["left"], self.edges["right"] = self.check_edge_buttons()

    def needs_edges(self, fn):
        def check():
            if not self.edges:
                raise Failure("no edge button to click")
            fn()
        return check

    def first_checks(self):
        return [("picture", self.check_picture), ("edge buttons", self.edge_buttons)]


def base_checks(run):
    return run.first_checks() + [
        ("status pane", run.needs_edges(lambda: run.check_status_pane(run.edges["left"])))]


CASES = {
    "wm": Case(lambda run: base_checks(run) + [
        ("menu", run.check_menu), ("file dialog", run.check_file_dialog),
        ("record keys", run.check_record_keys), ("full screen", run.check_fullscreen_record)]),
    "composite": Case(base_checks, compositor=True),
    "bare": Case(base_checks, wm=False),
    "a11y_bus": Case(lambda run: [("accessibility bus", run.check_accessibility)]),
    "english": Case(lambda run: run.first_checks() + [
        ("side tabs", run.needs_edges(lambda: run.check_side_tabs(run.edges["right"])))],
        language=1),
}


def load_cases():
    """Adds the cases of the modules "ops_*.py" beside this file (each has register(CASES))."""
    import importlib
    sys.path.insert(0, HERE)
    sys.modules.setdefault("station_startup", sys.modules[__name__])
    for f in sorted(os.listdir(HERE)):
        if f.startswith("ops_") and f.endswith(".py"):
            importlib.import_module(f[:-3]).register(CASES)


def main():
    # The stacks of this script's threads on SIGUSR1: the test's guard asks for them when the
    # case runs into its limit (tests/hang_guard.py).
    faulthandler.register(signal.SIGUSR1, all_threads=True)
    load_cases()
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, help="the build's output folder holding vistrel")
    ap.add_argument("--case", required=True, choices=sorted(CASES))
    ap.add_argument("--work", default=os.getcwd())
    ap.add_argument("--shots", help="a folder for the last screen grab of every check that passed")
    args = ap.parse_args()
    run = Run(args, args.case, CASES[args.case])
    failures = []
    checks = run.case.checks(run)
    try:
        run.start()
        # Every check runs, so that one run shows everything that is wrong.
        for i, (name, check) in enumerate(checks):
            try:
                check()
                if args.shots and run.last is not None:
                    os.makedirs(args.shots, exist_ok=True)
                    save(run.last, os.path.join(args.shots, "%s-%s.png" % (args.case, name.replace(" ", "-"))))
            except Failure as e:
                shot = run.fail_picture("failure-" + name.replace(" ", "-"))
                failures.append(name)
                print("FAIL (%s): %s - screen: %s" % (name, e, shot), flush=True)
                run.say_windows()
                if not run.station.alive():
                    break
                if isinstance(e, UnexpectedBox):
                    # Every later check would meet the same box.
                    print("the later checks are not run: %s" % (", ".join(n for n, _ in checks[i + 1:]) or "none"),
                          flush=True)
                    break
    except Failure as e:
        failures.append("start")
        print("FAIL (start):", e, flush=True)
    finally:
        run.stop()
        if run.station:
            with open(run.station.log_path, errors="replace") as f:
                lines = f.readlines()
            errors = [l for l in lines if "ERROR: AddressSanitizer" in l or "runtime error" in l]
            if errors:
                print("station log shows sanitizer errors:", *errors[:5], sep="\n  ")
                failures.append("sanitizer")
    if not failures:
        shutil.rmtree(run.work, ignore_errors=True)
        run.passed = True
        print("PASS", args.case)
        return 0
    print("FAILED checks:", ", ".join(failures), "- work folder", run.work, "and", run.short)
    return 1


if __name__ == "__main__":
    sys.exit(main())
