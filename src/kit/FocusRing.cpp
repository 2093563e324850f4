#include "kit/FocusRing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QToolBar>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace {

// Marks a button that takes Return and Enter in a dialog as well.
constexpr char returnProperty[] = "altivardenTakesReturn";

struct Entry {
    FocusRing::Shape shape;
    QPointer<QWidget> frame;
    bool own = false;
};

// The ring itself: a child laid over the ringed widget, above its other children, that lets every click through.
class RingOverlay : public QWidget {
public:
    QPointer<QWidget> control;
    FocusRing::Shape shape;

    explicit RingOverlay(QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"focusRing"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!control || !FocusRing::shown(control))
            return;
        const QRectF area = shape.area.isValid() ? QRectF(shape.area) : QRectF(rect().marginsRemoved(shape.inset));
        const qreal radius = shape.capsule ? std::min(area.width(), area.height()) / 2 : shape.radius;
        QPainter painter(this);
        FocusRing::paint(painter, area, radius, Theme::of(this));
    }
};

class Keeper : public QObject {
public:
    static Keeper& shared()
    {
        static QPointer<Keeper> keeper;
        if (!keeper)
            keeper = new Keeper;
        return *keeper;
    }

    QWidget* frameOf(QWidget* control) const
    {
        const Entry entry = m_entries.value(control);
        return entry.frame ? entry.frame.data() : control;
    }

    Entry& entry(QWidget* control)
    {
        if (!m_entries.contains(control))
            connect(control, &QObject::destroyed, this, [this, control] { m_entries.remove(control); });
        return m_entries[control];
    }

    void follow(QWidget* now)
    {
        const Entry entry = now ? m_entries.value(now) : Entry{};
        // Only what Tab stops at is a control: a screen that takes the focus to hold its keys gets no ring.
        if (!now || entry.own || !(now->focusPolicy() & Qt::TabFocus)) {
            if (m_overlay)
                m_overlay->hide();
            return;
        }
        QWidget* frame = entry.frame ? entry.frame.data() : now;
        if (m_frame && m_frame != frame)
            m_frame->removeEventFilter(this);
        m_frame = frame;
        frame->installEventFilter(this);
        if (!m_overlay)
            m_overlay = new RingOverlay(frame);
        else if (m_overlay->parentWidget() != frame)
            m_overlay->setParent(frame);
        m_overlay->control = now;
        m_overlay->shape = entry.shape;
        m_overlay->setGeometry(frame->rect());
        m_overlay->raise();
        m_overlay->show();
        m_overlay->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->windowType() == Qt::Popup)
            syncActiveWindowLater();
        if (watched == m_frame && event->type() == QEvent::Resize && m_overlay)
            m_overlay->setGeometry(m_frame->rect());
        if (event->type() == QEvent::ChildAdded && watched == m_frame && m_overlay)
            m_overlay->raise();
        // A click ends the keyboard's walk: the window shows no ring until Tab moves the focus again.
        if (event->type() == QEvent::MouseButtonPress) {
            if (auto* widget = qobject_cast<QWidget*>(watched)) {
                widget->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
                if (m_overlay)
                    m_overlay->update();
            }
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only the press as it reaches the focused control, not as it travels up to the parents.
        if (!widget || widget != QApplication::focusWidget())
            return false;
        return sharedKey(widget, static_cast<QKeyEvent*>(event));
    }

private:
    Keeper() : QObject(qApp)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &Keeper::syncActiveWindowLater);
        qApp->installEventFilter(this);
    }

    // The window system gives a window the keyboard while a popup is still open (a folder panel confirmed with
    // Return while its completion list shows, the panel closing with it): Qt then leaves its widgets without an
    // active window, and Tab moves a focus that no widget is told of, with no ring, until another window is
    // activated. Once no popup is open, the window with the keyboard is made the active one again.
    void syncActiveWindowLater() { QMetaObject::invokeMethod(this, &Keeper::syncActiveWindow, Qt::QueuedConnection); }

    static void syncActiveWindow()
    {
        QWindow* focused = QGuiApplication::focusWindow();
        if (!focused || QApplication::activePopupWidget())
            return;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (window->windowHandle() == focused && window->isVisible() && QApplication::activeWindow() != window) {
                QApplication::setActiveWindow(window);
                return;
            }
        }
    }

    static bool sharedKey(QWidget* widget, QKeyEvent* key)
    {
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            // In a dialog Return stays the default button's, unless the button takes it; a check box toggles with
            // Space alone.
            auto* button = qobject_cast<QAbstractButton*>(widget);
            const bool own = button && button->property(returnProperty).toBool();
            if (!button || !button->isEnabled() || button->isCheckable() ||
                (!own && qobject_cast<QDialog*>(button->window())))
                return false;
            if (!own || !key->isAutoRepeat())
                button->click();
            return true;
        }
        if (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
            // Where the platform puts the Menu key's menu: at the text cursor, else the control's middle.
            const QRect cursor = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            const QPoint at = cursor.isValid() ? cursor.center() : widget->rect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at), key->modifiers());
            QCoreApplication::sendEvent(widget, &menu);
            return true;
        }
        return false;
    }

    QHash<const QWidget*, Entry> m_entries;
    QPointer<RingOverlay> m_overlay;
    QPointer<QWidget> m_frame;
};

} // namespace

namespace FocusRing {

void install()
{
    Keeper::shared();
}

void setShape(QWidget* control, const Shape& shape)
{
    Keeper::shared().entry(control).shape = shape;
}

void ringAround(QWidget* control, QWidget* frame, const Shape& shape)
{
    Entry& entry = Keeper::shared().entry(control);
    entry.frame = frame;
    entry.shape = shape;
}

QWidget* ringedWidget(QWidget* control)
{
    return Keeper::shared().frameOf(control);
}

void takesReturn(QAbstractButton* button)
{
    Keeper::shared();
    button->setProperty(returnProperty, true);
}

void paintsOwn(QWidget* control)
{
    Keeper::shared().entry(control).own = true;
}

void reachButtons(QToolBar* toolbar)
{
    for (QAction* action : toolbar->actions()) {
        if (auto* button = qobject_cast<QAbstractButton*>(toolbar->widgetForAction(action))) {
            button->setFocusPolicy(Qt::TabFocus);
            if (button->objectName().isEmpty())
                button->setObjectName(action->objectName());
        }
    }
}

} // namespace FocusRing
