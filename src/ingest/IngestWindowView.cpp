#include "ingest/IngestWindowView.h"

#include "app/FileOpenRouter.h"
#include "app/ToastMessage.h"
#include "app/ToastView.h"
#include "ingest/IngestSources.h"
#include "ingest/IngestTexts.h"
#include "platform/VolumeMonitor.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QShowEvent>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

IngestWindowView::IngestWindowView(IngestQueue* queue, IngestDesktop desktop, QWidget* parent)
    : QWidget(parent), m_queue(queue), m_desktop(std::move(desktop))
{
    setObjectName(u"IngestWindowView"_s);
    setAcceptDrops(true);
    build();
    m_toast = new ToastMessage(this);
    auto* toast = new ToastView(this, m_toast);
    toast->setObjectName(u"ingestToast"_s);
    connect(m_queue, &IngestQueue::itemsChanged, this, [this] {
        refreshRows();
        refreshControls();
    });
    connect(m_queue, &IngestQueue::itemChanged, this, [this](const QString& id) {
        refreshRow(id);
        refreshControls();
    });
    connect(m_queue, &IngestQueue::runningChanged, this, &IngestWindowView::refreshControls);
    connect(m_queue, &IngestQueue::quotaChanged, this, &IngestWindowView::refreshBottomBar);
    connect(m_queue, &IngestQueue::lastErrorChanged, this, &IngestWindowView::refreshBottomBar);
    refreshAll();
}

IngestWindowView::~IngestWindowView()
{
    deactivate();
}

bool IngestWindowView::settled() const
{
    return m_adding == 0;
}

// Each time the view comes into view (the window opened, or signed in again) it starts afresh: the cards and
// the tools are looked at again and the files waiting to be opened are taken.
void IngestWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        activate();
}

void IngestWindowView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        deactivate();
}

void IngestWindowView::activate()
{
    if (m_active)
        return;
    m_active = true;
    if (m_desktop.volumes) {
        m_subscriptions << connect(m_desktop.volumes, &VolumeMonitor::volumeMounted, this,
                                   &IngestWindowView::refreshCardVolumes);
        m_subscriptions << connect(m_desktop.volumes, &VolumeMonitor::volumeUnmounted, this,
                                   &IngestWindowView::refreshCardVolumes);
    }
    refreshCardVolumes();
    if (m_desktop.checkTools)
        m_tasks.add(checkTools());
    m_subscriptions << connect(&FileOpenRouter::shared(), &FileOpenRouter::pendingChanged, this,
                               &IngestWindowView::takePendingFiles);
    takePendingFiles();
}

void IngestWindowView::deactivate()
{
    m_active = false;
    for (const QMetaObject::Connection& connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
    setDropTargeted(false);
}

void IngestWindowView::takePendingFiles()
{
    if (FileOpenRouter::shared().pending().isEmpty())
        return;
    importURLs(FileOpenRouter::shared().takePending());
}

void IngestWindowView::refreshCardVolumes()
{
    const QStringList volumes =
        m_desktop.volumes ? CardScanner::cardVolumes(m_desktop.volumes->volumes()) : QStringList();
    if (volumes == m_cardVolumes)
        return;
    m_cardVolumes = volumes;
    refreshCards();
}

QCoro::Task<void> IngestWindowView::checkTools()
{
    QPointer<IngestWindowView> self(this);
    const quint64 generation = ++m_toolCheck;
    QStringList problems = co_await m_desktop.checkTools();
    if (!self || generation != m_toolCheck)
        co_return;
    m_toolProblems = std::move(problems);
    refreshToolProblems();
    refreshControls();
}

void IngestWindowView::importURLs(const QList<QUrl>& urls)
{
    if (!urls.isEmpty())
        m_tasks.add(importTask(urls));
}

QCoro::Task<void> IngestWindowView::importTask(QList<QUrl> urls)
{
    QPointer<IngestWindowView> self(this);
    const IngestSources::Sorted sorted = IngestSources::sort(urls);
    ++m_adding;
    refreshBottomBar();
    if (!sorted.folders.isEmpty())
        co_await addFolders(sorted.folders);
    if (self && !sorted.files.isEmpty()) {
        QList<CardScanner::FoundFlight> flights = co_await CardScanner::flights(sorted.files);
        if (self && self->m_queue)
            self->m_queue->enqueue(flights);
    }
    if (!self)
        co_return;
    --m_adding;
    refreshBottomBar();
}

QCoro::Task<void> IngestWindowView::addFolders(QStringList folders)
{
    QPointer<IngestWindowView> self(this);
    ++m_adding;
    refreshBottomBar();
    QList<CardScanner::FoundFlight> flights = co_await IngestSources::scanFolders(folders);
    if (!self)
        co_return;
    if (m_queue) {
        const qsizetype before = m_queue->items().size();
        m_queue->enqueue(flights);
        // Nothing new would otherwise look as if the folder had not been read at all.
        if (m_queue->items().size() == before) {
            QStringList names;
            for (const QString& folder : std::as_const(folders))
                names << u"“"_s + QDir(folder).dirName() + u"”"_s;
            m_toast->show(u"No new flights in "_s + names.join(u", "_s));
        }
    }
    --m_adding;
    refreshBottomBar();
}

void IngestWindowView::pickFiles()
{
    if (m_desktop.pickFiles)
        m_tasks.add(pickFilesTask());
}

QCoro::Task<void> IngestWindowView::pickFilesTask()
{
    QPointer<IngestWindowView> self(this);
    const QStringList picked = co_await m_desktop.pickFiles(this);
    if (!self || picked.isEmpty())
        co_return;
    QList<QUrl> urls;
    for (const QString& path : picked)
        urls << QUrl::fromLocalFile(path);
    importURLs(urls);
}

void IngestWindowView::pickFolder()
{
    if (m_desktop.pickFolder)
        m_tasks.add(pickFolderTask());
}

QCoro::Task<void> IngestWindowView::pickFolderTask()
{
    QPointer<IngestWindowView> self(this);
    const std::optional<QString> picked = co_await m_desktop.pickFolder(this);
    if (!self || !picked)
        co_return;
    importURLs({QUrl::fromLocalFile(*picked)});
}

void IngestWindowView::scanCard(const QString& volume)
{
    const QString dcim = QDir(volume).filePath(u"DCIM"_s);
    if (IngestSources::canList(dcim)) {
        m_tasks.add(addFolders({dcim}));
        return;
    }
    if (IngestSources::canList(volume)) {
        m_tasks.add(addFolders({volume}));
        return;
    }
    if (m_desktop.cardPanel)
        m_tasks.add(cardPanelTask(volume));
}

QCoro::Task<void> IngestWindowView::cardPanelTask(QString volume)
{
    QPointer<IngestWindowView> self(this);
    const QString name = QDir(volume).dirName();
    const std::optional<QString> picked =
        co_await m_desktop.cardPanel(this, volume, IngestTexts::scanPanelMessage(name), IngestTexts::scanPanelPrompt());
    if (!self || !picked)
        co_return;
    // Whatever folder the pilot chose is scanned, on the card or not.
    m_tasks.add(addFolders({*picked}));
}

void IngestWindowView::showMyFlights()
{
    if (m_desktop.showMainWindow)
        m_desktop.showMainWindow();
    window()->close();
}

void IngestWindowView::setDropTargeted(bool targeted)
{
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    if (m_dropHighlight) {
        m_dropHighlight->setVisible(targeted);
        m_dropHighlight->raise();
    }
}

void IngestWindowView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!IngestSources::inspect(*event->mimeData()).acceptable())
        return; // refused: nothing changes
    event->acceptProposedAction();
    setDropTargeted(true);
}

void IngestWindowView::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void IngestWindowView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
    setDropTargeted(false);
}

void IngestWindowView::dropEvent(QDropEvent* event)
{
    setDropTargeted(false);
    const IngestSources::Drop drop = IngestSources::inspect(*event->mimeData());
    if (!drop.acceptable())
        return;
    event->acceptProposedAction();
    if (!drop.files.isEmpty()) {
        // Dropped files are used where they lie.
        importURLs(drop.files);
        return;
    }
    // The data lives only as long as the drop: take it now, write it out on a worker.
    m_tasks.add(saveDroppedMovie(event->mimeData()->data(*drop.movieFormat), *drop.movieFormat));
}

QCoro::Task<void> IngestWindowView::saveDroppedMovie(QByteArray bytes, QString format)
{
    QPointer<IngestWindowView> self(this);
    const QString inbox = IngestQueue::inboxFolder();
    const auto write = [bytes, format, inbox] { return IngestSources::saveDroppedMovie(bytes, format, inbox); };
    QFuture<std::optional<QString>> future = QtConcurrent::run(write);
    const std::optional<QString> saved = co_await future;
    // A copy that could not be made adds nothing.
    if (self && saved)
        importURLs({QUrl::fromLocalFile(*saved)});
}
