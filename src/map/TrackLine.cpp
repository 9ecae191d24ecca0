/*
 * Stores appended positions as joined pieces. `append` lowers `m_firstChanged` to the earliest
 * touched piece. When the piece count passes `m_maxChunks`, `append` calls `compact`, which thins
 * and repacks all but the newest piece and marks every piece changed.
 */
#include "TrackLine.h"

#include <algorithm>

TrackLine::TrackLine(std::size_t chunkPoints, std::size_t maxChunks)
    : m_chunkPoints(std::max<std::size_t>(chunkPoints, 3)), m_maxChunks(std::max<std::size_t>(maxChunks, 2))
{
}

void TrackLine::append(const osg::Vec3d& p)
{
    ++m_accepted;
    if (m_chunks.empty()) {
        m_chunks.push_back({p});
        m_firstChanged = 0;
        return;
    }
    if (m_chunks.back().size() >= m_chunkPoints) {
        // The new piece repeats the previous piece's last point, so the pieces still draw as one
        // line.
        const osg::Vec3d joint = m_chunks.back().back();
        m_chunks.push_back({joint, p});
        m_firstChanged = std::min(m_firstChanged, m_chunks.size() - 1);
        if (m_chunks.size() > m_maxChunks)
            compact();
        return;
    }
    m_chunks.back().push_back(p);
    m_firstChanged = std::min(m_firstChanged, m_chunks.size() - 1);
}

void TrackLine::compact()
{
    // All pieces but the newest become one thinned sequence (joints counted once).
    const std::size_t older = m_chunks.size() - 1;
    std::vector<osg::Vec3d> seq;
    for (std::size_t i = 0; i < older; ++i) {
        const std::vector<osg::Vec3d>& c = m_chunks[i];
        for (std::size_t k = (i == 0 ? 0 : 1); k < c.size(); ++k)
            seq.push_back(c[k]);
    }
    std::vector<osg::Vec3d> thin;
    thin.reserve(seq.size() / 2 + 2);
    // Example with 3 points per piece: pieces [a,b,c], [c,d,e], [e,f] give seq a,b,c,d,e. Thinning
    // keeps a,c,e, which repack into [a,c,e], followed by [e,f].
    for (std::size_t k = 0; k < seq.size(); k += 2)
        thin.push_back(seq[k]);
    if (seq.size() % 2 == 0)
        thin.push_back(seq.back()); // the joint with the newest piece stays exact
    std::vector<std::vector<osg::Vec3d>> out;
    std::size_t k = 0;
    while (k + 1 < thin.size()) {
        const std::size_t end = std::min(thin.size(), k + m_chunkPoints);
        out.emplace_back(thin.begin() + std::ptrdiff_t(k), thin.begin() + std::ptrdiff_t(end));
        k = end - 1;
    }
    out.push_back(std::move(m_chunks.back()));
    m_chunks = std::move(out);
    m_firstChanged = 0;
}

std::size_t TrackLine::drawnPoints() const
{
    std::size_t n = 0;
    for (const std::vector<osg::Vec3d>& c : m_chunks)
        n += c.size();
    return n;
}
