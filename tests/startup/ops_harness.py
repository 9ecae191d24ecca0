"""The harness's own guard against boxes, run as a case of its own.

box_unasked: window 1's UDP port is held by another socket when the station starts, so the
    station opens a box at start saying that it cannot open the port. The case's first wait
    (for the picture) must fail at once with the harness's UnexpectedBox, quoting the box's
    words (the window, the port and the system's reason), far within its own bound and a few
    looks after the station stood on the accessibility bus: a case that meets a box it did not
    open is not left waiting behind it.
"""
import errno
import os
import time

from station_startup import BOX_LOOK_EVERY, SLOW, Case, Failure, UnexpectedBox, log

# check_picture's own bound (seconds on a quiet machine).
PICTURE_WAIT = 90


def box_unasked_checks(run):
    def fails_at_once():
        t0 = time.monotonic()
        try:
            run.check_picture(PICTURE_WAIT)
        except UnexpectedBox as e:
            took = time.monotonic() - t0
            said = str(e)
            log("the wait failed after %.1f s: %s" % (took, said))
            want = ["视频1：无法打开UDP端口%d" % run.video_port, os.strerror(errno.EADDRINUSE)]
            missing = [w for w in want if w not in said]
            if missing:
                raise Failure("the failure does not quote the box's %s: %s" % (missing, said))
            if took > PICTURE_WAIT * SLOW / 3:
                raise Failure("the wait failed only after %.0f s of its %.0f s" % (took, PICTURE_WAIT * SLOW))
            found = run.box_app_found
            if found is None or run.box_seen - found > (2 * BOX_LOOK_EVERY + 5) * SLOW:
                raise Failure("the box was told %s after the station stood on the accessibility bus"
                              % ("%.1f s" % (run.box_seen - found) if found else "without the station"))
            log("the box was told %.1f s after the station stood on the accessibility bus"
                % (run.box_seen - found))
            return
        except Failure as e:
            raise Failure("the wait for the picture failed, but not on the box: %s" % e)
        raise Failure("the picture showed though window 1's port was held by another socket")
    return [("fails at once on the box", fails_at_once)]


def register(CASES):
    CASES["box_unasked"] = Case(box_unasked_checks, video_port_taken=True)
