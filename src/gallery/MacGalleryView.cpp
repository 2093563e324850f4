/*
 * Builds and drives the flights section as two nested stacks: m_pages holds the gallery page and
 * at most one destination (player or story editor), while m_content on the gallery page switches
 * between the loading view, the error view, the card grid and a map made on first use.
 * Construction builds only the loading shell and connects the model; buildContent makes the
 * heavier widgets the first time there are flights or an error to show. Model signals are routed
 * to updateContent, updateTitle or a follow or ask method, each of which reads the model's current
 * state and makes the widgets match it, so repeated calls are harmless. Each dialog is tracked in
 * its own QPointer slot, so a question has at most one box open, and finishing a box reports back
 * to the model.
 */
#include "gallery/MacGalleryView.h"
#include "app/FirstFrame.h"
#include "kit/Announce.h"
#include "kit/ConfirmDialog.h"

#include "core/Defaults.h"
#include "core/NotificationHub.h"
#include "gallery/GalleryCardGrid.h"
#include "gallery/GalleryFilterBar.h"
#include "gallery/GalleryModel.h"
#include "gallery/GalleryWidgets.h"
#include "kit/Announce.h"
#include "library/AppModel.h"
#include "library/UnitsPref.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// Wraps the session's model over the shared defaults and units preference; Log out calls the
// session's signOut through a QPointer, so a session destroyed before the button is pressed is
// skipped.
MacGalleryView::MacGalleryView(AppModel& session, GalleryScreens screens, QWidget* parent)
    : MacGalleryView(
          std::make_unique<GalleryModel>(session, Defaults::shared(), UnitsPref::shared()),
          [session = QPointer<AppModel>(&session)] {
              if (session)
                  session->signOut();
          },
          std::move(screens), parent)
{
}

MacGalleryView::MacGalleryView(std::unique_ptr<GalleryModel> model, std::function<void()> signOut,
                               GalleryScreens screens, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_signOut(std::move(signOut)), m_screens(std::move(screens))
{
    setObjectName(u"MacGalleryView"_s);
    build();
    // build must come first: connectModel's handlers and updateContent use m_filterSlot, m_content
    // and m_loadingView, which build creates.
    connectModel();
    // Picks the first page at once: with m_loadedOnce still false and no flights, this lands on
    // the loading view without building content.
    updateContent();
}

MacGalleryView::~MacGalleryView()
{
    // The widgets read the model while they go, and the model may still signal as its loads stop: it goes
    // last, and no longer speaks to this view.
    m_model->disconnect(this);
    // Members are destroyed after this body and child widgets only after that, in the QWidget
    // base; deleting the page stack here removes the grid and every other model reader while
    // m_model is still alive.
    delete m_pages;
}

// Makes only the shell: the page stack, the gallery page's column with the Refresh action and the
// empty filter slot, and the content stack holding the loading view.
void MacGalleryView::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    m_galleryPage = new QWidget(m_pages);
    m_galleryPage->setObjectName(u"galleryPage"_s);
    m_pages->addWidget(m_galleryPage);
    auto* column = new QVBoxLayout(m_galleryPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_refresh = new QAction(u"Refresh"_s, m_galleryPage);
    m_refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // Only while the gallery page is on screen: not under the player, not in another section.
    m_refresh->setShortcutContext(Qt::WindowShortcut);
    m_galleryPage->addAction(m_refresh);
    // The statistics row is handed this same action, so its button and Ctrl+R both reload the
    // model.
    connect(m_refresh, &QAction::triggered, m_model.get(), &GalleryModel::reload);

    // The filter bar's place.
    m_filterSlot = new QWidget(m_galleryPage);
    m_filterSlot->setObjectName(u"filterBarSlot"_s);
    auto* slotLayout = new QVBoxLayout(m_filterSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    // The slot comes first in the column; buildContent inserts the statistics row right after it
    // and appends the selection bar at the end.
    column->addWidget(m_filterSlot);

    m_content = new QStackedWidget(m_galleryPage);
    // Stretch 1 gives the content stack all the height that the filter slot, statistics row and
    // selection bar leave.
    column->addWidget(m_content, 1);
    m_loadingView = new QWidget(m_content);
    m_loadingView->setObjectName(u"loadingView"_s);
    auto* loading = new QHBoxLayout(m_loadingView);
    // Equal stretches on both sides centre the spinner and its text horizontally.
    loading->addStretch(1);
    loading->addWidget(new BusyIndicator(16, GalleryWidgets::spinnerLook(&Theme::muted), m_loadingView));
    auto* loadingText = new QLabel(u"Loading…"_s, m_loadingView);
    loadingText->setObjectName(u"loadingText"_s);
    loading->addWidget(loadingText);
    loading->addStretch(1);
    m_content->addWidget(m_loadingView);
}

// m_grid doubles as the built flag: whenever it is set, the filter bar, statistics row, error view
// and selection bar exist too.
void MacGalleryView::buildContent()
{
    if (m_grid)
        return;
    // The gallery page's layout is the QVBoxLayout made in build, which is what makes this cast
    // valid.
    auto* column = static_cast<QVBoxLayout*>(m_galleryPage->layout());
    auto* filterBar = new GalleryFilterBar(*m_model, m_filterSlot);
    filterBar->setOpensOnShow(m_screens.openFilters);
    setFilterBar(filterBar);

    m_stats = new GalleryStatsRow(*m_model, m_refresh, m_galleryPage);
    // Inserting at the slot's index plus one puts the row directly under the filter bar rather
    // than after the content stack.
    column->insertWidget(column->indexOf(m_filterSlot) + 1, m_stats);

    m_errorView = new GalleryErrorView(m_content);
    m_content->addWidget(m_errorView);
    connect(m_errorView, &GalleryErrorView::retry, m_model.get(), &GalleryModel::reload);
    // m_signOut can be an empty std::function when the model constructor is given one; the check
    // then makes Log out do nothing.
    connect(m_errorView, &GalleryErrorView::logOut, this, [this] {
        if (m_signOut)
            m_signOut();
    });
    m_grid = new GalleryCardGrid(*m_model, m_content);
    m_content->addWidget(m_grid);

    m_selectionBar = new GallerySelectionBar(*m_model, m_galleryPage);
    column->addWidget(m_selectionBar);
}

void MacGalleryView::setFilterBar(QWidget* bar)
{
    // addWidget reparents the bar into m_filterSlot, which then owns it.
    m_filterSlot->layout()->addWidget(bar);
}

void MacGalleryView::connectModel()
{
    GalleryModel* model = m_model.get();
    // Flights, error, settings, loading and selection changes all go to updateContent, which
    // recomputes the whole content state each time.
    for (const auto signal :
         {&GalleryModel::flightsChanged, &GalleryModel::errorChanged, &GalleryModel::settingsChanged})
        connect(model, signal, this, &MacGalleryView::updateContent);
    connect(model, &GalleryModel::loadingChanged, this, &MacGalleryView::updateContent);
    connect(model, &GalleryModel::selectingChanged, this, &MacGalleryView::updateContent);
    connect(model, &GalleryModel::showHiddenChanged, this, &MacGalleryView::updateTitle);
    // The opened flight and the auto-open story share the one destination; each follow method
    // closes it only when the other has nothing open.
    connect(model, &GalleryModel::openedChanged, this, &MacGalleryView::followOpened);
    connect(model, &GalleryModel::autoOpenChanged, this, &MacGalleryView::followAutoOpen);
    // These handlers open or close a dialog to mirror whether the model has a question pending.
    connect(model, &GalleryModel::deletingFlightChanged, this, &MacGalleryView::askDelete);
    connect(model, &GalleryModel::askReelLengthChanged, this, &MacGalleryView::askReelLength);
    connect(model, &GalleryModel::deleted, this, [this] { Announce::say(this, u"Flight deleted"_s); });
    // The card comes back without a word on screen; a reader, who heard it go, hears that it did not.
    connect(model, &GalleryModel::hideRefused, this, [this](const QString&, bool hide) {
        Announce::say(this, hide ? u"Couldn't hide the flight"_s : u"Couldn't unhide the flight"_s);
    });
    // Both error alerts go through showAlert, each with its own QPointer slot, so one error's box
    // never blocks the other's.
    connect(model, &GalleryModel::deleteErrorChanged, this, [this] {
        showAlert(
            u"deleteFailedAlert"_s, u"Delete Flight"_s, m_model->deleteError(), [this] { m_model->clearDeleteError(); },
            m_deleteErrorBox);
    });
    connect(model, &GalleryModel::directErrorChanged, this, [this] {
        showAlert(
            u"autoDirectorAlert"_s, u"Auto-Director"_s, m_model->directError(), [this] { m_model->clearDirectError(); },
            m_directErrorBox);
    });
}

void MacGalleryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Refreshed on every show, so the window carries the gallery's title again when the section
    // comes back.
    updateTitle();
    // The gallery loads when it first comes on screen; coming back to it later does not load again.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        // At start-up the window shows "Loading…" first, even when the library answers before it is painted.
        m_model->holdResults(true);
        FirstFrame::after(this, m_model.get(), [model = m_model.get()] { model->holdResults(false); });
        // Runs with results held, so even an immediate answer stays unseen until the first frame
        // is out and updateContent has shown Loading….
        m_model->reload();
    }
}

void MacGalleryView::updateContent()
{
    const GalleryModel& model = *m_model;
    // Before the first load too (the view loads when it first shows).
    const bool firstLoad = (model.loading() || !m_loadedOnce) && model.flights().isEmpty();
    m_filterSlot->setVisible(!firstLoad);
    if (firstLoad) {
        // m_stats and m_selectionBar exist only once buildContent has run, which m_grid marks.
        if (m_grid) {
            m_stats->hide();
            m_selectionBar->hide();
        }
        m_content->setCurrentWidget(m_loadingView);
        return;
    }
    // Does nothing after its first run.
    buildContent();
    m_stats->show();
    // Done or Escape on the bar: the keyboard goes back to the cards rather than on to the window's first control.
    if (!model.selecting() && m_selectionBar->isAncestorOf(QApplication::focusWidget()))
        m_grid->setFocus(Qt::OtherFocusReason);
    m_selectionBar->setVisible(model.selecting());
    // The error view replaces the flights only while none are held; an error on a reload that
    // keeps earlier flights leaves the grid or map showing.
    if (model.error() && model.flights().isEmpty()) {
        m_errorView->setMessage(*model.error());
        // The failure takes the flights' place, away from the keyboard (a sign-in with a refused token lands here):
        // it is said as it comes, and again after each Retry that fails.
        if (m_content->currentWidget() != m_errorView)
            Announce::say(this, *model.error());
        m_content->setCurrentWidget(m_errorView);
    } else if (model.settings().layout == GalleryLayout::map) {
        // The map comes from the screens factory on first use and then stays in the stack, so
        // switching layouts back and forth reuses it.
        if (!m_map) {
            m_map = m_screens.map(*m_model);
            m_content->addWidget(m_map);
        }
        m_content->setCurrentWidget(m_map);
    } else {
        m_content->setCurrentWidget(m_grid);
    }
}

void MacGalleryView::updateTitle()
{
    // Leaves the title alone while a destination covers the gallery page or while the view is
    // hidden.
    if (isVisible() && m_pages->currentWidget() == m_galleryPage)
        window()->setWindowTitle(m_model->title());
}

void MacGalleryView::showDestination(QWidget* screen)
{
    closeDestination();
    m_destination = screen;
    m_pages->addWidget(screen);
    // Read before the switch: hiding the gallery page moves focus away, so afterwards this could
    // no longer tell whether the keyboard was in the view.
    const bool hadKeyboard = isAncestorOf(QApplication::focusWidget());
    m_pages->setCurrentWidget(screen);
    // The keyboard was on the gallery that is now gone: it goes to the screen's first control, not on to the
    // window's first one.
    if (hadKeyboard && !screen->isAncestorOf(QApplication::focusWidget())) {
        // Walks the focus chain from the screen round to itself and takes the first descendant
        // that accepts Tab focus and is visible and enabled; with none, focus stays where Qt put
        // it.
        for (QWidget* next = screen->nextInFocusChain(); next != screen; next = next->nextInFocusChain()) {
            if (screen->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isVisible() &&
                next->isEnabled()) {
                next->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
}

void MacGalleryView::closeDestination()
{
    if (!m_destination)
        return;
    QWidget* screen = m_destination;
    // Cleared before the switch, so destination() already reports none while the page change runs.
    m_destination.clear();
    m_pages->setCurrentWidget(m_galleryPage);
    m_pages->removeWidget(screen);
    // deleteLater rather than delete: this can run inside the screen's own close callback, for
    // example the player's close, which calls closeFlight and so comes back here through
    // openedChanged.
    screen->deleteLater();
    // Focus goes back to the cards once the gallery shows again.
    if (m_grid)
        m_grid->setFocus();
    updateTitle();
}

void MacGalleryView::followOpened()
{
    if (const std::optional<Flight>& flight = m_model->opened()) {
        // The player lives inside this view and goes before it.
        PlayerReports reports;
        reports.close = [this] { m_model->closeFlight(); };
        reports.clipsCounted = [this](const QString& flightId, int count) { m_model->setClipCount(flightId, count); };
        // Gone from the library: from every window's gallery too.
        reports.flightGone = [](const QString& flightId) { NotificationHub::shared().postFlightDeleted(flightId); };
        showDestination(m_screens.player(*flight, m_model->client(), std::move(reports)));
        return;
    }
    // With no flight opened, the destination is closed only when no auto-story editor holds it.
    if (!m_model->autoOpen())
        closeDestination();
}

void MacGalleryView::followAutoOpen()
{
    if (const std::optional<ProjectSummary>& summary = m_model->autoOpen()) {
        // The editor's close callback clears the model's auto-open, which signals back to this
        // method and closes the destination.
        showDestination(m_screens.storyEditor(*summary, m_model->client(), [this] { m_model->clearAutoOpen(); }));
        return;
    }
    if (!m_model->opened())
        closeDestination();
}

void MacGalleryView::askDelete()
{
    // No pending flight closes any open box; a box already open is left as it is.
    if (!m_model->deletingFlight()) {
        if (m_deleteBox)
            m_deleteBox->close();
        return;
    }
    if (m_deleteBox)
        return;
    ConfirmDialog::Question question;
    question.title = u"Delete this flight?"_s;
    question.message = m_model->deleteMessage();
    question.confirm = u"Delete Flight"_s;
    question.objectName = u"deleteConfirmation"_s;
    // Any way the dialog goes (a button, Escape, closing it) ends the question.
    m_deleteBox = ConfirmDialog::ask(this, question, [self = QPointer<MacGalleryView>(this)](bool confirmed) {
        // The QPointer catches a view destroyed before the dialog answered.
        if (!self)
            return;
        // Cleared before the model is told, so a deletingFlightChanged that confirmDelete or
        // cancelDelete emits finds no box and can ask again.
        self->m_deleteBox.clear();
        if (confirmed)
            self->m_model->confirmDelete();
        else
            self->m_model->cancelDelete();
    });
}

void MacGalleryView::askReelLength()
{
    if (!m_model->askReelLength()) {
        if (m_lengthBox)
            m_lengthBox->close();
        return;
    }
    if (m_lengthBox)
        return;
    const QString title = m_model->reelLengthTitle();
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::NoButton, this);
    box->setObjectName(u"reelLengthDialog"_s);
    box->setInformativeText(m_model->reelLengthMessage());
    // Each label maps to a target length in seconds: clicking Medium passes 60 to
    // chooseReelLength.
    const std::pair<QString, double> lengths[] = {
        {u"Short · about 30 seconds"_s, 30}, {u"Medium · about 1 minute"_s, 60}, {u"Long · about 2 minutes"_s, 120}};
    QHash<QAbstractButton*, double> targets;
    for (const auto& [label, seconds] : lengths)
        targets.insert(box->addButton(label, QMessageBox::AcceptRole), seconds);
    // Cancel is not in targets, so Cancel, Escape or closing the box all end in cancelReelLength.
    box->addButton(u"Cancel"_s, QMessageBox::RejectRole);
    // The box frees itself once closed, and m_lengthBox, a QPointer, then reads as null; window
    // modality blocks this window only.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // targets is captured by value because the local hash is gone by the time finished fires.
    connect(box, &QMessageBox::finished, this, [this, box, targets] {
        m_lengthBox.clear();
        if (targets.contains(box->clickedButton()))
            m_model->chooseReelLength(targets.value(box->clickedButton()));
        else
            m_model->cancelReelLength();
    });
    m_lengthBox = box;
    box->open();
}

// No message closes any alert open in slot; a message while a box is open leaves it; otherwise a
// warning box opens that, when finished, clears slot and calls dismissed.
void MacGalleryView::showAlert(const QString& name, const QString& title, const std::optional<QString>& message,
                               std::function<void()> dismissed, QPointer<QMessageBox>& slot)
{
    if (!message) {
        if (slot)
            slot->close();
        return;
    }
    if (slot)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    box->setInformativeText(*message);
    // As wide as a confirmation: a short message would leave the window too narrow for its own title.
    if (auto* heading = box->findChild<QLabel*>(u"qt_msgbox_label"_s))
        heading->setMinimumWidth(320);
    // With the only button in RejectRole, Escape dismisses the box the same way OK does.
    box->addButton(u"OK"_s, QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setObjectName(name);
    // slot is captured by reference: it is one of this view's QPointer members, and the box is
    // this view's child with this view as the connection's context, so the slot outlives the call.
    connect(box, &QMessageBox::finished, this, [&slot, dismissed] {
        slot.clear();
        dismissed();
    });
    slot = box;
    box->open();
}
