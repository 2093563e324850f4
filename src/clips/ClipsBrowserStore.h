#pragma once

#include "core/ByteReader.h"
#include "core/TaskSet.h"
#include "kit/ToastMessage.h"
#include "library/APIClient.h"
#include "library/FlightRecords.h"
#include "library/StoryRecords.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

// The Clips section's data: the library-wide clip pool in pool order, a per-flight cache of flight tracks,
// the section's toast, and the keep, toss and trim edits of a flight's clip file. One per Clips browser, used
// on the main thread. No operation throws; failures end in loadFailed(), an empty track or an edit result.
//
// Every edit reads and writes the flight's whole clip file on the server and changes the pool in memory only
// when the server took it, after the answer, finding its clip again by PoolClip::identity() (so a clip that
// went away meanwhile is simply not found). An operation still running when the store goes away ends
// quietly; a caller may drop the returned task. The screens start their work through the actions below, whose
// tasks the store keeps, and take the results from its signals.
class ClipsBrowserStore : public QObject {
    Q_OBJECT
public:
    using EditOutcome = APIClient::EditOutcome;

    // A trim's result: the clip as the pool now holds it, only when the server took the edit and the clip is
    // still in the pool.
    struct TrimResult {
        EditOutcome outcome = EditOutcome::failed;
        std::optional<PoolClip> clip;
    };

    static constexpr std::chrono::milliseconds toastDelay{1800};

    explicit ClipsBrowserStore(std::shared_ptr<const APIClient> client, QObject* parent = nullptr);
    ~ClipsBrowserStore() override;

    const std::shared_ptr<const APIClient>& client() const { return m_client; }
    // The pool, newest date first, then by start; clips equal in both keep the server's order.
    const QList<PoolClip>& all() const { return m_all; }
    // True from creation until the first load ends, and during every later load.
    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    // Why the last load failed, while loadFailed() holds.
    const ByteReader::Failure& loadFailure() const { return m_loadFailure; }
    ToastMessage& toast() { return m_toast; }
    QString toastText() const { return m_toast.text(); }

    // Fetches "api/clips". A failure keeps the pool as it was and sets loadFailed(). When loads overlap, the
    // newest one's answer wins and the older answers are dropped.
    QCoro::Task<void> load();

    // The flight's cached track, empty when none is cached. Never fetches.
    QList<TrackSample> cachedTrack(const QString& flightId) const;
    // The flight's track, fetched at most once per store: a second call while the first request runs, or after
    // it failed, gives the cached list (empty) without a request.
    QCoro::Task<QList<TrackSample>> loadTrack(QString flightId);

    // Shows the text now and clears it 1.8 s later unless another text replaced it.
    void showToast(const QString& text);

    // The suggestion becomes the pilot's own: the file's matching entries lose "auto", the pool clip's `auto`
    // becomes false.
    QCoro::Task<EditOutcome> keep(PoolClip clip);
    // The suggestion goes: its entries leave the file, its range joins "dismissed", and every pool clip of its
    // identity leaves the pool.
    QCoro::Task<EditOutcome> toss(PoolClip clip);
    // New in and out points, rounded to hundredths, and the clip becomes the pilot's own; a clip with an
    // identifier gets the thumbnail the server makes for its new start.
    QCoro::Task<TrimResult> trim(PoolClip clip, double start, double end);

    // The screens' actions. The edits show how they went in the toast and answer with the ticket they return.
    void reload();
    // A story of the clips (see ClipSelection); storyMade tells whether the library took it.
    void makeStory(QList<PoolClip> clips);
    quint64 decide(PoolClip clip, bool keeping);
    quint64 saveTrim(PoolClip clip, double start, double end);
    // trackLoaded brings the flight's track (see loadTrack).
    void fetchTrack(QString flightId);

    // Helpers the edits and their callers share.
    // Seconds rounded to hundredths, halves away from zero.
    static double roundToHundredths(double seconds);
    // "flights/<flightId>/clipthumb_<clipId>_<N>.jpg", N the (rounded) start in tenths, halves away from zero.
    static QString trimmedThumbPath(const QString& flightId, const QString& clipId, double start);
    // The failure toast of an edit: `failed` ("Keep failed") as it is, or for an edit refused because the clip
    // file holds a value that writing it back would lose, `failed` with the reason.
    static QString failureToast(const QString& failed, EditOutcome outcome);
    // Sorts into pool order (stable).
    static void sortIntoPoolOrder(QList<PoolClip>& clips);

Q_SIGNALS:
    // The pool changed: loaded, or a clip kept, tossed or trimmed.
    void poolChanged();
    void loadingChanged(bool loading);
    void loadFailedChanged(bool failed);
    void storyMade(bool created);
    void decided(quint64 ticket, bool accepted);
    void trimmed(quint64 ticket, const ClipsBrowserStore::TrimResult& result);
    void trackLoaded(const QString& flightId, const QList<TrackSample>& track);

private:
    void setLoading(bool loading);
    void setLoadFailed(bool failed, ByteReader::Failure why = {});
    qsizetype indexOf(const QString& identity) const;
    QCoro::Task<void> createStory(QList<PoolClip> clips);
    QCoro::Task<void> runDecision(quint64 ticket, PoolClip clip, bool keeping);
    QCoro::Task<void> runTrim(quint64 ticket, PoolClip clip, double start, double end);
    QCoro::Task<void> announceTrack(QString flightId);

    std::shared_ptr<const APIClient> m_client;
    QList<PoolClip> m_all;
    bool m_loading = true;
    bool m_loadFailed = false;
    ByteReader::Failure m_loadFailure;
    QHash<QString, QList<TrackSample>> m_tracks;
    QSet<QString> m_trackFetched;
    ToastMessage m_toast;
    quint64 m_tickets = 0;
    TaskSet m_tasks; // last, so it goes first
};
