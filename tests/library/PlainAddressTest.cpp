#include "LibraryTestSupport.h"

#include <QFile>

using namespace LibraryTest;
using Kind = Outcome::Kind;

namespace {

// Whether Qt's TLS library (its backend plugin, which brings OpenSSL) is loaded in this process.
bool tlsLibraryLoaded()
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    return maps.readAll().contains("/plugins/tls/");
}

// A plain address (the stand-in on loopback, a server on the local network) is read without loading the TLS
// library, which with its look through the system's authorities would cost a signed-in start tens of milliseconds.
class PlainAddress : public ServerTest {};

TEST_F(PlainAddress, ItsEndpointAndItsReadsLoadNoTlsLibrary)
{
    ASSERT_FALSE(tlsLibraryLoaded()) << "loaded before the test began";
    server.setFallback([](const ScriptedServer::Request&) {
        return ScriptedServer::Answer::json(R"({"id":1,"email":"a@b.c","admin":false})");
    });
    const auto api = client();
    const Endpoint endpoint = api->endpoint(api->url(u"api/me"_s));
    EXPECT_TRUE(endpoint.authorities.isEmpty());
    EXPECT_TRUE(endpoint.verifyPeer);
    EXPECT_EQ(outcomeOf(api->fetchMe()).kind, Kind::ok);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().header(u"Authorization"_s), u"Bearer T0ken"_s);
    EXPECT_FALSE(tlsLibraryLoaded());
}

} // namespace
