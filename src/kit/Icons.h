#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <optional>

class QPainter;
class QRectF;

// The one map from the symbol names the views use ("play.fill", "sparkles", "xmark.circle.fill", …) to the
// SVG icons in resources/icons, drawn in one colour. A name that is not in the map gives a null icon and a
// warning, so that a missing icon shows up while a screen is built rather than as a blank.
namespace Icons {

QStringList names();
bool contains(const QString& name);

// An icon in the colour at any size; its disabled mode draws at reduced opacity.
QIcon icon(const QString& name, const QColor& color);
// For an icon made by icon(): its symbol name and colour, so that one drawn where another ink is due (a menu
// item in the menu's own ink) can be made again in that ink. Nothing for any other icon.
struct Drawing {
    QString name;
    QColor color;
};
std::optional<Drawing> drawingOf(const QIcon& icon);
// The icon rendered to a pixmap of `size` device-independent pixels; cached.
QPixmap pixmap(const QString& name, const QColor& color, QSize size, qreal devicePixelRatio = 1.0);
// Draws the icon into `rect` (kept square, centred) for painted views, at the painter's pixel ratio.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

} // namespace Icons
