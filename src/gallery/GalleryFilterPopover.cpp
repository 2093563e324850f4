/*
 * Builds the filter panel from section titles, segment rows, a drone-model picker and switch rows.
 * Each control writes straight to the GalleryModel and schedules a spoken flight count. The
 * model's change signals drive refresh(), which re-reads every control from the model without
 * writing back. FilterPopoverWindow reparents the panel into a frameless popup and places it under
 * an anchor, with an arrow pointing at the anchor's bottom centre. It paints the panel's outline,
 * or masks the window to it when nothing composites, and emits dismissed on every hide.
 */
#include "gallery/GalleryFilterPopover.h"

#include "gallery/FilterControls.h"
#include "gallery/GalleryModel.h"
#include "kit/AccessibleNames.h"
#include "kit/Announce.h"
#include "kit/Font.h"
#include "kit/SegmentRow.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "platform/WindowCompositing.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The window is this much taller than the panel; the layout's top margin and the arrow's tip both
// depend on it.
constexpr int arrowHeight = 8;
constexpr int arrowHalfWidth = 10;
// Besides rounding the corners, this keeps the arrow at least radius plus half-width (22) from
// either window edge, so it never sits on a curve.
constexpr qreal panelRadius = 12;

// Pairs each case with its label, keeping the cases' order, in the shape SegmentRow::make takes.
template <typename T> std::vector<std::pair<T, QString>> options(const auto& cases, QString (*label)(T))
{
    std::vector<std::pair<T, QString>> list;
    for (const T value : cases)
        list.emplace_back(value, label(value));
    return list;
}

// Both roles are set so that plain labels and button-like widgets pick up the colour alike.
void setColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

} // namespace

GalleryFilterPopover::GalleryFilterPopover(GalleryModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(u"filterPopover"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    // present() reads this back through minimumWidth() to size the window before the first layout.
    setFixedWidth(panelWidth);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(u"Filters"_s, this);
    title->setObjectName(u"popoverTitle"_s);
    title->setFont(Font::system(15, QFont::Bold));
    header->addWidget(title);
    header->addStretch(1);
    m_activeCount = new QLabel(this);
    m_activeCount->setObjectName(u"activeCount"_s);
    m_activeCount->setFont(Font::mono(12));
    header->addWidget(m_activeCount);
    column->addLayout(header);

    column->addWidget(sectionTitle(u"Group by"_s));
    // The getter is what sync() reads in refresh(); the setter runs only when the user picks a
    // segment.
    m_group = SegmentRow::make<GroupMode>(
        options<GroupMode>(allGroupModes, &GalleryDerived::groupLabel), [this] { return m_model.settings().group; },
        [this](GroupMode g) {
            m_model.setGroup(g);
            sayCountsLater(this, m_model);
        },
        this);
    m_group->setObjectName(u"groupRow"_s);
    m_group->setAccessibleName(u"Group by"_s);
    column->addWidget(m_group);

    column->addWidget(sectionTitle(u"Time of day"_s));
    m_tod = SegmentRow::make<TimeOfDayFilter>(
        options<TimeOfDayFilter>(allTimeOfDayFilters, &GalleryDerived::timeOfDayLabel),
        [this] { return m_model.settings().tod; },
        [this](TimeOfDayFilter t) {
            m_model.setTod(t);
            sayCountsLater(this, m_model);
        },
        this);
    m_tod->setObjectName(u"todRow"_s);
    m_tod->setAccessibleName(u"Time of day"_s);
    m_tod->setSegmentNames({u"All times"_s, u"Daytime"_s, u"Golden hour"_s, u"Night"_s});
    column->addWidget(m_tod);

    buildModelPicker();

    column->addWidget(
        toggleRow(u"★ Clips only"_s, u"clipsOnlyRow"_s, m_clipsOnly, [this](bool on) { m_model.setClipsOnly(on); }));
    // The label starts empty; refresh() fills it with the hidden count, and findChild picks up the
    // single QLabel that toggleRow put in the row.
    m_hiddenRow = toggleRow(QString(), u"hiddenRow"_s, m_showHidden, [this](bool on) { m_model.setShowHidden(on); });
    m_hiddenLabel = m_hiddenRow->findChild<QLabel*>();
    column->addWidget(m_hiddenRow);

    auto* divider = new QWidget(this);
    auto* dividerLayout = new QVBoxLayout(divider);
    dividerLayout->setContentsMargins(0, 12, 0, 12);
    auto* line = new QWidget(divider);
    line->setObjectName(u"divider"_s);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    dividerLayout->addWidget(line);
    column->addWidget(divider);

    auto* footer = new QHBoxLayout;
    auto* reset = new LinkButton(u"Reset"_s, 13, false, this);
    reset->setObjectName(u"resetButton"_s);
    connect(reset, &QAbstractButton::clicked, this, &GalleryFilterPopover::reset);
    footer->addWidget(reset);
    footer->addStretch(1);
    m_counts = new QLabel(this);
    m_counts->setObjectName(u"flightCounts"_s);
    m_counts->setFont(Font::mono(12));
    footer->addWidget(m_counts);
    column->addLayout(footer);

    // Any of these changes can alter the counts, the chips or a control's state, so each one
    // re-reads the whole panel.
    for (const auto signal :
         {&GalleryModel::settingsChanged, &GalleryModel::hiddenIDsChanged, &GalleryModel::visibleFlightsChanged,
          &GalleryModel::flightsChanged, &GalleryModel::chipsChanged})
        connect(&model, signal, this, &GalleryFilterPopover::refresh);
    connect(&model, &GalleryModel::showHiddenChanged, this, &GalleryFilterPopover::refresh);
    // The picker is refilled only when the offered models change; fillModels ends with refresh()
    // itself.
    connect(&model, &GalleryModel::modelOptionsChanged, this, &GalleryFilterPopover::fillModels);
    // This also runs refresh(), so every text and visibility is set before the panel is first
    // shown.
    fillModels();
    applyTheme();
}

QLabel* GalleryFilterPopover::sectionTitle(const QString& title)
{
    auto* label = new QLabel(title.toUpper(), this);
    label->setObjectName(u"sectionTitle"_s);
    QFont font = Font::system(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    label->setContentsMargins(0, 14, 0, 6);
    return label;
}

QWidget* GalleryFilterPopover::toggleRow(const QString& label, const QString& name, SwitchToggle*& toggle,
                                         std::function<void(bool)> set)
{
    auto* row = new QWidget(this);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 14, 0, 0);
    auto* text = new QLabel(label, row);
    text->setObjectName(u"toggleLabel"_s);
    text->setFont(Font::system(14));
    layout->addWidget(text);
    layout->addStretch(1);
    toggle = new SwitchToggle(row);
    toggle->setObjectName(u"toggle"_s);
    toggle->setAccessibleName(label);
    layout->addWidget(toggle);
    // Only the user's click writes; refresh() sets the state from the gallery without writing back.
    connect(toggle, &QAbstractButton::clicked, this, [this, set = std::move(set)](bool on) {
        set(on);
        sayCountsLater(this, m_model);
    });
    return row;
}

QWidget* GalleryFilterPopover::firstControl() const
{
    return m_group;
}

void GalleryFilterPopover::buildModelPicker()
{
    m_modelSection = new QWidget(this);
    m_modelSection->setObjectName(u"modelSection"_s);
    auto* section = new QVBoxLayout(m_modelSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);
    QLabel* title = sectionTitle(u"Drone model"_s);
    title->setParent(m_modelSection);
    section->addWidget(title);
    AccessibleNames::install(); // the box reads by its label, not its choice
    m_models = new QComboBox(m_modelSection);
    m_models->setObjectName(u"modelPicker"_s);
    m_models->setAccessibleName(u"Drone model"_s);
    section->addWidget(m_models, 0, Qt::AlignLeft);
    // QComboBox::activated fires only on a user choice, never on setCurrentIndex, so refresh() and
    // fillModels() cannot write the filter back.
    connect(m_models, &QComboBox::activated, this, [this](int index) {
        m_model.setModelFilter(m_models->itemData(index).toString());
        sayCountsLater(this, m_model);
    });
    // layout() is the column made in the constructor, and this is called between the time-of-day
    // row and the switches, which fixes the section's place.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_modelSection);
}

void GalleryFilterPopover::fillModels()
{
    // Filling the picker only shows the rows; only a row the user picks writes the filter.
    const QSignalBlocker quiet(m_models);
    m_models->clear();
    // The data "all" is the value reset() writes and the value refresh() looks up with findData,
    // so the default selects this row.
    m_models->addItem(u"All models"_s, u"all"_s);
    for (const QString& name : m_model.modelOptions())
        m_models->addItem(name, name);
    refresh();
}

int GalleryFilterPopover::activeCount() const
{
    // Counts the same active chips the gallery bar shows, so the badge and the chips agree.
    return int(m_model.activeChips().size());
}

void GalleryFilterPopover::reset()
{
    // Each setter may notify on its own, so refresh() can run once per line; the announcement
    // still happens only once, at the end.
    m_model.setGroup(GroupMode::place);
    m_model.setTod(TimeOfDayFilter::all);
    m_model.setModelFilter(u"all"_s);
    m_model.setClipsOnly(false);
    m_model.setShowHidden(false);
    sayCountsLater(this, m_model);
}

QString GalleryFilterPopover::countsText(const GalleryModel& model)
{
    // With 8 flights in the library and 1 left by the filters, this reads "1 of 8 flights".
    return u"%1 of %2 flights"_s.arg(model.shownCount()).arg(model.totalCount());
}

void GalleryFilterPopover::sayCountsLater(QWidget* context, const GalleryModel& model)
{
    // Once per turn of the event loop, whatever the pilot's one action wrote.
    constexpr const char* pending = "altivardenCountsPending";
    // The flag is a dynamic property on the context. A second call in the same turn, for example
    // from another control's handler, returns here, and the first call's timer speaks the counts
    // as they stand by then.
    if (context->property(pending).toBool())
        return;
    context->setProperty(pending, true);
    // The timer belongs to the context, so it is dropped if the context goes first; the model is
    // held by pointer and has to outlive the pending call.
    QTimer::singleShot(0, context, [context, model = &model] {
        context->setProperty(pending, false);
        Announce::say(context, countsText(*model));
    });
}

void GalleryFilterPopover::refresh()
{
    const GallerySettings& settings = m_model.settings();
    const int active = activeCount();
    m_activeCount->setText(u"%1 active"_s.arg(active));
    // At zero active filters the badge is hidden rather than showing "0 active".
    m_activeCount->setVisible(active > 0);
    m_group->sync();
    m_tod->sync();
    // With fewer than two models, "All models" would be the only real choice, so the section is
    // hidden.
    m_modelSection->setVisible(m_model.modelOptions().size() >= 2);
    {
        // A stored model that is not offered matches no row: the picker shows none chosen.
        const QSignalBlocker quiet(m_models);
        m_models->setCurrentIndex(m_models->findData(settings.modelFilter));
    }
    m_clipsOnly->setChecked(settings.clipsOnly);
    const qsizetype hidden = m_model.hiddenCount();
    // The row stays while the switch is on, even with nothing hidden, so the user can still turn
    // it off.
    m_hiddenRow->setVisible(hidden > 0 || m_model.showHidden());
    m_hiddenLabel->setText(u"Show hidden flights only ("_s + QString::number(hidden) + u')');
    // The switch's accessible name follows the label, so a screen reader hears the current count.
    m_showHidden->setAccessibleName(m_hiddenLabel->text());
    m_showHidden->setChecked(m_model.showHidden());
    m_counts->setText(countsText(m_model));
}

void GalleryFilterPopover::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The colours are written into each widget's palette, so a palette change has to apply them
    // again.
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void GalleryFilterPopover::applyTheme()
{
    const Theme theme = Theme::of(this);
    // Labels are told apart by object name or identity: section titles and the counts are muted,
    // the badge uses the accent, and every other label, toggle labels included, uses the text
    // colour.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->objectName() == u"sectionTitle" || label == m_counts)
            setColor(label, theme.muted);
        else if (label == m_activeCount)
            setColor(label, theme.filterAccent);
        else
            setColor(label, theme.text);
    }
    QPalette line;
    line.setColor(QPalette::Window, theme.hairline);
    // The hairline paints its palette's Window colour because autoFillBackground was set on it.
    findChild<QWidget*>(u"divider"_s)->setPalette(line);
}

// Qt::Popup makes the window close on a click outside it; it is parented to the anchor.
FilterPopoverWindow::FilterPopoverWindow(GalleryFilterPopover* content, QWidget* anchor)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_content(content),
      m_anchor(anchor)
{
    setObjectName(u"filterPopoverWindow"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing only hides the window. The owner keeps the same window and reuses it through
    // present().
    setAttribute(Qt::WA_DeleteOnClose, false);
    ThemedRoot::adopt(this);
    auto* frame = new QVBoxLayout(this);
    // 1 px is left on each side for the hairline, plus the arrow's height above the panel.
    frame->setContentsMargins(1, arrowHeight + 1, 1, 1);
    content->setParent(this);
    frame->addWidget(content);
    // Only the combo boxes that exist now are watched; each one's list view gets the Escape
    // tracking below.
    for (QComboBox* box : content->findChildren<QComboBox*>())
        box->view()->installEventFilter(this);
}

bool FilterPopoverWindow::eventFilter(QObject* watched, QEvent* event)
{
    // On X11 the Escape that closes an open drop-down list of the panel closes it as Qt looks for the key's shortcut,
    // and the key then comes to the panel; under a screen reader it comes later still, once the reader has let it
    // go. That Escape was the list's: it is kept from closing the panel. One the open list takes itself is not.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto* list = qobject_cast<QAbstractItemView*>(watched);
        // The ShortcutOverride comes first while the list is still visible, and it sets the flag.
        // If the list then takes the KeyPress itself, the flag is cleared again.
        if (list && list->isVisible() && key->matches(QKeySequence::Cancel))
            m_listsEscape = event->type() == QEvent::ShortcutOverride;
    }
    return QWidget::eventFilter(watched, event);
}

void FilterPopoverWindow::keyPressEvent(QKeyEvent* event)
{
    // std::exchange clears the flag on every key press, so it can swallow only the very next key.
    if (std::exchange(m_listsEscape, false) && event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FilterPopoverWindow::present()
{
    // With the anchor destroyed there is nowhere to place the popup, and it stays hidden.
    if (!m_anchor)
        return;
    // The panel's fixed width outweighs its hint once laid out; place it at the width it will take.
    const int panelWidth = qMax(m_content->sizeHint().width(), m_content->minimumWidth());
    // This adds the 1 px margin on each side.
    const int w = panelWidth + 2;
    // heightForWidth() returns -1 when the layout has no height-for-width, and the size hint is
    // used in that case.
    const int h = m_content->heightForWidth(panelWidth) > 0 ? m_content->heightForWidth(panelWidth)
                                                            : m_content->sizeHint().height();
    resize(w, h + arrowHeight + 2);
    // The tip is the anchor's bottom centre in global coordinates, where the arrow points.
    const QPoint tip = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, m_anchor->height()));
    // Inside the window where the panel fits there, else at least on the screen.
    QRect bounds = m_anchor->window()->geometry();
    if (w > bounds.width())
        if (const QScreen* screen = m_anchor->screen())
            bounds = bounds.united(screen->availableGeometry());
    int x = tip.x() - w / 2;
    // Example: the window spans 0 to 999, w is 322 and tip.x is 950. Then x is 789, clamped to
    // 678; m_arrowX is 950 - 678 = 272, which lies inside [22, 300], so it stays.
    x = qBound(bounds.left(), x, qMax(bounds.left(), bounds.right() + 1 - w));
    m_arrowX = qBound(int(panelRadius) + arrowHalfWidth, tip.x() - x, w - int(panelRadius) - arrowHalfWidth);
    move(x, tip.y());
    // Where nothing blends the corners and the arrow's sides into what lies under them, they would show black:
    // cut the window to its shape instead (its edge is then not smoothed).
    m_blended = desktopCompositesWindows();
    if (!m_blended) {
        const QPainterPath outline = shape();
        // The stroke widens the mask by the 1 px pen, so the hairline painted along the outline is
        // not cut off.
        const QPainterPath edged = outline.united(QPainterPathStroker(QPen(Qt::black, 1)).createStroke(outline));
        setMask(QRegion(edged.toFillPolygon().toPolygon(), Qt::WindingFill));
    }
    // The keyboard opens it to use it: it starts on its first control, not on the button that opened it.
    if (!focusWidget())
        m_content->firstControl()->setFocus(Qt::PopupFocusReason);
    show();
}

QPainterPath FilterPopoverWindow::shape() const
{
    // The half-pixel inset puts the 1 px pen on pixel centres, giving a crisp hairline.
    const QRectF panel = QRectF(rect()).adjusted(0.5, arrowHeight + 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(panel, panelRadius, panelRadius);
    QPainterPath arrow;
    // The arrow's base sits 1 px inside the panel's top edge, so the union leaves no seam between
    // the two.
    arrow.moveTo(m_arrowX - arrowHalfWidth, panel.top() + 1);
    arrow.lineTo(m_arrowX, 0.5);
    arrow.lineTo(m_arrowX + arrowHalfWidth, panel.top() + 1);
    arrow.closeSubpath();
    // simplified() merges the two shapes into one outline, so the stroke does not draw a line
    // across the arrow's base.
    return shape.united(arrow).simplified();
}

void FilterPopoverWindow::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    // Where nothing blends the window into what lies under it, whatever is left transparent shows black: the
    // hairline (translucent in the light palette) and the smoothed corners are laid over the window's background,
    // as they would be blended over it.
    if (!m_blended)
        p.fillRect(rect(), theme.screenBg);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.hairline, 1));
    p.setBrush(theme.surface);
    p.drawPath(shape());
}

void FilterPopoverWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // This fires on every hide, whether from a click outside, Escape or an explicit hide, so the
    // owner learns of each one.
    Q_EMIT dismissed();
}
