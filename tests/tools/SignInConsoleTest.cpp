#include "SignInConsole.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Every loopback address is one client, "this computer", with a few lines an interval. Others that ask more often
// than the pilot take them: a flood from another address or spread over many, a flood from the pilot's own address
// under another name, or ten addresses that each ask once an interval, also once a flood from the pilot's own address
// has ended. The pilot's requests, two in a row, are shown by the start of the next interval all the same.
TEST(SignInConsoleTest, ThePilotsLineIsShownWithinAnInterval)
{
    constexpr auto interval = 500ms;
    struct Case {
        const char* name;
        int addresses;                   // the others', from 127.0.1.1 on; 0: the pilot's own
        std::chrono::milliseconds every; // how often each of them asks; 0: as fast as it can
        bool floodedFirst = false;       // a flood from the pilot's own address came first, and ended
    };
    const Case cases[] = {
        {"a flood from another address", 1, 0ms},
        {"a flood from many addresses", 64, 0ms},
        {"a flood from the pilot's own address", 0, 0ms},
        {"ten quiet addresses", 10, interval},
        {"ten quiet addresses after a flood from the pilot's own address", 10, interval, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        QByteArray text;
        const auto readSome = [&] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
                text.append(buffer, n);
        };
        const auto started = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration waited{};
        {
            SignInConsole console(ends[1], interval);
            std::atomic<bool> asking = true;
            std::thread others([&] {
                for (qint64 i = 0; row.floodedFirst && std::chrono::steady_clock::now() < started + interval; ++i)
                    console.announce(u"this computer"_s, u"127.0.0.1"_s, u"flood@example.com"_s,
                                     u"Sign-in requested for flood%1@example.com"_s.arg(i));
                const int addresses = std::max(1, row.addresses);
                const auto pause = row.every / addresses; // spread over the interval
                for (qint64 i = 0; asking; ++i) {
                    const QString address = row.addresses > 0 ? u"127.0.1.%1"_s.arg(i % addresses + 1) : u"127.0.0.1"_s;
                    console.announce(u"this computer"_s, address, u"other%1@example.com"_s.arg(i % addresses),
                                     u"Sign-in requested for other%1@example.com"_s.arg(i));
                    if (pause > 0ms)
                        std::this_thread::sleep_until(started + interval + pause * (i + 1));
                }
            });
            // The others have asked for a while, and late in this interval, after most of them.
            std::this_thread::sleep_until(started + interval * 4 + interval * 6 / 10);
            const auto asked = std::chrono::steady_clock::now();
            console.announce(u"this computer"_s, u"127.0.0.1"_s, u"pilot@example.com"_s,
                             u"Sign-in requested for pilot@example.com"_s);
            std::this_thread::sleep_for(interval / 10);
            console.announce(u"this computer"_s, u"127.0.0.1"_s, u"pilot@example.com"_s,
                             u"Sign-in requested for pilot@example.com again"_s);
            const auto both = [&] { return text.contains("pilot@example.com\n") && text.contains("again"); };
            while (!both() && std::chrono::steady_clock::now() - asked < interval * 4) {
                pollfd p{ends[0], POLLIN, 0};
                ::poll(&p, 1, 20);
                readSome();
            }
            waited = std::chrono::steady_clock::now() - asked;
            asking = false;
            others.join();
            EXPECT_TRUE(both()) << text.right(3000).toStdString();
            EXPECT_LE(waited, interval + 400ms);
        }
        readSome();
        ::close(ends[0]);
        ::close(ends[1]);
        // The others printed a few lines an interval, and counts of the rest.
        const auto intervals = (std::chrono::steady_clock::now() - started) / interval + 2;
        EXPECT_LE(text.count("Sign-in requested for other") + text.count("Sign-in requested for flood"),
                  SignInConsole::linesPerCaller * intervals)
            << text.toStdString();
        EXPECT_TRUE(text.contains("more sign-in requests from this computer")) << text.toStdString();
    }
}

} // namespace
