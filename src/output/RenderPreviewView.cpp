/*
 * Builds the render sheet's widgets in one scrolling page (the options card, the progress card, a
 * note and the result card) and ties them to a RenderPreviewModel. Picker, checkbox, Create and
 * Save changes go to the model's setters and actions. Each changed signal redraws the whole sheet
 * from the model in refresh(), which also announces the end of a render, a refused Create or a
 * finished download once, by comparing with flags of what it last showed. The model's
 * videoReplaced and playMuted signals drive the player, and fileReady hands a downloaded file to
 * saveCopy. The model's start task begins in showEvent and ends in stop(), when the dialog
 * finishes or is destroyed.
 */
#include "output/RenderPreviewView.h"

#include "kit/AccessibleNames.h"
#include "kit/Announce.h"
#include "kit/CardSurface.h"
#include "kit/ClickGuard.h"
#include "kit/Font.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/SheetDismissToolbar.h"
#include "kit/Theme.h"
#include "library/APIClient.h"
#include "output/OutputWidgets.h"
#include "output/RenderLabels.h"
#include "platform/IPlayer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Each item carries its text for display and its value as item data. select() finds a choice by
// that value, so the first item with a given value is the one picked.
QComboBox* picker(const QList<std::pair<QString, QString>>& choices, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (const auto& [text, value] : choices)
        box->addItem(text, value);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// Moves the box to the item holding value with its signals blocked, so the model driving the box
// is never echoed back into a model setter. An unknown value (index -1) or the choice already
// shown leaves the box untouched.
void select(QComboBox* box, const QString& value)
{
    const int index = box->findData(value);
    if (index >= 0 && index != box->currentIndex()) {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(index);
    }
}

// Plain text, so that server-supplied text such as an error shows as written and is not read as
// rich text.
QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The model is built here, but its start task does not begin until the first showEvent, so a sheet
// that is never shown sends no requests.
RenderPreviewView::RenderPreviewView(std::shared_ptr<const APIClient> client, const QString& reelId,
                                     const QString& reelTitle, bool storyVertical, QWidget* parent,
                                     OutputServices services, RenderPreviewModel::Options options)
    : QDialog(parent), m_client(client), m_model(RenderPreviewModel::make(client, reelId, storyVertical, options)),
      m_services(std::move(services))
{
    setObjectName(u"RenderPreviewView"_s);
    setWindowTitle(u"Create · "_s + reelTitle);
    setWindowModality(Qt::WindowModal);
    resize(560, 720);

    m_content = new QWidget(this);
    m_content->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_content);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The first focus goes to the first picker, not to the page around it; the page follows the focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(m_scroll);

    auto* page = new QWidget;
    page->setObjectName(u"renderPage"_s);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    m_intro = wrapped(u"Weaves your story's clips into one video with music — ready to watch and share."_s, page);
    column->addWidget(m_intro);
    column->addWidget(buildOptions(page));
    column->addWidget(buildProgress(page));
    m_note = wrapped(QString(), page);
    m_note->setObjectName(u"renderNote"_s);
    column->addWidget(m_note);
    column->addWidget(buildResult(page));
    column->addStretch(1);
    m_scroll->setWidget(page);
    // The viewport and page paint no background of their own, so the screen colour applyTheme sets
    // on m_content shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);

    m_toolbar = SheetDismissToolbar::install(this, m_content);

    connect(m_model.get(), &RenderPreviewModel::changed, this, &RenderPreviewView::refresh);
    connect(m_model.get(), &RenderPreviewModel::videoReplaced, this, &RenderPreviewView::replaceVideo);
    connect(m_model.get(), &RenderPreviewModel::playMuted, this, &RenderPreviewView::playMuted);
    // The sheet is passed as the parent of the save panel that saveCopy asks with.
    connect(m_model.get(), &RenderPreviewModel::fileReady, this,
            [this](const ShareFile& file) { m_model->saveCopy(this, file, m_services.desktop); });
    // However the sheet closes, its start task and polling end and the video stops.
    connect(this, &QDialog::finished, this, &RenderPreviewView::stop);
    // Adds the model's current tracks after the two fixed music choices, before the first refresh
    // selects the model's options.
    refreshTracks();
    refresh();
    applyTheme();
}

RenderPreviewView::~RenderPreviewView()
{
    stop();
}

// Pickers are built without a parent and are reparented into their row here. The label goes into
// m_rowLabels so that applyTheme can style it.
QWidget* RenderPreviewView::pickerRow(const QString& label, QComboBox* box, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(label, row);
    m_rowLabels << name;
    box->setParent(row);
    // Named by its label, with its choice as its value; the label is the box's buddy too.
    AccessibleNames::install();
    box->setAccessibleName(label);
    name->setBuddy(box);
    line->addWidget(name);
    line->addStretch(1);
    line->addWidget(box);
    return row;
}

QWidget* RenderPreviewView::buildOptions(QWidget* parent)
{
    m_options = new CardFrame(parent);
    m_options->setObjectName(u"renderOptions"_s);
    auto* column = new QVBoxLayout(m_options);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    // Every divider is kept in m_dividers so that applyTheme can recolour it.
    auto divider = [&](QWidget* into) {
        auto* rule = new Divider(into);
        m_dividers << rule;
        return rule;
    };

    // Exactly two fixed choices come first. refreshTracks and refresh treat every item from index
    // 2 onward as a track path.
    m_music = picker({{u"Random"_s, u"random"_s}, {u"No music"_s, u"none"_s}}, nullptr);
    m_music->setObjectName(u"musicPicker"_s);
    column->addWidget(pickerRow(u"Music"_s, m_music, m_options));
    column->addWidget(divider(m_options));
    // The third choice's value is an empty string, which the model reads as sync off.
    m_sync = picker({{RenderLabels::syncLabel(u"bar"_s), u"bar"_s},
                     {RenderLabels::syncLabel(u"beat"_s), u"beat"_s},
                     {RenderLabels::syncLabel(QString()), QString()}},
                    nullptr);
    m_sync->setObjectName(u"syncPicker"_s);
    column->addWidget(pickerRow(u"Sync"_s, m_sync, m_options));

    m_formatBlock = new QWidget(m_options);
    auto* format = new QVBoxLayout(m_formatBlock);
    format->setContentsMargins(0, 0, 0, 0);
    format->setSpacing(12);
    format->addWidget(divider(m_formatBlock));
    m_format = picker({{u"Widescreen"_s, u"landscape"_s},
                       {u"Vertical — for phones"_s, u"vertical"_s},
                       {u"Both — two videos"_s, u"both"_s}},
                      nullptr);
    m_format->setObjectName(u"formatPicker"_s);
    format->addWidget(pickerRow(u"Format"_s, m_format, m_formatBlock));
    m_verticalNote = wrapped(u"Vertical keeps the middle of every shot — the edges leave the frame, and it costs a "
                             u"little sharpness. For the sharpest vertical, make it in the desktop app from your "
                             u"originals."_s,
                             m_formatBlock);
    m_verticalNote->setObjectName(u"verticalNote"_s);
    format->addWidget(m_verticalNote);
    column->addWidget(m_formatBlock);
    // A vertical story has no format to choose, because effectiveAspect is always "vertical" for
    // it.
    m_formatBlock->setVisible(!m_model->storyVertical());

    column->addWidget(divider(m_options));
    m_hudRow = new QWidget(m_options);
    m_hudRow->setObjectName(u"hudRow"_s);
    auto* hud = new QHBoxLayout(m_hudRow);
    hud->setContentsMargins(0, 0, 0, 0);
    m_hudLabel = new QLabel(u"HUD"_s, m_hudRow);
    m_hudDetail = new QLabel(m_hudRow);
    m_hudDetail->setObjectName(u"hudDetail"_s);
    m_hud = new QCheckBox(m_hudRow);
    m_hud->setObjectName(u"hudToggle"_s);
    m_hud->setAccessibleName(u"HUD"_s);
    hud->addWidget(m_hudLabel);
    hud->addWidget(m_hudDetail);
    hud->addStretch(1);
    hud->addWidget(m_hud);
    // refresh() casts this graphics effect back to a QGraphicsOpacityEffect to dim the row, so no
    // other effect may replace it.
    m_hudRow->setGraphicsEffect(new QGraphicsOpacityEffect(m_hudRow));
    column->addWidget(m_hudRow);

    m_create = new FillButton(u"film"_s, u"Create"_s, m_options);
    m_create->setObjectName(u"createButton"_s);
    m_create->setFixedHeight(48);
    m_create->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_create);

    // These handlers fire only on user changes, because select() and refreshTracks() block the
    // boxes' signals while the model drives them.
    connect(m_music, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setTrack(m_music->currentData().toString()); });
    connect(m_sync, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setSync(m_sync->currentData().toString()); });
    connect(m_format, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setAspect(m_format->currentData().toString()); });
    connect(m_hud, &QCheckBox::toggled, this, [this](bool on) { m_model->setHud(on); });
    ClickGuard::guard(m_create); // it turns into the render's progress
    connect(m_create, &QAbstractButton::clicked, this, [this] { m_model->startRender(); });
    return m_options;
}

QWidget* RenderPreviewView::buildProgress(QWidget* parent)
{
    m_progressCard = new CardFrame(parent);
    m_progressCard->setObjectName(u"renderProgress"_s);
    auto* column = new QVBoxLayout(m_progressCard);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_bar = new QProgressBar(m_progressCard);
    // Named, and moved in whole percents as the line under it counts: a screen reader says what is being made,
    // and hears no more changes than the pilot sees.
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setAccessibleName(u"Creating the story video"_s);
    // Shown only once progressDone is set. refresh makes it busy while a download runs.
    m_save = new FillButton(u"square.and.arrow.down"_s, u"Save"_s, m_progressCard);
    m_save->setObjectName(u"saveButton"_s);
    m_save->setFixedHeight(32);
    row->addWidget(m_bar, 1);
    row->addWidget(m_save);
    column->addLayout(row);
    m_progressLine = new QLabel(m_progressCard);
    m_progressLine->setObjectName(u"progressLine"_s);
    column->addWidget(m_progressLine);
    connect(m_save, &QAbstractButton::clicked, this, [this] { m_model->downloadResult(); });
    return m_progressCard;
}

QWidget* RenderPreviewView::buildResult(QWidget* parent)
{
    m_resultCard = new CardFrame(parent);
    m_resultCard->setObjectName(u"renderResult"_s);
    auto* column = new QVBoxLayout(m_resultCard);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    // Hidden until replaceVideo attaches the first player.
    m_video = new RoundedVideoFrame(14, m_resultCard);
    m_video->setObjectName(u"renderVideo"_s);
    m_video->setVisible(false);
    column->addWidget(m_video);
    m_summary = wrapped(QString(), m_resultCard);
    m_summary->setObjectName(u"renderSummary"_s);
    m_stale =
        wrapped(u"⚠ The story changed after this video was made — hit Create for the current cut."_s, m_resultCard);
    m_stale->setObjectName(u"renderStale"_s);
    m_error = wrapped(QString(), m_resultCard);
    m_error->setObjectName(u"renderError"_s);
    column->addWidget(m_summary);
    column->addWidget(m_stale);
    column->addWidget(m_error);
    return m_resultCard;
}

// Keeps the chosen value, drops every track item after the two fixed choices, and re-adds one item
// per model track with its path as data. Signals stay blocked throughout, so the removals do not
// reach setTrack.
void RenderPreviewView::refreshTracks()
{
    const QString chosen = m_model->track();
    const QSignalBlocker quiet(m_music);
    while (m_music->count() > 2)
        m_music->removeItem(2);
    for (const QString& path : m_model->tracks())
        m_music->addItem(RenderLabels::musicTrackLabel(path), path);
    select(m_music, chosen);
}

void RenderPreviewView::refresh()
{
    const RenderPreviewModel& model = *m_model;
    QStringList shown;
    // Rebuilds the list only when the shown paths differ from the model's, so each polled status
    // does not rebuild the picker.
    for (int i = 2; i < m_music->count(); ++i)
        shown << m_music->itemData(i).toString();
    if (shown != model.tracks())
        refreshTracks();
    select(m_music, model.track());
    select(m_sync, model.sync());
    select(m_format, model.aspect());
    m_verticalNote->setVisible(model.showsVerticalNote());

    // setChecked can emit toggled, which calls setHud with the value the model already holds.
    m_hud->setChecked(model.hud());
    m_hud->setEnabled(model.hudUsable());
    m_hudDetail->setText(model.hudUsable() ? u"speed · alt · minimap overlay"_s
                                           : u"widescreen-only — pick Both to keep it"_s);
    static_cast<QGraphicsOpacityEffect*>(m_hudRow->graphicsEffect())->setOpacity(model.hudUsable() ? 1.0 : 0.5);

    // A disabled button hands the keyboard to the next control, "Done" here, which a second Space would press: the
    // sheet keeps it while Create works, and Create takes it back once it can be pressed again.
    const bool canCreate = !model.rendering() && !model.starting();
    if (!canCreate && m_create->hasFocus()) {
        m_createHadFocus = true;
        setFocus(Qt::OtherFocusReason);
    }
    m_create->setEnabled(canCreate);
    // std::exchange clears the flag in every case. Focus returns to Create only if the sheet
    // itself still holds it, so a pilot who has since moved elsewhere is not pulled back.
    if (canCreate && std::exchange(m_createHadFocus, false) && focusWidget() == this)
        m_create->setFocus(Qt::OtherFocusReason);
    m_create->setSymbol(model.rendering() ? u"hourglass"_s : u"film"_s);
    m_create->setText(model.rendering() ? u"Creating…"_s : u"Create"_s);

    m_progressCard->setVisible(model.showsProgressCard());
    // While rendering, 0.424 becomes 42 and values outside 0..1 are clamped. Once rendering ends,
    // the bar is full under "Created.".
    m_bar->setValue(model.rendering() ? int(std::clamp(model.progress(), 0.0, 1.0) * 100) : 100);
    m_save->setVisible(model.progressDone());
    // Busy, Save spins and a press does nothing, but it keeps the keyboard: disabled, it would hand it on to the
    // video's controls, and the save panel would give it back to the sheet itself.
    m_save->setBusy(model.downloading());
    m_progressLine->setText(model.progressLine());
    // The end of a render is said where the pilot is: "Created." as the line under the bar shows it, or the note
    // that tells why it failed; so is the note of a Create the server refused or of a download that failed.
    const bool ended = std::exchange(m_wasRendering, model.rendering()) && !model.rendering();
    // Each flag is updated on every call, whichever branch runs. "refused" means starting went
    // from true to false with no render running, so the request ended without a render.
    const bool refused = std::exchange(m_wasStarting, model.starting()) && !model.starting() && !model.rendering();
    const bool unloaded = std::exchange(m_wasDownloading, model.downloading()) && !model.downloading();
    if (ended) {
        // A render that ended with status "done" announces the progress line. Any other end
        // announces the model's note, or an empty string when there is none.
        const bool created = model.status() && model.status()->status == u"done"_s;
        Announce::say(this, created ? model.progressLine() : model.note().value_or(QString()));
    } else if (refused || unloaded) {
        Announce::say(this, model.note().value_or(QString()));
    }

    m_note->setVisible(model.note().has_value());
    m_note->setText(model.note().value_or(QString()));

    const bool result = model.showsResultCard();
    m_resultCard->setVisible(result);
    if (result) {
        const RenderStatus& status = *model.status();
        const bool vertical = status.aspect == u"vertical";
        // A vertical video is framed 9:16 with its height capped at 440. A widescreen one is
        // framed 16:9 with no cap.
        m_video->setAspect(vertical ? 9.0 / 16.0 : 16.0 / 9.0);
        m_video->setMaxFrameHeight(vertical ? std::optional<int>(440) : std::nullopt);
        m_summary->setText(RenderLabels::summaryLine(status));
        m_summary->setAccessibleName(RenderLabels::spokenSummary(status));
        m_stale->setVisible(status.stale.value_or(false));
        const QString error = status.error.value_or(QString());
        m_error->setVisible(!error.isEmpty());
        // The error text is set even while its label is hidden. It only shows when the status
        // carries a non-empty error.
        m_error->setText(u"⚠ Last attempt failed: "_s + error);
    }
    // Rerun after every change, because Create's colours depend on whether a render is running.
    applyTheme();
}

void RenderPreviewView::applyTheme()
{
    // Run from the constructor, on every show, on each palette change and at the end of every
    // refresh. It restyles every label, divider, button and the bar from the current theme.
    const Theme theme = Theme::of(this);
    QPalette background = m_content->palette();
    background.setColor(QPalette::Window, theme.screenBg);
    m_content->setPalette(background);
    OutputWidgets::style(m_intro, Font::system(13), theme.muted);
    for (QLabel* label : std::as_const(m_rowLabels))
        OutputWidgets::style(label, Font::mono(12, QFont::DemiBold), theme.muted);
    OutputWidgets::style(m_hudLabel, Font::mono(12, QFont::DemiBold), theme.muted);
    OutputWidgets::style(m_hudDetail, Font::system(12), theme.faint);
    OutputWidgets::style(m_verticalNote, Font::system(12), theme.faint);
    for (Divider* rule : std::as_const(m_dividers))
        rule->setColor(theme.hairline);
    const bool rendering = m_model->rendering();
    // While rendering, Create is drawn in surface2 and muted colours instead of primary and
    // onPrimary, alongside its hourglass symbol.
    m_create->setLook({rendering ? theme.surface2 : theme.primary,
                       rendering ? theme.muted : theme.onPrimary,
                       12,
                       Font::system(16, QFont::DemiBold),
                       12,
                       0,
                       {}});
    m_save->setLook({theme.primary, theme.onPrimary, 16, Font::system(13, QFont::DemiBold), 12, 0, {}});
    QPalette bar = m_bar->palette();
    bar.setColor(QPalette::Highlight, theme.primary);
    m_bar->setPalette(bar);
    OutputWidgets::style(m_progressLine, Font::mono(12), theme.muted);
    // The failure note, the stale warning and the error all share the theme's warning colour.
    const QColor orange = OutputWidgets::warningColor(theme.isDark);
    OutputWidgets::style(m_note, Font::system(13), orange);
    OutputWidgets::style(m_summary, Font::mono(11), theme.muted);
    OutputWidgets::style(m_stale, Font::system(13), orange);
    OutputWidgets::style(m_error, Font::system(13), orange);
}

void RenderPreviewView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    applyTheme();
    // Every show calls start(). The model keeps an m_started flag, and its declaration says the
    // start task runs once.
    m_model->start();
}

void RenderPreviewView::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

// The old player is paused first, so two videos never play at once. The new player is attached to
// the frame before it loads the address, which the client resolves to its endpoint.
void RenderPreviewView::replaceVideo(const QUrl& url)
{
    if (m_player)
        m_player->pause();
    std::unique_ptr<IPlayer> player = m_services.makePlayer();
    m_video->setPlayer(player.get());
    player->load(m_client->endpoint(url));
    m_player = std::move(player); // the old player goes once the view shows the new one
    m_video->setVisible(true);
}

// Does nothing until replaceVideo has made a player.
void RenderPreviewView::playMuted()
{
    if (!m_player)
        return;
    m_player->setMuted(true);
    m_player->play();
}

// Runs when the dialog finishes and again in the destructor, so it can run twice for one sheet. It
// closes the model's start task and polling and pauses any video.
void RenderPreviewView::stop()
{
    m_model->close();
    if (m_player)
        m_player->pause();
}
