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

// Every loopback address is one client, "this computer", with a few lines an interval. A flood of sign-in requests
// takes them, from one address or spread over many, yet the pilot's requests, two in a row, are shown within an
// interval.
TEST(SignInConsoleTest, AFloodDoesNotHideThePilotsLine)
{
    struct Case {
        const char* name;
        int addresses; // the flood's, from 127.0.1.1 on
    };
    for (const Case& row : {Case{"from one address", 1}, Case{"from many", 64}}) {
        SCOPED_TRACE(row.name);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        QByteArray text;
        const auto readSome = [&] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
                text.append(buffer, n);
        };
        {
            SignInConsole console(ends[1]);
            std::atomic<bool> flooding = true;
            std::thread flood([&] {
                for (qint64 i = 0; flooding; ++i)
                    console.announce(u"this computer"_s, u"127.0.1.%1"_s.arg(i % row.addresses + 1),
                                     u"Sign-in requested for flood%1@example.com"_s.arg(i));
            });
            std::this_thread::sleep_for(1s); // the flood has taken this interval's lines
            const auto asked = std::chrono::steady_clock::now();
            console.announce(u"this computer"_s, u"127.0.0.1"_s, u"Sign-in requested for pilot@example.com"_s);
            std::this_thread::sleep_for(300ms);
            console.announce(u"this computer"_s, u"127.0.0.1"_s, u"Sign-in requested for pilot@example.com again"_s);
            const auto both = [&] { return text.contains("pilot@example.com\n") && text.contains("again"); };
            while (!both() && std::chrono::steady_clock::now() - asked < 8s) {
                pollfd p{ends[0], POLLIN, 0};
                ::poll(&p, 1, 100);
                readSome();
            }
            const auto waited = std::chrono::steady_clock::now() - asked;
            flooding = false;
            flood.join();
            EXPECT_TRUE(both()) << text.left(2000).toStdString();
            EXPECT_LE(waited, SignInConsole::interval + 1s);
        }
        readSome();
        ::close(ends[0]);
        ::close(ends[1]);
        // The flood printed a few lines an interval, and counts of the rest.
        EXPECT_LE(text.count("Sign-in requested for flood"), SignInConsole::linesPerCaller * 3) << text.toStdString();
        EXPECT_TRUE(text.contains("more sign-in requests from this computer")) << text.toStdString();
    }
}

} // namespace
