#include "AccessibleEvents.h"
#include "kit/Announce.h"

#include <QAccessible>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each saying is a notification showing anew, also the same words twice; it stays one point of the window that a
// screen reader finds by its role and last words, and that neither the pointer nor Tab reaches.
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
    EXPECT_EQ(window.findChildren<QWidget*>(u"announcement"_s).size(), 1);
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

} // namespace
