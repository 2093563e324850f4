/*
 * Paints cards in pieces and builds the widget card from them. The shadow is a small blurred
 * rounded square, cached per colour, blur, radius and pixel ratio, whose edges stretch around any
 * card. The fill and a one-point border ring follow it. CardFrame paints only the fill itself. A
 * WidgetShadow paints the shadow outside it, and a mouse-transparent CardBorder child, kept
 * covering the frame and raised above each new child, paints the border over the content.
 */
#include "kit/CardSurface.h"

#include "kit/WidgetShadow.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QtMath>
#include <qdrawutil.h>
#include <vector>

namespace {

// The blur radius is read as twice the Gaussian's standard deviation; three deviations reach the visible end.
int shadowSpread(qreal blur)
{
    // Blur 8 gives σ 4, and three deviations reach 12 = ceil(8 × 1.5).
    return blur > 0 ? qCeil(blur * 1.5) : 0;
}

void blurAlpha(QImage& image, qreal sigma)
{
    if (sigma <= 0)
        return;
    // Weights beyond three deviations are too small to matter; the kernel is normalised so total
    // alpha is kept.
    const int reach = qCeil(sigma * 3);
    std::vector<float> kernel(size_t(2 * reach + 1));
    float sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[size_t(i + reach)] = float(qExp(-(i * i) / (2 * sigma * sigma)));
    for (float& k : kernel)
        k /= sum;
    const int w = image.width(), h = image.height();
    std::vector<float> src(size_t(w * h)), tmp(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src[size_t(y * w + x)] = float(qAlpha(image.pixel(x, y)));
    // Samples past the edge repeat the edge pixel, so the borders do not darken toward
    // transparency.
    auto at = [&](const std::vector<float>& v, int x, int y) {
        return v[size_t(qBound(0, y, h - 1) * w + qBound(0, x, w - 1))];
    };
    // Separable: a horizontal pass into tmp, then a vertical pass back into the image. Only alpha
    // survives, in black; the colour is applied afterwards.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float a = 0;
            for (int i = -reach; i <= reach; ++i)
                a += kernel[size_t(i + reach)] * at(src, x + i, y);
            tmp[size_t(y * w + x)] = a;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float a = 0;
            for (int i = -reach; i <= reach; ++i)
                a += kernel[size_t(i + reach)] * at(tmp, x, y + i);
            image.setPixel(x, y, qRgba(0, 0, 0, qBound(0, qRound(a), 255)));
        }
}

struct NinePatch {
    QPixmap pixmap;
    int border = 0; // the fixed edge of each side, in device-independent pixels
};

// A blurred rounded square whose middle row and column stretch to any card size.
NinePatch shadowPatch(const Theme& theme, qreal radius, qreal dpr)
{
    const int spread = shadowSpread(theme.cardShadowRadius);
    const int corner = qCeil(radius);
    NinePatch patch;
    // The corner pieces must hold the whole blur and the whole rounded corner, plus one pixel.
    // Blur 8 and radius 10 give a border of 12 + 10 + 1 = 23.
    patch.border = spread + corner + 1;
    const QString key = QStringLiteral("card-shadow:%1:%2:%3:%4")
                            .arg(theme.cardShadow.rgba(), 0, 16)
                            .arg(theme.cardShadowRadius)
                            .arg(radius)
                            .arg(dpr);
    if (QPixmapCache::find(key, &patch.pixmap))
        return patch;
    // One pixel between the two borders is the single row and column that stretch. With border 23
    // the square is 47 wide and the body spans 12 to 35.
    const int side = 2 * patch.border + 1;
    // Premultiplied, as the raster engine blends it without converting it on every draw.
    QImage image(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const QRectF body(spread, spread, side - 2 * spread, side - 2 * spread);
        p.drawRoundedRect(body, radius, radius);
    }
    // The blur works in device pixels, so σ scales with the pixel ratio.
    blurAlpha(image, theme.cardShadowRadius / 2 * dpr);
    {
        QPainter p(&image);
        // SourceIn keeps the blurred alpha and takes the shadow colour, also its alpha.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), theme.cardShadow);
    }
    patch.pixmap = QPixmap::fromImage(image);
    patch.pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, patch.pixmap);
    return patch;
}

void paintShadowPieces(QPainter& painter, const QRectF& card, const Theme& theme, qreal radius)
{
    if (theme.cardShadow.alpha() == 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const NinePatch patch = shadowPatch(theme, radius, dpr);
    const int spread = shadowSpread(theme.cardShadowRadius);
    // The card grown by the spread on every side, then moved down by the shadow's offset, snapped
    // to whole pixels.
    const QRect target =
        card.adjusted(-spread, -spread, spread, spread).translated(0, theme.cardShadowY).toAlignedRect();
    // The eight border pieces only: the card's opaque fill covers the middle, so it is never drawn.
    const int m = patch.border;
    const int pm = qRound(m * dpr); // the same length in the pixmap's pixels
    const int ps = patch.pixmap.width();
    const int w = target.width(), h = target.height();
    // Too small for the corners to sit apart; qDrawBorderPixmap handles the overlap.
    if (w < 2 * m || h < 2 * m) {
        qDrawBorderPixmap(&painter, target, QMargins(m, m, m, m), patch.pixmap);
        return;
    }
    const int x0 = target.left(), y0 = target.top(), x1 = target.right() + 1 - m, y1 = target.bottom() + 1 - m;
    // With border 23 at ratio 2 the pixmap is 94 wide, each border 46, leaving a middle of 2.
    const int c = ps - 2 * pm; // the pixmap's middle column and row
    auto piece = [&](int x, int y, int tw, int th, int sx, int sy, int sw, int sh) {
        painter.drawPixmap(QRect(x, y, tw, th), patch.pixmap, QRect(sx, sy, sw, sh));
    };
    // The corners are copied at their size; the edges below stretch that middle strip along the
    // card.
    piece(x0, y0, m, m, 0, 0, pm, pm);
    piece(x1, y0, m, m, ps - pm, 0, pm, pm);
    piece(x0, y1, m, m, 0, ps - pm, pm, pm);
    piece(x1, y1, m, m, ps - pm, ps - pm, pm, pm);
    piece(x0 + m, y0, w - 2 * m, m, pm, 0, c, pm);
    piece(x0 + m, y1, w - 2 * m, m, pm, ps - pm, c, pm);
    piece(x0, y0 + m, m, h - 2 * m, 0, pm, pm, c);
    piece(x1, y0 + m, m, h - 2 * m, ps - pm, pm, pm, c);
}

} // namespace

qreal CardSurface::radius(const Theme& theme, std::optional<qreal> radius)
{
    return radius.value_or(theme.rCard);
}

QPainterPath CardSurface::shape(const QRectF& card, qreal radius)
{
    QPainterPath path;
    // Clamped to half the shorter side so opposite corners never overlap. A radius of zero or less
    // gives a plain rectangle.
    const qreal r = qBound<qreal>(0, radius, qMin(card.width(), card.height()) / 2);
    if (r > 0)
        path.addRoundedRect(card, r, r);
    else
        path.addRect(card);
    return path;
}

QMarginsF CardSurface::shadowMargins(const Theme& theme)
{
    if (theme.cardShadow.alpha() == 0)
        return {};
    const qreal spread = shadowSpread(theme.cardShadowRadius);
    const qreal y = theme.cardShadowY;
    // A shadow moved down reaches less above and more below. With spread 12 and offset 4, top is 8
    // and bottom 16.
    return QMarginsF(spread, qMax<qreal>(0, spread - y), spread, spread + qMax<qreal>(0, y));
}

void CardSurface::paintShadow(QPainter& painter, const QRectF& card, const Theme& theme, std::optional<qreal> radius)
{
    // Clamped here too, so the cached patch and the fill share one radius.
    const qreal r = qBound<qreal>(0, CardSurface::radius(theme, radius), qMin(card.width(), card.height()) / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadowPieces(painter, card, theme, r);
    painter.restore();
}

void CardSurface::paintFill(QPainter& painter, const QRectF& card, const Theme& theme, std::optional<qreal> radius)
{
    const qreal r = qBound<qreal>(0, CardSurface::radius(theme, radius), qMin(card.width(), card.height()) / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(card, r), theme.surface);
    painter.restore();
}

void CardSurface::paintBackground(QPainter& painter, const QRectF& card, const Theme& theme,
                                  std::optional<qreal> radius)
{
    paintShadow(painter, card, theme, radius);
    paintFill(painter, card, theme, radius);
}

void CardSurface::paintBorder(QPainter& painter, const QRectF& card, const Theme& theme, std::optional<qreal> radius)
{
    const qreal r = CardSurface::radius(theme, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring between the outline and the outline inset by the line's width: the whole 1-point line lies within
    // the card, and square corners cover their corner pixel fully.
    QPainterPath ring = shape(card, r);
    // Odd-even fill leaves only the band between the outline and its 1-point inset. The inner
    // radius is one less, so the band stays one point wide around the corners.
    ring.addPath(shape(card.adjusted(1, 1, -1, -1), qMax<qreal>(0, r - 1)));
    ring.setFillRule(Qt::OddEvenFill);
    painter.fillPath(ring, theme.hairline);
    painter.restore();
}

void CardSurface::paint(QPainter& painter, const QRectF& card, const Theme& theme, std::optional<qreal> radius,
                        const std::function<void(QPainter&)>& content)
{
    paintBackground(painter, card, theme, radius);
    if (content) {
        painter.save();
        // Clipped to the same shape as the fill, so content cannot spill past the rounded corners.
        // The border drawn afterwards covers its edge.
        painter.setClipPath(shape(card, CardSurface::radius(theme, radius)), Qt::IntersectClip);
        content(painter);
        painter.restore();
    }
    paintBorder(painter, card, theme, radius);
}

namespace {

// Draws the card's border above the card's child widgets.
class CardBorder : public QWidget {
public:
    explicit CardBorder(CardFrame* card) : QWidget(card), m_card(card)
    {
        // Lets presses reach the card's widgets beneath it, and paints only the ring.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        CardSurface::paintBorder(p, m_card->cardRect(), Theme::of(this), m_card->radius());
    }

private:
    CardFrame* m_card;
};

} // namespace

CardFrame::CardFrame(QWidget* parent, std::optional<qreal> radius) : QWidget(parent), m_radius(radius)
{
    m_border = new CardBorder(this);
    // The margins and the shadow painting are passed as callbacks. They read the theme each time
    // they run, so they follow theme changes.
    m_shadow = new WidgetShadow(
        this, [this] { return CardSurface::shadowMargins(Theme::of(this)).toMargins(); },
        [this](QPainter& p, const QRect& card) { CardSurface::paintShadow(p, card, Theme::of(this), m_radius); });
}

bool CardFrame::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::PaletteChange: // ThemedRoot sets the theme, then the palette
        update();
        break;
    case QEvent::Resize:
        // Keeps the border over the whole card. The pointer may be null, as when it has not yet
        // been set or its widget is gone.
        if (m_border)
            m_border->setGeometry(rect());
        break;
    case QEvent::ChildPolished:
        // A child added later would stack above the border; raising it again keeps the border on
        // top.
        if (m_border)
            m_border->raise();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void CardFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The fill only: the shadow and the border are painted by their own widgets.
    CardSurface::paintFill(p, cardRect(), Theme::of(this), m_radius);
}
