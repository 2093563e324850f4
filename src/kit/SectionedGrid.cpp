/*
 * Lays out tiles in sections as a virtual grid inside a scroll area. relayout derives the column
 * count, the tile size and each section's top, rows and bottom from the metrics and the viewport's
 * width, and every hit test, paint and keyboard step works from those numbers. Tiles and headers
 * are drawn by callbacks the owner sets, and pointer events track hover and press and emit click
 * and menu signals. A current tile drives keyboard moves, the focus ring and accessibility focus
 * events, and headers can pin to the top while their section scrolls under them.
 */
#include "kit/SectionedGrid.h"

#include "kit/Accessibility.h"
#include "kit/ClickGuard.h"
#include "kit/FocusRing.h"
#include "kit/SectionedGridAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

SectionedGrid::SectionedGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    // A card's click opens it, in its place or in a window of its own: the second click of a double click must not
    // reach what comes under the pointer.
    ClickGuard::guard(viewport());
    setFocusPolicy(Qt::StrongFocus);
    // The ring around the current tile is drawn by paintEvent itself.
    FocusRing::paintsOwn(this);
    // Qt does not fill the viewport's background before paintEvent.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    // Installed before the first relayout, whose announceChildren speaks to the accessible
    // interface once one exists.
    SectionedGridAccessible::install();
    relayout();
}

SectionedGrid::~SectionedGrid()
{
    // QWidget tells the accessibility cache only once this part of the grid is gone.
    if (m_accessible)
        m_accessible->m_grid = nullptr;
}

// Any metric can move the columns, the tile size and every section's offsets, so the whole layout
// is computed again.
void SectionedGrid::setMetrics(const Metrics& metrics)
{
    m_metrics = metrics;
    relayout();
}

void SectionedGrid::setSections(const QList<int>& tileCounts, bool headers)
{
    // Replaces every section and turns negative counts into zero; an empty section still gets a
    // header band when headers are on.
    m_sections.assign(std::size_t(tileCounts.size()), Section{});
    for (qsizetype i = 0; i < tileCounts.size(); ++i)
        m_sections[std::size_t(i)].count = std::max(0, tileCounts[i]);
    m_headers = headers;
    // A press made on the old layout must not become a click on the new one, since its release
    // finds no pressed tile.
    m_pressed.reset();
    // An empty grid is no place for the focus: it would hold it with nothing to ring.
    const bool any = std::any_of(m_sections.begin(), m_sections.end(), [](const Section& s) { return s.count > 0; });
    setFocusPolicy(any ? Qt::StrongFocus : Qt::NoFocus);
    // The keyboard's tile stays where it still is; gone, the next focus or arrow picks one again.
    if (m_current && m_current->item >= tileCount(m_current->section))
        m_current.reset();
    // Hover is cleared rather than kept, since the item under the pointer may now be a different
    // one.
    setHovered(std::nullopt);
    // The accessible children describe the old tiles, so they are dropped before relayout
    // announces a reorder.
    if (m_accessible)
        m_accessible->forgetChildren();
    relayout();
}

int SectionedGrid::tileCount(int section) const
{
    // Gives 0 for any section out of range, which lets step and the index checks pass section
    // numbers unchecked.
    return section >= 0 && section < sectionCount() ? m_sections[std::size_t(section)].count : 0;
}

void SectionedGrid::setTilePainter(TilePainter painter)
{
    m_tilePainter = std::move(painter);
    viewport()->update();
}

void SectionedGrid::setHeaderPainter(HeaderPainter painter)
{
    m_headerPainter = std::move(painter);
    viewport()->update();
}

void SectionedGrid::setSelectionPredicate(SelectionPredicate isSelected)
{
    m_isSelected = std::move(isSelected);
    viewport()->update();
}

void SectionedGrid::refresh()
{
    viewport()->update();
}

void SectionedGrid::refreshTile(const Index& index)
{
    updateTile(index);
}

void SectionedGrid::relayout()
{
    const QMargins& m = m_metrics.margins;
    const qreal width = std::max<qreal>(0, viewport()->width() - m.left() - m.right());
    const qreal gap = m_metrics.columnGap;
    const qreal minWidth = std::max<qreal>(1, m_metrics.minTileWidth);
    // Fits as many tiles of at least minTileWidth, with gaps between them, as the width allows:
    // width 700, gap 20 and minimum 160 give floor(720 / 180) = 4 columns, and never fewer than
    // one.
    m_columns = std::max(1, int(std::floor((width + gap) / (minWidth + gap))));
    // The leftover width is shared out: 4 columns in 700 with three gaps of 20 give tiles (700 −
    // 60) / 4 = 160 wide.
    m_tileWidth = std::max<qreal>(0, (width - gap * (m_columns - 1)) / m_columns);
    // Without a tileHeight function the tiles are square.
    m_tileHeight = m_metrics.tileHeight ? std::max<qreal>(0, m_metrics.tileHeight(m_tileWidth)) : m_tileWidth;

    qreal y = m.top();
    // Each section gets a header band when headers are on, even one with no tiles.
    const qreal header = m_headers ? m_metrics.headerHeight + m_metrics.headerGap : 0;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        Section& s = m_sections[i];
        if (i > 0)
            y += m_metrics.sectionGap;
        // Rows round up: 9 tiles in 4 columns take 3 rows.
        s.rows = (s.count + m_columns - 1) / m_columns;
        // With gaps and heights not negative, tops do not decrease from one section to the next,
        // which the binary search in sectionAt relies on.
        s.top = y;
        y += header;
        if (s.rows > 0)
            y += s.rows * m_tileHeight + (s.rows - 1) * m_metrics.rowGap;
        s.bottom = y;
    }
    m_contentHeight = y + m.bottom();

    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The scroll range is the content height rounded up, less the viewport's height; content
    // shorter than the viewport does not scroll.
    bar->setRange(0, std::max(0, int(std::ceil(m_contentHeight)) - viewport()->height()));
    viewport()->update();
    // Any relayout can change which tiles show, so listeners and readers are told every time.
    Q_EMIT visibleTilesChanged();
    announceChildren(false);
}

// Finds the last section whose top is at or above contentY: with tops 0, 300 and 700 and y 450,
// upper_bound finds index 2 and the result is section 1. A y above the first top, in the top
// margin, gives 0; callers check for an empty grid first.
int SectionedGrid::sectionAt(qreal contentY) const
{
    const auto after = std::upper_bound(m_sections.begin(), m_sections.end(), contentY,
                                        [](qreal y, const Section& s) { return y < s.top; });
    return std::max(0, int(after - m_sections.begin()) - 1);
}

// Where a section's first row of tiles starts: below its header band when headers are shown.
qreal SectionedGrid::rowsTop(const Section& section) const
{
    return section.top + (m_headers ? m_metrics.headerHeight + m_metrics.headerGap : 0);
}

// Does not check the index; tileRect checks it first. E.g. item 5 in 4 columns lies in row 1,
// column 1.
QRectF SectionedGrid::contentTileRect(const Index& index) const
{
    const Section& s = m_sections[std::size_t(index.section)];
    const int row = index.item / m_columns;
    const int column = index.item % m_columns;
    const qreal x = m_metrics.margins.left() + column * (m_tileWidth + m_metrics.columnGap);
    const qreal y = rowsTop(s) + row * (m_tileHeight + m_metrics.rowGap);
    return {x, y, m_tileWidth, m_tileHeight};
}

// An index outside the sections gives a null rectangle, which ensureVisible and updateTile test
// for.
QRectF SectionedGrid::tileRect(const Index& index) const
{
    if (index.section < 0 || index.section >= sectionCount() || index.item < 0 ||
        index.item >= m_sections[std::size_t(index.section)].count)
        return {};
    return contentTileRect(index).translated(0, -scrollPosition());
}

void SectionedGrid::setPinnedHeaders(bool pinned)
{
    if (pinned == m_pinHeaders)
        return;
    m_pinHeaders = pinned;
    viewport()->update();
}

// A section is pinned when the scroll position lies inside it, past its top, so its header would
// otherwise have scrolled away.
std::optional<int> SectionedGrid::pinnedSection() const
{
    if (!m_headers || !m_pinHeaders || m_sections.empty())
        return std::nullopt;
    const qreal top = scrollPosition();
    const int s = sectionAt(top);
    if (m_sections[std::size_t(s)].top >= top)
        return std::nullopt; // in its own place, not pinned
    return s;
}

// E.g. with a section from 300 to 700 and a 40-high header, at scroll 500 the header sits at the
// viewport's top; at 680 it is drawn at 660, 20 pixels above the top, pushed up by the section's
// end.
QRectF SectionedGrid::pinnedHeaderRect(int section) const
{
    const Section& s = m_sections[std::size_t(section)];
    const qreal top = scrollPosition();
    // Stays at the top until the section's end pushes it up.
    const qreal y = std::max(s.top, std::min<qreal>(top, s.bottom - m_metrics.headerHeight));
    return {0, y - top, qreal(viewport()->width()), m_metrics.headerHeight};
}

// Lists the sections whose header band shows in the viewport; a pinned header counts even though
// its own place has scrolled out.
QList<int> SectionedGrid::visibleHeaders() const
{
    QList<int> sections;
    if (!m_headers || m_sections.empty())
        return sections;
    const qreal top = scrollPosition();
    const qreal bottom = top + viewport()->height();
    const std::optional<int> pinned = pinnedSection();
    for (int s = sectionAt(top); s < sectionCount(); ++s) {
        const Section& section = m_sections[std::size_t(s)];
        if (section.top >= bottom)
            break;
        if (pinned == s || section.top + m_metrics.headerHeight > top)
            sections.append(s);
    }
    return sections;
}

// Gives the header's place in viewport coordinates, at its pinned place when pinned, or a null
// rectangle when headers are off or the section is out of range.
QRectF SectionedGrid::headerRect(int section) const
{
    if (!m_headers || section < 0 || section >= sectionCount())
        return {};
    if (pinnedSection() == section)
        return pinnedHeaderRect(section);
    const Section& s = m_sections[std::size_t(section)];
    return {0, s.top - scrollPosition(), qreal(viewport()->width()), m_metrics.headerHeight};
}

std::optional<int> SectionedGrid::headerAt(const QPoint& point) const
{
    if (!m_headers || m_sections.empty())
        return std::nullopt;
    // The pinned header covers what lies under it, so it is hit first.
    if (const auto pinned = pinnedSection(); pinned && pinnedHeaderRect(*pinned).contains(point))
        return pinned;
    const qreal y = point.y() + scrollPosition();
    const int s = sectionAt(y);
    const Section& section = m_sections[std::size_t(s)];
    if (y >= section.top && y < section.top + m_metrics.headerHeight)
        return s;
    return std::nullopt;
}

std::optional<SectionedGrid::Index> SectionedGrid::tileAt(const QPoint& point) const
{
    // A point on any header, a pinned one included, is never on a tile.
    if (m_sections.empty() || !viewport()->rect().contains(point) || headerAt(point))
        return std::nullopt;
    const qreal y = point.y() + scrollPosition();
    const int s = sectionAt(y);
    const Section& section = m_sections[std::size_t(s)];
    const qreal rowY = y - rowsTop(section);
    const qreal x = point.x() - m_metrics.margins.left();
    if (rowY < 0 || x < 0)
        return std::nullopt;
    // Row and column come from the pitch, so a point in the gap after a tile still maps to that
    // tile's row or column. E.g. with tiles 160 wide and gaps of 20, x 170 gives column 0, and the
    // containment test below rejects it.
    const int row = int(rowY / (m_tileHeight + m_metrics.rowGap));
    const int column = int(x / (m_tileWidth + m_metrics.columnGap));
    // Points below the last row, or to the right of the last column as in the right margin, hit
    // nothing.
    if (row >= section.rows || column >= m_columns)
        return std::nullopt;
    const Index index{s, row * m_columns + column};
    // An item past the count lies in the empty part of a partly filled last row.
    if (index.item >= section.count || !contentTileRect(index).contains(QPointF(x + m_metrics.margins.left(), y)))
        return std::nullopt;
    return index;
}

QList<SectionedGrid::Index> SectionedGrid::visibleTiles() const
{
    QList<Index> tiles;
    if (m_sections.empty() || m_tileHeight <= 0)
        return tiles;
    const qreal top = scrollPosition();
    const qreal bottom = top + viewport()->height();
    const qreal pitch = m_tileHeight + m_metrics.rowGap;
    for (int s = sectionAt(top); s < sectionCount(); ++s) {
        const Section& section = m_sections[std::size_t(s)];
        if (section.top >= bottom)
            break;
        const qreal rows = rowsTop(section);
        // Only the rows the viewport overlaps are walked, from the row at its top edge to the row
        // at its bottom edge.
        const int first = std::max(0, int(std::floor((top - rows) / pitch)));
        const int last = std::min(section.rows - 1, int(std::floor((bottom - rows) / pitch)));
        for (int row = first; row <= last; ++row) {
            for (int column = 0; column < m_columns; ++column) {
                const Index index{s, row * m_columns + column};
                if (index.item >= section.count)
                    break;
                const QRectF rect = contentTileRect(index);
                // Each tile is still tested, since the row range above is taken from the pitch and
                // can include a row that only its gap touches.
                if (rect.bottom() > top && rect.top() < bottom)
                    tiles.append(index);
            }
        }
    }
    return tiles;
}

int SectionedGrid::scrollPosition() const
{
    return verticalScrollBar()->value();
}

void SectionedGrid::setScrollPosition(int y)
{
    verticalScrollBar()->setValue(y);
}

void SectionedGrid::ensureVisible(const Index& index)
{
    const QRectF rect = tileRect(index);
    if (rect.isNull())
        return;
    // When headers pin, the top headerHeight of the viewport is covered, so a tile must sit below
    // that band to count as shown.
    const qreal headerCover = m_headers && m_pinHeaders ? m_metrics.headerHeight : 0;
    // Scrolls only as far as needed: up until the tile's top meets the header band's bottom, or
    // down until its bottom meets the viewport's bottom.
    if (rect.top() < headerCover)
        setScrollPosition(scrollPosition() + int(std::floor(rect.top() - headerCover)));
    else if (rect.bottom() > viewport()->height())
        setScrollPosition(scrollPosition() + int(std::ceil(rect.bottom() - viewport()->height())));
}

QSize SectionedGrid::sizeHint() const
{
    return {800, 600};
}

void SectionedGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const qreal top = scrollPosition();
    // Tiles are painted before headers, so the headers cover tiles that scroll under them.
    if (m_tilePainter) {
        for (const Index& index : visibleTiles()) {
            Tile tile{index, contentTileRect(index).translated(0, -top), m_hovered == index, m_pressed == index,
                      m_isSelected && m_isSelected(index)};
            // save and restore keep one callback's painter state from reaching the next callback.
            painter.save();
            m_tilePainter(painter, tile);
            painter.restore();
            // The ring is drawn 3 pixels outside the tile, with a radius 3 larger so that its
            // curve follows the tile's corners; the 6-pixel margin in updateTile covers it.
            if (m_current == index && FocusRing::shown(this))
                FocusRing::paint(painter, tile.rect.adjusted(-3, -3, 3, 3), m_metrics.tileRadius + 3, Theme::of(this));
        }
    }
    if (!m_headers || !m_headerPainter || m_sections.empty())
        return;
    const qreal bottom = top + viewport()->height();
    const std::optional<int> pinned = pinnedSection();
    for (int s = sectionAt(top); s < sectionCount(); ++s) {
        const Section& section = m_sections[std::size_t(s)];
        if (section.top >= bottom)
            break;
        // The pinned header is skipped here and painted last, over everything else.
        if (pinned == s)
            continue;
        painter.save();
        m_headerPainter(painter, s, QRectF(0, section.top - top, viewport()->width(), m_metrics.headerHeight));
        painter.restore();
    }
    if (pinned) {
        painter.save();
        m_headerPainter(painter, *pinned, pinnedHeaderRect(*pinned));
        painter.restore();
    }
}

void SectionedGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Scrolling moves tiles under a pointer that has not moved, so the hovered tile is found again
// from the cursor's position.
void SectionedGrid::scrollContentsBy(int, int)
{
    viewport()->update();
    setHovered(tileAt(viewport()->mapFromGlobal(QCursor::pos())));
    Q_EMIT visibleTilesChanged();
    announceChildren(false);
}

void SectionedGrid::updateTile(const std::optional<Index>& index)
{
    if (!index)
        return;
    const QRectF rect = tileRect(*index);
    if (!rect.isNull())
        viewport()->update(rect.toAlignedRect().adjusted(-6, -6, 6, 6)); // the focus ring lies outside the tile
}

// Repaints the old and the new hovered tile, and signals only when the hover actually changes.
void SectionedGrid::setHovered(std::optional<Index> index)
{
    if (m_hovered == index)
        return;
    updateTile(m_hovered);
    m_hovered = index;
    updateTile(m_hovered);
    Q_EMIT hoveredTileChanged(m_hovered);
}

void SectionedGrid::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(tileAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void SectionedGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Only the left button presses a tile; a press away from every tile leaves m_pressed
        // empty.
        m_pressed = tileAt(event->position().toPoint());
        updateTile(m_pressed);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void SectionedGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // A release with no pressed tile, or a release of another button, goes to the base class.
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // The press is cleared before any click is emitted, so the tile stops drawing pressed whether
    // or not the release counts as a click.
    const Index pressed = *std::exchange(m_pressed, std::nullopt);
    updateTile(pressed);
    // A click is a press and a release on the same tile.
    if (tileAt(event->position().toPoint()) == pressed)
        Q_EMIT tileClicked(pressed, event->modifiers());
}

bool SectionedGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        setHovered(std::nullopt);
    // With a tooltip callback set, tooltips are handled here entirely: an empty text hides any
    // tip, and the tile's rectangle keeps the tip up only while the pointer stays on that tile.
    if (event->type() == QEvent::ToolTip && m_tileToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<Index> index = tileAt(help->pos());
        const QString text = index ? m_tileToolTip(*index) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport(), tileRect(*index).toAlignedRect());
        // Returned as handled, so the base class shows no tooltip of its own.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void SectionedGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // The Menu key (or Shift+F10) opens the keyboard's tile's menu, below its top left corner.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (!m_current) {
            // With no keyboard tile the event is ignored and can go on to the parent.
            event->ignore();
            return;
        }
        requestTileMenu(*m_current);
        event->accept();
        return;
    }
    // Delivered from the viewport, so in its coordinates.
    if (const auto index = tileAt(event->pos())) {
        Q_EMIT tileContextMenuRequested(*index, event->globalPos());
        event->accept();
        return;
    }
    event->ignore();
}

void SectionedGrid::setCurrentTile(const std::optional<Index>& index)
{
    // An index outside the sections is ignored, while nullopt clears the current tile.
    if (index && (index->section < 0 || index->item < 0 || index->item >= tileCount(index->section)))
        return;
    if (m_current == index)
        return;
    updateTile(m_current);
    // True when the new tile is in a different section from the old one, or when there was no old
    // one.
    m_enteredSection = index && (!m_current || m_current->section != index->section);
    m_current = index;
    if (m_current) {
        // The new current tile is scrolled into view before it is repainted and announced.
        ensureVisible(*m_current);
        updateTile(m_current);
    }
    announceFocus();
}

SectionedGrid::Access SectionedGrid::describeTile(const Index& index) const
{
    return m_describeTile ? m_describeTile(index) : Access{};
}

SectionedGrid::Access SectionedGrid::describeHeader(int section) const
{
    return m_describeHeader ? m_describeHeader(section) : Access{};
}

void SectionedGrid::pressTile(const Index& index, Qt::KeyboardModifiers modifiers)
{
    if (index.section < 0 || index.item < 0 || index.item >= tileCount(index.section))
        return;
    // The selection state before the click is read only while a reader is listening, the one case
    // that uses it.
    const std::optional<bool> before = QAccessible::isActive() ? describeTile(index).selected : std::nullopt;
    // A handler of the click may delete the grid; the guarded pointer shows whether it did.
    const QPointer<SectionedGrid> self(this);
    Q_EMIT tileClicked(index, modifiers);
    // A press that picks or drops a tile is heard as its selection changing.
    if (!self || !before || !m_accessible || index.item >= tileCount(index.section))
        return;
    const std::optional<bool> after = describeTile(index).selected;
    const int child = m_accessible->indexOfTile(index);
    // Sends a selection event only when the owner reports a state both before and after, the state
    // changed, and the tile has an accessible child.
    if (after && *after != *before && child >= 0) {
        QAccessibleEvent event(this, *after ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
        event.setChild(child);
        QAccessible::updateAccessibility(&event);
    }
}

void SectionedGrid::requestTileMenu(const Index& index)
{
    if (index.section < 0 || index.item < 0 || index.item >= tileCount(index.section))
        return;
    ensureVisible(index);
    const QRectF rect = tileRect(index);
    // Asks for the menu 12 pixels inside the tile's top-left corner, in global coordinates, after
    // the tile has been scrolled into view.
    Q_EMIT tileContextMenuRequested(index, viewport()->mapToGlobal(rect.topLeft().toPoint() + QPoint(12, 12)));
    // Not opened by the pointer: a reader hears the menu by its first item, as the keyboard is on it.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        Accessibility::highlightFirst(menu);
}

// True while anything is connected to tileContextMenuRequested, so callers can tell whether tiles
// have menus.
bool SectionedGrid::hasTileMenus() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&SectionedGrid::tileContextMenuRequested));
}

// With forget set, the cached accessible children are dropped first; the reorder event is sent
// only while accessibility is active and an interface exists.
void SectionedGrid::announceChildren(bool forget)
{
    if (forget && m_accessible)
        m_accessible->forgetChildren();
    if (!m_accessible || !QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void SectionedGrid::announceFocus()
{
    // Only a focused grid with a current tile announces, so a queued call that runs after the
    // focus has gone says nothing.
    if (!m_current || !hasFocus() || !QAccessible::isActive())
        return;
    if (!m_accessible)
        QAccessible::queryAccessibleInterface(this); // makes it
    const int child = m_accessible ? m_accessible->indexOfTile(*m_current) : -1;
    if (child < 0)
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

std::optional<SectionedGrid::Index> SectionedGrid::step(const Index& from, int key) const
{
    // At least one column, so the row arithmetic below never divides by zero.
    const int columns = std::max(1, m_columns);
    switch (key) {
    case Qt::Key_Right:
        // Right goes past a section's last tile to the first tile of the next section that has
        // tiles, skipping empty ones; Left mirrors this.
        if (from.item + 1 < tileCount(from.section))
            return Index{from.section, from.item + 1};
        for (int s = from.section + 1; s < sectionCount(); ++s)
            if (tileCount(s) > 0)
                return Index{s, 0};
        return std::nullopt;
    case Qt::Key_Left:
        if (from.item > 0)
            return Index{from.section, from.item - 1};
        for (int s = from.section - 1; s >= 0; --s)
            if (tileCount(s) > 0)
                return Index{s, tileCount(s) - 1};
        return std::nullopt;
    case Qt::Key_Down: {
        // E.g. with 10 tiles in 4 columns: from item 5 Down goes to 9; from 6, whose row has a row
        // below that ends before its column, it goes to the last tile 9; from 9 it goes to the
        // next section, in column 1.
        const int column = from.item % columns;
        if (from.item + columns < tileCount(from.section))
            return Index{from.section, from.item + columns};
        // The last row: below it, the next section's first row, in the same column where it has one.
        if ((from.item / columns + 1) * columns < tileCount(from.section))
            return Index{from.section, tileCount(from.section) - 1};
        for (int s = from.section + 1; s < sectionCount(); ++s)
            if (tileCount(s) > 0)
                return Index{s, std::min(column, tileCount(s) - 1)};
        return std::nullopt;
    }
    case Qt::Key_Up: {
        const int column = from.item % columns;
        if (from.item >= columns)
            return Index{from.section, from.item - columns};
        for (int s = from.section - 1; s >= 0; --s) {
            const int count = tileCount(s);
            if (count == 0)
                continue;
            // Lands in the previous section's last row at the same column, or on its last tile
            // when that row is shorter: with 10 tiles in 4 columns, column 3 gives min(8 + 3, 9) =
            // 9.
            const int lastRowStart = (count - 1) / columns * columns;
            return Index{s, std::min(lastRowStart + column, count - 1)};
        }
        return std::nullopt;
    }
    // Home and End go to the first or last tile of the whole grid, skipping empty sections.
    case Qt::Key_Home:
        for (int s = 0; s < sectionCount(); ++s)
            if (tileCount(s) > 0)
                return Index{s, 0};
        return std::nullopt;
    case Qt::Key_End:
        for (int s = sectionCount() - 1; s >= 0; --s)
            if (tileCount(s) > 0)
                return Index{s, tileCount(s) - 1};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void SectionedGrid::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Space presses the tile as it presses a button; Return and Enter as the default action.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_current) {
        event->accept();
        pressTile(*m_current, event->modifiers());
        return;
    }
    const bool moves = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
                       key == Qt::Key_Home || key == Qt::Key_End;
    if (!moves) {
        // Other keys, paging among them, go to the scroll area.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    // The first move key with no current tile picks the first visible tile, or the very first tile
    // when none shows, and does not move past it.
    if (!m_current) {
        const QList<Index> visible = visibleTiles();
        setCurrentTile(visible.isEmpty() ? step({0, 0}, Qt::Key_Home) : std::optional<Index>(visible.first()));
        return;
    }
    // At an edge step gives nothing, and the current tile stays where it is.
    if (const std::optional<Index> next = step(*m_current, key))
        setCurrentTile(next);
}

void SectionedGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (!m_current) {
        // The tile that was already current is kept; only without one does the first visible tile
        // become current, set directly, without the scrolling or announcing of setCurrentTile.
        const QList<Index> visible = visibleTiles();
        if (!visible.isEmpty())
            m_current = visible.first();
    }
    // Coming in from outside, the reader hears which section the tile is in.
    m_enteredSection = m_current.has_value();
    // Tab lands on the keyboard's tile: it comes into view, out of the pinned header's shadow, as the arrows bring
    // it. A click does not scroll the grid under the pointer.
    if (m_current && (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason))
        ensureVisible(*m_current);
    updateTile(m_current);
    // After the grid's own focus event, which Qt sends once this returns: the card is what the reader says.
    QMetaObject::invokeMethod(this, &SectionedGrid::announceFocus, Qt::QueuedConnection);
}

void SectionedGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Repaints the current tile, whose ring is drawn only while FocusRing::shown allows it.
    updateTile(m_current);
}
