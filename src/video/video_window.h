#pragma once
// One video window of the station: its stream connection (opened off the GUI thread), its
// watchdog that reopens a stream that stopped, the frames it is handed and their drawing (its
// render record, the size of its last picture, its pacing queue and timer, its counters), its
// recording with the tip over it, and what the status bar says of it. The main window holds two, one per video
// widget, built alike; what sets one apart from the other (the recent-address list, the sound,
// the stream metadata, the UDP-422 ingest, the replay, the recording clock in the tip, the
// connect at start-up) is given to it once, as its set-up, never asked by its number.
// GUI thread only, but for the callbacks the player and the socket run on their threads.

#include <QBasicTimer>
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <string>

#include <streamplayer.h>

#include "DecodedFrameRecord.h"
#include "jitter_buffer.h"
#include "udp422_ingest.h"
#include "video_stats.h"
#include "video_widget_host.h"
#include "video_window_state.h"

class AudioSink;
class MyTipDialog;
class QPushButton;
class QMyVideoWidget;
class Vistrel;
struct SdlWindowRecord;

// What every window opens its stream with, read from the connection panel and the
// configuration at the moment of connecting.
struct VideoOpenParams {
    int type = 0;                 // StreamType
    std::string localIp;
    std::string options;          // av_dict_set
    uint8_t decodeFlag = DECODE_SOFTWARE;
    int watchdogMs = 5000;        // check_video_ms, at least 5000
    QByteArray udp422Header;      // head_422
};

class VideoWindow : public QObject, public VideoWindowState, public VideoWidgetView {
    Q_OBJECT
public:
    struct Setup {
        int number = 0;                          // 1 or 2: how texts and snapshots name it
        QMyVideoWidget* widget = nullptr;
        QPushButton* connectButton = nullptr;    // "连接" / "关闭"
        std::function<QString()> address;        // the stream address as the panel shows it
        // Reads the typed UDP port through the station's checked reader; false when the field
        // holds no port (told in the refusal's box when `tell`).
        std::function<bool(bool tell, int*)> readPort;
        int tipWidth = 120;                      // the tip's width while it shows icons only
        // --- what one window has and the other has not ---
        bool tipShowsClock = false;              // the recording time is written into its tip
        bool sound = false;                      // plays the stream's audio
        bool tracksOnClick = false;              // clicks on the video track / stop tracking
        SeiCallback metadata;                    // the stream's metadata units go there
        bool udp422Ingest = false;               // "UDP 422" arrives through the station's socket
        bool showsReplays = false;               // replays of recordings are shown here
        bool connectsOnStart = false;            // connected after the first show when asked
        // Told the address of every connect that succeeded (the recent-address list).
        std::function<void(const QString&)> connectedTo;
    };

    VideoWindow() = default;
    ~VideoWindow() override;
    // Once, when the connection panel exists; the window makes its tip then and attaches its
    // widget, which takes the window's number from here.
    void SetUp(Vistrel* host, const Setup& setup);
    const Setup& setup() const { return m_setup; }
    int number() const override { return m_setup.number; }
    QMyVideoWidget* widget() const { return m_setup.widget; }
    MyTipDialog* tip() const { return m_tip; }
    AudioSink* audioOutput() const { return m_audio; }
    Udp422Input& ingest() { return m_ingest; }
    bool WatchdogRunning() const { return m_watchdog.isActive(); }
    int WatchdogTimerId() const { return m_watchdog.timerId(); }

    // ---- connection (video_window.cpp) -----------------------------------------------------
    // The connect button: closes a connected window, connects a closed one.
    void Toggle();
    void Connect();
    // Closes the window as the operator does: its recording ends, its player stops.
    void Disconnect();
    // Close handling: a connect under way is waited for, every player and socket stops.
    void StopAll();
    // The player reports that the stream ended by itself.
    void OnStreamEnded();
    // A frame of this window was drawn; true when it is the present player's first.
    void OnPictureDrawn();
    // Its frames go through the jitter buffer: connected through its own UDP-422 ingest.
    bool FramesPaced() const { return playing && m_setup.udp422Ingest && streamType == STREAM_UDP_422; }
    // The watchdog's tick (its own timer; callable by hand).
    void OnWatchdogTick();
    // Bytes the socket received (GUI thread); those of a socket closed since are dropped.
    void OnIngestBytes(int socket, const uint8_t* data, int len);

    // ---- drawing (video_window_draw.cpp) ----------------------------------------------------
    // A frame of this window (takes the record): dropped when stale, queued for pacing while
    // the window's frames are paced, else drawn unless a newer one of the window waits.
    void TakeFrame(DecodedFrameRecord* record);
    // Draws the record now (does not take it).
    void Draw(DecodedFrameRecord* record);
    // The pacing tick: the oldest queued frame is drawn, the rate follows the queue.
    void OnPaceTick();
    // Draws every frame waiting for pacing, stops pacing, resets the rate.
    void DrainFrameQueue();
    // Frees every frame waiting for pacing without drawing it (close of the station).
    void DropFrameQueue();
    // The pacing timer stops; the frames waiting stay.
    void StopPaceTimer();
    JitterBuffer& frameQueue() { return m_frameQueue; }
    // The window's render record (null till made, or where SDL cannot attach to its widget).
    SdlWindowRecord* renderRecord() const { return m_render; }
    // The render record, made when missing and SDL is ready.
    SdlWindowRecord* EnsureRenderRecord();
    // The render record and its SDL window go (destruction of the station).
    void ReleaseRenderRecord();
    // The last picture no longer stands (a new player starts).
    void DropKeptPicture();
    VideoRenderStats& stats() { return m_stats; }
    const VideoRenderStats& stats() const { return m_stats; }
    // What the widget asks of its window.
    QSize PictureSize() const override { return m_pictureSize; }
    bool TracksOnClick() const override { return m_setup.tracksOnClick; }
    void OnWidgetResized() override;
    QImage KeptPicture(const QSize& devicePixels) override;
    // The pacing timer (0 while the window's frames are not paced).
    int m_paceTimerId = 0;

    // ---- recording and tip (video_window_record.cpp) ---------------------------------------
    // Begins a recording of `kind`: true when a file is open (or the window waits for its
    // stream and records when it is back); else `failure` says why.
    bool StartRecording(int kind, QString* failure);
    // Ends the running file (stopRecd), noting first whether it held pictures.
    void EndRecordFile();
    // Stops the recording as the operator does; returns the failure of its last writes, if any.
    QString StopRecording();
    // The stream goes away for a reopen: the file ends, the kind to go on with is returned
    // (-1: nothing to go on with).
    int HoldRecordingForReopen();
    // The recording goes on into a new file once the stream is back; the tip says meanwhile.
    // newWait: the recording begins to wait now (its file just ended, or F9 while the stream is
    // away); else a wait already under way goes on (another reopen).
    void WaitForReopenedStream(int kind, bool newWait);
    // After a reopen: a new file when the stream came back, else the recording ends.
    void ResumeRecordingAfterReopen(bool reopened);
    // From the recording clock: the player's word on the running file (a failed write, a file
    // gone, the stream ended, the first picture in the file); failures are appended.
    void CheckRecordingWrite(QStringList* failures);
    // The recording split: a new file of the same kind; failures are appended.
    void SplitRecording(QStringList* failures);
    // Close handling: the file is finalised, quietly.
    void FinishRecordingAtClose();
    // The recording clock's second: the tip blinks, says why it waits, or goes.
    void TickTip(int seconds);
    // The tip's icons and place over the widget (`top`: below the frame-rate line).
    void PlaceTip(int top);
    // "未在录像：…" while the window does not record though its recording goes on.
    QString WaitingText() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void OpenStream(bool reopen);
    void OpenIngest();
    void FinishConnect();
    void CloseStream();
    void Reopen();
    void LogWhereFramesStopped() const;
    void StartWatchdog();
    void ReleaseAudio();
    void ShowTipWaiting(bool waiting);
    // A UDP port that could not be opened is told once per connect of the operator.
    void TellPortFailure(int port);

    Vistrel* m_host = nullptr;
    Setup m_setup;
    SdlWindowRecord* m_render = nullptr;
    QSize m_pictureSize{1920, 1080};  // of the last picture drawn here
    JitterBuffer m_frameQueue;        // frames waiting for pacing, and the pacing rate
    VideoRenderStats m_stats;
    MyTipDialog* m_tip = nullptr;
    AudioSink* m_audio = nullptr;   // the sound while connected (sound windows)
    QBasicTimer m_watchdog;
    Udp422Input m_ingest;
    // Whether the stream's pictures came in since the watchdog's last tick (the player's count
    // of pictures read, of the player it was read of).
    bool PicturesArriving();
    int m_arrivalsPlayer = 0;
    unsigned long long m_arrivalsSeen = 0;
    // The last tick spared the window because its stream came in without a frame drawn.
    bool m_sparedArrivals = false;
    int m_port = 0;  // the UDP port opened last; a reopen keeps it when the field holds none now
};
