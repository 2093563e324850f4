#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

// The settings store: an INI file (by default ~/.config/Altivarden/Altivarden.conf) with registered
// defaults. Keys are the system's own ("gallery.sort", "base", …).
class Defaults {
public:
    explicit Defaults(const QString& filePath);

    // The process-wide store. Tests point it at a temporary file with setSharedPath() before first use.
    static Defaults& shared();
    static void setSharedPath(const QString& filePath);
    static QString defaultPath();

    void registerDefaults(const QVariantMap& defaults);

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    QString string(const QString& key, const QString& fallback = QString()) const;
    bool boolean(const QString& key, bool fallback = false) const;
    double number(const QString& key, double fallback = 0) const;
    qint64 integer(const QString& key, qint64 fallback = 0) const;

    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();

    QString filePath() const;

private:
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
};
