#pragma once

#include "core/CancelToken.h"
#include "core/TaskSet.h"
#include "gallery/FlightCardFigures.h"
#include "gallery/GalleryDerived.h"
#include "gallery/GalleryIndex.h"
#include "gallery/GallerySettings.h"
#include "library/APIClient.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppModel;
class Defaults;
class UnitsPref;

// The flight gallery without its widgets: the loaded flights, clip counts and hidden flags, the seven
// stored settings, the selection and the pending dialogs, and everything derived from them (visible
// flights, sections, statistics, chips, card figures), each worked out once per change of what it reads.
// Widgets read it, connect to its signals and call its actions. Used on the main thread.
class GalleryModel : public QObject {
    Q_OBJECT

public:
    using ClientSource = std::function<std::shared_ptr<const APIClient>()>;

    // `client` is asked for the current client whenever a request starts. Reloads on the notification hub's
    // flightImported and samplesChanged. Starts loading, as when the gallery comes on screen, only when
    // load() or reload() is called.
    GalleryModel(ClientSource client, Defaults& defaults, UnitsPref& units, QObject* parent = nullptr);
    GalleryModel(AppModel& app, Defaults& defaults, UnitsPref& units, QObject* parent = nullptr);
    ~GalleryModel() override;

    // Loaded state.
    const QList<Flight>& flights() const { return m_index.flights(); }
    const GalleryIndex& index() const { return m_index; }
    const QHash<QString, int>& clipCounts() const { return m_clipCounts; }
    const QSet<QString>& hiddenIDs() const { return m_hiddenIDs; }
    bool loading() const { return m_loading; }
    // The failed manifest fetch's message; kept while earlier flights stay shown.
    const std::optional<QString>& error() const { return m_error; }

    // Settings, each written to the settings store as it changes; the search text once typing pauses, and at the
    // latest when the model or the application ends.
    const GallerySettings& settings() const { return m_settings; }
    void setSearch(const QString& search);
    void setSearchSavePause(std::chrono::milliseconds pause) { m_searchSave.setInterval(pause); }
    void setSort(SortOrder sort);
    void setGroup(GroupMode group);
    void setTod(TimeOfDayFilter tod);
    void setModelFilter(const QString& model);
    void setClipsOnly(bool clipsOnly);
    void setLayout(GalleryLayout layout);
    bool showHidden() const { return m_showHidden; }
    void setShowHidden(bool showHidden);

    // Derived values.
    // Positions in flights() of the visible flights, filtered and sorted.
    const QList<qsizetype>& visibleFlights() const { return m_visible; }
    const QStringList& modelOptions() const { return m_index.modelOptions(); }
    bool filtersActive() const;
    const QList<GalleryDerived::FlightGroup>& groups() const { return m_groups; }
    const GalleryDerived::Stats& stats() const { return m_stats; }
    const QList<GalleryDerived::Chip>& activeChips() const { return m_chips; }
    qsizetype hiddenCount() const { return m_hiddenIDs.size(); }
    qsizetype shownCount() const { return m_visible.size(); }
    qsizetype totalCount() const { return m_index.size(); }
    // The dashed "Hidden (n)" button shows while hidden flights exist and are not shown.
    bool showsHiddenButton() const { return hiddenCount() > 0 && !m_showHidden; }
    // "Hidden Flights" or "Flights".
    QString title() const;
    FlightCardFigures card(qsizetype position) const;
    // A hidden flight's card is dimmed outside selection mode.
    bool dimmed(qsizetype position) const { return !m_selecting && m_index.isHidden(position); }
    QUrl thumbnailUrl(const QString& flightId) const;
    // The client requests go through now (the thumbnails' loads too).
    std::shared_ptr<const APIClient> client() const { return m_client(); }

    // Filter chips.
    void clearChip(const QString& key);
    void clearAll();

    // Loading: load() is the gallery's own load (awaited by whoever starts it); reload() starts one that the
    // model owns. Loads overlap; only the newest one applies its results.
    QCoro::Task<void> load();
    void reload();
    // While held, loads that end wait before they change what the model holds (their requests go out at once):
    // the window's first frame, for instance, is not held up by a quick answer.
    void holdResults(bool held);

    // Opening a flight in the player.
    const std::optional<Flight>& opened() const { return m_opened; }
    void open(const Flight& flight);
    // The first loaded flight with this identifier, hidden or filtered out ones included; none otherwise.
    void openFlight(const QString& id);
    void closeFlight();

    // Selection.
    bool selecting() const { return m_selecting; }
    const QSet<QString>& selected() const { return m_selected; }
    void toggleSelecting();
    void endSelecting();
    void toggleSelection(const QString& id);
    void clearSelection();
    // The selection bar's count, as it reads: "2 selected".
    static QString selectedText(qsizetype count);

    // Hiding: the local change first, undone when the server refuses it.
    void toggleHidden(const QString& id);

    // Deleting: the caller shows the confirmation for deletingFlight() and answers it.
    const std::optional<Flight>& deletingFlight() const { return m_deletingFlight; }
    void requestDelete(const Flight& flight);
    QString deleteMessage() const;
    void confirmDelete();
    void cancelDelete();
    const std::optional<QString>& deleteError() const { return m_deleteError; }
    void clearDeleteError();

    // Auto-story: askReelLength() shows the length dialog; chooseReelLength() sends the request.
    bool askReelLength() const { return m_askReelLength; }
    void requestAutoStory();
    QString reelLengthTitle() const;
    QString reelLengthMessage() const;
    void chooseReelLength(double target);
    void cancelReelLength();
    bool directing() const { return m_directing; }
    const std::optional<QString>& directError() const { return m_directError; }
    void clearDirectError();
    // The story made by the last auto-story, to open in the story editor.
    const std::optional<ProjectSummary>& autoOpen() const { return m_autoOpen; }
    void clearAutoOpen();

    // The requests of the actions, for tests and for whoever must wait for them.
    QCoro::Task<void> deleteFlight(Flight flight);
    QCoro::Task<void> createAutoStory(double target);
    void removeDeleted(const QString& id);
    // What the player learnt of a flight: the number of the pilot's own clips it read or saved, or that the
    // server no longer has the flight (removeDeleted).
    void setClipCount(const QString& id, int count);

Q_SIGNALS:
    void resultsReleased(); // holdResults(false)
    void flightsChanged();
    void clipCountsChanged();
    void hiddenIDsChanged();
    void loadingChanged(bool loading);
    void errorChanged();
    void settingsChanged();
    void showHiddenChanged(bool showHidden);
    void visibleFlightsChanged();
    void modelOptionsChanged();
    void groupsChanged();
    void statsChanged();
    void chipsChanged();
    void openedChanged();
    void selectingChanged(bool selecting);
    void selectedChanged();
    void deletingFlightChanged();
    void deleteErrorChanged();
    // The server refused to hide (or unhide) a flight, and the change was undone.
    void hideRefused(const QString& id, bool hide);
    // The server deleted a flight at this gallery's request; it goes from every gallery next.
    void deleted(const QString& id);
    void askReelLengthChanged(bool ask);
    void directingChanged(bool directing);
    void directErrorChanged();
    void autoOpenChanged();
    // A new story from an auto-story; the stories store reloads on it.
    void autoStoryCreated(const ProjectSummary& summary);

private:
    // searchOnly: nothing but the search changed, so an unchanged visible list leaves its sections as they are.
    enum Derived { visibleDirty = 1, groupsDirty = 2, statsDirty = 4, chipsDirty = 8, searchOnly = 16 };

    void rederive(int what);
    // Works out what changed and returns all it touched; announce() then emits, so that every listener sees
    // the loaded state and its derived rows consistent with each other.
    int recompute(int what);
    void announce(int what);
    void changeSetting(const std::function<void()>& change, int what);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void setShowHiddenQuietly(bool showHidden);
    // One step of a load: the index and what the settings show of it are made on a worker from these flights with
    // these clip counts and hidden flags (the model's own where none are given), then swapped in. False when a
    // newer load has taken over or the model has gone.
    QCoro::Task<bool> applyLoaded(QList<Flight> flights, std::optional<QHash<QString, int>> counts,
                                  std::optional<QSet<QString>> hidden, bool newFlights, TaskSet::Latest ticket,
                                  quint64 hidesBefore);
    // Gives `hidden` (and the index, when given) the hides and unhides made after `change`; true when that
    // changed it.
    bool keepHidesSince(quint64 change, QSet<QString>& hidden, GalleryIndex* index) const;
    void setHiddenFlag(const QString& id, bool hidden);
    // After a change of the hidden flights: the rows derived from them are made first, then everyone hears.
    void announceHidden();
    void setDirecting(bool directing);
    void saveSearch();
    QCoro::Task<void> sendHidden(QString id, bool hidden, quint64 change);

    ClientSource m_client;
    Defaults& m_defaults;
    UnitsPref& m_units;

    GalleryIndex m_index;
    QHash<QString, int> m_clipCounts;
    QSet<QString> m_hiddenIDs;
    bool m_showHidden = false;
    bool m_loading = true;
    std::optional<QString> m_error;
    GallerySettings m_settings;
    // Each save writes the whole file to the disk: a keystroke's search waits for a pause in the typing.
    QTimer m_searchSave;
    bool m_searchUnsaved = false;

    QList<qsizetype> m_visibleRanks; // in m_index.ranked(sort)
    QList<qsizetype> m_visible;
    QList<GalleryDerived::FlightGroup> m_groups;
    GalleryDerived::Stats m_stats;
    QList<GalleryDerived::Chip> m_chips;

    std::optional<Flight> m_opened;
    bool m_selecting = false;
    QSet<QString> m_selected;
    std::optional<Flight> m_deletingFlight;
    std::optional<QString> m_deleteError;
    bool m_askReelLength = false;
    bool m_directing = false;
    std::optional<QString> m_directError;
    std::optional<ProjectSummary> m_autoOpen;

    bool m_resultsHeld = false;
    QHash<QString, quint64> m_hideChanges; // the latest hide or unhide of each flight
    quint64 m_hideChange = 0;
    CancelToken m_lifetime; // cancels the loads' requests when the gallery goes away
    TaskSet m_tasks;
};
