#include "kit/ClickGuard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace ClickGuard {

namespace {

// One for the process: the pair of clicks may land on two different controls.
class Filter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return QObject::eventFilter(watched, event);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPointF at = mouse->globalPosition();
        const quint64 time = mouse->timestamp();
        if (m_last && time >= m_last->time && time - m_last->time < quint64(QApplication::doubleClickInterval()) &&
            (at - m_last->at).manhattanLength() <= QApplication::startDragDistance()) {
            event->accept();
            return true;
        }
        m_last = Press{time, at};
        return false;
    }

private:
    struct Press {
        quint64 time;
        QPointF at;
    };
    std::optional<Press> m_last;
};

Filter& filter()
{
    static QPointer<Filter> shared;
    if (!shared)
        shared = new Filter(QCoreApplication::instance());
    return *shared;
}

} // namespace

void guard(QWidget* control)
{
    control->installEventFilter(&filter());
}

} // namespace ClickGuard
