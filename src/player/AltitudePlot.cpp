/*
 * Draws the altitude-over-time chart in two layers: a cached pixmap holding the grid, labels,
 * bands, profile and marks, and a layer painted on every paint event with the elapsed shading,
 * playhead line, mark labels, knob and chip. The setters compare against the stored values, and
 * only chart, mark, palette and size changes drop the cache. setCurrent repaints only the region
 * that playheadRegion works out. paintEvent rebuilds the cache when it is invalid or when the
 * device pixel ratio has changed. Mouse and key input become seekRequested signals, and seekEnded
 * follows on release. All positions go through a TimelineGeometry that is rebuilt from the current
 * size, points and duration.
 */
#include "player/AltitudePlot.h"

#include "app/ClockFormat.h"
#include "kit/Font.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "player/PlayerPaint.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace PlayerPaint;

namespace {

// The moment bands use the first colour, and both the clip and suggested bands use the second.
// Only the alphas set in paintBands tell them apart.
const QColor momentColour(163, 113, 247);
const QColor clipColour(63, 185, 80);

// Compares element by element on t and alt only, so two point lists that agree on those two fields
// count as equal.
bool samePoints(const QList<AltPoint>& a, const QList<AltPoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].t != b[i].t || a[i].alt != b[i].alt)
            return false;
    }
    return true;
}

// A pill of text centred on a point, at its natural size.
QRectF pillAround(QPointF centre, QSizeF content, qreal padX, qreal padY)
{
    // Example: content 40×14 with padding 7 and 3 gives a 54×20 rectangle whose centre is the
    // given point.
    const QSizeF size(content.width() + 2 * padX, content.height() + 2 * padY);
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

} // namespace

// setChart uses this to skip cache rebuilds when the incoming chart matches the current one.
bool AltitudePlot::Chart::operator==(const Chart& other) const
{
    return duration == other.duration && metric == other.metric && clipBands == other.clipBands &&
           suggestedBands == other.suggestedBands && momentBands == other.momentBands &&
           samePoints(points, other.points);
}

AltitudePlot::AltitudePlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"altitudePlot"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The cached pixmap starts out transparent and the plot does not cover every pixel, so Qt must
    // keep painting the background under this widget.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void AltitudePlot::setChart(const Chart& chart)
{
    // An equal chart returns early here, so it never clears m_staticValid or forces renderStatic
    // to run again.
    if (chart == m_chart)
        return;
    m_chart = chart;
    invalidate();
}

void AltitudePlot::setMarks(std::optional<double> markIn, std::optional<double> markOut)
{
    if (markIn == m_markIn && markOut == m_markOut)
        return;
    m_markIn = markIn;
    m_markOut = markOut;
    invalidate();
}

void AltitudePlot::setCurrent(double seconds)
{
    if (seconds == m_current)
        return;
    // The region is taken before m_current changes because it needs both the old and the new
    // playhead positions. Only those areas are then repainted over the cached pixmap.
    const QRegion dirty = playheadRegion(m_current, seconds);
    m_current = seconds;
    update(dirty);
}

QRegion AltitudePlot::playheadRegion(double from, double to) const
{
    const TimelineGeometry g = geometry();
    // Example: a move from x=100 to x=130 dirties the columns 90–110 and 120–140 and a 120-wide
    // chip strip around each chip centre. While the elapsed part is shaded, it also dirties 99–131
    // at full height. The result is clipped to the widget.
    const double x0 = g.x(g.playheadTime(from));
    const double x1 = g.x(g.playheadTime(to));
    QRegion region;
    for (const double x : {x0, x1}) {
        // The line with its knob (and the knob's shadow), and the chip that follows along the top.
        region += QRectF(x - 10, 0, 20, height()).toAlignedRect();
        // The chip strip is 120 wide and runs from the top down to twice chipCentreY plus 6, which
        // covers the pill centred on chipCentreY.
        region += QRectF(g.chipCentreX(x) - 60, 0, 120, 2 * TimelineGeometry::chipCentreY + 6).toAlignedRect();
    }
    // The shading between the old and new x changes only while it is shown. When scrubbing and
    // jogging are both off, paintEvent draws no shading, so this area is left out.
    if (showsElapsed())
        region += QRectF(std::min(x0, x1) - 1, 0, std::abs(x1 - x0) + 2, height()).toAlignedRect();
    return region & rect();
}

// Jogging only toggles the elapsed shading, which is not in the cache, so a plain repaint is
// enough and the cache stays valid.
void AltitudePlot::setJogging(bool jogging)
{
    if (jogging == m_jogging)
        return;
    m_jogging = jogging;
    update();
}

TimelineGeometry AltitudePlot::geometry() const
{
    // Rebuilt on every call, so callers always get geometry that matches the current size and
    // chart.
    return TimelineGeometry(size(), m_chart.points, m_chart.duration);
}

QString AltitudePlot::chipText() const
{
    const TimelineGeometry g = geometry();
    // Uses the same playheadTime mapping and altitudeAt lookup as paintChip, so the returned text
    // matches the chip that is drawn.
    return TimelineGeometry::chipText(TimelineGeometry::altitudeAt(m_chart.points, g.playheadTime(m_current)));
}

QPointF AltitudePlot::knobCentre() const
{
    const TimelineGeometry g = geometry();
    const double p = g.playheadTime(m_current);
    // Follows the same mapping paintEvent uses for paintKnob, so the point returned is where the
    // knob is drawn.
    return {g.x(p), g.y(TimelineGeometry::altitudeAt(m_chart.points, p))};
}

void AltitudePlot::invalidate()
{
    // Drops the cached layers and schedules a full repaint. paintEvent then rebuilds the cache on
    // its next run.
    m_staticValid = false;
    update();
}

bool AltitudePlot::event(QEvent* event)
{
    // Theme colours are baked into the cached pixmap, so a palette change must rebuild it.
    if (event->type() == QEvent::PaletteChange)
        invalidate();
    return QWidget::event(event);
}

void AltitudePlot::resizeEvent(QResizeEvent* event)
{
    // Only clears the flag because Qt repaints a widget after resizing it. The pixmap size also
    // depends on size(), so the cache has to go.
    m_staticValid = false;
    QWidget::resizeEvent(event);
}

void AltitudePlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Starting a scrub turns on the elapsed shading, which needs a full repaint, and then seeks
    // straight to the time under the press.
    m_scrubbing = true;
    update();
    Q_EMIT seekRequested(geometry().scrubTime(event->position().x()));
}

void AltitudePlot::mouseMoveEvent(QMouseEvent* event)
{
    // Moves with no left press in progress go to QWidget, so hovering never seeks.
    if (!m_scrubbing)
        return QWidget::mouseMoveEvent(event);
    Q_EMIT seekRequested(geometry().scrubTime(event->position().x()));
}

void AltitudePlot::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing any other button during a scrub leaves the scrub running.
    if (!m_scrubbing || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_scrubbing = false;
    update();
    Q_EMIT seekEnded();
}

std::optional<double> AltitudePlot::keyTarget(const QKeyEvent* event) const
{
    // Any modifier other than the keypad flag rejects the key, so Shift or Ctrl combinations are
    // left for other handlers.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return std::nullopt;
    // The span is the largest reachable time. End jumps to it, and the final clamp keeps every
    // target inside it.
    const double span = TimelineGeometry::spanOf(m_chart.points, m_chart.duration);
    double target = m_current;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        target -= keyStep;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        target += keyStep;
        break;
    case Qt::Key_PageDown:
        target -= keyPage;
        break;
    case Qt::Key_PageUp:
        target += keyPage;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = span;
        break;
    default:
        return std::nullopt;
    }
    // Non-finite targets become 0 before clamping. Example: at 3 s, Left gives −2, which clamps to
    // 0. At span−10, Page Up gives span+20, which clamps to span.
    return std::clamp(std::isfinite(target) ? target : 0.0, 0.0, span);
}

void AltitudePlot::keyPressEvent(QKeyEvent* event)
{
    const std::optional<double> target = keyTarget(event);
    // Keys are ignored while a mouse scrub is running, so the two gestures never drive seeking
    // together. Unrecognised keys go on to QWidget.
    if (!target || m_scrubbing)
        return QWidget::keyPressEvent(event);
    // Remembers that a key started a seek, so the matching release can emit seekEnded.
    m_keySeeking = true;
    Q_EMIT seekRequested(*target);
    Q_EMIT stepped(*target);
}

void AltitudePlot::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat releases from a held key are skipped, so seekEnded comes only when the key is
    // really let go. Releases of keys keyTarget does not handle pass on.
    if (!m_keySeeking || event->isAutoRepeat() || !keyTarget(event))
        return QWidget::keyReleaseEvent(event);
    m_keySeeking = false;
    Q_EMIT seekEnded();
}

void AltitudePlot::renderStatic(const Theme& theme)
{
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels and given the ratio, so the painters below work in
    // logical coordinates at full sharpness.
    m_static = QPixmap((QSizeF(size()) * dpr).toSize());
    m_static.setDevicePixelRatio(dpr);
    m_static.fill(Qt::transparent);
    ++m_staticRenders;
    // The cache is counted and marked valid even when there are fewer than two points, which
    // leaves a transparent, empty picture. Each paint step below then assumes at least two points.
    m_staticValid = true;
    if (m_chart.points.size() < 2)
        return;
    QPainter p(&m_static);
    p.setRenderHint(QPainter::Antialiasing);
    const TimelineGeometry g = geometry();
    // Paint order sets the stacking: grid and labels at the bottom, then bands, then the profile,
    // with the marks on top.
    paintGridAndLabels(p, theme, g);
    paintBands(p, g);
    paintProfile(p, theme, g);
    paintMarks(p, theme, g);
}

void AltitudePlot::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    // A ratio change, such as the window moving to a screen with a different scale, also forces a
    // rebuild at the new resolution.
    if (!m_staticValid || m_static.devicePixelRatio() != devicePixelRatioF())
        renderStatic(theme);
    QPainter p(this);
    p.drawPixmap(0, 0, m_static);
    p.setRenderHint(QPainter::Antialiasing);
    const TimelineGeometry g = geometry();
    const double playhead = g.playheadTime(m_current);
    const double x = g.x(playhead);
    // The shading and playhead line need a real profile. The mark labels, knob and chip below are
    // drawn whatever the point count.
    if (m_chart.points.size() >= 2) {
        // The elapsed area is shaded from the left gutter to the playhead at a low primary alpha,
        // slightly stronger on dark themes.
        if (showsElapsed())
            p.fillRect(QRectF(TimelineGeometry::leftGutter, TimelineGeometry::topInset,
                              x - TimelineGeometry::leftGutter, g.plotHeight()),
                       withAlpha(theme.primary, theme.isDark ? 0.06 : 0.05));
        p.setPen(QPen(theme.primary, 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(x, TimelineGeometry::topInset), QPointF(x, g.bottom()));
    }
    paintMarkLabels(p, theme, g);
    paintKnob(p, theme, QPointF(x, g.y(TimelineGeometry::altitudeAt(m_chart.points, playhead))));
    paintChip(p, theme, g, x);
}

void AltitudePlot::paintGridAndLabels(QPainter& p, const Theme& theme, const TimelineGeometry& g) const
{
    const double right = TimelineGeometry::leftGutter + g.plotWidth();
    const double c = g.ceiling();
    // The ceiling and half-ceiling lines are drawn at 70% hairline alpha. The zero baseline that
    // follows is drawn at full hairline colour.
    p.setPen(QPen(withAlpha(theme.hairline, 0.7), 1));
    p.drawLine(QPointF(TimelineGeometry::leftGutter, g.y(c)), QPointF(right, g.y(c)));
    p.drawLine(QPointF(TimelineGeometry::leftGutter, g.y(c / 2)), QPointF(right, g.y(c / 2)));
    p.setPen(QPen(theme.hairline, 1));
    p.drawLine(QPointF(TimelineGeometry::leftGutter, g.y(0)), QPointF(right, g.y(0)));

    const QFont font = Font::mono(10, QFont::Medium);
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(theme.faint);
    for (const auto& label : g.altitudeLabels(m_chart.metric)) {
        // Each altitude label is right-aligned in a box from x=0 to altitudeLabelRight, one line
        // tall and centred on the label's y.
        const QRectF box(0, label.centreY - fm.height() / 2, TimelineGeometry::altitudeLabelRight, fm.height());
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, label.text);
    }
    for (const auto& label : g.timeLabels()) {
        const double w = fm.horizontalAdvance(label.text);
        // Time labels centre on their anchor unless flagged otherwise. Example: a 30-wide label at
        // anchor 100 starts at 85, at 100 with AlignLeft, or at 70 with AlignRight.
        double left = label.anchorX - w / 2;
        if (label.align & Qt::AlignLeft)
            left = label.anchorX;
        else if (label.align & Qt::AlignRight)
            left = label.anchorX - w;
        p.drawText(QPointF(left, g.timeLabelTop() + fm.ascent()), label.text);
    }
}

namespace {

// Every band spans the plot's height, so all of them together are one row of colour stretched over that height:
// the row is made by hand, column by column, and drawn by one image blit instead of hundreds of rectangle fills.
class BandRow {
public:
    // One entry per device-pixel column. Example: a logical width of 404.3 at a ratio of 1.5 gives
    // ceil(606.45) = 607 columns.
    BandRow(const TimelineGeometry& g, qreal dpr) : m_g(g), m_dpr(dpr), m_row(std::size_t(std::ceil(width() * dpr))) {}

    // Bands of one kind that do not overlap cover whole device pixels; overlapping bands are laid one over another
    // with their edges' partial coverage, so that their tints add up.
    void add(const QList<TimelineBand>& bands, const QColor& colour)
    {
        QList<QRectF> rects;
        rects.reserve(bands.size());
        for (const TimelineBand& band : bands)
            rects.append(m_g.bandRect(band.start, band.end));
        // Sorting by left edge means that checking each rectangle only against the one before it
        // finds whether any of them overlap.
        std::sort(rects.begin(), rects.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
        bool overlapping = false;
        for (qsizetype i = 1; i < rects.size() && !overlapping; ++i)
            overlapping = rects[i].left() < rects[i - 1].right();
        for (const QRectF& rect : rects) {
            double left = rect.left() * m_dpr;
            double right = rect.right() * m_dpr;
            // Non-overlapping bands are snapped to whole device columns, at least one wide.
            // Example: left 10.3 and width 0.2 at ratio 2 gives left 21 and width max(1, round
            // 0.4) = 1, so columns 21–22.
            if (!overlapping) {
                left = std::round(left);
                right = left + std::max(1.0, std::round(rect.width() * m_dpr));
            }
            cover(left, right, colour);
        }
    }

    void paint(QPainter& p) const
    {
        // Converts the float premultiplied row to 8-bit premultiplied ARGB.
        QImage image(int(m_row.size()), 1, QImage::Format_ARGB32_Premultiplied);
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(0));
        for (std::size_t x = 0; x < m_row.size(); ++x) {
            const Pixel& c = m_row[x];
            pixels[x] = qRgba(qRound(c.r * 255), qRound(c.g * 255), qRound(c.b * 255), qRound(c.a * 255));
        }
        p.save();
        // The one-pixel-tall image is stretched over the plot height. Smoothing is turned off so
        // each column keeps a flat colour instead of being filtered.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The logical width is the column count divided by the ratio, so each image pixel lands on
        // exactly one device column.
        p.drawImage(QRectF(0, TimelineGeometry::topInset, qreal(m_row.size()) / m_dpr, m_g.plotHeight()), image);
        p.restore();
    }

private:
    struct Pixel {
        float r = 0, g = 0, b = 0, a = 0; // premultiplied
    };

    // Reaches 4 logical pixels past the plot's right edge.
    double width() const { return TimelineGeometry::leftGutter + m_g.plotWidth() + 4; }

    // Source-over of the colour on the columns from `left` to `right` (device pixels), partly on partial columns.
    void cover(double left, double right, const QColor& colour)
    {
        // Example: left 10.25 and right 12.5 touch columns 10, 11 and 12 with coverage 0.75, 1 and
        // 0.5. The indices are clamped to the row.
        const auto first = std::size_t(std::max(0.0, std::floor(left)));
        const auto last = std::min(m_row.size(), std::size_t(std::max(0.0, std::ceil(right))));
        for (std::size_t x = first; x < last; ++x) {
            const double coverage = std::min(right, double(x + 1)) - std::max(left, double(x));
            // The colour's alpha is scaled by the column's coverage and then composited
            // source-over onto the premultiplied value already there.
            const auto a = float(colour.alphaF() * coverage);
            Pixel& d = m_row[x];
            d.r = float(colour.redF()) * a + d.r * (1 - a);
            d.g = float(colour.greenF()) * a + d.g * (1 - a);
            d.b = float(colour.blueF()) * a + d.b * (1 - a);
            d.a = a + d.a * (1 - a);
        }
    }

    const TimelineGeometry& m_g;
    qreal m_dpr;
    std::vector<Pixel> m_row;
};

// The rectangles' outlines as a 1.5-wide pen dashed 4 on, 3 off with flat caps draws them, the pattern running on
// round the corners; every piece is set into one transparent layer with its pixels' coverage and the layer drawn
// at once. The pen would lay out, rasterise and blend each outline on its own, which cost more than all the rest.
void paintDashedOutlines(QPainter& p, const QList<QRectF>& rects, const QColor& colour, QSize size)
{
    if (rects.isEmpty())
        return;
    const qreal dpr = p.device()->devicePixelRatioF();
    QImage layer((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    const QRgb ink = colour.rgba();
    // A piece in device pixels; where pieces meet at a corner a pixel keeps its larger coverage.
    const auto fill = [&](const QRectF& piece) {
        const QRectF d(piece.topLeft() * dpr, piece.bottomRight() * dpr);
        // The piece is scaled to device pixels and its bounding pixels are clamped to the layer.
        const int x0 = std::max(0, int(std::floor(d.left())));
        const int x1 = std::min(layer.width(), int(std::ceil(d.right())));
        const int y0 = std::max(0, int(std::floor(d.top())));
        const int y1 = std::min(layer.height(), int(std::ceil(d.bottom())));
        for (int y = y0; y < y1; ++y) {
            const double cy = std::min(d.bottom(), y + 1.0) - std::max(d.top(), double(y));
            auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
            for (int x = x0; x < x1; ++x) {
                // A pixel's coverage is its horizontal overlap times its vertical overlap with the
                // piece.
                const double coverage = cy * (std::min(d.right(), x + 1.0) - std::max(d.left(), double(x)));
                const QRgb pixel = qPremultiply(
                    qRgba(qRed(ink), qGreen(ink), qBlue(ink), qRound(qAlpha(ink) * std::clamp(coverage, 0.0, 1.0))));
                // Keeping the larger alpha instead of blending stops the double-covered pixels at
                // a corner from getting darker.
                if (qAlpha(pixel) > qAlpha(line[x]))
                    line[x] = pixel;
            }
        }
    };
    // half is half the 1.5 pen width. Horizontal pieces are thickened by it above and below, and
    // vertical ones to the left and right.
    constexpr qreal half = 0.75;
    constexpr qreal dash = 4;
    constexpr qreal gap = 3;
    for (const QRectF& r : rects) {
        const QPointF corners[] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()};
        // The phase carries across edges, so the pattern runs on round the corners. It starts
        // again for each rectangle.
        qreal phase = 0; // into the current dash and gap
        for (int edge = 0; edge < 4; ++edge) {
            const QPointF from = corners[edge];
            const QPointF to = corners[edge + 1];
            const qreal length = QLineF(from, to).length();
            const bool horizontal = from.y() == to.y();
            for (qreal at = 0; at < length;) {
                const bool inDash = phase < dash;
                // Each step reaches the end of the current dash or gap, or the end of the edge if
                // that comes first. Example: on a 10-long edge from phase 0 the steps are a 4
                // dash, a 3 gap and a 3 dash. The next edge then starts with 1 of dash left.
                const qreal step = std::min((inDash ? dash : dash + gap) - phase, length - at);
                if (inDash) {
                    const QRectF piece =
                        QRectF(from + (to - from) * (at / length), from + (to - from) * ((at + step) / length))
                            .normalized();
                    fill(horizontal ? piece.adjusted(0, -half, 0, half) : piece.adjusted(-half, 0, half, 0));
                }
                at += step;
                phase += step;
                if (phase >= dash + gap)
                    phase -= dash + gap;
            }
        }
    }
    // The layer covers the whole widget and is drawn at its logical size in one call.
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(layer.size()) / dpr), layer);
}

} // namespace

void AltitudePlot::paintBands(QPainter& p, const TimelineGeometry& g) const
{
    BandRow row(g, p.device()->devicePixelRatioF());
    // Moment bands go in first, then clip bands, then suggestions. Later kinds are composited over
    // earlier ones where they share columns.
    row.add(m_chart.momentBands, withAlpha(momentColour, 0.14));
    row.add(m_chart.clipBands, withAlpha(clipColour, 0.2));
    row.add(m_chart.suggestedBands, withAlpha(clipColour, 0.08));
    row.paint(p);
    QList<QRectF> outlines;
    outlines.reserve(m_chart.suggestedBands.size());
    for (const TimelineBand& band : m_chart.suggestedBands)
        outlines.append(g.bandRect(band.start, band.end));
    // Only suggested bands get dashed outlines, at a stronger clip-colour alpha than their fill.
    paintDashedOutlines(p, outlines, withAlpha(clipColour, 0.55), size());
}

void AltitudePlot::paintProfile(QPainter& p, const Theme& theme, const TimelineGeometry& g) const
{
    const QList<AltPoint>& points = m_chart.points;
    QPainterPath line;
    // Reads first() and last(), which depends on renderStatic having already returned when there
    // are fewer than two points.
    line.moveTo(g.x(points.first().t), g.y(points.first().alt));
    for (qsizetype i = 1; i < points.size(); ++i)
        line.lineTo(g.x(points[i].t), g.y(points[i].alt));

    QPainterPath area;
    // The fill runs down from the baseline at the first time, along the profile, and back down at
    // the last time. The gradient fades it from 0.3 at the top to 0.03 at the bottom.
    area.moveTo(g.x(points.first().t), g.bottom());
    area.connectPath(line);
    area.lineTo(g.x(points.last().t), g.bottom());
    area.closeSubpath();
    QLinearGradient gradient(QPointF(0, TimelineGeometry::topInset), QPointF(0, g.bottom()));
    gradient.setColorAt(0, withAlpha(theme.track, 0.3));
    gradient.setColorAt(1, withAlpha(theme.track, 0.03));
    p.fillPath(area, gradient);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme.track, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
}

void AltitudePlot::paintMarks(QPainter& p, const Theme& theme, const TimelineGeometry& g) const
{
    // The span between the marks is tinted only when both exist. A lone mark still gets its line
    // and dot.
    if (m_markIn && m_markOut) {
        const double x0 = g.x(*m_markIn);
        p.fillRect(QRectF(x0, TimelineGeometry::topInset, g.x(*m_markOut) - x0, g.plotHeight()),
                   withAlpha(theme.accent, 0.14));
    }
    QPen dashed(theme.accent, 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt measures dash patterns in pen widths, so dividing by the 1.5 width gives 5 pixels on and
    // 4 off.
    dashed.setDashPattern({5 / 1.5, 4 / 1.5});
    dashed.setMiterLimit(10);
    for (const std::optional<double>& mark : {m_markIn, m_markOut}) {
        if (!mark)
            continue;
        const double x = g.x(*mark);
        p.setPen(dashed);
        p.drawLine(QPointF(x, TimelineGeometry::topInset), QPointF(x, g.bottom()));
        p.setPen(Qt::NoPen);
        p.setBrush(theme.accent);
        // Each mark ends in a 7-radius accent dot with a 3.5-radius primary centre on the
        // baseline.
        p.drawEllipse(QPointF(x, g.bottom()), 7, 7);
        p.setBrush(theme.primary);
        p.drawEllipse(QPointF(x, g.bottom()), 3.5, 3.5);
    }
}

void AltitudePlot::paintMarkLabels(QPainter& p, const Theme& theme, const TimelineGeometry& g) const
{
    // These labels are painted on every paint event, outside the cache, at the centres
    // TimelineGeometry picks for the current marks. A mark whose centre is missing is skipped.
    const auto centres = g.markLabelCentres(m_markIn, m_markOut);
    const QFont tagFont = Font::mono(9, QFont::Bold);
    const QFont timeFont = Font::mono(10, QFont::Medium);
    const QFontMetricsF timeMetrics(timeFont);
    // The in label first, so that the out label lies over it.
    const std::pair<const std::optional<QPointF>*, std::pair<QString, std::optional<double>>> labels[] = {
        {&centres.in, {u"IN"_s, m_markIn}}, {&centres.out, {u"OUT"_s, m_markOut}}};
    for (const auto& [centre, content] : labels) {
        if (!*centre)
            continue;
        const QString time = formatClockTenths(*content.second);
        const double tagW = textWidth(tagFont, content.first);
        const double timeW = textWidth(timeFont, time);
        // The pill holds the tag, a 5-pixel gap and the time, is one time-font line tall, and has
        // 7 by 3 padding. The inner rectangle below undoes that padding.
        const QRectF pill = pillAround(**centre, QSizeF(tagW + 5 + timeW, timeMetrics.height()), 7, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.accent);
        p.drawPath(rounded(pill, 7));
        p.setPen(theme.onAccent);
        const QRectF inner = pill.adjusted(7, 3, -7, -3);
        p.setFont(tagFont);
        p.drawText(QRectF(inner.left(), inner.top(), tagW, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   content.first);
        p.setFont(timeFont);
        p.drawText(QRectF(inner.left() + tagW + 5, inner.top(), timeW, inner.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, time);
    }
}

void AltitudePlot::paintKnob(QPainter& p, const Theme& theme, QPointF centre) const
{
    // A 13-pixel circle centred on the point. On light themes a shadow is painted under it first.
    const QRectF circle(centre.x() - 6.5, centre.y() - 6.5, 13, 13);
    if (!theme.isDark)
        paintShadow(p, circle, 6.5, Tint::alpha(theme.knobShadow, qRound(0.35 * 255)), 2, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.primary);
    p.drawEllipse(circle);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme.isDark ? theme.surface : theme.knob, 2.5));
    // Inset by 1.25, which is half the 2.5 pen, so the ring's outer edge lies on the circle's
    // edge. Dark themes then add a faint outline.
    p.drawEllipse(circle.adjusted(1.25, 1.25, -1.25, -1.25));
    if (theme.isDark) {
        p.setPen(QPen(withAlpha(theme.onMedia, 0.3), 1));
        p.drawEllipse(circle);
    }
}

void AltitudePlot::paintChip(QPainter& p, const Theme& theme, const TimelineGeometry& g, double playheadX) const
{
    const QString figure =
        TimelineGeometry::chipText(TimelineGeometry::altitudeAt(m_chart.points, g.playheadTime(m_current)));
    const QString unit = TimelineGeometry::unitWord(m_chart.metric);
    const QFont figureFont = Font::mono(12, QFont::Bold);
    const QFont unitFont = Font::mono(9);
    const QFontMetricsF fm(figureFont);
    const double figureW = textWidth(figureFont, figure);
    // The width is the figure, a 3-pixel gap and the unit word. The pill adds 8 by 4 padding
    // around it, centred on the chip point for the playhead.
    const double w = figureW + 3 + textWidth(unitFont, unit);
    const QRectF pill =
        pillAround(QPointF(g.chipCentreX(playheadX), TimelineGeometry::chipCentreY), QSizeF(w, fm.height()), 8, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.primary);
    p.drawPath(rounded(pill, 9));
    // The shared baseline sits 4 below the pill's top, matching the vertical padding, so the
    // smaller unit text lines up with the figure.
    const double baseline = pill.top() + 4 + fm.ascent();
    p.setPen(theme.onPrimary);
    p.setFont(figureFont);
    p.drawText(QPointF(pill.left() + 8, baseline), figure);
    p.setPen(withAlpha(theme.onPrimary, 0.85));
    p.setFont(unitFont);
    p.drawText(QPointF(pill.left() + 8 + figureW + 3, baseline), unit);
}
