#pragma once

#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QPainter;

// The sparkle mark of a clip the server suggested: a light violet "sparkles" symbol on a black chip at 55 %,
// radius 6, padded 6 × 4. Painted views call paint() with the rectangle it belongs in (a card's picture): the
// badge sits 7 points inside its bottom leading corner. As a widget it is transparent to the mouse.
class SuggestedBadge : public QWidget {
    Q_OBJECT
public:
    explicit SuggestedBadge(QWidget* parent = nullptr);

    static QSizeF badgeSize();
    // The badge's rectangle in `place`: 7 points in from its bottom leading corner.
    static QRectF rectIn(const QRectF& place);
    static void paint(QPainter& painter, const QRectF& place);
    static void paintBadge(QPainter& painter, const QRectF& badge);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
