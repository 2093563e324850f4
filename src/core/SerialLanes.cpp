/*
 * Hands out per-key lanes, and on each request prunes other keys' idle lanes that only the table
 * holds.
 */
#include "core/SerialLanes.h"

std::shared_ptr<SerialLane> SerialLanes::lane(const QString& key)
{
    for (auto it = m_lanes.begin(); it != m_lanes.end();) {
        if (it.key() != key && it.value().use_count() == 1 && !it.value()->busy())
            it = m_lanes.erase(it);
        else
            ++it;
    }
    std::shared_ptr<SerialLane>& lane = m_lanes[key];
    // A key not yet in the table gets a null entry here, which a new lane then fills.
    if (!lane)
        lane = std::make_shared<SerialLane>();
    return lane;
}
