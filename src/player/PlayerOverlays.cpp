/*
 * Builds the glass chips, recenter button and scale legend that float over the video and map
 * panels, and keeps their texts and corners current. Both overlay sets derive from PlayerOverlay.
 * Each subclass constructor creates its widgets on the host and then calls follow(), which
 * installs the resize filter, connects the model and units signals to refresh(), and refreshes
 * once. refresh() rewrites the texts and accessible readings from the model and units, then calls
 * place(), which pins each widget to its corner of the host. A resize of the host calls place()
 * alone.
 */
#include "player/PlayerOverlays.h"

#include "kit/AccessibleNames.h"
#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "library/UnitsPref.h"
#include "player/GlassChip.h"
#include "player/PlayerModel.h"
#include "player/PlayerPaint.h"
#include "player/PlayerReadouts.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace PlayerPaint;

namespace {

// Pins an overlay to a corner of its parent, `inset` points inside.
void pin(QWidget* widget, Qt::Alignment corner, int inset)
{
    widget->adjustSize();
    // Each dimension takes the larger of the two hints, so a widget whose minimum exceeds its
    // preferred size is not cut short.
    const QSize size = widget->sizeHint().expandedTo(widget->minimumSizeHint());
    const QRect area = widget->parentWidget()->rect().adjusted(inset, inset, -inset, -inset);
    // For example, with a parent 400 wide, an inset of 12 and a widget 100 wide, the area spans x
    // 12..387, and a right pin gives x = 388 - 100 = 288, which leaves 12 points to the edge.
    const int x = corner & Qt::AlignRight ? area.right() + 1 - size.width() : area.left();
    const int y = corner & Qt::AlignBottom ? area.bottom() + 1 - size.height() : area.top();
    widget->setGeometry(QRect(QPoint(x, y), size));
    // Keeps the overlay above the host's other children, including any added after it.
    widget->raise();
}

// A read-out over the video or the map that Tab reaches, its ring round its chip: a reader reads it when the pilot
// gets there, and a click leaves the keys with the screen.
void reachByTab(QWidget* readout, QWidget* chip, const QString& name)
{
    readout->setObjectName(name);
    readout->setFocusPolicy(Qt::TabFocus);
    // The ring is drawn around the chip, not the bare read-out inside it.
    FocusRing::ringAround(readout, chip, FocusRing::rounded(11));
}

// A round 42-point glass button with the scope symbol. MapHUD forwards its clicks as
// recenterRequested().
class RecenterButton : public QAbstractButton {
public:
    explicit RecenterButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(u"recenterButton"_s);
        setAccessibleName(u"Recenter map"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        FocusRing::setShape(this, FocusRing::capsule());
    }
    // Matches the 42-point circle painted below, so pin sizes the button to exactly what is drawn.
    QSize sizeHint() const override { return {42, 42}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0, 0, 42, 42);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.glassFill);
        p.drawEllipse(circle);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme.glassEdge, 1));
        // Inset by half the 1-point pen, so the stroke falls inside the widget and is not clipped.
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        // The 18-point symbol is centred: (42 - 18) / 2 = 12.
        Icons::paint(p, QRectF(12, 12, 18, 18), u"scope"_s, overlayInk(theme));
    }
};

// Right-aligned text above a 46-point bar. It lets every mouse event through to the map.
class ScaleLegend : public QWidget {
public:
    // MapHUD::refresh sets this before updateGeometry, because sizeHint depends on it.
    QString text;
    explicit ScaleLegend(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(Font::mono(9));
        // The width is at least the 46-point bar and wider when the text is: a text 60.2 wide
        // gives 61. The height is the text line plus a 3-point gap and the 2-point bar.
        return {int(std::ceil(std::max(46.0, fm.horizontalAdvance(text)))), int(std::ceil(fm.height())) + 3 + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor ink = overlayInk(Theme::of(this));
        QPainter p(this);
        const QFont font = Font::mono(9);
        const QFontMetricsF fm(font);
        p.setFont(font);
        p.setPen(ink);
        // Both the text and the bar align to the right edge, so they stay flush when the text is
        // wider than the bar.
        p.drawText(QPointF(width() - fm.horizontalAdvance(text), fm.ascent()), text);
        p.fillRect(QRectF(width() - 46, fm.height() + 3, 46, 2), ink);
    }
};

} // namespace

// Parented to the host, so this object is deleted with it.
PlayerOverlay::PlayerOverlay(QWidget* host, PlayerModel& model, UnitsPref& units)
    : QObject(host), m_host(host), m_model(model), m_units(units)
{
}

void PlayerOverlay::follow()
{
    m_host->installEventFilter(this);
    connect(&m_model, &PlayerModel::currentChanged, this, &PlayerOverlay::refresh);
    connect(&m_model, &PlayerModel::trackChanged, this, &PlayerOverlay::refresh);
    connect(&m_units, &UnitsPref::metricChanged, this, &PlayerOverlay::refresh);
    refresh();
}

bool PlayerOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Only host resizes re-place the widgets. The event is passed on, so the host still handles
    // it.
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

VideoReadouts::VideoReadouts(QWidget* host, PlayerModel& model, UnitsPref& units) : PlayerOverlay(host, model, units)
{
    m_stats = new QWidget(host);
    m_stats->setObjectName(u"statsOverlay"_s);
    // The stats row passes mouse events through to the video.
    m_stats->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(m_stats);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_altitude = new HUDStat({}, {});
    m_speed = new HUDStat({}, {});
    auto* altitudeChip = new GlassChip(m_altitude);
    auto* speedChip = new GlassChip(m_speed);
    // addWidget reparents each chip into m_stats.
    row->addWidget(altitudeChip);
    row->addWidget(speedChip);
    m_clockText = new ChipText({}, Font::mono(14, QFont::DemiBold));
    // The clock is a direct child of the host and is pinned apart from the row.
    m_clock = new GlassChip(m_clockText, host);
    m_clock->setObjectName(u"clockOverlay"_s);
    reachByTab(m_altitude, altitudeChip, u"altitudeReadout"_s);
    reachByTab(m_speed, speedChip, u"speedReadout"_s);
    reachByTab(m_clockText, m_clock, u"clockReadout"_s);
    AccessibleNames::setReadout(m_altitude, u"Altitude"_s);
    AccessibleNames::setReadout(m_speed, u"Speed"_s);
    AccessibleNames::setReadout(m_clockText, u"Time"_s);

    follow();
}

QList<QWidget*> VideoReadouts::readouts() const
{
    return {m_altitude, m_speed, m_clockText};
}

void VideoReadouts::refresh()
{
    const bool metric = m_units.metric();
    // The row shows only when both altitude points and a track exist. The values below are still
    // written while it is hidden.
    m_stats->setVisible(!m_model.altPoints().isEmpty() && !m_model.track().isEmpty());
    m_altitude->setValue(QString::number(m_model.currentAltitude()), PlayerReadouts::heightUnit(metric));
    m_speed->setValue(QString::number(m_model.currentSpeed()), PlayerReadouts::speedUnit(metric));
    m_clockText->setText(PlayerReadouts::clockText(m_model.current(), m_model.duration()));
    // The reading joins the value and unit with a space, e.g. "120" and "m" give "120 m".
    AccessibleNames::setReading(m_altitude, m_altitude->value() + u' ' + m_altitude->unit());
    AccessibleNames::setReading(m_speed, m_speed->value() + u' ' + m_speed->unit());
    AccessibleNames::setReading(m_clockText, m_clockText->text());
    // The new texts may change the chip sizes, so the widgets are pinned again.
    place();
}

void VideoReadouts::place()
{
    // The chips inside the row have new texts: measure each chip and the row afresh, not from cached hints.
    for (QWidget* chip : m_stats->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (QLayout* own = chip->layout()) {
            own->invalidate();
            own->activate();
        }
    }
    // Invalidated before pin, so pin's adjustSize measures the chips' new hints.
    m_stats->layout()->invalidate();
    pin(m_stats, Qt::AlignLeft | Qt::AlignTop, 12);
    // Lays the chips out at once within the row's new geometry, rather than in the layout's
    // deferred pass.
    m_stats->layout()->activate();
    pin(m_clock, Qt::AlignRight | Qt::AlignTop, 12);
}

MapHUD::MapHUD(QWidget* host, PlayerModel& model, UnitsPref& units) : PlayerOverlay(host, model, units)
{
    const QFont chipFont = Font::mono(11, QFont::Medium);
    m_infoText = new ChipText({}, chipFont);
    m_info = new GlassChip(m_infoText, host);
    m_info->setObjectName(u"hudInfo"_s);
    m_coordText = new ChipText({}, chipFont);
    m_coord = new GlassChip(m_coordText, host);
    m_coord->setObjectName(u"hudCoordinates"_s);
    reachByTab(m_infoText, m_info, u"hudInfoReadout"_s);
    reachByTab(m_coordText, m_coord, u"hudCoordinatesReadout"_s);
    // The button and the legend are direct children of the host, like the chips, and each is
    // pinned to its own corner.
    m_recenter = new RecenterButton(host);
    m_legend = new ScaleLegend(host);
    m_legend->setObjectName(u"hudScale"_s);
    AccessibleNames::setReadout(m_infoText, u"Flight"_s);
    AccessibleNames::setReadout(m_coordText, u"Drone"_s);

    connect(m_recenter, &QAbstractButton::clicked, this, &MapHUD::recenterRequested);
    // Mark changes also refresh the HUD, in addition to the signals follow() connects.
    connect(&model, &PlayerModel::marksChanged, this, &MapHUD::refresh);
    follow();
}

QList<QWidget*> MapHUD::overlays() const
{
    return {m_info, m_recenter, m_coord, m_legend};
}

void MapHUD::refresh()
{
    const bool metric = m_units.metric();
    // Without a range, nullopt makes hudInfoText fall back to the path length and duration.
    m_infoText->setText(PlayerReadouts::hudInfoText(m_model.hasRange() ? m_model.clipLength() : std::nullopt,
                                                    m_model.flight().pathLength, m_model.duration(), metric));
    const auto sample = m_model.sample(m_model.current());
    // With no sample at the current time, the coordinate chip is left empty.
    m_coordText->setText(sample ? PlayerReadouts::coordinateText(sample->lat, sample->lon) : QString());
    AccessibleNames::setReading(m_infoText, m_infoText->text());
    // The puck's arrow shows the heading on the map; a reader hears it with the position.
    QString drone = m_coordText->text();
    // The heading is wrapped into 0..359. A yaw of -90 gives -90, then 270 after adding 360, then
    // 270. The last % 360 turns 359.6, which rounds to 360, into 0.
    if (sample && sample->yaw)
        drone += u", heading "_s +
                 QString::number(std::lround(std::fmod(std::fmod(*sample->yaw, 360.0) + 360.0, 360.0)) % 360) + u'°';
    AccessibleNames::setReading(m_coordText, drone);
    // The cast holds because m_legend is only ever set to a ScaleLegend, in the constructor.
    auto* legend = static_cast<ScaleLegend*>(m_legend);
    legend->text = PlayerReadouts::scaleText(metric);
    // Needed because sizeHint depends on the new text. update repaints the legend.
    legend->updateGeometry();
    legend->update();
    place();
}

void MapHUD::place()
{
    pin(m_info, Qt::AlignLeft | Qt::AlignTop, 10);
    pin(m_recenter, Qt::AlignRight | Qt::AlignTop, 10);
    pin(m_coord, Qt::AlignLeft | Qt::AlignBottom, 10);
    pin(m_legend, Qt::AlignRight | Qt::AlignBottom, 10);
}
