#include "StandinTestSupport.h"
#include "media/ToolLocator.h"

#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QRandomGenerator>
#include <algorithm>
#include <httplib.h>
#include <latch>
#include <thread>
#include <vector>

namespace StandinTest {
namespace {

struct Call {
    std::string method;
    std::string path;
    std::string body;
};

class StandinRacesTest : public StandinFixture {
protected:
    // Sends the requests at once, each on a connection of its own; their statuses in the same order.
    std::vector<int> atOnce(const std::vector<Call>& calls)
    {
        std::vector<int> statuses(calls.size(), 0);
        std::latch ready(std::ptrdiff_t(calls.size()));
        std::vector<std::thread> threads;
        httplib::Headers headers;
        if (const auto authorization = library->authorization())
            headers.emplace("Authorization", authorization->toStdString());
        for (size_t i = 0; i < calls.size(); ++i)
            threads.emplace_back([&, i] {
                httplib::Client http("127.0.0.1", server->port());
                http.set_read_timeout(std::chrono::seconds(60)); // a still is made while its requests wait
                const Call& call = calls[i];
                ready.arrive_and_wait();
                const httplib::Result result = call.method == "DELETE" ? http.Delete(call.path, headers)
                                               : call.method == "GET"
                                                   ? http.Get(call.path, headers)
                                                   : http.Post(call.path, headers, call.body, "application/json");
                statuses[i] = result ? result->status : 0;
            });
        for (std::thread& t : threads)
            t.join();
        return statuses;
    }

    const QString flightId = u"20240601_101500_0001"_s;

    // Files of writes that never finished, anywhere in the library.
    QStringList leftovers() const
    {
        QStringList out;
        QDirIterator it(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString path = it.next(); QFileInfo(path).fileName().startsWith(u".standin\\part-"_s))
                out.append(path);
        return out;
    }
};

// A save that meets the deletion of what it saves answers 404: it was there when the save began and is gone now.
// Nothing of it stays behind, and what the library counts is what it keeps.
TEST_F(StandinRacesTest, SavesRacingADeletionAnswerNotFoundAndLeaveNothing)
{
    constexpr int rounds = 40;
    constexpr int savesEach = 8;
    const std::string clips = R"({"clips":[{"id":"c1","in":1,"out":3,"label":"Dive"}]})";
    const std::string clipsPath = "/api/clips/" + flightId.toStdString();
    struct Race {
        const char* what;
        std::function<Call()> save; // puts back what the last round deleted
        Call deletion;              // with no path: a DELETE of the saved path
    };
    addFlight(flightId);
    LibraryFolder(root()).setState(u"samples"_s, QJsonArray{flightId});
    restart();
    const auto c = client();
    const Race races[] = {
        {"clips and the removal of the sample flights",
         [&] {
             if (!QFileInfo::exists(root() + u"/flights/"_s + flightId)) {
                 EXPECT_EQ(raw(*c, "POST", u"api/samples/restore"_s).status, 200);
             }
             return Call{"POST", clipsPath, clips};
         },
         Call{"POST", "/api/samples/remove", "{}"}},
        {"clips and the deletion of the flight",
         [&] {
             addFlight(flightId);
             return Call{"POST", clipsPath, clips};
         },
         Call{"DELETE", "/api/flights/" + flightId.toStdString(), {}}},
        {"a story and its deletion",
         [&] {
             const Raw created = raw(*c, "POST", u"api/projects"_s, R"({"title":"Busy","items":[]})");
             EXPECT_EQ(created.status, 200);
             const std::string path = "/api/projects/" + created.json().value("id"_L1).toString().toStdString();
             return Call{"POST", path, R"({"title":"Busy","items":[]})"};
         },
         Call{"DELETE", {}, {}}},
    };
    for (const Race& race : races) {
        SCOPED_TRACE(race.what);
        int failed = 0;
        int gone = 0;
        for (int round = 0; round < rounds; ++round) {
            const Call save = race.save();
            std::vector<Call> calls(savesEach, save);
            calls.push_back(race.deletion.path.empty() ? Call{race.deletion.method, save.path, {}} : race.deletion);
            const std::vector<int> statuses = atOnce(calls);
            ASSERT_EQ(statuses.back(), 200);
            for (int i = 0; i < savesEach; ++i) {
                failed += statuses[size_t(i)] != 200 && statuses[size_t(i)] != 404;
                gone += statuses[size_t(i)] == 404;
            }
        }
        EXPECT_EQ(failed, 0) << "of " << rounds * savesEach << " saves, " << gone << " found it gone";
        EXPECT_EQ(leftovers(), QStringList());
        if (race.deletion.path == "/api/samples/remove") {
            // What the sample flights take is what they keep.
            ASSERT_EQ(raw(*c, "POST", u"api/samples/restore"_s).status, 200);
            EXPECT_EQ(runTask(c->fetchSamples()).bytes, LibraryFolder::sizeOf(root() + u"/flights/"_s + flightId));
        }
    }
}

// Many requests for one new still start one ffmpeg, and a still that cannot be made is not tried again.
TEST_F(StandinRacesTest, EachStillIsMadeOnceAndAFailureIsRemembered)
{
    addFlight(flightId, u"Bled"_s, true); // a video of 20 seconds
    const auto c = client();
    runTask(c->saveClips(flightId, {{u"c1"_s, 2.5, 6, u"Dive"_s, {}, {}}, {u"c2"_s, 60, 62, u"After"_s, {}, {}}}));

    // ffmpeg behind a script that notes each start.
    const std::optional<QString> real = ToolLocator::ffmpeg();
    ASSERT_TRUE(real);
    const QString starts = scratch() + u"/starts"_s;
    const QString wrapper = scratch() + u"/ffmpeg"_s;
    {
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho start >> '" + starts.toUtf8() + "'\nexec '" + real->toUtf8() + "' \"$@\"\n");
    }
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray previous = qgetenv("ALTIVARDEN_FFMPEG");
    qputenv("ALTIVARDEN_FFMPEG", wrapper.toUtf8());
    const auto started = [&] {
        QFile log(starts);
        return log.open(QIODevice::ReadOnly) ? log.readAll().count("start") : 0;
    };

    const std::string still = "/flights/" + flightId.toStdString() + "/clipthumb_c1_25.jpg";
    const std::vector<int> made = atOnce(std::vector(20, Call{"GET", still, {}}));
    EXPECT_EQ(made, std::vector(20, 200));
    EXPECT_EQ(started(), 1);

    const std::string never = "/flights/" + flightId.toStdString() + "/clipthumb_c2_600.jpg";
    const std::vector<int> missing = atOnce(std::vector(10, Call{"GET", never, {}}));
    EXPECT_EQ(missing, std::vector(10, 404));
    EXPECT_EQ(raw(*c, "GET", QString::fromStdString(never).mid(1)).status, 404);
    EXPECT_EQ(started(), 2) << "a still past the video's end is tried once";
    EXPECT_EQ(leftovers(), QStringList());

    if (previous.isNull())
        qunsetenv("ALTIVARDEN_FFMPEG");
    else
        qputenv("ALTIVARDEN_FFMPEG", previous);
}

// Map tiles are public: a burst of them draws a few at a time and turns the rest away to ask again, instead of
// taking every worker and the memory of every tile at once.
TEST_F(StandinRacesTest, ABurstOfTilesIsDrawnAFewAtATime)
{
    // Tiles no earlier test drew: drawn tiles are kept for the whole process.
    const int row = QRandomGenerator::global()->bounded(1 << 16);
    std::vector<Call> burst;
    for (int i = 0; i < 60; ++i)
        burst.push_back(
            {"GET", "/tiles/light_all/16/" + std::to_string(1000 + i) + "/" + std::to_string(row) + "@2x.png", {}});
    const std::vector<int> statuses = atOnce(burst);
    const auto drawn = std::count(statuses.begin(), statuses.end(), 200);
    const auto busy = std::count(statuses.begin(), statuses.end(), 503);
    EXPECT_EQ(drawn + busy, qsizetype(burst.size())) << "every request is answered";
    EXPECT_GT(busy, 0);
    EXPECT_GT(drawn, 0);

    // Asked again, as a map does: the tiles drawn are kept, the others drawn now.
    const auto anonymous = APIClient::make(server->baseUrl(), std::nullopt);
    for (size_t i = 0; i < burst.size(); ++i) {
        const Raw tile = raw(*anonymous, "GET", QString::fromStdString(burst[i].path).mid(1));
        ASSERT_EQ(tile.status, 200) << burst[i].path;
        EXPECT_FALSE(QImage::fromData(tile.body).isNull());
    }
}

} // namespace
} // namespace StandinTest
