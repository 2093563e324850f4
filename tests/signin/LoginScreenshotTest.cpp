#include "LoginTestSupport.h"
#include "Screenshots.h"
#include "platform/IPlayer.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QThreadPool>
#include <QVBoxLayout>
#include <cstdlib>
#include <functional>
#include <optional>

using namespace LoginTest;
using Mode = MacLoginView::Mode;
using TestSupport::saveScreenshots;

namespace {

class LoginScreenshotTest : public LoginFixture {
protected:
    // The bundled poster without the video, whose frames would arrive at no fixed moment.
    static MacLoginView::Options posterOnly()
    {
        MacLoginView::Options options = quietOptions();
        options.hero.poster = LoginWelcome::HeroMedia::bundled().poster;
        return options;
    }

    MacLoginView* view(Mode mode, bool advanced)
    {
        if (!session)
            startSession();
        auto* made = new MacLoginView(*session, *settings, posterOnly());
        if (advanced)
            made->toggleAdvanced();
        made->setMode(mode);
        return made;
    }
};

TEST_F(LoginScreenshotTest, ThreeWaysAndTheWaitingState)
{
    const QSize size(640, 900);
    saveScreenshots(u"signin"_s, u"email"_s, size, [&](const Theme&) { return view(Mode::email, false); });
    saveScreenshots(u"signin"_s, u"token"_s, size, [&](const Theme&) {
        MacLoginView* v = view(Mode::token, true);
        type(*v, u"token"_s, u"secret-token"_s);
        return v;
    });
    saveScreenshots(u"signin"_s, u"password"_s, size, [&](const Theme&) {
        MacLoginView* v = view(Mode::password, true);
        type(*v, u"base"_s, u"http://library.example.org"_s);
        type(*v, u"user"_s, u"pilot"_s);
        return v;
    });

    ScriptedServer pending;
    ASSERT_TRUE(pending.start());
    pending.on(u"POST"_s, u"/api/auth/device/request"_s, ScriptedServer::Answer::json(R"({"secret":"s"})"));
    pending.on(u"POST"_s, u"/api/auth/device/poll"_s, ScriptedServer::Answer::json(R"({"status":"pending"})"));
    const QStringList paths = saveScreenshots(u"signin"_s, u"waiting"_s, size, [&](const Theme&) {
        MacLoginView* v = view(Mode::email, false);
        type(*v, u"base"_s, pending.baseUrl());
        type(*v, u"email"_s, u"pilot@example.com"_s);
        v->connectToServer();
        return v;
    });
    EXPECT_TRUE(QFileInfo::exists(paths.at(1)));
    saveScreenshots(u"signin"_s, u"error"_s, size, [&](const Theme&) {
        MacLoginView* v = view(Mode::email, true);
        type(*v, u"base"_s, u"http://bad host"_s);
        type(*v, u"email"_s, u"pilot@example.com"_s);
        v->connectToServer();
        waitUntil([&] { return !v->waiting(); });
        return v;
    });
}

TEST(LoginWelcomeTest, HeroCardLayersFollowTheMediaThatExists)
{
    {
        // Neither: the black card with its caption, and no player.
        LoginWelcome welcome(LoginWelcome::HeroMedia{});
        EXPECT_EQ(welcome.heroPlayer(), nullptr);
        EXPECT_EQ(welcome.heroCard()->accessibleName(), u"Aerial drone footage over a coastal lagoon"_s);
        EXPECT_TRUE(welcome.heroCard()->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(welcome.heroCard()->heightForWidth(416), 234);
    }
    const LoginWelcome::HeroMedia bundled = LoginWelcome::HeroMedia::bundled();
    {
        LoginWelcome welcome(LoginWelcome::HeroMedia{bundled.poster, {}});
        EXPECT_EQ(welcome.heroPlayer(), nullptr);
    }
    // The loop plays from a real file, which the player reads, copied out of the resources once: muted and
    // looping, started only once the poster has been painted, so that it never holds up the window's first paint.
    const QString playable = LoginWelcome::HeroMedia::playableFile(bundled.video);
    ASSERT_TRUE(QFileInfo(playable).isFile());
    EXPECT_FALSE(playable.startsWith(u':'));
    EXPECT_EQ(LoginWelcome::HeroMedia::playableFile(bundled.video), playable);
    EXPECT_EQ(LoginWelcome::HeroMedia::playableFile(playable), playable);
    LoginWelcome welcome(bundled);
    QCoreApplication::processEvents();
    EXPECT_EQ(welcome.heroPlayer(), nullptr);
    welcome.show();
    ASSERT_TRUE(waitUntil([&] { return welcome.heroPlayer() != nullptr; }));
    IPlayer* player = welcome.heroPlayer();
    EXPECT_TRUE(player->isMuted());
    EXPECT_TRUE(player->isLooping());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(waitUntil([&] { return player->currentTime() > 0; }));
    EXPECT_TRUE(player->errorMessage().isEmpty());
}

// The poster is read on a worker while the window is built: the card's first paint, at its usual width and at
// another, shows the picture scaled to fill and cropped around the middle, not the empty card.
TEST(LoginWelcomeTest, FirstPaintShowsThePosterFilledAtAnyWidth)
{
    const QString poster = LoginWelcome::HeroMedia::bundled().poster;
    const QImage original(poster);
    ASSERT_FALSE(original.isNull());
    for (int width : {420, 300}) {
        SCOPED_TRACE(width);
        LoginWelcome welcome(LoginWelcome::HeroMedia{poster, {}});
        welcome.setFixedWidth(width);
        welcome.layout()->activate();
        QWidget* card = welcome.heroCard();
        ASSERT_EQ(card->width(), width);
        const QImage shown = card->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage scaled = original.scaled(card->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGB32);
        const QPoint offset((scaled.width() - card->width()) / 2, (scaled.height() - card->height()) / 2);
        // The upper half, clear of the caption's shade and of the rounded corners.
        int compared = 0;
        for (int y = card->height() / 8; y < card->height() / 2; y += 9) {
            for (int x = card->width() / 8; x < card->width() * 7 / 8; x += 13) {
                const QColor want = scaled.pixelColor(QPoint(x, y) + offset);
                const QColor got = shown.pixelColor(x, y);
                EXPECT_LE(std::abs(want.red() - got.red()) + std::abs(want.green() - got.green()) +
                              std::abs(want.blue() - got.blue()),
                          24)
                    << x << "," << y;
                ++compared;
            }
        }
        EXPECT_GT(compared, 50);
    }
}

// A sign-in screen closed while its poster is still being read: the read ends on its own and touches nothing of
// the card (the sanitizer build checks that).
TEST(LoginWelcomeTest, ClosedWhileThePosterIsReadLeavesNothingRunning)
{
    const QString poster = LoginWelcome::HeroMedia::bundled().poster;
    for (int i = 0; i < 5; ++i)
        delete new LoginWelcome(LoginWelcome::HeroMedia{poster, {}});
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::processEvents();
}

// Calls `then` once, as the widget's first paint begins.
class OnFirstPaint : public QObject {
public:
    OnFirstPaint(QWidget* widget, std::function<void()> then) : m_then(std::move(then))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_then) {
            std::exchange(m_then, {})();
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

// Loading the player's libraries took the main thread for hundreds of milliseconds right after the first paint:
// a key typed then waited for them.
TEST(LoginWelcomeTest, KeyTypedAfterTheFirstPaintIsTakenBeforeTheVideoStarts)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* welcome = new LoginWelcome(LoginWelcome::HeroMedia::bundled(), &window);
    layout->addWidget(field);
    layout->addWidget(welcome);
    std::optional<bool> playerWhenTyped;
    QObject::connect(field, &QLineEdit::textEdited, [&] { playerWhenTyped = welcome->heroPlayer() != nullptr; });
    // The key arrives a turn of the loop after the card's first paint, behind whatever that paint queued.
    OnFirstPaint typeAfter(welcome->heroCard(), [field] {
        QMetaObject::invokeMethod(
            field,
            [field] { QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, {}, u"a"_s)); },
            Qt::QueuedConnection);
    });
    window.show();
    ASSERT_TRUE(waitUntil([&] { return playerWhenTyped.has_value(); }));
    EXPECT_FALSE(*playerWhenTyped);
    // The video still starts, and plays.
    ASSERT_TRUE(waitUntil([&] { return welcome->heroPlayer() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return welcome->heroPlayer()->currentTime() > 0; }));
}

} // namespace
