#pragma once
// UDP-422 raw stream ingest: datagrams carry 256-byte records that begin with a configured
// header; the records' payload bytes queue in a shared buffer that the player pulls from.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Cuts the received byte stream into records. Used by one thread alone.
class Udp422Assembler {
public:
    static constexpr int kRecordSize = 256;
    static constexpr int kAreaSize = 2048;
    static constexpr int kMaxHeader = kRecordSize - 1;  // a record must carry a payload byte

    using Sink = std::function<void(const uint8_t* payload, int len)>;

    // A header longer than kMaxHeader is refused (false) and the old one stays.
    bool setHeader(const std::string& header);
    const std::string& header() const { return m_header; }

    // Scans one received chunk; every complete record's payload goes to the sink. Chunks of
    // any size are taken: a chunk larger than the free room is scanned a share at a time.
    void feed(const uint8_t* data, int len, const Sink& sink);

    // Forgets a partial record (a new stream starts; the last one's tail is not part of it).
    void reset() { m_fill = 0; }

    int pending() const { return m_fill; }
    unsigned long long records() const { return m_records; }
    unsigned long long skippedBytes() const { return m_skipped; }

private:
    void scan(const Sink& sink);

    std::string m_header = "0";
    uint8_t m_area[kAreaSize] = {};
    int m_fill = 0;
    unsigned long long m_records = 0;
    unsigned long long m_skipped = 0;
};

// The stream bytes waiting for the player; shared by the thread that appends, the player's
// pull thread and the GUI thread (open / close), all under one lock.
class Udp422StreamBuffer {
public:
    static constexpr int kInitialCapacity = 40960;
    static constexpr int kDefaultLimit = 8 * 1024 * 1024;

    explicit Udp422StreamBuffer(int limit = kDefaultLimit);

    // Allocates the buffer (nothing waits); appends before it are dropped.
    void open();
    // Frees the buffer; later appends are dropped and pulls return 0.
    void close();
    bool isOpen() const;

    // Appends n bytes. Beyond the limit the oldest waiting bytes are dropped.
    void append(const uint8_t* data, int n);
    // Copies up to max waiting bytes to dst, oldest first; returns how many (0 when none).
    int pull(uint8_t* dst, int max);

    int length() const;
    int capacity() const;
    int limit() const { return m_limit; }
    unsigned long long droppedBytes() const;

private:
    void compactLocked();

    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_buf;  // empty capacity and !m_open when closed
    bool m_open = false;
    size_t m_head = 0;           // first waiting byte
    size_t m_len = 0;            // bytes waiting from m_head
    int m_limit;
    unsigned long long m_dropped = 0;
};

// Receive callback of every UDP-422 socket (command-port thread): the bytes are posted to the
// main window, which hands them to the window whose socket it is (vistrel_video.cpp).
void OnUdp422Data(const uint8_t* data, int len, int socket);

// The UDP-422 socket of a video window and what it feeds: the records cut from its datagrams
// and the stream bytes waiting for the window's pull player.
struct Udp422Input {
    int handle = 0;  // the socket's command-port handle, 0 none
    Udp422Assembler assembler;
    Udp422StreamBuffer buffer;
};
