#pragma once

#include <QString>

class QFont;
class QPainter;
class QRectF;
struct Theme;

// A text pill over a picture's bottom-right corner, `inset` points inside it: the text centred in `onMedia` on
// a rounded `mediaShade` fill of the given alpha (0–255). Leaves the painter with the pill's font, pen and brush.
namespace MediaPill {

void paint(QPainter& painter, const QRectF& picture, const QString& text, const QFont& font, qreal inset, qreal radius,
           int alpha, const Theme& theme);

} // namespace MediaPill
