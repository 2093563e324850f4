/*
 * Saves a folder as a plain path string under key + ".path" and reads it back, preferring that
 * entry over a string stored directly under the key.
 */
#include "app/FolderBookmarks.h"

namespace {

QString pathKey(const QString& key)
{
    return key + QStringLiteral(".path");
}

std::optional<QString> storedPath(const Defaults& defaults, const QString& key)
{
    const QVariant v = defaults.value(key);
    // Only a non-empty string counts as a path; a value of any other type reads as none.
    if (v.typeId() != QMetaType::QString || v.toString().isEmpty())
        return std::nullopt;
    return v.toString();
}

} // namespace

void saveFolderBookmark(const QUrl& folder, const QString& key, Defaults& defaults)
{
    const QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.path();
    defaults.remove(key);
    defaults.set(pathKey(key), path);
}

std::optional<QUrl> resolveFolderBookmark(const QString& key, Defaults& defaults)
{
    std::optional<QString> path = storedPath(defaults, pathKey(key));
    if (!path)
        path = storedPath(defaults, key);
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}
