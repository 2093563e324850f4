#pragma once

#include "kit/Theme.h"
#include "kit/ThemeManager.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class DesktopAppearance;

// Applies the theme preference to one window: the window's theme value (Theme::of) and its QPalette, so that
// standard widgets match the painted tokens. "system" follows the desktop's light or dark appearance.
// Owned by the window it themes.
class ThemedRoot : public QObject {
    Q_OBJECT
public:
    ThemedRoot(QWidget* window, ThemeManager& manager, DesktopAppearance& device);
    ThemedRoot(QWidget* window, ThemeManager& manager); // follows DesktopAppearance::shared()

    const Theme& theme() const { return *m_theme; }

    // "system" takes the desktop's appearance, "cockpit" dark, "field" light.
    static const Theme& choose(ThemePref pref, bool deviceDark);
    // Sets both the theme value and the palette.
    static void apply(QWidget* window, const Theme& theme);
    // For a sheet or popup with a parent: Theme::of() already reads the parent's theme; this makes its palette
    // follow the parent's too (Qt does not propagate palettes into windows otherwise).
    static void adopt(QWidget* childWindow);

Q_SIGNALS:
    void themeChanged(const Theme& theme);

private:
    void reapply();

    QPointer<QWidget> m_window;
    ThemeManager& m_manager;
    DesktopAppearance& m_device;
    const Theme* m_theme = nullptr;
};
