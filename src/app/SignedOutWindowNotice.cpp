/*
 * Builds a centred notice from an icon, a bold title and a wrapped message placed between two
 * stretches, and keeps the icon and message colours in step with the theme. applyTheme runs once
 * at the end of the constructor and again on every palette change. Each run redraws the icon
 * pixmap in the muted colour and resets the message label's WindowText colour. message() reads the
 * label back, so it returns the text the constructor was given.
 */
#include "app/SignedOutWindowNotice.h"

#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// The text the import window's notice is made with; cutMessage is the cut window's.
QString SignedOutWindowNotice::importMessage()
{
    return u"Importing flights needs your Vistrane library. Sign in from the main window, then come back here."_s;
}

QString SignedOutWindowNotice::cutMessage()
{
    return u"Cutting story clips needs your Vistrane library. Sign in from the main window, then come back here."_s;
}

SignedOutWindowNotice::SignedOutWindowNotice(QString message, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"signedOutNotice"_s);
    m_icon = new QLabel;
    m_icon->setAlignment(Qt::AlignCenter);

    auto* title = new QLabel(u"Sign in first"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Font::system(15, QFont::Bold));

    // Shown as given, over as many lines as it needs.
    m_message = new QLabel(message);
    // Plain text, so a message containing markup is shown as written.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(380);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Centred by stretches, not by an alignment, which would cost the label its height for its width.
    auto* messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    // A stretch factor of 1000 against 1 on each side gives the label nearly all the row's width,
    // up to its 380-point cap, and the stretches share whatever is left.
    messageRow->addWidget(m_message, 1000);
    messageRow->addStretch(1);
    m_message->setFont(Font::system(12));

    auto* layout = new QVBoxLayout(this);
    // The style's left margin is used on all four sides.
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(12);
    layout->addStretch();
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addLayout(messageRow);
    layout->addStretch();
    applyTheme();
}

void SignedOutWindowNotice::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void SignedOutWindowNotice::applyTheme()
{
    const Theme theme = Theme::of(this);
    m_icon->setPixmap(
        Icons::pixmap(u"person.crop.circle.badge.questionmark"_s, theme.muted, QSize(40, 40), devicePixelRatioF()));
    QPalette secondary = m_message->palette();
    secondary.setColor(QPalette::WindowText, theme.muted);
    m_message->setPalette(secondary);
}

QString SignedOutWindowNotice::message() const
{
    return m_message->text();
}
