#include "clips/ClipsBrowserStore.h"

#include "clips/ClipSelection.h"
#include "clips/ClipsLog.h"
#include "core/ErrorText.h"
#include "core/NotificationHub.h"
#include "library/ClipsFileEdit.h"
#include "library/LibraryFailure.h"
#include "platform/HeapSettings.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// From this many clips, a pool is ordered and freed off the main thread.
constexpr qsizetype largePool = 10000;

// A large pool is freed off the main thread: its texts go back in an order unrelated to their addresses. What it
// held is scattered through the heap under what stays in use, so it is handed back to the system after.
void releasePool(QList<PoolClip> pool)
{
    QThreadPool* threads = QThreadPool::globalInstance(); // none once the application has gone
    if (pool.size() < largePool || !threads)
        return;
    threads->start([pool = std::move(pool)]() mutable {
        pool = {};
        HeapSettings::giveBackFreed();
    });
}

} // namespace

ClipsBrowserStore::ClipsBrowserStore(std::shared_ptr<const APIClient> client, QObject* parent)
    : QObject(parent), m_client(std::move(client)), m_toast(this, toastDelay)
{
    // A flight deleted in another window takes its clips with it.
    connect(&NotificationHub::shared(), &NotificationHub::flightDeleted, this, &ClipsBrowserStore::reload);
}

ClipsBrowserStore::~ClipsBrowserStore()
{
    releasePool(std::exchange(m_all, {}));
}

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

// A place in the pool. Places are kept in 32 bits, so that the keys and the permutation take half the room and
// stay in the caches beside the records they order; a pool never comes near four billion clips.
using Place = quint32;

// Consecutive clips of one date whose starts do not go down: a flight's clips, which the server sends together
// and by start. Pool order is these runs by date, but where runs share a date.
struct Run {
    quint64 date;
    Place at;
    Place size;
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

// The pool's runs, or nothing when a date is not in the server's form. A flight's clips share one date text: a
// date with the previous one's characters (the same address and length) is not read again.
std::optional<std::vector<Run>> runsOf(const QList<PoolClip>& clips)
{
    std::vector<Run> runs;
    // At most one run a clip; the room reserved beyond the runs there are is never touched.
    runs.reserve(std::size_t(clips.size()));
    QStringView lastDate;
    std::optional<quint64> number;
    double lastStart = 0;
    // The date texts lie wherever the decoder put them: each is asked for a few clips ahead of its reading.
    constexpr qsizetype ahead = 8;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        if (i + ahead < clips.size() && clips[i + ahead].date)
            __builtin_prefetch(clips[i + ahead].date->constData());
        const std::optional<QString>& date = clips[i].date;
        if (!date || date->constData() != lastDate.data() || date->size() != lastDate.size()) {
            number = dateNumber(date);
            if (!number)
                return std::nullopt;
            lastDate = date ? QStringView(*date) : QStringView();
        }
        const double start = clips[i].start;
        if (runs.empty() || runs.back().date != *number || start < lastStart)
            runs.push_back({*number, Place(i), 0});
        ++runs.back().size;
        lastStart = start;
    }
    return runs;
}

// Stable LSD radix sort on the dates, newest first, 11 bits at a time: the counts of every digit come from one
// reading of the keys, and a digit all dates share is skipped.
void sortByDateDescending(std::vector<Run>& keys)
{
    constexpr int bits = 11;
    constexpr std::size_t radix = std::size_t(1) << bits;
    constexpr int digits = (64 + bits - 1) / bits;
    std::vector<std::array<std::size_t, radix>> counts(digits);
    for (const Run& key : keys) {
        const quint64 date = ~key.date;
        for (int digit = 0; digit < digits; ++digit)
            ++counts[digit][std::size_t(date >> (digit * bits)) & (radix - 1)];
    }
    std::vector<Run> spare(keys.size());
    for (int digit = 0; digit < digits; ++digit) {
        std::array<std::size_t, radix>& starts = counts[digit];
        if (std::find(starts.begin(), starts.end(), keys.size()) != starts.end())
            continue;
        std::size_t sum = 0;
        for (std::size_t& start : starts)
            sum += std::exchange(start, sum);
        const int shift = digit * bits;
        for (const Run& key : keys)
            spare[starts[std::size_t(~key.date >> shift) & (radix - 1)]++] = key;
        keys.swap(spare);
    }
}

// Where each place of the ordered pool takes its clip from, as stretches of consecutive clips.
struct Stretch {
    Place at;
    Place size;
};

void appendPlace(std::vector<Stretch>& order, Place at)
{
    if (!order.empty() && order.back().at + order.back().size == at)
        ++order.back().size;
    else
        order.push_back({at, 1});
}

// From the runs sorted by date: a date with one run is that run; the clips of a date with several (undated flights,
// flights that share a date) are sorted by start, stable.
std::vector<Stretch> placesOf(const QList<PoolClip>& clips, const std::vector<Run>& runs)
{
    std::vector<Stretch> order;
    order.reserve(runs.size());
    std::vector<std::pair<double, Place>> shared;
    for (auto run = runs.begin(); run != runs.end();) {
        const auto end = std::find_if(run, runs.end(), [&](const Run& r) { return r.date != run->date; });
        if (end - run == 1) {
            order.push_back({run->at, run->size});
        } else {
            shared.clear();
            for (auto r = run; r != end; ++r)
                for (Place i = r->at; i < r->at + r->size; ++i)
                    shared.emplace_back(clips[i].start, i);
            std::stable_sort(shared.begin(), shared.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& place : shared)
                appendPlace(order, place.second);
        }
        run = end;
    }
    return order;
}

// The pool in text order of its dates, for a pool with a date in another form.
std::vector<Stretch> placesByText(const QList<PoolClip>& clips)
{
    std::vector<Place> at(std::size_t(clips.size()));
    std::iota(at.begin(), at.end(), Place(0));
    // The server's timestamps sort as text; a clip without a date reads as "" and so comes last.
    std::stable_sort(at.begin(), at.end(), [&clips](Place a, Place b) {
        const std::optional<QString>& dateA = clips[a].date;
        const std::optional<QString>& dateB = clips[b].date;
        if (const int order = QString::compare(dateA ? *dateA : QString(), dateB ? *dateB : QString()); order)
            return order > 0;
        return clips[a].start < clips[b].start;
    });
    std::vector<Stretch> order;
    for (const Place i : at)
        appendPlace(order, i);
    return order;
}

// The clips put into that order where they are: a second list of records would add most of the pool's size to the
// memory a load needs at its peak (and its fresh pages cost more than the moves). Each cycle of the permutation is
// followed once, moving each clip once, with the clips of the cycle asked for a few moves ahead. A record moves as
// its bytes, as Qt's own lists move relocatable types: its members (implicitly shared texts, optionals of them,
// numbers) hold no pointer into the record itself, so its bytes in another place are the same record, and every
// place ends holding exactly one record's bytes. A member-wise move costs up to twice as much once the pool no
// longer fits the caches.
void gather(QList<PoolClip>& clips, const std::vector<Stretch>& order)
{
    static_assert(QTypeInfo<QString>::isRelocatable);
    // Where the clip for each place is now; a place whose clip has arrived points to itself.
    std::vector<Place> source;
    source.reserve(std::size_t(clips.size()));
    for (const Stretch& stretch : order)
        for (Place i = stretch.at; i < stretch.at + stretch.size; ++i)
            source.push_back(i);
    constexpr std::size_t size = sizeof(PoolClip);
    char* const records = reinterpret_cast<char*>(static_cast<void*>(clips.data()));
    const auto record = [records](Place at) { return records + std::size_t(at) * size; };
    const auto prefetch = [&record](Place at) {
        for (std::size_t line = 0; line < size; line += 64)
            __builtin_prefetch(record(at) + line, 1);
    };
    constexpr int lead = 6;
    const auto count = Place(clips.size());
    alignas(PoolClip) char held[size];
    for (Place start = 0; start < count; ++start) {
        if (source[start] == start)
            continue;
        std::memcpy(held, record(start), size);
        // The clips that the next moves will read, a few ahead: the places to come are all known.
        Place ahead = start;
        for (int k = 0; k < lead; ++k)
            prefetch(ahead = source[ahead]);
        Place place = start;
        while (source[place] != start) {
            const Place from = source[place];
            prefetch(ahead = source[ahead]);
            std::memcpy(record(place), record(from), size);
            source[place] = place;
            place = from;
        }
        std::memcpy(record(place), held, size);
        source[place] = place;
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
    // Linear in the pool but for the clips that share a date, which are few: runs of clips with dates in the
    // server's form are sorted as numbers by radix, and only a pool with another form of date is sorted by
    // comparing texts. A pool already in order (one stretch) stays where it is.
    if (clips.size() < 2)
        return;
    std::optional<std::vector<Run>> runs = runsOf(clips);
    std::vector<Stretch> order;
    if (runs) {
        sortByDateDescending(*runs);
        order = placesOf(clips, *runs);
    } else {
        order = placesByText(clips);
    }
    if (order.size() == 1)
        return;
    gather(clips, order);
}

QCoro::Task<void> ClipsBrowserStore::load()
{
    const TaskSet::Latest ticket = m_tasks.overtake("load");
    setLoading(true);
    setLoadFailed(false);
    const std::shared_ptr<const APIClient> client = m_client;
    std::optional<QList<PoolClip>> fetched;
    ByteReader::Failure failure;
    try {
        QList<PoolClip> clips = co_await client->fetchPool(ticket.token());
        fetched = std::move(clips);
    } catch (const std::exception& e) {
        failure = LibraryFailure::of(e);
        if (ticket.current())
            qCWarning(clipsLog).noquote() << "load failed:" << describe(e);
    }
    if (!ticket.current())
        co_return;
    if (fetched && fetched->size() >= largePool) {
        // Ordering a large pool takes tens of milliseconds: a worker does it, and the newest load still wins.
        QList<PoolClip> ordered = co_await orderedOffThread(std::move(*fetched));
        fetched = std::move(ordered);
        if (!ticket.current())
            co_return;
    } else if (fetched) {
        sortIntoPoolOrder(*fetched);
    }
    if (fetched) {
        releasePool(std::exchange(m_all, std::move(*fetched)));
        Q_EMIT poolChanged();
    } else {
        setLoadFailed(true, std::move(failure));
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

void ClipsBrowserStore::setLoadFailed(bool failed, ByteReader::Failure why)
{
    const bool changed = failed != m_loadFailed || why.kind != m_loadFailure.kind || why.status != m_loadFailure.status;
    m_loadFailed = failed;
    m_loadFailure = std::move(why);
    if (changed)
        Q_EMIT loadFailedChanged(failed);
}
