#include "app/FirstFrame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace FirstFrame {

namespace {

// Owned by the window.
class ExposeWatcher : public QObject {
public:
    ExposeWatcher(QWindow* window, QObject* context, std::function<void()> then,
                  std::optional<std::chrono::milliseconds> longestWait)
        : QObject(window), m_context(context), m_then(std::move(then))
    {
        // A window shown minimized has no frame until it is restored: what waits for one need not wait for that.
        if (longestWait)
            QTimer::singleShot(*longestWait, this, [this] { fire(); });
    }
    ~ExposeWatcher() override { fire(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            watched->removeEventFilter(this);
            // The expose event paints and flushes the window; the next turn of the loop comes after that.
            QTimer::singleShot(0, this, [this] { fire(); });
        }
        return false;
    }

private:
    void fire()
    {
        if (!m_then)
            return;
        const std::function<void()> then = std::exchange(m_then, nullptr);
        if (m_context)
            then();
        deleteLater();
    }

    QPointer<QObject> m_context;
    std::function<void()> m_then;
};

} // namespace

void after(QWidget* widget, QObject* context, std::function<void()> then,
           std::optional<std::chrono::milliseconds> longestWait)
{
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    if (!window || window->isExposed() || top->testAttribute(Qt::WA_DontShowOnScreen)) {
        then();
        return;
    }
    window->installEventFilter(new ExposeWatcher(window, context, std::move(then), longestWait));
}

} // namespace FirstFrame
