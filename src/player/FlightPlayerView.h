#pragma once

#include "library/Flight.h"
#include "platform/TileLoader.h"
#include "platform/VideoView.h"
#include "player/PlayerLayout.h"
#include "player/PlayerModel.h"
#include "player/Theater.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ClipNameCard;
class ClipStrip;
class FlightMapView;
class FlightTimelineView;
class MapHUD;
class MarkChips;
class VideoReadouts;
class MarksRow;
class NavHeader;
class PlayerFailurePanel;
class QScrollBar;
class QAbstractButton;
class QShortcut;
class ToastView;
class UnitsPref;

// What the player screen is made with besides its flight and client; tests replace the heavy parts.
struct FlightPlayerOptions {
    // Leaves the screen (the header's back button in marking mode).
    std::function<void()> close;
    // The video player; an MpvPlayer when none.
    std::function<std::unique_ptr<IPlayer>()> makePlayer;
    PlayerContext context;
    VideoView::Rendering rendering = VideoView::Rendering::Automatic;
    // The 3D theater's content; makeTheaterView when none.
    TheaterFactory makeTheater;
    TileLoader* tiles = nullptr; // TileLoader::shared() when none
    std::optional<TileSource> tileSource;
};

// The screen that plays one library flight: the video with its read-outs, the marks, the altitude timeline
// with the jog bar, the flight map, the clip strip and, once both marks are set, the range card that names
// and saves the clip. It owns its PlayerModel: showing the screen loads the flight and plays; hiding it
// stops playback. One video view serves every layout, so the picture never moves to another window.
class FlightPlayerView : public QWidget {
    Q_OBJECT
public:
    FlightPlayerView(const Flight& flight, std::shared_ptr<const APIClient> client, FlightPlayerOptions options = {},
                     QWidget* parent = nullptr);
    ~FlightPlayerView() override;

    PlayerModel& model() const { return *m_model; }
    PlayerLayout::Kind layoutKind() const { return m_frames.kind; }
    const PlayerLayout::Frames& frames() const { return m_frames; }
    // Room for every section in full, in whichever layout the window's shape picks.
    QSize minimumSizeHint() const override;
    int recenterToken() const { return m_recenterToken; }

    // The screen's operations.
    void showTheaterSheet();
    void close();
    void clearRange();
    void saveNamedClip();
    void playClip(const Clip& clip);
    // The "New clip" tile at the end of the strip: the in mark at the playhead, to start a clip there.
    void startNewClip();

    // Sections, for tests.
    NavHeader* header() const { return m_header; }
    QWidget* videoPanel() const { return m_videoPanel; }
    VideoView* videoView() const { return m_video; }
    MarksRow* marksRow() const { return m_marks; }
    FlightTimelineView* timeline() const { return m_timeline; }
    QWidget* mapPanel() const { return m_mapPanel; }
    // What the sections under the video scroll in, and its bar, shown while the stacked window is too low for them.
    QWidget* body() const { return m_body; }
    QScrollBar* bodyScrollBar() const { return m_scrollBar; }
    FlightMapView* map() const { return m_map; }
    MapHUD* mapHUD() const { return m_hud; }
    VideoReadouts* videoReadouts() const { return m_readouts; }
    ClipStrip* clipStrip() const { return m_strip; }
    MarkChips* rangeChips() const { return m_rangeChips; }
    ClipNameCard* nameCard() const { return m_nameCard; }
    FlightTimelineView* rangeTimeline() const { return m_rangeTimeline; }
    ToastView* toast() const { return m_toast; }
    QShortcut* markInShortcut() const { return m_markIn; }
    QShortcut* markOutShortcut() const { return m_markOut; }
    QShortcut* escapeShortcut() const { return m_escape; }
    QDialog* theaterSheet() const { return m_theater; }
    // Shown in place of the sections while the flight cannot be played; none until then.
    PlayerFailurePanel* failurePanel() const { return m_failure; }

Q_SIGNALS:
    // For the screen that opened the player: the number of the pilot's own clips each time the flight's clip list
    // was read or saved, and that the server no longer has the flight.
    void userClipsChanged(const QString& flightId, int count);
    void flightGone(const QString& flightId);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PlayerLayout::Input layoutInput() const;
    void buildSections();
    void connectModel();
    void relayout();
    void followMarks();
    void followTrack();
    void refreshHeader();
    void refreshStrip();
    void refreshTimelines();
    void followFailure();
    void followWaiting();
    void applyMapInputs();
    void makeMap();
    void scrollToShow(QWidget* widget);
    void typeKey(bool markOut);
    void escape();
    void orderTabs();
    void updateKeys();
    bool mapShown() const;

    std::shared_ptr<const APIClient> m_client;
    FlightPlayerOptions m_options;
    UnitsPref& m_units;
    std::unique_ptr<PlayerModel> m_model;
    PlayerLayout::Frames m_frames;
    QSizeF m_minimum;
    int m_recenterToken = 0;
    std::optional<double> m_lastMarkOut;
    std::optional<double> m_lastMarkIn;
    bool m_waitSaid = false;
    // The range and name of the last save, so that a save refused before it was tried gets its name back.
    struct Unsaved {
        double in = 0;
        double out = 0;
        QString label;
    };
    std::optional<Unsaved> m_unsaved;

    NavHeader* m_header = nullptr;
    QWidget* m_videoPanel = nullptr;
    QWidget* m_body = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    VideoView* m_video = nullptr;
    QPointer<QAbstractButton> m_playPause; // the video's, which Tab reaches
    MarksRow* m_marks = nullptr;
    FlightTimelineView* m_timeline = nullptr;
    QWidget* m_mapPanel = nullptr;
    FlightMapView* m_map = nullptr;
    MapHUD* m_hud = nullptr;
    VideoReadouts* m_readouts = nullptr;
    ClipStrip* m_strip = nullptr;
    MarkChips* m_rangeChips = nullptr;
    ClipNameCard* m_nameCard = nullptr;
    FlightTimelineView* m_rangeTimeline = nullptr;
    ToastView* m_toast = nullptr;
    QShortcut* m_markIn = nullptr;
    QShortcut* m_markOut = nullptr;
    QShortcut* m_escape = nullptr;
    QPointer<QDialog> m_theater;
    PlayerFailurePanel* m_failure = nullptr;
};
