/*
 * Builds the editor for one loaded story around a ReelModel that it shares with the cut list and
 * the add-clips sheet. The cut list and the render history sit in a scrolling column, and the
 * toolbar is built apart for the host to place. Cut-list signals and toolbar clicks arrive here;
 * edits compute a new item list and hand it to the model, which saves, and the model's
 * projectChanged signal refreshes button states, title and accessible name. Sheets are kept in
 * QPointer slots so a repeat press raises an open one. Callbacks that may outlive the editor
 * capture a QPointer or weak_ptr and do nothing once their target is gone.
 */
#include "stories/ReelDetailContent.h"

#include "kit/Accessibility.h"
#include "kit/ClickGuard.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "kit/ToastView.h"
#include "platform/IPlayer.h"
#include "stories/AddClipsView.h"
#include "stories/CutListView.h"
#include "stories/ReelModel.h"
#include "stories/ReelsStore.h"
#include "stories/StoryDialogs.h"
#include "stories/StoryEditorFacts.h"
#include "stories/StoryPreviewView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
namespace Facts = StoryEditorFacts;

ReelDetailContent::ReelDetailContent(Project project, std::shared_ptr<ReelsStore> store, QWidget* parent)
    : QWidget(parent), m_store(store), m_model(ReelModel::make(std::move(project), std::move(store)))
{
    setObjectName(u"ReelDetailContent"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"editorScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(m_scroll);
    column->setObjectName(u"editorColumn"_s);
    auto* list = new QVBoxLayout(column);
    list->setContentsMargins(16, 6, 16, 16);
    list->setSpacing(12);
    m_cutList = new CutListView(m_model, column);
    m_cutList->setObjectName(u"cutList"_s);
    list->addWidget(m_cutList);
    // The render history may call back after the editor is deleted; the guarded pointer turns such
    // calls into nothing.
    const QPointer<ReelDetailContent> self(this);
    m_history = StoryScreens::makeRenderHistory(
        m_store->client(), m_model->project().id, m_model->project().title,
        [self](const RenderEntry& entry) {
            if (self)
                self->share(entry);
        },
        column);
    list->addWidget(m_history.widget);
    list->addStretch(1);
    m_scroll->setWidget(column);
    outer->addWidget(m_scroll);
    // The toolbar is parented here but put in no layout of this widget; the hosting screen adds it
    // to its own bar.
    m_toolbar = buildToolbar();
    new ToastView(this, &m_store->toast());

    connect(m_cutList, &CutListView::renameRequested, this, &ReelDetailContent::beginRename);
    connect(m_cutList, &CutListView::trimRequested, this, &ReelDetailContent::beginTrim);
    connect(m_cutList, &CutListView::removeRequested, this, &ReelDetailContent::removeItem);
    connect(m_cutList, &CutListView::moveRequested, this, &ReelDetailContent::moveItems);
    connect(m_model.get(), &ReelModel::projectChanged, this, &ReelDetailContent::projectChanged);
    applyTheme();
    // Run once by hand so the buttons, title and accessible name match the initial story before
    // any change signal.
    projectChanged();
}

ReelDetailContent::~ReelDetailContent()
{
    // A story left dirty by a failed save goes out once more; a save in flight finishes in the model.
    m_model->close();
}

QWidget* ReelDetailContent::buildToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(u"editorToolbar"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Each button gets the same font, cursor and icon size, and joins the row in the order made:
    // Preview, Create, Add clips.
    const auto button = [&](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, bar);
        b->setObjectName(name);
        b->setFont(Font::system(13));
        b->setCursor(Qt::PointingHandCursor);
        b->setIconSize(QSize(14, 14));
        row->addWidget(b);
        return b;
    };
    m_preview = button(u"preview"_s, u"Preview"_s);
    m_create = button(u"create"_s, u"Create"_s);
    m_add = button(u"addClips"_s, u"Add clips"_s);
    // Each opens a sheet, which may come up under the pointer before the second click of a double click.
    for (QPushButton* opens : {m_preview, m_create, m_add})
        ClickGuard::guard(opens);
    connect(m_preview, &QPushButton::clicked, this, &ReelDetailContent::showPreview);
    connect(m_create, &QPushButton::clicked, this, &ReelDetailContent::showRender);
    connect(m_add, &QPushButton::clicked, this, &ReelDetailContent::showAddClips);
    return bar;
}

void ReelDetailContent::applyTheme()
{
    const Theme theme = Theme::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.screenBg);
    // Only the scroll viewport and the column take the screen background; the editor widget keeps
    // its own palette.
    m_scroll->viewport()->setPalette(palette);
    m_scroll->viewport()->setAutoFillBackground(true);
    m_scroll->widget()->setPalette(palette);
    // Icons are redrawn in the theme's text colour on each palette change.
    m_preview->setIcon(Icons::icon(u"play.rectangle"_s, theme.text));
    m_create->setIcon(Icons::icon(u"film"_s, theme.text));
    m_add->setIcon(Icons::icon(u"plus"_s, theme.text));
}

void ReelDetailContent::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The guard skips palette changes that come before the scroll area exists.
    if (event->type() == QEvent::PaletteChange && m_scroll)
        applyTheme();
}

void ReelDetailContent::projectChanged()
{
    const bool empty = m_model->project().items.isEmpty();
    // Preview and Create need at least one item; Add clips stays enabled so an empty story can be
    // filled.
    m_preview->setEnabled(!empty);
    m_create->setEnabled(!empty);
    m_history.setStoryTitle(m_model->project().title);
    // The story itself is a stop for the keyboard (it scrolls), named as the story is.
    Accessibility::setName(m_scroll, m_model->project().title);
    Q_EMIT titleChanged(m_model->project().title);
}

void ReelDetailContent::focusStory()
{
    m_scroll->setFocus(Qt::OtherFocusReason);
}

bool ReelDetailContent::storyVertical() const
{
    return Facts::storyVertical(m_model->project().items, m_store->pool());
}

QList<ClipPreview> ReelDetailContent::previewClips() const
{
    QList<ClipPreview> clips;
    for (const ReelItem& item : m_model->project().items) {
        // An item with no matching pool clip still gets a preview entry, with p480 left empty.
        const std::optional<PoolClip> clip = m_model->poolClip(item);
        ClipPreview preview;
        // Items without a flight id get an empty string.
        preview.flightId = item.flightId.value_or(QString());
        preview.start = item.start;
        preview.end = item.end;
        preview.label = item.label;
        preview.subtitle = Facts::subtitle(item, clip);
        preview.p480 = clip ? clip->p480 : std::nullopt;
        clips.append(preview);
    }
    return clips;
}

TrimInput ReelDetailContent::trimInput(const ReelItem& item) const
{
    const std::optional<PoolClip> clip = m_model->poolClip(item);
    TrimInput input;
    input.flightId = item.flightId.value_or(QString());
    if (clip)
        input.p480 = clip->p480;
    input.label = item.label;
    input.subtitle = Facts::subtitle(item, clip);
    input.originalIn = item.start;
    input.originalOut = item.end;
    return input;
}

void ReelDetailContent::moveItems(const QList<int>& from, int to)
{
    // The reordered list replaces the items in one setItems call, so a move of several items
    // produces a single save.
    m_model->setItems(Facts::moveByOffsets(m_model->project().items, from, to));
}

void ReelDetailContent::removeItem(const ReelItem& item)
{
    QList<ReelItem> items = m_model->project().items;
    // Matching is by uid alone, so a copy of the item taken before a trim or rename still removes
    // the current one.
    items.removeIf([&](const ReelItem& each) { return each.uid == item.uid; });
    m_model->setItems(items);
}

void ReelDetailContent::beginRename()
{
    // Save may run after the editor is gone; the weak pointer makes it do nothing then.
    const std::weak_ptr<ReelModel> model = m_model;
    StoryDialogs::open(this, u"renameDialog"_s, u"Rename story"_s, std::nullopt,
                       StoryDialogs::Field{u"Story name"_s, m_model->project().title},
                       {StoryDialogs::Button{u"Save"_s, StoryDialogs::Role::normal,
                                             [model](const QString& title) {
                                                 if (const auto held = model.lock())
                                                     held->rename(title);
                                             }},
                        StoryDialogs::Button{u"Cancel"_s, StoryDialogs::Role::cancel, {}}});
}

void ReelDetailContent::beginTrim(const ReelItem& item)
{
    // The old sheet is closed before the new state is set; its finished handler clears state only
    // while m_trimSheet still points to it, so a late finish never wipes the new trim.
    if (m_trimSheet)
        m_trimSheet->close();
    m_trimming = item;
    const std::weak_ptr<ReelModel> model = m_model;
    // The uid is captured rather than a position, so trims reach the item even after a reorder; a
    // gone model or a uid no longer in the story makes the report do nothing.
    m_trimReport = [model, uid = item.uid](double start, double end) {
        if (const auto held = model.lock())
            held->setRange(uid, start, end);
    };
    QDialog* sheet = StoryScreens::makeTrimSheet(trimInput(item), m_store->client(), m_trimReport, this);
    sheet->setMinimumSize(820, 600);
    m_trimSheet = sheet;
    // With this as context, the connection ends when the editor is deleted.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_trimSheet == sheet) {
            m_trimSheet = nullptr;
            m_trimming.reset();
            m_trimReport = nullptr;
        }
    });
    sheet->open();
}

void ReelDetailContent::showAddClips()
{
    // An open sheet is raised instead of opening a second one.
    if (m_addSheet)
        return m_addSheet->raise();
    auto* sheet = new AddClipsView(m_model, this);
    sheet->setObjectName(u"addClipsSheet"_s);
    // The sheet deletes itself on close, which empties its QPointer slot.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    openSheet(m_addSheet, sheet);
}

void ReelDetailContent::showPreview()
{
    if (m_previewSheet)
        return m_previewSheet->raise();
    auto* sheet = new StoryPreviewView(previewClips(), m_store->client(), storyVertical(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    openSheet(m_previewSheet, sheet);
}

void ReelDetailContent::showRender()
{
    if (m_renderSheet)
        return m_renderSheet->raise();
    QDialog* sheet = StoryScreens::makeRenderSheet(m_store->client(), m_model->project().id, m_model->project().title,
                                                   storyVertical(), m_store->switches().renderDone, this);
    // Closing in any way counts: the history may hold a new video.
    connect(sheet, &QDialog::finished, this, &ReelDetailContent::bumpRenderRefresh);
    openSheet(m_renderSheet, sheet);
}

void ReelDetailContent::openSheet(QPointer<QDialog>& slot, QDialog* sheet)
{
    // A closed sheet lingers until its deferred deletion; the next press must open a new one, not raise that.
    slot = sheet;
    // The slot is captured by reference; it is a member of this object, which is the connection's
    // context, so the reference lives as long as the connection.
    connect(sheet, &QDialog::finished, this, [&slot, sheet] {
        if (slot == sheet)
            slot = nullptr;
    });
    sheet->open();
}

void ReelDetailContent::share(const RenderEntry& entry)
{
    if (m_shareSheet)
        m_shareSheet->close();
    m_sharingRender = entry;
    const QPointer<ReelDetailContent> self(this);
    QWidget* sheet = StoryScreens::makeShareSheet(
        m_store->client(), m_model->project().id, entry.id, m_model->project().title, std::nullopt,
        [self](const std::optional<ReelShare>&) {
            if (self)
                self->bumpRenderRefresh();
        },
        this);
    m_shareSheet = sheet;
    connect(sheet, &QObject::destroyed, this, [this, sheet] {
        if (m_shareSheet == sheet || !m_shareSheet) {
            m_shareSheet = nullptr;
            m_sharingRender.reset();
        }
    });
    sheet->show();
}

void ReelDetailContent::bumpRenderRefresh()
{
    // The counter grows even when the history has no reload function.
    ++m_renderRefresh;
    if (m_history.reload)
        m_history.reload();
}

void ReelDetailContent::applySwitches()
{
    // Each switch opens its sheet; the show methods raise an already open sheet, so a repeated
    // show does not duplicate it.
    const DevSwitches& switches = m_store->switches();
    if (switches.openAddClips)
        showAddClips();
    if (switches.openRender)
        showRender();
    if (switches.openStoryPreview)
        showPreview();
    // Trim opens on the first item and only when there is one.
    if (switches.openTrim && !m_model->project().items.isEmpty())
        beginTrim(m_model->project().items.first());
}

void ReelDetailContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows the application asks for apply the switches; spontaneous ones from the window
    // system, such as restoring a minimised window, do not.
    if (!event->spontaneous())
        applySwitches();
}
