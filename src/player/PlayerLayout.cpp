#include "player/PlayerLayout.h"

#include <algorithm>

namespace PlayerLayout {

namespace {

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

void stacked(const Input& in, const Body& b, Frames& f)
{
    const qreal W = in.window.width();
    const qreal H = in.window.height();
    const bool row = in.hasPath || in.hasAltPoints;
    qreal videoH = std::max<qreal>(0, std::min(0.42 * H, (W - 32) * 9 / 16));
    if (row) {
        // The timeline keeps the height it needs to be usable; the video gives way.
        const qreal rest = in.marksRow + spacing + std::max(in.timelineMin, qreal(0)) + spacing + in.clipStrip;
        videoH = std::max<qreal>(0, std::min(videoH, b.h - spacing - rest));
    }
    qreal y = b.y;
    f.video = QRectF(b.x, y, b.w, videoH);
    y += f.video.height() + spacing;
    f.marksRow = QRectF(b.x, y, b.w, in.marksRow);
    y += in.marksRow + spacing;
    if (row) {
        // The row takes the height that the strip below leaves.
        const qreal rowH = std::max<qreal>(0, b.bottom() - y - spacing - in.clipStrip);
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

QSizeF minimumWindow(const Input& in)
{
    // Side by side: the side column holds the timeline and a map of useful height; the main column a video of
    // useful size, the marks row with its times whole, and the strip.
    constexpr qreal minVideo = 180;
    constexpr qreal minMap = 160;
    const qreal minMainWidth = std::max<qreal>(420, in.marksRowWidth);
    const qreal top = headerHeight + spacing;
    const qreal side = in.timelineMin + spacing + minMap;
    const qreal main = minVideo + spacing + in.marksRow + spacing + in.clipStrip;
    const qreal height = top + std::max(side, main) + bottomPadding;
    const qreal width = 2 * sidePadding + minMainWidth + spacing + sideColumnWidth;
    // A window at least that wide is stacked only when it is at least as high, with room for all of it.
    const qreal stacked =
        top + minVideo + spacing + in.marksRow + spacing + in.timelineMin + spacing + in.clipStrip + bottomPadding;
    return {std::max(width, stacked), height};
}

Kind kindFor(QSizeF window, bool hasRange)
{
    if (hasRange)
        return Kind::range;
    return window.width() > window.height() ? Kind::sideBySide : Kind::stacked;
}

Frames compute(const Input& in)
{
    Frames f;
    f.kind = kindFor(in.window, in.hasRange);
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
