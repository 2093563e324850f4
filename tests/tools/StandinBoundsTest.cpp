#include "StandinTestSupport.h"

#include <QJsonArray>

using namespace StandinTest;

namespace {

const QString flightId = u"20240601_101500_0001"_s;

class StandinBoundsTest : public StandinFixture {
protected:
    // The options are set before StandinFixture::SetUp, which starts the server with them.
    void SetUp() override
    {
        m_options.auth = StandinLibrary::Options::Auth::token;
        m_options.token = u"s3cret"_s;
        StandinFixture::SetUp();
    }

    Raw put(const QString& path, const QByteArray& body)
    {
        return raw(*client(), "PUT", path, body, {{"Content-Type", "application/octet-stream"}});
    }
};

// A name that is no UTF-8 text would be read as another ("a\xFF" and "a\xFE" both as "a\uFFFD"), and one with line
// ends, tabs or bidirectional controls shows as something it is not: both are refused, in paths and in bodies.
TEST_F(StandinBoundsTest, NamesThatAreNoPlainTextAreRefused)
{
    addFlight(flightId);
    struct Row {
        const char* name; // percent-encoded, as in a path
        int status;
    };
    // Invalid bytes, a truncated two-byte sequence, line ends, a tab, NUL and bidirectional
    // controls are tested against two accepted names, one of them containing a valid two-byte
    // sequence.
    const Row rows[] = {
        {"a%FF.bin", 400},          {"a%FE.bin", 400},  {"a%C3.bin", 400}, // a sequence cut short
        {"a%0D%0Ab.bin", 400},      {"a%09b.bin", 400}, {"a%00b.bin", 400},
        {"a%E2%80%AEnib.exe", 400}, // right-to-left override
        {"a%E2%81%A6b.bin", 400},   // left-to-right isolate
        {"caf%C3%A9.bin", 200},     {"cafe.bin", 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name also serves as the body, so each stored file can be told apart.
        EXPECT_EQ(put(u"api/flights/x/files/"_s + QLatin1StringView(row.name), row.name).status, row.status);
    }
    // Only the two accepted uploads reach staging/x, with café.bin stored under its decoded name.
    QStringList stored = QDir(root() + u"/staging/x"_s).entryList(QDir::Files);
    stored.sort();
    EXPECT_EQ(stored, (QStringList{u"cafe.bin"_s, u"café.bin"_s}));
    // A read naming an invalid byte is refused the same way.
    EXPECT_EQ(raw(*client(), "GET", u"flights/%1/a%FF"_s.arg(flightId)).status, 400);

    // Clip identifiers inside a JSON body are checked by the same rules as names in paths.
    for (const QString& id : {u"c\n1"_s, u"c\t1"_s, u"c\u202E1"_s}) {
        SCOPED_TRACE(id.toStdString());
        const QJsonObject clip{{"id"_L1, id}, {"in"_L1, 1}, {"out"_L1, 2}, {"label"_L1, u"x"_s}};
        EXPECT_EQ(raw(*client(), "POST", u"api/clips/"_s + flightId,
                      QJsonDocument(QJsonObject{{"clips"_L1, QJsonArray{clip}}}).toJson())
                      .status,
                  400);
    }
}

// A clip is saved only with an identifier whose still has a name the disk takes, so every saved clip has a still.
TEST_F(StandinBoundsTest, EverySavedClipCanHaveItsStill)
{
    addFlight(flightId, u"Bled, Slovenia"_s, true);
    const auto c = client();
    const auto save = [&](const QString& id) {
        const QJsonObject clip{{"id"_L1, id}, {"in"_L1, 2.5}, {"out"_L1, 4}, {"label"_L1, u"x"_s}};
        return raw(*c, "POST", u"api/clips/"_s + flightId,
                   QJsonDocument(QJsonObject{{"clips"_L1, QJsonArray{clip}}}).toJson());
    };
    // "clipthumb_<id>_<start in tenths, up to 9 digits>.jpg" in 255 bytes leaves 231 for the identifier.
    const QString longest(231, u'c');
    // 231 characters are accepted and the clip's still is served under the derived name.
    ASSERT_EQ(save(longest).status, 200);
    // An in point of 2.5 is 25 tenths, hence _25 at the end of the still's name.
    EXPECT_EQ(raw(*c, "GET", u"flights/%1/clipthumb_%2_25.jpg"_s.arg(flightId, longest)).status, 200);
    for (const qsizetype size : {232, 240, 255}) {
        SCOPED_TRACE(size);
        // 232 characters and more would push the still's name past 255 bytes, so the save is
        // refused.
        EXPECT_EQ(save(QString(size, u'd')).status, 400);
    }
    // Only the 231-character clip remains, since each refused save left it in place.
    EXPECT_EQ(runTask(c->fetchClips(flightId)).size(), 1) << "a refused save left the clips as they were";
}

TEST_F(StandinBoundsTest, GeocoderTakesOnlyCoordinatesOfTheEarth)
{
    const auto anonymous = APIClient::make(server->baseUrl(), std::nullopt);
    struct Row {
        const char* query;
        int status;
    };
    // NaN and infinities fail, as do latitudes past 90 and longitudes past 180; only the finite
    // pair in range gets an address.
    const Row rows[] = {
        {"lat=nan&lon=nan", 400},         {"lat=46.3625&lon=nan", 400}, {"lat=inf&lon=14.09", 400},
        {"lat=-inf&lon=-inf", 400},       {"lat=91&lon=14", 400},       {"lat=46&lon=181", 400},
        {"lat=46.3625&lon=14.0936", 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        const Raw answer = raw(*anonymous, "GET", u"reverse?format=jsonv2&"_s + QLatin1StringView(row.query));
        EXPECT_EQ(answer.status, row.status);
        // A refused query's body carries no address field.
        EXPECT_EQ(answer.json().contains("address"_L1), row.status == 200) << answer.body.toStdString();
    }
}

// Links inside the library that lead out of it: lists skip what single reads refuse, and writes through them
// neither land outside nor remove anything there.
TEST_F(StandinBoundsTest, ListsAndWritesKeepToTheLibrary)
{
    addFlight(flightId, u"Bled, Slovenia"_s, true);
    const auto c = client();
    const Project story = runTask(c->createProject(u"Mine"_s, {ReelItem(flightId, u"c1"_s, 1, 3, u"a"_s)}));
    // The outside folder lies in scratch space, beyond the library root.
    const QString outside = scratch() + u"/outside"_s;
    ASSERT_TRUE(QDir().mkpath(outside + u"/folder"_s));
    const QJsonObject outsideClip{{"id"_L1, u"cOut"_s}, {"in"_L1, 1}, {"out"_L1, 2}, {"label"_L1, u"OUTSIDE CLIP"_s}};
    const std::pair<QString, QByteArray> files[] = {
        {u"story.json"_s, R"({"id":"pOut","title":"OUTSIDE TITLE","updated":"9999"})"},
        {u"render.json"_s, R"({"id":"rOut","projectId":")" + story.id.toUtf8() + R"(","rendered":"OUTSIDE"})"},
        {u"render.mp4"_s, "OUTSIDE VIDEO"},
        {u"clips.json"_s,
         QJsonDocument(QJsonObject{{"clips"_L1, QJsonArray{outsideClip}}, {"note"_L1, u"OUTSIDE NOTE"_s}}).toJson()},
        {u"flight.json"_s, flightRecord(u"OUTSIDE PLACE"_s, 1, 2)},
        {u"track.m4a"_s, "OUTSIDE MUSIC"},
        {u"folder/keep.txt"_s, "mine"},
    };
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(LibraryFolder::writeFile(outside + u'/' + name, bytes));
    const QString second = u"20240601_111500_0002"_s;
    ASSERT_TRUE(QDir().mkpath(root() + u"/flights/"_s + second));
    ASSERT_TRUE(QDir().mkpath(root() + u"/removed-samples"_s));
    // Each link puts an outside file or folder where the library looks for a project, render,
    // clips, flight record, music track, staging folder or removed sample.
    const std::pair<QString, QString> links[] = {
        {u"story.json"_s, u"projects/pOut.json"_s},
        {u"render.json"_s, u"renders/rOut.json"_s},
        {u"render.mp4"_s, u"renders/rOut.mp4"_s},
        {u"clips.json"_s, u"flights/"_s + flightId + u"/clips.json"_s},
        {u"flight.json"_s, u"flights/"_s + second + u"/flight.json"_s},
        {u"track.m4a"_s, u"music/track.m4a"_s},
        {u"folder"_s, u"staging/x"_s},
        {u"folder"_s, u"staging/"_s + second},
        {u"folder"_s, u"removed-samples/"_s + flightId},
        {u"folder"_s, u"removed-samples/20240601_121500_0003"_s},
    };
    for (const auto& [target, link] : links)
        ASSERT_TRUE(QFile::link(outside + u'/' + target, root() + u'/' + link)) << link.toStdString();

    // Each single read is refused ...
    EXPECT_EQ(raw(*c, "GET", u"api/projects/pOut"_s).status, 404);
    EXPECT_EQ(raw(*c, "GET", u"flights/%1/clips.json"_s.arg(flightId)).status, 404);
    // ... and no list shows what it would have read.
    for (const QString& path : {u"api/projects"_s, u"api/renders"_s, u"api/projects/%1/renders"_s.arg(story.id),
                                u"api/clips"_s, u"api/music"_s, u"manifest.json"_s, u"api/flights"_s}) {
        SCOPED_TRACE(path.toStdString());
        const Raw listed = raw(*c, "GET", path);
        EXPECT_EQ(listed.status, 200);
        // Any outside title, id or track name, or the linked second flight's id, in a list would
        // show that a link was followed.
        for (const QByteArray& leak : {"OUTSIDE"_ba, "pOut"_ba, "rOut"_ba, "cOut"_ba, "track.m4a"_ba, second.toUtf8()})
            EXPECT_FALSE(listed.body.contains(leak)) << listed.body.toStdString();
    }
    // A render that names the linked track is refused with 400.
    EXPECT_EQ(
        raw(*c, "POST", u"api/projects/%1/render"_s.arg(story.id), R"({"track":"track.m4a","hud":false,"xfade":0})")
            .status,
        400)
        << "a render would have mixed in the outside track";

    // Writes through the links: refused, and nothing outside is added, changed or removed.
    EXPECT_EQ(put(u"api/flights/x/files/new.bin"_s, "new").status, 404);
    EXPECT_EQ(raw(*c, "POST", u"api/flights/%1/commit"_s.arg(second)).status, 404);
    // Removing staging answers 200, yet the outside folder still holds only keep.txt, as checked
    // at the end.
    EXPECT_EQ(raw(*c, "DELETE", u"api/flights/x/staging"_s).status, 200);
    // Saving over a linked clips.json must not take in its content; the outside file keeps its
    // note, checked last.
    runTask(c->saveClips(flightId, {{u"c1"_s, 1, 2, u"mine"_s, {}, {}}}));
    EXPECT_FALSE(raw(*c, "GET", u"flights/%1/clips.json"_s.arg(flightId)).body.contains("OUTSIDE"))
        << "the save took in what the outside file holds";
    // restoreSamples passes over removed samples that are links, so flight 0003 never appears.
    runTask(c->restoreSamples());
    EXPECT_FALSE(QFileInfo::exists(root() + u"/flights/20240601_121500_0003"_s)) << "a link came in as a sample";
    EXPECT_EQ(QDir(outside + u"/folder"_s).entryList(QDir::Files), QStringList{u"keep.txt"_s});
    EXPECT_EQ(LibraryFolder::readObject(outside + u"/clips.json"_s).value("note"_L1), u"OUTSIDE NOTE"_s);
}

} // namespace
