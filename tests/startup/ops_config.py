"""Operator cases of the station's configuration file and of keys that have nothing to act on.

config_damaged: the station starts from an "appCfg.ini" with stray bytes and values out of their
ranges or not of their form (language 7, theme -1, max_speed 9999, send_period_ms "fast"). A box
says the file was damaged and repaired; closed through its title bar, the station writes a
sound file: every value in its range, no stray line left.

config_second: a second station started on the same configuration file while the first runs
says so in a box and ends (exit code 1) without showing a main window; the first runs on.

record_no_video: no stream plays (the station does not open one at start): F9 and F10 each say
in a box why nothing is recorded or snapped, and nothing is written.
"""
import os
import re
import subprocess

from station_startup import Case, Failure, log, station_windows, wait_until
from ops_rootweb import close_station


def read_box(run, fragments, exclude=(), timeout=60):
    """Waits for a box of the station (a window neither the main window nor an edge button or
    notice) whose Chinese text holds every one of `fragments`; returns (window, text)."""
    seen = []

    def look():
        if not run.station.alive():
            raise Failure("the station ended (log: %s)" % run.station.log_path)
        for w in station_windows(run.xd):
            wid, x, y, ww, hh = w
            if wid in exclude or not (250 <= ww <= 1200 and 120 <= hh <= 800):
                continue
            # The box's words as its widgets hold them (the accessibility bus).
            text = run.window_words(w) or ""
            seen[:] = [text[:300]]
            if all(f in text for f in fragments):
                return w, text
        return None
    try:
        return wait_until("a box reading %s" % " ... ".join(fragments), look, timeout, 1.0)
    except Failure as e:
        raise Failure("%s; last box read: %r" % (e, seen[0]) if seen else str(e))


def dismiss(run, box):
    """Presses Return in the box (its OK button has the keyboard) and waits for it to go."""
    wid = box[0]
    run.xd.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
    run.xd.key("Return")
    wait_until("the box to close", lambda: wid not in [w[0] for w in station_windows(run.xd)], 20, 0.3)


def main_shown(run):
    def shown():
        if not run.station.alive():
            raise Failure("the station ended (log: %s)" % run.station.log_path)
        wins = [w for w in station_windows(run.xd) if w[3] >= 1000 and w[4] >= 600]
        return wins[0] if wins else None
    return wait_until("the station's main window", shown, 90, 0.5)


# ---- a damaged file --------------------------------------------------------------------------

STRAY = ["\x01\x7f\u00fe\x13 stray bytes \u00ff", "[\x05\u00eebad]", "\x1bq=\x02"]


def config_damaged_checks(run):
    made = run.config

    def damaged(video_port):
        lines = [("language=7" if l.startswith("language=") else l) for l in made(video_port)]
        return lines + STRAY
    run.config = damaged
    run.case.config = {"common": {"theme": "-1", "send_period_ms": "fast"},
                       "servo_control": {"max_speed": "9999"}}

    def repaired_box():
        main_shown(run)
        box, text = read_box(run, ["appCfg.ini", "language=7", "theme=-1"])
        log("box reads", repr(text[:120]))
        dismiss(run, box)

    def repaired_file():
        close_station(run)
        with open(run.station.cfg, encoding="utf-8", errors="replace") as f:
            text = f.read()
        want = {"language": "0", "theme": "0", "max_speed": "200", "send_period_ms": "40"}
        for key, value in want.items():
            m = re.search(r"^%s=(.*)$" % key, text, re.M)
            if not m or m.group(1).strip() != value:
                raise Failure("appCfg.ini after the close holds %s=%s, not %s"
                              % (key, m.group(1) if m else "<absent>", value))
        stray = [l for l in text.splitlines() if any(ord(c) < 32 or c in "\u00fe\u00ff\u00ee" for c in l)]
        if stray:
            raise Failure("appCfg.ini after the close keeps stray lines: %r" % stray)
        log("appCfg.ini after the close:", ", ".join("%s=%s" % kv for kv in want.items()), "- no stray line")

    return [("repaired box", repaired_box), ("repaired file", repaired_file)]


# ---- a second station on the same file --------------------------------------------------------

def config_second_checks(run):
    second = {}

    def refused():
        main_shown(run)
        before = {w[0] for w in station_windows(run.xd)}
        logf = open(os.path.join(run.work, "second.log"), "w")
        proc = subprocess.Popen(["./vistrel", "--config", run.station.cfg], cwd=run.args.bin,
                                env=dict(run.xd.env, **run.reader.station_env()),
                                stdin=subprocess.DEVNULL, stdout=logf, stderr=subprocess.STDOUT)
        second["proc"] = proc
        try:
            box, text = read_box(run, ["另一个站点", "配置文件"], exclude=before)
            log("second station's box reads", repr(text[:120]))
            big = [w for w in station_windows(run.xd) if w[0] not in before and w[3] >= 1000]
            if big:
                raise Failure("the second station shows a main window: %s" % big)
            dismiss(run, box)
            code = wait_until("the second station to end", lambda: proc.poll() is not None and ("code", proc.returncode),
                              30, 0.3)[1]
            if code != 1:
                raise Failure("the second station ended with exit code %s, not 1" % code)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            logf.close()
        if not run.station.alive():
            raise Failure("the first station ended")
        log("the second station was refused (exit code 1); the first runs on")

    def first_closes():
        close_station(run)

    return [("second refused", refused), ("first closes", first_closes)]


# ---- keys with nothing to act on ----------------------------------------------------------------

def record_no_video_checks(run):
    run.case.config = {"common": {"play_video_on_start": "false"}}

    def key_says(key, fragments):
        def check():
            main = main_shown(run)
            run.focus_station()
            run.xd.key(key)
            box, text = read_box(run, fragments, exclude=(main[0],), timeout=30)
            log(key, "box reads", repr(text[:80]))
            dismiss(run, box)
            mp4, jpg = run.media()
            if mp4 or jpg:
                raise Failure("%s with no video wrote %s" % (key, mp4 + jpg))
        return check

    return [("F9 says why", key_says("F9", ["正在播放", "无法录像"])),
            ("F10 says why", key_says("F10", ["正在播放", "无法抓图"]))]


def register(CASES):
    CASES["config_damaged"] = Case(config_damaged_checks, boxes=["appCfg.ini"])
    CASES["config_second"] = Case(config_second_checks, boxes=["另一个站点"])
    CASES["record_no_video"] = Case(record_no_video_checks, boxes=["正在播放"])
