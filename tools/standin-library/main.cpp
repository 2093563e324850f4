#include "DemoLibrary.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <csignal>
#include <cstdio>
#include <pthread.h>

using namespace Qt::StringLiterals;

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "standin-library: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Only the main thread takes SIGINT and SIGTERM: every thread started from here on inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"standin-library"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"A stand-in library server that keeps its library in a folder and listens "
                                     u"on 127.0.0.1 only. Test and demonstration tooling."_s);
    parser.addHelpOption();
    const QCommandLineOption root(u"root"_s, u"The library folder."_s, u"DIR"_s);
    const QCommandLineOption port(u"port"_s, u"The port; 0 (the default) picks a free one."_s, u"N"_s, u"0"_s);
    const QCommandLineOption token(u"token"_s, u"Require \"Bearer T\"."_s, u"T"_s);
    const QCommandLineOption user(u"user"_s, u"Require the Basic value of U and the password."_s, u"U"_s);
    const QCommandLineOption password(u"password"_s, u"The password that goes with --user."_s, u"P"_s);
    const QCommandLineOption demo(u"demo"_s, u"Fill an empty library folder with a demo library."_s);
    const QCommandLineOption card(u"card"_s, u"Write a pretend SD card to DIR when it is missing or empty."_s,
                                  u"DIR"_s);
    const QCommandLineOption approve(u"approve-at-once"_s,
                                     u"E-mailed sign-in links count as opened at the first poll."_s);
    parser.addOptions({root, port, token, user, password, demo, card, approve});
    parser.process(app);

    if (!parser.isSet(root) || parser.value(root).isEmpty())
        return fail(u"--root DIR is required."_s);
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber > 65535)
        return fail(u"--port takes a number from 0 to 65535."_s);
    if (parser.isSet(token) && (parser.isSet(user) || parser.isSet(password)))
        return fail(u"--token and --user/--password exclude each other."_s);
    if (parser.isSet(user) != parser.isSet(password))
        return fail(u"--user and --password go together."_s);

    StandinLibrary::Options options;
    if (parser.isSet(token)) {
        options.auth = StandinLibrary::Options::Auth::token;
        options.token = parser.value(token);
    } else if (parser.isSet(user)) {
        options.auth = StandinLibrary::Options::Auth::password;
        options.user = parser.value(user);
        options.password = parser.value(password);
    }
    options.approveAtOnce = parser.isSet(approve);

    DemoLibrary::Options demoOptions;
    demoOptions.say = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
    const QString rootDir = QDir(parser.value(root)).absolutePath();
    if (parser.isSet(demo) && DemoLibrary::isEmptyFolder(rootDir)) {
        if (const QString error = DemoLibrary::fill(rootDir, demoOptions); !error.isEmpty())
            return fail(error);
    }
    if (parser.isSet(card) && DemoLibrary::isEmptyFolder(parser.value(card))) {
        if (const QString error = DemoLibrary::writeCard(QDir(parser.value(card)).absolutePath(), demoOptions);
            !error.isEmpty())
            return fail(error);
    }

    StandinLibrary library(rootDir, options);
    ScriptedHttp::ScriptedServer server;
    server.setLogging(false);
    server.setFallback([&library](const Request& request) { return library.handle(request); });
    if (!server.start(static_cast<quint16>(portNumber)))
        return fail(u"cannot listen on 127.0.0.1:%1."_s.arg(portNumber));
    std::printf("listening on %s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
