/*
 * Formats mark times and builds two widgets. MarkChips is a row of IN, CLIP and OUT timer chips
 * that share one shadow painted outside the row. MarksRow is a card with In and Out buttons that
 * emits markInClicked and markOutClicked and passes its marks on to its own chips. On each set,
 * the chips restyle themselves and rename themselves for screen readers. The shadow is repainted
 * whenever a chip moves, resizes, shows or hides.
 */
#include "player/PlayerMarks.h"

#include "app/ClockFormat.h"
#include "kit/Accessibility.h"
#include "kit/FocusRing.h"
#include "kit/Theme.h"
#include "kit/WidgetShadow.h"
#include "player/MarkControls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QSpacerItem>

using namespace Qt::Literals::StringLiterals;

QString markChipText(std::optional<double> seconds)
{
    // An unset mark shows a dash placeholder instead of a time.
    return seconds ? formatClockTenths(*seconds) : u"– : –"_s;
}

MarkChips::MarkChips(Missing missing, QWidget* parent) : QWidget(parent), m_missing(missing)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_in = new TimerChip(u"IN"_s, {}, TimerStyle::muted);
    m_clip = new TimerChip(u"CLIP"_s, {}, TimerStyle::filled);
    m_out = new TimerChip(u"OUT"_s, {}, TimerStyle::muted);
    // Painted readouts: a screen reader reads each as a text, a mark not set yet by its caption alone. Tab reaches
    // them, so a reader can read them when the pilot asks; a click leaves the keys with the screen.
    for (TimerChip* chip : {m_in, m_clip, m_out}) {
        Accessibility::setRole(chip, QAccessible::StaticText);
        chip->setFocusPolicy(Qt::TabFocus);
        FocusRing::setShape(chip, FocusRing::rounded(Theme::of(this).rChip));
    }
    m_in->setObjectName(u"inChip"_s);
    m_clip->setObjectName(u"clipChip"_s);
    m_out->setObjectName(u"outChip"_s);
    row->addWidget(m_in);
    row->addWidget(m_clip);
    row->addWidget(m_out);
    // The filled chip's shadow falls around the row, outside it.
    m_shadow = new WidgetShadow(this, &TimerChip::shadowReach, [this](QPainter& p, const QRect& chips) {
        for (const TimerChip* chip : {m_in, m_clip, m_out})
            if (!chip->isHidden())
                chip->paintShadow(p, chip->chipRect().translated(chip->pos() + chips.topLeft()));
    });
    // Filtering the chips lets their geometry and visibility changes reach repaintShadow.
    for (TimerChip* chip : {m_in, m_clip, m_out})
        chip->installEventFilter(this);
    set(std::nullopt, std::nullopt, std::nullopt);
}

bool MarkChips::eventFilter(QObject* watched, QEvent* event)
{
    // These events change where a chip's shadow falls or whether it falls at all.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        repaintShadow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MarkChips::repaintShadow()
{
    // With no surface there is nothing to repaint.
    if (QWidget* surface = m_shadow->surface())
        surface->update();
}

void MarkChips::set(std::optional<double> markIn, std::optional<double> markOut, std::optional<double> clipLength)
{
    // A set mark is always outlined. An unset one is outlined only in Missing::outlined mode,
    // otherwise muted.
    const auto style = [this](bool set) {
        return set || m_missing == Missing::outlined ? TimerStyle::outlined : TimerStyle::muted;
    };
    m_in->set(u"IN"_s, markChipText(markIn), style(markIn.has_value()));
    // With no clip length the CLIP chip reads zero.
    m_clip->set(u"CLIP"_s, formatClockTenths(clipLength.value_or(0)), TimerStyle::filled);
    m_out->set(u"OUT"_s, markChipText(markOut), style(markOut.has_value()));
    // A set mark is read as "In" followed by its time; an unset one by its caption alone.
    m_in->setAccessibleName(markIn ? u"In "_s + m_in->value() : u"In"_s);
    m_clip->setAccessibleName(u"Clip "_s + m_clip->value());
    m_out->setAccessibleName(markOut ? u"Out "_s + m_out->value() : u"Out"_s);
    repaintShadow();
}

MarksRow::MarksRow(QWidget* parent) : CardFrame(parent)
{
    setObjectName(u"marksRow"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    m_inButton = new MarkButton(u"In"_s, u"arrow.down.to.line"_s, false, true);
    m_outButton = new MarkButton(u"Out"_s, u"arrow.up.to.line"_s, false, false);
    m_inButton->setObjectName(u"markInButton"_s);
    m_outButton->setObjectName(u"markOutButton"_s);
    row->addWidget(m_inButton);
    row->addWidget(m_outButton);
    // The expanding spacer pushes the chips to the row's right end.
    row->addItem(new QSpacerItem(8, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    // Unset marks in this row show muted.
    m_chips = new MarkChips(MarkChips::Missing::muted);
    row->addWidget(m_chips);
    connect(m_inButton, &QAbstractButton::clicked, this, &MarksRow::markInClicked);
    connect(m_outButton, &QAbstractButton::clicked, this, &MarksRow::markOutClicked);
}

void MarksRow::set(std::optional<double> markIn, std::optional<double> markOut, std::optional<double> clipLength)
{
    m_inButton->setFilled(markIn.has_value());
    m_outButton->setFilled(markOut.has_value());
    // Out stays disabled until In is set, so a clip cannot be marked out first.
    m_outButton->setEnabled(markIn.has_value());
    m_chips->set(markIn, markOut, clipLength);
}
