/*
 * Implements the Import, Export and Appearance tabs. Each one writes its options straight into its
 * store as they change. Import shows the Pending folder's size and offers Clear only while it
 * holds bytes and no import runs; it checks both the owner's busy state and the queue it watches,
 * and rewires to a new queue whenever the owner reports one. Clear asks first, checks again,
 * removes the folder, drops the queue's rows whose folders vanished and measures again. Export
 * keeps the output folder as a bookmark and runs its folder panel as a coroutine. Appearance keeps
 * its radios and boxes in step with the preference objects both ways, and every tab repaints its
 * secondary labels on a palette change.
 */
#include "settings/SettingsTabs.h"
#include "kit/ConfirmDialog.h"

#include "app/DialogFolders.h"
#include "app/FilePanel.h"
#include "app/FolderBookmarks.h"
#include "core/Defaults.h"
#include "ingest/IngestQueue.h"
#include "ingest/IngestQueueOwner.h"
#include "kit/Announce.h"
#include "kit/Font.h"
#include "kit/ThemeManager.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"
#include "settings/PendingUploads.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Keys in Defaults: the constructors read them for the starting state and the controls write them
// back.
const QString kGeocode = u"ingest.geocode"_s;
const QString kKeepProcessed = u"ingest.keepProcessed"_s;
const QString kFast = u"cut.fast"_s;
const QString kOutputRoot = u"cut.outputRoot"_s;

QCheckBox* toggle(const QString& text, bool on, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setChecked(on);
    return box;
}

// Radio rows stacked, as an inline picker named by its row's label.
QWidget* radioColumn(const QString& label, const QList<QRadioButton*>& rows, QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setAccessibleName(label);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The group, owned by the column, keeps the rows exclusive among themselves.
    auto* group = new QButtonGroup(column);
    // Tab comes into the picker on its chosen row, as Qt does once a row has had the focus; the arrows move on.
    // Landing on the first, unchosen row, a reader said it was not selected and Space chose it.
    const auto tabToChosen = [rows] {
        // Only the checked row takes Tab focus; the others keep ClickFocus, so clicks still focus
        // them. If no row is checked, Tab skips the picker.
        for (QRadioButton* radio : rows)
            radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    for (QRadioButton* radio : rows) {
        group->addButton(radio);
        layout->addWidget(radio);
        // Only a row turning on triggers the update; the row turning off also fires toggled, with
        // false.
        QObject::connect(radio, &QRadioButton::toggled, column, [tabToChosen](bool on) {
            if (on)
                tabToChosen();
        });
    }
    // Rows checked before this call emitted toggled before any connection existed, so the starting
    // state is applied here once.
    tabToChosen();
    return column;
}

} // namespace

// Import

ImportTab::ImportTab(Defaults& defaults, IngestQueueOwner* owner, QWidget* parent)
    : QWidget(parent), m_defaults(defaults), m_owner(owner)
{
    setObjectName(u"importTab"_s);
    QFormLayout* form = SettingsForm::make(this);
    // With no stored value, place names start on and keeping processed files starts off.
    m_geocode = toggle(u"Look up place names (OpenStreetMap)"_s, defaults.boolean(kGeocode, true), this);
    m_geocode->setObjectName(u"geocode"_s);
    // Each toggle writes the key at once; there is no separate save step.
    connect(m_geocode, &QCheckBox::toggled, this, [this](bool on) { m_defaults.set(kGeocode, on); });
    form->addRow(m_geocode);
    form->addRow(
        SettingsForm::explanation(u"Named after the takeoff point; the server fills this in when off."_s, this));
    m_keep = toggle(u"Keep processed files after upload"_s, defaults.boolean(kKeepProcessed, false), this);
    m_keep->setObjectName(u"keepProcessed"_s);
    connect(m_keep, &QCheckBox::toggled, this, [this](bool on) { m_defaults.set(kKeepProcessed, on); });
    form->addRow(m_keep);

    auto* pending = new QWidget(this);
    auto* row = new QHBoxLayout(pending);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // Shows zero until measure runs, which happens each time the tab is shown.
    m_size = new QLabel(SettingsText::byteCount(0), pending);
    m_size->setObjectName(u"pendingSize"_s);
    m_size->setFont(Font::mono(12));
    SettingsForm::secondary(m_size);
    m_clear = new QPushButton(u"Clear"_s, pending);
    m_clear->setObjectName(u"clearPending"_s);
    connect(m_clear, &QPushButton::clicked, this, &ImportTab::askClear);
    row->addWidget(m_size, 0, Qt::AlignVCenter);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    form->addRow(u"Pending uploads"_s, pending);
    // Without an owner no queue is watched unless watchQueue is called from outside, so Clear then
    // depends on the byte count alone.
    if (m_owner) {
        connect(m_owner, &IngestQueueOwner::queueChanged, this, [this] { watchQueue(m_owner->current()); });
        // An earlier sign-in's run ends out of sight too: its end changes the size and frees Clear.
        connect(m_owner, &IngestQueueOwner::queueIdle, this, &ImportTab::measure);
    }
    updateClear();
}

void ImportTab::watchQueue(IngestQueue* queue)
{
    // The same queue needs no rewiring; connecting again would make updateClear run twice per
    // signal.
    if (m_queue == queue)
        return;
    // Drops every connection from the old queue to this tab, so a replaced queue no longer drives
    // Clear.
    if (m_queue)
        disconnect(m_queue, nullptr, this, nullptr);
    m_queue = queue;
    if (queue) {
        connect(queue, &IngestQueue::runningChanged, this, &ImportTab::updateClear);
        connect(queue, &IngestQueue::idle, this, &ImportTab::updateClear);
        connect(queue, &QObject::destroyed, this, &ImportTab::updateClear);
    }
    // Runs for a null queue too, so Clear shows the change at once.
    updateClear();
}

bool ImportTab::importRuns() const
{
    // A queue of an earlier sign-in may still run out of sight in the same Pending folder.
    if (m_owner && m_owner->busy())
        return true;
    // Either state of the watched queue counts as running.
    return m_queue && (m_queue->running() || m_queue->busy());
}

void ImportTab::updateClear()
{
    // Both must hold: with 0 bytes there is nothing to clear, even when no import runs.
    m_clear->setEnabled(m_pendingBytes != 0 && !importRuns());
}

void ImportTab::measure()
{
    // Walks the whole Pending tree on the calling thread each time.
    m_pendingBytes = PendingUploads::measure(IngestQueue::pendingFolder());
    m_size->setText(SettingsText::byteCount(m_pendingBytes));
    // The row's label and figure, which a reader on the button would not hear otherwise.
    m_clear->setAccessibleDescription(u"Pending uploads, "_s + m_size->text());
    updateClear();
}

QString ImportTab::clearMessage(int waiting)
{
    // With nothing waiting, Clear still removes the processed files kept after upload, so the
    // question names only those.
    if (waiting == 0)
        return u"No flight waits for upload. The processed files kept after upload are removed."_s;
    // For example, 3 gives "This removes 3 flights that are not uploaded yet, and the processed
    // files…".
    const QString flights = waiting == 1 ? u"1 flight that is not uploaded yet"_s
                                         : QString::number(waiting) + u" flights that are not uploaded yet"_s;
    return u"This removes "_s + flights +
           u", and the processed files kept after upload. Import them again from the card to upload them."_s;
}

void ImportTab::askClear()
{
    // A question already on screen makes another click do nothing, so only one question is open at
    // a time.
    if (m_confirm || importRuns())
        return;
    const QString title = u"Clear pending uploads?"_s;
    ConfirmDialog::Question question;
    question.title = title;
    // Counted when the question opens; the number can change before it is answered.
    question.message = clearMessage(PendingUploads::waitingFlights(IngestQueue::pendingFolder()));
    question.confirm = u"Clear"_s;
    question.objectName = u"clearPendingConfirmation"_s;
    question.confirmName = u"confirmClear"_s;
    // The guarded pointer lets the answer arrive after the tab is gone; the callback then touches
    // nothing.
    m_confirm = ConfirmDialog::ask(this, question, [self = QPointer<ImportTab>(this)](bool confirmed) {
        if (!self)
            return;
        // Reset before clearing, so a later click can ask again.
        self->m_confirm = nullptr;
        if (confirmed)
            self->clear();
    });
}

void ImportTab::clear()
{
    // An import may have started while the question was open; its work folders stay.
    if (importRuns())
        return;
    // A failed removal is not reported; the measure below shows whatever remains.
    PendingUploads::clear(IngestQueue::pendingFolder());
    // Rows whose work folders vanished leave the queue, so it does not list flights with no files.
    if (m_queue)
        m_queue->dropMissingWorkFolders();
    // Read before measure, because measure may disable Clear, and a disabled button loses the
    // focus.
    const bool keyed = window()->focusWidget() == m_clear;
    measure();
    Announce::say(this, u"Pending uploads cleared"_s);
    // "Clear" is disabled now that nothing waits: the keyboard goes to the row above it, not on to the tab bar. (The
    // question's window has it while it is answered; the tab's window remembers where it was.)
    if (keyed && !m_clear->isEnabled())
        m_keep->setFocus(Qt::BacktabFocusReason);
}

void ImportTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The import window may have made the queue since the tab was last shown.
    if (m_owner)
        watchQueue(m_owner->current());
    // Measured on every show, so the figure is current whenever the tab comes into view.
    measure();
}

void ImportTab::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        SettingsForm::restyle(this);
}

// Export

ExportTab::ExportTab(Defaults& defaults, QWidget* parent) : QWidget(parent), m_defaults(defaults)
{
    setObjectName(u"exportTab"_s);
    QFormLayout* form = SettingsForm::make(this);
    // With no stored bookmark the button shows the default title; with one it shows only the
    // folder's last name.
    const std::optional<QUrl> folder = resolveFolderBookmark(kOutputRoot, defaults);
    m_folder = new QPushButton(folder ? folder->fileName() : defaultFolderTitle(), this);
    m_folder->setObjectName(u"outputFolder"_s);
    connect(m_folder, &QPushButton::clicked, this, &ExportTab::choose);
    // Titled by the folder's name alone: the row's label says what it is for.
    m_folder->setAccessibleDescription(u"Save cut clips to"_s);
    form->addRow(u"Save cut clips to"_s, SettingsForm::trailing(m_folder));

    m_accurate = new QRadioButton(u"Frame-accurate (re-encode)"_s, this);
    m_accurate->setObjectName(u"frameAccurate"_s);
    m_fast = new QRadioButton(u"Fast (keyframe, ±1–2 s)"_s, this);
    m_fast->setObjectName(u"fastCut"_s);
    (defaults.boolean(kFast, false) ? m_fast : m_accurate)->setChecked(true);
    // Only the Fast row is connected: the rows are exclusive, so choosing Frame-accurate turns
    // Fast off and stores false.
    connect(m_fast, &QRadioButton::toggled, this, [this](bool on) { m_defaults.set(kFast, on); });
    // The picker is built after a row is checked, so its first focus pass finds the chosen row.
    form->addRow(u"Default cut mode"_s, radioColumn(u"Default cut mode"_s, {m_accurate, m_fast}, this));
    form->addRow(SettingsForm::explanation(
        u"Frame-accurate re-encodes with the x264 software encoder at the original's bitrate. Fast copies the stream "
        u"untouched — instant, but cuts land on keyframes."_s,
        this));
}

QString ExportTab::defaultFolderTitle()
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    const QString home = QDir::homePath();
    QString shown = videos;
    // For example, with home /home/u and Movies at /home/u/Videos this shows "~/Videos"; the '/'
    // check keeps /home/u2 from matching /home/u.
    if (!home.isEmpty() && (videos == home || videos.startsWith(home + u'/')))
        shown = u'~' + videos.mid(home.size());
    return shown + u"/Altivarden"_s;
}

void ExportTab::choose()
{
    // One panel at a time; a second click brings the open one to the front.
    if (m_panel) {
        m_panel->raise();
        return;
    }
    auto* panel = new QFileDialog(this);
    panel->setObjectName(u"outputFolderPanel"_s);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    // At the folder the button names, so that the pilot sees what is chosen now.
    QString start = DialogFolders::videosFolder();
    // The stored folder is used only if it resolves and still exists as a directory; otherwise the
    // panel opens at the videos folder.
    if (const std::optional<QUrl> current = resolveFolderBookmark(kOutputRoot, m_defaults);
        current && QFileInfo(current->toLocalFile()).isDir())
        start = current->toLocalFile();
    panel->setDirectory(start);
    m_panel = panel;
    // m_tasks holds the running coroutine for as long as the tab lives.
    m_tasks.add(runPanel(panel));
}

QCoro::Task<void> ExportTab::runPanel(QFileDialog* panel)
{
    // The tab can be destroyed while the panel waits, so it is used after the await only if self
    // still points to it.
    QPointer<ExportTab> self(this);
    const std::optional<QString> picked = co_await FilePanel::runForOne(panel);
    if (!self)
        co_return;
    m_panel = nullptr; // answered; it goes once control is back in the event loop
    // No folder means the panel was dismissed: the stored folder and the button stay as they were.
    if (!picked)
        co_return;
    // Stored as an absolute path; the button shows only its last name.
    const QString folder = QFileInfo(*picked).absoluteFilePath();
    saveFolderBookmark(QUrl::fromLocalFile(folder), kOutputRoot, m_defaults);
    m_folder->setText(QFileInfo(folder).fileName());
}

void ExportTab::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        SettingsForm::restyle(this);
}

// Appearance

AppearanceTab::AppearanceTab(ThemeManager& themes, PlaybackQuality& quality, UnitsPref& units, QWidget* parent)
    : QWidget(parent), m_themes(themes)
{
    setObjectName(u"appearanceTab"_s);
    QFormLayout* form = SettingsForm::make(this);
    // Names follow the order of ThemePrefs::all(); a preference beyond the third would get an
    // empty title.
    static const QStringList names{u"System"_s, u"Dark"_s, u"Light"_s};
    const QList<ThemePref> prefs = ThemePrefs::all();
    for (qsizetype i = 0; i < prefs.size(); ++i) {
        auto* radio = new QRadioButton(names.value(i), this);
        radio->setObjectName(u"theme-"_s + ThemePrefs::rawValue(prefs.at(i)));
        const ThemePref pref = prefs.at(i);
        connect(radio, &QRadioButton::toggled, this, [this, pref](bool on) {
            // The comparison stops a loop: when showPref checks a row after prefChanged, the
            // preference already matches, so nothing is written back.
            if (on && m_themes.pref() != pref)
                m_themes.setPref(pref);
        });
        m_themeRows << radio;
    }
    form->addRow(u"Theme"_s, radioColumn(u"Theme"_s, m_themeRows, this));
    // Checks the current preference's row before prefChanged is connected; its toggled finds the
    // preference already matching.
    showPref();
    connect(&themes, &ThemeManager::prefChanged, this, &AppearanceTab::showPref);

    auto* hq = toggle(u"HQ playback"_s, quality.hq(), this);
    hq->setObjectName(u"hqPlayback"_s);
    connect(hq, &QCheckBox::toggled, &quality, &PlaybackQuality::setHq);
    // The link works both ways without looping, because setChecked with the box's current state
    // emits no toggled.
    connect(&quality, &PlaybackQuality::hqChanged, hq, &QCheckBox::setChecked);
    form->addRow(hq);
    form->addRow(
        SettingsForm::explanation(u"Flights play a lighter, smoother quality by default. Turn this on to always "
                                  u"play full-resolution video. Applies to newly opened players."_s,
                                  this));
    auto* metric = toggle(u"Metric units"_s, units.metric(), this);
    metric->setObjectName(u"metricUnits"_s);
    connect(metric, &QCheckBox::toggled, &units, &UnitsPref::setMetric);
    connect(&units, &UnitsPref::metricChanged, metric, &QCheckBox::setChecked);
    form->addRow(metric);
    form->addRow(SettingsForm::explanation(
        u"Show altitude, speed, and distance in meters, km/h, and km instead of feet and miles."_s, this));
}

void AppearanceTab::showPref()
{
    // A preference not in the list gives index -1 and leaves the rows as they are.
    const qsizetype index = ThemePrefs::all().indexOf(m_themes.pref());
    if (index >= 0 && index < m_themeRows.size())
        m_themeRows.at(index)->setChecked(true);
}

void AppearanceTab::changeEvent(QEvent* event)
{
    // The base handler runs first; a palette change then repaints the secondary labels.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        SettingsForm::restyle(this);
}
