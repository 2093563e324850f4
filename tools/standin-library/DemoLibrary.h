#pragma once

#include <QString>
#include <atomic>
#include <functional>

// The demo: a small library of generated flights around real places, so that every screen has something
// to show, and a pretend SD card to import from.
namespace DemoLibrary {

struct Options {
    double timeScale = 1.0;                  // shortens every recording (tests)
    std::function<void(const QString&)> say; // progress lines for the person waiting
    const std::atomic<bool>* stop = nullptr; // set: the making ends at once, leaving nothing behind
};

// Whether the folder is missing or holds nothing.
bool isEmptyFolder(const QString& path);

// Fills a missing or empty folder with five flights (proxies, thumbnails, records, clips, suggestions and
// moments), three music beds, one story with a finished render and a share link. The folder is made
// beside its place and moved there when complete, so an interrupted run leaves nothing half made. One maker
// at a time: a second one waits for the first and then finds the folder made. Returns what went wrong, or
// an empty text.
QString fill(const QString& root, const Options& options = {});

// Writes a pretend SD card: DCIM/100MEDIA with DJI-named recordings and the SRT telemetry beside each.
QString writeCard(const QString& dir, const Options& options = {});

// Writes the full-length originals of the demo flights, named as their records' "source" (DJI_…_D.MP4), at 30 fps
// with a keyframe every second: what the cut window cuts the demo story's clips from.
QString writeOriginals(const QString& dir, const Options& options = {});

// The file names writeOriginals() writes, in the library's order.
QStringList originalNames();

} // namespace DemoLibrary
