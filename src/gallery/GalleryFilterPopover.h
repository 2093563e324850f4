#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>

class GalleryModel;
class QComboBox;
class QLabel;
class SegmentRow;
class SwitchToggle;

// The panel that the gallery's "Filters" button opens, 320 wide: grouping, time of day, drone model, the clips-only
// and hidden-flights switches, with "Reset" and "x of y flights" at its foot. It keeps no state: every control writes
// to the gallery at once, and a change made elsewhere while the panel is open shows in it at once.
class GalleryFilterPopover : public QWidget {
    Q_OBJECT
public:
    explicit GalleryFilterPopover(GalleryModel& model, QWidget* parent = nullptr);
    // The first control in reading order, where the keyboard starts.
    QWidget* firstControl() const;

    // The filters that differ from their defaults (grouping included, the sort order never).
    int activeCount() const;
    // Resets the five filters, in order; the sort order stays.
    void reset();

    // "1 of 8 flights": how many flights the filters leave of the library's.
    static QString countsText(const GalleryModel& model);
    // Tells a screen reader, once the change has been made, how many flights the filters now leave: after what
    // it says of the control the pilot changed.
    static void sayCountsLater(QWidget* context, const GalleryModel& model);

    static constexpr int panelWidth = 320;

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* sectionTitle(const QString& title);
    QWidget* toggleRow(const QString& label, const QString& name, SwitchToggle*& toggle, std::function<void(bool)> set);
    void buildModelPicker();
    void fillModels();
    void refresh();
    void applyTheme();

    GalleryModel& m_model;
    QLabel* m_activeCount = nullptr;
    SegmentRow* m_group = nullptr;
    SegmentRow* m_tod = nullptr;
    QWidget* m_modelSection = nullptr;
    QComboBox* m_models = nullptr;
    SwitchToggle* m_clipsOnly = nullptr;
    QWidget* m_hiddenRow = nullptr;
    QLabel* m_hiddenLabel = nullptr;
    SwitchToggle* m_showHidden = nullptr;
    QLabel* m_counts = nullptr;
};

// The popup that presents the panel under an anchor (the "Filters" button), with its arrow on the anchor's
// edge. It goes when the user dismisses it (a click outside, Escape); then `dismissed` tells the owner.
class FilterPopoverWindow : public QWidget {
    Q_OBJECT
public:
    FilterPopoverWindow(GalleryFilterPopover* content, QWidget* anchor);
    GalleryFilterPopover* content() const { return m_content; }
    // Places the popup under the anchor and shows it.
    void present();

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The panel with its arrow, in window coordinates.
    QPainterPath shape() const;

    GalleryFilterPopover* m_content;
    QPointer<QWidget> m_anchor;
    int m_arrowX = 0;
    bool m_blended = true;      // the desktop composites windows
    bool m_listsEscape = false; // the next Escape to reach the panel closed a drop-down list of it
};
