#include "library/StoryLanes.h"

StoryLanes& StoryLanes::shared()
{
    static StoryLanes instance;
    return instance;
}

std::shared_ptr<SerialLane> StoryLanes::lane(const QString& storyId)
{
    // Idle lanes nobody holds are dropped; a lane with a turn outstanding must stay, or a new one for the
    // same story would let its next writer run alongside.
    for (auto it = m_lanes.begin(); it != m_lanes.end();) {
        if (it.key() != storyId && it.value().use_count() == 1 && !it.value()->busy())
            it = m_lanes.erase(it);
        else
            ++it;
    }
    std::shared_ptr<SerialLane>& lane = m_lanes[storyId];
    if (!lane)
        lane = std::make_shared<SerialLane>();
    return lane;
}
