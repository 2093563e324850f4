#include "RunTask.h"
#include "app/FirstFrame.h"
#include "app/FolderBookmarks.h"
#include "core/Defaults.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

TEST(FolderBookmarks, PathFormUnderTheKeyWithPathAndFallbacks)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(u"Altivarden.conf"_s));
    const QString key = u"cut.originals"_s;

    EXPECT_FALSE(resolveFolderBookmark(key, defaults).has_value()); // never saved

    // A path stored directly under the key (as an older build kept it) still resolves.
    defaults.set(key, u"/media/pilot/DCIM"_s);
    EXPECT_EQ(resolveFolderBookmark(key, defaults), QUrl::fromLocalFile(u"/media/pilot/DCIM"_s));

    saveFolderBookmark(QUrl::fromLocalFile(u"/home/pilot/Originals"_s), key, defaults);
    EXPECT_FALSE(defaults.contains(key));
    EXPECT_EQ(defaults.string(u"cut.originals.path"_s), u"/home/pilot/Originals");
    EXPECT_EQ(resolveFolderBookmark(key, defaults), QUrl::fromLocalFile(u"/home/pilot/Originals"_s));

    // The ".path" entry wins over a string under the key itself; keys do not mix.
    defaults.set(key, u"/elsewhere"_s);
    EXPECT_EQ(resolveFolderBookmark(key, defaults)->toLocalFile(), u"/home/pilot/Originals");
    EXPECT_FALSE(resolveFolderBookmark(u"cut.outputRoot"_s, defaults).has_value());
    defaults.set(u"cut.outputRoot.path"_s, u""_s);
    EXPECT_FALSE(resolveFolderBookmark(u"cut.outputRoot"_s, defaults).has_value());
}

TEST(FirstFrame, CallsOnceTheWindowIsFirstOnScreenAndNeverWaitsForever)
{
    using TestSupport::waitUntil;
    QObject context;
    int calls = 0;
    const auto count = [&calls] { ++calls; };
    auto window = std::make_unique<QWidget>();
    auto* child = new QWidget(window.get());
    window->show();
    FirstFrame::after(child, &context, count);
    EXPECT_EQ(calls, 0) << "the window is not on screen yet";
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    FirstFrame::after(child, &context, count);
    EXPECT_EQ(calls, 2) << "on screen already";

    // A window that goes before it is on screen, one that is never on screen, and a context that went first.
    auto gone = std::make_unique<QWidget>();
    gone->show();
    FirstFrame::after(gone.get(), &context, count);
    gone.reset();
    EXPECT_EQ(calls, 3);
    QWidget hidden;
    hidden.setAttribute(Qt::WA_DontShowOnScreen);
    hidden.show();
    FirstFrame::after(&hidden, &context, count);
    EXPECT_EQ(calls, 4);
    // The window's first frame comes after the context went: its call is dropped. A second wait on the same
    // window, asked first and so called last, tells when that frame has come.
    auto late = std::make_unique<QWidget>();
    late->show();
    bool framed = false;
    FirstFrame::after(late.get(), &context, [&framed] { framed = true; });
    {
        QObject shortLived;
        FirstFrame::after(late.get(), &shortLived, count);
    }
    ASSERT_TRUE(waitUntil([&] { return framed; }));
    late.reset();
    EXPECT_EQ(calls, 4);
}

} // namespace
