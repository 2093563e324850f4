/*
 * Builds the "Cut Story Clips" view over a CutFlowModel: a story list page and a plan page in one
 * stacked layout, the plan page stacking a toolbar, an options bar, two prompts, the clips table,
 * the story video bar and a footer. Every control forwards the user's action to the model,
 * checking m_model before each call. The model's signals drive the refresh methods, and the
 * constructor also calls each refresh once so the view starts from the model's present state. Two
 * local widgets fit their bars to the width they get: OptionsBar wraps its tail onto a second
 * line, and OptionsWithState passes the room left over to the story state.
 */
#include "output/CutWindowView.h"

#include "kit/AccessibleNames.h"
#include "kit/ClickGuard.h"
#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/StatusPage.h"
#include "kit/Theme.h"
#include "kit/WrappedText.h"
#include "output/CutFlowModel.h"
#include "output/OutputWidgets.h"
#include "output/RenderLabels.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;
using Kind = CutPlanRow::Status::Kind;

namespace {

// The icon's name is kept in the "symbol" dynamic property, so the label can later be asked which
// icon it shows.
QLabel* iconLabel(const QString& icon, const QColor& colour, int size = 14)
{
    auto* label = new QLabel;
    label->setPixmap(Icons::pixmap(icon, colour, QSize(size, size), 2.0));
    label->setProperty("symbol", icon);
    return label;
}

// Both colour roles are set, so the colour holds whether the widget paints its text with
// WindowText or with Text.
void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    widget->setPalette(p);
}

// The options bar: the folders and the mode on one line, "Re-cut existing" and the index count after them,
// or on a line of their own when the window is too narrow for one line.
class OptionsBar : public QWidget {
public:
    // The bar starts on one line: head and tail side by side in m_first, with the tail stretching
    // over the width the head leaves.
    OptionsBar()
    {
        setObjectName(u"optionsBar"_s);
        setAutoFillBackground(true);
        m_rows = new QVBoxLayout(this);
        m_rows->setContentsMargins(10, 10, 10, 10);
        m_rows->setSpacing(8);
        m_first = new QHBoxLayout;
        m_first->setSpacing(14);
        m_rows->addLayout(m_first);
        head = new QWidget;
        headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 0, 0, 0);
        headRow->setSpacing(14);
        tail = new QWidget;
        tail->setObjectName(u"optionsTail"_s);
        tailRow = new QHBoxLayout(tail);
        tailRow->setContentsMargins(0, 0, 0, 0);
        tailRow->setSpacing(14);
        m_first->addWidget(head);
        m_first->addWidget(tail, 1);
    }

    QWidget* head;
    QHBoxLayout* headRow;
    QWidget* tail;
    QHBoxLayout* tailRow;

    // The width is the wider of head and tail, not their sum, because the tail can move to a line
    // of its own; with head 500 and tail 200 the bar asks for 520 including its 10-pixel side
    // margins.
    QSize minimumSizeHint() const override
    {
        const QMargins m = m_rows->contentsMargins();
        const int width = std::max(head->minimumSizeHint().width(), tail->minimumSizeHint().width());
        return {width + m.left() + m.right(), QWidget::minimumSizeHint().height()};
    }

protected:
    // Each resize checks whether head, spacing and tail fit beside each other. With margins of 10,
    // a bar 760 wide has room 740; a head of 500, spacing 14 and tail 200 need 714, so one line.
    // At 720 wide the room is 700, and the tail moves to its own line.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const QMargins m = m_rows->contentsMargins();
        const int room = width() - m.left() - m.right();
        const bool oneLine =
            head->minimumSizeHint().width() + m_first->spacing() + tail->minimumSizeHint().width() <= room;
        // A tail that still sits inside m_first is on one line already; returning when nothing
        // changes avoids relaying out the bar on every resize.
        if (oneLine == (m_first->indexOf(tail) >= 0))
            return;
        // The tail is removed from both layouts, since only one of them holds it and removing from
        // the other does nothing; it is then added to the layout the width now calls for.
        m_first->removeWidget(tail);
        m_rows->removeWidget(tail);
        if (oneLine)
            m_first->addWidget(tail, 1);
        else
            m_rows->addWidget(tail);
    }

private:
    QVBoxLayout* m_rows;
    QHBoxLayout* m_first;
};

// A negative spacing keeps the layout's default spacing; the filled background lets the bar paint
// its palette colour behind its children.
QHBoxLayout* barLayout(QWidget* bar, int spacing)
{
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 10, 10, 10);
    if (spacing >= 0)
        layout->setSpacing(spacing);
    bar->setAutoFillBackground(true);
    return layout;
}

// A status cell: an icon and a text in the state's colour, or a bare progress bar.

// The options of a bar with a state at their right, on one line: the room the options leave goes to the state,
// which fits its words and bar to it, so that the bar neither wraps nor changes its height as the state comes.
class OptionsWithState : public QWidget {
public:
    // Options sit at the left and the state at the right, with a stretch between them taking the
    // space the two leave.
    OptionsWithState(QWidget* options, QWidget* state, std::function<void(int room)> fit)
        : m_options(options), m_fit(std::move(fit))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(14);
        row->addWidget(options);
        row->addStretch(1);
        row->addWidget(state);
        setAutoFillBackground(true);
    }

protected:
    // The room is the width minus 20 for the side margins, minus the options' minimum width, minus
    // 14 for the spacing. A bar 800 wide with options needing 500 gives 266. The fit runs only
    // when that number changes; m_room starts at -1, so the first non-negative room is always
    // passed on.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) {
            const int room = width() - 20 - m_options->minimumSizeHint().width() - 14;
            if (room != std::exchange(m_room, room))
                m_fit(room);
        }
        return QWidget::event(event);
    }

private:
    QWidget* m_options;
    std::function<void(int)> m_fit;
    int m_room = -1;
};
} // namespace

// "Done", and how the clip differs from its range when it does (an original that ends sooner).
static QString doneText(const CutPlanRow::Status& status)
{
    // A done status with no message reads "Done"; one with a message, for example "ends sooner",
    // reads "Done — ends sooner".
    return status.message().isEmpty() ? u"Done"_s : u"Done — "_s + status.message();
}

// The status as a screen reader says it: the words the cell shows, "Cutting…" for its bar, a failure's reason.
QString statusText(const CutPlanRow::Status& status)
{
    // The texts match those the cell puts on screen for each kind, so a screen reader and the eye
    // get the same words.
    switch (status.kind()) {
    case Kind::pending:
        return u"Ready"_s;
    case Kind::cutting:
        return u"Cutting…"_s;
    case Kind::done:
        return doneText(status);
    case Kind::failed:
        // The message is copied before its line breaks become spaces, so the reason is read as one
        // line and the status itself is left unchanged.
        return u"Failed: "_s + QString(status.message()).replace(u'\n', u' ');
    case Kind::missingSource:
        return u"No original"_s;
    case Kind::zeroDuration:
        return u"Zero-length"_s;
    case Kind::existing:
        return u"Already cut"_s;
    }
    // Reached only for a value outside the listed kinds; it gives an empty text.
    return {};
}

// Builds a fresh cell widget for one status; the kind decides between an icon with a text, a bare
// progress bar, or a wrapped failure reason.
QWidget* makeStatusCell(const CutPlanRow::Status& status, const Theme& theme)
{
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(5);
    // The label's Ignored horizontal policy keeps a long text from widening the column: it is cut
    // at the cell's edge instead.
    auto addText = [&](const QString& text, const QColor& colour, const QString& icon) {
        if (!icon.isEmpty())
            layout->addWidget(iconLabel(icon, colour));
        auto* label = new QLabel(text);
        label->setObjectName(u"statusText"_s);
        setTextColour(label, colour);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // one line: the short states
        layout->addWidget(label, 1);
    };
    switch (status.kind()) {
    case Kind::pending:
        addText(u"Ready"_s, theme.muted, {});
        break;
    case Kind::cutting: {
        auto* bar = new QProgressBar;
        bar->setObjectName(u"rowProgress"_s);
        // The bar counts in thousandths, and the fraction is clamped first: 0.4237 shows as 423,
        // while 1.2 shows as 1000 and a negative fraction as 0.
        bar->setRange(0, 1000);
        bar->setValue(int(std::clamp(status.fraction(), 0.0, 1.0) * 1000));
        bar->setTextVisible(false);
        bar->setFixedSize(120, 8);
        OutputWidgets::tintTrack(bar, theme.faint);
        layout->addWidget(bar);
        // The stretch after the fixed 120 by 8 bar keeps it at the cell's left edge.
        layout->addStretch();
        break;
    }
    case Kind::done:
        addText(doneText(status), theme.success, u"checkmark.circle.fill"_s);
        break;
    case Kind::failed: {
        // Whole, however narrow the column: the row grows to the lines the reason takes.
        layout->setContentsMargins(6, 4, 6, 4);
        // The icon is aligned to the top, so it stays beside the reason's first line when the
        // reason wraps onto several.
        layout->addWidget(iconLabel(u"xmark.circle.fill"_s, theme.danger), 0, Qt::AlignTop);
        auto* label = new WrappedText(QString(status.message()).replace(u'\n', u' '));
        label->setObjectName(u"statusText"_s);
        setTextColour(label, theme.danger);
        layout->addWidget(label, 1);
        break;
    }
    case Kind::missingSource:
        addText(u"No original"_s, theme.warning, u"questionmark.folder"_s);
        break;
    case Kind::zeroDuration:
        addText(u"Zero-length"_s, theme.muted, {});
        break;
    case Kind::existing:
        addText(u"Already cut"_s, theme.muted, {});
        break;
    }
    // Only failed and done cells get a tooltip, carrying the full message; a done status without a
    // message leaves the tooltip empty, and Qt shows none.
    cell->setToolTip(status.kind() == Kind::failed || status.kind() == Kind::done ? status.message() : QString());
    return cell;
}

// The list page is added first and the plan page second, so they sit at indexes 0 and 1 of
// m_pages.
CutWindowView::CutWindowView(CutFlowModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(u"CutWindowView"_s);
    setWindowTitle(u"Cut Story Clips"_s);
    setMinimumSize(720, 480);
    m_pages = new QStackedLayout(this);
    m_listPage = buildListPage();
    m_planPage = buildPlanPage();
    m_pages->addWidget(m_listPage);
    m_pages->addWidget(m_planPage);

    connect(model, &CutFlowModel::reelsChanged, this, &CutWindowView::refreshList);
    connect(model, &CutFlowModel::selectionChanged, this, &CutWindowView::refreshMode);
    connect(model, &CutFlowModel::rowsChanged, this, &CutWindowView::refreshTable);
    connect(model, &CutFlowModel::rowStatusChanged, this, &CutWindowView::refreshRow);
    connect(model, &CutFlowModel::foldersChanged, this, &CutWindowView::refreshFolders);
    connect(model, &CutFlowModel::optionsChanged, this, &CutWindowView::refreshOptions);
    // A change in the index count refreshes the folders, as the folder refresh is what answers it.
    connect(model, &CutFlowModel::indexCountChanged, this, &CutWindowView::refreshFolders);
    connect(model, &CutFlowModel::tracksChanged, this, &CutWindowView::refreshTracks);
    connect(model, &CutFlowModel::stitchChanged, this, &CutWindowView::refreshStitch);
    connect(model, &CutFlowModel::revealUnanswered, this, &CutWindowView::showRevealUnanswered);
    connect(model, &CutFlowModel::runningChanged, this, &CutWindowView::refreshRunning);
    connect(model, &CutFlowModel::errorChanged, this, &CutWindowView::refreshError);
    // A tool problem is answered by refreshing the counts, the refresh that handles it.
    connect(model, &CutFlowModel::toolProblemChanged, this, &CutWindowView::refreshCounts);

    // The theme is applied before the refreshes, and the refreshes run here because the signals
    // above only report later changes.
    applyTheme();
    refreshList();
    refreshMode();
    refreshFolders();
    refreshTracks();
    refreshOptions();
    refreshTable();
    refreshStitch();
    refreshRunning();
}

CutWindowView::~CutWindowView() = default;

// ---- building

QWidget* CutWindowView::buildListPage()
{
    // The list and its empty-state page share one stacked layout in StackAll mode, so both are
    // shown at once.
    auto* page = new QWidget;
    page->setObjectName(u"storyListPage"_s);
    auto* stack = new QStackedLayout(page);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_list = new QListWidget;
    m_list->setObjectName(u"storyList"_s);
    m_list->setAccessibleName(u"Stories"_s);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_list, &QListWidget::itemClicked, this, &CutWindowView::chooseStory);
    // The arrows move in the list; Return or Enter chooses the story there, as a click does.
    m_list->installEventFilter(this);

    StatusPage::Empty texts;
    texts.icon = u"film.stack"_s;
    texts.iconSize = 44;
    texts.title = u"No reels yet"_s;
    texts.themedTitle = false;
    texts.text = u"Build a reel on the web, iPad, or in Reels first."_s;
    texts.textName = u"emptyDescription"_s;
    texts.textSize = 0;
    texts.spacing = -1;
    texts.spanning = true;
    m_empty = StatusPage::empty(texts, nullptr);
    // The empty page lies on top of the list but lets the mouse through, so clicks still reach the
    // list beneath it.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(m_list);
    stack->addWidget(m_empty);
    m_empty->raise();
    return page;
}

void CutWindowView::chooseStory(QListWidgetItem* item)
{
    // A null item gives row -1; the bounds check also drops a row the model's reel list no longer
    // has, so only a real reel is selected.
    const int row = item ? m_list->row(item) : -1;
    if (m_model && row >= 0 && row < m_model->reels().size())
        m_model->startSelectingReel(m_model->reels().at(row));
}

// One filter serves two widgets: a resized table refits its label column, and Return or Enter in
// the list chooses the current story.
bool CutWindowView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::Resize)
        fitLabelColumn();
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_list->currentItem()) {
            chooseStory(m_list->currentItem());
            // Returning true consumes the key, so the list does not also handle Return or Enter
            // itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* CutWindowView::buildPlanPage()
{
    auto* page = new QWidget;
    page->setObjectName(u"planPage"_s);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_toolbar = new QToolBar;
    m_toolbar->setObjectName(u"planToolbar"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->setIconSize(QSize(16, 16));
    m_back = m_toolbar->addAction(Icons::icon(u"chevron.left"_s, Theme::of(this).text), u"Back"_s);
    m_back->setObjectName(u"backAction"_s);
    // The expanding spacer pushes the run and Stop actions to the toolbar's right end, away from
    // Back.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_runAction = m_toolbar->addAction(QString());
    m_runAction->setObjectName(u"runAction"_s);
    m_stopAction = m_toolbar->addAction(u"Stop"_s);
    m_stopAction->setObjectName(u"stopAction"_s);
    // Stop answers the platform's Cancel key as well as a click.
    m_stopAction->setShortcut(QKeySequence::Cancel);
    connect(m_back, &QAction::triggered, this, [this] {
        if (m_model)
            m_model->clearPlan();
    });
    connect(m_runAction, &QAction::triggered, this, [this] {
        if (m_model)
            m_model->run();
    });
    connect(m_stopAction, &QAction::triggered, this, [this] {
        if (m_model)
            m_model->stop();
    });

    FocusRing::reachButtons(m_toolbar);
    // Stop takes the run button's place under the pointer, and the run button Stop's; Back uncovers the story list.
    for (QAction* action : {m_back, m_runAction, m_stopAction})
        ClickGuard::guard(m_toolbar->widgetForAction(action));
    column->addWidget(m_toolbar);
    column->addWidget(buildOptionsBar());
    column->addWidget(buildPrompt(&m_savePrompt, u"savePrompt"_s, &m_saveLabel, u"folder.badge.questionmark"_s,
                                  &m_chooseSave, u"Choose Save Folder…"_s));
    m_saveLabel->setText(u"Choose where to save the cut clips — the folder is remembered for next time."_s);
    column->addWidget(buildPrompt(&m_missingPrompt, u"missingPrompt"_s, &m_missingLabel, u"questionmark.folder"_s,
                                  &m_searchAnother, u"Search Another Folder…"_s));
    connect(m_chooseSave, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->askForOutputRoot();
    });
    connect(m_searchAnother, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->askForOriginals(true);
    });

    // Five columns: number, label, range, output and status, in the order of the header labels
    // below.
    m_table = new QTableWidget(0, 5);
    m_table->setObjectName(u"planTable"_s);
    m_table->setAccessibleName(u"Clips"_s);
    m_table->setHorizontalHeaderLabels({u"#"_s, u"Label"_s, u"In → Out"_s, u"Output"_s, u"Status"_s});
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A Tab stop, so that a screen reader goes through the rows and their states with the arrow keys.
    m_table->setFocusPolicy(Qt::StrongFocus);
    m_table->setTabKeyNavigation(false); // the arrows go through the cells; Tab goes on past the table
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setWordWrap(false);
    QHeaderView* header = m_table->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    // The number column is fixed at 28 pixels, which is also the smallest size any section may
    // take.
    header->resizeSection(0, 28);
    // The status takes what the window gives beyond the others: a failure's reason needs the room more than the
    // label, which keeps the width of its text up to a share of the table.
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(4, QHeaderView::Stretch);
    header->setMinimumSectionSize(28);
    // When the status column changes width, every row's height is fitted again, since a failure's
    // reason wraps to that width.
    connect(header, &QHeaderView::sectionResized, this, [this](int section) {
        if (section != 4)
            return;
        for (int row = 0; row < m_table->rowCount(); ++row)
            fitRowHeight(row);
    });
    // The filter watches the table's resizes, which refit the label column through eventFilter.
    m_table->installEventFilter(this);
    column->addWidget(m_table, 1);
    column->addWidget(buildStoryBar());
    column->addWidget(buildFooter());
    return page;
}

QWidget* CutWindowView::buildOptionsBar()
{
    auto* bar = new OptionsBar;
    QHBoxLayout* row = bar->headRow;
    // Each option becomes a title and its control, paired 6 pixels apart, in the head row of the
    // bar.
    auto labelled = [row](const QString& title, QWidget* value) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(6);
        pair->addWidget(new QLabel(title));
        pair->addWidget(value);
        row->addLayout(pair);
    };
    m_originals = new QPushButton;
    m_originals->setObjectName(u"originalsButton"_s);
    m_saveTo = new QPushButton;
    m_saveTo->setObjectName(u"saveToButton"_s);
    labelled(u"Originals"_s, m_originals);
    labelled(u"Save to"_s, m_saveTo);
    connect(m_originals, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->askForOriginals(false);
    });
    connect(m_saveTo, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->askForOutputRoot();
    });

    // Radio buttons, as the same choice reads in Settings: a screen reader hears a group of two with the checked one.
    auto* segments = new QWidget;
    segments->setObjectName(u"modePicker"_s);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(12);
    m_mode = new QButtonGroup(this);
    m_mode->setExclusive(true);
    const QStringList names{u"Frame-accurate"_s, u"Fast (±1–2 s)"_s};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QRadioButton(names[i]);
        button->setObjectName(i == 0 ? u"modeAccurate"_s : u"modeFast"_s);
        // Button ids are 0 for frame-accurate and 1 for fast, so setFast receives whether id 1 was
        // clicked.
        m_mode->addButton(button, i);
        segmentRow->addWidget(button);
    }
    // idClicked, like the checkboxes' clicked and the music box's activated, fires only for the
    // user's own choice; state set from the model does not send the value back.
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_model)
            m_model->setFast(id == 1);
    });
    labelled(u"Mode"_s, segments);
    row->addStretch(1); // the options stay together when "Re-cut existing" has a line of its own

    // "Re-cut existing" and the index count go into the tail, the part OptionsBar moves to a line
    // of its own when the window is too narrow.
    m_force = new QCheckBox(u"Re-cut existing"_s);
    m_force->setObjectName(u"forceToggle"_s);
    connect(m_force, &QCheckBox::clicked, this, [this](bool on) {
        if (m_model)
            m_model->setForce(on);
    });
    bar->tailRow->addWidget(m_force);
    bar->tailRow->addStretch(1);
    m_indexed = new QLabel;
    m_indexed->setObjectName(u"indexedLabel"_s);
    bar->tailRow->addWidget(m_indexed);
    return bar;
}

// Writes the prompt, its label and its button through the pointers it is given, so the caller
// keeps them as members. It names the parts after objectName: "savePrompt" gives "savePromptIcon",
// "savePromptText" and "savePromptButton".
QWidget* CutWindowView::buildPrompt(QWidget** holder, const QString& objectName, QLabel** label, const QString& icon,
                                    QPushButton** button, const QString& buttonText)
{
    auto* prompt = new QWidget;
    prompt->setObjectName(objectName);
    auto* row = barLayout(prompt, -1);
    auto* symbol = iconLabel(icon, Theme::of(this).text, 16);
    symbol->setObjectName(objectName + u"Icon"_s);
    row->addWidget(symbol);
    *label = new QLabel;
    (*label)->setObjectName(objectName + u"Text"_s);
    (*label)->setWordWrap(true);
    row->addWidget(*label, 1);
    *button = new QPushButton(buttonText);
    (*button)->setObjectName(objectName + u"Button"_s);
    row->addWidget(*button);
    *holder = prompt;
    return prompt;
}

QWidget* CutWindowView::buildStoryBar()
{
    auto* options = new QWidget;
    auto* row = new QHBoxLayout(options);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    m_makeStory = new QCheckBox(u"Also make the story video"_s);
    m_makeStory->setObjectName(u"makeStoryToggle"_s);
    connect(m_makeStory, &QCheckBox::clicked, this, [this](bool on) {
        if (m_model)
            m_model->setMakeStory(on);
    });
    row->addWidget(m_makeStory);
    auto* musicPair = new QHBoxLayout;
    musicPair->setSpacing(6);
    auto* musicLabel = new QLabel(u"Music"_s);
    musicPair->addWidget(musicLabel);
    AccessibleNames::install(); // the box reads by its label, not its choice
    m_music = new QComboBox;
    m_music->setObjectName(u"musicPicker"_s);
    m_music->setAccessibleName(u"Music"_s);
    musicLabel->setBuddy(m_music); // what names the box for a screen reader on Linux
    m_music->setMaximumWidth(340);
    m_music->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each entry's data holds the track value handed to setTrack; a negative index, meaning no
    // entry, is ignored.
    connect(m_music, &QComboBox::activated, this, [this](int index) {
        if (m_model && index >= 0)
            m_model->setTrack(m_music->itemData(index).toString());
    });
    musicPair->addWidget(m_music);
    row->addLayout(musicPair);
    m_vertical = new QCheckBox(u"Vertical"_s);
    m_vertical->setObjectName(u"verticalToggle"_s);
    m_vertical->setToolTip(u"A 9:16 story for phones and social feeds, cut from the middle of every shot — whatever "
                           u"sits near the left or right edges leaves the frame. Made from your originals, so it "
                           u"stays sharp."_s);
    connect(m_vertical, &QCheckBox::clicked, this, [this](bool on) {
        if (m_model)
            m_model->setStoryVertical(on);
    });
    row->addWidget(m_vertical);

    // Three state widgets share one line at the bar's right: the running bar with its percentage,
    // the done notice with Reveal, and the failure text.
    m_stitchRunning = new QWidget;
    m_stitchRunning->setObjectName(u"stitchRunning"_s);
    auto* running = new QHBoxLayout(m_stitchRunning);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(6);
    m_stitchBar = new SlidingBusyBar;
    m_stitchBar->setObjectName(u"stitchBar"_s);
    // The story bar counts in thousandths, the same scale as the rows' progress bars.
    m_stitchBar->setRange(0, 1000);
    m_stitchBar->setTextVisible(false);
    m_stitchBar->setFixedSize(160, 8);
    m_stitchPercent = new QLabel;
    m_stitchPercent->setObjectName(u"stitchPercent"_s);
    running->addWidget(m_stitchBar);
    running->addWidget(m_stitchPercent);

    m_stitchDone = new QWidget;
    m_stitchDone->setObjectName(u"stitchDone"_s);
    auto* done = new QHBoxLayout(m_stitchDone);
    done->setContentsMargins(0, 0, 0, 0);
    m_stitchDoneIcon = iconLabel(u"checkmark.circle.fill"_s, Theme::of(this).success);
    auto* doneText = new QLabel(u"Story video done"_s);
    doneText->setObjectName(u"stitchDoneText"_s);
    auto* reveal = new QPushButton(u"Reveal"_s);
    reveal->setObjectName(u"revealStoryButton"_s);
    connect(reveal, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->revealStoryVideo();
    });
    done->addWidget(m_stitchDoneIcon);
    done->addWidget(doneText);
    done->addWidget(reveal);

    m_stitchFailed = new QWidget;
    m_stitchFailed->setObjectName(u"stitchFailed"_s);
    auto* failed = new QHBoxLayout(m_stitchFailed);
    failed->setContentsMargins(0, 0, 0, 0);
    m_stitchFailedIcon = iconLabel(u"xmark.circle.fill"_s, Theme::of(this).danger);
    m_stitchFailedText = new QLabel;
    m_stitchFailedText->setObjectName(u"stitchFailedText"_s);
    // The failure text is held to 420 pixels, so a long reason cannot push the options out of the
    // bar.
    m_stitchFailedText->setMaximumWidth(420);
    // Tab reaches the failure, read whole, as the pointer's tooltip shows it; a click leaves the keys where they are.
    m_stitchFailedText->setFocusPolicy(Qt::TabFocus);
    failed->addWidget(m_stitchFailedIcon);
    failed->addWidget(m_stitchFailedText);

    auto* state = new QWidget;
    state->setObjectName(u"stitchState"_s);
    auto* states = new QHBoxLayout(state);
    states->setContentsMargins(0, 0, 0, 0);
    states->addWidget(m_stitchRunning);
    states->addWidget(m_stitchDone);
    states->addWidget(m_stitchFailed);
    // The states are as tall as the options, so that the line keeps its height whichever shows.
    state->setFixedHeight(options->sizeHint().height());
    // The story bar hands each new room to fitStoryState, which fits the state to the width the
    // options leave.
    m_storyBar = new OptionsWithState(options, state, [this](int room) { fitStoryState(room); });
    m_storyBar->setObjectName(u"storyBar"_s);
    return m_storyBar;
}

// The footer holds the clip counts, the tool problem that wraps over the width between them, and
// the button that shows the reel's folder.
QWidget* CutWindowView::buildFooter()
{
    m_footer = new QWidget;
    m_footer->setObjectName(u"footer"_s);
    auto* row = barLayout(m_footer, -1);
    m_counts = new QLabel;
    m_counts->setObjectName(u"footerCounts"_s);
    row->addWidget(m_counts);
    m_toolProblem = new QLabel;
    m_toolProblem->setObjectName(u"toolProblem"_s);
    m_toolProblem->setWordWrap(true);
    row->addWidget(m_toolProblem, 1);
    row->addStretch();
    m_reveal = new QPushButton(u"Show in File Manager"_s);
    m_reveal->setObjectName(u"revealFolderButton"_s);
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->revealReelFolder();
    });
    row->addWidget(m_reveal);
    return m_footer;
}
