#include "player/PlayerFailurePanel.h"

#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

PlayerFailurePanel::PlayerFailurePanel(QWidget* screen, QWidget* header) : QWidget(screen), m_header(header)
{
    setObjectName(u"failurePanel"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 24, 40, 24);
    column->setSpacing(14);
    column->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setObjectName(u"failureIcon"_s);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_message = new QLabel(this);
    m_message->setObjectName(u"failureText"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // As wide as the panel: a label placed by its own width would wrap after its first words.
    column->addWidget(m_message);
    m_back = new QPushButton(u"Back"_s, this);
    m_back->setObjectName(u"failureBack"_s);
    m_back->setMinimumWidth(120);
    connect(m_back, &QPushButton::clicked, this, &PlayerFailurePanel::backClicked);
    column->addWidget(m_back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    screen->installEventFilter(this);
    if (header)
        header->installEventFilter(this);
    applyTheme();
    place();
}

void PlayerFailurePanel::setMessage(const QString& message)
{
    m_message->setText(message);
}

bool PlayerFailurePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        place();
    return QWidget::eventFilter(watched, event);
}

void PlayerFailurePanel::place()
{
    const QWidget* screen = parentWidget();
    const int top = m_header && !m_header->isHidden() ? m_header->geometry().bottom() + 1 : 0;
    setGeometry(0, top, screen->width(), std::max(0, screen->height() - top));
    raise();
}

void PlayerFailurePanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void PlayerFailurePanel::applyTheme()
{
    const Theme theme = Theme::of(this);
    m_icon->setPixmap(Icons::pixmap(u"exclamationmark.triangle.fill"_s, theme.muted, QSize(34, 34), devicePixelRatioF()));
    m_message->setFont(Font::system(15, QFont::DemiBold));
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, theme.text);
    m_message->setPalette(palette);
}

void PlayerFailurePanel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::of(this).screenBg);
}
