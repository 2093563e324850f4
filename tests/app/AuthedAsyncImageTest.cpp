/*
 * Checks the widget that fetches a picture from the library's server with the client's
 * Authorization header and shows it, along with the AuthedImage loader beneath it. Each test
 * scripts answers on a ScriptedServer, builds shown widgets through view(), and polls with
 * waitUntil for requests, held answers or decoded images. An answer made with hold stays
 * unanswered until releaseAll, so a test can act while a load is in flight. The image cache
 * outlives each test, so address() puts the running test's name into every path and no test sees
 * another's pictures.
 */
#include "app/AuthedAsyncImage.h"
#include "../library/LibraryTestSupport.h"
#include "library/AuthedImage.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace LibraryTest;
using TestSupport::waitUntil;

namespace {

// A 4:3 picture in one colour, as PNG bytes.
QByteArray png(QColor colour, QSize size = {400, 300})
{
    // The 400 by 300 default is the 4:3 shape that the letterbox test sets against the 16:9 view.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes into the in-memory buffer only; no file is written.
    image.save(&buffer, "PNG");
    return bytes;
}

// With hold set, the server keeps this answer pending until releaseAll, which lets a test look at
// a view mid-load.
ScriptedServer::Answer picture(QColor colour, bool hold = false)
{
    ScriptedServer::Answer answer;
    answer.body = png(colour);
    answer.contentType = u"image/png"_s;
    answer.hold = hold;
    return answer;
}

class AuthedAsyncImageTest : public ServerTest {
protected:
    // Each test uses its own addresses: the cache lives as long as the process.
    QUrl address(const char* name) const
    {
        // The path becomes base/flights/<test name>/<name>, e.g.
        // /flights/ViewsOfOneAddressShareOneRequestAndTheCache/thumb.jpg.
        return QUrl(server.baseUrl() + u"/flights/"_s +
                    QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + u'/' +
                    QString::fromLatin1(name));
    }

    std::unique_ptr<AuthedAsyncImage> view(const QUrl& url, bool letterbox = false)
    {
        // 320 by 180 is a 16:9 box, and the view is shown at once because the tests treat showing
        // as what starts a load and hiding as what may give it up.
        auto v = std::make_unique<AuthedAsyncImage>(client(), url, letterbox);
        v->resize(320, 180);
        v->show();
        return v;
    }

    // Counts only GET requests logged for this path, so other traffic on the shared server is not
    // counted.
    int requestsFor(const QUrl& url) const { return server.requests(u"GET"_s, url.path()).size(); }
};

TEST_F(AuthedAsyncImageTest, ViewsOfOneAddressShareOneRequestAndTheCache)
{
    const QUrl url = address("thumb.jpg");
    server.on(u"GET"_s, url.path(), picture(Qt::red, true));
    const auto first = view(url);
    const auto second = view(url);
    // Two views of one address produce a single held request, and the first view has no image
    // until the answer is released.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(first->image().isNull());
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !first->image().isNull() && !second->image().isNull(); }));
    EXPECT_EQ(first->image().pixelColor(10, 10), QColor(Qt::red));
    // One request served both views.
    EXPECT_EQ(requestsFor(url), 1);
    // The logged request carries the client's bearer Authorization value.
    EXPECT_EQ(server.requests().first().header(u"Authorization"_s), u"Bearer T0ken"_s);

    // A view made later shows the cached picture at once.
    const auto third = view(url);
    // A view made after the load has its image immediately, with no waiting and no further
    // request.
    EXPECT_FALSE(third->image().isNull());
    EXPECT_FALSE(third->isLoading());
    EXPECT_EQ(requestsFor(url), 1);
}

TEST_F(AuthedAsyncImageTest, DestroyingOrHidingAViewMidLoadIsSafe)
{
    const QUrl shared = address("shared.jpg");
    const QUrl alone = address("alone.jpg");
    server.on(u"GET"_s, shared.path(), picture(Qt::green, true));
    server.on(u"GET"_s, alone.path(), picture(Qt::blue, true));
    auto leaving = view(shared);
    const auto staying = view(shared);
    auto only = view(alone);
    auto hidden = view(alone);
    // Two held requests: one per address, not one per view.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    // Dropping one of two views of the shared address leaves its load running for the one that
    // stays.
    leaving.reset();
    hidden->hide();
    // With one view hidden and the other destroyed, no view wants the lone address any more;
    // isLoading is checked at once, without waiting.
    only.reset();
    // Nobody waits for the lone address any more: its load is given up at once.
    EXPECT_FALSE(hidden->isLoading());
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !staying->image().isNull(); }));
    // The release that follows gives the hidden view nothing.
    EXPECT_TRUE(hidden->image().isNull());

    // Shown again, the hidden view loads once more.
    hidden->show();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    server.releaseAll();
    EXPECT_TRUE(waitUntil([&] { return !hidden->image().isNull(); }));
    // Two GETs for the lone address: the one given up and the one made after showing again.
    EXPECT_EQ(requestsFor(alone), 2);
}

TEST_F(AuthedAsyncImageTest, AFailedLoadKeepsThePreviousPicture)
{
    const QUrl good = address("good.jpg");
    const QUrl missing = address("missing.jpg");
    server.on(u"GET"_s, good.path(), picture(Qt::yellow));
    // A 404 answer with a JSON body.
    server.on(u"GET"_s, missing.path(), ScriptedServer::Answer::json("not found", 404));
    const auto v = view(good);
    ASSERT_TRUE(waitUntil([&] { return !v->image().isNull(); }));
    // The spy is made after the first picture arrives, so it counts only what switching to the
    // missing address emits.
    QSignalSpy changed(v.get(), &AuthedAsyncImage::imageChanged);
    v->setUrl(missing);
    ASSERT_TRUE(waitUntil([&] { return requestsFor(missing) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !v->isLoading(); }));
    // The failed load emits no imageChanged and leaves the yellow picture in place.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(v->image().pixelColor(0, 0), QColor(Qt::yellow));
}

TEST_F(AuthedAsyncImageTest, OnlyAnAcceptedAnswerFromTheServerIsAPicture)
{
    // A refused status is no picture, even when its body decodes as one.
    const QUrl refused = address("refused.jpg");
    // A valid red PNG body paired with a 404 status must still not become the image.
    ScriptedServer::Answer notFound = picture(Qt::red);
    notFound.status = 404;
    server.on(u"GET"_s, refused.path(), notFound);
    const auto v = view(refused);
    ASSERT_TRUE(waitUntil([&] { return requestsFor(refused) == 1 && !v->isLoading(); }));
    EXPECT_TRUE(v->image().isNull());

    // An address on another server is not asked for: the Authorization value stays with the library's server.
    ScriptedServer elsewhere;
    // A second server with its own base address.
    ASSERT_TRUE(elsewhere.start());
    elsewhere.on(u"GET"_s, u"/thumb.jpg"_s, picture(Qt::green));
    const auto foreign = view(QUrl(elsewhere.baseUrl() + u"/thumb.jpg"_s));
    // A foreign address never starts a load: the view is not loading, has no image, and the other
    // server records no request.
    EXPECT_FALSE(foreign->isLoading());
    EXPECT_TRUE(foreign->image().isNull());
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

TEST_F(AuthedAsyncImageTest, APictureThatCannotBeHadStopsSpinning)
{
    // The library's answer sends the picture on to another server, which the client does not follow with the
    // pilot's Authorization value.
    ScriptedServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    elsewhere.on(u"GET"_s, u"/thumb.jpg"_s, picture(Qt::green));
    const QUrl moved = address("moved.jpg");
    // A 302 that points at the other server; the client is expected not to follow it.
    ScriptedServer::Answer redirect = ScriptedServer::Answer::withStatus(302);
    redirect.headers.insert(u"Location"_s, elsewhere.baseUrl() + u"/thumb.jpg"_s);
    server.on(u"GET"_s, moved.path(), redirect);
    const QUrl held = address("held.jpg");
    server.on(u"GET"_s, held.path(), picture(Qt::red, true));

    // The held view keeps another load running, so the test can show that a failure stops only the
    // failing view's spinner.
    const auto waiting = view(held);
    const auto v = view(moved);
    ASSERT_TRUE(waitUntil([&] { return requestsFor(moved) == 1 && server.heldCount() == 1; }));
    EXPECT_TRUE(waiting->isSpinning());
    // The redirect ends in hasFailed; the view then neither spins nor loads, has no image, and the
    // other server is never asked.
    ASSERT_TRUE(waitUntil([&] { return v->hasFailed(); }));
    EXPECT_FALSE(v->isSpinning());
    EXPECT_FALSE(v->isLoading());
    EXPECT_TRUE(v->image().isNull());
    EXPECT_EQ(elsewhere.requestCount(), 0);
    // What it shows stands still: two pictures of it a while apart are the same.
    const QImage first = v->grab().toImage();
    QTest::qWait(150);
    EXPECT_EQ(v->grab().toImage(), first);
    EXPECT_TRUE(waiting->isSpinning()) << "the other picture still waits";

    // Shown again, it tries again, and spins while it does.
    server.on(u"GET"_s, moved.path(), picture(Qt::blue, true));
    v->hide();
    v->show();
    EXPECT_FALSE(v->hasFailed());
    EXPECT_TRUE(v->isSpinning());
    // Two held: the waiting view's answer and the new one for the moved address.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !v->image().isNull(); }));
    EXPECT_FALSE(v->isSpinning());
}

TEST_F(AuthedAsyncImageTest, StartingAgainOvertakesTheLoadInFlight)
{
    const QUrl url = address("again.jpg");
    server.on(u"GET"_s, url.path(), picture(Qt::blue, true));
    // The loader is used without a widget, and start() begins a load by hand.
    AuthedImage image(client(), url);
    QSignalSpy changed(&image, &AuthedImage::imageChanged);
    image.start();
    ASSERT_TRUE(waitUntil([&] { return requestsFor(url) == 1; }));
    // A second start while the first answer is held sends a second request.
    image.start();
    ASSERT_TRUE(waitUntil([&] { return requestsFor(url) == 2; }));
    EXPECT_TRUE(image.isLoading());
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !image.image().isNull(); }));
    EXPECT_EQ(image.image().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_FALSE(image.isLoading());
    // Both answers are released, yet only one imageChanged fires, because the first load's result
    // is dropped.
    EXPECT_EQ(changed.count(), 1) << "the overtaken load delivers nothing";
}

TEST_F(AuthedAsyncImageTest, LetterboxShowsTheWholePictureAndFillCropsIt)
{
    const QUrl url = address("wide.jpg");
    server.on(u"GET"_s, url.path(), picture(Qt::red));
    // The placeholder colour is pinned to a fixed value and then used as the colour of the bands.
    const QColor placeholder = AuthedAsyncImage::placeholderColor();
    EXPECT_EQ(placeholder, QColor(11, 18, 36));

    // A 4:3 picture in a 16:9 box: bands left and right when letterboxed, none when filled.
    const struct {
        bool letterbox;
        QColor edge;
    } cases[] = {{true, placeholder}, {false, Qt::red}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letterbox);
        const auto v = view(url, c.letterbox);
        ASSERT_TRUE(waitUntil([&] { return !v->image().isNull(); }));
        const QImage shown = v->grab().toImage();
        EXPECT_EQ(shown.pixelColor(5, 90), c.edge);
        EXPECT_EQ(shown.pixelColor(160, 90), QColor(Qt::red));
        EXPECT_EQ(shown.pixelColor(315, 90), c.edge);
    }

    // A taller widget still draws a 16:9 box, centred, and nothing outside it.
    const auto tall = view(url, true);
    // At 320x400 the 16:9 box is 320x180 at y 110 to 290, so y=200 is picture and y=5 lies outside
    // the box, neither red nor placeholder.
    tall->resize(320, 400);
    const QImage shown = tall->grab().toImage();
    EXPECT_EQ(shown.pixelColor(160, 200), QColor(Qt::red));
    EXPECT_NE(shown.pixelColor(160, 5), QColor(Qt::red));
    EXPECT_NE(shown.pixelColor(160, 5), placeholder);
}

} // namespace
