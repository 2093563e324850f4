/*
 * Exposes the map's markers to screen readers and to the keyboard. shownMarkers lists each cluster
 * of the current zoom whose screen point lies inside the widget, and keyOrder sorts that list left
 * to right, then top to bottom. The arrow, Home and End keys walk the sorted list, and the current
 * choice is kept in m_keyMarker as a list of marker indices. MapAccessible, which the factory
 * registered by install creates, puts one MarkerAccessible button per shown entry after the
 * widget's own children. It keeps each button's registered id while the same members stay on
 * screen. Focus events name the child index of the keyboard's button, so the reader's focus
 * follows the ring the view paints.
 */
#include "platform/TileMapViewAccessible.h"

#include "platform/TileMapView.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPointer>
#include <algorithm>

using namespace Qt::StringLiterals;

// What is on screen

QList<TileMapView::ShownMarkers> TileMapView::shownMarkers() const
{
    // The result is empty while there are no markers or the widget has no size yet, and clusters()
    // is not consulted in that case.
    QList<ShownMarkers> shown;
    if (m_markers.isEmpty() || width() <= 0 || height() <= 0)
        return shown;
    const MarkerClustering::Clusters& all = clusters();
    const QRectF view(QPointF(0, 0), QSizeF(size()));
    for (const MarkerClustering::Cluster& cluster : all.clusters) {
        // Only one copy of the cluster's x is tested: the one nearestCopy gives for the camera's
        // centre. Each cluster therefore yields at most one entry, even when the world repeats
        // across the view. A point outside the widget's rectangle is skipped, with no margin.
        const QPointF at = MapGeometry::toScreen(
            m_camera, size(), {MapGeometry::nearestCopy(cluster.world.x(), m_camera.centre.x()), cluster.world.y()});
        if (!view.contains(at))
            continue;
        // The members are copied into a QList so they can be compared directly with m_keyMarker
        // and with the buttons' member lists.
        const auto members = all.membersOf(cluster);
        shown.append({at, QList<int>(members.begin(), members.end())});
    }
    return shown;
}

QString TileMapView::markerName(const QList<int>& members) const
{
    // A namer set by the host takes precedence. Otherwise a single marker uses its tool tip. For
    // an index out of range, m_markers.value gives a default Marker, whose empty tip falls through
    // to "Marker". For example, members {4, 9, 12} give "3 markers".
    if (m_markerNamer)
        return m_markerNamer(members);
    if (members.size() == 1 && !m_markers.value(members.front()).toolTip.isEmpty())
        return m_markers.value(members.front()).toolTip;
    return members.size() == 1 ? u"Marker"_s : u"%1 markers"_s.arg(members.size());
}

void TileMapView::activateMarkers(const QList<int>& members)
{
    // One member emits a marker click and two or more emit a cluster click. An empty list, which
    // m_keyMarker is before the arrows reach a marker, emits nothing.
    if (members.size() == 1)
        Q_EMIT markerClicked(members.front());
    else if (!members.isEmpty())
        Q_EMIT clusterClicked(members);
}

// The keyboard's marker

QList<TileMapView::ShownMarkers> TileMapView::keyOrder() const
{
    QList<ShownMarkers> shown = shownMarkers();
    // Entries are compared by x first and by y only when the x values are equal. Entries at the
    // same point keep the order shownMarkers gave them, because the sort is stable.
    std::stable_sort(shown.begin(), shown.end(), [](const ShownMarkers& a, const ShownMarkers& b) {
        return a.at.x() != b.at.x() ? a.at.x() < b.at.x() : a.at.y() < b.at.y();
    });
    return shown;
}

void TileMapView::moveKeyMarker(int step)
{
    const QList<ShownMarkers> shown = keyOrder();
    if (shown.isEmpty())
        return;
    // at stays -1 when m_keyMarker is empty or no longer on screen, and the first step then lands
    // on index 0 whatever its sign. Otherwise the step is clamped to the list. For example, with
    // five entries, at 3 and step +4 give to 4. Left on the first entry gives to equal to at, so
    // nothing is repainted or announced.
    qsizetype at = -1;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i].members == m_keyMarker)
            at = i;
    }
    const qsizetype to = at < 0 ? 0 : std::clamp<qsizetype>(at + step, 0, shown.size() - 1);
    if (at == to)
        return;
    m_keyMarker = shown[to].members;
    update();
    tellKeyMarker(false);
}

void TileMapView::followKeyMarker()
{
    if (m_keyMarker.isEmpty())
        return;
    // The current choice is kept if the same members are still on screen. Only when they are not
    // does it move to the first entry, in key order, that shares any member with it. For example,
    // {2, 5} splitting into {2} and {5} moves to {2}, and {2} gathering into {1, 2, 3} moves to
    // {1, 2, 3}. When no entry shares a member, the old members stay as they are.
    const QList<ShownMarkers> order = keyOrder();
    for (const ShownMarkers& each : order) {
        if (each.members == m_keyMarker)
            return;
    }
    for (const ShownMarkers& each : order) {
        for (const int member : each.members) {
            if (m_keyMarker.contains(member)) {
                m_keyMarker = each.members;
                return;
            }
        }
    }
}

void TileMapView::keyPressEvent(QKeyEvent* event)
{
    // Keypad arrows carry KeypadModifier, so that bit is ignored. Any other modifier leaves the
    // key to QWidget.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    if (plain && (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down)) {
        // Left and Up step back, and Right and Down step forward, all in the same left-to-right
        // order.
        moveKeyMarker(key == Qt::Key_Left || key == Qt::Key_Up ? -1 : 1);
        return;
    }
    if (plain && (key == Qt::Key_Home || key == Qt::Key_End)) {
        // moveKeyMarker clamps the step, so a step as large as the marker count lands on the first
        // or last shown entry whenever there are no more entries than markers.
        moveKeyMarker(key == Qt::Key_Home ? -int(m_markers.size()) : int(m_markers.size()));
        return;
    }
    // Auto-repeat is ignored, so holding Return opens the marker once. The keyboard's marker is
    // opened only while it is on screen; otherwise the key falls through to QWidget.
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && !event->isAutoRepeat()) {
        for (const ShownMarkers& each : shownMarkers()) {
            if (each.members == m_keyMarker) {
                activateMarkers(m_keyMarker);
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

void TileMapView::focusInEvent(QFocusEvent* event)
{
    // The keyboard's marker is kept if it is still shown. Otherwise it is put on the first entry
    // in key order, or cleared when nothing is shown. The announcement is queued so that it
    // follows what Qt reports for the map's own focus.
    QWidget::focusInEvent(event);
    bool shown = false;
    for (const ShownMarkers& each : shownMarkers())
        shown = shown || each.members == m_keyMarker;
    if (!shown) {
        const QList<ShownMarkers> order = keyOrder();
        m_keyMarker = order.isEmpty() ? QList<int>() : order.front().members;
    }
    update();
    tellKeyMarker(true);
}

void TileMapView::focusOutEvent(QFocusEvent* event)
{
    // The repaint removes the ring drawn around the keyboard's marker. m_keyMarker itself is kept
    // for the next focus-in.
    QWidget::focusOutEvent(event);
    update();
}

namespace {

// One marker or cluster on screen: a button that does what a click on it does. It stands for the same markers
// until the map shows others there; then it is no longer valid.
class MarkerAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MarkerAccessible(TileMapView* map, QList<int> members) : m_map(map), m_members(std::move(members)) {}

    const QList<int>& members() const { return m_members; }

    // Validity is recomputed from shownMarkers on every call. The button stays valid only while an
    // entry with exactly these members is on screen, so a cluster that splits or gathers makes it
    // invalid.
    bool isValid() const override { return shown().has_value(); }
    // No QObject stands behind a marker button; it exists only as this interface.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_map ? m_map->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_map); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && m_map ? m_map->markerName(m_members) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        // The button's rectangle is a square of twice the marker radius around the shown point, in
        // global coordinates; a radius of 16 gives 32 by 32. It is empty when the members are not
        // on screen.
        const std::optional<QPointF> at = shown();
        if (!at)
            return {};
        const qreal r = m_map->markerRadius();
        const QPoint corner = m_map->mapToGlobal((*at - QPointF(r, r)).toPoint());
        return QRect(corner, QSize(qRound(2 * r), qRound(2 * r)));
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !m_map->isVisible();
        state.disabled = !m_map->isEnabled();
        state.focusable = true;
        // The button is focused only while the map holds keyboard focus and the keyboard's marker
        // has exactly these members.
        state.focused = m_map->hasFocus() && m_map->keyMarker() == m_members;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // The click is posted to the map's event loop rather than emitted inside the reader's
        // call. The captured QPointer lets the queued call skip a map destroyed in the meantime.
        if (name != pressAction() || !isValid())
            return;
        QMetaObject::invokeMethod(
            m_map,
            [map = m_map, members = m_members] {
                if (map)
                    map->activateMarkers(members);
            },
            Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::optional<QPointF> shown() const
    {
        if (!m_map)
            return std::nullopt;
        for (const TileMapView::ShownMarkers& each : m_map->shownMarkers()) {
            if (each.members == m_members)
                return each.at;
        }
        return std::nullopt;
    }

    QPointer<TileMapView> m_map;
    QList<int> m_members;
};

// The map: its own child widgets (overlays), then a button per marker or cluster on screen.
class MapAccessible : public QAccessibleWidget {
public:
    explicit MapAccessible(TileMapView* map) : QAccessibleWidget(map, QAccessible::Grouping) {}
    // Unregisters every marker button this interface still holds.
    ~MapAccessible() override { forget(); }

    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        // Falls back to "Map" only for the name, and only when the widget has no accessible name
        // of its own.
        return t == QAccessible::Name && text.isEmpty() ? u"Map"_s : text;
    }
    // The widget's own children take the first indices and the marker buttons follow them. Each
    // call recomputes the markers, so an index holds only until the map shows different ones.
    int childCount() const override { return QAccessibleWidget::childCount() + int(markers().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const QList<QAccessibleInterface*> shown = markers();
        // QList::value returns null for an index past the end, such as one for a marker that has
        // left the screen.
        return shown.value(index - own);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int own = QAccessibleWidget::indexOfChild(child);
        if (own >= 0)
            return own;
        const qsizetype marker = markers().indexOf(const_cast<QAccessibleInterface*>(child));
        return marker < 0 ? -1 : QAccessibleWidget::childCount() + int(marker);
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Marker buttons are tested before the widget's own children, so a point inside a marker's
        // square returns that marker.
        for (QAccessibleInterface* each : markers()) {
            if (each->rect().contains(x, y))
                return each;
        }
        return QAccessibleWidget::childAt(x, y);
    }
    // The keyboard's marker has the focus while the map has it; the map itself only while it has none.
    QAccessibleInterface* focusChild() const override
    {
        if (!map()->hasFocus() || map()->keyMarker().isEmpty())
            return nullptr;
        for (QAccessibleInterface* each : markers()) {
            if (static_cast<MarkerAccessible*>(each)->members() == map()->keyMarker())
                return each;
        }
        return nullptr;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // While a marker button has the focus, the map reports itself unfocused, so only one
        // object in the tree claims the focus.
        if (state.focused && focusChild())
            state.focused = false;
        return state;
    }
    // The index of the marker standing for `members`, or -1.
    int indexOfMarker(const QList<int>& members) const
    {
        const QList<QAccessibleInterface*> shown = markers();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            // The offset by the own-children count matches the indices that child() and
            // indexOfChild() use.
            if (static_cast<MarkerAccessible*>(shown[i])->members() == members)
                return QAccessibleWidget::childCount() + int(i);
        }
        return -1;
    }

private:
    TileMapView* map() const { return static_cast<TileMapView*>(widget()); }

    // The markers on screen now, each kept under one identity while it stays there; the others are dropped.
    QList<QAccessibleInterface*> markers() const
    {
        // For each entry on screen, the id is taken out of m_ids or a new MarkerAccessible is
        // registered. Whatever remains in m_ids afterwards belongs to entries that have left the
        // screen. forget deletes those before the kept ids replace the table. The method is const
        // but rewrites the mutable m_ids, so any query here can delete buttons handed out earlier.
        QList<QAccessibleInterface*> shown;
        QHash<QList<int>, QAccessible::Id> kept;
        for (const TileMapView::ShownMarkers& each : map()->shownMarkers()) {
            // take returns 0 for members not yet held, and the test treats 0 as having no button.
            QAccessible::Id id = m_ids.take(each.members);
            if (!id)
                id = QAccessible::registerAccessibleInterface(new MarkerAccessible(map(), each.members));
            kept.insert(each.members, id);
            shown.append(QAccessible::accessibleInterface(id));
        }
        forget();
        m_ids = std::move(kept);
        return shown;
    }
    void forget() const
    {
        for (const QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
        m_ids.clear();
    }

    // Maps each shown members list to the id of its registered button.
    mutable QHash<QList<int>, QAccessible::Id> m_ids;
};

QAccessibleInterface* mapFactory(const QString& className, QObject* object)
{
    // Answers only for widgets that Qt reports under the class name TileMapView. Returning null
    // leaves every other object to the remaining factories.
    if (className == QLatin1String("TileMapView") && object && object->isWidgetType())
        return new MapAccessible(static_cast<TileMapView*>(object));
    return nullptr;
}

} // namespace

void TileMapView::tellKeyMarker(bool later)
{
    // With later set, the call is reposted to the event loop behind a QPointer guard and then runs
    // with later false.
    if (later) {
        QMetaObject::invokeMethod(
            this,
            [map = QPointer<TileMapView>(this)] {
                if (map)
                    map->tellKeyMarker(false);
            },
            Qt::QueuedConnection);
        return;
    }
    // Nothing is sent unless the map has focus, a marker is chosen and an accessibility client is
    // active.
    if (!hasFocus() || m_keyMarker.isEmpty() || !QAccessible::isActive())
        return;
    auto* mine = dynamic_cast<MapAccessible*>(QAccessible::queryAccessibleInterface(this));
    // The index comes from the map's current interface, so a key marker that is no longer shown
    // sends nothing.
    const int index = mine ? mine->indexOfMarker(m_keyMarker) : -1;
    if (index < 0)
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

namespace TileMapViewAccessible {

void install()
{
    // The function-local static runs its initialiser once, so only the first call installs the
    // factory, and C++ makes that initialisation thread-safe.
    static const bool installed = [] {
        QAccessible::installFactory(&mapFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace TileMapViewAccessible
