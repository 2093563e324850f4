#pragma once

#include "core/SerialLanes.h"

// One lane per story, process-wide: every read-modify-write of a story (adding a clip from the player,
// the story editor's saves) takes its turn there, so two writers never both read the same items and one
// of them drops the other's change. Used on the main thread.
class StoryLanes : public SerialLanes {
public:
    static StoryLanes& shared();
};
