/*
 * Checks DesktopAppearance's dark-or-light decision against a fake desktop portal on a private
 * D-Bus session bus. PrivateBus starts a dbus-daemon for each test and reads the bus address from
 * the first line it prints. FakePortalSettings is exported on one connection and answers Read for
 * the colour-scheme key, while sendChange emits SettingChanged signals from it. Without a portal,
 * or with no preference, the palette decides: dark when the Window colour's lightness is below
 * WindowText's.
 */
#include "RunTask.h"
#include "kit/DesktopAppearance.h"

#include <QApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPalette>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString settingsInterface = u"org.freedesktop.portal.Settings"_s;

// The settings half of a desktop portal, as far as the appearance goes.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The colour-scheme value Read returns; set before the object is registered.
    uint scheme = 0;

public Q_SLOTS:
    // The portal answers a variant that holds the value's variant.
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        // Any other namespace or key gets a D-Bus error reply, and after sendErrorReply Qt ignores
        // the slot's return value.
        if (nameSpace != u"org.freedesktop.appearance" || key != u"color-scheme") {
            sendErrorReply(u"org.freedesktop.portal.Error.NotFound"_s, u"Requested setting not found"_s);
            return {};
        }
        // Double wrapping: the outer variant is Read's reply and the inner one is the setting's
        // value.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
    }
};

// A private session bus for the test, so that the real desktop (if any) plays no part.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        daemon.setProgram(u"dbus-daemon"_s);
        // --print-address=1 writes the bus address to stdout, and --nofork keeps the daemon as
        // this child so that terminate stops it.
        daemon.setArguments({u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted());
        // The address may be printed after start-up, so wait for a whole line.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return daemon.canReadLine(); }));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    void TearDown() override
    {
        // The named connections are dropped before the daemon stops so the next test can reuse
        // these names.
        QDBusConnection::disconnectFromBus(u"portal-side"_s);
        QDBusConnection::disconnectFromBus(u"app-side"_s);
        daemon.terminate();
        daemon.waitForFinished();
    }

    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address, name); }

    void sendChange(QDBusConnection& bus, const QString& key, uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, u"SettingChanged"_s);
        // The value is wrapped in a QDBusVariant so it travels as a D-Bus variant, as in the
        // portal's signal.
        signal << u"org.freedesktop.appearance"_s << key << QVariant::fromValue(QDBusVariant(QVariant(value)));
        bus.send(signal);
    }

    QProcess daemon;
    QString address;
};

TEST_F(PrivateBus, ReadsThePortalsColourSchemeAndFollowsItsChanges)
{
    const QPalette original = QApplication::palette();
    QPalette light = original;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    // A light palette makes the palette's answer differ from the portal's dark one.
    QApplication::setPalette(light);

    QDBusConnection portalSide = connect(u"portal-side"_s);
    ASSERT_TRUE(portalSide.isConnected());
    FakePortalSettings settings;
    settings.scheme = DesktopAppearance::preferDark;
    ASSERT_TRUE(portalSide.registerObject(portalPath, &settings, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalSide.registerService(u"org.freedesktop.portal.Desktop"_s));

    DesktopAppearance device(connect(u"app-side"_s));
    // Just after construction the answer is still the palette's, since the portal replies
    // asynchronously.
    EXPECT_FALSE(device.isDark()); // the palette's answer until the portal's arrives
    ASSERT_TRUE(TestSupport::waitUntil([&] { return device.isDark(); }));

    sendChange(portalSide, u"color-scheme"_s, DesktopAppearance::preferLight);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !device.isDark(); }));
    // The accent-color change is ignored; only the color-scheme change after it turns the view
    // dark.
    sendChange(portalSide, u"accent-color"_s, DesktopAppearance::preferDark); // another key changes nothing
    sendChange(portalSide, u"color-scheme"_s, DesktopAppearance::preferDark);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return device.isDark(); }));
    // "No preference" hands the decision back to the palette.
    sendChange(portalSide, u"color-scheme"_s, DesktopAppearance::noPreference);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !device.isDark(); }));
    // The application palette is restored for the tests that follow.
    QApplication::setPalette(original);
}

TEST_F(PrivateBus, WithoutAPortalThePaletteDecides)
{
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    DesktopAppearance device(connect(u"app-side"_s));
    EXPECT_TRUE(device.isDark());
    QApplication::setPalette(original);
    // After the palette is restored, the answer follows the original palette's lightness
    // comparison, so the palette is read live.
    EXPECT_EQ(device.isDark(),
              original.color(QPalette::Window).lightness() < original.color(QPalette::WindowText).lightness());
}

} // namespace

#include "DesktopPortalTest.moc"
