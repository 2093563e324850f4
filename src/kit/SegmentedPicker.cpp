/*
 * Keeps one current index and paints it as a filled segment on a rounded track. setCurrentIndex
 * changes it quietly, while choose, reached from a mouse press or an arrow key, changes it and
 * then emits activated, so listeners hear only the user's choices. Both ignore out-of-range or
 * unchanged indices, which also stops the arrows at either end.
 */
#include "kit/SegmentedPicker.h"

#include "kit/Accessibility.h"
#include "kit/FocusRing.h"
#include "kit/Theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

SegmentedPicker::SegmentedPicker(QStringList labels, QWidget* parent) : QWidget(parent), m_labels(std::move(labels))
{
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::paintsOwn(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Accessibility::install();
}

void SegmentedPicker::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_labels.size() || index == m_current)
        return;
    m_current = index;
    update();
}

QSize SegmentedPicker::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = 0;
    for (const QString& label : m_labels)
        width = qMax(width, metrics.horizontalAdvance(label));
    return {int(m_labels.size()) * (width + 24) + 4, metrics.height() + 10};
}

QRect SegmentedPicker::segmentRect(int index) const
{
    const int count = qMax(1, int(m_labels.size()));
    // Segments touch with no gaps: width 304 gives inner width 300 and, for three labels, segments
    // 2–102, 102–202 and 202–302.
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    const int left = inner.left() + inner.width() * index / count;
    const int right = inner.left() + inner.width() * (index + 1) / count;
    return QRect(left, inner.top(), right - left, inner.height());
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    p.setPen(Qt::NoPen);
    p.setBrush(theme.inputBg);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    for (int i = 0; i < m_labels.size(); ++i) {
        const QRect segment = segmentRect(i);
        const bool chosen = i == m_current;
        if (chosen) {
            // Disabled, the chosen segment is filled with the hairline colour and every label
            // turns faint.
            p.setBrush(enabled ? theme.act : theme.hairline);
            p.drawRoundedRect(QRectF(segment), 5, 5);
        }
        QColor ink = chosen ? theme.onAct : theme.text;
        if (!enabled)
            ink = theme.faint;
        p.setPen(ink);
        p.drawText(segment, Qt::AlignCenter, m_labels.at(i));
        p.setPen(Qt::NoPen);
    }
    if (FocusRing::shown(this))
        FocusRing::paint(p, QRectF(rect()), 8, theme);
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_labels.size(); ++i) {
        // Chooses on press, not on release; a press in the 2-pixel border matches no segment.
        if (segmentRect(i).contains(event->position().toPoint())) {
            choose(i);
            return;
        }
    }
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left)
        choose(m_current - 1);
    else if (event->key() == Qt::Key_Right)
        choose(m_current + 1);
    else
        QWidget::keyPressEvent(event);
}

void SegmentedPicker::choose(int index)
{
    if (index < 0 || index >= m_labels.size() || index == m_current)
        return;
    // The index is stored before the signal, so slots already read the new currentIndex(); a slot
    // may delete the picker, hence the guard.
    m_current = index;
    update();
    const QPointer<SegmentedPicker> alive(this);
    Q_EMIT activated(index);
    // A screen reader follows the keyboard to the chosen segment.
    if (alive)
        Accessibility::focusSegment(this, index);
}

void SegmentedPicker::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    Accessibility::focusSegment(this, m_current, true);
}
