/*
 * Runs FlightUploader against the server that StandinFixture starts, with token auth set in SetUp.
 * workFolder builds a pending flight folder with flight.json, a three-second proxy.mp4 and a
 * thumbnail. staging lists what sits under root()/staging. One test uploads and checks the
 * listing, manifest and stored proxy bytes. The other forces a quota failure at commit and clears
 * the staged files with discardStaging.
 */
#include "../tools/StandinTestSupport.h"
#include "ingest/FlightUploader.h"

#include <QImage>

using namespace StandinTest;

namespace {

const QString flightId = u"20240601_101500_0001"_s;

class FlightUploaderStandinTest : public StandinFixture {
protected:
    // The options are set before StandinFixture::SetUp runs, so the fixture starts with them.
    void SetUp() override
    {
        m_options.auth = StandinLibrary::Options::Auth::token;
        m_options.token = u"tok-123"_s;
        StandinFixture::SetUp();
    }

    // A work folder as the pipeline leaves it.
    QString workFolder()
    {
        const QString dir = scratch() + u"/Pending/"_s + flightId;
        EXPECT_TRUE(QDir().mkpath(dir));
        QFile record(dir + u"/flight.json"_s);
        EXPECT_TRUE(record.open(QIODevice::WriteOnly));
        record.write(flightRecord(u"Oia, Greece"_s, 36.46, 25.37));
        record.close();
        TestSupport::VideoSpec spec;
        spec.duration = 3;
        EXPECT_FALSE(TestSupport::makeVideo(dir, u"proxy.mp4"_s, spec).isEmpty());
        QImage thumb(480, 270, QImage::Format_RGB32);
        thumb.fill(Qt::darkCyan);
        EXPECT_TRUE(thumb.save(dir + u"/thumb.jpg"_s));
        return dir;
    }

    QStringList staging() const
    {
        // Dot entries are left out, so an empty list means nothing is staged.
        return QDir(root() + u"/staging"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

TEST_F(FlightUploaderStandinTest, UploadedFlightIsListedAndInTheManifest)
{
    const FlightUploader uploader(client());
    const QString dir = workFolder();
    EXPECT_TRUE(runTask(uploader.fetchLibrary()).ids.isEmpty());

    const QString analysis = runTask(uploader.upload(dir, flightId));
    EXPECT_FALSE(analysis.isEmpty());

    const FlightUploader::ServerLibrary listed = runTask(uploader.fetchLibrary());
    EXPECT_EQ(listed.ids, QSet<QString>{flightId});
    // The space used must exceed the proxy's own size, as the record and thumbnail are stored too.
    EXPECT_GT(listed.used, QFileInfo(dir + u"/proxy.mp4"_s).size());
    const Manifest manifest = runTask(client()->fetchManifest());
    ASSERT_EQ(manifest.flights.size(), 1);
    EXPECT_EQ(manifest.flights.first().id, flightId);
    EXPECT_EQ(manifest.flights.first().place, u"Oia, Greece"_s);
    QFile proxy(dir + u"/proxy.mp4"_s);
    ASSERT_TRUE(proxy.open(QIODevice::ReadOnly));
    // The proxy the server serves back must match the local file byte for byte.
    EXPECT_TRUE(raw(*client(), "GET", u"flights/%1/proxy.mp4"_s.arg(flightId)).body == proxy.readAll());
    // After a good commit nothing is left in staging.
    EXPECT_TRUE(staging().isEmpty());
}

TEST_F(FlightUploaderStandinTest, CommitOverTheQuotaFailsAndTheDiscardEmptiesTheStaging)
{
    m_options.quota = 1000;
    // The quota is set before restart, so the restarted server applies it.
    restart();
    const FlightUploader uploader(client());

    try {
        runTask(uploader.upload(workFolder(), flightId));
        FAIL() << "the commit was taken";
    } catch (const FlightUploader::UploadError& e) {
        EXPECT_EQ(e.kind(), FlightUploader::UploadError::Kind::quotaExceeded);
        EXPECT_TRUE(e.message().startsWith(u"Storage quota exceeded — "_s)) << e.message().toStdString();
    }
    // The failed commit leaves the flight's staged folder behind until discardStaging removes it.
    EXPECT_EQ(staging(), QStringList{flightId});
    runTask(uploader.discardStaging(flightId));
    EXPECT_TRUE(staging().isEmpty());
    // fetchLibrary reports the quota the server was started with.
    EXPECT_EQ(runTask(uploader.fetchLibrary()).quota, 1000);
}

} // namespace
