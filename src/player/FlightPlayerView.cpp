#include "player/FlightPlayerView.h"

#include "app/ClockFormat.h"
#include "kit/Announce.h"
#include "kit/MapFailureNotice.h"
#include "kit/Theme.h"
#include "kit/ToastView.h"
#include "library/FlightFacts.h"
#include "library/UnitsPref.h"
#include "platform/MpvPlayer.h"
#include "platform/VideoControls.h"
#include "player/ClipCard.h"
#include "player/ClipNameCard.h"
#include "player/ClipStrip.h"
#include "player/FlightMapView.h"
#include "player/FlightTimelineView.h"
#include "player/GlassChip.h"
#include "player/MarkControls.h"
#include "player/NavHeader.h"
#include "player/PlayerFailurePanel.h"
#include "player/PlayerMarks.h"
#include "player/PlayerOverlays.h"
#include "player/PlayerPaint.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qreal panelRadius = 22;

// Rounds a panel's corners over whatever it shows (the video is drawn by OpenGL and takes no clip): the
// corners are painted in the screen's background, with an optional hairline along the inside of the edge.
class PanelCorners : public QWidget {
public:
    bool border = false;
    explicit PanelCorners(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(rect());
        const QPainterPath inside = PlayerPaint::rounded(rect(), panelRadius);
        p.fillPath(outside.subtracted(inside), theme.screenBg);
        if (border)
            PlayerPaint::strokeInside(p, rect(), panelRadius, theme.hairline);
    }
};

// A rounded panel around one content widget that fills it; overlays added later sit above both.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(QColor fill, bool border, QWidget* parent) : QWidget(parent), m_fill(std::move(fill))
    {
        m_corners = new PanelCorners(this);
        m_corners->border = border;
    }
    void setContent(QWidget* content)
    {
        m_content = content;
        content->setParent(this);
        content->setGeometry(rect());
        content->lower();
        content->show();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (m_content)
            m_content->setGeometry(rect());
        m_corners->setGeometry(rect());
        if (m_content)
            m_content->lower();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!m_fill.isValid())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(PlayerPaint::rounded(rect(), panelRadius), m_fill);
    }

private:
    QColor m_fill;
    QPointer<QWidget> m_content;
    PanelCorners* m_corners;
};

// Holds the sections other than the header and the video, and clips them to the part of the window they scroll in.
// A wheel that no section takes scrolls it. A section that takes the wheel itself (the map, the clip row) and comes
// under the pointer while the wheel scrolls the sections passes the turns on: they go on scrolling until the wheel
// rests a moment, as a browser's page does.
class PlayerBody : public QWidget {
public:
    explicit PlayerBody(QWidget* parent) : QWidget(parent) { setObjectName(u"playerBody"_s); }
    QScrollBar* bar = nullptr;

    void passOnWhileScrolling(QWidget* section) { section->installEventFilter(this); }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        if (scrolls())
            scroll(event);
        else
            event->ignore();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel && scrolls() && m_scrolled) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->timestamp() >= *m_scrolled && wheel->timestamp() - *m_scrolled < restMs) {
                scroll(wheel);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // How long the wheel rests before a section under the pointer takes it; the window system's clock.
    static constexpr quint64 restMs = 800;

    bool scrolls() const { return bar && bar->isVisible(); }

    void scroll(QWheelEvent* event)
    {
        m_scrolled = event->timestamp();
        QApplication::sendEvent(bar, event);
        event->accept();
    }

    std::optional<quint64> m_scrolled;
};

// Places a section at its frame, moved by `shift`; a card's shadow falls outside it.
void place(QWidget* widget, const QRectF& frame, QPointF shift = {})
{
    if (frame.isNull()) {
        widget->hide();
        return;
    }
    widget->setGeometry(frame.translated(shift).toAlignedRect());
    widget->show();
}

bool textInputHasFocus()
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus->testAttribute(Qt::WA_InputMethodEnabled);
}

QList<MapGeometry::GeoCoordinate> geo(const QList<PlayerModel::Coordinate>& coords)
{
    QList<MapGeometry::GeoCoordinate> out;
    out.reserve(coords.size());
    for (const PlayerModel::Coordinate& c : coords)
        out.append({c.lat, c.lon});
    return out;
}

} // namespace

FlightPlayerView::FlightPlayerView(const Flight& flight, std::shared_ptr<const APIClient> client,
                                   FlightPlayerOptions options, QWidget* parent)
    : QWidget(parent), m_client(std::move(client)), m_options(std::move(options)),
      m_units(m_options.context.units ? *m_options.context.units : UnitsPref::shared())
{
    setObjectName(u"FlightPlayerView"_s);
    setAccessibleName(u"Flight player"_s); // it takes the focus for its keys
    setFocusPolicy(Qt::ClickFocus);
    std::unique_ptr<IPlayer> player =
        m_options.makePlayer ? m_options.makePlayer() : std::unique_ptr<IPlayer>(std::make_unique<MpvPlayer>());
    m_model = std::make_unique<PlayerModel>(flight, m_client, std::move(player), m_options.context);
    buildSections();
    connectModel();
    followTrack();
    followMarks();
    refreshStrip();
}

FlightPlayerView::~FlightPlayerView()
{
    // The sections read the model: they go first, and the video lets go of the player.
    m_video->setPlayer(nullptr);
    delete m_theater;
    const QList<QWidget*> sections = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(sections);
    m_model.reset();
}

void FlightPlayerView::buildSections()
{
    PlayerModel& model = *m_model;
    m_header = new NavHeader(FlightFacts::dateText(model.flight()), model.clipLengthText(), model.userClips(),
                             model.suggestedClips(), false, this);
    connect(m_header, &NavHeader::backClicked, this, [this] {
        if (m_model->hasRange())
            clearRange();
        else
            close();
    });
    connect(m_header, &NavHeader::theaterClicked, this, &FlightPlayerView::showTheaterSheet);

    auto* videoPanel = new RoundedPanel(Theme::of(this).mediaShade, false, this);
    videoPanel->setObjectName(u"videoPanel"_s);
    m_videoPanel = videoPanel;
    m_video = new VideoView(nullptr, m_options.rendering);
    m_video->setObjectName(u"videoView"_s);
    m_video->setGravity(VideoView::Gravity::Fit);
    m_video->setControlsVisible(true);
    m_video->setPlayer(&model.player());
    // Tab reaches the play button (a click leaves the keys with the screen); its other controls are the mouse's.
    for (QAbstractButton* button : m_video->findChildren<QAbstractButton*>()) {
        const bool playButton = button->objectName() == u"playPause"_s;
        button->setFocusPolicy(playButton ? Qt::TabFocus : Qt::NoFocus);
        if (playButton)
            m_playPause = button;
    }
    videoPanel->setContent(m_video);
    // Pressed, it changes its name to the other action, which readers leave unsaid: what it did is said.
    if (m_playPause)
        connect(m_playPause, &QAbstractButton::clicked, this,
                [this] { Announce::say(this, m_model->player().isPlaying() ? u"Playing"_s : u"Paused"_s); });
    m_readouts = new VideoReadouts(m_videoPanel, model, m_units);

    auto* body = new PlayerBody(this);
    m_body = body;
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(u"playerScrollBar"_s);
    m_scrollBar->hide();
    body->bar = m_scrollBar;
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &FlightPlayerView::relayout);
    // Tab brings the control it reaches into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && m_body->isAncestorOf(now))
            scrollToShow(now);
    });

    m_marks = new MarksRow(m_body);
    connect(m_marks, &MarksRow::markInClicked, &model, &PlayerModel::markInNow);
    connect(m_marks, &MarksRow::markOutClicked, &model, &PlayerModel::markOutNow);

    m_timeline = new FlightTimelineView(m_units, m_body);
    connect(m_timeline, &FlightTimelineView::seekRequested, &model, &PlayerModel::seek);
    connect(m_timeline, &FlightTimelineView::seekEnded, this, [this] { m_model->player().play(); });
    connect(m_timeline, &FlightTimelineView::jogBegan, &model, &PlayerModel::beginJog);
    connect(m_timeline, &FlightTimelineView::jogged, this, [this](double x) { m_model->jog().setJog(x); });
    connect(m_timeline, &FlightTimelineView::jogEnded, &model, &PlayerModel::endJog);

    auto* mapPanel = new RoundedPanel(QColor(), true, m_body);
    mapPanel->setObjectName(u"mapPanel"_s);
    m_mapPanel = mapPanel;
    m_hud = new MapHUD(m_mapPanel, model, m_units);
    connect(m_hud, &MapHUD::recenterRequested, this, [this] {
        ++m_recenterToken;
        applyMapInputs();
    });

    m_strip = new ClipStrip(m_client, m_body);
    if (auto* row = m_strip->findChild<QAbstractScrollArea*>(u"clipRow"_s))
        body->passOnWhileScrolling(row->viewport());
    connect(m_strip, &ClipStrip::selected, this, &FlightPlayerView::playClip);
    connect(m_strip, &ClipStrip::newClipRequested, this, &FlightPlayerView::startNewClip);
    connect(m_strip, &ClipStrip::addToReelRequested, &model, &PlayerModel::addToStory);
    connect(m_strip, &ClipStrip::deleteConfirmed, &model, &PlayerModel::deleteClip);
    connect(m_strip, &ClipStrip::keepRequested, &model, &PlayerModel::keepClip);
    connect(m_strip, &ClipStrip::tossConfirmed, &model, &PlayerModel::tossClip);

    m_rangeChips = new MarkChips(MarkChips::Missing::outlined, m_body);
    m_rangeChips->setObjectName(u"rangeChips"_s);
    m_nameCard = new ClipNameCard(m_body);
    connect(m_nameCard, &ClipNameCard::saveRequested, this, &FlightPlayerView::saveNamedClip);
    connect(m_nameCard, &ClipNameCard::clearRequested, this, &FlightPlayerView::clearRange);
    m_rangeTimeline = new FlightTimelineView(m_units, m_body);
    m_rangeTimeline->setObjectName(u"clipRangeTimeline"_s);
    connect(m_rangeTimeline, &FlightTimelineView::seekRequested, &model, &PlayerModel::seek);
    connect(m_rangeTimeline, &FlightTimelineView::seekEnded, this, [this] { m_model->player().play(); });

    // Hidden keys of marking mode; they never repeat, and a text field keeps its letters. They belong to the
    // screen while it is shown, whichever child has the focus and even while no window is active (a closed
    // question hands the activation back only when the window manager does); updateKeys() turns them off
    // while the screen is hidden.
    m_markIn = new QShortcut(QKeySequence(Qt::Key_I), this);
    m_markOut = new QShortcut(QKeySequence(Qt::Key_O), this);
    for (QShortcut* key : {m_markIn, m_markOut}) {
        key->setContext(Qt::ApplicationShortcut);
        key->setAutoRepeat(false);
    }
    connect(m_markIn, &QShortcut::activated, this, [this] { typeKey(false); });
    connect(m_markOut, &QShortcut::activated, this, [this] { typeKey(true); });

    // Escape leaves the screen from anywhere in the window while it shows, when leaving loses nothing (see
    // escape()). Space means nothing here but on the play button, even on another button that Tab reached, while the
    // focus is on this screen.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(m_escape, &QShortcut::activated, this, &FlightPlayerView::escape);
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    space->setAutoRepeat(false);
    // The play button Tab reached takes it, as a focused button does.
    connect(space, &QShortcut::activated, this, [this] {
        if (m_playPause && m_playPause->hasFocus())
            m_playPause->click();
    });

    m_toast = new ToastView(this);
}

void FlightPlayerView::connectModel()
{
    PlayerModel& model = *m_model;
    connect(&model, &PlayerModel::currentChanged, this, [this](double seconds) {
        m_timeline->setCurrent(seconds);
        m_rangeTimeline->setCurrent(seconds);
        // The statistics show the speed of the moment; the rest of the timeline stays as it is.
        if (m_timeline->values().speed != m_model->currentSpeed())
            refreshTimelines();
        applyMapInputs();
    });
    connect(&model, &PlayerModel::isJoggingChanged, m_timeline, &FlightTimelineView::setJogging);
    connect(&model, &PlayerModel::marksChanged, this, &FlightPlayerView::followMarks);
    connect(&model, &PlayerModel::trackChanged, this, &FlightPlayerView::followTrack);
    connect(&model, &PlayerModel::clipsChanged, this, [this] {
        refreshHeader();
        refreshStrip();
        refreshTimelines();
    });
    // The gallery counts what the server holds: a clip whose save failed is not one of them.
    connect(&model, &PlayerModel::savedClipsChanged, this, [this] {
        if (m_model->clipsLoaded())
            Q_EMIT userClipsChanged(m_model->flight().id, m_model->savedUserClips());
    });
    connect(&model, &PlayerModel::failureChanged, this, &FlightPlayerView::followFailure);
    connect(&model, &PlayerModel::failureHeldChanged, this,
            [this] { m_video->setStillWaiting(m_model->failureHeld()); });
    // The end of a read's wait and a failure held back for the record are one change: weighed once both are in.
    connect(&model.player(), &IPlayer::waitingChanged, this, &FlightPlayerView::followWaiting, Qt::QueuedConnection);
    connect(&model, &PlayerModel::failureHeldChanged, this, &FlightPlayerView::followWaiting, Qt::QueuedConnection);
    connect(&model, &PlayerModel::momentsChanged, this, &FlightPlayerView::refreshTimelines);
    connect(&model, &PlayerModel::reelsChanged, this, &FlightPlayerView::refreshStrip);
    connect(&model, &PlayerModel::toastChanged, this,
            [this] { m_toast->setMessage(m_model->toast().value_or(QString())); });
    connect(&m_units, &UnitsPref::metricChanged, this, &FlightPlayerView::refreshTimelines);
}

// Operations

void FlightPlayerView::showTheaterSheet()
{
    if (m_theater || m_model->hasRange() || m_model->track().isEmpty())
        return;
    m_theater = presentTheater(this, m_model->flight().id, m_client, m_options.makeTheater);
}

void FlightPlayerView::close()
{
    if (m_options.close)
        m_options.close();
}

void FlightPlayerView::clearRange()
{
    m_model->setMarkIn(std::nullopt);
    m_model->setMarkOut(std::nullopt);
    // A flight that cannot be played (gone from the library) stays paused behind its panel.
    if (!m_model->failure())
        m_model->player().play();
    m_nameCard->field()->clear();
}

void FlightPlayerView::saveNamedClip()
{
    const QString label = m_nameCard->field()->text();
    if (m_model->hasRange())
        m_unsaved = Unsaved{*m_model->markIn(), *m_model->markOut(), label};
    // Emptied as the save starts: a save that answers late must not wipe a name typed for the next clip.
    m_nameCard->field()->clear();
    m_nameCard->field()->clearFocus();
    setFocus();
    m_model->saveClip(label);
}

void FlightPlayerView::playClip(const Clip& clip)
{
    m_model->playSegment(clip.start, clip.end);
    // The keyboard stays on the card: what it did is said.
    Announce::say(this, u"Playing "_s + ClipCard::nameText(clip.label));
}

void FlightPlayerView::startNewClip()
{
    m_model->markInNow();
}

void FlightPlayerView::typeKey(bool markOut)
{
    // A text field of this window keeps its letters, and another window of the application its keys.
    const QWidget* active = QApplication::activeWindow();
    if (textInputHasFocus() || m_model->hasRange() || (active && active != window()))
        return;
    if (markOut)
        m_model->markOutNow();
    else
        m_model->markInNow();
}

void FlightPlayerView::escape()
{
    // A text field takes the first Escape: the focus leaves it.
    if (textInputHasFocus() && isAncestorOf(QApplication::focusWidget())) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    // No key throws away a mark, a range or the name typed for it: an Escape pressed once more after a sheet closed
    // would lose them unseen. The header's back button discards them. (A flight that cannot be played keeps none.)
    const bool marked = m_model->markIn() || m_model->markOut() || !m_nameCard->field()->text().isEmpty();
    if (marked && !m_model->failure())
        return;
    close();
}

void FlightPlayerView::orderTabs()
{
    // The reading order of the sections, whichever layout places them; hidden ones are passed over. The video's play
    // button and the read-outs are stops too, so that a reader reads each when the pilot gets there.
    const auto chips = [](const MarkChips* row) { return QList<QWidget*>{row->in(), row->clip(), row->out()}; };
    QList<QWidget*> order;
    order << m_header->backButton() << m_header->theaterButton();
    if (m_playPause)
        order << m_playPause;
    order << m_readouts->readouts() << m_marks->inButton() << m_marks->outButton() << chips(m_marks->chips())
          << m_timeline->readouts() << static_cast<QWidget*>(m_hud->infoText()) << m_hud->recenterButton()
          << static_cast<QWidget*>(m_hud->coordinateText()) << chips(m_rangeChips) << m_nameCard->field()
          << m_nameCard->saveButton() << m_nameCard->clearButton() << m_rangeTimeline->readouts()
          << m_strip->tabStops();
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void FlightPlayerView::updateKeys()
{
    const bool marking = isVisible() && !m_model->hasRange() && !m_model->failure();
    m_markIn->setEnabled(marking);
    m_markOut->setEnabled(marking && m_model->markIn().has_value());
}

// Following the model

void FlightPlayerView::followMarks()
{
    PlayerModel& model = *m_model;
    const bool range = model.hasRange();
    updateKeys();
    m_marks->set(model.markIn(), model.markOut(), model.clipLength());
    m_rangeChips->set(model.markIn(), model.markOut(), model.clipLength());
    refreshHeader();
    refreshTimelines();
    applyMapInputs();
    relayout();

    const std::optional<double> markOut = model.markOut();
    if (markOut && markOut != m_lastMarkOut && range) {
        if (m_unsaved && m_unsaved->in == *model.markIn() && m_unsaved->out == *markOut &&
            m_nameCard->field()->text().isEmpty())
            m_nameCard->field()->setText(m_unsaved->label);
        m_nameCard->field()->setFocus(Qt::OtherFocusReason);
    }
    // A mark set by a key shows away from the focus: a screen reader says where it went, after the focus has moved
    // to the name field, so that the field's own words do not cut it short.
    const std::optional<double> markIn = model.markIn();
    if (markOut && markOut != m_lastMarkOut)
        Announce::say(this, u"Out at "_s + formatClock(*markOut));
    else if (markIn && markIn != m_lastMarkIn)
        Announce::say(this, u"In at "_s + formatClock(*markIn));
    m_lastMarkIn = markIn;
    m_lastMarkOut = markOut;
}

void FlightPlayerView::followFailure()
{
    const std::optional<QString>& failure = m_model->failure();
    if (!failure)
        return;
    if (!m_failure) {
        m_failure = new PlayerFailurePanel(this, m_header);
        connect(m_failure, &PlayerFailurePanel::backClicked, this, &FlightPlayerView::close);
    }
    m_failure->setMessage(*failure);
    refreshHeader();
    m_failure->show();
    relayout();
    m_failure->backButton()->setFocus(Qt::OtherFocusReason);
    updateKeys();
    if (m_model->gone())
        Q_EMIT flightGone(m_model->flight().id);
}

void FlightPlayerView::followWaiting()
{
    // The words the video shows are said as the wait begins, once: a pilot who hears nothing of the video cannot
    // tell a wait from a picture that plays.
    const PlayerModel& model = *m_model;
    const bool waiting = !model.failure() && (model.failureHeld() || model.player().isWaiting());
    if (waiting && !m_waitSaid)
        Announce::say(this, VideoControls::waitingText());
    m_waitSaid = waiting;
}

void FlightPlayerView::followTrack()
{
    if (!m_map && !m_model->pathCoords().isEmpty())
        makeMap();
    refreshHeader();
    refreshTimelines();
    applyMapInputs();
    relayout();
}

void FlightPlayerView::makeMap()
{
    FlightMapView::Inputs inputs;
    m_map = new FlightMapView(geo(m_model->pathCoords()), inputs, nullptr, m_options.tiles,
                              m_options.tileSource.value_or(TileSource::fromEnvironment()));
    // The map is for the pointer: its recenter button is what the keyboard reaches.
    m_map->setFocusPolicy(Qt::NoFocus);
    // In the middle: the panel's corners hold its read-outs and the recenter button.
    new MapFailureNotice(m_map, Qt::AlignVCenter);
    static_cast<RoundedPanel*>(m_mapPanel)->setContent(m_map);
    static_cast<PlayerBody*>(m_body)->passOnWhileScrolling(m_map);
}

bool FlightPlayerView::mapShown() const
{
    return m_map && !m_model->pathCoords().isEmpty();
}

void FlightPlayerView::refreshHeader()
{
    const PlayerModel& model = *m_model;
    m_header->setTitles(FlightFacts::dateText(model.flight()), model.clipLengthText());
    m_header->setCounts(model.userClips(), model.suggestedClips());
    // A flight that cannot be played offers nothing but the way back: no clip count, no theater.
    const bool failed = model.failure().has_value();
    m_header->pill()->setVisible(!failed);
    m_header->setTheaterShown(!failed && !model.hasRange() && !model.track().isEmpty());
}

void FlightPlayerView::refreshStrip()
{
    ClipStrip::Value value = ClipStrip::valueFrom(*m_model);
    std::stable_sort(value.clips.begin(), value.clips.end(),
                     [](const Clip& a, const Clip& b) { return a.start < b.start; });
    m_strip->setValue(value);
    orderTabs();
    // Its height follows what it holds.
    relayout();
}

void FlightPlayerView::refreshTimelines()
{
    const bool metric = m_units.metric();
    FlightTimelineView::Values marking = FlightTimelineView::valuesFrom(*m_model, metric);
    // The marking layouts never hold a complete range.
    marking.markOut.reset();
    m_timeline->setValues(marking);

    FlightTimelineView::Values range = FlightTimelineView::valuesFrom(*m_model, metric);
    range.title = u"CLIP RANGE"_s;
    range.subtitle =
        formatClockTenths(m_model->markIn().value_or(0)) + u" – "_s + formatClockTenths(m_model->markOut().value_or(0));
    range.clipBands.clear();
    range.suggestedBands.clear();
    range.momentBands.clear();
    range.showStats = false;
    range.showJogBar = false;
    range.isJogging = false;
    m_rangeTimeline->setValues(range);
}

void FlightPlayerView::applyMapInputs()
{
    if (!m_map)
        return;
    const Theme theme = Theme::of(this);
    FlightMapView::Inputs inputs;
    if (const std::optional<TrackSample> s = m_model->sample(m_model->current())) {
        inputs.coord = MapGeometry::GeoCoordinate{s->lat, s->lon};
        inputs.heading = s->yaw.value_or(0);
    }
    inputs.darkBasemap = theme.mapDarkBasemap;
    inputs.trackColor = theme.accent;
    inputs.puckColor = theme.primary;
    inputs.highlight = geo(m_model->highlightCoords());
    inputs.recenterToken = m_recenterToken;
    m_map->apply(inputs);
}

// Layout

PlayerLayout::Input FlightPlayerView::layoutInput() const
{
    PlayerLayout::Input in;
    in.window = size();
    in.hasRange = m_model->hasRange();
    in.hasPath = mapShown();
    in.hasAltPoints = !m_model->altPoints().isEmpty();
    in.marksRow = m_marks->sizeHint().height();
    in.marksRowWidth = m_marks->minimumSizeHint().width();
    in.clipStrip = m_strip->sizeHint().height();
    in.timeline = m_timeline->sizeHint().height();
    in.rangeChips = m_rangeChips->sizeHint().height();
    in.nameCard = m_nameCard->sizeHint().height();
    in.timelineMin = m_timeline->minimumSizeHint().height();
    return in;
}

QSize FlightPlayerView::minimumSizeHint() const
{
    return PlayerLayout::minimumWindow(layoutInput()).toSize();
}

void FlightPlayerView::relayout()
{
    const PlayerLayout::Input in = layoutInput();
    const QSizeF least = PlayerLayout::minimumWindow(in);
    if (least != m_minimum) {
        m_minimum = least;
        updateGeometry();
    }
    const bool wasRange = m_frames.kind == PlayerLayout::Kind::range;
    m_frames = PlayerLayout::compute(in);

    // Nothing scrolls behind the panel of a flight that cannot be played, and nothing under it is within reach: no
    // section there is shown, not even for a moment, as each show asks for this layout again.
    const bool failed = m_failure && !m_failure->isHidden();
    place(m_header, m_frames.header);
    place(m_videoPanel, failed ? QRectF() : m_frames.video);
    // The body lies under the header and the video. Stacked, it is the part under the video, scrolled when the
    // sections need more height than it has; in the other layouts it is the whole screen and never scrolls.
    const QRect body = m_frames.scrolled.isNull() ? rect() : m_frames.scrolled.toAlignedRect();
    const int overflow = int(std::ceil(m_frames.scrolledHeight)) - body.height();
    {
        const QSignalBlocker quiet(m_scrollBar);
        m_scrollBar->setRange(0, std::max(0, overflow));
        m_scrollBar->setPageStep(body.height());
        m_scrollBar->setSingleStep(24);
    }
    const int barWidth = std::min<int>(m_scrollBar->sizeHint().width(), int(PlayerLayout::sidePadding) - 2);
    m_scrollBar->setGeometry(body.right() + 1 - barWidth, body.top(), barWidth, body.height());
    m_scrollBar->setVisible(overflow > 0 && !m_frames.scrolled.isNull() && !failed);
    // Neither Tab nor a screen reader finds the controls under that panel.
    m_body->setVisible(!failed);
    m_body->setGeometry(body);
    m_body->lower();
    const QPointF shift = -QPointF(body.topLeft()) - QPointF(0, m_scrollBar->value());
    place(m_marks, m_frames.marksRow, shift);
    place(m_mapPanel, in.hasPath ? m_frames.map : QRectF(), shift);
    // Into the range layout and out of it the map opens anew, fitted to the whole track, whatever the wheel or the
    // pointer did to it before (a wheel meant for the stacked sections zooms the map it passes over).
    if (m_map && wasRange != (m_frames.kind == PlayerLayout::Kind::range))
        m_map->fitToTrack();
    place(m_timeline, m_frames.timeline, shift);
    place(m_strip, m_frames.clipStrip, shift);
    place(m_nameCard, m_frames.nameCard, shift);
    place(m_rangeTimeline, m_frames.rangeTimeline, shift);
    // The chips keep their own width, centred in the column.
    QRectF chips = m_frames.rangeChips;
    if (!chips.isNull()) {
        const qreal w = std::min<qreal>(chips.width(), m_rangeChips->sizeHint().width());
        chips = QRectF(chips.center().x() - w / 2, chips.y(), w, chips.height());
    }
    place(m_rangeChips, chips, shift);
    m_scrollBar->raise();
    m_toast->raise();
}

void FlightPlayerView::scrollToShow(QWidget* widget)
{
    if (!m_scrollBar->isVisible())
        return;
    const QRect at(widget->mapTo(m_body, QPoint(0, 0)), widget->size());
    if (at.top() < 0)
        m_scrollBar->setValue(m_scrollBar->value() + at.top());
    else if (at.bottom() >= m_body->height())
        m_scrollBar->setValue(m_scrollBar->value() + std::min(at.top(), at.bottom() + 1 - m_body->height()));
}

bool FlightPlayerView::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        applyMapInputs();
        update();
    }
    // The panels are placed by hand, so a panel whose size hint changed asks here to be placed again.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void FlightPlayerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    updateKeys();
    // The screen takes the keys itself, so no button of it (or of the screen before) holds them.
    if (!isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    relayout();
    m_model->load();
}

void FlightPlayerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window keeps playing; a screen that went away stops.
    if (!event->spontaneous()) {
        m_model->stop();
        updateKeys();
    }
}

void FlightPlayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void FlightPlayerView::keyPressEvent(QKeyEvent* event)
{
    // With no active window (nothing handed the activation back) the shortcuts stay silent and their keys
    // arrive here as plain presses. Space has no meaning on this screen and goes no further.
    const bool plain = event->modifiers() == Qt::NoModifier && !event->isAutoRepeat();
    if (plain && event->key() == Qt::Key_I && m_markIn->isEnabled())
        typeKey(false);
    else if (plain && event->key() == Qt::Key_O && m_markOut->isEnabled())
        typeKey(true);
    else if (event->key() != Qt::Key_Space)
        return QWidget::keyPressEvent(event);
    event->accept();
}

void FlightPlayerView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::of(this).screenBg);
}
