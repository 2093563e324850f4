#pragma once

#include "DemoTelemetry.h"
#include "LibraryFolder.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "VideoFixtures.h"
#include "core/Json.h"
#include "library/APIClient.h"
#include "library/APIError.h"
#include "media/TelemetryParser.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace StandinTest {

using TestSupport::runTask;
using TestSupport::ScriptedServer;

// An answer read without the client's status rule.
struct Raw {
    int status = 0;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers;

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

inline QCoro::Task<Raw> sendRaw(QNetworkAccessManager* manager, QNetworkRequest request, QByteArray verb,
                                QByteArray body)
{
    QNetworkReply* reply = manager->sendCustomRequest(request, verb, body);
    co_await reply;
    Raw raw{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), {}};
    for (const auto& [name, value] : reply->rawHeaderPairs())
        raw.headers.insert(name.toLower(), value);
    reply->deleteLater();
    co_return raw;
}

// One request on the client's manager, with its Authorization value; `headers` are set on top.
inline Raw raw(const APIClient& client, const QByteArray& verb, const QString& path, const QByteArray& body = {},
               const QMap<QByteArray, QByteArray>& headers = {})
{
    QNetworkRequest request = client.authorizedRequest(client.url(path));
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.setRawHeader(it.key(), it.value());
    return runTask(sendRaw(client.networkManager(), request, verb, body));
}

// Whether a call fails with APIError, and with which status (401 for unauthorized).
template <typename T> std::optional<int> apiFailure(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const APIError& e) {
        return e.statusCode();
    }
    return std::nullopt;
}

// A flight.json of a short plausible flight at the place.
inline QByteArray flightRecord(const QString& place, double lat, double lon, double duration = 20)
{
    DemoTelemetry::Plan plan;
    plan.lat = lat;
    plan.lon = lon;
    plan.duration = duration;
    plan.radius = 60;
    plan.cruise = 40;
    FlightData data = TelemetryParser::buildFlightData(DemoTelemetry::fly(plan, 5), u"DJI Mini 4 Pro"_s, duration,
                                                       u"DJI_20240601101500_0001_D.MP4"_s, false);
    data.meta.place = place;
    data.meta.video = FlightVideo{1920, 1080, false};
    return data.encode();
}

// A stand-in library in a temporary folder, run in-process behind a scripted server.
class StandinFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_options.renderPace = std::chrono::milliseconds(300);
        start();
    }

    void start()
    {
        library = std::make_unique<StandinLibrary>(root(), m_options);
        server = std::make_unique<ScriptedServer>();
        library->serveOn(*server);
        ASSERT_TRUE(server->start());
    }

    // Stops the server and the library and starts both again on the same folder.
    void restart(std::optional<StandinLibrary::Options> options = std::nullopt)
    {
        server.reset();
        library.reset();
        if (options)
            m_options = *options;
        start();
    }

    std::shared_ptr<const APIClient> client() const
    {
        return APIClient::make(server->baseUrl(), library->authorization());
    }

    QString root() const { return m_dir.filePath(u"library"_s); }
    QString scratch() const { return m_dir.path(); }

    // A committed flight put straight into the folder; the upload tests go through the protocol instead.
    void addFlight(const QString& id, const QString& place = u"Bled, Slovenia"_s, bool withProxy = false)
    {
        const QString dir = root() + u"/flights/"_s + id;
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(LibraryFolder::writeFile(dir + u"/flight.json"_s, flightRecord(place, 46.36, 14.09)));
        if (withProxy) {
            TestSupport::VideoSpec spec;
            spec.duration = 20;
            spec.rate = 10;
            ASSERT_FALSE(TestSupport::makeVideo(dir, u"proxy.mp4"_s, spec).isEmpty());
        }
    }

    StandinLibrary::Options m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<StandinLibrary> library;
    std::unique_ptr<ScriptedServer> server;
};

} // namespace StandinTest
