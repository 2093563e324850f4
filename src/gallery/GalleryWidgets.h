#pragma once

#include "kit/BusyIndicator.h"

#include <QAbstractButton>
#include <QWidget>

class GalleryModel;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace GalleryWidgets {
// The gallery's spinner: 16 points, a long arc alone in `role` of the theme.
BusyIndicator::Look spinnerLook(QColor Theme::*role);
} // namespace GalleryWidgets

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
    BusyIndicator* m_spinner;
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
