#pragma once

#include "core/CancelToken.h"
#include "core/TaskSet.h"
#include "ingest/FlightUploader.h"
#include "library/APIClient.h"
#include "library/FlightRecords.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <optional>

class AppModel;

// What the account settings show and do: the account's e-mail address, the library's size and storage, the sample
// flights, the connection test and the sample removal and restoration. Every request goes to the client the session
// holds at that moment, so nothing is asked with the credentials of an earlier sign-in, and what the model knows of an
// account goes when its session ends. Main thread only.
class AccountSettings : public QObject {
    Q_OBJECT
public:
    static inline const QString removeFailure = QStringLiteral(u"Couldn't remove the samples — try again");
    static inline const QString restoreFailure = QStringLiteral(u"Couldn't restore the samples — try again");

    // `app` must outlive the model.
    explicit AccountSettings(AppModel& app, QObject* parent = nullptr);

    AppModel& app() const { return m_app; }
    const std::optional<QString>& email() const { return m_email; }
    const std::optional<FlightUploader::ServerLibrary>& library() const { return m_library; }
    const std::optional<SamplesStatus>& samples() const { return m_samples; }
    bool checking() const { return m_checking; }
    const std::optional<QString>& checkResult() const { return m_checkResult; }
    bool samplesBusy() const { return m_samplesBusy; }

    // The account, library and samples requests in turn; started when the tab is shown, cancelled when it is
    // hidden. A cancelled refresh leaves its remaining rows absent until the next one.
    void startRefresh();
    void cancelRefresh();
    bool refreshing() const { return m_refreshRunning; }

    // Each runs to its end, also while the tab is hidden.
    void testConnection();
    void removeSampleFlights();
    void restoreSampleFlights();

    // The server's "/settings.html"; none when the address does not form a URL.
    std::optional<QUrl> accountPage() const;

    // What a failed connection test shows for the failure.
    static QString connectionFailure(const std::exception& e);

Q_SIGNALS:
    // Any shown field changed.
    void changed();
    // A connection test ended, or a removal or restoration failed, with this result (after changed()); also when
    // it reads as the one before.
    void checkResultSet(const QString& result);
    // The sample flights were removed (or restored), and the tab shows what the library holds now.
    void samplesChangeDone(bool removed);

private:
    // The session's end: the account's rows go, as before the first refresh; the connection test's text stays.
    void forgetAccount();
    QCoro::Task<void> refresh(TaskSet::Latest ticket);
    QCoro::Task<void> runTest();
    QCoro::Task<void> changeSamples(bool remove);

    AppModel& m_app;
    std::optional<QString> m_email;
    std::optional<FlightUploader::ServerLibrary> m_library;
    std::optional<SamplesStatus> m_samples;
    bool m_checking = false;
    std::optional<QString> m_checkResult;
    bool m_samplesBusy = false;
    bool m_refreshRunning = false;
    quint64 m_session = 0; // counts the sessions ended; an answer of an earlier one shows nothing of its account

    // A refresh writes only while it is the newest one started.
    CancelToken m_refreshCancel;
    TaskSet m_tasks; // last, so it goes first
};
