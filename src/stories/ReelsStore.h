#pragma once

#include "core/ByteReader.h"
#include "core/DevSwitches.h"
#include "core/TaskSet.h"
#include "kit/ToastMessage.h"
#include "library/StoryRecords.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class APIClient;

// The Stories section's data: the stories as list entries, the clip pool, every rendered story video and the
// public share links, and the section's toast. One per stories list (and one per story the gallery drafts);
// shared by std::shared_ptr with the story editor and its models, so that a save still running when the list
// goes away can still patch the entry and show its message. Used on the main thread.
//
// No operation throws: failures end in a toast or in loadFailed(). The store owns the tasks its actions start;
// when it goes, its reads are cancelled, while a change already sent is seen through without it.
class ReelsStore : public QObject {
    Q_OBJECT
public:
    ~ReelsStore() override;

    static std::shared_ptr<ReelsStore> make(std::shared_ptr<const APIClient> client);
    // One that starts its load at once, for a story editor opened outside the stories list.
    static std::shared_ptr<ReelsStore> makeLoading(std::shared_ptr<const APIClient> client);

    const std::shared_ptr<const APIClient>& client() const { return m_client; }
    const QList<ProjectSummary>& summaries() const { return m_summaries; }
    const QList<PoolClip>& pool() const { return m_pool; }
    const QList<RenderEntry>& renders() const { return m_renders; }
    // Keyed by shareKey(story, render); at most one link per key.
    const QHash<QString, ReelShare>& shares() const { return m_shares; }
    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    // Why the last load failed, while loadFailed() holds.
    const ByteReader::Failure& loadFailure() const { return m_loadFailure; }
    ToastMessage& toast() { return m_toast; }
    // The developer switches of the section's screens, all off unless set before they show.
    const DevSwitches& switches() const { return m_switches; }
    void setSwitches(const DevSwitches& switches) { m_switches = switches; }

    static QString shareKey(const QString& projectId, const QString& renderId);
    // The key of a render: its story (or "") + "/" + its id.
    static QString shareKey(const RenderEntry& render);

    // Stories and pool side by side (a failed stories request cancels the pool's), then the renders, then
    // the links. When loads overlap, the newest one's answers win.
    QCoro::Task<void> load();
    QCoro::Task<void> loadShares();
    QCoro::Task<void> refreshRenders();

    // The screens' actions: each starts the task of the same job, kept by the store until it ends.
    void reload();
    void reloadRenders();
    void createStory(const QString& title);
    // A drafted story arrives through storyDrafted.
    void draftAutoStory(double target);
    void renameStory(const QString& id, const QString& title);
    void removeStory(const QString& id);

    // The story's renders in the store's order; renders without a story belong to none.
    QList<RenderEntry> rendersFor(const QString& projectId) const;
    // Whether any render of the story has a link.
    bool hasShare(const QString& projectId) const;
    // Sets (or with none removes) the link under a key, as a share sheet reports it.
    void setShare(const QString& key, const std::optional<ReelShare>& share);

    void showToast(const QString& text);

    // A blank title becomes "Untitled story". None on failure.
    QCoro::Task<std::optional<Project>> create(QString title);
    // The drafted story's list entry, or none on failure.
    QCoro::Task<std::optional<ProjectSummary>> autoStory(double target, QList<QString> flightIds,
                                                         std::optional<QString> place);
    // Fetch, retitle, save: on the story's write lane, so a running editor save and the rename never cross.
    // A blank title keeps the old one (the story is still saved and "Renamed" shown).
    QCoro::Task<void> rename(QString id, QString title);
    QCoro::Task<void> remove(QString id);

    // Fetches one story for a screen that shows it: `done` gets the story, or none and why it failed, while
    // `receiver` is there and no newer fetch of the same story has started. The fetch ends with the receiver.
    using ProjectFetched = std::function<void(std::optional<Project> project, ByteReader::Failure failure)>;
    void fetchProject(const QString& id, QObject* receiver, ProjectFetched done);

    // Patches the list entry in place; nothing when the story is not listed.
    void updateSummary(const QString& id, const QString& title, qint64 count);

    static inline const QString untitled = QStringLiteral("Untitled story");
    static inline const QString saveFailedToast = QStringLiteral("Save failed — is serve.py running?");

Q_SIGNALS:
    // Any list, the link table or a flag changed.
    void changed();
    // draftAutoStory() brought a story.
    void storyDrafted(const ProjectSummary& summary);

private:
    explicit ReelsStore(std::shared_ptr<const APIClient> client);
    QCoro::Task<void> refreshSummaries();
    // Gives the story's list entry and its rendered videos the story's new title.
    void retitle(const QString& id, const QString& title);
    // Each list takes the answer of the newest request that asked for it: fetches one under `key` and hands it to
    // `apply` while it is the latest. False when a newer fetch, or the store's end, overtook it.
    template <typename T, typename Apply>
    QCoro::Task<bool> fetchLatest(std::string_view key, QCoro::Task<T> (APIClient::*fetch)(CancelToken) const,
                                  Apply apply);
    QCoro::Task<void> draftAndAnnounce(double target);
    QCoro::Task<void> fetchProjectFor(TaskSet::Latest ticket, QString id, QPointer<QObject> receiver,
                                      ProjectFetched done);
    void setLoading(bool loading, bool failed);

    std::shared_ptr<const APIClient> m_client;
    DevSwitches m_switches;
    QList<ProjectSummary> m_summaries;
    QList<PoolClip> m_pool;
    QList<RenderEntry> m_renders;
    QHash<QString, ReelShare> m_shares;
    bool m_loading = false;
    bool m_loadFailed = false;
    ByteReader::Failure m_loadFailure;
    ToastMessage m_toast;
    TaskSet m_tasks; // last, so it goes first
};
