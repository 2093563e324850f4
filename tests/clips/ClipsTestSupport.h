#pragma once

#include "FakePlayer.h"
#include "StandinTestSupport.h"

#include <QApplication>
#include <atomic>
#include <memory>

namespace ClipsTest {

// The stand-in library with a token and one flight "F1" that has a 20 s proxy video.
class ClipsFixture : public StandinTest::StandinFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_options.auth = StandinLibrary::Options::Auth::token;
        m_options.token = u"secret"_s;
        addFlight(u"F1"_s, u"Bled, Slovenia"_s, true);
        start();
    }

    // The proxy requests that reached the server.
    QList<ScriptedHttp::ScriptedServer::Request> proxyRequests(const QString& flightId = u"F1"_s) const
    {
        return server->requests(u"GET"_s, u"/flights/"_s + flightId + u"/proxy.mp4"_s);
    }

    // The library holds the answers to F1's proxy back until releaseProxy(), and answers at once from then on.
    void holdProxy()
    {
        server->on(u"GET"_s, u"/flights/F1/proxy.mp4"_s,
                   [holding = m_holding, standin = library.get()](const ScriptedHttp::ScriptedServer::Request& r) {
                       ScriptedHttp::ScriptedServer::Answer answer = standin->handle(r);
                       answer.hold = *holding;
                       return answer;
                   });
    }
    void releaseProxy()
    {
        *m_holding = false;
        server->releaseAll();
    }

private:
    std::shared_ptr<std::atomic<bool>> m_holding = std::make_shared<std::atomic<bool>>(true);
};

} // namespace ClipsTest
