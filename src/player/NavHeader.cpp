/*
 * Builds the flight screen's top bar. A row layout holds a round back button at the left, then a
 * stretch, then an optional 3D theater pill and a clip-count pill at the right. The title and
 * subtitle are not widgets: paintEvent draws them straight onto the header, centred across its
 * whole width beneath those children. The header passes the two buttons' clicks on as its own
 * signals and forwards count changes to the pill. The pill paints an accent dot and "Clips · n",
 * and when more than zero are suggested, a violet sparkles symbol and that number. Its accessible
 * name and description follow the same counts.
 */
#include "player/NavHeader.h"

#include "kit/Accessibility.h"
#include "kit/ClickGuard.h"
#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "player/PlayerPaint.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace PlayerPaint;

namespace {

class BackButton : public QAbstractButton {
public:
    BackButton()
    {
        setObjectName(u"backButton"_s);
        setAccessibleName(u"Back"_s);
        // The fixed 46 × 46 matches the circle paintEvent draws from the origin.
        setFixedSize(46, 46);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches it; a click gives it no focus, so Space and the marking keys stay the screen's.
        setFocusPolicy(Qt::TabFocus);
        FocusRing::setShape(this, FocusRing::capsule());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.surface2);
        p.drawEllipse(QRectF(0, 0, 46, 46));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme.hairline, 1));
        // A 45-point circle inset by half a point keeps the whole 1-point stroke inside the
        // 46-point fill.
        p.drawEllipse(QRectF(0.5, 0.5, 45, 45));
        // The 19-point symbol is centred: (46 − 19) / 2 = 13.5.
        Icons::paint(p, QRectF(13.5, 13.5, 19, 19), u"chevron.left"_s, theme.text);
    }
};

class TheaterButton : public QAbstractButton {
public:
    TheaterButton()
    {
        setObjectName(u"theaterButton"_s);
        setText(u"3D"_s);
        setAccessibleName(u"3D flight theater"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Round the pill, clear of its accent fill, in the room its shadow leaves.
        FocusRing::setShape(
            this, FocusRing::capsule(QMargins(shadowRoom - 3, shadowRoom - 5, shadowRoom - 3, shadowRoom - 1)));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFont font = Font::system(14, QFont::Bold);
        const double w = 14 + 16 + 6 + textWidth(font, text()) + 14;
        // 14 points of padding, a 16-point symbol, a 6-point gap, the text and 14 more points of
        // padding, with shadowRoom added on every side. A 20-point text gives 70 + 12 = 82 points
        // wide.
        return {int(std::ceil(w)) + 2 * shadowRoom, int(std::ceil(QFontMetricsF(font).height() + 18)) + 2 * shadowRoom};
    }

protected:
    static constexpr int shadowRoom = 6;
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pill is inset by shadowRoom at the sides, 4 points at the top and 8 at the bottom,
        // which leaves more room below for the shadow that drops 3 points.
        const QRectF pill = QRectF(rect()).adjusted(shadowRoom, shadowRoom - 2, -shadowRoom, -shadowRoom - 2);
        // The shadow is painted first, so the pill's fill covers the part of it under the pill.
        paintShadow(p, pill, theme.rPill, withAlpha(theme.accent, 0.4), 7, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.accent);
        p.drawPath(rounded(pill, theme.rPill));
        const QFont font = Font::system(14, QFont::Bold);
        const double w = 16 + 6 + textWidth(font, text());
        const double x = pill.center().x() - w / 2;
        Icons::paint(p, QRectF(x, pill.center().y() - 8, 16, 16), u"cube.transparent"_s, theme.onAccent);
        p.setFont(font);
        p.setPen(theme.onAccent);
        p.drawText(QRectF(x + 22, pill.top(), w - 22, pill.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

QFont pillFont()
{
    return Font::system(14, QFont::DemiBold);
}

QFont suggestedFont()
{
    return Font::system(13, QFont::DemiBold);
}

} // namespace

ClipCountPill::ClipCountPill(int count, int suggested, QWidget* parent)
    : QWidget(parent), m_count(count), m_suggested(suggested)
{
    setObjectName(u"clipCountPill"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Screen readers get the pill as static text, named by its counts.
    Accessibility::setRole(this, QAccessible::StaticText);
    nameForScreenReaders();
}

void ClipCountPill::nameForScreenReaders()
{
    setAccessibleName(countText());
    // With no suggestions the description is cleared, not left from an earlier count.
    setAccessibleDescription(m_suggested > 0 ? QString::number(m_suggested) + u" suggested"_s : QString());
}

void ClipCountPill::setCounts(int count, int suggested)
{
    if (count == m_count && suggested == m_suggested)
        return;
    m_count = count;
    m_suggested = suggested;
    nameForScreenReaders();
    // A different count can change the text widths, and so the size hint.
    updateGeometry();
    update();
}

QString ClipCountPill::countText() const
{
    return u"Clips · "_s + QString::number(m_count);
}

QString ClipCountPill::suggestedText() const
{
    return m_suggested > 0 ? QString::number(m_suggested) : QString();
}

QSize ClipCountPill::sizeHint() const
{
    // 13 points of padding, a 7-point dot, a 7-point gap, the count text and 13 more points of
    // padding. Suggestions add a 7-point gap, a 12-point symbol, a 3-point gap and the number.
    double w = 13 + 7 + 7 + textWidth(pillFont(), countText()) + 13;
    if (m_suggested > 0)
        w += 7 + 12 + 3 + textWidth(suggestedFont(), suggestedText());
    return {int(std::ceil(w)), int(std::ceil(QFontMetricsF(pillFont()).height() + 16))};
}

void ClipCountPill::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(theme.surface2);
    p.drawPath(rounded(box, theme.rPill));
    strokeInside(p, box, theme.rPill, theme.hairline);
    // x advances through the same widths as sizeHint(), so the painted parts fill the hinted
    // width.
    double x = 13;
    const double cy = box.center().y();
    p.setBrush(theme.accent);
    p.drawEllipse(QRectF(x, cy - 3.5, 7, 7));
    x += 7 + 7;
    p.setFont(pillFont());
    p.setPen(theme.text);
    const double w = textWidth(pillFont(), countText());
    // One spare point of width keeps rounding from clipping the last glyph.
    p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, countText());
    if (m_suggested <= 0)
        return;
    x += w + 7;
    const QColor violet = suggestionViolet();
    Icons::paint(p, QRectF(x, cy - 6, 12, 12), u"sparkles"_s, violet);
    x += 12 + 3;
    p.setFont(suggestedFont());
    p.setPen(violet);
    // The number gets the rest of the width up to the right edge, where sizeHint() left its 13
    // points of padding.
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, suggestedText());
}

NavHeader::NavHeader(QString title, QString subtitle, int clipCount, int suggestedCount, bool showTheater,
                     QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle))
{
    setObjectName(u"navHeader"_s);
    // The title block below is centred in this fixed height.
    setFixedHeight(64);
    // The painted title and subtitle say which flight is open.
    Accessibility::setRole(this, QAccessible::Grouping);
    setAccessibleName(m_title);
    setAccessibleDescription(m_subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    m_back = new BackButton;
    row->addWidget(m_back);
    row->addStretch(1);
    m_theater = new TheaterButton;
    row->addWidget(m_theater);
    // 8 points after the theater button; the button's own shadow room already gives part of it.
    m_theaterGap = new QWidget;
    // This 2 points, plus the theater button's 6 points of shadow room, make the 8-point gap.
    m_theaterGap->setFixedWidth(2);
    row->addWidget(m_theaterGap);
    m_pill = new ClipCountPill(clipCount, suggestedCount);
    row->addWidget(m_pill);
    // Called only once the button and its gap both exist, since it shows or hides both of them.
    setTheaterShown(showTheater);
    // Back uncovers the screen before, whose own controls come under the pointer; 3D opens the theater.
    ClickGuard::guard(m_back);
    ClickGuard::guard(m_theater);
    // The header's own signals let its owner act without reaching the private buttons.
    connect(m_back, &QAbstractButton::clicked, this, &NavHeader::backClicked);
    connect(m_theater, &QAbstractButton::clicked, this, &NavHeader::theaterClicked);
}

void NavHeader::setTitles(const QString& title, const QString& subtitle)
{
    m_title = title;
    m_subtitle = subtitle;
    setAccessibleName(m_title);
    setAccessibleDescription(m_subtitle);
    // Only a repaint is needed: the height is fixed, and the titles are elided to fit the width.
    update();
}

void NavHeader::setCounts(int clipCount, int suggestedCount)
{
    // The pill itself returns early on unchanged counts.
    m_pill->setCounts(clipCount, suggestedCount);
}

void NavHeader::setTheaterShown(bool shown)
{
    m_theater->setVisible(shown);
    // The gap goes with the button, so a hidden theater leaves no stray space before the pill.
    m_theaterGap->setVisible(shown);
}

bool NavHeader::event(QEvent* event)
{
    // Colours come from Theme::of(this) at each paint, so a palette change triggers a repaint.
    if (event->type() == QEvent::PaletteChange)
        update();
    return QWidget::event(event);
}

void NavHeader::paintEvent(QPaintEvent*)
{
    // The title block is centred in the whole width, under the buttons.
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont titleFont = Font::title(18, theme);
    const QFont subFont = Font::system(13);
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(subFont);
    // The block is the title line, a 1-point gap and the subtitle line, centred vertically in the
    // 64-point height.
    const double blockH = tm.height() + 1 + sm.height();
    const double top = (height() - blockH) / 2;
    // The width less 16 points on each side; on a 400-point header each line is elided to 368
    // points.
    const double room = width() - 2 * 16;
    p.setFont(titleFont);
    p.setPen(theme.text);
    p.drawText(QRectF(16, top, room, tm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
               tm.elidedText(m_title, Qt::ElideRight, room));
    p.setFont(subFont);
    p.setPen(theme.muted);
    p.drawText(QRectF(16, top + tm.height() + 1, room, sm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
               sm.elidedText(m_subtitle, Qt::ElideRight, room));
}
