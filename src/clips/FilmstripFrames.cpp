#include "clips/FilmstripFrames.h"

#include "clips/FilmstripGeometry.h"
#include "core/Error.h"
#include "library/APIClient.h"
#include "platform/FrameGrabber.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <cmath>

namespace {

constexpr double frameTolerance = 0.3;

} // namespace

FilmstripFrames::FilmstripFrames(QObject* parent) : QObject(parent)
{
    connect(&m_waits, &WaitingWatch::changed, this, &FilmstripFrames::changed);
}

void FilmstripFrames::clear()
{
    m_cancel.cancel();
    m_cancel = CancelToken();
    m_frames.clear();
    m_failure = {};
    const QSignalBlocker quiet(m_waits); // said with the rest, below
    m_waits.follow(nullptr);
    Q_EMIT changed();
}

void FilmstripFrames::load(std::shared_ptr<const APIClient> client, QUrl url, ClipRange range, double width,
                           double height)
{
    clear();
    m_tasks.add(grab(std::move(client), std::move(url), range, width, height, m_cancel), m_cancel);
}

QCoro::Task<void> FilmstripFrames::grab(std::shared_ptr<const APIClient> client, QUrl url, ClipRange range,
                                        double width, double height, CancelToken token)
{
    const int n = FilmstripGeometry::frameCount(width, height);
    if (n == 0 || !(range.end > range.start))
        co_return;
    QPointer<FilmstripFrames> self(this);
    FrameGrabber::Options options;
    options.maxHeight = int(std::ceil(3 * height));
    options.toleranceBefore = frameTolerance;
    options.toleranceAfter = frameTolerance;
    auto grabber = std::make_shared<FrameGrabber>(client->endpoint(url), options);
    // The probe holds the grabber: it may be looked at once more after this load has ended.
    m_waits.follow([grabber] { return grabber->isWaiting(); });
    // Stops looking when the load ends, unless a newer load looks at its own grabber by then.
    const auto stopWatching = qScopeGuard([self, token] {
        if (self && !token.isCancelled())
            self->m_waits.follow(nullptr);
    });
    for (int i = 0; i < n; ++i) {
        if (token.isCancelled())
            co_return;
        QImage image;
        try {
            image = co_await grabber->image(FilmstripGeometry::frameTime(i, n, range), token);
        } catch (const CancelledError&) {
            co_return;
        } catch (const FrameGrabberError& error) {
            // A video that cannot be read at all ends the strip with the reason; a frame that cannot be made is
            // skipped.
            if (error.kind() != FrameGrabberError::Kind::unreadable)
                continue;
            if (!self || token.isCancelled())
                co_return;
            m_failure = error.failure();
            Q_EMIT changed();
            co_return;
        }
        if (!self || token.isCancelled())
            co_return;
        m_frames.append(std::move(image));
        Q_EMIT changed();
    }
}
