"""Operator cases of telemetry saving and the firmware upgrade on the shipped station.

telem_full_disk: the telemetry folder lies on a small file system (a tmpfs of 3 MB, mounted by
    the test as root, mostly taken by a filler file). The control link to the payload
    simulator opens at start-up; the plot dialog's "保存遥测数据" starts saving and the payload
    sends 100 records a second, so the disk fills within a second. The operator must get one
    box naming the file and the system's reason, the files must end with whole lines, no file
    may be made while the disk is full, and once the filler is removed saving must go on into
    one new file of each kind.
close_during_upgrade: settings -> "固件升级": a firmware file of 62,500 blocks is chosen and
    sent to the payload simulator over the UDP control link; the dialog is closed (Esc) while
    the transfer runs. The first close of the station (its title bar's close button) asks;
    "等待升级完成" keeps the station and the transfer going; the second close, answered
    "中止升级并关闭", ends the station with exit code 0.
close_settings_open: the same with the settings dialog left open over the station while the
    upgrade runs (the dialog blocks the main window): the title strip's close button still
    asks; after "等待升级完成" the dialog stays and the transfer goes on; the window manager's close
    asks again, and "中止升级并关闭" ends the station with exit code 0 and its "appCfg.ini" written.
close_settings_open_idle: the settings dialog open, no upgrade: a press on the title strip beside
    its close button and a release on the button, both handled late (the station stopped
    meanwhile, as a GUI thread busy with video holds them), close nothing; the title strip's
    close button then ends the station with exit code 0 and its "appCfg.ini" written.
close_settings_open_core: the same with the station taking the mouse as core X events (not
    through the X input extension).

Each case prints what it saw (files, their lines, the box's words, the blocks sent).
"""
import ctypes
import glob
import json
import os
import signal
import threading
import time

import numpy as np

from station_startup import Failure, Case, crop, log, station_windows, wait_until
from ops_record import SmallDisk, flat, read_window, says
from ops_rootweb import click_text, main_window, open_settings_page, title_close_button


def telem_files(root):
    return sorted(p for p in glob.glob(os.path.join(root, "**", "*"), recursive=True)
                  if p.endswith(".dat") or p.endswith("_params.csv"))


def broken_lines(path):
    """Why a telemetry file is not made of whole lines (None when it is)."""
    with open(path, "rb") as f:
        data = f.read()
    if not data:
        return "%s is empty" % path
    if not data.endswith(b"\r\n"):
        return "%s ends in a torn line: ...%r" % (path, data[-40:])
    lines = data.split(b"\n")[:-1]
    if path.endswith(".dat"):
        bad = [len(l) + 1 for l in lines if len(l) + 1 != 211]
        return "%s has lines of %s bytes" % (path, bad[:5]) if bad else None
    for i, l in enumerate(lines[1:], 1):
        if not l.startswith(b"%d, " % i):
            return "%s: row %d reads %r" % (path, i, l[:30])
    return None


def line_count(path):
    with open(path, "rb") as f:
        return f.read().count(b"\n")


def sim_command(run, cmd):
    run.peers.sim.stdin.write(json.dumps(cmd) + "\n")
    run.peers.sim.stdin.flush()


def drain_sim(run):
    """Reads the simulator's output lines as they come: it prints a line per upgrade status,
    and a pipe nobody reads would stop it once full."""
    if getattr(run, "sim_drained", False):
        return
    run.sim_drained = True

    def read():
        for _ in run.peers.sim.stdout:
            pass
    threading.Thread(target=read, daemon=True).start()


def new_windows(run, before, min_w=200, min_h=100):
    return [w for w in station_windows(run.xd) if w[0] not in before and w[3] >= min_w and w[4] >= min_h]


def telem_full_disk_checks(run):
    root = os.path.join(run.short, "telem")
    disk = SmallDisk(root, 24)
    run.case.config.setdefault("dataSave", {}).update(
        {"default_telemetry_saving_directory": root, "telemetry_saving_option": "15"})
    state = {}

    def start_saving():
        run.focus_station()
        plot = run.open_from_tool_bar("icon_chart.png", "the plot dialog", 300, 200)
        state["before"] = {w[0] for w in station_windows(run.xd)}
        # The station sends nothing on its own: the payload is told where it is.
        with open(run.station.cfg, encoding="utf-8") as f:
            port = [l.split("=", 1)[1].strip() for l in f if l.startswith("local_bind_port=")][0]
        sim_command(run, {"cmd": "station", "to": "127.0.0.1:" + port})
        sim_command(run, {"cmd": "rate", "hz": 100})
        click_text(run, plot, "保存遥测数据", "the plot dialog's \"保存遥测数据\"")

    def told_once():
        if "before" not in state:
            raise Failure("saving was never started")
        box = wait_until("a box about the telemetry files", lambda: new_windows(run, state["before"]), 60, 0.5)[0]
        words = flat(read_window(run, box, "the box's reason", lambda t: says("No space left on device", t)))
        log("box reads", repr(words[:200]))
        with open(run.station.log_path, errors="replace") as f:
            text = f.read()
        told = text.count("telemetry saving:")
        if told != 1 or "No space left on device" not in text[text.find("telemetry saving:"):]:
            raise Failure("the station's log tells the full disk %d times, or without the reason" % told)
        if not says("No space left on device", words):
            raise Failure("the box does not give the system's reason: %r" % words[:200])
        state["box"] = box
        state["at_full"] = telem_files(root)
        log("files when full:", [(os.path.basename(p), line_count(p)) for p in state["at_full"]])

    def nothing_while_full():
        if "at_full" not in state:
            raise Failure("the disk was never told full")
        # Three more seconds of records at 100 a second on the full disk.
        marker = time.time()
        wait_until("three seconds on the full disk", lambda: time.time() - marker >= 3, 10, 0.5)
        files = telem_files(root)
        if files != state["at_full"]:
            raise Failure("files made on the full disk: %s" % sorted(set(files) - set(state["at_full"])))
        if not files or len(files) > 2:
            raise Failure("%d telemetry files on the full disk: %s" % (len(files), files))
        for p in files:
            why = broken_lines(p)
            if why:
                raise Failure(why)
        boxes = new_windows(run, state["before"])
        if len(boxes) != 1:
            raise Failure("%d boxes on the screen: %s" % (len(boxes), boxes))
        log("full disk: %d files, each of whole lines, one box" % len(files))

    def room_again():
        if "at_full" not in state:
            raise Failure("the disk was never told full")
        os.remove(os.path.join(root, "filler"))
        fresh = wait_until("one new file of each kind after the disk has room",
                           lambda: [p for p in telem_files(root) if p not in state["at_full"]]
                           if len(telem_files(root)) == len(state["at_full"]) + 2 else None, 30, 0.5)
        counts = {p: line_count(p) for p in fresh}
        wait_until("records going into the new files",
                   lambda: all(line_count(p) >= counts[p] + 100 for p in fresh), 30, 0.5)
        # The payload stops sending and the files are judged once they stand still: a row the
        # station is writing at the moment of the read may show half of it (tmpfs makes a write
        # visible page by page).
        sim_command(run, {"cmd": "rate", "hz": 0})
        sizes = {"last": None}

        def standing_still():
            now = [os.path.getsize(p) for p in fresh]
            still, sizes["last"] = now == sizes["last"], now
            return still
        wait_until("the new files standing still once the payload stopped sending", standing_still, 30, 1.0)
        if len(telem_files(root)) != len(state["at_full"]) + 2:
            raise Failure("more files after room came back: %s" % telem_files(root))
        for p in fresh:
            why = broken_lines(p)
            if why:
                raise Failure(why)
        log("room again: new files", [(os.path.basename(p), line_count(p)) for p in fresh])
        disk.release()

    return [("picture", run.check_picture), ("start saving", start_saving), ("told once", told_once),
            ("nothing while full", nothing_while_full), ("room again", room_again)]


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def wm_close(run, win):
    """Asks the window manager to close the window `win` as a task bar or a key binding does
    (_NET_CLOSE_WINDOW to the root window): the window manager sends it WM_DELETE_WINDOW."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(run.xd.name.encode())
    if not dpy:
        raise Failure("cannot open the display %s" % run.xd.name)
    try:
        root = x11.XDefaultRootWindow(dpy)
        ev = _XClientMessage(type=33, send_event=1, window=win, format=32,
                             message_type=x11.XInternAtom(dpy, b"_NET_CLOSE_WINDOW", 0))
        ev.data[0], ev.data[1] = 0, 2  # now; from a pager
        x11.XSendEvent(dpy, root, 0, (1 << 19) | (1 << 20), ctypes.byref(ev))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)
    log("asked the window manager to close window", win)


def upgrade_blocks(run):
    """Firmware blocks the simulator has received (from its frame log)."""
    n = 0
    try:
        with open(run.frames_log, errors="replace") as f:
            for line in f:
                if "\"code\":12288" in line and "\"data\":\"0003" in line:
                    n += 1
    except FileNotFoundError:
        pass
    return n


def click_title_close(run):
    """Clicks the close button of the main window's title strip (also while a dialog blocks it)."""
    x, y = title_close_button(run)
    run.xd.click(x, y)
    log("clicked the title strip's close button at", (x, y))


def wait_ended_cleanly(run, cfg_before):
    """Waits for the station to end; fails unless with exit code 0 and its "appCfg.ini"
    written since `cfg_before` (its modification time then)."""
    code = wait_until("the station to end", lambda: None if run.station.alive() else
                      ("exit", run.station.proc.returncode), 60, 0.3)[1]
    if code != 0:
        raise Failure("the station ended with exit code %d" % code)
    if os.stat(run.station.cfg).st_mtime_ns == cfg_before:
        raise Failure("the station ended without writing appCfg.ini")


def close_during_upgrade_checks(run, settings_open=False):
    firmware = os.path.join(run.work, "main_v3.bin")
    with open(firmware, "wb") as f:
        f.write(bytes((i * 13 + 1) & 0xFF for i in range(8000000)))

    def start_upgrade():
        drain_sim(run)
        win = open_settings_page(run, "固件升级")
        before = {w[0] for w in station_windows(run.xd)}
        click_text(run, win, "选择", "the firmware page's \"选择\"", part=(win[3] // 2, 0, win[3] // 2, win[4]))
        dialog = wait_until("the file dialog", lambda: new_windows(run, before, 300, 200), 30)[0]
        run.type_in_dialog(dialog, firmware, "the file dialog's file name reading %r" % firmware)
        run.xd.key("Return")
        wait_until("the file dialog to close",
                   lambda: not [w for w in station_windows(run.xd) if w[0] == dialog[0]], 20)
        click_text(run, win, "进入固件升级", "the firmware page's \"进入固件升级模式\"")
        click_text(run, win, "开始", "the firmware page's \"开始\"", part=(win[3] // 2, 0, win[3] // 2, win[4]))
        wait_until("firmware blocks reaching the payload", lambda: upgrade_blocks(run) >= 100, 60, 0.5)
        run.settings = win
        if settings_open:
            log("upgrade running with the settings dialog open:", upgrade_blocks(run), "blocks sent")
            return
        run.xd.key("Escape")
        wait_until("the settings dialog to close",
                   lambda: not [w for w in station_windows(run.xd) if w[0] == win[0]], 20)
        log("upgrade running with the dialog closed:", upgrade_blocks(run), "blocks sent")

    def answer_close(answer, by_window_manager=False):
        before = {w[0] for w in station_windows(run.xd)}
        if by_window_manager:
            wm_close(run, main_window(run)[0])
        else:
            click_title_close(run)  # also while the dialog blocks the main window
        box = wait_until("the question before closing", lambda: new_windows(run, before), 30, 0.5)[0]
        _, bx, by, bw, bh = box
        words = run.window_words(box) or ""
        log("close question reads", repr(words[:120]))
        click_text(run, box, answer, "the question's \"%s\"" % answer)
        return box

    def wait_keeps_going():
        box = answer_close("等待升级完成")
        wait_until("the question to close",
                   lambda: not [w for w in station_windows(run.xd) if w[0] == box[0]], 20)
        if not run.station.alive():
            raise Failure("the station ended although the operator chose to wait")
        if settings_open and run.settings[0] not in [w[0] for w in station_windows(run.xd)]:
            raise Failure("the settings dialog went although the operator chose to wait")
        sent = upgrade_blocks(run)
        wait_until("the transfer going on", lambda: upgrade_blocks(run) >= sent + 200, 60, 0.5)
        log("after \"等待升级完成\": the station runs, blocks", sent, "->", upgrade_blocks(run))

    def abort_and_close():
        cfg_before = os.stat(run.station.cfg).st_mtime_ns
        # With the dialog open, the second close comes from the window manager (a task bar).
        answer_close("中止升级并关闭", by_window_manager=settings_open)
        wait_ended_cleanly(run, cfg_before)
        sent = upgrade_blocks(run)
        log("after \"中止升级并关闭\": exit code 0,", sent, "blocks sent of 62500")

    return [("picture", run.check_picture), ("start upgrade", start_upgrade),
            ("close: wait", wait_keeps_going), ("close: abort", abort_and_close)]


def late_press_beside_close(run, win):
    """A press on the title strip beside its close button, a move onto the button and a release
    there, while the station is stopped (SIGSTOP): it handles them together, late, the pointer
    on the button by then. Judged by where each event was, they close nothing. The fence: the
    key Down behind them, which takes the settings page list (its entry last clicked has the
    keyboard) to the next page, seen as the page changing."""
    x, y = title_close_button(run)
    off = (main_window(run)[1] + 230, y)
    _, wx, wy, ww, wh = win
    lw = int(320 * run.case.scale)
    page = (wx + lw, wy + 60, ww - lw - 20, wh - 80)
    before = crop(run.grab(), *page)
    xd = run.xd
    run.station.proc.send_signal(signal.SIGSTOP)
    try:
        xd.run(["xdotool", "mousemove", "--sync", str(off[0]), str(off[1])])
        xd.run(["xdotool", "mousedown", "1"])
        xd.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        xd.run(["xdotool", "mouseup", "1"])
        xd.key("Down")
    finally:
        run.station.proc.send_signal(signal.SIGCONT)
    log("pressed at", off, "released at", (x, y), "and pressed Down while the station was stopped")
    wait_until("the station handling the held events (the page changing behind them)",
               lambda: (np.abs(crop(run.grab(), *page) - before).max(axis=2) > 60).mean() > 0.01, 30, 0.5)
    if not run.station.alive():
        raise Failure("the station ended after a press beside the close button released on it")
    if win[0] not in [w[0] for w in station_windows(run.xd)]:
        raise Failure("the settings dialog closed after a press beside the station's close button released on it")
    log("the station and its settings dialog stay")


def close_settings_open_idle_checks(run):
    state = {}

    def settings_open():
        state["win"] = open_settings_page(run, "固件升级")

    def late_press():
        if "win" not in state:
            raise Failure("the settings dialog was not opened")
        late_press_beside_close(run, state["win"])

    def close():
        before = os.stat(run.station.cfg).st_mtime_ns
        click_title_close(run)
        wait_ended_cleanly(run, before)
        log("station closed: exit code 0, appCfg.ini written")

    return [("picture", run.check_picture), ("settings open", settings_open),
            ("late press beside close", late_press), ("close", close)]


def register(CASES):
    CASES["telem_full_disk"] = Case(telem_full_disk_checks, boxes=["No space left on device"])
    CASES["close_during_upgrade"] = Case(close_during_upgrade_checks, boxes=["固件升级正在进行"])
    CASES["close_settings_open"] = Case(lambda run: close_during_upgrade_checks(run, settings_open=True),
                                       boxes=["固件升级正在进行"])
    CASES["close_settings_open_idle"] = Case(close_settings_open_idle_checks)
    CASES["close_settings_open_core"] = Case(close_settings_open_idle_checks, env={"QT_XCB_NO_XI2": "1"})
