#include "MarkerClustering.h"

#include "MapGeometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace MarkerClustering {

namespace {

// Open addressing from a cell key to its cluster: a flat table keeps the pass linear and cache-friendly. It grows
// with the number of occupied cells, which is usually far below the number of markers.
class CellTable {
public:
    // The value stored for `key`, or `next` stored and returned when the key is new.
    int findOrInsert(std::uint64_t key, int next, bool& inserted)
    {
        if ((m_used + 1) * 2 > m_keys.size())
            grow();
        std::size_t slot = mix(key) & m_mask;
        while (true) {
            if (m_keys[slot] == key) {
                inserted = false;
                return m_values[slot];
            }
            if (m_keys[slot] == empty) {
                m_keys[slot] = key;
                m_values[slot] = next;
                ++m_used;
                inserted = true;
                return next;
            }
            slot = (slot + 1) & m_mask;
        }
    }

private:
    static constexpr std::uint64_t empty = ~std::uint64_t(0);
    static std::size_t mix(std::uint64_t key)
    {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return static_cast<std::size_t>(key);
    }

    void grow()
    {
        std::vector<std::uint64_t> keys(std::max<std::size_t>(256, m_keys.size() * 2), empty);
        std::vector<int> values(keys.size(), 0);
        m_mask = keys.size() - 1;
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i] == empty)
                continue;
            std::size_t slot = mix(m_keys[i]) & m_mask;
            while (keys[slot] != empty)
                slot = (slot + 1) & m_mask;
            keys[slot] = m_keys[i];
            values[slot] = m_values[i];
        }
        m_keys = std::move(keys);
        m_values = std::move(values);
    }

public:
    // The value stored for `key`, or -1.
    int find(std::uint64_t key) const
    {
        if (m_keys.empty())
            return -1;
        std::size_t slot = mix(key) & m_mask;
        while (m_keys[slot] != empty) {
            if (m_keys[slot] == key)
                return m_values[slot];
            slot = (slot + 1) & m_mask;
        }
        return -1;
    }

private:
    std::size_t m_mask = 0;
    std::size_t m_used = 0;
    std::vector<std::uint64_t> m_keys;
    std::vector<int> m_values;
};

int root(std::vector<int>& parent, int c)
{
    while (parent[static_cast<std::size_t>(c)] != c) {
        parent[static_cast<std::size_t>(c)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(c)])];
        c = parent[static_cast<std::size_t>(c)];
    }
    return c;
}

} // namespace

Clusters cluster(std::span<const QPointF> world, int level, double cellPoints)
{
    Clusters result;
    result.level = level;
    const double cellsPerWorld = MapGeometry::scale(level) / std::max(1.0, cellPoints);
    const auto columns = static_cast<std::uint64_t>(std::ceil(cellsPerWorld)) + 1;
    CellTable table;
    std::vector<int> clusterOf(world.size());
    // Room for the worst case up front: pages never touched cost nothing, and no growth copies the clusters.
    result.clusters.reserve(world.size());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> cells; // of each first-pass cluster
    cells.reserve(world.size());
    for (std::size_t i = 0; i < world.size(); ++i) {
        const double x = MapGeometry::wrapX(world[i].x());
        const double y = std::clamp(world[i].y(), 0.0, 1.0);
        const auto cx = static_cast<std::uint64_t>(x * cellsPerWorld);
        const auto cy = static_cast<std::uint64_t>(y * cellsPerWorld);
        bool inserted = false;
        const int c = table.findOrInsert(cy * columns + cx, static_cast<int>(result.clusters.size()), inserted);
        if (inserted) {
            result.clusters.push_back({});
            cells.emplace_back(cx, cy);
        }
        clusterOf[i] = c;
        Cluster& cl = result.clusters[static_cast<std::size_t>(c)];
        cl.count++;
        cl.world += QPointF(x, y); // the sum until the mean is taken below
    }

    // Cells only approximate nearness: two markers a hair apart on either side of a cell's edge would stay
    // apart. Clusters in neighbouring cells whose centres lie closer on screen than half a cell (where their
    // markers overlap) are merged, still in one linear pass over the clusters.
    const double pixels = MapGeometry::scale(level);
    const double mergeDistance = std::max(1.0, cellPoints) / 2;
    std::vector<int> parent(result.clusters.size());
    std::iota(parent.begin(), parent.end(), 0);
    bool merged = false;
    for (std::size_t c = 0; c < result.clusters.size(); ++c) {
        const auto [cx, cy] = cells[c];
        const QPointF at = result.clusters[c].world / result.clusters[c].count;
        for (int dy = 0; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                // Each neighbouring pair once: the cell to the right and the three below.
                if ((dy == 0 && dx <= 0) || (dx < 0 && cx == 0) || (dx > 0 && cx + 1 >= columns))
                    continue;
                const int n = table.find((cy + std::uint64_t(dy)) * columns + std::uint64_t(std::int64_t(cx) + dx));
                if (n < 0)
                    continue;
                const Cluster& other = result.clusters[static_cast<std::size_t>(n)];
                const QPointF delta = (other.world / other.count - at) * pixels;
                if (std::hypot(delta.x(), delta.y()) >= mergeDistance)
                    continue;
                const int a = root(parent, static_cast<int>(c)), b = root(parent, n);
                if (a != b) {
                    parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
                    merged = true;
                }
            }
        }
    }
    if (merged) {
        std::vector<int> renumber(result.clusters.size(), -1);
        std::vector<Cluster> joined;
        for (std::size_t c = 0; c < result.clusters.size(); ++c) {
            const auto r = static_cast<std::size_t>(root(parent, static_cast<int>(c)));
            if (renumber[r] < 0) {
                renumber[r] = static_cast<int>(joined.size());
                joined.push_back({});
            }
            Cluster& into = joined[static_cast<std::size_t>(renumber[r])];
            into.count += result.clusters[c].count;
            into.world += result.clusters[c].world;
        }
        for (int& c : clusterOf)
            c = renumber[static_cast<std::size_t>(root(parent, c))];
        result.clusters = std::move(joined);
    }
    // Members laid out cluster by cluster with a counting sort.
    int start = 0;
    for (std::size_t c = 0; c < result.clusters.size(); ++c) {
        Cluster& cl = result.clusters[c];
        cl.firstMember = start;
        cl.world /= cl.count;
        start += cl.count;
    }
    result.members.resize(world.size());
    std::vector<int> fill(result.clusters.size(), 0);
    for (std::size_t i = 0; i < world.size(); ++i) {
        const auto c = static_cast<std::size_t>(clusterOf[i]);
        result.members[static_cast<std::size_t>(result.clusters[c].firstMember + fill[c]++)] = static_cast<int>(i);
    }
    return result;
}

} // namespace MarkerClustering
