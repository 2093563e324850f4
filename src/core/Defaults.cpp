/*
 * Wraps a QSettings INI file together with a map of registered defaults. Reads check the file
 * first, then the registered map, then the caller's fallback. Every write syncs to disk at once.
 * The shared store is built on first use, from a path set earlier or from the default path.
 */
#include "core/Defaults.h"

#include "core/CoreLog.h"

#include <QDir>
#include <QStandardPaths>

namespace {
// A function-local static is initialised on first call, so setSharedPath() can run before any
// other static code.
QString& sharedPath()
{
    static QString path;
    return path;
}
} // namespace

Defaults::Defaults(const QString& filePath) : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

Defaults& Defaults::shared()
{
    // The path is fixed at this first call; a later setSharedPath() does not move the store.
    static Defaults instance(sharedPath().isEmpty() ? defaultPath() : sharedPath());
    return instance;
}

void Defaults::setSharedPath(const QString& filePath)
{
    sharedPath() = filePath;
}

QString Defaults::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Altivarden/Altivarden.conf"));
}

void Defaults::registerDefaults(const QVariantMap& defaults)
{
    // A key registered again replaces its earlier default; defaults are never written to the file.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

bool Defaults::contains(const QString& key) const
{
    // Checks only the file; registered defaults do not count.
    return m_settings->contains(key);
}

QVariant Defaults::value(const QString& key) const
{
    if (m_settings->contains(key))
        return m_settings->value(key);
    return m_registered.value(key);
}

QString Defaults::string(const QString& key, const QString& fallback) const
{
    const QVariant v = value(key);
    // A registered default counts as a value, so the fallback applies only when neither the file
    // nor the defaults hold the key.
    return v.isValid() ? v.toString() : fallback;
}

bool Defaults::boolean(const QString& key, bool fallback) const
{
    const QVariant v = value(key);
    return v.isValid() ? v.toBool() : fallback;
}

double Defaults::number(const QString& key, double fallback) const
{
    const QVariant v = value(key);
    bool ok = false;
    // A value that does not convert to a number, such as "abc", gives the fallback; "2.5" gives
    // 2.5.
    const double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

qint64 Defaults::integer(const QString& key, qint64 fallback) const
{
    const QVariant v = value(key);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : fallback;
}

void Defaults::set(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    sync();
}

void Defaults::remove(const QString& key)
{
    m_settings->remove(key);
    sync();
}

void Defaults::sync()
{
    // A failed write is only logged.
    m_settings->sync();
    // The value stays in memory for this run; only a later start would miss it.
    if (m_settings->status() == QSettings::AccessError)
        qCWarning(coreLog).noquote() << "the settings file could not be written:" << m_settings->fileName();
}

QString Defaults::filePath() const
{
    return m_settings->fileName();
}
