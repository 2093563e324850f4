#include "kit/CapacityGauge.h"

#include "kit/AccessibleNames.h"
#include "kit/Theme.h"

#include <QPainter>
#include <algorithm>

using namespace Qt::StringLiterals;

CapacityGauge::CapacityGauge(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    AccessibleNames::setReadout(this, u"Storage used"_s);
    // Before Qt tells readers of the new value, so that they read the same one.
    connect(this, &QProgressBar::valueChanged, this, &CapacityGauge::updateReading);
    updateReading();
}

void CapacityGauge::setReading(const QString& words)
{
    m_words = words;
    updateReading();
}

void CapacityGauge::updateReading()
{
    const int span = maximum() - minimum();
    const double fraction = span > 0 ? std::clamp(double(value() - minimum()) / span, 0.0, 1.0) : 0.0;
    AccessibleNames::setReading(this, m_words, fraction, 0, 1);
}

QColor CapacityGauge::trackColour(const Theme& theme)
{
    // The faint ink at a little over half strength: plainly a groove, well short of the fill.
    QColor track = theme.faint;
    track.setAlphaF(0.6F);
    return track;
}

void CapacityGauge::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track = QRectF(rect());
    const qreal radius = track.height() / 2;
    p.setBrush(trackColour(theme));
    p.drawRoundedRect(track, radius, radius);
    const int span = maximum() - minimum();
    const qreal fraction = span > 0 ? std::clamp(qreal(value() - minimum()) / span, 0.0, 1.0) : 0.0;
    if (fraction <= 0)
        return;
    // A sliver shorter than the capsule's ends still reads as the start of a fill.
    const qreal width = std::max(track.width() * fraction, track.height());
    p.setBrush(isEnabled() ? theme.accent : theme.faint);
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(width, track.height())), radius, radius);
}
