#pragma once

#include "clips/ClipRange.h"
#include "core/ByteReader.h"
#include "core/TaskSet.h"
#include "platform/WaitingWatch.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QUrl>
#include <memory>

class APIClient;

// The frames of a filmstrip, grabbed one after another from a flight's video: each load starts over and
// cancels the one before it, whose images then never arrive. Widget-free; the strip draws them. Main thread only.
class FilmstripFrames : public QObject {
    Q_OBJECT
public:
    explicit FilmstripFrames(QObject* parent = nullptr);

    const QList<QImage>& frames() const { return m_frames; }
    // Why the video of the last load could not be read at all; Kind::None while it loads or once it has been read.
    const ByteReader::Failure& failure() const { return m_failure; }
    // The load waits for the library, which has sent (next to) nothing for a moment (ByteReader::isWaiting).
    bool isWaiting() const { return m_waits.isWaiting(); }

    // Drops the frames, then grabs as many as fit `width` × `height` across the range.
    void load(std::shared_ptr<const APIClient> client, QUrl url, ClipRange range, double width, double height);
    // Drops the frames and stops the load under way.
    void clear();

Q_SIGNALS:
    // Frames came, or the failure or the waiting changed.
    void changed();

private:
    QCoro::Task<void> grab(std::shared_ptr<const APIClient> client, QUrl url, ClipRange range, double width,
                           double height, CancelToken token);

    QList<QImage> m_frames;
    ByteReader::Failure m_failure;
    WaitingWatch m_waits; // the running load's reader
    CancelToken m_cancel;
    TaskSet m_tasks; // last, so it goes first
};
