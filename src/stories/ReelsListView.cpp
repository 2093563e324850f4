/*
 * Builds the Stories screen as a two-level stack. Page 0 holds the header and a body stack that
 * switches between the loading, error, empty and card pages, and a story editor is pushed above it
 * when a story opens. The view owns one ReelsStore and redraws from its changed signal, so dialogs
 * and card actions only call into the store and wait for that signal. Dialog buttons capture
 * either the store's shared_ptr or a QPointer to the view, so a click that lands after the view is
 * destroyed still reaches the store or is dropped. Closing the editor returns to page 0 and
 * reloads renders.
 */
#include "stories/ReelsListView.h"

#include "core/Defaults.h"
#include "kit/ConfirmDialog.h"
#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/SectionedGrid.h"
#include "kit/StatusPage.h"
#include "kit/Theme.h"
#include "kit/ToastView.h"
#include "kit/VideoFailure.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelsStore.h"
#include "stories/StoryCardFacts.h"
#include "stories/StoryCardsGrid.h"
#include "stories/StoryDialogs.h"
#include "stories/StoryScreens.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using StoryDialogs::Button;
using StoryDialogs::Role;

namespace {

QLabel* label(const QString& text, const QFont& font, QWidget* parent, const QString& name = {})
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setObjectName(name);
    return l;
}

// Header capsule button. Its fixed 34 px height is why applyTheme's style sheets use a 17 px
// border radius (half the height) to round the ends fully, and the focus ring is given the same
// capsule shape.
QPushButton* capsule(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedHeight(34);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Font::system(14, QFont::DemiBold));
    button->setIconSize(QSize(12, 12));
    FocusRing::setShape(button, FocusRing::capsule());
    return button;
}

} // namespace

// Delegates with the app-wide Defaults, which is where the chosen hub filter is kept.
ReelsListView::ReelsListView(std::shared_ptr<const APIClient> client, QWidget* parent)
    : ReelsListView(std::move(client), Defaults::shared(), parent)
{
}

ReelsListView::ReelsListView(std::shared_ptr<const APIClient> client, Defaults& defaults, QWidget* parent)
    : QWidget(parent), m_store(ReelsStore::make(std::move(client))), m_defaults(defaults)
{
    setObjectName(u"ReelsListView"_s);
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Page 0 of m_nav is always the list; openStory adds the editor as a further page and
    // closeEditor returns to index 0.
    m_nav = new QStackedWidget(this);
    outer->addWidget(m_nav);

    auto* list = new QWidget(m_nav);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildBody(), 1);
    m_nav->addWidget(list);

    // On the list's page, not over the whole stack: a pushed editor shows the same messages in its own banner.
    new ToastView(list, &m_store->toast());
    // The shortcut belongs to this widget, so with Qt's default window context it fires while this
    // view's window is active.
    auto* reload = new QShortcut(QKeySequence::Refresh, this);
    connect(reload, &QShortcut::activated, this, &ReelsListView::refresh);
    connect(m_store.get(), &ReelsStore::changed, this, &ReelsListView::updateFromStore);
    // A story drafted by Auto-story opens straight in the editor.
    connect(m_store.get(), &ReelsStore::storyDrafted, this, &ReelsListView::openStory);
    // The body must already be built, since the filter goes to m_cards, and the header too, since
    // applyTheme restyles its labels and buttons. updateFromStore then picks the first body page
    // from the store's state as it is now.
    m_cards->setHubFilter(m_defaults.string(StoryCardFacts::hubFilterKey, u"all"_s));
    applyTheme();
    updateFromStore();
}

QWidget* ReelsListView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(16, 14, 16, 4);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_title = label(title(), Font::system(24, QFont::DemiBold), header, u"title"_s);
    m_counts = label({}, Font::mono(12), header, u"counts"_s);
    m_autoButton = capsule(u"autoStory"_s, u"Auto-story"_s, header);
    m_newButton = capsule(u"newStory"_s, u"New story"_s, header);
    m_newButton->setAccessibleName(u"New story"_s);
    connect(m_autoButton, &QPushButton::clicked, this, &ReelsListView::beginAutoStory);
    connect(m_newButton, &QPushButton::clicked, this, &ReelsListView::beginNewStory);
    row->addWidget(m_title);
    row->addWidget(m_counts);
    row->addStretch(1);
    row->addWidget(m_autoButton);
    row->addWidget(m_newButton);
    column->addLayout(row);
    m_tagline = label(u"Curate clips into an edit list"_s, Font::system(13), header, u"tagline"_s);
    column->addWidget(m_tagline);
    return header;
}

QWidget* ReelsListView::buildBody()
{
    m_body = new QStackedWidget(this);

    // Page order fixes the indices: 0 loading, 1 error, 2 empty, 3 cards. bodyState's name list
    // follows this order, so adding or moving a page means changing both.
    m_body->addWidget(StatusPage::loading(u"Loading…"_s, m_body));
    m_errorPage = StatusPage::failed({u"Couldn’t load stories."_s, u"wifi.exclamationmark"_s, 14, 14}, m_body);
    // Retry reloads the whole list, including the pool and renders, through the store's load.
    connect(m_errorPage, &StatusPage::retried, this, [this] { m_store->reload(); });
    m_body->addWidget(m_errorPage);

    StatusPage::Empty texts;
    texts.icon = u"film.stack"_s;
    texts.iconSize = 40;
    texts.faintIcon = true;
    texts.title = u"No stories yet"_s;
    texts.titleSize = 20;
    texts.text = u"Hit ＋ New story, then add clips from your flights — or let ✨ Auto-story draft one."_s;
    texts.textSize = 14;
    texts.wrapWidth = -1;
    texts.spacing = 10;
    texts.margins = QMargins(40, 40, 40, 40);
    m_body->addWidget(StatusPage::empty(texts, m_body));

    m_cards = new StoryCardsGrid(m_store, m_body);
    connect(m_cards, &StoryCardsGrid::hubFilterChosen, this, &ReelsListView::setHubFilter);
    connect(m_cards, &StoryCardsGrid::openStory, this, &ReelsListView::openStory);
    connect(m_cards, &StoryCardsGrid::renameStory, this, &ReelsListView::beginRename);
    connect(m_cards, &StoryCardsGrid::deleteStory, this, &ReelsListView::beginDelete);
    connect(m_cards, &StoryCardsGrid::watchVideo, this, &ReelsListView::watch);
    connect(m_cards, &StoryCardsGrid::shareVideo, this, &ReelsListView::share);
    m_body->addWidget(m_cards);
    return m_body;
}

QString ReelsListView::bodyState() const
{
    // QList::value gives an empty string for an index outside the list, such as -1 when the stack
    // has no current page.
    static const QStringList names{u"loading"_s, u"error"_s, u"empty"_s, u"cards"_s};
    return names.value(m_body->currentIndex());
}

QString ReelsListView::hubFilter() const
{
    return m_cards->hubFilter();
}

void ReelsListView::setHubFilter(const QString& key)
{
    // Stored first so the choice survives a restart; the constructor reads it back, with "all" as
    // the default.
    m_defaults.set(StoryCardFacts::hubFilterKey, key);
    m_cards->setHubFilter(key);
}

void ReelsListView::updateFromStore()
{
    const bool none = m_store->summaries().isEmpty();
    // The store's three facts pick the page. The reason is cleared whenever the last load did not
    // fail, so an earlier failure's text does not linger.
    m_body->setCurrentIndex(StatusPage::listPage(none, m_store->loading(), m_store->loadFailed()));
    m_errorPage->setReason(
        m_store->loadFailed() ? VideoFailure::reason(m_store->loadFailure(), VideoFailure::Subject::list) : QString());
    m_counts->setText(StoryCardFacts::countsLine(*m_store));
    // The cards are rebuilt on every store change, including a change that only flips the loading
    // state.
    m_cards->rebuild();
}

void ReelsListView::applyTheme()
{
    // Runs again on each palette change, so every colour here comes from the current Theme rather
    // than being set once.
    const Theme theme = Theme::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.screenBg);
    setPalette(palette);
    const auto ink = [](QWidget* w, const QColor& c) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, c);
        w->setPalette(p);
    };
    m_title->setFont(Font::title(24, theme));
    ink(m_title, theme.text);
    ink(m_counts, theme.muted);
    ink(m_tagline, theme.muted);

    m_autoButton->setIcon(Icons::icon(u"sparkles"_s, theme.text));
    // Colours are passed as #AARRGGBB so their alpha reaches the style sheet.
    m_autoButton->setStyleSheet(u"QPushButton { padding: 0 13px; border-radius: 17px; border: 1px solid %1;"
                                " background: %2; color: %3; }"_s.arg(theme.hairline.name(QColor::HexArgb),
                                                                      theme.surface2.name(QColor::HexArgb),
                                                                      theme.text.name(QColor::HexArgb)));
    m_newButton->setIcon(Icons::icon(u"plus"_s, theme.onAct));
    m_newButton->setStyleSheet(
        u"QPushButton { padding: 0 13px; border-radius: 17px; border: none;"
        " background: %1; color: %2; }"_s.arg(theme.act.name(QColor::HexArgb), theme.onAct.name(QColor::HexArgb)));
}

void ReelsListView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // m_title is null until buildHeader has run, so a palette change that arrives earlier has
    // nothing to restyle.
    if (event->type() == QEvent::PaletteChange && m_title)
        applyTheme();
}

void ReelsListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, for example a window being restored, rather
    // than from this view being switched to, so they trigger no reload.
    if (event->spontaneous())
        return;
    // While an editor is pushed, the window keeps the editor's title.
    if (!m_editor)
        window()->setWindowTitle(title());
    // A first show loads only when the list is empty. Every later show also refreshes the renders,
    // since renders and share links can change while this screen is hidden.
    if (m_store->summaries().isEmpty())
        m_store->reload();
    if (m_appeared)
        m_store->reloadRenders();
    m_appeared = true;
}

void ReelsListView::refresh()
{
    m_store->reload();
}

void ReelsListView::beginNewStory()
{
    // The Create button captures the store's shared_ptr, not the view. createStory trims the name
    // and turns a blank one into the untitled name.
    StoryDialogs::open(
        this, u"newStoryDialog"_s, u"New story"_s, std::nullopt, StoryDialogs::Field{u"Name this story"_s, {}},
        {Button{u"Create"_s, Role::normal, [store = m_store](const QString& title) { store->createStory(title); }},
         Button{u"Cancel"_s, Role::cancel, {}}});
}

void ReelsListView::beginAutoStory()
{
    // Each choice captures a QPointer, so a choice made after the view is destroyed is dropped.
    // The target is in seconds; for example, "Medium" asks for 60.
    const auto choice = [this](const QString& text, double target) {
        return Button{text, Role::normal, [self = QPointer(this), target](const QString&) {
                          if (self)
                              self->autoStory(target);
                      }};
    };
    StoryDialogs::open(this, u"autoStoryDialog"_s, u"✨ How long a story?"_s,
                       u"Drafted from the best moments across your flights — one place, one aspect, cinematic mix."_s,
                       std::nullopt,
                       {choice(u"Short · about 30 seconds"_s, 30), choice(u"Medium · about 1 minute"_s, 60),
                        choice(u"Long · about 2 minutes"_s, 120), Button{u"Cancel"_s, Role::cancel, {}}});
}

void ReelsListView::autoStory(double target)
{
    m_store->draftAutoStory(target); // storyDrafted opens the editor
}

void ReelsListView::beginRename(const ProjectSummary& summary)
{
    // The field starts with the current title. The id is captured by value, so the rename goes to
    // this story even if the cards are rebuilt meanwhile.
    StoryDialogs::open(
        this, u"renameDialog"_s, u"Rename story"_s, std::nullopt, StoryDialogs::Field{u"Story name"_s, summary.title},
        {Button{u"Save"_s, Role::normal,
                [store = m_store, id = summary.id](const QString& title) { store->renameStory(id, title); }},
         Button{u"Cancel"_s, Role::cancel, {}}});
}

void ReelsListView::beginDelete(const ProjectSummary& summary)
{
    ConfirmDialog::Question question;
    question.title = u"Delete story “"_s + summary.title + u"”?"_s;
    question.message = u"Its videos are deleted too. This can’t be undone."_s;
    question.confirm = u"Delete"_s;
    question.objectName = u"deleteDialog"_s;
    question.confirmName = u"button-Delete"_s;
    question.cancelName = u"button-Cancel"_s;
    // The story is removed only when the answer is a confirmation.
    ConfirmDialog::ask(this, question, [store = m_store, id = summary.id](bool confirmed) {
        if (confirmed)
            store->removeStory(id);
    });
}

void ReelsListView::watch(const RenderEntry& entry)
{
    QWidget* sheet =
        StoryScreens::makeRenderPlayer(entry, entry.projectTitle.value_or(u"Story"_s), m_store->client(), this);
    sheet->show();
}

void ReelsListView::share(const RenderEntry& entry)
{
    const QString key = ReelsStore::shareKey(entry);
    // The title falls back to the story id, then to "Story".
    const QString title = entry.projectTitle ? *entry.projectTitle : entry.projectId.value_or(u"Story"_s);
    std::optional<ReelShare> existing;
    // contains is checked first because QHash::value would return a default-built ReelShare for a
    // missing key, which the sheet would take as an existing link.
    if (m_store->shares().contains(key))
        existing = m_store->shares().value(key);
    QWidget* sheet = StoryScreens::makeShareSheet(
        m_store->client(), entry.projectId.value_or(QString()), entry.id, title, existing,
        [store = m_store, key](const std::optional<ReelShare>& link) { store->setShare(key, link); }, this);
    sheet->show();
}

void ReelsListView::openStory(const ProjectSummary& summary)
{
    // At most one editor is open: any open one is closed first.
    closeEditor();
    m_editor = new ReelDetailView(
        summary, m_store,
        [self = QPointer(this)] {
            if (self)
                self->closeEditor();
        },
        u"‹ Stories"_s);
    m_nav->addWidget(m_editor);
    m_nav->setCurrentWidget(m_editor);
}

QWidget* ReelsListView::pushedEditor() const
{
    return m_editor;
}

void ReelsListView::closeEditor()
{
    if (!m_editor)
        return;
    // The keyboard in the editor comes back to the cards. Hidden with the focus in it, the editor would first hand
    // the focus on to whatever follows it in the window (the section tabs), which readers would say on the way.
    QWidget* focus = QApplication::focusWidget();
    // The focus is checked before anything is hidden, because once the editor is hidden the focus
    // would already have moved on.
    const bool keyboardInEditor = focus && m_editor->isAncestorOf(focus);
    if (keyboardInEditor)
        focus->clearFocus();
    // The list page is made current first, so removing the editor does not leave the stack to
    // choose the next current page itself.
    m_nav->setCurrentIndex(0);
    m_nav->removeWidget(m_editor);
    // deleteLater rather than delete, because closeEditor is reached from the editor's own back
    // callback. Destroying the editor while that call is still on the stack would leave code
    // running in a deleted object.
    m_editor->deleteLater();
    m_editor = nullptr;
    if (keyboardInEditor)
        (m_cards->grid()->isVisible() ? static_cast<QWidget*>(m_cards->grid()) : m_newButton)
            ->setFocus(Qt::OtherFocusReason);
    // The title is set only while this screen is visible; when it is hidden, the window title
    // belongs to whatever is on show.
    if (isVisible())
        window()->setWindowTitle(title());
    // Coming back: the renders and links may have changed meanwhile.
    if (m_store->summaries().isEmpty())
        m_store->reload();
    m_store->reloadRenders();
}
