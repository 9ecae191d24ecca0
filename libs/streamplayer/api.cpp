// The exported calls: a registry of players by handle.
#include "player.h"
#include "streamplayer.h"

#include <cerrno>
#include <map>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
}

namespace sp {

// Shared by all players: each startReplayRecd zeroes it before its player starts, and
// GetAviDuration reads it with no handle, so it only ever holds one replay's value.
std::atomic<unsigned> g_replay_duration_ms{0};

namespace {

// Guards g_players, g_next_handle and the three callbacks below; std::mutex is not recursive, so
// nothing called while it is held may take it again.
std::mutex g_mtx;

// Players still running when the process ends are stopped before the libraries go away.
struct Registry : std::map<int, std::shared_ptr<Player>> {
    // Runs at static destruction and shuts down every player still registered, without taking
    // g_mtx.
    ~Registry()
    {
        for (auto& kv : *this)
            kv.second->shutdown();
    }
};
Registry g_players;
int g_next_handle = 1;
ReplayCallback g_replay_started, g_replay_ended;
StreamEndCallback g_stream_end;

// Runs on the first make: unless STREAMPLAYER_DEBUG is set, FFmpeg's log is cut to fatal messages,
// and network support is set up once for every player kind.
void init_once()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!getenv("STREAMPLAYER_DEBUG"))
            av_log_set_level(AV_LOG_FATAL);
        avformat_network_init();
    });
}

int next_handle()
{
    // Called with g_mtx held. Handles only grow; a failed start still uses one up.
    int h = g_next_handle;
    if (g_next_handle < INT32_MAX)
        ++g_next_handle;
    return h;
}

// A player is registered only after it has started, so find, stopPlay and the other calls cannot
// reach it before then.
int add(std::shared_ptr<Player> p)
{
    std::lock_guard<std::mutex> lk(g_mtx);
    g_players[p->handle()] = p;
    return p->handle();
}

// The handle is taken under g_mtx, but the player stays out of g_players until add.
std::shared_ptr<Player> make(Player::Kind kind)
{
    init_once();
    std::lock_guard<std::mutex> lk(g_mtx);
    return std::make_shared<Player>(next_handle(), kind);
}

// Returns a shared_ptr copy, so the player stays alive for the caller even if stopPlay erases it
// from the registry meanwhile.
std::shared_ptr<Player> find(int handle)
{
    std::lock_guard<std::mutex> lk(g_mtx);
    auto it = g_players.find(handle);
    return it == g_players.end() ? nullptr : it->second;
}

} // namespace

// The callback is copied under the lock and called outside it, so it may itself call
// SetStreamEndCallback or stopPlay without blocking on g_mtx.
void report_stream_end(int handle, const char* reason)
{
    StreamEndCallback cb;
    {
        std::lock_guard<std::mutex> lk(g_mtx);
        cb = g_stream_end;
    }
    if (cb)
        cb(handle, reason);
}

} // namespace sp

using sp::Player;

// Callbacks and decode_flag are set before open and start, so the player's thread sees them from
// its first frame; a null url becomes an empty string, and a failed open returns -1 after a handle
// was used up.
int startPlay(const char* url, int port, FrameCallback on_frame, AudioCallback on_audio,
              std::string local_ip, bool rtsp, std::string options, SeiCallback on_sei,
              uint8_t decode_flag)
{
    auto p = sp::make(rtsp ? Player::Kind::Rtsp : Player::Kind::Udp);
    p->on_frame = std::move(on_frame);
    p->on_audio = std::move(on_audio);
    p->on_sei = std::move(on_sei);
    p->decode_flag = decode_flag;
    std::string u = url ? url : "";
    bool ok = rtsp ? p->open_rtsp(u, options) : p->open_udp(u, port, local_ip);
    if (!ok)
        return -1;
    p->start();
    return sp::add(p);
}

// A pull player has no open step: it is started and registered straight away.
int play_stream(FrameCallback on_frame, PullCallback on_pull, uint8_t decode_flag)
{
    auto p = sp::make(Player::Kind::Pull);
    p->on_frame = std::move(on_frame);
    p->on_pull = std::move(on_pull);
    p->decode_flag = decode_flag;
    p->start();
    return sp::add(p);
}

void SetStreamEndCallback(StreamEndCallback on_end)
{
    std::lock_guard<std::mutex> lk(sp::g_mtx);
    sp::g_stream_end = std::move(on_end);
}

void SetCallbacks(ReplayCallback started, ReplayCallback ended)
{
    std::lock_guard<std::mutex> lk(sp::g_mtx);
    sp::g_replay_started = std::move(started);
    sp::g_replay_ended = std::move(ended);
}

// The replay callbacks are copied when the replay starts, so a later SetCallbacks changes only
// replays started after it.
int startReplayRecd(const char* path, FrameCallback on_frame, uint8_t decode_flag)
{
    auto p = sp::make(Player::Kind::Replay);
    p->on_frame = std::move(on_frame);
    p->decode_flag = decode_flag;
    p->replay_path = path ? path : "";
    {
        std::lock_guard<std::mutex> lk(sp::g_mtx);
        p->on_started = sp::g_replay_started;
        p->on_ended = sp::g_replay_ended;
    }
    sp::g_replay_duration_ms = 0;
    p->start(); // a file that does not open ends the replay on the player's thread
    return sp::add(p);
}

unsigned int GetAviDuration()
{
    return sp::g_replay_duration_ms.load();
}

// The entry is erased under the lock and the player shut down outside it; a second stopPlay on the
// same handle returns -1.
int stopPlay(int handle)
{
    std::shared_ptr<Player> p;
    {
        std::lock_guard<std::mutex> lk(sp::g_mtx);
        auto it = sp::g_players.find(handle);
        if (it == sp::g_players.end())
            return -1;
        p = it->second;
        sp::g_players.erase(it);
    }
    p->shutdown();
    return 0;
}

// Only replay players can pause; any other kind, or an unknown handle, gives -1.
int pausePlay(int handle)
{
    auto p = sp::find(handle);
    if (!p || p->kind() != Player::Kind::Replay)
        return -1;
    p->pause(true);
    return 0;
}

int recoveryPlay(int handle)
{
    auto p = sp::find(handle);
    if (!p || p->kind() != Player::Kind::Replay)
        return -1;
    p->pause(false);
    return 0;
}

bool startRecd(const char* path, int handle, int type, int heldMs)
{
    auto p = sp::find(handle);
    if (!p || !path || !*path)
        return false;
    // Milliseconds become microseconds in 64 bits, for example 1500 ms gives 1500000; zero or a
    // negative value gives 0.
    return p->start_recording(path, type, heldMs > 0 ? int64_t(heldMs) * 1000 : 0);
}

namespace sp {
namespace {
// Recordings taken off their players, waiting for the next one (detachRecd).
std::mutex g_held_mtx;
std::map<int, std::unique_ptr<HeldRecording>> g_held;
int g_next_held = 1;
} // namespace
} // namespace sp

// Returns 0 when there is no player or no recording to take; ids start at 1, so 0 never names a
// held recording.
int detachRecd(int handle)
{
    auto p = sp::find(handle);
    if (!p)
        return 0;
    std::unique_ptr<sp::HeldRecording> held = p->detach_recording();
    if (!held)
        return 0;
    std::lock_guard<std::mutex> lk(sp::g_held_mtx);
    const int id = sp::g_next_held < INT32_MAX ? sp::g_next_held++ : INT32_MAX;
    sp::g_held[id] = std::move(held);
    return id;
}

namespace {
// Removes the entry, so each held id can be attached or ended only once.
std::unique_ptr<sp::HeldRecording> take_held(int recording)
{
    std::lock_guard<std::mutex> lk(sp::g_held_mtx);
    auto it = sp::g_held.find(recording);
    if (it == sp::g_held.end())
        return nullptr;
    std::unique_ptr<sp::HeldRecording> held = std::move(it->second);
    sp::g_held.erase(it);
    return held;
}

// Ends a held recording's files as stopRecd would, and tells its status.
void end_held(sp::HeldRecording& held, RecordStatus* out)
{
    // The previous part is finished before the current one; when both fail, the later error and
    // path replace the earlier ones.
    for (std::unique_ptr<sp::Recorder>* r : {&held.prev, &held.rec}) {
        if (!*r)
            continue;
        const std::string err = (*r)->finish();
        if (!err.empty()) {
            held.failed_path = (*r)->path();
            held.error = err;
        }
        r->reset();
    }
    // out may be null, as attachRecd passes when it only closes the files.
    if (out) {
        out->recording = false;
        out->started = false;
        out->path = held.path;
        out->files = held.files;
        out->failedPath = held.failed_path;
        out->error = held.error;
    }
}
} // namespace

bool attachRecd(int recording, int handle)
{
    std::unique_ptr<sp::HeldRecording> held = take_held(recording);
    if (!held)
        return false;
    auto p = sp::find(handle);
    if (p && p->attach_recording(std::move(held)))
        return true;
    // Whatever recording is still owned here after the player is missing or refuses it has its
    // files ended; it never goes back to g_held.
    if (held)
        end_held(*held, nullptr);
    return false;
}

bool endHeldRecd(int recording, RecordStatus* out)
{
    std::unique_ptr<sp::HeldRecording> held = take_held(recording);
    if (!held)
        return false;
    end_held(*held, out);
    return true;
}

int stopRecd(int handle)
{
    auto p = sp::find(handle);
    if (!p)
        return -1;
    p->stop_recording();
    return 0;
}

bool GetRecdStatus(int handle, RecordStatus* out)
{
    auto p = sp::find(handle);
    if (!p || !out)
        return false;
    p->record_status(out);
    return true;
}

int StartSnapPicture(int handle, const char* folder, int, int, const char* file)
{
    auto p = sp::find(handle);
    if (!p)
        return -1;
    // The folder is created before the file name is checked, so it is made even when the call then
    // returns -3 with errno set to EINVAL.
    if (folder && *folder)
        sp::make_dirs(folder);
    if (!file || !*file) {
        errno = EINVAL;
        return -3;
    }
    return p->snapshot(file);
}

int StopSnapPicture(int handle)
{
    // Only reports whether the handle names a player.
    return sp::find(handle) ? 0 : -1;
}

int enum_decode_device()
{
    // Probed once on the first call and kept for the process: CUDA first, then QSV only when an
    // h264_qsv decoder exists; for example, CUDA alone gives DECODE_SOFTWARE | DECODE_CUDA. Each
    // device context is released right after its probe.
    static int mask = [] {
        int m = DECODE_SOFTWARE;
        AVBufferRef* dev = nullptr;
        if (av_hwdevice_ctx_create(&dev, AV_HWDEVICE_TYPE_CUDA, nullptr, nullptr, 0) >= 0)
            m |= DECODE_CUDA;
        av_buffer_unref(&dev);
        if (avcodec_find_decoder_by_name("h264_qsv") &&
            av_hwdevice_ctx_create(&dev, AV_HWDEVICE_TYPE_QSV, nullptr, nullptr, 0) >= 0)
            m |= DECODE_QSV;
        av_buffer_unref(&dev);
        return m;
    }();
    return mask;
}

bool GetPlayStats(int handle, PlayStats* out)
{
    auto p = sp::find(handle);
    if (!p || !out)
        return false;
    p->stats(out);
    return true;
}
