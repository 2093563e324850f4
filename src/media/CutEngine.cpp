#include "media/CutEngine.h"

#include "core/Error.h"
#include "core/ErrorText.h"
#include "core/Numbers.h"
#include "media/CutRecord.h"
#include "media/MediaLog.h"
#include "media/MediaProbe.h"
#include "media/OutputFile.h"
#include "media/ProcessRunner.h"
#include "media/ToolLocator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <filesystem>

namespace CutEngine {
namespace {

constexpr double fallbackBitRate = 50'000'000;
constexpr double minBitRate = 8'000'000;
constexpr double maxBitRate = 120'000'000;

QString digits(double bitRate)
{
    return QString::number(static_cast<qint64>(bitRate));
}

// Only a regular file with bytes in it counts as a clip that is already there.
bool hasContent(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

// A file that the record says holds another clip (the story was reordered since), or that is not the file found to
// hold the clip when it was cut, is cut again; one the record knows nothing of counts as cut, as it always did.
CutPlanRow::Status readyStatus(const CutPlanRow& row, const CutRecord::Folder& record, bool force)
{
    if (force || !hasContent(row.outURL) || CutRecord::holds(record, row.outURL, row.item) == false)
        return CutPlanRow::Status::pending();
    return CutPlanRow::Status::existing();
}

// Why the clips cannot go into `folder`, in words: the folder and the system's reason. ffmpeg would fail there
// too, but only with a terse line of its own.
std::optional<QString> folderProblem(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (!error)
        return std::nullopt;
    return QStringLiteral("Couldn't make the folder %1: %2").arg(folder, QString::fromLocal8Bit(error.message()));
}

// The same for one clip: whether its file can be made at all, before ffmpeg is started to fill it.
std::optional<QString> fileProblem(const QString& temporary, const QString& output)
{
    QFile file(temporary);
    if (file.open(QIODevice::WriteOnly)) {
        file.remove();
        return std::nullopt;
    }
    return QStringLiteral("Couldn't write %1: %2").arg(output, file.errorString());
}

// How far short of its range a cut may end and still hold its clip: a re-encode ends within a frame or two (and the
// sound's last packet); a stream copy ends on the packets it finds, which the mode's ±1–2 s allows for. An original
// that ends early leaves whole seconds out.
constexpr double encodeSlack = 0.1;
constexpr double copySlack = 0.5;

const QString endsBefore = QStringLiteral("The original ends before this clip.");
const QString damaged = QStringLiteral("The original is damaged or incomplete.");
const QString gone = QStringLiteral("The original is no longer in the folder.");

// "m:ss", as the cut window writes a clip's range.
QString clock(double seconds)
{
    const auto whole = static_cast<qint64>(std::max(0.0, std::floor(seconds)));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// What a finished cut holds, judged from the file ffmpeg wrote rather than from its exit status.
struct Verdict {
    std::optional<QString> failure;
    QString note; // beside "Done": how the clip differs from its range
};

QCoro::Task<Verdict> check(std::optional<QString> ffprobe, QString clip, QString source, double start, double asked,
                           double slack, CancelToken cancel)
{
    if (!ffprobe)
        co_return Verdict{QStringLiteral("The clip could not be checked: ffprobe could not be found."), {}};
    const MediaProbe::DurationAndStream made = co_await MediaProbe::probeDurationAndStream(*ffprobe, clip, cancel);
    if (made.stream && made.duration >= asked - slack)
        co_return Verdict{};
    // Short or empty: what the original holds after the in point tells an original that ends sooner from one
    // that is damaged. A copy cut short keeps its whole length in its header, so only the clip can tell.
    const MediaProbe::DurationAndStream original =
        co_await MediaProbe::probeDurationAndStream(*ffprobe, source, cancel);
    qCWarning(mediaLog).noquote() << QStringLiteral(
                                         "cut %1 holds %2 s %3 of the %4 s asked from %5 s of %6, which lasts %7 s")
                                         .arg(QFileInfo(clip).fileName(), Numbers::format(made.duration, 3),
                                              made.stream ? QStringLiteral("of video") : QStringLiteral("and no video"),
                                              Numbers::format(asked, 3), Numbers::format(start, 3), source,
                                              Numbers::format(original.duration, 3));
    // An original whose length cannot be read says nothing of where it ends.
    const bool lasts = original.stream && original.duration > 0;
    if (lasts && original.duration - start < slack)
        co_return Verdict{endsBefore, {}};
    const double held = lasts ? std::min(asked, original.duration - start) : asked;
    if (made.stream && held < asked - slack && made.duration >= held - slack)
        co_return Verdict{std::nullopt, QStringLiteral("only %1s: the original ends at %2")
                                            .arg(Numbers::format(made.duration, 1), clock(original.duration))};
    co_return Verdict{damaged, {}};
}

// ffmpeg could not read the original at all: said as such when the file is there but holds no video ffprobe can
// read. Any other failure keeps ffmpeg's words.
QCoro::Task<bool> unreadable(std::optional<QString> ffprobe, QString source, CancelToken cancel)
{
    const QFileInfo info(source);
    if (!ffprobe || cancel.isCancelled() || !info.isFile() || !info.isReadable())
        co_return false;
    const MediaProbe::DurationAndStream original =
        co_await MediaProbe::probeDurationAndStream(*ffprobe, source, cancel);
    co_return !cancel.isCancelled() && (!original.stream || original.duration <= 0);
}

QString generatedName(const CutList& edl, qint64 seq)
{
    const QString number = QString::number(seq);
    return edl.slug.value_or(edl.id) + u'_' + (seq >= 0 ? number.rightJustified(2, u'0') : number) +
           QStringLiteral(".mp4");
}

} // namespace

const QString& videoEncoder()
{
    static const QString encoder = QStringLiteral("libx264");
    return encoder;
}

OriginalsIndex indexOriginals(const QString& folder, OriginalsIndex merging)
{
    const QFileInfo root(folder);
    if (!root.isDir() || !root.isReadable())
        return merging;
    // Without QDir::Hidden the iterator neither lists hidden entries nor walks into hidden folders.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        const QString extension = entry.suffix().toLower();
        if (extension != QStringLiteral("mp4") && extension != QStringLiteral("mov"))
            continue;
        const QString key = entry.completeBaseName().toLower();
        if (!merging.contains(key))
            merging.insert(key, entry.filePath());
    }
    return merging;
}

QList<CutPlanRow> planRows(const CutList& edl, const OriginalsIndex& index, const QString& outputFolder, bool force)
{
    QList<CutPlanRow> rows;
    rows.reserve(edl.items.size());
    const CutRecord::Folder record = CutRecord::read(outputFolder);
    for (const CutListItem& item : edl.items) {
        // Names come from the library server: each must name one file inside the output folder.
        const QString generated = OutputFile::safeName(generatedName(edl, item.seq), QString());
        const QString name = OutputFile::safeName(item.output.isEmpty() ? generated : item.output, generated);

        CutPlanRow row;
        row.item = item;
        row.outURL = QDir(outputFolder).filePath(name);
        if (item.source) {
            const auto found = index.constFind(item.source->toLower());
            if (found != index.constEnd())
                row.sourceURL = *found;
        }
        if (!item.start || !item.end || !(*item.end - *item.start > 0))
            row.status = CutPlanRow::Status::zeroDuration();
        else if (!row.sourceURL)
            row.status = CutPlanRow::Status::missingSource();
        else
            row.status = readyStatus(row, record, force);
        rows << row;
    }
    return rows;
}

QList<CutPlanRow> refreshRows(QList<CutPlanRow> rows, const OriginalsIndex& index, bool force)
{
    QHash<QString, CutRecord::Folder> records; // by folder
    for (CutPlanRow& row : rows) {
        if (row.status.kind() != CutPlanRow::Status::Kind::missingSource || !row.item.source)
            continue;
        const auto found = index.constFind(row.item.source->toLower());
        if (found == index.constEnd())
            continue;
        row.sourceURL = *found;
        const QString folder = QFileInfo(row.outURL).path();
        if (!records.contains(folder))
            records.insert(folder, CutRecord::read(folder));
        row.status = readyStatus(row, records.value(folder), force);
    }
    return rows;
}

QCoro::Task<QString> probeBitRate(std::optional<QString> ffprobe, QString path, CancelToken cancel)
{
    if (!ffprobe)
        co_return digits(fallbackBitRate);
    const std::optional<double> value = co_await MediaProbe::probeBitRate(*ffprobe, path, cancel);
    if (!value || std::isnan(*value))
        co_return digits(fallbackBitRate);
    if (*value <= minBitRate)
        co_return digits(minBitRate);
    co_return digits(std::min(*value, maxBitRate));
}

QStringList cutArguments(const QString& source, double start, double duration, bool fast, const QString& bitRate,
                         const QString& output)
{
    QStringList args{
        QStringLiteral("-nostdin"), QStringLiteral("-v"),        QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-ss"),      Numbers::format(start, 3),   QStringLiteral("-i"),    source,
        QStringLiteral("-t"),       Numbers::format(duration, 3)};
    if (fast)
        args << QStringLiteral("-c") << QStringLiteral("copy");
    else
        args << QStringLiteral("-c:v") << videoEncoder() << QStringLiteral("-b:v") << bitRate
             << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:a")
             << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k");
    args << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-progress")
         << QStringLiteral("pipe:1") << QStringLiteral("-nostats") << output;
    return args;
}

QCoro::Task<void> cut(QList<CutPlanRow> rows, bool fast, bool force, StatusCallback onStatus, CancelToken cancel)
{
    using Status = CutPlanRow::Status;
    const auto ffmpeg = ToolLocator::ffmpeg();
    if (!ffmpeg)
        co_return;
    const auto ffprobe = ToolLocator::ffprobe();
    const QString toolName = QFileInfo(*ffmpeg).fileName();

    const std::optional<QString> unusableFolder =
        rows.isEmpty() ? std::nullopt : folderProblem(QFileInfo(rows.first().outURL).path());

    for (int i = 0; i < rows.size(); ++i) {
        if (cancel.isCancelled())
            co_return;
        const CutPlanRow& row = rows[i];
        const Status::Kind kind = row.status.kind();
        if (kind != Status::Kind::pending && !(kind == Status::Kind::existing && force))
            continue;
        if (!row.sourceURL || !row.item.start)
            continue;

        onStatus(i, Status::cutting(0));

        double duration = row.item.end.value_or(0) - *row.item.start;
        if (!(duration >= 0))
            duration = 0;
        const QString temporary = OutputFile::temporaryPath(row.outURL);
        std::optional<QString> failure = unusableFolder ? unusableFolder : fileProblem(temporary, row.outURL);
        if (failure) {
            onStatus(i, Status::failed(*failure));
            continue;
        }
        // Not a conditional expression: GCC 12 destroys a co_await result inside one too early.
        QString bitRate;
        if (!fast)
            bitRate = co_await probeBitRate(ffprobe, *row.sourceURL, cancel);
        const QStringList arguments = cutArguments(*row.sourceURL, *row.item.start, duration, fast, bitRate, temporary);

        // Lines arrive on this thread, in order, and all before the run returns: none can follow the row's end.
        auto onLine = [&onStatus, i, duration](const QString& line) {
            if (duration > 0)
                MediaProbe::progressFraction(line, duration,
                                             [&](double fraction) { onStatus(i, Status::cutting(fraction)); });
        };

        OutputFile::hold(temporary);
        QString note;
        try {
            const ProcessResult result = co_await ProcessRunner::run(*ffmpeg, arguments, onLine, cancel);
            if (result.status == 0) {
                const double slack = fast ? copySlack : encodeSlack;
                const Verdict verdict =
                    co_await check(ffprobe, temporary, *row.sourceURL, *row.item.start, duration, slack, cancel);
                if (cancel.isCancelled())
                    failure = CancelledError().message();
                else
                    failure = verdict.failure;
                note = verdict.note;
                if (failure && !result.errorOutput.isEmpty())
                    qCWarning(mediaLog).noquote() << "ffmpeg said:" << result.errorOutput;
                if (!failure)
                    failure = OutputFile::commit(temporary, row.outURL);
                if (!failure)
                    CutRecord::note(row.outURL, row.item);
            } else if (!QFileInfo(*row.sourceURL).isFile()) {
                // Moved, renamed or its card pulled since the folder was read.
                qCWarning(mediaLog).noquote() << "cut from" << *row.sourceURL << "failed:" << result.errorOutput;
                failure = gone;
            } else if (const auto problem = OutputFile::writeProblem(result.errorOutput, row.outURL)) {
                failure = problem;
            } else {
                failure = ProcessError(toolName, result.status, result.errorOutput).message();
                const bool damagedOriginal = co_await unreadable(ffprobe, *row.sourceURL, cancel);
                if (damagedOriginal) {
                    qCWarning(mediaLog).noquote() << "cut from" << *row.sourceURL << "failed:" << *failure;
                    failure = damaged;
                }
            }
        } catch (const std::exception& error) {
            failure = describe(error);
        }

        if (failure) {
            OutputFile::discard(temporary);
            onStatus(i, Status::failed(*failure));
        } else {
            onStatus(i, Status::done(note));
        }
    }
}

} // namespace CutEngine
