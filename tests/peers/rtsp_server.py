#!/usr/bin/python3
"""Test RTSP server on GStreamer's RTSP server library.

    rtsp_server.py PORT [--codec h264|h265] [--size 320x240] [--fps 30] [--audio] [--bitrate 600]
                        [--media-per-client] [--commands]

Serves a live test picture at rtsp://127.0.0.1:PORT/live/track0 (and /live/track1), key frame
every second. Prints "READY <port>" on stdout once it listens. Runs until killed.

With --commands it takes these lines on stdin (for the streams made from then on):
  hold      the camera stalls (its picture source stops); "HELD" is printed once it has held
            longer than a key-frame interval;
  go        it goes on: it makes the pictures it owes for the time held, stamped with the times
            they were due, and sends them at once (a sender starved for a while);
  hold MS   a stall of MS milliseconds (shorter or longer than a key-frame interval): it goes on
            by itself after MS as with "go" and prints "WENT <ms>", the time its picture source
            stood (no "HELD" for it);
  size WxH  the picture goes on at that size in the same session (the encoder goes on with new
            parameter sets from a key frame); "RESIZED" is printed then.
"""
import argparse
import sys
import threading
import time

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("port", type=int)
    ap.add_argument("--codec", default="h264", choices=["h264", "h265"])
    ap.add_argument("--size", default="320x240")
    ap.add_argument("--fps", type=int, default=30)
    ap.add_argument("--audio", action="store_true")
    ap.add_argument("--bitrate", type=int, default=600, help="video kbit/s")
    # The library (1.22) aborts on an assertion when a client's PLAY asks a shared stream for its
    # rates before the sink of that client's transport has passed a buffer (a UDP client joining
    # a stream that TCP clients already play). Clients that come at once with mixed transports
    # get a pipeline each.
    ap.add_argument("--media-per-client", action="store_true",
                    help="a pipeline of its own for every client instead of one shared")
    ap.add_argument("--commands", action="store_true", help="hold / go / size WxH on stdin")
    a = ap.parse_args()
    w, h = a.size.split("x")
    Gst.init(None)
    if a.codec == "h264":
        enc = ("x264enc tune=zerolatency speed-preset=ultrafast key-int-max=%d bitrate=%d "
               "! video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=1" % (a.fps, a.bitrate))
    else:
        enc = ("x265enc tune=zerolatency speed-preset=ultrafast key-int-max=%d bitrate=%d "
               "! rtph265pay name=pay0 pt=96 config-interval=1" % (a.fps, a.bitrate))
    launch = ("( videotestsrc name=src is-live=true pattern=smpte "
              "! capsfilter name=size caps=video/x-raw,width=%s,height=%s,framerate=%d/1 "
              "! videoconvert ! %s" % (w, h, a.fps, enc))
    if a.audio:
        launch += (" audiotestsrc is-live=true ! audioconvert ! audioresample "
                   "! audio/x-raw,rate=48000,channels=2 ! avenc_aac ! rtpmp4gpay name=pay1 pt=97")
    launch += " )"
    holding = threading.Event()
    timed = threading.Event()  # the hold goes on by itself (hold MS)
    sizes = []  # the capsfilters of the streams made

    def hold_probe(pad, info):
        # Runs on the source's thread: while it waits here, no picture is made.
        began = time.monotonic()
        told = False
        waited = timed.is_set() and holding.is_set()
        while holding.is_set():
            if not told and not timed.is_set() and time.monotonic() - began > 1.0 + 3.0 / a.fps:
                print("HELD", flush=True)
                told = True
            time.sleep(0.005)
        if waited:
            print("WENT %d" % round(1000 * (time.monotonic() - began)), flush=True)
        return Gst.PadProbeReturn.OK

    def go_on():
        holding.clear()
        timed.clear()

    def read_commands():
        for line in sys.stdin:
            words = line.split()
            if words == ["hold"]:
                holding.set()
            elif len(words) == 2 and words[0] == "hold":
                timed.set()
                holding.set()
                threading.Timer(int(words[1]) / 1000.0, go_on).start()
            elif words == ["go"]:
                go_on()
            elif len(words) == 2 and words[0] == "size":
                rw, rh = words[1].split("x")
                caps = Gst.Caps.from_string("video/x-raw,width=%s,height=%s,framerate=%d/1" % (rw, rh, a.fps))
                for flt in sizes:
                    flt.set_property("caps", caps)
                print("RESIZED", flush=True)
        go_on()

    def configure(factory, media):
        bin_ = media.get_element()
        bin_.get_by_name("src").get_static_pad("src").add_probe(Gst.PadProbeType.BUFFER, hold_probe)
        sizes.append(bin_.get_by_name("size"))

    if a.commands:
        threading.Thread(target=read_commands, daemon=True).start()
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(a.port))
    mounts = server.get_mount_points()
    for path in ("/live/track0", "/live/track1"):
        f = GstRtspServer.RTSPMediaFactory()
        f.set_launch(launch)
        f.set_shared(not a.media_per_client)
        # A camera's stream goes on as it is when another client joins. The library seeks a
        # shared media to the Range of every PLAY (FFmpeg asks for npt=0): the pipeline flushes,
        # stands while it prerolls again (long on a busy machine) and its time begins anew at 0,
        # in the streams of the clients already playing. With the clock told in the SDP
        # (RFC 7273) the library takes the media for unseekable and leaves it alone.
        f.set_publish_clock_mode(GstRtspServer.RTSPPublishClockMode.CLOCK_AND_OFFSET)
        if a.commands:
            f.connect("media-configure", configure)
        mounts.add_factory(path, f)
    if server.attach(None) == 0:
        print("FAILED to listen on %d" % a.port, flush=True)
        return 1
    print("READY %d" % a.port, flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
