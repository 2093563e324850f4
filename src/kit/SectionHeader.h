#pragma once

#include <QFont>
#include <QMargins>
#include <QString>

class QPainter;
class QRectF;
struct Theme;

// The header of a grid's section: a title, elided to the width, over a second line in the muted colour, on the
// screen's background, between the grid's side margins.
struct SectionHeader {
    QFont titleFont;
    QFont lineFont;
    qreal top = 0;    // above the title
    qreal gap = 0;    // between the two lines
    qreal bottom = 0; // below the second line

    qreal height() const;
    void paint(QPainter& painter, const QRectF& rect, const QMargins& margins, const Theme& theme, const QString& title,
               const QString& line) const;
};
