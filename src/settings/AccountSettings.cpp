/*
 * Holds the account rows the settings tab shows and runs the requests behind them as coroutines
 * kept in one TaskSet. A refresh fetches account, library and samples in turn, and each step
 * writes its row and emits changed() only while its ticket is still current. forgetAccount
 * overtakes a running refresh when the session ends and advances the session counter. The
 * connection test and the sample changes run to their end and check with a QPointer that the model
 * still exists. A sample change ends by running a refresh of its own, which takes the refresh
 * slot.
 */
#include "settings/AccountSettings.h"

#include "core/ErrorText.h"
#include "core/Messages.h"
#include "core/NotificationHub.h"
#include "library/APIError.h"
#include "library/AppModel.h"
#include "settings/SettingsLog.h"
#include "settings/SettingsText.h"

#include <QPointer>

using namespace Qt::StringLiterals;

AccountSettings::AccountSettings(AppModel& app, QObject* parent) : QObject(parent), m_app(app)
{
    connect(&m_app, &AppModel::sessionEnded, this, &AccountSettings::forgetAccount);
}

void AccountSettings::forgetAccount()
{
    // A refresh still asking ends without effect, and nothing takes its place: the rows stay empty until the tab is
    // shown again, with the next session's client.
    m_tasks.overtake("refresh");
    m_refreshRunning = false;
    ++m_session;
    m_email.reset();
    m_library.reset();
    m_samples.reset();
    Q_EMIT changed();
}

void AccountSettings::startRefresh()
{
    // The token is kept so cancelRefresh reaches the requests of the refresh started last.
    m_tasks.latest("refresh", [this](TaskSet::Latest ticket) {
        m_refreshCancel = ticket.token();
        return refresh(std::move(ticket));
    });
}

void AccountSettings::cancelRefresh()
{
    m_refreshCancel.cancel();
}

QCoro::Task<void> AccountSettings::refresh(TaskSet::Latest ticket)
{
    const CancelToken cancel = ticket.token();
    const auto current = [&ticket] { return ticket.current(); };
    // Set before the first request, so AccountTab's window-activation handler does not start a
    // second refresh over this one.
    m_refreshRunning = true;
    // Failures are silent: each leaves its row absent.
    std::optional<APIClient::Me> me;
    try {
        // The client is taken afresh at each step, so every request uses the session current at
        // that moment.
        const std::shared_ptr<const APIClient> client = m_app.client();
        me = co_await client->fetchMe(cancel);
    } catch (const std::exception& e) {
        if (current())
            qCWarning(settingsLog).noquote() << "refresh failed:" << describe(e);
    }
    // Whether the fetch succeeded or failed, a run that is no longer current stops here without
    // touching the rows.
    if (!current())
        co_return;
    // A failed fetch writes none, so the row disappears rather than keeping an older value.
    m_email = me ? std::optional(me->email) : std::nullopt;
    Q_EMIT changed();

    std::optional<FlightUploader::ServerLibrary> library;
    try {
        const FlightUploader uploader(m_app.client());
        library = co_await uploader.fetchLibrary(cancel);
    } catch (const std::exception& e) {
        if (current())
            qCWarning(settingsLog).noquote() << "refresh failed:" << describe(e);
    }
    if (!current())
        co_return;
    m_library = library;
    Q_EMIT changed();

    std::optional<SamplesStatus> samples;
    try {
        const std::shared_ptr<const APIClient> client = m_app.client();
        samples = co_await client->fetchSamples(cancel);
    } catch (const std::exception& e) {
        if (current())
            qCWarning(settingsLog).noquote() << "refresh failed:" << describe(e);
    }
    if (!current())
        co_return;
    m_samples = samples;
    // Cleared only after all three steps; a run that returns early leaves it to the run that
    // overtook it.
    m_refreshRunning = false;
    Q_EMIT changed();
}

QString AccountSettings::connectionFailure(const std::exception& e)
{
    if (const auto* upload = dynamic_cast<const FlightUploader::UploadError*>(&e)) {
        // The uploader words every refused status as an upload rejection; a 401 here means the session ended.
        if (upload->kind() == FlightUploader::UploadError::Kind::rejected && upload->status() == 401)
            return Messages::notSignedIn();
        return upload->message();
    }
    if (const auto* api = dynamic_cast<const APIError*>(&e))
        return api->message();
    return u"Failed"_s;
}

void AccountSettings::testConnection()
{
    if (m_checking)
        return;
    m_tasks.add(runTest());
}

QCoro::Task<void> AccountSettings::runTest()
{
    QPointer<AccountSettings> self(this);
    // The session is captured so a library fetched before a sign-out does not fill the next
    // account's row.
    const quint64 session = m_session;
    m_checking = true;
    Q_EMIT changed();
    std::optional<FlightUploader::ServerLibrary> library;
    QString result;
    try {
        const FlightUploader uploader(m_app.client());
        // This uses the task set's token, not the refresh's, so hiding the tab does not stop the
        // test.
        library = co_await uploader.fetchLibrary(m_tasks.token());
        result = SettingsText::connectionOK(library->ids.size());
    } catch (const std::exception& e) {
        result = connectionFailure(e);
    }
    if (!self)
        co_return;
    if (library && session == m_session)
        m_library = library;
    // The result text is kept across a session end, unlike the library.
    m_checkResult = result;
    m_checking = false;
    Q_EMIT changed();
    Q_EMIT checkResultSet(result);
}

void AccountSettings::removeSampleFlights()
{
    if (m_samplesBusy)
        return;
    m_tasks.add(changeSamples(true));
}

void AccountSettings::restoreSampleFlights()
{
    if (m_samplesBusy)
        return;
    m_tasks.add(changeSamples(false));
}

QCoro::Task<void> AccountSettings::changeSamples(bool remove)
{
    QPointer<AccountSettings> self(this);
    // Set before the request, so both sample actions ignore presses until the change and its
    // refresh end.
    m_samplesBusy = true;
    Q_EMIT changed();
    bool ok = true;
    try {
        const std::shared_ptr<const APIClient> client = m_app.client();
        if (remove)
            co_await client->removeSamples(m_tasks.token());
        else
            co_await client->restoreSamples(m_tasks.token());
    } catch (const std::exception& e) {
        qCWarning(settingsLog).noquote() << "changeSamples failed:" << describe(e);
        ok = false;
    }
    if (!self)
        co_return;
    if (!ok) {
        // A failure is shown through the connection result row and its signal.
        m_checkResult = remove ? removeFailure : restoreFailure;
        m_samplesBusy = false;
        Q_EMIT changed();
        Q_EMIT checkResultSet(*m_checkResult);
        co_return;
    }
    NotificationHub::shared().postSamplesChanged();
    // This refresh belongs to the change, not to the tab being shown: hiding the tab does not cut it short.
    co_await refresh(m_tasks.overtake("refresh"));
    if (!self)
        co_return;
    m_samplesBusy = false;
    Q_EMIT changed();
    Q_EMIT samplesChangeDone(remove);
}

std::optional<QUrl> AccountSettings::accountPage() const
{
    // StrictMode rejects a malformed base address; an address without a scheme or host also yields
    // none.
    const QUrl url(m_app.client()->baseString() + u"/settings.html"_s, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}
