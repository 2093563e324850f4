#include "kit/Accessibility.h"

#include "kit/SegmentRow.h"
#include "kit/SegmentedPicker.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

constexpr const char* hiddenProperty = "altivardenAccessibleHidden";
constexpr const char* roleProperty = "altivardenAccessibleRole";
constexpr const char* quietNameProperty = "altivardenQuietName";
constexpr const char* choiceProperty = "altivardenAccessibleChoice";
constexpr const char* chosenProperty = "altivardenAccessibleChosen";

// The two painted segmented controls, as their segments' interfaces read them.
bool isChosen(const SegmentRow* row, int index)
{
    return row->isSelected(index);
}
bool isChosen(const SegmentedPicker* picker, int index)
{
    return picker->currentIndex() == index;
}
void chooseSegment(SegmentRow* row, int index)
{
    row->choose(index);
}
void chooseSegment(SegmentedPicker* picker, int index)
{
    picker->choose(index);
}

// A plain widget with the role its owner gave it, named quietly where its owner does so.
class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    // A notification stands apart from the window it shows in: a reader that finds a dialog above it says the
    // dialog and every text in it before the notification's own words, at every announcement.
    QAccessibleInterface* parent() const override
    {
        if (role() == QAccessible::Notification)
            return QAccessible::queryAccessibleInterface(qApp);
        return QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            if (const QVariant quiet = widget()->property(quietNameProperty); quiet.isValid())
                return quiet.toString();
        return QAccessibleWidget::text(t);
    }
};

// A widget kept from screen readers: an object with no role that is never showing and holds nothing.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true;
        state.offscreen = true;
        return state;
    }
    QStringList actionNames() const override { return {}; }
};

// One segment of a segmented control: a radio button that the control's arrows move between.
template <typename Row> class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SegmentAccessible(Row* row, int index) : m_row(row), m_index(index) {}

    bool isValid() const override { return m_row && m_index < m_row->labels().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_row ? m_row->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_row); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_row->segmentName(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_row->segmentRect(m_index);
        return QRect(m_row->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !m_row->isVisible();
        state.disabled = !m_row->isEnabled();
        state.checkable = true;
        state.checked = isChosen(m_row.data(), m_index);
        state.focused = state.checked && m_row->hasFocus();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid() && m_row->isEnabled())
            QMetaObject::invokeMethod(
                m_row, [row = m_row, index = m_index] { chooseSegment(row.data(), index); }, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<Row> m_row;
    int m_index;
};

// A segmented control: a group of radio buttons, one per segment.
template <typename Row> class SegmentRowAccessible : public QAccessibleWidget {
public:
    explicit SegmentRowAccessible(Row* row) : QAccessibleWidget(row, QAccessible::Grouping) {}
    ~SegmentRowAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return row() ? int(row()->labels().size()) : 0; }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        while (m_ids.size() <= index) {
            auto* segment = new SegmentAccessible<Row>(row(), int(m_ids.size()));
            m_ids.append(QAccessible::registerAccessibleInterface(segment));
        }
        return QAccessible::accessibleInterface(m_ids.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < m_ids.size(); ++i) {
            if (QAccessible::accessibleInterface(m_ids.at(i)) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (child(i)->rect().contains(x, y))
                return child(i);
        }
        return nullptr;
    }
    // The control itself takes the focus only while no segment is chosen; otherwise the chosen segment has it,
    // and a reader that heard the group take the focus would speak a panel with no value before it.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (state.focused && focusChild())
            state.focused = false;
        return state;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (!row() || !row()->hasFocus())
            return nullptr;
        for (int i = 0; i < childCount(); ++i) {
            if (isChosen(row(), i))
                return child(i);
        }
        return nullptr;
    }

private:
    Row* row() const { return static_cast<Row*>(widget()); }
    mutable QList<QAccessible::Id> m_ids;
};

// A button that is one of several choices: the one chosen reads as selected (a tab) or checked (a radio button),
// and pressing it does what a click does.
class ChoiceAccessible : public QAccessibleWidget {
public:
    ChoiceAccessible(QAbstractButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = button()->text();
        return text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const bool chosen = widget()->property(chosenProperty).toBool();
        if (role() == QAccessible::PageTab) {
            state.selectable = true;
            state.selected = chosen;
        } else {
            state.checkable = true;
            state.checked = chosen;
        }
        return state;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && button()->isEnabled())
            QMetaObject::invokeMethod(
                button(),
                [button = QPointer<QAbstractButton>(button())] {
                    if (button)
                        button->click();
                },
                Qt::QueuedConnection);
        else if (name == setFocusAction())
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* kitFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (Accessibility::isHidden(widget))
        return new HiddenAccessible(widget);
    if (const QVariant role = widget->property(choiceProperty); role.isValid())
        return new ChoiceAccessible(static_cast<QAbstractButton*>(widget), QAccessible::Role(role.toInt()));
    if (const QVariant role = widget->property(roleProperty); role.isValid())
        return new RoleAccessible(widget, QAccessible::Role(role.toInt()));
    if (className == QLatin1String("SegmentRow"))
        return new SegmentRowAccessible<SegmentRow>(static_cast<SegmentRow*>(widget));
    if (className == QLatin1String("SegmentedPicker"))
        return new SegmentRowAccessible<SegmentedPicker>(static_cast<SegmentedPicker*>(widget));
    return nullptr;
}

} // namespace

namespace Accessibility {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void hide(QWidget* widget)
{
    install();
    widget->setProperty(hiddenProperty, true);
}

bool isHidden(const QWidget* widget)
{
    return widget->property(hiddenProperty).toBool();
}

void setRole(QWidget* widget, QAccessible::Role role)
{
    install();
    widget->setProperty(roleProperty, int(role));
}

void focusSegment(QWidget* control, int index, bool later)
{
    if (!later) {
        if (index < 0 || !control->hasFocus() || !QAccessible::isActive())
            return;
        QAccessibleEvent event(control, QAccessible::Focus);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
        return;
    }
    QMetaObject::invokeMethod(
        control,
        [guarded = QPointer<QWidget>(control), index] {
            if (guarded)
                focusSegment(guarded, index, false);
        },
        Qt::QueuedConnection);
}

void setQuietName(QWidget* widget, const QString& name)
{
    widget->setProperty(quietNameProperty, name);
}

void setName(QWidget* widget, const QString& name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

void setChoice(QAbstractButton* button, QAccessible::Role role)
{
    install();
    button->setProperty(choiceProperty, int(role));
    // Its text may already have made a plain button's interface, which would stay.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button);
    if (made && !dynamic_cast<ChoiceAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setChosen(QAbstractButton* button, bool chosen)
{
    if (button->property(chosenProperty).toBool() == chosen)
        return;
    button->setProperty(chosenProperty, chosen);
    QAccessible::State changed;
    const bool tab = button->property(choiceProperty).toInt() == QAccessible::PageTab;
    if (tab)
        changed.selected = true;
    else
        changed.checked = true;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
    // Qt's bridge on this platform passes a change of the checked state on, but not one of the selected state: a
    // tab's is sent as the selection event, which it passes on as that state.
    if (tab) {
        QAccessibleEvent selection(button, chosen ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
        QAccessible::updateAccessibility(&selection);
    }
}

void highlightFirst(QMenu* menu)
{
    // Once the menu shows: Qt tells readers of a highlighted item only in a menu on screen.
    QMetaObject::invokeMethod(
        menu,
        [menu] {
            if (!menu->isVisible() || menu->activeAction())
                return;
            const QList<QAction*> actions = menu->actions();
            const auto usable = [](const QAction* action) {
                return action->isVisible() && action->isEnabled() && !action->isSeparator();
            };
            auto first = std::find_if(actions.begin(), actions.end(), [&usable](const QAction* action) {
                return usable(action) && action->isChecked();
            });
            if (first == actions.end())
                first = std::find_if(actions.begin(), actions.end(), usable);
            if (first != actions.end())
                menu->setActiveAction(*first);
        },
        Qt::QueuedConnection);
}

void highlightFirstWhenKeyed(QAbstractButton* button, QMenu* menu)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, button = QPointer<QAbstractButton>(button)] {
        // A click has the pointer on the button; from the keyboard it is anywhere else.
        if (!button || button->rect().contains(button->mapFromGlobal(QCursor::pos())))
            return;
        highlightFirst(menu);
    });
}

} // namespace Accessibility
