#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

class QPainter;

// A shadow that a widget casts around itself, outside its own rectangle, so that the shadow takes no room in
// the layout that places the widget.
//
// The shadow is painted by a companion widget in the nearest ancestor that leaves room around its children:
// usually the widget's parent, but containers that only stack their children edge to edge (a layout without
// margins, no background, not a card, not the page of a scroll area) are looked through. The companion is
// stacked directly under the branch that holds the widget, is transparent for the mouse, is in no layout, and
// follows the widget's geometry, its shown or hidden state (and that of the containers looked through), its
// parent and its place among its siblings. It exists only while the shadow reaches out somewhere.
//
// The shadow is a child of the widget and goes with it.
//
//   new WidgetShadow(card, [card] { return reachOf(card); }, [card](QPainter& p, const QRect& r) { ... });
class WidgetShadow : public QObject {
    Q_OBJECT
public:
    // How far the shadow reaches beyond the widget on each side; empty margins: no shadow.
    using Reach = std::function<QMargins()>;
    // Paints the shadow of the widget at `widget`, its rectangle in the painter's coordinates.
    using Painter = std::function<void(QPainter& painter, const QRect& widget)>;

    WidgetShadow(QWidget* widget, Reach reach, Painter paint);
    ~WidgetShadow() override;

    // The companion that paints the shadow; null while there is no shadow to cast.
    QWidget* surface() const { return m_surface; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads the reach again, follows the widget and repaints: after a theme change.
    void refresh();
    void follow();
    void followGeometry();
    void followVisibility();
    void watch(const QList<QWidget*>& chain);

    QWidget* m_widget;
    Reach m_reach;
    Painter m_paint;
    QMargins m_margins;
    QPointer<QWidget> m_surface;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_branch; // the host's child that holds the widget
    // The widget and the containers looked through, then the host.
    QList<QPointer<QWidget>> m_chain;
};
