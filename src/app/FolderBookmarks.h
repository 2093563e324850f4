#pragma once

#include "core/Defaults.h"

#include <QString>
#include <QUrl>
#include <optional>

// Remembering a folder the user picked across launches. Linux has no security-scoped bookmarks, so the
// folder's path is kept under the key followed by ".path" and nothing under the key itself; a path string
// stored under the key itself is still read.

// Removes `key` and stores the folder's path under key + ".path". Never fails to the caller.
void saveFolderBookmark(const QUrl& folder, const QString& key, Defaults& defaults = Defaults::shared());

// The folder saved under key + ".path", else a path string under the key itself, else none.
std::optional<QUrl> resolveFolderBookmark(const QString& key, Defaults& defaults = Defaults::shared());
