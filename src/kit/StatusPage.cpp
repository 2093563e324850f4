#include "kit/StatusPage.h"

#include "kit/BusyIndicator.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"

#include <QEvent>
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
    page->m_retry = new QPushButton(u"Retry"_s, page);
    page->m_retry->setObjectName(u"retry"_s);
    connect(page->m_retry, &QPushButton::clicked, page, &StatusPage::retried);
    column->addWidget(page->m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    page->applyTheme();
    return page;
}

void StatusPage::applyTheme()
{
    const Theme theme = Theme::of(this);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, theme.muted);
    m_text->setPalette(palette);
    if (m_icon)
        m_icon->setPixmap(Icons::pixmap(m_iconName, theme.muted, QSize(34, 34), devicePixelRatioF()));
}

StatusPage::ListPage StatusPage::listPage(bool empty, bool loading, bool failed)
{
    if (!empty)
        return contentPage;
    if (loading)
        return loadingPage;
    return failed ? failedPage : emptyPage;
}

void StatusPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_text)
        applyTheme();
}
