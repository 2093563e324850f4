#include "kit/Destructive.h"

#include "kit/Theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>

namespace Destructive {

namespace {

const char* const markedProperty = "altivardenDestructive";

void paint(QAbstractButton* button)
{
    const QColor red = Theme::of(button).destructive;
    QPalette palette = button->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, red);
    // Setting an equal palette sends no change, so following a change ends here.
    button->setPalette(palette);
}

// A new theme reaches the button as a change of its palette, with the old red kept as the button's own.
class Follower : public QObject {
public:
    explicit Follower(QAbstractButton* button) : QObject(button), m_button(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_button && event->type() == QEvent::PaletteChange)
            paint(m_button);
        return false;
    }

private:
    QAbstractButton* m_button;
};

} // namespace

void mark(QAbstractButton* button)
{
    paint(button);
    button->installEventFilter(new Follower(button));
}

void mark(QAction* action)
{
    action->setProperty(markedProperty, true);
}

bool isMarked(const QAction* action)
{
    return action && action->property(markedProperty).toBool();
}

} // namespace Destructive
