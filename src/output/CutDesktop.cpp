// The desktop side of the cut window's model: folder panels and showing files in the file manager.
#include "output/CutFlowModel.h"

#include "app/DialogFolders.h"
#include "app/FilePanel.h"
#include "kit/LinkOpener.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileDialog>
#include <QFileInfo>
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

// How long a file manager on the bus has to answer before the folder goes to the desktop's opener.
constexpr int answerLimitMs = 2000;

const QString fileManagerName = u"org.freedesktop.FileManager1"_s;

// Sends the call without blocking and gives its answer, or the error of one that did not come in time.
QCoro::Task<QDBusMessage> ask(QDBusConnection bus, QDBusMessage call)
{
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, answerLimitMs), qApp);
    co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    QDBusMessage answer = watcher->reply();
    watcher->deleteLater();
    co_return answer;
}

QCoro::Task<QDBusMessage> askBus(QDBusConnection bus, const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                       u"org.freedesktop.DBus"_s, method);
    call.setArguments(arguments);
    return ask(std::move(bus), std::move(call));
}

// Whether a file manager runs on the bus or the bus can start one; the bus itself answers at once either way.
QCoro::Task<bool> fileManagerOnBus(QDBusConnection bus)
{
    const QVariantList name{fileManagerName};
    QCoro::Task<QDBusMessage> askedOwner = askBus(bus, u"NameHasOwner"_s, name);
    const QDBusMessage owned = co_await std::move(askedOwner);
    if (owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool())
        co_return true;
    QCoro::Task<QDBusMessage> askedStartable = askBus(bus, u"ListActivatableNames"_s);
    const QDBusMessage startable = co_await std::move(askedStartable);
    co_return startable.type() ==
        QDBusMessage::ReplyMessage&& startable.arguments().value(0).toStringList().contains(fileManagerName);
}

// The file manager's own "show this item" call, asked only of a file manager the bus knows, and given a short
// time; without one that answers, the folder is handed to whatever opens folders here. False when neither
// answered.
QCoro::Task<bool> showInFileManager(QDBusConnection bus, QString path)
{
    const QString folder = QFileInfo(path).isDir() ? path : QFileInfo(path).path();
    if (bus.isConnected()) {
        const bool known = co_await fileManagerOnBus(bus);
        if (known) {
            QDBusMessage call = QDBusMessage::createMethodCall(fileManagerName, u"/org/freedesktop/FileManager1"_s,
                                                               fileManagerName, u"ShowItems"_s);
            call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
            QCoro::Task<QDBusMessage> asked = ask(bus, call);
            const QDBusMessage answer = co_await std::move(asked);
            if (answer.type() == QDBusMessage::ReplyMessage)
                co_return true;
        }
    }
    QCoro::Task<bool> handed = LinkOpener::opened(QUrl::fromLocalFile(folder));
    const bool opened = co_await std::move(handed);
    co_return opened;
}

} // namespace

CutFlowModel::Desktop CutFlowModel::Desktop::system()
{
    return system(QDBusConnection::sessionBus());
}

CutFlowModel::Desktop CutFlowModel::Desktop::system(const QDBusConnection& bus)
{
    return {folderPanel, [bus](QString path) { return showInFileManager(bus, std::move(path)); }};
}
