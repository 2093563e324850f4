/*
 * Sizes, places and paints the sparkle badge, either inside a painted view through paint() or as
 * its own widget through paintEvent. Both paths go through paintBadge, so the two look the same.
 */
#include "app/SuggestedBadge.h"

#include "kit/CardSurface.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "kit/Tint.h"

#include <QPainter>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr double symbol = 12; // an 11-point semibold symbol's box
}

SuggestedBadge::SuggestedBadge(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"suggestedBadge"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSizeF SuggestedBadge::badgeSize()
{
    // 12 + 12 by 12 + 8 gives a 24 × 20 chip: the symbol padded 6 on the left and right and 4 on
    // the top and bottom.
    return {symbol + 12, symbol + 8};
}

QRectF SuggestedBadge::rectIn(const QRectF& place)
{
    const QSizeF size = badgeSize();
    // Example: place (0, 0, 100, 80) gives a badge at x 7, y 80 − 7 − 20 = 53, sized 24 × 20.
    return {place.left() + 7, place.bottom() - 7 - size.height(), size.width(), size.height()};
}

void SuggestedBadge::paint(QPainter& painter, const QRectF& place)
{
    paintBadge(painter, rectIn(place));
}

void SuggestedBadge::paintBadge(QPainter& painter, const QRectF& badge)
{
    // Saved and restored so the caller's pen, brush and hints come back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Drawn over video, so the same in both palettes.
    const Theme& theme = Theme::dark();
    painter.setBrush(Tint::alpha(theme.mediaShade, qRound(0.55 * 255)));
    painter.drawPath(CardSurface::shape(badge, 6));
    Icons::paint(painter, QRectF(badge.left() + 6, badge.top() + 4, symbol, symbol), u"sparkles"_s, theme.suggestedInk);
    painter.restore();
}

QSize SuggestedBadge::sizeHint() const
{
    return badgeSize().toSize();
}

void SuggestedBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBadge(p, rect());
}
