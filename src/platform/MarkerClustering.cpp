#include "MarkerClustering.h"

#include "MapGeometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace MarkerClustering {

namespace {

// Open addressing from a cell key to its cluster: a flat table keeps the pass linear and cache-friendly.
class CellTable {
public:
    explicit CellTable(std::size_t expected)
        : m_mask(std::bit_ceil(std::max<std::size_t>(16, expected * 2)) - 1), m_keys(m_mask + 1, empty),
          m_values(m_mask + 1, 0)
    {
    }

    // The value stored for `key`, or `next` stored and returned when the key is new.
    int findOrInsert(std::uint64_t key, int next, bool& inserted)
    {
        std::size_t slot = mix(key) & m_mask;
        while (true) {
            if (m_keys[slot] == key) {
                inserted = false;
                return m_values[slot];
            }
            if (m_keys[slot] == empty) {
                m_keys[slot] = key;
                m_values[slot] = next;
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

    std::size_t m_mask;
    std::vector<std::uint64_t> m_keys;
    std::vector<int> m_values;
};

} // namespace

Clusters cluster(std::span<const QPointF> world, int level, double cellPoints)
{
    Clusters result;
    result.level = level;
    const double cellsPerWorld = MapGeometry::scale(level) / std::max(1.0, cellPoints);
    const auto columns = static_cast<std::uint64_t>(std::ceil(cellsPerWorld)) + 1;
    CellTable table(world.size());
    std::vector<int> clusterOf(world.size());
    std::vector<double> sumX, sumY;
    for (std::size_t i = 0; i < world.size(); ++i) {
        const double x = MapGeometry::wrapX(world[i].x());
        const double y = std::clamp(world[i].y(), 0.0, 1.0);
        const auto cx = static_cast<std::uint64_t>(x * cellsPerWorld);
        const auto cy = static_cast<std::uint64_t>(y * cellsPerWorld);
        bool inserted = false;
        const int c = table.findOrInsert(cy * columns + cx, static_cast<int>(result.clusters.size()), inserted);
        if (inserted) {
            result.clusters.push_back({});
            sumX.push_back(0);
            sumY.push_back(0);
        }
        clusterOf[i] = c;
        result.clusters[static_cast<std::size_t>(c)].count++;
        sumX[static_cast<std::size_t>(c)] += x;
        sumY[static_cast<std::size_t>(c)] += y;
    }
    // Members laid out cluster by cluster with a counting sort.
    int start = 0;
    for (std::size_t c = 0; c < result.clusters.size(); ++c) {
        Cluster& cl = result.clusters[c];
        cl.firstMember = start;
        cl.world = {sumX[c] / cl.count, sumY[c] / cl.count};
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
