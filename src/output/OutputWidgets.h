#pragma once

#include "kit/BusyIndicator.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QProgressBar>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

class IPlayer;
class QLabel;
class VideoView;

// Small painted pieces of the story-output sheets. Their owners set the colours from the theme.
namespace OutputWidgets {

// A themed label: plain text, the font and the colour set at once.
void style(QLabel* label, const QFont& font, const QColor& color);
// The system orange of warnings, for the palette's darkness.
QColor warningColor(bool dark);
// Gives a progress bar a track that stands off whatever it sits on, plain or alternate rows, light or dark: the
// style fills the track with the base colour, which is the table's and the white bar's own.
void tintTrack(QWidget* bar, const QColor& faint);

} // namespace OutputWidgets

// A progress bar whose busy state (a range of 0 to 0) is a segment that slides along the track, so that work with
// no figure yet never reads as finished. With a range it is the style's own bar.
class SlidingBusyBar : public QProgressBar {
    Q_OBJECT
public:
    explicit SlidingBusyBar(QWidget* parent = nullptr);
    bool busy() const { return minimum() == 0 && maximum() == 0; }
    // Where the segment stands, 0 to 1 along its way; for tests.
    qreal slide() const { return m_slide; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation m_animation;
    qreal m_slide = 0;
};

// A 1-point rule across its width.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// A button drawn as a symbol and a text (either may be empty) on a rounded fill, or a turning spinner while
// busy.
class FillButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor foreground;
        qreal radius = 12; // a capsule when at least half the height
        QFont font;
        int horizontalPadding = 12;
        int symbolSize = 0; // 0: the font's height
        QColor border;      // none when invalid
    };

    FillButton(const QString& symbol, const QString& text, QWidget* parent = nullptr);
    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Return and Enter press it as Space does, in a sheet too, where no default button takes them from it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_symbol;
    Look m_look;
    bool m_busy = false;
    BusyIndicator::Ticker m_spin;
};
