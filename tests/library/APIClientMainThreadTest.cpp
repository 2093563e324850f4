#include "LibraryTestSupport.h"
#include "ThreadHeap.h"

#include <QRandomGenerator>

using namespace std::chrono_literals;
using namespace LibraryTest;
using TestSupport::runTask;

namespace {

// Which work of a large answer the main thread does, told by the heap blocks it makes (not by time, which the bench
// measures): the work that grows with the answer belongs on a worker.
class APIClientMainThread : public ServerTest {
protected:
    void SetUp() override
    {
        if (!ThreadHeap::available())
            GTEST_SKIP() << "counts the main thread's heap blocks through the address sanitizer";
        ServerTest::SetUp();
        server.setLogging(false);
    }
};

// Text that does not compress much, so that Qt inflates it when it comes compressed.
QByteArray scrambled(qsizetype size)
{
    QByteArray text;
    text.reserve(size);
    QRandomGenerator random(57);
    while (text.size() < size)
        text += QByteArray::number(random.generate64(), 36);
    text.truncate(size);
    return text;
}

TEST_F(APIClientMainThread, ALargeBodyIsAssembledOnAWorkerAndHandedOverUnshared)
{
    const QByteArray body = scrambled(6 * 1024 * 1024);
    // Announced: its buffer is sized from the Content-Length. Compressed: it arrives inflated, of a length nobody
    // announced.
    const struct {
        const char* name;
        const char* contentType;
    } cases[] = {{"announced", "application/octet-stream"}, {"compressed", "application/json"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer::Answer answer = ScriptedServer::Answer::json(body);
        answer.contentType = QString::fromLatin1(c.contentType);
        server.on(u"POST"_s, u"/big"_s, answer);
        ThreadHeap::start();
        APIClient::Response response = runTask(client()->postJSON(u"big"_s, QJsonObject()), 60s);
        const ThreadHeap::Counts counts = ThreadHeap::stop();
        EXPECT_TRUE(response.data == body);
        // Read a piece at a time; the body itself is never a block of the main thread's.
        EXPECT_LT(counts.largest, std::size_t(1024 * 1024));
        // Its first change must not copy it: nobody else holds it, and it has the room the fast reader reads past
        // its end.
        EXPECT_TRUE(response.data.isDetached());
        EXPECT_GE(response.data.capacity(), response.data.size() + 64);
    }
}

TEST_F(APIClientMainThread, TheHiddenListIsDecodedOnAWorker)
{
    constexpr int count = 5'000;
    QByteArray ids;
    for (int i = 0; i < count; ++i)
        ids += (i ? ",\"F" : "\"F") + QByteArray::number(i) + '"';
    server.on(u"GET"_s, u"/api/hidden"_s, ScriptedServer::Answer::json("{\"ids\":[" + ids + "]}"));
    ThreadHeap::start();
    const QSet<QString> hidden = runTask(client()->fetchHidden(), 60s);
    const ThreadHeap::Counts counts = ThreadHeap::stop();
    EXPECT_EQ(hidden.size(), count);
    EXPECT_TRUE(hidden.contains(u"F0"_s) && hidden.contains(u"F4999"_s));
    // Each identifier is a string and a set entry or two: made here, they would outnumber the list.
    EXPECT_LT(counts.allocations, count / 2);
}

} // namespace
