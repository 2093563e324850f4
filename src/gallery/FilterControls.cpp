/*
 * Hand-painted controls for the filter bar, all coloured from Theme::of(this): a bare symbol
 * button; a capsule button with an optional leading symbol, text, count badge and trailing symbol;
 * a removable chip with its own close button; a text link; a capsule search field around a
 * frameless line edit; and an on/off switch. Most of them size themselves from font metrics plus
 * fixed paddings, and the capsule-shaped ones use a corner radius of half their height. The
 * painted widgets read theme colours at each paint. Only the search field copies colours into its
 * edit's palette, and it copies them again on every palette change.
 */
#include "gallery/FilterControls.h"

#include "kit/Accessibility.h"
#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace {

// Inset by half a point, so that a 1-wide pen's stroke lies wholly inside the widget and is not
// half clipped at its edge.
QRectF capsule(const QRect& rect)
{
    return QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
}

// Half the height makes both ends full semicircles; e.g. a 28-high chip, inset to 27, gets a
// radius of 13.5.
qreal capsuleRadius(const QRectF& rect)
{
    return rect.height() / 2;
}

} // namespace

// `color` points at a Theme member, so the colour is looked up at each paint. The button takes no
// focus unless its owner gives it some.
SymbolButton::SymbolButton(QString symbol, qreal size, QColor Theme::*color, QSize frame, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_size(size), m_color(color), m_frame(frame)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(frame);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(QPointF(0, 0), QSizeF(m_size, m_size));
    // The m_size square is centred in the frame; e.g. a 13-point symbol in an 18×18 frame starts
    // at 2.5, 2.5.
    Icons::paint(p, square.translated(QRectF(rect()).center() - square.center()), m_symbol, Theme::of(this).*m_color);
}

FilterCapsule::FilterCapsule(Shape shape, QWidget* parent) : QAbstractButton(parent), m_shape(std::move(shape))
{
    // Reached by Tab, not by a click, and it draws its own focus ring in paintEvent.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::paintsOwn(this);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FilterCapsule::setLook(const Look& look)
{
    m_look = look;
    update();
}

void FilterCapsule::setBadge(const QString& badge)
{
    // The same badge does nothing. A different one can change the width, so the layout is told
    // through updateGeometry before the repaint.
    if (badge == m_badge)
        return;
    m_badge = badge;
    updateGeometry();
    update();
}

void FilterCapsule::setTrailingSymbol(const QString& symbol, qreal size, QColor Theme::*color)
{
    m_trailing = symbol;
    m_trailingSize = size;
    m_trailingColor = color;
    updateGeometry();
}

QSize FilterCapsule::badgeSize() const
{
    const QFontMetrics metrics(Font::mono(11, QFont::Bold));
    // 6 points of padding on each side and 1 above and below; e.g. text 20 wide and 14 high gives
    // a 32×16 badge.
    return {metrics.horizontalAdvance(m_badge) + 12, metrics.height() + 2};
}

// The present parts are summed, with spacing between them and padding at both ends. E.g. padding
// 10, spacing 6, a 12-point symbol and 40 of text give 20 + 52 + 6 = 78.
QSize FilterCapsule::sizeHint() const
{
    QList<int> parts;
    if (!m_shape.symbol.isEmpty())
        parts.append(qCeil(m_shape.symbolSize));
    if (!text().isEmpty())
        parts.append(QFontMetrics(m_shape.font).horizontalAdvance(text()));
    if (!m_badge.isEmpty())
        parts.append(badgeSize().width());
    if (!m_trailing.isEmpty())
        parts.append(qCeil(m_trailingSize));
    int width = 2 * m_shape.paddingX;
    for (const int part : parts)
        width += part;
    // qMax keeps a capsule with no parts from taking away one spacing.
    width += m_shape.spacing * qMax(0, int(parts.size()) - 1);
    return {width, m_shape.height};
}

void FilterCapsule::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = capsule(rect());
    QPen border(m_look.border, 1);
    if (m_look.dashed)
        border.setDashPattern({4, 3}); // in pen widths, which are 1 point here
    // An invalid colour means no border or no fill, so a Look may leave either one out.
    p.setPen(m_look.border.isValid() ? border : QPen(Qt::NoPen));
    p.setBrush(m_look.fill.isValid() ? QBrush(m_look.fill) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(shape, capsuleRadius(shape), capsuleRadius(shape));

    // Centred in the capsule, like a label in a padded stack.
    const int content = sizeHint().width() - 2 * m_shape.paddingX;
    // Starting at half the leftover width centres the content even when the widget is wider than
    // its hint; e.g. width 100 and content 58 start at 21.
    qreal x = (width() - content) / 2.0;
    const qreal middle = height() / 2.0;
    // Each symbol moves x on by its rounded-up size plus spacing, the same widths sizeHint
    // counted, so the parts fit in the width the hint gave.
    const auto symbolAt = [&](const QString& name, qreal size, const QColor& color) {
        Icons::paint(p, QRectF(x, middle - size / 2, size, size), name, color);
        x += qCeil(size) + m_shape.spacing;
    };
    if (!m_shape.symbol.isEmpty())
        symbolAt(m_shape.symbol, m_shape.symbolSize, m_look.foreground);
    if (!text().isEmpty()) {
        const int w = QFontMetrics(m_shape.font).horizontalAdvance(text());
        p.setFont(m_shape.font);
        p.setPen(m_look.foreground);
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        x += w + m_shape.spacing;
    }
    if (!m_badge.isEmpty()) {
        const QSize size = badgeSize();
        const QRectF badge(x, middle - size.height() / 2.0, size.width(), size.height());
        p.setPen(Qt::NoPen);
        // The badge is an accent pill with onAccent text, whatever the capsule's own Look is.
        p.setBrush(theme.filterAccent);
        p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        p.setFont(Font::mono(11, QFont::Bold));
        p.setPen(theme.onAccent);
        p.drawText(badge, Qt::AlignCenter, m_badge);
        x += size.width() + m_shape.spacing;
    }
    if (!m_trailing.isEmpty())
        symbolAt(m_trailing, m_trailingSize, theme.*m_trailingColor);
    // The ring is drawn last, over the content, and follows the capsule's own shape and radius.
    if (FocusRing::shown(this))
        FocusRing::paint(p, shape, capsuleRadius(shape), theme);
}

FilterChip::FilterChip(const QString& key, const QString& label, QWidget* parent)
    : QWidget(parent), m_key(key), m_label(label),
      m_close(new SymbolButton(u"xmark"_s, 9, &Theme::filterAccent, QSize(16, 16), this))
{
    setObjectName(u"chip-"_s + key);
    m_close->setObjectName(u"chipClose"_s);
    m_close->setAccessibleName(u"Remove "_s + label);
    // The way to drop one filter without the mouse: Tab reaches it, Return or Space presses it.
    m_close->setFocusPolicy(Qt::TabFocus);
    FocusRing::setShape(m_close, FocusRing::capsule());
    // The size must be fixed first, because the close button's place is worked out from width().
    setFixedSize(sizeHint());
    // 6 from the right edge and centred in height; e.g. a chip 100 wide and 28 high puts the
    // 16-point button at 78, 6.
    m_close->move(width() - 6 - 16, (height() - 16) / 2);
    // Sends the key, not the label, so the receiver knows which filter to drop.
    connect(m_close, &QAbstractButton::clicked, this, [this] { Q_EMIT closeClicked(m_key); });
}

QSize FilterChip::sizeHint() const
{
    const QFontMetrics metrics(Font::system(12.5, QFont::Medium));
    // 11 of left padding, the label, a 6 gap, the 16-point close button and 6 of right padding;
    // the height is always 28.
    return {11 + metrics.horizontalAdvance(m_label) + 6 + 16 + 6, 28};
}

void FilterChip::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = capsule(rect());
    QColor border = theme.filterAccent;
    // The border is the accent at 45% opacity over the tinted fill.
    border.setAlphaF(0.45F);
    p.setPen(QPen(border, 1));
    p.setBrush(theme.filterTint);
    p.drawRoundedRect(shape, capsuleRadius(shape), capsuleRadius(shape));
    p.setFont(Font::system(12.5, QFont::Medium));
    p.setPen(theme.filterAccent);
    // The label runs from 11 to 6 short of the close button, plus one point; e.g. with the button
    // at 78 it is 62 wide.
    p.drawText(QRect(11, 0, m_close->x() - 6 - 11 + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

LinkButton::LinkButton(const QString& text, qreal size, bool underline, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    QFont font = Font::system(size);
    font.setUnderline(underline);
    // The font is set on the widget itself, so sizeHint and paintEvent measure and draw with the
    // same font.
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // 2 points wider than the text, and at least 28 high whatever the font size.
    return {metrics.horizontalAdvance(text()) + 2, qMax(metrics.height(), 28)};
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(Theme::of(this).muted);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

SearchField::SearchField(QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)),
      m_clear(new SymbolButton(u"xmark.circle.fill"_s, 13, &Theme::faint, QSize(18, 18), this))
{
    setObjectName(u"searchField"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // 12 of margin at each end and 6 between the glass, the edit and the clear button; only the
    // edit stretches.
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(6);
    auto* glass = new SymbolButton(u"magnifyingglass"_s, 13, &Theme::muted, QSize(13, 13), this);
    // Clicks pass through the glass to the field behind it, and its I-beam cursor matches the
    // edit's.
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    glass->setCursor(Qt::IBeamCursor);
    Accessibility::hide(glass); // a picture of what the field is for, not a button
    row->addWidget(glass);
    m_edit->setObjectName(u"searchEdit"_s);
    m_edit->setAccessibleName(u"Search"_s); // its prompt is the description
    m_edit->setFrame(false);
    m_edit->setFont(Font::system(14));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field draws no frame of its own: its ring goes round the whole capsule.
    FocusRing::ringAround(m_edit, this, FocusRing::capsule());
    row->addWidget(m_edit, 1);
    m_clear->setObjectName(u"searchClear"_s);
    m_clear->setAccessibleName(u"Clear search"_s);
    // Hidden until the field holds text; the textChanged connection below shows and hides it.
    m_clear->setVisible(false);
    row->addWidget(m_clear);
    connect(m_edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
    // Clearing fires textChanged, which hides the clear button again.
    connect(m_clear, &QAbstractButton::clicked, m_edit, &QLineEdit::clear);
    applyTheme();
}

QSize SearchField::sizeHint() const
{
    // Prefers 240 wide but takes the minimum instead when the prompt needs more.
    return {std::max(240, minimumSizeHint().width()), 34};
}

// Never narrower than its prompt: a squeezed field shows "S…" and no longer says what it searches.
QSize SearchField::minimumSizeHint() const
{
    const int prompt = m_edit->fontMetrics().horizontalAdvance(m_edit->placeholderText());
    // E.g. a prompt 60 wide gives 12 + 13 + 6 + 60 + 10 + 12 = 113.
    return {12 + 13 + 6 + prompt + 10 + 12, 34};
}

void SearchField::applyTheme()
{
    const Theme theme = Theme::of(this);
    QPalette palette = m_edit->palette();
    // A transparent base lets the capsule painted by SearchField show through the edit.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, theme.text);
    palette.setColor(QPalette::PlaceholderText, theme.muted);
    m_edit->setPalette(palette);
}

void SearchField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The palette holds copies of theme colours, so they must be copied again when the palette
    // changes.
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void SearchField::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = capsule(rect());
    p.setPen(QPen(theme.hairline, 1));
    p.setBrush(theme.inputBg);
    p.drawRoundedRect(shape, capsuleRadius(shape), capsuleRadius(shape));
}

SwitchToggle::SwitchToggle(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    FocusRing::paintsOwn(this);
    setFixedSize(sizeHint());
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a point, like the other capsules, so the 1-wide border is not clipped.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(isChecked() ? QPen(Qt::NoPen) : QPen(theme.hairline, 1));
    p.setBrush(isChecked() ? theme.filterAccent : theme.hairline);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob sits 2 inside the track at top and bottom; e.g. a 22-high switch has a 21-high
    // track and a 17-point knob, at x 2.5 when off.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(theme.onAccent);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (FocusRing::shown(this))
        FocusRing::paint(p, track.adjusted(-2, -2, 2, 2), track.height() / 2 + 2, theme);
}
