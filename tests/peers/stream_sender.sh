#!/usr/bin/env bash
# Test stream sender on loopback, with the ffmpeg command line.
#
#   stream_sender.sh live KIND PORT [SECONDS] [WxH] [FPS]
#       encodes testsrc2 (and a sine tone for ts) on the fly and sends it to 127.0.0.1:PORT.
#       KIND: h264 | h265 (Annex-B elementary stream in the datagrams) | ts (H.264 + AAC in
#       MPEG-TS) | tsbf (H.264 with two B-frames between references, decode order not
#       presentation order, + AAC in MPEG-TS) | ts265 (H.265 + AAC in MPEG-TS) | ts1slice (H.264 coded as one slice per
#       picture, as most cameras send it, in MPEG-TS, no sound) | cam, cam265 (a camera's stream in
#       MPEG-TS: H.264 / H.265, one slice a picture, a key frame every FPS pictures, no B-frames,
#       6 / 5 Mb/s of a noisy picture, no sound) | tscbr (H.264 at a constant 600 kb/s, padded
#       with filler, from a 50 kb buffer: any second of it is within 2 x 50 kb of any other; +
#       AAC in MPEG-TS) | tsmux (H.264 + AAC at 128 kb/s in MPEG-TS as ffmpeg muxes it by default:
#       several AAC frames in one PES, each PES stamped with its first frame's time).
#   stream_sender.sh file PATH PORT [LOOPS]
#       sends a prepared .h264 / .h265 / .ts file at its own pace (30 fps for elementary
#       streams); LOOPS -1 repeats it for ever (default 0: once). An elementary stream's PATH
#       is opened afresh at each pass: a link pointed at another stream switches the sender
#       over to it at the end of the pass under way, with no gap.
#   stream_sender.sh make KIND PATH [SECONDS] [WxH] [FPS]
#       writes such a stream to a file instead (key frame every second).
# Datagrams carry at most 1316 bytes; every access unit ends a datagram.
set -euo pipefail
mode=${1:?mode}
ff=(ffmpeg -hide_banner -loglevel error -nostdin)

video_args() { # KIND FPS
  case "$1" in
    tscbr) echo "-c:v libx264 -preset ultrafast -tune zerolatency -g $2 -keyint_min $2 -pix_fmt yuv420p -b:v 600k -minrate 600k -maxrate 600k -bufsize 50k -x264-params nal-hrd=cbr" ;;
    h264|ts|tsmux) echo "-c:v libx264 -preset ultrafast -tune zerolatency -g $2 -keyint_min $2 -pix_fmt yuv420p -b:v 600k -maxrate 600k -bufsize 600k" ;;
    tsbf) echo "-c:v libx264 -preset veryfast -bf 2 -x264-params b-adapt=0:b-pyramid=none:rc-lookahead=4 -g $2 -keyint_min $2 -pix_fmt yuv420p -b:v 600k -maxrate 600k -bufsize 600k" ;;
    ts1slice) echo "-c:v libx264 -preset veryfast -tune zerolatency -x264-params sliced-threads=0:slices=1 -g $2 -keyint_min $2 -pix_fmt yuv420p -b:v 4M -maxrate 4M -bufsize 4M" ;;
    cam) echo "-c:v libx264 -preset veryfast -x264-params sliced-threads=0 -g $2 -keyint_min $2 -bf 0 -pix_fmt yuv420p -b:v 6M -maxrate 6M -bufsize 3M" ;;
    cam265) echo "-c:v libx265 -preset ultrafast -pix_fmt yuv420p -b:v 5M -x265-params keyint=$2:min-keyint=$2:bframes=0:vbv-maxrate=5000:vbv-bufsize=2500:log-level=error" ;;
    h265|ts265) echo "-c:v libx265 -preset ultrafast -tune zerolatency -pix_fmt yuv420p -b:v 600k -x265-params keyint=$2:min-keyint=$2:bframes=0:log-level=error" ;;
    *) echo "unknown kind $1" >&2; exit 2 ;;
  esac
}
format_of() { # audio in its own PES per frame keeps a copied stream evenly paced
  case "$1" in h264) echo h264 ;; h265) echo hevc ;; tsmux) echo mpegts ;; ts|tscbr|tsbf|ts265|ts1slice|cam|cam265) echo "mpegts -pes_payload_size 0" ;; esac
}
inputs() { # KIND SECONDS SIZE FPS
  local src="testsrc2=size=$3:rate=$4:duration=$2"
  case "$1" in cam|cam265) src+=",noise=alls=10:allf=t" ;; esac  # a camera's picture is never clean
  local a=(-re -f lavfi -i "$src")
  case "$1" in ts|tscbr|tsbf|ts265|tsmux) a+=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$2") ;; esac
  echo "${a[@]}"
}
audio_args() {
  case "$1" in ts|tscbr|tsbf|ts265) echo "-c:a aac -b:a 64k -ac 2" ;; tsmux) echo "-c:a aac -b:a 128k -ac 2" ;; esac
}

case "$mode" in
  live)
    kind=${2:?kind}; port=${3:?port}; secs=${4:-10}; size=${5:-320x240}; fps=${6:-30}
    # shellcheck disable=SC2046
    exec "${ff[@]}" $(inputs "$kind" "$secs" "$size" "$fps") $(video_args "$kind" "$fps") \
      $(audio_args "$kind") -f $(format_of "$kind") "udp://127.0.0.1:$port?pkt_size=1316"
    ;;
  make)
    kind=${2:?kind}; out=${3:?path}; secs=${4:-10}; size=${5:-320x240}; fps=${6:-30}
    # shellcheck disable=SC2046
    exec "${ff[@]}" -y $(inputs "$kind" "$secs" "$size" "$fps" | sed 's/^-re //') \
      $(video_args "$kind" "$fps") $(audio_args "$kind") -f $(format_of "$kind") "$out"
    ;;
  file)
    path=${2:?path}; port=${3:?port}; loops=${4:-0}
    case "$path" in
      *.h264) es=h264 ;;
      *.h265|*.hevc) es=hevc ;;
      *) es="" ;;
    esac
    if [ -z "$es" ]; then
      exec "${ff[@]}" -re -stream_loop "$loops" -i "$path" -c copy -f mpegts -pes_payload_size 0 \
        "udp://127.0.0.1:$port?pkt_size=1316"
    fi
    # An elementary stream cannot be sought back to its start: it is repeated as one longer
    # stream (each pass begins with its parameter sets and a key frame), stamped at 30 fps.
    # ffmpeg replaces this shell, so stopping the sender stops it; the repeating reader then
    # ends on its closed pipe.
    repeat() { local n=0; while [ "$loops" -lt 0 ] || [ "$n" -le "$loops" ]; do cat "$path" || return; n=$((n + 1)); done; }
    exec "${ff[@]}" -re -framerate 30 -f "$es" -i <(repeat) -c copy -f "$es" \
      "udp://127.0.0.1:$port?pkt_size=1316"
    ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
