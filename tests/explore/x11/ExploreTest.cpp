#include "Explorer.h"
#include "RunTask.h"
#include "app/MainWindow.h"
#include "library/AppModel.h"

#include <QPushButton>
#include <QTest>
#include <QtGlobal>
#include <gtest/gtest.h>

// The explorer on a few fixed seeds, each a test of its own so that ctest runs them side by side; together they
// stay within about three minutes on eight cores under the sanitizers. These seeds were chosen because, with the
// weights of the actions as they are, each of the two crashes that walking the application by hand once found
// (a reload after the gallery's Map had been shown; a clip card's menu deleted by its own "Keep") is found by more
// than one of them within 400 actions when its fix is taken out.
//
// A longer or another walk by hand, in the environment scripts/test sets up (sanitizer options, xvfb-run,
// dbus-run-session), after a build of build/test:
//   export ALTIVARDEN_EXPLORE_SEED=1234 ALTIVARDEN_EXPLORE_STEPS=5000
//   build/test/tests/explore/explore_x11_tests --gtest_filter=ExploreReplay.*
// (about ten actions a second under the sanitizers).
// A failure names the seed and the step ("explore seed S step N: …" in the output). The same seed and number of
// steps replay the same actions; what the screens have loaded by then depends on timing, so a replay may need a
// run or two to meet the fault again.

// The web engine's own code frees some objects through a base of another size, which the address sanitizer
// reports; that is not ours to mend. (The 3D theater is one of the screens walked.)
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

namespace {

int steps(int fallback)
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("ALTIVARDEN_EXPLORE_STEPS", &ok);
    return ok && asked > 0 ? asked : fallback;
}

void explore(quint32 seed, int count)
{
    TestSupport::AppUnderTest app;
    ASSERT_EQ(app.error(), QString());
    Explorer explorer(app, seed, count);
    const QString fault = explorer.run();
    EXPECT_TRUE(fault.isEmpty()) << "seed " << seed << ", step " << explorer.stepsDone() << ": " << fault.toStdString();
}

// Each seed is a suite of its own: ctest runs a suite's cases in one process, and the seeds side by side.
#define EXPLORE_SEED(n)                                                                                                \
    TEST(ExploreSeed##n, WalksEveryScreenWithoutAFault)                                                                \
    {                                                                                                                  \
        explore(n, steps(400));                                                                                        \
    }

EXPLORE_SEED(1)
EXPLORE_SEED(2)
EXPLORE_SEED(3)
EXPLORE_SEED(5)
EXPLORE_SEED(6)
EXPLORE_SEED(7)

// Keys at the Settings window with the focus on "Sign Out", the walk's only window: the keys that would press it
// are passed over, and the walk stays signed in. Each seed meets that button with Space or Return within its
// steps when the keys are not passed over.
TEST(ExplorerStaysSignedIn, WhateverKeysItPresses)
{
    TestSupport::AppUnderTest app;
    ASSERT_EQ(app.error(), QString());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return app.shell->session().loggedIn(); }));
    for (const quint32 seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        app.app().openSettings();
        QWidget* settings = app.app().settingsWindow();
        ASSERT_TRUE(settings);
        auto* signOut = settings->findChild<QPushButton*>(QStringLiteral("signOut"));
        ASSERT_TRUE(signOut);
        for (MainWindow* window : app.app().mainWindows())
            window->hide();
        settings->activateWindow();
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            signOut->setFocus();
            return signOut->hasFocus();
        }));

        ExploreWeights keysOnly{};
        keysOnly.card = keysOnly.click = keysOnly.drag = keysOnly.wheel = keysOnly.resize = keysOnly.theme =
            keysOnly.library = 0;
        Explorer explorer(app, seed, 30, keysOnly);
        const QString fault = explorer.run();
        EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
        EXPECT_TRUE(app.shell->session().loggedIn());
        if (!app.shell->session().loggedIn())
            return;
    }
}

// A click on the focus ring laid over "Sign Out" goes on to the button: the walk leaves the ring alone as well.
TEST(ExplorerStaysSignedIn, NorClicksTheFocusRingOverSignOut)
{
    TestSupport::AppUnderTest app;
    ASSERT_EQ(app.error(), QString());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return app.shell->session().loggedIn(); }));
    app.app().openSettings();
    QWidget* settings = app.app().settingsWindow();
    ASSERT_TRUE(settings);
    auto* signOut = settings->findChild<QPushButton*>(QStringLiteral("signOut"));
    ASSERT_TRUE(signOut);
    settings->activateWindow();
    QWidget* ring = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        signOut->setFocus(Qt::TabFocusReason);
        ring = signOut->findChild<QWidget*>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
        return signOut->hasFocus() && ring && ring->isVisible();
    }));
    EXPECT_TRUE(Explorer::avoids(ring));
    EXPECT_FALSE(Explorer::avoids(settings->findChild<QWidget*>(QStringLiteral("testConnection"))));

    QTest::mouseClick(ring, Qt::LeftButton, {}, ring->rect().center());
    EXPECT_FALSE(app.shell->session().loggedIn()) << "the click went on to the button";
}

TEST(ExploreReplay, Replay)
{
    bool ok = false;
    const auto seed = quint32(qEnvironmentVariableIntValue("ALTIVARDEN_EXPLORE_SEED", &ok));
    if (!ok)
        GTEST_SKIP() << "set ALTIVARDEN_EXPLORE_SEED (and ALTIVARDEN_EXPLORE_STEPS) to walk a seed of your own";
    explore(seed, steps(1000));
}

} // namespace
