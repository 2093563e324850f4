#include "DemoLibrary.h"
#include "ScriptedServer.h"
#include "SignInConsole.h"
#include "StandinLibrary.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const char* const tokenVariable = "ALTIVARDEN_STANDIN_TOKEN";
const char* const passwordVariable = "ALTIVARDEN_STANDIN_PASSWORD";

int fail(const QString& message)
{
    std::fprintf(stderr, "standin-library: %s\n", qPrintable(message));
    return 2;
}

void say(const QString& line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

// SIGINT and SIGTERM, taken by one thread; everything else only looks at `raised`.
struct StopSignals {
    sigset_t set;
    std::atomic<bool> raised{false};
    std::mutex mutex;
    std::condition_variable wake;

    StopSignals()
    {
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        // Every thread started from here on inherits the mask; children unblock them again.
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread([this] {
            int received = 0;
            sigwait(&set, &received);
            std::lock_guard lock(mutex);
            raised = true;
            wake.notify_all();
        }).detach();
    }

    void wait()
    {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return raised.load(); });
    }
};

// A secret from a file that only its owner can read, else from the environment; never from the command
// line, which every local user can read.
std::optional<QString> secret(const QString& file, const char* variable, QString* error)
{
    if (!file.isEmpty()) {
        QFile f(file);
        const QFileDevice::Permissions others =
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        if (!f.open(QIODevice::ReadOnly)) {
            *error = u"%1 cannot be read."_s.arg(file);
            return std::nullopt;
        }
        if (f.permissions() & others) {
            *error = u"%1 can be read by other users; make it readable only by you (chmod 600)."_s.arg(file);
            return std::nullopt;
        }
        const QString value = QString::fromUtf8(f.readAll()).trimmed();
        if (value.isEmpty())
            *error = u"%1 is empty."_s.arg(file);
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    }
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// The demo library, the card and the originals, when asked for and missing; 0, or the exit status.
int makeDemo(const QString& rootDir, const QString& cardDir, const QString& originalsDir,
             const DemoLibrary::Options& demoOptions)
{
    if (!rootDir.isEmpty() && DemoLibrary::isEmptyFolder(rootDir)) {
        if (const QString error = DemoLibrary::fill(rootDir, demoOptions); !error.isEmpty())
            return demoOptions.stop->load() ? 130 : fail(error);
    }
    if (!cardDir.isEmpty() && DemoLibrary::isEmptyFolder(cardDir)) {
        if (const QString error = DemoLibrary::writeCard(cardDir, demoOptions); !error.isEmpty())
            return demoOptions.stop->load() ? 130 : fail(error);
    }
    if (!originalsDir.isEmpty() && DemoLibrary::isEmptyFolder(originalsDir)) {
        if (const QString error = DemoLibrary::writeOriginals(originalsDir, demoOptions); !error.isEmpty())
            return demoOptions.stop->load() ? 130 : fail(error);
    }
    return demoOptions.stop->load() ? 130 : 0;
}

int serve(const QString& rootDir, quint16 portNumber, StandinLibrary::Options options, StopSignals& stop)
{
    ScriptedHttp::ScriptedServer server;
    // Never destroyed: the server ends with _Exit, and a console that is not read would hold a destructor up.
    auto* console = new SignInConsole(STDERR_FILENO);
    options.announceSignIn = [&server, console](const SignInDesk::Announcement& asked) {
        console->announce(asked.caller, asked.address, asked.email + u'\n' + asked.device,
                          u"Sign-in requested for %1%2; approve it at %3%4"_s.arg(
                              asked.email, asked.device.isEmpty() ? QString() : u" on “%1”"_s.arg(asked.device),
                              server.baseUrl(), asked.path));
    };
    StandinLibrary library(rootDir, options);
    server.setLogging(false);
    library.serveOn(server);
    if (!server.start(static_cast<quint16>(portNumber)))
        return fail(u"cannot listen on 127.0.0.1:%1."_s.arg(portNumber));
    std::printf("listening on %s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);

    stop.wait();
    // Ends the render and its ffmpeg and writes what is counted in memory, waiting no more than a moment for
    // requests that hold the library. Open connections are not waited for: every write replaces its file in one
    // step, and start-up removes what a cut-off write leaves.
    if (!library.shutDown())
        say(u"standin-library: requests still held the library; share views counted since the last write are lost."_s);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    // The heap is set up much as the application sets up its own, before any thread starts: blocks of 256 KB and
    // more are mapped on their own and given back when freed, and the threads share a few heaps. With a heap for
    // each busy worker and the mapping threshold rising with every large block freed, what a burst of requests
    // freed stayed in dozens of heaps and the server never shrank again. One heap, as the application has, would
    // make its thousand workers queue for it: index answers came at half the rate.
    mallopt(M_ARENA_MAX, 8);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    StopSignals stop;

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"standin-library"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"A stand-in library server that keeps its library in a folder and listens on 127.0.0.1 only. Test and "
        u"demonstration tooling.\n\nThe token (\"Bearer T\") or the password comes from a file readable only by "
        u"you, or from the environment variable %1 or %2; without either, no credentials are needed."_s.arg(
            QLatin1StringView(tokenVariable), QLatin1StringView(passwordVariable)));
    parser.addHelpOption();
    const QCommandLineOption root(u"root"_s, u"The library folder."_s, u"DIR"_s);
    const QCommandLineOption port(u"port"_s, u"The port; 0 (the default) picks a free one."_s, u"N"_s, u"0"_s);
    const QCommandLineOption tokenFile(u"token-file"_s, u"Require \"Bearer T\", T read from FILE."_s, u"FILE"_s);
    const QCommandLineOption user(u"user"_s, u"Require the Basic value of U and the password."_s, u"U"_s);
    const QCommandLineOption passwordFile(u"password-file"_s, u"The password that goes with --user, read from FILE."_s,
                                          u"FILE"_s);
    const QCommandLineOption demo(u"demo"_s, u"Fill an empty library folder with a demo library."_s);
    const QCommandLineOption demoScale(u"demo-scale"_s, u"Shorten the demo's recordings by this factor (tests)."_s,
                                       u"F"_s, u"1"_s);
    const QCommandLineOption card(u"card"_s, u"Write a pretend SD card to DIR when it is missing or empty."_s,
                                  u"DIR"_s);
    const QCommandLineOption originals(u"originals"_s,
                                       u"Write the demo flights' full-length originals to DIR when it is missing or "
                                       u"empty."_s,
                                       u"DIR"_s);
    const QCommandLineOption approve(u"approve-at-once"_s,
                                     u"For tests only: e-mailed sign-in links count as approved at once, without "
                                     u"their approval page."_s);
    parser.addOptions({root, port, tokenFile, user, passwordFile, demo, demoScale, card, originals, approve});
    parser.process(app);

    if (!parser.isSet(root) || parser.value(root).isEmpty())
        return fail(u"--root DIR is required."_s);
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber > 65535)
        return fail(u"--port takes a number from 0 to 65535."_s);
    bool scaleOk = false;
    const double scale = parser.value(demoScale).toDouble(&scaleOk);
    if (!scaleOk || scale <= 0 || scale > 1)
        return fail(u"--demo-scale takes a number above 0, at most 1."_s);

    QString unreadable;
    const auto token = secret(parser.value(tokenFile), tokenVariable, &unreadable);
    const auto password = secret(parser.value(passwordFile), passwordVariable, &unreadable);
    if (!unreadable.isEmpty())
        return fail(unreadable);
    if (token && (parser.isSet(user) || password))
        return fail(u"A token and --user with a password exclude each other."_s);
    if (parser.isSet(user) != password.has_value())
        return fail(u"--user and a password go together."_s);

    StandinLibrary::Options options;
    if (token) {
        options.auth = StandinLibrary::Options::Auth::token;
        options.token = *token;
    } else if (password) {
        options.auth = StandinLibrary::Options::Auth::password;
        options.user = parser.value(user);
        options.password = *password;
    }
    options.approveAtOnce = parser.isSet(approve);

    DemoLibrary::Options demoOptions;
    demoOptions.say = say;
    demoOptions.stop = &stop.raised;
    demoOptions.timeScale = scale;
    const QString rootDir = QDir(parser.value(root)).absolutePath();
    const QString cardDir = parser.isSet(card) ? QDir(parser.value(card)).absolutePath() : QString();
    const QString originalsDir = parser.isSet(originals) ? QDir(parser.value(originals)).absolutePath() : QString();
    if (const int status = makeDemo(parser.isSet(demo) ? rootDir : QString(), cardDir, originalsDir, demoOptions);
        status != 0)
        return status;
    return serve(rootDir, static_cast<quint16>(portNumber), options, stop);
}
