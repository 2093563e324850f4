#pragma once

#include "clips/ClipRange.h"
#include "core/ByteReader.h"
#include "core/TaskSet.h"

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

    // Drops the frames, then grabs as many as fit `width` × `height` across the range.
    void load(std::shared_ptr<const APIClient> client, QUrl url, ClipRange range, double width, double height);
    // Drops the frames and stops the load under way.
    void clear();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> grab(std::shared_ptr<const APIClient> client, QUrl url, ClipRange range, double width,
                           double height, CancelToken token);

    QList<QImage> m_frames;
    ByteReader::Failure m_failure;
    CancelToken m_cancel;
    TaskSet m_tasks; // last, so it goes first
};
