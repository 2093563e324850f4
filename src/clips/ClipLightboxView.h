#pragma once

#include "clips/ClipRange.h"
#include "clips/ClipsBrowserStore.h"
#include "library/FlightRecords.h"
#include "library/StoryRecords.h"
#include "platform/IPlayer.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class ClipFilmstripView;
class LightboxEngine;
class QLabel;
class QStackedWidget;

namespace LightboxParts {
class IconSquareButton;
class PillButton;
class VideoArea;
} // namespace LightboxParts

// The clip lightbox of the Clips section: plays one clip of the browser's shown list at a time, looping its
// range (or, with Play all, one clip after the other), with the trim filmstrip, the title and suggestion badge,
// the info line and a telemetry read-out under the player. Keep and Toss decide a suggestion; a trimmed range is
// saved with "Save trim" ("Save trim & keep" for a suggestion). The chevrons and the arrow keys step through the
// list, k keeps, x tosses, space pauses and resumes, Escape closes. Keep and toss act only on a clip whose video
// shows its range, never on one whose title is up while its picture is still on its way, and k and x do not
// repeat. From the start of an edit until the clip shown after it is on screen, the info panel is dimmed and
// disabled; closing, space and the filmstrip stay usable. The edits belong to the store: one that ends after the
// lightbox closed still shows its toast.
//
// By keyboard alone: the picture is the first Tab stop, named after the clip it shows ("Orbit, Lake Tahoe, May 1,
// 2024, 2 of 4"), then the filmstrip's start, end and playhead (sliders the arrows, Home and End move, each move's
// time heard), Keep, Toss, the trim buttons, the chevrons and Close; Return or Space presses a button and the arrows
// step through the clips from any of them. Each clip stepped to is announced to screen readers.
class ClipLightboxView : public QDialog {
    Q_OBJECT
public:
    static constexpr double minClip = 2.0;
    static constexpr QSize minimumSheetSize{860, 640};

    // The browser's side: its shown list, read afresh at every use, and whether Play all is on.
    struct Host {
        std::function<QList<PoolClip>()> shownClips;
        std::function<bool()> playAll;
        std::function<void(int)> indexChanged; // told of every new position
    };

    // `player` defaults to an MpvPlayer.
    ClipLightboxView(ClipsBrowserStore& store, Host host, int index, QWidget* parent = nullptr,
                     std::unique_ptr<IPlayer> player = nullptr);
    ~ClipLightboxView() override;

    int index() const { return m_index; }
    std::optional<PoolClip> currentClip() const;
    bool busy() const { return m_busy; }
    LightboxEngine* engine() const { return m_engine; }
    ClipFilmstripView* filmstrip() const { return m_filmstrip; }
    const QList<TrackSample>& track() const { return m_track; }

    // The actions of the buttons and keys.
    void go(int position);
    void togglePlayback();
    void keep(const PoolClip& clip);
    void toss(const PoolClip& clip);
    void saveTrim(const PoolClip& clip);
    void cancelTrim(const PoolClip& clip);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildPanel();
    void loadCurrentClip();
    void advancePlayAll();
    void refocus(std::optional<QString> identity);
    void setIndex(int index);
    void setBusy(bool busy);
    void announceClip();
    bool takesFocusBack(const QWidget* button) const;
    void closeLightbox();
    void applyDraftBounds();
    void updateAll();
    void updateReadout();
    void applyTheme();
    void trackLoaded(const QString& flightId, const QList<TrackSample>& track);
    void decide(const PoolClip& clip, bool keeping);
    bool takesAnswer(quint64 ticket);
    void settleAfterEdit();
    void rangeShown();
    void decided(quint64 ticket, bool accepted);
    void trimmed(quint64 ticket, const ClipsBrowserStore::TrimResult& result);

    QPointer<ClipsBrowserStore> m_store;
    QPointer<QWidget> m_scrim; // over the window under the sheet while it shows
    Host m_host;
    int m_index;
    bool m_busy = false;
    // An edit that cannot be sent (signed out) is answered within the store's call, before its ticket is known: until
    // then, an answer is to the edit under way.
    static constexpr quint64 answeringNow = ~quint64(0);
    quint64 m_editTicket = 0;               // the store's answer to the edit under way
    std::optional<QString> m_nextAfterEdit; // the clip that followed when a keep or toss began
    // The current clip's video shows its range (or could not be shown): until then keep and toss wait, since the
    // pilot has seen no more of the clip than its title.
    bool m_onScreen = false;
    // An edit is done and the clip shown after it is on its way: the panel stays busy until it is on screen, so a
    // key pressed again at once, meant for the clip just decided, decides nothing else.
    bool m_settling = false;
    bool m_appeared = false;
    bool m_announcing = false; // the clips after the first are announced
    // The panel's button that had the focus when an edit disabled the panel: it has it again once the edit is done.
    QPointer<QWidget> m_focusAfterBusy;
    QList<TrackSample> m_track;
    LightboxEngine* m_engine;

    QStackedWidget* m_pages = nullptr;
    LightboxParts::VideoArea* m_videoArea = nullptr;
    ClipFilmstripView* m_filmstrip = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_badge = nullptr;
    QLabel* m_badgeIcon = nullptr;
    QLabel* m_badgeText = nullptr;
    QLabel* m_info = nullptr;
    QLabel* m_readout = nullptr;
    LightboxParts::PillButton* m_keep = nullptr;
    LightboxParts::PillButton* m_toss = nullptr;
    LightboxParts::PillButton* m_saveTrim = nullptr;
    LightboxParts::PillButton* m_cancelTrim = nullptr;
    LightboxParts::IconSquareButton* m_previous = nullptr;
    LightboxParts::IconSquareButton* m_next = nullptr;
    QWidget* m_picture = nullptr;
};
