#pragma once

#include "kit/SectionedGrid.h"

#include <QAccessibleWidget>
#include <map>
#include <tuple>

// What a screen reader finds in a SectionedGrid: a list whose children are the headers and tiles on screen, in
// reading order, named by the screen that paints them (SectionedGrid::setTileDescriber). A tile is a list item
// that can be pressed (what a click does), can have its menu shown and be made the keyboard's tile; the painted
// buttons on it are its children. Only what is on screen is there, so its cost follows the viewport, as painting
// does.
class SectionedGridAccessible : public QAccessibleWidget {
public:
    // Makes every SectionedGrid (and what derives from it) answer with this interface; once per process.
    static void install();

    explicit SectionedGridAccessible(SectionedGrid* grid);
    ~SectionedGridAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The child that stands for a tile now, or -1 when it is not on screen.
    int indexOfTile(const SectionedGrid::Index& index) const;
    // Drops the children made so far: after new sections the same places hold other tiles.
    void forgetChildren();

    // A header (item -1), a tile (button -1) or one of a tile's buttons.
    struct Key {
        int section = 0;
        int item = -1;
        int button = -1;
        auto tied() const { return std::tie(section, item, button); }
        bool operator<(const Key& other) const { return tied() < other.tied(); }
        bool operator==(const Key& other) const { return tied() == other.tied(); }
    };
    QAccessibleInterface* item(const Key& key) const;

private:
    SectionedGrid* grid() const;
    QList<Key> entries() const;

    friend class SectionedGrid;
    SectionedGrid* m_grid; // cleared by the grid as it goes
    mutable std::map<Key, QAccessible::Id> m_ids;
};
