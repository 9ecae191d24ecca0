"""Operator cases of recording on the shipped station (see station_startup.py).

record_full_disk: the recording folder lies on a small file system (a tmpfs of 3 MB, mounted
    by the test as root, mostly taken by a filler file); F9 records window 1 until the disk is
    full. The operator must see a box naming the file and the system's reason, the recording
    tip and the status bar's recording text gone, and the file must play to its clean end.
record_stream_drop: F9 records window 1; its UDP sender stops for about ten seconds and comes
    back. Meanwhile the tip over window 1 says steadily that it does not record; afterwards the
    window records on into a new file; F9 ends the recording and its notice names both files,
    which both play.

Each case prints the files written with their durations (ffprobe) and what the screen showed.
"""
import atexit
import os
import subprocess
import threading
import time

from station_startup import SLOW, Case, Failure, log, station_windows, wait_until


def probe(path):
    """(duration in s or None, ffprobe's error output) of a recording."""
    r = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                        "default=noprint_wrappers=1:nokey=1", path],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
    try:
        return float(r.stdout.strip()), r.stderr.strip()
    except ValueError:
        return None, r.stderr.strip()


def decode_errors(path):
    """What ffmpeg says while decoding the whole file (empty when it reads cleanly to its end).
    The decoded pictures keep the file's own time base: rounded to the frame rate, two frames
    that a recording holds closer than a period (a sender's burst held to the arrivals, judged
    by packet_check) would take one time and fail the null muxer, though both decode."""
    r = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-enc_time_base", "-1", "-f", "null", "-"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=120)
    return r.stderr.strip()


def mp4_boxes_whole(path):
    """None when the file's top-level boxes fill it exactly (it ends cleanly), else why not."""
    with open(path, "rb") as f:
        data = f.read()
    at, boxes = 0, 0
    while at + 8 <= len(data):
        size = int.from_bytes(data[at:at + 4], "big")
        if size == 1 and at + 16 <= len(data):
            size = int.from_bytes(data[at + 8:at + 16], "big")
        if size < 8 or at + size > len(data):
            return "box %r of %d bytes at %d runs past the end (%d bytes)" % (
                data[at + 4:at + 8], size, at, len(data))
        at += size
        boxes += 1
    if at != len(data) or boxes < 3:
        return "%d boxes, %d stray bytes" % (boxes, len(data) - at)
    return None


def mp4_largest_fragment(path):
    """The largest fragment ("moof" with the "mdat" after it) of a fragmented MP4 file, in bytes:
    the most a file cut back to its last whole fragment can lose."""
    with open(path, "rb") as f:
        data = f.read()
    at, fragment, largest = 0, 0, 0
    while at + 8 <= len(data):
        size = int.from_bytes(data[at:at + 4], "big")
        if size == 1 and at + 16 <= len(data):
            size = int.from_bytes(data[at + 8:at + 16], "big")
        if size < 8:
            break
        kind = data[at + 4:at + 8]
        if kind == b"moof":
            fragment = size
        elif kind == b"mdat":
            largest = max(largest, fragment + size)
        at += size
    return largest


def flat(text):
    return "".join(text.split())


def says(phrase, text):
    """The OCR'd `text` holds `phrase`, compared without white space and case, one character
    in eight of it read wrong, missed or added: a line break inside the system's reason (where
    the box wraps depends on the length of the file's path) or a slip of the OCR there, such as
    "(No" read as "(INO", does not hide it."""
    p, t = flat(phrase).lower(), flat(text).lower()
    slips = max(1, len(p) // 8)
    # Edit distance of the phrase to its best match anywhere in the text.
    row = [0] * (len(t) + 1)
    for i, c in enumerate(p, 1):
        prev, row = row, [i] + [0] * len(t)
        for j, d in enumerate(t, 1):
            row[j] = min(prev[j - 1] + (c != d), prev[j] + 1, row[j - 1] + 1)
    return min(row) <= slips


def read_window(run, win, what, ok, timeout=20):
    """Reads the window `win` (a station_windows entry) on the screen until ok(text) holds and
    returns that text; when it does not within the bound (several reads, at changing scales,
    so that one slip of the OCR does not decide), the last read, for the caller's checks to
    say what is missing. A window just mapped may not be painted yet at the first read."""
    reads = []

    def look():
        _, x, y, w, h = win
        # As the window's widgets hold its words (the accessibility bus).
        text = run.window_words((0, x, y, w, h)) or ""
        reads.append(text)
        return text if ok(text) else None
    try:
        return wait_until(what, look, timeout, 0.3)
    except Failure:
        log("%s: not read in %d reads" % (what, len(reads)))
        return reads[-1]


def viewable(xd, wid):
    """The X window `wid` is mapped and shows (one process: xwininfo)."""
    return "IsViewable" in xd.run(["xwininfo", "-id", str(wid)], check=False)


def notice_after_f9(run, ok, on_stop=None):
    """Presses F9 to stop the recording and returns the text of the recording notice that comes
    up, as its widgets hold it on the accessibility bus, read until ok(text) holds. The notice
    stands for five seconds: it is read from the moment it is mapped for as long as it shows,
    and on_stop() runs beside (in a thread of its own) as soon as F9 is sent, so that the
    caller's work never keeps the read until the notice is gone. Fails saying which did not
    come: the notice, the notice on the bus, or a read that ok() accepts."""
    before = {w[0] for w in station_windows(run.xd)}
    # A notice of an earlier F9 that still stands is the notice of this one (the station shows
    # the one it has again).
    standing = run.notice_shown()
    run.focus_station()
    run.xd.key("F9")
    t_f9 = time.monotonic()
    beside = threading.Thread(target=on_stop) if on_stop else None
    if beside:
        beside.start()

    def notices():
        # The windows shown before F9 are not read again: each look must be quick, for a look
        # that takes longer than the notice stands (on a busy machine) never sees it.
        return run.notice_shown(skip=before) or [w for w in standing if viewable(run.xd, w[0])]
    reads = []
    try:
        try:
            wins = wait_until("the recording notice after F9", notices, 20, 0.1)
        except Failure:
            raise Failure("no recording notice showed within %.0f s after F9" % (time.monotonic() - t_f9))
        t_first = time.monotonic()
        notice = wins[0]
        # Read at once and while it shows (it hides after five seconds; the bound is for one
        # that stays): where the bus places it, else as the one top-level of its size
        # (shown_words). Whether it still shows is asked of that window alone: a list of the
        # station's windows takes a process per window, seconds on a busy machine, by which
        # time the notice may be gone unread.
        while True:
            text = run.shown_words([notice])[0]
            if text is not None:
                if not reads or reads[-1] != text:
                    reads.append(text)
                if ok(text):
                    return text
            if time.monotonic() - t_first >= 20 * SLOW or not viewable(run.xd, notice[0]):
                break
            time.sleep(0.1)
        shown = time.monotonic() - t_first
        # A busy station answers the bus slowly: it may have hidden the notice before a read
        # came back, though X showed it. Its words are still those it showed, read by its title
        # (the bus gives a hidden top-level neither place nor size).
        text = run.titled_words(run.window_title(notice))
        if text is not None:
            log("the notice, hidden by the time the bus answered, says %r" % text)
            reads.append(text)
            if ok(text):
                return text
    finally:
        if beside:
            beside.join()
    if not reads:
        raise Failure("the recording notice showed after F9 (%.1f s) but was not on the accessibility bus "
                      "while it stood nor after" % shown)
    raise Failure("the recording notice showed (%.1f s) but nothing it said on the accessibility bus says "
                  "what it must: %r" % (shown, reads))


def names(name, text):
    """The file name `name` (without its extension) is in the OCR'd `text`. The OCR reads the
    underscore of a name such as "142843_2_1" now as "_", now as a space, now with a dot beside
    it ("_.1"), or drops it: compared without underscores and dots."""
    def bare(t):
        return flat(t).replace("_", "").replace(".", "")
    return bare(name) in bare(text)


def recordings(run):
    out = []
    for root, _, files in os.walk(run.rec):
        out += [os.path.join(root, f) for f in files if f.endswith(".mp4")]
    return sorted(out, key=os.path.getmtime)


def record_until_pictures(run, min_bytes, timeout=60, pressed_f9=None):
    """Gives the station the keyboard and presses F9 (then calls `pressed_f9` when given), then
    waits for a recording file of more than `min_bytes` (pictures in it). Returns when F9 was
    pressed (time.monotonic())."""
    run.focus_station()
    run.xd.key("F9")
    pressed = time.monotonic()
    if pressed_f9:
        pressed_f9()
    wait_until("a recording file with pictures",
               lambda: [f for f in recordings(run) if os.path.getsize(f) > min_bytes], timeout)
    return pressed


def status_bar_text(run):
    """The status bar's texts in the left half of the screen (window 1's, window 2's), as its
    labels hold them (the accessibility bus)."""
    return run.status_words(left_half=True)


def status_bar_until(run, what, ok, timeout=20):
    """Reads the status bar's left half until ok(text) holds and returns that text; when it does
    not within the bound, the last read (several reads, so that one slip of the OCR does not
    decide), for the caller's checks to say what is missing."""
    reads = []

    def look():
        reads.append(status_bar_text(run))
        return reads[-1] if ok(reads[-1]) else None
    try:
        return wait_until(what, look, timeout, 0.3)
    except Failure:
        log("%s: not read in %d reads" % (what, len(reads)))
        return reads[-1]


def tip_windows(run):
    """The recording tip over window 1 (a tool window 300 x 51) while it shows."""
    return [w for w in station_windows(run.xd) if 280 <= w[3] <= 320 and 40 <= w[4] <= 60]


def window1_tip_words(run):
    """What the first tip X shows says (Run.shown_words, read by its place alone), or "" without one."""
    tips = [(0,) + t[1:] for t in tip_windows(run)[:1]]
    return tips and run.shown_words(tips)[0] or ""


def wait_recording_ended(run):
    """The recording tip is gone for good (3 s without it) and the status bar no longer says that
    window 1 records."""
    def no_tip_for(seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if tip_windows(run):
                return False
            time.sleep(0.2)
        return True
    wait_until("the recording tip gone (3 s without it)", lambda: no_tip_for(3), 20, 0.1)
    text = status_bar_until(run, "the status bar read", lambda t: "视频1" in flat(t) and "录制" not in flat(t))
    log("status bar reads:", " ".join(text.split()))
    if "视频1" not in flat(text):
        raise Failure("the status bar cannot be read: %r" % text)
    if "录制" in flat(text):
        raise Failure("the status bar still says it records: %r" % text)


def box_windows(run, before):
    return [w for w in station_windows(run.xd) if w[0] not in before and w[3] >= 250 and w[4] >= 120
            and w[3] < run.xd.w // 2]


def report_files(files):
    """Logs every file with its duration; returns {path: duration}."""
    got = {}
    for f in files:
        d, err = probe(f)
        got[f] = d
        log("file %s: %d bytes, %s s by ffprobe%s" % (
            os.path.basename(f), os.path.getsize(f), "%.2f" % d if d is not None else "no",
            (" (" + err + ")") if err else ""))
    return got


class SmallDisk:
    """A tmpfs of 3 MB at `path`, filled but for `free_kb`; unmounted at exit."""

    def __init__(self, path, free_kb):
        self.path = path
        os.makedirs(path, exist_ok=True)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=3m", "tmpfs", path],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            raise Failure("cannot mount a small file system for the recording folder (the case "
                          "needs root): %s" % r.stdout.strip())
        atexit.register(self.release)
        with open(os.path.join(path, "filler"), "wb") as f:
            f.write(b"x" * (3 * 1024 * 1024 - free_kb * 1024))
        self.mounted = True

    def release(self):
        if getattr(self, "mounted", False):
            subprocess.run(["umount", "-l", self.path], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            self.mounted = False


def full_disk_checks(run):
    # The checks are made before the station starts: the folder is mounted now.
    free_kb = 900
    disk = SmallDisk(run.rec, free_kb)
    state = {}

    def record_until_full():
        run.focus_station()
        before = {w[0] for w in station_windows(run.xd)}
        run.xd.key("F9")
        wait_until("a recording file with pictures",
                   lambda: [f for f in recordings(run) if os.path.getsize(f) > 30000], 30)
        log("recording; the disk fills")
        # The operator is told: a box naming the file and the reason.
        box = wait_until("a box about the failed recording", lambda: box_windows(run, before), 90, 0.5)[0]
        files = recordings(run)
        if not files:
            raise Failure("no recording file is left")
        state["files"] = files
        name = os.path.splitext(os.path.basename(files[0]))[0]
        text = read_window(run, box, "the box's reason and file name",
                           lambda t: says("No space left on device", t) and names(name, t))
        log("box at", box[1:], "reads:", " ".join(text.split()))
        if not says("No space left on device", text):
            raise Failure("the box does not give the reason: %r" % text)
        if not names(name, text):
            raise Failure("the box does not name the file %s: %r" % (name, text))
        state["box"] = box

    def recording_ended():
        wait_recording_ended(run)
        # The recording clock does not count on: the tool-bar action is off, F9 starts anew.

    def file_plays():
        durations = report_files(state.get("files", []))
        for f, d in durations.items():
            if d is None or d <= 0:
                raise Failure("%s does not play (duration %s)" % (f, d))
            why = mp4_boxes_whole(f)
            if why:
                raise Failure("%s does not end cleanly: %s" % (f, why))
            errors = decode_errors(f)
            if errors:
                raise Failure("%s does not decode cleanly: %s" % (f, errors[:300]))
        # What the disk took is kept but the last fragment, cut back after the failure (and a
        # page of the file system for each file). That fragment never reached the file: the
        # stream is of a constant rate (tscbr), so it is at most the largest one kept and the
        # spread of the encoder's buffer (any second within 2 x 50 kb of any other) larger.
        files = list(durations)
        kept = sum(os.path.getsize(f) for f in files)
        spread = 2 * 50000 // 8
        allowed = len(files) * (max([mp4_largest_fragment(f) for f in files] or [0]) + spread + 4096)
        log("the disk took %d bytes; the files keep %d; a cut fragment may lose up to %d"
            % (free_kb * 1024, kept, allowed))
        if kept + allowed < free_kb * 1024:
            raise Failure("the recording keeps %d bytes of the %d the disk took, more than its last "
                          "fragment short (%d bytes)" % (kept, free_kb * 1024, allowed))

    def f9_again():
        # On the full disk F9 again: the reason is the write error, never "no picture".
        # The first box, also when the check before could not read it: while it shows, a
        # new failure is added to it rather than shown in a box of its own.
        box = state.get("box") or next(iter(box_windows(run, set())), None)
        if box:
            # The operator closes it: a click into it, then Escape.
            run.xd.click(box[1] + box[3] // 2, box[2] + box[4] // 2)
            run.xd.key("Escape")
            wait_until("the box closed", lambda: not [w for w in station_windows(run.xd) if w[0] == box[0]], 20)
        full = os.path.join(run.rec, "filler2")
        fd = os.open(full, os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while os.write(fd, b"x" * 4096) > 0:
                pass
        except OSError:
            pass  # full
        finally:
            os.close(fd)
        run.focus_station()
        before = {w[0] for w in station_windows(run.xd)}
        run.xd.key("F9")
        box = wait_until("a box about the second recording", lambda: box_windows(run, before), 60, 0.5)[0]
        text = read_window(run, box, "the second box's reason", lambda t: says("No space left on device", t))
        log("second box reads:", " ".join(text.split()))
        if not says("No space left on device", text):
            raise Failure("the second box does not give the write error: %r" % text)
        if "没有收到图像" in flat(text):
            raise Failure("the second box blames a missing picture: %r" % text)

    return [("picture", run.check_picture), ("record until full", record_until_full),
            ("recording ended", recording_ended), ("file plays", file_plays),
            ("F9 on the full disk", f9_again)]


def stream_drop_checks(run):
    state = {}

    def record_then_drop():
        record_until_pictures(run, 400000)
        state["first"] = recordings(run)
        sender = run.peers.stream
        state["args"] = sender.args
        sender.terminate()
        sender.wait(10)
        log("stream sender stopped")
        t0 = time.monotonic()
        try:
            # The tip over window 1 stays shown (no blinking) and reads that it does not record.
            def steady_tip():
                for _ in range(8):
                    if not tip_windows(run):
                        return None
                    time.sleep(0.25)
                return tip_windows(run)[0]
            tip = wait_until("the tip shown steadily while the stream is away", steady_tip, 40, 0.2)
            text = read_window(run, tip, "the tip's text", lambda t: "录像" in flat(t) and "等待" in flat(t), 10)
            log("tip while the stream is away reads:", " ".join(text.split()))
            if "录像" not in flat(text) or "等待" not in flat(text):
                raise Failure("the tip does not say that window 1 waits and does not record: %r" % text)
            status = status_bar_until(run, "the status bar read while the stream is away", lambda t: "视频1" in flat(t))
            log("status bar while the stream is away:", " ".join(status.split()))
            if "录制" in flat(status):
                raise Failure("the status bar says window 1 records while its stream is away: %r" % status)
            # About ten seconds without the stream.
            time.sleep(max(0.0, 10 - (time.monotonic() - t0)))
            if not tip_windows(run):
                raise Failure("the tip went while the stream was still away")
        finally:
            # The sender comes back whatever was seen, so that what follows is judged too.
            p = subprocess.Popen(state["args"], env=run.xd.env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            run.peers.procs.append(p)
            log("stream sender back after %.1f s" % (time.monotonic() - t0))

    def records_on():
        first = state.get("first", [])
        new = wait_until("a new recording file with pictures after the stream's return",
                         lambda: [f for f in recordings(run) if f not in first and os.path.getsize(f) > 100000],
                         90, 0.5)
        state["new"] = new
        time.sleep(3)
        try:
            text = notice_after_f9(run, lambda t: all(names(os.path.splitext(os.path.basename(f))[0], t)
                                                      for f in recordings(run)))
        except Failure as e:
            raise Failure("%s (the files: %s)" % (e, [os.path.basename(f) for f in recordings(run)]))
        files = recordings(run)
        state["files"] = files
        log("notice reads:", " ".join(text.split()))
        # The file from before the drop and the one it records on into. On a busy machine the
        # watchdog may reopen window 1 once more just as the stream is back, and the file of
        # that short-lived player holds pictures too: named with the others.
        if len(files) < 2 or files[0] not in first:
            raise Failure("%d recordings, not the one before the drop and one after: %s" % (len(files), files))
        if len(files) > 2:
            log("recordings through an extra reopen on a busy machine:", files)
        for f in files:
            name = os.path.splitext(os.path.basename(f))[0]
            if not names(name, text):
                raise Failure("the notice does not name %s: %r" % (name, text))

    def both_play():
        files = state.get("files", [])
        durations = report_files(files)
        if len(durations) < 2:
            raise Failure("no two files to probe")
        for f, d in durations.items():
            # The first and the last file hold seconds of the stream; one between them a
            # moment at least.
            least = 2 if f in (files[0], files[-1]) else 0.01
            if d is None or d < least:
                raise Failure("%s holds %s s" % (f, d))
            why = mp4_boxes_whole(f)
            if why:
                raise Failure("%s does not end cleanly: %s" % (f, why))

    return [("picture", run.check_picture), ("record, stream away", record_then_drop),
            ("records on", records_on), ("both files play", both_play)]


def register(CASES):
    CASES["record_full_disk"] = Case(full_disk_checks, stream="tscbr", boxes=["No space left on device"])
    CASES["record_stream_drop"] = Case(stream_drop_checks)
