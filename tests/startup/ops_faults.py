"""Operator cases of faults in the field, on the shipped station.

stream_ended: window 1 plays RTSP from the real RTSP server (in English, so the status bar reads
in tesseract's words); the server goes away; the status bar stops saying "Video 1 connected"
and says that window 1 waits for its pictures (the watchdog brings it back when the camera
returns), and the window shows "No Signal", as the operator sees it on the screen. The video
watchdog is set to a long period so that the window's state holds while the test looks.
"""
import socket

from station_startup import Case, Failure, crop, free_port, log, ocr_words, picture_extent, wait_until
from ops_reopen import RtspServer


def stream_ended_checks(run):
    peer = RtspServer(free_port(socket.SOCK_STREAM), run.work, stream=())
    peer.start()  # before the station, whose start-up connects window 1
    run.case.config = {"connection": {"video1_play_address": peer.url()},
                       "system_function": {"video_type": "0"},
                       "common": {"check_video_ms": "600000"}}

    def status_text():
        # As the status bar's labels hold it (the accessibility bus).
        return run.status_words()

    def playing():
        if not run.station.alive():
            raise Failure("the station ended (log: %s)" % run.station.log_path)
        e = picture_extent(run.grab())
        text = status_text()
        return (e, text) if e and e[2] - e[0] >= 600 and "Video 1 connected" in text else None

    seen = {}

    def check_playing():
        e, text = wait_until("the RTSP picture in window 1 and 'Video 1 connected'", playing, 90, 1.0)
        seen["picture"] = e
        log("picture at", e, "status bar reads", repr(text))

    def check_server_gone():
        peer.stop()

        def not_connected():
            text = status_text()
            return text if "Video 1 waiting for pictures" in text and "Video 1 connected" not in text else None
        text = wait_until("the status bar without 'Video 1 connected'", not_connected, 60, 1.0)
        log("after the server went away the status bar reads", repr(text))

        # "No Signal" stands in the middle of window 1: a band across the middle of the screen,
        # about the picture's horizontal centre (a small crop keeps tesseract quick).
        x0, _, x1, _ = seen.get("picture") or (0, 0, run.xd.w, run.xd.h)
        cx, h = (x0 + x1) // 2, run.xd.h

        # The words are painted, not a widget's: read from the screen, at two scales.
        def no_signal():
            return ocr_words(crop(run.grab(), cx - 350, h * 3 // 10, 700, h * 4 // 10), ("No Signal",), (2, 3))
        words = wait_until("'No Signal' in window 1", no_signal, 60, 2.0)
        log("window 1 reads", repr(words[:80]))
        if picture_extent(run.grab()):
            raise Failure("window 1 still shows a picture after its server went away")
        if not run.station.alive():
            raise Failure("the station ended (log: %s)" % run.station.log_path)

    return [("rtsp playing", check_playing), ("server gone", check_server_gone)]


def register(CASES):
    CASES["stream_ended"] = Case(stream_ended_checks, language=1)
