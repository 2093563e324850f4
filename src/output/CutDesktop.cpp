// The desktop side of the cut window's model: folder panels and showing files in the file manager.
#include "output/CutFlowModel.h"

#include "app/DialogFolders.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<std::optional<QString>> folderPanel(QString message, bool canCreateFolders)
{
    // A window-modal panel awaited by its signal: no nested event loop.
    // The panel that may create folders picks where cuts go; the other where the originals are.
    const QString purpose = canCreateFolders ? u"output.cutDestination"_s : u"output.originals"_s;
    auto* dialog = new QFileDialog(QApplication::activeWindow(), message, DialogFolders::start(purpose));
    QPointer<QFileDialog> guard(dialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::ReadOnly, !canCreateFolders);
    dialog->setLabelText(QFileDialog::Accept, u"Choose"_s);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    // Deleted here, not on close: one deleted on close is gone before the queued resumption of this coroutine.
    const std::optional<int> result = co_await qCoro(dialog, &QDialog::finished);
    if (!guard)
        co_return std::nullopt;
    const QStringList picked = result && *result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    if (picked.isEmpty())
        co_return std::nullopt;
    DialogFolders::remember(purpose, picked.constFirst());
    co_return picked.constFirst();
}

// The file manager's own "show this item" call; without a file manager that answers it, the folder opens.
void showInFileManager(const QString& path)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
                                       u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QString folder = QFileInfo(path).isDir() ? path : QFileInfo(path).path();
    auto openFolder = [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [watcher, openFolder] {
        if (watcher->isError())
            openFolder();
        watcher->deleteLater();
    });
}

} // namespace

CutFlowModel::Desktop CutFlowModel::Desktop::system()
{
    return {folderPanel, showInFileManager};
}
