#include "GalleryTestSupport.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "ThreadHeap.h"
#include "core/Defaults.h"
#include "gallery/GalleryModel.h"
#include "library/UnitsPref.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;

namespace {

constexpr int flightCount = 4'000;

QByteArray flightId(int i)
{
    return "F" + QByteArray::number(i);
}

// The index, clips on every fifth flight and one flight in twenty hidden: each step of a load has its work.
QByteArray manifest()
{
    QByteArray out = R"({"flights":[)";
    for (int i = 0; i < flightCount; ++i) {
        if (i)
            out += ',';
        out += R"({"id":")" + flightId(i) + R"(","date":"2024-05-)" + QByteArray::number(1 + i % 28) +
               R"(T10:20:30","model":"Mini 4 Pro","place":"Place )" + QByteArray::number(i % 40) + R"(","duration":)" +
               QByteArray::number(30 + i % 600) + "}";
    }
    return out + "]}";
}

QByteArray pool()
{
    QByteArray out = R"({"clips":[)";
    for (int i = 0; i < flightCount; i += 5)
        out += (i ? R"(,{"flightId":")" : R"({"flightId":")") + flightId(i) + R"(","clipId":"c1","in":1,"out":4})";
    return out + "]}";
}

QByteArray hidden()
{
    QByteArray out = R"({"ids":[)";
    for (int i = 10; i < flightCount; i += 20)
        out += (i > 10 ? ",\"" : "\"") + flightId(i) + '"';
    return out + "]}";
}

ScriptedServer::Answer uncompressed(const QByteArray& body)
{
    ScriptedServer::Answer answer = ScriptedServer::Answer::json(body);
    answer.contentType = u"application/octet-stream"_s;
    return answer;
}

// A reload swaps in what a worker built; the flights, clip counts and hidden flags it replaces are freed there too,
// not on the main thread, where freeing a large library's texts takes longer than a frame. Told by the heap blocks
// the main thread frees, not by time, which the bench measures.
TEST(GalleryReload, FreesWhatItReplacesOffTheMainThread)
{
    if (!ThreadHeap::available())
        GTEST_SKIP() << "counts the main thread's heap blocks through the address sanitizer";
    ScriptedServer server;
    server.setLogging(false);
    server.on(u"GET"_s, u"/manifest.json"_s, uncompressed(manifest()));
    server.on(u"GET"_s, u"/api/clips"_s, uncompressed(pool()));
    server.on(u"GET"_s, u"/api/hidden"_s, uncompressed(hidden()));
    ASSERT_TRUE(server.start());
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(u"Altivarden.conf"_s));
    UnitsPref units(defaults);
    const auto client = APIClient::make(server.baseUrl(), std::nullopt);
    GalleryModel model([client] { return client; }, defaults, units);
    runTask(model.load(), 60s);
    QThreadPool::globalInstance()->waitForDone();

    ThreadHeap::start();
    runTask(model.load(), 60s);
    // The workers first, then what the main thread was left to delete later: whichever lets go of a value last
    // frees it, and on a busy machine the workers are often first.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThreadPool::globalInstance()->waitForDone();
    const ThreadHeap::Counts counts = ThreadHeap::stop();

    EXPECT_EQ(model.flights().size(), flightCount);
    EXPECT_EQ(model.clipCounts().size(), flightCount / 5);
    EXPECT_EQ(model.hiddenIDs().size(), flightCount / 20);
    EXPECT_EQ(model.visibleFlights().size(), flightCount - flightCount / 20);
    EXPECT_EQ(model.stats().items.first().value, QString::number(flightCount - flightCount / 20));
    // Every replaced flight is a few blocks (its texts, its index entry): freed here, they would outnumber the
    // flights.
    EXPECT_LT(counts.frees, flightCount);
}

} // namespace
