#pragma once

#include "core/CancelToken.h"
#include "core/TaskSet.h"
#include "library/APIClient.h"
#include "library/Flight.h"
#include "library/FlightRecords.h"
#include "library/StoryRecords.h"
#include "platform/IPlayer.h"
#include "player/JogShuttleEngine.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

class PlaybackQuality;
class UnitsPref;
class PlayerClipBook;

// What a player model reads from its surroundings; tests replace each part.
struct PlayerContext {
    UnitsPref* units = nullptr;         // UnitsPref::shared() when none
    PlaybackQuality* quality = nullptr; // PlaybackQuality::shared() when none
    bool markRange = false;             // the developer switch ZEZOD_MARK: marks once the length is known
    std::chrono::milliseconds toastDelay{1600};
};

// One flight opened in the player: its video, playback position, clips, track, moments and the library's
// stories, what the timeline, map and read-outs draw from them, the jog/shuttle mode, the in and out
// marks and the clip actions with their toasts. Used on the main thread; it owns every task it starts, and
// a clip save or story change already asked for still reaches the server when the model goes away.
//
// Heights are kept in metres and speeds in metres per second; only the Int read-outs below convert, by the
// units preference at the time they are read.
class PlayerModel : public QObject {
    Q_OBJECT
public:
    struct Coordinate {
        double lat = 0;
        double lon = 0;
        bool operator==(const Coordinate&) const = default;
    };
    // A closed range of flight time, start ≤ end.
    struct Band {
        double start = 0;
        double end = 0;
        bool operator==(const Band&) const = default;
    };

    // Opens the flight's proxy video in `player` (paused, with the client's Authorization value) and follows
    // its time. Loads nothing yet.
    PlayerModel(Flight flight, std::shared_ptr<const APIClient> client, std::unique_ptr<IPlayer> player,
                PlayerContext context = {}, QObject* parent = nullptr);
    ~PlayerModel() override;

    const Flight& flight() const { return m_flight; }
    const std::shared_ptr<const APIClient>& client() const { return m_client; }
    IPlayer& player() const { return *m_player; }
    JogShuttleEngine& jog() { return m_jog; }
    const JogShuttleEngine& jog() const { return m_jog; }

    // Published state.
    double current() const { return m_current; }
    std::optional<double> markIn() const { return m_markIn; }
    std::optional<double> markOut() const { return m_markOut; }
    const QList<Clip>& clips() const;
    const QList<Moment>& moments() const { return m_moments; }
    const QList<ProjectSummary>& reels() const { return m_reels; }
    const QList<TrackSample>& track() const { return m_track; } // sorted by t
    const QList<Coordinate>& pathCoords() const { return m_pathCoords; }
    const QList<AltPoint>& altPoints() const { return m_altPoints; } // alt in metres
    bool saving() const { return m_saving; }
    const std::optional<QString>& toast() const { return m_toast; }
    bool isJogging() const { return m_isJogging; }
    // Whether the clips file has been read (a failed or pending read is not an empty list).
    bool clipsLoaded() const;
    // The time at which a played clip range pauses, once its start has been reached.
    std::optional<double> segmentEnd() const { return m_segmentEnd; }
    // Why the flight cannot be played: its video failed to load (said once the running load knows whether the
    // flight is still in the library; none while the video plays or the answer is still out), or the flight is
    // known to be gone from the library.
    const std::optional<QString>& failure() const { return m_failure; }
    // The failure is that the server no longer has the flight.
    bool gone() const { return m_failure && (m_recordMissing || m_deleted); }
    // The video has failed, and failure() waits for the flight's record before it says why: to the pilot the video
    // is still on its way.
    bool failureHeld() const { return m_failureHeld; }

    // Derived values.
    double duration() const;
    bool hasRange() const { return m_markIn && m_markOut; }
    std::optional<double> clipLength() const;
    QString clipLengthText() const;
    int peakAltitude() const;    // feet, or metres with the metric setting
    int currentAltitude() const; // feet, or metres
    int currentSpeed() const;    // miles per hour, or kilometres per hour
    int userClips() const;
    // The pilot's own clips in the list as the server holds it (read or saved), without changes that did not save.
    int savedUserClips() const;
    int suggestedClips() const;
    QString clipsTotalText() const;
    QUrl thumbURL() const;
    QList<Band> clipBands() const;
    QList<Band> suggestedBands() const;
    QList<Band> momentBands() const;
    QList<Coordinate> highlightCoords() const;
    // The last sample at or before the time (the first before the track starts); none for an empty track.
    std::optional<TrackSample> sample(double at) const;

    // The altitude chart's points for a track sorted by time, in metres: every n/300-th sample (all of
    // them below 600) and always the last.
    static QList<AltPoint> altPoints(const QList<TrackSample>& track);
    // Converts for display by the units preference: heights to feet or metres, speeds to mph or km/h.
    static double displayHeight(double metres, bool metric);
    static double displaySpeed(double metresPerSecond, bool metric);
    // Truncation toward zero; values that are not finite are 0 and the rest are held within int.
    static int wholeNumber(double value);

    // Playback.
    // Fetches clips, track, stories and moments side by side (a newer load wins), applies them in that
    // order, then plays; loadFinished() follows. A re-shown player gets its time signal back.
    void load();
    // Ends a jog, drops a pending range end, pauses and seeks (clamped to 0 … duration).
    void seek(double seconds);
    void beginJog();
    // Ends the jog where its picture shows the jog time, and plays. Nothing without a running jog.
    void endJog();
    // Ends a jog, pauses, abandons a load under way and stops following the player's time until the next load().
    void stop();
    // Plays the range once: pauses at `end` once the exact seek to `start` has landed.
    void playSegment(double start, double end);

    // Marking.
    void markInNow();
    void markOutNow();
    void setMarkIn(std::optional<double> seconds);
    void setMarkOut(std::optional<double> seconds);

    // Clip actions. Each ends with a toast (except the silent no-ops); the list is saved whole, one save at
    // a time, and never before the flight's clips have been read.
    void saveClip(const QString& label);
    void deleteClip(const Clip& clip);
    void keepClip(const Clip& clip);
    void tossClip(const Clip& clip);
    void addToStory(const Clip& clip, const ProjectSummary& reel);
    // Shows the text; it clears after the toast delay unless another text replaced it.
    void showToast(const QString& text);

    // True while a load, a save or a story change that this model started is still running.
    bool busy() const;

    static const QString savedToast;
    static const QString deletedToast;
    static const QString keptToast;
    static const QString tossedToast;
    static const QString saveFailedToast;
    static const QString addedToast; // followed by the story's title
    static const QString addFailedToast;
    static const QString goneText;

Q_SIGNALS:
    void currentChanged(double seconds);
    void marksChanged();
    void clipsChanged();
    void savedClipsChanged();
    void momentsChanged();
    void reelsChanged();
    void trackChanged(); // with pathCoords and altPoints
    void savingChanged(bool saving);
    void toastChanged();
    void isJoggingChanged(bool jogging);
    void loadFinished();
    void failureChanged();
    void failureHeldChanged();

private:
    struct Edit;

    QCoro::Task<void> runLoad(TaskSet::Latest ticket);
    QCoro::Task<bool> loadClips(TaskSet::Latest ticket);
    QCoro::Task<void> runEdit(std::shared_ptr<Edit> edit);
    QCoro::Task<void> runAddToStory(Clip clip, ProjectSummary reel);
    void startEdit(std::shared_ptr<Edit> edit);
    void applyTrack(QList<TrackSample> track);
    void videoFailed();
    void updateFailure();
    // The server no longer has the flight: deleted in another window, or a save was answered "not found".
    void flightDeleted(const QString& flightId);
    void applyMarkSwitch();
    void attachTimeObserver();
    void onPlayerTime(double seconds);
    void endJogging();
    void clearSegment();
    void setCurrent(double seconds);
    void setMarks(std::optional<double> in, std::optional<double> out);
    void setSaving(bool saving);
    void setJogging(bool jogging);
    void setToast(std::optional<QString> text);
    bool metric() const;

    Flight m_flight;
    std::shared_ptr<const APIClient> m_client;
    std::unique_ptr<IPlayer> m_player;
    UnitsPref& m_units;
    bool m_markRange = false;
    std::chrono::milliseconds m_toastDelay;

    double m_current = 0;
    std::optional<double> m_markIn;
    std::optional<double> m_markOut;
    QList<Moment> m_moments;
    QList<ProjectSummary> m_reels;
    QList<TrackSample> m_track;
    QList<Coordinate> m_pathCoords;
    QList<AltPoint> m_altPoints;
    std::optional<double> m_peakMetres;
    bool m_saving = false;
    std::optional<QString> m_toast;
    bool m_isJogging = false;
    std::optional<QString> m_videoError;
    bool m_recordMissing = false; // the flight's record answered 404
    bool m_deleted = false;       // the flight is known to be gone, whatever its video does
    bool m_trackPending = false;  // a load waits for the flight's record
    std::optional<QString> m_failure;
    bool m_failureHeld = false;

    QMetaObject::Connection m_timeObserver;
    std::optional<double> m_segmentEnd;
    bool m_segmentArmed = false; // the range's starting seek has landed
    JogShuttleEngine m_jog;

    // The clip list and its lane: shared with the save tasks, which finish without the model.
    std::shared_ptr<PlayerClipBook> m_book;
    bool m_closing = false; // in the destructor
    CancelToken m_cancel;   // the loads; saves are never cancelled
    TaskSet m_tasks;
};
