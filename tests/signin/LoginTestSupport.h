/*
 * A shared fixture for the sign-in tests. Each test gets a settings file in a fresh temporary
 * folder, an in-memory secret store, and a ScriptedServer that passes requests to a StandinLibrary
 * configured for token sign-in. The session is built lazily by startSession or makeView, so a test
 * can write settings first and have them read by the view it then makes. The static helpers find
 * named child widgets, type into them, and tell whether they show.
 */
#pragma once

#include "AppTestSupport.h"
#include "StandinLibrary.h"
#include "app/MainWindowContent.h"
#include "signin/LoginLearnMore.h"
#include "signin/LoginWaitingHint.h"
#include "signin/MacLoginView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace LoginTest {

using TestSupport::waitUntil;

// A signed-out session with its settings in a temporary folder and secrets in memory, beside a stand-in
// library that wants the token "t0ken" and approves e-mailed links at their first poll.
class LoginFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The settings file and the library's folder both sit inside folder, so both go away with
        // it.
        settings = std::make_unique<Defaults>(folder.filePath(u"Altivarden.conf"_s));
        StandinLibrary::Options options;
        options.auth = StandinLibrary::Options::Auth::token;
        options.token = u"t0ken"_s;
        options.approveAtOnce = true;
        library = std::make_unique<StandinLibrary>(folder.filePath(u"library"_s), options);
        // Every request the server gets is answered by the library here.
        standin.setFallback([this](const ScriptedServer::Request& r) { return library->handle(r); });
        ASSERT_TRUE(standin.start());
    }

    AppModel& startSession()
    {
        // Each call builds a new session; makeView calls it only when none exists.
        session = std::make_unique<AppModel>(secrets, *settings, DevSwitches());
        return *session;
    }

    // The screen without the hero video, and with the hint at once unless told otherwise.
    static MacLoginView::Options quietOptions()
    {
        MacLoginView::Options options;
        options.hero = {};
        options.hintDelay = std::chrono::milliseconds(0);
        return options;
    }

    std::unique_ptr<MacLoginView> makeView(MacLoginView::Options options = quietOptions())
    {
        if (!session)
            startSession();
        auto view = std::make_unique<MacLoginView>(*session, *settings, std::move(options));
        // WA_DontShowOnScreen lets show() run layout and visibility without putting a window on
        // screen, so shown() can rely on isVisibleTo.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        return view;
    }

    template <typename T = QLineEdit> static T* child(const QWidget& view, const QString& name)
    {
        T* found = view.findChild<T*>(name);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions that
        // return void; a missing child is still reported by name.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    static void type(const QWidget& view, const QString& field, const QString& text)
    {
        // setText is a programmatic change: QLineEdit emits textChanged but not textEdited.
        child(view, field)->setText(text);
    }

    static bool shown(const QWidget& view, const QString& name)
    {
        const QWidget* w = view.findChild<QWidget*>(name);
        // Visibility is judged relative to the view, so a child hidden inside the view reads false
        // even though the view itself is not on screen.
        return w && w->isVisibleTo(&view);
    }

    // Members are destroyed in reverse order, so folder outlives the settings and library whose
    // files sit in it.
    QTemporaryDir folder;
    std::unique_ptr<Defaults> settings;
    MemorySecretStore secrets;
    std::unique_ptr<AppModel> session;
    std::unique_ptr<StandinLibrary> library;
    ScriptedServer standin;
};

} // namespace LoginTest
