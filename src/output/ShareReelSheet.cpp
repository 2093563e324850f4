/*
 * Draws a ShareReelModel as a window-modal dialog with three stacked pages: creating, failed and
 * loaded. On every changed signal, page() picks one from the model's link and failure flag. Typed
 * text goes into the model, and editsFilled pulls the model's texts back into the widgets with
 * their signals blocked, so the two never echo each other. The model starts its reads when the
 * dialog is shown, and is closed when the dialog finishes or is destroyed. Opening in a browser
 * and mailing hand the link to LinkOpener, whose copy fallback flashes the model's toast.
 */
#include "output/ShareReelSheet.h"

#include "kit/Accessibility.h"
#include "kit/BusyIndicator.h"
#include "kit/ConfirmDialog.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/LinkOpener.h"
#include "kit/SheetDismissToolbar.h"
#include "kit/Theme.h"
#include "kit/ToastView.h"
#include "output/OutputWidgets.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel* textLabel(const QString& text, QWidget* parent, bool wrap = true)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so a reel title or message holding markup characters shows literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

FillButton* button(const QString& symbol, const QString& text, const QString& name, QWidget* parent)
{
    auto* made = new FillButton(symbol, text, parent);
    made->setObjectName(name);
    // Every button made here shares this 30-pixel height so the action rows line up.
    made->setFixedHeight(30);
    return made;
}

QString fieldStyle(const QString& type, const QColor& fill, const QColor& text, int padding)
{
    // For example, ("QLineEdit#shareTitle", fill, text, 10) gives a rule scoped to that object
    // name with 10px padding and rounded corners; HexArgb keeps the colours' alpha.
    return u"%1 { background: %2; color: %3; border: none; border-radius: 10px; padding: %4px; }"_s.arg(
        type, fill.name(QColor::HexArgb), text.name(QColor::HexArgb), QString::number(padding));
}

// The address only when it reads as one: a scheme and somewhere to go.
std::optional<QUrl> parsedUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || (url.host().isEmpty() && url.path().isEmpty()))
        return std::nullopt;
    return url;
}

// The link box: as tall as its link needs, one line or, wrapped, two; it fits again whenever its width or its
// text changes.
class LinkBox : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    void fit()
    {
        // Asking for a block's rectangle lays it out at the box's width: the document lays blocks out only as
        // they are drawn.
        int lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            document()->documentLayout()->blockBoundingRect(block);
            // A block with no laid-out lines still counts as one line.
            lines += std::max(1, block.layout()->lineCount());
        }
        // Around the text: the style sheet's padding, then the document's margin.
        const int padding = height() - viewport()->height() + 2 * int(document()->documentMargin());
        // The line count is clamped to one or two; for example, a link that wraps to three lines
        // gets two lines' height plus padding.
        setFixedHeight(std::clamp(lines, 1, 2) * QFontMetrics(font()).lineSpacing() + padding);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        // fit() changes the height, which raises another resize; acting only on width changes
        // keeps that from looping back.
        if (event->size().width() != event->oldSize().width())
            fit();
    }
};

} // namespace

ShareReelSheet::ShareReelSheet(std::shared_ptr<const APIClient> client, const QString& projectId,
                               const QString& renderId, const QString& reelTitle,
                               const std::optional<ReelShare>& existing, ShareReelModel::OnChange onChange,
                               QWidget* parent, OutputServices services, std::chrono::milliseconds toastDelay)
    : QDialog(parent),
      m_model(ShareReelModel::make(std::move(client), projectId, renderId, existing, std::move(onChange), toastDelay)),
      m_services(std::move(services))
{
    setObjectName(u"ShareReelSheet"_s);
    setWindowTitle(u"Share · "_s + reelTitle);
    setWindowModality(Qt::WindowModal);
    resize(560, 600);

    // m_content carries the themed background and hosts the pages, the toast and the toolbar.
    m_content = new QWidget(this);
    m_content->setAutoFillBackground(true);
    auto* padded = new QVBoxLayout(m_content);
    padded->setContentsMargins(16, 16, 16, 16);
    auto* pages = new QWidget(m_content);
    padded->addWidget(pages);
    m_pages = new QStackedLayout(pages);
    m_creatingPage = buildCreating();
    m_failedPage = buildFailed();
    m_loadedPage = buildLoaded();
    m_pages->addWidget(m_creatingPage);
    m_pages->addWidget(m_failedPage);
    m_pages->addWidget(m_loadedPage);
    // The toast view draws the model's own ToastMessage, so the model's flash() shows here.
    m_toast = new ToastView(m_content, &m_model->toast());
    m_toolbar = SheetDismissToolbar::install(this, m_content);

    connect(m_model.get(), &ShareReelModel::changed, this, &ShareReelSheet::refresh);
    connect(m_model.get(), &ShareReelModel::editsFilled, this, &ShareReelSheet::fillFields);
    connect(m_model.get(), &ShareReelModel::dismissRequested, this, &QDialog::accept);
    // Closing ends the reads; a create, save or revoke under way still finishes and reports.
    connect(this, &QDialog::finished, this, [this] { m_model->close(); });
    // The first fill shows an existing link's texts before any reply, and refresh() picks the
    // starting page.
    fillFields();
    refresh();
    applyTheme();
}

ShareReelSheet::~ShareReelSheet()
{
    // Covers a sheet destroyed without finishing, so its reads still stop.
    m_model->close();
}

QWidget* ShareReelSheet::buildCreating()
{
    auto* page = new QWidget;
    page->setObjectName(u"creatingPage"_s);
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* spinner = new BusyIndicator(page);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    m_creatingText = textLabel(u"Creating link…"_s, page, false);
    m_creatingText->setAlignment(Qt::AlignCenter);
    column->addWidget(m_creatingText);
    column->addStretch(1);
    return page;
}

QWidget* ShareReelSheet::buildFailed()
{
    auto* page = new QWidget;
    page->setObjectName(u"failedPage"_s);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->addStretch(1);
    m_failedIcon = new QLabel(page);
    m_failedIcon->setAlignment(Qt::AlignCenter);
    m_failedTitle = textLabel(u"Couldn’t create the link"_s, page);
    m_failedTitle->setAlignment(Qt::AlignCenter);
    m_failedText = textLabel(
        u"This server doesn’t support public share links — check your connection, or try again in a moment."_s, page);
    m_failedText->setAlignment(Qt::AlignCenter);
    m_retry = button(QString(), u"Retry"_s, u"retry"_s, page);
    column->addWidget(m_failedIcon);
    column->addWidget(m_failedTitle);
    column->addWidget(m_failedText);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Retry clears the failure and runs the lookup again; the page switches through changed.
    connect(m_retry, &QAbstractButton::clicked, this, [this] { m_model->retry(); });
    return page;
}

QWidget* ShareReelSheet::buildLoaded()
{
    auto* page = new QWidget;
    page->setObjectName(u"loadedPage"_s);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_intro = textLabel(u"Anyone with the link can watch — no sign-in needed. It unfurls with a poster in messaging "
                        u"and social apps."_s,
                        page);
    column->addWidget(m_intro);

    m_link = new LinkBox(page);
    m_link->setObjectName(u"linkBox"_s);
    m_link->setReadOnly(true);
    // Read-only but selectable, so the address can be picked out by mouse or keyboard.
    m_link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // WrapAnywhere, because a URL has no spaces to break on.
    m_link->setWordWrapMode(QTextOption::WrapAnywhere);
    m_link->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_link->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_link->setFrameShape(QFrame::NoFrame);
    m_link->setAccessibleName(u"Link"_s);
    column->addWidget(m_link);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_share = button(u"square.and.arrow.up"_s, u"Share…"_s, u"share"_s, page);
    m_shareMenu = new QMenu(m_share);
    m_shareMenu->setObjectName(u"shareMenu"_s);
    Accessibility::highlightFirstWhenKeyed(m_share, m_shareMenu);
    QAction* browser = m_shareMenu->addAction(u"Open in Browser"_s);
    QAction* mail = m_shareMenu->addAction(u"Send by E-mail"_s);
    m_copy = button(u"doc.on.doc"_s, u"Copy"_s, u"copy"_s, page);
    m_revoke = button(QString(), u"Revoke"_s, u"revoke"_s, page);
    actions->addWidget(m_share);
    actions->addWidget(m_copy);
    // The stretch pushes Revoke to the far edge, away from Share and Copy.
    actions->addStretch(1);
    actions->addWidget(m_revoke);
    column->addLayout(actions);

    m_counts = textLabel(QString(), page, false);
    m_counts->setObjectName(u"counts"_s);
    column->addWidget(m_counts);
    m_rule = new Divider(page);
    column->addWidget(m_rule);
    m_viewersSee = textLabel(u"What viewers see"_s, page, false);
    column->addWidget(m_viewersSee);

    m_title = new QLineEdit(page);
    m_title->setObjectName(u"shareTitle"_s);
    m_title->setPlaceholderText(u"Title on the shared page"_s);
    m_title->setAccessibleName(u"Title"_s);
    m_title->setAccessibleDescription(m_title->placeholderText());
    column->addWidget(m_title);
    m_desc = new QPlainTextEdit(page);
    m_desc->setObjectName(u"shareDescription"_s);
    m_desc->setPlaceholderText(u"Description — a line or two under the video (optional)"_s);
    m_desc->setAccessibleName(u"Description"_s);
    m_desc->setAccessibleDescription(m_desc->placeholderText());
    m_desc->setTabChangesFocus(true);
    m_desc->setFrameShape(QFrame::NoFrame);
    m_desc->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(m_desc);

    auto* edits = new QHBoxLayout;
    edits->setSpacing(10);
    // The suggest button's text comes from the model in refresh().
    m_suggest = button(u"sparkles"_s, QString(), u"suggest"_s, page);
    m_save = button(u"checkmark"_s, u"Save"_s, u"saveShare"_s, page);
    edits->addWidget(m_suggest);
    edits->addWidget(m_save);
    edits->addStretch(1);
    column->addLayout(edits);
    column->addStretch(1);

    connect(m_share, &QAbstractButton::clicked, this,
            [this] { m_shareMenu->popup(m_share->mapToGlobal(QPoint(0, m_share->height()))); });
    connect(browser, &QAction::triggered, this, &ShareReelSheet::openInBrowser);
    connect(mail, &QAction::triggered, this, &ShareReelSheet::sendByMail);
    connect(m_copy, &QAbstractButton::clicked, this, [this] { m_model->copyLink(); });
    connect(m_revoke, &QAbstractButton::clicked, this, &ShareReelSheet::confirmRevoke);
    // textEdited fires only on user edits, not on the setText that fillFields does.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setEditTitle(text); });
    // QPlainTextEdit has no edit-only signal, so fillFields blocks this one; every change also
    // refits the height.
    connect(m_desc, &QPlainTextEdit::textChanged, this, [this] {
        m_model->setEditDesc(m_desc->toPlainText());
        fitDescription();
    });
    connect(m_suggest, &QAbstractButton::clicked, this, [this] { m_model->suggestCopy(); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { m_model->saveEdits(); });
    return page;
}

ShareReelSheet::Page ShareReelSheet::page() const
{
    // A link always wins; without one, the failure flag decides between the failed page and the
    // spinner.
    if (m_model->share())
        return Page::loaded;
    return m_model->failed() ? Page::failed : Page::creating;
}

void ShareReelSheet::fillFields()
{
    // Comparing first leaves the cursor and selection alone when the texts already match.
    if (m_title->text() != m_model->editTitle()) {
        const QSignalBlocker quiet(m_title);
        m_title->setText(m_model->editTitle());
    }
    if (m_desc->toPlainText() != m_model->editDesc()) {
        // Without the blocker, textChanged would send the same text straight back to setEditDesc.
        const QSignalBlocker quiet(m_desc);
        m_desc->setPlainText(m_model->editDesc());
    }
    fitDescription();
}

void ShareReelSheet::fitDescription()
{
    // Grows from two to five lines with its text.
    const QFontMetrics metrics(m_desc->font());
    int lines = 0;
    for (QTextBlock block = m_desc->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 2, 5);
    // Worked: one line is raised to two and eight are cut to five; with a line spacing of 18 and a
    // document margin of 4, five lines give 5×18 + 20 + 8 = 118 pixels.
    m_desc->setFixedHeight(lines * metrics.lineSpacing() + 2 * 10 + 2 * int(m_desc->document()->documentMargin()));
}

void ShareReelSheet::refresh()
{
    const ShareReelModel& model = *m_model;
    const Page current = page();
    m_pages->setCurrentWidget(current == Page::loaded   ? m_loadedPage
                              : current == Page::failed ? m_failedPage
                                                        : m_creatingPage);
    if (const auto& link = model.share()) {
        // The box is reset only on a new URL, which keeps any selection and avoids needless
        // refits.
        if (m_link->toPlainText() != link->url) {
            m_link->setPlainText(link->url);
            static_cast<LinkBox*>(m_link)->fit();
        }
        // Share… is hidden when the address does not parse as a URL.
        m_share->setVisible(parsedUrl(link->url).has_value());
        m_counts->setText(ShareReelModel::countsLine(link->views, link->hearts));
    }
    m_suggest->setVisible(model.aiAvailable());
    m_suggest->setEnabled(!model.suggesting());
    m_suggest->setText(model.suggestText());
    // The text changes the button's width, so its layout is told to recompute.
    m_suggest->updateGeometry();
    // Save shows only while the trimmed fields differ from the link, and is disabled during a
    // save.
    m_save->setVisible(model.hasUnsavedEdits());
    m_save->setEnabled(!model.savingEdit());
    m_save->setText(model.savingEdit() ? u"Saving…"_s : u"Save"_s);
    m_save->updateGeometry();
}

void ShareReelSheet::confirmRevoke()
{
    // Only one confirmation at a time, and none without a link.
    if (m_confirm || !m_model->share())
        return;
    ConfirmDialog::Question question;
    question.title = u"Revoke this link?"_s;
    question.message = u"Anyone who has it loses access. Sharing again makes a new link."_s;
    question.confirm = u"Revoke"_s;
    question.objectName = u"revokeConfirmation"_s;
    question.confirmName = u"confirmRevoke"_s;
    question.cancelName = u"cancelRevoke"_s;
    // The QPointer covers an answer that arrives after the sheet is gone; m_confirm is cleared
    // either way, so Revoke can ask again.
    m_confirm = ConfirmDialog::ask(this, question, [self = QPointer<ShareReelSheet>(this)](bool confirmed) {
        if (!self)
            return;
        self->m_confirm = nullptr;
        if (confirmed)
            self->m_model->revoke();
    });
}

LinkOpener::Offer ShareReelSheet::linkOffer(const QString& title, const QString& message) const
{
    LinkOpener::Offer offer;
    offer.title = title;
    offer.message = message;
    offer.copied = m_model->share() ? m_model->share()->url : QString();
    // The offer may outlive the sheet, so it holds only a weak_ptr and skips the flash if the
    // model is gone.
    offer.afterCopy = [model = std::weak_ptr<ShareReelModel>(m_model)] {
        if (const auto alive = model.lock())
            alive->flash(ShareReelModel::copiedToast);
    };
    return offer;
}

void ShareReelSheet::openInBrowser()
{
    const auto& link = m_model->share();
    // Only a parsed URL is opened; otherwise the action does nothing.
    if (const std::optional<QUrl> url = link ? parsedUrl(link->url) : std::nullopt)
        LinkOpener::openOrOffer(
            this, *url,
            linkOffer(u"Open in Browser"_s, u"No web browser opened the link. Copy it to open it elsewhere."_s));
}

void ShareReelSheet::sendByMail()
{
    const auto& link = m_model->share();
    if (!link)
        return;
    // The link is the whole message: no address, no subject.
    const QUrl mail(u"mailto:?body="_s + QString::fromLatin1(QUrl::toPercentEncoding(link->url)));
    LinkOpener::openOrOffer(
        this, mail,
        linkOffer(u"Send by E-mail"_s, u"No mail program opened the message. Copy the link to send it yourself."_s));
}

void ShareReelSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    applyTheme();
    // Runs on every show; open() ignores all but the first call.
    m_model->open();
}

void ShareReelSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // A palette change, such as a light/dark switch, re-themes everything.
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void ShareReelSheet::applyTheme()
{
    const Theme theme = Theme::of(this);
    QPalette background = m_content->palette();
    background.setColor(QPalette::Window, theme.screenBg);
    m_content->setPalette(background);

    OutputWidgets::style(m_creatingText, Font::system(13), theme.muted);
    // The pixmap is drawn for the current device pixel ratio and tint, so it is rebuilt on every
    // re-theme.
    m_failedIcon->setPixmap(Icons::pixmap(u"link.badge.plus"_s, theme.faint, QSize(34, 34), devicePixelRatioF()));
    OutputWidgets::style(m_failedTitle, Font::title(18, theme), theme.text);
    OutputWidgets::style(m_failedText, Font::system(13), theme.muted);
    OutputWidgets::style(m_intro, Font::system(13), theme.muted);
    m_link->setFont(Font::mono(13));
    m_link->setStyleSheet(fieldStyle(u"QPlainTextEdit#linkBox"_s, theme.surface2, theme.text, 8));
    // The new font changes the line spacing, so the link box refits.
    static_cast<LinkBox*>(m_link)->fit();
    OutputWidgets::style(m_counts, Font::mono(12), theme.faint);
    m_rule->setColor(theme.hairline);
    OutputWidgets::style(m_viewersSee, Font::mono(12, QFont::DemiBold), theme.muted);
    m_title->setFont(Font::system(15, QFont::DemiBold));
    m_title->setStyleSheet(fieldStyle(u"QLineEdit#shareTitle"_s, theme.inputBg, theme.text, 10));
    m_desc->setFont(Font::system(14));
    m_desc->setStyleSheet(fieldStyle(u"QPlainTextEdit#shareDescription"_s, theme.inputBg, theme.text, 6));
    // The same holds for the description's height.
    fitDescription();

    const QFont buttonFont = Font::system(13, QFont::Medium);
    const FillButton::Look prominent{theme.primary, theme.onPrimary, 8, buttonFont, 12, 0, {}};
    const FillButton::Look bordered{theme.surface2, theme.text, 8, buttonFont, 12, 0, theme.hairline};
    // Revoke takes the bordered look, differing only in its destructive text colour.
    FillButton::Look destructive = bordered;
    destructive.foreground = theme.destructive;
    m_retry->setLook(bordered);
    m_share->setLook(prominent);
    m_copy->setLook(bordered);
    m_revoke->setLook(destructive);
    m_suggest->setLook(bordered);
    m_save->setLook(prominent);
}
