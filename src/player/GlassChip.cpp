/*
 * Paints the pieces the player lays over its video and map. GlassChip fills a rounded rectangle
 * with the theme's glass fill and edge around one content widget and sizes itself to that widget.
 * ChipText and HUDStat draw text and report size hints measured from their fonts, so the chip's
 * fixed-size layout fits them exactly. All three ignore the mouse. setText and setValue do nothing
 * when nothing changed; otherwise they call updateGeometry so the enclosing chip resizes, then
 * repaint.
 */
#include "player/GlassChip.h"

#include "kit/Font.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "player/PlayerPaint.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

using namespace PlayerPaint;

GlassChip::GlassChip(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    // SetFixedSize makes the chip exactly the content's size hint plus the margins: an 80 × 17
    // ChipText gives a 100 × 29 chip.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
}

bool GlassChip::event(QEvent* event)
{
    // Colours come from Theme::of at paint time, so a palette change only needs a repaint.
    if (event->type() == QEvent::PaletteChange)
        update();
    return QWidget::event(event);
}

void GlassChip::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.glassFill);
    p.drawPath(rounded(rect(), 11));
    // The edge is stroked inside the same radius-11 outline as the fill.
    strokeInside(p, rect(), 11, theme.glassEdge);
}

ChipText::ChipText(QString text, QFont font, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_font(std::move(font))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChipText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // updateGeometry comes before the repaint so the chip's fixed-size layout picks up the new
    // text width.
    updateGeometry();
    update();
}

QSize ChipText::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    // The hint rounds the text's advance and the font's line height up to whole pixels.
    return {int(std::ceil(fm.horizontalAdvance(m_text))), int(std::ceil(fm.height()))};
}

void ChipText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_font);
    p.setPen(overlayInk(Theme::of(this)));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

HUDStat::HUDStat(QString value, QString unit, QWidget* parent)
    : QWidget(parent), m_value(std::move(value)), m_unit(std::move(unit))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HUDStat::setValue(const QString& value, const QString& unit)
{
    if (value == m_value && unit == m_unit)
        return;
    m_value = value;
    m_unit = unit;
    updateGeometry();
    update();
}

QSize HUDStat::sizeHint() const
{
    const QFont valueFont = Font::mono(20, QFont::Bold);
    // The width is the value, a 3-point gap and the unit; the height is the larger value font's
    // line height, since the smaller unit shares its baseline.
    const double w = textWidth(valueFont, m_value) + 3 + textWidth(Font::mono(12), m_unit);
    return {int(std::ceil(w)), int(std::ceil(QFontMetricsF(valueFont).height()))};
}

void HUDStat::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    const QFont valueFont = Font::mono(20, QFont::Bold);
    const QFont unitFont = Font::mono(12);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double baseline = QFontMetricsF(valueFont).ascent();
    p.setFont(valueFont);
    p.setPen(theme.isDark ? theme.onMedia : theme.text);
    p.drawText(QPointF(0, baseline), m_value);
    p.setFont(unitFont);
    // On the dark palette the unit is the value's colour at 70% opacity.
    p.setPen(theme.isDark ? Tint::alpha(theme.onMedia, qRound(0.7 * 255)) : theme.muted);
    p.drawText(QPointF(textWidth(valueFont, m_value) + 3, baseline), m_unit);
}
