/*
 * Lets the user save a copy of a downloaded video somewhere they choose. saveShareFile asks the
 * Desktop for a destination, preset with the file's own name, and copies the file there through
 * copyReplacing. It then either shows the failure or announces where the copy went. copyReplacing
 * hands copyFile to a worker thread through QtConcurrent and turns the text it returns into a
 * thrown Error. Desktop::system wires in the real save dialog and a window-modal warning box.
 */
#include "output/SaveCopy.h"

#include "app/DialogFolders.h"
#include "app/FilePanel.h"
#include "core/Error.h"
#include "kit/Announce.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace SaveCopy {
namespace {

const QString savePurpose = u"output.save"_s;

// The dialog starts in the folder DialogFolders keeps for savePurpose, falling back to the videos
// folder, and FilePanel::runForOne yields the chosen path or none; the same key goes to both.
QCoro::Task<std::optional<QString>> savePanel(QPointer<QWidget> parent, QString suggestedName)
{
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(DialogFolders::start(savePurpose, DialogFolders::videosFolder()));
    dialog->selectFile(suggestedName);
    return FilePanel::runForOne(dialog, savePurpose);
}

void failureAlert(QPointer<QWidget> parent, QString message)
{
    auto* box = new QMessageBox(QMessageBox::Warning, u"Couldn’t save the video"_s, message, QMessageBox::Ok,
                                parent ? parent->window() : nullptr);
    // Opened with open() rather than exec(), so this returns at once and the box deletes itself
    // when dismissed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// Runs on a worker thread; returns the failure's text, empty on success.
QString copyFile(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return u"Couldn’t read %1: %2"_s.arg(QFileInfo(source).fileName(), in.errorString());
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return u"Couldn’t write %1: %2"_s.arg(destination, out.errorString());
    QByteArray chunk;
    // Reads 1 MiB (1 << 20 bytes) at a time; an empty read ends the loop both at end of file and
    // on a read error, which is why the error is checked after the loop.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        // A short write cancels, so the temporary file is dropped and the destination is left as
        // it was.
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return u"Couldn’t write %1: %2"_s.arg(destination, out.errorString());
        }
    }
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return u"Couldn’t read %1: %2"_s.arg(QFileInfo(source).fileName(), in.errorString());
    }
    // Only commit() replaces the destination; until then the data sits in QSaveFile's temporary
    // file.
    if (!out.commit())
        return u"Couldn’t write %1: %2"_s.arg(destination, out.errorString());
    // An empty string is the success signal copyReplacing tests for.
    return {};
}

} // namespace

Desktop Desktop::system()
{
    return {savePanel, failureAlert};
}

QCoro::Task<void> copyReplacing(QString source, QString destination)
{
    // Awaiting the future suspends this coroutine until the worker finishes, leaving the calling
    // thread free meanwhile.
    const QString failure = co_await QtConcurrent::run(copyFile, source, destination);
    if (!failure.isEmpty())
        throw Error(failure);
}

QCoro::Task<void> saveShareFile(QPointer<QWidget> parent, ShareFile file, Desktop desktop)
{
    const QString name = QFileInfo(file.path).fileName();
    // For example, a download at …/clip.mp4 presets the dialog with clip.mp4.
    const std::optional<QString> destination = co_await desktop.askDestination(parent, name);
    // Cancelling (no value) and an empty path both end quietly, without a copy or an alert.
    if (!destination || destination->isEmpty())
        co_return;
    try {
        co_await copyReplacing(file.path, *destination);
    } catch (const Error& error) {
        desktop.showFailure(parent, error.message());
        co_return;
    }
    // The panel is gone and nothing on screen shows where the copy went: it is said.
    if (parent)
        Announce::say(parent, u"Saved to "_s + QDir::toNativeSeparators(*destination));
}

} // namespace SaveCopy
