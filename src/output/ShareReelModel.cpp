/*
 * Holds the share-sheet state for one story video and runs its network requests as coroutines kept
 * in m_tasks. open() starts obtainLink and loadAIFlag together under m_token, which close()
 * cancels. obtainLink finds the server's link for this reel and render, or else creates one. Saves
 * and revokes are added without m_token, so close() does not stop them. Each coroutine copies the
 * client and onChange before its first co_await and checks a QPointer to itself afterwards, so a
 * result that lands after the model is destroyed still reaches onChange through
 * reportWithoutModel. m_knownToken records which link the opener has been told of.
 */
#include "output/ShareReelModel.h"

#include "core/ErrorText.h"
#include "core/Text.h"
#include "library/APIClient.h"
#include "library/APIError.h"
#include "output/OutputLog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Only an HTTP status of 404 counts as gone; network errors and other statuses are plain failures.
bool isGone(const APIError& error)
{
    return error.kind() == APIError::Kind::status && error.statusCode() == 404;
}

} // namespace

std::shared_ptr<ShareReelModel> ShareReelModel::make(std::shared_ptr<const APIClient> client, QString reelId,
                                                     QString renderId, std::optional<ReelShare> existing,
                                                     OnChange onChange, std::chrono::milliseconds toastDelay)
{
    // The constructor is private, so make() calls new directly; std::make_shared could not reach
    // it.
    return std::shared_ptr<ShareReelModel>(new ShareReelModel(std::move(client), std::move(reelId), std::move(renderId),
                                                              std::move(existing), std::move(onChange), toastDelay));
}

ShareReelModel::ShareReelModel(std::shared_ptr<const APIClient> client, QString reelId, QString renderId,
                               std::optional<ReelShare> existing, OnChange onChange,
                               std::chrono::milliseconds toastDelay)
    : m_client(std::move(client)), m_reelId(std::move(reelId)), m_renderId(std::move(renderId)),
      m_onChange(std::move(onChange)), m_toast(nullptr, toastDelay)
{
    // A link the opener already has is shown at once and recorded as known, so obtainLink reports
    // it again only if the server's token differs.
    if (existing) {
        m_share = existing;
        m_knownToken = existing->token;
        fillEdits(*existing);
    }
}

ShareReelModel::~ShareReelModel() = default;

void ShareReelModel::setEditTitle(const QString& text)
{
    // std::exchange stores the new text and returns the old one, so changed fires only on a real
    // change; setting the same text again emits nothing.
    if (std::exchange(m_editTitle, text) != text)
        Q_EMIT changed();
}

void ShareReelModel::setEditDesc(const QString& text)
{
    if (std::exchange(m_editDesc, text) != text)
        Q_EMIT changed();
}

bool ShareReelModel::hasUnsavedEdits() const
{
    if (!m_share)
        return false;
    // Only the trimmed fields are compared, so trailing spaces or tabs alone never show Save; a
    // missing title or description on the link compares as empty, and with no link there is
    // nothing to be unsaved.
    return Text::trimSpacesAndTabs(m_editTitle) != m_share->title.value_or(QString()) ||
           Text::trimSpacesAndTabs(m_editDesc) != m_share->description.value_or(QString());
}

QString ShareReelModel::countsLine(qint64 views, qint64 hearts)
{
    QStringList parts;
    // Worked: views 0 and hearts 0 give "Not viewed yet"; views 1 and hearts 3 give "1 view · 3
    // ❤"; a heart count of 0 or below is left out.
    parts << (views == 0 ? u"Not viewed yet"_s : QString::number(views) + (views == 1 ? u" view"_s : u" views"_s));
    if (hearts > 0)
        parts << QString::number(hearts) + u" \u2764"_s;
    return parts.join(u" · "_s);
}

QString ShareReelModel::suggestText() const
{
    if (m_suggesting)
        return u"Thinking…"_s;
    return m_suggestions.isEmpty() ? u"Suggest for me"_s : u"Try another"_s;
}

void ShareReelModel::open()
{
    // Repeated show events start the reads only once, and never after close().
    if (m_opened || m_closed)
        return;
    m_opened = true;
    // close() ends both reads.
    m_tasks.add(obtainLink(m_token, false), m_token);
    m_tasks.add(loadAIFlag(m_token), m_token);
}

void ShareReelModel::close()
{
    // m_closed also keeps linkGone from starting a new lookup once the sheet is closed.
    m_closed = true;
    m_token.cancel();
}

QCoro::Task<void> ShareReelModel::obtainLink(CancelToken token, bool keepFields)
{
    // A second call while one runs returns at once, so retry() or linkGone() cannot start two
    // lookups; every later path that still has the model clears m_obtaining.
    if (m_obtaining)
        co_return;
    // After any suspension this object may be destroyed; only these copies and the QPointer stay
    // usable.
    QPointer<ShareReelModel> self(this);
    const auto client = m_client;
    const OnChange onChange = m_onChange;
    m_obtaining = true;

    // The video's link as the server has it now: the first one it lists.
    std::optional<QList<ReelShare>> all;
    try {
        // A failed fetch leaves `all` empty, which below means the list could not be read, not
        // that it held no link.
        all = co_await client->fetchShares(token);
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "obtainLink failed:" << describe(e);
        all.reset();
    }
    if (!self)
        co_return;
    // A cancelled lookup changes nothing and never goes on to create a link.
    if (token.isCancelled()) {
        m_obtaining = false;
        co_return;
    }
    std::optional<ReelShare> found;
    if (all) {
        for (const ReelShare& link : std::as_const(*all)) {
            // The first link matching both the reel and the render wins; any later duplicates are
            // ignored.
            if (link.projectId == m_reelId && link.renderId == m_renderId) {
                found = link;
                break;
            }
        }
    }
    if (found) {
        m_obtaining = false;
        const bool sameLink = m_share && m_share->token == found->token;
        // The fields are refilled unless keepFields is set, or unless the same link is already
        // shown with unsaved edits; so a typed title over an unchanged token survives the refresh.
        take(*found, !keepFields && (!sameLink || !hasUnsavedEdits()));
        // The opener hears of the link only when its token differs from the one it last knew.
        if (m_knownToken != found->token)
            report(found);
        co_return;
    }
    // Reached only with a readable list that lacks this video: the known link is dropped and the
    // opener told, and the code then falls through to create a new one.
    if (m_share && all) {
        // The link the opener knew of is gone from the server.
        m_share.reset();
        report(std::nullopt);
        Q_EMIT changed();
    }
    if (m_share) {
        // The list could not be read: the known link stands.
        m_obtaining = false;
        co_return;
    }

    // Once sent, the request is seen through and reported even if the sheet closes.
    std::optional<ReelShare> created;
    try {
        // No cancel token is passed, so cancelling m_token does not abort a create once sent.
        created = co_await client->createShare(m_reelId, m_renderId);
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "obtainLink failed:" << describe(e);
        created.reset();
    }
    if (!self) {
        // The new link is reported only if one was made; a failed create tells the opener nothing.
        reportWithoutModel(onChange, created, created.has_value());
        co_return;
    }
    m_obtaining = false;
    if (!created) {
        // With no link and m_failed set, the sheet shows its failed page and Retry.
        m_failed = true;
        Q_EMIT changed();
        co_return;
    }
    take(*created, !keepFields);
    report(created);
}

QCoro::Task<void> ShareReelModel::loadAIFlag(CancelToken token)
{
    QPointer<ShareReelModel> self(this);
    const auto client = m_client;
    // Any failure reads as no AI, which hides the suggest button.
    bool ai = false;
    try {
        const APIClient::Me me = co_await client->fetchMe(token);
        ai = me.ai.value_or(false);
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "loadAIFlag failed:" << describe(e);
        ai = false;
    }
    if (!self || token.isCancelled())
        co_return;
    m_aiAvailable = ai;
    Q_EMIT changed();
}

void ShareReelModel::retry()
{
    // Clearing m_failed first brings the creating page back while the new lookup runs.
    m_failed = false;
    Q_EMIT changed();
    m_tasks.add(obtainLink(m_token, false), m_token);
}

void ShareReelModel::suggestCopy()
{
    m_tasks.add(fetchSuggestions(m_tasks.token()));
}

void ShareReelModel::saveEdits()
{
    // Added without a token: once sent, close() does not cancel it.
    m_tasks.add(sendEdits());
}

void ShareReelModel::revoke()
{
    m_tasks.add(sendRevoke());
}

void ShareReelModel::reportWithoutModel(const OnChange& onChange, const std::optional<ReelShare>& link, bool changed)
{
    // With changed false, the opener is left untouched, e.g. a failed save after the model went.
    if (changed && onChange)
        onChange(link);
}

void ShareReelModel::take(const ReelShare& link, bool fill)
{
    m_share = link;
    m_failed = false;
    if (fill)
        fillEdits(link);
    Q_EMIT changed();
}

void ShareReelModel::fillEdits(const ReelShare& link)
{
    m_editTitle = link.title.value_or(QString());
    m_editDesc = link.description.value_or(QString());
    // editsFilled lets the sheet copy the model's texts into its widgets.
    Q_EMIT editsFilled();
}

void ShareReelModel::report(const std::optional<ReelShare>& link)
{
    // Remembered, so a later lookup returning this same token does not report it twice.
    m_knownToken = link ? std::optional<QString>(link->token) : std::nullopt;
    if (m_onChange)
        m_onChange(link);
}

void ShareReelModel::linkGone()
{
    m_share.reset();
    report(std::nullopt);
    Q_EMIT changed();
    // The sheet offers a new link, keeping what was typed so it can be saved onto it.
    if (!m_closed)
        m_tasks.add(obtainLink(m_token, true), m_token);
}

void ShareReelModel::flash(const QString& text)
{
    m_toast.show(text);
}

void ShareReelModel::copyLink()
{
    if (!m_share)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_share->url);
    flash(copiedToast);
}

QCoro::Task<void> ShareReelModel::fetchSuggestions(CancelToken token)
{
    // Once suggestions are loaded, each further click cycles to the next one without asking the
    // server again.
    if (!m_suggestions.isEmpty()) {
        applyNextSuggestion();
        co_return;
    }
    if (m_suggesting)
        co_return;
    QPointer<ShareReelModel> self(this);
    const auto client = m_client;
    m_suggesting = true;
    Q_EMIT changed();
    std::optional<QList<ShareCopySuggestion>> answer;
    try {
        answer = co_await client->suggestShareCopy(m_reelId, token);
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "suggestCopy failed:" << describe(e);
        answer.reset();
    }
    if (!self)
        co_return;
    if (!answer) {
        flash(suggestFailedToast);
        m_suggesting = false;
        Q_EMIT changed();
        co_return;
    }
    m_suggestions = *answer;
    m_suggesting = false;
    // An empty answer applies nothing; the button text stays "Suggest for me" because the list is
    // still empty.
    if (m_suggestions.isEmpty()) {
        Q_EMIT changed();
        co_return;
    }
    m_suggIx = 0;
    applyNextSuggestion();
}

void ShareReelModel::applyNextSuggestion()
{
    // The index wraps with modulo: with three suggestions and m_suggIx at 4, the second one is
    // picked. Both callers make sure the list is not empty.
    const ShareCopySuggestion& next = m_suggestions.at(m_suggIx % m_suggestions.size());
    ++m_suggIx;
    // Replaces whatever was typed, the same as filling from a link.
    m_editTitle = next.title;
    m_editDesc = next.description.value_or(QString());
    Q_EMIT editsFilled();
    Q_EMIT changed();
}

QCoro::Task<void> ShareReelModel::sendEdits()
{
    // Without a link, or with a save already in flight, there is nothing to send.
    if (!m_share || m_savingEdit)
        co_return;
    QPointer<ShareReelModel> self(this);
    const auto client = m_client;
    const OnChange onChange = m_onChange;
    // The token is captured so the reply can be matched against whichever link is shown when it
    // lands.
    const QString token = m_share->token;
    m_savingEdit = true;
    Q_EMIT changed();
    std::optional<ReelShare> saved;
    bool gone = false;
    try {
        // Sent once, it is seen through and reported even if the sheet closes.
        saved = co_await client->updateShare(token, m_editTitle, m_editDesc);
    } catch (const APIError& error) {
        gone = isGone(error);
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "saveEdits failed:" << describe(e);
        saved.reset();
    }
    if (!self) {
        reportWithoutModel(onChange, saved, saved.has_value());
        co_return;
    }
    m_savingEdit = false;
    // If the link changed meanwhile (e.g. it vanished and a new one was made), a successful reply
    // is reported to the opener but not shown.
    const bool current = m_share && m_share->token == token;
    if (saved) {
        if (current)
            take(*saved, true);
        report(saved);
        flash(updatedToast);
    } else {
        flash(saveFailedToast);
        // Only a 404 on the link still shown drops it and looks for a new one, keeping the typed
        // texts so they can be saved again.
        if (gone && current)
            linkGone();
    }
    Q_EMIT changed();
}

QCoro::Task<void> ShareReelModel::sendRevoke()
{
    if (!m_share)
        co_return;
    QPointer<ShareReelModel> self(this);
    const auto client = m_client;
    const OnChange onChange = m_onChange;
    const QString token = m_share->token;
    bool revoked = false;
    try {
        co_await client->revokeShare(token);
        revoked = true;
    } catch (const APIError& error) {
        // A link already gone is as revoked as it gets.
        revoked = isGone(error);
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "revoke failed:" << describe(e);
        revoked = false;
    }
    if (!self) {
        // A revoke that went through after the model was gone still tells the opener that there is
        // no link.
        reportWithoutModel(onChange, std::nullopt, revoked);
        co_return;
    }
    if (!revoked) {
        flash(revokeFailedToast);
        co_return;
    }
    // The opener learns there is no link, then the sheet is asked to close; m_share itself is left
    // as it was.
    report(std::nullopt);
    Q_EMIT dismissRequested();
}
