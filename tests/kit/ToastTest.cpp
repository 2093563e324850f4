#include "AccessibleEvents.h"
#include "RunTask.h"
#include "kit/Theme.h"
#include "kit/ToastMessage.h"
#include "kit/ToastView.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

TEST(ToastMessage, AReplacedTextStaysForItsOwnDelay)
{
    ToastMessage toast(nullptr, 200ms);
    QElapsedTimer clock;
    clock.start();
    QStringList texts;
    QList<qint64> times;
    QObject::connect(&toast, &ToastMessage::textChanged, [&](const QString& t) {
        texts << t;
        times << clock.elapsed();
    });
    toast.show(u"Renamed"_s);
    TestSupport::waitUntil([&] { return clock.elapsed() >= 100; });
    toast.show(u"Added to story"_s);
    EXPECT_EQ(toast.text(), u"Added to story");
    // The first text's timer finds another text and leaves it; the second clears it 200 ms after it was set.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return toast.text().isEmpty(); }));
    EXPECT_EQ(texts, (QStringList{u"Renamed"_s, u"Added to story"_s, QString()}));
    ASSERT_EQ(times.size(), 3);
    EXPECT_GE(times[2] - times[1], 195);
}

TEST(ToastMessage, TheSameTextIsClearedAfterTheDelayAndClearIsImmediate)
{
    ToastMessage toast(nullptr, 50ms);
    QSignalSpy changed(&toast, &ToastMessage::textChanged);
    toast.show(u"Renamed"_s);
    EXPECT_EQ(toast.text(), u"Renamed");
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_TRUE(toast.text().isEmpty());
    toast.show(u"Link copied"_s);
    toast.clear();
    EXPECT_TRUE(toast.text().isEmpty());
}

// A toast with no delay of its own, as the screens make them: the banner shows the text long enough to be read,
// 1.6 s, and then goes by itself.
TEST(ToastView, ShowsADefaultToastForItsTimeAndThenHidesIt)
{
    QWidget host;
    host.resize(400, 300);
    ToastMessage message;
    ToastView toast(&host, &message);
    host.show();
    TestSupport::AccessibleEvents events;
    QElapsedTimer clock;
    qint64 hiddenAfter = -1;
    QObject::connect(&message, &ToastMessage::textChanged, &host, [&](const QString& text) {
        if (text.isEmpty())
            hiddenAfter = clock.elapsed();
    });
    clock.start();
    message.show(u"Clip saved"_s);
    EXPECT_TRUE(toast.isVisible());
    EXPECT_EQ(toast.message(), u"Clip saved"_s);
    // The result of what the pilot did is said once, wherever the focus is.
    EXPECT_EQ(events.announced, QStringList{u"Clip saved"_s});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return toast.isHidden(); }));
    EXPECT_EQ(events.announced, QStringList{u"Clip saved"_s});
    // Not before its time; Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(hiddenAfter, 1520);
    EXPECT_TRUE(message.text().isEmpty());
}

// One message shown by a window and by the sheet over it (a section and its lightbox) is heard once, from the sheet
// the pilot is in; once the sheet is gone the window's own is heard again. A sheet over another window hides nothing.
TEST(ToastView, AMessageShownUnderASheetIsHeardOnlyFromTheSheet)
{
    QWidget window;
    window.resize(400, 300);
    QWidget other;
    other.resize(400, 300);
    ToastMessage message;
    ToastView behind(&window, &message);
    ToastView elsewhere(&other, &message);
    window.show();
    other.show();
    auto* sheet = new QDialog(&window);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->resize(300, 200);
    auto* inSheet = new ToastView(sheet, &message);
    sheet->show();
    TestSupport::AccessibleEvents events;

    message.show(u"Kept — it's your clip now"_s);
    EXPECT_TRUE(behind.isVisible() && inSheet->isVisible());
    EXPECT_EQ(events.announced, (QStringList{u"Kept — it's your clip now"_s, u"Kept — it's your clip now"_s}));
    EXPECT_EQ(Announce::notice(&window), nullptr) << "the window under the sheet says nothing";
    ASSERT_TRUE(Announce::notice(sheet) && Announce::notice(&other));

    events.clear();
    delete sheet;
    message.show(u"Tossed — won't be suggested again"_s);
    EXPECT_EQ(events.announced,
              (QStringList{u"Tossed — won't be suggested again"_s, u"Tossed — won't be suggested again"_s}));
    ASSERT_TRUE(Announce::notice(&window));
    EXPECT_EQ(Announce::notice(&window)->accessibleName(), u"Tossed — won't be suggested again"_s);
}

// Two pages of one stack show the same message (a list and the editor pushed over it): only the page on screen
// says it.
TEST(ToastView, AMessageOnAPageNotOnScreenIsNotHeard)
{
    QStackedWidget stack;
    stack.resize(400, 300);
    auto* list = new QWidget;
    auto* editor = new QWidget;
    stack.addWidget(list);
    stack.addWidget(editor);
    ToastMessage message;
    auto* behind = new ToastView(list, &message);
    new ToastView(editor, &message);
    stack.setCurrentWidget(editor);
    stack.show();
    TestSupport::AccessibleEvents events;

    message.show(u"Renamed"_s);
    EXPECT_EQ(events.announced, QStringList{u"Renamed"_s});

    // Back on the list, which still shows the message, the next one is heard from it.
    stack.setCurrentWidget(list);
    events.clear();
    message.show(u"Story deleted"_s);
    EXPECT_TRUE(behind->isVisible());
    EXPECT_EQ(events.announced, QStringList{u"Story deleted"_s});
}

TEST(ToastView, FloatsCentredEightBelowTheTopAndWrapsLongTexts)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* content = new QWidget;
    layout->addWidget(content);
    host.resize(400, 300);
    ToastMessage message(nullptr, 10s);
    ToastView toast(&host, &message);
    host.show();
    EXPECT_TRUE(toast.isHidden());
    const QRect contentBefore = content->geometry();

    message.show(u"Renamed"_s);
    EXPECT_TRUE(toast.isVisible());
    EXPECT_EQ(toast.y(), ToastView::topSpacing);
    EXPECT_NEAR(toast.geometry().center().x(), host.width() / 2, 1);
    const int oneLine = toast.height();
    EXPECT_EQ(content->geometry(), contentBefore); // over the content, not pushing it

    message.show(u"Save failed — is serve.py running? The story stays on screen with every edit you made."_s);
    EXPECT_GT(toast.height(), oneLine);
    EXPECT_LE(toast.width(), host.width());

    host.resize(900, 300);
    EXPECT_NEAR(toast.geometry().center().x(), 450, 1);
    auto* later = new QWidget(&host); // content added while the banner shows stays under it
    later->setGeometry(0, 0, 900, 300);
    later->show();
    EXPECT_EQ(host.childAt(450, ToastView::topSpacing + 4), later); // the banner lets clicks through...
    EXPECT_EQ(host.children().last(), &toast);                      // ...but paints on top

    message.clear();
    EXPECT_TRUE(toast.isHidden());
}

} // namespace
