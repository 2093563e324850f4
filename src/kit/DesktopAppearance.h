#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <optional>

// Whether the desktop prefers a dark appearance. Qt 6.4 has no colour-scheme hint, so this asks the XDG desktop
// portal's "org.freedesktop.appearance" "color-scheme" and follows its changes; where the portal has no answer
// or says "no preference", the lightness of the application palette decides.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    // The portal's values of "color-scheme".
    enum PortalScheme : uint { noPreference = 0, preferDark = 1, preferLight = 2 };

    // listenToPortal false: palette only (tests drive the portal's value through setPortalScheme).
    explicit DesktopAppearance(bool listenToPortal, QObject* parent = nullptr);
    // Asks the portal on `bus` (the session bus in the application).
    explicit DesktopAppearance(const QDBusConnection& bus, QObject* parent = nullptr);
    static DesktopAppearance& shared();

    bool isDark() const { return m_dark; }
    void setPortalScheme(std::optional<uint> scheme);

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public Q_SLOTS:
    // The portal's SettingChanged signal.
    void onSettingChanged(const QDBusMessage& message);

private:
    void listenToPortal(QDBusConnection bus);
    void update();
    static bool paletteIsDark();

    std::optional<uint> m_portal;
    bool m_dark = false;
};
