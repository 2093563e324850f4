#include "app/SignedOutWindowNotice.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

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
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    title->setFont(titleFont);

    // Shown as given, over as many lines as it needs.
    m_message = new QLabel(message);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(380);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    QFont messageFont = m_message->font();
    messageFont.setPixelSize(12);
    m_message->setFont(messageFont);

    auto* layout = new QVBoxLayout(this);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(12);
    layout->addStretch();
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(m_message, 0, Qt::AlignHCenter);
    layout->addStretch();
}

QString SignedOutWindowNotice::message() const
{
    return m_message->text();
}
