/*
 * Builds the card where a marked range is named and saved: a themed line edit over a row holding a
 * wide "Save clip" button and a square discard button, with the Save button's glow painted by a
 * separate layer behind them all. The card owns all four widgets, re-emits Return in the field and
 * a click on Save as one saveRequested() signal, and passes the discard click on as
 * clearRequested(). The glow layer is kept the card's size on every resize and repainted when Save
 * is pressed.
 */
#include "player/ClipNameCard.h"

#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "player/PlayerPaint.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace PlayerPaint;

namespace {

// Shared by the field, both buttons, their focus rings and the glow, so every outline and shadow
// has the same rounded corners.
constexpr qreal fieldRadius = 14;
// The fixed height of the field and of both buttons; the discard button is a rowHeight square.
constexpr int rowHeight = 52;

// "Save clip" with the plus symbol on the primary colour, with its glow.
class SaveClipButton : public QAbstractButton {
public:
    explicit SaveClipButton(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setObjectName(u"saveClipButton"_s);
        setText(u"Save clip"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(rowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
        FocusRing::setShape(this, FocusRing::rounded(fieldRadius));
    }
    QSize sizeHint() const override { return {160, rowHeight}; }

protected:
    // The icon and the label are centred together as one group: with a 200-wide button and a
    // 76-wide label, the group is 16 + 8 + 76 = 100 wide, so the plus starts at x = 50 and the
    // text at 74.
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Uses rowHeight rather than height(); the constructor fixes the height to the same value.
        const QRectF body(0, 0, width(), rowHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? theme.primary.darker(115) : theme.primary);
        p.drawPath(rounded(body, fieldRadius));
        const QFont font = Font::system(16, QFont::DemiBold);
        const qreal textW = textWidth(font, text());
        const qreal iconSide = 16;
        const qreal total = iconSide + 8 + textW;
        const qreal x = (width() - total) / 2;
        Icons::paint(p, QRectF(x, (rowHeight - iconSide) / 2, iconSide, iconSide), u"plus"_s, theme.onPrimary);
        p.setFont(font);
        p.setPen(theme.onPrimary);
        // One extra point of width keeps the measured text from being clipped by rounding.
        p.drawText(QRectF(x + iconSide + 8, 0, textW + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The square "xmark" that throws the range away.
class ClearRangeButton : public QAbstractButton {
public:
    explicit ClearRangeButton(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setObjectName(u"clearRangeButton"_s);
        setAccessibleName(u"Discard the range"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        FocusRing::setShape(this, FocusRing::rounded(fieldRadius));
        setFixedSize(rowHeight, rowHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body(0, 0, width(), height());
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? theme.surface2.darker(110) : theme.surface2);
        p.drawPath(rounded(body, fieldRadius));
        strokeInside(p, body, fieldRadius, theme.hairline);
        // The 17-point glyph is centred in the square: on a 52-point button it starts at (52 - 17)
        // / 2 = 17.5 on both axes.
        Icons::paint(p, QRectF((width() - 17) / 2.0, (height() - 17) / 2.0, 17, 17), u"xmark"_s, theme.text);
    }
};

// The Save button's glow is painted by the card behind it, so that no neighbour clips it.
class ButtonGlow : public QWidget {
public:
    // A guarded pointer, so the glow paints nothing once the Save button has been destroyed.
    QPointer<QWidget> button;
    explicit ButtonGlow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!button)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the button's top-left into the card, then subtracts this layer's own position. The
        // card's resizeEvent keeps that position at the card's origin.
        const QRectF r(button->mapTo(parentWidget(), QPoint(0, 0)) - pos(), QSizeF(button->width(), rowHeight));
        paintShadow(p, r, fieldRadius, withAlpha(Theme::of(this).primary, 0.7), 12, 6);
    }
};

} // namespace

ClipNameField::ClipNameField(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(u"clipNameField"_s);
    setPlaceholderText(u"Name this clip"_s);
    setAccessibleName(u"Clip name"_s);
    FocusRing::setShape(this, FocusRing::rounded(fieldRadius));
    setFrame(false);
    setFont(Font::system(16));
    // Leaves 12 points of text inset on each side.
    setTextMargins(14 - 2, 0, 14 - 2, 0);
    setFixedHeight(rowHeight);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Runs while the field still has no parent; the card's layout adopts it later, which is why
    // event() also reacts to ParentChange.
    followTheme();
}

QSize ClipNameField::sizeHint() const
{
    return {240, rowHeight};
}

void ClipNameField::followTheme()
{
    const Theme theme = Theme::of(this);
    QPalette pal = palette();
    // A transparent base lets the rounded fill that paintEvent draws first show through the line
    // edit's own painting.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, theme.text);
    QColor placeholder = theme.muted;
    pal.setColor(QPalette::PlaceholderText, placeholder);
    setPalette(pal);
}

bool ClipNameField::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        // Our own palette change would call this again: follow the theme only when it differs.
        const Theme theme = Theme::of(this);
        if (palette().color(QPalette::Text) != theme.text)
            followTheme();
    }
    return QLineEdit::event(event);
}

void ClipNameField::paintEvent(QPaintEvent* event)
{
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body = rect();
        p.setPen(Qt::NoPen);
        p.setBrush(theme.inputBg);
        p.drawPath(rounded(body, fieldRadius));
        if (hasFocus())
            strokeInside(p, body, fieldRadius, theme.primary, 2);
        else
            strokeInside(p, body, fieldRadius, theme.hairline, 1);
    }
    QLineEdit::paintEvent(event);
}

// Repaints so the border switches from the hairline to the 2-point primary stroke. focusOutEvent
// does the same the other way.
void ClipNameField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    update();
}

void ClipNameField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    update();
}

ClipNameCard::ClipNameCard(QWidget* parent) : CardFrame(parent)
{
    setObjectName(u"clipNameCard"_s);
    // The glow layer is a plain child outside the layout, so its geometry is set by hand in
    // resizeEvent.
    auto* glow = new ButtonGlow(this);
    m_glow = glow;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    m_field = new ClipNameField;
    column->addWidget(m_field);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_save = new SaveClipButton;
    m_clear = new ClearRangeButton;
    row->addWidget(m_save, 1);
    row->addWidget(m_clear);
    column->addLayout(row);
    // Set after the button exists. lower() then stacks the layer under the field and buttons, so
    // the shadow is painted behind them.
    glow->button = m_save;
    glow->lower();
    // A press redraws the glow layer along with the button it surrounds.
    connect(m_save, &QAbstractButton::pressed, glow, qOverload<>(&QWidget::update));
    connect(m_field, &QLineEdit::returnPressed, this, &ClipNameCard::saveRequested);
    connect(m_save, &QAbstractButton::clicked, this, &ClipNameCard::saveRequested);
    connect(m_clear, &QAbstractButton::clicked, this, &ClipNameCard::clearRequested);
}

void ClipNameCard::resizeEvent(QResizeEvent* event)
{
    CardFrame::resizeEvent(event);
    // The glow layer covers the whole card, so the shadow can spread past the button's edges
    // wherever it sits in the card.
    m_glow->setGeometry(rect());
}
