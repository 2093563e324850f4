#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>

class QMessageBox;
class QObject;
class QWidget;

// Hands web pages, mail messages and folders to the programs of the desktop, and learns whether one took them.
// Starting the desktop's opener is not enough: xdg-open starts even where no browser, mail program or file
// manager answers it, and only its exit status tells. So the opener is run here, with the address as its one
// argument, and what it ends with decides. An opener that keeps running (it waits for the browser it started)
// counts as soon as it ends; it never blocks anything meanwhile.
namespace LinkOpener {

// Calls `done` once, with true when the address was opened, false when no program took it (no opener, one
// that cannot start or that ends with a failure). Without xdg-open the desktop services of Qt are asked, whose
// answer is all there is then. `done` is not called once `context` is gone.
void open(const QUrl& url, QObject* context, std::function<void(bool opened)> done);

// The same as a task, for work that awaits the answer.
QCoro::Task<bool> opened(QUrl url);

// What to tell the pilot when nothing took the address.
struct Offer {
    QString title;   // the window's title: the command that failed ("Open in Browser")
    QString message; // what went wrong and what to do instead
    QString copyButton = QStringLiteral("Copy Link");
    QString copied; // put on the clipboard by the copy button; the address itself when empty
    // Called once the box has closed after its copy button put the text on the clipboard (a screen's own "copied"
    // note, heard only with the box gone).
    std::function<void()> afterCopy;
};

// Opens `url`; when nothing took it, a window-modal box on `parent` says so with `offer`'s texts, shows the
// address (selectable) and offers to copy it. At most one such box per parent at a time.
void openOrOffer(QWidget* parent, const QUrl& url, Offer offer);

// The box of `openOrOffer` for an address that something else failed to hand over (a folder no file manager
// showed), unless one already shows on `parent`.
void offer(QWidget* parent, const QUrl& url, Offer offer);

// The box of `openOrOffer` while it shows on `parent`, for whoever must find it.
QMessageBox* offerShowing(QWidget* parent);

} // namespace LinkOpener
