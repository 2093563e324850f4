#include "kit/RoundedVideoFrame.h"

#include "kit/Announce.h"
#include "kit/Theme.h"
#include "kit/VideoFailure.h"
#include "platform/IPlayer.h"
#include "platform/VideoView.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

RoundedVideoFrame::RoundedVideoFrame(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    m_video = new VideoView(this);
    m_video->setControlsVisible(true);
    // Pressed, the play button takes the other action's name, which readers leave unsaid: what it did is said.
    if (auto* play = m_video->findChild<QAbstractButton*>(QStringLiteral("playPause")))
        connect(play, &QAbstractButton::clicked, this, [this] {
            if (m_player)
                Announce::say(this, m_player->isPlaying() ? QStringLiteral("Playing") : QStringLiteral("Paused"));
        });
    m_failure = new VideoFailureOverlay(m_video, this);
    m_failure->setRadius(radius);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RoundedVideoFrame::setPlayer(IPlayer* player)
{
    m_player = player;
    m_video->setPlayer(player);
    m_failure->follow(player);
}

void RoundedVideoFrame::setAspect(double aspect)
{
    if (aspect <= 0 || aspect == m_aspect)
        return;
    m_aspect = aspect;
    reshape();
}

void RoundedVideoFrame::setMaxFrameHeight(std::optional<int> height)
{
    if (height == m_maxHeight)
        return;
    m_maxHeight = height;
    reshape();
}

void RoundedVideoFrame::reshape()
{
    updateGeometry();
    update();
    // A new shape usually brings a new height from the layout. The video is placed after the layout's pass, so
    // that it goes straight to its new size: placed at once, it would first take the new aspect within the old
    // height, a narrower video for one step of an animated change, and be rendered at both sizes.
    if (m_placePending)
        return;
    m_placePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_placePending = false;
            place();
        },
        Qt::QueuedConnection);
}

int RoundedVideoFrame::heightForWidth(int width) const
{
    const int natural = int(std::lround(width / m_aspect));
    return m_maxHeight ? std::min(natural, *m_maxHeight) : natural;
}

QSize RoundedVideoFrame::sizeHint() const
{
    return {480, heightForWidth(480)};
}

QRect RoundedVideoFrame::frameRect() const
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

void RoundedVideoFrame::place()
{
    const QRect frame = frameRect();
    if (frame == m_video->geometry() && !m_video->mask().isEmpty())
        return;
    m_video->setGeometry(frame);
    m_failure->setGeometry(frame);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, frame.width(), frame.height()), m_radius, m_radius);
    m_video->setMask(QRegion(path.toFillPolygon().toPolygon()));
    update();
}

void RoundedVideoFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void RoundedVideoFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(frameRect()), m_radius, m_radius);
    p.fillPath(path, Theme::of(this).mediaShade);
}
