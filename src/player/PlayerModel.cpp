// The player model: loading, derived values and playback. Marking and the clip actions are in
// PlayerModelClips.cpp.
#include "player/PlayerModel.h"

#include "app/ClockFormat.h"
#include "core/ErrorText.h"
#include "core/NotificationHub.h"
#include "kit/VideoFailure.h"
#include "core/Numbers.h"
#include "library/APIError.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"
#include "player/PlayerClipBook.h"
#include "player/PlayerLog.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Factors from the stored units to the display units, used by displayHeight and displaySpeed: 100
// m shows as 328 ft, and 10 m/s shows as 22 mph or 36 km/h.
constexpr double feetPerMetre = 3.28084;
constexpr double mphPerMetrePerSecond = 2.23694;
constexpr double kmhPerMetrePerSecond = 3.6;

// A failed fetch is no data: the player still opens with whatever else arrived.
template <typename T> QCoro::Task<std::optional<T>> quietly(QCoro::Task<T> task)
{
    // Only exceptions derived from std::exception are caught and logged; the caller then sees
    // nullopt in place of the value.
    try {
        T value = co_await std::move(task);
        co_return std::optional<T>(std::move(value));
    } catch (const std::exception& e) {
        qCWarning(playerLog).noquote() << "a background fetch failed:" << describe(e);
    }
    co_return std::nullopt;
}

// A clip with no isAuto counts as the pilot's own, and empty or reversed ranges give no band: a
// clip from 5 to 5 is left out.
QList<PlayerModel::Band> bandsOf(const QList<Clip>& clips, bool suggested)
{
    QList<PlayerModel::Band> bands;
    for (const Clip& clip : clips)
        if (clip.isAuto.value_or(false) == suggested && clip.end > clip.start)
            bands.append(PlayerModel::Band{clip.start, clip.end});
    return bands;
}

} // namespace

// Null units or quality fall back to the shared instances. The video is loaded only when the proxy
// URL is valid, and the time observer is attached here, so the position follows the player before
// load() is called.
PlayerModel::PlayerModel(Flight flight, std::shared_ptr<const APIClient> client, std::unique_ptr<IPlayer> player,
                         PlayerContext context, QObject* parent)
    : QObject(parent), m_flight(std::move(flight)), m_client(std::move(client)), m_player(std::move(player)),
      m_units(context.units ? *context.units : UnitsPref::shared()), m_markRange(context.markRange),
      m_toastDelay(context.toastDelay), m_book(std::make_shared<PlayerClipBook>())
{
    // The clip book's signals are passed on as the model's own, so views never connect to the
    // book.
    connect(m_book.get(), &PlayerClipBook::changed, this, &PlayerModel::clipsChanged);
    connect(m_book.get(), &PlayerClipBook::savedChanged, this, &PlayerModel::savedClipsChanged);
    connect(&NotificationHub::shared(), &NotificationHub::flightDeleted, this, &PlayerModel::flightDeleted);
    connect(m_player.get(), &IPlayer::errorOccurred, this, &PlayerModel::videoFailed);
    PlaybackQuality& quality = context.quality ? *context.quality : PlaybackQuality::shared();
    const QUrl url = PlaybackQuality::proxyURL(*m_client, m_flight.id, m_flight.p480, quality.hq());
    if (url.isValid())
        m_player->load(m_client->endpoint(url));
    attachTimeObserver();
}

// m_closing is set before anything else, because the cancellation may resume coroutines at once,
// and they check this flag before touching the model.
PlayerModel::~PlayerModel()
{
    // Work that the cancellation below resumes at once must find the model gone.
    m_closing = true;
    // Overtaking "load" makes the running load's ticket stale, so runLoad and loadClips return at
    // their next check instead of applying results.
    m_tasks.overtake("load");
    // Save tasks keep the book alive after the model, so its later signals must not reach this
    // object.
    m_book->disconnect(this);
    m_jog.stop();
    // Loads end here; saves and story changes already asked for go on without the model.
    m_cancel.cancel();
}

const QList<Clip>& PlayerModel::clips() const
{
    return m_book->clips();
}

bool PlayerModel::clipsLoaded() const
{
    return m_book->isRead();
}

bool PlayerModel::metric() const
{
    return m_units.metric();
}

// Derived values

double PlayerModel::duration() const
{
    // The recorded duration wins when finite. Otherwise the time of the last track sample is used,
    // since applyTrack keeps the track sorted, and 0 is used without either.
    if (m_flight.duration && std::isfinite(*m_flight.duration))
        return *m_flight.duration;
    return m_track.isEmpty() ? 0.0 : m_track.last().t;
}

std::optional<double> PlayerModel::clipLength() const
{
    // Reversed marks clamp to zero: in 10 and out 8 give 0, not -2.
    if (!m_markIn || !m_markOut)
        return std::nullopt;
    return std::max(0.0, *m_markOut - *m_markIn);
}

QString PlayerModel::clipLengthText() const
{
    // A flight that cannot be played makes no clip.
    if (const std::optional<double> length = clipLength(); length && !m_failure)
        return u"New clip · "_s + formatClockTenths(*length);
    // Without a length or with a failure, the title falls back to the place, then the model, then
    // "Flight".
    return m_flight.place.value_or(m_flight.model.value_or(u"Flight"_s));
}

int PlayerModel::wholeNumber(double value)
{
    // An infinite reading is no reading, unlike a finite one beyond the range.
    return std::isfinite(value) ? Numbers::saturating<int>(value) : 0;
}

double PlayerModel::displayHeight(double metres, bool metric)
{
    return metric ? metres : metres * feetPerMetre;
}

double PlayerModel::displaySpeed(double metresPerSecond, bool metric)
{
    return metresPerSecond * (metric ? kmhPerMetrePerSecond : mphPerMetrePerSecond);
}

int PlayerModel::peakAltitude() const
{
    // With no finite altitude in the track, the peak shows as 0.
    return wholeNumber(displayHeight(m_peakMetres.value_or(0), metric()));
}

int PlayerModel::currentAltitude() const
{
    // Reads the sample at or before the current time. Both a missing track and a missing relAlt
    // read as 0.
    const std::optional<TrackSample> s = sample(m_current);
    return wholeNumber(displayHeight(s ? s->relAlt.value_or(0) : 0, metric()));
}

int PlayerModel::currentSpeed() const
{
    const std::optional<TrackSample> s = sample(m_current);
    return wholeNumber(displaySpeed(s ? s->speed.value_or(0) : 0, metric()));
}

int PlayerModel::userClips() const
{
    // Recounted from the book's list on every call, so there is no cached count to keep in step.
    return int(std::count_if(clips().begin(), clips().end(), [](const Clip& c) { return !c.isAuto.value_or(false); }));
}

int PlayerModel::savedUserClips() const
{
    const QList<Clip>& saved = m_book->savedClips();
    return int(std::count_if(saved.begin(), saved.end(), [](const Clip& c) { return !c.isAuto.value_or(false); }));
}

int PlayerModel::suggestedClips() const
{
    return int(std::count_if(clips().begin(), clips().end(), [](const Clip& c) { return c.isAuto.value_or(false); }));
}

QString PlayerModel::clipsTotalText() const
{
    // Only the pilot's clips are summed: clips 0–12 and 30–45.5 give a count of 2 and a total of
    // 27.5 seconds.
    double total = 0;
    for (const Clip& clip : clips())
        if (!clip.isAuto.value_or(false))
            total += clip.end - clip.start;
    return QString::number(userClips()) + u" · "_s + formatClock(total);
}

QUrl PlayerModel::thumbURL() const
{
    return m_client->thumbURL(m_flight.id);
}

QList<PlayerModel::Band> PlayerModel::clipBands() const
{
    return bandsOf(clips(), false);
}

QList<PlayerModel::Band> PlayerModel::suggestedBands() const
{
    return bandsOf(clips(), true);
}

QList<PlayerModel::Band> PlayerModel::momentBands() const
{
    QList<Band> bands;
    for (const Moment& m : m_moments) {
        // The negated test also skips moments whose times are NaN.
        if (!(m.end > m.start))
            continue;
        // A moment mostly covered by a clip would only repeat that clip's band.
        const bool covered = std::any_of(clips().begin(), clips().end(), [&m](const Clip& c) {
            // Covered when the overlap exceeds 55% of the shorter range. For moment 10–20 and clip
            // 12–30, the overlap is 8, the shorter range is 10, and 8 > 5.5, so the moment gets no
            // band.
            const double overlap = std::min(c.end, m.end) - std::max(c.start, m.start);
            return overlap > 0.55 * std::min(c.end - c.start, m.end - m.start);
        });
        if (!covered)
            bands.append(Band{m.start, m.end});
    }
    return bands;
}

QList<PlayerModel::Coordinate> PlayerModel::highlightCoords() const
{
    QList<Coordinate> coords;
    if (!m_markIn || !m_markOut)
        return coords;
    const double in = *m_markIn;
    const double out = *m_markOut;
    // lower_bound needs the track sorted by t. The loop then keeps the samples in the closed range
    // [in, out], so in > out gives none.
    auto it =
        std::lower_bound(m_track.begin(), m_track.end(), in, [](const TrackSample& s, double t) { return s.t < t; });
    for (; it != m_track.end() && it->t <= out; ++it)
        coords.append(Coordinate{it->lat, it->lon});
    return coords;
}

std::optional<TrackSample> PlayerModel::sample(double at) const
{
    if (m_track.isEmpty())
        return std::nullopt;
    // The negated comparison also sends a NaN time to the first sample.
    if (!(at > m_track.first().t))
        return m_track.first();
    if (at >= m_track.last().t)
        return m_track.last();
    qsizetype lo = 0;
    qsizetype hi = m_track.size() - 1;
    while (lo < hi) {
        // The upward-rounded midpoint lets lo = mid always make progress. For t = 0,1,2,3 and at =
        // 1.5: mid 2 sets hi to 1, then mid 1 sets lo to 1, giving the sample at 1.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (m_track.at(mid).t <= at)
            lo = mid;
        else
            hi = mid - 1;
    }
    return m_track.at(lo);
}

QList<AltPoint> PlayerModel::altPoints(const QList<TrackSample>& track)
{
    QList<AltPoint> points;
    const qsizetype n = track.size();
    if (n == 0)
        return points;
    // Tracks of 300 samples or more are thinned by n/300: with 1000 samples the step is 3, giving
    // indices 0, 3, …, 999.
    const qsizetype step = n >= 300 ? n / 300 : 1;
    points.reserve(n / step + 1);
    const auto append = [&points](const TrackSample& s) {
        // The first field is the point's index in the chart's list, not the sample's index in the
        // track.
        points.append(AltPoint{qint64(points.size()), s.t, s.relAlt.value_or(0)});
    };
    for (qsizetype i = 0; i < n; i += step)
        append(track.at(i));
    // With 1001 samples and step 3 the loop stops at 999, so sample 1000 is appended here; with
    // 1000 samples it was already taken.
    if (points.last().t != track.last().t)
        append(track.last());
    return points;
}

// Loading

void PlayerModel::load()
{
    // Reattaches the time observer that stop() removed; a newer load makes an older one's ticket
    // stale.
    attachTimeObserver();
    m_tasks.latest("load", [this](TaskSet::Latest ticket) { return runLoad(std::move(ticket)); });
}

QCoro::Task<void> PlayerModel::runLoad(TaskSet::Latest ticket)
{
    QPointer<PlayerModel> self(this);
    // The client, id and token are copied before the first suspension, so the fetches do not read
    // members of a model that may be destroyed.
    const std::shared_ptr<const APIClient> client = m_client;
    const QString id = m_flight.id;
    const CancelToken token = m_cancel;

    // All four tasks are created before the first co_await, so their fetches run side by side
    // while they are awaited in order.
    QCoro::Task<bool> clipsTask = loadClips(ticket);
    // Not quietly: a flight whose record is gone is no longer in the library.
    QCoro::Task<QList<TrackSample>> trackTask = client->fetchTrack(id, token);
    QCoro::Task<std::optional<QList<ProjectSummary>>> reelsTask = quietly(client->fetchProjects(token));
    QCoro::Task<std::optional<QList<Moment>>> momentsTask = quietly(client->fetchMoments(id, token));

    // While this is set, updateFailure holds back a video failure until the record answers.
    m_trackPending = true;
    // Clips are awaited first, so the book is read before the track and the rest are applied.
    co_await std::move(clipsTask);
    std::optional<QList<TrackSample>> track;
    bool recordMissing = false;
    try {
        QList<TrackSample> samples = co_await std::move(trackTask);
        track = std::move(samples);
    } catch (const APIError& e) {
        // Only a 404 marks the record missing, which turns a video failure into goneText. Any
        // other error just leaves the track empty.
        recordMissing = e.statusCode() == 404;
        qCWarning(playerLog).noquote() << "the flight's record could not be read:" << describe(e);
    } catch (const std::exception& e) {
        qCWarning(playerLog).noquote() << "the flight's record could not be read:" << describe(e);
    }
    // This check follows each await: a newer load, stop() or the destructor makes the ticket
    // stale, and the rest is skipped.
    if (!ticket.current())
        co_return;
    self->m_trackPending = false;
    self->m_recordMissing = recordMissing;
    // A failed fetch is applied as an empty track, so the timeline still gets its flat line.
    self->applyTrack(track ? std::move(*track) : QList<TrackSample>());
    self->updateFailure();

    std::optional<QList<ProjectSummary>> reels = co_await std::move(reelsTask);
    if (!ticket.current())
        co_return;
    self->m_reels = reels ? std::move(*reels) : QList<ProjectSummary>();
    Q_EMIT self->reelsChanged();

    std::optional<QList<Moment>> moments = co_await std::move(momentsTask);
    if (!ticket.current())
        co_return;
    self->m_moments = moments ? std::move(*moments) : QList<Moment>();
    Q_EMIT self->momentsChanged();

    // Runs after the track is applied, so duration() can come from the track.
    self->applyMarkSwitch();
    // A video that failed shows no picture: playing it would only show a pause button over black. A flight that is
    // gone is not played either.
    if (!self->m_videoError && !self->m_deleted)
        self->m_player->play();
    Q_EMIT self->loadFinished();
}

QCoro::Task<bool> PlayerModel::loadClips(TaskSet::Latest ticket)
{
    QPointer<PlayerModel> self(this);
    const std::shared_ptr<PlayerClipBook> book = m_book;
    const std::shared_ptr<const APIClient> client = m_client;
    const QString id = m_flight.id;
    const CancelToken token = m_cancel;

    // In the lane, so that the file is read after every save asked for before this load.
    SerialLane::Turn turn = co_await book->lane().next();
    if (!ticket.current())
        co_return false;
    std::optional<QList<Clip>> clips = co_await quietly(client->fetchClips(id, token));
    if (!ticket.current())
        co_return false;
    if (clips)
        book->setRead(std::move(*clips));
    else
        book->setUnread();
    co_return true;
}

void PlayerModel::applyTrack(QList<TrackSample> track)
{
    // The stable sort keeps samples with equal times in their arrival order, which sample() and
    // highlightCoords rely on as a sorted track.
    std::stable_sort(track.begin(), track.end(), [](const TrackSample& a, const TrackSample& b) { return a.t < b.t; });
    m_track = std::move(track);
    m_pathCoords.clear();
    m_pathCoords.reserve(m_track.size());
    m_peakMetres.reset();
    for (const TrackSample& s : std::as_const(m_track)) {
        m_pathCoords.append(Coordinate{s.lat, s.lon});
        if (s.relAlt && std::isfinite(*s.relAlt))
            m_peakMetres = std::max(m_peakMetres.value_or(*s.relAlt), *s.relAlt);
    }
    m_altPoints = altPoints(m_track);
    // Without a track the timeline still spans the flight, as a flat line.
    if (m_track.isEmpty() && duration() > 0)
        m_altPoints = {AltPoint{0, 0, 0}, AltPoint{1, duration(), 0}};
    Q_EMIT trackChanged();
}

void PlayerModel::applyMarkSwitch()
{
    const double length = duration();
    // With the switch on, the marks are set at 11% and 16% of the length: 200 s gives 22 and 32.
    if (m_markRange && length > 0)
        setMarks(length * 0.11, length * 0.16);
}

void PlayerModel::videoFailed()
{
    m_videoError = VideoFailure::line(m_player->failure());
    m_player->pause();
    updateFailure();
}

void PlayerModel::updateFailure()
{
    // Starting from the current value keeps a failure already shown when neither branch below
    // applies.
    std::optional<QString> failure = m_failure;
    if (m_deleted)
        failure = goneText;
    else if (m_videoError && !m_trackPending)
        failure = m_recordMissing ? goneText : *m_videoError;
    // Said only once the record has answered, so that a flight that is gone never shows another text first; the
    // record may take up to the client's idle limit when the whole library stalls, and meanwhile the pilot waits.
    const bool held = !failure && m_videoError && m_trackPending;
    // Each signal is emitted only when its value actually changes.
    if (failure != m_failure) {
        m_failure = std::move(failure);
        Q_EMIT failureChanged();
    }
    if (held != m_failureHeld) {
        m_failureHeld = held;
        Q_EMIT failureHeldChanged();
    }
}

void PlayerModel::flightDeleted(const QString& flightId)
{
    // Other flights' deletions and repeated notices are ignored, so the teardown below runs once.
    if (flightId != m_flight.id || m_deleted)
        return;
    m_deleted = true;
    endJogging();
    clearSegment();
    m_player->pause();
    updateFailure();
}

bool PlayerModel::busy() const
{
    return m_tasks.running();
}

// Playback

void PlayerModel::attachTimeObserver()
{
    // Only one connection is made, however often load() calls this.
    if (!m_timeObserver)
        m_timeObserver = connect(m_player.get(), &IPlayer::timeChanged, this, &PlayerModel::onPlayerTime);
}

void PlayerModel::onPlayerTime(double seconds)
{
    // While jogging the engine reports the position.
    if (m_isJogging)
        return;
    if (std::isfinite(seconds))
        setCurrent(seconds);
    // Only an armed range pauses here. Times reported before the start's seek has landed could
    // already lie past the end.
    if (m_segmentEnd && m_segmentArmed && seconds >= *m_segmentEnd) {
        m_player->pause();
        clearSegment();
    }
}

void PlayerModel::seek(double seconds)
{
    endJogging();
    clearSegment();
    m_player->pause();
    // NaN and -inf become 0, and +inf is then capped at the duration: -3 gives 0, and 500 with a
    // duration of 412 gives 412.
    double t = std::isfinite(seconds) || seconds > 0 ? std::max(0.0, seconds) : 0.0;
    t = std::min(t, duration());
    m_player->seek(t, IPlayer::SeekPolicy::Replace);
}

void PlayerModel::beginJog()
{
    setJogging(true);
    clearSegment();
    m_jog.stop();
    m_player->pause();
    QPointer<PlayerModel> self(this);
    // The engine writes the jog time into current, while onPlayerTime ignores the player's own
    // times. The QPointer makes ticks after the model is gone do nothing.
    m_jog.start(*m_player, duration(), m_current, [self](double jogTime) {
        if (self)
            self->setCurrent(jogTime);
    });
}

void PlayerModel::endJog()
{
    if (!m_isJogging)
        return;
    endJogging();
    // The picture may lag the read-out by a seek; land both on the shown time before playing on.
    m_player->seek(m_jog.jogTime(), IPlayer::SeekPolicy::Replace);
    m_player->play();
}

void PlayerModel::stop()
{
    // A load still under way would start playback behind a closed screen.
    m_tasks.overtake("load");
    endJogging();
    m_player->pause();
    if (m_timeObserver) {
        disconnect(m_timeObserver);
        m_timeObserver = {};
    }
}

void PlayerModel::playSegment(double start, double end)
{
    if (!std::isfinite(start) || !std::isfinite(end))
        return;
    endJogging();
    // The range starts unarmed: the player's pause-at is set now, but onPlayerTime may pause only
    // after the seek callback arms it.
    m_segmentEnd = end;
    m_segmentArmed = false;
    m_player->setPauseAt(end);
    // The range's seek is the newest under "segment" until another range or a clear overtakes it.
    m_player->seek(start, IPlayer::SeekPolicy::Replace, [this, ticket = m_tasks.overtake("segment")](bool finished) {
        if (!ticket.current())
            return;
        // Times before the start has been reached say nothing about the range's end.
        if (finished)
            m_segmentArmed = true;
        else
            clearSegment();
    });
    m_player->play();
}

void PlayerModel::endJogging()
{
    if (!m_isJogging)
        return;
    m_jog.stop();
    setJogging(false);
}

void PlayerModel::clearSegment()
{
    if (!m_segmentEnd)
        return;
    m_segmentEnd.reset();
    m_segmentArmed = false;
    // The pending seek callback becomes stale, and the player's pause point is lifted.
    m_tasks.overtake("segment");
    m_player->setPauseAt(std::nullopt);
}

void PlayerModel::setCurrent(double seconds)
{
    // An unchanged time emits nothing, so repeated player reports do not redraw.
    if (m_current == seconds)
        return;
    m_current = seconds;
    Q_EMIT currentChanged(seconds);
}

void PlayerModel::setJogging(bool jogging)
{
    if (m_isJogging == jogging)
        return;
    m_isJogging = jogging;
    Q_EMIT isJoggingChanged(jogging);
}
