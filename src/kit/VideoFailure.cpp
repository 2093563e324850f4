#include "kit/VideoFailure.h"

#include "core/Messages.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "platform/IPlayer.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

namespace {

bool says(const QString& message, const QString& pattern)
{
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption |
                                                     QRegularExpression::UseUnicodePropertiesOption);
    return expression.match(message).hasMatch();
}

// The status a server answered with, from FFmpeg's, mpv's, Qt's or our own wording; 0 when none is named.
int answeredStatus(const QString& message)
{
    static const QRegularExpression number(QStringLiteral(R"((?:returned|replied:?|status|HTTP error)\s+(\d{3})\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch found = number.match(message); found.hasMatch())
        return found.captured(1).toInt();
    // FFmpeg's own names for a class of answers.
    if (says(message, QStringLiteral(R"(\b4XX\b)")))
        return 400;
    if (says(message, QStringLiteral(R"(\b5XX\b)")))
        return 500;
    // Qt names the status by its reason phrase ("server replied: Forbidden").
    static const struct {
        const char* phrase;
        int status;
    } phrases[] = {
        {"Unauthorized", 401},          {"Forbidden", 403},   {"server replied: Not Found", 404},
        {"Internal Server Error", 500}, {"Bad Gateway", 502}, {"Service Unavailable", 503},
        {"Gateway Time-?out", 504},
    };
    for (const auto& phrase : phrases)
        if (says(message, QString::fromLatin1(phrase.phrase)))
            return phrase.status;
    return 0;
}

} // namespace

namespace VideoFailure {

QString headline()
{
    return QStringLiteral("This video could not be read.");
}

QString reason(const QString& given)
{
    // Addresses name files and hosts ("…/proxy.mp4", "network.example"), not what went wrong.
    static const QRegularExpression address(QStringLiteral(R"(\b[a-z][a-z0-9+.-]*://\S*)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString message = QString(given).remove(address);
    // The order matters: a proxy's refusal is no refusal of the library, and "Host … not found" is no 404.
    if (says(message, QStringLiteral("not signed in")))
        return Messages::notSignedIn();
    if (says(message, QStringLiteral(R"(\bproxy\b|\bSOCKS)")))
        return QStringLiteral("The network’s proxy did not let it through.");
    if (says(message, QStringLiteral(R"(redirect|another server|another origin)")))
        return QStringLiteral("The library sent it on to another server, which is not trusted with your sign-in.");
    if (says(message, QStringLiteral(R"(certificate|\bTLS\b|\bSSL\b|handshake)")))
        return QStringLiteral("The library’s certificate could not be trusted.");
    if (says(message, QStringLiteral(R"(timed? ?out|timeout|took too long)")))
        return QStringLiteral("The library took too long to answer.");
    if (says(message, QStringLiteral(R"(\bhost\b.*\bnot found|resolve|name or service not known|name resolution|)"
                                     R"(connection refused|unreachable|no route to host|could not connect|)"
                                     R"(connection reset|closed the connection|remote host closed|broken pipe|)"
                                     R"(network|input/output error|end of file)")))
        return QStringLiteral("The library could not be reached.");
    if (const int status = answeredStatus(message)) {
        if (status == 401)
            return Messages::notSignedIn();
        if (status == 404 || status == 410)
            return QStringLiteral("The library does not have this video.");
        if (status >= 500)
            return QStringLiteral("The library ran into a problem of its own.");
        return QStringLiteral("The library refused to send it.");
    }
    if (says(message, QStringLiteral(R"(no such file|does not exist|not a file)")))
        return QStringLiteral("The file is not there any more.");
    if (says(message, QStringLiteral(R"(invalid data|cannot be decoded|could not decode|no video|)"
                                     R"(recogni[sz]e|not a video)")))
        return QStringLiteral("The file is damaged or is not a video.");
    if (says(message, QStringLiteral("out of memory")))
        return QStringLiteral("The computer ran out of memory.");
    if (says(message, QStringLiteral(R"(player could not be started|libraries are missing)")))
        return QStringLiteral("The video player could not be started.");
    return QStringLiteral("Something went wrong while it was being read.");
}

QString line(const QString& message)
{
    return headline() + u' ' + reason(message);
}

} // namespace VideoFailure

VideoFailureOverlay::VideoFailureOverlay(QWidget* covered, QWidget* parent) : QWidget(parent), m_covered(covered)
{
    setObjectName(QStringLiteral("videoFailure"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(6);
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
        label->setTextFormat(Qt::PlainText);
        column->addWidget(label);
    }
    column->addStretch(1);
    setVisible(false);
    applyTheme();
}

void VideoFailureOverlay::follow(IPlayer* player)
{
    if (player == m_player)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_player = player;
    clearFailure();
    if (!player)
        return;
    m_connections << connect(player, &IPlayer::errorOccurred, this, &VideoFailureOverlay::showFailure);
    // A known duration is the sign that a video opened.
    m_connections << connect(player, &IPlayer::durationChanged, this, [this](double seconds) {
        if (std::isfinite(seconds))
            clearFailure();
    });
    if (!player->errorMessage().isEmpty())
        showFailure(player->errorMessage());
}

void VideoFailureOverlay::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void VideoFailureOverlay::showFailure(const QString& message)
{
    m_message = message;
    m_reason->setText(VideoFailure::reason(message));
    // The player's own words stay at hand for whoever has to look into it.
    setToolTip(message);
    const bool changed = !m_failed;
    m_failed = true;
    if (m_covered)
        m_covered->setVisible(false);
    setVisible(true);
    if (changed)
        Q_EMIT failedChanged(true);
}

void VideoFailureOverlay::clearFailure()
{
    if (!m_failed)
        return;
    m_failed = false;
    m_message.clear();
    setToolTip(QString());
    setVisible(false);
    if (m_covered)
        m_covered->setVisible(true);
    Q_EMIT failedChanged(false);
}

void VideoFailureOverlay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void VideoFailureOverlay::applyTheme()
{
    const Theme theme = Theme::of(this);
    m_icon->setPixmap(Icons::pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                    Tint::alpha(theme.onMedia, int(0.7 * 255)), QSize(28, 28), devicePixelRatioF()));
    m_headline->setFont(Font::system(15, QFont::DemiBold));
    m_reason->setFont(Font::system(13));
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
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    // Opaque: the media shade of a frame is drawn at the opacity each site needs, and nothing may show through here.
    QColor shade = Theme::of(this).mediaShade;
    shade.setAlpha(255);
    p.fillPath(shape, shade);
}
