/*
 * Holds shared JSON builders and a fixture for the settings tests. meAnswer, libraryAnswer and
 * samplesAnswer build response bodies for the scripted server's routes. On top of StandinFixture,
 * SettingsFixture adds a units preference, a separate session settings file, a redirected XDG data
 * folder and a default answer for /api/me. signIn must run before showScene, which dereferences
 * the session. Each showScene call builds new theme and quality objects and a new scene, and the
 * small accessors find widgets by object name.
 */
#pragma once

#include "MemorySecretStore.h"
#include "RunTask.h"
#include "StandinFixture.h"
#include "core/NotificationHub.h"
#include "kit/ThemeManager.h"
#include "kit/ThemedRoot.h"
#include "library/AppModel.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"
#include "settings/AccountSettings.h"
#include "settings/AccountTab.h"
#include "settings/SettingsScene.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace SettingsTest {

using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;

// The plan key is left out entirely when no plan is given.
inline QByteArray meAnswer(const std::optional<QString>& plan)
{
    QJsonObject o{{"id"_L1, 1}, {"email"_L1, u"pilot@example.com"_s}, {"admin"_L1, false}};
    if (plan)
        o.insert("plan"_L1, *plan);
    return QJsonDocument(o).toJson();
}

// Ids run f0 to f(n-1); for example, 3 flights give f0, f1 and f2. The quota key is left out when
// no quota is given.
inline QByteArray libraryAnswer(int flights, std::optional<qint64> quota, qint64 used = 0)
{
    QJsonArray ids;
    for (int i = 0; i < flights; ++i)
        ids.append(u"f%1"_s.arg(i));
    QJsonObject o{{"ids"_L1, ids}, {"used"_L1, used}};
    if (quota)
        o.insert("quota"_L1, *quota);
    return QJsonDocument(o).toJson();
}

inline QByteArray samplesAnswer(qint64 count, qint64 bytes, qint64 restorable)
{
    return QJsonDocument(QJsonObject{{"count"_L1, count}, {"bytes"_L1, bytes}, {"restorable"_L1, restorable}}).toJson();
}

// The stand-in behind a scripted server, a session signed in to it, and the settings in a temporary folder.
class SettingsFixture : public TestSupport::StandinFixture {
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        units = std::make_unique<UnitsPref>(*defaults);
        // Saved so TearDown can put it back once the test ends.
        m_savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.filePath(u"data"_s).toUtf8());
        // The session's settings live in their own file, apart from the defaults that the tabs
        // edit.
        sessionSettings = std::make_unique<Defaults>(dir.filePath(u"session.conf"_s));
        server.on(u"GET"_s, u"/api/me"_s, ScriptedServer::Answer::json(meAnswer(u"pro"_s)));
    }
    void TearDown() override
    {
        // The scene is destroyed while the redirected data folder is still in place.
        scene.reset();
        qputenv("XDG_DATA_HOME", m_savedData);
    }

    void signIn()
    {
        DevSwitches switches;
        switches.signIn = DevSwitches::SignIn{.base = server.baseUrl()};
        session = std::make_unique<AppModel>(secrets, *sessionSettings, switches);
        // Signing in goes through the dev switch, so this waits until the session reports itself
        // logged in.
        ASSERT_TRUE(waitUntil([this] { return session->loggedIn(); }));
    }

    // The scene on the tab `index`, shown off screen.
    SettingsScene& showScene(int index = 0, const Theme& theme = Theme::dark())
    {
        themes = std::make_unique<ThemeManager>(*defaults);
        quality = std::make_unique<PlaybackQuality>(*defaults);
        SettingsScene::Services services{
            *session, *themes, nullptr, *defaults, *quality, *units, [this](const QUrl& url) { openedUrls << url; }};
        scene = std::make_unique<SettingsScene>(services);
        ThemedRoot::apply(scene.get(), theme);
        scene->tabs()->setCurrentIndex(index);
        scene->resize(480, 520);
        scene->show();
        return *scene;
    }

    AccountTab& account() const { return *scene->accountTab(); }
    AccountSettings& model() const { return account().model(); }
    // Looks up a widget by object name and returns null when none matches; the type defaults to
    // QLabel.
    template <typename W = QLabel> W* part(const QString& name) const { return scene->findChild<W*>(name); }
    QString text(const QString& name) const { return part(name)->text(); }
    // Visibility is judged relative to the scene, so it holds even when the scene itself is off
    // screen.
    bool shown(const QString& name) const { return part<QWidget>(name)->isVisibleTo(scene.get()); }
    int requestsTo(const QString& path) const { return int(server.requests(u"GET"_s, path).size()); }
    bool refreshed() const
    {
        // Waits until the account model has finished its refresh; returns false if it never does.
        return waitUntil([this] { return !model().refreshing(); });
    }

    std::unique_ptr<UnitsPref> units;
    MemorySecretStore secrets;
    std::unique_ptr<Defaults> sessionSettings;
    std::unique_ptr<AppModel> session;
    std::unique_ptr<ThemeManager> themes;
    std::unique_ptr<PlaybackQuality> quality;
    std::unique_ptr<SettingsScene> scene;
    QList<QUrl> openedUrls;

private:
    QByteArray m_savedData;
};

} // namespace SettingsTest
