#pragma once

#include "MemorySecretStore.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "app/AltivardenMacApp.h"
#include "app/FileOpenRouter.h"
#include "app/ScreenFactories.h"
#include "core/Defaults.h"
#include "kit/DesktopAppearance.h"
#include "kit/ThemeManager.h"
#include "library/AppModel.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using ScriptedHttp::ScriptedServer;

namespace AppTest {

// A plain screen standing for one that a feature folder brings: its name, centred, which is its object name too.
inline QWidget* placeholderScreen(const QString& name)
{
    auto* screen = new QWidget;
    screen->setObjectName(name);
    auto* label = new QLabel(name, screen);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    auto* layout = new QVBoxLayout(screen);
    layout->addWidget(label);
    return screen;
}

// A factory of the placeholder, usable as any of the factory types.
inline auto placeholder(QString name)
{
    return [name](auto&&...) -> QWidget* { return placeholderScreen(name); };
}

// Every screen that the shell brings, as a placeholder of its name.
inline ScreenFactories placeholderFactories()
{
    return {.signIn = placeholder(u"MacLoginView"_s),
            .mainView = placeholder(u"MacMainView"_s),
            .settings = placeholder(u"SettingsScene"_s),
            .ingest = placeholder(u"IngestRoot"_s),
            .cut = placeholder(u"CutRoot"_s),
            .flightPlayer = placeholder(u"FlightPlayerView"_s),
            .theater = placeholder(u"MacTheaterView"_s),
            .storiesList = placeholder(u"ReelsListView"_s)};
}

// A session against a scripted library server, with its settings in a temporary folder and secrets in memory,
// and placeholder screens that count how often each was made.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(settingsFolder.isValid());
        settings = std::make_unique<Defaults>(settingsFolder.filePath(u"Altivarden.conf"_s));
        server.on(u"GET"_s, u"/api/me"_s, ScriptedServer::Answer::json(R"({"id":1,"email":"p@example.com"})"));
        FileOpenRouter::shared().setPending({});
        themes = std::make_unique<ThemeManager>(*settings);
    }

    void TearDown() override { FileOpenRouter::shared().setPending({}); }

    // A signed-out session, or one signed in at once through the developer variables.
    AppModel& startSession(bool signedIn)
    {
        DevSwitches switches;
        if (signedIn)
            switches.signIn = DevSwitches::SignIn{.base = server.baseUrl(), .token = u"t0ken"_s};
        session = std::make_unique<AppModel>(secrets, *settings, switches);
        return *session;
    }

    void signIn() { TestSupport::runTask(session->signIn(server.baseUrl(), u"t0ken"_s)); }

    ScreenFactories countingFactories()
    {
        ScreenFactories screens = placeholderFactories();
        for (const auto& [member, name] :
             {std::pair{&ScreenFactories::signIn, u"MacLoginView"_s},
              std::pair{&ScreenFactories::mainView, u"MacMainView"_s},
              std::pair{&ScreenFactories::ingest, u"IngestRoot"_s}, std::pair{&ScreenFactories::cut, u"CutRoot"_s}})
            screens.*member = [this, name](const ScreenContext&) {
                ++made[name];
                return placeholderScreen(name);
            };
        return screens;
    }

    ScriptedServer server;
    QTemporaryDir settingsFolder;
    std::unique_ptr<Defaults> settings;
    MemorySecretStore secrets;
    std::unique_ptr<AppModel> session;
    std::unique_ptr<ThemeManager> themes;
    // The desktop's appearance from the palette alone, without the portal.
    DesktopAppearance device{false};
    QMap<QString, int> made;
};

} // namespace AppTest
