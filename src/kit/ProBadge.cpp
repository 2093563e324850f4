/*
 * Draws a fixed-size badge. The size hint is the text's advance and height plus padding on each
 * side. The paint outlines a fully rounded rectangle in the theme's border colour and centres the
 * text in its text colour.
 */
#include "kit/ProBadge.h"

#include "kit/Accessibility.h"
#include "kit/Font.h"
#include "kit/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
const QString text = QStringLiteral("PRO");
constexpr int padX = 6;
constexpr int padY = 2;

QFont badgeFont()
{
    QFont font = Font::system(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}
} // namespace

ProBadge::ProBadge(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("proBadge"));
    setFont(badgeFont());
    Accessibility::setRole(this, QAccessible::StaticText); // read as the words it stands for
    setAccessibleName(QStringLiteral("Pro plan"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ProBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    // E.g. text 20 wide and 12 high gives a 32 by 16 badge.
    return QSize(metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY);
}

void ProBadge::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel pen within the widget's pixels.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height makes both ends semicircles.
    const qreal radius = outline.height() / 2;
    p.setPen(QPen(theme.proBorder, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outline, radius, radius);
    p.setPen(theme.proText);
    p.drawText(rect(), Qt::AlignCenter, text);
}
