/*
 * Implements the keyboard trim knob and the accessibility bridge that presents it to screen
 * readers as a slider. The knob reads its position and range through the Moves callbacks and
 * changes them only through them: a key press calls move with a delta from moveOf, and the
 * matching release calls end, so a held key makes repeated moves followed by a single end.
 * Assistive tools reach the same path through KnobAccessible, whose setCurrentValue turns an
 * absolute value into a delta and ends it at once with moveBy. The factory is installed once per
 * process when the first knob is constructed.
 */
#include "clips/TrimKnob.h"

#include "app/ClockFormat.h"
#include "kit/FocusRing.h"

#include <QAccessibleWidget>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace {

// How far a key moves a knob that reads `reading`: a step, a big step, or to either end of its range.
std::optional<double> moveOf(const QKeyEvent* event, const TrimKnob::Reading& reading)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Only no modifier or Shift moves the knob, the keypad flag aside; combinations with Control
    // or Alt are left to other handlers.
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
        return std::nullopt;
    const double size = modifiers == Qt::ShiftModifier ? TrimKnob::bigStep : TrimKnob::step;
    switch (event->key()) {
    case Qt::Key_Home:
        // move takes a delta, so Home and End return the distance to the range's end: at 3.0 s
        // with minimum 1.0, Home moves by −2.0.
        return reading.minimum - reading.seconds;
    case Qt::Key_End:
        return reading.maximum - reading.seconds;
    case Qt::Key_Left:
    case Qt::Key_Down:
        return -size;
    case Qt::Key_Right:
    case Qt::Key_Up:
        return size;
    case Qt::Key_PageDown:
        // The page keys always take the big step, with Shift or without.
        return -TrimKnob::bigStep;
    case Qt::Key_PageUp:
        return TrimKnob::bigStep;
    default:
        return std::nullopt;
    }
}

class KnobAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit KnobAccessible(TrimKnob* knob) : QAccessibleWidget(knob, QAccessible::Slider) {}

    TrimKnob* knob() const { return static_cast<TrimKnob*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return knob()->spokenName();
        // The value is spoken as a clock with tenths, while currentValue gives raw seconds.
        if (t == QAccessible::Value)
            return formatClockTenths(knob()->reading().seconds);
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return knob()->reading().seconds; }
    void setCurrentValue(const QVariant& value) override
    {
        // Readers set an absolute value, but the knob takes only deltas, so the current reading is
        // subtracted; moveBy then ends the move at once.
        knob()->moveBy(value.toDouble() - knob()->reading().seconds);
    }
    QVariant maximumValue() const override { return knob()->reading().maximum; }
    QVariant minimumValue() const override { return knob()->reading().minimum; }
    QVariant minimumStepSize() const override { return TrimKnob::step; }
};

QAccessibleInterface* knobFactory(const QString& className, QObject* object)
{
    // Any other object gets null, which leaves it to the other factories or Qt's default.
    if (className == "TrimKnob"_L1 && object && object->isWidgetType())
        return new KnobAccessible(static_cast<TrimKnob*>(object));
    return nullptr;
}

} // namespace

TrimKnob::TrimKnob(const QString& title, Moves moves, QWidget* parent)
    : QWidget(parent), m_title(title), m_moves(std::move(moves))
{
    // Each constructor calls it, but the factory is registered only once.
    TrimKnobAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    // The knob takes no mouse input, so presses reach the widget beneath it; it handles only keys
    // and focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleDescription(
        u"Left and Right move it a tenth of a second, with Shift a second; Home and End to either end."_s);
    FocusRing::setShape(this, FocusRing::rounded(4));
}

TrimKnob::Reading TrimKnob::reading() const
{
    // Without a read callback the knob reads a default Reading.
    return m_moves.read ? m_moves.read() : Reading{};
}

QString TrimKnob::spokenName() const
{
    return m_title + u", "_s + formatClockTenths(reading().seconds);
}

void TrimKnob::moveBy(double by)
{
    // A one-shot move: move, then end, so an assistive change is committed like a released key.
    if (m_moves.move)
        m_moves.move(by);
    if (m_moves.end)
        m_moves.end();
    moved();
}

void TrimKnob::keyPressEvent(QKeyEvent* event)
{
    const std::optional<double> by = moveOf(event, reading());
    if (!by) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Marks a move in progress so the matching release calls end; auto-repeated presses keep
    // calling move without it.
    m_moving = true;
    if (m_moves.move)
        m_moves.move(*by);
    moved();
}

void TrimKnob::keyReleaseEvent(QKeyEvent* event)
{
    // Only a release of a moving key, not auto-repeated and after a press began a move, ends it;
    // every other release passes on.
    if (!moveOf(event, reading()) || event->isAutoRepeat() || !m_moving) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    m_moving = false;
    if (m_moves.end)
        m_moves.end();
}

void TrimKnob::moved()
{
    // Readers say the focused slider's new value (its name, with the time, is read with the focus); nothing is
    // sent while another control has the focus.
    if (!hasFocus())
        return;
    QAccessibleValueChangeEvent event(this, reading().seconds);
    QAccessible::updateAccessibility(&event);
}

namespace TrimKnobAccessible {

void install()
{
    // A static local is initialised once, even when threads race to it, so the factory is never
    // installed twice.
    static const bool installed = [] {
        QAccessible::installFactory(&knobFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace TrimKnobAccessible
