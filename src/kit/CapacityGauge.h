#pragma once

#include <QColor>
#include <QProgressBar>

struct Theme;

// The linear capacity gauge of the storage figures: a capsule track with the used part filled in the accent
// colour. The style's own bar draws its track a shade off the window, which on the dark palette hardly shows;
// this one takes its track from the theme, where it stands off the bars it sits on in both palettes.
//
// A screen reader finds it as a read-out, "Storage used, 1.2 of 5 GB", read when the pilot gets there. It is a
// measure, not a progress to follow: as a progress bar, readers would say a bare percentage at every new figure
// ("2 percent" as a window opens, and after each flight an import adds).
class CapacityGauge : public QProgressBar {
    Q_OBJECT
public:
    explicit CapacityGauge(QWidget* parent = nullptr);

    // The figures in words, as readers read them after "Storage used".
    void setReading(const QString& words);

    // The track's colour in a palette.
    static QColor trackColour(const Theme& theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateReading();

    QString m_words;
};
