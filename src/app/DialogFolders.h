#pragma once

#include <QString>

class Defaults;

// Where a file or folder dialog opens: the folder last used for the same purpose ("ingest.addFolder",
// "output.save", …), else the given fallback, else the user's home. Never the process's working folder, which
// is whatever the launcher happened to run in.
namespace DialogFolders {

QString start(const QString& purpose, const QString& fallback = QString());
// Remembers the folder of a chosen path (the path itself when it is a folder) for the purpose.
void remember(const QString& purpose, const QString& chosenPath);

// The same against a given store, for tests.
QString start(Defaults& defaults, const QString& purpose, const QString& fallback);
void remember(Defaults& defaults, const QString& purpose, const QString& chosenPath);

// The user's videos folder, else home: where saved videos go by default.
QString videosFolder();

} // namespace DialogFolders
