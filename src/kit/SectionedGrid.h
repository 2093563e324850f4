#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QMargins>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class SectionedGridAccessible;

// A scrolling grid of painted tiles in sections, each under an optional header that stays pinned at the top
// while its section scrolls (the next header pushes it away). It paints and hit-tests only what lies in the
// viewport, so its cost does not grow with the number of tiles: the layout is one offset per section, found by
// binary search. The grid holds no data of its own: it knows how many tiles each section has, and the caller's
// painters draw a tile or a header from its position.
//
// Columns: as many columns of at least `minTileWidth` as the width allows, `columnGap` apart; the rest of the
// width is shared among them. A tile's height follows its width through `tileHeight`.
//
// Usage:
//   grid->setMetrics({.minTileWidth = 240, .tileHeight = [](qreal w) { return w * 9 / 16 + 80; }});
//   grid->setTilePainter([&](QPainter& p, const SectionedGrid::Tile& t) { ... t.rect, t.index, t.hovered ... });
//   grid->setHeaderPainter([&](QPainter& p, int section, const QRectF& rect) { ... });
//   grid->setSections({3, 12, 1}, /*headers*/ true);   // keeps the scroll position
//   connect(grid, &SectionedGrid::tileClicked, ...);
class SectionedGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A tile's place: its section and its position in that section.
    struct Index {
        int section = 0;
        int item = 0;
        bool operator==(const Index&) const = default;
    };

    struct Metrics {
        qreal minTileWidth = 240;
        qreal columnGap = 16;
        qreal rowGap = 16;
        qreal sectionGap = 16; // between one section's last row and the next section's header
        qreal headerGap = 0;   // between a header and its section's first row
        qreal headerHeight = 0;
        QMargins margins{16, 16, 16, 16};
        qreal tileRadius = 12; // of the focus ring around the current tile
        std::function<qreal(qreal tileWidth)> tileHeight = [](qreal width) { return width; };
    };

    // What a tile painter is given. `rect` is in viewport coordinates; the painter is clipped to the viewport.
    struct Tile {
        Index index;
        QRectF rect;
        bool hovered = false;
        bool pressed = false;
        bool selected = false; // from the selection predicate, if one is set
    };

    using TilePainter = std::function<void(QPainter&, const Tile&)>;
    // `rect` is where the header lies now (pinned at the top, or in its place).
    using HeaderPainter = std::function<void(QPainter&, int section, const QRectF& rect)>;
    using SelectionPredicate = std::function<bool(const Index&)>;

    // What a screen reader is told of a tile or a header: the screen that paints them says it, in the words the
    // pilot sees. Each visible tile and header is an accessible child of the grid; a tile's default action is
    // what a click on it does, and its buttons are children of its own.
    struct Access {
        Access(QString name_ = {}, QString description_ = {}, QString action_ = {})
            : name(std::move(name_)), description(std::move(description_)), action(std::move(action_))
        {
        }
        QString name;
        QString description;
        QString action;               // what pressing the tile does ("Open", "Select")
        std::optional<bool> selected; // set while the tiles can be picked
        struct Button {
            QString name;
            QString description;
            QRectF rect; // in viewport coordinates
            std::function<void()> press;
        };
        QList<Button> buttons;
    };
    using TileDescriber = std::function<Access(const Index&)>;
    using HeaderDescriber = std::function<Access(int section)>;

    explicit SectionedGrid(QWidget* parent = nullptr);
    ~SectionedGrid() override;

    void setMetrics(const Metrics& metrics);
    const Metrics& metrics() const { return m_metrics; }
    // The number of tiles of each section. With `headers` each section has a header of `headerHeight` above its
    // tiles, pinned while the section scrolls; without, sections follow each other with no header at all.
    // The scroll position stays (clamped to the new height); hover and press are dropped.
    void setSections(const QList<int>& tileCounts, bool headers);
    // Whether headers stay pinned at the top while their section scrolls (the default), or scroll with it.
    void setPinnedHeaders(bool pinned);
    bool pinnedHeaders() const { return m_pinHeaders; }
    int sectionCount() const { return int(m_sections.size()); }
    int tileCount(int section) const;
    bool hasHeaders() const { return m_headers; }

    void setTilePainter(TilePainter painter);
    void setHeaderPainter(HeaderPainter painter);
    void setSelectionPredicate(SelectionPredicate isSelected);
    void setTileDescriber(TileDescriber describe) { m_describeTile = std::move(describe); }
    void setHeaderDescriber(HeaderDescriber describe) { m_describeHeader = std::move(describe); }
    Access describeTile(const Index& index) const;
    Access describeHeader(int section) const;
    // The tooltip of the tile under the pointer (a picture that could not be loaded says why); none when empty.
    void setTileToolTip(std::function<QString(const Index&)> toolTip) { m_tileToolTip = std::move(toolTip); }
    // Repaints the tiles (for example after the selection or the data behind them changed).
    void refresh();
    // Repaints one tile if it is on screen.
    void refreshTile(const Index& index);

    // Geometry, all in viewport coordinates.
    int columns() const { return m_columns; }
    qreal tileWidth() const { return m_tileWidth; }
    qreal tileHeightNow() const { return m_tileHeight; }
    qreal contentHeight() const { return m_contentHeight; }
    QRectF tileRect(const Index& index) const;
    // The tile under a point; none over a header (pinned or not), a gap or the margins.
    std::optional<Index> tileAt(const QPoint& viewportPoint) const;
    // The section whose header is under a point.
    std::optional<int> headerAt(const QPoint& viewportPoint) const;
    // The tiles that intersect the viewport, in section and item order.
    QList<Index> visibleTiles() const;
    // The section whose header is pinned at the top now, if any.
    std::optional<int> pinnedSection() const;
    // The sections whose header is on screen, in order, and where each lies now.
    QList<int> visibleHeaders() const;
    QRectF headerRect(int section) const;

    int scrollPosition() const;
    void setScrollPosition(int y);
    // Scrolls the least needed to show the tile whole.
    void ensureVisible(const Index& index);

    // The keyboard's tile: the arrows move it (in reading order across sections for left and right, by rows
    // for up and down), Home and End go to the first and last tile, Return, Enter and Space click it, and the
    // Menu key asks for its context menu. It is ringed while the grid has the focus; focusing the grid makes the
    // first tile on screen current when none is.
    const std::optional<Index>& currentTile() const { return m_current; }
    void setCurrentTile(const std::optional<Index>& index);
    // Tells a screen reader of the keyboard's tile again (while the grid has the focus): it stands for another
    // item now, the one it stood for having gone.
    void retellCurrentTile() { announceFocus(); }
    // Whether the keyboard's tile came from another section (or from outside the grid) with section titles shown:
    // a screen reader then hears the section's title with the tile, as it hears a group it enters.
    bool enteredSection() const { return m_enteredSection; }
    // What a click, or Return on the keyboard's tile, does; and what the Menu key does.
    void pressTile(const Index& index, Qt::KeyboardModifiers modifiers = {});
    void requestTileMenu(const Index& index);
    bool hasTileMenus() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void tileClicked(SectionedGrid::Index index, Qt::KeyboardModifiers modifiers);
    void tileContextMenuRequested(SectionedGrid::Index index, const QPoint& globalPos);
    void hoveredTileChanged(std::optional<SectionedGrid::Index> index);
    // The set of tiles in the viewport may have changed: after scrolling, resizing or new sections.
    void visibleTilesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Section {
        int count = 0;
        int rows = 0;
        qreal top = 0;    // of the header (or of the first row without headers), in content coordinates
        qreal bottom = 0; // below the last row
    };

    void relayout();
    // The section at a content height: the last whose top is at or above it.
    int sectionAt(qreal contentY) const;
    qreal rowsTop(const Section& section) const;
    QRectF contentTileRect(const Index& index) const;
    QRectF pinnedHeaderRect(int section) const; // in viewport coordinates
    void setHovered(std::optional<Index> index);
    void updateTile(const std::optional<Index>& index);
    // Tells the accessibility bus that the visible children changed; `forget` when they stand for other data now.
    void announceChildren(bool forget);
    void announceFocus();

    Metrics m_metrics;
    std::vector<Section> m_sections;
    bool m_headers = false;
    bool m_pinHeaders = true;
    int m_columns = 1;
    qreal m_tileWidth = 0;
    qreal m_tileHeight = 0;
    qreal m_contentHeight = 0;
    TilePainter m_tilePainter;
    HeaderPainter m_headerPainter;
    SelectionPredicate m_isSelected;
    std::optional<Index> m_hovered;
    std::optional<Index> m_pressed;
    std::optional<Index> m_current;
    bool m_enteredSection = false;
    TileDescriber m_describeTile;
    HeaderDescriber m_describeHeader;
    std::function<QString(const Index&)> m_tileToolTip;
    friend class SectionedGridAccessible;
    SectionedGridAccessible* m_accessible = nullptr; // set while an interface stands for the grid

    std::optional<Index> step(const Index& from, int key) const;
};

Q_DECLARE_METATYPE(SectionedGrid::Index)
