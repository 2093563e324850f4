#pragma once

#include "ingest/IngestDesktop.h"
#include "ingest/IngestIntake.h"
#include "ingest/IngestQueue.h"
#include "ingest/IngestThumbnails.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class BusyIndicator;
class CapacityGauge;
class IngestItemRow;
class QAction;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolBar;
class QVBoxLayout;
class ToastMessage;
class WrappedText;

// The "Import Flights" window: gathers flights from camera cards, drops, the file panels and files opened from
// the file manager, hands them to the queue, and shows the queue's rows, its run and the library's storage.
// While shown it checks the tools, follows the mounted volumes and takes the files waiting to be opened.
class IngestWindowView : public QWidget {
    Q_OBJECT
public:
    IngestWindowView(IngestQueue* queue, IngestDesktop desktop, QWidget* parent = nullptr);
    ~IngestWindowView() override;

    IngestQueue* queue() const { return m_queue; }
    const QStringList& cardVolumes() const { return m_cardVolumes; }
    const QStringList& toolProblems() const;
    bool dropTargeted() const { return m_dropTargeted; }
    // Whether every source the view is adding has reached the queue.
    bool settled() const;

    // Hands dropped, picked or opened files and folders to the queue: the folders are walked first, then the
    // files are looked at. Nothing is shown on failure; what holds no flight adds nothing.
    void importURLs(const QList<QUrl>& urls);
    void pickFiles();
    void pickFolder();
    // "Scan for Flights": the card's DCIM folder, else its root, else a folder panel opened at the card.
    void scanCard(const QString& volume);
    // Brings the main window forward, if there still is one, and closes this window.
    void showMyFlights();
    void refreshCardVolumes();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build();
    QToolBar* makeToolbar();
    QWidget* makeToolProblemsBanner();
    QWidget* makeEmptyState();
    QWidget* makeReadyBanner();
    QWidget* makeFinishedBanner();
    QWidget* makeBottomBar();
    QWidget* makeCardBanner(const QString& volume);

    void activate();
    void deactivate();
    void takePendingFiles();
    void showNothingNew(const QStringList& folderNames);
    void setDropTargeted(bool targeted);

    void refreshAll();
    void refreshRows();
    void refreshRow(const QString& id);
    void refreshControls();
    void refreshToolProblems();
    void refreshCards();
    void refreshBottomBar();
    void applyTheme();
    // The controls Tab walks, in reading order, and that order given to the window.
    QList<QWidget*> tabOrder() const;
    void refreshTabOrder();

    QPointer<IngestQueue> m_queue;
    IngestDesktop m_desktop;
    IngestIntake* m_intake;
    IngestThumbnails m_thumbnails;
    QStringList m_cardVolumes;
    bool m_dropTargeted = false;
    bool m_active = false;
    bool m_wasRunning = false;           // as last shown, so that a run's end is said once
    qsizetype m_itemsShown = 0;          // how many rows the controls were last drawn for
    std::optional<QString> m_errorShown; // the run's failure as the bottom bar last showed it
    QList<QMetaObject::Connection> m_subscriptions;

    QToolBar* m_toolbar = nullptr;
    QAction* m_addFiles = nullptr;
    QAction* m_addFolder = nullptr;
    QAction* m_stop = nullptr;
    QAction* m_start = nullptr;
    QWidget* m_toolsBanner = nullptr;
    QLabel* m_toolsHeading = nullptr;
    QLabel* m_toolsIcon = nullptr;
    QVBoxLayout* m_toolsLines = nullptr;
    QWidget* m_cards = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_emptyState = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_listBody = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QHash<QString, IngestItemRow*> m_rows;
    QStringList m_shownOrder; // the identifiers of the rows as shown
    QWidget* m_readyBanner = nullptr;
    QLabel* m_readyText = nullptr;
    QWidget* m_finishedBanner = nullptr;
    QLabel* m_finishedIcon = nullptr;
    QLabel* m_finishedText = nullptr;
    QWidget* m_bottomBar = nullptr;
    QLabel* m_summary = nullptr;
    WrappedText* m_lastError = nullptr;
    BusyIndicator* m_scanning = nullptr;
    CapacityGauge* m_gauge = nullptr;
    QLabel* m_storage = nullptr;
    QWidget* m_dropHighlight = nullptr;
    ToastMessage* m_toast = nullptr;
};
