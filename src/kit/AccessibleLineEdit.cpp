#include "kit/AccessibleLineEdit.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>
#include <utility>

namespace {

// Qt's line edit interface, but for its attribute run.
class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText)
    {
        addControllingSignal(QStringLiteral("textChanged(QString)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
    bool shown() const { return edit()->echoMode() == QLineEdit::Normal; }

    QString text(QAccessible::Text t) const override
    {
        QString text;
        if (t == QAccessible::Value) {
            if (shown())
                text = edit()->text();
            else if (edit()->echoMode() != QLineEdit::NoEcho)
                text = QString(edit()->text().size(), QLatin1Char('*'));
        }
        if (text.isEmpty())
            text = QAccessibleWidget::text(t);
        // The prompt says what the field is for when nothing else does.
        if (text.isEmpty() && t == QAccessible::Description)
            text = edit()->placeholderText();
        return text;
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        QString wanted = text;
        int at = 0;
        if (const QValidator* validator = edit()->validator();
            validator && validator->validate(wanted, at) != QValidator::Acceptable)
            return;
        edit()->setText(wanted);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (edit()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        state.passwordEdit = !shown();
        state.selectableText = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The text
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index != 0)
            return;
        *start = edit()->selectionStart();
        *end = *start + int(edit()->selectedText().size());
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            edit()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        if (start > end || !shown())
            return {};
        return edit()->text().mid(start, end - start);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        if (!shown()) {
            *start = *end = -1;
            return {};
        }
        return QAccessibleTextInterface::textBeforeOffset(atCursor(offset), boundary, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        if (!shown()) {
            *start = *end = -1;
            return {};
        }
        return QAccessibleTextInterface::textAfterOffset(atCursor(offset), boundary, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        if (!shown()) {
            *start = *end = -1;
            return {};
        }
        return QAccessibleTextInterface::textAtOffset(atCursor(offset), boundary, start, end);
    }
    int characterCount() const override { return int(edit()->text().size()); }
    // A field's text has no attributes: it is one run, from its start to its end.
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }
    // Measured from the text cursor, which the field places itself (it scrolls a text wider than itself).
    QRect characterRect(int offset) const override
    {
        const QString shownText = edit()->displayText();
        if (offset < 0 || offset >= shownText.size())
            return {};
        const QFontMetrics metrics(edit()->font());
        const QRect cursor = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int x = cursor.center().x() + metrics.horizontalAdvance(shownText.left(offset)) -
                      metrics.horizontalAdvance(shownText.left(edit()->cursorPosition()));
        const QRect local(x, cursor.top(), metrics.horizontalAdvance(shownText.mid(offset, 1)), metrics.height());
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int end) override
    {
        edit()->setCursorPosition(end);
        edit()->setCursorPosition(start);
    }

    // Editing
    void deleteText(int start, int end) override { edit()->setText(edit()->text().remove(start, end - start)); }
    void insertText(int offset, const QString& text) override { edit()->setText(edit()->text().insert(offset, text)); }
    void replaceText(int start, int end, const QString& text) override
    {
        edit()->setText(edit()->text().replace(start, end - start, text));
    }

private:
    // -2 stands for the text cursor.
    int atCursor(int offset) const { return offset == -2 ? cursorPosition() : offset; }
};

QAccessibleInterface* lineEditFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("QLineEdit") && object && object->isWidgetType())
        return new LineEditAccessible(static_cast<QLineEdit*>(object));
    return nullptr;
}

// Holds back what a text field says of its text and cursor while it takes the focus (a field reached by Tab selects
// its text) until Qt has told readers of the focus, which it does only once the field has taken it. A reader told of
// the selection first follows it to the field, and then takes the focus for one it already knows and says nothing
// of the field.
class FocusFirst : public QObject {
public:
    using QObject::QObject;

    static FocusFirst* shared;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType() || !QAccessible::isActive() || m_holding)
            return false;
        // A window that comes back, or a popup that closes, returns a focus readers already know.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(widget);
        if (!field || !field->textInterface())
            return false;
        m_holding = true;
        m_field = widget;
        m_previous = QAccessible::installUpdateHandler(&sort);
        // Should Qt not tell of the focus (a focus given while no window is active), what was held goes out next.
        QMetaObject::invokeMethod(this, &FocusFirst::release, Qt::QueuedConnection);
        return false;
    }

private:
    static void sort(QAccessibleEvent* event) { shared->take(event); }

    void take(QAccessibleEvent* event)
    {
        const bool fromField = m_field && event->object() == m_field.data();
        if (fromField &&
            (event->type() == QAccessible::TextSelectionChanged || event->type() == QAccessible::TextCaretMoved)) {
            if (!m_held.contains(event->type()))
                m_held.append(event->type());
            return;
        }
        pass(event);
        if (fromField && event->type() == QAccessible::Focus)
            release();
    }

    void pass(QAccessibleEvent* event) const
    {
        if (m_previous) {
            m_previous(event);
            return;
        }
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(&sort);
    }

    // The field's selection and cursor as they are now, after its focus.
    void release()
    {
        if (!std::exchange(m_holding, false))
            return;
        // A handler put in place meanwhile stays; it hands back to this one's predecessor when it goes.
        if (const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(m_previous); current != &sort)
            QAccessible::installUpdateHandler(current);
        const QPointer<QWidget> field = std::exchange(m_field, nullptr);
        const QList<QAccessible::Event> held = std::exchange(m_held, {});
        m_previous = nullptr;
        QAccessibleInterface* face = field ? QAccessible::queryAccessibleInterface(field) : nullptr;
        QAccessibleTextInterface* text = face ? face->textInterface() : nullptr;
        for (const QAccessible::Event type : held) {
            if (!text)
                break;
            if (type == QAccessible::TextSelectionChanged) {
                int start = 0;
                int end = 0;
                text->selection(0, &start, &end);
                QAccessibleTextSelectionEvent selection(field, start, end);
                QAccessible::updateAccessibility(&selection);
            } else {
                QAccessibleTextCursorEvent cursor(field, text->cursorPosition());
                QAccessible::updateAccessibility(&cursor);
            }
        }
    }

    bool m_holding = false;
    QPointer<QWidget> m_field; // taking the focus, its text events held
    QAccessible::UpdateHandler m_previous = nullptr;
    QList<QAccessible::Event> m_held;
};

FocusFirst* FocusFirst::shared = nullptr;

// Qt tells readers what was typed into, or taken out of, a field as the characters themselves, a password's too,
// and a reader speaks them as they are typed. A field that hides its text tells them as many stars instead, as its
// text reads.
QString hidden(const QString& text)
{
    return QString(text.size(), QLatin1Char('*'));
}

void maskHiddenText(QAccessibleEvent* event)
{
    const auto* edit = qobject_cast<const QLineEdit*>(event->object());
    const bool hides = edit && edit->echoMode() != QLineEdit::Normal;
    const auto pass = [](QAccessibleEvent* passed) {
        // Whatever handler stands above this one (and called it) is put back once the bridge has the event.
        const QAccessible::UpdateHandler above = QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(passed);
        QAccessible::installUpdateHandler(above);
    };
    if (hides && event->type() == QAccessible::TextInserted) {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent masked(event->object(), inserted->changePosition(),
                                          hidden(inserted->textInserted()));
        pass(&masked);
    } else if (hides && event->type() == QAccessible::TextRemoved) {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent masked(event->object(), removed->changePosition(), hidden(removed->textRemoved()));
        pass(&masked);
    } else if (hides && event->type() == QAccessible::TextUpdated) {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent masked(event->object(), updated->changePosition(), hidden(updated->textRemoved()),
                                          hidden(updated->textInserted()));
        pass(&masked);
    } else {
        pass(event);
    }
}

} // namespace

namespace AccessibleLineEdit {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&lineEditFactory);
        // First, so that every handler put in place later hands its events on through this one; one already there
        // (a test's) is left in place.
        if (const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&maskHiddenText))
            QAccessible::installUpdateHandler(before);
        FocusFirst::shared = new FocusFirst(qApp);
        qApp->installEventFilter(FocusFirst::shared);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace AccessibleLineEdit
