#pragma once

// The whole application as main() makes it, against the stand-in library server on 127.0.0.1 with the demo
// library, a pretend SD card and the demo's originals. Header-only: only the tests that link the shell and the
// stand-in include it.

#include "DemoLibrary.h"
#include "MemorySecretStore.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "TestPaths.h"
#include "UrlGuard.h"
#include "app/AltivardenMacApp.h"
#include "app/MainWindow.h"
#include "core/Defaults.h"
#include "shell/Shell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

namespace TestSupport {

// Copies a folder with everything in it; false when a file could not be copied.
inline bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(it.filePath()));
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(it.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// The demo (library, card, originals) is made once per build of the test program, under the build folder, and
// copied into each test's folder: making it runs ffmpeg for a while, and tests change their copy.
inline QString demoCache(double timeScale, QString* error)
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString stamp = QString::number(QFileInfo(program).lastModified().toMSecsSinceEpoch());
    const QString name = QFileInfo(program).fileName();
    const QString caches = QDir(buildDir()).filePath(QStringLiteral("demo-cache"));
    const QString dir = QDir(caches).filePath(QStringLiteral("%1-%2-%3").arg(name, stamp).arg(timeScale));
    // Demos of this program's earlier builds are not used again.
    for (const QString& old : QDir(caches).entryList({name + QStringLiteral("-*")}, QDir::Dirs)) {
        if (!old.startsWith(QStringLiteral("%1-%2-").arg(name, stamp)))
            QDir(QDir(caches).filePath(old)).removeRecursively();
    }
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot make %1").arg(dir);
        return {};
    }
    QLockFile lock(QDir(dir).filePath(QStringLiteral(".lock")));
    lock.setStaleLockTime(0);
    lock.lock();
    const QString done = QDir(dir).filePath(QStringLiteral("done"));
    if (QFile::exists(done))
        return dir;
    DemoLibrary::Options options;
    options.timeScale = timeScale;
    for (const QString& part : {QStringLiteral("library"), QStringLiteral("card"), QStringLiteral("originals")})
        QDir(QDir(dir).filePath(part)).removeRecursively();
    QString failure = DemoLibrary::fill(QDir(dir).filePath(QStringLiteral("library")), options);
    if (failure.isEmpty())
        failure = DemoLibrary::writeCard(QDir(dir).filePath(QStringLiteral("card")), options);
    if (failure.isEmpty())
        failure = DemoLibrary::writeOriginals(QDir(dir).filePath(QStringLiteral("originals")), options);
    if (!failure.isEmpty()) {
        *error = failure;
        return {};
    }
    QFile(done).open(QIODevice::WriteOnly);
    return dir;
}

struct AppOptions {
    bool signedIn = true; // through the developer sign-in, as scripts/run starts the application
    std::chrono::milliseconds renderPace{1500};
    double timeScale = 0.05; // of the demo's recordings: short, for a quick start
    bool requestLog = false; // the stand-in keeps every request for the test to read
};

class AppUnderTest {
public:
    // Check `error()` before anything else.
    explicit AppUnderTest(AppOptions options = {})
    {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        const QString cache = demoCache(options.timeScale, &m_error);
        if (cache.isEmpty())
            return;
        for (const QString& part : {QStringLiteral("library"), QStringLiteral("card"), QStringLiteral("originals")}) {
            if (!copyTree(QDir(cache).filePath(part), path(part))) {
                m_error = QStringLiteral("cannot copy the demo's %1").arg(part);
                return;
            }
        }
        // The application's own folders and settings stay inside the test's folder, apart from other tests'.
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            qputenv(variable, path(QString::fromLatin1(variable)).toUtf8());
        Defaults::setSharedPath(path(QStringLiteral("Altivarden.conf")));

        token = QStringLiteral("road-token-5b1e");
        StandinLibrary::Options standin;
        standin.auth = StandinLibrary::Options::Auth::token;
        standin.token = token;
        standin.renderPace = options.renderPace;
        standin.approveAtOnce = true;
        library = std::make_unique<StandinLibrary>(root(), standin);
        server = std::make_unique<ScriptedHttp::ScriptedServer>();
        server->setLogging(options.requestLog);
        library->serveOn(*server);
        if (!server->start()) {
            m_error = QStringLiteral("the stand-in did not start");
            return;
        }
        base = server->baseUrl();
        qputenv("ALTIVARDEN_TILES", (base + QStringLiteral("/tiles/")).toUtf8());
        // Place names are looked up on the stand-in, which knows none: no request leaves the machine.
        qputenv("ALTIVARDEN_GEOCODER", (base + QStringLiteral("/geocoder")).toUtf8());

        DevSwitches switches;
        switches.originals = path(QStringLiteral("originals"));
        if (options.signedIn)
            switches.signIn = DevSwitches::SignIn{.base = base, .token = token};
        Defaults& defaults = Defaults::shared();
        defaults.registerDefaults({{QStringLiteral("ingest.geocode"), true}});
        shell = std::make_unique<Shell>(secrets, defaults, std::move(switches));
        window = shell->app().newMainWindow();
    }

    ~AppUnderTest()
    {
        // The windows go with the shell; the server answers until the application is gone.
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->close();
        shell.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.reset();
        library.reset();
    }

    const QString& error() const { return m_error; }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    QString root() const { return path(QStringLiteral("library")); }
    QString card() const { return path(QStringLiteral("card")); }
    QString originals() const { return path(QStringLiteral("originals")); }
    AltivardenMacApp& app() { return shell->app(); }

    QString token;
    QString base;
    UrlGuard urls;
    MemorySecretStore secrets;
    std::unique_ptr<StandinLibrary> library;
    std::unique_ptr<ScriptedHttp::ScriptedServer> server;
    std::unique_ptr<Shell> shell;
    MainWindow* window = nullptr;

private:
    QTemporaryDir m_dir;
    QString m_error;
};

} // namespace TestSupport
