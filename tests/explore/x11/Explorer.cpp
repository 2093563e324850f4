/*
 * Drives the application with seeded random pilot actions and checks its state between them. The
 * constructor installs a Qt message handler and ties a single-shot timer to tick. run starts that
 * timer and spins an event loop until tick sets m_finished. Each tick first runs check on the last
 * action, then rearms the timer and calls act, which sends input to an open popup, a modal dialog
 * or a chosen window, or changes the library on the server. Every choice draws from the one
 * generator m_random, so a run depends on the seed and on the order and number of roll and chance
 * calls.
 */
#include "Explorer.h"

#include "app/MainWindow.h"
#include "kit/SectionedGrid.h"
#include "kit/ThemeManager.h"
#include "library/AppModel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QFileDialog>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkReply>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cstdio>

namespace {

// Qt's message handler is a plain function, so it reaches the live explorer through this pointer.
// The constructor sets it and the destructor clears it, so only one explorer at a time receives
// the messages.
Explorer* current = nullptr;

// Qt's words for faults of the program, not of the environment: a connection to nothing, a repaint inside a
// repaint, a widget deleted inside its own event, an object made or a timer touched from the wrong thread.
const char* const faultWords[] = {
    "QObject::connect",
    "QObject::disconnect",
    "Recursive repaint",
    "Cannot create children for a parent that is in a different thread",
    "deleted directly",
    "Timers cannot be",
    "Socket notifiers cannot be",
    "QPainter::begin: A paint device can only be painted by one painter at a time",
    "QWidget::setParent: New parent",
    "QMetaObject::invokeMethod: No such method",
};

// Texts of controls the explorer leaves alone, by mouse or by key: signing out (the account's "Sign Out", the
// gallery's error view's "Log out") or quitting ends the walk for every later step, since the sign-in screen needs
// typing that random clicks do not do.
const char* const avoided[] = {"Sign Out", "Log out", "Quit"};
// Controls known by name: the sign-in screen's website link leads to whatever server was typed, off the machine.
const char* const avoidedNames[] = {"visitWebsite"};

// Matching is by case-sensitive substring: "Sign Out of this account" is avoided, while "sign out"
// in lower case is not.
bool isAvoided(const QString& text)
{
    for (const char* word : avoided) {
        if (text.contains(QLatin1StringView(word)))
            return true;
    }
    return false;
}

// A click that its target leaves goes on to the target's parent, and so on up: a control laid over a button (the
// focus ring over the focused one) passes its clicks to that button. So a widget is avoided with its ancestors.
bool isAvoided(const QWidget* widget)
{
    // The walk stops after testing the window itself, so a dialog is not avoided because of the
    // main window that owns it.
    for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        for (const char* name : avoidedNames) {
            if (widget->objectName() == QLatin1StringView(name))
                return true;
        }
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        if (button && isAvoided(button->text()))
            return true;
    }
    return false;
}

// isVisibleTo is measured against the window, not the screen. An empty visibleRegion means the
// widget is fully covered or clipped. The size limit drops slivers: a 2×100 widget is never a
// target.
bool visibleIn(const QWidget* widget, const QWidget* window)
{
    return widget->isVisibleTo(window) && widget->isEnabled() && !widget->visibleRegion().isEmpty() &&
           widget->width() > 2 && widget->height() > 2;
}

} // namespace

// The seed feeds the Mersenne Twister directly, so equal seeds give equal draws.
Explorer::Explorer(TestSupport::AppUnderTest& app, quint32 seed, int steps, ExploreWeights weights)
    : m_app(app), m_seed(seed), m_steps(steps), m_weights(weights), m_random(seed)
{
    current = this;
    // The previous handler is kept, so onMessage can pass every message on and the destructor can
    // restore it.
    m_previousHandler = qInstallMessageHandler(&Explorer::onMessage);
    // Single-shot, so tick decides when the next step is due and can stop the chain by not
    // restarting it.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Explorer::tick);
}

Explorer::~Explorer()
{
    // The previous handler is put back before current is cleared, so the static handler no longer
    // runs once this object is gone.
    qInstallMessageHandler(m_previousHandler);
    current = nullptr;
}

// A matching message is only stored here. check turns it into the fault on the next tick, so the
// step that caused it is reported.
void Explorer::onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (current) {
        for (const char* word : faultWords) {
            if (message.contains(QLatin1StringView(word)))
                current->m_faultMessages << message;
        }
        // Forwarding is independent of matching, so every message still reaches the earlier
        // handler's output.
        if (current->m_previousHandler)
            current->m_previousHandler(type, context, message);
    }
}

bool Explorer::avoids(const QWidget* widget)
{
    return isAvoided(widget);
}

// m_finished can be set inside a nested loop, such as a menu's exec, where quitting this loop
// would not return yet. So a 20 ms poll keeps closing menus and dialogs until control comes back
// here.
QString Explorer::run()
{
    QEventLoop loop;
    // If the explorer is destroyed while this loop runs, the loop quits instead of waiting for a
    // flag that will never be set.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer poll;
    // The walk may end inside a menu's or a dialog's own loop, which runs inside an action's handler: close what
    // is open, again on every poll, until every nested loop has returned, and only then leave.
    auto closeOpen = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && (qobject_cast<QMenu*>(widget) || qobject_cast<QDialog*>(widget)))
                widget->close();
        }
    };
    connect(&poll, &QTimer::timeout, &loop, [this, &loop, closeOpen] {
        if (m_finished) {
            closeOpen();
            loop.quit();
        }
    });
    // The poll starts first, and the first step is due after 300 ms. That delay gives the windows
    // time to show.
    poll.start(20);
    m_timer.start(300);
    loop.exec();
    // Closes anything opened between the last poll and the loop's end, so no menu or dialog
    // outlives the walk.
    closeOpen();
    return m_fault;
}

void Explorer::log(const QString& what) const
{
    // Flushing right away makes the step that a crash interrupted the last line in the output.
    std::fprintf(stderr, "explore seed %u step %d: %s\n", m_seed, m_step, qPrintable(what));
    std::fflush(stderr);
}

// The check comes before the step count goes up, so a fault is blamed on the step just done. With
// steps = 3, ticks act as steps 1, 2 and 3, and a fourth tick checks step 3 and finishes.
void Explorer::tick()
{
    if (m_finished)
        return;
    check();
    // Once finished, the timer is not restarted, so no further tick comes; run's poll notices the
    // flag.
    if (!m_fault.isEmpty() || m_step >= m_steps) {
        m_finished = true;
        return;
    }
    ++m_step;
    // The next step is due however long this one's nested loops run.
    m_timer.start(60);
    act();
}

// The order of the checks sets which fault is reported: Qt fault messages, then sign-out, then
// stray URLs, then unreadable JSON. The first one found wins.
void Explorer::check()
{
    if (!m_faultMessages.isEmpty()) {
        m_fault = QStringLiteral("Qt warned of a fault after step %1: %2").arg(m_step).arg(m_faultMessages.join(u'\n'));
        return;
    }
    // Signed out, every later step would walk the sign-in screen alone.
    const AppModel& session = m_app.shell->session();
    // m_wasSignedIn keeps a walk that starts on the sign-in screen from counting as signed out.
    // Restoring a session is not counted as a sign-out either.
    if (session.loggedIn()) {
        m_wasSignedIn = true;
    } else if (m_wasSignedIn && !session.restoring()) {
        m_fault = QStringLiteral("step %1 signed out").arg(m_step);
        return;
    }
    // Only the first listed stray URL is named in the fault.
    if (const QList<QUrl> strays = m_app.urls.strays(); !strays.isEmpty()) {
        m_fault = QStringLiteral("step %1 opened %2, off the machine").arg(m_step).arg(strays.first().toString());
        return;
    }
    // The library on the server reads: every JSON file of it parses.
    QDirIterator it(m_app.root(), {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The staging and trash folders are skipped by a substring of the path.
        if (file.contains(QLatin1StringView("/staging/")) || file.contains(QLatin1StringView("/trash/")))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue; // replaced in this moment: the next check reads it
        // The parsed document is discarded; only the error code matters here.
        QJsonParseError error{};
        QJsonDocument::fromJson(f.readAll(), &error);
        if (error.error != QJsonParseError::NoError) {
            m_fault = QStringLiteral("after step %1, %2 does not parse: %3").arg(m_step).arg(file, error.errorString());
            return;
        }
    }
}

// Gives, for example, `QPushButton "ok" 'OK' in QDialog "Save"`. "(gone)" covers a QPointer whose
// target was deleted before logging.
QString Explorer::describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(gone)");
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(widget->objectName());
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        text += QStringLiteral(" '%1'").arg(button->text());
    if (widget->window() && widget->window() != widget)
        text +=
            QStringLiteral(" in %1 \"%2\"")
                .arg(QString::fromLatin1(widget->window()->metaObject()->className()), widget->window()->windowTitle());
    return text;
}

// Popups are left out here because act handles them first, through activePopupWidget.
QList<QWidget*> Explorer::windows() const
{
    QList<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() != Qt::ToolTip && widget->windowType() != Qt::Desktop &&
            widget->windowType() != Qt::Popup)
            shown << widget;
    }
    // A stable order, so that a seed replays: by class and title, not by address.
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) {
        const QString ka = QString::fromLatin1(a->metaObject()->className()) + a->windowTitle();
        const QString kb = QString::fromLatin1(b->metaObject()->className()) + b->windowTitle();
        return ka < kb;
    });
    return shown;
}

// Returns null only when no window is shown; act then opens a new main window.
QWidget* Explorer::pickWindow()
{
    const QList<QWidget*> shown = windows();
    if (shown.isEmpty())
        return nullptr;
    // The main window is where the pilot mostly is; the import, cut and settings windows are visited.
    QList<QWidget*> mains;
    for (QWidget* window : shown) {
        if (qobject_cast<MainWindow*>(window))
            mains << window;
    }
    // 70% of picks go to a main window. The other 30% come from all shown windows, main windows
    // included.
    if (!mains.isEmpty() && chance(70))
        return mains.at(roll(int(mains.size())));
    return shown.at(roll(int(shown.size())));
}

// The list holds repeats on purpose, and each repeat is an extra chance to be picked. A plain
// QPushButton appears twice (interactive, button). A QToolButton with a menu appears three times.
// A scroll area's viewport gets four extra entries.
QList<QWidget*> Explorer::targets(QWidget* window, bool anyLeaf) const
{
    QList<QWidget*> found;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Top-level children are skipped; they are walked as windows of their own.
        if (!visibleIn(widget, window) || widget->isWindow() || isAvoided(widget))
            continue;
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        const qsizetype children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
        // The application's own painted controls (segmented rows, chips, cards) take clicks without saying so.
        const bool ownPainted = widget->metaObject()->className()[0] != 'Q' && children <= 2;
        const bool interactive = button || qobject_cast<QTabBar*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
                                 qobject_cast<QLineEdit*>(widget) ||
                                 qobject_cast<QAbstractItemView*>(widget->parentWidget()) ||
                                 (widget->focusPolicy() & Qt::ClickFocus) || widget->hasMouseTracking() ||
                                 widget->cursor().shape() == Qt::PointingHandCursor || ownPainted;
        // With anyLeaf, every widget without child widgets is also a target, even one that shows
        // no sign of taking input.
        if (interactive || (anyLeaf && children == 0))
            found << widget;
        // Content (grids of cards, lists, the map) and buttons, above all those with a menu, are where a pilot's
        // clicks mostly go.
        if (widget->objectName() == QLatin1StringView("qt_scrollarea_viewport") || widget->inherits("TileMapView") ||
            QLatin1StringView(widget->metaObject()->className()).contains(QLatin1StringView("Segment")))
            found << widget << widget << widget << widget;
        if (button)
            found << widget;
        if (button && (ownPainted || (qobject_cast<QToolButton*>(widget) && static_cast<QToolButton*>(widget)->menu())))
            found << widget;
    }
    return found;
}

// A popup grabs all input, so it is handled first. A modal dialog blocks the other windows, so it
// comes next. Only with neither open is a window picked.
void Explorer::act()
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        actOnPopup(popup);
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // Only the dialog takes input; the windows it blocks do not.
        if (qobject_cast<QMessageBox*>(modal) || qobject_cast<QFileDialog*>(modal) || chance(25)) {
            actOnDialog(modal);
            return;
        }
        // A sheet: mostly worked in, now and then dismissed.
        if (chance(20)) {
            log(QStringLiteral("Escape on %1").arg(describe(modal)));
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        // Each chance call draws from the generator, so even a branch that is not taken changes
        // the later draws.
        chance(60) ? click(modal) : key(modal);
        return;
    }
    QWidget* window = pickWindow();
    if (!window) {
        log(QStringLiteral("no window: a new main window"));
        m_app.app().newMainWindow();
        return;
    }
    // With the default weights the total is 94. For r = 20, subtracting 12 leaves 8, and
    // subtracting 40 gives −32, so click runs. The weights must sum to at least one, since roll
    // needs n ≥ 1.
    const int total = m_weights.card + m_weights.click + m_weights.key + m_weights.drag + m_weights.wheel +
                      m_weights.resize + m_weights.theme + m_weights.library;
    int r = roll(total);
    if ((r -= m_weights.card) < 0)
        card(window);
    else if ((r -= m_weights.click) < 0)
        click(window);
    else if ((r -= m_weights.key) < 0)
        key(window);
    else if ((r -= m_weights.drag) < 0)
        drag(window);
    else if ((r -= m_weights.wheel) < 0)
        wheel(window);
    else if ((r -= m_weights.resize) < 0)
        resize(window);
    else if ((r -= m_weights.theme) < 0)
        theme();
    else
        changeLibrary();
}

void Explorer::press(QWidget* widget, Qt::MouseButton button, QPoint at, bool twice)
{
    // A widget deleted inside the handling of its own click corrupts memory some steps later, far from its
    // cause: deleting it later (deleteLater) is the sound way. Unless other steps ran meanwhile in a nested loop
    // (a menu's exec), a target gone when the click returns was deleted inside it.
    const QPointer<QWidget> target(widget);
    const QString what = describe(widget);
    // If a nested loop ran later steps during the click, m_step has moved on and a deletion is not
    // blamed on this click.
    const int step = m_step;
    if (twice)
        QTest::mouseDClick(widget, button, {}, at);
    else
        QTest::mouseClick(widget, button, {}, at);
    if (!target && m_step == step)
        m_faultMessages << QStringLiteral("%1 was deleted inside its own click").arg(what);
}

void Explorer::actOnPopup(QWidget* popup)
{
    // Only a QMenu's actions can be chosen directly. Any other popup is searched for targets like
    // a window.
    auto* menu = qobject_cast<QMenu*>(popup);
    QList<QAction*> actions;
    if (menu) {
        for (QAction* action : menu->actions()) {
            if (action->isVisible() && action->isEnabled() && !action->isSeparator() && !isAvoided(action->text()))
                actions << action;
        }
    }
    if (menu && !actions.isEmpty() && chance(85)) {
        QAction* action = actions.at(roll(int(actions.size())));
        log(QStringLiteral("menu item '%1'").arg(action->text()));
        // A menu item is clicked at the centre of its geometry, so the menu's own mouse handling
        // triggers it.
        press(menu, Qt::LeftButton, menu->actionGeometry(action).center());
        return;
    }
    if (!menu && chance(70)) {
        const QList<QWidget*> inside = targets(popup, false);
        if (!inside.isEmpty()) {
            QPointer<QWidget> target = inside.at(roll(int(inside.size())));
            log(QStringLiteral("click in popup: %1").arg(describe(target)));
            press(target, Qt::LeftButton, somewhere(target));
            return;
        }
    }
    log(QStringLiteral("Escape on popup %1").arg(describe(popup)));
    // Reached when the menu has no usable action, when a chance fails, or when a non-menu popup
    // has no targets.
    QTest::keyClick(popup, Qt::Key_Escape);
}

void Explorer::actOnDialog(QWidget* dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        QList<QAbstractButton*> buttons = box->buttons();
        // Avoided buttons are removed. If none are left, Escape answers the box.
        buttons.removeIf([](const QAbstractButton* button) { return isAvoided(button); });
        if (!buttons.isEmpty() && chance(85)) {
            QAbstractButton* button = buttons.at(roll(int(buttons.size())));
            log(QStringLiteral("answer \"%1\": '%2'").arg(box->text().left(60), button->text()));
            press(button, Qt::LeftButton, button->rect().center());
        } else {
            log(QStringLiteral("Escape on \"%1\"").arg(box->text().left(60)));
            QTest::keyClick(box, Qt::Key_Escape);
        }
        return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
        // Without the file-name field the path cannot be entered, so the dialog is cancelled.
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name || chance(30)) {
            log(QStringLiteral("cancel file dialog \"%1\"").arg(files->windowTitle()));
            QTest::keyClick(files, Qt::Key_Escape);
            return;
        }
        QString path;
        // The path depends on the dialog's mode. A save goes to saved/copy-N.mp4, where N is the
        // step. A folder choice gets the card or a new cut-N folder. An open gets a video from the
        // card.
        if (files->acceptMode() == QFileDialog::AcceptSave)
            path = m_app.path(QStringLiteral("saved/copy-%1.mp4").arg(m_step));
        else if (files->fileMode() == QFileDialog::Directory)
            path = chance(50) ? m_app.card() : m_app.path(QStringLiteral("cut-%1").arg(m_step));
        else {
            QDirIterator videos(m_app.card(), {QStringLiteral("*.MP4"), QStringLiteral("*.LRF")}, QDir::Files,
                                QDirIterator::Subdirectories);
            QStringList found;
            while (videos.hasNext())
                found << videos.next();
            // The sort fixes the order for roll, since QDirIterator's order is not guaranteed.
            // With no videos found, the card folder itself is given.
            found.sort();
            path = found.isEmpty() ? m_app.card() : found.at(roll(int(found.size())));
        }
        // For a save, the file's parent folder is made, otherwise the path itself, so the dialog
        // finds an existing location.
        QDir().mkpath(files->acceptMode() == QFileDialog::AcceptSave ? QFileInfo(path).path() : path);
        log(QStringLiteral("file dialog \"%1\": %2").arg(files->windowTitle(), path));
        // Pasted rather than typed: typing opens the completer's popup over the field at every letter.
        name->setFocus();
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        return;
    }
    log(QStringLiteral("Escape on dialog %1").arg(describe(dialog)));
    QTest::keyClick(dialog, Qt::Key_Escape);
}

void Explorer::click(QWidget* window)
{
    // 10% of the time, childless leaves join the targets.
    const QList<QWidget*> found = targets(window, chance(10));
    if (found.isEmpty()) {
        log(QStringLiteral("nothing to click in %1").arg(describe(window)));
        return;
    }
    QPointer<QWidget> target = found.at(roll(int(found.size())));
    // Buttons and sliders are clicked at their centre, where a hit is sure. Other widgets get a
    // random point inside them.
    const bool centre = qobject_cast<QAbstractButton*>(target.data()) || qobject_cast<QAbstractSlider*>(target.data());
    const QPoint at = centre ? target->rect().center() : somewhere(target);
    // Rolls 0–11 right-click (12%), 12–21 double-click (10%), and the rest are plain left clicks.
    const int kind = roll(100);
    if (kind < 12) {
        log(QStringLiteral("right-click %1 at %2,%3").arg(describe(target)).arg(at.x()).arg(at.y()));
        press(target, Qt::RightButton, at);
        // A context menu asked for with the mouse arrives as its own event.
        if (target) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
            QApplication::sendEvent(target, &event);
        }
    } else if (kind < 22) {
        log(QStringLiteral("double-click %1 at %2,%3").arg(describe(target)).arg(at.x()).arg(at.y()));
        press(target, Qt::LeftButton, at, true);
    } else {
        log(QStringLiteral("click %1 at %2,%3").arg(describe(target)).arg(at.x()).arg(at.y()));
        press(target, Qt::LeftButton, at);
    }
}

// Tiles come from every visible SectionedGrid in the window. Without any, the step becomes a plain
// click.
void Explorer::card(QWidget* window)
{
    QList<QPair<SectionedGrid*, SectionedGrid::Index>> tiles;
    for (SectionedGrid* grid : window->findChildren<SectionedGrid*>()) {
        if (!visibleIn(grid, window))
            continue;
        for (const SectionedGrid::Index& index : grid->visibleTiles())
            tiles.append({grid, index});
    }
    if (tiles.isEmpty()) {
        click(window);
        return;
    }
    const auto& [grid, index] = tiles.at(roll(int(tiles.size())));
    QWidget* viewport = grid->viewport();
    // The click goes to the grid's viewport, at the centre of the chosen tile's rectangle.
    const QPoint at = grid->tileRect(index).center().toPoint();
    if (chance(20)) {
        log(QStringLiteral("right-click card %1/%2 of %3").arg(index.section).arg(index.item).arg(describe(grid)));
        press(viewport, Qt::RightButton, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
    } else {
        log(QStringLiteral("click card %1/%2 of %3").arg(index.section).arg(index.item).arg(describe(grid)));
        press(viewport, Qt::LeftButton, at);
    }
}

void Explorer::key(QWidget* window)
{
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    };
    // Ctrl+R is listed twice, so it is drawn 2 times in 16.
    static const Key keys[] = {
        {Qt::Key_I, Qt::NoModifier, "i"},
        {Qt::Key_O, Qt::NoModifier, "o"},
        {Qt::Key_Return, Qt::NoModifier, "Return"},
        {Qt::Key_Escape, Qt::NoModifier, "Escape"},
        {Qt::Key_Space, Qt::NoModifier, "Space"},
        {Qt::Key_Tab, Qt::NoModifier, "Tab"},
        {Qt::Key_Left, Qt::NoModifier, "Left"},
        {Qt::Key_Right, Qt::NoModifier, "Right"},
        {Qt::Key_Up, Qt::NoModifier, "Up"},
        {Qt::Key_Down, Qt::NoModifier, "Down"},
        {Qt::Key_R, Qt::ControlModifier, "Ctrl+R"},
        {Qt::Key_R, Qt::ControlModifier, "Ctrl+R"},
        {Qt::Key_W, Qt::ControlModifier, "Ctrl+W"},
        {Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+I"},
        {Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+E"},
        {Qt::Key_Comma, Qt::ControlModifier, "Ctrl+,"},
    };
    // Closing the last main window would leave nothing to walk, so that case is skipped below.
    const Key& k = keys[roll(int(std::size(keys)))];
    // Closing the last main window leaves nothing to walk: the pilot would reopen it, which costs a step.
    if (k.key == Qt::Key_W && m_app.app().mainWindows().size() == 1 &&
        window == static_cast<QWidget*>(m_app.app().mainWindows().first())) {
        log(QStringLiteral("Ctrl+W passed over: the last main window"));
        return;
    }
    // The window is activated first, so window shortcuts such as Ctrl+R reach it.
    window->activateWindow();
    QPointer<QWidget> target = window->focusWidget() ? window->focusWidget() : window;
    // Space and Return press the button with the focus, which may be one the clicks leave alone.
    if ((k.key == Qt::Key_Space || k.key == Qt::Key_Return) && isAvoided(target)) {
        log(QStringLiteral("key %1 passed over: %2").arg(QLatin1StringView(k.name), describe(target)));
        return;
    }
    log(QStringLiteral("key %1 to %2").arg(QLatin1StringView(k.name), describe(target)));
    QTest::keyClick(target, k.key, k.modifiers);
}

// Buttons and line edits are left out, since a drag on them does little.
void Explorer::drag(QWidget* window)
{
    QList<QWidget*> found = targets(window, false);
    QList<QWidget*> preferred;
    for (QWidget* widget : found) {
        if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QLineEdit*>(widget))
            preferred << widget;
    }
    if (preferred.isEmpty()) {
        log(QStringLiteral("nothing to drag in %1").arg(describe(window)));
        return;
    }
    QPointer<QWidget> target = preferred.at(roll(int(preferred.size())));
    const QPoint from = somewhere(target);
    const QPoint to = somewhere(target);
    log(QStringLiteral("drag %1 from %2,%3 to %4,%5")
            .arg(describe(target))
            .arg(from.x())
            .arg(from.y())
            .arg(to.x())
            .arg(to.y()));
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4 && target; ++i) {
        // Four moves reach `to` in quarters. From 0,0 to 40,80 they are at 10,20, 20,40, 30,60 and
        // 40,80.
        const QPoint at = from + (to - from) * i / 4;
        // The button argument is NoButton, since a move presses nothing. The held-buttons argument
        // is LeftButton, so receivers see a drag.
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
    }
    // The release is sent only if the target survived the moves.
    if (target)
        QTest::mouseRelease(target, Qt::LeftButton, {}, to);
}

void Explorer::wheel(QWidget* window)
{
    const QList<QWidget*> found = targets(window, true);
    if (found.isEmpty())
        return;
    QPointer<QWidget> target = found.at(roll(int(found.size())));
    const QPoint at = somewhere(target);
    // 120 is one standard wheel notch. The amount is 1 to 3 notches, up or down with equal chance.
    const int amount = (chance(50) ? 1 : -1) * 120 * (1 + roll(3));
    // 80% vertical, 20% horizontal; 15% of wheels hold Ctrl.
    const QPoint delta = chance(80) ? QPoint(0, amount) : QPoint(amount, 0);
    const Qt::KeyboardModifiers modifiers = chance(15) ? Qt::ControlModifier : Qt::NoModifier;
    log(QStringLiteral("wheel %1,%2 on %3").arg(delta.x()).arg(delta.y()).arg(describe(target)));
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), delta, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void Explorer::resize(QWidget* window)
{
    // The minimum is raised to at least 1×1. 40% of the time the window is shrunk to it.
    QSize size = window->minimumSize().expandedTo(QSize(1, 1));
    if (chance(60))
        size = QSize(size.width() + roll(1600 - qMin(1599, size.width())),
                     size.height() + roll(1000 - qMin(999, size.height())));
    log(QStringLiteral("resize %1 to %2x%3").arg(describe(window)).arg(size.width()).arg(size.height()));
    window->resize(size);
}

void Explorer::theme()
{
    const ThemePref prefs[] = {ThemePref::system, ThemePref::cockpit, ThemePref::field};
    const ThemePref pref = prefs[roll(3)];
    // The theme is logged as its enum number.
    log(QStringLiteral("theme %1").arg(int(pref)));
    m_app.shell->themes().setPref(pref);
}

void Explorer::changeLibrary()
{
    ++m_libraryChanges;
    // Flight folders are sorted, so roll picks the same one on a replay.
    QStringList flights = QDir(m_app.root() + QStringLiteral("/flights")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    flights.sort();
    const QStringList stories = QDir(m_app.root() + QStringLiteral("/projects")).entryList({QStringLiteral("*.json")});
    // 0 deletes a flight, 1 hides or unhides one, and 2 deletes a story. When the chosen case
    // cannot apply, for example 0 with a single flight, control falls through to deleting a story.
    const int what = roll(3);
    // Through a client of its own, as another device of the pilot's would.
    auto send = [this](const QByteArray& verb, const QString& path, const QByteArray& body) {
        QNetworkRequest request(QUrl(m_app.base + path));
        request.setRawHeader("Authorization", "Bearer " + m_app.token.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = m_network.sendCustomRequest(request, verb, body);
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    };
    // At least one flight is always left behind.
    if (what == 0 && flights.size() > 1) {
        const QString id = flights.at(roll(int(flights.size())));
        log(QStringLiteral("behind the app: delete flight %1").arg(id));
        send("DELETE", QStringLiteral("/api/flights/") + id, {});
    } else if (what == 1 && !flights.isEmpty()) {
        const QString id = flights.at(roll(int(flights.size())));
        const bool hide = chance(60);
        log(QStringLiteral("behind the app: %1 flight %2")
                .arg(hide ? QStringLiteral("hide") : QStringLiteral("unhide"), id));
        // 60% hide and 40% unhide, sent to the flight's hidden entry as a JSON body.
        send("POST", QStringLiteral("/api/hidden/") + id, hide ? R"({"hidden":true})" : R"({"hidden":false})");
    } else if (!stories.isEmpty()) {
        const QString id = QFileInfo(stories.at(roll(int(stories.size())))).completeBaseName();
        log(QStringLiteral("behind the app: delete story %1").arg(id));
        send("DELETE", QStringLiteral("/api/projects/") + id, {});
    } else {
        log(QStringLiteral("behind the app: nothing left to change"));
    }
    // Mostly the pilot reloads afterwards; the change lands on the server a moment later.
    if (chance(70)) {
        QTimer::singleShot(50, this, [this] {
            const QList<MainWindow*> mains = m_app.app().mainWindows();
            if (mains.isEmpty() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
                return;
            QWidget* window = mains.first();
            window->activateWindow();
            log(QStringLiteral("key Ctrl+R after the change"));
            QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_R, Qt::ControlModifier);
        });
    }
}
