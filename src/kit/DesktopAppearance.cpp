/*
 * Decides whether the application should look dark, from two sources: the XDG desktop portal's
 * colour-scheme setting over D-Bus, and the lightness of the application palette. The constructor
 * seeds the answer from the palette and watches the application's palette changes through an event
 * filter. listenToPortal subscribes to SettingChanged and reads the current value asynchronously.
 * Every path ends in update(), where an explicit portal preference overrides the palette and
 * darkChanged fires only when the answer flips.
 */
#include "kit/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Read answers a variant inside a variant; SettingChanged sends one level.
std::optional<uint> schemeFrom(QVariant value)
{
    // Unwraps every QDBusVariant layer until a plain value remains; the metaType test stops at a
    // value that merely converts. A Read reply of variant(variant(uint 1)) unwraps twice to 1.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    // A value that does not convert to uint gives nullopt, which update() treats the same as no
    // preference.
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return scheme;
}

} // namespace

DesktopAppearance::DesktopAppearance(bool listen, QObject* parent) : QObject(parent)
{
    // Seeded before any portal answer, so isDark() is meaningful at once; no signal is sent at
    // construction.
    m_dark = paletteIsDark();
    // Without an application object there are no palette changes to watch.
    if (qApp)
        qApp->installEventFilter(this);
    if (listen)
        listenToPortal(QDBusConnection::sessionBus());
}

// Delegates with listen false so the session bus is not used, then listens on the given bus
// instead.
DesktopAppearance::DesktopAppearance(const QDBusConnection& bus, QObject* parent) : DesktopAppearance(false, parent)
{
    listenToPortal(bus);
}

DesktopAppearance& DesktopAppearance::shared()
{
    // Created once, on the first call, and parented to the application so it goes with it; this
    // one listens on the session bus.
    static DesktopAppearance* appearance = new DesktopAppearance(true, qApp);
    return *appearance;
}

void DesktopAppearance::setPortalScheme(std::optional<uint> scheme)
{
    // Storing nullopt or noPreference hands the decision back to the palette on the next update().
    m_portal = scheme;
    update();
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void DesktopAppearance::onSettingChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    // Only a three-argument signal for the appearance namespace's color-scheme key counts; the
    // portal's other settings arrive on the same signal and are ignored.
    if (args.size() == 3 && args[0].toString() == appearanceNamespace && args[1].toString() == colorSchemeKey)
        setPortalScheme(schemeFrom(args[2]));
}

void DesktopAppearance::listenToPortal(QDBusConnection bus)
{
    // With no bus connection the portal value stays empty and the palette alone decides.
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QDBusMessage)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    // Asynchronous, so that a slow or missing portal never holds up the first window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // On an error, such as no portal running, the value stays as it was; the watcher is
        // deleted either way.
        const QDBusPendingReply<QVariant> reply = *w;
        if (!reply.isError())
            setPortalScheme(schemeFrom(reply.value()));
        w->deleteLater();
    });
}

void DesktopAppearance::update()
{
    // The palette is the base. A portal value of 1 forces dark and 2 forces light; 0, nullopt or
    // any other number leaves the palette's answer.
    bool dark = paletteIsDark();
    if (m_portal == preferDark)
        dark = true;
    else if (m_portal == preferLight)
        dark = false;
    // Repeated palette events with the same outcome stay silent.
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged(dark);
}

bool DesktopAppearance::paletteIsDark()
{
    const QPalette palette = QGuiApplication::palette();
    // Dark means the window background is darker than its text: a window lightness of 40 against
    // text at 220 gives true.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}
