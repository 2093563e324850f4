#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

// A downloaded story video waiting to be saved: a fresh id for every download, so that downloading the same
// video twice hands it over twice.
struct ShareFile {
    QUuid id = QUuid::createUuid();
    QString path; // in the download folder
};

// Saving a copy of a downloaded video where the pilot picks.
namespace SaveCopy {

// The desktop side: the save dialog and the alert of a failed copy. Tests answer both.
struct Desktop {
    // A save dialog preset with the name; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QPointer<QWidget> parent, QString suggestedName)> askDestination;
    std::function<void(QPointer<QWidget> parent, QString message)> showFailure;
    static Desktop system();
};

// Copies `source` to `destination` through a file beside it that replaces the destination only once it is
// complete, so a failed copy leaves what was there untouched. Works off the main thread; throws Error.
QCoro::Task<void> copyReplacing(QString source, QString destination);

// Asks where to save the file (the dialog preset with its name), then copies it there; a failed copy is shown.
// The downloaded file stays where it is.
QCoro::Task<void> saveShareFile(QPointer<QWidget> parent, ShareFile file, Desktop desktop = Desktop::system());

} // namespace SaveCopy
