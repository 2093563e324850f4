/*
 * Turns a ByteReader failure into the headline and reason the pilot sees, and shows them over a
 * video through VideoFailureOverlay. headline, reason and line are pure lookups on the subject and
 * the failure's kind and status, and line joins the first two. The overlay follows one IPlayer at
 * a time through the connections it keeps in m_connections: errorOccurred shows the player's
 * failure, durationChanged clears it, and waitingChanged announces a wait. showFailure and
 * clearFailure swap the overlay and the covered widget, and emit failedChanged only when the
 * failed state flips.
 */
#include "kit/VideoFailure.h"

#include "core/Messages.h"
#include "kit/Announce.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/KitLog.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "platform/IPlayer.h"
#include "platform/VideoControls.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace VideoFailure {

QString headline(Subject subject)
{
    // Returns an empty string for a list, and for any value outside the enum; line() then treats
    // either as having no headline.
    switch (subject) {
    case Subject::video:
        return QStringLiteral("This video could not be read.");
    case Subject::picture:
        return QStringLiteral("This picture could not be loaded.");
    case Subject::map:
        return QStringLiteral("The map could not be loaded.");
    case Subject::list:
        break;
    }
    return {};
}

namespace {

// The sentences that name no server; the others are worded by whose answer it was.
QString refusal(int status, Subject subject)
{
    // A list's refusal is worded by Messages; every other subject picks the map server or the
    // library as the one that answered.
    if (subject == Subject::list)
        return Messages::serverReturned(status);
    const QString server = subject == Subject::map ? QStringLiteral("The map server") : QStringLiteral("The library");
    // Not found and gone both read as the library or map server lacking the item; a list never
    // gets here, since it returned above.
    if (status == 404 || status == 410) {
        switch (subject) {
        case Subject::video:
            return QStringLiteral("The library does not have this video.");
        case Subject::picture:
            return QStringLiteral("The library does not have this picture.");
        case Subject::map:
            return QStringLiteral("The map server does not have this part of the map.");
        case Subject::list:
            break;
        }
    }
    // Any other status of 500 or more blames the server, and everything else, such as 403, reads
    // as a refusal; for example 503 for a picture gives "The library ran into a problem of its
    // own."
    if (status >= 500)
        return server + QStringLiteral(" ran into a problem of its own.");
    return server + QStringLiteral(" refused to send it.");
}

QString unreadable(Subject subject)
{
    switch (subject) {
    case Subject::video:
        return QStringLiteral("The library’s answer could not be read as this video.");
    case Subject::picture:
        return QStringLiteral("The file is damaged or is not a picture.");
    case Subject::list:
        return QStringLiteral("The library’s answer could not be read.");
    case Subject::map:
        return QStringLiteral("The map server’s answer could not be read as a map.");
    }
    return {};
}

} // namespace

QString reason(const ByteReader::Failure& failure, Subject subject)
{
    using Kind = ByteReader::Failure::Kind;
    // Only the map server is not the library, so most kinds split on this flag alone.
    const bool map = subject == Subject::map;
    // A list is asked for, not sent: what the proxy or a redirect held back is the request.
    const QString it = subject == Subject::list ? QStringLiteral("the request") : QStringLiteral("it");
    switch (failure.kind) {
    case Kind::Status:
        // A 401 from the library is about the pilot's sign-in; a map's 401 falls through to
        // refusal and reads as the map server refusing.
        if (failure.status == 401 && !map)
            return Messages::notSignedIn();
        return refusal(failure.status, subject);
    case Kind::Unreachable:
        return map ? QStringLiteral("The map server could not be reached.")
                   : QStringLiteral("The library could not be reached.");
    case Kind::Proxy:
        return QStringLiteral("The network’s proxy did not let %1 through.").arg(it);
    case Kind::Certificate:
        return map ? QStringLiteral("The map server’s certificate could not be trusted.")
                   : QStringLiteral("The library’s certificate could not be trusted.");
    case Kind::OffOrigin:
        return map ? QStringLiteral("The map server sent it on to another server, which is not followed.")
                   : QStringLiteral("The library sent %1 on to another server, which is not trusted with your sign-in.")
                         .arg(it);
    case Kind::Stalled:
        return map ? QStringLiteral("The map server took too long to answer.")
                   : QStringLiteral("The library took too long to answer.");
    case Kind::BadAnswer:
        return unreadable(subject);
    case Kind::NotVideo:
        // Only a video gets its own sentence for not being one; other subjects reuse their
        // unreadable-answer sentence.
        return subject == Subject::video ? QStringLiteral("The file is damaged or is not a video.")
                                         : unreadable(subject);
    case Kind::SignedOut:
        // A signed-out map breaks out to the generic sentence below, as do None and Unknown.
        if (!map)
            return Messages::notSignedIn();
        break;
    case Kind::None:
    case Kind::Unknown:
        break;
    }
    return subject == Subject::list ? QStringLiteral("Something went wrong while talking to the library.")
                                    : QStringLiteral("Something went wrong while it was being read.");
}

QString line(const ByteReader::Failure& failure, Subject subject)
{
    const QString first = headline(subject);
    // With no headline (a list) the reason stands alone without a leading space; a video with
    // status 404 gives "This video could not be read. The library does not have this video."
    return first.isEmpty() ? reason(failure, subject) : first + u' ' + reason(failure, subject);
}

QString pictureCaption()
{
    return QStringLiteral("Picture not loaded");
}

void paintPicture(QPainter& painter, const QRectF& box, const QColor& ink)
{
    const QFont font = Font::system(11, QFont::Medium);
    const QFontMetricsF metrics(font);
    // The sign is 20 in a box at least 70 tall, else 16.
    const qreal mark = box.height() >= 70 ? 20 : 16;
    const qreal gap = 4;
    // On one line where it fits, else on two; left out of a box too small for them.
    const QRectF room(0, 0, std::max<qreal>(0, box.width() - 8), box.height());
    const QRectF text = metrics.boundingRect(room, Qt::AlignHCenter | Qt::TextWordWrap, pictureCaption());
    const bool words = text.width() <= room.width() && mark + gap + text.height() + 6 <= box.height();
    const qreal height = words ? mark + gap + text.height() : mark;
    QRectF sign(0, 0, mark, mark);
    // The sign and the caption are centred as one block: the block's top is half its height above
    // the box's centre, and the sign's centre is half the sign below that.
    sign.moveCenter(QPointF(box.center().x(), box.center().y() - height / 2 + mark / 2));
    Icons::paint(painter, sign, QStringLiteral("exclamationmark.triangle.fill"), ink);
    if (!words)
        return;
    // Saved and restored, so the caller's font and pen are as they were after the caption.
    painter.save();
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(box.left() + 4, sign.bottom() + gap, room.width(), text.height()),
                     Qt::AlignHCenter | Qt::TextWordWrap, pictureCaption());
    painter.restore();
}

} // namespace VideoFailure

VideoFailureOverlay::VideoFailureOverlay(QWidget* covered, QWidget* parent) : QWidget(parent), m_covered(covered)
{
    setObjectName(QStringLiteral("videoFailure"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(6);
    // The stretches above and below centre the icon and the two labels vertically in whatever
    // height the host gives.
    column->addStretch(1);
    m_icon = new QLabel(this);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(2);
    m_headline = new QLabel(VideoFailure::headline(), this);
    m_headline->setObjectName(QStringLiteral("videoFailureHeadline"));
    m_reason = new QLabel(this);
    m_reason->setObjectName(QStringLiteral("videoFailureReason"));
    for (QLabel* label : {m_headline, m_reason}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        // Plain text keeps a reason from being taken as rich-text markup.
        label->setTextFormat(Qt::PlainText);
        column->addWidget(label);
    }
    column->addStretch(1);
    // Hidden until a failure shows; applyTheme runs here because no palette change has arrived yet
    // to set the icon and colours.
    setVisible(false);
    applyTheme();
}

void VideoFailureOverlay::follow(IPlayer* player)
{
    // Following the same player again keeps its connections and any failure shown; another player,
    // or null, drops both first.
    if (player == m_player)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_player = player;
    // The failure of the player before goes with it; with a null player the overlay simply stays
    // clear.
    clearFailure();
    if (!player)
        return;
    m_connections << connect(player, &IPlayer::errorOccurred, this, [this] {
        if (m_player)
            showFailure(m_player->failure());
    });
    // A known duration is the sign that a video opened; an unknown one with no failure, that another one is opening
    // (the failure shown was the video before's).
    m_connections << connect(player, &IPlayer::durationChanged, this, [this](double seconds) {
        // A finite duration means a video opened; an unknown one with no failure left in the
        // player means another is opening, while an unknown one that still carries a failure
        // leaves the overlay up.
        if (std::isfinite(seconds) || (m_player && m_player->failure().kind == ByteReader::Failure::Kind::None))
            clearFailure();
    });
    // A wait is said as it begins, once: a pilot who cannot see the picture cannot tell a wait from a video that plays.
    m_waitSaid = false;
    m_connections << connect(player, &IPlayer::waitingChanged, this, [this](bool waiting) {
        // Only the start of a wait is said, not while a failure shows or while the window is
        // hidden; m_waitSaid follows the wait, so once it ends the next start is said again.
        if (waiting && !m_waitSaid && !m_failed && window()->isVisible())
            Announce::say(this, VideoControls::waitingText());
        m_waitSaid = waiting;
    });
    // A player that failed before it was followed shows its failure at once instead of waiting for
    // errorOccurred.
    if (player->failure().kind != ByteReader::Failure::Kind::None)
        showFailure(player->failure());
}

void VideoFailureOverlay::setRadius(qreal radius)
{
    // The radius is read only by paintEvent, hence the repaint.
    m_radius = radius;
    update();
}

void VideoFailureOverlay::showFailure(const ByteReader::Failure& failure)
{
    m_failure = failure;
    // The reason uses the video subject, the default.
    m_reason->setText(VideoFailure::reason(failure));
    // The transport's own words are for whoever looks into it, never for the pilot: they may name the library
    // itself as "another server", or a host the pilot never chose.
    if (!failure.text.isEmpty())
        qCWarning(kitLog).noquote() << "video failure:" << failure.text;
    // changed is true only for the first failure after a clear.
    const bool changed = !m_failed;
    // exchange keeps the line said before, so a second failure with the same words is shown but
    // not said again.
    const QString said = std::exchange(m_said, VideoFailure::line(failure));
    m_failed = true;
    // The covered widget may already be gone, which the QPointer reports as null.
    if (m_covered)
        m_covered->setVisible(false);
    setVisible(true);
    // Said as well as shown: the picture that had the keyboard goes with it, and nothing else tells a reader.
    if ((changed || said != m_said) && window()->isVisible())
        Announce::say(this, m_said);
    // failedChanged fires only when the state flips, not for each new failure while one already
    // shows.
    if (changed)
        Q_EMIT failedChanged(true);
}

void VideoFailureOverlay::clearFailure()
{
    // Clearing an overlay that shows nothing emits nothing, so follow can clear for every new
    // player without a stray signal.
    if (!m_failed)
        return;
    m_failed = false;
    m_failure = {};
    // Emptying m_said lets the next failure be said even when its words match the last.
    m_said.clear();
    setVisible(false);
    if (m_covered)
        m_covered->setVisible(true);
    Q_EMIT failedChanged(false);
}

void VideoFailureOverlay::changeEvent(QEvent* event)
{
    // The base handler runs first, so the new palette is in place before applyTheme reads the
    // theme from it.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void VideoFailureOverlay::applyTheme()
{
    const Theme theme = Theme::of(this);
    // The icon is drawn into a pixmap in the theme's colour at 70% opacity, so a palette change
    // has to redraw it.
    m_icon->setPixmap(Icons::pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                    Tint::alpha(theme.onMedia, int(0.7 * 255)), QSize(28, 28), devicePixelRatioF()));
    m_headline->setFont(Font::system(15, QFont::DemiBold));
    m_reason->setFont(Font::system(13));
    // Colours go through each label's WindowText role, which QLabel uses for its text.
    const auto ink = [](QLabel* label, const QColor& colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    };
    ink(m_headline, theme.onMedia);
    ink(m_reason, Tint::alpha(theme.onMedia, int(0.75 * 255)));
}

void VideoFailureOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // m_radius matches the corners of the frame under the overlay, so the shade fills nothing
    // outside them.
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    // Opaque: the media shade of a frame is drawn at the opacity each site needs, and nothing may show through here.
    QColor shade = Theme::of(this).mediaShade;
    shade.setAlpha(255);
    p.fillPath(shape, shade);
}
