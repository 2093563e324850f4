/*
 * Draws a rounded track split into equal segments and lights every segment for which the
 * `selected` callback answers true, so the bound value lives outside the row and is read again on
 * each paint and sync. A tap or an arrow key goes through choose, which writes through the
 * `onChoose` callback, then syncs and moves screen-reader focus. sync compares the one chosen
 * segment with m_shown and, when both are single, slides the highlight between their rectangles
 * with m_slide.
 */
#include "kit/SegmentRow.h"

#include "kit/Accessibility.h"
#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Theme.h"
#include "kit/Tint.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

constexpr int padding = 3;
constexpr int spacing = 3;
constexpr int labelPaddingY = 6;
constexpr qreal trackRadius = 9;
constexpr qreal segmentRadius = 6;
constexpr qreal labelSize = 13;

} // namespace

SegmentRow::SegmentRow(QStringList labels, std::function<bool(int)> selected, std::function<void(int)> onChoose,
                       QWidget* parent)
    : QWidget(parent), m_labels(std::move(labels)), m_selected(std::move(selected)), m_choose(std::move(onChoose))
{
    setObjectName(QStringLiteral("segmentRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::paintsOwn(this);
    // A quick, lightly damped slide of the highlight between segments.
    // A child, so that whoever waits for the row to settle (a screenshot) can find it.
    m_slide.setParent(this);
    m_slide.setDuration(180);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Starting from the current single selection lets the first change after construction already
    // slide, since sync slides only from a known segment.
    m_shown = singleSelection();
    Accessibility::install();
}

void SegmentRow::choose(int index)
{
    if (index < 0 || index >= m_labels.size())
        return;
    // The callback may destroy this row; the guard keeps sync and the accessibility call off a
    // deleted widget.
    const QPointer<SegmentRow> alive(this);
    m_choose(index);
    if (!alive)
        return;
    sync();
    // A screen reader follows the keyboard to the chosen segment.
    Accessibility::focusSegment(this, index);
}

void SegmentRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    Accessibility::focusSegment(this, singleSelection(), true);
}

int SegmentRow::singleSelection() const
{
    int found = -1;
    for (int i = 0; i < m_labels.size(); ++i) {
        if (!m_selected(i))
            continue;
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

void SegmentRow::sync()
{
    const int now = singleSelection();
    // Only a move from one single chosen segment to another slides; to or from none or several, or
    // while hidden, the highlight jumps at the next paint. Stopping first restarts the slide from
    // the last shown segment.
    if (now != m_shown && now >= 0 && m_shown >= 0 && isVisible()) {
        m_slide.stop();
        m_slide.setStartValue(QRectF(segmentRect(m_shown)));
        m_slide.setEndValue(QRectF(segmentRect(now)));
        m_slide.start();
    }
    m_shown = now;
    update();
}

QRect SegmentRow::segmentRect(int index) const
{
    // Clamped to 1 so a row without labels does not divide by zero. Integer division spreads
    // leftover pixels: width 206 gives inner width 200 and free 194 for three labels, so segments
    // run 3–67, 70–135 and 138–203, with 3-pixel gaps.
    const int count = qMax(1, int(m_labels.size()));
    const QRect inner = rect().adjusted(padding, padding, -padding, -padding);
    const int free = inner.width() - spacing * (count - 1);
    const int left = inner.left() + free * index / count + spacing * index;
    const int right = inner.left() + free * (index + 1) / count + spacing * index;
    return QRect(left, inner.top(), right - left, inner.height());
}

QSize SegmentRow::sizeHint() const
{
    const QFontMetrics semibold(Font::system(labelSize, QFont::DemiBold));
    int widest = 0;
    for (const QString& label : m_labels)
        widest = qMax(widest, semibold.horizontalAdvance(label));
    const int count = int(m_labels.size());
    // Measured in the bold face that chosen labels use, plus 16 per segment: three labels at most
    // 40 wide need 3 × 56 + 2 × 3 + 6 = 180 pixels.
    return {count * (widest + 16) + spacing * qMax(0, count - 1) + 2 * padding,
            semibold.height() + 2 * labelPaddingY + 2 * padding};
}

QSize SegmentRow::minimumSizeHint() const
{
    return {2 * padding + int(m_labels.size()) * 24, sizeHint().height()};
}

void SegmentRow::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme.hairline, 1));
    p.setBrush(theme.inputBg);
    p.drawRoundedRect(track, trackRadius, trackRadius);

    p.setPen(Qt::NoPen);
    p.setBrush(theme.filterAccent);
    // While the slide runs only the moving rectangle is drawn; otherwise each selected segment
    // gets its own highlight, so several can be lit at once.
    const bool sliding = m_slide.state() == QAbstractAnimation::Running;
    const QRectF highlight = sliding ? m_slide.currentValue().toRectF() : QRectF();
    if (sliding) {
        p.drawRoundedRect(highlight, segmentRadius, segmentRadius);
    } else {
        for (int i = 0; i < m_labels.size(); ++i) {
            if (m_selected(i))
                p.drawRoundedRect(QRectF(segmentRect(i)), segmentRadius, segmentRadius);
        }
    }
    for (int i = 0; i < m_labels.size(); ++i) {
        const bool chosen = m_selected(i);
        const QRectF segment(segmentRect(i));
        // While the highlight slides, a label turns light as far as the highlight covers its segment.
        const qreal covered = !sliding              ? (chosen ? 1.0 : 0.0)
                              : segment.width() > 0 ? segment.intersected(highlight).width() / segment.width()
                                                    : 0.0;
        p.setFont(Font::system(labelSize, chosen ? QFont::DemiBold : QFont::Medium));
        // A 65-wide segment that the sliding highlight overlaps by 26 pixels gets 0.4 as the mix
        // between muted and onAccent.
        p.setPen(Tint::mix(theme.muted, theme.onAccent, covered));
        p.drawText(segment, Qt::AlignCenter, m_labels.at(i));
    }
    if (FocusRing::shown(this))
        FocusRing::paint(p, QRectF(rect()), trackRadius, theme);
}

void SegmentRow::keyPressEvent(QKeyEvent* event)
{
    // With no single selection (none or several chosen) either arrow picks segment 0. Steps stop
    // at the ends: Right on the last of three gives clamp(3, 0, 2) = 2, equal to from, so nothing
    // is written.
    const int step = event->key() == Qt::Key_Right ? 1 : event->key() == Qt::Key_Left ? -1 : 0;
    const int from = singleSelection();
    if (step == 0 || m_labels.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const int to = std::clamp(from < 0 ? 0 : from + step, 0, int(m_labels.size()) - 1);
    if (to != from)
        choose(to);
}

void SegmentRow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = -1;
    for (int i = 0; i < m_labels.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint()))
            m_pressed = i;
    }
}

void SegmentRow::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    // A release outside the pressed segment cancels, so sliding off a segment before letting go
    // chooses nothing.
    if (pressed < 0 || !segmentRect(pressed).contains(event->position().toPoint()))
        return;
    choose(pressed);
}
