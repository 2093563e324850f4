/*
 * Builds the player's timeline card: a header drawn by TimelineHeader, a row in which the
 * AltitudePlot takes all the width the JogColumn with its JogBarView leaves, and TimelineStats
 * beneath. setValues stores a whole Values in m_values and pushes it into each part, while
 * setCurrent and setJogging later touch only the playhead and the jog state. applyUnits rebuilds
 * the statistics texts and the chart's metric flag, and runs again whenever UnitsPref's metric
 * setting changes. The plot's and jog bar's signals are forwarded unchanged as the card's own.
 * valuesFrom turns a PlayerModel into a Values.
 */
#include "player/FlightTimelineView.h"

#include "app/ClockFormat.h"
#include "kit/AccessibleNames.h"
#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Theme.h"
#include "library/UnitsPref.h"
#include "player/JogBarView.h"
#include "player/PlayerModel.h"
#include "player/PlayerPaint.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace PlayerPaint;

namespace {

// Title at the left, subtitle at the right, on one baseline.
class TimelineHeader : public QWidget {
public:
    QString title;
    std::optional<QString> subtitle;

    QSize sizeHint() const override
    {
        // The height is one line of the bold mono 13 the title paints with; the width is only a
        // preference, and minimumSizeHint lets the header shrink to zero width while keeping this
        // height.
        return {200, int(std::ceil(QFontMetricsF(Font::mono(13, QFont::Bold)).height()))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(theme.muted);
        const QFont titleFont = tracked(Font::mono(13, QFont::Bold), 2);
        // Title and subtitle share this baseline, taken from the title font's ascent.
        const double baseline = QFontMetricsF(titleFont).ascent();
        p.setFont(titleFont);
        p.drawText(QPointF(0, baseline), title);
        if (subtitle) {
            const QFont subFont = Font::mono(13, QFont::DemiBold);
            p.setFont(subFont);
            // The subtitle is right-aligned by starting it its own width short of the widget's
            // right edge.
            p.drawText(QPointF(width() - textWidth(subFont, *subtitle), baseline), *subtitle);
        }
    }
};

// PEAK, DIST and SPEED spread across the card under a hairline.
class TimelineStats : public QWidget {
public:
    QList<FlightTimelineView::Stat> stats;

    QSize sizeHint() const override
    {
        // The height adds up the hairline (1), the gap above the labels (12), one label line, the
        // gap between label and value (6) and one value line: the same offsets paintEvent uses for
        // its two baselines.
        const double h =
            1 + 12 + QFontMetricsF(Font::mono(10)).height() + 6 + QFontMetricsF(Font::mono(24, QFont::Bold)).height();
        return {300, int(std::ceil(h))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(0, 0, width(), 1), theme.hairline);
        const QFont labelFont = tracked(Font::mono(10), 1.2);
        const QFont valueFont = Font::mono(24, QFont::Bold);
        const QFont unitFont = Font::mono(13, QFont::Medium);
        const QFontMetricsF labelMetrics(labelFont);
        const double labelBaseline = 12 + labelMetrics.ascent();
        const double valueBaseline = 12 + labelMetrics.height() + 6 + QFontMetricsF(valueFont).ascent();
        QList<double> widths;
        double total = 0;
        for (const auto& s : stats) {
            // Each column is as wide as the wider of its label and its value, a 3-point gap and
            // its unit.
            const double w = std::max(textWidth(labelFont, s.label),
                                      textWidth(valueFont, s.value) + 3 + textWidth(unitFont, s.unit));
            widths << w;
            total += w;
        }
        // The width the columns leave is shared equally between them, so the first starts at the
        // left edge and the last ends at the right. For example, width 300 and columns of 60, 70
        // and 50 leave 120, so the gap is 60. With one stat the gap is 0; when the columns are
        // wider than the card the gap is also 0 and they run past the right edge.
        const double gap = stats.size() > 1 ? std::max(0.0, (width() - total) / (stats.size() - 1)) : 0;
        double x = 0;
        for (qsizetype i = 0; i < stats.size(); ++i) {
            const auto& s = stats[i];
            p.setFont(labelFont);
            p.setPen(theme.faint);
            p.drawText(QPointF(x, labelBaseline), s.label);
            p.setFont(valueFont);
            p.setPen(theme.text);
            p.drawText(QPointF(x, valueBaseline), s.value);
            p.setFont(unitFont);
            p.setPen(theme.muted);
            // The unit follows the value after the same 3 points counted in the column width.
            p.drawText(QPointF(x + textWidth(valueFont, s.value) + 3, valueBaseline), s.unit);
            x += widths[i] + gap;
        }
    }
};

// The jog bar's column: a hairline at its leading edge, 10 points of room, then the 104-point bar.
class JogColumn : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Only the one-point hairline is painted; the 10-point left margin set in the constructor
        // keeps the bar clear of it.
        p.fillRect(QRectF(0, 0, 1, height()), Theme::of(this).hairline);
    }
};

} // namespace

FlightTimelineView::FlightTimelineView(UnitsPref& units, QWidget* parent) : CardFrame(parent), m_units(units)
{
    setObjectName(u"flightTimeline"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 16);
    column->setSpacing(14);

    m_header = new TimelineHeader;
    column->addWidget(m_header);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    m_plot = new AltitudePlot;
    // Stretch 1 gives the plot every point of width the fixed 104-point bar and its margin do not
    // use.
    row->addWidget(m_plot, 1);
    m_jogColumn = new JogColumn;
    auto* jogLayout = new QHBoxLayout(m_jogColumn);
    jogLayout->setContentsMargins(10, 0, 0, 0);
    m_jogBar = new JogBarView;
    m_jogBar->setFixedWidth(104);
    jogLayout->addWidget(m_jogBar);
    row->addWidget(m_jogColumn);
    // Stretch 1 gives this row all the height the header and the statistics, which keep their size
    // hints, leave over.
    column->addLayout(row, 1);

    m_stats = new TimelineStats;
    column->addWidget(m_stats);
    AccessibleNames::setReadout(m_stats, u"Flight statistics"_s);
    AccessibleNames::setReadout(m_plot, u"Timeline position"_s, QAccessible::Slider);
    // Tab reaches the position, the jog and the statistics, so a reader reads them when the pilot asks; a click
    // leaves the keys with the screen.
    m_stats->setObjectName(u"timelineStats"_s);
    for (QWidget* readout : readouts()) {
        readout->setFocusPolicy(Qt::TabFocus);
        FocusRing::setShape(readout, FocusRing::rounded(8));
    }

    connect(m_plot, &AltitudePlot::seekRequested, this, &FlightTimelineView::seekRequested);
    connect(m_plot, &AltitudePlot::seekEnded, this, &FlightTimelineView::seekEnded);
    // A key's move shows at once and is heard as the slider's new value; playback's own moves are read when asked.
    connect(m_plot, &AltitudePlot::stepped, this, [this](double seconds) {
        // setCurrent runs first, so the plot's reading already holds the new position when the
        // value-change event below is sent.
        setCurrent(seconds);
        if (!m_plot->hasFocus())
            return;
        QAccessibleValueChangeEvent moved(m_plot, seconds);
        QAccessible::updateAccessibility(&moved);
    });
    connect(m_jogBar, &JogBarView::jogBegan, this, &FlightTimelineView::jogBegan);
    connect(m_jogBar, &JogBarView::jogged, this, &FlightTimelineView::jogged);
    connect(m_jogBar, &JogBarView::jogEnded, this, &FlightTimelineView::jogEnded);
    // A change of the units preference rewrites the unit words and values without a new setValues.
    connect(&m_units, &UnitsPref::metricChanged, this, &FlightTimelineView::applyUnits);
    // Applying the default Values gives the header, plot, statistics and readings a consistent
    // state before the creator supplies real values.
    setValues(m_values);
}

QList<QWidget*> FlightTimelineView::readouts() const
{
    return {m_plot, m_jogBar, m_stats};
}

void FlightTimelineView::setValues(const Values& values)
{
    m_values = values;
    // m_header is always the TimelineHeader the constructor made, so this cast holds; the same
    // goes for m_stats in applyUnits.
    auto* header = static_cast<TimelineHeader*>(m_header);
    header->title = values.title;
    header->subtitle = values.subtitle;
    header->update();
    AltitudePlot::Chart chart{values.points,         values.duration,    values.clipBands,
                              values.suggestedBands, values.momentBands, m_units.metric()};
    m_plot->setChart(chart);
    m_plot->setMarks(values.markIn, values.markOut);
    m_jogColumn->setVisible(values.showJogBar);
    m_stats->setVisible(values.showStats);
    // applyUnits runs after m_values is stored, so the statistics come from the new peak, distance
    // and speed.
    applyUnits();
    // setCurrent comes last among the chart updates because it computes the span from the points
    // and duration just stored; setJogging(false) also lets go of a knob held by the keys.
    setCurrent(values.current);
    setJogging(values.isJogging);
}

void FlightTimelineView::applyUnits()
{
    const bool metric = m_units.metric();
    // The chart is read back and set again with only its metric flag changed, so its points and
    // bands stay as they are.
    AltitudePlot::Chart chart = m_plot->chart();
    chart.metric = metric;
    m_plot->setChart(chart);
    auto* stats = static_cast<TimelineStats*>(m_stats);
    stats->stats = FlightTimelineView::stats(m_values.peak, m_values.dist, m_values.speed, metric);
    stats->update();
    QStringList read;
    for (const Stat& each : std::as_const(stats->stats))
        read << each.label + u' ' + each.value + u' ' + each.unit;
    AccessibleNames::setReading(m_stats, read.join(u", "_s));
}

void FlightTimelineView::setCurrent(double seconds)
{
    m_values.current = seconds;
    m_plot->setCurrent(seconds);
    // The span comes from TimelineGeometry::spanOf over the points and duration; it serves as the
    // plot reading's maximum and as the jog bar's total time.
    const double span = TimelineGeometry::spanOf(m_values.points, m_values.duration);
    // The reading is spoken as "current / span" in clock form, with the value ranging from 0 to
    // the span.
    AccessibleNames::setReading(m_plot, formatClock(seconds) + u" / "_s + formatClock(span), seconds, 0, span);
    // The jog bar repaints only its time row, and only when either time differs.
    m_jogBar->setTimes(seconds, span);
}

void FlightTimelineView::setJogging(bool jogging)
{
    m_values.isJogging = jogging;
    m_plot->setJogging(jogging);
    // A jog ended elsewhere (a seek, the screen going) lets go of a knob the keys hold.
    if (!jogging)
        m_jogBar->releaseKeys();
}

QList<FlightTimelineView::Stat> FlightTimelineView::stats(int peak, double dist, int speed, bool metric)
{
    // The numbers are shown as given: peak and speed as whole numbers, distance to one decimal;
    // only the unit word depends on metric.
    return {
        {u"PEAK"_s, QString::number(peak), metric ? u"m"_s : u"ft"_s},
        {u"DIST"_s, QString::asprintf("%.1f", dist), metric ? u"km"_s : u"mi"_s},
        {u"SPEED"_s, QString::number(speed), metric ? u"km/h"_s : u"mph"_s},
    };
}

FlightTimelineView::Values FlightTimelineView::valuesFrom(const PlayerModel& model, bool metric)
{
    Values v;
    v.points = model.altPoints();
    for (AltPoint& point : v.points)
        point.alt = PlayerModel::displayHeight(point.alt, metric);
    v.duration = model.duration();
    v.current = model.current();
    v.markIn = model.markIn();
    v.markOut = model.markOut();
    // Copies each model band's start and end into a TimelineBand.
    const auto bands = [](const QList<PlayerModel::Band>& in) {
        QList<TimelineBand> out;
        out.reserve(in.size());
        for (const auto& band : in)
            out.append({band.start, band.end});
        return out;
    };
    v.clipBands = bands(model.clipBands());
    v.suggestedBands = bands(model.suggestedBands());
    v.momentBands = bands(model.momentBands());
    v.peak = model.peakAltitude();
    // The path length is multiplied by 0.001 for kilometres or 0.000621371 for miles, so a length
    // of 5000 gives 5.0 km or about 3.1 mi once printed with one decimal; a flight without a path
    // length shows 0.
    v.dist = model.flight().pathLength.value_or(0) * (metric ? 0.001 : 0.000621371);
    v.speed = model.currentSpeed();
    v.title = u"FLIGHT TIMELINE"_s;
    // The subtitle shows the model's duration in clock form.
    v.subtitle = formatClock(model.duration());
    v.isJogging = model.isJogging();
    return v;
}
