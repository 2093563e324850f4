/*
 * Picks the dark or light theme from the manager's preference and the desktop's appearance, and
 * applies it to one window. Both change signals lead to reapply(). The constructor also calls
 * reapply() once, so a live window gets its theme as soon as this object exists.
 */
#include "kit/ThemedRoot.h"

#include "kit/DesktopAppearance.h"
#include "kit/FocusRing.h"
#include "kit/ThemedStyle.h"

ThemedRoot::ThemedRoot(QWidget* window, ThemeManager& manager, DesktopAppearance& device)
    : QObject(window), m_window(window), m_manager(manager), m_device(device)
{
    connect(&m_manager, &ThemeManager::prefChanged, this, &ThemedRoot::reapply);
    connect(&m_device, &DesktopAppearance::darkChanged, this, &ThemedRoot::reapply);
    reapply();
}

ThemedRoot::ThemedRoot(QWidget* window, ThemeManager& manager)
    : ThemedRoot(window, manager, DesktopAppearance::shared())
{
}

const Theme& ThemedRoot::choose(ThemePref pref, bool deviceDark)
{
    switch (pref) {
    case ThemePref::cockpit:
        return Theme::dark();
    case ThemePref::field:
        return Theme::light();
    case ThemePref::system:
        break;
    }
    // Only system reaches here; it follows the desktop's appearance.
    return deviceDark ? Theme::dark() : Theme::light();
}

void ThemedRoot::apply(QWidget* window, const Theme& theme)
{
    // install() returns early if the style is already in place, so calling it on every apply is
    // harmless.
    ThemedStyle::install();
    FocusRing::install();
    Theme::set(window, theme);
    // Setting the palette sends PaletteChange to every descendant: painted views repaint with the new tokens.
    window->setPalette(theme.palette());
}

void ThemedRoot::adopt(QWidget* childWindow)
{
    // Setting the attribute resolves the palette from the parent at once; later changes propagate.
    childWindow->setAttribute(Qt::WA_WindowPropagation);
}

void ThemedRoot::reapply()
{
    const Theme& next = choose(m_manager.pref(), m_device.isDark());
    // choose() returns the dark() or light() singletons, so comparing addresses skips a repaint
    // and the signal when the same palette is chosen again. A destroyed window leaves the QPointer
    // null and stops all further work.
    if (!m_window || &next == m_theme)
        return;
    m_theme = &next;
    apply(m_window, next);
    Q_EMIT themeChanged(next);
}
