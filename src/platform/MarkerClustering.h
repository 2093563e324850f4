#pragma once

#include <QPointF>
#include <span>
#include <vector>

// Grid clustering of map markers: one pass puts each marker in the grid cell of a zoom level, and a second joins
// neighbouring cells' clusters that lie closer on screen than half a cell, so it costs O(n) and its result, in
// world coordinates, holds for every pan at that level.
namespace MarkerClustering {

struct Cluster {
    QPointF world;       // the mean of the members' world positions
    int firstMember = 0; // into Clusters::members
    int count = 0;
};

struct Clusters {
    int level = 0;
    std::vector<Cluster> clusters;
    std::vector<int> members; // marker indices, cluster by cluster, each cluster's in marker order

    std::span<const int> membersOf(const Cluster& cluster) const
    {
        return std::span<const int>(members).subspan(static_cast<std::size_t>(cluster.firstMember),
                                                     static_cast<std::size_t>(cluster.count));
    }
};

// Markers at world positions (unit square) grouped in cells `cellPoints` wide at zoom `level`.
Clusters cluster(std::span<const QPointF> world, int level, double cellPoints);

} // namespace MarkerClustering
