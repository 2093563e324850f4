#include "stories/PreviewWidgets.h"

#include "app/Icons.h"
#include "platform/IPlayer.h"
#include "platform/VideoView.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {
constexpr qreal frameRadius = 18;
}

PreviewVideoFrame::PreviewVideoFrame(IPlayer* player, QWidget* parent) : QWidget(parent)
{
    m_video = new VideoView(this);
    m_video->setPlayer(player);
    m_video->setControlsVisible(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PreviewVideoFrame::setAspect(double aspect)
{
    if (aspect <= 0 || aspect == m_aspect)
        return;
    m_aspect = aspect;
    updateGeometry();
    place();
}

void PreviewVideoFrame::setMaxFrameHeight(std::optional<int> height)
{
    m_maxHeight = height;
    updateGeometry();
    place();
}

int PreviewVideoFrame::heightForWidth(int width) const
{
    const int natural = int(std::lround(width / m_aspect));
    return m_maxHeight ? std::min(natural, *m_maxHeight) : natural;
}

QSize PreviewVideoFrame::sizeHint() const
{
    return {640, heightForWidth(640)};
}

QRect PreviewVideoFrame::frameRect() const
{
    // The largest rectangle of the aspect that fits, centred.
    int w = width();
    int h = int(std::lround(w / m_aspect));
    const int maxH = m_maxHeight ? std::min(height(), *m_maxHeight) : height();
    if (h > maxH) {
        h = maxH;
        w = int(std::lround(h * m_aspect));
    }
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void PreviewVideoFrame::place()
{
    const QRect frame = frameRect();
    m_video->setGeometry(frame);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, frame.width(), frame.height()), frameRadius, frameRadius);
    m_video->setMask(QRegion(path.toFillPolygon().toPolygon()));
    update();
}

void PreviewVideoFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void PreviewVideoFrame::paintEvent(QPaintEvent*)
{
    // Black behind the picture, so a video that does not load shows a black frame.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(frameRect()), frameRadius, frameRadius);
    p.fillPath(path, Qt::black);
}

PreviewButton::PreviewButton(const QString& symbol, const QString& text, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void PreviewButton::setLook(const Look& look)
{
    m_look = look;
    setFont(look.font);
    updateGeometry();
    update();
}

QSize PreviewButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int symbol = metrics.height();
    int w = 2 * m_look.horizontalPadding + symbol;
    if (!text().isEmpty())
        w += 6 + metrics.horizontalAdvance(text());
    return {w, 38};
}

void PreviewButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
    p.fillPath(path, isDown() ? m_look.fill.darker(115) : m_look.fill);

    const QColor fg = isEnabled() ? m_look.foreground : m_look.disabledForeground;
    const QFontMetrics metrics(font());
    const int symbol = metrics.height();
    const int textWidth = text().isEmpty() ? 0 : 6 + metrics.horizontalAdvance(text());
    const int x = (width() - symbol - textWidth) / 2;
    Icons::paint(p, QRect(x, (height() - symbol) / 2, symbol, symbol), m_symbol, fg);
    if (!text().isEmpty()) {
        p.setPen(fg);
        p.drawText(QRect(x + symbol + 6, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}
