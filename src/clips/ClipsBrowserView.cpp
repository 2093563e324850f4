/*
 * Builds the Clips screen: a header of grouping, filter chips, Play all and Select, a pool
 * summary, a stacked area of loading, error, empty and grid pages, and a selection bar for making
 * stories. A ClipsBrowserStore owns the pool; its poolChanged signal rebuilds the grouping index
 * and summary, and recompute() derives the shown positions and groups, hands pointers to them to
 * the grid, and refreshes the header, content page and bar. Picks are clip identities, kept only
 * while selecting. Tapping a tile either toggles a pick or opens a ClipLightboxView that reads the
 * shown clips back through guarded callbacks. Grouping and filter choices persist in Defaults
 * across sessions.
 */
#include "clips/ClipsBrowserView.h"

#include "clips/ClipLightboxView.h"

#include "clips/CapsuleButton.h"
#include "clips/ClipSelection.h"
#include "clips/ClipsBrowserStore.h"
#include "clips/ClipsGrid.h"
#include "core/Defaults.h"
#include "kit/Accessibility.h"
#include "kit/Announce.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/SegmentRow.h"
#include "kit/StatusPage.h"
#include "kit/Theme.h"
#include "kit/ToastView.h"
#include "kit/VideoFailure.h"
#include "library/APIClient.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Creates a child label with its font and an object name.
QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent, const QString& name)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setObjectName(name);
    return label;
}

// QLabel draws its text in WindowText, so this recolours the text without a style sheet.
void setInk(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The selection bar's ground: a thin translucent material with a hairline along its top edge.
class BarFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The opaque screen colour goes down first so the 0.86-alpha surface blends over it rather
    // than over whatever lies behind the bar.
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        QColor material = theme.surface;
        material.setAlphaF(0.86);
        p.fillRect(rect(), theme.screenBg);
        p.fillRect(rect(), material);
        p.fillRect(QRect(0, 0, width(), 1), theme.hairline);
    }
};

} // namespace

// Uses the shared Defaults store for the saved grouping and filter.
ClipsBrowserView::ClipsBrowserView(std::shared_ptr<const APIClient> client, std::function<void()> onStoryCreated,
                                   QWidget* parent)
    : ClipsBrowserView(std::move(client), std::move(onStoryCreated), Defaults::shared(), parent)
{
}

ClipsBrowserView::ClipsBrowserView(std::shared_ptr<const APIClient> client, std::function<void()> onStoryCreated,
                                   Defaults& defaults, QWidget* parent)
    : QWidget(parent), m_store(new ClipsBrowserStore(client, this)), m_onStoryCreated(std::move(onStoryCreated)),
      m_defaults(defaults)
{
    setObjectName(u"ClipsBrowserView"_s);
    setAutoFillBackground(true);
    // Saved names are read back into modes; the header's picker and chips reflect them once
    // updateHeader runs.
    m_group = ClipGrouping::groupModeFromName(m_defaults.string(groupKey));
    m_filter = ClipGrouping::filterFromName(m_defaults.string(filterKey));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setContentsMargins(16, 0, 16, 8);
    m_summary = makeLabel({}, Font::mono(12), this, u"summary"_s);
    summaryRow->addWidget(m_summary);
    summaryRow->addStretch(1);
    column->addLayout(summaryRow);
    // The grid must exist before buildContent(), which adds it as the stack's last page; `client`
    // was already copied into the store, so moving it here is fine.
    m_grid = new ClipsGrid(std::move(client), this);
    column->addWidget(buildContent(), 1);
    column->addWidget(buildSelectionBar());

    // The toast overlay draws over this widget and follows the store's toast.
    new ToastView(this, &m_store->toast());
    auto* refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, &ClipsBrowserView::reload);
    // The content page follows both loading and failure; loadEnded is connected after
    // updateContent, so the page is current when it runs.
    connect(m_store, &ClipsBrowserStore::poolChanged, this, &ClipsBrowserView::poolChanged);
    connect(m_store, &ClipsBrowserStore::loadingChanged, this, &ClipsBrowserView::updateContent);
    connect(m_store, &ClipsBrowserStore::loadingChanged, this, &ClipsBrowserView::loadEnded);
    connect(m_store, &ClipsBrowserStore::storyMade, this, &ClipsBrowserView::storyMade);
    connect(m_store, &ClipsBrowserStore::loadFailedChanged, this, &ClipsBrowserView::updateContent);
    connect(m_grid, &ClipsGrid::tileActivated, this, &ClipsBrowserView::tileTapped);
    // Presenting goes through the signal so that the lightbox request can also be observed from
    // outside.
    connect(this, &ClipsBrowserView::lightboxRequested, this, &ClipsBrowserView::presentLightbox);
    // applyTheme needs the header and bar widgets built above; recompute then lays out the
    // still-empty index.
    applyTheme();
    recompute();
}

ClipsBrowserView::~ClipsBrowserView() = default;

QWidget* ClipsBrowserView::buildHeader()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"header"_s);
    scroll->setAccessibleName(u"Clips"_s);
    // Its controls are the Tab stops; the area that scrolls them is none, or a reader meets a silent stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // Both scroll bars are off, so the fixed-height strip can be scrolled but shows no bars.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* bar = new QWidget(scroll);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 4);
    row->setSpacing(10);

    std::vector<std::pair<ClipsGroupMode, QString>> groupings;
    for (ClipsGroupMode mode : ClipGrouping::groupModes)
        groupings.emplace_back(mode, ClipGrouping::label(mode));
    m_groupPicker = SegmentRow::make<ClipsGroupMode>(
        std::move(groupings), [this] { return m_group; }, [this](ClipsGroupMode mode) { setGroupMode(mode); }, bar);
    m_groupPicker->setObjectName(u"groupPicker"_s);
    m_groupPicker->setAccessibleName(u"Grouping"_s);
    m_groupPicker->setFixedWidth(210);
    row->addWidget(m_groupPicker);
    m_divider = new QWidget(bar);
    m_divider->setFixedSize(1, 22);
    m_divider->setAutoFillBackground(true);
    row->addWidget(m_divider);
    // m_chips is filled in ClipGrouping::filters order; updateHeader matches chips to filters by
    // that index.
    for (ClipsFilter filter : ClipGrouping::filters) {
        auto* chip = new CapsuleButton(ClipGrouping::label(filter), {}, bar);
        chip->setObjectName(u"chip-"_s + ClipGrouping::name(filter));
        Accessibility::setChoice(chip, QAccessible::RadioButton);
        // Beside the grouping's own "All".
        if (filter == ClipsFilter::all)
            chip->setAccessibleName(u"All clips"_s);
        connect(chip, &CapsuleButton::clicked, this, [this, filter] { chipClicked(filter); });
        m_chips.append(chip);
        row->addWidget(chip);
    }
    row->addSpacerItem(new QSpacerItem(12, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_playAllButton = new CapsuleButton(u"Play all"_s, u"play.fill"_s, bar);
    m_playAllButton->setObjectName(u"playAll"_s);
    connect(m_playAllButton, &CapsuleButton::clicked, this, &ClipsBrowserView::playAllClips);
    row->addWidget(m_playAllButton);
    m_selectButton = new CapsuleButton(u"Select"_s, {}, bar);
    m_selectButton->setObjectName(u"select"_s);
    connect(m_selectButton, &CapsuleButton::clicked, this, &ClipsBrowserView::toggleSelecting);
    row->addWidget(m_selectButton);

    scroll->setWidget(bar);
    scroll->viewport()->setAutoFillBackground(false);
    bar->setAutoFillBackground(false);
    // The top margin, the 32-pixel control height and the bottom margin: 10 + 32 + 4 = 46.
    scroll->setFixedHeight(10 + 32 + 4);
    return scroll;
}

QWidget* ClipsBrowserView::buildContent()
{
    m_content = new QStackedWidget(this);

    // Page order loading, error, empty, grid is the order contentState() names and the indices the
    // page choice in updateContent relies on.
    m_content->addWidget(StatusPage::loading(u"Loading…"_s, m_content));
    m_errorPage = StatusPage::failed({u"Couldn't load your clips."_s, u"wifi.exclamationmark"_s}, m_content);
    connect(m_errorPage, &StatusPage::retried, this, &ClipsBrowserView::reload);
    m_content->addWidget(m_errorPage);

    StatusPage::Empty texts;
    texts.title = u"No clips yet."_s;
    texts.titleSize = 17;
    texts.text = u"Mark some in a flight, or let Vistrane suggest them —\nnew flights get suggestions automatically."_s;
    texts.textSize = 13.5;
    texts.spacing = 6;
    m_content->addWidget(StatusPage::empty(texts, m_content));

    m_content->addWidget(m_grid);
    return m_content;
}

QWidget* ClipsBrowserView::buildSelectionBar()
{
    m_selectionBar = new BarFrame(this);
    m_selectionBar->setObjectName(u"selectionBar"_s);
    auto* row = new QHBoxLayout(m_selectionBar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    m_pickCount = makeLabel({}, Font::mono(13, QFont::DemiBold), m_selectionBar, u"pickCount"_s);
    m_mixWarning = makeLabel(ClipSelection::mixWarning, Font::system(12.5), m_selectionBar, u"mixWarning"_s);
    m_makeStoryButton = new CapsuleButton(u"Make a story"_s, u"sparkles"_s, m_selectionBar);
    m_makeStoryButton->setObjectName(u"makeStory"_s);
    connect(m_makeStoryButton, &CapsuleButton::clicked, this, &ClipsBrowserView::makeStory);
    m_cancelButton = new QPushButton(u"Cancel"_s, m_selectionBar);
    m_cancelButton->setObjectName(u"cancel"_s);
    m_cancelButton->setFlat(true);
    m_cancelButton->setCursor(Qt::PointingHandCursor);
    m_cancelButton->setFont(Font::system(14, QFont::DemiBold));
    connect(m_cancelButton, &QPushButton::clicked, this, &ClipsBrowserView::endSelection);
    row->addWidget(m_pickCount);
    row->addWidget(m_mixWarning);
    row->addStretch(1);
    row->addWidget(m_makeStoryButton);
    row->addWidget(m_cancelButton);
    m_selectionBar->hide();
    return m_selectionBar;
}

// m_shown holds indices into the store's pool, so the result is the pool clips in shown order,
// e.g. m_shown {4, 1} gives all()[4], all()[1].
QList<PoolClip> ClipsBrowserView::filteredClips() const
{
    QList<PoolClip> out;
    out.reserve(m_shown.size());
    for (qsizetype position : m_shown)
        out.append(m_store->all()[position]);
    return out;
}

void ClipsBrowserView::poolChanged()
{
    // The index and summary change only with the pool; filter and grouping changes reuse them
    // through recompute().
    m_index = ClipGrouping::indexPool(m_store->all());
    m_summaryText = ClipGrouping::poolSummary(m_index);
    recompute();
}

void ClipsBrowserView::recompute()
{
    m_shown = ClipGrouping::filtered(m_index, m_filter);
    m_groups = ClipGrouping::groups(m_index, m_shown, m_group);
    // The grid keeps pointers to the pool and to these members, which live as long as this view;
    // group headers appear only when the mode isn't flat.
    m_grid->setContent(&m_store->all(), &m_shown, &m_groups, m_group != ClipsGroupMode::flat);
    m_grid->setSelection(m_selecting, &m_picked);
    updateHeader();
    updateContent();
    updateSelectionBar();
}

void ClipsBrowserView::setGroupMode(ClipsGroupMode mode)
{
    // The choice is saved even when it is already current, but the screen is rebuilt only on a
    // real change.
    m_defaults.set(groupKey, ClipGrouping::name(mode));
    if (mode == m_group)
        return;
    m_group = mode;
    recompute();
}

void ClipsBrowserView::setFilter(ClipsFilter filter)
{
    m_defaults.set(filterKey, ClipGrouping::name(filter));
    if (filter == m_filter)
        return;
    m_filter = filter;
    recompute();
}

void ClipsBrowserView::chipClicked(ClipsFilter filter)
{
    // Clicking the active chip turns filtering off, so a second click on "Favourites"-style chip X
    // goes back to all clips.
    setFilter(filter == m_filter ? ClipsFilter::all : filter);
}

// Picks are cleared both on entering and on leaving selection, so a new selection always starts
// empty.
void ClipsBrowserView::toggleSelecting()
{
    m_selecting = !m_selecting;
    m_picked.clear();
    m_grid->setSelection(m_selecting, &m_picked);
    updateHeader();
    updateSelectionBar();
}

void ClipsBrowserView::endSelection()
{
    m_selecting = false;
    m_picked.clear();
    m_grid->setSelection(m_selecting, &m_picked);
    updateHeader();
    updateSelectionBar();
}

QList<PoolClip> ClipsBrowserView::pickedClips() const
{
    return ClipSelection::pickedClips(m_store->all(), m_shown, m_picked);
}

bool ClipsBrowserView::mixesOrientations() const
{
    return ClipSelection::mixesOrientations(pickedClips());
}

// position is an index into m_shown, not into the pool; anything out of range is ignored.
void ClipsBrowserView::tileTapped(qsizetype position)
{
    if (position < 0 || position >= m_shown.size())
        return;
    const QString identity = m_store->all()[m_shown[position]].identity();
    if (m_selecting) {
        // remove() is true when the clip was picked, so a picked clip is dropped and an unpicked
        // one is inserted.
        const bool picked = !m_picked.remove(identity);
        if (picked)
            m_picked.insert(identity);
        m_grid->refresh();
        updateSelectionBar();
        // The tile's new state and the bar's count, which the pilot does not see change from the grid.
        Announce::say(this, (picked ? u"Selected, "_s : u"Deselected, "_s) + ClipSelection::countText(m_picked.size()));
        return;
    }
    // The first shown clip of that identity, as the lightbox finds clips again by it.
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        if (m_store->all()[m_shown[i]].identity() == identity) {
            openLightbox(int(i), false);
            return;
        }
    }
}

void ClipsBrowserView::playAllClips()
{
    // Play all starts at the first shown clip; with nothing shown it does nothing.
    if (!m_shown.isEmpty())
        openLightbox(0, true);
}

void ClipsBrowserView::openLightbox(int index, bool playAll)
{
    // State is recorded before emitting so that presentLightbox and its playAll callback already
    // see it.
    m_playAll = playAll;
    m_lightboxIndex = index;
    m_lightboxOpen = true;
    Q_EMIT lightboxRequested(index);
}

void ClipsBrowserView::presentLightbox(int index)
{
    // The lightbox may outlive this view; once it is gone the callbacks give an empty list, false,
    // or nothing.
    QPointer<ClipsBrowserView> guard(this);
    ClipLightboxView::Host host;
    host.shownClips = [guard] { return guard ? guard->filteredClips() : QList<PoolClip>(); };
    host.playAll = [guard] { return guard && guard->playAll(); };
    host.indexChanged = [guard](int i) {
        if (guard)
            guard->setLightboxIndex(i);
    };
    // Parented to the top-level window and deleted on close; finished resets the open and play-all
    // state.
    auto* lightbox = new ClipLightboxView(*m_store, std::move(host), index, window());
    lightbox->setAttribute(Qt::WA_DeleteOnClose);
    lightbox->setWindowModality(Qt::WindowModal);
    lightbox->resize(ClipLightboxView::minimumSheetSize);
    connect(lightbox, &QDialog::finished, this, &ClipsBrowserView::lightboxClosed);
    lightbox->show();
}

void ClipsBrowserView::lightboxClosed()
{
    m_lightboxOpen = false;
    m_playAll = false;
}

void ClipsBrowserView::makeStory()
{
    const QList<PoolClip> clips = pickedClips();
    // A second press while a story is under way, or with no picks, is ignored.
    if (clips.isEmpty() || m_makingStory)
        return;
    // Set before calling the store so updateSelectionBar disables and marks the button busy at
    // once.
    m_makingStory = true;
    updateSelectionBar();
    m_store->makeStory(clips);
}

void ClipsBrowserView::storyMade(bool created)
{
    // Answers for stories this view did not ask for are ignored.
    if (!m_makingStory)
        return;
    m_makingStory = false;
    // On refusal the picks stay, and the button becomes usable again.
    if (!created) {
        updateSelectionBar();
        return;
    }
    // The main view answers by switching to Stories, which takes this screen away: first, so that it finds the
    // keyboard still on the selection bar and hands it to the Stories tab.
    if (m_onStoryCreated)
        m_onStoryCreated();
    endSelection();
}

QString ClipsBrowserView::contentState() const
{
    static const QStringList names{u"loading"_s, u"error"_s, u"empty"_s, u"grid"_s};
    // value() gives an empty string for an index outside the four pages.
    return names.value(m_content->currentIndex());
}

void ClipsBrowserView::reload()
{
    m_store->reload();
}

void ClipsBrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows the application makes, such as switching to this screen, reload; spontaneous ones
    // from the window system do not.
    if (!event->spontaneous()) {
        m_appearing = true;
        m_store->reload();
    }
}

void ClipsBrowserView::loadEnded(bool loading)
{
    // Acts once per appearance, when that appearance's loading turns false; exchange clears the
    // flag so later loads pass through.
    if (loading || !std::exchange(m_appearing, false))
        return;
    // A developer switch: open the lightbox on the first shown clip.
    if (m_opensFirstClip && !m_shown.isEmpty()) {
        // Unlike openLightbox, this leaves m_playAll as it was.
        m_lightboxIndex = 0;
        m_lightboxOpen = true;
        Q_EMIT lightboxRequested(0);
    }
}

void ClipsBrowserView::updateContent()
{
    const bool none = m_store->all().isEmpty();
    // The page comes from whether the pool is empty, a load is running and the last load failed.
    m_content->setCurrentIndex(StatusPage::listPage(none, m_store->loading(), m_store->loadFailed()));
    m_errorPage->setReason(
        m_store->loadFailed() ? VideoFailure::reason(m_store->loadFailure(), VideoFailure::Subject::list) : QString());
    // With no clips the summary is hidden and emptied, since the empty page says it instead.
    m_summary->setVisible(!none);
    m_summary->setText(none ? QString() : m_summaryText);
}

void ClipsBrowserView::updateHeader()
{
    const Theme theme = Theme::of(this);
    m_groupPicker->sync();
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        // Relies on m_chips being in ClipGrouping::filters order, as built in buildHeader.
        const bool active = ClipGrouping::filters[i] == m_filter;
        m_chips[i]->setLook({active ? theme.filterAccent : theme.surface, active ? theme.filterAccent : theme.hairline,
                             active ? theme.onAccent : theme.muted,
                             Font::system(13, active ? QFont::DemiBold : QFont::Medium), 12, 32});
        Accessibility::setChosen(m_chips[i], active);
    }
    const bool canPlay = !m_shown.isEmpty();
    m_playAllButton->setEnabled(canPlay);
    m_playAllButton->setLook({theme.surface2, theme.hairline, canPlay ? theme.text : theme.faint,
                              Font::system(13.5, QFont::Medium), 12, 32});
    m_selectButton->setText(m_selecting ? u"Done"_s : u"Select"_s);
    m_selectButton->setAccessibleName(m_selectButton->text());
    QColor ring = theme.act;
    // While selecting, the button is filled and its ring is fully transparent; otherwise a
    // 0.55-alpha ring outlines the tinted button.
    ring.setAlphaF(m_selecting ? 0 : 0.55);
    m_selectButton->setLook({m_selecting ? theme.act : theme.actTint, ring, m_selecting ? theme.onAct : theme.act,
                             Font::system(13.5, QFont::DemiBold), 14, 32});
}

void ClipsBrowserView::updateSelectionBar()
{
    // The bar that goes takes the keyboard to the clips, not to whatever follows the bar in the window.
    if (!m_selecting && m_selectionBar->isAncestorOf(QApplication::focusWidget()))
        m_grid->setFocus(Qt::OtherFocusReason);
    // Focus is moved first, since hiding a widget that holds focus would pass it along the tab
    // chain.
    m_selectionBar->setVisible(m_selecting);
    if (!m_selecting)
        return;
    const Theme theme = Theme::of(this);
    const bool mixes = mixesOrientations();
    m_pickCount->setText(ClipSelection::countText(m_picked.size()));
    m_mixWarning->setVisible(mixes);
    // A story needs at least one pick and one orientation; the button also stays disabled while a
    // story is being made.
    const bool ready = !m_picked.isEmpty() && !mixes;
    m_makeStoryButton->setEnabled(ready && !m_makingStory);
    m_makeStoryButton->setBusy(m_makingStory);
    m_makeStoryButton->setLook({ready ? theme.accent : theme.surface2, QColor(), ready ? theme.onAccent : theme.faint,
                                Font::system(14, QFont::DemiBold), 14, 36});
}

// Every colour here comes from the current theme, so this reruns on palette changes; the looks of
// buttons and chips are renewed through updateHeader and updateSelectionBar.
void ClipsBrowserView::applyTheme()
{
    const Theme theme = Theme::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.screenBg);
    setPalette(palette);
    QPalette line = m_divider->palette();
    line.setColor(QPalette::Window, theme.hairline);
    m_divider->setPalette(line);
    setInk(m_summary, theme.muted);
    setInk(m_pickCount, theme.muted);
    setInk(m_mixWarning, theme.faint);
    m_cancelButton->setStyleSheet(
        u"QPushButton { border: none; background: transparent; color: %1; padding: 0 4px; }"_s.arg(
            theme.text.name(QColor::HexArgb)));
    updateHeader();
    updateSelectionBar();
}

void ClipsBrowserView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // m_divider is null until buildHeader has run, so a palette change during construction is
    // skipped before the widgets applyTheme touches exist.
    if (event->type() == QEvent::PaletteChange && m_divider)
        applyTheme();
}
