#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class Defaults;

// The user's theme preference, stored by its raw value.
enum class ThemePref { system, cockpit, field };

namespace ThemePrefs {
// In picker order.
QList<ThemePref> all();
QString rawValue(ThemePref pref);
// Exact match only: "Field" or any other word makes no case.
std::optional<ThemePref> fromRawValue(const QString& raw);
} // namespace ThemePrefs

// Keeps the theme preference under "themePref" for the whole run; windows follow it through ThemedRoot.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    static inline const QString key = QStringLiteral("themePref");

    explicit ThemeManager(Defaults& defaults, QObject* parent = nullptr);
    ThemeManager(); // on Defaults::shared()

    ThemePref pref() const { return m_pref; }
    // Stores the raw value on every call, also when it did not change.
    void setPref(ThemePref pref);

Q_SIGNALS:
    void prefChanged(ThemePref pref);

private:
    Defaults& m_defaults;
    ThemePref m_pref = ThemePref::system;
};
