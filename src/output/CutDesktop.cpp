// The desktop side of the cut window's model: folder panels and showing files in the file manager.
#include "output/CutFlowModel.h"

#include "app/DialogFolders.h"
#include "app/FilePanel.h"

#include <QApplication>
#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<std::optional<QString>> folderPanel(QString message, bool canCreateFolders)
{
    // The panel that may create folders picks where cuts go; the other where the originals are.
    const QString purpose = canCreateFolders ? u"output.cutDestination"_s : u"output.originals"_s;
    auto* dialog = new QFileDialog(QApplication::activeWindow(), message, DialogFolders::start(purpose));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::ReadOnly, !canCreateFolders);
    dialog->setLabelText(QFileDialog::Accept, u"Choose"_s);
    return FilePanel::runForOne(dialog, purpose);
}

// The file manager's own "show this item" call; without a file manager that answers it, the folder is handed
// to whatever opens folders here. False when neither answered.
QCoro::Task<bool> showInFileManager(QString path)
{
    const QString folder = QFileInfo(path).isDir() ? path : QFileInfo(path).path();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
                                           u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
        co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
        const bool shown = !watcher->isError();
        watcher->deleteLater();
        if (shown)
            co_return true;
    }
    auto* opener = new QProcess(qApp);
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->start(u"xdg-open"_s, {folder});
    const bool started = co_await qCoro(*opener).waitForStarted();
    if (!started) {
        opener->deleteLater();
        co_return false;
    }
    // An opener that stays has handed the folder to a program that runs on; it goes when it ends.
    const bool ended = co_await qCoro(*opener).waitForFinished(3000);
    if (!ended) {
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
        co_return true;
    }
    const bool opened = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
    opener->deleteLater();
    co_return opened;
}

} // namespace

CutFlowModel::Desktop CutFlowModel::Desktop::system()
{
    return {folderPanel, showInFileManager};
}
