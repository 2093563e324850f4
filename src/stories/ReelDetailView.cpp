/*
 * Hosts one story's editor screen: a bar with the back button and title above a stacked body of
 * loading, failed and editor pages. The first show starts a fetch through the store. The reply
 * either switches to the failed page with a reason, or builds a ReelDetailContent, moves its
 * toolbar into the bar, follows its title and shows it. Retry clears the failure and fetches
 * again. The m_loading and m_content flags keep to one fetch at a time and never replace a loaded
 * editor.
 */
#include "stories/ReelDetailView.h"

#include "kit/Font.h"
#include "kit/StatusPage.h"
#include "kit/Theme.h"
#include "kit/VideoFailure.h"
#include "stories/ReelDetailContent.h"
#include "stories/ReelModel.h"
#include "stories/ReelsStore.h"
#include "stories/StoriesLog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// The order matches the order pages are added to the stack: loading at 0, failed at 1, and the
// editor third.
enum Page { loadingPage, failedPage, editorPage };

} // namespace

ReelDetailView::ReelDetailView(ProjectSummary summary, std::shared_ptr<ReelsStore> store, std::function<void()> close,
                               const QString& backText, QWidget* parent)
    : QWidget(parent), m_summary(std::move(summary)), m_store(std::move(store)), m_close(std::move(close))
{
    setObjectName(u"ReelDetailView"_s);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBar(backText));

    m_body = new QStackedWidget(this);
    m_body->addWidget(StatusPage::loading(u"Loading story…"_s, m_body));
    m_failedPage = StatusPage::failed({u"Couldn’t load this story."_s, {}, 14, 12, u"failedText"_s}, m_body);
    m_retry = m_failedPage->retryButton();
    connect(m_failedPage, &StatusPage::retried, this, &ReelDetailView::retry);
    m_body->addWidget(m_failedPage);
    column->addWidget(m_body, 1);
    applyTheme();
}

ReelDetailView::~ReelDetailView() = default;

QWidget* ReelDetailView::buildBar(const QString& backText)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(u"editorBar"_s);
    m_barRow = new QHBoxLayout(bar);
    m_barRow->setContentsMargins(12, 10, 16, 6);
    m_barRow->setSpacing(12);
    auto* back = new QPushButton(backText, bar);
    m_back = back;
    back->setObjectName(u"back"_s);
    // The chevron is a picture of "back" that a screen reader would read as a character.
    if (backText.startsWith(u'‹')) {
        // For example, "‹ Stories" is read as "Back to Stories", and "‹ Back" as "Back".
        const QString to = backText.mid(1).trimmed();
        back->setAccessibleName(to == u"Back"_s ? to : u"Back to "_s + to);
    }
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    // Escape presses back through the button's shortcut.
    back->setShortcut(Qt::Key_Escape);
    connect(back, &QPushButton::clicked, this, [this] {
        // With no close function, back does nothing.
        if (m_close)
            m_close();
    });
    m_barRow->addWidget(back);
    m_title = new QLabel(m_summary.title, bar);
    m_title->setObjectName(u"navTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    // The ignored horizontal policy lets a long title shrink instead of widening the bar.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_barRow->addWidget(m_title, 1);
    return bar;
}

ReelDetailContent* ReelDetailView::content() const
{
    return m_content;
}

QString ReelDetailView::state() const
{
    if (m_content)
        return u"loaded"_s;
    return m_failed ? u"failed"_s : u"loading"_s;
}

void ReelDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The title is set again so the window title follows it; setTitle touches the window only
    // while the screen is visible.
    setTitle(m_title->text());
    // A failed screen does not reload when shown again; only Retry starts a new fetch.
    if (!m_content && !m_failed)
        load();
}

// The screen's title, in its bar and, while it shows, as its window's.
void ReelDetailView::setTitle(const QString& title)
{
    m_title->setText(title);
    if (isVisible())
        window()->setWindowTitle(title);
}

void ReelDetailView::retry()
{
    m_failed = false;
    m_body->setCurrentIndex(loadingPage);
    load();
}

void ReelDetailView::load()
{
    // A fetch in flight or a loaded editor turns this into nothing, so repeated shows and retries
    // never double the request.
    if (m_loading || m_content)
        return;
    m_loading = true;
    m_store->fetchProject(m_summary.id, this, [this](std::optional<Project> project, ByteReader::Failure failure) {
        loaded(project, failure);
    });
}

void ReelDetailView::loaded(const std::optional<Project>& project, const ByteReader::Failure& failure)
{
    m_loading = false;
    // A reply that comes after an editor already exists is dropped, so a loaded story stays.
    if (m_content)
        return;
    // A missing project means failure; the failure value is turned into the reason on the failed
    // page.
    if (!project) {
        m_failed = true;
        m_failedPage->setReason(VideoFailure::reason(failure, VideoFailure::Subject::list));
        m_body->setCurrentIndex(failedPage);
        return;
    }
    m_content = new ReelDetailContent(*project, m_store, m_body);
    // Adding the toolbar to the bar's layout moves it from the editor into the bar.
    m_barRow->addWidget(m_content->toolbar());
    // Tab goes as the eye does: from the back button along the bar, then down the story.
    QWidget* previous = m_back;
    for (QWidget* button : m_content->toolbar()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    connect(m_content, &ReelDetailContent::titleChanged, this, &ReelDetailView::setTitle);
    setTitle(m_content->model()->project().title);
    m_body->addWidget(m_content);
    m_body->setCurrentWidget(m_content);
    // The keyboard the list let go of (the card it was on is gone) goes to the story, which is named by its title:
    // readers say the title that way, as they do not say the window's.
    const QWidget* focus = QApplication::focusWidget();
    // Focus moves only when it is nowhere, on back or on a hidden widget, so a place the user
    // chose elsewhere is kept.
    if (isVisible() && (!focus || focus == m_back || !focus->isVisible()))
        m_content->focusStory();
}

void ReelDetailView::applyTheme()
{
    const Theme theme = Theme::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.screenBg);
    setPalette(palette);
    m_title->setFont(Font::system(15, QFont::DemiBold));
    const auto ink = [](QWidget* w, const QColor& c) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, c);
        w->setPalette(p);
    };
    ink(m_title, theme.text);
}

void ReelDetailView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The guard skips palette changes that come before the title label exists.
    if (event->type() == QEvent::PaletteChange && m_title)
        applyTheme();
}
