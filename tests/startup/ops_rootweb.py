"""Operator cases of the station run as root (as scripts/run.sh and CI run it): the payload's web
page on the settings dialog's encoder page, and closing the station while a folder it opened is
still on the desktop.

    encoder_page  settings -> "编码器设置" shows the page of a local web server of the test's
                  (its words read on the screen), the station keeps running, and closing it
                  through its title bar ends it with exit code 0 and "appCfg.ini" written
    close_viewer  settings -> "文件保存" -> "打开文件夹" opens the recording folder with the
                  desktop's handler (a program of the test's, reached through the real
                  xdg-open), which stays open; closing the station then ends it with exit code
                  0, no box on the screen, no crash report, and the opener left running

close_station(run) closes the station as an operator does (the close button of its title bar)
and checks the exit code and the configuration file; other modules may use it.
"""
import atexit
import glob
import http.server
import os
import subprocess
import tempfile
import threading
import time

import numpy as np
from PIL import Image, ImageOps

from station_startup import Case, Failure, crop, log, ocr_words, station_windows, wait_until


# ---- reading words and finding them on the screen -----------------------------------------------

def ocr_lines(img, lang, scale=2, invert=False):
    """The lines tesseract reads in an image (RGB array): list of (text without blanks, list of
    (char index, box)), box = (x0, y0, x1, y1) in the image's coordinates."""
    im = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8)).convert("L")
    if invert:
        im = ImageOps.invert(im)
    im = im.resize((im.width * scale, im.height * scale), Image.BICUBIC)
    border = 20
    im = ImageOps.expand(im, border=border, fill=255)
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        im.save(f.name)
        # One thread: on a busy machine tesseract's own threads slow it down a hundredfold.
        try:
            out = subprocess.run(["tesseract", f.name, "-", "-l", lang, "--psm", "11", "tsv"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                 env=dict(os.environ, OMP_THREAD_LIMIT="1"), timeout=120).stdout
        except subprocess.TimeoutExpired:
            raise Failure("tesseract took more than 2 minutes")
    lines = {}
    for row in out.splitlines()[1:]:
        cols = row.split("\t")
        if len(cols) < 12 or cols[0] != "5" or not cols[11].strip():
            continue
        key = tuple(int(c) for c in cols[1:5])
        x, y, w, h = (int(c) for c in cols[6:10])
        box = ((x - border) // scale, (y - border) // scale, (x + w - border) // scale,
               (y + h - border) // scale)
        lines.setdefault(key, []).append(("".join(cols[11].split()), box))
    result = []
    for words in lines.values():
        text, spans = "", []
        for word, box in words:
            spans.append((len(text), box))
            text += word
        result.append((text, spans))
    return result


def click_text(run, win, text, what, part=None):
    """Clicks the widget that says `text` (a button, a list entry, a box's choice; read on the
    accessibility bus) inside the station's window `win` (id, x, y, w, h), or inside the part
    (x, y, w, h) of it."""
    run.click_words(text, what, 30, win, part)


# ---- closing the station as an operator ---------------------------------------------------------

def main_window(run):
    """The station's main window as X sees it: its largest viewable window."""
    wins = station_windows(run.xd)
    if not wins:
        raise Failure("no window of the station on the screen")
    return max(wins, key=lambda w: w[3] * w[4])


def title_ink(strip):
    """What stands out of a part of the title strip: dark glyphs on the day theme's white
    strip, the light button faces on the night theme's dark one."""
    background = np.median(strip.reshape(-1, strip.shape[-1]), axis=0)
    return np.abs(strip - background).max(axis=2) > 100


def title_close_button(run):
    """Centre of the close button at the right end of the main window's title strip: the
    rightmost glyph drawn in the strip's top rows (in the night theme: the rightmost button
    face). The window's last few columns are left out: at a fractional scale factor the
    station draws a pixel short of its X window, and the screen's background shows there."""
    _, x, y, w, h = main_window(run)
    left0 = x + w - 244
    strip = crop(run.grab(), left0, y, 240, 44)
    ink = title_ink(strip)
    cols = np.where(ink.any(axis=0))[0]
    if cols.size == 0:
        raise Failure("no button in the title strip")
    right = cols[-1]
    left = right
    while left - 1 in cols or left - 2 in cols:
        left -= 1
    rows = np.where(ink[:, left:right + 1].any(axis=1))[0]
    return left0 + (left + right) // 2, y + (int(rows[0]) + int(rows[-1])) // 2


def close_station(run, timeout=60):
    """Closes the station through its title bar's close button, as an operator does, and waits
    for the process to end. Fails unless it ends with exit code 0, shows no window once its main
    window has gone (a box after the close), and has written its configuration file
    ("appCfg.ini", which the test wrote with a few keys: the station writes every key).
    Returns the exit code."""
    cfg = run.station.cfg
    before = os.stat(cfg).st_mtime_ns
    if not run.station.alive():
        raise Failure("the station had already ended (exit code %s)" % run.station.proc.returncode)
    main_id = main_window(run)[0]
    x, y = title_close_button(run)
    run.xd.click(x, y)
    log("clicked the title bar's close button at", (x, y))
    after_close = []
    last = set()

    def ended():
        nonlocal last
        if run.station.alive():
            # A window of the station still there at two looks after the main window has gone
            # (not one caught while the windows are being taken down).
            wins = station_windows(run.xd)
            ids = {w[0] for w in wins} if main_id not in [w[0] for w in wins] else set()
            if ids & last and run.station.alive():
                after_close.append(wins)
            last = ids
            return None
        return ("exit", run.station.proc.returncode)
    try:
        _, code = wait_until("the station to end after its close button", ended, timeout, 0.3)
    except Failure:
        run.grab()
        raise Failure("the station did not end after its close button; its windows now: %s"
                      % station_windows(run.xd))
    if after_close:
        raise Failure("windows shown after the main window closed: %s" % after_close[0])
    if code != 0:
        raise Failure("the station ended with exit code %d" % code)
    with open(cfg, encoding="utf-8", errors="replace") as f:
        keys = [line for line in f if "=" in line]
    if os.stat(cfg).st_mtime_ns == before or len(keys) < 30:
        raise Failure("appCfg.ini not written at close (%d keys)" % len(keys))
    log("station closed: exit code 0, appCfg.ini written with", len(keys), "keys")
    return code


def open_settings_page(run, page):
    """Opens the settings dialog from the tool bar and its page `page` (its list text)."""
    run.focus_station()
    win = run.open_from_tool_bar("icon_settings.png", "the settings dialog", 500, 400)
    log("settings dialog at", win[1:])
    # The page list is the dialog's left column.
    click_text(run, win, page, "the page list's entry " + page, part=(0, 0, int(320 * run.case.scale), win[4]))
    return win


# ---- the encoder page as root ---------------------------------------------------------------------

PAGE_WORDS = ("ENCODER", "PAGE", "4711")
PAGE = b"""<!DOCTYPE html><html><head><title>encoder</title></head>
<body style="background:#fff;color:#000;font:bold 72px sans-serif;margin:40px">
<p>ENCODER PAGE 4711</p></body></html>"""


class PageServer:
    """A local web server of the test's own: every request gets PAGE; requests are counted."""

    def __init__(self):
        server = self
        self.requests = 0

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests += 1
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(PAGE)))
                self.end_headers()
                self.wfile.write(PAGE)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()


def encoder_checks(run):
    # The payload's web address is the test's server (set before the station starts).
    server = PageServer()
    run.case.config.setdefault("connection", {})["payload_web_address"] = \
        "http://127.0.0.1:%d/" % server.port

    def encoder_page():
        if os.geteuid() != 0:
            log("note: not run as root; the station's set-up for root is not exercised")
        win = open_settings_page(run, "编码器设置")
        _, wx, wy, ww, wh = win

        def words():
            if not run.station.alive():
                raise Failure("the station ended after the encoder page opened (exit code %s)"
                              % run.station.proc.returncode)
            # The web page's words are pixels of the page, not a widget's text.
            return ocr_words(crop(run.grab(), wx, wy, ww, wh), PAGE_WORDS)
        text = wait_until("the web page's words on the encoder page", words, 60, 1.0)
        if server.requests == 0:
            raise Failure("the page was read without a request to the server")
        log("encoder page reads", repr(text))
        # The settings dialog closes; the station is still there.
        run.xd.key("Escape")
        wait_until("the settings dialog to close",
                   lambda: not [w for w in station_windows(run.xd) if w[0] == win[0]], 20)
        if not run.station.alive():
            raise Failure("the station ended (exit code %s)" % run.station.proc.returncode)

    return [("picture", run.check_picture), ("encoder page", encoder_page), ("close", lambda: close_station(run))]


# ---- closing while the desktop shows a folder opened by the station ------------------------------

HANDLER = """#!/bin/sh
# The desktop's folder viewer of the test: notes what it shows and the opener that started it,
# then stays open until the test releases it (at most 10 minutes).
dir=$(dirname "$0")
echo $PPID > "$dir/opener.pid"
printf 'opened %s\\n' "$1" >> "$dir/opened.log"
n=0
while [ ! -e "$dir/release" ] && [ $n -lt 6000 ]; do sleep 0.1; n=$((n + 1)); done
printf 'closed %s\\n' "$1" >> "$dir/opened.log"
"""


class Desktop:
    """A generic desktop's settings in a folder of the test's: its one application, the default
    for folders, is HANDLER. Put in the test's environment, which the X session and the
    station inherit, as a desktop session would."""

    def __init__(self, root):
        self.root = root
        os.makedirs(os.path.join(root, "data", "applications"), exist_ok=True)
        os.makedirs(os.path.join(root, "config"), exist_ok=True)
        script = os.path.join(root, "viewer.sh")
        with open(script, "w") as f:
            f.write(HANDLER)
        os.chmod(script, 0o755)
        with open(os.path.join(root, "data", "applications", "test-viewer.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test viewer\nExec=%s %%f\n"
                    "Terminal=false\nMimeType=inode/directory;\n" % script)
        with open(os.path.join(root, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ninode/directory=test-viewer.desktop\n")
        # The user's own settings, which come before the system's.
        os.environ.update({
            "XDG_CURRENT_DESKTOP": "X-Generic",
            "XDG_DATA_HOME": os.path.join(root, "data"),
            "XDG_CONFIG_HOME": os.path.join(root, "config")})
        for v in ("DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "BROWSER"):
            os.environ.pop(v, None)

    def log(self):
        try:
            with open(os.path.join(self.root, "opened.log")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def opener_pid(self):
        try:
            with open(os.path.join(self.root, "opener.pid")) as f:
                return int(f.read().strip())
        except (FileNotFoundError, ValueError):
            raise Failure("the desktop's viewer was not started")

    def release(self):
        try:
            open(os.path.join(self.root, "release"), "w").close()
        except OSError:
            pass


def running(pid):
    """The process exists and has not ended (a zombie has)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except FileNotFoundError:
        return False
    return stat[stat.rindex(")") + 2] != "Z"


def close_viewer_checks(run):
    desktop = Desktop(os.path.join(run.work, "desktop"))
    atexit.register(desktop.release)  # the viewer goes whatever happens to the test
    os.makedirs(run.rec, exist_ok=True)
    started = time.time()

    def open_folder():
        win = open_settings_page(run, "文件保存")
        # The page's first "打开文件夹" (top right) is the recording folder's.
        click_text(run, win, "打开文件夹", "the first \"打开文件夹\" button",
                   part=(win[3] // 2, 0, win[3] // 2, win[4] // 2))
        opened = "opened " + run.rec
        wait_until("the desktop's viewer showing the recording folder",
                   lambda: opened in desktop.log(), 30)
        log("viewer shows", run.rec, "opened by", desktop.opener_pid())
        run.xd.key("Escape")
        wait_until("the settings dialog to close",
                   lambda: not [w for w in station_windows(run.xd) if w[0] == win[0]], 20)

    def close_with_viewer():
        try:
            opener = desktop.opener_pid()
            close_station(run)
            dumps = [p for p in glob.glob(os.path.join(run.args.bin, "*.dmp"))
                     if os.stat(p).st_mtime >= started - 1]
            if dumps:
                raise Failure("crash report written: %s" % dumps)
            if not running(opener):
                raise Failure("the desktop's opener (pid %d) was ended with the station" % opener)
            if "closed " + run.rec in desktop.log():
                raise Failure("the viewer closed with the station")
            log("station closed with the viewer open; opener", opener, "still running")
        finally:
            desktop.release()
        wait_until("the viewer to close once released",
                   lambda: "closed " + run.rec in desktop.log(), 30)

    return [("picture", run.check_picture), ("open folder", open_folder), ("close with viewer", close_with_viewer)]


def register(CASES):
    CASES["encoder_page"] = Case(encoder_checks)
    CASES["close_viewer"] = Case(close_viewer_checks)
