#pragma once

#include <QPointer>
#include <QWidget>

class FilterCapsule;
class FilterChip;
class FilterPopoverWindow;
class GalleryModel;
class LinkButton;
class QHBoxLayout;
class QMenu;
class QScrollArea;
class QTimer;
class SearchField;
class SegmentRow;

// The strip at the top of the flight gallery: "Select", the search field (it filters at each keystroke), the sort
// menu, the grid/map switch and "Filters" with its count, which opens the filter popover; under them a row of
// removable chips, one per filter that differs from its default, the shortcut to the hidden flights and
// "Clear all". Every control writes to the gallery at once.
//
// The bar only opens the popover ("Filters", or each time the bar is shown under the developer switch, see
// setOpensOnShow); the popover closes when the user dismisses it.
class GalleryFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit GalleryFilterBar(GalleryModel& model, QWidget* parent = nullptr);
    ~GalleryFilterBar() override;

    // True while the filter popover is open.
    bool showFilters() const;
    FilterPopoverWindow* popover() const;
    // What the "Filters" button does.
    void openFilters();
    // The developer switch: the popover opens each time the bar is shown.
    void setOpensOnShow(bool opens) { m_opensOnShow = opens; }

    // The chips as shown, in order.
    QList<FilterChip*> chips() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls(QHBoxLayout* row);
    void buildChipsRow();
    void updateLooks();
    void updateSort();
    void syncSearch();
    void rebuildChips();

    GalleryModel& m_model;
    bool m_opensOnShow = false;
    QHBoxLayout* m_controls = nullptr;
    FilterCapsule* m_select = nullptr;
    QWidget* m_divider = nullptr;
    SearchField* m_search = nullptr;
    QTimer* m_searchRest = nullptr;
    FilterCapsule* m_sort = nullptr;
    QMenu* m_sortMenu = nullptr;
    SegmentRow* m_layout = nullptr;
    FilterCapsule* m_filters = nullptr;
    QScrollArea* m_chipsRow = nullptr;
    QHBoxLayout* m_chipsLayout = nullptr;
    QPointer<FilterPopoverWindow> m_popover;
};
