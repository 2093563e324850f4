// The player model's marking and clip actions.
#include "core/ErrorText.h"
#include "core/Text.h"
#include "library/StoryLanes.h"
#include "player/PlayerClipBook.h"
#include "player/PlayerLog.h"
#include "player/PlayerModel.h"

#include <QPointer>
#include <QTimer>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

// Toast texts compared by showToast's timer. addedToast is followed by the story's title.
const QString PlayerModel::savedToast = u"Clip saved"_s;
const QString PlayerModel::deletedToast = u"Deleted"_s;
const QString PlayerModel::keptToast = u"Kept — it's your clip now"_s;
const QString PlayerModel::tossedToast = u"Tossed — won't be suggested again"_s;
const QString PlayerModel::saveFailedToast = u"Save failed — check connection"_s;
const QString PlayerModel::addedToast = u"Added to "_s;
const QString PlayerModel::addFailedToast = u"Couldn’t add to story"_s;
const QString PlayerModel::goneText = u"This flight is no longer in your library."_s;

// One queued clip-list change, with the toast shown when it saves and the undo run when it is
// refused.
struct PlayerModel::Edit {
    PlayerClipBook::Change change;
    QString successToast;
    // What to put back when the change could not even be tried.
    std::function<void(PlayerModel&)> refused;
};

namespace {

double playerTime(const IPlayer& player)
{
    // A NaN or infinite player time counts as 0 for marking.
    const double t = player.currentTime();
    return std::isfinite(t) ? t : 0.0;
}

// Removes every clip of that identifier; the list is saved even when none matched.
PlayerClipBook::Change removeAll(const QString& id)
{
    return [id](PlayerClipBook& book) {
        book.mutableClips().removeIf([&id](const Clip& c) { return c.id == id; });
        return true;
    };
}

} // namespace

// Marking

void PlayerModel::markInNow()
{
    const double t = playerTime(*m_player);
    // A new in mark at or after the out mark drops the out mark: with out at 20, marking in at 25
    // leaves in 25 and no out.
    setMarks(t, m_markOut && t >= *m_markOut ? std::nullopt : m_markOut);
}

void PlayerModel::markOutNow()
{
    if (!m_markIn)
        return;
    const double t = playerTime(*m_player);
    // An out mark is taken only strictly after the in mark. Otherwise nothing changes and playback
    // goes on.
    if (t > *m_markIn) {
        setMarks(m_markIn, t);
        m_player->pause();
    }
}

void PlayerModel::setMarkIn(std::optional<double> seconds)
{
    setMarks(seconds, m_markOut);
}

void PlayerModel::setMarkOut(std::optional<double> seconds)
{
    setMarks(m_markIn, seconds);
}

void PlayerModel::setMarks(std::optional<double> in, std::optional<double> out)
{
    // Unchanged marks emit nothing, so marksChanged means a real change.
    if (in == m_markIn && out == m_markOut)
        return;
    m_markIn = in;
    m_markOut = out;
    Q_EMIT marksChanged();
}

// Clip actions

void PlayerModel::saveClip(const QString& label)
{
    // Needs both marks with out after in; the negated test also rejects NaN.
    if (!m_markIn || !m_markOut || !(*m_markOut > *m_markIn))
        return;
    const double in = *m_markIn;
    const double out = *m_markOut;
    const QString name = Text::trimSpacesAndTabs(label);
    // The marks are cleared and playback resumes at once; the save itself runs later in the book's
    // lane.
    setMarks(std::nullopt, std::nullopt);
    m_player->play();
    auto edit = std::make_shared<Edit>();
    edit->change = [in, out, name](PlayerClipBook& book) {
        Clip clip;
        clip.id = book.freshId(book.clips().size() + 1, in);
        clip.start = in;
        clip.end = out;
        clip.label = name;
        book.mutableClips().append(std::move(clip));
        return true;
    };
    edit->successToast = savedToast;
    // The range comes back so that the clip can be saved again, unless a new one was marked meanwhile.
    edit->refused = [in, out](PlayerModel& model) {
        if (!model.m_markIn && !model.m_markOut)
            model.setMarks(in, out);
    };
    startEdit(std::move(edit));
}

void PlayerModel::deleteClip(const Clip& clip)
{
    auto edit = std::make_shared<Edit>();
    edit->change = removeAll(clip.id);
    edit->successToast = deletedToast;
    startEdit(std::move(edit));
}

void PlayerModel::keepClip(const Clip& clip)
{
    auto edit = std::make_shared<Edit>();
    edit->change = [id = clip.id](PlayerClipBook& book) {
        QList<Clip>& clips = book.mutableClips();
        const auto it = std::find_if(clips.begin(), clips.end(), [&id](const Clip& c) { return c.id == id; });
        // False when no clip with that id is left in the list. Clearing isAuto makes the clip
        // count as the pilot's own.
        if (it == clips.end())
            return false;
        it->isAuto.reset();
        return true;
    };
    edit->successToast = keptToast;
    startEdit(std::move(edit));
}

void PlayerModel::tossClip(const Clip& clip)
{
    auto edit = std::make_shared<Edit>();
    // The same removal as deleteClip; only the toast differs.
    edit->change = removeAll(clip.id);
    edit->successToast = tossedToast;
    startEdit(std::move(edit));
}

void PlayerModel::startEdit(std::shared_ptr<Edit> edit)
{
    m_tasks.add(runEdit(std::move(edit)));
}

QCoro::Task<void> PlayerModel::runEdit(std::shared_ptr<Edit> edit)
{
    QPointer<PlayerModel> self(this);
    const std::shared_ptr<PlayerClipBook> book = m_book;
    const std::shared_ptr<const APIClient> client = m_client;
    const QString flightId = m_flight.id;
    auto outcome = std::make_shared<PlayerClipBook::Outcome>();
    // The change is queued with its own outcome, which the book fills in when the change is
    // applied and saved.
    book->enqueue(edit->change, outcome);
    // Each save holds a ticket under "save" until it has ended, and the model is saving while any does. Saves take
    // no token, so overtaking one cancels nothing.
    TaskSet::Latest saving = m_tasks.overtake("save");
    setSaving(true);

    SerialLane::Turn turn = co_await book->lane().next();
    // An earlier turn's settle may already have handled this change and marked it done; only
    // otherwise does this turn settle the book.
    if (!outcome->done)
        co_await PlayerClipBook::settle(book, client, flightId);
    // The turn and the "save" ticket are released before the model is checked, so later saves
    // proceed even after the model is gone.
    turn.release();
    saving = {};
    if (!self || self->m_closing)
        co_return;
    // Saving stays true while another save still holds its ticket.
    self->setSaving(self->m_tasks.running("save"));
    // Gone takes precedence over refused, and refused over changed. An outcome with none of them
    // shows no toast.
    if (outcome->gone) {
        // Not the connection: the flight is no longer in the library, which the screen says in place of a toast.
        self->flightDeleted(flightId);
    } else if (outcome->refused) {
        if (edit->refused)
            edit->refused(*self);
        self->showToast(saveFailedToast);
    } else if (outcome->changed) {
        self->showToast(outcome->saved ? edit->successToast : saveFailedToast);
    }
}

void PlayerModel::addToStory(const Clip& clip, const ProjectSummary& reel)
{
    m_tasks.add(runAddToStory(clip, reel));
}

QCoro::Task<void> PlayerModel::runAddToStory(Clip clip, ProjectSummary reel)
{
    QPointer<PlayerModel> self(this);
    const std::shared_ptr<const APIClient> client = m_client;
    const QString flightId = m_flight.id;
    // The story's lane: its editor's saves and other adds read and write the same items.
    const std::shared_ptr<SerialLane> lane = StoryLanes::shared().lane(reel.id);
    SerialLane::Turn turn = co_await lane->next();
    bool added = false;
    try {
        Project project = co_await client->fetchProject(reel.id);
        project.items.append(ReelItem(flightId, clip.id, clip.start, clip.end, clip.label));
        co_await client->updateProject(project);
        // Set only after both calls succeed; any std::exception from either leaves it false and
        // gives the failure toast.
        added = true;
    } catch (const std::exception& e) {
        qCWarning(playerLog).noquote() << "runAddToStory failed:" << describe(e);
    }
    turn.release();
    // The toast is shown only to a model that is still alive and not being destroyed.
    if (self && !self->m_closing)
        self->showToast(added ? addedToast + reel.title : addFailedToast);
}

// Toasts

void PlayerModel::showToast(const QString& text)
{
    setToast(text);
    // The timer is parented to the model, and it clears only its own text: "Clip saved" followed a
    // second later by "Deleted" leaves "Deleted" until its own timer fires.
    QTimer::singleShot(m_toastDelay, this, [this, text] {
        if (m_toast == text)
            setToast(std::nullopt);
    });
}

void PlayerModel::setToast(std::optional<QString> text)
{
    // Re-setting the same text emits nothing.
    if (m_toast == text)
        return;
    m_toast = std::move(text);
    Q_EMIT toastChanged();
}

void PlayerModel::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged(saving);
}
