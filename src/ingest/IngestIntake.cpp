/*
 * Turns each way a source reaches the import window (dropped URLs, the file and folder panels, a
 * card's folder panel and dropped movie data) into a coroutine kept in m_tasks, and each ends in
 * runFolders or CardScanner and then the queue's enqueue. The adding count rises while a run scans
 * and falls when it ends, so the window can show work under way. The import runs hold a QPointer
 * to the intake across each co_await and stop once it is gone. Tool checks run as latest-only
 * tasks.
 */
#include "ingest/IngestIntake.h"

#include "ingest/CardScanner.h"
#include "ingest/IngestQueue.h"
#include "ingest/IngestSources.h"
#include "ingest/IngestTexts.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

// Any desktop callback may be empty; each entry point checks its own before starting a task.
IngestIntake::IngestIntake(IngestQueue* queue, IngestDesktop desktop, QObject* parent)
    : QObject(parent), m_queue(queue), m_desktop(std::move(desktop))
{
}

IngestIntake::~IngestIntake() = default;

void IngestIntake::setAdding(int adding)
{
    m_adding = adding;
    Q_EMIT addingChanged();
}

void IngestIntake::checkTools()
{
    if (m_desktop.checkTools)
        m_tasks.latest("tools", [this](TaskSet::Latest ticket) { return runToolCheck(std::move(ticket)); });
}

QCoro::Task<void> IngestIntake::runToolCheck(TaskSet::Latest ticket)
{
    QStringList problems = co_await m_desktop.checkTools();
    // A newer check has started since, so this result is dropped and the newer one's stands.
    if (!ticket.current())
        co_return;
    m_toolProblems = std::move(problems);
    Q_EMIT toolProblemsChanged();
}

void IngestIntake::importURLs(const QList<QUrl>& urls)
{
    // An empty list starts no task, so adding does not rise and fall for nothing.
    if (!urls.isEmpty())
        m_tasks.add(runImport(urls));
}

void IngestIntake::addFolders(const QStringList& folders)
{
    m_tasks.add(runFolders(folders));
}

QCoro::Task<void> IngestIntake::runImport(QList<QUrl> urls)
{
    QPointer<IngestIntake> self(this);
    const IngestSources::Sorted sorted = IngestSources::sort(urls);
    // runFolders counts itself too, so a drop of folders and files goes 0, 1, 2, 1, 0.
    setAdding(m_adding + 1);
    if (!sorted.folders.isEmpty())
        co_await runFolders(sorted.folders);
    if (self && !sorted.files.isEmpty()) {
        // Files are looked at only after every folder has been walked.
        QList<CardScanner::FoundFlight> flights = co_await CardScanner::flights(sorted.files);
        // The queue is held by QPointer and may have gone during the scan.
        if (self && self->m_queue)
            self->m_queue->enqueue(flights);
    }
    if (self)
        setAdding(m_adding - 1);
}

QCoro::Task<void> IngestIntake::runFolders(QStringList folders)
{
    QPointer<IngestIntake> self(this);
    setAdding(m_adding + 1);
    QList<CardScanner::FoundFlight> flights = co_await IngestSources::scanFolders(folders);
    if (!self)
        co_return;
    if (m_queue) {
        // With 3 flights queued and a folder whose 2 flights are already held, the size stays 3
        // and the signal fires.
        const qsizetype before = m_queue->items().size();
        m_queue->enqueue(flights);
        // Nothing new would otherwise look as if the folder had not been read at all.
        if (m_queue->items().size() == before) {
            QStringList names;
            // Only each folder's last path part is reported, e.g. "/media/CARD" gives "CARD".
            for (const QString& folder : std::as_const(folders))
                names << QDir(folder).dirName();
            Q_EMIT nothingNewIn(names);
        }
    }
    setAdding(m_adding - 1);
}

void IngestIntake::pickFiles(QPointer<QWidget> parent)
{
    if (m_desktop.pickFiles)
        m_tasks.add(runPickFiles(std::move(parent)));
}

QCoro::Task<void> IngestIntake::runPickFiles(QPointer<QWidget> parent)
{
    QPointer<IngestIntake> self(this);
    // If the window has closed, the panel is given a null parent.
    const QStringList picked = co_await m_desktop.pickFiles(parent.data());
    if (!self || picked.isEmpty())
        co_return;
    QList<QUrl> urls;
    for (const QString& path : picked)
        urls << QUrl::fromLocalFile(path);
    // Picked paths go through importURLs so they are sorted as a drop's would be.
    importURLs(urls);
}

void IngestIntake::pickFolder(QPointer<QWidget> parent)
{
    if (m_desktop.pickFolder)
        m_tasks.add(runPickFolder(std::move(parent)));
}

QCoro::Task<void> IngestIntake::runPickFolder(QPointer<QWidget> parent)
{
    QPointer<IngestIntake> self(this);
    const std::optional<QString> picked = co_await m_desktop.pickFolder(parent.data());
    if (!self || !picked)
        co_return;
    importURLs({QUrl::fromLocalFile(*picked)});
}

void IngestIntake::askForCardFolder(QPointer<QWidget> parent, const QString& volume)
{
    if (m_desktop.cardPanel)
        m_tasks.add(runCardPanel(std::move(parent), volume));
}

QCoro::Task<void> IngestIntake::runCardPanel(QPointer<QWidget> parent, QString volume)
{
    QPointer<IngestIntake> self(this);
    const QString name = QDir(volume).dirName();
    const std::optional<QString> picked = co_await m_desktop.cardPanel(
        parent.data(), volume, IngestTexts::scanPanelMessage(name), IngestTexts::scanPanelPrompt());
    if (!self || !picked)
        co_return;
    // The pick is a folder, so it goes straight to the folder scan without sorting.
    addFolders({*picked});
}

void IngestIntake::importDroppedMovie(QByteArray bytes, QString format)
{
    m_tasks.add(runDroppedMovie(std::move(bytes), std::move(format)));
}

QCoro::Task<void> IngestIntake::runDroppedMovie(QByteArray bytes, QString format)
{
    QPointer<IngestIntake> self(this);
    const QString inbox = IngestQueue::inboxFolder();
    // The closure copies what it needs, so the worker reads nothing of the intake.
    const auto write = [bytes, format, inbox] { return IngestSources::saveDroppedMovie(bytes, format, inbox); };
    QFuture<std::optional<QString>> future = QtConcurrent::run(write);
    const std::optional<QString> saved = co_await future;
    // A copy that could not be made adds nothing.
    if (self && saved)
        importURLs({QUrl::fromLocalFile(*saved)});
}
