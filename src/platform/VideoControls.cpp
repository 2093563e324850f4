/*
 * Builds a translucent control bar for a video player: a play/pause button, the elapsed clock, a
 * position slider in milliseconds, a waiting label and the total clock. setPlayer attaches it to
 * an IPlayer and keeps the four signal connections so that a later player replaces them. It then
 * refreshes every widget from the new player's state. Player signals flow into the show methods.
 * Those set the slider with m_settingPosition raised, so that only the user's moves of the slider
 * are sent back to the player as seeks in seconds.
 */
#include "platform/VideoControls.h"

#include "platform/IPlayer.h"
#include "platform/PlaybackReading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <cmath>

namespace {

// A click on the bar jumps to that place in the video, instead of stepping the knob a page (ten milliseconds).
class JumpToClick : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        // Returning the left button for this hint makes a left click set the slider's value
        // directly at the clicked point.
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

} // namespace

VideoControls::VideoControls(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("videoControls"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#videoControls { background: rgba(0, 0, 0, 140); }"
                                 "QLabel { color: white; }"
                                 "QToolButton { border: none; }"));

    m_playPause = new QToolButton(this);
    m_playPause->setObjectName(QStringLiteral("playPause"));
    m_playPause->setAutoRaise(true);
    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setObjectName(QStringLiteral("position"));
    m_position->setAccessibleName(QStringLiteral("Position"));
    // The range stays empty until showDuration learns the length.
    m_position->setRange(0, 0);
    m_position->setFocusPolicy(Qt::NoFocus);
    // QWidget::setStyle does not take ownership of the style, so parenting it to the slider ties
    // its lifetime to the slider's.
    auto* jump = new JumpToClick;
    jump->setParent(m_position);
    m_position->setStyle(jump);
    m_elapsed = new QLabel(clockText(0), this);
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    // clockText shows an unknown (NaN) duration as 0:00.
    m_total = new QLabel(clockText(NAN), this);
    m_total->setObjectName(QStringLiteral("total"));
    m_waiting = new QLabel(waitingText(), this);
    m_waiting->setObjectName(QStringLiteral("waiting"));
    m_waiting->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 8, 2);
    row->setSpacing(8);
    row->addWidget(m_playPause);
    row->addWidget(m_elapsed);
    row->addWidget(m_position, 1);
    row->addWidget(m_waiting);
    row->addWidget(m_total);

    // Sets the play icon and tool tip before any player is attached.
    showPlaying(false);
    connect(m_playPause, &QToolButton::clicked, this, &VideoControls::togglePlayback);
    // The slider's unit is the millisecond.
    connect(m_position, &QSlider::valueChanged, this, [this](int value) {
        // Changes made by showTime and showDuration are skipped, so only the user's moves seek.
        // The value in milliseconds becomes seconds, so 12346 becomes 12.346.
        if (!m_settingPosition && m_player)
            m_player->seek(value / 1000.0);
    });
}

void VideoControls::setPlayer(IPlayer* player)
{
    if (player == m_player)
        return;
    // Disconnects only the connections made for the previous player.
    for (const auto& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_player = player;
    if (player) {
        m_connections = {
            connect(player, &IPlayer::timeChanged, this, &VideoControls::showTime),
            connect(player, &IPlayer::durationChanged, this, &VideoControls::showDuration),
            connect(player, &IPlayer::playingChanged, this, &VideoControls::showPlaying),
            connect(player, &IPlayer::waitingChanged, this, &VideoControls::showWaiting),
        };
    }
    // Every widget is refreshed from the new player. A null player shows an empty range, 0:00 and
    // the play symbol.
    showWaiting();
    showDuration(player ? player->duration() : NAN);
    showTime(player ? player->currentTime() : 0);
    showPlaying(player && player->isPlaying());
}

void VideoControls::setStillWaiting(bool waiting)
{
    m_stillWaiting = waiting;
    showWaiting();
}

QString VideoControls::waitingText()
{
    return QStringLiteral("Waiting for the video…");
}

QString VideoControls::clockText(double seconds)
{
    // Only whole seconds are shown, and minutes are not split into hours. For example, 125.7 gives
    // "2:05" and 3700 gives "61:40". NaN, infinite and negative values give "0:00".
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? static_cast<qint64>(seconds) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void VideoControls::togglePlayback()
{
    if (!m_player)
        return;
    if (m_player->isPlaying()) {
        m_player->pause();
        return;
    }
    // Play at the end starts over, as the platform's player views do.
    if (m_player->isAtEnd())
        m_player->seek(0);
    m_player->play();
}

void VideoControls::showTime(double seconds)
{
    // The clock and the position move with playback: read when asked, never announced.
    const PlaybackReading quietly;
    m_elapsed->setText(clockText(seconds));
    if (m_position->isSliderDown())
        return; // the user's drag owns the slider
    // Raising the flag keeps the slider's valueChanged handler from seeking back to where the
    // player already is. For example, 12.3456 seconds becomes 12346.
    m_settingPosition = true;
    m_position->setValue(std::isfinite(seconds) ? static_cast<int>(std::lround(seconds * 1000)) : 0);
    m_settingPosition = false;
}

void VideoControls::showDuration(double seconds)
{
    m_total->setText(clockText(seconds));
    m_settingPosition = true;
    // A duration that is zero, negative or not finite leaves the range at 0 to 0.
    m_position->setRange(0, std::isfinite(seconds) && seconds > 0 ? static_cast<int>(std::lround(seconds * 1000)) : 0);
    m_settingPosition = false;
}

void VideoControls::showWaiting()
{
    // The player's waiting is the reader's, which has waited a moment already: a video that comes at once never
    // shows it.
    m_waiting->setVisible(m_stillWaiting || (m_player && m_player->isWaiting()));
}

void VideoControls::showPlaying(bool playing)
{
    // The style draws its media symbols for a light background; over the video they are white, as the texts are.
    const QIcon symbol = style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay);
    // The pixmap is taken at the button's icon size and the device pixel ratio. SourceIn then
    // keeps the symbol's alpha and replaces its colour with white.
    QPixmap white = symbol.pixmap(m_playPause->iconSize(), devicePixelRatio());
    QPainter ink(&white);
    ink.setCompositionMode(QPainter::CompositionMode_SourceIn);
    ink.fillRect(white.rect(), Qt::white);
    ink.end();
    m_playPause->setIcon(QIcon(white));
    m_playPause->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    // The accessible name follows the tool tip, so readers hear "Play" or "Pause" as the state
    // changes.
    m_playPause->setAccessibleName(m_playPause->toolTip());
}
