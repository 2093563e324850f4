#include "kit/WidgetShadow.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLayout>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace {

class ShadowSurface : public QWidget {
public:
    ShadowSurface(QWidget* host, const WidgetShadow::Painter& paint) : QWidget(host), m_paint(paint)
    {
        setObjectName(u"widgetShadow"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    QMargins margins;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_paint(p, rect().marginsRemoved(margins));
    }

private:
    // The shadow's own painter; the shadow outlives its surface.
    const WidgetShadow::Painter& m_paint;
};

// Whether a shadow cast from inside `container` goes to the container's parent instead: the container stacks
// its children edge to edge and shows nothing of its own behind them, so it would only cut the shadow off. A
// container that casts a shadow of its own is a card: what lies on it casts its shadow onto it.
bool looksThrough(const QWidget* container)
{
    const QWidget* up = container->parentWidget();
    if (container->isWindow() || !up || container->autoFillBackground() ||
        container->testAttribute(Qt::WA_StyledBackground) ||
        container->findChild<const WidgetShadow*>(QString(), Qt::FindDirectChildrenOnly))
        return false;
    // A scroll area's viewport clips its page anyway, and the page scrolls under the viewport: the shadow
    // stays on the page.
    if (qobject_cast<const QAbstractScrollArea*>(up) || qobject_cast<const QAbstractScrollArea*>(up->parentWidget()))
        return false;
    const QLayout* layout = container->layout();
    return layout && layout->contentsMargins().isNull() && container->contentsMargins().isNull();
}

} // namespace

WidgetShadow::WidgetShadow(QWidget* widget, Reach reach, Painter paint)
    : QObject(widget), m_widget(widget), m_reach(std::move(reach)), m_paint(std::move(paint))
{
    refresh();
}

WidgetShadow::~WidgetShadow()
{
    for (const QPointer<QWidget>& w : std::as_const(m_chain))
        if (w)
            w->removeEventFilter(this);
    delete m_surface;
}

void WidgetShadow::refresh()
{
    m_margins = m_reach ? m_reach() : QMargins();
    follow();
}

void WidgetShadow::follow()
{
    QList<QWidget*> chain{m_widget};
    QWidget* host = m_widget->isWindow() ? nullptr : m_widget->parentWidget();
    while (host && looksThrough(host)) {
        chain.append(host);
        host = host->parentWidget();
    }
    m_host = host;
    m_branch = chain.last();
    watch(host ? chain + QList<QWidget*>{host} : chain);
    if (!host || m_margins.isNull()) {
        delete m_surface;
        return;
    }
    if (!m_surface)
        m_surface = new ShadowSurface(host, m_paint);
    else if (m_surface->parentWidget() != host)
        m_surface->setParent(host);
    static_cast<ShadowSurface*>(m_surface.data())->margins = m_margins;
    m_surface->stackUnder(m_branch);
    followGeometry();
    followVisibility();
    m_surface->update();
}

void WidgetShadow::watch(const QList<QWidget*>& chain)
{
    for (const QPointer<QWidget>& w : std::as_const(m_chain))
        if (w && !chain.contains(w.data()))
            w->removeEventFilter(this);
    m_chain.clear();
    for (QWidget* w : chain) {
        w->installEventFilter(this);
        m_chain.append(w);
    }
}

void WidgetShadow::followGeometry()
{
    if (!m_surface || !m_host || !m_host->isAncestorOf(m_widget))
        return;
    const QRect widget(m_widget->mapTo(m_host.data(), QPoint(0, 0)), m_widget->size());
    m_surface->setGeometry(widget.marginsAdded(m_margins));
}

void WidgetShadow::followVisibility()
{
    if (m_surface && m_host)
        m_surface->setVisible(m_widget->isVisibleTo(m_host));
}

bool WidgetShadow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host.data()) {
        // The host joined another parent: the shadow may have more room further up now.
        if (event->type() == QEvent::ParentChange)
            follow();
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        followGeometry();
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        followGeometry();
        followVisibility();
        break;
    case QEvent::ParentChange:
        follow();
        break;
    case QEvent::Show: // also when a window shows it: the containers around it are settled by now
        if (watched == m_widget)
            follow();
        break;
    case QEvent::ZOrderChange:
        // Raised or lowered among its siblings: the shadow goes along, directly under it.
        if (m_surface && m_branch && watched == m_branch.data())
            m_surface->stackUnder(m_branch);
        break;
    case QEvent::PaletteChange: // a theme change sets the theme, then the palette
        if (watched == m_widget)
            refresh();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
