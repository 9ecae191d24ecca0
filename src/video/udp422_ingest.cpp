/*
 * The assembler copies received chunks into a fixed 2048-byte area, hands the payload of each
 * header-led 256-byte record to a sink, and slides the unscanned remainder to the front. The
 * stream buffer keeps waiting bytes as a head offset and length inside a vector that grows up to
 * the limit. All access to it goes through one mutex: append drops the oldest bytes when full, and
 * pull copies from the head.
 */
#include "udp422_ingest.h"

#include <algorithm>
#include <cstring>

bool Udp422Assembler::setHeader(const std::string& header)
{
    // An empty header is accepted; scan then takes every 256 bytes as a record without checking.
    if (header.size() > static_cast<size_t>(kMaxHeader))
        return false;
    m_header = header;
    return true;
}

void Udp422Assembler::feed(const uint8_t* data, int len, const Sink& sink)
{
    if (!data || len <= 0)
        return;
    // A chunk larger than the free room is copied in shares. With an empty area, 5000 bytes go in
    // as 2048, then further shares as each scan frees room.
    while (len > 0) {
        // After a scan fewer than one record's bytes wait, so there is always room.
        const int take = std::min(len, kAreaSize - m_fill);
        std::memcpy(m_area + m_fill, data, static_cast<size_t>(take));
        m_fill += take;
        data += take;
        len -= take;
        scan(sink);
    }
}

void Udp422Assembler::scan(const Sink& sink)
{
    const int n = static_cast<int>(m_header.size());
    const uint8_t* head = reinterpret_cast<const uint8_t*>(m_header.data());
    int pos = 0;
    // A match takes the whole record and passes kRecordSize - n payload bytes; the default "0"
    // header gives 255. A mismatch advances one byte and counts it as skipped, which
    // resynchronises on the next header.
    while (pos + kRecordSize <= m_fill) {
        if (n == 0 || std::memcmp(m_area + pos, head, static_cast<size_t>(n)) == 0) {
            ++m_records;
            if (sink)
                sink(m_area + pos + n, kRecordSize - n);
            pos += kRecordSize;
        } else {
            ++m_skipped;
            ++pos;
        }
    }
    // The tail shorter than a record moves to the front, so the next feed continues it.
    if (pos > 0) {
        std::memmove(m_area, m_area + pos, static_cast<size_t>(m_fill - pos));
        m_fill -= pos;
    }
}

// The limit is never less than 1024 bytes.
Udp422StreamBuffer::Udp422StreamBuffer(int limit) : m_limit(std::max(limit, 1024)) {}

void Udp422StreamBuffer::open()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // The first allocation is 40960 bytes, or the limit when that is smaller.
    m_buf.assign(static_cast<size_t>(std::min(kInitialCapacity, m_limit)), 0);
    m_open = true;
    m_head = 0;
    m_len = 0;
}

void Udp422StreamBuffer::close()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // Swapping with an empty vector releases the memory, which clear() alone would keep.
    std::vector<uint8_t>().swap(m_buf);
    m_open = false;
    m_head = 0;
    m_len = 0;
}

bool Udp422StreamBuffer::isOpen() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_open;
}

void Udp422StreamBuffer::compactLocked()
{
    if (m_head == 0)
        return;
    if (m_len > 0)
        std::memmove(m_buf.data(), m_buf.data() + m_head, m_len);
    m_head = 0;
}

void Udp422StreamBuffer::append(const uint8_t* data, int n)
{
    if (!data || n <= 0)
        return;
    std::lock_guard<std::mutex> lk(m_mutex);
    if (!m_open)
        return;
    const size_t limit = static_cast<size_t>(m_limit);
    size_t add = static_cast<size_t>(n);
    if (add > limit) {  // only the newest bytes of an oversized append can be kept
        m_dropped += add - limit;
        data += add - limit;
        add = limit;
    }
    if (m_len + add > limit) {  // make room by dropping the oldest waiting bytes
        const size_t drop = m_len + add - limit;
        m_head += drop;
        m_len -= drop;
        m_dropped += drop;
    }
    // The head is compacted to zero first; growth only happens when that is not enough. Growth
    // doubles the size but caps it at the limit, which is still enough, because the drops above
    // keep m_len + add within the limit. For example, size 40960, 40000 waiting and 2000 added
    // gives 81920.
    if (m_head + m_len + add > m_buf.size()) {
        compactLocked();
        if (m_len + add > m_buf.size()) {
            size_t cap = std::max(m_buf.size() * 2, m_len + add);
            m_buf.resize(std::min(cap, limit));
        }
    }
    std::memcpy(m_buf.data() + m_head + m_len, data, add);
    m_len += add;
}

int Udp422StreamBuffer::pull(uint8_t* dst, int max)
{
    if (!dst || max <= 0)
        return 0;
    std::lock_guard<std::mutex> lk(m_mutex);
    if (!m_open || m_len == 0)
        return 0;
    const size_t k = std::min(m_len, static_cast<size_t>(max));
    std::memcpy(dst, m_buf.data() + m_head, k);
    m_head += k;
    m_len -= k;
    // An emptied buffer starts again at its front, so the next append needs no compaction.
    if (m_len == 0)
        m_head = 0;
    return static_cast<int>(k);
}

int Udp422StreamBuffer::length() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return static_cast<int>(m_len);
}

int Udp422StreamBuffer::capacity() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return static_cast<int>(m_buf.size());
}

unsigned long long Udp422StreamBuffer::droppedBytes() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_dropped;
}
