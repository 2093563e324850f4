#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <utility>

class QVariantAnimation;
struct Theme;

// The vertical jog/shuttle bar: the playhead clock, "REW" above and "FWD" below a track whose knob the pilot
// holds away from the centre; down is forward. Reports jogBegan() once at the first change of a drag,
// jogged(position) at every change (the first included) with the knob position in −1 … 1, and jogEnded()
// when the drag ends; the knob then springs back to the centre.
//
// Focused, it is a slider whose value is the shuttle speed (−4 … 4, backwards below 0): each arrow moves the knob a
// notch (Up and Left towards "REW", Down and Right towards "FWD"), Home and End to either end. The keys hold the
// knob where they leave it, so the shuttle runs until they bring it back to the centre or the focus leaves.
//
//   auto* bar = new JogBarView(parent);
//   bar->setTimes(model.current(), model.duration());
//   connect(bar, &JogBarView::jogBegan, &model, &PlayerModel::beginJog);
//   connect(bar, &JogBarView::jogged, [&](double x) { model.jog().setJog(x); });
//   connect(bar, &JogBarView::jogEnded, &model, &PlayerModel::endJog);
class JogBarView : public QWidget {
    Q_OBJECT
public:
    explicit JogBarView(QWidget* parent = nullptr);

    void setTimes(double current, double duration);
    double current() const { return m_current; }
    double duration() const { return m_duration; }

    double displacement() const { return m_displacement; }
    bool isDragging() const { return m_dragging; }
    // Highlights show only while a drag or the keys hold the knob at least a tenth away from the centre.
    bool isActive() const { return isActive(m_dragging || m_keyHeld, m_displacement); }
    bool isKeyHeld() const { return m_keyHeld; }
    // Each arrow moves the knob this far.
    static constexpr double keyNotch = 0.25;
    // The knob back at the centre without a word to anyone: the jog the keys held has ended elsewhere.
    void releaseKeys();
    static bool isActive(bool dragging, double displacement);
    // How far the knob travels each way on a bar of this height: max(1, (h − 32) / 2).
    static double travel(double barHeight);
    // The knob position for a drag's vertical translation, clamped to −1 … 1.
    static double displacementFor(double translationY, double barHeight);

    // The bar's rectangle, where drags start.
    QRectF barRect() const;
    // The texts on the knob and of the hint row, as shown now.
    QString knobLabel() const;
    // The clock above the bar: the time and "/ " with the duration.
    std::pair<QString, QString> timeTexts() const;
    QString hintText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void jogBegan();
    void jogged(double position);
    void jogEnded();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void holdAt(double displacement);
    struct Rows;
    Rows rows() const;
    void change(double translationY);
    void updateReading();
    void paintTime(QPainter& p, const Theme& theme, const QRectF& row) const;
    void paintLabel(QPainter& p, const Theme& theme, const QRectF& row, bool rewind) const;
    void paintBar(QPainter& p, const Theme& theme, const QRectF& bar) const;
    void paintKnob(QPainter& p, const Theme& theme, const QRectF& knob) const;
    void paintHint(QPainter& p, const Theme& theme, const QRectF& row) const;

    double m_current = 0;
    double m_duration = 0;
    double m_displacement = 0;
    bool m_dragging = false;
    bool m_keyHeld = false; // the keys hold the knob off the centre
    double m_pressY = 0;
    QPointer<QVariantAnimation> m_spring;
};
