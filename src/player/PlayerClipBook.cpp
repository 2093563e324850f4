/*
 * Keeps one flight's clip list, the list as last read or saved, and every identifier it has held.
 * settle drains the changes queued by enqueue, reads the clips first when the book is unread, runs
 * each change in queue order, sends the resulting list once and fills each change's Outcome.
 */
#include "player/PlayerClipBook.h"

#include "core/ErrorText.h"
#include "library/APIError.h"
#include "player/PlayerLog.h"
#include <cmath>
#include <exception>
#include <optional>

using namespace Qt::Literals::StringLiterals;

QString PlayerClipBook::freshId(qsizetype first, double start)
{
    // Whole milliseconds of the in point; the point is finite, but never let a huge one overflow.
    const double ms = std::trunc(start * 1000);
    // A NaN, infinite or larger-than-±9e18 value falls back to 0, so the identifier becomes
    // "c<n>_0".
    const qint64 whole = std::isfinite(ms) && std::abs(ms) < 9.0e18 ? static_cast<qint64>(ms) : 0;
    // Story items name clips by identifier, so one that was deleted is not given out again.
    for (qsizetype n = first;; ++n) {
        QString id = u"c%1_%2"_s.arg(n).arg(whole);
        if (!m_usedIds.contains(id)) {
            m_usedIds.insert(id);
            return id;
        }
    }
}

void PlayerClipBook::setRead(QList<Clip> clips)
{
    // Read ids are recorded before the move, so freshId never hands out an identifier the server
    // already has.
    for (const Clip& clip : clips)
        m_usedIds.insert(clip.id);
    m_clips = std::move(clips);
    m_saved = m_clips;
    m_read = true;
    Q_EMIT changed();
    Q_EMIT savedChanged();
}

// m_usedIds is kept, so identifiers given out before stay reserved after the list is dropped.
void PlayerClipBook::setUnread()
{
    m_clips.clear();
    m_saved.clear();
    m_read = false;
    Q_EMIT changed();
    Q_EMIT savedChanged();
}

void PlayerClipBook::enqueue(Change change, std::shared_ptr<Outcome> outcome)
{
    // Nothing runs here; the change waits until a settle takes the queue.
    m_waiting.append(Waiting{std::move(change), std::move(outcome)});
}

QCoro::Task<void> PlayerClipBook::settle(std::shared_ptr<PlayerClipBook> book, std::shared_ptr<const APIClient> client,
                                         QString flightId)
{
    if (!book->m_read) {
        std::optional<QList<Clip>> fetched;
        try {
            QList<Clip> clips = co_await client->fetchClips(flightId);
            fetched = std::move(clips);
        } catch (const std::exception& e) {
            // A failed read leaves the book unread, so the batch below is refused.
            qCWarning(playerLog).noquote() << "settle failed:" << describe(e);
        }
        if (fetched)
            book->setRead(std::move(*fetched));
    }
    // The queue is taken after the read's await, so changes enqueued during the read join this
    // batch; those enqueued during the save wait for the next settle.
    const QList<Waiting> batch = std::exchange(book->m_waiting, {});
    if (!book->m_read) {
        // Saving now would replace the server's clips with a list that lacks them.
        for (const Waiting& w : batch) {
            w.outcome->done = true;
            w.outcome->refused = true;
        }
        co_return;
    }
    bool anyChange = false;
    for (const Waiting& w : batch) {
        w.outcome->changed = w.change(*book);
        anyChange = anyChange || w.outcome->changed;
    }
    if (anyChange)
        Q_EMIT book->changed();
    bool saved = false;
    bool gone = false;
    if (anyChange) {
        // Copied before the await so m_saved becomes exactly what was sent, even if m_clips
        // changes meanwhile.
        const QList<Clip> list = book->m_clips;
        try {
            co_await client->saveClips(flightId, list);
            saved = true;
        } catch (const APIError& e) {
            gone = e.statusCode() == 404;
            qCWarning(playerLog).noquote() << "settle failed:" << describe(e);
        } catch (const std::exception& e) {
            qCWarning(playerLog).noquote() << "settle failed:" << describe(e);
        }
        if (saved) {
            book->m_saved = list;
            Q_EMIT book->savedChanged();
        }
    }
    // When no change did anything, saved stays false and nothing was sent.
    for (const Waiting& w : batch) {
        w.outcome->done = true;
        w.outcome->saved = saved;
        w.outcome->gone = gone;
    }
}
