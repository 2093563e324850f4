#pragma once

#include <QAbstractButton>
#include <QWidget>

class GalleryModel;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

// A small turning arc for work in progress, in the palette's muted text colour (or a given one).
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(int diameter, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    QColor m_color;
    QTimer* m_timer;
    int m_angle = 0;
};

// The statistics row under the filter bar: flights, airtime, distance and the date range of the visible flights,
// with the "Refresh" button at its end.
class GalleryStatsRow : public QWidget {
    Q_OBJECT
public:
    GalleryStatsRow(GalleryModel& model, QAction* refresh, QWidget* parent = nullptr);
    // The texts of the items as shown, value and label joined by a space.
    QStringList itemTexts() const;

protected:
    bool event(QEvent* event) override;

private:
    void rebuild();

    GalleryModel& m_model;
    QHBoxLayout* m_items;
    QToolButton* m_refresh;
};

// The capsule button of the selection bar that asks for an auto-story.
class AutoStoryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AutoStoryButton(QWidget* parent = nullptr);
    void setState(qsizetype selected, bool directing);
    bool directing() const { return m_directing; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qsizetype m_selected = 0;
    bool m_directing = false;
    ActivitySpinner* m_spinner;
};

// The bar at the bottom of the gallery in selection mode: the count, the auto-story button, "Clear" and
// "Done" (also the Escape key).
class GallerySelectionBar : public QWidget {
    Q_OBJECT
public:
    GallerySelectionBar(GalleryModel& model, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void update();

    GalleryModel& m_model;
    QLabel* m_count;
    AutoStoryButton* m_autoStory;
    QPushButton* m_clear;
    QPushButton* m_done;
};

// What replaces the grid when the library could not be loaded: the message, "Retry" and "Log out".
class GalleryErrorView : public QWidget {
    Q_OBJECT
public:
    explicit GalleryErrorView(QWidget* parent = nullptr);
    void setMessage(const QString& message);

Q_SIGNALS:
    void retry();
    void logOut();

protected:
    bool event(QEvent* event) override;

private:
    void applyTheme();

    QLabel* m_icon;
    QLabel* m_message;
};
