#pragma once

#include "ingest/IngestQueue.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

// The texts of the "Import Flights" window that depend on figures, and which banner it shows.
namespace IngestTexts {

// "3 flights ready — nothing has been added yet.", or with what this list has added already:
// "1 flight ready — 2 added to your library so far."
QString readyText(int remaining, int added = 0);
// The finished banner's line from the uploaded, skipped and failed counts.
QString finishedSummary(int uploaded, int skipped, int failed);

enum class StatusBanner { none, ready, finished };
StatusBanner statusBanner(const IngestQueue& queue, bool toolsUsable);

// The storage gauge, here and in the account settings: "1.2 / 5 GB", the gauge's own label "1.2 of 5 GB" and its
// fill, at most 1 (only meaningful for a quota above 0).
QString storageText(qint64 used, qint64 quota);
QString storageLabel(qint64 used, qint64 quota);
double storageFraction(qint64 used, qint64 quota);

// The remove button's tooltip for a row in `phase`.
QString removeHelp(const IngestQueue::Phase& phase);

// The message of the folder panel that grants access to a card that cannot be read yet; it names the panel's
// confirming button, scanPanelPrompt().
QString scanPanelMessage(const QString& volumeName);
QString scanPanelPrompt();

// A flight's date: the abbreviated date and the short time of `locale`.
QString itemDate(const QDateTime& date, const QLocale& locale = QLocale());

} // namespace IngestTexts
