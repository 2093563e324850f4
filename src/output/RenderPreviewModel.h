#pragma once

#include "core/CancelToken.h"
#include "core/TaskSet.h"
#include "library/StoryRecords.h"
#include "output/SaveCopy.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

class APIClient;

// How a render sheet runs: outside the class, so that a default argument can use its member initializers.
struct RenderPreviewOptions {
    std::chrono::milliseconds pollInterval{1500};
    // Shows the finished state at once (the developer switch ZEZOD_RENDER_DONE).
    bool showDone = false;
};

// The render sheet's state and actions: the options of a render request, the request itself, the server's
// render job followed every 1.5 s while it runs, the finished video and its download. Widget-free; the sheet
// draws it. Owns its tasks: when it goes with the sheet, a download and the polling are cancelled, while a Create
// already sent is seen through without it. close() stops the start task and its polling. Used on the main thread.
class RenderPreviewModel : public QObject {
    Q_OBJECT
public:
    using Options = RenderPreviewOptions;

    static constexpr double crossfade = 0.2;
    static inline const QString conflictNote =
        QStringLiteral(u"Another video is already being made — try again in a minute.");
    static inline const QString startFailedNote = QStringLiteral(u"Couldn’t start making the video.");
    static inline const QString renderFailedNote = QStringLiteral(u"Could not make the video");
    static inline const QString downloadFailedNote = QStringLiteral(u"Download failed.");

    static std::shared_ptr<RenderPreviewModel> make(std::shared_ptr<const APIClient> client, QString reelId,
                                                    bool storyVertical, Options options = {});
    ~RenderPreviewModel() override;

    const QString& reelId() const { return m_reelId; }
    bool storyVertical() const { return m_storyVertical; }

    // The options.
    const QStringList& tracks() const { return m_tracks; }
    const QString& track() const { return m_track; } // "random", "none" or a track path
    const QString& sync() const { return m_sync; }   // "bar", "beat" or "" for off
    bool hud() const { return m_hud; }
    const QString& aspect() const { return m_aspect; } // "landscape", "vertical" or "both"
    void setTrack(const QString& track);
    void setSync(const QString& sync);
    void setHud(bool hud);
    void setAspect(const QString& aspect);

    // "vertical" for a vertical story, else the chosen format.
    QString effectiveAspect() const;
    // The overlay switch can be used unless a widescreen story is to become vertical only.
    bool hudUsable() const;
    // What the request carries for "hud".
    bool hudSent() const;
    // The vertical note shows under the format choice.
    bool showsVerticalNote() const;

    // The render as last seen.
    bool rendering() const { return m_rendering; }
    bool starting() const { return m_starting; }
    double progress() const { return m_progress; }
    const std::optional<RenderStatus>& status() const { return m_status; }
    const std::optional<QString>& note() const { return m_note; }
    bool progressDone() const { return m_progressDone; }
    bool downloading() const { return m_downloading; }
    // The finished video on show and the stamp it was made with.
    const std::optional<QUrl>& videoUrl() const { return m_videoUrl; }
    const std::optional<QString>& playerStamp() const { return m_playerStamp; }

    bool showsProgressCard() const { return m_rendering || m_progressDone; }
    bool showsResultCard() const { return m_status && m_status->status == u"done"; }
    // "Creating… 42%" while rendering, else "Created.".
    QString progressLine() const;

    // The start task: the tracks, the status, then polling until close(). Once.
    void start();
    void close();
    bool closed() const { return m_closed; }

    // Create: sends the render request of the current options.
    void startRender();
    // Save: downloads the finished video and hands it over through fileReady.
    void downloadResult();
    // Asks where to save a downloaded video and copies it there.
    void saveCopy(QPointer<QWidget> parent, ShareFile file, SaveCopy::Desktop desktop);
    // One status fetch; a failure changes nothing.
    QCoro::Task<void> refreshStatus(CancelToken token = {});
    // What a fetched status does to the state.
    void apply(const RenderStatus& status);

Q_SIGNALS:
    void changed();
    // A new finished video to show: the sheet pauses the old player and makes one for this address.
    void videoReplaced(const QUrl& url);
    // The render finished while the sheet was open: its video plays, muted.
    void playMuted();
    // A downloaded video waits to be saved.
    void fileReady(const ShareFile& file);

private:
    RenderPreviewModel(std::shared_ptr<const APIClient> client, QString reelId, bool storyVertical, Options options);
    QCoro::Task<void> loadInitial(CancelToken token);
    QCoro::Task<void> sendRender();
    QCoro::Task<void> download(CancelToken token);

    std::shared_ptr<const APIClient> m_client;
    QString m_reelId;
    bool m_storyVertical = false;
    Options m_options;

    QStringList m_tracks;
    QString m_track = QStringLiteral("random");
    QString m_sync = QStringLiteral("bar");
    bool m_hud = false;
    QString m_aspect = QStringLiteral("landscape");
    bool m_rendering = false;
    bool m_starting = false;
    double m_progress = 0;
    std::optional<RenderStatus> m_status;
    std::optional<QString> m_note;
    std::optional<QUrl> m_videoUrl;
    std::optional<QString> m_playerStamp;
    bool m_progressDone = false;
    bool m_downloading = false;

    bool m_started = false;
    bool m_closed = false;
    // Counts accepted render requests: a status asked for before the latest one was accepted may tell of the
    // render before it, and is dropped.
    quint64 m_acceptedStarts = 0;
    CancelToken m_token;
    TaskSet m_tasks; // last, so it goes first
};
