#include "platform/TileMapViewAccessible.h"

#include "platform/TileMapView.h"

#include <QAccessibleWidget>
#include <QPointer>

using namespace Qt::StringLiterals;

// What is on screen

QList<TileMapView::ShownMarkers> TileMapView::shownMarkers() const
{
    QList<ShownMarkers> shown;
    if (m_markers.isEmpty() || width() <= 0 || height() <= 0)
        return shown;
    const MarkerClustering::Clusters& all = clusters();
    const QRectF view(QPointF(0, 0), QSizeF(size()));
    for (const MarkerClustering::Cluster& cluster : all.clusters) {
        const QPointF at = MapGeometry::toScreen(
            m_camera, size(), {MapGeometry::nearestCopy(cluster.world.x(), m_camera.centre.x()), cluster.world.y()});
        if (!view.contains(at))
            continue;
        const auto members = all.membersOf(cluster);
        shown.append({at, QList<int>(members.begin(), members.end())});
    }
    return shown;
}

QString TileMapView::markerName(const QList<int>& members) const
{
    if (m_markerNamer)
        return m_markerNamer(members);
    if (members.size() == 1 && !m_markers.value(members.front()).toolTip.isEmpty())
        return m_markers.value(members.front()).toolTip;
    return members.size() == 1 ? u"Marker"_s : u"%1 markers"_s.arg(members.size());
}

void TileMapView::activateMarkers(const QList<int>& members)
{
    if (members.size() == 1)
        Q_EMIT markerClicked(members.front());
    else if (!members.isEmpty())
        Q_EMIT clusterClicked(members);
}

namespace {

// One marker or cluster on screen: a button that does what a click on it does. It stands for the same markers
// until the map shows others there; then it is no longer valid.
class MarkerAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MarkerAccessible(TileMapView* map, QList<int> members) : m_map(map), m_members(std::move(members)) {}

    const QList<int>& members() const { return m_members; }

    bool isValid() const override { return shown().has_value(); }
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
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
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
    ~MapAccessible() override { forget(); }

    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        return t == QAccessible::Name && text.isEmpty() ? u"Map"_s : text;
    }
    int childCount() const override { return QAccessibleWidget::childCount() + int(markers().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const QList<QAccessibleInterface*> shown = markers();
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
        for (QAccessibleInterface* each : markers()) {
            if (each->rect().contains(x, y))
                return each;
        }
        return QAccessibleWidget::childAt(x, y);
    }

private:
    TileMapView* map() const { return static_cast<TileMapView*>(widget()); }

    // The markers on screen now, each kept under one identity while it stays there; the others are dropped.
    QList<QAccessibleInterface*> markers() const
    {
        QList<QAccessibleInterface*> shown;
        QHash<QList<int>, QAccessible::Id> kept;
        for (const TileMapView::ShownMarkers& each : map()->shownMarkers()) {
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

    mutable QHash<QList<int>, QAccessible::Id> m_ids;
};

QAccessibleInterface* mapFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TileMapView") && object && object->isWidgetType())
        return new MapAccessible(static_cast<TileMapView*>(object));
    return nullptr;
}

} // namespace

namespace TileMapViewAccessible {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&mapFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace TileMapViewAccessible
