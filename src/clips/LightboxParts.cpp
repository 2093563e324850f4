/*
 * Implements the controls shared by the lightbox and trim sheet: a key-handling button base, three
 * painted buttons built on it, and the video area that stacks a player view, its failure overlay
 * and a close button. Each button paints itself from the theme read at paint time and starts
 * without focus until a sheet calls reachByTab. The base keyPressEvent ignores arrows and modified
 * Return, which passes them to the parent sheet. VideoArea creates its three children and places
 * them by hand on every resize.
 */
#include "clips/LightboxParts.h"

#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "kit/VideoFailure.h"
#include "platform/IPlayer.h"
#include "platform/VideoView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace LightboxParts {

QColor systemRed(bool dark)
{
    return (dark ? Theme::dark() : Theme::light()).destructiveMark;
}

void KeyButton::reachByTab()
{
    setFocusPolicy(Qt::TabFocus);
}

void KeyButton::keyPressEvent(QKeyEvent* event)
{
    // Keypad Enter carries KeypadModifier, so that flag is masked out; any other modifier, such as
    // Shift or Control, makes the press not plain.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held, modified or disabled press is ignored, which hands it on to the parent sheet.
        if (plain && !event->isAutoRepeat() && isEnabled())
            click();
        else
            event->ignore();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The sheet's keys: the arrows step through its clips rather than move the focus.
        event->ignore();
        return;
    default:
        // Every other key, Space among them, gets the standard button handling.
        QAbstractButton::keyPressEvent(event);
    }
}

CloseCircleButton::CloseCircleButton(QWidget* parent) : KeyButton(parent)
{
    setObjectName(QStringLiteral("closeButton"));
    setAccessibleName(QStringLiteral("Close"));
    // Takes no focus by default; a sheet that wants Tab to reach it calls reachByTab.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Close"));
    FocusRing::setShape(this, FocusRing::capsule());
}

void CloseCircleButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The shade at 45 % opacity: 0.45 × 255 truncates to 114.
    p.setBrush(Tint::alpha(Theme::of(this).mediaShade, int(0.45 * 255)));
    p.drawEllipse(QRectF(rect()));
    // A 14-point icon inset 10 points on each side of the 34-point circle (10 + 14 + 10 = 34), so
    // it is centred.
    Icons::paint(p, QRectF(10, 10, 14, 14), QStringLiteral("xmark"), Theme::of(this).onMedia);
}

PillButton::PillButton(const QString& title, Style style, QWidget* parent) : KeyButton(parent), m_style(style)
{
    FocusRing::setShape(this, FocusRing::rounded(9));
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setFont(Font::system(13.5, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PillButton::sizeHint() const
{
    // Text width plus 14 points of padding on each side, at a fixed height of 34.
    return {fontMetrics().horizontalAdvance(text()) + 28, 34};
}

void PillButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The size hint depends on the font's metrics, so a new font must make the layout ask for it
    // again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void PillButton::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a point so the 1-point hairline of the plain and destructive styles is drawn
    // whole inside the widget rather than half clipped at its edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(m_style == Style::primary ? theme.primary : theme.surface2);
    p.setPen(m_style == Style::primary ? QPen(Qt::NoPen) : QPen(theme.hairline, 1));
    p.drawRoundedRect(box, 9, 9);
    QColor ink = theme.text;
    // Primary ink wins; destructive text takes the platform red, and plain keeps the theme's text
    // colour.
    if (m_style == Style::primary)
        ink = theme.onPrimary;
    else if (m_style == Style::destructive)
        ink = systemRed(theme.isDark);
    p.setPen(ink);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

IconSquareButton::IconSquareButton(const QString& symbol, QWidget* parent) : KeyButton(parent), m_symbol(symbol)
{
    FocusRing::setShape(this, FocusRing::rounded(9));
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(38, 34);
    setCursor(Qt::PointingHandCursor);
}

void IconSquareButton::setLit(bool lit)
{
    // Repaints only on an actual change.
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

void IconSquareButton::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.surface2);
    p.drawRoundedRect(QRectF(rect()), 9, 9);
    // The icon at 12, 10 is centred: (38 − 14) / 2 = 12 across and (34 − 14) / 2 = 10 down.
    Icons::paint(p, QRectF(12, 10, 14, 14), m_symbol, m_lit ? theme.text : theme.faint);
}

VideoArea::VideoArea(IPlayer* player, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("videoArea"));
    setAutoFillBackground(true);
    QPalette black = palette();
    // The media shade shows wherever the fitted video does not cover the area.
    black.setColor(QPalette::Window, Theme::of(this).mediaShade);
    setPalette(black);
    m_video = new VideoView(this);
    m_video->setGravity(VideoView::Gravity::Fit);
    m_video->setPlayer(player);
    // The failure overlay is given the same player the view shows.
    m_failure = new VideoFailureOverlay(m_video, this);
    m_failure->follow(player);
    m_close = new CloseCircleButton(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void VideoArea::setHeightLimits(int minHeight, int maxHeight)
{
    setMinimumHeight(minHeight);
    setMaximumHeight(maxHeight);
}

void VideoArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The video and the overlay fill the area; the close button sits 10 points in from the top and
    // the right edge.
    m_video->setGeometry(rect());
    m_failure->setGeometry(rect());
    m_close->move(width() - 10 - m_close->width(), 10);
    // Raised so the close button stays above the video view and the overlay.
    m_close->raise();
}

} // namespace LightboxParts
