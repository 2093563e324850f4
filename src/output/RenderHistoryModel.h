#pragma once

#include "core/CancelToken.h"
#include "core/TaskSet.h"
#include "library/StoryRecords.h"
#include "output/SaveCopy.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <memory>
#include <optional>

class APIClient;

// The finished videos of one story and the library's links to them, read from the server at every reload,
// with downloading and deleting. Widget-free; RenderHistorySection draws it. Overlapping loads: the newest
// wins, and a load that was cancelled or overtaken changes nothing. Owns its tasks: when it goes with the
// section, loads and downloads are cancelled, while a deletion already asked for is seen through without it.
// Never reports an error. Used on the main thread.
class RenderHistoryModel : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<RenderHistoryModel> make(std::shared_ptr<const APIClient> client, QString reelId);
    ~RenderHistoryModel() override;

    const QString& reelId() const { return m_reelId; }
    // In the server's order.
    const QList<RenderEntry>& renders() const { return m_renders; }
    // This story's links by the video they show; the first in the server's order wins.
    const QHash<QString, ReelShare>& shares() const { return m_shares; }
    bool isShared(const QString& renderId) const { return m_shares.contains(renderId); }
    const std::optional<QString>& downloading() const { return m_downloading; }

    // Newest stamp first, compared as text; videos without one last; equal stamps keep the server's order.
    QList<RenderEntry> displayOrder() const;
    static QList<RenderEntry> displayOrder(const QList<RenderEntry>& renders);
    // "3 · 120MB on server".
    QString headingText() const;
    // "May 2, 9:00 AM · Sunset  ·  rock" (or "no music").
    static QString rowTitle(const RenderEntry& entry);

    // Reads the videos, then the links. A newer load overtakes a running one, which then changes nothing.
    void reload();
    // Stops the running load (the section goes away).
    void close();
    QCoro::Task<void> load();
    // Downloads the video and hands it over through fileReady; nothing without `url` or while one runs.
    void download(RenderEntry entry);
    // Deletes the video on the server and, when it was taken, reads the list again.
    void deleteRender(RenderEntry entry);
    // Asks where to save a downloaded video and copies it there.
    void saveCopy(QPointer<QWidget> parent, ShareFile file, SaveCopy::Desktop desktop);

Q_SIGNALS:
    void changed();
    void fileReady(const ShareFile& file);

private:
    RenderHistoryModel(std::shared_ptr<const APIClient> client, QString reelId);
    QCoro::Task<void> fetchFile(RenderEntry entry, CancelToken token);
    QCoro::Task<void> sendDelete(RenderEntry entry);

    std::shared_ptr<const APIClient> m_client;
    QString m_reelId;
    QList<RenderEntry> m_renders;
    QHash<QString, ReelShare> m_shares;
    std::optional<QString> m_downloading;
    TaskSet m_tasks; // last, so it goes first
};
