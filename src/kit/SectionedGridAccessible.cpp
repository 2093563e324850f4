/*
 * Exposes a SectionedGrid to assistive technology. A factory gives each grid a list interface
 * whose children are the headers and tiles now on screen. Each child is a light item that holds
 * only a key (section, item, button) and a guarded pointer to the grid, and asks the grid for its
 * text, geometry and state whenever it is queried. The list interface keeps one registered id per
 * key, so repeated lookups return the same item object until forgetChildren deletes them all.
 * Presses and menu requests run later on the grid's event loop.
 */
#include "kit/SectionedGridAccessible.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

using Key = SectionedGridAccessible::Key;

// A header, a tile or a button on a tile. It holds only its place: everything it says is asked of the grid when
// asked of it, so it never tells of a tile that is no longer there.
class GridItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Key layout: item -1 marks a header; button -1 marks the header or tile itself; button 0 or
    // more marks that button of the tile.
    GridItemAccessible(SectionedGrid* grid, const Key& key) : m_grid(grid), m_key(key) {}

    const Key& key() const { return m_key; }
    SectionedGrid::Index index() const { return {m_key.section, m_key.item}; }
    bool isHeader() const { return m_key.item < 0; }
    bool isButton() const { return m_key.button >= 0; }

    // Checked again against the grid on every call. A button stays valid only while the tile's
    // describer still returns at least button+1 buttons, so this calls the describer.
    bool isValid() const override
    {
        if (!m_grid || m_key.section < 0 || m_key.section >= m_grid->sectionCount())
            return false;
        if (isHeader())
            return m_grid->hasHeaders();
        if (m_key.item >= m_grid->tileCount(m_key.section))
            return false;
        return !isButton() || m_key.button < m_grid->describeTile(index()).buttons.size();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }

    // A button's parent is its tile, fetched through the grid interface's cache so the same object
    // comes back. Headers and tiles have the grid interface as their parent.
    QAccessibleInterface* parent() const override
    {
        if (!m_grid)
            return nullptr;
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(m_grid);
        if (!isButton() || !grid)
            return grid;
        return static_cast<SectionedGridAccessible*>(grid)->item({m_key.section, m_key.item, -1});
    }
    // Only tiles have children. The validity check comes first, so an item whose grid is gone
    // never touches it.
    int childCount() const override
    {
        return isHeader() || isButton() || !isValid() ? 0 : int(m_grid->describeTile(index()).buttons.size());
    }
    QAccessibleInterface* child(int i) const override
    {
        if (i < 0 || i >= childCount())
            return nullptr;
        auto* grid = static_cast<SectionedGridAccessible*>(QAccessible::queryAccessibleInterface(m_grid));
        return grid ? grid->item({m_key.section, m_key.item, i}) : nullptr;
    }
    // A button belongs here only if it names this same tile and its number is still below the
    // current button count.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* item = dynamic_cast<const GridItemAccessible*>(child);
        if (!item || !item->isButton() || item->m_key.section != m_key.section || item->m_key.item != m_key.item)
            return -1;
        return item->m_key.button < childCount() ? item->m_key.button : -1;
    }
    // Compares against the buttons' global rects; where buttons overlap, the first in describer
    // order wins.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* button = child(i);
            if (button && button->rect().contains(x, y))
                return button;
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const SectionedGrid::Access access = describe();
        if (isButton()) {
            const SectionedGrid::Access::Button& button = access.buttons[m_key.button];
            return t == QAccessible::Name          ? button.name
                   : t == QAccessible::Description ? button.description
                                                   : QString();
        }
        // For the current tile, once the keyboard has entered its section with headers shown, the
        // section title comes before the name. With a header named "Recent" and a tile named
        // "Alpha" this gives "Recent, Alpha". An empty title leaves the plain name.
        if (t == QAccessible::Name && !isHeader() && m_grid->hasHeaders() && m_grid->enteredSection() &&
            m_grid->currentTile() == index()) {
            const QString section = m_grid->describeHeader(m_key.section).name;
            if (!section.isEmpty())
                return section + u", "_s + access.name;
        }
        return t == QAccessible::Name ? access.name : t == QAccessible::Description ? access.description : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    // Viewport coordinates go to global screen coordinates. toAlignedRect rounds outward, so a
    // fractional tile rect never shrinks.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        QRectF local;
        if (isHeader())
            local = m_grid->headerRect(m_key.section);
        else if (isButton())
            local = describe().buttons[m_key.button].rect;
        else
            local = m_grid->tileRect(index());
        const QRect box = local.toAlignedRect();
        return QRect(m_grid->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    QAccessible::Role role() const override
    {
        return isHeader() ? QAccessible::Heading : isButton() ? QAccessible::Button : QAccessible::ListItem;
    }
    // An invalid item reports only invalid. Offscreen means the global rect misses the viewport,
    // as with a header that has scrolled away. Headers and buttons return before focus and
    // selection.
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !m_grid->isVisible();
        const QRect viewport(m_grid->viewport()->mapToGlobal(QPoint(0, 0)), m_grid->viewport()->size());
        state.offscreen = !rect().intersects(viewport);
        if (isHeader() || isButton())
            return state;
        state.focusable = true;
        state.focused = m_grid->hasFocus() && m_grid->currentTile() == index();
        const std::optional<bool> selected = describe().selected;
        state.selectable = selected.has_value();
        state.selected = selected.value_or(false);
        return state;
    }

    // Headers expose no actions. Tiles and buttons do.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface && !isHeader())
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // A button can only be pressed. A tile offers press, then show menu when the grid has tile
    // menus, then set focus.
    QStringList actionNames() const override
    {
        if (isHeader() || !isValid())
            return {};
        if (isButton())
            return {pressAction()};
        QStringList names{pressAction()};
        if (m_grid->hasTileMenus())
            names << showMenuAction();
        names << setFocusAction();
        return names;
    }
    // The describer's action text (for example "Open") describes press; when it is empty, Qt's
    // default wording is used.
    QString localizedActionDescription(const QString& name) const override
    {
        if (name == pressAction() && !isButton() && isValid()) {
            const QString action = describe().action;
            if (!action.isEmpty())
                return action;
        }
        return QAccessibleActionInterface::localizedActionDescription(name);
    }
    // Press and menu are queued with the grid as context, so they run after this call returns. If
    // the grid is destroyed first, the queued call is dropped. Set focus acts at once because it
    // does not rebuild children.
    void doAction(const QString& name) override
    {
        if (!isValid())
            return;
        // Later, on the grid: what a press does may rebuild the grid's children, this one among them.
        const QPointer<SectionedGrid> grid = m_grid;
        if (isButton() && name == pressAction()) {
            // The press function is copied out of a temporary Access before it is queued, so it
            // outlives that Access.
            if (const std::function<void()> press = describe().buttons[m_key.button].press)
                QMetaObject::invokeMethod(grid, press, Qt::QueuedConnection);
        } else if (name == pressAction()) {
            QMetaObject::invokeMethod(
                grid, [grid, index = index()] { grid->pressTile(index); }, Qt::QueuedConnection);
        } else if (name == showMenuAction()) {
            QMetaObject::invokeMethod(
                grid, [grid, index = index()] { grid->requestTileMenu(index); }, Qt::QueuedConnection);
        } else if (name == setFocusAction()) {
            grid->setFocus(Qt::OtherFocusReason);
            grid->setCurrentTile(index());
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    SectionedGrid::Access describe() const
    {
        return isHeader() ? m_grid->describeHeader(m_key.section) : m_grid->describeTile(index());
    }

    QPointer<SectionedGrid> m_grid;
    Key m_key;
};

// Only the class name "SectionedGrid" on a widget gets the list interface; any other object gets
// nullptr from this factory.
QAccessibleInterface* gridFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("SectionedGrid") && object && object->isWidgetType())
        return new SectionedGridAccessible(static_cast<SectionedGrid*>(object));
    return nullptr;
}

} // namespace

// The static local runs the installation once, so calling install repeatedly adds no second
// factory.
void SectionedGridAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&gridFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Stores itself on the grid so the grid can reach its interface while one exists.
SectionedGridAccessible::SectionedGridAccessible(SectionedGrid* grid)
    : QAccessibleWidget(grid, QAccessible::List), m_grid(grid)
{
    grid->m_accessible = this;
}

// Clears the grid's back pointer only if the grid still exists, then deletes every child it
// registered.
SectionedGridAccessible::~SectionedGridAccessible()
{
    if (m_grid)
        m_grid->m_accessible = nullptr;
    forgetChildren();
}

SectionedGrid* SectionedGridAccessible::grid() const
{
    return m_grid;
}

// std::exchange empties the map before deleting, so each id is deleted once. Later item() calls
// register fresh interfaces.
void SectionedGridAccessible::forgetChildren()
{
    for (const auto& [key, id] : std::exchange(m_ids, {}))
        QAccessible::deleteAccessibleInterface(id);
}

// An id whose interface Qt no longer resolves is replaced by a new item under the same key.
QAccessibleInterface* SectionedGridAccessible::item(const Key& key) const
{
    if (!grid())
        return nullptr;
    if (const auto found = m_ids.find(key); found != m_ids.end())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(found->second))
            return known;
    auto* made = new GridItemAccessible(grid(), key);
    m_ids[key] = QAccessible::registerAccessibleInterface(made);
    return made;
}

// Merges two lists that are both in section order, placing each header before the first visible
// tile of its section. Headers {1,2} with tiles (1,4), (1,5), (2,0) give H1, T1.4, T1.5, H2, T2.0.
// Headers with no visible tile after them go last.
QList<Key> SectionedGridAccessible::entries() const
{
    QList<Key> keys;
    const SectionedGrid* g = grid();
    if (!g)
        return keys;
    const QList<int> headers = g->visibleHeaders();
    qsizetype next = 0;
    for (const SectionedGrid::Index& tile : g->visibleTiles()) {
        for (; next < headers.size() && headers[next] <= tile.section; ++next)
            keys.append({headers[next], -1, -1});
        keys.append({tile.section, tile.item, -1});
    }
    for (; next < headers.size(); ++next)
        keys.append({headers[next], -1, -1});
    return keys;
}

// Recomputed from the grid on every call, so the count follows scrolling without any cached state.
int SectionedGridAccessible::childCount() const
{
    return int(entries().size());
}

QAccessibleInterface* SectionedGridAccessible::child(int index) const
{
    const QList<Key> keys = entries();
    return index >= 0 && index < keys.size() ? item(keys[index]) : nullptr;
}

// Buttons are children of their tile, not of the grid, so they get -1 here.
int SectionedGridAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* each = dynamic_cast<const GridItemAccessible*>(child);
    if (!each || each->isButton())
        return -1;
    return int(entries().indexOf(each->key()));
}

// Gives -1 when the tile is not on screen.
int SectionedGridAccessible::indexOfTile(const SectionedGrid::Index& index) const
{
    return int(entries().indexOf(Key{index.section, index.item, -1}));
}

// Converts the global point into viewport coordinates and tries the header before any tile.
QAccessibleInterface* SectionedGridAccessible::childAt(int x, int y) const
{
    const SectionedGrid* g = grid();
    if (!g)
        return nullptr;
    const QPoint point = g->viewport()->mapFromGlobal(QPoint(x, y));
    if (const std::optional<int> header = g->headerAt(point))
        return item({*header, -1, -1});
    if (const std::optional<SectionedGrid::Index> tile = g->tileAt(point))
        return item({tile->section, tile->item, -1});
    return nullptr;
}

// A focused child exists only while the grid has focus and its current tile is among the visible
// entries.
QAccessibleInterface* SectionedGridAccessible::focusChild() const
{
    const SectionedGrid* g = grid();
    if (!g || !g->hasFocus() || !g->currentTile() || indexOfTile(*g->currentTile()) < 0)
        return nullptr;
    return item({g->currentTile()->section, g->currentTile()->item, -1});
}
