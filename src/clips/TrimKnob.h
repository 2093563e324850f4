#pragma once

#include <QWidget>
#include <functional>

// A point of the trim filmstrip that the keyboard moves: an end of the range or the playhead. It lies over what
// it stands for and paints nothing but the focus ring; the pointer goes through it to the strip. Screen readers
// find a slider named with its time ("Start, 0:03.2") whose value is that time in seconds; the arrow keys move it
// a tenth of a second, with Shift a second, Home and End to either end of its range, and a move ends when the key
// is let go.
class TrimKnob : public QWidget {
    Q_OBJECT
public:
    struct Reading {
        double seconds = 0;
        double minimum = 0;
        double maximum = 0;
    };
    struct Moves {
        std::function<Reading()> read;
        std::function<void(double by)> move;
        std::function<void()> end;
    };

    static constexpr double step = 0.1;
    static constexpr double bigStep = 1.0;

    TrimKnob(const QString& title, Moves moves, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    Reading reading() const;
    // "Start, 0:03.2".
    QString spokenName() const;
    // Moves by `by` seconds and ends the move, as one key press and its release do.
    void moveBy(double by);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void moved();

    QString m_title;
    Moves m_moves;
    bool m_moving = false;
};

namespace TrimKnobAccessible {
// Makes trim knobs answer as sliders; once per process.
void install();
} // namespace TrimKnobAccessible
