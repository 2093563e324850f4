/*
 * Holds a muted hint label that stays hidden until a single-shot timer fires after the given
 * delay. The timer starts the first time the widget is shown. Later shows do not restart it, and
 * the label's colour follows palette changes.
 */
#include "signin/LoginWaitingHint.h"

#include "kit/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

LoginWaitingHint::LoginWaitingHint(std::chrono::milliseconds delay, const QFont& font, QWidget* parent)
    : QWidget(parent), m_delay(delay)
{
    setObjectName(u"loginWaitingHint"_s);
    m_label = new QLabel(text(), this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(font);
    // isTextVisible reads this hidden state, so it stays false until the timer fires.
    m_label->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, m_label, &QWidget::show);
    applyTheme();
}

QString LoginWaitingHint::text()
{
    return u"Didn't get the email? Check spam — and note that you need a Vistrane account to sign in. If this "
           u"address doesn't have one, no email arrives; the website has the full tour and the waitlist."_s;
}

bool LoginWaitingHint::isTextVisible() const
{
    return !m_label->isHidden();
}

void LoginWaitingHint::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Guarded so that hiding and showing the widget again never resets the delay.
    if (m_started)
        return;
    m_started = true;
    m_timer.start(m_delay);
}

void LoginWaitingHint::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void LoginWaitingHint::applyTheme()
{
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Theme::of(this).muted);
    m_label->setPalette(palette);
}
