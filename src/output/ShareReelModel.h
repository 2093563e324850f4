#pragma once

#include "core/CancelToken.h"
#include "core/TaskSet.h"
#include "kit/ToastMessage.h"
#include "library/StoryRecords.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class APIClient;

// The share sheet's state and actions for one rendered video: its public link (the first one the server lists
// for this story and video, else a new one), the counts, the title and description viewers see, suggested
// texts, saving and revoking. Widget-free; ShareReelSheet draws it.
//
// Every link made, reused without the opener knowing it, saved or revoked goes to `onChange` (none once
// revoked or gone). A create, save or revoke that was sent is seen through and reported even after the sheet
// closes and the model has gone with it; suggestions are then cancelled. close() stops the loads (the list of
// links, the account). Used on the main thread.
class ShareReelModel : public QObject {
    Q_OBJECT
public:
    using OnChange = std::function<void(const std::optional<ReelShare>&)>;

    static inline const QString copiedToast = QStringLiteral("Link copied");
    static inline const QString updatedToast = QStringLiteral("Share updated");
    static inline const QString saveFailedToast = QStringLiteral("Save failed");
    static inline const QString revokeFailedToast = QStringLiteral("Revoke failed");
    static inline const QString suggestFailedToast = QStringLiteral(u"Couldn’t get suggestions — try again");

    static std::shared_ptr<ShareReelModel> make(std::shared_ptr<const APIClient> client, QString reelId,
                                                QString renderId, std::optional<ReelShare> existing, OnChange onChange,
                                                std::chrono::milliseconds toastDelay = ToastMessage::defaultClearAfter);
    ~ShareReelModel() override;

    const QString& reelId() const { return m_reelId; }
    const QString& renderId() const { return m_renderId; }
    const std::optional<ReelShare>& share() const { return m_share; }
    bool failed() const { return m_failed; }
    const QString& editTitle() const { return m_editTitle; }
    const QString& editDesc() const { return m_editDesc; }
    bool savingEdit() const { return m_savingEdit; }
    bool aiAvailable() const { return m_aiAvailable; }
    const QList<ShareCopySuggestion>& suggestions() const { return m_suggestions; }
    int suggIx() const { return m_suggIx; }
    bool suggesting() const { return m_suggesting; }
    ToastMessage& toast() { return m_toast; }

    void setEditTitle(const QString& text);
    void setEditDesc(const QString& text);
    // The trimmed fields differ from what the link holds.
    bool hasUnsavedEdits() const;
    // "Not viewed yet", "1 view · 3 ❤".
    static QString countsLine(qint64 views, qint64 hearts);
    // "Thinking…", "Try another" or "Suggest for me".
    QString suggestText() const;

    // The sheet opens: the link (reused or made) and the account's flag, side by side. Once.
    void open();
    void close();
    // "Retry" after a failed creation.
    void retry();
    void suggestCopy();
    void saveEdits();
    void revoke();
    // Puts the link's address on the clipboard.
    void copyLink();
    void flash(const QString& text);

Q_SIGNALS:
    void changed();
    // The fields were set from the link or a suggestion.
    void editsFilled();
    // Revoked: the sheet closes.
    void dismissRequested();

private:
    ShareReelModel(std::shared_ptr<const APIClient> client, QString reelId, QString renderId,
                   std::optional<ReelShare> existing, OnChange onChange, std::chrono::milliseconds toastDelay);
    // Reads the library's links and takes this video's first one, else makes one. `keepFields` leaves the typed
    // texts as they are (a link that vanished under an edit).
    QCoro::Task<void> obtainLink(CancelToken token, bool keepFields);
    QCoro::Task<void> loadAIFlag(CancelToken token);
    QCoro::Task<void> fetchSuggestions(CancelToken token);
    QCoro::Task<void> sendEdits();
    QCoro::Task<void> sendRevoke();
    // What a request seen through after the model went tells the opener.
    static void reportWithoutModel(const OnChange& onChange, const std::optional<ReelShare>& link, bool changed);
    void take(const ReelShare& link, bool fill);
    void fillEdits(const ReelShare& link);
    void applyNextSuggestion();
    void report(const std::optional<ReelShare>& link);
    // The link answered 404: it is gone.
    void linkGone();

    std::shared_ptr<const APIClient> m_client;
    QString m_reelId;
    QString m_renderId;
    OnChange m_onChange;
    std::optional<QString> m_knownToken; // the link the opener knows of, if any

    std::optional<ReelShare> m_share;
    bool m_failed = false;
    QString m_editTitle;
    QString m_editDesc;
    bool m_savingEdit = false;
    bool m_aiAvailable = false;
    QList<ShareCopySuggestion> m_suggestions;
    int m_suggIx = 0;
    bool m_suggesting = false;
    bool m_obtaining = false;
    ToastMessage m_toast;

    bool m_opened = false;
    bool m_closed = false;
    CancelToken m_token;
    TaskSet m_tasks; // last, so it goes first
};
