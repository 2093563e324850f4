/*
 * Covers the player screen below its header with a warning symbol, a selectable wrapped message
 * and a primary-coloured Back capsule whose click is passed on as backClicked. Event filters on
 * the screen and the header re-place the panel on every resize or move of either. A palette change
 * recolours the symbol and the message.
 */
#include "player/PlayerFailurePanel.h"

#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "player/PlayerPaint.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// "Back" as the player's own buttons are drawn: a capsule on the primary colour, as the only way on from here.
class BackPill : public QAbstractButton {
public:
    explicit BackPill(QWidget* parent) : QAbstractButton(parent)
    {
        setText(u"Back"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        FocusRing::setShape(this, FocusRing::capsule());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Width is icon 16, gap 6 and text, plus 22 each side, at least 120. A 40-wide text gives 106,
    // so 120. An 80-wide text gives 146. The height stays 40.
    QSize sizeHint() const override
    {
        const qreal w = 16 + 6 + PlayerPaint::textWidth(font(), text());
        return {std::max(120, int(std::ceil(w + 2 * 22))), 40};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body = QRectF(rect());
        p.setPen(Qt::NoPen);
        // A pressed button darkens the primary colour by a factor of 115.
        p.setBrush(isDown() ? theme.primary.darker(115) : theme.primary);
        p.drawPath(PlayerPaint::rounded(body, body.height() / 2));
        const qreal textW = PlayerPaint::textWidth(font(), text());
        // x is the left edge of the icon-and-text group, so the pair sits centred as one unit.
        const qreal x = body.center().x() - (16 + 6 + textW) / 2;
        Icons::paint(p, QRectF(x, body.center().y() - 8, 16, 16), u"chevron.left"_s, theme.onPrimary);
        p.setFont(font());
        p.setPen(theme.onPrimary);
        // The text starts 22 to the right of x: past the 16-wide icon and the 6-point gap.
        p.drawText(QRectF(x + 22, 0, textW + 1, body.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

} // namespace

// The screen is the parent, so parentWidget() in place() is the screen. The header is held by
// QPointer, so if the header is destroyed it reads as null and the panel starts at the top.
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
    m_back = new BackPill(this);
    m_back->setObjectName(u"failureBack"_s);
    m_back->setFont(Font::system(14, QFont::DemiBold));
    connect(m_back, &QAbstractButton::clicked, this, &PlayerFailurePanel::backClicked);
    column->addWidget(m_back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Both filters only call place(); neither consumes the event.
    screen->installEventFilter(this);
    if (header)
        header->installEventFilter(this);
    // The panel is coloured and positioned once here; later only palette changes and geometry
    // events redo it.
    applyTheme();
    place();
}

void PlayerFailurePanel::setMessage(const QString& message)
{
    m_message->setText(message);
    // The focus goes to Back as the panel shows, and a screen reader says only what it focuses: the button carries
    // the failure's words.
    m_back->setAccessibleDescription(message);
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
    // For a header at y 0 that is 64 high, bottom() is 63, so top is 64 and the height is the
    // screen's minus 64, never below 0.
    const int top = m_header && !m_header->isHidden() ? m_header->geometry().bottom() + 1 : 0;
    setGeometry(0, top, screen->width(), std::max(0, screen->height() - top));
    // Raised each time, so it stays above the screen's sections.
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
    m_icon->setPixmap(
        Icons::pixmap(u"exclamationmark.triangle.fill"_s, theme.muted, QSize(34, 34), devicePixelRatioF()));
    m_message->setFont(Font::system(15, QFont::DemiBold));
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, theme.text);
    // The message colour is set through the label's palette, not a style sheet.
    m_message->setPalette(palette);
}

void PlayerFailurePanel::paintEvent(QPaintEvent*)
{
    // The opaque fill keeps the sections beneath from showing through.
    QPainter(this).fillRect(rect(), Theme::of(this).screenBg);
}
