// streamplayer: live stream, pull stream and recording playback on FFmpeg.
//
// A player is named by an int handle. Handles start at 1, only grow and are never reused; any
// call on an unknown or stopped handle does nothing. Every callback runs on a thread of the
// library; after stopPlay(handle) returns, no callback of that player runs or starts (called
// from inside one of the player's own callbacks, stopPlay cannot wait for that very callback:
// it returns at once, and that thread ends as soon as the callback returns).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
struct AVFrame;
}

// Decoder choice handed to startPlay / play_stream / startReplayRecd (one bit).
enum DecodeFlag : uint8_t {
    DECODE_SOFTWARE = 1,
    DECODE_CUDA = 2,
    DECODE_QSV = 4,
};

// Decoded picture (reference counted, software memory, valid only during the call), the frame
// rate over the last second and the input bit rate in kb/s.
using FrameCallback = std::function<void(AVFrame* frame, float fps, int kbps)>;
// Interleaved signed 16-bit little-endian PCM, always 48000 Hz stereo. May block.
using AudioCallback = std::function<void(unsigned char* pcm, int len, int sample_rate, int channels)>;
// One metadata unit: the access unit's bytes from an SEI NAL unit's start code to the end of the
// access unit; codec 0 H.264, 1 H.265.
using SeiCallback = std::function<void(void* data, int len, int codec)>;
// Copies at most max raw stream bytes to dst; returns the count, 0 when none wait.
using PullCallback = std::function<int(unsigned char* dst, int max)>;
// Replay started / ended.
using ReplayCallback = std::function<void()>;

// A live stream ended by itself: its source closed the stream or reading it failed (an RTSP
// server that went away), not stopPlay. Called at most once per live player, on one of that
// player's threads, after its last frame callback; never once stopPlay(handle) has returned
// (a call already running when stopPlay is called is waited for). It may come before
// startPlay has returned that handle. `reason` (valid during the call): a short text for logs.
using StreamEndCallback = std::function<void(int handle, const char* reason)>;
// One callback for every live player of the process (an empty function: none).
void SetStreamEndCallback(StreamEndCallback on_end);

// Live stream. rtsp: url is the whole RTSP URL (port unused), the handshake runs before the
// call returns and is bounded by the "timeout" option (microseconds, default 5 s). Otherwise a
// UDP stream (Annex-B H.264/H.265 or MPEG-TS, told apart by probing) on `port`, on every local
// address; a multicast group in `url` is joined on `local_ip`. options: "key=value;key=value".
// Returns the handle (> 0) or -1 when the stream cannot be opened.
int startPlay(const char* url, int port, FrameCallback on_frame, AudioCallback on_audio,
              std::string local_ip, bool rtsp, std::string options, SeiCallback on_sei,
              uint8_t decode_flag);

// Stream read through on_pull (Annex-B H.264/H.265 or MPEG-TS). The pull is called on a library
// thread, retried every few ms while it returns 0, and never after stopPlay returns.
int play_stream(FrameCallback on_frame, PullCallback on_pull, uint8_t decode_flag);

// Replay of a recording, paced by its timestamps. The callbacks set by SetCallbacks just before
// fire once each: started (duration known by then) and ended (end of file, stopPlay, or a file
// that cannot be opened).
int startReplayRecd(const char* path, FrameCallback on_frame, uint8_t decode_flag);
void SetCallbacks(ReplayCallback started, ReplayCallback ended);
// Length in ms of the file being replayed (the last replay started), 0 when unknown.
unsigned int GetAviDuration();

// Stops the player: interrupts I/O, joins its threads, finalises a recording. Bounded (< 500 ms).
int stopPlay(int handle);
// Replay only: halt / go on. Live players ignore them.
int pausePlay(int handle);
int recoveryPlay(int handle);

// Records the player's stream: type 1 fragmented MP4 (from a key frame, timestamps from 0),
// type 0 the received bytes as they came. A running recording of the handle is finalised
// first. An existing file is never overwritten: a suffix "_1", "_2", ... is added.
// Returns true when the file was opened (when not, GetRecdStatus tells why).
// A write that fails (disk full, folder removed, no permission) ends that file at once, on the
// library's thread: nothing more is written to it, it is closed, and it is cut back to what was
// completely written (an MP4 file to its last whole fragment, so it plays to there; a raw file
// to its last whole write); a file that got no picture is removed. The player plays on; the
// failure is reported by GetRecdStatus, never by a callback.
// A file holds no more time than passed since it was opened (give or take a frame period):
// frames that come at once after a stall are held to their arrivals. heldMs > 0 says that the
// file goes on with a recording that waited that long for its stream (a reopen): that wait
// counts as the file's, so the frames a stream sends at once when it comes back (an RTSP
// camera's first ones, read with its opening) keep their own spacing.
bool startRecd(const char* path, int handle, int type, int heldMs = 0);
// Finalises the recording (a failure of the last writes is reported by GetRecdStatus). A file
// that got nothing before the stop (an MP4 file no key frame, a raw file no byte) is removed.
int stopRecd(int handle);

// A reopen of the same stream (a new player for it): detachRecd takes the recording off the old
// player, with its files open and all it knows of them (their names, its failures, the stream's
// pace and the time each frame was due), and returns its id (0: the player records nothing);
// the old player records nothing more and may be stopped. attachRecd hands it to the new player:
// its frames go on into the same files and the same time line, those before its first key
// picture too (they refer to pictures the file holds); false when the id or the handle is
// unknown (the recording then ends as stopRecd ends one). endHeldRecd ends one that no player
// went on with, and tells its status (recording false).
int detachRecd(int handle);
bool attachRecd(int recording, int handle);
struct RecordStatus;
bool endHeldRecd(int recording, RecordStatus* out);

// The recording state of a player, for polling (cheap; any thread).
struct RecordStatus {
    bool recording = false;   // a file is open and being written
    bool started = false;     // that file has its first picture (on disk, or taken and written by the stop at the latest)
    // The file being written (as named on disk): the one the last startRecd opened, or the one
    // an MP4 recording went on into when the stream changed what a file's header describes: its
    // video codec, its picture size or its parameter sets (the old file ends before the first
    // key frame of the new stream; the new one has the same name with "_1" (or the next free
    // number) added, and begins with that frame).
    std::string path;
    // Every file of the recording since the last startRecd, in order: the one it opened and each
    // one it went on into (a file that got no picture is removed from the disk, not from here).
    std::vector<std::string> files;
    // The last file of this handle that ended on an error (a failed write, open or finalising)
    // since the last startRecd, and the system's text of that error (strerror, e.g. "No space
    // left on device"); both empty when none. Kept after stopRecd, until the next startRecd.
    // A file that ended so may be the running file (recording is then false) or, just after a
    // startRecd on a running MP4 recording, the file before it.
    std::string failedPath;
    std::string error;
};
// False for an unknown or stopped handle.
bool GetRecdStatus(int handle, RecordStatus* out);

// Writes a JPEG of the latest decoded frame to `file` (its folder is created if missing) before
// returning. `folder` is created too. The two ints are unused. 0 on success, -1 unknown handle,
// -2 no frame yet, -3 the file cannot be written: then nothing is left at the path and errno
// holds the system's reason (EIO when the picture could not be encoded).
int StartSnapPicture(int handle, const char* folder, int, int, const char* file);
int StopSnapPicture(int handle);

// Counters of one player, for benchmarks and diagnostics (reading them costs the player nothing).
struct PlayStats {
    unsigned long long videoPackets = 0;         // pictures queued for decoding
    unsigned long long videoPacketsDropped = 0;  // refused by the full decode queue, or skipped
                                                 // while waiting for the key frame after that
    // Of those, the pictures a decoder too far behind could not take (a machine too busy for the
    // stream): the ones the full queue refused, and the rest of their key-frame interval.
    unsigned long long videoPacketsBehind = 0;
    unsigned long long framesDelivered = 0;      // frames handed to the frame callback
    // Pictures the decoder has taken from the queue (all of the queued ones once it caught up).
    unsigned long long videoPacketsDecoded = 0;
    // Live software decoding measures its first pictures on slice threads: mean decode time per
    // picture (CPU time of the decoding thread) and the frame period (0 until measured). Where the decode time nears the period,
    // the decoder goes over to frameThreads frame threads at the next key frame, which delays
    // every picture by addedDelayMs. The environment variable VISTREL_DECODE_THREADS=slice keeps
    // slice threads (to compare).
    double decodeMsPerFrame = 0;
    double framePeriodMs = 0;
    int frameThreads = 0;
    double addedDelayMs = 0;
};
// False for an unknown or stopped handle.
bool GetPlayStats(int handle, PlayStats* out);

// Mask of decoders that open on this machine: bit 0 software (always), 1 CUDA, 2 QSV.
int enum_decode_device();
