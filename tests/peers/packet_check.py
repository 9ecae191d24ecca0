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

With --sound, the files' sound is judged against the saved stream's (--stream, MPEG-TS, as
FFmpeg splits it into frames), frame by frame (frames matched by their bytes): over the span of
the pictures a file holds, its sound frames are as many as the stream's, within 1 %, and at least
97 % of the stream's are in it (the rest: frames that a datagram lost on the way cut short, which
FFmpeg keeps damaged); no hole in its sound (from a frame's end to the next one's start) is longer
by over 0.1 s than the stream's own sound has between the same frames (frames lost on the wire),
unless the file's pictures pause there too; and every sound frame lies as far from the pictures that came beside it in the stream
as the stream's own times say, within one frame period.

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


def copy_of(stream, out, kind="ts", fps=30, time_leaps=False, sound=False):
    """Writes `ffmpeg -c copy` of a saved stream (MPEG-TS, or raw "h264" / "h265" at fps) into
    fragmented MP4, as the station writes it: video only, or with sound its sound too; returns
    out (None on failure).

    ffmpeg closes up a leap of an MPEG-TS stream's time of more than 10 s (its
    dts_delta_threshold): with time_leaps, for a stream whose time only goes forward (a link
    dead 10 s and more), the copy keeps such leaps as the stream's own time has them."""
    cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"]
    if time_leaps:
        cmd += ["-dts_delta_threshold", "100000"]
    if kind in ("h264", "h265"):
        cmd += ["-f", "hevc" if kind == "h265" else "h264", "-framerate", str(fps)]
    cmd += ["-i", stream, "-map", "0:v"] + (["-map", "0:a?", "-bsf:a", "aac_adtstoasc"] if sound else []) + ["-c", "copy", "-f", "mp4", "-movflags",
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


def coded(path, kind):
    """(time, MD5 of the bytes) of every packet of the first stream of kind "v" or "a", in file
    order (decode times): the frames as they were coded, compared by their bytes."""
    # Only that kind: a file without it gives no packet (not the other kind's, as ffmpeg would
    # choose them when the map takes nothing).
    others = ["-an", "-sn", "-dn"] if kind == "v" else ["-vn", "-sn", "-dn"]
    r = subprocess.run(["ffmpeg", "-hide_banner", "-v", "quiet", "-nostdin", "-i", path, "-map", "0:%s:0?" % kind]
                       + others + ["-c", "copy", "-f", "framemd5", "-"],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=limit(path, 300))
    tb, out = 1.0, []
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
        out.append((int(cols[1]) * tb, float(cols[3]) * tb, cols[5]))
    return out


def coded_pictures(path):
    """coded(path, "v"), each packet named by the MD5 of the picture FFmpeg decodes for it (by
    its presentation time) where it decodes one: for streams whose bytes an MP4 file may keep
    in another form (H.265 units with or without their trailing zero byte)."""
    pk = subprocess.run(["ffmpeg", "-hide_banner", "-v", "quiet", "-nostdin", "-i", path, "-map", "0:v:0", "-an", "-sn",
                         "-dn", "-c", "copy", "-f", "framemd5", "-"],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=limit(path, 300)).stdout
    dec = subprocess.run(["ffmpeg", "-hide_banner", "-v", "quiet", "-nostdin", "-i", path, "-map", "0:v:0",
                          "-fps_mode", "passthrough", "-autoscale", "0", "-f", "framemd5", "-"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=limit(path, 300)).stdout

    def rows(text):
        tb, out = 1.0, []
        for line in text.splitlines():
            if line.startswith("#tb"):
                num, _, den = line.split(":", 1)[1].strip().partition("/")
                tb = float(num) / float(den or 1)
                continue
            cols = [c.strip() for c in line.split(",")]
            if line.startswith("#") or len(cols) < 6:
                continue
            out.append((int(cols[1]) * tb, int(cols[2]) * tb, float(cols[3]) * tb, cols[5]))
        return out
    shown = {round(pts, 3): h for _, pts, _, h in rows(dec)}
    return [(dts, dur, shown.get(round(pts, 3), h)) for dts, pts, dur, h in rows(pk)]


def matched(mine, theirs):
    """Pairs (i, j) of packets of two lists of coded() that are the same frame: the longest
    runs of equal bytes in the same order (a frame whose bytes recur elsewhere is placed by
    its neighbours)."""
    import difflib
    sm = difflib.SequenceMatcher(None, [m[2] for m in mine], [t[2] for t in theirs], autojunk=False)
    pairs = []
    for a, b, n in sm.get_matching_blocks():
        pairs += [(a + k, b + k) for k in range(n)]
    return pairs


def stream_frames(stream):
    """The frames of a saved MPEG-TS stream as FFmpeg's demuxer and parsers split them, in the
    order they came: (kind "v" or "a", decode time, duration) each with the stream's own times;
    and the MD5 of each sound frame's bytes after its ADTS header (as an MP4 file holds it)."""
    r = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "packet=codec_type,dts_time,pts_time,duration_time",
                        "-of", "json", stream], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                       timeout=limit(stream, 120))
    order = []
    for p in json.loads(r.stdout or "{}").get("packets", []):
        kind = {"video": "v", "audio": "a"}.get(p.get("codec_type"))
        if kind is None:
            continue
        t = p.get("dts_time", p.get("pts_time"))
        if t in (None, "", "N/A"):
            t = p.get("pts_time")
        d = p.get("duration_time")
        order.append((kind, float(t) if t not in (None, "", "N/A") else None,
                      float(d) if d not in (None, "", "N/A") else 0.0))
    r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "packet=dts_time,pts_time,data",
                        "-show_data", "-of", "json", stream], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                       timeout=limit(stream, 300))
    import hashlib
    hashes = []
    for p in json.loads(r.stdout or "{}").get("packets", []):
        raw = bytearray()
        for line in p.get("data", "").splitlines():
            if ":" not in line:
                continue
            hexpart = line.split(":", 1)[1][:40]
            raw += bytes.fromhex(hexpart.replace(" ", ""))
        if len(raw) >= 7 and raw[0] == 0xff and (raw[1] & 0xf6) == 0xf0:
            raw = raw[7 if raw[1] & 1 else 9:]
        hashes.append(hashlib.md5(bytes(raw)).hexdigest())
    return order, hashes


def sound(paths, stream, copy, fps):
    """The sound of a recording's files against the saved stream's own (stream, MPEG-TS; copy:
    its `ffmpeg -c copy`, whose pictures name the stream's): over the span of the pictures a file
    holds, the stream's sound frames and the file's, how many of the stream's the file keeps
    (by their bytes), the holes in the file's sound (from one frame's end to the next one's
    start) longer by over 0.1 s than the stream's between the same frames, unless the file's pictures
    pause there too (a pause on the wire that the stream's time closes up), and how far each
    kept sound frame lies from the pictures that came beside it in the stream, against the
    stream's own times (in step: within one frame period)."""
    import bisect
    period = 1.0 / fps
    order, ahash = stream_frames(stream)
    cv = coded(copy, "v")
    sv = [k for k, o in enumerate(order) if o[0] == "v"]  # positions of the stream's pictures
    sa = [k for k, o in enumerate(order) if o[0] == "a"]  # and of its sound frames
    out = {"frames": 0, "copy_frames": 0, "kept": 0, "holes": 0, "longest_hole": 0.0, "off_step": 0,
           "most_off": 0.0}
    if len(sa) != len(ahash) or len(sv) != len(cv):
        out["unread"] = "the stream's frames: %d pictures (the copy's %d), %d sound frames (%d read)" % (
            len(sv), len(cv), len(sa), len(ahash))
        return out
    dcv = None
    for path in ([paths] if isinstance(paths, str) else paths):
        fv, fa = coded(path, "v"), coded(path, "a")
        vpairs = matched(fv, cv)  # (file picture, stream picture)
        if len(vpairs) < len(fv) // 2:
            # The pictures' bytes differ in form: named by what they show.
            if dcv is None:
                dcv = coded_pictures(copy)
            fv = coded_pictures(path)
            vpairs = matched(fv, dcv)
        if not vpairs:
            continue
        f0, f1 = fv[vpairs[0][0]][0], fv[vpairs[-1][0]][0]
        out["frames"] += sum(1 for a in fa if f0 <= a[0] <= f1)
        # The stream's sound between the file's first and last picture, by the order it came in
        # and, at either end, by its own time (a muxer sends sound a little ahead of or behind
        # the pictures of its time).
        p0, p1 = sv[vpairs[0][1]], sv[vpairs[-1][1]]
        t0, t1 = order[p0][1], order[p1][1]
        span = [j for j, k in enumerate(sa) if p0 - 60 <= k <= p1 + 60]

        def within(j):
            k, t = sa[j], order[sa[j]][1]
            if k < p0:  # came before the first picture: of its time or later
                return t is not None and t0 is not None and t0 <= t <= t0 + 1
            if k > p1:  # came after the last picture: of its time or earlier
                return t is not None and t1 is not None and t1 - 1 <= t <= t1 + period
            if t is None:
                return True
            if k < p0 + 60 and t0 is not None and 0 < t0 - t < 5:
                return False  # before the first picture's time
            if k > p1 - 60 and t1 is not None and 0 < t - t1 - period < 5:
                return False  # after the last picture's
            return True
        span = [j for j in span if within(j)]
        out["copy_frames"] += len(span)
        # Each of the file's sound frames is matched among the stream's frames that came about
        # the picture the file shows with it (an encoder that restarts may send the same sound
        # again: its bytes alone do not place it).
        pic_of = {i: j for i, j in vpairs}
        ftv = [(fv[i][0], i) for i in pic_of]
        ftv.sort()
        by_hash = {}
        for j, h in enumerate(ahash):
            by_hash.setdefault(h, []).append(j)
        apairs, taken = [], set()
        for i, (t, _, h) in enumerate(fa):
            k = bisect.bisect_left(ftv, (t, -1))
            near = [x for x in (k - 1, k) if 0 <= x < len(ftv)]
            if not near:
                continue
            x = min(near, key=lambda x: abs(ftv[x][0] - t))
            at = sv[pic_of[ftv[x][1]]]
            cands = [j for j in by_hash.get(h, []) if abs(sa[j] - at) <= 150 and j not in taken]
            if cands:
                j = min(cands, key=lambda j: abs(sa[j] - at))
                taken.add(j)
                apairs.append((i, j))
        apairs.sort()
        # Runs of frames matched one after the other on both sides.
        run_of = {}
        for n, (i, j) in enumerate(apairs):
            if n and apairs[n - 1] == (i - 1, j - 1):
                run_of[(i, j)] = True
                run_of[apairs[n - 1]] = True
        placed = [p for p in apairs if run_of.get(p)]
        seen = set(j for _, j in apairs)
        out["kept"] += sum(1 for j in span if j in seen)
        where = dict(apairs)
        ftimes = sorted(v[0] for v in fv)
        for i in range(len(fa) - 1):
            start, end = fa[i][0] + fa[i][1], fa[i + 1][0]
            if end - start <= 0.1:
                continue
            a, b = where.get(i), where.get(i + 1)
            # What of it the stream's own sound lacks between the same two frames (frames lost on
            # the wire: the time its sound stands, or a frame whose time FFmpeg could not read).
            # (FFmpeg's parser may give the frame before a break the time after it: the steps
            # beside the two count too.)
            theirs = 0.0
            if a is not None and b is not None and b > a:
                for x in range(max(0, a - 1), min(len(sa) - 1, b + 1)):
                    t0, t1 = order[sa[x]][1], order[sa[x + 1]][1]
                    theirs += order[sa[x]][2] if t0 is None or t1 is None else max(0.0, t1 - t0 - order[sa[x]][2])
            # What of it the file's pictures stand still over as well.
            k = bisect.bisect_right(ftimes, start) - 1
            paused = 0.0
            while 0 <= k < len(ftimes) - 1 and ftimes[k] < end:
                paused = max(paused, min(end, ftimes[k + 1] - period) - max(start, ftimes[k]))
                k += 1
            if end - start - max(theirs, paused) > 0.1:
                out["holes"] += 1
                out["longest_hole"] = max(out["longest_hole"], round(end - start, 3))
        # In step: the pictures that came just before and after a sound frame in the stream, of
        # them the one whose distance in time is kept best.
        file_of = {j: i for i, j in vpairs}

        def steady(j):
            """The stream's sound runs on evenly through frame j (FFmpeg's parser may give the
            last frame before a break of the stream's time the time of the frame after it)."""
            if j <= 0 or j + 1 >= len(sa):
                return False
            t = [order[sa[x]][1] for x in (j - 1, j, j + 1)]
            d = [order[sa[x]][2] for x in (j - 1, j)]
            return None not in t and abs(t[1] - t[0] - d[0]) < 0.002 and abs(t[2] - t[1] - d[1]) < 0.002

        for i, j in placed:
            if not steady(j):
                continue
            pos = sa[j]
            k = bisect.bisect_left(sv, pos)
            at = order[pos][1]
            if at is None:
                continue
            # Of the pictures about it in the stream's order, those of its own stretch of the
            # stream's time (an encoder that restarted sends sound of its old time after its
            # first new pictures).
            near = []
            for side in (range(k - 1, max(-1, k - 61), -1), range(k, min(len(sv), k + 60))):
                found = 0
                for x in side:
                    t = order[sv[x]][1]
                    if x in file_of and t is not None and abs(t - at) <= 0.5:
                        near.append(x)
                        found += 1
                        if found == 3:
                            break
            if not near:
                continue
            offs = [(fa[i][0] - fv[file_of[x]][0]) - (at - order[sv[x]][1]) for x in near]
            off = min(offs, key=abs)
            out["most_off"] = max(out["most_off"], round(abs(off), 4))
            if abs(off) > period + 0.002:
                out["off_step"] += 1
    return out


def judge_sound(s, fps):
    """Failures (texts) of sound() facts: the files hold as many sound frames as the copy over
    their pictures' span (within 1 %), 97 % of the copy's by their bytes, no hole over 0.1 s the
    copy lacks, and every sound frame in step with the pictures to a frame period."""
    fail = []
    if s.get("unread"):
        return [s["unread"]]
    if s["copy_frames"] == 0:
        fail.append("the copy has no sound over the files' pictures")
        return fail
    if abs(s["frames"] - s["copy_frames"]) > 0.01 * s["copy_frames"]:
        fail.append("%d sound frames over the pictures' span, the copy's %d" % (s["frames"], s["copy_frames"]))
    # The same frames, by their bytes: all but the ones a loss on the way damaged (the copy
    # keeps a frame cut short by a lost datagram together with the start of the next one).
    if s["kept"] < 0.97 * s["copy_frames"]:
        fail.append("%d of the copy's %d sound frames kept" % (s["kept"], s["copy_frames"]))
    if s["holes"]:
        fail.append("%d holes in the sound the copy lacks, the longest %.3f s" % (s["holes"], s["longest_hole"]))
    if s["off_step"]:
        fail.append("%d sound frames out of step with the pictures by more than a frame (up to %.3f s)" % (
            s["off_step"], s["most_off"]))
    return fail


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
    ap.add_argument("--sound", action="store_true",
                    help="judge the files' sound too, against the saved stream's (--stream, MPEG-TS)")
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
    if a.sound:
        if not a.stream or a.kind in ("h264", "h265"):
            ap.error("--sound needs the saved MPEG-TS stream (--stream)")
        f["sound"] = sound(a.file, a.stream, a.ref, a.fps)
        fail += judge_sound(f["sound"], a.fps)
    for x in (f, ref):
        if x:
            x.pop("steps", None)
    print(json.dumps({"file": f, "ref": ref, "failures": fail}))
    return 1 if fail else 0


if __name__ == "__main__":
    sys.exit(main())
