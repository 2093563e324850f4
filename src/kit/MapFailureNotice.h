#pragma once

#include <QLabel>

class TileMapView;

// Says over a map, in the pilot's words, why its tiles did not come ("The map could not be loaded. The map server
// could not be reached."), while a tile on screen failed: a rounded note across the map, at its top or in its middle
// (where the host keeps the corners for controls of its own), in the theme's panel colours, that follows the map's
// size and lets clicks and drags through to it.
class MapFailureNotice : public QLabel {
    Q_OBJECT
public:
    explicit MapFailureNotice(TileMapView* map, Qt::Alignment where = Qt::AlignTop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void place();
    void applyTheme();

    TileMapView* m_map; // the parent, which it goes with
    Qt::Alignment m_where;
};
