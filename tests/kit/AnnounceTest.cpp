#include "kit/Announce.h"
#include "AccessibleEvents.h"

#include <QAccessible>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each saying is a notification showing anew, also the same words twice: a point of the window that a screen reader
// finds by its role and words, and that neither the pointer nor Tab reaches.
TEST(AnnounceTest, EachSayingShowsTheWindowsNotificationAnew)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(u"Cut"_s);
    layout->addWidget(button);
    window.resize(300, 200);
    window.show();
    EXPECT_FALSE(Announce::notice(button));
    TestSupport::AccessibleEvents heard;

    Announce::say(button, u"Lake: Done"_s);
    Announce::say(button, u"Lake: Done"_s);
    Announce::say(button, QString());
    Announce::say(nullptr, u"Ridge: Done"_s);
    EXPECT_EQ(heard.announced, (QStringList{u"Lake: Done"_s, u"Lake: Done"_s}));

    QWidget* notice = Announce::notice(button);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->parentWidget(), &window);
    EXPECT_EQ(window.findChildren<QWidget*>(u"announcement"_s).size(), 2);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(notice);
    EXPECT_EQ(iface->role(), QAccessible::Notification);
    EXPECT_EQ(iface->text(QAccessible::Name), u"Lake: Done"_s);
    // To a reader it stands apart from its window, which a reader would otherwise say again with every saying.
    ASSERT_TRUE(iface->parent());
    EXPECT_EQ(iface->parent()->role(), QAccessible::Application);
    EXPECT_FALSE(iface->state().invisible);
    EXPECT_FALSE(iface->state().focusable);
    EXPECT_TRUE(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(notice->size(), QSize(1, 1));
}

// A reader comes to a notification's event after the application has gone on: the words said before the next
// announcement stay those of their own notification, and a long run of them reuses the oldest.
TEST(AnnounceTest, AnnouncementsInOnePassKeepTheirOwnWords)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    Announce::say(&window, u"Lake: Failed: no space"_s);
    QWidget* failed = Announce::notice(&window);
    Announce::say(&window, u"Ridge: Cutting…"_s);
    ASSERT_TRUE(failed);
    EXPECT_NE(Announce::notice(&window), failed);
    EXPECT_EQ(failed->accessibleName(), u"Lake: Failed: no space"_s);
    EXPECT_EQ(Announce::notice(&window)->accessibleName(), u"Ridge: Cutting…"_s);

    for (int i = 0; i < 40; ++i)
        Announce::say(&window, QString::number(i));
    const QList<QWidget*> notices = window.findChildren<QWidget*>(u"announcement"_s);
    EXPECT_LE(notices.size(), 16);
    EXPECT_EQ(Announce::notice(&window)->accessibleName(), u"39"_s);
    QStringList words;
    for (QWidget* notice : notices)
        words << notice->accessibleName();
    EXPECT_TRUE(words.contains(u"38"_s) && words.contains(u"30"_s)) << words.join(u" | "_s).toStdString();
}

// A window closed and opened again (the cut window kept between uses) says none of its earlier words again, failures
// of an earlier run least of all; words said while it is closed are not kept for when it opens.
TEST(AnnounceTest, AWindowShownAgainSaysNothingOfBefore)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    Announce::say(&window, u"Lake: Failed: no space"_s);
    Announce::say(&window, u"1 clip cut, 1 failed."_s);
    window.hide();
    Announce::say(&window, u"Ridge: Done"_s);
    TestSupport::AccessibleEvents heard;
    window.show();
    EXPECT_EQ(heard.announced, QStringList());
    for (QWidget* notice : window.findChildren<QWidget*>(u"announcement"_s))
        EXPECT_FALSE(notice->isVisible()) << notice->accessibleName().toStdString();

    Announce::say(&window, u"Church: Done"_s);
    EXPECT_EQ(heard.announced, QStringList{u"Church: Done"_s});
}

} // namespace
