#include "player/PlayerLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PlayerLayout {

namespace {

constexpr qreal minVideo = 180;
constexpr qreal minMap = 160;

struct Body {
    qreal x, y, w, h;
    qreal bottom() const { return y + h; }
};

Body bodyOf(QSizeF window)
{
    const qreal top = headerHeight + spacing;
    return {sidePadding, top, std::max<qreal>(0, window.width() - 2 * sidePadding),
            std::max<qreal>(0, window.height() - top - bottomPadding)};
}

qreal stackedVideo(qreal W, qreal H)
{
    return std::max<qreal>(0, std::min(0.42 * H, (W - 2 * sidePadding) * 9 / 16));
}

// The least height of the stacked map and timeline row (none without either): the timeline whole, the map at its
// least.
qreal stackedRowLeast(const Input& in)
{
    if (!in.hasPath && !in.hasAltPoints)
        return 0;
    return std::max(in.timelineMin, in.hasPath ? minMap : qreal(0));
}

// The stacked sections the pilot acts in, the marks row and the clip strip: the part that scrolls shows the taller
// one whole. The map and timeline row only reads out, and a low window shows it in part as it scrolls.
qreal stackedTallest(const Input& in)
{
    return std::max(in.marksRow, in.clipStrip);
}

// The stacked window's height apart from its video, with the tallest section that must show whole.
qreal stackedAround(const Input& in)
{
    return headerHeight + spacing + spacing + stackedTallest(in) + bottomPadding;
}

// The height the sections under the stacked video need.
qreal stackedLower(const Input& in)
{
    const qreal row = stackedRowLeast(in);
    return in.marksRow + spacing + (row > 0 ? row + spacing : 0) + in.clipStrip;
}

void stacked(const Input& in, const Body& b, Frames& f)
{
    const qreal W = in.window.width();
    const qreal H = in.window.height();
    const bool row = in.hasPath || in.hasAltPoints;
    // The video keeps its height; the sections below keep the height they need and scroll under it.
    const qreal lower = stackedLower(in);
    // In a low window the video gives way, down to its least, so that the tallest section still shows whole.
    const qreal videoH =
        std::max<qreal>(0, std::min({stackedVideo(W, H), b.h, std::max(minVideo, H - stackedAround(in))}));
    f.video = QRectF(b.x, b.y, b.w, videoH);

    // The scrolled part runs from a seam under the video to the window's foot, so that the cards' shadows show in
    // it: what scrolls up goes out of sight at the seam, apart from the video, never under it.
    const qreal top = b.y + videoH + stackedSeam;
    f.scrolled = QRectF(0, top, W, std::max<qreal>(0, H - top));
    f.scrolledHeight = std::max(f.scrolled.height(), spacing - stackedSeam + lower + bottomPadding);
    const qreal bottom = top + f.scrolledHeight - bottomPadding;

    qreal y = top + spacing - stackedSeam;
    f.marksRow = QRectF(b.x, y, b.w, in.marksRow);
    y += in.marksRow + spacing;
    if (row) {
        // The row takes the height that the strip below leaves.
        const qreal rowH = std::max<qreal>(0, bottom - y - spacing - in.clipStrip);
        const qreal timelineH = std::min(in.timeline, rowH);
        const qreal timelineY = y + (rowH - timelineH) / 2;
        if (in.hasPath) {
            const qreal timelineW = std::min((W - 44) * 0.48, qreal(380));
            f.map = QRectF(b.x, y, std::max<qreal>(0, b.w - spacing - timelineW), rowH);
            f.timeline = QRectF(b.x + b.w - timelineW, timelineY, timelineW, timelineH);
        } else {
            f.timeline = QRectF(b.x, timelineY, b.w, timelineH);
        }
        y += rowH + spacing;
    }
    f.clipStrip = QRectF(b.x, y, b.w, in.clipStrip);
}

void sideBySide(const Input& in, const Body& b, Frames& f)
{
    const qreal W = in.window.width();
    const qreal H = in.window.height();
    // The video's height counts the side column's room even when the column is absent.
    const qreal L = W - sideColumnWidth - spacing - 2 * sidePadding;
    const bool side = in.hasPath || in.hasAltPoints;
    const qreal mainW = std::max<qreal>(0, side ? b.w - spacing - sideColumnWidth : b.w);
    // The strip stays in the window: the video gives way to it.
    const qreal below = spacing + in.marksRow + spacing + in.clipStrip;
    const qreal videoH = std::max<qreal>(0, std::min({0.5 * H, L * 9 / 16, b.h - below}));
    qreal y = b.y;
    f.video = QRectF(b.x, y, mainW, videoH);
    y += f.video.height() + spacing;
    f.marksRow = QRectF(b.x, y, mainW, in.marksRow);
    y += in.marksRow + spacing;
    f.clipStrip = QRectF(b.x, y, mainW, in.clipStrip);
    if (!side)
        return;
    const qreal x = b.x + b.w - sideColumnWidth;
    const qreal timelineH = std::min(in.timeline, b.h);
    if (in.hasPath) {
        f.map = QRectF(x, b.y, sideColumnWidth, std::max<qreal>(0, b.h - spacing - timelineH));
        f.timeline = QRectF(x, b.bottom() - timelineH, sideColumnWidth, timelineH);
    } else {
        f.timeline = QRectF(x, b.y, sideColumnWidth, timelineH);
    }
}

void range(const Input& in, const Body& b, Frames& f)
{
    const qreal S = std::min(in.window.width() * 0.55, qreal(456));
    qreal y = b.y;
    f.video = QRectF(b.x, y, S, S * 9 / 16);
    y += f.video.height() + spacing;
    f.rangeChips = QRectF(b.x, y, S, in.rangeChips);
    // The naming card sits at the foot of the column, or right under the chips when the column is short.
    const qreal cardY = std::max(y + in.rangeChips + spacing, b.bottom() - in.nameCard);
    f.nameCard = QRectF(b.x, cardY, S, in.nameCard);

    const qreal x = b.x + S + spacing;
    const qreal w = std::max<qreal>(0, b.w - S - spacing);
    if (in.hasPath) {
        f.map = QRectF(x, b.y, w, std::max<qreal>(0, b.h - spacing - rangeTimelineHeight));
        f.rangeTimeline = QRectF(x, b.bottom() - rangeTimelineHeight, w, rangeTimelineHeight);
    } else {
        f.rangeTimeline = QRectF(x, b.y, w, rangeTimelineHeight);
    }
}

} // namespace

namespace {

// The least height of each layout, and the least width of the side-by-side one.
qreal stackedHeight(const Input& in)
{
    // One column: the video, and under it room to see the tallest section whole. The video takes 0.42 of the
    // height until the width caps it, which solves H = around + min(0.42 × H, cap); lower than that it gives way
    // down to its least.
    const qreal around = stackedAround(in);
    const qreal cap = stackedVideo(in.window.width(), std::numeric_limits<qreal>::max());
    const qreal byHeight = around / (1 - 0.42);
    const qreal atShare = 0.42 * byHeight <= cap ? byHeight : around + cap;
    return std::ceil(std::min(atShare, around + std::min(minVideo, cap)));
}

qreal sideBySideHeight(const Input& in)
{
    const qreal side = in.timelineMin + spacing + minMap;
    const qreal main = minVideo + spacing + in.marksRow + spacing + in.clipStrip;
    return headerHeight + spacing + std::max(side, main) + bottomPadding;
}

} // namespace

qreal sideBySideWidth(const Input& in)
{
    // The main column a video of useful size and the marks row with its times whole, beside the side column.
    return 2 * sidePadding + std::max<qreal>(420, in.marksRowWidth) + spacing + sideColumnWidth;
}

QSizeF minimumWindow(const Input& in)
{
    // A window too narrow for two columns is stacked whatever its shape, so the least width is the stacked one's
    // and the window can always be made taller than wide. The least height follows the width: a window wide enough
    // for two columns is side by side whenever it is lower than wide, so it is as low as they allow.
    const qreal width = 2 * sidePadding + std::max<qreal>(minStackedWidth, in.marksRowWidth);
    const bool twoColumns = in.window.width() >= sideBySideWidth(in);
    return {width, twoColumns ? sideBySideHeight(in) : stackedHeight(in)};
}

Kind kindFor(QSizeF window, bool hasRange, qreal sideBySideLeast)
{
    if (hasRange)
        return Kind::range;
    return window.width() > window.height() && window.width() >= sideBySideLeast ? Kind::sideBySide : Kind::stacked;
}

Frames compute(const Input& in)
{
    Frames f;
    f.kind = kindFor(in.window, in.hasRange, sideBySideWidth(in));
    f.header = QRectF(0, 0, in.window.width(), headerHeight);
    const Body b = bodyOf(in.window);
    switch (f.kind) {
    case Kind::stacked:
        stacked(in, b, f);
        break;
    case Kind::sideBySide:
        sideBySide(in, b, f);
        break;
    case Kind::range:
        range(in, b, f);
        break;
    }
    return f;
}

} // namespace PlayerLayout
