#include "kit/Announce.h"

#include "kit/Accessibility.h"

#include <QAccessible>
#include <QEvent>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString noticeName = u"announcement"_s;

// A point of the window that paints nothing and takes neither the pointer nor the focus: readers ignore what is
// not showing, so it has to be on screen, if only as one pixel.
class Notice : public QWidget {
public:
    explicit Notice(QWidget* window) : QWidget(window)
    {
        setObjectName(noticeName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        Accessibility::setRole(this, QAccessible::Notification);
    }
};

// Hides a window's notifications as the window hides: Qt shows again every child that was showing when its window
// comes back, and a reader would hear each of them again, old failures and all.
class NoticeKeeper : public QObject {
public:
    explicit NoticeKeeper(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched == parent()) {
            for (QWidget* notice :
                 static_cast<QWidget*>(watched)->findChildren<QWidget*>(noticeName, Qt::FindDirectChildrenOnly))
                notice->hide();
        }
        return false;
    }
};

} // namespace

namespace Announce {

namespace {

// Readers read a notification's name when they come to its event, which may be after the next announcement: each
// of the last few announcements keeps a notification of its own, so that none is read with a later one's words,
// nor taken by the reader for a repeat of the same object's event.
constexpr int kept = 16;
const char* const lastProperty = "announcementLast";
const char* const keeperProperty = "announcementKeeper";

QList<QWidget*> notices(const QWidget* window)
{
    return window->findChildren<QWidget*>(noticeName, Qt::FindDirectChildrenOnly);
}

} // namespace

QWidget* notice(const QWidget* context)
{
    if (!context)
        return nullptr;
    const QWidget* window = context->window();
    const QVariant last = window->property(lastProperty);
    return last.isValid() ? notices(window).value(last.toInt()) : nullptr;
}

void say(QWidget* context, const QString& text)
{
    if (!context || text.isEmpty())
        return;
    QWidget* window = context->window();
    // Nothing is heard of a window that is not showing; kept, the words would be heard when it shows.
    if (!window->isVisible())
        return;
    const QList<QWidget*> made = notices(window);
    if (!window->property(keeperProperty).toBool()) {
        window->setProperty(keeperProperty, true);
        new NoticeKeeper(window);
    }
    const QVariant last = window->property(lastProperty);
    const int next = last.isValid() ? (last.toInt() + 1) % kept : 0;
    QWidget* shown = made.value(next);
    if (!shown)
        shown = new Notice(window);
    window->setProperty(lastProperty, int(notices(window).indexOf(shown)));
    // Hidden first, so that the same words said twice show twice.
    shown->hide();
    shown->setAccessibleName(text);
    shown->show();
}

} // namespace Announce
