#pragma once

#include "kit/Theme.h"

#include <QMarginsF>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;
class WidgetShadow;

// The shared card look: the theme's surface fill, rounded corners (the given radius, else the theme's rCard),
// a 1-point hairline border inside the outline drawn over the content, and the theme's card shadow. It adds no
// padding. The shadow comes from a cached nine-patch, so hundreds of cards cost a few pixmap blits each.
namespace CardSurface {

qreal radius(const Theme& theme, std::optional<qreal> radius = std::nullopt);
QPainterPath shape(const QRectF& card, qreal radius);
// How far the shadow reaches beyond the card on each side (zero where the palette has no shadow).
QMarginsF shadowMargins(const Theme& theme);

// The shadow alone, around `card`, reaching out by shadowMargins(). It leaves out what the card's opaque fill
// covers, so the fill is painted over it.
void paintShadow(QPainter& painter, const QRectF& card, const Theme& theme, std::optional<qreal> radius = std::nullopt);
// The fill alone.
void paintFill(QPainter& painter, const QRectF& card, const Theme& theme, std::optional<qreal> radius = std::nullopt);
// Shadow and fill, for painted views that leave room for the shadow themselves.
void paintBackground(QPainter& painter, const QRectF& card, const Theme& theme,
                     std::optional<qreal> radius = std::nullopt);
// The hairline border, along the inside of the outline.
void paintBorder(QPainter& painter, const QRectF& card, const Theme& theme, std::optional<qreal> radius = std::nullopt);
// The whole card for painted views: background, then `content` clipped to the rounded shape, then the border.
void paint(QPainter& painter, const QRectF& card, const Theme& theme, std::optional<qreal> radius,
           const std::function<void(QPainter&)>& content);

} // namespace CardSurface

// A card made of widgets: the widget is the card, and the layout the caller sets lies inside it. The shadow
// takes no room: a WidgetShadow paints it around the card, outside it, so the card lines up with whatever
// places it. The border is drawn over the child widgets; a child that reaches the card's edges (a thumbnail)
// clips itself to CardSurface::shape() to follow the rounded corners.
class CardFrame : public QWidget {
    Q_OBJECT
public:
    explicit CardFrame(QWidget* parent = nullptr, std::optional<qreal> radius = std::nullopt);

    std::optional<qreal> radius() const { return m_radius; }
    // The card's rectangle in this widget: all of it.
    QRect cardRect() const { return rect(); }
    // The shadow cast around the card (its surface exists only where the theme has a shadow).
    WidgetShadow* shadow() const { return m_shadow; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<qreal> m_radius;
    QPointer<QWidget> m_border;
    WidgetShadow* m_shadow;
};
