/*
 * Keeps a label over a tile map in step with the map's tile failure. Each tileFailureChanged
 * signal runs follow, which sets the text, says it once when it changes, and shows or hides the
 * note. While the note is shown, place sizes and positions it, and the event filter runs place
 * again on every resize of the map. Palette changes reapply the theme, and the paint draws the
 * rounded panel under the label's own text.
 */
#include "kit/MapFailureNotice.h"

#include "kit/Announce.h"
#include "kit/Font.h"
#include "kit/Theme.h"
#include "kit/VideoFailure.h"
#include "platform/TileMapView.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int inset = 12;
// E.g. a 300-pixel map is narrower than 420 plus two insets, so it gets a 276-pixel note.
constexpr int widest = 420;

} // namespace

MapFailureNotice::MapFailureNotice(TileMapView* map, Qt::Alignment where) : QLabel(map), m_map(map), m_where(where)
{
    setObjectName(QStringLiteral("mapFailure"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(12, 8, 12, 8);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setVisible(false);
    map->installEventFilter(this);
    connect(map, &TileMapView::tileFailureChanged, this, &MapFailureNotice::follow);
    // The failure is read at once, so a map that has already failed shows the note from the start.
    applyTheme();
    follow();
}

void MapFailureNotice::follow()
{
    const ByteReader::Failure& failure = m_map->tileFailure();
    const bool failed = failure.kind != ByteReader::Failure::Kind::None;
    // Kept so that only a change is announced: the same failure reported again is not said twice.
    const QString before = text();
    setText(failed ? VideoFailure::line(failure, VideoFailure::Subject::map) : QString());
    // Shown over the map, away from the keyboard: a reader hears it as it comes, once.
    if (failed && text() != before)
        Announce::say(m_map, text());
    setVisible(failed);
    if (failed) {
        place();
        raise();
    }
}

void MapFailureNotice::place()
{
    const int width = std::min(widest, m_map->width() - 2 * inset);
    // A map no wider than two insets leaves no room, and the note keeps its old geometry.
    if (width <= 0)
        return;
    // A word-wrapped label answers the wrapped text's height; when it answers nothing, the size
    // hint's height stands in.
    const int found = heightForWidth(width);
    const int height = found > 0 ? found : sizeHint().height();
    // With AlignVCenter the note is centred vertically; any other alignment puts it one inset
    // below the top.
    const int top = m_where & Qt::AlignVCenter ? (m_map->height() - height) / 2 : inset;
    setGeometry((m_map->width() - width) / 2, top, width, height);
}

bool MapFailureNotice::eventFilter(QObject* watched, QEvent* event)
{
    // Compared as objects: the map may be in its destructor, no longer a map.
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        place();
    return QLabel::eventFilter(watched, event);
}

void MapFailureNotice::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void MapFailureNotice::applyTheme()
{
    setFont(Font::system(13));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Theme::of(this).text);
    setPalette(palette);
}

void MapFailureNotice::paintEvent(QPaintEvent* event)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel hairline inside the widget; the label's text is
    // painted afterwards, over the fill.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.rChip, theme.rChip);
    p.fillPath(shape, theme.surface);
    p.setPen(QPen(theme.hairline, 1));
    p.drawPath(shape);
    p.end();
    QLabel::paintEvent(event);
}
