#pragma once

#include <QAccessible>

// Values that move with playback (a position, a clock, a readout) change many times a second. A screen reader
// told of each change queues every one of them and falls silent behind the queue, so such a value is read when the
// reader asks for it and never announced: while a PlaybackReading lives, the application sends no accessibility
// event. Main thread only; the changes made meanwhile must be playback's, not the pilot's.
class PlaybackReading {
public:
    PlaybackReading();
    ~PlaybackReading();
    PlaybackReading(const PlaybackReading&) = delete;
    PlaybackReading& operator=(const PlaybackReading&) = delete;

private:
    QAccessible::UpdateHandler m_previous;
};
