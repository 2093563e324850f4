#pragma once

#include "platform/VolumeMonitor.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Finds the flights on a drone's SD card, in a folder tree or among single files. Files that share a stem
// are one recording: the low-resolution LRF file wins over the MP4 or MOV video, which otherwise comes with
// the SRT telemetry file beside it. Nothing here throws; whatever cannot be read is passed over.
namespace CardScanner {

struct FoundFlight {
    QString url; // the video: an LRF, MP4 or MOV file
    QString id;
    std::optional<QDateTime> date;
    std::optional<QString> srt; // never for an LRF file

    bool operator==(const FoundFlight&) const = default;
};

size_t qHash(const FoundFlight& flight, size_t seed = 0);

// Every flight below `root`, hidden entries skipped and symbolic links not followed, sorted by path.
QList<FoundFlight> scan(const QString& root);

// The flights among picked or dropped files (folders are not entered): LRF files first, then the videos,
// each in the given order. A video whose name carries no date is named from its content and creation time.
QCoro::Task<QList<FoundFlight>> flights(QStringList paths);

// The roots of the mounted volumes that look like a drone's card, in the system's order.
QStringList cardVolumes();
QStringList cardVolumes(const QList<VolumeMonitor::Volume>& volumes);

// A browsable removable or external volume with media in its "DCIM" folder, at most two levels down; a
// volume whose top folder cannot be read counts too, since access may come later through a folder panel.
bool isCameraCard(const VolumeMonitor::Volume& volume);

// Whether `folder` holds an LRF, MP4 or MOV file, looking `depth` folder levels further down.
bool containsMedia(const QString& folder, int depth);

// The "SRT" or "srt" file beside a video, in that order of preference.
std::optional<QString> srtSibling(const QString& video);

} // namespace CardScanner
