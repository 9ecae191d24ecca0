#!/usr/bin/python3
"""Judges a recorded video file packet by packet with ffprobe: whether it plays at true speed.

    packet_check.py FILE [FILE ...] --fps 30 [--ref REF | --stream SAVED [--kind ts|h264|h265]]
                    [--gaps SECONDS] [--keep SECONDS] [--min-frames 0.8]
                    [--min-pictures 0.9] [--still SECONDS]
    packet_check.py --pictures-of FILE        (only the picture facts below, of any stream)

Reads the decode time of every video packet (ffprobe -show_packets) and finds:
  frames       packets of the first video stream
  span         last decode time - first decode time + one frame period (seconds)
  duration     ffprobe's duration of the file (seconds)
  back         steps where the decode time does not rise
  squashed     steps shorter than a quarter of the frame period
  max_step     the longest step (seconds)
  reordered    packets shown before one decoded ahead of them (B-frames: the presentation
               order differs from the decode order)
  early        packets shown before they are decoded (presentation time below decode time)
  decoded      pictures FFmpeg decodes from the file (damaged ones concealed, as a player shows them)
  distinct     decoded pictures that differ from the one before (a picture standing still on the
               screen counts once)
  still        the longest time one picture stands (seconds, by the pictures' times): from a
               distinct picture to the next one
The file passes when its decode times rise strictly, no step is squashed, its span is not
shorter than its frames at --fps (3 % slack), no step is longer than --gaps + 1 s, and no packet
is shown before it is decoded. With
--ref (the same stream as `ffmpeg -c copy` wrote it; --stream makes it from the saved stream), the file also keeps at least --min-frames
of the reference's frames, and its span lies within 1.5 s (and 5 %) of the reference's, plus
up to --gaps seconds of pauses on the wire that the reference may close up; --keep seconds of
them the file must hold (a dead link that the reference, timed by its frames alone, closes up);
when the reference's pictures are reordered (B-frames), so are at least --min-frames as many of
the file's. With --min-pictures, the file's decoded and distinct pictures are at least that
share of the reference's; with --still, no picture of the file stands longer than the
reference's longest by more than that many seconds; with --min-step F, no step of the file is
shorter than F times the reference's period (its median step; without --ref, the period of --fps); with --on-grid TOL, the file has
no more steps than the reference that are off a whole number of the reference's periods by more
than TOL seconds (times made from arrivals, not the stream's own).

Several FILEs are the files of one recording in their order (it went on into a new file where
the stream changed its codec or picture size): they are judged as one, each going on one frame
period after the one before ended; "files" counts them, and a step of one period joins them.

Prints one JSON object {"file": {...}, "ref": {...}, "failures": [...]}; exits 1 on failures.
As a module: packets(), facts() and judge() give the same.
"""
import argparse
import json
import os
import subprocess
import sys


def limit(path, base):
    """How long (s) a tool may take over `path` before it counts as hung: `base` and 2 s a
    megabyte, so that a long recording on a busy machine is read to its end."""
    try:
        size = os.path.getsize(path)
    except OSError:
        size = 0
    return base + 2 * size / 1e6


def copy_of(stream, out, kind="ts", fps=30, time_leaps=False):
    """Writes `ffmpeg -c copy` of a saved stream (MPEG-TS, or raw "h264" / "h265" at fps) into
    fragmented MP4, video only, as the station writes it; returns out (None on failure).

    ffmpeg closes up a leap of an MPEG-TS stream's time of more than 10 s (its
    dts_delta_threshold): with time_leaps, for a stream whose time only goes forward (a link
    dead 10 s and more), the copy keeps such leaps as the stream's own time has them."""
    cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"]
    if time_leaps:
        cmd += ["-dts_delta_threshold", "100000"]
    if kind in ("h264", "h265"):
        cmd += ["-f", "hevc" if kind == "h265" else "h264", "-framerate", str(fps)]
    cmd += ["-i", stream, "-map", "0:v", "-c", "copy", "-f", "mp4", "-movflags",
            "frag_keyframe+empty_moov+default_base_moof", out]
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=limit(stream, 300))
    return out if r.returncode == 0 else None


def packets(path, both=False):
    """Decode times (seconds) of the first video stream's packets, in file order; with both,
    (decode time, presentation time) pairs (the decode time where one is missing)."""
    r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                        "packet=dts_time,pts_time", "-of", "json", path],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=limit(path, 120))
    try:
        pkts = json.loads(r.stdout).get("packets", [])
    except ValueError:
        pkts = []
    out = []
    for p in pkts:
        d = p.get("dts_time", p.get("pts_time"))
        if d in (None, "", "N/A"):
            continue
        t = p.get("pts_time", d)
        out.append((float(d), float(t if t not in ("", "N/A") else d)))
    return out if both else [d for d, _ in out]


def duration(path):
    r = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                        "default=noprint_wrappers=1:nokey=1", path],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=limit(path, 60))
    try:
        return float(r.stdout.strip())
    except ValueError:
        return None


def pictures(path):
    """What FFmpeg decodes from a file or saved stream: {"decoded", "distinct", "still"} (see the
    module's text); the pictures are compared by the MD5 of their bytes."""
    r = subprocess.run(["ffmpeg", "-hide_banner", "-v", "quiet", "-nostdin", "-i", path, "-map", "0:v:0",
                        "-fps_mode", "passthrough", "-f", "framemd5", "-"],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=limit(path, 300))
    tb, decoded, distinct, still = 1.0, 0, 0, 0.0
    last, since = None, None
    for line in r.stdout.splitlines():
        if line.startswith("#tb"):
            num, _, den = line.split(":", 1)[1].strip().partition("/")
            tb = float(num) / float(den or 1)
            continue
        if line.startswith("#") or not line.strip():
            continue
        cols = [c.strip() for c in line.split(",")]
        if len(cols) < 6:
            continue
        t, digest = int(cols[2]) * tb, cols[5]
        decoded += 1
        if digest != last:
            distinct += 1
            if since is not None:
                still = max(still, t - since)
            last, since = digest, t
    return {"decoded": decoded, "distinct": distinct, "still": round(still, 3)}


def facts(path, fps, with_pictures=False, with_steps=False):
    """The facts of a file, or of the files of one recording (a list of paths, in order)."""
    paths = [path] if isinstance(path, str) else list(path)
    period = 1.0 / fps
    both = []
    for p in paths:
        pk = packets(p, both=True)
        if both and pk:
            # The next file goes on one frame period after the last frame of the one before.
            shift = both[-1][0] + period - pk[0][0]
            pk = [(d + shift, t + shift) for d, t in pk]
        both += pk
    dts = [d for d, _ in both]
    shown = 0.0
    reordered = 0
    for i, (_, t) in enumerate(both):
        if i and t < shown:
            reordered += 1
        shown = max(shown, t) if i else t
    steps = [b - a for a, b in zip(dts, dts[1:])]
    lengths = [duration(p) for p in paths]
    out = {
        "path": paths[0] if len(paths) == 1 else paths,
        "frames": len(dts),
        "span": round(dts[-1] - dts[0] + period, 3) if dts else 0.0,
        "duration": None if None in lengths else round(sum(lengths), 3),
        "back": sum(1 for s in steps if s <= 0),
        "squashed": sum(1 for s in steps if 0 < s < period / 4),
        "max_step": round(max(steps), 3) if steps else 0.0,
        "period": round(sorted(steps)[len(steps) // 2], 6) if steps else 0.0,
        "reordered": reordered,
        "early": sum(1 for d, t in both if t < d - 1e-6),
    }
    if len(paths) > 1:
        out["files"] = len(paths)
    if with_pictures:
        seen = [pictures(p) for p in paths]
        out.update({"decoded": sum(x["decoded"] for x in seen), "distinct": sum(x["distinct"] for x in seen),
                    "still": max(x["still"] for x in seen)})
    if with_steps:
        out["steps"] = steps
    return out


def off_grid(steps, period, tol):
    """Steps that are not a whole number (one at least) of periods, within tol."""
    return sum(1 for x in steps if period <= 0 or round(x / period) < 1 or abs(x - round(x / period) * period) > tol)


def judge(f, fps, ref=None, gaps=0.0, min_frames=0.8, keep=0.0, min_pictures=None, still=None, min_step=None,
          on_grid=None):
    """Failures (texts) of a file's facts, against the reference's when given."""
    fail = []
    period = 1.0 / fps
    if f["frames"] < 2:
        fail.append("%d video packets" % f["frames"])
        return fail
    if f["back"]:
        fail.append("decode time does not rise at %d steps" % f["back"])
    if f["squashed"]:
        fail.append("%d steps shorter than %.1f ms" % (f["squashed"], 250 * period))
    if f["span"] < (f["frames"] - 1) * period * 0.97:
        fail.append("%d frames squashed into %.3f s" % (f["frames"], f["span"]))
    if f.get("early"):
        fail.append("%d packets shown before they are decoded" % f["early"])
    if f["max_step"] > gaps + 1.0:
        fail.append("a step of %.3f s (pauses on the wire: %.1f s)" % (f["max_step"], gaps))
    if min_step is not None:
        whose = ref["period"] if ref is not None else period
        short = sum(1 for x in f["steps"] if x < min_step * whose)
        if short:
            fail.append("%d steps shorter than %.1f ms (%.2f of the %s period)" % (
                short, 1000 * min_step * whose, min_step, "reference's" if ref is not None else "stream's"))
    if ref is not None:
        if f["frames"] < min_frames * ref["frames"]:
            fail.append("%d frames of the reference's %d" % (f["frames"], ref["frames"]))
        slack = max(1.5, 0.05 * ref["span"])
        if not ref["span"] + keep - slack <= f["span"] <= ref["span"] + gaps + slack:
            fail.append("span %.3f s, the reference's %.3f s (+%.1f s of pauses, %.1f s of them kept)" % (
                f["span"], ref["span"], gaps, keep))
        if f.get("reordered", 0) < min_frames * ref.get("reordered", 0):
            fail.append("%d pictures shown out of decode order, the reference's %d" % (
                f.get("reordered", 0), ref["reordered"]))
        if min_pictures is not None:
            for k in ("decoded", "distinct"):
                if f[k] < min_pictures * ref[k]:
                    fail.append("%d %s pictures of the reference's %d" % (f[k], k, ref[k]))
        if on_grid is not None:
            mine, theirs = off_grid(f["steps"], ref["period"], on_grid), off_grid(ref["steps"], ref["period"], on_grid)
            if mine > theirs:
                fail.append("%d steps off the stream's own times by more than %.1f ms, the reference's %d" % (
                    mine, 1000 * on_grid, theirs))
        if still is not None and f["still"] > ref["still"] + still:
            fail.append("a picture stands %.3f s, the reference's longest %.3f s" % (f["still"], ref["still"]))
    return fail


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file", nargs="*")
    ap.add_argument("--pictures-of")
    ap.add_argument("--fps", type=float)
    ap.add_argument("--ref")
    ap.add_argument("--stream")
    ap.add_argument("--kind", default="ts")
    ap.add_argument("--gaps", type=float, default=0.0)
    ap.add_argument("--min-frames", type=float, default=0.8)
    ap.add_argument("--keep", type=float, default=0.0)
    ap.add_argument("--min-pictures", type=float)
    ap.add_argument("--still", type=float)
    ap.add_argument("--min-step", type=float)
    ap.add_argument("--on-grid", type=float)
    ap.add_argument("--time-leaps", action="store_true",
                    help="the copy made of --stream keeps leaps of its time over 10 s (see copy_of)")
    a = ap.parse_args()
    if a.pictures_of:
        print(json.dumps(pictures(a.pictures_of)))
        return 0
    if not a.file or not a.fps:
        ap.error("FILE and --fps are needed")
    if a.stream and not a.ref:
        a.ref = copy_of(a.stream, os.path.splitext(a.file[0])[0] + "_copy.mp4", a.kind, a.fps, a.time_leaps)
        if not a.ref:
            print(json.dumps({"failures": ["ffmpeg -c copy of %s failed" % a.stream]}))
            return 1
    both = a.min_pictures is not None or a.still is not None
    steps = a.min_step is not None or a.on_grid is not None
    f = facts(a.file, a.fps, both, steps)
    ref = facts(a.ref, a.fps, both, steps) if a.ref else None
    fail = judge(f, a.fps, ref, a.gaps, a.min_frames, a.keep, a.min_pictures, a.still, a.min_step, a.on_grid)
    for x in (f, ref):
        if x:
            x.pop("steps", None)
    print(json.dumps({"file": f, "ref": ref, "failures": fail}))
    return 1 if fail else 0


if __name__ == "__main__":
    sys.exit(main())
