/*
 * Builds a SectionedGrid of two sections, four and two tiles, with fixed metrics and describers,
 * for tests of its accessible tree. The describers read the fixture's own fields, so a test can
 * set selecting or fill picked and the next query of a tile reflects it, and pressing tile 0.1's
 * Play button appends to pressed. root, children and tile read the grid's accessible interface;
 * children also checks that each child points back to the list at its own index.
 */
#pragma once

#include "kit/SectionedGrid.h"

#include <QAccessible>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace AccessibleGrid {

using Index = SectionedGrid::Index;

// Three columns of 100 × 50 tiles, 10 apart, under headers of 30: in 200 points, section 0's header at 10, its
// rows at 40 and 100, section 1's header at 170 and its row just below the viewport.
struct Fixture {
    SectionedGrid grid;
    bool selecting = false;
    QSet<int> picked; // items of section 0
    QStringList pressed;

    Fixture()
    {
        SectionedGrid::Metrics m;
        m.minTileWidth = 100;
        m.columnGap = 10;
        m.rowGap = 10;
        m.sectionGap = 20;
        m.headerHeight = 30;
        m.margins = QMargins(10, 10, 10, 10);
        m.tileHeight = [](qreal w) { return w / 2; };
        grid.setMetrics(m);
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setAccessibleName(u"Tiles"_s);
        grid.setTileDescriber([this](const Index& index) {
            SectionedGrid::Access access{u"Tile %1.%2"_s.arg(index.section).arg(index.item), u"details"_s, u"Open"_s};
            // Selection is reported only while selecting is set; otherwise the Access keeps its
            // default.
            if (selecting)
                access.selected = index.section == 0 && picked.contains(index.item);
            if (index == Index{0, 1}) {
                const QRectF tile = grid.tileRect(index);
                access.buttons.append(
                    {u"Play"_s, QString(), QRectF(tile.topLeft(), QSizeF(20, 20)), [this] { pressed << u"Play"_s; }});
            }
            return access;
        });
        grid.setHeaderDescriber([](int section) { return SectionedGrid::Access{u"Section %1"_s.arg(section)}; });
        grid.setSections({4, 2}, true);
        // 340 less the two 10 margins leaves 320, exactly three 100-wide tiles and two 10 gaps, so
        // the grid lays out three columns.
        grid.resize(340, 200);
        grid.show();
    }

    QAccessibleInterface* root() { return QAccessible::queryAccessibleInterface(&grid); }

    QStringList children()
    {
        QStringList names;
        QAccessibleInterface* list = root();
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* child = list->child(i);
            const QString role = child->role() == QAccessible::Heading    ? u"heading"_s
                                 : child->role() == QAccessible::ListItem ? u"item"_s
                                                                          : u"other"_s;
            names << role + u' ' + child->text(QAccessible::Name);
            EXPECT_EQ(child->parent(), list);
            EXPECT_EQ(list->indexOfChild(child), i);
        }
        return names;
    }

    // Returns the first child whose name matches, or nullptr when none does.
    QAccessibleInterface* tile(const QString& name)
    {
        QAccessibleInterface* list = root();
        for (int i = 0; i < list->childCount(); ++i) {
            if (list->child(i)->text(QAccessible::Name) == name)
                return list->child(i);
        }
        return nullptr;
    }

    // The rect's centre, rounded to a point, in screen coordinates for pointer events.
    QPoint global(const QRectF& rect) { return grid.viewport()->mapToGlobal(rect.center().toPoint()); }
};

} // namespace AccessibleGrid
