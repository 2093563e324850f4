#pragma once

#include "gallery/FlightCardFigures.h"

#include <QImage>
#include <QRectF>

class QPainter;
struct Theme;

// One flight drawn as a gallery card: the 16:9 thumbnail with its badges (clips, orientation, time of day,
// duration) above the date, the model and the three figures, on the shared card surface with 16-point corners.
// A painter, not a widget, so a grid of thousands of flights paints only the cards it shows.
namespace FlightCard {

constexpr qreal cornerRadius = 16;

// The card's height at a width: the thumbnail's 16:9 box and the text block.
qreal height(qreal width, const Theme& theme);
// A null thumbnail draws the black box with a spinner, as while the picture loads, or with the warning mark once
// it could not be loaded.
void paint(QPainter& painter, const QRectF& card, const FlightCardFigures& figures, const QImage& thumbnail,
           const Theme& theme, bool thumbnailFailed = false);
// The selection ring and the checkmark badge of a selected card in selection mode.
void paintSelection(QPainter& painter, const QRectF& card, const Theme& theme);

} // namespace FlightCard
