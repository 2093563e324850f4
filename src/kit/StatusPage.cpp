/*
 * Builds placeholder pages for three states through static factories: loading shows a busy
 * indicator over a caption; failed shows an optional icon, a message, a hidden reason and a Retry
 * button; empty shows an optional icon, a title and a text in one of several layouts. Each factory
 * records in members which optional widgets it made, and applyTheme colours, sizes and draws just
 * those, at the end of each factory and again on each palette change. listPage picks which page a
 * list shows.
 */
#include "kit/StatusPage.h"

#include "kit/BusyIndicator.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

StatusPage::StatusPage(QWidget* parent) : QWidget(parent) {}

StatusPage* StatusPage::loading(const QString& caption, QWidget* parent, const QString& textName)
{
    auto* page = new StatusPage(parent);
    page->setObjectName(u"loadingPage"_s);
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(new BusyIndicator(page), 0, Qt::AlignHCenter);
    page->m_text = new QLabel(caption, page);
    page->m_text->setObjectName(textName);
    page->m_text->setFont(Font::system(13));
    column->addWidget(page->m_text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    page->applyTheme();
    return page;
}

StatusPage* StatusPage::failed(const Failure& failure, QWidget* parent)
{
    auto* page = new StatusPage(parent);
    page->setObjectName(u"errorPage"_s);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(failure.spacing);
    column->addStretch(1);
    // An empty icon name means no icon; its pixmap is drawn in applyTheme, which needs the theme
    // colour and the device pixel ratio.
    if (!failure.icon.isEmpty()) {
        page->m_iconName = failure.icon;
        page->m_icon = new QLabel(page);
        page->m_icon->setObjectName(u"errorIcon"_s);
        column->addWidget(page->m_icon, 0, Qt::AlignHCenter);
    }
    page->m_text = new QLabel(failure.message, page);
    page->m_text->setObjectName(failure.textName);
    page->m_text->setFont(Font::system(failure.textSize));
    column->addWidget(page->m_text, 0, Qt::AlignHCenter);
    page->m_reason = new QLabel(page);
    page->m_reason->setObjectName(u"errorReason"_s);
    // Plain text, so a reason with angle brackets shows as typed; it stays hidden until setReason
    // gives it non-empty text.
    page->m_reason->setTextFormat(Qt::PlainText);
    page->m_reason->setFont(Font::system(failure.textSize));
    page->m_reason->setAlignment(Qt::AlignHCenter);
    page->m_reason->setWordWrap(true);
    page->m_reason->setVisible(false);
    column->addWidget(page->m_reason);
    page->m_retry = new QPushButton(u"Retry"_s, page);
    page->m_retry->setObjectName(u"retry"_s);
    connect(page->m_retry, &QPushButton::clicked, page, &StatusPage::retried);
    column->addWidget(page->m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    page->applyTheme();
    return page;
}

StatusPage* StatusPage::empty(const Empty& empty, QWidget* parent)
{
    auto* page = new StatusPage(parent);
    page->setObjectName(u"emptyState"_s);
    auto* column = new QVBoxLayout(page);
    // Only empty pages record their column, so addAction needs a page made here.
    page->m_column = column;
    if (empty.margins)
        column->setContentsMargins(*empty.margins);
    column->setSpacing(empty.spacing);
    // Without centring the content sits at the top of the column.
    if (empty.centred)
        column->addStretch(1);
    if (!empty.icon.isEmpty()) {
        page->m_iconName = empty.icon;
        page->m_iconSize = empty.iconSize;
        page->m_faintIcon = empty.faintIcon;
        page->m_icon = new QLabel(page);
        page->m_icon->setObjectName(u"emptyIcon"_s);
        page->m_icon->setProperty("symbol", empty.icon);
        column->addWidget(page->m_icon, 0, Qt::AlignHCenter);
    }
    page->m_title = new QLabel(empty.title, page);
    page->m_title->setObjectName(u"emptyTitle"_s);
    page->m_title->setTextFormat(Qt::PlainText);
    page->m_titleSize = empty.titleSize;
    page->m_themedTitle = empty.themedTitle;
    page->m_text = new QLabel(empty.text, page);
    page->m_text->setObjectName(empty.textName);
    page->m_text->setTextFormat(Qt::PlainText);
    if (empty.textSize > 0)
        page->m_text->setFont(Font::system(empty.textSize));
    // The lines of a text of several lines are centred on each other; one line fills a label of its own width.
    if (empty.wrapWidth != 0 || empty.text.contains(u'\n') || empty.spanning)
        page->m_text->setAlignment(Qt::AlignHCenter);
    // Spanning lets title and text fill the column's width; a negative wrapWidth centres the title
    // and lets the text fill and wrap; otherwise both hug their own width, the text fixed to
    // wrapWidth when that is positive.
    if (empty.spanning) {
        page->m_title->setAlignment(Qt::AlignHCenter);
        column->addWidget(page->m_title);
        column->addWidget(page->m_text);
    } else if (empty.wrapWidth < 0) {
        column->addWidget(page->m_title, 0, Qt::AlignHCenter);
        page->m_text->setWordWrap(true);
        column->addWidget(page->m_text);
    } else {
        column->addWidget(page->m_title, 0, Qt::AlignHCenter);
        if (empty.wrapWidth > 0) {
            page->m_text->setWordWrap(true);
            // An aligned item takes its height from the size hint, which a wrapped label does not know.
            page->m_text->setFixedWidth(empty.wrapWidth);
            page->m_text->setMinimumHeight(page->m_text->heightForWidth(empty.wrapWidth));
        }
        column->addWidget(page->m_text, 0, Qt::AlignHCenter);
    }
    if (empty.centred)
        column->addStretch(1);
    page->applyTheme();
    return page;
}

void StatusPage::setReason(const QString& reason)
{
    // Only failure pages have a reason label; elsewhere this does nothing.
    if (!m_reason)
        return;
    m_reason->setText(reason);
    m_reason->setVisible(!reason.isEmpty());
}

QPushButton* StatusPage::addAction(const QString& label, const QString& name)
{
    if (!m_actions) {
        // Buttons go between two stretches, which keeps the row centred; inserting before the last
        // item puts each new button after the earlier ones.
        m_actions = new QHBoxLayout;
        m_actions->setSpacing(8);
        m_actions->addStretch(1);
        m_actions->addStretch(1);
        // Under the text, before the stretch that centres the page.
        const int at = m_column->count() - (m_column->itemAt(m_column->count() - 1)->spacerItem() ? 1 : 0);
        m_column->insertSpacing(at, 6);
        m_column->insertLayout(at + 1, m_actions);
    }
    auto* button = new QPushButton(label, this);
    button->setObjectName(name);
    m_actions->insertWidget(m_actions->count() - 1, button);
    return button;
}

void StatusPage::applyTheme()
{
    const Theme theme = Theme::of(this);
    const auto ink = [](QWidget* widget, const QColor& colour) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, colour);
        widget->setPalette(palette);
    };
    // m_text exists on every page; the other widgets only where their factory made them, hence the
    // checks.
    ink(m_text, theme.muted);
    if (m_reason)
        ink(m_reason, theme.muted);
    if (m_title) {
        m_title->setFont(m_themedTitle ? Font::title(m_titleSize, theme) : Font::system(m_titleSize, QFont::Bold));
        ink(m_title, theme.text);
    }
    if (m_icon)
        m_icon->setPixmap(Icons::pixmap(m_iconName, m_faintIcon ? theme.faint : theme.muted,
                                        QSize(m_iconSize, m_iconSize), devicePixelRatioF()));
}

StatusPage::ListPage StatusPage::listPage(bool empty, bool loading, bool failed)
{
    // A list with content always shows it, even while loading or after a failure; with no content,
    // loading wins over failure.
    if (!empty)
        return contentPage;
    if (loading)
        return loadingPage;
    return failed ? failedPage : emptyPage;
}

void StatusPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // applyTheme inks m_text without a check, so palette changes that come before a factory has
    // made it are skipped.
    if (event->type() == QEvent::PaletteChange && m_text)
        applyTheme();
}
