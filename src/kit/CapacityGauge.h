#pragma once

#include <QColor>
#include <QProgressBar>

struct Theme;

// The linear capacity gauge of the storage figures: a capsule track with the used part filled in the accent
// colour. The style's own bar draws its track a shade off the window, which on the dark palette hardly shows;
// this one takes its track from the theme, where it stands off the bars it sits on in both palettes.
class CapacityGauge : public QProgressBar {
    Q_OBJECT
public:
    explicit CapacityGauge(QWidget* parent = nullptr);

    // The track's colour in a palette.
    static QColor trackColour(const Theme& theme);

protected:
    void paintEvent(QPaintEvent* event) override;
};
