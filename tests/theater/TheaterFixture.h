#pragma once

// What the theater's tests share: a stand-in library that asks for its token, with one flight, and a web engine
// that starts as root.

#include "StandinTestSupport.h"

#include <QtGlobal>

// The web engine's own code frees some objects through a base of another size, which the address sanitizer
// reports; that is not ours to mend. (Included by one file of each test program.)
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

namespace TheaterTest {

// Chromium's sandbox does not start for root, which is who runs these tests in containers.
inline const bool sandboxOff = qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

inline const QString flightId = QStringLiteral("DJI_20240601101500_0001_D");

class TokenLibrary : public StandinTest::StandinFixture {
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        // The page opens only with the session cookie.
        StandinLibrary::Options options;
        options.auth = StandinLibrary::Options::Auth::token;
        options.token = QStringLiteral("T0ken");
        restart(options);
        addFlight(flightId, QStringLiteral("Lake Bled"));
    }

    QList<ScriptedHttp::ScriptedServer::Request> pageRequests() const
    {
        return server->requests(QStringLiteral("GET"), QStringLiteral("/theater.html"));
    }
};

} // namespace TheaterTest
