#pragma once

#include "core/SerialLane.h"

#include <QHash>
#include <QString>
#include <memory>

// One lane per story, process-wide: every read-modify-write of a story (adding a clip from the player,
// the story editor's saves) takes its turn there, so two writers never both read the same items and one
// of them drops the other's change. Used on the main thread.
class StoryLanes {
public:
    static StoryLanes& shared();

    // The story's lane; the same one for as long as anybody holds it or a turn on it.
    std::shared_ptr<SerialLane> lane(const QString& storyId);

private:
    QHash<QString, std::shared_ptr<SerialLane>> m_lanes;
};
