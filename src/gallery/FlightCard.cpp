/*
 * Paints one flight card with a QPainter and reports its height. height() adds up the 16:9
 * thumbnail box, the padding and three text lines, using the same constants and fonts that
 * paintText() lays out, so the two must change together. paint() gives the card surface a closure
 * that draws three things in order: the thumbnail (or spinner, or failure mark), then the badges
 * over it, then the text block under it. paintSelection() draws over a card that is already
 * painted. The fonts are rebuilt from the theme on every call, and nothing is kept between calls.
 */
#include "gallery/FlightCard.h"

#include "kit/CardSurface.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "kit/VideoFailure.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qreal pad = 11;     // around the text block
constexpr qreal badgeGap = 7; // between a badge and the thumbnail's edge
constexpr qreal lineGap = 4;  // between the lines of the text block
// The gap above the figures line. Both height() and paintText() add it once, so changing it moves
// the figures and the card's height together.
constexpr qreal figuresTop = 2;
constexpr qreal figureGap = 10;

// Only the title font depends on the theme, so it is set in the constructor; the others are fixed
// sizes.
struct Fonts {
    QFont title;
    QFont model = Font::system(12);
    QFont figures = Font::mono(11);
    QFont clip = Font::mono(11, QFont::Bold);
    QFont orientation = Font::mono(10, QFont::Bold);
    QFont duration = Font::mono(11, QFont::Medium);

    explicit Fonts(const Theme& theme) : title(Font::title(15, theme)) {}
};

// The font's full line height, independent of the text, so height() gives the same answer whatever
// the card says.
qreal lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

// The thumbnail sits at the card's top-left at 16:9. A card 320 wide gets a 320×180 box, and the
// text block starts at its bottom.
QRectF thumbnailRect(const QRectF& card)
{
    return {card.topLeft(), QSizeF(card.width(), card.width() * 9.0 / 16.0)};
}

// A text on a filled shape; returns the shape's rectangle.
QRectF chip(QPainter& p, const QPointF& anchor, Qt::Alignment corner, const QString& text, const QFont& font,
            QSizeF padding, const QColor& fill, const QColor& ink, qreal radius)
{
    const QFontMetricsF metrics(font);
    // The shape hugs the text's advance plus the padding on both sides, so a longer label widens
    // the chip rather than eliding.
    const QSizeF size(metrics.horizontalAdvance(text) + 2 * padding.width(), metrics.height() + 2 * padding.height());
    QRectF rect(anchor, size);
    // The anchor is whichever corner `corner` names. AlignRight puts the right edge on anchor.x,
    // AlignBottom puts the bottom edge on anchor.y, and otherwise the anchor is the top-left.
    if (corner & Qt::AlignRight)
        rect.moveRight(anchor.x());
    if (corner & Qt::AlignBottom)
        rect.moveBottom(anchor.y());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // A negative radius asks for a capsule: half the height turns both ends into semicircles.
    const qreal r = radius < 0 ? size.height() / 2 : radius;
    p.drawRoundedRect(rect, r, r);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(rect, Qt::AlignCenter, text);
    return rect;
}

// A fixed 20×20 arc centred in the box, starting at 12 o'clock and sweeping 270 degrees. Qt's arc
// angles are in sixteenths of a degree, hence the factors of 16.
void paintSpinner(QPainter& p, const QRectF& box, const Theme& theme)
{
    QRectF spinner(0, 0, 20, 20);
    spinner.moveCenter(box.center());
    p.setPen(QPen(theme.onMedia, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(spinner, 90 * 16, 270 * 16);
}

void paintThumbnail(QPainter& p, const QRectF& box, const QImage& image, const Theme& theme, bool failed)
{
    // The shade goes down first, so both the spinner and the failure mark sit on it.
    p.fillRect(box, theme.mediaShade);
    // The failure flag only counts while there is no image; a loaded image is drawn even if a
    // failure was also reported.
    if (image.isNull() && failed) {
        // 0.7 × 255 = 178.5, truncated to an alpha of 178.
        VideoFailure::paintPicture(p, box, Tint::alpha(theme.onMedia, int(0.7 * 255)));
        return;
    }
    if (image.isNull()) {
        paintSpinner(p, box, theme);
        return;
    }
    // Fill and crop: the part of the picture that has the box's shape, from its middle.
    QSizeF source = box.size();
    // Scaling the box's size to fit inside the image gives the largest box-shaped area of the
    // picture. For a 320×180 box and a 1000×1000 image, this is 1000×562.5, centred, so 218.75
    // rows are cut from the top and from the bottom.
    source.scale(image.size(), Qt::KeepAspectRatio);
    QRectF from(QPointF(0, 0), source);
    from.moveCenter(QRectF(image.rect()).center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, image, from);
}

void paintBadges(QPainter& p, const QRectF& box, const FlightCardFigures& f, const Fonts& fonts, const Theme& theme)
{
    // The clip count sits at the top-left as a full capsule (radius -1) in the accent colours.
    if (f.clipBadge)
        chip(p, box.topLeft() + QPointF(badgeGap, badgeGap), Qt::AlignLeft | Qt::AlignTop, *f.clipBadge, fonts.clip,
             {7, 3}, theme.accent, theme.onAccent, -1);

    const qreal bottom = box.bottom() - badgeGap;
    qreal x = box.left() + badgeGap;
    if (f.orientation) {
        const bool vertical = *f.orientation == u"V";
        // Vertical video gets its own fill colour; horizontal gets translucent shade (alpha 140 of
        // 255) and slightly faded ink.
        const QColor fill = vertical ? theme.vertical : Tint::alpha(theme.mediaShade, 140);
        const QColor ink = vertical ? theme.onMedia : Tint::alpha(theme.onMedia, 217);
        const QRectF rect = chip(p, QPointF(x, bottom), Qt::AlignLeft | Qt::AlignBottom, *f.orientation,
                                 fonts.orientation, {6, 3}, fill, ink, 6);
        // The next badge starts 8 + badgeGap = 15 past the orientation chip's right edge.
        x = rect.right() + 8 + badgeGap;
    }
    // A 23-point disc with the 11-point glyph inset by 6 on each side. Any value other than night
    // gets the sun symbol.
    if (f.timeOfDayIcon) {
        const qreal glyph = 11;
        QRectF circle(0, 0, glyph + 12, glyph + 12);
        circle.moveBottomLeft(QPointF(x, bottom));
        p.setPen(Qt::NoPen);
        p.setBrush(Tint::alpha(theme.mediaShade, 140));
        p.drawEllipse(circle);
        const QString symbol =
            *f.timeOfDayIcon == TimeOfDayFilter::night ? u"moon.stars.fill"_s : u"sun.horizon.fill"_s;
        Icons::paint(p, circle.adjusted(6, 6, -6, -6), symbol, theme.onMedia);
    }
    // The duration is always drawn, anchored bottom-right, whatever badges are on the left.
    chip(p, QPointF(box.right() - badgeGap, bottom), Qt::AlignRight | Qt::AlignBottom, f.duration, fonts.duration,
         {6, 2}, Tint::alpha(theme.mediaShade, 179), theme.onMedia, 6);
}

void paintText(QPainter& p, const QRectF& card, qreal top, const FlightCardFigures& f, const Fonts& fonts,
               const Theme& theme)
{
    const qreal left = card.left() + pad;
    // Clamped at zero, so a card narrower than twice the padding elides its lines to nothing
    // instead of being given a negative width.
    const qreal width = std::max<qreal>(0, card.width() - 2 * pad);
    qreal y = top + pad;
    // Draws one line elided at the right to the card's width, then moves y down by the line height
    // plus lineGap. The title and model lines are exactly the ones height() counts.
    const auto line = [&](const QString& text, const QFont& font, const QColor& colour) {
        const qreal h = lineHeight(font);
        p.setFont(font);
        p.setPen(colour);
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
        p.drawText(QRectF(left, y, width, h), Qt::AlignLeft | Qt::AlignVCenter, shown);
        y += h + lineGap;
    };
    line(f.title, fonts.title, theme.text);
    line(f.model, fonts.model, theme.muted);
    y += figuresTop;
    const QFontMetricsF metrics(fonts.figures);
    p.setFont(fonts.figures);
    p.setPen(theme.muted);
    qreal x = left;
    // The three figures are not elided. Each starts at the previous one's advance plus figureGap,
    // in the order distance, height, speed.
    for (const QString& figure : {f.distance, f.height, f.speed}) {
        const qreal w = metrics.horizontalAdvance(figure);
        p.drawText(QRectF(x, y, w + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, figure);
        x += w + figureGap;
    }
}

} // namespace

// Mirrors paintText(): thumbnail, padding above and below, title, gap, model, gap, figuresTop,
// then the figures line.
qreal FlightCard::height(qreal width, const Theme& theme)
{
    const Fonts fonts(theme);
    return width * 9.0 / 16.0 + 2 * pad + lineHeight(fonts.title) + lineGap + lineHeight(fonts.model) + lineGap +
           figuresTop + lineHeight(fonts.figures);
}

void FlightCard::paint(QPainter& painter, const QRectF& card, const FlightCardFigures& figures, const QImage& thumbnail,
                       const Theme& theme, bool thumbnailFailed)
{
    const Fonts fonts(theme);
    // Antialiasing is turned on for the caller's painter and left on afterwards.
    painter.setRenderHint(QPainter::Antialiasing);
    // Inside the surface's closure the steps run in order: picture first, so the badges land on
    // top of it, then the text from the picture's bottom edge down.
    CardSurface::paint(painter, card, theme, cornerRadius, [&](QPainter& p) {
        const QRectF box = thumbnailRect(card);
        paintThumbnail(p, box, thumbnail, theme, thumbnailFailed);
        paintBadges(p, box, figures, fonts, theme);
        paintText(p, card, box.bottom(), figures, fonts, theme);
    });
}

void FlightCard::paintSelection(QPainter& painter, const QRectF& card, const Theme& theme)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme.accent, 3));
    // Insetting by 1.5, half the 3-point pen, keeps the whole stroke inside the card. The radius
    // shrinks by the same amount so the ring follows the corners.
    painter.drawPath(CardSurface::shape(card.adjusted(1.5, 1.5, -1.5, -1.5), cornerRadius - 1.5));

    QRectF badge(0, 0, 42, 42);
    badge.moveCenter(card.center());
    // A soft shadow under the circle: a few widening rings of translucent black.
    painter.setPen(Qt::NoPen);
    // Three rings at 6, 4 and 2 points out, with alphas 84/7 = 12, 84/5 = 16 and 84/3 = 28.
    // Because they overlap, the shadow darkens toward the disc.
    for (int i = 6; i > 0; i -= 2) {
        painter.setBrush(Tint::alpha(theme.mediaShade, 84 / (i + 1)));
        painter.drawEllipse(badge.adjusted(-i, -i, i, i));
    }
    painter.setBrush(theme.accent);
    painter.drawEllipse(badge);
    // An inset of 11 on the 42-point disc leaves a 20-point square for the checkmark.
    Icons::paint(painter, badge.adjusted(11, 11, -11, -11), u"checkmark"_s, theme.onMedia);
}
