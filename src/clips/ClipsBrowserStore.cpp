#include "clips/ClipsBrowserStore.h"

#include "library/ClipsFileEdit.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

ClipsBrowserStore::ClipsBrowserStore(std::shared_ptr<const APIClient> client, QObject* parent)
    : QObject(parent), m_client(std::move(client)), m_toast(this, toastDelay)
{
}

ClipsBrowserStore::~ClipsBrowserStore() = default;

void ClipsBrowserStore::sortIntoPoolOrder(QList<PoolClip>& clips)
{
    // The server's timestamps sort as text; a clip without a date reads as "" and so comes last.
    std::stable_sort(clips.begin(), clips.end(), [](const PoolClip& a, const PoolClip& b) {
        const QString& dateA = a.date ? *a.date : QString();
        const QString& dateB = b.date ? *b.date : QString();
        if (const int order = QString::compare(dateA, dateB); order != 0)
            return order > 0;
        return a.start < b.start;
    });
}

QCoro::Task<void> ClipsBrowserStore::load()
{
    const quint64 generation = ++m_loadGeneration;
    setLoading(true);
    setLoadFailed(false);
    const std::shared_ptr<const APIClient> client = m_client;
    QPointer<ClipsBrowserStore> self(this);
    std::optional<QList<PoolClip>> fetched;
    try {
        QList<PoolClip> clips = co_await client->fetchPool();
        fetched = std::move(clips);
    } catch (const std::exception&) {
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    if (fetched) {
        sortIntoPoolOrder(*fetched);
        m_all = std::move(*fetched);
        Q_EMIT poolChanged();
    } else {
        setLoadFailed(true);
    }
    setLoading(false);
}

QList<TrackSample> ClipsBrowserStore::cachedTrack(const QString& flightId) const
{
    return m_tracks.value(flightId);
}

QCoro::Task<QList<TrackSample>> ClipsBrowserStore::loadTrack(QString flightId)
{
    if (m_trackFetched.contains(flightId))
        co_return m_tracks.value(flightId);
    // Marked before the request, so that a second call meanwhile does not ask again.
    m_trackFetched.insert(flightId);
    const std::shared_ptr<const APIClient> client = m_client;
    QPointer<ClipsBrowserStore> self(this);
    QList<TrackSample> track;
    try {
        QList<TrackSample> fetched = co_await client->fetchTrack(flightId);
        track = std::move(fetched);
    } catch (const std::exception&) {
    }
    if (self)
        m_tracks.insert(flightId, track);
    co_return track;
}

void ClipsBrowserStore::showToast(const QString& text)
{
    m_toast.show(text);
}

qsizetype ClipsBrowserStore::indexOf(const QString& identity) const
{
    for (qsizetype i = 0; i < m_all.size(); ++i)
        if (m_all[i].identity() == identity)
            return i;
    return -1;
}

QCoro::Task<ClipsBrowserStore::EditOutcome> ClipsBrowserStore::keep(PoolClip clip)
{
    const std::shared_ptr<const APIClient> client = m_client;
    QPointer<ClipsBrowserStore> self(this);
    const EditOutcome outcome = co_await client->editClipsFile(clip.flightId, ClipsFileEdit::keep(clip));
    if (!self || outcome != EditOutcome::accepted)
        co_return outcome;
    if (const qsizetype i = indexOf(clip.identity()); i >= 0) {
        m_all[i].isAuto = false;
        Q_EMIT poolChanged();
    }
    co_return outcome;
}

QCoro::Task<ClipsBrowserStore::EditOutcome> ClipsBrowserStore::toss(PoolClip clip)
{
    const std::shared_ptr<const APIClient> client = m_client;
    QPointer<ClipsBrowserStore> self(this);
    const EditOutcome outcome = co_await client->editClipsFile(clip.flightId, ClipsFileEdit::toss(clip));
    if (!self || outcome != EditOutcome::accepted)
        co_return outcome;
    const QString identity = clip.identity();
    if (m_all.removeIf([&identity](const PoolClip& c) { return c.identity() == identity; }) > 0)
        Q_EMIT poolChanged();
    co_return outcome;
}

QCoro::Task<ClipsBrowserStore::TrimResult> ClipsBrowserStore::trim(PoolClip clip, double start, double end)
{
    const double in = roundToHundredths(start);
    const double out = roundToHundredths(end);
    const std::shared_ptr<const APIClient> client = m_client;
    QPointer<ClipsBrowserStore> self(this);
    const EditOutcome outcome = co_await client->editClipsFile(clip.flightId, ClipsFileEdit::trim(clip, in, out));
    TrimResult result{outcome, std::nullopt};
    if (!self || outcome != EditOutcome::accepted)
        co_return result;
    const qsizetype i = indexOf(clip.identity());
    if (i < 0)
        co_return result;
    PoolClip& held = m_all[i];
    held.start = in;
    held.end = out;
    held.isAuto = false;
    if (held.clipId)
        held.thumb = trimmedThumbPath(held.flightId, *held.clipId, in);
    result.clip = held;
    Q_EMIT poolChanged();
    co_return result;
}

double ClipsBrowserStore::roundToHundredths(double seconds)
{
    return std::round(seconds * 100) / 100;
}

QString ClipsBrowserStore::trimmedThumbPath(const QString& flightId, const QString& clipId, double start)
{
    const double tenths = std::round(roundToHundredths(start) * 10);
    // Written as a whole number whatever its size; a trim never sends a start that is not finite.
    const QString n = std::fabs(tenths) < 1e15 ? QString::number(qint64(tenths)) : QString::number(tenths, 'f', 0);
    return u"flights/"_s + flightId + u"/clipthumb_"_s + clipId + u'_' + n + u".jpg"_s;
}

QString ClipsBrowserStore::failureToast(const QString& failed, EditOutcome outcome)
{
    if (outcome == EditOutcome::refused)
        return failed + u" — this flight’s clip file isn’t in a form that can be changed safely"_s;
    return failed;
}

void ClipsBrowserStore::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged(loading);
}

void ClipsBrowserStore::setLoadFailed(bool failed)
{
    if (failed == m_loadFailed)
        return;
    m_loadFailed = failed;
    Q_EMIT loadFailedChanged(failed);
}
