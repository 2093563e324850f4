/*
 * Maps the theme preference to and from the strings stored in Defaults under ThemeManager::key,
 * and holds the current value. The constructor reads the stored string once. setPref writes the
 * new value, then emits prefChanged only when the value differs from the one held.
 */
#include "kit/ThemeManager.h"

#include "core/Defaults.h"

QList<ThemePref> ThemePrefs::all()
{
    return {ThemePref::system, ThemePref::cockpit, ThemePref::field};
}

QString ThemePrefs::rawValue(ThemePref pref)
{
    switch (pref) {
    case ThemePref::system:
        return QStringLiteral("system");
    case ThemePref::cockpit:
        return QStringLiteral("cockpit");
    case ThemePref::field:
        return QStringLiteral("field");
    }
    // Reached only for a value outside the three enumerators.
    return QStringLiteral("system");
}

std::optional<ThemePref> ThemePrefs::fromRawValue(const QString& raw)
{
    for (ThemePref pref : all()) {
        if (rawValue(pref) == raw)
            return pref;
    }
    return std::nullopt;
}

ThemeManager::ThemeManager(Defaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    const QString raw = m_defaults.string(key, QStringLiteral("system"));
    // A missing, misspelled or differently cased stored string falls back to system.
    m_pref = ThemePrefs::fromRawValue(raw).value_or(ThemePref::system);
}

ThemeManager::ThemeManager() : ThemeManager(Defaults::shared()) {}

void ThemeManager::setPref(ThemePref pref)
{
    // Written before the equality check, so the stored value is rewritten even when unchanged.
    m_defaults.set(key, ThemePrefs::rawValue(pref));
    if (pref == m_pref)
        return;
    m_pref = pref;
    Q_EMIT prefChanged(pref);
}
