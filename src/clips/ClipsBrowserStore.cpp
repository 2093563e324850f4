#include "clips/ClipsBrowserStore.h"

#include "clips/ClipSelection.h"
#include "clips/ClipsLog.h"
#include "core/ErrorText.h"
#include "library/ClipsFileEdit.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

ClipsBrowserStore::ClipsBrowserStore(std::shared_ptr<const APIClient> client, QObject* parent)
    : QObject(parent), m_client(std::move(client)), m_toast(this, toastDelay)
{
}

ClipsBrowserStore::~ClipsBrowserStore() = default;

void ClipsBrowserStore::reload()
{
    m_tasks.add(load());
}

void ClipsBrowserStore::makeStory(QList<PoolClip> clips)
{
    m_tasks.add(createStory(std::move(clips)));
}

quint64 ClipsBrowserStore::decide(PoolClip clip, bool keeping)
{
    const quint64 ticket = ++m_tickets;
    m_tasks.add(runDecision(ticket, std::move(clip), keeping));
    return ticket;
}

quint64 ClipsBrowserStore::saveTrim(PoolClip clip, double start, double end)
{
    const quint64 ticket = ++m_tickets;
    m_tasks.add(runTrim(ticket, std::move(clip), start, end));
    return ticket;
}

void ClipsBrowserStore::fetchTrack(QString flightId)
{
    m_tasks.add(announceTrack(std::move(flightId)));
}

QCoro::Task<void> ClipsBrowserStore::createStory(QList<PoolClip> clips)
{
    const QString title = ClipSelection::storyTitle(clips);
    const QList<ReelItem> items = ClipSelection::storyItems(clips);
    const std::shared_ptr<const APIClient> client = m_client;
    QPointer<ClipsBrowserStore> self(this);
    bool created = false;
    try {
        co_await client->createProject(title, items);
        created = true;
    } catch (const std::exception& e) {
        qCWarning(clipsLog).noquote() << "makeStory failed:" << describe(e);
    }
    if (!self)
        co_return;
    showToast(created ? ClipSelection::createdToast : ClipSelection::failedToast);
    Q_EMIT storyMade(created);
}

QCoro::Task<void> ClipsBrowserStore::runDecision(quint64 ticket, PoolClip clip, bool keeping)
{
    QPointer<ClipsBrowserStore> self(this);
    QCoro::Task<EditOutcome> edit = keeping ? keep(clip) : toss(clip);
    const EditOutcome outcome = co_await std::move(edit);
    if (!self)
        co_return;
    const bool accepted = outcome == EditOutcome::accepted;
    if (accepted)
        showToast(keeping ? u"Kept — it's your clip now"_s : u"Tossed — won't be suggested again"_s);
    else
        showToast(failureToast(keeping ? u"Keep failed"_s : u"Toss failed"_s, outcome));
    Q_EMIT decided(ticket, accepted);
}

QCoro::Task<void> ClipsBrowserStore::runTrim(quint64 ticket, PoolClip clip, double start, double end)
{
    QPointer<ClipsBrowserStore> self(this);
    const bool wasSuggestion = clip.isAuto.value_or(false);
    QCoro::Task<TrimResult> trimming = trim(clip, start, end);
    const TrimResult result = co_await std::move(trimming);
    if (!self)
        co_return;
    const bool accepted = result.outcome == EditOutcome::accepted;
    if (accepted && result.clip)
        showToast(wasSuggestion ? u"Trimmed — it's your clip now"_s : u"Trimmed"_s);
    else if (accepted)
        showToast(u"Trimmed — the clip is no longer in the pool"_s);
    else
        showToast(failureToast(u"Trim failed"_s, result.outcome));
    Q_EMIT trimmed(ticket, result);
}

QCoro::Task<void> ClipsBrowserStore::announceTrack(QString flightId)
{
    QPointer<ClipsBrowserStore> self(this);
    const QList<TrackSample> track = co_await loadTrack(flightId);
    if (self)
        Q_EMIT trackLoaded(flightId, track);
}

namespace {

// From this many clips, a pool is ordered and freed off the main thread.
constexpr qsizetype largePool = 10000;

// A clip's place in pool order: its date as a number that orders as the texts do, its start, and where it was.
struct OrderKey {
    quint64 date;
    double start;
    qsizetype at;
};

// The date when it has the server's form "yyyy-MM-ddTHH:mm:ss" (digits where digits go), as the number of its
// digits plus one: between such texts, number order is text order. Without a date, or with an empty one, 0,
// which orders before every other text.
std::optional<quint64> dateNumber(const std::optional<QString>& date)
{
    if (!date || date->isEmpty())
        return 0;
    static constexpr char16_t shape[] = u"dddd-dd-ddTdd:dd:dd";
    if (date->size() != qsizetype(std::size(shape)) - 1)
        return std::nullopt;
    quint64 number = 0;
    for (qsizetype i = 0; i < date->size(); ++i) {
        const char16_t unit = (*date)[i].unicode();
        if (shape[i] != u'd') {
            if (unit != shape[i])
                return std::nullopt;
        } else if (unit >= u'0' && unit <= u'9') {
            number = number * 10 + (unit - u'0');
        } else {
            return std::nullopt;
        }
    }
    return number + 1;
}

// Stable LSD radix sort on the dates, newest first, 11 bits at a time: the counts of every digit come from one
// reading of the keys, and a digit all dates share is skipped. Few passes matter: a large pool's keys are
// larger than the processor's nearer caches.
void sortByDateDescending(std::vector<OrderKey>& keys)
{
    constexpr int bits = 11;
    constexpr std::size_t radix = std::size_t(1) << bits;
    constexpr int digits = (64 + bits - 1) / bits;
    std::vector<std::array<std::size_t, radix>> counts(digits);
    for (const OrderKey& key : keys) {
        const quint64 date = ~key.date;
        for (int digit = 0; digit < digits; ++digit)
            ++counts[digit][std::size_t(date >> (digit * bits)) & (radix - 1)];
    }
    std::vector<OrderKey> spare(keys.size());
    for (int digit = 0; digit < digits; ++digit) {
        std::array<std::size_t, radix>& starts = counts[digit];
        if (std::find(starts.begin(), starts.end(), keys.size()) != starts.end())
            continue;
        std::size_t sum = 0;
        for (std::size_t& start : starts)
            sum += std::exchange(start, sum);
        const int shift = digit * bits;
        for (const OrderKey& key : keys)
            spare[starts[std::size_t(~key.date >> shift) & (radix - 1)]++] = key;
        keys.swap(spare);
    }
}

// Not a coroutine: the closure is made and handed over here, outside any coroutine frame, where the compiler
// would destroy it twice.
QFuture<void> sortOnWorker(const std::shared_ptr<QList<PoolClip>>& held)
{
    return QtConcurrent::run([held] { ClipsBrowserStore::sortIntoPoolOrder(*held); });
}

// The pool in pool order, ordered on a worker thread. It goes there and back by a shared holder, never as a second
// reference to its records, which the first change to them on the caller's thread would then copy.
QCoro::Task<QList<PoolClip>> orderedOffThread(QList<PoolClip> pool)
{
    const auto held = std::make_shared<QList<PoolClip>>(std::move(pool));
    co_await sortOnWorker(held);
    co_return std::move(*held);
}

} // namespace

void ClipsBrowserStore::sortIntoPoolOrder(QList<PoolClip>& clips)
{
    // Linear in the pool but for the clips of one date, which are few: the dates in the server's form are
    // sorted as numbers by radix, and only a pool with another form of date is sorted by comparing texts.
    std::vector<OrderKey> keys;
    keys.reserve(std::size_t(clips.size()));
    bool numeric = true;
    // A flight's clips share one date text: a date with the previous one's characters (the same address and
    // length) is not read again.
    QStringView lastDate;
    std::optional<quint64> lastNumber;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const std::optional<QString>& date = clips[i].date;
        if (numeric) {
            if (!date || date->constData() != lastDate.data() || date->size() != lastDate.size())
                lastNumber = dateNumber(date);
            lastDate = date ? QStringView(*date) : QStringView();
            numeric = lastNumber.has_value();
        }
        keys.push_back({lastNumber.value_or(0), clips[i].start, i});
    }
    const auto byStart = [](const OrderKey& a, const OrderKey& b) { return a.start < b.start; };
    if (numeric) {
        sortByDateDescending(keys);
        for (auto run = keys.begin(); run != keys.end();) {
            const auto end = std::find_if(run, keys.end(), [&](const OrderKey& k) { return k.date != run->date; });
            std::stable_sort(run, end, byStart);
            run = end;
        }
    } else {
        // The server's timestamps sort as text; a clip without a date reads as "" and so comes last.
        std::stable_sort(keys.begin(), keys.end(), [&clips](const OrderKey& a, const OrderKey& b) {
            const std::optional<QString>& dateA = clips[a.at].date;
            const std::optional<QString>& dateB = clips[b.at].date;
            if (const int order = QString::compare(dateA ? *dateA : QString(), dateB ? *dateB : QString()); order)
                return order > 0;
            return a.start < b.start;
        });
    }
    // The records move in place, cycle by cycle: a second pool-sized buffer would be fresh memory each load.
    PoolClip* const records = clips.data();
    std::vector<qsizetype> from(keys.size());
    for (std::size_t to = 0; to < keys.size(); ++to)
        from[to] = keys[to].at;
    // Each cycle reads its records at addresses that follow no pattern; the record a few steps further along the
    // cycle is asked for early, so that the moves do not wait on memory one record at a time.
    const auto prefetch = [](const PoolClip* record) {
        const char* bytes = reinterpret_cast<const char*>(record);
        for (std::size_t line = 0; line < sizeof(PoolClip); line += 64)
            __builtin_prefetch(bytes + line, 1);
    };
    constexpr int lead = 6;
    for (qsizetype start = 0; start < qsizetype(from.size()); ++start) {
        if (from[start] == start)
            continue;
        PoolClip held = std::move(records[start]);
        qsizetype to = start;
        qsizetype early = start;
        for (int step = 0; step < lead && from[early] != start; ++step) {
            early = from[early];
            prefetch(records + early);
        }
        while (from[to] != start) {
            const qsizetype next = from[to];
            if (from[early] != start) {
                early = from[early];
                prefetch(records + early);
            }
            records[to] = std::move(records[next]);
            from[to] = to;
            to = next;
        }
        records[to] = std::move(held);
        from[to] = to;
    }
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
    } catch (const std::exception& e) {
        qCWarning(clipsLog).noquote() << "load failed:" << describe(e);
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    if (fetched && fetched->size() >= largePool) {
        // Ordering a large pool takes tens of milliseconds: a worker does it, and the newest load still wins.
        QList<PoolClip> ordered = co_await orderedOffThread(std::move(*fetched));
        fetched = std::move(ordered);
        if (!self || generation != m_loadGeneration)
            co_return;
    } else if (fetched) {
        sortIntoPoolOrder(*fetched);
    }
    if (fetched) {
        QList<PoolClip> replaced = std::exchange(m_all, std::move(*fetched));
        // A large pool is freed off the main thread: its texts go back in an order unrelated to their addresses.
        if (replaced.size() >= largePool)
            QThreadPool::globalInstance()->start([replaced = std::move(replaced)]() mutable { replaced = {}; });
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
    } catch (const std::exception& e) {
        qCWarning(clipsLog).noquote() << "loadTrack failed:" << describe(e);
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
