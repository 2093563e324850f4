#include "signin/LoginWelcome.h"

#include "kit/Accessibility.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "platform/MpvPlayer.h"
#include "platform/VideoView.h"

#include <QAccessible>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::Literals::StringLiterals;

// Outside any namespace, as Q_INIT_RESOURCE requires; the resources live in a static library.
static void initLoginResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(login);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

constexpr qreal cardRadius = 16;

// Scrim, caption and the card's rounded corners, over the poster or video underneath.
class HeroOverlay : public QWidget {
public:
    explicit HeroOverlay(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = rect();

        QLinearGradient scrim(card.center().x(), card.center().y(), card.center().x(), card.bottom());
        scrim.setColorAt(0, Tint::alpha(theme.mediaShade, 0));
        scrim.setColorAt(1, Tint::alpha(theme.mediaShade, int(0.65 * 255)));
        p.fillRect(card.adjusted(0, card.height() / 2, 0, 0), scrim);

        const qreal pad = 14;
        const QRectF badge(pad, card.height() - pad - 34, 34, 34);
        QLinearGradient fill(badge.topLeft(), badge.bottomRight());
        fill.setColorAt(0, theme.act);
        fill.setColorAt(1, theme.filterAccent);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(badge, 8, 8);
        Icons::paint(p, QRectF(badge.center() - QPointF(8, 8), QSizeF(16, 16)).toRect(), u"airplane"_s, theme.onMedia);

        const QFont title = Font::system(22, QFont::Bold);
        const QFont tagline = Font::system(13);
        const QFontMetricsF titleMetrics(title);
        const QFontMetricsF taglineMetrics(tagline);
        const qreal blockHeight = titleMetrics.height() + 1 + taglineMetrics.height();
        const qreal x = badge.right() + 10;
        qreal y = badge.center().y() - blockHeight / 2;
        p.setFont(title);
        p.setPen(theme.onMedia);
        p.drawText(QPointF(x, y + titleMetrics.ascent()), u"Vistrane"_s);
        y += titleMetrics.height() + 1;
        p.setFont(tagline);
        p.setPen(Tint::alpha(theme.onMedia, int(0.85 * 255)));
        p.drawText(QPointF(x, y + taglineMetrics.ascent()), u"You fly. We curate."_s);

        // The video renders square-cornered; the page's background rounds it off. The card and its rounded
        // shape filled even-odd leave the four corners, without the cost of subtracting one path from the other.
        QPainterPath corners;
        corners.setFillRule(Qt::OddEvenFill);
        corners.addRect(card);
        corners.addRoundedRect(card, cardRadius, cardRadius);
        p.fillPath(corners, theme.screenBg);
    }
};

} // namespace

// The 16:9 card: black, the poster, the looping video once it shows frames, then the overlay. It takes no part
// in hit testing.
class LoginHeroCard : public QWidget {
public:
    LoginHeroCard(const LoginWelcome::HeroMedia& media, QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"loginHeroCard"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        Accessibility::setRole(this, QAccessible::Graphic);
        setAccessibleName(LoginWelcome::heroAccessibleName());
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The poster is read, and scaled to the card's usual size, on a worker while the rest of the window is
        // built; the first paint takes it from there.
        if (!media.poster.isEmpty()) {
            const QSize usual = (QSizeF(sizeHint()) * qApp->devicePixelRatio()).toSize();
            m_posterRead = QtConcurrent::run([path = media.poster, usual] {
                Poster poster{QImage(path), {}};
                poster.fitted = fitted(poster.original, usual);
                return poster;
            });
        }
        if (!media.video.isEmpty() && QFileInfo::exists(media.video))
            m_videoFile = media.video;
        m_overlay = new HeroOverlay(this);
    }

    IPlayer* player() const { return m_player; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return {420, 236}; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (m_video)
            m_video->setGeometry(rect());
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }

    void paintEvent(QPaintEvent*) override
    {
        // Square-cornered, as the video is: the overlay rounds both off with the page's background. A clip here
        // would send the poster through the painter's slow path.
        QPainter p(this);
        p.fillRect(rect(), Theme::of(this).mediaShade);
        const QPixmap& poster = posterToShow();
        if (!poster.isNull())
            p.drawPixmap(0, 0, poster);
        // The loop waits for the poster to be on screen: its player and GL view would hold up the window's
        // first paint, which is the application's start on the sign-in screen.
        if (!m_videoFile.isEmpty() && !m_player && !m_videoQueued) {
            m_videoQueued = true;
            QTimer::singleShot(0, this, [this] { prepareVideo(); });
        }
    }

private:
    struct Poster {
        QImage original;
        QImage fitted; // scaled to fill the card's usual size, cropped around the middle
    };

    // Scaled to fill `pixels`, cropped around the middle; null for a null image.
    static QImage fitted(const QImage& image, QSize pixels)
    {
        if (image.isNull() || pixels.isEmpty())
            return {};
        const QImage scaled = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        return scaled.copy(QRect(QPoint((scaled.width() - pixels.width()) / 2, (scaled.height() - pixels.height()) / 2),
                                 pixels));
    }

    // The poster at the card's size in device pixels, made again only when that size changes.
    const QPixmap& posterToShow()
    {
        if (m_posterRead.isValid()) {
            Poster read = m_posterRead.result();
            m_posterRead = {};
            m_poster = std::move(read.original);
            if (!read.fitted.isNull())
                m_fitted = QPixmap::fromImage(std::move(read.fitted));
        }
        const qreal dpr = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * dpr).toSize();
        if (m_fitted.size() != pixels && !m_poster.isNull())
            m_fitted = QPixmap::fromImage(fitted(m_poster, pixels));
        m_fitted.setDevicePixelRatio(dpr);
        return m_fitted;
    }

    // libmpv with the libraries it brings and the OpenGL driver take hundreds of milliseconds to load: a worker
    // loads them while the screen takes input, and the poster stays until the player is made after.
    void prepareVideo()
    {
        auto* prepared = new QFutureWatcher<QString>(this);
        connect(prepared, &QFutureWatcher<QString>::finished, this, [this, prepared] {
            const QString file = prepared->result();
            prepared->deleteLater();
            if (!file.isEmpty())
                startVideo(file);
        });
        prepared->setFuture(QtConcurrent::run([video = m_videoFile] {
            if (!MpvPlayer::loadLibrary())
                return QString();
            VideoView::openGLAvailable();
            return LoginWelcome::HeroMedia::playableFile(video);
        }));
    }

    void startVideo(const QString& file)
    {
        // Muted and never keeping the screen awake: the player only renders into this view, and nothing here
        // asks the desktop to hold off its screensaver.
        m_player = new MpvPlayer(this);
        m_player->setMuted(true);
        m_player->setLooping(true);
        m_video = new VideoView(this);
        m_video->setGeometry(rect());
        m_video->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_video->setGravity(VideoView::Gravity::Fill);
        m_video->setPlayer(m_player);
        // Until its first frame the view would only show black over the poster.
        m_video->hide();
        connect(m_player, &IPlayer::timeChanged, this, [this](double seconds) {
            if (seconds > 0 && m_video->isHidden()) {
                m_video->show();
                m_overlay->raise();
            }
        });
        m_player->load(Endpoint{QUrl::fromLocalFile(file)});
        m_player->play();
    }

    QFuture<Poster> m_posterRead;
    QImage m_poster;
    QPixmap m_fitted;
    QString m_videoFile;
    bool m_videoQueued = false;
    MpvPlayer* m_player = nullptr;
    VideoView* m_video = nullptr;
    QWidget* m_overlay = nullptr;
};

LoginWelcome::HeroMedia LoginWelcome::HeroMedia::bundled()
{
    initLoginResources();
    return {u":/login/LoginHero.jpg"_s, u":/login/LoginHero.mp4"_s};
}

QString LoginWelcome::HeroMedia::playableFile(const QString& video)
{
    if (!video.startsWith(u':'))
        return video;
    QFile resource(video);
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = resource.readAll();
    // Named after its content, so that a newer build never plays an older copy.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(12));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString path = folder + u'/' + QFileInfo(video).completeBaseName() + u'-' + digest + u".mp4"_s;
    if (QFileInfo(path).size() == bytes.size())
        return path;
    QSaveFile file(path);
    if (QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return path;
    return {};
}

QString LoginWelcome::heroAccessibleName()
{
    return u"Aerial drone footage over a coastal lagoon"_s;
}

namespace {

QWidget* featureRow(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(u"featureRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* icon = new QLabel(row);
    icon->setObjectName(u"featureIcon"_s);
    icon->setProperty("symbol", symbol);
    icon->setFixedSize(20, QFontMetrics(Font::system(12)).height());
    icon->setAlignment(Qt::AlignCenter);
    auto* label = new QLabel(text, row);
    label->setObjectName(u"featureText"_s);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(Font::system(12));
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1, Qt::AlignTop);
    return row;
}

void applyFeatureTheme(QWidget* panel)
{
    const Theme theme = Theme::of(panel);
    for (QLabel* icon : panel->findChildren<QLabel*>(u"featureIcon"_s)) {
        // The 13-point symbol is centred on the text's first line.
        icon->setPixmap(
            Icons::pixmap(icon->property("symbol").toString(), theme.act, QSize(13, 13), panel->devicePixelRatioF()));
    }
    for (QLabel* text : panel->findChildren<QLabel*>(u"featureText"_s)) {
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, theme.muted);
        text->setPalette(palette);
    }
}

class WelcomeThemeFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::Show)
            applyFeatureTheme(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

LoginWelcome::LoginWelcome(const HeroMedia& media, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"loginWelcome"_s);
    setMaximumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_card = new LoginHeroCard(media, this);
    layout->addWidget(m_card);

    auto* features = new QVBoxLayout;
    features->setSpacing(10);
    features->addWidget(featureRow(u"sparkles"_s, u"We find the moments worth keeping — you just fly"_s, this));
    features->addWidget(featureRow(u"map"_s, u"A map of everywhere you've ever flown"_s, this));
    features->addWidget(featureRow(u"view.3d"_s, u"Fly it back over real 3D terrain"_s, this));
    layout->addLayout(features);
    // Room to spare goes below the rows, never between them.
    layout->addStretch(1);

    installEventFilter(new WelcomeThemeFollower(this));
    applyFeatureTheme(this);
}

IPlayer* LoginWelcome::heroPlayer() const
{
    return m_card->player();
}

QWidget* LoginWelcome::heroCard() const
{
    return m_card;
}
