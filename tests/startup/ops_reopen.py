"""Operator cases of a stream that breaks while window 1 records, on the shipped station (see
station_startup.py).

record_rtsp_away: window 1 plays an RTSP camera (the test RTSP server) and records (F9); the
    server goes away for 20 s and comes back on the same port. The picture must come back by
    itself, the recording go on into a new file, and F9's notice name the files from before and
    after the break; every file plays. The watchdog reopens window 1 at its first tick after
    the camera's return (seen in the station's log) and that reopen opens the new session (its
    recording file made) in one attempt, no second reopen after the camera was back; the files
    lack no more than the camera's absence, the time until then and an opening (two key frames
    and what a slow machine adds: OPENING). How long the session took to open is logged.
record_rtsp_away_3s: the same with the server away for 3 s only (shorter than the watchdog's
    period): the recording goes on into a new file, named by F9's notice with the first; the
    status bar says it records till then, and every file keeps true time (packet_check.py:
    decode times rising, no frames squashed together, span as its frames make).
record_rtsp_silent_3s: the server falls silent for 3 s without closing its connection (a camera
    losing power, a cable pulled; the process is stopped and continued) and sends on in the same
    session: the recording goes on, in the same file or a new one, judged as above.
record_folder_deleted: window 1 records its UDP stream; the recording folder is deleted. Within
    a few seconds a box must name the file and say that it was deleted, the recording must end
    (no tip, the status bar no longer says it records), and no notice may say that the
    recording got no picture.
record_codec_change: window 1 records its UDP TS stream (H.264, 16:9); the encoder restarts on
    the same port with H.265 at 4:3. The new picture must be shown by the same player (the
    watchdog does not reopen the window for it: no "reopening" line in the station's log), and
    the recording go on into a new file, named with the first by F9's notice.
sigterm_saves: the station records and is sent SIGTERM (as at logout or shutdown). It must
    end, having finalised the recording file and written "appCfg.ini" as a close does.

Each case logs the files written with their frame counts and ffprobe's spans.
"""
import atexit
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

from station_startup import (PEERS, SLOW, Case, Failure, free_port, log, picture_extent,
                             station_windows, wait_until)
from ops_record import (box_windows, flat, mp4_boxes_whole, names, notice_after_f9, read_window,
                        record_until_pictures, recordings, status_bar_until, window1_tip_words,
                        wait_recording_ended)

sys.path.insert(0, PEERS)
import packet_check  # noqa: E402  (beside the other peers)


def frames_and_span(path):
    """(video frames, span in s by ffprobe, codec name) of a recording."""
    r = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
                        "-show_entries", "stream=codec_name,nb_read_packets:format=duration",
                        "-of", "default=noprint_wrappers=1", path],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=120)
    v = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
    try:
        return int(v.get("nb_read_packets", "0")), float(v.get("duration", "nan")), v.get("codec_name", "")
    except ValueError:
        return 0, float("nan"), v.get("codec_name", "")


def report(files):
    got = {}
    for f in files:
        n, span, codec = frames_and_span(f)
        got[f] = (n, span, codec)
        log("file %s: %d bytes, %s, %d frames, %.2f s by ffprobe" % (
            os.path.basename(f), os.path.getsize(f), codec or "?", n, span))
    return got


def stop_notice_names(run, files, on_stop=None):
    """F9 ends the recording; its notice must name every file of `files`. Returns the text.
    on_stop() runs beside, as soon as F9 is sent."""
    stems = [os.path.splitext(os.path.basename(f))[0] for f in files]
    try:
        text = notice_after_f9(run, lambda t: all(names(s, t) for s in stems), on_stop)
    except Failure as e:
        raise Failure("the notice naming %s: %s" % ([os.path.basename(f) for f in files], e))
    log("notice reads:", " ".join(text.split()))
    return text


# ---- an RTSP camera away for 20 s --------------------------------------------------------------

# The station's video watchdog period (check_video_ms, its default): a camera that is back is
# reopened at the watchdog's next tick.
WATCHDOG_PERIOD = 5.0
# What a recording lacks for an opening, after its new session is open: the first key frame of
# the file and of the new session (a second each), and what a slow machine adds to the
# recording's start (a second at a quiet machine's pace, times its slowness).
OPENING = 2 + SLOW
# How long opening a session may take (a second and a half at a quiet machine's pace, times its
# slowness), in the step a file that went on through a break may hold.
HANDSHAKE = 1.5 * SLOW
# The player's own limit on opening an RTSP session (its "timeout" option), widened for a busy
# machine: an open that reaches it fails, and the watchdog tries again at its next tick.
OPEN_LIMIT_US = int(20000000 * SLOW)


class BreakWatch:
    """What the station does about a break, as it happens (time.monotonic()): when each line
    holding "reopening it" comes to its log, when each saying that a reopen could not open the
    stream yet does, and when each recording file first shows in its folder (a recording that
    goes on after a reopen makes its new file as the new session opens). A thread looks every
    50 ms."""

    def __init__(self, run):
        self.rec = run.rec
        self.reopens = []
        self.failed = []
        self.files = {f: 0.0 for f in recordings(run)}
        self.log = open(run.station.log_path, errors="replace")
        self.log.seek(0, os.SEEK_END)
        atexit.register(self.log.close)
        threading.Thread(target=self._watch, daemon=True).start()

    def _watch(self):
        line = ""
        while True:
            try:
                part = self.log.readline()
            except ValueError:  # closed at exit
                return
            line += part
            if line.endswith("\n"):
                if "reopening it" in line:
                    self.reopens.append(time.monotonic())
                elif "the watchdog tries again" in line:
                    self.failed.append(time.monotonic())
                line = ""
            if part:
                continue
            now = time.monotonic()
            for root, _, entries in os.walk(self.rec):
                for n in entries:
                    if n.endswith(".mp4"):
                        self.files.setdefault(os.path.join(root, n), now)
            time.sleep(0.05)


class RtspServer:
    """The test RTSP server; what it says on stderr goes to rtsp_server.log in the work folder
    (each start appends), for ended() to tell why it ended."""

    def __init__(self, port, work, stream=("--size", "1280x720", "--fps", "25")):
        self.port = port
        self.stream = list(stream)  # the picture's options (rtsp_server.py's own without)
        self.proc = None
        self.log_path = os.path.join(work, "rtsp_server.log")
        atexit.register(self.stop)

    def url(self, track=0):
        return "rtsp://127.0.0.1:%d/live/track%d" % (self.port, track)

    def start(self):
        with open(self.log_path, "a") as err:
            self.proc = subprocess.Popen([sys.executable or "python3", os.path.join(PEERS, "rtsp_server.py"),
                                          str(self.port)] + self.stream,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("READY"):
            raise Failure("the RTSP server did not start: %r" % line)
        log("RTSP server on port", self.port)

    def ended(self):
        """None while the server runs (or was stopped by stop()); else why it ended by itself."""
        if self.proc is None or self.proc.poll() is None:
            return None
        with open(self.log_path, errors="replace") as f:
            said = [l.strip() for l in f if l.strip() and l.strip() != "**"]
        return "the RTSP server ended by itself (exit status %d)%s" % (
            self.proc.returncode, ": " + said[-1] if said else "")

    def judge(self, check, *args):
        """check(*args); a check that fails while the server has ended says so (the station
        cannot bring back a camera that is gone)."""
        try:
            return check(*args)
        except Failure as e:
            why = self.ended()
            if why:
                raise Failure("%s (%s)" % (why, e))
            raise

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None


class RtspCopy:
    """`ffmpeg -c copy` of the camera's stream into fragmented MP4, video only, as a second client
    beside the station (over UDP as the station's: the server shares one stream between them).
    It is started once the station's session has its pictures, never as the station opens one:
    the server (GStreamer 1.22) aborts on an assertion in gst_rtsp_media_get_rates when a
    client's PLAY comes to the shared stream before its sink has passed a buffer, as when two
    clients come to a server that has just started."""

    def __init__(self, url, path):
        self.path = path
        self.proc = subprocess.Popen(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                      "-rtsp_transport", "udp", "-i", url, "-map", "0:v", "-c", "copy", "-f", "mp4",
                                      "-movflags", "frag_keyframe+empty_moov+default_base_moof", path],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        atexit.register(self.stop)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)  # ends the file as at its end
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def files_keep_true_time(files, gaps, least):
    """Probes and logs the recordings `files` of a camera that was away, at least `least` of
    them; each must hold pictures, end cleanly and keep true time, a step of at most `gaps` s
    standing for the break. Returns report()'s dict."""
    got = report(files)
    if len(got) < least:
        raise Failure("no files to probe")
    for f, (n, span, _) in got.items():
        if n < 10 or not span > 0.3:
            raise Failure("%s holds %d frames over %s s" % (f, n, span))
        why = mp4_boxes_whole(f)
        if why:
            raise Failure("%s does not end cleanly: %s" % (f, why))
        # True speed: a file that goes on through the break holds it as one step (the time
        # without pictures at most).
        facts = packet_check.facts(f, 25)
        why = packet_check.judge(facts, 25, gaps=gaps)
        log("file %s:" % os.path.basename(f), facts, "FAIL: %s" % why if why else "good")
        if why:
            raise Failure("%s: %s" % (os.path.basename(f), "; ".join(why)))
    return got


def rtsp_away_checks(run, away=20, freeze=False):
    server = RtspServer(free_port(socket.SOCK_STREAM), run.work)
    server.start()  # before the station: its auto-connect finds the camera
    run.case.config = {"connection": {"video1_play_address": "rtsp://127.0.0.1:%d/live/track0" % server.port},
                       "system_function": {"video_type": "0"},
                       "decode": {"av_dict_set": "timeout=%d" % OPEN_LIMIT_US}}
    state = {"copies": []}
    url = "rtsp://127.0.0.1:%d/live/track0" % server.port

    def copy_stream():
        state["copies"].append(RtspCopy(url, os.path.join(run.work, "copy%d.mp4" % len(state["copies"]))))

    def record_then_away():
        # The copy takes what the camera sends while the station records (till it goes away).
        state["t_f9"] = record_until_pictures(run, 200000, pressed_f9=copy_stream)
        state["first"] = recordings(run)
        state["watch"] = BreakWatch(run)
        if freeze:
            # Gone without a word (a camera losing power, a cable pulled): no end of the
            # connection, the packets just stop; then it sends on in the same session.
            server.proc.send_signal(signal.SIGSTOP)
        else:
            server.stop()
        t0 = state["t_gone"] = time.monotonic()
        log("RTSP server %s" % ("frozen" if freeze else "stopped"))
        try:
            def waiting_tip():
                text = window1_tip_words(run)
                return text if "等待" in flat(text) else None
            if away >= 10:
                text = wait_until("the tip saying that window 1 waits for its stream", waiting_tip, 40, 0.3)
                log("tip while the camera is away reads:", " ".join(text.split()))
            time.sleep(max(0.0, away - (time.monotonic() - t0)))
        finally:
            if freeze:
                server.proc.send_signal(signal.SIGCONT)
            else:
                server.start()  # same port; what follows is judged whatever was seen
            state["t_back"] = time.monotonic()
            log("RTSP server back after %.1f s" % (state["t_back"] - t0))

    def picture_back():
        if "t_back" not in state:
            raise Failure("the camera did not come back")
        # Back within the watchdog's period, the new session's opening and its first key frame.
        server.judge(run.check_picture, WATCHDOG_PERIOD + 25)
        if freeze:
            return
        # The reopen that found the camera: the last one the watchdog began before the new
        # session's recording file was made. It began at the watchdog's first tick after the
        # camera's return (or before the return, while the camera was starting again): what a
        # busy machine adds to a tick is bounded, not counted in periods. It opened the session
        # in one attempt: no reopen began after the camera was back but that one. How long the
        # opening took is the machine's (the server's handshake, the first key frame, the file
        # made on a busy player thread), logged, not judged: the player's own limit ends an open
        # that hangs, and the reopen that follows is what is judged.
        watch, back = state["watch"], state["t_back"]
        made = wait_until("the recording's file after the reopen",
                          lambda: sorted(t for t in watch.files.values() if t >= state["t_gone"]), 20, 0.2)[0]
        copy_stream()  # the station's new session has its pictures: the copy may join it
        began = [t for t in watch.reopens if state["t_gone"] <= t <= made]
        if not began:
            raise Failure("window 1 recorded on after its camera went away without a reopen by its watchdog")
        state["opened"] = made
        waited, took = max(0.0, began[-1] - back), made - max(began[-1], back)
        log("window 1 reopened %.1f s after the camera was back, its session open %.1f s later" % (waited, took))
        # An open that failed begins the watchdog's period anew: one under way as the camera came
        # back (begun while it was away, ended after its return on a busy machine) puts the
        # watchdog's tick that far after the return.
        ended = max([t for t in watch.failed if back <= t <= began[-1]], default=back)
        if began[-1] - ended > WATCHDOG_PERIOD + 0.5 + 0.5 * SLOW:
            raise Failure("window 1 was reopened %.1f s after its camera was back (%.1f s after the last open "
                          "that failed), more than the watchdog's period of %.0f s" % (
                              waited, began[-1] - ended, WATCHDOG_PERIOD))
        # A reopen the watchdog began just as the camera came back may have met it still
        # starting (the connection refused before the server listened, a moment before it said
        # so): its open failed at once, and this watcher, starved on a busy machine, saw both
        # lines only after the return. That reopen was not a second attempt on a camera that
        # was there.
        at_once = back + 0.5 + 0.5 * SLOW
        after = [t for t in began if t > back and not (
            t <= at_once and any(t <= f <= at_once for f in watch.failed))]
        if len(after) > 1:
            failed = [t - back for t in watch.failed if after[0] <= t <= made]
            raise Failure("window 1 was reopened %d times after its camera was back before its new session opened "
                          "(the first reopen %.1f s after the return; opens that failed at %s s)" % (
                              len(after), after[0] - back, ", ".join("%.1f" % t for t in failed) or "none seen"))

    def records_on():
        first = state.get("first", [])
        grown = {f: os.path.getsize(f) + 100000 for f in first}
        # A new file, or (a short break the player rode out) the same file going on.
        new = wait_until("the recording going on after the camera's return",
                         lambda: [f for f in recordings(run) if f not in first and os.path.getsize(f) > 100000]
                         or [f for f in first if os.path.getsize(f) > grown[f]], 30, 0.5)
        log("recording goes on into", [os.path.basename(f) for f in new])
        time.sleep(2)
        files = recordings(run)
        state["files"] = files
        # A server that went away ended its session: the recording goes on in a new one.
        if not files or files[0] not in first or (len(files) < 2 and not freeze):
            raise Failure("%d recordings, not the one before the break and one after: %s" % (len(files), files))
        # The record button still records: F9 stops, and its notice names every file.
        status = status_bar_until(run, "the status bar saying that window 1 records", lambda t: "录制" in flat(t))
        log("status bar before F9:", " ".join(status.split()))
        if "录制" not in flat(status):
            raise Failure("the status bar does not say that window 1 records: %r" % status)
        def stopped():
            state["wall"] = time.monotonic() - state["t_f9"]
            for c in state["copies"]:
                c.stop()  # the copy ends with the recording
        stop_notice_names(run, files, stopped)

    def files_play():
        # The time without pictures that the files may have: the camera's absence as measured
        # (its server gone and started again), the reopen after its return until the new
        # session was open (measured above; none for a camera that only fell silent), and an
        # opening.
        outage = state["t_back"] - state["t_gone"]
        reopen = 0.0 if freeze else max(0.0, state.get("opened", state["t_back"]) - state["t_back"])
        allowed = outage + reopen + OPENING
        got = files_keep_true_time(state.get("files", []), allowed, 1 if freeze else 2)
        # Beside `ffmpeg -c copy` of the same stream over much the same time (the copy of the
        # camera's return starts once the station's new session is open), for the log only: a
        # second RTSP client over UDP does not always ride out the break as the station does,
        # and then holds less.
        copies = [packet_check.facts(c.path, 25) for c in state["copies"] if os.path.exists(c.path)]
        for c in copies:
            log("ffmpeg -c copy:", c)
        frames = sum(n for n, _, _ in got.values())
        log("files: %d frames, %.2f s; the copy: %d frames, %.2f s" % (
            frames, sum(s for _, s, _ in got.values()), sum(c["frames"] for c in copies),
            sum(c["span"] for c in copies)))
        # The files hold the recording's time but the time without pictures allowed above.
        wall = state.get("wall", 0.0)
        lost = wall - frames / 25.0
        log("the files lack %.1f s of a recording of %.1f s: the camera away %.1f s, its session open again "
            "%.1f s after its return, %.1f s allowed" % (lost, wall, outage, reopen, allowed))
        if not -1 <= lost <= allowed:
            raise Failure("the files hold %d frames of a recording of %.1f s with the camera away %.1f s "
                          "(%.1f s without pictures, %.1f s allowed)" % (frames, wall, outage, lost, allowed))

    return [("picture", run.check_picture), ("record, camera away %d s" % away, record_then_away),
            ("picture back", picture_back), ("records on", records_on), ("files play", files_play)]


# ---- the recording folder deleted ---------------------------------------------------------------

def folder_deleted_checks(run):
    state = {}

    def record_then_delete():
        record_until_pictures(run, 400000)
        files = recordings(run)
        state["file"] = files[-1]
        report(files)
        before = {w[0] for w in station_windows(run.xd)}
        shutil.rmtree(run.rec)
        log("recording folder deleted")
        box = wait_until("a box about the lost recording file", lambda: box_windows(run, before), 15, 0.3)[0]
        name = os.path.splitext(os.path.basename(state["file"]))[0]
        text = read_window(run, box, "the box's file name and reason", lambda t: names(name, t) and "删除" in flat(t))
        log("box reads:", " ".join(text.split()))
        if not names(name, text):
            raise Failure("the box does not name the file %s: %r" % (name, text))
        if "删除" not in flat(text):
            raise Failure("the box does not say that the file was deleted: %r" % text)
        if "没有收到图像" in flat(text):
            raise Failure("the box says the recording got no picture: %r" % text)
        state["box"] = box

    def recording_ended():
        wait_recording_ended(run)
        # F9 now starts a new recording (the folder is made again), not a "no picture" notice.
        box = state.get("box")
        if box:
            run.xd.click(box[1] + box[3] // 2, box[2] + box[4] // 2)
            run.xd.key("Escape")
            wait_until("the box closed", lambda: not [w for w in station_windows(run.xd) if w[0] == box[0]], 20)
        run.focus_station()
        run.xd.key("F9")
        wait_until("a new recording with pictures after F9",
                   lambda: [f for f in recordings(run) if os.path.getsize(f) > 100000], 60)
        files = recordings(run)
        stop_notice_names(run, files)
        report(files)

    return [("picture", run.check_picture), ("record, folder deleted", record_then_delete),
            ("recording ended", recording_ended)]


# ---- the encoder restarts with another codec ---------------------------------------------------

def reopen_lines(run):
    with open(run.station.log_path, errors="replace") as f:
        return [l.strip() for l in f if "reopening it" in l]


def paced_sender(path, port, seconds):
    """Sends a file of MPEG-TS to 127.0.0.1:port in datagrams of 7 packets at an even rate that
    spreads it over `seconds` (the encoder's restart within one stream, with no gap)."""
    code = ("import socket,sys,time\n"
            "data=open(sys.argv[1],'rb').read(); port=int(sys.argv[2]); secs=float(sys.argv[3])\n"
            "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); step=1316; rate=len(data)/secs\n"
            "t0=time.monotonic()\n"
            "for at in range(0,len(data),step):\n"
            "    d=t0+at/rate-time.monotonic()\n"
            "    if d>0: time.sleep(d)\n"
            "    s.sendto(data[at:at+step],('127.0.0.1',port))\n")
    return [sys.executable or "python3", "-c", code, path, str(port), str(seconds)]


def codec_change_checks(run):
    state = {}
    # One stream whose encoder restarts with another codec: 30 s of H.264 at 16:9 followed,
    # without a gap, by 30 s of H.265 at 4:3, each as its encoder writes MPEG-TS.
    work = os.path.join(run.args.work, "codec-change-%d" % os.getpid())
    os.makedirs(work, exist_ok=True)
    atexit.register(shutil.rmtree, work, True)
    both = os.path.join(work, "both.ts")
    with open(both, "wb") as out:
        for kind, size in (("ts", "1280x720"), ("ts265", "960x720")):
            part = os.path.join(work, kind + ".ts")
            made = subprocess.run(["bash", os.path.join(PEERS, "stream_sender.sh"), "make", kind, part, "30",
                                   size, "30"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True, timeout=900)
            if made.returncode != 0 or not os.path.exists(part):
                raise Failure("cannot make the %s stream: %s" % (kind, made.stderr.strip()[:300]))
            with open(part, "rb") as f:
                out.write(f.read())

    def aspect():
        e = picture_extent(run.grab())
        return (e[2] - e[0]) / float(e[3] - e[1]) if e and e[3] - e[1] > 300 else None

    def record_then_change():
        sender = run.peers.stream
        port = sender.args[4]
        sender.terminate()
        sender.wait(10)
        p = subprocess.Popen(paced_sender(both, port, 60), stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        run.peers.procs.append(p)
        log("the stream that changes its codec after 30 s is sent")
        a = wait_until("the 16:9 picture", lambda: (lambda r: r if r and r > 1.6 else None)(aspect()), 30)
        log("picture aspect before the change %.2f" % a)
        record_until_pictures(run, 100000, 30)
        state["first"] = recordings(run)
        reopened = len(reopen_lines(run))
        a = wait_until("the 4:3 picture of the new codec",
                       lambda: (lambda r: r if r and 1.2 < r < 1.45 else None)(aspect()), 60, 0.3)
        log("picture aspect after the change %.2f" % a)
        lines = reopen_lines(run)[reopened:]
        if lines:
            raise Failure("the new codec was shown only after the watchdog reopened window 1: %s" % lines[0])

    def records_on():
        first = state.get("first", [])
        wait_until("a new recording file with pictures of the new stream",
                   lambda: [f for f in recordings(run) if f not in first and os.path.getsize(f) > 100000], 60, 0.5)
        time.sleep(1)
        files = recordings(run)
        stop_notice_names(run, files)
        got = report(files)
        codecs = [got[f][2] for f in files]
        if codecs[0] != "h264" or codecs[-1] != "hevc":
            raise Failure("the files hold %s, not H.264 then H.265" % codecs)
        for f in files:
            why = mp4_boxes_whole(f)
            if why:
                raise Failure("%s does not end cleanly: %s" % (f, why))

    return [("picture", run.check_picture), ("record, codec changes", record_then_change),
            ("records on", records_on)]


# ---- SIGTERM ----------------------------------------------------------------------------------

def sigterm_checks(run):
    state = {}

    def record_then_term():
        with open(run.station.cfg, encoding="utf-8") as f:
            state["written"] = f.read()
        record_until_pictures(run, 300000)
        run.station.proc.send_signal(signal.SIGTERM)
        log("SIGTERM sent")
        code = wait_until("the station ended after SIGTERM",
                          lambda: (lambda c: ("code", c) if c is not None else None)(run.station.proc.poll()), 30)[1]
        log("station ended with exit code", code)
        if code != 0:
            raise Failure("the station ended with %s after SIGTERM, not as closed" % code)

    def config_written():
        with open(run.station.cfg, encoding="utf-8") as f:
            text = f.read()
        if text == state.get("written"):
            raise Failure("appCfg.ini is as the test wrote it: not saved at SIGTERM")
        # The close writes the whole configuration: keys the test never wrote are in it.
        for key in ("check_video_ms=", "show_fps=", "video2_port="):
            if key not in text:
                raise Failure("appCfg.ini lacks %s after SIGTERM" % key)
        log("appCfg.ini written at SIGTERM (%d lines)" % len(text.splitlines()))

    def recording_finalised():
        files = recordings(run)
        report(files)
        if not files:
            raise Failure("no recording file")
        why = mp4_boxes_whole(files[-1])
        if why:
            raise Failure("%s was not finalised: %s" % (files[-1], why))

    return [("picture", run.check_picture), ("record, SIGTERM", record_then_term),
            ("appCfg.ini written", config_written), ("recording finalised", recording_finalised)]


def register(CASES):
    CASES["record_rtsp_away"] = Case(rtsp_away_checks)
    CASES["record_rtsp_away_3s"] = Case(lambda run: rtsp_away_checks(run, away=3))
    CASES["record_rtsp_silent_3s"] = Case(lambda run: rtsp_away_checks(run, away=3, freeze=True))
    CASES["record_folder_deleted"] = Case(folder_deleted_checks, boxes=["已被删除或移走"])
    CASES["record_codec_change"] = Case(codec_change_checks)
    CASES["sigterm_saves"] = Case(sigterm_checks)
