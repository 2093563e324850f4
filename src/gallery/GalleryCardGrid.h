#pragma once

#include "gallery/FlightCardFigures.h"
#include "kit/SectionedGrid.h"
#include "kit/Theme.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>

class CardThumbnails;
class GalleryModel;
class QMenu;
struct Flight;

// The gallery's grid face: the model's sections under pinned headers (none in flat mode), one painted flight
// card per visible flight, thumbnails for the cards on screen only. A click opens the flight, or in selection
// mode picks it; outside selection mode a card has its context menu (hide or unhide, delete).
class GalleryCardGrid : public SectionedGrid {
    Q_OBJECT
public:
    explicit GalleryCardGrid(GalleryModel& model, QWidget* parent = nullptr);

    // The flight of a tile (its position in the model's index), or -1.
    qsizetype positionAt(const Index& index) const;
    // The context menu of a flight, owned by the caller; none in selection mode.
    QMenu* contextMenuFor(qsizetype position, QWidget* parent);
    const CardThumbnails& thumbnails() const { return *m_thumbnails; }

    static constexpr qreal minTileWidth = 240;
    static constexpr qreal gap = 16;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildSections();
    // After new sections: the keyboard stays on its flight, or takes the place of the one that went.
    void followKeyboard(const QString& flight, qsizetype was, const QStringList& before);
    void applyTheme();
    void requestThumbnails();
    void paintTile(QPainter& painter, const Tile& tile);
    void paintHeader(QPainter& painter, int section, const QRectF& rect);
    Access describe(const Index& index) const;
    // What a thumbnail that could not be loaded says (its tooltip, and with the card's description); empty otherwise.
    QString thumbnailFailure(const Index& index) const;
    void click(const Index& index);
    void showContextMenu(const Index& index, const QPoint& globalPos);

    // A painted card and everything its picture depends on: a repaint after a keystroke or a scroll blits the
    // cards whose flights did not change instead of laying their texts out again.
    struct PaintedCard {
        FlightCardFigures figures;
        qint64 thumbnailKey = 0;
        bool dimmed = false;
        QRectF rect; // its size and its offset within a device pixel
        qreal dpr = 1;
        QPixmap pixmap;
        quint64 shown = 0; // the grid's paint that last showed it
    };

    GalleryModel& m_model;
    CardThumbnails* m_thumbnails;
    Theme m_theme;
    QHash<qsizetype, PaintedCard> m_painted; // by position
    // The flights of the sections shown, in reading order, and the sections' sizes.
    QStringList m_order;
    QList<int> m_counts;
    quint64 m_paints = 0;
};
