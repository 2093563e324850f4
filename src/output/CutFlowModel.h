#pragma once

#include "core/CancelToken.h"
#include "core/TaskSet.h"
#include "library/APIClient.h"
#include "media/CutEngine.h"
#include "media/CutPlanRow.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Defaults;
class QDBusConnection;

// The "Cut Story Clips" window's state: the stories, the selected story's cut list and its cut plan, the
// originals and save folders, the options kept in the settings, the cutting run and the story video made from
// the cut clips. Main thread only.
class CutFlowModel : public QObject {
    Q_OBJECT
public:
    // The story video's state.
    struct StitchState {
        enum class Kind { idle, running, done, failed };
        Kind kind = Kind::idle;
        double progress = 0; // running
        QString file;        // done
        QString message;     // failed

        static StitchState idle() { return {}; }
        static StitchState running(double progress) { return {Kind::running, progress, {}, {}}; }
        static StitchState done(QString file) { return {Kind::done, 0, std::move(file), {}}; }
        static StitchState failed(QString message) { return {Kind::failed, 0, {}, std::move(message)}; }
        bool operator==(const StitchState&) const = default;
    };

    // What the model asks of the desktop; tests answer it themselves.
    struct Desktop {
        // A folder panel with its message; none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QString message, bool canCreateFolders)> pickFolder;
        // Shows the item selected in the file manager; false when no file manager answered.
        std::function<QCoro::Task<bool>(QString path)> reveal;
        // The desktop's panels, and its file manager on the session bus (or on `bus`).
        static Desktop system();
        static Desktop system(const QDBusConnection& bus);
    };

    CutFlowModel(std::shared_ptr<const APIClient> client, Defaults& defaults, Desktop desktop = Desktop::system(),
                 QObject* parent = nullptr);
    ~CutFlowModel() override;

    const std::shared_ptr<const APIClient>& client() const { return m_client; }
    const QList<ProjectSummary>& reels() const { return m_reels; }
    const std::optional<ProjectSummary>& selectedReel() const { return m_selectedReel; }
    const std::optional<EDL>& edl() const { return m_edl; }
    const QList<CutPlanRow>& rows() const { return m_rows; }
    const std::optional<QString>& originalsFolder() const { return m_originalsFolder; }
    const std::optional<QString>& outputRoot() const { return m_outputRoot; }
    bool fast() const { return m_fast; }
    bool force() const { return m_force; }
    bool running() const { return m_running; }
    int indexCount() const { return m_indexCount; }
    const std::optional<QString>& error() const { return m_error; }
    bool makeStory() const { return m_makeStory; }
    bool storyVertical() const { return m_storyVertical; }
    const QString& track() const { return m_track; }
    const QStringList& tracks() const { return m_tracks; }
    const StitchState& stitch() const { return m_stitch; }
    const CutEngine::OriginalsIndex& index() const { return m_index; }
    // Why the last Cut or Make Story Video could not start (a missing tool); none otherwise.
    const std::optional<QString>& toolProblem() const { return m_toolProblem; }

    std::optional<QString> reelOutputFolder() const;
    std::optional<QString> storyOutputURL() const;
    int pendingCount() const;
    int missingCount() const;
    int doneCount() const;
    int stitchableCount() const;
    // Whether the run button does anything now.
    bool canRun() const;
    // Whether a worker (running or winding down after Stop) is still alive.
    bool workerActive() const { return m_workerActive; }

    // The window's actions: each starts its task, which the model keeps until it ends.
    // Quietly: a failure keeps the list as it is and says nothing (a window brought back loads again).
    void startLoadingReels(bool quietly = false);
    void startSelectingReel(ProjectSummary reel);
    void askForOriginals(bool additional);
    void askForOutputRoot();

    QCoro::Task<void> loadReels(bool quietly = false);
    QCoro::Task<void> selectReel(ProjectSummary reel);
    void replan(bool refresh);
    QCoro::Task<void> pickOutputRoot();
    // The folder panels' effects, for a folder already chosen.
    void useOriginalsFolder(const QString& folder);
    // Searches `folder` for originals while none was chosen, without storing it; a missing folder is ignored.
    void offerOriginalsFolder(const QString& folder);
    void useOutputRoot(const QString& folder);
    // Takes the save folder stored last, which Settings may have changed while this window was open.
    void followOutputRoot();
    void searchAnotherFolder(const QString& folder);
    QCoro::Task<void> reindex(QStringList folders, bool merge);

    void run();
    void stop();
    void setRowStatus(const CutPlanRow::Status& status, int index);
    void revealReelFolder();
    void revealStoryVideo();
    void stopAccessingFolders() {} // nothing is held open on Linux
    // "Back": the story list again.
    void clearPlan();
    void clearError();

    void setFast(bool value);
    void setForce(bool value);
    void setMakeStory(bool value);
    void setStoryVertical(bool value);
    void setTrack(const QString& value);

    // Story video steps, public for the window and tests.
    std::optional<QString> resolveMusicTrack() const;
    // "story_bed_<UUID>.<ext>" with the track's extension made safe.
    static QString musicBedName(const QString& track);
    // The story's name for its folder and video: slug, else id, else "reel", made safe.
    std::optional<QString> storyName() const;

    void setRandomSource(std::function<int(int bound)> source) { m_random = std::move(source); }

Q_SIGNALS:
    void reelsChanged();
    void selectionChanged(); // selectedReel and edl
    void rowsChanged();
    void rowStatusChanged(int index);
    void foldersChanged();
    void optionsChanged(); // fast, force, makeStory, storyVertical, track
    void runningChanged();
    void indexCountChanged();
    void errorChanged();
    void tracksChanged();
    void stitchChanged();
    void toolProblemChanged();
    void workerFinished();
    // No file manager answered a reveal; the files are in `folder`.
    void revealUnanswered(const QString& folder);

private:
    QCoro::Task<void> pickOriginals(bool additional);
    QCoro::Task<void> reveal(QString path);
    QCoro::Task<void> work(std::optional<QCoro::Task<void>> previous, TaskSet::Latest run, QList<CutPlanRow> snapshot,
                           bool fast, bool force);
    QCoro::Task<void> makeStoryVideo(TaskSet::Latest run);
    void reportStitchProgress(const TaskSet::Latest& run, double progress);
    // Whether a run's reports still count: it is the newest run and has not been stopped.
    static bool stands(const TaskSet::Latest& run);
    // The text of a failed request to the library: a transport failure in the pilot's words (Qt's own text goes to
    // the log); any other error's own text.
    static QString requestFailure(const std::exception& error);
    void setRows(QList<CutPlanRow> rows);
    void setStitch(StitchState state);
    void forgetStoryVideo();
    void setRunning(bool value);
    void setError(std::optional<QString> text);
    void setToolProblem(std::optional<QString> text);
    // A change that re-plans: at once, or when the run has ended.
    void replanOrDefer(bool refresh);
    void endRun();
    bool toolsReady();
    void startRun();
    // The last search for originals has ended: a Cut pressed during it starts now, on the plan it found.
    void indexingEnded();

    std::shared_ptr<const APIClient> m_client;
    Defaults& m_defaults;
    Desktop m_desktop;

    QList<ProjectSummary> m_reels;
    bool m_storiesAwaited = false; // a load that tells its failure has not had its answer yet
    std::optional<ProjectSummary> m_selectedReel;
    std::optional<EDL> m_edl;
    QList<CutPlanRow> m_rows;
    std::optional<QString> m_originalsFolder;
    std::optional<QString> m_outputRoot;
    bool m_fast = false;
    bool m_force = false;
    bool m_running = false;
    int m_indexCount = 0;
    std::optional<QString> m_error;
    bool m_makeStory = false;
    bool m_storyVertical = false;
    QString m_track = QStringLiteral("random");
    QStringList m_tracks;
    StitchState m_stitch;
    std::optional<QString> m_toolProblem;
    CutEngine::OriginalsIndex m_index;

    // Newest wins: a selection, an indexing and a cut run under keys of the task set; a report of an older run, or
    // of one stopped, is dropped. Stop cancels the run's token and leaves its ticket the newest.
    TaskSet::Latest m_run;
    // Bumped whenever the plan is replaced; a run's reports land only on the plan they were made for.
    quint64 m_planGeneration = 0;
    quint64 m_runPlanGeneration = 0;
    std::optional<bool> m_deferredReplan; // refresh flag of a re-plan waiting for the run's end
    std::optional<QCoro::Task<void>> m_worker;
    bool m_workerActive = false;
    int m_indexing = 0;           // searches for originals in flight
    bool m_runAfterIndex = false; // Cut was pressed during one: running, but nothing cut until it ends
    std::function<int(int)> m_random;

    TaskSet m_tasks; // selection, indexing and panel tasks; last, so it goes first
};
