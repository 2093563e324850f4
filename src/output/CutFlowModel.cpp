#include "output/CutFlowModel.h"

#include "app/FolderBookmarks.h"
#include "core/Defaults.h"
#include "core/Error.h"
#include "core/ErrorText.h"
#include "kit/VideoFailure.h"
#include "library/APIError.h"
#include "library/LibraryFailure.h"
#include "library/TransportError.h"
#include "media/OutputFile.h"
#include "media/ToolLocator.h"
#include "output/OutputLog.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;
using Kind = CutPlanRow::Status::Kind;

namespace {

const QString kFast = u"cut.fast"_s;
const QString kMakeStory = u"cut.makeStory"_s;
const QString kStoryVertical = u"cut.storyVertical"_s;
const QString kOriginals = u"cut.originals"_s;
const QString kOutputRoot = u"cut.outputRoot"_s;

std::optional<QString> folderSetting(const QString& key, Defaults& defaults)
{
    if (const auto url = resolveFolderBookmark(key, defaults))
        return url->toLocalFile();
    return std::nullopt;
}

int countOf(const QList<CutPlanRow>& rows, std::initializer_list<Kind> kinds)
{
    int n = 0;
    for (const CutPlanRow& row : rows)
        n += std::find(kinds.begin(), kinds.end(), row.status.kind()) != kinds.end();
    return n;
}

// The cut engine's view of a cut list: the same fields, copied.
CutList cutList(const EDL& edl)
{
    CutList list{edl.id, edl.slug, {}};
    for (const EDLItem& item : edl.items)
        list.items << CutListItem{item.seq, item.source, item.start, item.end, item.label, item.output};
    return list;
}

} // namespace

CutFlowModel::CutFlowModel(std::shared_ptr<const APIClient> client, Defaults& defaults, Desktop desktop,
                           QObject* parent)
    : QObject(parent), m_client(std::move(client)), m_defaults(defaults), m_desktop(std::move(desktop))
{
    m_fast = m_defaults.boolean(kFast, false);
    m_makeStory = m_defaults.boolean(kMakeStory, false);
    m_storyVertical = m_defaults.boolean(kStoryVertical, false);
    m_outputRoot = folderSetting(kOutputRoot, m_defaults);
    m_originalsFolder = folderSetting(kOriginals, m_defaults);
    m_random = [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
}

CutFlowModel::~CutFlowModel()
{
    // Posted: a download that the cancel ended at once would resume the run here and report into this model.
    m_run.token().cancelLater();
}

// ---- derived values

std::optional<QString> CutFlowModel::storyName() const
{
    QString name = u"reel"_s;
    if (m_edl)
        name = m_edl->slug.value_or(m_edl->id);
    // The name comes from the server: it must name one folder inside the save folder.
    return OutputFile::safeName(name, u"reel"_s);
}

std::optional<QString> CutFlowModel::reelOutputFolder() const
{
    if (!m_outputRoot)
        return std::nullopt;
    return QDir(*m_outputRoot).filePath(*storyName());
}

std::optional<QString> CutFlowModel::storyOutputURL() const
{
    const auto folder = reelOutputFolder();
    if (!folder)
        return std::nullopt;
    return QDir(*folder).filePath(*storyName() + u"_story"_s + (m_storyVertical ? u"_vertical"_s : QString()) +
                                  u".mp4"_s);
}

int CutFlowModel::pendingCount() const
{
    return countOf(m_rows, {Kind::pending});
}

int CutFlowModel::missingCount() const
{
    return countOf(m_rows, {Kind::missingSource});
}

int CutFlowModel::doneCount() const
{
    return countOf(m_rows, {Kind::done});
}

int CutFlowModel::stitchableCount() const
{
    return countOf(m_rows, {Kind::existing, Kind::done});
}

bool CutFlowModel::canRun() const
{
    return pendingCount() > 0 || (m_makeStory && stitchableCount() > 0);
}

// ---- loading and planning

void CutFlowModel::startLoadingReels(bool quietly)
{
    // A quiet load gives way to a load whose stories are still to come, whose failure the pilot must read.
    if (quietly && m_storiesAwaited)
        return;
    m_tasks.add(loadReels(quietly));
}

void CutFlowModel::startSelectingReel(ProjectSummary reel)
{
    m_tasks.add(selectReel(std::move(reel)));
}

void CutFlowModel::askForOriginals(bool additional)
{
    m_tasks.add(pickOriginals(additional));
}

void CutFlowModel::askForOutputRoot()
{
    m_tasks.add(pickOutputRoot());
}

QString CutFlowModel::requestFailure(const std::exception& error)
{
    if (!dynamic_cast<const TransportError*>(&error))
        return describe(error);
    // Qt's own words name neither the server nor what to do.
    qCWarning(outputLog).noquote() << "request failed:" << describe(error);
    return VideoFailure::reason(LibraryFailure::of(error), VideoFailure::Subject::list);
}

QCoro::Task<void> CutFlowModel::loadReels(bool quietly)
{
    // The window loads when it shows and again when it is brought back: a newer load replaces an older one.
    const TaskSet::Latest ticket = m_tasks.overtake("reels");
    QPointer<CutFlowModel> self(this);
    const auto client = m_client;
    const CancelToken cancel = ticket.token();
    m_storiesAwaited = !quietly;
    try {
        QList<ProjectSummary> reels = co_await client->fetchProjects(cancel);
        if (!self || !ticket.current())
            co_return;
        m_storiesAwaited = false;
        m_reels = std::move(reels);
        Q_EMIT reelsChanged();
    } catch (const std::exception& e) {
        if (!self || !ticket.current())
            co_return;
        m_storiesAwaited = false;
        if (!quietly)
            setError(u"Couldn't load stories: "_s + requestFailure(e));
    }
    QStringList tracks;
    try {
        tracks = co_await client->fetchMusicTracks(cancel);
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "loadReels failed:" << describe(e);
        tracks.clear();
    }
    if (!self || !ticket.current())
        co_return;
    m_tracks = tracks;
    Q_EMIT tracksChanged();
}

QCoro::Task<void> CutFlowModel::selectReel(ProjectSummary reel)
{
    const TaskSet::Latest ticket = m_tasks.overtake("select");
    m_selectedReel = reel;
    // The old cut list goes at once, so nothing plans it while the new one loads.
    m_edl.reset();
    Q_EMIT selectionChanged();
    setRows({});
    setStitch(StitchState::idle());
    const auto client = m_client;
    std::optional<EDL> loaded;
    try {
        loaded = co_await client->fetchEDL(reel.id, ticket.token());
    } catch (const APIError& e) {
        if (!ticket.current())
            co_return;
        if (e.kind() != APIError::Kind::status || e.statusCode() != 404) {
            setError(u"Couldn't fetch the cut list: "_s + requestFailure(e));
            co_return;
        }
        // Deleted since the list was loaded: it goes from the list too.
        m_reels.removeIf([&](const ProjectSummary& listed) { return listed.id == reel.id; });
        Q_EMIT reelsChanged();
        setError(u"“"_s + reel.title + u"” is no longer in your library."_s);
        co_return;
    } catch (const std::exception& e) {
        if (ticket.current())
            setError(u"Couldn't fetch the cut list: "_s + requestFailure(e));
        co_return;
    }
    if (!ticket.current())
        co_return;
    m_edl = std::move(loaded);
    Q_EMIT selectionChanged();
    if (m_originalsFolder) {
        const QStringList folders{*m_originalsFolder};
        co_await reindex(folders, false);
        co_return;
    }
    replanOrDefer(false);
}

void CutFlowModel::replan(bool refresh)
{
    if (!m_edl)
        return;
    if (refresh && !m_rows.isEmpty()) {
        // Same rows, same plan: a run's reports still find theirs.
        m_rows = CutEngine::refreshRows(m_rows, m_index, m_force);
        Q_EMIT rowsChanged();
        return;
    }
    const auto folder = reelOutputFolder();
    if (!folder) {
        setRows({});
        return;
    }
    // What a cut into this folder that was killed left behind goes before the folder is looked at.
    OutputFile::sweep(*folder);
    setRows(CutEngine::planRows(cutList(*m_edl), m_index, *folder, m_force));
}

void CutFlowModel::replanOrDefer(bool refresh)
{
    if (m_running && !m_runAfterIndex) {
        // A full re-plan wins over a refresh.
        m_deferredReplan = m_deferredReplan.has_value() ? (*m_deferredReplan && refresh) : refresh;
        return;
    }
    replan(refresh);
}

void CutFlowModel::setRows(QList<CutPlanRow> rows)
{
    m_rows = std::move(rows);
    ++m_planGeneration;
    Q_EMIT rowsChanged();
}

// ---- folders

QCoro::Task<void> CutFlowModel::pickOriginals(bool additional)
{
    if (!m_desktop.pickFolder)
        co_return;
    QPointer<CutFlowModel> self(this);
    const QString message = additional ? u"Pick another folder to search for the missing originals"_s
                                       : u"Pick the drive or folder holding the full-res DJI originals"_s;
    // A named task: GCC 12 loses the value of a temporary awaited in place.
    QCoro::Task<std::optional<QString>> panel = m_desktop.pickFolder(message, false);
    const std::optional<QString> folder = co_await std::move(panel);
    if (!self || !folder || folder->isEmpty())
        co_return;
    if (additional)
        searchAnotherFolder(*folder);
    else
        useOriginalsFolder(*folder);
}

void CutFlowModel::useOriginalsFolder(const QString& folder)
{
    m_originalsFolder = folder;
    saveFolderBookmark(QUrl::fromLocalFile(folder), kOriginals, m_defaults);
    Q_EMIT foldersChanged();
    m_index.clear();
    m_tasks.add(reindex({folder}, false));
}

void CutFlowModel::offerOriginalsFolder(const QString& folder)
{
    if (m_originalsFolder || !QFileInfo(folder).isDir())
        return;
    m_originalsFolder = QDir(folder).absolutePath();
    Q_EMIT foldersChanged();
}

void CutFlowModel::searchAnotherFolder(const QString& folder)
{
    m_tasks.add(reindex({folder}, true));
}

QCoro::Task<void> CutFlowModel::reindex(QStringList folders, bool merge)
{
    QPointer<CutFlowModel> self(this);
    const TaskSet::Latest ticket = m_tasks.overtake("index");
    CutEngine::OriginalsIndex base = merge ? m_index : CutEngine::OriginalsIndex();
    auto walk = [folders, base]() mutable {
        for (const QString& folder : folders)
            base = CutEngine::indexOriginals(folder, std::move(base));
        return base;
    };
    QFuture<CutEngine::OriginalsIndex> walking = QtConcurrent::run(std::move(walk));
    ++m_indexing;
    CutEngine::OriginalsIndex found = co_await walking;
    if (!self)
        co_return;
    --m_indexing;
    // Overlapping indexings: the newest one started wins; every one counts itself out.
    if (ticket.current()) {
        m_index = std::move(found);
        m_indexCount = int(m_index.size());
        Q_EMIT indexCountChanged();
        replanOrDefer(merge);
    }
    indexingEnded();
}

QCoro::Task<void> CutFlowModel::pickOutputRoot()
{
    if (!m_desktop.pickFolder)
        co_return;
    QPointer<CutFlowModel> self(this);
    const QString message = u"Pick the folder where the cut clips (and story video) should be saved"_s;
    // A named task: GCC 12 loses the value of a temporary awaited in place.
    QCoro::Task<std::optional<QString>> panel = m_desktop.pickFolder(message, true);
    const std::optional<QString> folder = co_await std::move(panel);
    if (!self || !folder || folder->isEmpty())
        co_return;
    useOutputRoot(*folder);
}

void CutFlowModel::useOutputRoot(const QString& folder)
{
    if (folder != m_outputRoot)
        forgetStoryVideo();
    m_outputRoot = folder;
    saveFolderBookmark(QUrl::fromLocalFile(folder), kOutputRoot, m_defaults);
    Q_EMIT foldersChanged();
    replanOrDefer(false);
}

void CutFlowModel::followOutputRoot()
{
    // A folder that is no longer stored leaves the one this window has.
    const std::optional<QString> stored = folderSetting(kOutputRoot, m_defaults);
    if (!stored || stored == m_outputRoot || (m_running && !m_runAfterIndex))
        return;
    forgetStoryVideo();
    m_outputRoot = stored;
    Q_EMIT foldersChanged();
    replanOrDefer(false);
}

void CutFlowModel::forgetStoryVideo()
{
    // What the bar says of the last story video belongs to the folder it was made in; one being made goes on there.
    if (m_stitch.kind == StitchState::Kind::done || m_stitch.kind == StitchState::Kind::failed)
        setStitch(StitchState::idle());
}

// ---- options

void CutFlowModel::setFast(bool value)
{
    m_fast = value;
    m_defaults.set(kFast, value);
    Q_EMIT optionsChanged();
    replanOrDefer(false);
}

void CutFlowModel::setForce(bool value)
{
    m_force = value;
    Q_EMIT optionsChanged();
    replanOrDefer(false);
}

void CutFlowModel::setMakeStory(bool value)
{
    m_makeStory = value;
    m_defaults.set(kMakeStory, value);
    Q_EMIT optionsChanged();
}

void CutFlowModel::setStoryVertical(bool value)
{
    m_storyVertical = value;
    m_defaults.set(kStoryVertical, value);
    Q_EMIT optionsChanged();
}

void CutFlowModel::setTrack(const QString& value)
{
    m_track = value;
    Q_EMIT optionsChanged();
}

void CutFlowModel::clearPlan()
{
    m_edl.reset();
    Q_EMIT selectionChanged();
    setRows({});
}

void CutFlowModel::clearError()
{
    setError(std::nullopt);
}

// ---- state setters

void CutFlowModel::setStitch(StitchState state)
{
    if (m_stitch == state)
        return;
    m_stitch = std::move(state);
    Q_EMIT stitchChanged();
}

void CutFlowModel::setRunning(bool value)
{
    if (m_running == value)
        return;
    m_running = value;
    Q_EMIT runningChanged();
}

void CutFlowModel::setError(std::optional<QString> text)
{
    m_error = std::move(text);
    Q_EMIT errorChanged();
}

void CutFlowModel::setToolProblem(std::optional<QString> text)
{
    if (m_toolProblem == text)
        return;
    m_toolProblem = std::move(text);
    Q_EMIT toolProblemChanged();
}

// ---- reveal

void CutFlowModel::revealReelFolder()
{
    if (const auto folder = reelOutputFolder(); folder && m_desktop.reveal) {
        m_tasks.add(reveal(*folder));
    }
}

void CutFlowModel::revealStoryVideo()
{
    if (m_stitch.kind == StitchState::Kind::done && m_desktop.reveal) {
        m_tasks.add(reveal(m_stitch.file));
    }
}

QCoro::Task<void> CutFlowModel::reveal(QString path)
{
    QPointer<CutFlowModel> self(this);
    // A named task: GCC 12 loses the value of a temporary awaited in place.
    QCoro::Task<bool> shown = m_desktop.reveal(path);
    const bool answered = co_await std::move(shown);
    if (!self || answered)
        co_return;
    const QFileInfo info(path);
    Q_EMIT self->revealUnanswered(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}
