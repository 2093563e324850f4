// Settings ▸ Import by the keyboard, as a screen reader hears it over the accessibility bus: "Clear" says what the
// pending uploads are, its result is said, and the keyboard stays in the tab once "Clear" has nothing left to clear.
#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "SettingsTestSupport.h"
#include "ingest/IngestQueue.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QMessageBox>

using namespace SettingsTest;

namespace {

const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

class ImportTabOnTheBus : public SettingsFixture {};

TEST_F(ImportTabOnTheBus, ClearingThePendingUploadsIsSaidAndKeepsTheKeyboardInTheTab)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
    const QString folder = IngestQueue::workFolder(u"DJI_0001"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile proxy(folder + u"/proxy.mp4"_s);
    ASSERT_TRUE(proxy.open(QIODevice::WriteOnly));
    proxy.write(QByteArray(2500, 'x'));
    proxy.close();
    signIn();
    SettingsScene& settings = showScene(1, Theme::light());
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));

    auto* clear = part<QPushButton>(u"clearPending"_s);
    ASSERT_TRUE(clear->isEnabled());
    EXPECT_EQ(clear->accessibleDescription(), u"Pending uploads, 3 KB"_s);
    clear->setFocus(Qt::TabFocusReason);
    clear->click();
    QMessageBox* box = scene->importTab()->confirmation();
    ASSERT_TRUE(box);
    box->findChild<QPushButton*>(u"confirmClear"_s)->click();
    EXPECT_FALSE(clear->isEnabled()) << "nothing left to clear";
    EXPECT_TRUE(waitUntil([&] {
        return bus.names(u"showing"_s, u"notification"_s).contains(u"Pending uploads cleared"_s);
    })) << bus.names(u"showing"_s, u"notification"_s).join(u" | "_s).toStdString();
    ASSERT_TRUE(waitUntil([&] { return settings.isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), part<QCheckBox>(u"keepProcessed"_s)) << "the row above, not the tab bar";
}

} // namespace
