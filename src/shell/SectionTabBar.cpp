/*
 * Draws and drives the section bar over the main window. Each `SectionTab` paints itself: a pill
 * and an accent underline while selected, its title, the focus ring, and on Stories a capsule with
 * the story count. `SectionTabBar` lays out the brand, the three tabs in `AppSection` order, a
 * stretch and the trailing controls. A click on a tab that is not selected only emits
 * `sectionClicked`, and the selection changes only when the owner calls `setSection`. Arrow keys
 * on a tab emit `stepped`; the bar then moves focus to the neighbouring tab and clicks it.
 */
#include "shell/SectionTabBar.h"

#include "kit/Accessibility.h"
#include "kit/Announce.h"
#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by `sizeHint` and `paintEvent`, so a change here changes both the measured and the drawn
// layout.
constexpr int tabPaddingX = 12;
constexpr int tabPaddingY = 6;
constexpr int badgeSpacing = 7;

// The brand: the gradient mark and the name.
class BrandMark : public QWidget {
public:
    explicit BrandMark(QWidget* parent) : QWidget(parent) { setFixedSize(15, 15); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient runs diagonally from the top-left corner (`act`) to the bottom-right corner
        // (`filterAccent`).
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, theme.act);
        gradient.setColorAt(1, theme.filterAccent);
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
};

class BrandName : public QLabel {
public:
    explicit BrandName(QWidget* parent) : QLabel(u"Vistrane"_s, parent)
    {
        setObjectName(u"brand"_s);
        setFont(Font::system(15, QFont::Bold));
    }

protected:
    // The label draws its own text in the theme's text colour instead of leaving it to the
    // palette.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(Theme::of(this).text);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// "flights", "clips", "reels": the tabs' object names.
QString sectionRawValue(AppSection section)
{
    switch (section) {
    case AppSection::flights:
        return u"flights"_s;
    case AppSection::clips:
        return u"clips"_s;
    case AppSection::reels:
        return u"reels"_s;
    }
    return {};
}

// "Flights", "Clips", "Stories".
QString sectionTitle(AppSection section)
{
    switch (section) {
    case AppSection::flights:
        return u"Flights"_s;
    case AppSection::clips:
        return u"Clips"_s;
    case AppSection::reels:
        return u"Stories"_s;
    }
    return {};
}

} // namespace

SectionTab::SectionTab(AppSection section, QWidget* parent) : QAbstractButton(parent), m_section(section)
{
    // For example, "clipsTab" or "reelsTab".
    setObjectName(sectionRawValue(section) + u"Tab"_s);
    setText(sectionTitle(section));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    FocusRing::paintsOwn(this);
    Accessibility::setChoice(this, QAccessible::PageTab);
}

void SectionTab::setSelected(bool selected)
{
    // Returning early skips the accessibility update and the repaint when nothing changed.
    if (selected == m_selected)
        return;
    m_selected = selected;
    Accessibility::setChosen(this, selected);
    update();
}

void SectionTab::setBadge(qint64 count)
{
    if (m_badge == count)
        return;
    m_badge = count;
    // `updateGeometry` is needed because the width in `sizeHint` depends on whether a badge shows.
    updateGeometry();
    update();
}

QString SectionTab::badgeText() const
{
    // A badge shows only on the Stories tab and only for a count above zero; zero or a negative
    // count gives an empty string, so no badge is drawn.
    return m_section == AppSection::reels && m_badge > 0 ? QString::number(m_badge) : QString();
}

QSize SectionTab::sizeHint() const
{
    const QFontMetrics title(Font::system(14, QFont::Medium));
    int width = title.horizontalAdvance(text());
    if (const QString badge = badgeText(); !badge.isEmpty())
        width += badgeSpacing + QFontMetrics(Font::mono(11, QFont::Bold)).horizontalAdvance(badge) + 12 + 2;
    return {width + 2 * tabPaddingX, SectionTabBar::barHeight};
}

void SectionTab::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = Font::system(14, QFont::Medium);
    const QFontMetricsF title(titleFont);
    // The pill is as tall as the title font plus 6 points above and below, and is centred
    // vertically in the 48-point tab.
    const qreal labelHeight = title.height() + 2 * tabPaddingY;
    const QRectF pill(0, (height() - labelHeight) / 2, width(), labelHeight);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.surface2);
        p.drawRoundedRect(pill, 8, 8);
        p.setBrush(theme.act);
        // The accent underline is 2 points high along the bottom edge, inset 4 points at each end.
        p.drawRoundedRect(QRectF(4, height() - 2, width() - 8, 2), 1, 1);
    }
    const QColor ink = m_selected ? theme.text : theme.muted;
    qreal x = tabPaddingX;
    p.setFont(titleFont);
    p.setPen(ink);
    const qreal titleWidth = title.horizontalAdvance(text());
    p.drawText(QRectF(x, pill.top(), titleWidth + 1, pill.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (FocusRing::shown(this))
        FocusRing::paint(p, pill, 8, theme);
    const QString badge = badgeText();
    if (badge.isEmpty())
        return;
    x += titleWidth + badgeSpacing;
    const QFont badgeFont = Font::mono(11, QFont::Bold);
    const QFontMetricsF digits(badgeFont);
    // The capsule is the digits plus 12 points wide and one font height plus 2 points tall, then
    // moved to the pill's vertical centre.
    QRectF capsule(x, 0, digits.horizontalAdvance(badge) + 12, digits.height() + 2);
    capsule.moveCenter(QPointF(capsule.center().x(), pill.center().y()));
    p.setBrush(theme.inputBg);
    p.setPen(QPen(theme.hairline, 1));
    // The half-point inset keeps the 1-point outline inside the capsule's rectangle.
    const QRectF inside = capsule.adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(inside, inside.height() / 2, inside.height() / 2);
    p.setFont(badgeFont);
    p.setPen(ink);
    p.drawText(capsule, Qt::AlignCenter, badge);
}

void SectionTab::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        click();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // The keypad flag is ignored so keypad arrows step too; an arrow held with any other
        // modifier goes to the base button.
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            // Left and Up ask for the tab before this one, Right and Down for the tab after it.
            Q_EMIT stepped(event->key() == Qt::Key_Left || event->key() == Qt::Key_Up ? -1 : 1);
            return;
        }
        QAbstractButton::keyPressEvent(event);
        return;
    default:
        // Space is the tab's, as a button's: pressed and let go on the tab, it chooses it. A Space pressed elsewhere
        // whose release lands here chooses nothing, and none goes on to the screen under the bar.
        QAbstractButton::keyPressEvent(event);
    }
}

SectionTabBar::SectionTabBar(QWidget* parent) : QWidget(parent), m_trailing(new QHBoxLayout)
{
    setObjectName(u"sectionBar"_s);
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(14);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(8);
    brand->addWidget(new BrandMark(this));
    brand->addWidget(new BrandName(this));
    row->addLayout(brand);

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(4);
    for (const AppSection section : {AppSection::flights, AppSection::clips, AppSection::reels}) {
        auto* tab = new SectionTab(section, this);
        connect(tab, &QAbstractButton::clicked, this, [this, tab, section] {
            if (section == m_section)
                return;
            // Chosen from the keyboard by Space or Return the tab only changes state, which readers here do not
            // say: it is said. The arrows move the keyboard to the tab they choose, and a reader says the tab.
            const bool said = tab->hasFocus() && !m_stepping;
            Q_EMIT sectionClicked(section);
            // `m_section` equals `section` only if the owner accepted the choice by calling
            // `setSection` during the signal.
            if (said && m_section == section)
                Announce::say(tab, tab->text() + u" selected"_s);
        });
        // The keyboard goes to the tab beside and chooses it, so that its page shows as a reader says the tab.
        connect(tab, &SectionTab::stepped, this, [this, tab](int step) {
            // `QList::value` gives a null pointer for an index outside the list, so stepping
            // before the first tab or past the last does nothing, with no wrap-around.
            SectionTab* next = m_tabs.value(m_tabs.indexOf(tab) + step);
            if (!next)
                return;
            next->setFocus(Qt::OtherFocusReason);
            // Set around the click so the clicked handler sees a step and makes no announcement;
            // the reader speaks the newly focused tab instead.
            m_stepping = true;
            next->click();
            m_stepping = false;
        });
        m_tabs.append(tab);
        tabs->addWidget(tab);
    }
    row->addLayout(tabs);
    row->addStretch(1);
    m_trailing->setSpacing(10);
    row->addLayout(m_trailing);
    // Marks the Flights tab as selected, because every tab starts unselected.
    setSection(AppSection::flights);
}

void SectionTabBar::setSection(AppSection section)
{
    // Emits nothing and always updates every tab, even when the section is unchanged.
    m_section = section;
    for (SectionTab* tab : std::as_const(m_tabs))
        tab->setSelected(tab->section() == section);
}

void SectionTabBar::setReelCount(qint64 count)
{
    tab(AppSection::reels)->setBadge(count);
}

SectionTab* SectionTabBar::tab(AppSection section) const
{
    // Indexing by the enum's value relies on the constructor adding the tabs in the order flights,
    // clips, reels.
    return m_tabs.at(int(section));
}

void SectionTabBar::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.fillRect(rect(), theme.screenBg);
    // A 1-point hairline along the bottom edge separates the bar from the content below it.
    p.fillRect(QRect(0, height() - 1, width(), 1), theme.hairline);
}
