#include "gallery/GalleryFilterBar.h"

#include "gallery/FilterControls.h"
#include "gallery/GalleryFilterPopover.h"
#include "gallery/GalleryModel.h"
#include "kit/Accessibility.h"
#include "kit/AccessibleNames.h"
#include "kit/Font.h"
#include "kit/SegmentRow.h"
#include "kit/Theme.h"

#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

QColor withOpacity(QColor color, float opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// The chips row scrolls sideways under the ordinary wheel too.
class SidewaysScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        event->accept();
    }
};

} // namespace

GalleryFilterBar::GalleryFilterBar(GalleryModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(u"galleryFilterBar"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 4);
    column->setSpacing(8);
    m_controls = new QHBoxLayout;
    m_controls->setSpacing(10);
    column->addLayout(m_controls);
    buildControls(m_controls);
    buildChipsRow();
    column->addWidget(m_chipsRow);

    connect(&model, &GalleryModel::settingsChanged, this, [this] {
        syncSearch();
        updateSort();
        m_layout->sync();
    });
    connect(&model, &GalleryModel::selectingChanged, this, &GalleryFilterBar::updateLooks);
    for (const auto signal : {&GalleryModel::chipsChanged, &GalleryModel::hiddenIDsChanged})
        connect(&model, signal, this, &GalleryFilterBar::rebuildChips);
    connect(&model, &GalleryModel::showHiddenChanged, this, &GalleryFilterBar::rebuildChips);
    updateLooks();
    syncSearch();
    updateSort();
    rebuildChips();
}

GalleryFilterBar::~GalleryFilterBar()
{
    // The popup is a window of its own under the "Filters" button; it goes with the bar, quietly.
    if (m_popover) {
        m_popover->disconnect(this);
        delete m_popover;
    }
}

void GalleryFilterBar::buildControls(QHBoxLayout* row)
{
    row->setSpacing(10);
    m_select = new FilterCapsule({u"sparkles"_s, 12, Font::system(14, QFont::DemiBold), 6, 14, 34}, this);
    m_select->setObjectName(u"selectButton"_s);
    m_select->setText(u"Select"_s);
    // Its text stays "Select" in both modes: a reader hears which one as the toggle's state.
    m_select->setCheckable(true);
    connect(m_select, &QAbstractButton::clicked, &m_model, &GalleryModel::toggleSelecting);
    row->addWidget(m_select);

    m_divider = new QWidget(this);
    m_divider->setObjectName(u"barDivider"_s);
    m_divider->setFixedSize(1, 22);
    m_divider->setAutoFillBackground(true);
    row->addWidget(m_divider);

    m_search = new SearchField(this);
    m_search->setFixedHeight(34);
    m_search->edit()->setPlaceholderText(u"Search date, place or model…"_s);
    connect(m_search->edit(), &QLineEdit::textChanged, &m_model, &GalleryModel::setSearch);
    // What the search leaves is said once the typing rests, not at each letter.
    m_searchRest = new QTimer(this);
    m_searchRest->setSingleShot(true);
    m_searchRest->setInterval(700);
    connect(m_searchRest, &QTimer::timeout, this, [this] { GalleryFilterPopover::sayCountsLater(this, m_model); });
    connect(m_search->edit(), &QLineEdit::textEdited, m_searchRest, qOverload<>(&QTimer::start));
    connect(m_search->clearButton(), &QAbstractButton::clicked, m_searchRest, qOverload<>(&QTimer::start));
    row->addWidget(m_search, 1);

    m_sort = new FilterCapsule({u"arrow.up.arrow.down"_s, 12, Font::system(14, QFont::Medium), 6, 12, 34}, this);
    m_sort->setObjectName(u"sortMenuButton"_s);
    m_sort->setTrailingSymbol(u"chevron.down"_s, 10, &Theme::faint);
    m_sortMenu = new QMenu(u"Sort"_s, m_sort);
    m_sortMenu->setObjectName(u"sortMenu"_s);
    auto* choices = new QActionGroup(m_sortMenu);
    for (const SortOrder sort : allSortOrders) {
        QAction* action = m_sortMenu->addAction(GalleryDerived::sortLabel(sort));
        action->setCheckable(true);
        action->setData(int(sort));
        choices->addAction(action);
        connect(action, &QAction::triggered, this, [this, sort] { m_model.setSort(sort); });
    }
    connect(m_sort, &QAbstractButton::clicked, this,
            [this] { m_sortMenu->popup(m_sort->mapToGlobal(QPoint(0, m_sort->height() + 4))); });
    row->addWidget(m_sort);

    m_layout = SegmentRow::make<GalleryLayout>(
        {{GalleryLayout::grid, GalleryDerived::layoutLabel(GalleryLayout::grid)},
         {GalleryLayout::map, GalleryDerived::layoutLabel(GalleryLayout::map)}},
        [this] { return m_model.settings().layout; }, [this](GalleryLayout l) { m_model.setLayout(l); }, this);
    m_layout->setObjectName(u"layoutSwitch"_s);
    m_layout->setAccessibleName(u"Layout"_s);
    m_layout->setFixedWidth(128);
    row->addWidget(m_layout);

    m_filters =
        new FilterCapsule({u"line.3.horizontal.decrease"_s, 12, Font::system(14, QFont::Medium), 6, 12, 34}, this);
    m_filters->setObjectName(u"filtersButton"_s);
    m_filters->setText(u"Filters"_s);
    connect(m_filters, &QAbstractButton::clicked, this, &GalleryFilterBar::openFilters);
    row->addWidget(m_filters);
}

void GalleryFilterBar::buildChipsRow()
{
    m_chipsRow = new SidewaysScroll(this);
    m_chipsRow->setObjectName(u"chipsRow"_s);
    m_chipsRow->setFocusPolicy(Qt::NoFocus); // a frame for the chips; Tab goes to the chips themselves
    m_chipsRow->setFrameShape(QFrame::NoFrame);
    m_chipsRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipsRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipsRow->setWidgetResizable(true);
    m_chipsRow->setFixedHeight(28);
    m_chipsRow->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget(m_chipsRow);
    m_chipsLayout = new QHBoxLayout(strip);
    m_chipsLayout->setContentsMargins(0, 0, 0, 0);
    m_chipsLayout->setSpacing(8);
    m_chipsLayout->addStretch(1);
    m_chipsRow->setWidget(strip);
    // After setWidget(), which turns the strip's own fill on: the bar's background shows through.
    strip->setAutoFillBackground(false);
}

void GalleryFilterBar::updateLooks()
{
    if (!m_chipsRow)
        return; // still being built
    const Theme theme = Theme::of(this);
    m_select->setChecked(m_model.selecting());
    if (m_model.selecting())
        m_select->setLook({theme.onAct, theme.act, withOpacity(theme.act, 0)});
    else
        m_select->setLook({theme.act, theme.actTint, withOpacity(theme.act, 0.55F)});
    m_sort->setLook({theme.text, theme.surface2, theme.hairline});
    const qsizetype count = m_model.activeChips().size();
    m_filters->setBadge(count > 0 ? QString::number(count) : QString());
    // The badge's count, as the panel's header says it.
    Accessibility::setName(m_filters, count > 0 ? u"Filters, %1 active"_s.arg(count) : u"Filters"_s);
    if (count > 0)
        m_filters->setLook({theme.filterAccent, theme.filterTint, withOpacity(theme.filterAccent, 0.5F)});
    else
        m_filters->setLook({theme.text, theme.surface2, theme.hairline});
    QPalette divider;
    divider.setColor(QPalette::Window, theme.hairline);
    m_divider->setPalette(divider);
    if (auto* hidden = m_chipsRow->findChild<FilterCapsule*>(u"hiddenButton"_s))
        hidden->setLook({theme.muted, QColor(), withOpacity(theme.muted, 0.5F), true});
}

void GalleryFilterBar::updateSort()
{
    const SortOrder sort = m_model.settings().sort;
    m_sort->setText(GalleryDerived::sortLabel(sort));
    m_sort->updateGeometry();
    for (QAction* action : m_sortMenu->actions())
        action->setChecked(action->data().toInt() == int(sort));
}

void GalleryFilterBar::syncSearch()
{
    // Only a change from elsewhere replaces the text, so typing keeps its cursor.
    if (m_search->edit()->text() != m_model.settings().search)
        m_search->edit()->setText(m_model.settings().search);
}

void GalleryFilterBar::rebuildChips()
{
    // A chip that goes with the keyboard on it (closed from the keyboard, or made again by a change while another
    // window is active) hands it to the chip now in its place, else to the row's last control, else to "Filters".
    std::optional<int> focused;
    const QList<FilterChip*> before = chips();
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i]->isAncestorOf(window()->focusWidget()))
            focused = int(i);
    }
    // The old chips may be in the middle of their own click: they go once it is over.
    while (QLayoutItem* item = m_chipsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        delete item;
    }
    QWidget* strip = m_chipsRow->widget();
    const QList<GalleryDerived::Chip>& active = m_model.activeChips();
    for (const GalleryDerived::Chip& chip : active) {
        auto* view = new FilterChip(chip.key, chip.label, strip);
        connect(view, &FilterChip::closeClicked, this, [this](const QString& key) {
            m_model.clearChip(key);
            GalleryFilterPopover::sayCountsLater(this, m_model);
        });
        m_chipsLayout->addWidget(view);
        view->show(); // now, not once the layout gets to it: it may take the keyboard below
    }
    if (m_model.showsHiddenButton()) {
        auto* hidden = new FilterCapsule({u"eye.slash"_s, 11, Font::system(12.5, QFont::Medium), 5, 11, 28}, strip);
        hidden->setObjectName(u"hiddenButton"_s);
        hidden->setText(u"Hidden (%1)"_s.arg(m_model.hiddenCount()));
        connect(hidden, &QAbstractButton::clicked, this, [this, hidden] {
            const bool keyed = hidden->hasFocus();
            m_model.setShowHidden(true);
            GalleryFilterPopover::sayCountsLater(this, m_model);
            // Pressed from the keyboard, it hands the keyboard to the chip it turns into, not on to the next control.
            for (FilterChip* chip : chips()) {
                if (keyed && chip->key() == u"hidden")
                    chip->closeButton()->setFocus(Qt::OtherFocusReason);
            }
        });
        m_chipsLayout->addWidget(hidden);
    }
    if (!active.isEmpty()) {
        auto* clear = new LinkButton(u"Clear all"_s, 12.5, true, strip);
        clear->setObjectName(u"clearAllButton"_s);
        connect(clear, &QAbstractButton::clicked, this, [this] {
            m_model.clearAll();
            GalleryFilterPopover::sayCountsLater(this, m_model);
        });
        m_chipsLayout->addWidget(clear);
    }
    m_chipsLayout->addStretch(1);
    m_chipsRow->setVisible(!active.isEmpty() || m_model.showsHiddenButton());
    // Made after the rest of the window, the row's controls would come last in the Tab order, after the cards
    // below them: they follow "Filters", as they are read.
    QWidget* previous = m_filters;
    for (int i = 0; i < m_chipsLayout->count(); ++i) {
        QWidget* control = m_chipsLayout->itemAt(i)->widget();
        if (auto* chip = qobject_cast<FilterChip*>(control))
            control = chip->closeButton();
        if (!control)
            continue;
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
    updateLooks();
    if (focused) {
        const QList<FilterChip*> now = chips();
        QWidget* next = m_filters;
        if (!now.isEmpty())
            next = now.value(std::min(*focused, int(now.size()) - 1))->findChild<QWidget*>(u"chipClose"_s);
        else if (auto* hidden = strip->findChild<FilterCapsule*>(u"hiddenButton"_s))
            next = hidden;
        next->setFocus(Qt::OtherFocusReason);
    }
}

QList<FilterChip*> GalleryFilterBar::chips() const
{
    QList<FilterChip*> shown;
    for (int i = 0; i < m_chipsLayout->count(); ++i) {
        if (auto* chip = qobject_cast<FilterChip*>(m_chipsLayout->itemAt(i)->widget()))
            shown.append(chip);
    }
    return shown;
}

bool GalleryFilterBar::showFilters() const
{
    return m_popover != nullptr;
}

FilterPopoverWindow* GalleryFilterBar::popover() const
{
    return m_popover;
}

void GalleryFilterBar::openFilters()
{
    if (m_popover)
        return;
    auto* content = new GalleryFilterPopover(m_model);
    m_popover = new FilterPopoverWindow(content, m_filters);
    m_popover->setAccessibleName(u"Filters"_s);
    AccessibleNames::setPopupAnchor(m_popover, m_filters);
    connect(m_popover, &FilterPopoverWindow::dismissed, this, [this] {
        if (m_popover)
            m_popover->deleteLater();
        m_popover.clear();
    });
    m_popover->present();
}

void GalleryFilterBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    updateLooks();
    // The popover opens once the bar has its place.
    if (m_opensOnShow)
        QTimer::singleShot(0, this, &GalleryFilterBar::openFilters);
}

void GalleryFilterBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateLooks();
}
