/*
 * Hosts the import window's view over an IngestQueue. The constructor builds the parts, connects
 * the queue's and the intake's signals to the matching refreshes, and draws everything once.
 * Flights are added through the IngestIntake it creates, from the pickers, the card banners, files
 * waiting to be opened, and drag and drop. A non-spontaneous show activates the view: it
 * subscribes to volume mounts and pending opened files and checks the tools again. Hiding or
 * destroying the view drops those subscriptions, and activate returns early while the view is
 * already active.
 */
#include "ingest/IngestWindowView.h"

#include "app/FileOpenRouter.h"
#include "ingest/IngestSources.h"
#include "kit/ToastMessage.h"
#include "kit/ToastView.h"
#include "platform/VolumeMonitor.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QShowEvent>

using namespace Qt::StringLiterals;

IngestWindowView::IngestWindowView(IngestQueue* queue, IngestDesktop desktop, QWidget* parent)
    : QWidget(parent), m_queue(queue), m_desktop(std::move(desktop)), m_intake(new IngestIntake(queue, m_desktop, this))
{
    setObjectName(u"IngestWindowView"_s);
    setAcceptDrops(true);
    build();
    m_toast = new ToastMessage(this);
    auto* toast = new ToastView(this, m_toast);
    toast->setObjectName(u"ingestToast"_s);
    // A change in the set of items rebuilds the rows, and a change within one item updates only
    // that row; both then refresh the controls.
    connect(m_queue, &IngestQueue::itemsChanged, this, [this] {
        refreshRows();
        refreshControls();
    });
    connect(m_queue, &IngestQueue::itemChanged, this, [this](const QString& id) {
        refreshRow(id);
        refreshControls();
    });
    connect(m_queue, &IngestQueue::runningChanged, this, &IngestWindowView::refreshControls);
    connect(m_intake, &IngestIntake::toolProblemsChanged, this, [this] {
        refreshToolProblems();
        refreshControls();
    });
    connect(m_intake, &IngestIntake::addingChanged, this, &IngestWindowView::refreshBottomBar);
    connect(m_intake, &IngestIntake::nothingNewIn, this, &IngestWindowView::showNothingNew);
    connect(m_queue, &IngestQueue::quotaChanged, this, &IngestWindowView::refreshBottomBar);
    connect(m_queue, &IngestQueue::lastErrorChanged, this, &IngestWindowView::refreshBottomBar);
    refreshAll();
}

IngestWindowView::~IngestWindowView()
{
    // Drops the subscriptions that activate made.
    deactivate();
}

bool IngestWindowView::settled() const
{
    return m_intake->adding() == 0;
}

const QStringList& IngestWindowView::toolProblems() const
{
    return m_intake->toolProblems();
}

// Each time the view comes into view (the window opened, or signed in again) it starts afresh: the cards and
// the tools are looked at again and the files waiting to be opened are taken.
void IngestWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows, which the window system sends, for instance, when a minimised window is
    // restored, leave the view as it was.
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
    // Keeps the same signals from being connected twice when the view is shown again without being
    // hidden in between.
    if (m_active)
        return;
    m_active = true;
    if (m_desktop.volumes) {
        m_subscriptions << connect(m_desktop.volumes, &VolumeMonitor::volumeMounted, this,
                                   &IngestWindowView::refreshCardVolumes);
        m_subscriptions << connect(m_desktop.volumes, &VolumeMonitor::volumeUnmounted, this,
                                   &IngestWindowView::refreshCardVolumes);
    }
    // Called after subscribing, so a card mounted from here on is noticed; the cards already
    // present are read now.
    refreshCardVolumes();
    m_intake->checkTools();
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
    // When nothing is waiting, importURLs is not called with an empty list.
    if (FileOpenRouter::shared().pending().isEmpty())
        return;
    importURLs(FileOpenRouter::shared().takePending());
}

void IngestWindowView::refreshCardVolumes()
{
    const QStringList volumes =
        m_desktop.volumes ? CardScanner::cardVolumes(m_desktop.volumes->volumes()) : QStringList();
    // An unchanged list keeps the present banners, and with them any focus on a Scan button.
    if (volumes == m_cardVolumes)
        return;
    m_cardVolumes = volumes;
    refreshCards();
}

void IngestWindowView::importURLs(const QList<QUrl>& urls)
{
    m_intake->importURLs(urls);
}

void IngestWindowView::pickFiles()
{
    m_intake->pickFiles(this);
}

void IngestWindowView::pickFolder()
{
    m_intake->pickFolder(this);
}

// Tries the card's DCIM folder first, then the card itself, for example /media/CARD/DCIM and then
// /media/CARD. When neither can be listed, the intake asks for the folder with a panel.
void IngestWindowView::scanCard(const QString& volume)
{
    const QString dcim = QDir(volume).filePath(u"DCIM"_s);
    if (IngestSources::canList(dcim)) {
        m_intake->addFolders({dcim});
        return;
    }
    if (IngestSources::canList(volume)) {
        m_intake->addFolders({volume});
        return;
    }
    m_intake->askForCardFolder(this, volume);
}

void IngestWindowView::showNothingNew(const QStringList& folderNames)
{
    QStringList names;
    for (const QString& name : folderNames)
        names << u"“"_s + name + u"”"_s;
    m_toast->show(u"No new flights in "_s + names.join(u", "_s));
}

void IngestWindowView::showMyFlights()
{
    if (m_desktop.showMainWindow)
        m_desktop.showMainWindow();
    window()->close();
}

void IngestWindowView::setDropTargeted(bool targeted)
{
    // Repeated calls with the same value do nothing.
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
    // Without acceptance, no move or drop event follows for this drag, and the outline stays
    // hidden.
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
    // The outline goes away even for a drop that is then refused.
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
    m_intake->importDroppedMovie(event->mimeData()->data(*drop.movieFormat), *drop.movieFormat);
}
