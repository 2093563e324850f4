/*
 * Shows the gallery's flights as sections of painted cards on a SectionedGrid fed by a
 * GalleryModel. Changes in the model's groups rebuild the sections, and the other model signals
 * only refresh. When the visible tiles change, the grid asks CardThumbnails for the pictures on
 * screen, and each image that arrives triggers another refresh. A tile's section and item map to a
 * model position through positionAt(). Each card is painted once into a cached pixmap, which is
 * redrawn only when something it depends on changes; m_paints acts as a clock for evicting the
 * cards seen longest ago.
 */
#include "gallery/GalleryCardGrid.h"

#include "gallery/CardThumbnails.h"
#include "gallery/FlightCard.h"
#include "gallery/GalleryModel.h"
#include "kit/Announce.h"
#include "kit/CardSurface.h"
#include "kit/Destructive.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/SectionHeader.h"
#include "kit/VideoFailure.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Room around a card's cached picture for anything drawn just outside its rectangle.
constexpr qreal cardMargin = 8;

// The same header layout gives both the metrics' header height and the painting, so the two agree.
SectionHeader sectionHeader(const Theme& theme)
{
    return {Font::title(18, theme), Font::mono(12), 8, 2, 6};
}

} // namespace

GalleryCardGrid::GalleryCardGrid(GalleryModel& model, QWidget* parent)
    : SectionedGrid(parent), m_model(model), m_thumbnails(new CardThumbnails(viewport())), m_theme(Theme::of(this))
{
    setObjectName(u"galleryGrid"_s);
    // The metrics must be set before the painters and sections are installed.
    applyTheme();
    setTilePainter([this](QPainter& p, const Tile& tile) { paintTile(p, tile); });
    setHeaderPainter([this](QPainter& p, int section, const QRectF& rect) { paintHeader(p, section, rect); });
    setSelectionPredicate([this](const Index& index) {
        const qsizetype position = positionAt(index);
        // A card shows as selected only in selecting mode, and only if its flight's id is in the
        // selection.
        return m_model.selecting() && position >= 0 && m_model.selected().contains(m_model.flights()[position].id);
    });

    setAccessibleName(u"Flights"_s);
    setTileDescriber([this](const Index& index) { return describe(index); });
    setTileToolTip([this](const Index& index) { return thumbnailFailure(index); });
    setHeaderDescriber([this](int section) {
        const QList<GalleryDerived::FlightGroup>& groups = m_model.groups();
        // A section beyond the model's groups is described as empty.
        return section < groups.size() ? Access{groups[section].label, groups[section].subtitle} : Access{};
    });

    connect(&m_model, &GalleryModel::groupsChanged, this, &GalleryCardGrid::rebuildSections);
    // These signals change only how cards look; only groupsChanged changes the layout.
    for (const auto signal : {&GalleryModel::clipCountsChanged, &GalleryModel::hiddenIDsChanged,
                              &GalleryModel::selectedChanged, &GalleryModel::statsChanged})
        connect(&m_model, signal, this, &SectionedGrid::refresh);
    connect(&m_model, &GalleryModel::selectingChanged, this, &SectionedGrid::refresh);
    connect(this, &SectionedGrid::visibleTilesChanged, this, &GalleryCardGrid::requestThumbnails);
    connect(m_thumbnails, &CardThumbnails::imageReady, this, &SectionedGrid::refresh);
    connect(this, &SectionedGrid::tileClicked, this, [this](Index index, Qt::KeyboardModifiers) { click(index); });
    connect(this, &SectionedGrid::tileContextMenuRequested, this, &GalleryCardGrid::showContextMenu);
    // Run last, after every connection, so the first layout and description come from the model as
    // it is now.
    rebuildSections();
}

void GalleryCardGrid::applyTheme()
{
    m_theme = Theme::of(this);
    // The cached pixmaps have the old theme's colours baked in, so all of them must be repainted.
    m_painted.clear();
    Metrics metrics;
    metrics.minTileWidth = minTileWidth;
    metrics.columnGap = gap;
    metrics.rowGap = gap;
    metrics.sectionGap = gap;
    metrics.headerGap = gap;
    metrics.headerHeight = sectionHeader(m_theme).height();
    metrics.margins = QMargins(16, 16, 16, 16);
    // The theme is captured by value; each palette change replaces this function with one holding
    // the new theme.
    metrics.tileHeight = [theme = m_theme](qreal width) { return FlightCard::height(width, theme); };
    setMetrics(metrics);
}

bool GalleryCardGrid::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
    return SectionedGrid::event(event);
}

void GalleryCardGrid::paintEvent(QPaintEvent* event)
{
    // The paint count serves as the clock that paintTile() stamps on each cached card.
    ++m_paints;
    // The background is filled before the base class paints the tiles over it.
    QPainter(viewport()).fillRect(viewport()->rect(), m_theme.screenBg);
    SectionedGrid::paintEvent(event);
}

void GalleryCardGrid::rebuildSections()
{
    // The flight under the keyboard, read from the sections as they were.
    QString flight;
    qsizetype was = -1;
    // Followed only while the grid has focus. The flat index is the item plus the counts of
    // earlier sections, taken from the old m_counts: section 2, item 3 with counts [5, 4, …] gives
    // 12, and the flight is m_order[12]. value() returns an empty string when out of range, which
    // skips following.
    if (const std::optional<Index>& current = currentTile(); current && hasFocus()) {
        was = current->item;
        for (int s = 0; s < current->section && s < m_counts.size(); ++s)
            was += m_counts[s];
        flight = m_order.value(was);
    }
    QList<int> counts;
    QStringList order;
    for (const GalleryDerived::FlightGroup& group : m_model.groups()) {
        counts.append(int(group.items.size()));
        for (const qsizetype position : group.items)
            order.append(m_model.flights()[position].id);
    }
    // Section headers are shown unless the group mode is flat.
    setSections(counts, m_model.settings().group != GroupMode::flat);
    // The new order replaces the old, which is kept as `before`. m_counts is updated before
    // followKeyboard() runs, because followKeyboard() maps back to sections with it.
    const QStringList before = std::exchange(m_order, order);
    m_counts = counts;
    if (!flight.isEmpty())
        followKeyboard(flight, was, before);
    // The list holds the cards on screen only, as the painting does, so a reader's count of its items is not the
    // library's: the description says how many flights there are.
    qsizetype flights = 0;
    for (const int count : std::as_const(counts))
        flights += count;
    // Example: three sections of 4, 0 and 2 give "6 flights"; a single card gives "1 flight".
    setAccessibleDescription(QString::number(flights) + (flights == 1 ? u" flight"_s : u" flights"_s));
}

void GalleryCardGrid::followKeyboard(const QString& flight, qsizetype was, const QStringList& before)
{
    QHash<QString, qsizetype> now;
    now.reserve(m_order.size());
    // Maps each id to its flat position in the new order.
    for (qsizetype i = 0; i < m_order.size(); ++i)
        now.insert(m_order[i], i);
    // Gone: the next flight that stayed reads in its place, else the one before it.
    qsizetype at = now.value(flight, -1);
    // If the flight is gone, the search looks first forward through the old order, then backward.
    // With old order [a, b, c, d], focus on b and new order [a, d], b and c are both gone, so d at
    // position 1 takes the focus.
    for (qsizetype i = was + 1; at < 0 && i < before.size(); ++i)
        at = now.value(before[i], -1);
    for (qsizetype i = was - 1; at < 0 && i >= 0; --i)
        at = now.value(before[i], -1);
    // If nothing survived, the current tile is left as it is.
    if (at < 0)
        return;
    Index index{0, int(at)};
    // Converts the flat position back to a section and item by subtracting section sizes; empty
    // sections are skipped.
    while (index.section < m_counts.size() && index.item >= m_counts[index.section])
        index.item -= m_counts[index.section++];
    if (currentTile() != index)
        setCurrentTile(index);
    else if (m_order[at] != flight)
        retellCurrentTile();
}

qsizetype GalleryCardGrid::positionAt(const Index& index) const
{
    const QList<GalleryDerived::FlightGroup>& groups = m_model.groups();
    // Returns -1 for any section or item out of range, and every caller treats -1 as no card.
    if (index.section < 0 || index.section >= groups.size())
        return -1;
    const QList<qsizetype>& items = groups[index.section].items;
    return index.item >= 0 && index.item < items.size() ? items[index.item] : -1;
}

void GalleryCardGrid::requestThumbnails()
{
    QList<QUrl> urls;
    // Every visible tile's URL is sent each time; tiles with no card are skipped.
    for (const Index& index : visibleTiles()) {
        const qsizetype position = positionAt(index);
        if (position >= 0)
            urls.append(m_model.thumbnailUrl(m_model.flights()[position].id));
    }
    m_thumbnails->want(urls, m_model.client());
}

void GalleryCardGrid::paintTile(QPainter& painter, const Tile& tile)
{
    const qsizetype position = positionAt(tile.index);
    if (position < 0)
        return;
    const Flight& flight = m_model.flights()[position];
    const QUrl thumbnailUrl = m_model.thumbnailUrl(flight.id);
    const QImage thumbnail = m_thumbnails->image(thumbnailUrl);
    const bool thumbnailFailed = m_thumbnails->failed(thumbnailUrl);
    const qreal dpr = painter.device()->devicePixelRatioF();
    // The card's place within a device pixel, so that its picture lands exactly where painting it would.
    const QPointF whole(std::floor(tile.rect.x() * dpr) / dpr, std::floor(tile.rect.y() * dpr) / dpr);
    const QRectF rect(tile.rect.topLeft() - whole + QPointF(cardMargin, cardMargin), tile.rect.size());
    // A failed load is a picture of its own: the warning mark in place of the spinner.
    const qint64 thumbnailKey = thumbnailFailed ? -1 : thumbnail.cacheKey();
    PaintedCard wanted{m_model.card(position), thumbnailKey, m_model.dimmed(position), rect, dpr, {}};
    auto cached = m_painted.find(position);
    // A change in the sub-pixel offset or the pixel ratio also repaints, since both are baked into
    // the pixmap.
    if (cached == m_painted.end() || cached->figures != wanted.figures || cached->thumbnailKey != wanted.thumbnailKey ||
        cached->dimmed != wanted.dimmed || cached->rect != wanted.rect || cached->dpr != wanted.dpr) {
        // A few screenfuls are worth keeping (a card is a few hundred kilobytes): the cards shown longest ago go
        // first, so those on screen, and those a keystroke or two ago, stay.
        const qsizetype keep = std::max<qsizetype>(24, 3 * visibleTiles().size());
        if (m_painted.size() >= keep) {
            std::vector<quint64> ages;
            for (const PaintedCard& card : std::as_const(m_painted))
                ages.push_back(card.shown);
            const auto cut = ages.begin() + static_cast<std::ptrdiff_t>(keep / 2);
            std::nth_element(ages.begin(), cut, ages.end());
            m_painted.removeIf(
                [oldest = *cut](const QHash<qsizetype, PaintedCard>::iterator& card) { return card->shown < oldest; });
        }
        const QSizeF size = rect.size() + QSizeF(2 * cardMargin, 2 * cardMargin);
        // One extra device pixel holds the fractional offset added to the card's position.
        wanted.pixmap = QPixmap((size * dpr).toSize() + QSize(1, 1));
        wanted.pixmap.setDevicePixelRatio(dpr);
        // Transparent, so the margin and the rounded corners show the background behind them.
        wanted.pixmap.fill(Qt::transparent);
        QPainter card(&wanted.pixmap);
        // The cached card uses the same render hints as the grid's painter, so it looks the same
        // as painting it directly would.
        card.setRenderHints(painter.renderHints());
        FlightCard::paint(card, rect, wanted.figures, thumbnail, m_theme, thumbnailFailed);
        card.end();
        cached = m_painted.insert(position, std::move(wanted));
    }
    // Stamped on every paint, cache hit or not, so cards still on screen are never the oldest.
    cached->shown = m_paints;
    // A dimmed card is painted whole and then faded as one: faded piece by piece, its surface, shadow and
    // picture would show through each other.
    if (cached->dimmed)
        painter.setOpacity(0.65);
    painter.drawPixmap(whole - QPointF(cardMargin, cardMargin), cached->pixmap);
    // The opacity is reset so the selection ring is drawn at full strength over a dimmed card.
    painter.setOpacity(1);
    if (tile.selected)
        FlightCard::paintSelection(painter, tile.rect, m_theme);
}

void GalleryCardGrid::paintHeader(QPainter& painter, int section, const QRectF& rect)
{
    const QList<GalleryDerived::FlightGroup>& groups = m_model.groups();
    // A section beyond the groups paints nothing.
    if (section >= groups.size())
        return;
    const GalleryDerived::FlightGroup& group = groups[section];
    sectionHeader(m_theme).paint(painter, rect, metrics().margins, m_theme, group.label, group.subtitle);
}

SectionedGrid::Access GalleryCardGrid::describe(const Index& index) const
{
    const qsizetype position = positionAt(index);
    if (position < 0)
        return {};
    const FlightCardFigures figures = m_model.card(position);
    Access access{figures.accessibleName(), figures.accessibleDescription(), u"Open"_s};
    // A dimmed card is also described as hidden.
    if (m_model.dimmed(position))
        access.description += u", hidden"_s;
    // The failure's line follows after a full stop; with no failure nothing is added.
    if (const QString failure = thumbnailFailure(index); !failure.isEmpty())
        access.description += u". "_s + failure;
    if (m_model.selecting()) {
        access.selected = m_model.selected().contains(m_model.flights()[position].id);
        // While selecting, the reader is told the selection state, and the action switches from
        // Open to Select or Deselect.
        access.action = *access.selected ? u"Deselect"_s : u"Select"_s;
    }
    return access;
}

QString GalleryCardGrid::thumbnailFailure(const Index& index) const
{
    const qsizetype position = positionAt(index);
    if (position < 0)
        return {};
    const ByteReader::Failure failure = m_thumbnails->failure(m_model.thumbnailUrl(m_model.flights()[position].id));
    // An empty string means no failure; both the tooltip and the description rely on this.
    if (failure.kind == ByteReader::Failure::Kind::None)
        return {};
    return VideoFailure::line(failure, VideoFailure::Subject::picture);
}

void GalleryCardGrid::click(const Index& index)
{
    const qsizetype position = positionAt(index);
    if (position < 0)
        return;
    const Flight flight = m_model.flights()[position];
    // In selecting mode a click toggles the card and announces the new total; otherwise it opens
    // the flight.
    if (m_model.selecting()) {
        m_model.toggleSelection(flight.id);
        // The card's new mark and the bar's count, which the pilot does not see change from the card.
        const bool picked = m_model.selected().contains(flight.id);
        Announce::say(this, (picked ? u"Selected, "_s : u"Deselected, "_s) +
                                GalleryModel::selectedText(m_model.selected().size()));
    } else {
        m_model.open(flight);
    }
}

QMenu* GalleryCardGrid::contextMenuFor(qsizetype position, QWidget* parent)
{
    // No menu while selecting or for a position outside the flights; the caller owns the menu that
    // is returned.
    if (m_model.selecting() || position < 0 || position >= m_model.flights().size())
        return nullptr;
    const Flight flight = m_model.flights()[position];
    const bool hidden = m_model.hiddenIDs().contains(flight.id);
    auto* menu = new QMenu(parent);
    const QColor ink = palette().color(QPalette::Text);
    QAction* hide = menu->addAction(Icons::icon(hidden ? u"eye"_s : u"eye.slash"_s, ink),
                                    hidden ? u"Unhide Flight"_s : u"Hide Flight"_s);
    // The id and the hidden state are captured when the menu is built, so the action acts on that
    // flight and flips that state.
    connect(hide, &QAction::triggered, this, [this, id = flight.id, hidden] {
        // Said before the card goes, so that the one then under the keyboard is heard after it.
        Announce::say(this, hidden ? u"Flight unhidden"_s : u"Flight hidden"_s);
        m_model.toggleHidden(id);
    });
    QAction* remove = menu->addAction(Icons::icon(u"trash"_s, ink), u"Delete Flight…"_s);
    remove->setObjectName(u"deleteFlight"_s);
    Destructive::mark(remove);
    // The model is the connection's context, so the connection is dropped if the model is
    // destroyed; the flight is held by copy.
    connect(remove, &QAction::triggered, &m_model, [model = &m_model, flight] { model->requestDelete(flight); });
    return menu;
}

void GalleryCardGrid::showContextMenu(const Index& index, const QPoint& globalPos)
{
    QMenu* menu = contextMenuFor(positionAt(index), this);
    if (!menu)
        return;
    // The menu deletes itself when closed, since popup() returns at once and nothing else keeps
    // it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}
