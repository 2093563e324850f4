// The cutting run and the story video of CutFlowModel.
#include "output/CutFlowModel.h"

#include "core/Error.h"
#include "core/ErrorText.h"
#include "library/TransportError.h"
#include "media/OutputFile.h"
#include "media/StoryStitcher.h"
#include "media/ToolLocator.h"
#include "output/OutputLog.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

using namespace Qt::StringLiterals;
using Kind = CutPlanRow::Status::Kind;

namespace {

QString encodedPath(const QString& path)
{
    QStringList segments;
    for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts))
        segments << APIClient::pathSegment(segment);
    return segments.join(u'/');
}

void removeTemporaryFile(const std::optional<QString>& file)
{
    if (file)
        QFile::remove(*file);
}

QString missingTools(const QString& names)
{
    return names + u" could not be found. Install the “ffmpeg” package or point ALTIVARDEN_FFMPEG and "
                   u"ALTIVARDEN_FFPROBE at the tools."_s;
}

// A failed story video in the pilot's words; what the tools said goes to the log.
QString storyFailure(const std::exception& e, const QString& output)
{
    using StoryStitcher::StitchError;
    using Reason = StitchError::Reason;
    if (const auto* stitch = dynamic_cast<const StitchError*>(&e)) {
        qCWarning(outputLog).noquote() << "story video failed:" << stitch->message();
        switch (stitch->reason()) {
        case Reason::toolsMissing:
            return missingTools(u"ffmpeg or ffprobe"_s);
        case Reason::noClips:
            return u"No cut clips to stitch"_s;
        case Reason::unreadableClip:
            return u"“%1” is damaged or incomplete. Cut it again with “Re-cut existing” on."_s.arg(
                QFileInfo(stitch->detail()).fileName());
        case Reason::incomplete:
            return u"The story video came out short: a clip is damaged or incomplete. Cut again with “Re-cut "
                   u"existing” on."_s;
        case Reason::notSaved:
            return u"The story video could not be saved: "_s + stitch->detail() + u'.';
        }
    }
    if (const auto* process = dynamic_cast<const ProcessError*>(&e)) {
        qCWarning(outputLog).noquote() << "story video failed:" << process->tool() << "exited" << process->status()
                                       << "saying:" << process->errorOutput();
        return OutputFile::writeProblem(process->errorOutput(), output)
            .value_or(u"The story video could not be made from these clips."_s);
    }
    return describe(e);
}

constexpr double kCrossfade = 0.5;
constexpr double kFade = 0.75;

} // namespace

bool CutFlowModel::toolsReady()
{
    // Without these the engine and the stitcher would quietly do nothing; say so instead.
    const auto ffmpeg = ToolLocator::find(u"ffmpeg"_s, u"ALTIVARDEN_FFMPEG"_s);
    const auto ffprobe = ToolLocator::find(u"ffprobe"_s, u"ALTIVARDEN_FFPROBE"_s);
    QStringList missing;
    if (!ffmpeg)
        missing << u"ffmpeg"_s;
    // ffprobe checks every cut clip and the story video: without it nothing can be said to be done.
    if (!ffprobe)
        missing << u"ffprobe"_s;
    if (missing.isEmpty()) {
        setToolProblem(std::nullopt);
        return true;
    }
    setToolProblem(missingTools(missing.join(u" and "_s)));
    return false;
}

void CutFlowModel::run()
{
    if (m_running)
        return;
    // The clips go where the pilot chose last, also when that was in Settings after this window opened.
    followOutputRoot();
    if (!toolsReady())
        return;
    setRunning(true);
    setStitch(StitchState::idle());
    // A plan whose originals are still being searched for is half found: cut it once the search is over.
    if (m_indexing > 0) {
        m_runAfterIndex = true;
        return;
    }
    startRun();
}

void CutFlowModel::indexingEnded()
{
    if (m_indexing > 0 || !m_runAfterIndex)
        return;
    m_runAfterIndex = false;
    if (canRun())
        startRun();
    else
        setRunning(false);
}

bool CutFlowModel::stands(const TaskSet::Latest& run)
{
    return run.current() && !run.token().isCancelled();
}

void CutFlowModel::startRun()
{
    m_run = m_tasks.overtake("run");
    m_runPlanGeneration = m_planGeneration;
    m_workerActive = true;
    // A worker stopped a moment ago may still be ending its ffmpeg: the new run waits for it, so two cuts never
    // run side by side.
    std::optional<QCoro::Task<void>> previous = std::move(m_worker);
    m_worker.reset();
    m_worker = work(std::move(previous), m_run, m_rows, m_fast, m_force);
}

void CutFlowModel::stop()
{
    if (!m_running)
        return;
    if (m_runAfterIndex) {
        m_runAfterIndex = false;
        setRunning(false);
        return;
    }
    m_run.token().cancel(); // the stopped run's last reports are dropped
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].status.kind() == Kind::cutting)
            setRowStatus(CutPlanRow::Status::pending(), i);
    if (m_stitch.kind == StitchState::Kind::running)
        setStitch(StitchState::idle());
    setRunning(false);
    endRun();
}

void CutFlowModel::endRun()
{
    if (!m_deferredReplan)
        return;
    const bool refresh = *m_deferredReplan;
    m_deferredReplan.reset();
    replan(refresh);
}

void CutFlowModel::setRowStatus(const CutPlanRow::Status& status, int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    m_rows[index].status = status;
    Q_EMIT rowStatusChanged(index);
}

QCoro::Task<void> CutFlowModel::work(std::optional<QCoro::Task<void>> previous, TaskSet::Latest run,
                                     QList<CutPlanRow> snapshot, bool fast, bool force)
{
    QPointer<CutFlowModel> self(this);
    const CancelToken cancel = run.token();
    if (previous)
        co_await std::move(*previous);
    if (self && !cancel.isCancelled()) {
        // Reports belong to this run and this plan; anything later is dropped.
        auto onStatus = [self, run](int index, const CutPlanRow::Status& status) {
            if (self && stands(run) && self->m_planGeneration == self->m_runPlanGeneration)
                self->setRowStatus(status, index);
        };
        co_await CutEngine::cut(std::move(snapshot), fast, force, onStatus, cancel);
    }
    if (self && stands(run) && m_makeStory)
        co_await makeStoryVideo(run);
    if (!self)
        co_return;
    if (stands(run)) {
        setRunning(false);
        endRun();
    }
    // The last worker, stopped or not: a newer run's worker waits for this one and reports its own end.
    if (run.current()) {
        m_workerActive = false;
        Q_EMIT workerFinished();
    }
}

std::optional<QString> CutFlowModel::resolveMusicTrack() const
{
    if (m_track == u"none"_s)
        return std::nullopt;
    if (m_track == u"random"_s) {
        if (m_tracks.isEmpty())
            return std::nullopt;
        return m_tracks.at(m_random(int(m_tracks.size())));
    }
    return m_track;
}

QString CutFlowModel::musicBedName(const QString& track)
{
    // The extension comes from the server: only letters and digits of it name the file.
    QString extension;
    for (QChar c : QFileInfo(track).suffix())
        if (c.isLetterOrNumber() && c.unicode() < 128)
            extension += c;
    return u"story_bed_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + extension;
}

void CutFlowModel::reportStitchProgress(const TaskSet::Latest& run, double progress)
{
    if (stands(run) && m_stitch.kind == StitchState::Kind::running)
        setStitch(StitchState::running(progress));
}

QCoro::Task<void> CutFlowModel::makeStoryVideo(TaskSet::Latest run)
{
    QPointer<CutFlowModel> self(this);
    const CancelToken cancel = run.token();
    QStringList clips;
    for (const CutPlanRow& row : m_rows)
        if (row.status.kind() == Kind::existing || row.status.kind() == Kind::done)
            clips << row.outURL;
    if (clips.isEmpty()) {
        setStitch(StitchState::failed(u"No cut clips to stitch"_s));
        co_return;
    }
    const std::optional<QString> output = storyOutputURL();
    if (!output) {
        setStitch(StitchState::failed(u"Choose a save folder first"_s));
        co_return;
    }
    setStitch(StitchState::running(0));
    const std::optional<QString> track = resolveMusicTrack();
    const bool vertical = m_storyVertical;
    const auto client = m_client;
    auto progress = [self, run](double value) {
        if (self)
            self->reportStitchProgress(run, value);
    };

    // The stitcher writes beside the output and replaces it only on success, so a failed or stopped video
    // leaves an earlier good one in place.
    std::optional<QString> bed;
    std::optional<QString> failure;
    try {
        if (track) {
            const QString path = u"music/"_s + encodedPath(*track);
            const QString name = musicBedName(*track);
            QString local = co_await client->download(path, name, cancel);
            bed = std::move(local);
        }
        co_await StoryStitcher::stitch(clips, bed, *output, vertical, kCrossfade, kFade, progress, cancel);
    } catch (const TransportError& e) {
        failure = requestFailure(e); // the music bed's download
    } catch (const std::exception& e) {
        failure = storyFailure(e, *output);
    }
    removeTemporaryFile(bed);
    if (!self || !stands(run))
        co_return;
    if (!failure)
        setStitch(StitchState::done(*output));
    else if (cancel.isCancelled())
        setStitch(StitchState::idle());
    else
        setStitch(StitchState::failed(*failure));
}
