#pragma once

#include "core/TaskSet.h"
#include "library/StoryRecords.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <memory>
#include <optional>

class ReelsStore;

// The one story open in the story editor. Edits apply locally at once and patch the story's list entry in the
// store; the whole story is then written back with coalesced requests: at most one in flight, and edits made
// meanwhile go out together in one further request taken from the story as it is when the running one ends.
// Requests take their turn on the story's write lane (shared with "add to story" and the store's rename).
//
// A save belongs to the model, not to the screen: the saving task shares the story with the model, so a save
// under way, and the edits queued behind it, finish after the editor closes. A failed save keeps the story
// dirty: the newest story is sent again with the next edit or by close(). A 404 (the story is gone) ends that
// and drops the dirty state. Made with make() and held by std::shared_ptr. Used on the main thread.
class ReelModel : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<ReelModel> make(Project project, std::shared_ptr<ReelsStore> store);

    const Project& project() const { return m_draft->project; }
    ReelsStore& store() const { return *m_store; }
    const std::shared_ptr<ReelsStore>& sharedStore() const { return m_store; }
    bool saving() const { return m_draft->saving; }
    bool resaveQueued() const { return m_draft->resaveQueued; }
    // The server may lack local edits (a save failed, or one is still to be sent).
    bool dirty() const { return m_draft->dirty; }

    // Sum of the items' lengths; an item ending before its start (or NaN) adds nothing.
    double totalDuration() const;

    // Edits; each saves.
    void add(const PoolClip& clip);
    // Spaces and tabs trimmed; blank or unchanged sends nothing. Shows "Renamed".
    void rename(const QString& title);
    // By the item's uid; an unknown uid changes nothing. Values taken as given.
    void setRange(const QUuid& uid, double start, double end);
    // The editor's reorder and removal; both save.
    void moveItem(int from, int to);
    void removeItem(const QUuid& uid);
    // Replaces the items (any other editor change) and saves.
    void setItems(const QList<ReelItem>& items);

    // Patches the list entry and starts (or queues) a save.
    void save();
    // The editor closes: a story left dirty by a failed save is sent once more.
    void close();

    // The first pool clip (pool order) that the item comes from.
    std::optional<PoolClip> poolClip(const ReelItem& item) const;
    // How many items come from the clip.
    int items(const PoolClip& clip) const;
    // Same flight (the item must have one), and equal clip ids (both absent counts) or starts < 0.05 s apart.
    static bool matches(const ReelItem& item, const PoolClip& clip);

Q_SIGNALS:
    void projectChanged();
    // A saving run ended (with or without success).
    void saveFinished(bool ok);

private:
    // The story and its save state, shared with the saving task.
    struct Draft {
        Project project;
        bool saving = false;
        bool resaveQueued = false;
        bool dirty = false;
    };

    ReelModel(Project project, std::shared_ptr<ReelsStore> store);
    static QCoro::Task<void> persist(std::shared_ptr<Draft> draft, std::shared_ptr<ReelsStore> store,
                                     QPointer<ReelModel> model);

    std::shared_ptr<Draft> m_draft;
    std::shared_ptr<ReelsStore> m_store;
    TaskSet m_tasks; // last, so it goes first
};
