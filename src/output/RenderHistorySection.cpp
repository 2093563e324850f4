/*
 * Builds the story editor's "Videos" card as widgets over a RenderHistoryModel. The section loads
 * the model on its first showing or on reload, and rebuilds or restyles its rows each time the
 * model emits changed. Each RenderHistoryRow holds one RenderEntry and sends its four buttons back
 * to the section: watch opens a player sheet, link calls the onShare callback, download asks the
 * model, and delete asks for confirmation before the model deletes. A finished download comes back
 * through fileReady and goes straight to the model's saveCopy, with the section as the dialog
 * parent. The destructor closes the model, so its running load stops along with the widget.
 */
#include "output/RenderHistorySection.h"

#include "kit/CardSurface.h"
#include "kit/ConfirmDialog.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "output/OutputWidgets.h"
#include "output/RenderLabels.h"
#include "output/RenderPlayerView.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The watch button: the play symbol, then the title line and the summary line, each on one line.
class WatchButton : public QAbstractButton {
public:
    // The title is also the accessible name, because the texts are painted and not exposed as
    // child labels.
    WatchButton(QString title, QString summary, QWidget* parent)
        : QAbstractButton(parent), m_title(std::move(title)), m_summary(std::move(summary))
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(m_title);
    }

    const QString& title() const { return m_title; }
    const QString& summary() const { return m_summary; }

    // The height is the two text lines plus a 2-pixel gap, but at least 32 so the 24-pixel play
    // symbol fits. The width of 240 is only a preference under the Expanding policy.
    QSize sizeHint() const override
    {
        const int lines =
            QFontMetrics(Font::system(13, QFont::DemiBold)).height() + 2 + QFontMetrics(Font::mono(11)).height();
        return {240, std::max(32, lines)};
    }
    // The button can shrink to 80 wide, since paintEvent elides both lines, but never below the
    // height of the two lines.
    QSize minimumSizeHint() const override { return {80, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Dimming while pressed is the button's only pressed feedback.
        if (isDown())
            p.setOpacity(0.7);
        constexpr int symbol = 24;
        // The symbol is centred vertically in a 24-pixel column, and the texts start 10 pixels to
        // its right.
        Icons::paint(p, QRect(0, (height() - symbol) / 2, symbol, symbol), u"play.circle.fill"_s, theme.primary);
        const int x = symbol + 10;
        const QFont titleFont = Font::system(13, QFont::DemiBold);
        const QFont summaryFont = Font::mono(11);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics summaryMetrics(summaryFont);
        // The two lines are centred as one block, using the same sum as sizeHint so the block fits
        // the hinted height.
        const int block = titleMetrics.height() + 2 + summaryMetrics.height();
        const int top = (height() - block) / 2;
        const int w = width() - x;
        p.setFont(titleFont);
        p.setPen(theme.text);
        // Both lines are cut with an ellipsis to the width left of the symbol, so a long title
        // never wraps or spills.
        p.drawText(QRect(x, top, w, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(m_title, Qt::ElideRight, w));
        p.setFont(summaryFont);
        p.setPen(theme.muted);
        p.drawText(QRect(x, top + titleMetrics.height() + 2, w, summaryMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, summaryMetrics.elidedText(m_summary, Qt::ElideRight, w));
    }

private:
    QString m_title;
    QString m_summary;
};

// Icon-only buttons at a fixed 34×32. The accessible name set here is generic; the row replaces it
// with one that names the video.
FillButton* faceButton(const QString& symbol, const QString& name, QWidget* parent)
{
    auto* button = new FillButton(symbol, QString(), parent);
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->setFixedSize(34, 32);
    return button;
}

} // namespace

RenderHistoryRow::RenderHistoryRow(const RenderEntry& entry, QWidget* parent) : QWidget(parent), m_entry(entry)
{
    setObjectName(u"renderRow"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    // The row title comes from the model's rowTitle. The visible summary and the spoken
    // description come from RenderLabels, so a screen reader hears words where the summary shows
    // symbols.
    m_watch = new WatchButton(RenderHistoryModel::rowTitle(entry), RenderLabels::summaryLine(entry), this);
    m_watch->setObjectName(u"watch"_s);
    m_watch->setAccessibleDescription(RenderLabels::spokenSummary(entry));
    m_link = faceButton(u"link"_s, u"link"_s, this);
    m_download = faceButton(u"square.and.arrow.down"_s, u"download"_s, this);
    m_delete = faceButton(u"trash"_s, u"delete"_s, this);
    // Every row has the three: the video's title tells them apart.
    const QString video = titleText();
    m_link->setAccessibleName(u"Share link of "_s + video);
    m_download->setAccessibleName(u"Download "_s + video);
    m_delete->setAccessibleName(u"Delete "_s + video);
    // Stretch 1 gives all spare width to the watch button, while the three face buttons keep their
    // fixed size.
    row->addWidget(m_watch, 1);
    row->addWidget(m_link);
    row->addWidget(m_download);
    row->addWidget(m_delete);
    // Styled once here so the buttons have a look before the first setState.
    applyTheme();
}

QString RenderHistoryRow::titleText() const
{
    // m_watch is always created as a WatchButton in the constructor, and that is what this
    // downcast relies on.
    return static_cast<WatchButton*>(m_watch)->title();
}

QString RenderHistoryRow::summaryText() const
{
    return static_cast<WatchButton*>(m_watch)->summary();
}

void RenderHistoryRow::setState(bool shared, bool downloadingThis, bool anyDownloading)
{
    // The share flag is kept for applyTheme, which colours the link button from it.
    m_shared = shared;
    m_download->setBusy(downloadingThis);
    // One download at a time; the busy one keeps the keyboard (its press does nothing meanwhile): disabled, it
    // would hand it on to "Delete".
    m_download->setEnabled(!anyDownloading || downloadingThis);
    applyTheme();
}

void RenderHistoryRow::applyTheme()
{
    const Theme theme = Theme::of(this);
    FillButton::Look look{theme.surface2, theme.muted, 9, Font::system(13), 0, 13, {}};
    m_download->setLook(look);
    m_delete->setLook(look);
    // The link button's colour is the only styling that carries state: accent when the model has a
    // share for this video, muted otherwise.
    look.foreground = m_shared ? theme.accent : theme.muted;
    m_link->setLook(look);
    update();
}

void RenderHistoryRow::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    QColor fill = theme.surface2;
    // The background is the surface colour at a quarter of its own alpha; for example, an opaque
    // surface becomes 25% opaque. It is drawn on a rounded rect of radius 10.
    fill.setAlphaF(fill.alphaF() * 0.25);
    p.fillPath(shape, fill);
}

void RenderHistoryRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours are read when styling, so a palette change has to restyle the buttons again.
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

RenderHistorySection::RenderHistorySection(std::shared_ptr<const APIClient> client, const QString& reelId,
                                           const QString& reelTitle, std::function<void(const RenderEntry&)> onShare,
                                           QWidget* parent, OutputServices services)
    : QWidget(parent), m_client(client), m_reelTitle(reelTitle), m_onShare(std::move(onShare)),
      m_services(std::move(services)), m_model(RenderHistoryModel::make(client, reelId))
{
    setObjectName(u"RenderHistorySection"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new CardFrame(this);
    m_card->setObjectName(u"videosCard"_s);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    m_heading = new QLabel(u"Videos"_s, m_card);
    m_count = new QLabel(m_card);
    m_count->setObjectName(u"videosCount"_s);
    heading->addWidget(m_heading);
    heading->addStretch(1);
    heading->addWidget(m_count);
    column->addLayout(heading);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(10);
    column->addLayout(m_rowsLayout);
    // At the top, as tall as its rows: a section given more height leaves the rest empty below the card.
    outer->addWidget(m_card, 0, Qt::AlignTop);
    // Hidden until a refresh finds at least one video, so an empty history takes no height.
    m_card->setVisible(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    // Every model change, including the start and end of a download, goes through refresh.
    connect(m_model.get(), &RenderHistoryModel::changed, this, &RenderHistorySection::refresh);
    connect(m_model.get(), &RenderHistoryModel::fileReady, this,
            [this](const ShareFile& file) { m_model->saveCopy(this, file, m_services.desktop); });
    applyTheme();
}

RenderHistorySection::~RenderHistorySection()
{
    // Stops the model's running load before the widgets that show its results go away.
    m_model->close();
}

void RenderHistorySection::reload()
{
    // Marked before loading, so a showEvent that comes after an explicit reload does not load a
    // second time.
    m_loadedOnce = true;
    m_model->reload();
}

void RenderHistorySection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing loads. Later hide and show cycles keep the last list until reload is
    // called.
    if (!m_loadedOnce)
        reload();
}

void RenderHistorySection::setReelTitle(const QString& title)
{
    // Only players opened from now on use the new title; a sheet that is already open keeps its
    // own.
    m_reelTitle = title;
}

void RenderHistorySection::refresh()
{
    const RenderHistoryModel& model = *m_model;
    const QList<RenderEntry> order = model.displayOrder();
    // Rows are made again only when the list changed; a download only restyles them.
    bool same = order.size() == m_rows.size();
    // Entries are compared pairwise in display order, so a reordering, an added or removed video,
    // or an entry that no longer compares equal rebuilds every row.
    for (int i = 0; same && i < order.size(); ++i)
        same = m_rows.at(i)->entry() == order.at(i);
    if (!same) {
        // Deleted later: a row's own button may be what changed the list.
        for (RenderHistoryRow* gone : std::as_const(m_rows)) {
            // Taken out of the layout and hidden at once so the card's height updates now, while
            // the object itself lives until the event loop comes back around.
            m_rowsLayout->removeWidget(gone);
            gone->hide();
            gone->deleteLater();
        }
        m_rows.clear();
        for (const RenderEntry& entry : order) {
            auto* row = new RenderHistoryRow(entry, m_card);
            // Each lambda captures its entry by value, so a click acts on its own video even after
            // the model's list has changed.
            connect(row->watchButton(), &QAbstractButton::clicked, this, [this, entry] { watch(entry); });
            connect(row->linkButton(), &QAbstractButton::clicked, this, [this, entry] {
                // A section made without a share callback ignores the link button.
                if (m_onShare)
                    m_onShare(entry);
            });
            connect(row->downloadButton(), &QAbstractButton::clicked, this,
                    [this, entry] { m_model->download(entry); });
            connect(row->deleteButton(), &QAbstractButton::clicked, this, [this, entry] { confirmDelete(entry); });
            m_rowsLayout->addWidget(row);
            m_rows << row;
        }
    }
    // Restyling runs on every refresh, whether or not the rows were rebuilt, so the start and end
    // of a download reach every row.
    const std::optional<QString>& downloading = model.downloading();
    for (RenderHistoryRow* row : std::as_const(m_rows))
        row->setState(model.isShared(row->entry().id), downloading == row->entry().id, downloading.has_value());
    m_count->setText(model.headingText());
    // The card shows only while the model has videos; updateGeometry lets the parent layout take
    // up the new height.
    m_card->setVisible(!model.renders().isEmpty());
    updateGeometry();
}

void RenderHistorySection::watch(const RenderEntry& entry)
{
    // Each watch opens a new window-modal sheet, parented to the section and deleted on close,
    // titled with the current reel title.
    auto* sheet = new RenderPlayerView(entry, m_reelTitle, m_client, this, m_services);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void RenderHistorySection::confirmDelete(const RenderEntry& entry)
{
    // Only one confirmation at a time. m_confirm is a QPointer, so it goes null by itself if the
    // dialog is destroyed.
    if (m_confirm)
        return;
    ConfirmDialog::Question question;
    question.title = u"Delete this video?"_s;
    question.message = u"Removes it from the server — the story and its clips stay."_s;
    question.confirm = u"Delete"_s;
    question.objectName = u"deleteConfirmation"_s;
    question.confirmName = u"confirmDelete"_s;
    question.cancelName = u"cancelDelete"_s;
    m_confirm =
        ConfirmDialog::ask(this, question, [self = QPointer<RenderHistorySection>(this), entry](bool confirmed) {
            if (!self)
                return;
            self->m_confirm = nullptr;
            if (confirmed)
                self->m_model->deleteRender(entry);
        });
}

void RenderHistorySection::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void RenderHistorySection::applyTheme()
{
    const Theme theme = Theme::of(this);
    // The heading and the count are both in mono; the count uses the fainter colour.
    OutputWidgets::style(m_heading, Font::mono(12, QFont::DemiBold), theme.muted);
    OutputWidgets::style(m_count, Font::mono(11), theme.faint);
}
