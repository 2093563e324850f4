/*
 * Builds the Account settings form and keeps it in step with an AccountSettings model it owns and
 * with the app's plan and sign-in state. Every changed(), planChanged() and loggedInChanged()
 * reruns update(), which rewrites each row and hides those whose data is absent. Showing the tab,
 * or activating its window while no refresh runs, starts a refresh; hiding it cancels one. Actions
 * that finish away from the keyboard focus are announced: the connection test, a sample change and
 * signing out. Destructive buttons get the theme's red, reapplied on every palette change, and
 * sample removal goes through one confirmation dialog at a time.
 */
#include "settings/AccountTab.h"
#include "kit/ConfirmDialog.h"

#include "ingest/IngestTexts.h"
#include "kit/Announce.h"
#include "kit/CapacityGauge.h"
#include "kit/Font.h"
#include "kit/ProBadge.h"
#include "kit/Theme.h"
#include "library/AppModel.h"
#include "settings/AccountSettings.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsText.h"

#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A margin-free horizontal layout on `owner` with items centred vertically; rows that add a
// stretch first push their content to the trailing edge.
QHBoxLayout* row(QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignVCenter);
    return layout;
}

} // namespace

AccountTab::AccountTab(AppModel& app, OpenUrl openUrl, QWidget* parent)
    : QWidget(parent), m_app(app), m_openUrl(std::move(openUrl)), m_model(new AccountSettings(app, this))
{
    setObjectName(u"accountTab"_s);
    // Widgets are built before signals are connected and before the first update(), which reads
    // all of them.
    build();
    connect(m_model, &AccountSettings::changed, this, &AccountTab::update);
    // The result shows beside the button, away from the keyboard: it is said.
    connect(m_model, &AccountSettings::checkResultSet, this,
            [this](const QString& result) { Announce::say(this, result); });
    connect(m_model, &AccountSettings::samplesChangeDone, this, [this](bool removed) {
        Announce::say(this, removed ? u"Sample flights removed"_s : u"Sample flights restored"_s);
    });
    connect(&m_app, &AppModel::planChanged, this, &AccountTab::update);
    connect(&m_app, &AppModel::loggedInChanged, this, &AccountTab::update);
    // Before the first refresh the model holds nothing, so the account rows start hidden or show a
    // dash.
    update();
}

void AccountTab::build()
{
    m_form = SettingsForm::make(this);
    m_server = new QLabel(this);
    m_server->setObjectName(u"server"_s);
    m_server->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_form->addRow(u"Server"_s, SettingsForm::trailing(m_server));
    m_email = new QLabel(this);
    m_email->setObjectName(u"email"_s);
    m_form->addRow(u"Signed in as"_s, SettingsForm::trailing(m_email));

    m_plan = new QWidget(this);
    m_plan->setObjectName(u"plan"_s);
    auto* plan = row(m_plan, 6);
    m_planText = new QLabel(m_plan);
    m_planText->setObjectName(u"planText"_s);
    m_proBadge = new ProBadge(m_plan);
    m_proBadge->setObjectName(u"proBadge"_s);
    plan->addStretch(1);
    plan->addWidget(m_planText);
    plan->addWidget(m_proBadge);
    // Label and badge share one widget so the plan row hides as a whole.
    m_form->addRow(u"Plan"_s, m_plan);

    m_library = new QLabel(this);
    m_library->setObjectName(u"library"_s);
    m_form->addRow(u"Library"_s, SettingsForm::trailing(m_library));
    m_form->addRow(u"Storage"_s, buildStorage());
    m_form->addRow(u"Sample flights"_s, buildSamples());

    auto* page = new QPushButton(u"Open Account on the Web…"_s, this);
    page->setObjectName(u"openAccountPage"_s);
    connect(page, &QPushButton::clicked, this, [this] {
        // A base address that forms no URL makes the press do nothing.
        if (const std::optional<QUrl> url = m_model->accountPage())
            m_openUrl(*url);
    });
    m_form->addRow(u"Manage tokens"_s, SettingsForm::trailing(page));
    m_form->addRow(buildConnection());

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    m_form->addRow(divider);
    m_signOut = new QPushButton(u"Sign Out"_s, this);
    m_signOut->setObjectName(u"signOut"_s);
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        m_app.signOut();
        // The sign-in screen comes up in the main window, behind this one: what the button did is said here.
        if (!m_app.loggedIn())
            Announce::say(this, u"Signed out"_s);
    });
    m_form->addRow(SettingsForm::trailing(m_signOut));
}

QWidget* AccountTab::buildStorage()
{
    m_storage = new QWidget(this);
    m_storage->setObjectName(u"storage"_s);
    auto* stack = new QVBoxLayout(m_storage);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    m_gauge = new CapacityGauge(m_storage);
    m_gauge->setObjectName(u"storageGauge"_s);
    // A 0–1000 range gives the gauge steps of a tenth of a percent; update() scales the fraction
    // to it.
    m_gauge->setRange(0, 1000);
    m_gauge->setFixedSize(180, 6);
    m_storageText = new QLabel(m_storage);
    m_storageText->setObjectName(u"storageText"_s);
    m_storageText->setFont(Font::mono(11));
    SettingsForm::secondary(m_storageText);
    stack->addWidget(m_gauge, 0, Qt::AlignRight);
    stack->addWidget(m_storageText, 0, Qt::AlignRight);
    return m_storage;
}

QWidget* AccountTab::buildSamples()
{
    m_samples = new QWidget(this);
    m_samples->setObjectName(u"samples"_s);
    auto* layout = row(m_samples, 10);
    m_samplesText = new QLabel(m_samples);
    m_samplesText->setObjectName(u"samplesText"_s);
    SettingsForm::secondary(m_samplesText);
    m_samplesButton = new QPushButton(m_samples);
    m_samplesButton->setObjectName(u"samplesButton"_s);
    connect(m_samplesButton, &QPushButton::clicked, this, [this] {
        // A press during a change does nothing, matching the enabled but inert button described in
        // updateSamples.
        if (m_model->samplesBusy())
            return;
        const std::optional<SamplesStatus>& samples = m_model->samples();
        // This is the same test as the present case in updateSamples: with samples the press asks
        // first, otherwise it restores at once.
        if (samples && samples->count > 0)
            confirmRemoval();
        else
            m_model->restoreSampleFlights();
    });
    layout->addStretch(1);
    layout->addWidget(m_samplesText);
    layout->addWidget(m_samplesButton);
    return m_samples;
}

QWidget* AccountTab::buildConnection()
{
    auto* box = new QWidget(this);
    auto* layout = row(box, 8);
    m_test = new QPushButton(box);
    m_test->setObjectName(u"testConnection"_s);
    // As wide as its text: with no result beside it yet, a growing button would take the whole row.
    m_test->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_test, &QPushButton::clicked, m_model, &AccountSettings::testConnection);
    m_result = new QLabel(box);
    m_result->setObjectName(u"checkResult"_s);
    m_result->setFont(Font::system(12));
    m_result->setWordWrap(true);
    layout->addWidget(m_test);
    // Stretch 1 gives the word-wrapped result all the width the fixed button leaves.
    layout->addWidget(m_result, 1);
    return box;
}

void AccountTab::update()
{
    // Signed out, the client is a stand-in for none: the server to sign in to is the sign-in screen's.
    m_server->setText(m_app.loggedIn() ? m_app.client()->baseString() : u"—"_s);
    // No address yet, a failed fetch and an ended session all show a dash.
    m_email->setText(m_model->email().value_or(u"—"_s));

    const std::optional<QString>& plan = m_app.plan();
    // The plan row stays hidden until the app knows a plan; any plan other than "pro" reads Free
    // without the badge.
    m_form->setRowVisible(m_plan, plan.has_value());
    const bool pro = plan == u"pro"_s;
    m_planText->setText(pro ? u"Pro"_s : u"Free"_s);
    m_proBadge->setVisible(pro);

    const std::optional<FlightUploader::ServerLibrary>& library = m_model->library();
    // The label sits inside the widget trailing() wrapped it in, so its parent is what the form
    // row holds.
    m_form->setRowVisible(m_library->parentWidget(), library.has_value());
    // Storage needs a positive quota; with none, only the flight count shows.
    m_form->setRowVisible(m_storage, library && library->quota > 0);
    if (library) {
        m_library->setText(SettingsText::libraryFlights(library->ids.size()));
        if (library->quota > 0) {
            const double fraction = IngestTexts::storageFraction(library->used, library->quota);
            // A fraction of 0.25 gives 250 on the 0–1000 gauge; one below 0 is held to 0.
            m_gauge->setValue(int(std::lround(std::max(0.0, fraction) * 1000)));
            m_storageText->setText(IngestTexts::storageLabel(library->used, library->quota));
            // The gauge carries the label's words as its reading.
            m_gauge->setReading(m_storageText->text());
        }
    }
    updateSamples();

    // While it checks the button says so and a press does nothing, but it stays enabled: a disabled button would hand
    // the keyboard on to the next one, "Sign Out", which a second Return would press.
    m_test->setText(m_model->checking() ? u"Checking…"_s : u"Test Connection"_s);
    const std::optional<QString>& result = m_model->checkResult();
    // The result label appears only once a result exists; text starting with "OK" takes the
    // success colour, anything else the failure colour.
    m_result->setVisible(result.has_value());
    if (result) {
        m_result->setText(*result);
        const Theme theme = Theme::of(this);
        SettingsForm::colour(m_result,
                             result->startsWith(u"OK"_s) ? SettingsForm::success(theme) : SettingsForm::failure(theme));
    }
}

void AccountTab::updateSamples()
{
    const std::optional<SamplesStatus>& samples = m_model->samples();
    const bool present = samples && samples->count > 0;
    // A count of 0 or less with something restorable reads as removed. A status with neither, or
    // no status at all, hides the row and leaves the texts as they were.
    const bool removed = samples && samples->count <= 0 && samples->restorable > 0;
    m_form->setRowVisible(m_samples, present || removed);
    if (present) {
        m_samplesText->setText(SettingsText::samples(samples->count, samples->bytes));
        m_samplesButton->setText(u"Remove…"_s);
    } else if (removed) {
        m_samplesText->setText(u"Removed"_s);
        m_samplesButton->setText(u"Restore"_s);
    }
    // While the change runs a press does nothing, but the button stays enabled: disabled, it would hand the keyboard
    // on to the next control, and the pilot would not hear it turn into "Restore" or "Remove…".
    colourDestructive();
}

// "Sign Out" and "Remove…" undo what cannot be had back at once; they read in the theme's red.
void AccountTab::colourDestructive()
{
    const Theme theme = Theme::of(this);
    for (QPushButton* button : {m_signOut, m_samplesButton}) {
        // A button not built yet is skipped.
        if (!button)
            continue;
        // Each button starts from the tab's own palette, which clears a red set earlier.
        QPalette palette = this->palette();
        // Sign Out is always red; the samples button is red only while it reads Remove…, so
        // turning into Restore gives back the plain colour.
        if (button == m_signOut || button->text() == u"Remove…"_s) {
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                palette.setColor(group, QPalette::ButtonText, theme.destructive);
        }
        button->setPalette(palette);
    }
}

void AccountTab::confirmRemoval()
{
    // One dialog at a time: a press while it is open does nothing, and its callback clears
    // m_confirm.
    if (m_confirm)
        return;
    // The count shapes the confirm button's wording; it is 0 when no status is known.
    const qint64 count = m_model->samples() ? m_model->samples()->count : 0;
    const QString title = u"Remove the sample flights?"_s;
    ConfirmDialog::Question question;
    question.title = title;
    question.message = u"The demo flights from Vistrane — and any clips on them — are removed. Stories keep their "
                       u"finished videos. You can restore the samples from here anytime."_s;
    question.confirm = SettingsText::removeSamplesButton(count);
    question.objectName = u"removeSamplesConfirmation"_s;
    question.confirmName = u"confirmRemove"_s;
    // The QPointer makes an answer that arrives after the tab is gone do nothing.
    m_confirm = ConfirmDialog::ask(this, question, [self = QPointer<AccountTab>(this)](bool confirmed) {
        if (!self)
            return;
        self->m_confirm = nullptr;
        if (confirmed)
            self->m_model->removeSampleFlights();
    });
}

bool AccountTab::event(QEvent* event)
{
    // A window brought forward from the menu while open behind shows no tab anew; its activation reaches the tab
    // on top, and only that one.
    if (event->type() == QEvent::WindowActivate && isVisible() && !m_model->refreshing())
        m_model->startRefresh();
    return QWidget::event(event);
}

void AccountTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show starts a refresh, replacing any one still running.
    m_model->startRefresh();
}

void AccountTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only the refresh is cancelled; a test or sample change carries on.
    m_model->cancelRefresh();
}

void AccountTab::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // A theme switch restyles the form, reapplies the red and recolours the result text for
        // the new theme.
        SettingsForm::restyle(this);
        colourDestructive();
        update();
    }
}
