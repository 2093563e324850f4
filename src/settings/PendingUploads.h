#pragma once

#include <QString>
#include <QtGlobal>

// The import's Pending folder as the Settings window sees it: its size, the flights in it that still wait for
// upload, and emptying it.
namespace PendingUploads {

// The bytes of every file below `folder`, hidden ones included; folders, links and unreadable items count 0, and
// a folder that cannot be read measures 0.
qint64 measure(const QString& folder);

// The work folders below `folder` that hold a processed flight not yet uploaded.
int waitingFlights(const QString& folder);

// Removes `folder` with everything in it; a failure is ignored, as what is left is measured again.
void clear(const QString& folder);

} // namespace PendingUploads
