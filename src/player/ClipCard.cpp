/*
 * Provides a fixed-size button for one clip and a dashed "New clip" placeholder button. A ClipCard
 * stacks an asynchronously loaded thumbnail and a painted overlay over its picture area, then
 * paints the name and time range underneath. Both children let mouse events through, so clicks
 * reach the button, and resizeEvent keeps them on pictureRect. The overlay reads the card's
 * content by reference when it paints. NewClipSlot paints its own dashed outline, plus icon and
 * label.
 */
#include "player/ClipCard.h"

#include "app/AuthedAsyncImage.h"
#include "app/ClockFormat.h"
#include "app/SuggestedBadge.h"
#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/MediaPill.h"
#include "kit/Theme.h"
#include "player/PlayerPaint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace PlayerPaint;

namespace {

constexpr int pictureHeight = 89; // 16:9 at 158

QFont nameFont()
{
    return Font::system(13, QFont::DemiBold);
}
QFont rangeFont()
{
    return Font::mono(10);
}

// What lies on the picture: the rounded corners (in the strip's surface colour), the number badge, the
// sparkle badge and the length chip. Clicks go through to the card.
class PictureOverlay : public QWidget {
public:
    // Holds a reference to the content, so it always paints from whatever the card currently
    // stores.
    PictureOverlay(QWidget* parent, const ClipCard::Content& content) : QWidget(parent), m_content(content)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        QPainterPath corners;
        corners.addRect(box);
        // Subtracting the rounded rectangle from the full one leaves only the four corner slivers.
        // Filling these with the surface colour makes the square thumbnail look rounded.
        corners = corners.subtracted(rounded(box, theme.rPanel));
        p.fillPath(corners, theme.surface);

        const QRectF badge(7, 7, 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.primary);
        p.drawEllipse(badge);
        p.setFont(Font::mono(11, QFont::Bold));
        p.setPen(theme.onPrimary);
        // The round badge shows the clip's index.
        p.drawText(badge, Qt::AlignCenter, QString::number(m_content.index));

        if (m_content.suggested)
            SuggestedBadge::paint(p, box);

        MediaPill::paint(p, box, ClipCard::lengthText(m_content.start, m_content.end), Font::mono(11, QFont::Medium),
                         7, 6, qRound(0.7 * 255), theme);
    }

private:
    const ClipCard::Content& m_content;
};

} // namespace

ClipCard::ClipCard(Content content, QUrl thumbURL, std::shared_ptr<const APIClient> client, QWidget* parent)
    : QAbstractButton(parent), m_content(std::move(content))
{
    setObjectName(u"clipCard"_s);
    // An empty label shows as "Untitled" (see nameText).
    setText(nameText(m_content.label));
    // What the picture's badges and the line under the name show, for whoever cannot see them.
    setAccessibleDescription((m_content.suggested ? u"Suggested, "_s : QString()) +
                             rangeText(m_content.start, m_content.end) + u", "_s +
                             lengthText(m_content.start, m_content.end));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click gives it no focus, so Space and the marking keys stay the screen's. The ring goes
    // round the picture, clear of the text beneath.
    setFocusPolicy(Qt::TabFocus);
    // The focus ring follows the picture's rounded rectangle only.
    FocusRing::setShape(this, FocusRing::rounded(Theme::of(this).rPanel, pictureRect()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_picture = new AuthedAsyncImage(std::move(client), std::move(thumbURL), false, this);
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after the picture, so as the later sibling it is stacked above the thumbnail.
    m_overlay = new PictureOverlay(this, m_content);
}

QRect ClipCard::pictureRect() const
{
    return {0, 0, cardWidth, pictureHeight};
}

QString ClipCard::nameText(const QString& label)
{
    return label.isEmpty() ? u"Untitled"_s : label;
}

QString ClipCard::rangeText(double start, double end)
{
    return formatClock(start) + u" → "_s + formatClock(end);
}

QString ClipCard::lengthText(double start, double end)
{
    // The length is end minus start, shown in clock form.
    return formatClock(end - start);
}

QSize ClipCard::sizeHint() const
{
    // The height is the picture, a 6-pixel gap, one name line, another 6-pixel gap and one range
    // line, rounded up so the range line is not clipped.
    const double h = pictureHeight + 6 + QFontMetricsF(nameFont()).height() + 6 + QFontMetricsF(rangeFont()).height();
    return {cardWidth, int(std::ceil(h))};
}

void ClipCard::resizeEvent(QResizeEvent* event)
{
    // Both children share the fixed picture rectangle, whatever size the card is given.
    m_picture->setGeometry(pictureRect());
    m_overlay->setGeometry(pictureRect());
    QAbstractButton::resizeEvent(event);
}

void ClipCard::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF nm(nameFont());
    // Uses the same stacking as sizeHint, so the text fills exactly the height that was asked for.
    double y = pictureHeight + 6;
    p.setFont(nameFont());
    p.setPen(theme.text);
    p.drawText(QRectF(0, y, cardWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(text(), Qt::ElideRight, cardWidth));
    y += nm.height() + 6;
    p.setFont(rangeFont());
    p.setPen(theme.muted);
    p.drawText(QRectF(0, y, cardWidth, QFontMetricsF(rangeFont()).height()), Qt::AlignLeft | Qt::AlignVCenter,
               rangeText(m_content.start, m_content.end));
}

NewClipSlot::NewClipSlot(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(u"newClipSlot"_s);
    setText(u"New clip"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    FocusRing::setShape(this, FocusRing::rounded(Theme::of(this).rPanel));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFixedWidth(120);
}

void NewClipSlot::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen dashed(theme.hairline, 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({6 / 1.5, 5 / 1.5});
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    // The rectangle is inset by half the 1.5 pen so the stroke stays inside the widget. The radius
    // shrinks by the same amount so the curve follows the inset edge.
    p.drawPath(rounded(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), theme.rPanel - 0.75));
    const QFont font = Font::system(13, QFont::Medium);
    const QFontMetricsF fm(font);
    // The icon and label are centred vertically as one block: a 22-pixel icon, an 8-pixel gap,
    // then the text, which starts at top + 30.
    const double blockH = 22 + 8 + fm.height();
    const double top = (height() - blockH) / 2;
    Icons::paint(p, QRectF(width() / 2.0 - 11, top, 22, 22), u"plus"_s, theme.muted);
    p.setFont(font);
    p.setPen(theme.muted);
    p.drawText(QRectF(0, top + 30, width(), fm.height()), Qt::AlignCenter, text());
}
