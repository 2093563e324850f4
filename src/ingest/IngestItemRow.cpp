#include "ingest/IngestItemRow.h"

#include "ingest/IngestStyle.h"
#include "ingest/IngestTexts.h"
#include "ingest/IngestThumbnails.h"
#include "kit/Accessibility.h"
#include "kit/AccessibleNames.h"
#include "kit/Announce.h"
#include "kit/BusyIndicator.h"
#include "kit/ClickGuard.h"
#include "kit/Font.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using Kind = IngestQueue::Phase::Kind;

namespace {

constexpr QSize thumbSize(74, 42);
constexpr qreal dpr = 2.0;
std::chrono::milliseconds progressInterval = std::chrono::seconds(10);

QPixmap thumbnailPixmap(const QImage& image, const Theme& theme)
{
    QPixmap pixmap(thumbSize * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(QPointF(0, 0), QSizeF(thumbSize));
    QPainterPath clip;
    clip.addRoundedRect(frame, 6, 6);
    p.setClipPath(clip);
    if (!image.isNull()) {
        // Fills the frame with the aspect ratio kept; what overflows is cut off.
        const QSizeF scaled = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(frame.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        p.drawImage(target, image);
        return pixmap;
    }
    p.fillPath(clip, IngestStyle::withAlpha(theme.text, 0.1));
    const QRectF icon(frame.center() - QPointF(9, 9), QSizeF(18, 18));
    Icons::paint(p, icon, u"airplane"_s, theme.muted);
    return pixmap;
}

QFont callout()
{
    return Font::system(12);
}

// At most two lines, each whole: the first as the text wraps at this width, the second holding the rest with
// its line breaks read as spaces, elided at its end. A tool's error output would otherwise show a two-line
// window through the middle of its lines.
QString twoLines(const QString& text, const QFont& font, int width)
{
    if (width <= 0)
        return text;
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    first.setLineWidth(width);
    layout.endLayout();
    // The first line also ends where the text breaks its line itself.
    qsizetype headLength = first.textLength();
    if (const qsizetype lineBreak = text.indexOf(u'\n'); lineBreak >= 0)
        headLength = std::min(headLength, lineBreak);
    const QString head = text.left(headLength).trimmed();
    const QString rest = text.mid(headLength).simplified();
    if (rest.isEmpty())
        return head;
    return head + u'\n' + metrics.elidedText(rest, Qt::ElideRight, width);
}

} // namespace

// The phase's text in at most two whole lines; the whole text is its tooltip.
class IngestRowLabel : public QLabel {
public:
    IngestRowLabel()
    {
        setTextFormat(Qt::PlainText); // messages are never read as markup
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setWhole(const QString& text)
    {
        m_whole = text;
        setToolTip(text);
        relayout();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        relayout();
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            relayout();
    }

private:
    void relayout()
    {
        const QString shown = twoLines(m_whole, font(), contentsRect().width());
        if (shown != text())
            setText(shown);
        const int lines = shown.count(u'\n') + 1;
        setFixedHeight(QFontMetrics(font()).lineSpacing() * lines + 2);
    }

    QString m_whole;
};

IngestItemRow::IngestItemRow(IngestThumbnails& thumbnails, QWidget* parent) : QWidget(parent), m_thumbnails(thumbnails)
{
    setObjectName(u"ingestRow"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(12);

    m_thumb = new QLabel;
    m_thumb->setObjectName(u"rowThumb"_s);
    m_thumb->setFixedSize(thumbSize);
    row->addWidget(m_thumb);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    m_id = new QLabel;
    m_id->setObjectName(u"rowId"_s);
    m_id->setFont(Font::mono(13, QFont::DemiBold));
    m_date = new QLabel;
    m_date->setObjectName(u"rowDate"_s);
    m_date->setFont(callout());
    m_label = new IngestRowLabel;
    m_label->setObjectName(u"rowLabel"_s);
    m_label->setFont(callout());
    for (QLabel* label : {m_id, m_date, static_cast<QLabel*>(m_label)}) {
        label->setTextFormat(Qt::PlainText); // names and messages are never read as markup
        column->addWidget(label);
    }
    row->addLayout(column, 1);

    m_spinner = new BusyIndicator;
    m_spinner->setObjectName(u"rowSpinner"_s);
    m_spinner->setFixedSize(18, 18);
    m_bar = new QProgressBar;
    m_bar->setObjectName(u"rowProgress"_s);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(120, 8);
    // A screen reader says a progress bar's figure as "Progress bar 2, 26 percent", never whose it is: the bar is a
    // read-out named by its flight, and the row says its progress in words of its own (sayProgress).
    AccessibleNames::setReadout(m_bar, QString());
    AccessibleNames::setReading(m_bar, QString(), 0.0, 0, 1);
    m_mark = new QLabel;
    m_mark->setObjectName(u"rowMark"_s);
    for (QWidget* indicator :
         {static_cast<QWidget*>(m_spinner), static_cast<QWidget*>(m_bar), static_cast<QWidget*>(m_mark)}) {
        indicator->hide();
        row->addWidget(indicator);
    }

    m_remove = new QToolButton;
    m_remove->setObjectName(u"rowRemove"_s);
    m_remove->setAutoRaise(true);
    m_remove->setIconSize(QSize(20, 20)); // smaller, the cross inside the grey disc reads as a stop button
    m_remove->setCursor(Qt::PointingHandCursor);
    // A click takes the keyboard too, so that when the row goes it passes to the row in its place, as it does when
    // the button is pressed with Space; else the list around it would take it and Tab would start again at the top.
    m_remove->setFocusPolicy(Qt::StrongFocus);
    ClickGuard::guard(m_remove); // the next row slides under the pointer once this one is gone
    row->addWidget(m_remove);
    connect(m_remove, &QToolButton::clicked, this, [this] { Q_EMIT removeClicked(m_item.id); });
}

QWidget* IngestItemRow::removeButton() const
{
    return m_remove;
}

void IngestItemRow::setItem(const IngestQueue::Item& item, bool removing)
{
    m_item = item;
    m_removing = removing;
    apply();
}

void IngestItemRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        apply();
}

void IngestItemRow::apply()
{
    const Theme theme = Theme::of(this);
    const IngestQueue::Phase& phase = m_item.phase;

    applyThumbnail();
    m_id->setText(m_item.id);
    m_date->setVisible(m_item.date.has_value());
    if (m_item.date)
        m_date->setText(IngestTexts::itemDate(*m_item.date));
    IngestStyle::setTextColour(m_date, theme.muted);

    m_label->setWhole(m_removing ? u"Removing…"_s : phase.label());
    const QColor labelColour = m_removing                   ? theme.muted
                               : phase.kind == Kind::done   ? theme.success
                               : phase.kind == Kind::failed ? theme.danger
                                                            : theme.muted;
    IngestStyle::setTextColour(m_label, labelColour);

    applyIndicator();
    // A flight's end is shown away from the focus ("Done — Found 2 moments"): a screen reader is told, once.
    const std::optional<Kind> before = std::exchange(m_saidKind, phase.kind);
    const bool ended = phase.kind == Kind::done || phase.kind == Kind::failed || phase.kind == Kind::skipped;
    if (before && *before != phase.kind && ended && !m_removing)
        Announce::say(this, m_item.id + u": "_s + phase.label());
    m_remove->setIcon(Icons::icon(u"xmark.circle.fill"_s, theme.muted));
    m_remove->setToolTip(IngestTexts::removeHelp(phase));
    // Every row has one: the file's name tells them apart.
    Accessibility::setName(m_remove, u"Remove "_s + m_item.id);
}

void IngestItemRow::applyThumbnail()
{
    QImage image;
    if (m_item.thumb)
        image = m_thumbnails.image(*m_item.thumb);
    // A picture once shown stays while the row lives: the work folder that held its file goes with the upload.
    if (image.isNull() && m_item.thumb && m_item.thumb == m_shownThumb)
        image = m_shownImage;
    else if (!image.isNull()) {
        m_shownThumb = m_item.thumb;
        m_shownImage = image;
    }
    m_thumb->setPixmap(thumbnailPixmap(image, Theme::of(this)));
    m_thumb->setProperty("placeholder", image.isNull());
}

void IngestItemRow::applyIndicator()
{
    const Theme theme = Theme::of(this);
    const IngestQueue::Phase& phase = m_item.phase;
    QWidget* shown = nullptr;
    switch (phase.kind) {
    case Kind::processing:
    case Kind::uploading:
        if (phase.progress) {
            const double progress = std::clamp(*phase.progress, 0.0, 1.0);
            const int percent = static_cast<int>(progress * 100);
            // Named by its flight, so that a reader says whose upload the figure is; the reading first, so that
            // the value Qt tells of is the one read.
            AccessibleNames::setReadout(m_bar, (phase.kind == Kind::uploading ? u"Uploading "_s : u"Processing "_s) +
                                                   m_item.id);
            AccessibleNames::setReading(m_bar, QString::number(percent) + u'%', progress, 0, 1);
            m_bar->setValue(static_cast<int>(progress * 1000));
            if (m_barKind != phase.kind)
                m_saidPercent.reset();
            m_barKind = phase.kind;
            if (!m_removing)
                sayProgress(percent);
            shown = m_bar;
        } else {
            shown = m_spinner;
        }
        break;
    case Kind::committing:
        shown = m_spinner;
        break;
    case Kind::done:
        IngestStyle::setSymbol(m_mark, u"checkmark.circle.fill"_s, theme.success, 16);
        shown = m_mark;
        break;
    case Kind::failed:
        IngestStyle::setSymbol(m_mark, u"xmark.circle.fill"_s, theme.danger, 16);
        shown = m_mark;
        break;
    case Kind::skipped:
        IngestStyle::setSymbol(m_mark, u"equal.circle"_s, theme.muted, 16);
        shown = m_mark;
        break;
    case Kind::waiting:
    case Kind::ready:
        break;
    }
    if (m_removing)
        shown = m_spinner;
    if (shown != m_bar) {
        m_barKind.reset();
        m_saidPercent.reset();
    }
    for (QWidget* indicator :
         {static_cast<QWidget*>(m_spinner), static_cast<QWidget*>(m_bar), static_cast<QWidget*>(m_mark)})
        indicator->setVisible(indicator == shown);
}

void IngestItemRow::sayProgress(int percent)
{
    // The end is said as the row's result ("Done"), not as 100 percent.
    if (percent >= 100 || m_saidPercent == percent)
        return;
    if (m_saidPercent && m_saidAt.isValid() && m_saidAt.elapsed() < progressInterval.count())
        return;
    m_saidPercent = percent;
    m_saidAt.start();
    const IngestQueue::Phase& phase = m_item.phase;
    // The uploading label carries its figure; processing's names its step only.
    QString said = m_item.id + u": "_s + phase.label();
    if (phase.kind == Kind::processing)
        said += u", %1%"_s.arg(percent);
    Announce::say(this, said);
}

void IngestItemRow::setProgressInterval(std::chrono::milliseconds interval)
{
    progressInterval = interval;
}
