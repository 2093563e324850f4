#include "kit/Announce.h"

#include "kit/Accessibility.h"

#include <QAccessible>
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

} // namespace

namespace Announce {

QWidget* notice(const QWidget* context)
{
    return context ? context->window()->findChild<QWidget*>(noticeName, Qt::FindDirectChildrenOnly) : nullptr;
}

void say(QWidget* context, const QString& text)
{
    if (!context || text.isEmpty())
        return;
    QWidget* shown = notice(context);
    if (!shown)
        shown = new Notice(context->window());
    // Hidden first, so that the same words said twice show twice.
    shown->hide();
    shown->setAccessibleName(text);
    shown->show();
}

} // namespace Announce
