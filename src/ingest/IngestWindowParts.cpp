// The pieces of the import window: banners, the empty state, the rows and the bottom bar, each drawn again from
// the queue whenever it changes.
#include "ingest/IngestItemRow.h"
#include "ingest/IngestStyle.h"
#include "ingest/IngestTexts.h"
#include "ingest/IngestWindowView.h"
#include "kit/Accessibility.h"
#include "kit/Announce.h"
#include "kit/BusyIndicator.h"
#include "kit/CapacityGauge.h"
#include "kit/CardSurface.h"
#include "kit/ClickGuard.h"
#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/StatusPage.h"
#include "kit/WrappedText.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The 12-point system font shared by the banner texts, the tool-problem lines and the bottom bar's
// texts.
QFont callout()
{
    return Font::system(12);
}

QFont headline()
{
    return Font::system(13, QFont::DemiBold);
}

// The text is shown as plain text, so a problem message or summary containing angle brackets
// appears as written rather than being parsed as rich text. The object name is set only when one
// is given, and lets other code find the label with findChild.
QLabel* plainLabel(const QString& text, const QFont& font, const QString& name = {})
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// An empty label whose picture is set afterwards through IngestStyle::setSymbol, as
// makeCardBanner, refreshControls and applyTheme do. Its name is how applyTheme finds the ready
// banner's icon again.
QLabel* symbolLabel(const QString& name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    return label;
}

// Puts a row layout straight on the banner, with the same padding on all four sides. A negative
// spacing keeps the layout's default.
QHBoxLayout* bannerRow(QWidget* banner, int padding, int spacing = -1)
{
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(padding, padding, padding, padding);
    if (spacing >= 0)
        row->setSpacing(spacing);
    return row;
}

// The dashed outline shown while a drag hovers over the window; clicks go through it.
class DropHighlight : public QWidget {
public:
    // A child of the view that sits outside every layout: resizeEvent makes it cover the whole
    // view, and setDropTargeted shows it and raises it above the other children.
    explicit DropHighlight(QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"dropHighlight"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Starts hidden; only setDropTargeted shows it.
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Theme::of(this).accent, 3);
        // With a pen 3 wide, 8/3 and 6/3 line widths give dashes of 8 and gaps of 6.
        pen.setDashPattern({8.0 / 3, 6.0 / 3}); // in line widths
        p.setPen(pen);
        // Stroked inside its outline, which lies 6 inside the view's edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(7.5, 7.5, -7.5, -7.5), 8.5, 8.5);
    }
};

// Rows are let go after the event that rebuilt them: one of their own buttons may still be running.
void dropLater(QWidget* widget)
{
    // A layout item holding a nested layout or a spacer has no widget.
    if (!widget)
        return;
    widget->hide();
    // Once it is out of the children, findChild and findChildren in tabOrder and applyTheme no
    // longer see it, and they find the rebuilt widgets with the same object name instead.
    widget->setParent(nullptr); // out of the window's children at once
    // Deleted when control returns to the event loop, so a clicked handler of one of its buttons
    // that is still on the stack does not have its widget destroyed under it.
    widget->deleteLater();
}

} // namespace

// Lays the window out from top to bottom: the toolbar, the tool problems banner, the card banners,
// the content area (the only part that takes spare height), the ready and finished banners, and
// the bottom bar. The make functions store the widgets that the refreshes update later, so build
// must run before any refresh; the constructor calls it before refreshAll.
void IngestWindowView::build()
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(makeToolbar());
    stack->addWidget(makeToolProblemsBanner());

    // Holds one banner per detected card. refreshCards empties m_cardsLayout and refills it each
    // time.
    m_cards = new QWidget;
    m_cards->setObjectName(u"cardBanners"_s);
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(0);
    stack->addWidget(m_cards);

    // Shows either the empty state or the list; refreshRows picks which one from whether the queue
    // has items.
    m_content = new QStackedWidget;
    m_emptyState = makeEmptyState();
    m_content->addWidget(m_emptyState);
    m_list = new QScrollArea;
    m_list->setObjectName(u"flightList"_s);
    m_list->setAccessibleName(u"Flights"_s);
    // Resizable, so the body follows the viewport's width and the rows stretch across it.
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_listBody = new QWidget;
    m_listBody->setObjectName(u"flightListBody"_s);
    auto* inset = new QVBoxLayout(m_listBody);
    inset->setContentsMargins(12, 10, 12, 10);
    // A single rounded card holds all the rows; refreshRows moves row widgets into and out of
    // m_rowsLayout.
    auto* card = new CardFrame(nullptr, 10.0);
    card->setObjectName(u"flightListCard"_s);
    m_rowsLayout = new QVBoxLayout(card);
    m_rowsLayout->setContentsMargins(0, 6, 0, 6);
    m_rowsLayout->setSpacing(0);
    inset->addWidget(card);
    // The stretch under the card keeps it at the top when the rows take less than the viewport's
    // height.
    inset->addStretch(1);
    m_list->setWidget(m_listBody);
    m_content->addWidget(m_list);
    stack->addWidget(m_content, 1);

    m_readyBanner = makeReadyBanner();
    m_finishedBanner = makeFinishedBanner();
    stack->addWidget(m_readyBanner);
    stack->addWidget(m_finishedBanner);
    stack->addWidget(makeBottomBar());

    // Made last and without a layout, so it is the topmost child; its geometry comes from
    // resizeEvent.
    m_dropHighlight = new DropHighlight(this);
}

// Both pickers carry the same tooltip. Stop and Start do nothing while there is no queue, and
// refreshControls shows exactly one of them, depending on whether the queue is running.
QToolBar* IngestWindowView::makeToolbar()
{
    m_toolbar = new QToolBar;
    m_toolbar->setObjectName(u"ingestToolbar"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->setIconSize(QSize(16, 16));
    m_addFiles = m_toolbar->addAction(u"Add Files…"_s, this, &IngestWindowView::pickFiles);
    m_addFiles->setObjectName(u"addFilesAction"_s);
    m_addFiles->setToolTip(u"Add a card folder, or videos from the file manager"_s);
    m_addFolder = m_toolbar->addAction(u"Add Folder…"_s, this, &IngestWindowView::pickFolder);
    m_addFolder->setObjectName(u"addFolderAction"_s);
    m_addFolder->setToolTip(u"Add a card folder, or videos from the file manager"_s);
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_stop = m_toolbar->addAction(u"Stop"_s, this, [this] {
        if (m_queue)
            m_queue->stop();
    });
    m_stop->setObjectName(u"stopAction"_s);
    m_stop->setToolTip(u"Stop after the current flight — nothing already added is lost"_s);
    m_start = m_toolbar->addAction(u"Start Upload"_s, this, [this] {
        if (m_queue)
            m_queue->start();
    });
    m_start->setObjectName(u"startUploadAction"_s);
    m_start->setToolTip(u"Start uploading these flights to your Vistrane library"_s);
    // Each takes the other's place under the pointer.
    ClickGuard::guard(m_toolbar->widgetForAction(m_stop));
    ClickGuard::guard(m_toolbar->widgetForAction(m_start));
    FocusRing::reachButtons(m_toolbar);
    return m_toolbar;
}

// The heading stays fixed. refreshToolProblems fills m_toolsLines with one line per problem and
// shows the banner only when there is at least one.
QWidget* IngestWindowView::makeToolProblemsBanner()
{
    m_toolsBanner = new QWidget;
    m_toolsBanner->setObjectName(u"toolProblemsBanner"_s);
    auto* column = new QVBoxLayout(m_toolsBanner);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    m_toolsIcon = symbolLabel(u"toolProblemsIcon"_s);
    heading->addWidget(m_toolsIcon);
    m_toolsHeading =
        plainLabel(u"Vistrane can't process flights on this computer yet:"_s, headline(), u"toolProblemsHeading"_s);
    heading->addWidget(m_toolsHeading, 1);
    column->addLayout(heading);
    m_toolsLines = new QVBoxLayout;
    m_toolsLines->setSpacing(4);
    column->addLayout(m_toolsLines);
    return m_toolsBanner;
}

// The empty state's two buttons run the same pickers as the toolbar's actions. tabOrder reaches
// them through findChildren on this page.
QWidget* IngestWindowView::makeEmptyState()
{
    StatusPage::Empty texts;
    texts.icon = u"sdcard"_s;
    texts.iconSize = 44;
    texts.title = u"No flights queued"_s;
    texts.titleSize = 20;
    texts.themedTitle = false;
    texts.text = u"Insert a DJI SD card, drag videos here straight from the file manager, or add a folder of .LRF "
                 u"files (or .MP4+.SRT for LRF-less models like the Neo 2)."_s;
    texts.textName = u"emptyDescription"_s;
    texts.wrapWidth = 440;
    texts.margins = QMargins(40, 20, 40, 20);
    StatusPage* empty = StatusPage::empty(texts, nullptr);
    connect(empty->addAction(u"Add Files…"_s, u"emptyAddFiles"_s), &QPushButton::clicked, this,
            &IngestWindowView::pickFiles);
    connect(empty->addAction(u"Add Folder…"_s, u"emptyAddFolder"_s), &QPushButton::clicked, this,
            &IngestWindowView::pickFolder);
    return empty;
}

// The button's object name is looked up by refreshControls, tabOrder and applyTheme, and the
// icon's by applyTheme, so neither name can be changed here alone.
QWidget* IngestWindowView::makeReadyBanner()
{
    auto* banner = new QWidget;
    banner->setObjectName(u"readyBanner"_s);
    auto* row = bannerRow(banner, 12, 10);
    row->addWidget(symbolLabel(u"readyIcon"_s));
    m_readyText = plainLabel({}, callout(), u"readyText"_s);
    row->addWidget(m_readyText);
    row->addStretch(1);
    auto* start = new QPushButton(u"Start Upload"_s);
    start->setObjectName(u"readyStartButton"_s);
    // A shortcut, so Return starts the upload without the button holding the focus, as long as the
    // banner is visible.
    start->setShortcut(QKeySequence(Qt::Key_Return)); // the default action
    connect(start, &QPushButton::clicked, this, [this] {
        if (m_queue)
            m_queue->start();
    });
    ClickGuard::guard(start); // the list grows under the pointer as the banner goes
    row->addWidget(start);
    return banner;
}

// refreshControls sets its icon and tint from whether any flight failed. The text wraps and takes
// the row's spare width, which pushes both buttons to the right.
QWidget* IngestWindowView::makeFinishedBanner()
{
    auto* banner = new QWidget;
    banner->setObjectName(u"finishedBanner"_s);
    auto* row = bannerRow(banner, 12, 10);
    m_finishedIcon = symbolLabel(u"finishedIcon"_s);
    row->addWidget(m_finishedIcon);
    m_finishedText = plainLabel({}, callout(), u"finishedText"_s);
    m_finishedText->setWordWrap(true);
    row->addWidget(m_finishedText, 1);
    auto* show = new QPushButton(u"Show My Flights"_s);
    show->setObjectName(u"showMyFlightsButton"_s);
    connect(show, &QPushButton::clicked, this, &IngestWindowView::showMyFlights);
    auto* close = new QPushButton(u"Close"_s);
    close->setObjectName(u"closeButton"_s);
    // Closes the top-level window that holds the view, not just the view.
    connect(close, &QPushButton::clicked, this, [this] { window()->close(); });
    row->addWidget(show);
    row->addWidget(close);
    return banner;
}

QWidget* IngestWindowView::makeBottomBar()
{
    m_bottomBar = new QWidget;
    m_bottomBar->setObjectName(u"bottomBar"_s);
    // Auto-fill lets the Window colour that applyTheme puts in the bar's palette paint its
    // background.
    m_bottomBar->setAutoFillBackground(true);
    auto* row = bannerRow(m_bottomBar, 10, 8);
    m_summary = plainLabel({}, callout(), u"summaryText"_s);
    row->addWidget(m_summary);
    // Whole on as many lines as it takes: the run's reason is what the pilot acts on.
    m_lastError = new WrappedText;
    m_lastError->setObjectName(u"lastErrorText"_s);
    m_lastError->setFont(callout());
    row->addWidget(m_lastError, 1);
    row->addStretch(0);
    // Shown by refreshBottomBar while the intake is still adding flights.
    m_scanning = new BusyIndicator;
    m_scanning->setObjectName(u"scanningIndicator"_s);
    m_scanning->setFixedSize(16, 16);
    row->addWidget(m_scanning);
    m_gauge = new CapacityGauge;
    m_gauge->setObjectName(u"storageGauge"_s);
    // A range of 0 to 1000 gives the fill steps of a tenth of a percent; refreshBottomBar scales
    // the fraction by 1000.
    m_gauge->setRange(0, 1000);
    m_gauge->setFixedSize(200, 6);
    row->addWidget(m_gauge);
    m_storage = plainLabel({}, Font::mono(11), u"storageText"_s);
    row->addWidget(m_storage);
    return m_bottomBar;
}

// Built afresh each time refreshCards runs, using the current theme's colours, which is why
// applyTheme calls refreshCards. The volume path is kept as a property and captured by value in
// the button's handler, so each banner scans its own card even after m_cardVolumes changes.
QWidget* IngestWindowView::makeCardBanner(const QString& volume)
{
    const Theme theme = Theme::of(this);
    auto* banner = new QWidget;
    banner->setObjectName(u"cardBanner"_s);
    banner->setProperty("volume", volume);
    IngestStyle::setTint(banner, theme.info, 0.1, theme.screenBg);
    auto* row = bannerRow(banner, 12, 8);
    auto* icon = symbolLabel(u"cardIcon"_s);
    IngestStyle::setSymbol(icon, u"sdcard.fill"_s, theme.text, 20);
    row->addWidget(icon);
    // The name in bold, as plain text: a card's name is never read as markup.
    auto* prefix = plainLabel(u"SD card detected: "_s, Font::system(13), u"cardPrefix"_s);
    // dirName gives the last part of the path, so a volume at /media/user/CARD is shown as CARD.
    auto* name = plainLabel(QDir(volume).dirName(), Font::system(13, QFont::Bold), u"cardName"_s);
    auto* text = new QHBoxLayout;
    text->setSpacing(0);
    text->addWidget(prefix);
    text->addWidget(name);
    row->addLayout(text);
    row->addStretch(1);
    auto* scan = new QPushButton(u"Scan for Flights"_s);
    scan->setObjectName(u"scanCardButton"_s);
    scan->setStyleSheet(IngestStyle::prominentStyle(theme));
    connect(scan, &QPushButton::clicked, this, [this, volume] { scanCard(volume); });
    row->addWidget(scan);
    return banner;
}

// Tool problems and rows are settled before refreshControls, which reads toolProblems and the
// queue to choose the banners. applyTheme runs last and itself calls refreshCards and
// refreshControls again.
void IngestWindowView::refreshAll()
{
    refreshToolProblems();
    refreshCards();
    refreshRows();
    refreshControls();
    applyTheme();
}

void IngestWindowView::refreshToolProblems()
{
    // Calling takeAt(0) until it returns null empties the layout. The item wrappers are deleted
    // here, and the labels go through dropLater.
    while (QLayoutItem* item = m_toolsLines->takeAt(0)) {
        dropLater(item->widget());
        delete item;
    }
    for (const QString& problem : std::as_const(toolProblems())) {
        auto* line = plainLabel(u"\u2022 "_s + problem, callout(), u"toolProblemLine"_s);
        line->setWordWrap(true);
        m_toolsLines->addWidget(line);
    }
    // Hidden while there are no problems, so the heading never shows on its own.
    m_toolsBanner->setVisible(!toolProblems().isEmpty());
}

void IngestWindowView::refreshCards()
{
    // A banner's own "Scan for Flights" may be what removed its card.
    while (QLayoutItem* item = m_cardsLayout->takeAt(0)) {
        dropLater(item->widget());
        delete item;
    }
    for (const QString& volume : std::as_const(m_cardVolumes))
        m_cardsLayout->addWidget(makeCardBanner(volume));
    // An empty container is hidden so that it adds no height.
    m_cards->setVisible(!m_cardVolumes.isEmpty());
    // Fresh banners would otherwise come after everything else in the default Tab order.
    refreshTabOrder();
}

// Rebuilds the list to match the queue's items in their order. It reuses the row widget of each id
// that was already shown and makes new rows only for new ids.
void IngestWindowView::refreshRows()
{
    // Without a queue, the list is empty and the empty state shows.
    const QList<IngestQueue::Item> items = m_queue ? m_queue->items() : QList<IngestQueue::Item>();
    QHash<QString, IngestItemRow*> kept;
    // Only the layout's wrappers are deleted; the row widgets stay alive in m_rows for reuse.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0))
        delete item;
    for (const IngestQueue::Item& item : items) {
        // take removes the reused row from m_rows, so after the loop m_rows holds only the rows
        // whose items have left the queue.
        IngestItemRow* row = m_rows.take(item.id);
        if (!row) {
            // A row is connected only once, when it is made, so a reused row never gets a second
            // removeClicked connection.
            row = new IngestItemRow(m_thumbnails);
            connect(row, &IngestItemRow::removeClicked, this, [this](const QString& id) {
                if (m_queue)
                    m_queue->remove(id);
            });
        }
        // m_queue is non-null here: without a queue, items is empty and the loop does not run.
        row->setItem(item, m_queue->removing(item.id));
        m_rowsLayout->addWidget(row);
        kept.insert(item.id, row);
    }
    // A row's own remove button may be what took its item away. The focus on a row that goes moves to the row now
    // in its place, else to the row above, else to the window's first control.
    IngestItemRow* focusedGone = nullptr;
    // Looked for before the gone rows are dropped, while focusWidget may still be inside one of
    // them.
    for (IngestItemRow* gone : std::as_const(m_rows)) {
        if (gone->isAncestorOf(QApplication::focusWidget()))
            focusedGone = gone;
    }
    QWidget* focusNext = nullptr;
    if (focusedGone) {
        // Example: with shown order a, b, c and the focus in b's row, if only b went, c's remove
        // button takes the focus; if b and c went, a's does; if all three went, the first widget
        // of the new Tab order takes it.
        const qsizetype at = m_shownOrder.indexOf(focusedGone->id());
        for (qsizetype i = at + 1; i < m_shownOrder.size() && !focusNext; ++i)
            if (IngestItemRow* row = kept.value(m_shownOrder[i]))
                focusNext = row->removeButton();
        for (qsizetype i = at - 1; i >= 0 && !focusNext; --i)
            if (IngestItemRow* row = kept.value(m_shownOrder[i]))
                focusNext = row->removeButton();
    }
    for (IngestItemRow* gone : std::as_const(m_rows))
        dropLater(gone);
    m_rows = kept;
    // Recorded for the next pass, which looks up where a vanished focused row stood.
    m_shownOrder.clear();
    for (const IngestQueue::Item& item : items)
        m_shownOrder << item.id;
    m_content->setCurrentWidget(items.isEmpty() ? m_emptyState : static_cast<QWidget*>(m_list));
    // The Tab order is set before the fallback so that tabOrder().value(0) sees the new rows.
    // value(0) is null when there are no widgets, and then no focus is set.
    refreshTabOrder();
    if (focusedGone) {
        if (!focusNext)
            focusNext = tabOrder().value(0);
        if (focusNext)
            focusNext->setFocus(Qt::OtherFocusReason);
    }
}

QList<QWidget*> IngestWindowView::tabOrder() const
{
    // Reading order: the toolbar, the card banners, the list or the empty state, the status banners.
    QList<QWidget*> order;
    for (QAction* action : m_toolbar->actions()) {
        QWidget* button = m_toolbar->widgetForAction(action);
        // & binds tighter than &&, so this tests the TabFocus bit of the policy; buttons that
        // cannot take Tab focus stay out of the chain.
        if (button && button->focusPolicy() & Qt::TabFocus)
            order << button;
    }
    for (int i = 0; i < m_cardsLayout->count(); ++i) {
        if (QWidget* banner = m_cardsLayout->itemAt(i)->widget())
            order << banner->findChild<QPushButton*>(u"scanCardButton"_s);
    }
    // The empty state's buttons and the rows are both listed, whichever page is showing; Tab skips
    // widgets that are not visible.
    for (QPushButton* button : m_emptyState->findChildren<QPushButton*>())
        order << button;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        if (auto* row = qobject_cast<IngestItemRow*>(m_rowsLayout->itemAt(i)->widget()))
            order << row->removeButton();
    }
    // Looked up by name across all descendants, in the order in which the status banners are read.
    for (const QString& name : {u"readyStartButton"_s, u"showMyFlightsButton"_s, u"closeButton"_s})
        order << findChild<QPushButton*>(name);
    order.removeAll(nullptr);
    return order;
}

void IngestWindowView::refreshTabOrder()
{
    // Rows and banners are made after the window's other parts, which would put them last in the Tab order.
    const QList<QWidget*> order = tabOrder();
    // Chains each widget to the next: with order a, b, c, setTabOrder is called for a to b and for
    // b to c. With fewer than two widgets, nothing is set.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Updates one row in place for a change within an item. An id with no row or no item is ignored,
// and the list's structure is left to refreshRows.
void IngestWindowView::refreshRow(const QString& id)
{
    IngestItemRow* row = m_rows.value(id);
    const IngestQueue::Item* item = m_queue ? m_queue->item(id) : nullptr;
    if (row && item)
        row->setItem(*item, m_queue->removing(id));
}

// Sets the toolbar's Start and Stop, the status banners and their texts and colours from the
// queue, then the bottom bar. It does nothing without a queue.
void IngestWindowView::refreshControls()
{
    if (!m_queue)
        return;
    const bool running = m_queue->running();
    // Start and Stop take each other's place: the keyboard on the one that goes (or on the banner's Start) moves
    // to the one that comes, not on to whatever follows in the chain.
    QWidget* const focused = QApplication::focusWidget();
    QWidget* const startButton = m_toolbar->widgetForAction(m_start);
    QWidget* const stopButton = m_toolbar->widgetForAction(m_stop);
    // Read before any visibility changes, because afterwards the focused widget may already be
    // hidden.
    const bool onStartOrStop =
        focused && (focused == startButton || focused == stopButton || m_readyBanner->isAncestorOf(focused));
    m_stop->setVisible(running);
    m_start->setVisible(!running);
    // Enabled when there is anything to upload or retry and there are no tool problems. For
    // example, 0 remaining and 2 retryable still enable it, while any tool problem disables it
    // regardless of the counts.
    m_start->setEnabled(m_queue->remainingCount() + m_queue->retryableCount() > 0 && toolProblems().isEmpty());
    m_toolbar->layout()->activate(); // the toolbar shows and hides its buttons as it lays them out, else later

    const IngestTexts::StatusBanner banner = IngestTexts::statusBanner(*m_queue, toolProblems().isEmpty());
    m_readyBanner->setVisible(banner == IngestTexts::StatusBanner::ready);
    m_finishedBanner->setVisible(banner == IngestTexts::StatusBanner::finished);
    // Focus on a Start or Stop that has just hidden moves to the one that replaced it. If that
    // Start is disabled, the focus moves to Show My Flights when the finished banner is visible;
    // otherwise it stays where it is.
    if (onStartOrStop && !focused->isVisible()) {
        QWidget* next = running ? stopButton : startButton;
        if (!next->isEnabled())
            next = m_finishedBanner->isVisible() ? findChild<QPushButton*>(u"showMyFlightsButton"_s) : nullptr;
        if (next)
            next->setFocus(Qt::OtherFocusReason);
    }
    m_readyText->setText(IngestTexts::readyText(m_queue->remainingCount(), m_queue->uploadedCount()));
    // The banner's button does what the toolbar's does; a screen reader tells the two apart by what it starts.
    if (auto* readyStart = m_readyBanner->findChild<QPushButton*>(u"readyStartButton"_s))
        Accessibility::setName(readyStart, u"Start Upload of %1 flight%2"_s.arg(m_queue->remainingCount())
                                               .arg(m_queue->remainingCount() == 1 ? u""_s : u"s"_s));
    m_finishedText->setText(
        IngestTexts::finishedSummary(m_queue->uploadedCount(), m_queue->skippedCount(), m_queue->failedCount()));
    // Flights added (from a folder or a card, away from the keyboard) or removed, or a run stopped: what is ready
    // now is said as the banner reads ("3 flights ready — nothing has been added yet.").
    const qsizetype items = m_queue->items().size();
    // std::exchange stores the new count and returns the old one, so countChanged is true only on
    // the first refresh after the item count moved.
    const bool countChanged = std::exchange(m_itemsShown, items) != items;
    // m_wasRunning still holds the previous state here, because it is updated only below; putting
    // that update first would lose the just-stopped case. Nothing is said while the view is
    // hidden.
    if (banner == IngestTexts::StatusBanner::ready && (countChanged || (m_wasRunning && !running)) && isVisible())
        Announce::say(this, m_readyText->text());
    // The run's end is said as its banner shows it ("All done — 3 flights added…"), after each flight's own.
    if (std::exchange(m_wasRunning, running) && !running && banner == IngestTexts::StatusBanner::finished)
        Announce::say(this, m_finishedText->text());
    const Theme theme = Theme::of(this);
    // Any failure gives the finished banner the warning colour and icon; otherwise it gets the
    // success ones.
    const bool failed = m_queue->failedCount() > 0;
    const QColor finishedColour = failed ? theme.warning : theme.success;
    IngestStyle::setSymbol(m_finishedIcon, failed ? u"exclamationmark.circle.fill"_s : u"checkmark.circle.fill"_s,
                           finishedColour, 20);
    IngestStyle::setTint(m_finishedBanner, finishedColour, 0.12, theme.screenBg);
    refreshBottomBar();
}

void IngestWindowView::refreshBottomBar()
{
    if (!m_queue)
        return;
    const Theme theme = Theme::of(this);
    m_summary->setText(m_queue->summaryText());
    const std::optional<QString>& error = m_queue->lastError();
    m_lastError->setVisible(error.has_value());
    m_lastError->setText(error.value_or(QString()));
    // The run's failure shows at the window's foot, away from the keyboard: it is said as it comes.
    if (std::exchange(m_errorShown, error) != error && error && isVisible())
        Announce::say(this, *error);
    IngestStyle::setTextColour(m_lastError, theme.danger);
    m_scanning->setVisible(m_intake->adding() > 0);

    const std::optional<FlightUploader::ServerLibrary>& library = m_queue->quota();
    // The gauge and its text show only for a quota above zero, because storageFraction divides by
    // it.
    const bool gauge = library && library->quota > 0;
    m_gauge->setVisible(gauge);
    m_storage->setVisible(gauge);
    if (!gauge)
        return;
    const double fraction = IngestTexts::storageFraction(library->used, library->quota);
    // storageFraction caps the fraction at 1 and max floors it at 0, so the value stays within the
    // gauge's 0 to 1000. For example, 1 GB used of 4 GB gives 0.25, which becomes 250.
    m_gauge->setValue(static_cast<int>(std::max(fraction, 0.0) * 1000));
    // Every change of the queue comes here, several a second while flights upload.
    const QString label = IngestTexts::storageLabel(library->used, library->quota);
    m_gauge->setReading(label);
    m_gauge->setToolTip(label);
    m_storage->setText(IngestTexts::storageText(library->used, library->quota));
}

void IngestWindowView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change, such as a switch between light and dark, derives again the colours that
    // are set in code.
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void IngestWindowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the drop outline covering the whole view, since it sits outside every layout.
    m_dropHighlight->setGeometry(rect());
}

// Sets every colour and icon chosen in code from the current theme. The card banners are rebuilt
// and refreshControls runs again because their colours were fixed when they were made or last
// refreshed.
void IngestWindowView::applyTheme()
{
    const Theme theme = Theme::of(this);
    m_addFiles->setIcon(Icons::icon(u"folder.badge.plus"_s, theme.text));
    m_addFolder->setIcon(Icons::icon(u"folder"_s, theme.text));
    m_stop->setIcon(Icons::icon(u"stop.fill"_s, theme.text));
    m_start->setIcon(Icons::icon(u"arrow.up.circle.fill"_s, theme.accent));
    IngestStyle::setTint(m_toolsBanner, theme.caution, 0.15, theme.screenBg);
    IngestStyle::setSymbol(m_toolsIcon, u"exclamationmark.triangle.fill"_s,
                           theme.isDark ? theme.caution : theme.warning, 16);
    IngestStyle::setTint(m_readyBanner, theme.info, 0.12, theme.screenBg);
    IngestStyle::setSymbol(findChild<QLabel*>(u"readyIcon"_s), u"arrow.up.circle.fill"_s, theme.accent, 20);
    const QString prominent = IngestStyle::prominentStyle(theme);
    for (const QString& name : {u"readyStartButton"_s, u"showMyFlightsButton"_s})
        findChild<QPushButton*>(name)->setStyleSheet(prominent);
    QPalette bar = m_bottomBar->palette();
    bar.setColor(QPalette::Window, theme.surface2);
    m_bottomBar->setPalette(bar);
    IngestStyle::setTextColour(m_summary, theme.muted);
    IngestStyle::setTextColour(m_storage, theme.muted);
    QPalette list = m_listBody->palette();
    list.setColor(QPalette::Window, theme.screenBg);
    m_listBody->setPalette(list);
    // Auto-fill makes the list body paint the Window colour just set behind the card.
    m_listBody->setAutoFillBackground(true);
    refreshCards();
    refreshControls();
}
