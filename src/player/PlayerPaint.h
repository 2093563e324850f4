#pragma once

#include "kit/Theme.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

// Drawing helpers shared by the player's painted parts.
namespace PlayerPaint {

// The fixed violet of suggestion counts, whatever the palette.
inline QColor suggestionViolet()
{
    return Theme::dark().suggested;
}

// Texts and symbols over the video or the map: white on the dark palette, the theme's text otherwise.
inline QColor overlayInk(const Theme& theme)
{
    return theme.isDark ? theme.onMedia : theme.text;
}

inline QColor withAlpha(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// A rounded rectangle whose corners follow a smooth curve, as the design's continuous corners do.
QPainterPath rounded(const QRectF& rect, qreal radius);

// A soft drop shadow under a rounded rectangle: `blur` points of falloff, moved down by `dy`.
void paintShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal blur, qreal dy);

// A 1-point (or `width`) border along the inside of a rounded rectangle.
void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width = 1);

// A font with letter tracking in points.
QFont tracked(QFont font, qreal tracking);

// The width of a text in a font.
qreal textWidth(const QFont& font, const QString& text);

} // namespace PlayerPaint
