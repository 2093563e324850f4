// The application as a pilot with a screen reader meets it: its own process on a display, on a session bus with
// the desktop's accessibility bus running, signed in to the stand-in's demo library; the gallery is read from the
// real AT-SPI tree, as a screen reader reads it.
#include "AccessibilityBus.h"
#include "AppUnderTest.h"
#include "AtspiReader.h"
#include "TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::AtspiNode;
using TestSupport::AtspiReader;
using TestSupport::AtspiState;

void flatten(const AtspiNode& node, QList<const AtspiNode*>& out)
{
    out.append(&node);
    for (const AtspiNode& child : node.children)
        flatten(child, out);
}

const AtspiNode* findList(const AtspiNode& node, const QString& name)
{
    if (node.role == u"list"_s && node.name == name)
        return &node;
    for (const AtspiNode& child : node.children) {
        if (const AtspiNode* found = findList(child, name))
            return found;
    }
    return nullptr;
}

// Waits for the line a child process prints first and returns what follows `prefix` on it.
QString firstLine(QProcess& process, const QString& prefix, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    while (clock.elapsed() < limitMs && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n')) {
            if (line.startsWith(prefix.toUtf8()))
                return QString::fromUtf8(line.mid(prefix.size())).trimmed();
        }
    }
    return {};
}

class Stopping {
public:
    explicit Stopping(QProcess& process) : m_process(process) {}
    ~Stopping()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess& m_process;
};

TEST(AccessibilityBusTest, TheGallerysFlightCardsAreOnTheBusByWhatTheyShow)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "the desktop's accessibility bus (at-spi2-core)";
    QTemporaryDir dir;
    QString error;
    const QString demo = TestSupport::demoCache(0.05, &error);
    ASSERT_FALSE(demo.isEmpty()) << error.toStdString();
    const QString library = dir.filePath(u"library"_s);
    ASSERT_TRUE(TestSupport::copyTree(QDir(demo).filePath(u"library"_s), library));

    // What each demo card shows: its drone and its duration.
    std::multimap<QString, QString> flights; // model → "m:ss"
    for (const QString& id : QDir(library + u"/flights"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(library + u"/flights/"_s + id + u"/flight.json"_s);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << id.toStdString();
        const QJsonObject meta = QJsonDocument::fromJson(file.readAll()).object().value(u"meta"_s).toObject();
        const int seconds = int(meta.value(u"duration"_s).toDouble());
        flights.emplace(meta.value(u"model"_s).toString(),
                        u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
    }
    ASSERT_FALSE(flights.empty());

    const QString token = u"bus-token-7c2d"_s;
    QProcess server;
    QProcessEnvironment serverEnvironment = QProcessEnvironment::systemEnvironment();
    serverEnvironment.insert(u"ALTIVARDEN_STANDIN_TOKEN"_s, token);
    server.setProcessEnvironment(serverEnvironment);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.setStandardInputFile(QProcess::nullDevice());
    server.start(TestSupport::buildDir() + u"/bin/standin-library"_s, {u"--root"_s, library});
    Stopping stopServer(server);
    const QString base = firstLine(server, u"listening on "_s, 60000);
    ASSERT_FALSE(base.isEmpty()) << "the stand-in library server";

    // As scripts/run starts it, with the desktop's switch that turns Qt's bridge on.
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    environment.insert(u"ZEZOD_BASE"_s, base);
    environment.insert(u"ZEZOD_TOKEN"_s, token);
    environment.insert(u"ALTIVARDEN_TILES"_s, base + u"/tiles/"_s);
    environment.insert(u"ALTIVARDEN_GEOCODER"_s, base);
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        environment.insert(QString::fromLatin1(variable), dir.filePath(QString::fromLatin1(variable)));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.setStandardInputFile(QProcess::nullDevice());
    app.start(TestSupport::buildDir() + u"/bin/altivarden"_s, {});
    Stopping stopApp(app);
    ASSERT_TRUE(app.waitForStarted(10000));

    AtspiReader reader(AtspiReader::busAddress(), u"atspi-reader"_s);
    ASSERT_TRUE(reader.isConnected()) << "the accessibility bus";
    // The application registers once its window is up, and its gallery fills once the demo has loaded.
    AtspiNode root;
    const AtspiNode* cards = nullptr;
    QElapsedTimer clock;
    clock.start();
    while (!cards && clock.elapsed() < 120000 && app.state() == QProcess::Running) {
        QTest::qWait(500);
        if (const auto registered = reader.application(app.processId())) {
            root = reader.read(registered->first, registered->second);
            const AtspiNode* list = findList(root, u"Flights"_s);
            if (list && !list->children.isEmpty())
                cards = list;
        }
    }
    ASSERT_TRUE(cards) << "the gallery's list of flights on the bus";

    // Each card on screen is a list item named by what it shows: it finds the demo flight it stands for.
    int items = 0;
    std::multimap<QString, QString> unmatched = flights;
    for (const AtspiNode& child : cards->children) {
        if (child.role != u"list item"_s)
            continue;
        ++items;
        SCOPED_TRACE(child.name.toStdString());
        bool matched = false;
        for (auto it = unmatched.begin(); it != unmatched.end() && !matched; ++it) {
            if (child.name.contains(u", "_s + it->first + u", "_s) && child.name.endsWith(u", "_s + it->second)) {
                unmatched.erase(it);
                matched = true;
            }
        }
        EXPECT_TRUE(matched) << "a demo flight's card";
    }
    EXPECT_GT(items, 0) << "the cards on screen";
    bool heading = false;
    for (const AtspiNode& child : cards->children)
        heading = heading || (child.role == u"heading"_s && !child.name.isEmpty());
    EXPECT_TRUE(heading) << "the sections' titles";

    // Nothing a pilot can press or type into is nameless.
    QList<const AtspiNode*> all;
    flatten(root, all);
    const QStringList controls{u"push button"_s, u"toggle button"_s, u"radio button"_s, u"check box"_s,
                               u"text"_s,        u"password text"_s, u"slider"_s,       u"combo box"_s};
    for (const AtspiNode* node : std::as_const(all)) {
        if (node->has(AtspiState::showing) && controls.contains(node->role)) {
            EXPECT_FALSE(node->name.trimmed().isEmpty()) << "a nameless " << node->role.toStdString();
        }
    }
}

} // namespace
