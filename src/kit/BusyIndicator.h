#pragma once

#include "kit/Theme.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

class QPainter;

// The application's one spinner: an arc that turns clockwise at one pace wherever it shows. Each place chooses its
// look: its size, its line, its colour, and whether a faint whole circle runs under a short arc or a long arc turns
// alone. A widget that paints spinners itself (a grid's tiles, a busy button) draws them with paint() and keeps
// them turning with a Ticker.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    struct Look {
        qreal diameter = 24; // of the circle that the middle of the line runs on
        qreal lineWidth = 3;
        QColor colour;                 // when valid, else `role` of the widget's theme, else its text colour
        QColor Theme::*role = nullptr; // follows the theme as it changes
        bool track = true;             // a faint whole circle under a short arc; else a long arc alone
    };
    // A long arc alone, its line `lineWidth` wide.
    static Look arc(qreal lineWidth)
    {
        Look look;
        look.lineWidth = lineWidth;
        look.track = false;
        return look;
    }

    // Turns the spinners that a widget paints: while running, the angle moves on and `target` is repainted.
    class Ticker {
    public:
        explicit Ticker(QWidget* target);
        void setRunning(bool running);
        bool isRunning() const { return m_timer.isActive(); }
        int angle() const { return m_angle; }

    private:
        QTimer m_timer;
        int m_angle = 0;
    };

    // The status pages' spinner: 28 × 28, a faint circle under a short arc in the text colour.
    explicit BusyIndicator(QWidget* parent = nullptr);
    // A spinner of `side` × `side` points.
    BusyIndicator(int side, const Look& look, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {m_side, m_side}; }

    // Paints a spinner on `circle` (the path of the line's middle) in `colour`, turned by `angle` degrees.
    static void paint(QPainter& painter, const QRectF& circle, const QColor& colour, const Look& look, int angle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_side;
    Look m_look;
    Ticker m_ticker;
};
