#pragma once

#include "core/TaskSet.h"
#include "ingest/IngestDesktop.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class IngestQueue;
class QWidget;

// The import window's way in: the tool check, and the files, folders, cards, panels and dropped movies on their
// way to the queue. Widget-free but for the window it opens panels on, which it only hands to the desktop.
// Keeps the tasks it starts; the window draws what it reports. Main thread only.
class IngestIntake : public QObject {
    Q_OBJECT
public:
    IngestIntake(IngestQueue* queue, IngestDesktop desktop, QObject* parent = nullptr);
    ~IngestIntake() override;

    const QStringList& toolProblems() const { return m_toolProblems; }
    // Sources on their way to the queue.
    int adding() const { return m_adding; }

    // The newest check wins.
    void checkTools();
    // The folders are walked first, then the files are looked at. Nothing is shown on failure; what holds no
    // flight adds nothing.
    void importURLs(const QList<QUrl>& urls);
    void addFolders(const QStringList& folders);
    void pickFiles(QPointer<QWidget> parent);
    void pickFolder(QPointer<QWidget> parent);
    // A folder panel opened at a card that cannot be read yet; whatever folder is chosen is scanned.
    void askForCardFolder(QPointer<QWidget> parent, const QString& volume);
    // The data of a dropped movie, written out on a worker into the inbox and then imported.
    void importDroppedMovie(QByteArray bytes, QString format);

Q_SIGNALS:
    void toolProblemsChanged();
    void addingChanged();
    // Folders that added no flight the queue did not hold already, by their names.
    void nothingNewIn(const QStringList& folderNames);

private:
    QCoro::Task<void> runToolCheck(TaskSet::Latest ticket); // the newest check wins
    QCoro::Task<void> runImport(QList<QUrl> urls);
    QCoro::Task<void> runFolders(QStringList folders);
    QCoro::Task<void> runPickFiles(QPointer<QWidget> parent);
    QCoro::Task<void> runPickFolder(QPointer<QWidget> parent);
    QCoro::Task<void> runCardPanel(QPointer<QWidget> parent, QString volume);
    QCoro::Task<void> runDroppedMovie(QByteArray bytes, QString format);
    void setAdding(int adding);

    QPointer<IngestQueue> m_queue;
    IngestDesktop m_desktop;
    QStringList m_toolProblems;
    int m_adding = 0;
    TaskSet m_tasks; // last, so it goes first
};
