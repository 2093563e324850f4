#pragma once

#include "core/CancelToken.h"
#include "media/CutList.h"
#include "media/CutPlanRow.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Cuts a story's clips out of the full-resolution originals on the local disk with ffmpeg: by stream copy (fast)
// or by re-encoding at the original's bit rate (frame-accurate).
namespace CutEngine {

// The H.264 encoder of every re-encode (cuts and stories), always with -pix_fmt yuv420p.
const QString& videoEncoder();

// Lower-cased file name without its extension → the original's path.
using OriginalsIndex = QHash<QString, QString>;

// Adds the MP4 and MOV files under the folder (hidden entries skipped) to the index; an entry already there
// stays, so the first file met wins. Blocking: run it off the main thread.
OriginalsIndex indexOriginals(const QString& folder, OriginalsIndex merging);

// One row per item, in cut-list order, with its output path inside outputFolder and its status. An output file
// counts as already cut unless the folder's CutRecord says it holds another clip.
QList<CutPlanRow> planRows(const CutList& edl, const OriginalsIndex& index, const QString& outputFolder, bool force);

// Fills in originals newly found for missing-source rows; every other row comes back unchanged.
QList<CutPlanRow> refreshRows(QList<CutPlanRow> rows, const OriginalsIndex& index, bool force);

// The original's overall bit rate in bits per second as plain digits, kept within 8 to 120 Mbit/s; the digits of
// 50,000,000 whenever it cannot be read.
QCoro::Task<QString> probeBitRate(std::optional<QString> ffprobe, QString path, CancelToken cancel = {});

// ffmpeg's arguments for one cut written to `output`; the bit rate is used only when re-encoding.
QStringList cutArguments(const QString& source, double start, double duration, bool fast, const QString& bitRate,
                         const QString& output);

// Called with the row's position and its new status, on the thread that awaits the cut (the main thread).
using StatusCallback = std::function<void(int index, const CutPlanRow::Status& status)>;

// Cuts every pending row (and, with force, every existing one) in order, one at a time. A clip replaces its
// output only when the file ffmpeg wrote holds it: a video as long as its range, or as what the original holds past
// the in point (said in the done status's note). It is then noted in the folder's CutRecord. A cut that holds less
// fails in the pilot's words ("The original ends before this clip.", "The original is damaged or incomplete.").
// Cancelling stops the running ffmpeg (that row fails) and the rows after it. Returns at once, touching nothing, when
// ffmpeg cannot be found.
QCoro::Task<void> cut(QList<CutPlanRow> rows, bool fast, bool force, StatusCallback onStatus, CancelToken cancel = {});

} // namespace CutEngine
