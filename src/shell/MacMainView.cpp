#include "shell/MacMainView.h"
#include "stories/ReelsListView.h"
#include "stories/ReelsStore.h"

#include "app/MainWindow.h"
#include "gallery/MacGalleryView.h"
#include "kit/Accessibility.h"
#include "kit/ClickGuard.h"
#include "kit/Destructive.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/ProBadge.h"
#include "kit/Theme.h"
#include "library/AppModel.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The plain, muted look of the bar's buttons.
class BarButton : public QToolButton {
public:
    BarButton(const QString& text, const QString& symbol, qreal fontSize, QWidget* parent)
        : QToolButton(parent), m_symbol(symbol)
    {
        setText(text);
        setAutoRaise(true);
        setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        setFont(Font::system(fontSize, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        follow();
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            follow();
        return QToolButton::event(event);
    }

private:
    void follow()
    {
        const Theme theme = Theme::of(this);
        setIcon(Icons::icon(m_symbol, theme.muted));
        QPalette colours = palette();
        colours.setColor(QPalette::ButtonText, theme.muted);
        colours.setColor(QPalette::WindowText, theme.muted);
        setPalette(colours);
    }

    QString m_symbol;
};

} // namespace

MacMainView::MacMainView(AppModel& session, MainViewCommands commands, MainViewScreens screens, QWidget* parent)
    : QWidget(parent), m_session(session), m_commands(std::move(commands)), m_screens(std::move(screens)),
      m_bar(new SectionTabBar(this)), m_column(new QVBoxLayout(this))
{
    setObjectName(u"MacMainView"_s);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(m_bar);
    buildToolbar();
    connect(m_bar, &SectionTabBar::sectionClicked, this, &MacMainView::setSection);
    connect(&m_session, &AppModel::planChanged, this, &MacMainView::updatePlan);
    connect(&m_session, &AppModel::reelCountFetched, this, &MacMainView::showReelCount);
    m_content = makeSection(m_section);
    m_column->addWidget(m_content, 1);
    updatePlan();
}

MacMainView::~MacMainView() = default;

void MacMainView::buildToolbar()
{
    auto* import = new BarButton(u"Import…"_s, u"sdcard"_s, 12.5, this);
    import->setObjectName(u"importButton"_s);
    import->setToolTip(u"Import flights from an SD card"_s);
    connect(import, &QToolButton::clicked, this, [this] {
        if (m_commands.openImport)
            m_commands.openImport();
    });
    auto* cut = new BarButton(u"Cut Clips…"_s, u"scissors"_s, 12.5, this);
    cut->setObjectName(u"cutButton"_s);
    cut->setToolTip(u"Batch-cut story clips from the full-res originals"_s);
    // Each opens a window, which may come up under the pointer before the second click of a double click.
    ClickGuard::guard(import);
    ClickGuard::guard(cut);
    connect(cut, &QToolButton::clicked, this, [this] {
        if (m_commands.openCut)
            m_commands.openCut();
    });
    m_pro = new ProBadge(this);
    m_pro->setObjectName(u"proBadge"_s);
    m_account = new BarButton(QString(), u"person.crop.circle"_s, 16, this);
    m_account->setObjectName(u"accountMenu"_s);
    m_account->setIconSize(QSize(18, 18));
    m_account->setToolTip(u"Account"_s);
    m_account->setAccessibleName(u"Account"_s);
    m_account->setPopupMode(QToolButton::InstantPopup);
    m_account->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_s);
    auto* menu = new QMenu(m_account);
    // Built as it opens, so the address is the one known then.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        QMenu* fresh = makeAccountMenu(nullptr);
        for (QAction* action : fresh->actions())
            menu->addAction(action);
        for (QAction* action : fresh->actions())
            action->setParent(menu);
        delete fresh;
    });
    m_account->setMenu(menu);
    Accessibility::highlightFirstWhenKeyed(m_account, menu);
    // A click outside closes the menu without the button ever hearing that the pointer left it, and its
    // hover frame would stay until the pointer crossed it again.
    connect(menu, &QMenu::aboutToHide, m_account, [button = m_account] {
        if (button->rect().contains(button->mapFromGlobal(QCursor::pos())))
            return;
        button->setAttribute(Qt::WA_UnderMouse, false);
        button->update();
    });

    m_bar->trailing()->addWidget(import);
    m_bar->trailing()->addWidget(cut);
    m_bar->trailing()->addWidget(m_pro);
    m_bar->trailing()->addWidget(m_account);
}

QMenu* MacMainView::makeAccountMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    if (const std::optional<QString>& email = m_session.email()) {
        QAction* address = menu->addAction(*email);
        address->setEnabled(false);
        menu->addSeparator();
    }
    QAction* settings = menu->addAction(u"Account Settings…"_s);
    connect(settings, &QAction::triggered, this, [this] {
        if (m_commands.openSettings)
            m_commands.openSettings();
    });
    menu->addSeparator();
    QAction* signOut = menu->addAction(u"Sign Out"_s);
    signOut->setObjectName(u"signOutAction"_s);
    Destructive::mark(signOut);
    connect(signOut, &QAction::triggered, &m_session, &AppModel::signOut);
    return menu;
}

void MacMainView::updatePlan()
{
    m_pro->setVisible(m_session.plan() == u"pro"_s);
}

QWidget* MacMainView::makeSection(AppSection section)
{
    const std::shared_ptr<const APIClient> client = m_session.client();
    switch (section) {
    case AppSection::flights:
        return new MacGalleryView(m_session, m_screens.gallery);
    case AppSection::clips: {
        QPointer<MacMainView> self(this);
        return m_screens.clips(client, [self] {
            if (self)
                self->setSection(AppSection::reels);
        });
    }
    case AppSection::reels: {
        QWidget* stories = m_screens.stories(client);
        followStoriesList(stories);
        return stories;
    }
    }
    return nullptr;
}

void MacMainView::setSection(AppSection section)
{
    if (section == m_section)
        return;
    m_section = section;
    m_bar->setSection(section);
    // The previous section goes with everything it holds; the new one starts afresh.
    QWidget* previous = m_content;
    m_content = makeSection(section);
    m_column->replaceWidget(previous, m_content);
    // A change the section made itself (a story made from clips) takes away the control with the focus: the keyboard
    // goes to the tab now chosen, not to whatever follows the control.
    if (QWidget* focused = QApplication::focusWidget(); previous && focused && previous->isAncestorOf(focused))
        m_bar->tab(section)->setFocus(Qt::OtherFocusReason);
    if (previous) {
        previous->hide();
        previous->deleteLater();
    }
    // A section with a title of its own sets it as it shows.
    window()->setWindowTitle(MainWindow::title());
    m_content->show();
    m_session.fetchReelCount();
}

void MacMainView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_session.fetchReelCount();
}

void MacMainView::followStoriesList(QWidget* section)
{
    auto* list = qobject_cast<ReelsListView*>(section);
    if (!list)
        return;
    // While the stories are shown, the badge counts what their list holds: a story made or deleted there shows
    // at once, not only when the section changes.
    const std::weak_ptr<ReelsStore> weak = list->store();
    connect(list->store().get(), &ReelsStore::changed, this, [this, weak] {
        const std::shared_ptr<ReelsStore> store = weak.lock();
        if (!store || store->loading() || store->loadFailed())
            return;
        const qint64 count = store->summaries().size();
        if (count != m_reelCount)
            showReelCount(count);
    });
}

void MacMainView::showReelCount(qint64 count)
{
    m_reelCount = count;
    m_bar->setReelCount(count);
}
