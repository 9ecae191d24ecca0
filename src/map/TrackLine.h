#pragma once
// The drawn form of the aircraft's track: every position goes in, a bounded polyline comes out.
//
// The line is kept in pieces ("chunks") of at most `chunkPoints` points; each piece starts with
// the last point of the one before, so the pieces join into one line. A new position changes
// only the last piece (or starts a new one), so a drawer rebuilds one small piece per position.
// When the pieces would exceed `maxChunks`, all but the last are thinned together: every second
// point is dropped (each piece's first and last kept) and the rest packed into full pieces
// again. Older parts are thinned again at every compaction, the newest `chunkPoints` points are
// never thinned, the arrival order is kept and the newest position is always the line's end.
// The drawn points stay below (maxChunks + 1) * chunkPoints whatever the flight's length.
//
// Pure data, no locking: used on one thread.
#include <osg/Vec3d>

#include <cstddef>
#include <vector>

class TrackLine
{
public:
    explicit TrackLine(std::size_t chunkPoints = 256, std::size_t maxChunks = 16);

    void append(const osg::Vec3d& p);

    const std::vector<std::vector<osg::Vec3d>>& chunks() const { return m_chunks; }
    // Pieces from this index on changed since the last markDrawn (chunks().size() when none).
    std::size_t firstChanged() const { return m_firstChanged; }
    void markDrawn() { m_firstChanged = m_chunks.size(); }

    std::size_t drawnPoints() const;
    // Points appended so far.
    std::size_t acceptedPoints() const { return m_accepted; }
    std::size_t chunkPoints() const { return m_chunkPoints; }
    std::size_t maxChunks() const { return m_maxChunks; }

private:
    void compact();

    std::size_t m_chunkPoints;
    std::size_t m_maxChunks;
    std::vector<std::vector<osg::Vec3d>> m_chunks;
    std::size_t m_firstChanged = 0;
    std::size_t m_accepted = 0;
};
