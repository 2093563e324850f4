/*
 * Gives a few Qt widgets accessibility interfaces of their own through a factory installed with
 * Qt. The factory picks an interface from dynamic properties that the setters in AccessibleNames
 * put on a widget, and otherwise from the widget's class name. The interfaces read their names,
 * values and links back from those same properties each time a reader asks. Because Qt keeps one
 * interface per object, each setter writes its properties first and then drops any interface of
 * the wrong type, so the next query goes through the factory again. Actions a reader triggers are
 * queued through later() and run after the accessibility call returns.
 */
#include "kit/AccessibleNames.h"

#include "kit/AccessibleLineEdit.h"
#include "kit/Announce.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointF>
#include <QPointer>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// These property names are the only state shared between the setters and the interfaces. The
// popup-anchor property sits on the popup and points to its button; the anchored-popup property
// sits on the button and points to its popup.
constexpr const char* popupAnchorProperty = "altivardenPopupAnchor";
constexpr const char* anchoredPopupProperty = "altivardenAnchoredPopup";
constexpr const char* linkProperty = "altivardenLink";
constexpr const char* readoutProperty = "altivardenReadout"; // its label
// Holds the role as an int. The property's presence, not its value, is what selects
// ReadoutAccessible in the factory.
constexpr const char* readoutRoleProperty = "altivardenReadoutRole";
constexpr const char* readingProperty = "altivardenReading";
constexpr const char* readingValueProperty = "altivardenReadingValue";
// The range is stored as a QPointF, with x as the minimum and y as the maximum.
constexpr const char* readingRangeProperty = "altivardenReadingRange";
// Marks a box whose index signal is already connected, so an interface remade for the same box
// does not connect again and announce every choice twice.
constexpr const char* choiceSpokenProperty = "altivardenChoiceSpoken";

// The doubled "&&" is parked as \x01 before single ampersands are removed, so it survives as one
// literal "&". For example, "Save && &Quit" becomes "Save \x01 Quit" and then "Save & Quit".
QString withoutMnemonic(QString text)
{
    text.replace(u"&&"_s, u"\x01"_s);
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// Queues the call to run on the object's event loop, after the accessibility request that asked
// for it has returned. The QPointer skips the call if the object was destroyed before the call
// ran.
template <typename Call> void later(QObject* object, Call call)
{
    QMetaObject::invokeMethod(
        object,
        [guard = QPointer<QObject>(object), call] {
            if (guard)
                call();
        },
        Qt::QueuedConnection);
}

// A combo box named by its label; its choice is its value, and its description while it has none of its own.
class ComboAccessible : public QAccessibleWidget {
public:
    explicit ComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox)
    {
        // Qt tells readers of a new choice only through a selection they cannot read here, so a choice changed by
        // the arrow keys on the closed box would pass in silence: it is said.
        if (box->property(choiceSpokenProperty).toBool())
            return;
        box->setProperty(choiceSpokenProperty, true);
        // The connection's context is the box, not this interface, so it lasts as long as the box
        // and outlives any one interface made for it.
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [box](int index) {
            // Speaks only while the box has focus and its list is closed. Index -1 (no choice) and
            // changes made while focus is elsewhere stay silent.
            if (index >= 0 && box->hasFocus() && !box->view()->isVisible())
                Announce::say(box, box->currentText());
        });
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            // With no accessible name, the current choice stands in as the name.
            const QString name = QAccessibleWidget::text(t);
            return name.isEmpty() ? choice() : name;
        }
        case QAccessible::Value:
            return choice();
        case QAccessible::Description: {
            const QString description = QAccessibleWidget::text(t);
            return description.isEmpty() ? choice() : description;
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }
    // Its list of choices, as Qt's own combo box has it.
    int childCount() const override { return 1; }
    // The only child is the popup list view, which is reported even while it is closed.
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        // Expanded follows whether the popup list view is visible.
        state.expanded = box()->view()->isVisible();
        state.editable = box()->isEditable();
        return state;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction(), setFocusAction()}; }
    // Show-menu and press both toggle the popup on the next event-loop pass. Any other action,
    // such as set-focus, goes to Qt's base handling.
    void doAction(const QString& name) override
    {
        if (name == showMenuAction() || name == pressAction()) {
            later(box(), [combo = box()] {
                if (combo->view()->isVisible())
                    combo->hidePopup();
                else
                    combo->showPopup();
            });
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
    // An editable box's choice is whatever text is in its line edit, typed or picked. Otherwise it
    // is the current item's text.
    QString choice() const { return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText(); }
};

// One tab of a tab bar: selected while it is the current one.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // A tab is identified only by its bar and index, and object() is null. TabBarAccessible::child
    // creates and registers it, and the bar's interface deletes it.
    TabAccessible(QTabBar* bar, int index) : m_bar(bar), m_index(index) {}

    // Becomes invalid once the bar is gone or has no more than m_index tabs. Every method checks
    // this before touching the bar.
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            const QString name = m_bar->accessibleTabName(m_index);
            // Falls back to the tab text without its mnemonic, so "&Audio" reads as "Audio".
            return name.isEmpty() ? withoutMnemonic(m_bar->tabText(m_index)) : name;
        }
        if (t == QAccessible::Description)
            return m_bar->tabToolTip(m_index);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_bar->tabRect(m_index);
        // Accessible rectangles are in screen coordinates, so the tab's rectangle is moved out of
        // the bar's local coordinates.
        return QRect(m_bar->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !m_bar->isVisible() || !m_bar->isTabVisible(m_index);
        state.offscreen = state.invisible;
        state.disabled = !m_bar->isEnabled() || !m_bar->isTabEnabled(m_index);
        state.focusable = m_bar->focusPolicy() != Qt::NoFocus;
        state.selectable = true;
        state.selected = m_bar->currentIndex() == m_index;
        // Focused only as the current tab of a bar that has focus, which matches the bar's
        // focusChild().
        state.focused = state.selected && m_bar->hasFocus();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // A press on a disabled or stale tab does nothing. Otherwise the tab becomes current on
        // the next event-loop pass.
        if (name == pressAction() && isValid() && m_bar->isTabEnabled(m_index))
            later(m_bar, [tabs = m_bar.data(), index = m_index] { tabs->setCurrentIndex(index); });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

// A tab bar: a list of page tabs, then the bar's own buttons (its scroll arrows).
class TabBarAccessible : public QAccessibleWidget {
public:
    explicit TabBarAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList)
    {
        // As with the combo box, the property keeps a remade interface from connecting the same
        // bar twice.
        if (bar->property("altivardenTabsAnnounced").toBool())
            return;
        bar->setProperty("altivardenTabsAnnounced", true);
        // Tell readers which tab stopped and which started being the chosen one.
        QObject::connect(bar, &QTabBar::currentChanged, bar, [bar, previous = bar->currentIndex()](int index) mutable {
            // Looks up the bar's current interface at each change, because the one that connected
            // may since have been deleted. If some other interface answers for the bar, the cast
            // gives null and nothing is sent.
            auto* self = dynamic_cast<TabBarAccessible*>(QAccessible::queryAccessibleInterface(bar));
            for (const int each : {previous, index}) {
                // Skips -1 (no current tab) and any index left out of range after tabs were
                // removed.
                if (!self || each < 0 || each >= bar->count())
                    continue;
                QAccessible::State changed;
                changed.selected = true;
                QAccessibleStateChangeEvent event(self->child(each), changed);
                QAccessible::updateAccessibility(&event);
                // The bridge passes the selected state on only as a selection event.
                QAccessibleEvent selection(self->child(each),
                                           each == index ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
                QAccessible::updateAccessibility(&selection);
            }
            previous = index;
        });
    }
    // The tab interfaces live in Qt's registry under their ids, not in this object, so they are
    // deleted here along with the bar's interface.
    ~TabBarAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    // Named as the tabs' owner is (the tab widget's "Settings"); the chosen tab reads on its own.
    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        // Only an empty name is replaced, and only when the bar has a parent widget to borrow one
        // from.
        if (t != QAccessible::Name || !text.isEmpty() || !bar()->parentWidget())
            return text;
        return bar()->parentWidget()->accessibleName();
    }
    // Tabs come first, followed by the bar's shown buttons, so the count changes as scroll arrows
    // appear and disappear.
    int childCount() const override { return bar()->count() + int(buttons().size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Indexes past the tabs fall into the buttons: with 3 tabs and 2 shown buttons, index 4 is
        // buttons()[1].
        if (index >= bar()->count())
            return QAccessible::queryAccessibleInterface(buttons().at(index - bar()->count()));
        // Tab interfaces are made lazily in index order, so asking for child 3 first registers
        // tabs 0 to 3. The list only grows, and an entry past the current count stays as an
        // invalid tab.
        while (m_ids.size() <= index)
            m_ids.append(QAccessible::registerAccessibleInterface(new TabAccessible(bar(), int(m_ids.size()))));
        return QAccessible::accessibleInterface(m_ids.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < m_ids.size(); ++i) {
            if (QAccessible::accessibleInterface(m_ids.at(i)) == child)
                return i;
        }
        // Anything not found among the registered tabs is matched by object against the shown
        // buttons.
        const qsizetype button = child ? buttons().indexOf(child->object()) : -1;
        return button < 0 ? -1 : bar()->count() + int(button);
    }
    QAccessibleInterface* focusChild() const override
    {
        return bar()->hasFocus() && bar()->currentIndex() >= 0 ? child(bar()->currentIndex()) : nullptr;
    }

private:
    QTabBar* bar() const { return static_cast<QTabBar*>(widget()); }
    QList<QObject*> buttons() const
    {
        QList<QObject*> shown;
        for (QAbstractButton* each : bar()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
            if (each->isVisible())
                shown << each;
        }
        return shown;
    }
    // Mutable so that the const child() can register tabs on demand.
    mutable QList<QAccessible::Id> m_ids;
};

// A button that opens a popup: the popup, while it shows, is the button's last child.
class AnchorAccessible : public QAccessibleWidget {
public:
    explicit AnchorAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        // An empty name falls back to the button's text without its mnemonic.
        return t == QAccessible::Name && text.isEmpty() ? withoutMnemonic(button()->text()) : text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        // Expanded only while the popup is showing.
        state.expanded = popup() != nullptr;
        if (button()->isCheckable()) {
            state.checkable = true;
            state.checked = button()->isChecked();
        }
        return state;
    }
    // The popup is added after the button's own children, at index childCount() of the base, and
    // only while it is visible.
    int childCount() const override { return QAccessibleWidget::childCount() + (popup() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index == own && popup())
            return QAccessible::queryAccessibleInterface(popup());
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child && popup() && child->object() == popup())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override
    {
        // A press clicks an enabled button on the next event-loop pass, which opens its popup just
        // as a mouse click does.
        if (name == pressAction() && button()->isEnabled())
            later(button(), [anchor = button()] { anchor->click(); });
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QWidget* popup() const
    {
        // The property is reset to null when the popup is destroyed, through the connection made
        // in setPopupAnchor. A hidden popup counts as none.
        auto* shown = qobject_cast<QWidget*>(widget()->property(anchoredPopupProperty).value<QObject*>());
        return shown && shown->isVisible() ? shown : nullptr;
    }
};

// A popup window whose parent, for readers, is the control that opened it.
class PopupAccessible : public QAccessibleWidget {
public:
    explicit PopupAccessible(QWidget* popup) : QAccessibleWidget(popup, QAccessible::Dialog) {}

    // Reports the anchor as the parent, matching AnchorAccessible::child, so a reader moving up or
    // down the tree meets the same pair.
    QAccessibleInterface* parent() const override
    {
        auto* anchor = qobject_cast<QWidget*>(widget()->property(popupAnchorProperty).value<QObject*>());
        return anchor ? QAccessible::queryAccessibleInterface(anchor) : QAccessibleWidget::parent();
    }
};

// A label that is one link.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !text.isEmpty())
            return text;
        // The label's rich text is reduced to its plain words, so '<a href="x">Help</a>' reads as
        // "Help".
        return QTextDocumentFragment::fromHtml(label()->text()).toPlainText().trimmed();
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        return state;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override
    {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        later(label(), [link = label()] { openLink(link); });
    }

    // Emits linkActivated with the first href="…" found in the label's text, as a click on the
    // link would. With no href, the emitted string is empty.
    static void openLink(QLabel* label)
    {
        static const QRegularExpression href(u"href=\"([^\"]*)\""_s);
        Q_EMIT label->linkActivated(href.match(label->text()).captured(1));
    }

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

// Return, Enter and Space on a link label open its link.
class LinkKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a bare key triggers this, except that the keypad modifier is allowed, so the
        // keypad's Enter also counts.
        const bool opens = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        if (!opens || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !watched->isWidgetType())
            return false;
        // Auto-repeats are swallowed without reopening, so holding the key opens the link once.
        if (!key->isAutoRepeat())
            LinkAccessible::openLink(static_cast<QLabel*>(watched));
        // Returning true keeps these keys from reaching the label and its parents.
        return true;
    }
};

// A read-only read-out: "Altitude, 120 ft" as text, or a slider named by its label with its value.
class ReadoutAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ReadoutAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override
    {
        const QString label = widget()->property(readoutProperty).toString();
        const QString reading = widget()->property(readingProperty).toString();
        switch (t) {
        case QAccessible::Name:
            // A text read-out is named with its reading: "Altitude" and "120 ft" give "Altitude,
            // 120 ft". A slider's name is only the label, and its reading goes to Value and
            // Description.
            if (role() == QAccessible::Slider || reading.isEmpty())
                return label;
            return label + u", "_s + reading;
        case QAccessible::Value:
            return reading;
        case QAccessible::Description:
            return role() == QAccessible::Slider ? reading : QAccessibleWidget::text(t);
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Always read-only, whatever the widget underneath.
        state.readOnly = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The value interface is offered only while setReading has stored a number. A nullopt
        // stores an invalid QVariant, which withdraws it.
        if (type == QAccessible::ValueInterface && widget()->property(readingValueProperty).isValid())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return widget()->property(readingValueProperty); }
    // Writes from a reader are ignored, because the read-out is read-only.
    void setCurrentValue(const QVariant&) override {}
    // Without a range passed to setReading, both the minimum and the maximum are 0.
    QVariant maximumValue() const override { return widget()->property(readingRangeProperty).toPointF().y(); }
    QVariant minimumValue() const override { return widget()->property(readingRangeProperty).toPointF().x(); }
    QVariant minimumStepSize() const override { return 0.0; }
};

// Properties are checked before class names, so a marked widget gets the interface of its marks
// whatever its class. Returning null leaves the widget to Qt's own factories. Qt retries with each
// base class name, so subclasses of the named classes reach these cases too.
QAccessibleInterface* standardWidgetsFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->property(popupAnchorProperty).isValid())
        return new PopupAccessible(widget);
    if (const QVariant role = widget->property(readoutRoleProperty); role.isValid())
        return new ReadoutAccessible(widget, QAccessible::Role(role.toInt()));
    // The link property only counts on a QLabel. inherits() checks through the meta-object chain.
    if (widget->property(linkProperty).toBool() && widget->inherits("QLabel"))
        return new LinkAccessible(static_cast<QLabel*>(widget));
    if (widget->property(anchoredPopupProperty).isValid() && widget->inherits("QAbstractButton"))
        return new AnchorAccessible(static_cast<QAbstractButton*>(widget));
    if (className == QLatin1String("QComboBox"))
        return new ComboAccessible(static_cast<QComboBox*>(widget));
    if (className == QLatin1String("QTabBar"))
        return new TabBarAccessible(static_cast<QTabBar*>(widget));
    // A stack of pages shows one at a time, and only that page is for a reader: Qt makes the stack a layered pane,
    // which readers name at every move of the focus into it ("layered pane"). It is a plain container here.
    if (className == QLatin1String("QStackedWidget"))
        return new QAccessibleWidget(widget, QAccessible::Client);
    return nullptr;
}

// An interface made before the properties that choose this one were set would stay.
template <typename Wanted> void remake(QObject* object)
{
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object);
    if (made && !dynamic_cast<Wanted*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

namespace AccessibleNames {

void install()
{
    // A function-local static is initialised once and thread-safely, so the factory and the
    // line-edit setup are installed once however many setters call this.
    static const bool installed = [] {
        QAccessible::installFactory(&standardWidgetsFactory);
        AccessibleLineEdit::install();
        return true;
    }();
    Q_UNUSED(installed);
}

void setPopupAnchor(QWidget* popup, QAbstractButton* anchor)
{
    // Installing first guarantees that the factory is in place when remake's query creates a new
    // interface.
    install();
    popup->setProperty(popupAnchorProperty, QVariant::fromValue<QObject*>(anchor));
    anchor->setProperty(anchoredPopupProperty, QVariant::fromValue<QObject*>(popup));
    // Clears the button's property only if it still names the destroyed popup, so a newer popup
    // set on the same button is kept. The button is the context, so the connection ends if the
    // button goes first.
    QObject::connect(popup, &QObject::destroyed, anchor, [anchor](QObject* gone) {
        if (anchor->property(anchoredPopupProperty).value<QObject*>() == gone)
            anchor->setProperty(anchoredPopupProperty, QVariant::fromValue<QObject*>(nullptr));
    });
    remake<PopupAccessible>(popup);
    remake<AnchorAccessible>(anchor);
}

void setLink(QLabel* label)
{
    install();
    label->setProperty(linkProperty, true);
    remake<LinkAccessible>(label);
    // Qt's keyboard links step from link to link inside the label on Tab and Shift+Tab, and Shift+Tab never leaves a
    // label of one link: the label is one Tab stop, and Return or Space on it opens the link.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setFocusPolicy(Qt::StrongFocus);
    // A single filter, owned by the application and created on the first call, serves every link
    // label.
    static auto* const keys = new LinkKeys(qApp);
    label->installEventFilter(keys);
}

void setReadout(QWidget* widget, const QString& label, QAccessible::Role role)
{
    install();
    widget->setProperty(readoutProperty, label);
    widget->setProperty(readoutRoleProperty, int(role));
    remake<ReadoutAccessible>(widget);
}

// Changes only the properties that the interface reads on each query, and sends no event, so the
// reading changes quietly. It neither installs the factory nor remakes the interface, so
// setReadout must have marked the widget first.
void setReading(QWidget* widget, const QString& text, std::optional<double> value, double minimum, double maximum)
{
    widget->setProperty(readingProperty, text);
    widget->setProperty(readingValueProperty, value ? QVariant(*value) : QVariant());
    widget->setProperty(readingRangeProperty, QPointF(minimum, maximum));
}

} // namespace AccessibleNames
